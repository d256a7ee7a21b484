// Demosaic of Bayer raw frames: the site table, the shared border treatment,
// bilinear interpolation, the dispatcher and the grey expansion.
//
// Bayer convention (one meaning throughout the library): a FourCC names the
// 2x2 cell row by row from the top-left sample of the raw frame. "GBRG" is
// G B on the first row and R G on the second. Pattern indices:
//   0 "GBRG"   1 "RGGB"   2 "BGGR"   3 (and any larger value) "GRBG".
// The 16-byte site table holds, for each pattern, the output channel that the
// site's own colour fills, and every kernel indexes it as
//   site[pattern * 4 + (y & 1) * 2 + (x & 1)]
// with x the column and y the row of the raw frame (top row 0). Green is
// channel 1; red is channel 0 and blue 2 in RGB order, the reverse in BGR
// order. Pattern by pattern the table is 1,b,r,1; r,1,1,b; b,1,1,r; 1,r,b,1.
//
// Output images use the layout of layout.h (RowPitch below): rows padded to 4
// bytes, raw row y in memory row height-1-y unless upsideDown. Channels 0..2
// are written; a fourth sample is left as the buffer holds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/layout.h"  // RowPitch: bytes of a padded output row

namespace brivo {

struct AhdWorkspace;  // demosaic_methods.h

// FourCC of a pattern index as a 32-bit value, first letter in the low byte.
uint32_t BayerFourCC(int pattern);
// Pattern index of a Bayer FourCC, or -1 when it is none of the four.
int BayerPatternOf(uint32_t fourcc);
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourCCMono = MakeFourCC('Y', 'Y', 'Y', 'Y');

// Fills the 16-byte site table for RGB (bgr false) or BGR order.
void BuildBayerSiteTable(bool bgr, uint8_t site[16]);

constexpr int BayerSiteIndex(int pattern, int x, int y) { return pattern * 4 + (y & 1) * 2 + (x & 1); }

// Colour of a raw site as a filter colour, independent of byte order.
enum class BayerColor : uint8_t { Red = 0, Green = 1, Blue = 2 };
BayerColor BayerColorAt(int pattern, int x, int y);

// The two-pixel frame (rows 0, 1, height-2, height-1 and columns 0, 1,
// width-2, width-1): own channel from the raw sample, the other two from the
// truncated mean of the differently coloured samples among the 8 neighbours
// inside the frame, limited to 2^bits - 1. Does nothing when width or height
// is below 4.
void DemosaicBorderByte(int pattern, const uint8_t* site, const uint8_t* in, uint8_t* out, int width, int height,
                        int bits, int spp, bool upsideDown);
void DemosaicBorderUshort(int pattern, const uint8_t* site, const uint16_t* in, uint16_t* out, int width, int height,
                          int bits, int spp, bool upsideDown);

// Bilinear demosaic (border plus interior). Frames below 4 in either
// dimension are left untouched. The byte order is in the site table.
void DemosaicBilinearByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                          int bits, int spp, bool upsideDown);
void DemosaicBilinearUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                            int bits, int spp, bool upsideDown);

// Raw rows of a frame that need not lie in the frame's buffer: row y starts
// at first + (y - firstRow) * pitch samples. Rows a kernel reads must be in
// the view.
template <typename T>
struct RawRows {
  const T* first = nullptr;
  int firstRow = 0;
  size_t pitch = 0;  // samples
  const T* Row(int y) const { return first + static_cast<ptrdiff_t>(y - firstRow) * static_cast<ptrdiff_t>(pitch); }
  static RawRows Frame(const T* frame, int width) { return {frame, 0, static_cast<size_t>(width)}; }
};

// The bilinear demosaic (border and interior) of raw rows y0 .. y1 - 1 of a
// width x height frame, which read raw rows y0 - 1 .. y1 of the view; the
// calls for the rows of a frame together write what DemosaicBilinear* writes.
// out is the whole image.
template <typename T>
void DemosaicBilinearRows(int pattern, const uint8_t* site, int width, int height, RawRows<T> in, T* out, int bits,
                          int spp, bool upsideDown, int y0, int y1);
extern template void DemosaicBilinearRows<uint8_t>(int, const uint8_t*, int, int, RawRows<uint8_t>, uint8_t*, int, int,
                                                   bool, int, int);
extern template void DemosaicBilinearRows<uint16_t>(int, const uint8_t*, int, int, RawRows<uint16_t>, uint16_t*, int,
                                                    int, bool, int, int);

// The bilinear demosaic of one band of output memory rows firstRow ..
// firstRow + rows - 1 (border and interior), for the pipeline's workers: the
// bands of a frame together write what DemosaicBilinear* writes. out is the
// whole image.
void DemosaicBilinearBandByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                              int bits, int spp, bool upsideDown, int firstRow, int rows);
void DemosaicBilinearBandUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                                uint16_t* out, int bits, int spp, bool upsideDown, int firstRow, int rows);

// The application's demosaic (same signature as PylvexDemosaicCallback).
using DemosaicCallback = void (*)(uint32_t fourcc, int32_t width, int32_t height, const void* in, void* out,
                                  uint8_t bits, void* ctx);

// What PL_Demosaic and PL_ConvertMono read from the pipeline.
struct DemosaicParams {
  int bits = 8;             // sample bit depth (8 in the 8-bit pipeline)
  int spp = 3;              // samples per output pixel: 3 or 4 (1 also for mono)
  bool bgr = false;         // byte-order flag
  bool upsideDown = false;  // row-order flag
  DemosaicCallback callback = nullptr;
  void* callbackContext = nullptr;
  AhdWorkspace* ahd = nullptr;  // AHD work buffers; without them AHD falls back to bilinear
};

// Method 0 bilinear, 1 VNG, 2 PPG, 3 AHD, anything else bilinear. With a
// callback installed the callback does everything.
template <typename T>
void PL_Demosaic(const DemosaicParams& pl, int pattern, const uint8_t* site, int method, int width, int height,
                 const T* in, T* out);

// Grey expansion of a mono frame: 1 sample, 3 equal samples, or 3 equal and a
// fourth 0; with a callback installed the callback (FourCC "YYYY") does it.
template <typename T>
void PL_ConvertMono(const DemosaicParams& pl, int width, int height, const T* in, T* out);

// 16-bit bilinear of the stand-alone export: always bottom-up, no callback.
void DeBayerV2Ushort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                     int bits, int spp);

extern template void PL_Demosaic<uint8_t>(const DemosaicParams&, int, const uint8_t*, int, int, int, const uint8_t*,
                                          uint8_t*);
extern template void PL_Demosaic<uint16_t>(const DemosaicParams&, int, const uint8_t*, int, int, int, const uint16_t*,
                                           uint16_t*);
extern template void PL_ConvertMono<uint8_t>(const DemosaicParams&, int, int, const uint8_t*, uint8_t*);
extern template void PL_ConvertMono<uint16_t>(const DemosaicParams&, int, int, const uint16_t*, uint16_t*);

}  // namespace brivo
