// AVX2 bodies of the matrix cases of the colour step with the products
// formed by multiplies of the fixed-point coefficients: 32-bit ones, or pair
// multiplies of 16-bit lanes where samples and coefficients fit. Eight pixels
// a step, one 32-bit lane each: each pixel's samples are spread to a lane, the
// three sums are formed in those lanes, shifted, clamped and put back into the
// pixel. The tone table goes by byte shuffles (8-bit samples) or by plain
// look-ups into a vector (16-bit). The 16-bit tone case without a matrix is
// here too.
#include "kernels/color_bodies.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>
#endif

namespace brivo::color_detail {

#if defined(__AVX2__)
namespace {

// One pixel as the tables would give it (the tail of a row).
template <typename T, int N, int RI, bool Tone>
inline void OnePixel(const ProductJob<T>& j, T* p) {
  constexpr int BI = 2 - RI;
  const int64_t r = std::min<unsigned>(p[RI], j.max);
  const int64_t g = std::min<unsigned>(p[1], j.max);
  const int64_t b = std::min<unsigned>(p[BI], j.max);
  unsigned o[3];
  for (int c = 0; c < 3; ++c) {
    const int64_t s = j.k[c * 3] * r + j.k[c * 3 + 1] * g + j.k[c * 3 + 2] * b;
    o[c] = static_cast<unsigned>(std::clamp<int64_t>(s >> 14, 0, j.max));
  }
  for (int c = 0; c < 3; ++c) {
    if constexpr (Tone) o[c] = j.tone[o[c]];
  }
  p[RI] = static_cast<T>(o[0]);
  p[1] = static_cast<T>(o[1]);
  p[BI] = static_cast<T>(o[2]);
}

struct Coefs {
  __m256i k[9];
  __m256i max;
  explicit Coefs(const int32_t* kk, unsigned m) {
    for (int i = 0; i < 9; ++i) k[i] = _mm256_set1_epi32(kk[i]);
    max = _mm256_set1_epi32(static_cast<int>(m));
  }
};

inline __m256i Dot(const __m256i* k, __m256i r, __m256i g, __m256i b) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(k[0], r), _mm256_mullo_epi32(k[1], g)),
                          _mm256_mullo_epi32(k[2], b));
}

// Output colour c of eight pixels, clamped to 0..max. Split: with v = 256 h +
// l, s = 256 A + B for A the sum over the high bytes and B over the low ones,
// and s >> 14 == (A + (B >> 8)) >> 6, since B's low byte cannot carry into
// bit 14 once A + (B >> 8) is scaled back by 256.
template <bool Split>
inline __m256i Channel(const Coefs& cf, int c, __m256i r, __m256i g, __m256i b) {
  const __m256i* k = cf.k + 3 * c;
  __m256i q;
  if constexpr (Split) {
    const __m256i lo = _mm256_set1_epi32(0xFF);
    const __m256i a = Dot(k, _mm256_srli_epi32(r, 8), _mm256_srli_epi32(g, 8), _mm256_srli_epi32(b, 8));
    const __m256i bl = Dot(k, _mm256_and_si256(r, lo), _mm256_and_si256(g, lo), _mm256_and_si256(b, lo));
    q = _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_srai_epi32(bl, 8)), 6);
  } else {
    q = _mm256_srai_epi32(Dot(k, r, g, b), 14);
  }
  return _mm256_min_epi32(_mm256_max_epi32(q, _mm256_setzero_si256()), cf.max);
}

// A 256-entry byte table as shuffles: sixteen rows of 16 entries, all
// shuffled by x's low four bits at once, then a tree of blends by bits 4, 5,
// 6 and 7 of x picks x's row (each level's mask bit moved up to bit 7, where
// the blend reads it). The shuffles do not wait on each other.
struct ByteLut {
  alignas(32) uint8_t d[16][32];
  ByteLut(const uint8_t* table, unsigned max) {
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 16; ++k) {
        const uint8_t e = table[std::min(static_cast<unsigned>(16 * i + k), max)];
        d[i][k] = e;
        d[i][16 + k] = e;
      }
    }
  }
  __m256i Row(int i) const { return _mm256_load_si256(reinterpret_cast<const __m256i*>(d[i])); }
  [[gnu::always_inline]] __m256i Of(__m256i x) const {
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const __m256i b4 = _mm256_slli_epi16(x, 3);
    const __m256i b5 = _mm256_slli_epi16(x, 2);
    const __m256i b6 = _mm256_slli_epi16(x, 1);
    auto pair = [&](int i) {
      return _mm256_blendv_epi8(_mm256_shuffle_epi8(Row(i), low), _mm256_shuffle_epi8(Row(i + 1), low), b4);
    };
    auto quad = [&](int i) { return _mm256_blendv_epi8(pair(i), pair(i + 2), b5); };
    auto eight = [&](int i) { return _mm256_blendv_epi8(quad(i), quad(i + 4), b6); };
    return _mm256_blendv_epi8(eight(0), eight(8), x);
  }
};

