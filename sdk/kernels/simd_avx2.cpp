// 32-byte bodies on AVX2.
#include "kernels/simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace brivo::simd {

// n counts blocks, so n = 2 covers 64 bytes. The aligned loads and stores fault on an address that
// is not a multiple of 32, which is why callers do a scalar head first.
void SubSatU8Avx2(uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i, a += 32, b += 32) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_subs_epu8(x, y));
  }
}

// The pointers step by 16 samples, which is 32 bytes. Differences below zero become 0: 10 - 20
// gives 0.
void SubSatU16Avx2(uint16_t* a, const uint16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i, a += 16, b += 16) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_subs_epu16(x, y));
  }
}

void SubConstU8Avx2(uint8_t* a, uint8_t c, size_t n) {
  // The cast only changes the type the intrinsic takes: 200 passes as -56, the same bits, and the
  // unsigned subtraction reads it as 200 again.
  const __m256i y = _mm256_set1_epi8(static_cast<char>(c));
  for (size_t i = 0; i < n; ++i, a += 32) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_subs_epu8(x, y));
  }
}

void SubConstU16Avx2(uint16_t* a, uint16_t c, size_t n) {
  const __m256i y = _mm256_set1_epi16(static_cast<short>(c));
  for (size_t i = 0; i < n; ++i, a += 16) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_subs_epu16(x, y));
  }
}

void InvertU8Avx2(uint8_t* a, size_t n) {
  // Flipping all bits of a byte equals 255 - v, so 10 becomes 245.
  const __m256i ones = _mm256_set1_epi8(-1);
  for (size_t i = 0; i < n; ++i, a += 32) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_xor_si256(x, ones));
  }
}

void InvertU16Avx2(uint16_t* a, uint16_t max, size_t n) {
  const __m256i m = _mm256_set1_epi16(static_cast<short>(max));
  for (size_t i = 0; i < n; ++i, a += 16) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    // Wraps instead of saturating, to agree with the scalar code: with max 4095 a sample of 5000
    // becomes 64631.
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), _mm256_sub_epi16(m, x));
  }
}

}  // namespace brivo::simd
#endif
