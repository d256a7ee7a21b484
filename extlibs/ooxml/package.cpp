#include <zip.h>

#include <cstdio>
#include <memory>

#include "ooxml/ooxml.h"
#include "safefile/safefile.h"

namespace ooxml {

namespace {
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
std::string ZipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}
}  // namespace

const std::string* Package::Part(const std::string& name) const {
  auto it = parts_.find(name);
  return it == parts_.end() ? nullptr : &it->second;
}

bool Package::Open(const std::string& path, std::string& why) {
  parts_.clear();
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!z) {
    why = path + ": " + ZipError(err);
    return false;
  }
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  if (n < 0 || static_cast<uint64_t>(n) > kMaxEntries) {
    why = path + ": too many entries";
    return false;
  }
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
      why = path + ": unreadable entry";
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;
    if (st.size > kMaxPart || (total += st.size) > kMaxTotal) {
      why = path + ": part too large";
      return false;
    }
    zip_file_t* f = zip_fopen_index(z.get(), i, 0);
    if (!f) {
      why = path + ": " + zip_strerror(z.get());
      return false;
    }
    std::string bytes(st.size, '\0');
    zip_int64_t got = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
    zip_fclose(f);
    if (got < 0 || static_cast<uint64_t>(got) != st.size) {
      why = path + ": damaged entry " + name;
      return false;
    }
    parts_[name] = std::move(bytes);
  }
  return true;
}

bool Package::Save(const std::string& path, std::string& why) const {
  // libzip writes the temporary file by its name; a failed save keeps the file it would have replaced.
  safefile::Replacement file(path);
  if (const safefile::Result r = file.Started(); !r) {
    why = path + ": " + r.Text();
    return false;
  }
  int err = 0;
  zip_t* z = zip_open(file.TemporaryPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    why = path + ": " + ZipError(err);
    return false;
  }
  // [Content_Types].xml first, as Office writes it.
  std::vector<const std::pair<const std::string, std::string>*> order;
  if (auto it = parts_.find("[Content_Types].xml"); it != parts_.end()) order.push_back(&*it);
  for (const auto& p : parts_)
    if (p.first != "[Content_Types].xml") order.push_back(&p);
  for (const auto* p : order) {
    zip_source_t* src = zip_source_buffer(z, p->second.data(), p->second.size(), 0);
    if (!src || zip_file_add(z, p->first.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      why = path + ": " + zip_strerror(z);
      zip_discard(z);
      return false;
    }
  }
  if (zip_close(z) != 0) {
    why = path + ": " + zip_strerror(z);
    zip_discard(z);
    return false;
  }
  if (const safefile::Result r = file.Commit(); !r) {
    why = path + ": " + r.Text();
    return false;
  }
  return true;
}

}  // namespace ooxml