// In each half, bytes 0..3, 4..7 and 8..11 hold the red, green and blue
// results of four pixels; to memory order with red at RI, three or four
// samples a pixel (a fourth is 0 here and restored from the image).
template <int N, int RI>
struct PixelOrder {
  alignas(32) int8_t m[32];
  constexpr PixelOrder() : m{} {
    for (int i = 0; i < 32; ++i) m[i] = -1;
    for (int h = 0; h < 2; ++h) {
      for (int k = 0; k < 4; ++k) {
        m[16 * h + N * k + RI] = static_cast<int8_t>(k);
        m[16 * h + N * k + 1] = static_cast<int8_t>(4 + k);
        m[16 * h + N * k + 2 - RI] = static_cast<int8_t>(8 + k);
      }
    }
  }
};

// The shuffles and coefficients of the memory-order bodies below. A step's
// 128-bit halves each make four consecutive samples from a 16-byte window
// that starts at the pixel of its first sample, so that what a half needs
// depends only on where in its pixel that sample lies, its phase; a step's
// high half starts 16 bytes on. Per 32-bit lane: the pixel's red and green
// as 16-bit values and its blue beside a 0, with the coefficients of the
// lane's output colour; indexed by the phase a of the low half.
template <typename T, int RI>
struct MemoryOrderTables {
  alignas(32) int8_t pairs[3][32];
  alignas(32) int8_t thirds[3][32];
  alignas(32) int32_t kPairs[3][8];
  alignas(32) int32_t kThirds[3][8];
  explicit MemoryOrderTables(const int32_t* k) {
    constexpr int B = sizeof(T);
    constexpr int kHalf = 16 / B;  // samples between the two halves' first
    auto slot = [](int8_t* q, int sample) {
      for (int b = 0; b < 2; ++b) q[b] = static_cast<int8_t>(sample >= 0 && b < B ? B * sample + b : -1);
    };
    for (int a = 0; a < 3; ++a) {
      for (int h = 0; h < 2; ++h) {
        for (int l = 0; l < 4; ++l) {
          const int at = (a + h * kHalf) % 3 + l;  // the sample in its window
          const int m = at % 3;                    // ... in its pixel
          const int px = at - m;                   // its pixel's first sample
          const int c = m == RI ? 0 : m == 1 ? 1 : 2;
          const int i = 16 * h + 4 * l;
          slot(pairs[a] + i, px + RI);
          slot(pairs[a] + i + 2, px + 1);
          slot(thirds[a] + i, px + 2 - RI);
          slot(thirds[a] + i + 2, -1);
          kPairs[a][4 * h + l] = static_cast<int32_t>((static_cast<uint32_t>(k[c * 3 + 1]) << 16) |
                                                      (static_cast<uint32_t>(k[c * 3]) & 0xFFFFu));
          kThirds[a][4 * h + l] = static_cast<int32_t>(static_cast<uint32_t>(k[c * 3 + 2]) & 0xFFFFu);
        }
      }
    }
  }
  // The shifted, unclamped sums of the halves of window w, phase a.
  [[gnu::always_inline]] __m256i Sums(__m256i w, int a) const {
    auto at = [](const void* q) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(q)); };
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(w, at(pairs[a])), at(kPairs[a])),
                                       _mm256_madd_epi16(_mm256_shuffle_epi8(w, at(thirds[a])), at(kThirds[a])));
    return _mm256_srai_epi32(s, 14);
  }
};

