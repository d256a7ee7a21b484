// The one place counting reaches the image-processing library: its segmentation calls behind an interface,
// so that tests see which call is made with which block, and the count of an image from a mode and a block.
#pragma once

#include <cstdint>
#include <vector>

#include "count/count_result.h"
#include "image/dib.h"

namespace count {

class ISegmLibrary {
 public:
  virtual ~ISegmLibrary() = default;
  virtual void* Init(const void* dib, int mode) = 0;
  virtual int Cube(void* handle, const IpexSegmParams& params, void* dib) = 0;
  virtual int HistogramRgb(void* handle, uint32_t* rows, int* first, int* second, int* third) = 0;
  virtual int HistogramHsv(void* handle, uint32_t* rows, int* first, int* second, int* third) = 0;
  virtual int Binary(void* handle, const IpexSegmParams& params, void* dib) = 0;
  virtual int Pos(void* handle, int x, int y, int neighbourhood, int* first, int* second, int* third) = 0;
  // A new 24-bit DIB of the count (the C heap), or null.
  virtual void* Param(void* handle, const IpexSegmParams& params) = 0;
  // The records of the last count, copied (the library's array is freed here).
  virtual std::vector<SegmResult> Result(void* handle) = 0;
  virtual void Fini(void* handle) = 0;
};

// The library itself, or what tests put in its place (null: the library again).
ISegmLibrary& SegmLibrary();
void SetSegmLibrary(ISegmLibrary* library);

// The packed pixel value of the three channels at an image point (first in bits 0-7), 0xFF000000 for none.
uint32_t PackedPixel(void* handle, int x, int y, int neighbourhood);

// A segmentation handle that is released with the library's call unless it is handed on.
class SegmHandle {
 public:
  SegmHandle() = default;
  explicit SegmHandle(void* h) : h_(h) {}
  SegmHandle(SegmHandle&& o) noexcept : h_(o.release()) {}
  SegmHandle& operator=(SegmHandle&& o) noexcept;
  ~SegmHandle() { reset(); }
  void* get() const { return h_; }
  void* release() {
    void* h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(void* h = nullptr);
  explicit operator bool() const { return h_ != nullptr; }

 private:
  void* h_ = nullptr;
};

// One count of an image: the handle (kept for later edits), the image with the objects drawn and the records.
struct CountRun {
  SegmHandle handle;
  PackedDib image;
  std::vector<SegmResult> records;
};
// Segments a 24-bit image in the mode and counts it with the block; an empty run (no handle) when the library
// refuses the image or gives no count.
CountRun CountImage(const void* dib, int mode, const IpexSegmParams& params);
// Counts again on an existing handle (new settings, or after the view changed its block).
bool Recount(CountRun& run, const IpexSegmParams& params);

}  // namespace count
