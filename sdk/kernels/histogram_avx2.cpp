// AVX2 bodies of the colour pipeline histograms: eight pixels a step, their
// samples spread to 32-bit lanes, the luminance formed in doubles exactly as
// the tables would (each product rounded, summed red, green, blue left to
// right; this unit has no fused multiply-add), the bins counted while the
// next eight are binned.
#include "kernels/histogram_bodies.h"

#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace brivo::histogram_detail {

#if defined(__AVX2__)
namespace {

template <typename T, int N>
inline void Spread(const T* p, __m256i& s0, __m256i& s1, __m256i& s2) {
  if constexpr (sizeof(T) == 1) {
    // Pixels 0..3 in the low half, 4..7 in the high half (three samples a
    // pixel: bytes 0..11 of p and 4..15 of p + 8, so nothing past the eighth
    // pixel is read); one shuffle a sample moves it to the low byte of each
    // 32-bit lane and zeroes the rest.
    __m256i v;
    constexpr char kLo = 0;
    constexpr char kHi = N == 4 ? 0 : 4;
    constexpr char kStep = N;
    if constexpr (N == 4) {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    } else {
      v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    }
    constexpr char z = -1;
    const __m256i m0 =
        _mm256_setr_epi8(kLo, z, z, z, kLo + kStep, z, z, z, kLo + 2 * kStep, z, z, z, kLo + 3 * kStep, z, z, z, kHi, z,
                         z, z, kHi + kStep, z, z, z, kHi + 2 * kStep, z, z, z, kHi + 3 * kStep, z, z, z);
    const __m256i m1 = _mm256_add_epi32(m0, _mm256_set1_epi32(1));
    const __m256i m2 = _mm256_add_epi32(m0, _mm256_set1_epi32(2));
    s0 = _mm256_shuffle_epi8(v, m0);
    s1 = _mm256_shuffle_epi8(v, m1);
    s2 = _mm256_shuffle_epi8(v, m2);
  } else {
    // Pixels 0..7 in eight lanes, in order: samples widened to 32 bits.
    const __m256i lo = _mm256_set1_epi32(0xFFFF);
    __m256i e;
    __m256i o;
    if constexpr (N == 4) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
      // 64-bit slots [s0 s1 | s2 s3] of pixels 0..3 and 4..7.
      e = _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
      o = _mm256_blend_epi32(_mm256_srli_epi64(a, 32), b, 0xAA);
    } else {
      const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1, 4, 5, 6, 7, 8, 9,
                                              -1, -1, 10, 11, 12, 13, 14, 15, -1, -1);
      const __m256i a = _mm256_shuffle_epi8(_mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))),
                                            spread);
      const __m256i b =
          _mm256_shuffle_epi8(_mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))),
                              spread);
      e = _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
      o = _mm256_blend_epi32(_mm256_srli_epi64(a, 32), b, 0xAA);
    }
    // Lanes hold pixels 0, 4, 1, 5 | 2, 6, 3, 7; the order of the counts does
    // not matter within one step, only which sub-histogram a pixel goes to,
    // and that follows the lane.
    s0 = _mm256_and_si256(e, lo);
    s1 = _mm256_srli_epi32(e, 16);
    s2 = _mm256_and_si256(o, lo);
  }
}

inline __m128i Luminance(__m128i r, __m128i g, __m128i b, __m256d wr, __m256d wg, __m256d wb) {
  const __m256d l =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(r), wr), _mm256_mul_pd(_mm256_cvtepi32_pd(g), wg)),
                    _mm256_mul_pd(_mm256_cvtepi32_pd(b), wb));
  return _mm256_cvttpd_epi32(l);
}