// The passes of a memory-order body over a row: three steps of 32 bytes of
// results each, windows(q, t) reading step t's windows and result() making
// its results. reach: how many samples the last window reads past a pass. A
// step's first window starts up to 2 samples before the step, so each result
// is stored only once the next step's windows are read. Returns the pixels
// done.
template <typename T, typename Windows, typename Result, typename Put>
[[gnu::always_inline]] inline int MemoryOrderPasses(T* p, int width, int reach, Windows windows, Result result,
                                                    Put put) {
  constexpr int kStep = 32 / static_cast<int>(sizeof(T));
  int x = 0;
  for (; 3 * x + 3 * kStep + reach <= 3 * width; x += kStep, p += 3 * kStep) {
    const auto w0 = windows(p, 0);
    const __m256i r0 = result(w0, 0);
    const auto w1 = windows(p, 1);
    put(p, r0);
    const __m256i r1 = result(w1, 1);
    const auto w2 = windows(p, 2);
    put(p + kStep, r1);
    put(p + 2 * kStep, result(w2, 2));
  }
  return x;
}

// Three-sample pixels by the matrix alone, 32 pixels a step in three steps
// of 32 samples, the sums formed in memory order (MemoryOrderTables): the
// packs leave the results of four halves in memory order, so there is no
// reordering and one store. Returns the pixels done.
template <int RI, bool Clamp>
int ByteRowMemoryOrder(const ProductJob<uint8_t>& j, const MemoryOrderTables<uint8_t, RI>& tab, uint8_t* p) {
  const __m256i max8 = _mm256_set1_epi8(static_cast<char>(j.max));
  // The windows of the halves that start at sample i and i + 16.
  auto window = [&](const uint8_t* q, int i) __attribute__((always_inline)) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i - i % 3));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 16 - (i + 16) % 3));
    const __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    return Clamp ? _mm256_min_epu8(w, max8) : w;
  };
  auto sums = [&tab](__m256i w, int a) __attribute__((always_inline)) { return tab.Sums(w, a); };
  // Step t of three: its halves start at 32 t + 4 h and 16 on, h = 0..3;
  // the packs put them in memory order and clamp as in ByteRows.
  struct Windows {
    __m256i w[4];
  };
  auto windows = [&](const uint8_t* q, int t) __attribute__((always_inline)) {
    return Windows{{window(q, 32 * t), window(q, 32 * t + 4), window(q, 32 * t + 8), window(q, 32 * t + 12)}};
  };
  auto result = [&](const Windows& v, int t) __attribute__((always_inline)) {
    const __m256i lo = _mm256_packs_epi32(sums(v.w[0], (32 * t) % 3), sums(v.w[1], (32 * t + 4) % 3));
    const __m256i hi = _mm256_packs_epi32(sums(v.w[2], (32 * t + 8) % 3), sums(v.w[3], (32 * t + 12) % 3));
    return _mm256_min_epu8(_mm256_packus_epi16(lo, hi), max8);
  };
  auto put = [](uint8_t* q, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v); };
  return MemoryOrderPasses(p, j.width, 11, windows, result, put);
}

