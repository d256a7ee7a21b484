// AVX2 body of the raw white balance: a row's samples times the exact form
// of their colour's table (even and odd columns alternate two colours), in
// lanes twice the sample width: v * whole plus the high half of v * fraction,
// limited to top.
#include "kernels/balance.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace brivo::balance_detail {

#if defined(__AVX2__)
namespace {

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

}  // namespace

// 16-bit lanes: samples at even lanes take the even form.
int WhiteBalanceRowAvx2(const WhiteBalanceForm& even, const WhiteBalanceForm& odd, const uint8_t* src, uint8_t* dst,
                        int width) {
  auto pair = [](uint32_t e, uint32_t o) { return _mm256_set1_epi32(static_cast<int>((o << 16) | (e & 0xFFFF))); };
  const __m256i whole = pair(even.whole, odd.whole);
  const __m256i fraction = pair(even.fraction, odd.fraction);
  const __m256i top = pair(even.top, odd.top);
  const __m256i zero = _mm256_setzero_si256();
  auto apply = [&](__m256i v) {
    const __m256i e = _mm256_add_epi16(_mm256_mullo_epi16(v, whole), _mm256_mulhi_epu16(v, fraction));
    return _mm256_min_epu16(e, top);
  };
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i v = Load(src + x);
    const __m256i lo = apply(_mm256_unpacklo_epi8(v, zero));
    const __m256i hi = apply(_mm256_unpackhi_epi8(v, zero));
    Store(dst + x, _mm256_packus_epi16(lo, hi));
  }
  return x;
}

// 32-bit lanes: v * fraction / 2^32 from the 64-bit products of the even and
// the odd lanes.
int WhiteBalanceRowAvx2(const WhiteBalanceForm& even, const WhiteBalanceForm& odd, const uint16_t* src, uint16_t* dst,
                        int width) {
  auto pair = [](uint32_t e, uint32_t o) {
    return _mm256_set_epi32(static_cast<int>(o), static_cast<int>(e), static_cast<int>(o), static_cast<int>(e),
                            static_cast<int>(o), static_cast<int>(e), static_cast<int>(o), static_cast<int>(e));
  };
  const __m256i whole = pair(even.whole, odd.whole);
  const __m256i fraction = pair(even.fraction, odd.fraction);
  const __m256i fractionOdd = _mm256_srli_epi64(fraction, 32);
  const __m256i top = pair(even.top, odd.top);
  const __m256i zero = _mm256_setzero_si256();
  auto apply = [&](__m256i v) {
    const __m256i pe = _mm256_srli_epi64(_mm256_mul_epu32(v, fraction), 32);
    const __m256i po = _mm256_mul_epu32(_mm256_srli_epi64(v, 32), fractionOdd);
    const __m256i f = _mm256_blend_epi32(pe, po, 0xAA);
    return _mm256_min_epu32(_mm256_add_epi32(_mm256_mullo_epi32(v, whole), f), top);
  };
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i v = Load(src + x);
    const __m256i lo = apply(_mm256_unpacklo_epi16(v, zero));
    const __m256i hi = apply(_mm256_unpackhi_epi16(v, zero));
    Store(dst + x, _mm256_packus_epi32(lo, hi));
  }
  return x;
}

#else
int WhiteBalanceRowAvx2(const WhiteBalanceForm&, const WhiteBalanceForm&, const uint8_t*, uint8_t*, int) { return 0; }
int WhiteBalanceRowAvx2(const WhiteBalanceForm&, const WhiteBalanceForm&, const uint16_t*, uint16_t*, int) { return 0; }
#endif

}  // namespace brivo::balance_detail
