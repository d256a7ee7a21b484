#include "kernels/vignet.h"

#include <algorithm>
#include <cmath>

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

void PL_CalcVignetTable(const VignetParams& pl, int width, int height, int32_t* radius, double* gain) {
  if (width <= 0 || height <= 0) return;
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
