/*
 * Averages several images pixel by pixel, each weighted by how strongly a frequency-domain
 * sharpening changes it. The first image is the reference; each later one is matched to it on a
 * copy and left out if that fails. One filter object serves the whole run: its input planes are
 * filled, Forward then Backward run, and Byte reads the result, once per image used and once more
 * for the average. Weights and colour sums build up across the images, and cancellation is polled
 * between steps.
 */
#include "edf/spatial.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "edf/context.h"
#include "edf/fft.h"
#include "edf/matcher.h"

namespace edf {
namespace {

// Memory from fftwf_alloc_complex and fftwf_alloc_real must go back through fftwf_free; delete[]
// would not match FFTW's aligned allocator.
struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// The frequency filter of the method: a mask that keeps the highest frequencies and lowers frequency zero
// to about 0.478, applied relative to frequency zero.
class SharpenFilter {
 public:
  // The token is kept by reference and must outlive the filter. Setup has to succeed before the
  // transforms are used.
  SharpenFilter(int w, int h, const CancelToken& cancel) : w_(w), h_(h), cancel_(cancel) {}

  bool Setup() {
    const size_t n = static_cast<size_t>(w_) * h_;
    for (int i = 0; i < 3; ++i) {
      input_[i].reset(fftwf_alloc_complex(n));
      spectrum_[i].reset(fftwf_alloc_complex(n));
      if (!input_[i] || !spectrum_[i]) return false;
    }
    mask_.reset(fftwf_alloc_real(n));
    if (!mask_) return false;
    plans_ = GetComplexPlans(h_, w_);
    if (!plans_.forward || !plans_.backward) return false;
    // The mask, in the unshifted layout of the transform.
    constexpr float kEdge = 0.65f, kWidth = 1.0f;
    for (size_t i = 0; i < n; ++i) {
      const size_t col = i % w_, row = i / w_;
      // x and y are 1 at frequency zero and 0 at half the width or height, the highest frequency.
      // Opposite frequencies differ only in sign, which the squares remove, so a real image stays
      // real but for rounding.
      const float x = 1.0f - static_cast<float>(col) * 2.0f / static_cast<float>(w_);
      const float y = 1.0f - static_cast<float>(row) * 2.0f / static_cast<float>(h_);
      const float rho = std::sqrt(x * x + y * y) / 1.4142135f - kEdge;
      const float m = std::clamp(rho, 0.0f, 1.0f);
      // At i = 0, rho is 1 - 0.65 = 0.35 and v is 1 - sin(0.55) = 0.478; in the middle of the
      // plane m is 0 and v is 1.
      float v = std::sin(m / kWidth * 1.5707964f - 3.14159265f) + 1.0f;
      if (v < 0.0f || m > kWidth) v = 0.0f;
      mask_[i] = v;
    }
    // Dividing by the first entry keeps the mean brightness and lifts the highest frequencies to
    // about 1 / 0.478 = 2.09. It is copied first because the loop overwrites mask_[0].
    const float zero = mask_[0];
    if (zero > 0.0009765625f)
      for (size_t i = 0; i < n; ++i) mask_[i] /= zero;
    return true;
  }

  fftwf_complex* Input(int channel) { return input_[channel].get(); }

  // Forward transforms of the three channels; false when cancelled.
  bool Forward() {
    for (int i = 0; i < 3; ++i) {
      if (!Running()) return false;
      fftwf_execute_dft(plans_.forward, input_[i].get(), spectrum_[i].get());
    }
    return true;
  }
  // The mask and the backward transforms; the magnitudes are in the input planes' real parts afterwards.
  bool Backward() {
    // The spectrum is multiplied in place, so each call needs a fresh Forward; a second Backward
    // alone would apply the mask twice.
    const size_t n = static_cast<size_t>(w_) * h_;
    for (int i = 0; i < 3; ++i) {
      if (!Running()) return false;
      fftwf_complex* s = spectrum_[i].get();
      for (size_t k = 0; k < n; ++k) {
        s[k][0] *= mask_[k];
        s[k][1] *= mask_[k];
      }
      fftwf_execute_dft(plans_.backward, s, input_[i].get());
    }
    return true;
  }
  // The byte of a pixel of channel i after Backward.
  uint8_t Byte(int channel, size_t k) const {
    const fftwf_complex& z = input_[channel][k];
    // FFTW does not normalise: a forward and a backward transform together multiply by w * h,
    // which is divided out here. Adding 0.5 before the cut to int rounds to nearest.
    const float v = std::sqrt(z[0] * z[0] + z[1] * z[1]) / (static_cast<float>(w_) * static_cast<float>(h_)) + 0.5f;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
  }
  bool Running() const { return !cancel_.Cancelled(); }

