// The thumbnail cache: one file per image file in the cache folder, named by the MD5 of the image's path and
// laid out as the path (260 UTF-16 units), then for each thumbnail a 40-byte bitmap header and its 24-bit
// rows. A cache file counts only when it is younger than its image (an equal time is stale), names the same
// path and holds exactly the rows its headers give; anything else is deleted and made again. No widget.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "browser/items.h"
#include "browser/thumbs.h"

namespace browse {

constexpr size_t kCachePathUnits = 260;
constexpr size_t kCachePathBytes = 2 * kCachePathUnits;

// The cache folder (ending in a separator); set at start-up.
void SetCacheFolder(std::string folder);
std::string CacheFolder();

// The cache name of a path: the MD5 of its UTF-16LE code units in lower-case hexadecimal, the first byte's two
// digits, a separator and the other thirty digits.
std::string MakeCacheName(WStringView path);

// Whether a file lies on a fixed local drive: not on a network file system, not on a removable disk. Tests
// put their own answer in place.
bool IsFixedLocalPath(const std::string& path);
void SetDriveClassifier(std::function<bool(const std::string&)> classify);  // empty: the system's

// The cache file of an image file, or nothing when it has none: off fixed local drives, and for paths that
// are no valid UTF-8 or do not fit the 260 units of the cache's path field.
std::optional<std::string> GetThumbnailCachePath(const std::string& file);

// Opens (flags of open(2)) a cache file, making its sub-folder and the cache folder when they are missing;
// -1 when it cannot.
int OpenCacheFile(const std::string& path, int flags);

// What the cache gives for an item: its thumbnails when a valid cache file exists (the stale or damaged one
// deleted), and in every case the file's last write time when it could be read.
struct CacheRead {
  bool hit = false;
  Thumbnails thumbs;
  std::optional<uint16_t> flags;  // the stored image flags when they are not the plain value
  FileTime lastWrite;
};
// path: the item's path; target: a link's target (then the item's file). The headers' sizes are checked
// against the boxes and the file's length before anything is allocated.
CacheRead ReadThumbnailCache(const std::string& path, const std::optional<std::string>& target, const ThumbnailOptions& o);

// Writes the cache file of an image file (a temporary file renamed over the old one); only with both
// thumbnails and a cache name. Failures leave no file behind.
void WriteThumbnailCache(const std::string& file, const Thumbnails& t);

// Deletes the cache file when the path it names no longer exists (or it is too short to name one).
void CheckCacheFile(const std::string& cachePath);
// One step of the clean-up: the sub-folder of that index (0-255) checked file by file.
void CleanupCacheFolder(int index);
// Deletes every cache file.
void ClearThumbnailCache();
// The sub-folder names "00" to "ff".
std::string CacheSubfolder(int index);

}  // namespace browse