// Counting: pixel k of a group of eight goes to sub-histogram k % 4, so a run
// of equal values spreads over four counters instead of each increment
// waiting on the store of the one before. A group's bins stay in registers,
// one 64-bit word a plane, and are counted while the next group is binned;
// sent through memory, their loads waited on the counters' stores.
inline void Count(uint32_t (*sub)[4][256], const uint64_t (&bins)[4]) {
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      // Four bins a word: byte moves and two shifts.
      const auto v = static_cast<uint32_t>(bins[c] >> (32 * h));
      ++sub[0][c][v & 0xFF];
      ++sub[1][c][(v >> 8) & 0xFF];
      ++sub[2][c][(v >> 16) & 0xFF];
      ++sub[3][c][v >> 24];
    }
  }
}

inline void Extract(__m256i v, uint64_t (&bins)[4]) {
  const __m128i lo = _mm256_castsi256_si128(v);
  const __m128i hi = _mm256_extracti128_si256(v, 1);
  bins[0] = static_cast<uint64_t>(_mm_cvtsi128_si64(lo));
  bins[1] = static_cast<uint64_t>(_mm_extract_epi64(lo, 1));
  bins[2] = static_cast<uint64_t>(_mm_cvtsi128_si64(hi));
  bins[3] = static_cast<uint64_t>(_mm_extract_epi64(hi, 1));
}

// 8-bit samples: the luminance first in 32-bit fixed point, L = sum of v *
// round(w * 2^22). Each rounded weight is off by at most 2^-23, so with three
// samples up to 255 L / 2^22 is within 382.5 / 2^22 of the exact sum, and the
// doubles' sum within 10^-12 of it; where L's fraction keeps kMargin / 2^22
// from both integers, the doubles truncate to L >> 22 as well. Any other
// pixel sends its eight through the doubles.
constexpr int kFixedBits = 22;
constexpr int32_t kMargin = 512;

struct FixedWeights {
  bool usable = false;
  int32_t w[3] = {};
  explicit FixedWeights(const double* d) {
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      const double f = d[c] * static_cast<double>(1 << kFixedBits);
      if (!(f >= 0.0 && f < 2147483647.0)) return;
      w[c] = static_cast<int32_t>(f + 0.5);
      sum += w[c];
    }
    usable = 255 * sum < (int64_t{1} << 31);
  }
};

