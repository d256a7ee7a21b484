// Bodies behind the colour step of color.h. The reference body defines the
// result; the faster bodies must give the same bytes and are tested against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/color.h"

namespace brivo::color_detail {

// The plain body: case chosen per call, one pixel at a time.
template <typename T>
void ApplyColorReference(const ColorStepParams<T>& pl, bool bgr, int width, int rows, T* image);

// The 8-bit matrix cases with the nine product tables regrouped per call by
// input sample: in[c][v] holds the three products of sample value v of input
// colour c for the output colours red, green, blue (and a zero), so that one
// 16-byte load gives a sample's share of all three sums. Entries above max
// repeat entry max, which is how the tables look such samples up.
struct alignas(16) CoefRow {
  int32_t v[4];
};
struct MatrixJobByte {
  const CoefRow* in[3];  // red, green, blue input; 256 entries each
  const uint8_t* tone;   // nullptr: no tone table
  unsigned max;          // largest sample value
  int spp;               // 3 or 4
  int ri;                // sample of red (0 or 2); blue is 2 - ri
  int width;
  int rows;
  size_t pitch;
  uint8_t* image;
};
using MatrixByteBody = void (*)(const MatrixJobByte& job);

void MatrixByteSse41(const MatrixJobByte& job);
void MatrixByteAvx2(const MatrixJobByte& job);

// The body for the active processor path (simd_dispatch.cpp); nullptr when
// the portable body is the best there is.
MatrixByteBody ChooseMatrixByteBody();

}  // namespace brivo::color_detail
