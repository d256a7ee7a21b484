#include "testing/isp_statistics.h"

#include <algorithm>
#include <cmath>

namespace brivo::testing {

IspWindow IspWindowOf(const uint32_t v[4], const SensorReadout& r) {
  IspWindow w{v[0] * 4, v[1], v[2] * 4, v[3]};
  if (w.width == 0 || w.height == 0) w = IspWindow{0, 0, r.width, r.height};
  w.left = std::min(w.left, r.width);
  w.top = std::min(w.top, r.height);
  w.width = std::min(w.width, r.width - w.left);
  w.height = std::min(w.height, r.height - w.top);
  return w;
}

IspPairs ReadIspPairs(CameraEmulator* cam) {
  IspPairs p;
  if (!cam) return p;
  for (int i = 0; i < 4; ++i) {
    p.ae[i] = cam->Isp().Value(static_cast<uint16_t>(kIspAeWindow + 0x200 * i));
    p.awb[i] = cam->Isp().Value(static_cast<uint16_t>(kIspAwbWindow + 0x200 * i));
  }
  return p;
}

void FrameMeans(const std::vector<uint8_t>& frame, const SensorReadout& r, const IspWindow& w, double mean[3]) {
  const uint32_t bytes = r.bits > 8 ? 2 : 1;
  double sum[3] = {}, count[3] = {};
  // Every fourth cell row and column is read, which the averages hardly notice.
  for (uint32_t y = w.top & ~1u; y + 1 < w.top + w.height; y += 8) {
    for (uint32_t x = w.left & ~1u; x + 1 < w.left + w.width; x += 8) {
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t sx = x + (k & 1), sy = y + (k >> 1);
        const size_t at = (static_cast<size_t>(sy) * r.width + sx) * bytes;
        if (at + bytes > frame.size()) continue;
        const uint32_t value = bytes == 2 ? (frame[at] | frame[at + 1] << 8) : frame[at];
        const int c = MosaicColour(r.mosaic, sx, sy);
        if (c < 0) continue;
        sum[c] += value;
        count[c] += 1;
      }
    }
  }
  for (int c = 0; c < 3; ++c) mean[c] = count[c] > 0 ? sum[c] / count[c] : 0;
}

void PutIspSums(const double mean[3], const SensorReadout& r, const IspWindow& w, uint32_t measureBits, uint8_t* out) {
  // The ISP measures before the output depth.
  const double scale = std::ldexp(1.0, static_cast<int>(measureBits) - static_cast<int>(r.bits));
  const double area = static_cast<double>(w.width) * w.height * scale;
  for (int c = 0; c < 3; ++c) {
    const auto total = static_cast<uint64_t>(std::max(0.0, mean[c] * area));
    for (int i = 0; i < 8; ++i) out[8 * c + i] = static_cast<uint8_t>(total >> (8 * i));
  }
}

}  // namespace brivo::testing
