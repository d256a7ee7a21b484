// FITS files checked before cfitsio reads them. cfitsio trusts what a header says: a NAXIS above 99 makes it
// write past its own table of axis lengths, sizes that overflow move it anywhere in the file, and a
// gzip-compressed file is unpacked whole in memory before any size can be checked. OpenFits reads every
// header that cfitsio will read on its way to the first image itself, a block at a time (a long header costs
// time, not memory), refuses what the programs cannot show, and then hands cfitsio a file it may read: a
// plain file by its path as a file (never through cfitsio's extended file name syntax), a gzip-compressed one
// unpacked by us only up to the end of that image, and only when that and what the program makes of the
// image fit the memory budget (inputguard/budget.h).
#pragma once

#include <fitsio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace inputguard {

struct FitsImage {
  int hdu = 1;                   // its header data unit: 1 the primary array, 2 the first extension, ...
  int bitpix = 0;                // of the stored values (ZBITPIX when tile-compressed)
  int naxis = 0;                 // 2 or 3
  int64_t axes[3] = {0, 0, 1};   // the third is 1 for an image of two axes
  bool tileCompressed = false;   // a compressed image in a binary table
  uint64_t Pixels() const { return static_cast<uint64_t>(axes[0]) * static_cast<uint64_t>(axes[1]); }
};

struct FitsPolicy {
  // The bytes the program makes for the image (its own picture and copies), counted against the budget with
  // what an unpacked file holds in memory. Empty: nothing beyond the file.
  std::function<uint64_t(const FitsImage&)> cost;
};

// An open FITS file at its first image; closes it on destruction.
class FitsFile {
 public:
  FitsFile() = default;
  ~FitsFile();
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;
  fitsfile* get() const { return f_; }
  const FitsImage& image() const { return image_; }
  // The bytes of a gzip-compressed file held unpacked (0 for a plain file).
  size_t unpackedBytes() const { return memory_ ? memorySize_ : 0; }
  // After an open that the memory budget refused: what opening the image would take (its size in image()).
  uint64_t refusedBytes() const { return refusedBytes_; }
  void Close();

 private:
  friend bool OpenFits(const std::string&, const FitsPolicy&, FitsFile&, std::string*);
  fitsfile* f_ = nullptr;
  void* memory_ = nullptr;  // cfitsio keeps the address of this pointer and of the size
  size_t memorySize_ = 0;
  FitsImage image_;
  uint64_t refusedBytes_ = 0;
};

// Opens the first image of a FITS file (path in the file system's bytes) for cfitsio, positioned at its unit.
// False with the reason, in English, when the file is refused or cfitsio cannot read it.
bool OpenFits(const std::string& path, const FitsPolicy& policy, FitsFile& out, std::string* reason);

// The check alone over a file's bytes, nothing opened (fuzzing): the image, and for a gzip-compressed file how
// many bytes it unpacks to up to the end of that image.
bool CheckFitsBytes(const uint8_t* data, size_t size, const FitsPolicy& policy, FitsImage& image, uint64_t* unpacked,
                    std::string* reason);

}  // namespace inputguard