 private:
  int w_, h_;
  const CancelToken& cancel_;
  FftwBuffer<fftwf_complex> input_[3], spectrum_[3];
  FftwBuffer<float> mask_;
  ComplexPlans plans_;
};

// Five passes of the 3 x 3 mean over the interior, then the border from its in-bounds neighbours.
bool Smooth(std::vector<int32_t>& a, int w, int h, std::vector<int32_t>& above, std::vector<int32_t>& here,
            const SharpenFilter& f) {
  std::vector<int32_t> sums(w);
  for (int pass = 0; pass < 5; ++pass) {
    if (!f.Running()) return false;
    if (h >= 3 && w >= 3) {
      // Rows are overwritten in place, so above and here hold the values from before this pass;
      // the swap turns the old current row into the next row's above.
      std::copy_n(a.begin(), w, above.begin());
      for (int r = 1; r <= h - 2; ++r) {
        int32_t* row = a.data() + static_cast<size_t>(r) * w;
        const int32_t* below = row + w;
        std::copy_n(row, w, here.begin());
        for (int x = 0; x < w; ++x) sums[x] = above[x] + here[x] + below[x];
        for (int x = 1; x <= w - 2; ++x) row[x] = (sums[x - 1] + sums[x] + sums[x + 1]) / 9;
        std::swap(above, here);
      }
    }
    // Works in place after the interior, so it reads neighbours already smoothed in this pass and
    // the order of the calls affects the result. The pixel itself is counted, so count is never 0;
    // a corner of a larger image averages 4 values.
    auto border = [&](int x, int y) {
      int64_t sum = 0, count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          sum += a[static_cast<size_t>(yy) * w + xx];
          ++count;
        }
      a[static_cast<size_t>(y) * w + x] = static_cast<int32_t>(sum / count);
    };
    for (int x = 0; x < w; ++x) border(x, 0);
    if (h > 1)
      for (int x = 0; x < w; ++x) border(x, h - 1);
    for (int y = 1; y < h - 1; ++y) {
      border(0, y);
      if (w > 1) border(w - 1, y);
    }
  }
  return true;
}

}  // namespace

