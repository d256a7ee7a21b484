// 16-byte body of the 8-bit matrix cases, included by the SSE4.1 and the AVX2
// translation units (each compiles it with its own instruction set; the
// functions have internal linkage). Four pixels per step: each sample's
// regrouped row is one load, the three loads summed give all three sums of
// a pixel, and the arithmetic shift with two saturating packs is the clamp
// to 0..255 (the sign of the sum decides the lower bound, as q < 0 exactly
// when s < 0); an unsigned minimum brings it down to max.
#pragma once

#include <smmintrin.h>

#include <cstdint>

#include "kernels/color_bodies.h"

namespace brivo::color_detail {
namespace {

inline __m128i RowOf(const CoefRow* t, unsigned v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(t + v)); }

inline __m128i SumOf(const MatrixJobByte& j, unsigned r, unsigned g, unsigned b) {
  const __m128i s = _mm_add_epi32(_mm_add_epi32(RowOf(j.in[0], r), RowOf(j.in[1], g)), RowOf(j.in[2], b));
  return _mm_srai_epi32(s, 14);
}

// Byte k of the four results (pixel k / 4, output colour k % 4) to memory
// order: three or four samples per pixel, red at RI.
template <int N, int RI>
struct StoreOrder {
  alignas(16) int8_t m[16];
  constexpr StoreOrder() : m{} {
    for (int i = 0; i < 16; ++i) m[i] = -1;
    for (int px = 0; px < 4; ++px) {
      m[px * N + RI] = static_cast<int8_t>(px * 4 + 0);
      m[px * N + 1] = static_cast<int8_t>(px * 4 + 1);
      m[px * N + (2 - RI)] = static_cast<int8_t>(px * 4 + 2);
    }
  }
};

template <int N, int RI, bool Tone>
void MatrixRows(const MatrixJobByte& j) {
  constexpr int BI = 2 - RI;
  static constexpr StoreOrder<N, RI> kOrder{};
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kOrder.m));
  const __m128i vmax = _mm_set1_epi8(static_cast<char>(j.max));
  // N = 4: keep every fourth byte (the untouched sample).
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const uint8_t* const tone = j.tone;
  for (int y = 0; y < j.rows; ++y) {
    uint8_t* p = j.image + j.pitch * static_cast<size_t>(y);
    int x = 0;
    for (; x + 4 <= j.width; x += 4, p += 4 * N) {
      const __m128i s0 = SumOf(j, p[RI], p[1], p[BI]);
      const __m128i s1 = SumOf(j, p[N + RI], p[N + 1], p[N + BI]);
      const __m128i s2 = SumOf(j, p[2 * N + RI], p[2 * N + 1], p[2 * N + BI]);
      const __m128i s3 = SumOf(j, p[3 * N + RI], p[3 * N + 1], p[3 * N + BI]);
      const __m128i o = _mm_min_epu8(_mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)), vmax);
      if constexpr (Tone) {
        alignas(16) uint8_t q[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), o);
        for (int k = 0; k < 4; ++k) {
          p[k * N + RI] = tone[q[4 * k]];
          p[k * N + 1] = tone[q[4 * k + 1]];
          p[k * N + BI] = tone[q[4 * k + 2]];
        }
      } else if constexpr (N == 4) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v = _mm_shuffle_epi8(o, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, v)));
      } else {
        const __m128i v = _mm_shuffle_epi8(o, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        const int last = _mm_extract_epi32(v, 2);
        __builtin_memcpy(p + 8, &last, 4);
      }
    }
    for (; x < j.width; ++x, p += N) {
      const __m128i s = SumOf(j, p[RI], p[1], p[BI]);
      const __m128i o = _mm_min_epu8(_mm_packus_epi16(_mm_packs_epi32(s, s), s), vmax);
      const int v = _mm_cvtsi128_si32(o);
      const unsigned o0 = static_cast<unsigned>(v) & 0xFF;
      const unsigned o1 = (static_cast<unsigned>(v) >> 8) & 0xFF;
      const unsigned o2 = (static_cast<unsigned>(v) >> 16) & 0xFF;
      if constexpr (Tone) {
        p[RI] = tone[o0];
        p[1] = tone[o1];
        p[BI] = tone[o2];
      } else {
        p[RI] = static_cast<uint8_t>(o0);
        p[1] = static_cast<uint8_t>(o1);
        p[BI] = static_cast<uint8_t>(o2);
      }
    }
  }
}

inline void MatrixBody(const MatrixJobByte& j) {
  const bool tone = j.tone != nullptr;
  if (j.spp == 4) {
    if (j.ri == 0) return tone ? MatrixRows<4, 0, true>(j) : MatrixRows<4, 0, false>(j);
    return tone ? MatrixRows<4, 2, true>(j) : MatrixRows<4, 2, false>(j);
  }
  if (j.ri == 0) return tone ? MatrixRows<3, 0, true>(j) : MatrixRows<3, 0, false>(j);
  return tone ? MatrixRows<3, 2, true>(j) : MatrixRows<3, 2, false>(j);
}

}  // namespace
}  // namespace brivo::color_detail
