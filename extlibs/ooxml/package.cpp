/*
 * Reads a template's zip directory with libzip, keeps edits in memory over it, and writes template
 * and edits together as a new zip. Open indexes the entries it accepts; Put and Remove only record
 * changes, so the template's own zip, opened read-only, stays untouched. Read and Save look among
 * the put parts first and fall back to the open archive. That archive therefore has to stay open
 * for as long as parts are read or saved from it.
 */
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

#include "common.h"
#include "ooxml/ooxml.h"
#include "safefile/safefile.h"

namespace ooxml {

namespace {
// Closes with zip_discard, which writes nothing back, unlike zip_close.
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
std::string Folded(const std::string& s) {
  std::string out = s;
  // tolower is undefined for negative values, so bytes of UTF-8 names go through unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
// Rounds up, so a part one byte over a 32 MiB limit is told as 33 MiB and not as 32.
std::string Mib(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }
}  // namespace

struct Package::Source {
  std::unique_ptr<zip_t, ZipCloser> zip;
  std::string path;
  // The index is the entry's place in the zip, which differs from its place in order_ once an
  // entry has been skipped.
  std::map<std::string, std::pair<zip_uint64_t, uint64_t>> entries;  // name -> index, unpacked size
};

Package::Package() = default;
Package::~Package() = default;

// Checks segment by segment. "a//b" and "a/" fail on an empty segment; "a%20b" passes, while "%2F"
// (a slash) and "%41" (the letter A) fail.
bool Package::WellFormedName(const std::string& name) {
  if (name.empty() || name.size() > 1024 || name.front() == '/') return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string seg = name.substr(start, end - start);
    if (seg.empty() || seg.back() == '.') return false;  // also "." and ".."
    for (size_t k = 0; k < seg.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(seg[k]);
      if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
      if (c != '%') continue;
      // An escape must be one, and not of a separator or of a character that needs none.
      if (k + 2 >= seg.size() || !std::isxdigit(static_cast<unsigned char>(seg[k + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(seg[k + 2])))
        return false;
      const int v = std::stoi(seg.substr(k + 1, 2), nullptr, 16);
      if (v == '/' || v == '\\' || std::isalnum(v) || v == '-' || v == '.' || v == '_' || v == '~') return false;
    }
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool Package::Open(const std::string& path, std::string& why, const Limits& limits) {
  source_.reset();
  order_.clear();
  put_.clear();
  removed_.clear();
  limits_ = limits;
  int err = 0;
  auto src = std::make_unique<Source>();
  src->zip.reset(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!src->zip) {
    why = path + ": " + ZipError(err);
    return false;
  }
  src->path = path;
  zip_int64_t n = zip_get_num_entries(src->zip.get(), 0);
  // The negative case is tested first, because the cast would turn it into a huge count.
  if (n < 0 || static_cast<uint64_t>(n) > limits.maxEntries) {
    why = path + ": too many entries";
    return false;
  }
  std::set<std::string> folded;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(src->zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      why = path + ": unreadable entry";
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // a folder
    // The form is checked before the folded name is stored, so a malformed name takes no place in
    // the set. Of "A.xml" and "a.xml" the first in the zip is kept.
    if (!WellFormedName(name) || !folded.insert(Folded(name)).second) continue;
    src->entries[name] = {static_cast<zip_uint64_t>(i), st.size};
    order_.push_back(std::move(name));
  }
  // Set only once the whole directory has been read: after a failed Open, Has and Read find
  // nothing.
  source_ = std::move(src);
  return true;
}

bool Package::Has(const std::string& name) const {
  if (put_.count(name)) return true;
  return !removed_.count(name) && source_ && source_->entries.count(name);
}

bool Package::Read(const std::string& name, std::string& bytes, std::string& why) const {
  if (auto it = put_.find(name); it != put_.end()) {
    bytes = it->second;
    return true;
  }
  // An absent part leaves why as it was, so a caller that cleared it can tell absence from
  // failure.
  if (removed_.count(name) || !source_) return false;
  auto it = source_->entries.find(name);
  if (it == source_->entries.end()) return false;
  const auto [index, size] = it->second;
  // Tested on the size the directory states, before that much memory is taken. Put parts are
  // returned above without this limit.
  if (size > limits_.maxParsedPart) {
    why = source_->path + ": " + name + " is too large to fill (" + Mib(size) + ", at most " + Mib(limits_.maxParsedPart) + ")";
    return false;
  }
  zip_file_t* f = zip_fopen_index(source_->zip.get(), index, 0);
  if (!f) {
    why = source_->path + ": " + zip_strerror(source_->zip.get());
    return false;
  }
  bytes.assign(size, '\0');
  const zip_int64_t got = size ? zip_fread(f, bytes.data(), size) : 0;
  zip_fclose(f);
  if (got < 0 || static_cast<uint64_t>(got) != size) {
    bytes.clear();
    why = source_->path + ": damaged entry " + name;
    return false;
  }
  return true;
}

// Put and Remove each undo the other's record, so a name is never in both put_ and removed_.
void Package::Put(const std::string& name, std::string bytes) {
  removed_.erase(name);
  put_[name] = std::move(bytes);
}

void Package::Remove(const std::string& name) {
  put_.erase(name);
  removed_[name] = true;
}

std::vector<std::string> Package::Names() const {
  std::vector<std::string> out;
  for (const auto& n : order_)
    if (!removed_.count(n)) out.push_back(n);
  // A put part that replaces one of the template's was listed at its old place above; the new ones
  // follow in the map's sorted order.
  for (const auto& [n, bytes] : put_)
    if (!source_ || !source_->entries.count(n)) out.push_back(n);
  return out;
}

bool Package::Save(const std::string& path, std::string& why, const FillProgress* progress, int from) const {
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
  auto fail = [&] {
    // The error text belongs to z, so it is copied before z is discarded.
    why = path + ": " + zip_strerror(z);
    zip_discard(z);
    return false;
  };
  // Packing the parts is most of the time a save takes: told in its share of the progress, and stopped when
  // the fill is cancelled.
  struct Told {
    const FillProgress* progress;
    int from;
  } told{progress, from};
  // The callbacks run inside zip_close and point to told, which lives until this method returns.
  if (progress && progress->report)
    zip_register_progress_callback_with_state(
        z, 0.01,
        [](zip_t*, double done, void* t) {
          auto* me = static_cast<Told*>(t);
          // With from at 20, a save half done reports 20 + 80 * 0.5 = 60.
          me->progress->report(me->from + static_cast<int>((100 - me->from) * std::clamp(done, 0.0, 1.0)));
        },
        nullptr, &told);
  if (progress && progress->cancelled)
    zip_register_cancel_callback_with_state(
        z, [](zip_t*, void* t) { return static_cast<Told*>(t)->progress->cancelled() ? 1 : 0; }, nullptr, &told);
  // [Content_Types].xml first, as Office writes it.
  std::vector<std::string> order = Names();
  std::stable_partition(order.begin(), order.end(), [](const std::string& n) { return n == "[Content_Types].xml"; });
  for (const std::string& name : order) {
    // The template's names passed this in Open; a put part whose name fails is left out of the
    // file.
    if (!WellFormedName(name)) continue;
    zip_source_t* src = nullptr;
    if (auto it = put_.find(name); it != put_.end()) {
      // The 0 leaves the bytes owned by put_; libzip reads them only in zip_close, so put_ must
      // not change before then.
      src = zip_source_buffer(z, it->second.data(), it->second.size(), 0);
    } else {
      // Copied as it is packed: nothing of it is unpacked or held.
      src = zip_source_zip(z, source_->zip.get(), source_->entries.at(name).first, ZIP_FL_COMPRESSED, 0, -1);
    }
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only when it succeeds.
      if (src) zip_source_free(src);
      return fail();
    }
  }
  // The parts are packed and written here. On failure z stays open and must be discarded;
  // cancelled is asked again to tell a stop from an error.
  if (zip_close(z) != 0) {
    if (progress && progress->cancelled && progress->cancelled()) {
      zip_discard(z);
      why = "cancelled";
      return false;
    }
    return fail();
  }
  // Comes after zip_close, since the temporary file is not complete before it.
  if (const safefile::Result r = file.Commit(); !r) {
    why = path + ": " + r.Text();
    return false;
  }
  return true;
}

}  // namespace ooxml
