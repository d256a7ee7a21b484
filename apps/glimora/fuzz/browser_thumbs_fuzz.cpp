// The folder browser's readers of outside data: JPEG files decoded at a reduced scale for their thumbnails,
// and the thumbnail cache's files, which anything may have written. The first byte picks the way in: 0 the
// bytes as a JPEG file; 1 the bytes as a cache file; 2 the bytes as a cache file after the path field of the
// image it belongs to, so that the checks of the headers and rows are reached. A decoded picture must be
// no larger than the image it says it is; cache thumbnails that are taken must hold exactly their rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/cache.h"
#include "browser/thumbs.h"

namespace {

// An image file, older than any cache file written now, and the cache folder beside it.
const std::string& Image() {
  static const std::string image = [] {
    char dir[] = "/tmp/browser_thumbs_fuzz.XXXXXX";
    const std::string top = mkdtemp(dir) ? dir : "/tmp";
    const std::string file = top + "/picture.png";
    ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    const struct timespec t[2] = {{946684800, 0}, {946684800, 0}};
    utimensat(AT_FDCWD, file.c_str(), t, 0);
    browse::SetCacheFolder(top + "/cache/");
    browse::SetDriveClassifier([](const std::string&) { return true; });
    return file;
  }();
  return image;
}

void CheckRows(const std::vector<uint8_t>& rows, int w, int h) {
  if (rows.size() != browse::Stride24(w) * static_cast<size_t>(h)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode == 0) {
    int fullW = 0, fullH = 0;
    const PackedDib d = browse::DecodeJpegScaled(data, size, 96, fullW, fullH);
    if (d && (d.width() > fullW || d.height() > fullH || d.width() < 1 || d.height() < 1)) __builtin_trap();
    return 0;
  }
  const std::string& image = Image();
  const std::optional<std::string> cache = browse::GetThumbnailCachePath(image);
  if (!cache) __builtin_trap();
  std::vector<uint8_t> file;
  if (mode == 2) {
    file.assign(browse::kCachePathBytes, 0);
    for (size_t k = 0; k < image.size(); ++k) file[2 * k] = static_cast<uint8_t>(image[k]);  // ASCII
  }
  file.insert(file.end(), data, data + size);
  const int fd = browse::OpenCacheFile(*cache, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return 0;
  const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  ::close(fd);
  if (!written) return 0;
  const browse::CacheRead r = browse::ReadThumbnailCache(image, std::nullopt, browse::ThumbnailOptions{});
  if (r.hit) {
    CheckRows(r.thumbs.largeRows, r.thumbs.largeWidth, r.thumbs.largeHeight);
    CheckRows(r.thumbs.smallRows, r.thumbs.smallWidth, r.thumbs.smallHeight);
  }
  ::unlink(cache->c_str());
  return 0;
}