// Madd: every K fits 16 bits, so a pixel's red and green as a pair of 16-bit
// lanes, and its blue beside a 0, give the sums with two pair multiplies.
template <int N, int RI, bool Tone, bool Madd>
void ByteRows(const ProductJob<uint8_t>& j) {
  constexpr int BI = 2 - RI;
  const Coefs cf(j.k, j.max);
  // Lane k of each half: pixel k's red and green as 16-bit values; blue and 0.
  const __m256i pixel = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8,
                                         8, 8, 8, 12, 12, 12, 12);
  const __m256i pairRg = _mm256_or_si256(_mm256_add_epi8(_mm256_set1_epi32(RI | (1 << 16)), pixel),
                                         _mm256_set1_epi32(static_cast<int>(0x80008000u)));
  const __m256i pairB =
      _mm256_or_si256(_mm256_add_epi8(_mm256_set1_epi32(BI), pixel), _mm256_set1_epi32(static_cast<int>(0x80808000u)));
  const __m256i max16 = _mm256_set1_epi16(static_cast<int16_t>(j.max));
  __m256i kRg[3];
  __m256i kB[3];
  for (int c = 0; c < 3; ++c) {
    kRg[c] = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(j.k[c * 3 + 1]) << 16) |
                                                (static_cast<uint32_t>(j.k[c * 3]) & 0xFFFFu)));
    kB[c] = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(j.k[c * 3 + 2]) & 0xFFFFu));
  }
  const __m256i lo8 = _mm256_set1_epi32(0xFF);
  // Three-byte pixels to four-byte lanes: the low half takes pixels 0..3 from
  // bytes 0..11 of the first load, the high half pixels 4..7 from bytes 4..15
  // of the second (made at byte 8).
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                                          -1, 10, 11, 12, -1, 13, 14, 15, -1);
  static constexpr PixelOrder<N, RI> kOrder{};
  const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kOrder.m));
  const __m256i max8 = _mm256_set1_epi8(static_cast<char>(j.max));
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  static constexpr uint8_t kNone[1] = {0};
  const ByteLut lut(Tone ? j.tone : kNone, Tone ? j.max : 0);
  const MemoryOrderTables<uint8_t, RI> order3(j.k);
  for (int y = 0; y < j.rows; ++y) {
    uint8_t* p = j.image + j.pitch * static_cast<size_t>(y);
    int x = 0;
    if constexpr (N == 3 && Madd) {
      x = j.max == 255 ? ByteRowMemoryOrder<RI, false>(j, order3, p) : ByteRowMemoryOrder<RI, true>(j, order3, p);
      p += 3 * x;
    }
    for (; x + 8 <= j.width; x += 8, p += 8 * N) {
      __m256i v;
      if constexpr (N == 4) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      } else {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        v = _mm256_shuffle_epi8(_mm256_setr_m128i(a, b), spread);
      }
      // The three sums shifted, unclamped: the saturating packs clamp them to
      // 0..255 (below 0 exactly when the sum is) and a minimum to max.
      __m256i q0;
      __m256i q1;
      __m256i q2;
      if constexpr (Madd) {
        const __m256i rg = _mm256_min_epi16(_mm256_shuffle_epi8(v, pairRg), max16);
        const __m256i b0 = _mm256_min_epi16(_mm256_shuffle_epi8(v, pairB), max16);
        auto sum = [&](int c) {
          return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, kRg[c]), _mm256_madd_epi16(b0, kB[c])), 14);
        };
        q0 = sum(0);
        q1 = sum(1);
        q2 = sum(2);
      } else {
        const __m256i s0 = _mm256_min_epu32(_mm256_and_si256(v, lo8), cf.max);
        const __m256i s1 = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(v, 8), lo8), cf.max);
        const __m256i s2 = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(v, 16), lo8), cf.max);
        const __m256i r = RI == 0 ? s0 : s2;
        const __m256i b = RI == 0 ? s2 : s0;
        q0 = _mm256_srai_epi32(Dot(cf.k, r, s1, b), 14);
        q1 = _mm256_srai_epi32(Dot(cf.k + 3, r, s1, b), 14);
        q2 = _mm256_srai_epi32(Dot(cf.k + 6, r, s1, b), 14);
      }
      const __m256i c8 =
          _mm256_min_epu8(_mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q2)), max8);
      __m256i out = _mm256_shuffle_epi8(c8, order);
      // Three samples a pixel: the tone goes over the finished row, 32 whole
      // samples a shuffle instead of 24.
      if constexpr (Tone && N == 4) out = lut.Of(out);
      if constexpr (N == 4) {
        out = _mm256_or_si256(_mm256_andnot_si256(keep, out), _mm256_and_si256(v, keep));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
      } else {
        out = _mm256_permutevar8x32_epi32(out, join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(out, 1));
      }
    }
    for (; x < j.width; ++x, p += N) OnePixel<uint8_t, N, RI, Tone && N == 4>(j, p);
    if constexpr (Tone && N == 3) {
      uint8_t* q = j.image + j.pitch * static_cast<size_t>(y);
      const size_t n = static_cast<size_t>(j.width) * 3;
      size_t i = 0;
      for (; i + 32 <= n; i += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(q + i);
        _mm256_storeu_si256(at, lut.Of(_mm256_loadu_si256(at)));
      }
      for (; i < n; ++i) q[i] = j.tone[q[i]];
    }
  }
}

// How the 16-bit sums are formed: whole samples by 32-bit multiplies, high
// and low bytes apart, or (samples and K within 16 signed bits) the first two
// samples as a pair of 16-bit lanes and the third beside a 0.
enum class Sums { kWhole, kSplit, kPairs };