// Each false return follows one report of its reason, and out is not written before the last
// cancellation check has passed.
bool EdfSpatialFuse(const uint8_t* const* bits, int n, int w, int h, uint8_t* out, EdfProgressCallback callback,
                    uint64_t userData, int share, const CancelToken& cancel) {
  auto report = [&](int64_t first, int32_t code) {
    if (callback) callback(static_cast<uint64_t>(first), 0, 0, userData, code);
  };
  const int64_t total = 300 * int64_t{n} + 400;
  // With share 90 the scale starts at 10: for two images total is 1000, and x = 100 gives 9 + 10 =
  // 19.
  auto progress = [&](int64_t x) { report(0, static_cast<int32_t>(x * share / total + 100 - share)); };
  const size_t pixels = static_cast<size_t>(w) * h, stride = RowStride(w);
  SharpenFilter filter(w, h, cancel);
  std::vector<int32_t> activity, weights, above, here;
  std::vector<float> sums[3];
  std::vector<uint8_t> filtered, moving;
  try {
    activity.assign(pixels + 2 * static_cast<size_t>(w), 0);
    weights.assign(pixels, 0);
    above.assign(w, 0);
    here.assign(w, 0);
    for (auto& s : sums) s.assign(pixels, 0.0f);
    filtered.assign(stride * h, 0);
    moving.assign(stride * h, 0);
  } catch (const std::bad_alloc&) {
    report(0, EdfNoMemory);
    return false;
  }
  if (!filter.Setup()) {
    report(0, EdfNoMemory);
    return false;
  }
  progress(100);
  auto cancelled = [&] {
    report(0, EdfCancelled);
    return false;
  };
  int registered = 0;
  for (int j = 0; j < n; ++j) {
    if (!filter.Running()) return cancelled();
    const uint8_t* rows = bits[j];
    if (j > 0) {
      // Match takes a writable image, so it gets a copy and the caller's rows stay as they were.
      // An image that does not register adds neither weight nor colour.
      std::memcpy(moving.data(), bits[j], stride * h);
      if (CurrentImageMatcher().Match(moving.data(), bits[0], w, h) < 0) continue;
      ++registered;
      rows = moving.data();
    }
    std::memcpy(filtered.data(), rows, stride * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = rows + stride * y + 3 * static_cast<size_t>(x);
        const size_t k = static_cast<size_t>(y) * w + x;
        for (int ch = 0; ch < 3; ++ch) {
          filter.Input(ch)[k][0] = p[2 - ch];  // red, green, blue
          filter.Input(ch)[k][1] = 0.0f;
        }
      }
    if (!filter.Forward()) return cancelled();
    progress(300 * int64_t{j} + 200);
    if (!filter.Backward()) return cancelled();
    progress(300 * int64_t{j} + 300);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = filtered.data() + stride * y + 3 * static_cast<size_t>(x);
        const size_t k = static_cast<size_t>(y) * w + x;
        for (int ch = 0; ch < 3; ++ch) p[2 - ch] = filter.Byte(ch, k);
      }
    // Detail: how far each channel lies from its sharpened value, small differences counting nothing.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t o = stride * y + 3 * static_cast<size_t>(x);
        int32_t sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
          // v / 64 is 0 to 3. With v = 200 and a filtered 190, d is 10 and the term 10 * (10 - 3)
          // = 70; with a filtered 198 it is 2 * (2 - 3) = -2 and is dropped.
          const int32_t v = rows[o + ch], d = v - filtered[o + ch];
          const int32_t term = d * (d - v / 64);
          if (term >= 4) sum += term;
        }
        activity[static_cast<size_t>(y) * w + x] = sum;
      }
    if (!Smooth(activity, w, h, above, here, filter)) return cancelled();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t k = static_cast<size_t>(y) * w + x;
        int32_t& a = activity[k];
        // The floor of 1 gives flat pixels a vote. The reference always takes part, so every
        // weight ends at 1 or more and the later division is defined; where all images are flat
        // the result is their plain mean.
        if (a == 0) a = 1;
        weights[k] += a;
        const uint8_t* p = rows + stride * y + 3 * static_cast<size_t>(x);
        // The bytes as they are: compressing the highlights above 191 (255 entering as 247) left every bright
        // area darker than the scene, by up to 8 steps.
        const float fa = static_cast<float>(a);
        sums[0][k] += fa * p[2];
        sums[1][k] += fa * p[1];
        sums[2][k] += fa * p[0];
      }
    progress(300 * int64_t{j} + 400);
  }
  // The reference alone does not count as a result, so a single image ends here too.
  if (registered == 0) {
    report(0, EdfNothingRegistered);
    return false;
  }
  for (size_t k = 0; k < pixels; ++k)
    for (int ch = 0; ch < 3; ++ch) {
      filter.Input(ch)[k][0] = sums[ch][k] / static_cast<float>(weights[k]);
      filter.Input(ch)[k][1] = 0.0f;
    }
  if (!filter.Forward() || !filter.Backward()) return cancelled();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = out + stride * y;
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * w + x;
      row[3 * x + 2] = filter.Byte(0, k);
      row[3 * x + 1] = filter.Byte(1, k);
      row[3 * x] = filter.Byte(2, k);
    }
    std::fill(row + 3 * static_cast<size_t>(w), row + stride, uint8_t{0});
  }
  progress(total);
  return true;
}

}  // namespace edf
