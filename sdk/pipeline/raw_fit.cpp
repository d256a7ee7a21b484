#include "pipeline/raw_fit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace brivo {

void FitRawOutputSize(const uint8_t* src, int32_t procW, int32_t procH, uint8_t* dst, int32_t outW, int32_t outH,
                      int bytesPerSample) {
  if (!src || !dst || procW < 2 || procH < 2 || outW <= 0 || outH <= 0 || bytesPerSample <= 0) return;
  const size_t bps = static_cast<size_t>(bytesPerSample);
  const int32_t fx = outW < procW ? procW / outW : 1;
  const int32_t start = outW < procW ? ((procW % outW) / 2) & ~1 : 0;
  const int32_t fy = outH > procH ? outH / procH : 1;
  // The first sample of each output cell's source cell (even columns and rows).
  auto column = [&](int32_t x) { return std::min((start + (x & ~1) * fx) & ~1, (procW - 2) & ~1) + (x & 1); };
  for (int32_t y = 0; y < outH; ++y) {
    // Rows past a whole multiple repeat the last cell, as the stretch of the processed image does.
    const int32_t sy = outH > procH ? std::min(((y & ~1) / fy) & ~1, (procH - 2) & ~1) + (y & 1) : y;
    uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(outW) * bps;
    const uint8_t* s = src + static_cast<size_t>(sy) * static_cast<size_t>(procW) * bps;
    for (int32_t x = 0; x < outW; ++x, d += bps) {
      if (outW > procW && x >= procW) {
        std::memset(d, 0, bps);
        continue;
      }
      const int32_t sx = outW > procW ? x : column(x);
      std::memcpy(d, s + static_cast<size_t>(sx) * bps, bps);
    }
  }
}

}  // namespace brivo