// The table entries of eight samples (each at most the table's last index),
// looked up straight into a vector: moved to the integer registers in two
// halves, each entry inserted as it is read. Cheaper here than gathers,
// than 16-bit stores and than entries combined in the integer registers.
// Skip3: lanes 3 and 7 (the fourth sample of two pixels) are left 0.
template <bool Skip3 = false>
[[gnu::always_inline]] inline __m128i ToneOfEight(const uint16_t* tone, __m128i v) {
  const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
  const uint64_t b = static_cast<uint64_t>(_mm_extract_epi64(v, 1));
  __m128i r = _mm_cvtsi32_si128(tone[a & 0xFFFF]);
  r = _mm_insert_epi16(r, tone[(a >> 16) & 0xFFFF], 1);
  r = _mm_insert_epi16(r, tone[(a >> 32) & 0xFFFF], 2);
  if constexpr (!Skip3) r = _mm_insert_epi16(r, tone[a >> 48], 3);
  r = _mm_insert_epi16(r, tone[b & 0xFFFF], 4);
  r = _mm_insert_epi16(r, tone[(b >> 16) & 0xFFFF], 5);
  r = _mm_insert_epi16(r, tone[(b >> 32) & 0xFFFF], 6);
  if constexpr (!Skip3) r = _mm_insert_epi16(r, tone[b >> 48], 7);
  return r;
}

// Three-sample pixels with sums that fit the pair multiplies, the way of
// ByteRowMemoryOrder at 16 bits: 16 pixels a step in three steps of 16
// samples, one pack leaving them in memory order. With the tone table, eight
// results at a time go to the integer registers and are looked up straight
// into a vector, stored once. Returns the pixels done.
template <int RI, bool Tone>
int UshortRowMemoryOrder(const ProductJob<uint16_t>& j, const MemoryOrderTables<uint16_t, RI>& tab, uint16_t* p) {
  const __m256i max16 = _mm256_set1_epi16(static_cast<int16_t>(j.max));
  // The windows of the halves that start at sample i and i + 8, clamped.
  auto window = [&](const uint16_t* q, int i) __attribute__((always_inline)) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i - i % 3));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 8 - (i + 8) % 3));
    return _mm256_min_epu16(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), max16);
  };
  auto sums = [&tab](__m256i w, int a) __attribute__((always_inline)) { return tab.Sums(w, a); };
  // Step t of three: halves at 16 t and 16 t + 4; the unsigned pack clamps
  // below at 0, the minimum at max.
  struct Windows {
    __m256i w[2];
  };
  auto windows = [&](const uint16_t* q, int t) __attribute__((always_inline)) {
    return Windows{{window(q, 16 * t), window(q, 16 * t + 4)}};
  };
  auto result = [&](const Windows& v, int t) __attribute__((always_inline)) {
    return _mm256_min_epu16(_mm256_packus_epi32(sums(v.w[0], (16 * t) % 3), sums(v.w[1], (16 * t + 4) % 3)), max16);
  };
  const uint16_t* const tone = j.tone;
  auto put = [tone](uint16_t * q, __m256i v) __attribute__((always_inline)) {
    (void)tone;  // read only by the toned bodies
    if constexpr (Tone) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), ToneOfEight(tone, _mm256_castsi256_si128(v)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 8), ToneOfEight(tone, _mm256_extracti128_si256(v, 1)));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v);
    }
  };
  return MemoryOrderPasses(p, j.width, 2, windows, result, put);
}

