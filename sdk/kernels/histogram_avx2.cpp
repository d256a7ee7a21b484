// AVX2 bodies of the colour pipeline histograms: eight pixels a step, their
// samples spread to 32-bit lanes, the luminance formed in doubles exactly as
// the tables would (each product rounded, summed red, green, blue left to
// right; this unit has no fused multiply-add), the bins stored and counted.
#include "kernels/histogram_bodies.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace brivo::histogram_detail {

#if defined(__AVX2__)
namespace {

template <typename T, int N>
inline void Spread(const T* p, __m256i& s0, __m256i& s1, __m256i& s2) {
  if constexpr (sizeof(T) == 1) {
    __m256i v;
    if constexpr (N == 4) {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    } else {
      const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8,
                                              9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
      v = _mm256_shuffle_epi8(_mm256_setr_m128i(a, b), spread);
    }
    const __m256i lo = _mm256_set1_epi32(0xFF);
    s0 = _mm256_and_si256(v, lo);
    s1 = _mm256_and_si256(_mm256_srli_epi32(v, 8), lo);
    s2 = _mm256_and_si256(_mm256_srli_epi32(v, 16), lo);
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

// Four pixels: yr holds their luminance bins then their red bins, gb their
// green then blue bins, a byte each.
inline void Count(uint32_t (*sub)[4][256], uint64_t yr, uint64_t gb) {
  for (int k = 0; k < 4; ++k) {
    uint32_t(&h)[4][256] = sub[k];
    ++h[0][(yr >> (8 * k)) & 0xFF];
    ++h[1][(yr >> (8 * k + 32)) & 0xFF];
    ++h[2][(gb >> (8 * k)) & 0xFF];
    ++h[3][(gb >> (8 * k + 32)) & 0xFF];
  }
}

template <typename T, int N, int RI>
void Rows(const ColourBinJob& j) {
  const __m256d wr = _mm256_set1_pd(j.w[0]);
  const __m256d wg = _mm256_set1_pd(j.w[1]);
  const __m256d wb = _mm256_set1_pd(j.w[2]);
  const __m256i vmax = _mm256_set1_epi32(static_cast<int>(j.max));
  const __m256i top = _mm256_set1_epi32(255);
  const __m128i shift = _mm_cvtsi32_si128(j.shift);
  uint32_t(*const sub)[4][256] = j.sub;
  for (int y = 0; y < j.height; ++y) {
    const T* p = reinterpret_cast<const T*>(static_cast<const uint8_t*>(j.image) + j.pitch * static_cast<size_t>(y));
    int x = 0;
    for (; x + 8 <= j.width; x += 8, p += 8 * N) {
      __m256i s0;
      __m256i s1;
      __m256i s2;
      Spread<T, N>(p, s0, s1, s2);
      const __m256i r = RI == 0 ? s0 : s2;
      const __m256i b = RI == 0 ? s2 : s0;
      const __m256i cr = _mm256_min_epu32(r, vmax);
      const __m256i cg = _mm256_min_epu32(s1, vmax);
      const __m256i cb = _mm256_min_epu32(b, vmax);
      const __m128i l0 =
          Luminance(_mm256_castsi256_si128(cr), _mm256_castsi256_si128(cg), _mm256_castsi256_si128(cb), wr, wg, wb);
      const __m128i l1 = Luminance(_mm256_extracti128_si256(cr, 1), _mm256_extracti128_si256(cg, 1),
                                   _mm256_extracti128_si256(cb, 1), wr, wg, wb);
      const __m256i lum = _mm256_setr_m128i(l0, l1);
      auto bin = [&](__m256i v) { return _mm256_min_epu32(_mm256_srl_epi32(v, shift), top); };
      // Bins to bytes, luminance, red, green, blue of four pixels in each
      // quarter, counted from general registers (no reload of a store).
      const __m256i b8 =
          _mm256_packus_epi16(_mm256_packus_epi32(bin(lum), bin(r)), _mm256_packus_epi32(bin(s1), bin(b)));
      const __m128i lo = _mm256_castsi256_si128(b8);
      const __m128i hi = _mm256_extracti128_si256(b8, 1);
      Count(sub, static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)));
      Count(sub, static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1)));
    }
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

template <typename T>
void Body(const ColourBinJob& j) {
  if (j.spp == 4) return j.ri == 0 ? Rows<T, 4, 0>(j) : Rows<T, 4, 2>(j);
  return j.ri == 0 ? Rows<T, 3, 0>(j) : Rows<T, 3, 2>(j);
}

}  // namespace

void ColourBinsByteAvx2(const ColourBinJob& job) { Body<uint8_t>(job); }
void ColourBinsUshortAvx2(const ColourBinJob& job) { Body<uint16_t>(job); }
#else
void ColourBinsByteAvx2(const ColourBinJob&) {}
void ColourBinsUshortAvx2(const ColourBinJob&) {}
#endif

}  // namespace brivo::histogram_detail
