#include "browser/cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/md5.h"
#include "image/dib.h"
#include "safefile/safefile.h"

namespace browse {

namespace {

std::mutex g_folderLock;  // guards the cache folder's text
std::string g_folder;
std::mutex g_classifierLock;
std::function<bool(const std::string&)> g_classifier;

FileTime timeOf(const struct stat& st) { return FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

// Network file systems, whose files are fetched at every listing.
bool networkFileSystem(const std::string& path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0) return true;
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x73757245u:  // Coda
    case 0x5346414Fu:  // AFS
    case 0x6B414653u:  // kAFS
    case 0x01021997u:  // 9P
    case 0x00C36400u:  // Ceph
    case 0x65735546u:  // FUSE (sshfs, the desktop's network mounts)
    case 0x0000564Cu:  // NCP
      return true;
    default: return false;
  }
}

// A disk the system marks removable (the partition's disk asked too).
bool removableDisk(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  char dev[64];
  std::snprintf(dev, sizeof dev, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
  char* real = realpath(dev, nullptr);
  if (!real) return false;  // no block device (tmpfs, overlay): local
  std::string dir(real);
  std::free(real);
  for (int level = 0; level < 2 && !dir.empty(); ++level) {
    if (FILE* f = std::fopen((dir + "/removable").c_str(), "r")) {
      const int c = std::fgetc(f);
      std::fclose(f);
      return c == '1';
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
  return false;
}

bool readAll(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The path field: the UTF-16LE text, zero-terminated and zero-filled.
bool pathField(const std::string& file, uint8_t out[kCachePathBytes]) {
  if (!IsValidUtf8(file)) return false;
  const WString w = Utf8ToW(file);
  if (w.size() >= kCachePathUnits) return false;
  std::memset(out, 0, kCachePathBytes);
  for (size_t k = 0; k < w.size(); ++k) {
    out[2 * k] = static_cast<uint8_t>(w[k] & 0xFF);
    out[2 * k + 1] = static_cast<uint8_t>(w[k] >> 8);
  }
  return true;
}

// The text a path field holds, up to its terminator.
WString fieldText(const uint8_t* field) {
  WString out;
  for (size_t k = 0; k < kCachePathUnits; ++k) {
    const char16_t c = static_cast<char16_t>(field[2 * k] | (field[2 * k + 1] << 8));
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

BITMAPINFOHEADER headerOf(int w, int h, const Thumbnails& t) {
  BITMAPINFOHEADER b{};
  b.biSize = 40;
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = static_cast<WORD>(1u | t.imageFlags);
  b.biBitCount = 24;
  b.biXPelsPerMeter = t.imageWidth;
  b.biYPelsPerMeter = t.imageHeight;
  b.biClrUsed = static_cast<DWORD>(t.imageBitCount);
  return b;
}

bool knownBitCount(uint32_t bits) {
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: case 30: case 36: case 42: case 48: return true;
    default: return false;
  }
}

// A thumbnail header read back: its size within the box and the image facts it carries; or the entry of a
// file that gives no thumbnail, with no size and no facts.
bool headerFits(const BITMAPINFOHEADER& b, int box) {
  if (b.biSize != 40 || b.biBitCount != 24 || b.biCompression != 0) return false;
  if (b.biWidth == 0 && b.biHeight == 0) return b.biXPelsPerMeter == 0 && b.biYPelsPerMeter == 0 && b.biClrUsed == 0;
  return b.biWidth >= 1 && b.biWidth <= box && b.biHeight >= 1 && b.biHeight <= box && b.biXPelsPerMeter >= 1 &&
         b.biYPelsPerMeter >= 1 && knownBitCount(b.biClrUsed);
}

void removeFile(const std::string& p) { ::unlink(p.c_str()); }

}  // namespace

void SetCacheFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  std::lock_guard<std::mutex> l(g_folderLock);
  g_folder = std::move(folder);
}

std::string CacheFolder() {
  std::lock_guard<std::mutex> l(g_folderLock);
  return g_folder;
}

std::string CacheSubfolder(int index) {
  char s[3];
  std::snprintf(s, sizeof s, "%02x", index & 0xFF);
  return s;
}

std::string MakeCacheName(WStringView path) {
  brivo::MD5Context ctx;
  brivo::MD5Init(ctx);
  for (char16_t c : path) {
    const uint8_t le[2] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)};
    brivo::MD5Update(ctx, le, 2);
  }
  uint8_t d[16];
  brivo::MD5Final(ctx, d);
  static const char hex[] = "0123456789abcdef";
  std::string name;
  name.reserve(32);
  for (int k = 0; k < 16; ++k) {
    name.push_back(hex[d[k] >> 4]);
    name.push_back(hex[d[k] & 15]);
    if (k == 0) name.push_back('/');
  }
  return name;
}

bool IsFixedLocalPath(const std::string& path) {
  {
    std::lock_guard<std::mutex> l(g_classifierLock);
    if (g_classifier) return g_classifier(path);
  }
  if (path.empty() || path.front() != '/') return false;
  return !networkFileSystem(path) && !removableDisk(path);
}

void SetDriveClassifier(std::function<bool(const std::string&)> classify) {
  std::lock_guard<std::mutex> l(g_classifierLock);
  g_classifier = std::move(classify);
}

std::optional<std::string> GetThumbnailCachePath(const std::string& file) {
  const std::string folder = CacheFolder();
  if (folder.empty() || !IsValidUtf8(file)) return std::nullopt;
  const WString text = Utf8ToW(file);
  if (text.size() >= kCachePathUnits || !IsFixedLocalPath(file)) return std::nullopt;
  return folder + MakeCacheName(text);
}

namespace {

// A missing sub-folder of a cache file's, perhaps with the cache folder above it; false when they cannot be made.
bool makeCacheFolders(const std::string& path) {
  const std::string sub = path.substr(0, path.rfind('/'));
  if (::mkdir(sub.c_str(), 0755) == 0) return true;
  const std::string top = sub.substr(0, sub.rfind('/'));
  if (::mkdir(top.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return ::mkdir(sub.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int OpenCacheFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (!makeCacheFolders(path)) return -1;
  return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}

CacheRead ReadThumbnailCache(const std::string& path, const std::optional<std::string>& target, const ThumbnailOptions& o) {
  CacheRead out;
  struct stat st {};
  // A link must still be there itself.
  if (target && lstat(path.c_str(), &st) != 0) return out;
  const std::string& file = target ? *target : path;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  const bool timed = fstat(fd, &st) == 0;
  ::close(fd);
  if (!timed) return out;
  out.lastWrite = timeOf(st);
  const std::optional<std::string> cachePath = GetThumbnailCachePath(file);
  if (!cachePath) return out;
  const int cfd = OpenCacheFile(*cachePath, O_RDONLY);
  if (cfd < 0) return out;
  // The largest file the two boxes allow: nothing more is ever read or allocated.
  const size_t most = kCachePathBytes + 2 * 40 + Stride24(o.largeBox) * static_cast<size_t>(o.largeBox) +
                      Stride24(o.smallBox) * static_cast<size_t>(o.smallBox);
  struct stat cst {};
  std::vector<uint8_t> bytes;
  bool ok = fstat(cfd, &cst) == 0 && timeOf(cst) > out.lastWrite && cst.st_size > 0 &&
            static_cast<uint64_t>(cst.st_size) <= most;
  if (ok) {
    bytes.resize(static_cast<size_t>(cst.st_size));
    ok = readAll(cfd, bytes.data(), bytes.size());
  }
  ::close(cfd);
  uint8_t expected[kCachePathBytes];
  ok = ok && bytes.size() >= kCachePathBytes && pathField(file, expected) && fieldText(bytes.data()) == fieldText(expected);
  size_t at = kCachePathBytes;
  BITMAPINFOHEADER large{}, small{};
  auto rows = [&](BITMAPINFOHEADER& h, int box, std::vector<uint8_t>& into) {
    if (!ok || bytes.size() - at < 40) return ok = false;
    std::memcpy(&h, bytes.data() + at, 40);
    at += 40;
    if (!headerFits(h, box)) return ok = false;
    const size_t n = Stride24(h.biWidth) * static_cast<size_t>(h.biHeight);
    if (bytes.size() - at < n) return ok = false;
    into.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  };
  Thumbnails& t = out.thumbs;
  rows(large, o.largeBox, t.largeRows);
  rows(small, o.smallBox, t.smallRows);
  // Both thumbnails describe the same image (or both none), and nothing follows them.
  ok = ok && at == bytes.size() && large.biXPelsPerMeter == small.biXPelsPerMeter &&
       large.biYPelsPerMeter == small.biYPelsPerMeter && large.biClrUsed == small.biClrUsed &&
       (large.biWidth == 0) == (small.biWidth == 0);
  if (!ok) {
    removeFile(*cachePath);
    return CacheRead{false, {}, std::nullopt, out.lastWrite};
  }
  t.largeWidth = large.biWidth;
  t.largeHeight = large.biHeight;
  t.smallWidth = small.biWidth;
  t.smallHeight = small.biHeight;
  t.imageWidth = large.biXPelsPerMeter;
  t.imageHeight = large.biYPelsPerMeter;
  t.imageBitCount = static_cast<int>(large.biClrUsed);
  t.unreadable = large.biWidth == 0;
  if (large.biPlanes != 1) out.flags = static_cast<uint16_t>(large.biPlanes & ~1u);
  out.hit = true;
  return out;
}

void WriteThumbnailCache(const std::string& file, const Thumbnails& t) {
  // A file that gives no thumbnail has its entry too: two headers of no size, so that a second visit does not
  // read it again.
  const bool none = t.unreadable && t.largeRows.empty() && t.smallRows.empty();
  if (!none && (t.largeRows.empty() || t.smallRows.empty())) return;
  const std::optional<std::string> cachePath = GetThumbnailCachePath(file);
  if (!cachePath) return;
  std::vector<uint8_t> bytes(kCachePathBytes);
  if (!pathField(file, bytes.data())) return;
  const Thumbnails nothing;
  auto append = [&](int w, int h, const std::vector<uint8_t>& rows) {
    const BITMAPINFOHEADER b = headerOf(w, h, none ? nothing : t);
    const auto* p = reinterpret_cast<const uint8_t*>(&b);
    bytes.insert(bytes.end(), p, p + 40);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
  };
  if (none) {
    append(0, 0, nothing.largeRows);
    append(0, 0, nothing.smallRows);
  } else {
    append(t.largeWidth, t.largeHeight, t.largeRows);
    append(t.smallWidth, t.smallHeight, t.smallRows);
  }
  // Written whole beside its place and renamed over it, so no reader sees half a file. Not flushed to the disk:
  // a lost entry is made again.
  safefile::Options o;
  o.durable = false;
  if (safefile::WriteFile(*cachePath, bytes, o).error == ENOENT && makeCacheFolders(*cachePath))
    safefile::WriteFile(*cachePath, bytes, o);
}

void CheckCacheFile(const std::string& cachePath) {
  const int fd = ::open(cachePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  uint8_t field[kCachePathBytes];
  const bool read = readAll(fd, field, sizeof field);
  ::close(fd);
  struct stat st {};
  if (read) {
    const WString text = fieldText(field);
    if (!text.empty() && stat(WToUtf8(text).c_str(), &st) == 0) return;
  }
  removeFile(cachePath);
}

namespace {

// Every entry of a sub-folder that is no folder.
template <typename Fn>
void eachFile(int index, Fn fn) {
  const std::string folder = CacheFolder();
  if (folder.empty()) return;
  const std::string dir = folder + CacheSubfolder(index);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string p = dir + "/" + e->d_name;
    struct stat st {};
    if (lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) fn(p);
  }
  closedir(d);
}

}  // namespace

void CleanupCacheFolder(int index) {
  eachFile(index, [](const std::string& p) { CheckCacheFile(p); });
}

void ClearThumbnailCache() {
  for (int k = 0; k < 256; ++k) eachFile(k, [](const std::string& p) { removeFile(p); });
}

}  // namespace browse
