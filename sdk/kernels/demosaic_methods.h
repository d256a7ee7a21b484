// Demosaic methods 1 to 3 of PL_Demosaic: VNG, PPG and AHD.
//
// All of them take the raw mosaic (width x height samples, top row first, no
// row padding) and write channels 0, 1 and 2 of an image with rows padded to
// 4 bytes; a fourth sample per pixel is left as the buffer holds it. Raw row y
// goes to output row height-1-y unless upsideDown is set. The site table gives
// the output channel of each site as site[pattern*4 + (y&1)*2 + (x&1)], so the
// Rgb and Bgr forms differ only by the table they are handed (AHD also names
// red and blue in its colour conversion). Frames narrower or lower than 4
// pixels are left untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernels/layout.h"

namespace brivo {

void DemosaicVngRgbByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown);
void DemosaicVngRgbUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown);
void DemosaicVngBgrByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown);
void DemosaicVngBgrUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown);

void DemosaicPpgRgbByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown);
void DemosaicPpgRgbUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown);
void DemosaicPpgBgrByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown);
void DemosaicPpgBgrUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown);

// PPG's hue-transit rule: the value of a colour at the middle of three
// collinear pixels from its values v1, v3 at the outer two, following the
// course of green l1, l2, l3. Not clamped; the product is formed in 64 bits.
int HueTransit(int l1, int l2, int l3, int v1, int v3);

// Mean of the two middle values of n integers, truncated toward zero. Sorts
// the values in place.
int MedianOfEven(int* v, int n);

// Work buffers of the AHD method. The pipeline keeps one per sample width and
// hands it to every AHD call; the buffers follow the frame: they are
// reallocated when the width, height or sample size change and reused as they
// are otherwise, so a steady stream allocates nothing per frame. They hold a
// few rows of each intermediate image, not whole frames. One call at a time
// per workspace: concurrent AHD calls need a workspace each.
struct AhdWorkspace {
  AhdWorkspace();
  ~AhdWorkspace();
  AhdWorkspace(const AhdWorkspace&) = delete;
  AhdWorkspace& operator=(const AhdWorkspace&) = delete;

  // Makes the buffers fit a frame; allocates only when the size changed.
  void Fit(int width, int height, int sampleBytes);

  int width = 0;
  int height = 0;
  int sampleBytes = 0;
  size_t bytes = 0;                  // size of the block below
  std::unique_ptr<uint8_t[]> block;  // every buffer lives in this block
  uint64_t allocations = 0;          // how often the block was (re)allocated
};

void DemosaicAhdRgbByte(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown);
void DemosaicAhdRgbUshort(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                          uint16_t* out, int bits, int spp, bool upsideDown);
void DemosaicAhdBgrByte(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown);
void DemosaicAhdBgrUshort(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                          uint16_t* out, int bits, int spp, bool upsideDown);

// AHD's colour conversion: studio-range BT.601 scaled to the bit depth,
// in double precision, each result clamped to 0..max and truncated.
void RgbToYCbCrByte(int r, int g, int b, int* y, int* cb, int* cr, int bits);
void RgbToYCbCrUshort(int r, int g, int b, int* y, int* cb, int* cr, int bits);

namespace demosaic_detail {

inline int Clamp(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

// Row y of the image in output memory, by the row-order flag.
template <typename T>
inline T* OutRow(T* out, size_t pitch, int y, int height, bool upsideDown) {
  return ImageRow(out, pitch, OutputRowOf(y, height, upsideDown));
}

#if defined(__x86_64__)
#define BRIVO_DEMOSAIC_AVX2 1
// AVX2 bodies of one interior row, byte-identical to the scalar ones. Each
// starts at x = 2, handles whole vectors and answers the first column it left
// to the scalar body.
int VngRowAvx2(const uint8_t* src, ptrdiff_t w, uint8_t* dst, int spp, int width, int greenParity, int c, int max);
int VngRowAvx2(const uint16_t* src, ptrdiff_t w, uint16_t* dst, int spp, int width, int greenParity, int c, int max);
// AHD rows: planes of rows y-1, y, y+1 (YCbCr of one candidate; the
// selected colours by output channel for the median pass).
struct AhdYccRows {
  const int32_t* y[3];
  const int32_t* cb[3];
  const int32_t* cr[3];
};
struct AhdSelRows {
  const int32_t* r[3];
  const int32_t* g[3];
  const int32_t* b[3];
};
// Steps B and C of one row of one candidate: raw rows y-1, y, y+1; the
// candidate's greens of those rows; its c and o planes (c the row's red or
// blue) and its r and b planes (the same two, by name); YCbCr planes out.
struct AhdRedBlueRow {
  const void* raw[3];
  const int32_t* g[3];
  int32_t* c;
  int32_t* o;
  const int32_t* red;
  const int32_t* blue;
  int32_t* y;
  int32_t* cb;
  int32_t* cr;
};
// greenEven: the green sites of the row are at even columns; wide: the raw
// samples are 16-bit.
int AhdRedBlueRowAvx2(const AhdRedBlueRow& row, int width, bool greenEven, bool wide, int max);
// Step A of one interior row: greens of both candidates (raw 8-bit, or
// 16-bit when wide).
int AhdGreensRowAvx2(const void* raw, ptrdiff_t w, bool wide, bool greenEven, int max, int32_t* hc, int32_t* vc,
                     int width);
// Step F of one row from the column sums of both homogeneity maps.
int AhdSelectRowAvx2(const uint8_t* sh, const uint8_t* sv, const int32_t* const* hc, const int32_t* const* vc,
                     int32_t* const* out, int width);
// Steps D and E of one row: homogeneity counts of both candidates; wide:
// the sample maximum is above 32767.
int AhdHomogeneityRowAvx2(const AhdYccRows& h, const AhdYccRows& v, int width, bool wide, uint8_t* homH, uint8_t* homV);
// The sorted fixed neighbours of the median pass (see demosaic_ahd.cpp).
int AhdRefinePrepAvx2(const AhdSelRows& rows, int width, int32_t* const* med);
// The whole PPG interior (after the border).
void PpgInteriorAvx2(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out, int bits,
                     int spp, bool upsideDown);
void PpgInteriorAvx2(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                     int bits, int spp, bool upsideDown);
#endif

}  // namespace demosaic_detail

}  // namespace brivo
