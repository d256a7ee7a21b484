// AVX2 body of the vignetting radius table: eight radii a step by float square
// roots of the exact squared distances, each corrected by at most one to the
// integer square root (the float root of n below 2^30 lies within 0.01 of the
// true one).
#include <cstdint>
#include <cstddef>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace brivo::vignet_detail {

// out[x] = floor(sqrt((hw - x)^2 + dy2)) for x = 0 .. count - 1.
void RadiusRowAvx2(int32_t dy2, int hw, int count, int32_t* out) {
  int x = 0;
#if defined(__AVX2__)
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i d2 = _mm256_set1_epi32(dy2);
  __m256i dx = _mm256_sub_epi32(_mm256_set1_epi32(hw), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i eight = _mm256_set1_epi32(8);
  for (; x + 8 <= count; x += 8, dx = _mm256_sub_epi32(dx, eight)) {
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(dx, dx), d2);
    __m256i r = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n)));
    // One down when r * r passes n, one up when (r + 1)^2 does not.
    r = _mm256_add_epi32(r, _mm256_cmpgt_epi32(_mm256_mullo_epi32(r, r), n));
    const __m256i up = _mm256_add_epi32(r, one);
    r = _mm256_add_epi32(up, _mm256_cmpgt_epi32(_mm256_mullo_epi32(up, up), n));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), r);
  }
#endif
  for (; x < count; ++x) {
    const int64_t d = hw - x;
    const int64_t n = d * d + dy2;
    int64_t r = static_cast<int64_t>(__builtin_sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    out[x] = static_cast<int32_t>(r);
  }
}

// count entries from src to dst with stores that pass the caches (an
// 80 MB table is not read back soon); the caller fences.
void StoreRowAvx2(int32_t* dst, const int32_t* src, int count) {
  int x = 0;
#if defined(__AVX2__)
  for (; x < count && (reinterpret_cast<uintptr_t>(dst + x) & 31) != 0; ++x) dst[x] = src[x];
  for (; x + 8 <= count; x += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
#endif
  for (; x < count; ++x) dst[x] = src[x];
}

void StoreFenceAvx2() {
#if defined(__AVX2__)
  _mm_sfence();
#endif
}

}  // namespace brivo::vignet_detail
