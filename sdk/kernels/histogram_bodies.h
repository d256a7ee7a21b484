// Bodies behind the histogram functions of histogram.h. The reference bodies
// define the counts; the faster bodies must give the same counts and are
// tested against them.
#pragma once

#include <cstdint>

#include "kernels/histogram.h"

namespace brivo::histogram_detail {

// Plain one-pass bodies (bgr: samples 2, 1, 0 are red, green, blue).
template <typename T>
void PipelineReference(const HistogramParams& pl, bool mono, bool bgr, const T* image, int width, int height,
                       bool store, uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB);
template <typename T>
void CountReference(const HistogramParams& pl, bool mono, bool bgr, const T* image, int width, int height,
                    int32_t* counts, HistogramCountCallback callback, void* ctx);

// The colour pipeline histograms with the luminance products formed by
// multiplies of the weights (the same doubles the tables hold), counted into
// sub-histograms (pixel x into sub[x % 4]; plane 0 luminance, then red,
// green, blue) that the caller has zeroed and sums.
struct ColourBinJob {
  const void* image;  // 8-bit or 16-bit samples
  int spp;            // 3 or 4
  int ri;             // sample of red (0 or 2)
  int width;
  int height;
  size_t pitch;
  int shift;     // bin = min(v >> shift, 255)
  unsigned max;  // luminance reads min(v, max)
  double w[3];
  uint32_t (*sub)[4][256];  // 4 sets
};
using ColourBinBody = void (*)(const ColourBinJob& job);
void ColourBinsByteAvx2(const ColourBinJob& job);
void ColourBinsUshortAvx2(const ColourBinJob& job);
// nullptr when the active path has none.
ColourBinBody ChooseColourBinBody(bool wide);

}  // namespace brivo::histogram_detail
