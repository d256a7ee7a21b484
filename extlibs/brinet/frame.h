// Frames inside the library: 24-bit rows padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picfile/dib_layout.h"

namespace brinet {

// The largest frame the library takes from outside (a file, a stream):
// 64 M pixels, 8192 x 8192. Anything claiming more is refused before a
// buffer is made for it.
constexpr uint64_t kMaxFramePixels = 1ull << 26;

// Bytes of one 24-bit row, as every packed bitmap has them.
constexpr size_t Stride24(int width) { return static_cast<size_t>(dib_layout::Stride(width, 24)); }
constexpr size_t Image24(int width, int height) { return Stride24(width) * static_cast<size_t>(height); }

// One decoded frame, top-down BGR.
struct Frame {
  int width = 0;
  int height = 0;
  int64_t ptsMs = 0;         // time of the frame in its stream
  std::vector<uint8_t> bgr;  // Image24(width, height) bytes
};

// Sizes a frame for width x height, first giving back the buffer a much
// larger frame before it left.
inline void SizeFrame(Frame* f, int width, int height) {
  const size_t n = Image24(width, height);
  if (f->bgr.capacity() > 2 * n + (size_t{1} << 20)) std::vector<uint8_t>().swap(f->bgr);
  f->width = width;
  f->height = height;
  f->bgr.resize(n);
}
// A refused picture's frame keeps nothing.
inline void ReleaseFrame(Frame* f) {
  std::vector<uint8_t>().swap(f->bgr);
  f->width = f->height = 0;
}

// The times of a recording's frames from a program's 32-bit millisecond
// clock: from 0 at the first frame, through the clock's wrap, each a
// millisecond at least after the one before (a repeated or falling stamp
// moves time on by that much).
class RisingMs {
 public:
  int64_t Next(uint32_t ms) {
    if (last_ < 0) {
      last_ = unwrapped_ = 0;
    } else {
      unwrapped_ += static_cast<int32_t>(ms - raw_);
      last_ = unwrapped_ > last_ ? unwrapped_ : last_ + 1;
    }
    raw_ = ms;
    return last_;
  }

 private:
  int64_t last_ = -1, unwrapped_ = 0;
  uint32_t raw_ = 0;
};

// Reverses the byte order of each pixel (RGB <-> BGR) of src into dst; both padded rows.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, int width, int height);

}  // namespace brinet
