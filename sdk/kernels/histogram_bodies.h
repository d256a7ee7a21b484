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

}  // namespace brivo::histogram_detail
