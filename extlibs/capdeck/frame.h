// One frame on its way from a source to the program: the rows of a packed bitmap (bottom row first, each
// padded to 4 bytes) and what came with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picfile/dib_layout.h"

namespace capdeck {

// Bytes of one row of `bits` a pixel, as every packed DIB has them.
inline uint32_t StrideOf(int width, int bits) { return static_cast<uint32_t>(dib_layout::Stride(width, static_cast<uint32_t>(bits))); }

struct Frame {
  int width = 0, height = 0;
  int bits = 24;        // 24 or 48 RGB (blue, green, red); 8 or 16 for a raw mosaic
  uint32_t fourcc = 0;  // the raw mosaic's code ("RGGB" ...), 0 for RGB
  std::vector<uint8_t> rows;
  uint32_t frameNumber = 0;
  uint64_t timestamp = 0;
  bool stampValid = false;

  uint32_t stride() const { return StrideOf(width, bits); }
  bool empty() const { return width <= 0 || height <= 0 || rows.size() < static_cast<size_t>(stride()) * height; }
  void Allocate(int w, int h, int b, uint32_t code = 0) {
    width = w;
    height = h;
    bits = b;
    fourcc = code;
    rows.resize(static_cast<size_t>(StrideOf(w, b)) * static_cast<size_t>(h));
  }
  uint8_t* Row(int bottomUpIndex) { return rows.data() + static_cast<size_t>(stride()) * bottomUpIndex; }
  const uint8_t* Row(int bottomUpIndex) const { return rows.data() + static_cast<size_t>(stride()) * bottomUpIndex; }
  // The row of picture line y (0 the top line).
  uint8_t* Line(int y) { return Row(height - 1 - y); }
  const uint8_t* Line(int y) const { return Row(height - 1 - y); }
};

}  // namespace capdeck
