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

// The matrix cases with the products formed by multiplies of the K the
// tables hold (table[v] == v * K): the same exact sums, so the same bytes.
// Sums are formed in 32 bits; split: 16-bit samples whose sums could
// outgrow 32 bits are taken as high and low byte, each summed alone.
template <typename T>
struct ProductJob {
  int32_t k[9];   // K(r, c) at r * 3 + c
  const T* tone;  // nullptr: no tone table
  unsigned max;   // largest sample value; larger samples count as max
  bool split;
  int spp;  // 3 or 4
  int ri;   // sample of red (0 or 2); blue is 2 - ri
  int width;
  int rows;
  size_t pitch;
  T* image;
};
template <typename T>
using ProductBody = void (*)(const ProductJob<T>& job);

void ProductByteAvx2(const ProductJob<uint8_t>& job);
void ProductUshortAvx2(const ProductJob<uint16_t>& job);

// The 16-bit tone case (no matrix): sample = tone[min(sample, max)] for the
// three colour samples of each pixel.
struct ToneJob {
  const uint16_t* tone;
  unsigned max;
  int spp;  // 3 or 4
  int width;
  int rows;
  size_t pitch;
  uint16_t* image;
};
using ToneUshortBody = void (*)(const ToneJob& job);

void ToneUshortAvx2(const ToneJob& job);

// nullptr when the active path has no such body.
ProductBody<uint8_t> ChooseProductByteBody();
ProductBody<uint16_t> ChooseProductUshortBody();
ToneUshortBody ChooseToneUshortBody();

}  // namespace brivo::color_detail