// Clamp: samples can exceed the depth, so the luminance reads min(v, max).
template <typename T, int N, int RI, bool Fixed, bool Clamp>
void Rows(const ColourBinJob& j) {
  const FixedWeights fw(j.w);
  const __m256i fr = _mm256_set1_epi32(fw.w[0]);
  const __m256i fg = _mm256_set1_epi32(fw.w[1]);
  const __m256i fb = _mm256_set1_epi32(fw.w[2]);
  const __m256i fraction = _mm256_set1_epi32((1 << kFixedBits) - 1);
  const __m256i low = _mm256_set1_epi32(kMargin);
  const __m256i high = _mm256_set1_epi32((1 << kFixedBits) - kMargin);
  const __m256d wr = _mm256_set1_pd(j.w[0]);
  const __m256d wg = _mm256_set1_pd(j.w[1]);
  const __m256d wb = _mm256_set1_pd(j.w[2]);
  const __m256i vmax = _mm256_set1_epi32(static_cast<int>(j.max));
  const __m128i shift = _mm_cvtsi32_si128(j.shift);
  uint32_t(*const sub)[4][256] = j.sub;
  const __m256i planes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  uint64_t bins[4] = {};  // the group before, counted after the next one is binned
  for (int y = 0; y < j.height; ++y) {
    const T* p = reinterpret_cast<const T*>(static_cast<const uint8_t*>(j.image) + j.pitch * static_cast<size_t>(y));
    int x = 0;
    int groups = 0;
    for (; x + 8 <= j.width; x += 8, p += 8 * N, ++groups) {
      __m256i s0;
      __m256i s1;
      __m256i s2;
      Spread<T, N>(p, s0, s1, s2);
      const __m256i r = RI == 0 ? s0 : s2;
      const __m256i b = RI == 0 ? s2 : s0;
      const __m256i cr = Clamp ? _mm256_min_epu32(r, vmax) : r;
      const __m256i cg = Clamp ? _mm256_min_epu32(s1, vmax) : s1;
      const __m256i cb = Clamp ? _mm256_min_epu32(b, vmax) : b;
      __m256i lum = _mm256_setzero_si256();
      bool sure = false;
      if constexpr (Fixed) {
        const __m256i l = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cr, fr), _mm256_mullo_epi32(cg, fg)),
                                           _mm256_mullo_epi32(cb, fb));
        const __m256i f = _mm256_and_si256(l, fraction);
        const __m256i near = _mm256_or_si256(_mm256_cmpgt_epi32(low, f), _mm256_cmpgt_epi32(f, high));
        sure = _mm256_testz_si256(near, near) != 0;
        lum = _mm256_srli_epi32(l, kFixedBits);
      }
      if (!sure) {
        const __m128i l0 =
            Luminance(_mm256_castsi256_si128(cr), _mm256_castsi256_si128(cg), _mm256_castsi256_si128(cb), wr, wg, wb);
        const __m128i l1 = Luminance(_mm256_extracti128_si256(cr, 1), _mm256_extracti128_si256(cg, 1),
                                     _mm256_extracti128_si256(cb, 1), wr, wg, wb);
        lum = _mm256_setr_m128i(l0, l1);
      }
      // The packs saturate, which is the min(..., 255) of a bin; 8-bit
      // samples need no shift.
      auto bin = [&](__m256i v) {
        if constexpr (sizeof(T) == 1) return v;
        return _mm256_srl_epi32(v, shift);
      };
      // Per half: luminance, red, green, blue bins of four pixels; then the
      // eight of each plane side by side.
      const __m256i b8 =
          _mm256_packus_epi16(_mm256_packus_epi32(bin(lum), bin(r)), _mm256_packus_epi32(bin(s1), bin(b)));
      const __m256i binned = _mm256_permutevar8x32_epi32(b8, planes);
      if (groups > 0) Count(sub, bins);
      Extract(binned, bins);
    }
    if (groups > 0) Count(sub, bins);
    for (; x < j.width; ++x, p += N) {
      const unsigned r = p[RI];
      const unsigned g = p[1];
      const unsigned b = p[2 - RI];
      auto bin = [&](unsigned v) { return (v >> j.shift) < 255u ? (v >> j.shift) : 255u; };
      auto clamp = [&](unsigned v) { return static_cast<double>(v < j.max ? v : j.max); };
      const double lum = clamp(r) * j.w[0] + clamp(g) * j.w[1] + clamp(b) * j.w[2];
      ++sub[0][0][bin(static_cast<unsigned>(lum))];
      ++sub[0][1][bin(r)];
      ++sub[0][2][bin(g)];
      ++sub[0][3][bin(b)];
    }
  }
}

template <typename T, bool Fixed, bool Clamp>
void BodyOf(const ColourBinJob& j) {
  if (j.spp == 4) return j.ri == 0 ? Rows<T, 4, 0, Fixed, Clamp>(j) : Rows<T, 4, 2, Fixed, Clamp>(j);
  return j.ri == 0 ? Rows<T, 3, 0, Fixed, Clamp>(j) : Rows<T, 3, 2, Fixed, Clamp>(j);
}

template <typename T, bool Fixed>
void ClampOf(const ColourBinJob& j) {
  if (j.max < (sizeof(T) == 1 ? 255u : 65535u)) return BodyOf<T, Fixed, true>(j);
  return BodyOf<T, Fixed, false>(j);
}

template <typename T>
void Body(const ColourBinJob& j) {
  if (sizeof(T) == 1 && FixedWeights(j.w).usable) return ClampOf<T, true>(j);
  return ClampOf<T, false>(j);
}

}  // namespace

void ColourBinsByteAvx2(const ColourBinJob& job) { Body<uint8_t>(job); }
void ColourBinsUshortAvx2(const ColourBinJob& job) { Body<uint16_t>(job); }
#else
void ColourBinsByteAvx2(const ColourBinJob&) {}
void ColourBinsUshortAvx2(const ColourBinJob&) {}
#endif

}  // namespace brivo::histogram_detail