template <int N, int RI, bool Tone, Sums S>
void UshortRows(const ProductJob<uint16_t>& j) {
  constexpr bool Split = S == Sums::kSplit;
  const Coefs cf(j.k, j.max);
  // Pairs: coefficients of samples 0 and 1 in one lane, of sample 2 beside 0.
  const int c0 = RI == 0 ? 0 : 2;
  const int c2 = 2 - c0;
  __m256i k01[3];
  __m256i k2[3];
  for (int c = 0; c < 3; ++c) {
    k01[c] = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(j.k[c * 3 + 1]) << 16) |
                                                (static_cast<uint32_t>(j.k[c * 3 + c0]) & 0xFFFFu)));
    k2[c] = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(j.k[c * 3 + c2]) & 0xFFFFu));
  }
  const __m256i max16 = _mm256_set1_epi16(static_cast<int16_t>(j.max));
  const __m256i lo16 = _mm256_set1_epi32(0xFFFF);
  // Six-byte pixels to eight-byte slots: pixels 0, 1 from bytes 0..11 of the
  // first load, pixels 2, 3 from bytes 4..15 of the second (made at byte 8).
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1, 4, 5, 6, 7, 8, 9, -1,
                                          -1, 10, 11, 12, 13, 14, 15, -1, -1);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 8, 9,
                                        10, 11, 12, 13, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  auto slots = [&](const uint16_t* q) {
    if constexpr (N == 4) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    } else {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4));
      return _mm256_shuffle_epi8(_mm256_setr_m128i(a, b), spread);
    }
  };
  auto put = [&](uint16_t* q, __m256i v) {
    if constexpr (N == 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v);
    } else {
      v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(v));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 8), _mm256_extracti128_si256(v, 1));
    }
  };
  // The tone table by plain look-ups (gathered ones cost more here), each a
  // load of the sample, a load of the table and a store: no ALU work, so they
  // run beside the vector work of the pixels kLag blocks on, whose stores
  // have left the store queue by then.
  const uint16_t* const tone = j.tone;
  constexpr int kLag = 4;
  auto toneOf = [tone](uint16_t* q, int pixels) {
    for (int k = 0; k < pixels; ++k, q += N) {
      q[0] = tone[q[0]];
      q[1] = tone[q[1]];
      q[2] = tone[q[2]];
    }
  };
  const MemoryOrderTables<uint16_t, RI> order3(j.k);
  for (int y = 0; y < j.rows; ++y) {
    uint16_t* p = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(j.image) + j.pitch * static_cast<size_t>(y));
    int x = 0;
    if constexpr (N == 3 && S == Sums::kPairs) {
      x = UshortRowMemoryOrder<RI, Tone>(j, order3, p);
      p += 3 * x;
    }
    const int first = x;  // where the look-ups behind start
    for (; x + 8 <= j.width; x += 8, p += 8 * N) {
      // Pixels 0..3 and 4..7 in 64-bit slots; then e holds the first two
      // samples and o the third (and fourth) of pixels 0, 4, 1, 5 | 2, 6, 3, 7.
      const __m256i t = slots(p);
      const __m256i u = slots(p + 4 * N);
      const __m256i e = _mm256_blend_epi32(t, _mm256_slli_epi64(u, 32), 0xAA);
      const __m256i o = _mm256_blend_epi32(_mm256_srli_epi64(t, 32), u, 0xAA);
      __m256i o0;
      __m256i o1;
      __m256i o2;
      if constexpr (S == Sums::kPairs) {
        const __m256i p01 = _mm256_min_epu16(e, max16);
        const __m256i p2 = _mm256_and_si256(_mm256_min_epu16(o, max16), lo16);
        auto channel = [&](int c) {
          const __m256i q =
              _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(p01, k01[c]), _mm256_madd_epi16(p2, k2[c])), 14);
          return _mm256_min_epi32(_mm256_max_epi32(q, _mm256_setzero_si256()), cf.max);
        };
        o0 = channel(0);
        o1 = channel(1);
        o2 = channel(2);
      } else {
        const __m256i s0 = _mm256_min_epu32(_mm256_and_si256(e, lo16), cf.max);
        const __m256i s1 = _mm256_min_epu32(_mm256_srli_epi32(e, 16), cf.max);
        const __m256i s2 = _mm256_min_epu32(_mm256_and_si256(o, lo16), cf.max);
        const __m256i r = RI == 0 ? s0 : s2;
        const __m256i b = RI == 0 ? s2 : s0;
        o0 = Channel<Split>(cf, 0, r, s1, b);
        o1 = Channel<Split>(cf, 1, r, s1, b);
        o2 = Channel<Split>(cf, 2, r, s1, b);
      }
      const __m256i e2 = _mm256_or_si256(RI == 0 ? o0 : o2, _mm256_slli_epi32(o1, 16));
      __m256i t2 = RI == 0 ? o2 : o0;
      if constexpr (N == 4) t2 = _mm256_or_si256(t2, _mm256_and_si256(o, keep));
      put(p, _mm256_blend_epi32(e2, _mm256_slli_epi64(t2, 32), 0xAA));
      put(p + 4 * N, _mm256_blend_epi32(_mm256_srli_epi64(e2, 32), t2, 0xAA));
      if constexpr (Tone) {
        if (x - first >= 8 * kLag) toneOf(p - 8 * kLag * N, 8);
      }
    }
    if constexpr (Tone) {
      const int from = std::max(first, x - 8 * kLag);
      toneOf(p - (x - from) * N, x - from);
    }
    for (; x < j.width; ++x, p += N) OnePixel<uint16_t, N, RI, Tone>(j, p);
  }
}

