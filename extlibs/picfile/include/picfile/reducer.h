// A picture reduced while its rows come, for thumbnails of images of any size: each block of factor × factor
// pixels (whole factors, the blocks at the right and top edges smaller) becomes one pixel of a 24-bit DIB that
// fits the bound, its average. Rows and passes may come in any order; pixels never given count as black, as in
// a DIB made whole. Memory: the result's sums only.
#pragma once

#include <cstdint>
#include <vector>

namespace picfile {

class Reducer {
 public:
  // False when the sizes are empty.
  bool Start(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight);
  uint32_t width() const { return outW_; }
  uint32_t height() const { return outH_; }
  // n pixels of DIB memory row y (bottom row 0) at x0, x0 + dx, ..., packed as a DIB row of `bits` (1, 4, 8
  // with the colour table of colourCount entries, 16 as 5-5-5, 24, 32, or 48 as three 16-bit samples) from its
  // first pixel. An index past the table, which a damaged file may hold, counts as black.
  void Add(uint32_t y, uint32_t x0, uint32_t dx, uint32_t n, const uint8_t* pixels, uint32_t bits,
           const uint8_t* colours, uint32_t colourCount);
  // One 8-bit sample of every pixel of row y for channel c (0 blue, 1 green, 2 red): planes read apart.
  void AddChannel(uint32_t y, uint32_t c, const uint8_t* samples);
  // The reduced picture as a packed 24-bit DIB (a malloc block: PicFile_Free), or null when memory is out.
  void* Finish(int32_t xppm, int32_t yppm) const;

 private:
  uint32_t w_ = 0, h_ = 0, kx_ = 1, ky_ = 1, outW_ = 0, outH_ = 0;
  std::vector<uint64_t> sums_;  // outW_ × outH_ × 3, blue first
};

}  // namespace picfile
