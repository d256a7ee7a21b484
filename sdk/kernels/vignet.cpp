#include "kernels/vignet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernels/cpu.h"

#include "kernels/layout.h"

namespace brivo {

namespace {

int RoundedCornerRadius(int width, int height) {
  const double r = std::sqrt((width / 2.0) * (width / 2.0) + (height / 2.0) * (height / 2.0));
  return static_cast<int>(std::floor(r + 0.5));
}

template <typename T, int RI, int BI>
void ApplyVignet(const VignetParams& pl, T* image, int width, int rows, const int32_t* radius, const double* gain,
                 int bits) {
  if (radius == nullptr || gain == nullptr || image == nullptr || width <= 0 || rows <= 0) return;
  const double max = MaxSampleValue<T>(bits);
  const size_t pitch = RowPitchOf<T>(width, pl.spp);
  const size_t n = static_cast<size_t>(pl.spp);
  auto store = [max](double v) { return static_cast<T>(v < 0.0 ? 0.0 : (v > max ? max : v)); };
  for (int y = 0; y < rows; ++y) {
    T* p = ImageRow(image, pitch, y);
    const int32_t* rad = radius + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (n < 3) {
      for (int x = 0; x < width; ++x, p += n) {
        const double g = gain[rad[x]];
        const double v = p[0];
        const double k = g * (18.6304 + (0.29901792 + 0.58697404 + 0.11399476) * v);
        p[0] = store(k + (0.70096 - 0.58701 - 0.11395) * v - 18.634);
      }
      continue;
    }
    for (int x = 0; x < width; ++x, p += n) {
      const double g = gain[rad[x]];
      const double r = p[RI];
      const double gg = p[1];
      const double b = p[BI];
      const double k = g * (18.6304 + 0.29901792 * r + 0.58697404 * gg + 0.11399476 * b);
      const double nb = k - 0.29895 * r - 0.58701 * gg + 0.88595 * b - 18.635;
      const double ng = k - 0.299 * r + 0.41304 * gg - 0.11403 * b - 18.639;
      const double nr = k + 0.70096 * r - 0.58701 * gg - 0.11395 * b - 18.634;
      p[BI] = store(nb);
      p[1] = store(ng);
      p[RI] = store(nr);
    }
  }
}

}  // namespace

size_t VignetGainTableSize(int width, int height) {
  return static_cast<size_t>(RoundedCornerRadius(width, height)) + 1;
}

namespace vignet_detail {
void RadiusRowAvx2(int32_t dy2, int hw, int count, int32_t* out);
void StoreRowAvx2(int32_t* dst, const int32_t* src, int count);
void StoreFenceAvx2();
}  // namespace vignet_detail

namespace {

// The radius as the rule states it, pixel by pixel.
void RadiusReference(int width, int height, int32_t* radius) {
  const int hw = width / 2;
  const int hh = height / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const long long dx = hw - x;
      const long long dy = hh - y;
      radius[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<int32_t>(std::sqrt(static_cast<long double>(dx * dx + dy * dy)));
    }
  }
}

// Rows hh - d and hh + d are the same, and so are columns hw - e and hw + e:
// each distinct row is made once, its left half by the SIMD body (exact
// square roots below 2^30) and its right half mirrored from it.
void RadiusMirrored(int width, int height, int32_t* radius) {
  const int hw = width / 2;
  const int hh = height / 2;
  std::vector<int32_t> row(static_cast<size_t>(width));
  const size_t w = static_cast<size_t>(width);
  // A table beyond the caches goes past them.
  constexpr size_t kPastCachesBytes = size_t{16} << 20;
  const bool stream = w * static_cast<size_t>(height) * sizeof(int32_t) >= kPastCachesBytes;
  auto put = [&](int y) {
    int32_t* dst = radius + static_cast<size_t>(y) * w;
    if (stream) {
      vignet_detail::StoreRowAvx2(dst, row.data(), width);
    } else {
      std::memcpy(dst, row.data(), w * sizeof(int32_t));
    }
  };
  const int rows = std::max(hh, height - 1 - hh);
  for (int d = 0; d <= rows; ++d) {
    vignet_detail::RadiusRowAvx2(d * d, hw, hw + 1, row.data());
    for (int x = hw + 1; x < width; ++x) row[static_cast<size_t>(x)] = row[static_cast<size_t>(2 * hw - x)];
    if (hh - d >= 0) put(hh - d);
    if (d > 0 && hh + d < height) put(hh + d);
  }
  if (stream) vignet_detail::StoreFenceAvx2();
}

}  // namespace

void PL_CalcVignetRadius(int width, int height, int32_t* radius) {
  if (width <= 0 || height <= 0) return;
  const int64_t hw = width / 2;
  const int64_t hh = height / 2;
  // Every radius the rows hold lies below the corner's.
  const bool simd = ActiveCpuPath() == CpuPath::Avx2 && hw * hw + hh * hh < (int64_t{1} << 30);
  if (simd) {
    RadiusMirrored(width, height, radius);
  } else {
    RadiusReference(width, height, radius);
  }
}

void PL_CalcVignetTable(const VignetParams& pl, int width, int height, int32_t* radius, double* gain) {
  PL_CalcVignetRadius(width, height, radius);
  PL_CalcVignetGain(pl, width, height, gain);
}

void PL_CalcVignetGain(const VignetParams& pl, int width, int height, double* gain) {
  if (width <= 0 || height <= 0) return;
  const int rr = RoundedCornerRadius(width, height);
  for (int r = 0; r <= rr; ++r) {
    const double h = std::max(0.0, r - rr * pl.midpoint);
    const double x = rr > 0 ? pl.amount * h / rr : 0.0;
    const double c = std::cos(x);
    const double c4 = c * c * c * c;
    gain[r] = pl.amount >= 0 ? 1.0 / c4 : c4;
  }
}

void ApplyVignetRgbByte(const VignetParams& pl, uint8_t* image, int width, int rows, const int32_t* radius,
                        const double* gain, int bits) {
  ApplyVignet<uint8_t, 0, 2>(pl, image, width, rows, radius, gain, bits);
}
void ApplyVignetBgrByte(const VignetParams& pl, uint8_t* image, int width, int rows, const int32_t* radius,
                        const double* gain, int bits) {
  ApplyVignet<uint8_t, 2, 0>(pl, image, width, rows, radius, gain, bits);
}
void ApplyVignetRgbUshort(const VignetParams& pl, uint16_t* image, int width, int rows, const int32_t* radius,
                          const double* gain, int bits) {
  ApplyVignet<uint16_t, 0, 2>(pl, image, width, rows, radius, gain, bits);
}
void ApplyVignetBgrUshort(const VignetParams& pl, uint16_t* image, int width, int rows, const int32_t* radius,
                          const double* gain, int bits) {
  ApplyVignet<uint16_t, 2, 0>(pl, image, width, rows, radius, gain, bits);
}

}  // namespace brivo