// The tone case alone: every colour sample through the table, eight at a
// time; the same table for all three, so their order does not matter. A
// fourth sample is put back from the image.
template <int N>
void ToneRows(const ToneJob& j) {
  const __m128i max16 = _mm_set1_epi16(static_cast<int16_t>(j.max));
  const size_t n = static_cast<size_t>(j.width) * N;
  for (int y = 0; y < j.rows; ++y) {
    uint16_t* q = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(j.image) + j.pitch * static_cast<size_t>(y));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      __m128i* at = reinterpret_cast<__m128i*>(q + i);
      const __m128i v = _mm_loadu_si128(at);
      __m128i r = ToneOfEight<N == 4>(j.tone, _mm_min_epu16(v, max16));
      if constexpr (N == 4) r = _mm_blend_epi16(r, v, 0x88);
      _mm_storeu_si128(at, r);
    }
    for (; i < n; ++i) {
      if (N == 4 && i % 4 == 3) continue;
      q[i] = j.tone[std::min<unsigned>(q[i], j.max)];
    }
  }
}

template <int N, int RI, bool Tone>
void ByteRowsOf(const ProductJob<uint8_t>& j) {
  bool narrow = true;
  for (int32_t k : j.k) narrow = narrow && k >= -32768 && k <= 32767;
  return narrow ? ByteRows<N, RI, Tone, true>(j) : ByteRows<N, RI, Tone, false>(j);
}

}  // namespace

void ProductByteAvx2(const ProductJob<uint8_t>& j) {
  const bool tone = j.tone != nullptr;
  if (j.spp == 4) {
    if (j.ri == 0) return tone ? ByteRowsOf<4, 0, true>(j) : ByteRowsOf<4, 0, false>(j);
    return tone ? ByteRowsOf<4, 2, true>(j) : ByteRowsOf<4, 2, false>(j);
  }
  if (j.ri == 0) return tone ? ByteRowsOf<3, 0, true>(j) : ByteRowsOf<3, 0, false>(j);
  return tone ? ByteRowsOf<3, 2, true>(j) : ByteRowsOf<3, 2, false>(j);
}

namespace {
template <int N, int RI>
void UshortOrder(const ProductJob<uint16_t>& j) {
  const bool tone = j.tone != nullptr;
  if (j.split) return tone ? UshortRows<N, RI, true, Sums::kSplit>(j) : UshortRows<N, RI, false, Sums::kSplit>(j);
  bool pairs = j.max <= 32767;
  for (int32_t k : j.k) pairs = pairs && k >= -32768 && k <= 32767;
  if (pairs) return tone ? UshortRows<N, RI, true, Sums::kPairs>(j) : UshortRows<N, RI, false, Sums::kPairs>(j);
  return tone ? UshortRows<N, RI, true, Sums::kWhole>(j) : UshortRows<N, RI, false, Sums::kWhole>(j);
}
}  // namespace

void ProductUshortAvx2(const ProductJob<uint16_t>& j) {
  if (j.spp == 4) return j.ri == 0 ? UshortOrder<4, 0>(j) : UshortOrder<4, 2>(j);
  return j.ri == 0 ? UshortOrder<3, 0>(j) : UshortOrder<3, 2>(j);
}

void ToneUshortAvx2(const ToneJob& j) { return j.spp == 4 ? ToneRows<4>(j) : ToneRows<3>(j); }
#else
void ProductByteAvx2(const ProductJob<uint8_t>&) {}
void ProductUshortAvx2(const ProductJob<uint16_t>&) {}
void ToneUshortAvx2(const ToneJob&) {}
#endif

}  // namespace brivo::color_detail
