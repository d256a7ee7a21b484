// 16-byte bodies on SSE2 (part of every x86-64 processor).
#include "kernels/simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace brivo::simd {

// Loads and stores require addresses that are multiples of 16, and n is the number of 16-byte
// blocks, not of samples. Zero blocks leave the buffer alone.
void SubSatU8Sse2(uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i, a += 16, b += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_subs_epu8(x, y));
  }
}

// Eight samples per step. The unsigned saturating form keeps a dark value above the raw one from
// wrapping: 100 - 300 gives 0, not 65336.
void SubSatU16Sse2(uint16_t* a, const uint16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i, a += 8, b += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_subs_epu16(x, y));
  }
}

void SubConstU8Sse2(uint8_t* a, uint8_t c, size_t n) {
  const __m128i y = _mm_set1_epi8(static_cast<char>(c));
  for (size_t i = 0; i < n; ++i, a += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_subs_epu8(x, y));
  }
}

void SubConstU16Sse2(uint16_t* a, uint16_t c, size_t n) {
  // A level of 40000 turns negative in the cast but keeps its bits, and the unsigned subtraction
  // uses it as 40000.
  const __m128i y = _mm_set1_epi16(static_cast<short>(c));
  for (size_t i = 0; i < n; ++i, a += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_subs_epu16(x, y));
  }
}

void InvertU8Sse2(uint8_t* a, size_t n) {
  // -1 sets all bits in each byte, so the XOR gives 255 - v: 0 becomes 255 and 200 becomes 55.
  const __m128i ones = _mm_set1_epi8(-1);
  for (size_t i = 0; i < n; ++i, a += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_xor_si128(x, ones));
  }
}

void InvertU16Sse2(uint16_t* a, uint16_t max, size_t n) {
  const __m128i m = _mm_set1_epi16(static_cast<short>(max));
  for (size_t i = 0; i < n; ++i, a += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    // Plain subtraction on purpose of matching the scalar cast: with max 1023 a sample of 1024
    // becomes 65535, where a saturating form would give 0.
    _mm_store_si128(reinterpret_cast<__m128i*>(a), _mm_sub_epi16(m, x));
  }
}

}  // namespace brivo::simd
#endif
