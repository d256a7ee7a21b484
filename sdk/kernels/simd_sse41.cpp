// 16-byte bodies that use the SSE4.1 unsigned 16-bit maximum:
// max(v, d) - d is v - d saturated at 0.
#include "kernels/simd.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>

namespace brivo::simd {

void SubSatU16Sse41(uint16_t* a, const uint16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i, a += 8, b += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_sub_epi16(_mm_max_epu16(x, y), y));
  }
}

void SubConstU16Sse41(uint16_t* a, uint16_t c, size_t n) {
  const __m128i y = _mm_set1_epi16(static_cast<short>(c));
  for (size_t i = 0; i < n; ++i, a += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_sub_epi16(_mm_max_epu16(x, y), y));
  }
}

}  // namespace brivo::simd
#endif
