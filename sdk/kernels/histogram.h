// Histograms of the processed image.
#pragma once

#include <cstdint>
#include <mutex>

namespace brivo {

// What the pipeline histograms read from the pipeline.
struct HistogramParams {
  int bits = 8;  // sample bit depth; 16-bit samples are binned by >> (bits - 8)
  int spp = 3;
  // Luminance tables of the pipeline (2^bits doubles each: 0.299 v, ...).
  const double* lumR = nullptr;
  const double* lumG = nullptr;
  const double* lumB = nullptr;
  // The weights the tables were built from (lumR[v] == v * lumWeights[0], ...),
  // or nullptr; given, the bodies may form the same products by multiplies.
  const double* lumWeights = nullptr;
  // Fractions, written with store set under histMutex: Y, R, G, B.
  int processingWidth = 0;
  int processingHeight = 0;
  float (*fractions)[256] = nullptr;  // four arrays
  std::mutex* histMutex = nullptr;
};

// Counts luminance (and, unless mono, the three channels) into 256 bins each;
// with store set converts them into fractions of the processing size.
template <typename T>
void PL_CalcHistogramRgb(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                         uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB);
template <typename T>
void PL_CalcHistogramBgr(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                         uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB);

// Per-sample-value count histogram for the application's callback: one plane
// (mono, flag bits + 0x8000) or three planes red, green, blue (flag bits).
using HistogramCountCallback = void (*)(const int32_t* counts, uint32_t flag, void* ctx);

// 8-bit: counts on the stack.
void CalcHistogramByte(const HistogramParams& pl, const uint8_t* image, int width, int height, bool mono,
                       HistogramCountCallback callback, void* ctx);
void CalcHistogramBgrByte(const HistogramParams& pl, const uint8_t* image, int width, int height, bool mono,
                          HistogramCountCallback callback, void* ctx);
// 16-bit twins: counts is the caller's buffer of 3 * 2^bits entries (kept in
// the pipeline, so nothing is allocated per frame). Samples above the depth
// are counted in the top bin.
void CalcHistogramUshort(const HistogramParams& pl, const uint16_t* image, int width, int height, bool mono,
                         int32_t* counts, HistogramCountCallback callback, void* ctx);
void CalcHistogramBgrUshort(const HistogramParams& pl, const uint16_t* image, int width, int height, bool mono,
                            int32_t* counts, HistogramCountCallback callback, void* ctx);

}  // namespace brivo
