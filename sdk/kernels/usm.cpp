/*
 * Sharpens an image in place with an unsharp mask. PL_Usm copies the image, blurs the copy in a
 * horizontal and a vertical pass, and then moves each sample away from its blurred value by a
 * percentage of their difference. Working memory lives in the caller's UsmBuffers and is reused
 * from call to call, so two calls must not use the same buffers at once.
 */
#include "kernels/usm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/layout.h"

namespace brivo {

// Writes c weights that add up to 1; a c of zero or less leaves w untouched. Sizes 1, 3, 5 and 7
// use fixed weights, other sizes sample a Gaussian whose width grows with c: c = 9 gives sigma = 3
// * 0.3 + 0.8 = 1.7.
void GaussianWeights(double* w, int c) {
  if (c <= 0) return;
  static const double k3[3] = {0.25, 0.5, 0.25};
  static const double k5[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
  static const double k7[7] = {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125};
  if (c == 1) {
    w[0] = 1.0;
  } else if (c == 3) {
    std::copy(k3, k3 + 3, w);
  } else if (c == 5) {
    std::copy(k5, k5 + 5, w);
  } else if (c == 7) {
    std::copy(k7, k7 + 7, w);
  } else {
    const double mid = (c - 1) / 2.0;
    const double sigma = ((c - 1) / 2.0 - 1) * 0.3 + 0.8;
    for (int i = 0; i < c; ++i) {
      const double d = i - mid;
      w[i] = std::exp(-(d * d) / (2 * sigma * sigma));
    }
  }
  double sum = 0;
  for (int i = 0; i < c; ++i) sum += w[i];
  for (int i = 0; i < c; ++i) w[i] /= sum;
}

namespace {

constexpr int kMaxTaps = 64;

// One pass: step is the distance between taps in samples (pixel or row),
// count the number of positions along the pass.
template <typename T>
void Pass(const T* src, T* dst, int width, int height, int spp, int samples, const double* w, int c, bool horizontal) {
  const size_t pitch = RowPitchOf<T>(width, spp);
  const int radius = c / 2;
  const size_t n = static_cast<size_t>(spp);
  for (int y = 0; y < height; ++y) {
    const T* srow = ImageRow(src, pitch, y);
    T* drow = ImageRow(dst, pitch, y);
    for (int x = 0; x < width; ++x) {
      const int pos = horizontal ? x : y;
      const int limit = horizontal ? width : height;
      // Taps outside the image are dropped and the sum is divided by the weights that remain, so
      // borders don't darken. At position 0 with c = 5 and enough pixels, taps 2..4 remain, with
      // wsum = 0.375 + 0.25 + 0.0625 = 0.6875.
      const int k0 = std::max(0, radius - pos);
      const int k1 = std::min(c - 1, limit - 1 - pos + radius);
      double wsum = 0;
      for (int k = k0; k <= k1; ++k) wsum += w[k];
      for (int s = 0; s < samples; ++s) {
        double acc = 0;
        for (int k = k0; k <= k1; ++k) {
          const int at = pos + k - radius;
          const T v = horizontal ? srow[static_cast<size_t>(at) * n + static_cast<size_t>(s)]
                                 : ImageRow(src, pitch, at)[static_cast<size_t>(x) * n + static_cast<size_t>(s)];
          acc += w[k] * v;
        }
        // Samples are not negative, so adding 0.5 before truncation rounds to nearest.
        drow[static_cast<size_t>(x) * n + static_cast<size_t>(s)] = static_cast<T>(acc / wsum + 0.5);
      }
    }
  }
}

// tmp holds the whole image between the passes and must be separate from src and dst, because a
// pass reads neighbours of samples it has already written. Sizes out of range return with dst
// unchanged.
template <typename T>
void Blur(const T* src, T* dst, T* tmp, int spp, int width, int height, int c, int samples) {
  if (width <= 0 || height <= 0 || c <= 0 || c > kMaxTaps) return;
  double w[kMaxTaps];
  GaussianWeights(w, c);
  Pass(src, tmp, width, height, spp, samples, w, c, true);
  Pass(static_cast<const T*>(tmp), dst, width, height, spp, samples, w, c, false);
}

// Buffers grow but never shrink, and allocations counts the growths. Growing can move the storage,
// so pointers from an earlier call on the same vector become invalid.
template <typename T>
T* Fit(std::vector<uint8_t>& v, size_t bytes, uint64_t& allocations) {
  if (v.size() < bytes) {
    v.resize(bytes);
    ++allocations;
  }
  return reinterpret_cast<T*>(v.data());
}

}  // namespace

// At most three samples per pixel are blurred; a fourth is not written to dst.
void GaussianBlurRgbByte(const uint8_t* src, uint8_t* dst, uint8_t* tmp, int spp, int width, int height, int c) {
  Blur(src, dst, tmp, spp, width, height, c, std::min(spp, 3));
}
void GaussianBlurRgbUshort(const uint16_t* src, uint16_t* dst, uint16_t* tmp, int spp, int width, int height, int c) {
  Blur(src, dst, tmp, spp, width, height, c, std::min(spp, 3));
}
void GaussianBlurByte(const uint8_t* src, uint8_t* dst, uint8_t* tmp, int spp, int width, int height, int c) {
  Blur(src, dst, tmp, spp, width, height, c, 1);
}
void GaussianBlurUshort(const uint16_t* src, uint16_t* dst, uint16_t* tmp, int spp, int width, int height, int c) {
  Blur(src, dst, tmp, spp, width, height, c, 1);
}

template <typename T>
void PL_Usm(UsmParams& pl, T* image, int width, int height) {
  const int s = pl.strength;
  if (s == 0 || image == nullptr || width <= 0 || height <= 0 || pl.buffers == nullptr) return;
  // Radius 0 selects 2, others are limited to 1..10, so c is at most 21 and stays under kMaxTaps.
  const int radius = pl.radius == 0 ? 2 : std::clamp(pl.radius, 1, 10);
  const int c = 2 * radius + 1;
  const size_t bytes = RowPitchOf<T>(width, pl.spp) * static_cast<size_t>(height);
  UsmBuffers& b = *pl.buffers;
  T* copy = Fit<T>(b.copy, bytes, b.allocations);
  T* blur = Fit<T>(b.blur, bytes, b.allocations);
  T* tmp = Fit<T>(b.tmp, bytes, b.allocations);
  // The copy keeps the original samples readable while image is overwritten. It takes full pitch
  // for every row, so image must include the padding of its last row.
  std::memcpy(copy, image, bytes);
  // In grey mode only sample 0 of each pixel is sharpened; the others stay as they were.
  const int samples = pl.grey ? 1 : std::min(pl.spp, 3);
  Blur(static_cast<const T*>(copy), blur, tmp, pl.spp, width, height, c, samples);
  const int max = MaxSampleValue<T>(pl.bits);
  const int threshold = sizeof(T) == 1 ? (pl.threshold & 0xFF) : pl.threshold;
  const size_t pitch = RowPitchOf<T>(width, pl.spp);
  const size_t n = static_cast<size_t>(pl.spp);
  for (int y = 0; y < height; ++y) {
    const T* o = ImageRow(static_cast<const T*>(copy), pitch, y);
    const T* bl = ImageRow(static_cast<const T*>(blur), pitch, y);
    T* dst = ImageRow(image, pitch, y);
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < samples; ++k) {
        const size_t i = static_cast<size_t>(x) * n + static_cast<size_t>(k);
        const int ov = o[i];
        const int d = ov - bl[i];
        int v = ov;
        // A difference equal to the threshold is left alone. With s = 50, a sample of 100 over a
        // blur of 80 becomes 100 + 50 * 20 / 100 = 110; a negative s pulls it towards the blur
        // instead.
        if (std::abs(d) > threshold) v = ov + s * d / 100;
        // The clamp also applies to samples under the threshold, so values above max are lowered
        // even where nothing is sharpened.
        dst[i] = static_cast<T>(std::clamp(v, 0, max));
      }
    }
  }
}

// The template body is defined here, so other source files can link only to these two
// instantiations.
template void PL_Usm<uint8_t>(UsmParams&, uint8_t*, int, int);
template void PL_Usm<uint16_t>(UsmParams&, uint16_t*, int, int);

}  // namespace brivo
