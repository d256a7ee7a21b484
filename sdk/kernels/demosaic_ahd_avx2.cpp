// AVX2 bodies of two AHD steps, byte-identical to the scalar ones: the
// homogeneity counts (steps D and E) and the sorting of the fixed neighbours
// of the median pass (step G). Both work on rows of 32-bit planes.
//
// Homogeneity: in 32-bit lanes while the squared chroma distances stay below
// 2^31 (bit depths up to 15); at 16 bits in double lanes (squared distances
// below 2^34 are exact doubles). The integer part of the root is taken from
// the double root, exact for integers below 2^52.
#include "kernels/demosaic_methods.h"

#ifdef BRIVO_DEMOSAIC_AVX2
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace brivo {
namespace demosaic_detail {
namespace {

// Lane policy for Homogeneity below, eight pixels per pass. DoubleLanes offers the same set of
// operations, so both share one body. Tests return the number 1 or 0 rather than a full mask,
// which lets Add sum them straight into a count.
struct IntLanes {
  using V = __m256i;
  static constexpr int kN = 8;
  static V Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static V AbsD(V a, V b) { return _mm256_abs_epi32(_mm256_sub_epi32(a, b)); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
  static V Min(V a, V b) { return _mm256_min_epi32(a, b); }
  static V Max(V a, V b) { return _mm256_max_epi32(a, b); }
  // Integer part of the root of m < 2^31, in double precision (exact).
  static V RootFloor(V m) {
    // A double vector holds four values, so each half of m is rooted separately. Truncation equals
    // the floor here because roots are never negative.
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(m))));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(m, 1))));
    return _mm256_set_m128i(hi, lo);
  }
  // 1 where a <= b, else 0.
  static V Le(V a, V b) { return _mm256_andnot_si256(_mm256_cmpgt_epi32(a, b), _mm256_set1_epi32(1)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V One() { return _mm256_set1_epi32(1); }
  // Writes exactly kN bytes. The counts run from 1 to 5, so narrowing to a byte loses nothing.
  static void Store(V counts, uint8_t* dst) {
    alignas(32) int32_t c[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), counts);
    for (int i = 0; i < 8; ++i) dst[i] = static_cast<uint8_t>(c[i]);
  }
};

// Four pixels per pass, for samples whose squared distances do not fit 32 bits: 2 x 65535^2 is
// 8589672450. Values stay whole numbers throughout, so the comparisons are as exact as integer
// ones.
struct DoubleLanes {
  using V = __m256d;
  static constexpr int kN = 4;
  static V Load(const int32_t* p) { return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  // -0.0 has just the sign bit set, so the and-not clears the sign and leaves the magnitude.
  static V AbsD(V a, V b) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(a, b)); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Min(V a, V b) { return _mm256_min_pd(a, b); }
  static V Max(V a, V b) { return _mm256_max_pd(a, b); }
  static V RootFloor(V m) { return _mm256_floor_pd(_mm256_sqrt_pd(m)); }
  // The comparison gives all ones or all zeros; masking with 1.0 turns that into 1.0 or 0.0. The
  // bitwise And of two such values is again 1.0 or 0.0, so it works as a logical and.
  static V Le(V a, V b) { return _mm256_and_pd(_mm256_cmp_pd(a, b, _CMP_LE_OQ), _mm256_set1_pd(1.0)); }
  static V And(V a, V b) { return _mm256_and_pd(a, b); }
  static V One() { return _mm256_set1_pd(1.0); }
  static void Store(V counts, uint8_t* dst) {
    alignas(16) int32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm256_cvttpd_epi32(counts));
    for (int i = 0; i < 4; ++i) dst[i] = static_cast<uint8_t>(c[i]);
  }
};

// Returns the first column not done, and the caller's scalar loop goes on from there. The interior
// is 2..width-3: with width 19 and eight lanes, one pass covers 2..9 and 10 is returned, leaving
// 10..16. Neighbour reads reach columns 1 and width-2, so the ring cells of all three rows must
// already be filled.
template <typename L>
int Homogeneity(const AhdYccRows& h, const AhdYccRows& v, int width, uint8_t* homH, uint8_t* homV) {
  using V = typename L::V;
  int x = 2;
  for (; x + L::kN - 1 <= width - 3; x += L::kN) {
    // Centre, left, right, above, below of each candidate.
    const V hy0 = L::Load(h.y[1] + x), hyl = L::Load(h.y[1] + x - 1), hyr = L::Load(h.y[1] + x + 1),
            hya = L::Load(h.y[0] + x), hyb = L::Load(h.y[2] + x);
    const V vy0 = L::Load(v.y[1] + x), vyl = L::Load(v.y[1] + x - 1), vyr = L::Load(v.y[1] + x + 1),
            vya = L::Load(v.y[0] + x), vyb = L::Load(v.y[2] + x);
    // Squared chroma distance between the centre pixel and one neighbour in the same candidate;
    // row 0 is above, 1 the current row, 2 below.
    auto dist = [x](const AhdYccRows& q, int row, int dx) {
      const V u = L::Sub(L::Load(q.cb[row] + x + dx), L::Load(q.cb[1] + x));
      const V w = L::Sub(L::Load(q.cr[row] + x + dx), L::Load(q.cr[1] + x));
      return L::Add(L::Mul(u, u), L::Mul(w, w));
    };
    const V dhl = dist(h, 1, -1), dhr = dist(h, 1, 1), dha = dist(h, 0, 0), dhb = dist(h, 2, 0);
    const V dvl = dist(v, 1, -1), dvr = dist(v, 1, 1), dva = dist(v, 0, 0), dvb = dist(v, 2, 0);
    const V ahl = L::AbsD(hyl, hy0), ahr = L::AbsD(hyr, hy0), aha = L::AbsD(hya, hy0), ahb = L::AbsD(hyb, hy0);
    const V avl = L::AbsD(vyl, vy0), avr = L::AbsD(vyr, vy0), ava = L::AbsD(vya, vy0), avb = L::AbsD(vyb, vy0);
    // One threshold judges both candidates: the larger step along the row in the horizontal one,
    // the larger step along the column in the vertical one, then the smaller of the two. Row steps
    // 3 and 7 with column steps 4 and 5 give min(7, 5) = 5.
    const V eL = L::Min(L::Max(ahl, ahr), L::Max(ava, avb));
    const V m = L::Min(L::Max(dhl, dhr), L::Max(dva, dvb));
    // Squaring the truncated root is not the same as using m itself. For m = 10 the root becomes 3
    // and the limit 9, so the very distance of 10 that set m fails the test. The scalar code does
    // likewise, so comparing with m directly would change the counts.
    const V eC = L::RootFloor(m);
    const V eC2 = L::Mul(eC, eC);
    auto near = [&](V a, V d) { return L::And(L::Le(a, eL), L::Le(d, eC2)); };
    // The centre always counts as one, and each of the four neighbours adds one if it passes both
    // the luma and the chroma limit.
    const V ch =
        L::Add(L::Add(L::One(), L::Add(near(ahb, dhb), near(ahr, dhr))), L::Add(near(ahl, dhl), near(aha, dha)));
    const V cv =
        L::Add(L::Add(L::One(), L::Add(near(avb, dvb), near(avr, dvr))), L::Add(near(avl, dvl), near(ava, dva)));
    L::Store(ch, homH + x);
    L::Store(cv, homV + x);
  }
  return x;
}

// Orders each lane on its own, so a sequence of these calls sorts eight pixels at once. The
// minimum waits in lo because a is still needed for the maximum.
inline void Sort2(__m256i& a, __m256i& b) {
  const __m256i lo = _mm256_min_epi32(a, b);
  b = _mm256_max_epi32(a, b);
  a = lo;
}

// Must stay equal to the constants in demosaic_ahd.cpp: one row is split between this code and the
// scalar tail, so a difference would show within the row.
constexpr double kInv255 = 0.00392156862745098;
constexpr double kYr = 65.481 * kInv255, kYg = 128.553 * kInv255, kYb = 24.966 * kInv255;
constexpr double kBr = -37.797 * kInv255, kBg = -74.203 * kInv255, kBb = 112 * kInv255;
constexpr double kRr = 112 * kInv255, kRg = -93.786 * kInv255, kRb = -18.214 * kInv255;

// Widens eight samples to 32 bits, reading exactly 8 or 16 bytes and nothing beyond the eighth
// sample.
template <typename T>
inline __m256i LoadRaw(const T* p) {
  if constexpr (sizeof(T) == 1) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
}

// Divides by 4 rounding towards zero, as the scalar / does. A bare shift rounds down, so negative
// values get 3 added first: -5 becomes -2, then -1, where the shift alone would give -2.
inline __m256i Div4(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), _mm256_set1_epi32(3))), 2);
}
// Same idea for 2: the logical shift by 31 yields 1 for negative values, so -3 becomes -2 and then
// -1.
inline __m256i Div2(__m256i v) { return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 31)), 1); }

// One YCbCr output of four pixels: base + ((a R + b G) + c B), clamped and
// truncated like the scalar conversion.
inline __m128i Ycc4(__m256d r, __m256d g, __m256d b, double base, double a, double bc, double c, __m256d max) {
  // The order of the additions follows the scalar expression, since regrouping doubles can change
  // the last bit and, after truncation, the sample.
  __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(a), r), _mm256_mul_pd(_mm256_set1_pd(bc), g));
  t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_set1_pd(c), b));
  t = _mm256_add_pd(_mm256_set1_pd(base), t);
  t = _mm256_max_pd(_mm256_min_pd(t, max), _mm256_setzero_pd());
  return _mm256_cvttpd_epi32(t);
}

// GreenImm marks the green lanes of a block. Since x starts at 2 and moves by 8, lane parity
// equals column parity: 0x55 selects lanes 0, 2, 4, 6, the even columns, and 0xAA the odd ones.
// Both formulas are computed for all eight lanes and the blend keeps the fitting one.
template <typename T, int GreenImm>
int RedBlue(const AhdRedBlueRow& row, int width, int maxValue) {
  const T* pu = static_cast<const T*>(row.raw[0]);
  const T* p = static_cast<const T*>(row.raw[1]);
  const T* pd = static_cast<const T*>(row.raw[2]);
  const int32_t* ku = row.g[0];
  const int32_t* kg = row.g[1];
  const int32_t* kd = row.g[2];
  auto ld = [](const int32_t* q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); };
  auto st = [](int32_t* q, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v); };
  const __m256i vmax = _mm256_set1_epi32(maxValue);
  const __m256d dmax = _mm256_set1_pd(maxValue);
  // Integer division, as in the scalar conversion: a maximum of 1023 gives 4, hence offsets of 64
  // and 512.
  const int k = maxValue / 255;
  const double y0 = 16.0 * k, c0 = 128.0 * k;
  auto clamp = [vmax](__m256i v) { return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), vmax); };
  auto add = [](__m256i a, __m256i b) { return _mm256_add_epi32(a, b); };
  auto sub = [](__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); };
  int x = 2;
  // The last block ends at width-3, so the reads at x + 1 stay within column width-2. The greens
  // of the rows above and below must be finished too.
  for (; x + 7 <= width - 3; x += 8) {
    const __m256i g = ld(kg + x);
    const __m256i cv = LoadRaw(p + x);
    // Green sites: along the column (o) and the row (c).
    const __m256i gv = add(g, add(Div2(sub(LoadRaw(pu + x), ld(ku + x))), Div2(sub(LoadRaw(pd + x), ld(kd + x)))));
    const __m256i gh =
        add(g, add(Div2(sub(LoadRaw(p + x - 1), ld(kg + x - 1))), Div2(sub(LoadRaw(p + x + 1), ld(kg + x + 1)))));
    // Colour sites: the other colour from the four diagonals.
    const __m256i dg =
        add(add(g, add(Div4(sub(LoadRaw(pu + x - 1), ld(ku + x - 1))), Div4(sub(LoadRaw(pu + x + 1), ld(ku + x + 1))))),
            add(Div4(sub(LoadRaw(pd + x - 1), ld(kd + x - 1))), Div4(sub(LoadRaw(pd + x + 1), ld(kd + x + 1)))));
    st(row.o + x, clamp(_mm256_blend_epi32(dg, gv, GreenImm)));
    // At colour sites the raw sample is kept as it is; only the interpolated values are clamped.
    st(row.c + x, _mm256_blend_epi32(cv, clamp(gh), GreenImm));
    // The red and blue planes are the same two planes as row.c and row.o, in an order set by the
    // row and the output layout. They are loaded here because the two stores above have just
    // filled them.
    const __m256i r = ld(row.red + x), b = ld(row.blue + x);
    for (int half = 0; half < 2; ++half) {
      const __m128i ri = half ? _mm256_extracti128_si256(r, 1) : _mm256_castsi256_si128(r);
      const __m128i gi = half ? _mm256_extracti128_si256(g, 1) : _mm256_castsi256_si128(g);
      const __m128i bi = half ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b);
      const __m256d rd = _mm256_cvtepi32_pd(ri), gd = _mm256_cvtepi32_pd(gi), bd = _mm256_cvtepi32_pd(bi);
      const int at = x + 4 * half;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row.y + at), Ycc4(rd, gd, bd, y0, kYr, kYg, kYb, dmax));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row.cb + at), Ycc4(rd, gd, bd, c0, kBr, kBg, kBb, dmax));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row.cr + at), Ycc4(rd, gd, bd, c0, kRr, kRg, kRb, dmax));
    }
  }
  return x;
}

// Each sample is shifted before summing, which loses low bits that must be lost the same way as in
// the scalar code. Neighbours 101 and 103 around 100, with 80 and 90 further out, give 50 + 50 +
// 51 - 20 - 22 = 109, while summing first would give 110.
template <typename T, int GreenImm>
int Greens(const T* p, ptrdiff_t w, int maxValue, int32_t* hc, int32_t* vc, int width) {
  const __m256i vmax = _mm256_set1_epi32(maxValue);
  auto clamp = [vmax](__m256i v) { return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), vmax); };
  auto h1 = [](const T* q) { return _mm256_srli_epi32(LoadRaw(q), 1); };
  auto h2 = [](const T* q) { return _mm256_srli_epi32(LoadRaw(q), 2); };
  int x = 2;
  // Reads reach two columns and two rows away, so columns 0..width-1 are touched and the caller
  // must pass a row with two rows on either side. w is the row stride in samples, not bytes.
  for (; x + 7 <= width - 3; x += 8) {
    const T* q = p + x;
    const __m256i c = LoadRaw(q);
    const __m256i c1 = _mm256_srli_epi32(c, 1);
    const __m256i hv = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(h1(q - 1), c1), h1(q + 1)),
                                        _mm256_add_epi32(h2(q - 2), h2(q + 2)));
    const __m256i vv = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(h1(q - w), c1), h1(q + w)),
                                        _mm256_add_epi32(h2(q - 2 * w), h2(q + 2 * w)));
    // Green sites keep the raw sample in both candidates.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hc + x), _mm256_blend_epi32(clamp(hv), c, GreenImm));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(vc + x), _mm256_blend_epi32(clamp(vv), c, GreenImm));
  }
  return x;
}

}  // namespace

// The blend needs its mask as a compile-time constant, so the parity and the sample type chosen at
// run time select one of four instantiations.
int AhdGreensRowAvx2(const void* raw, ptrdiff_t w, bool wide, bool greenEven, int max, int32_t* hc, int32_t* vc,
                     int width) {
  if (wide) {
    const auto* p = static_cast<const uint16_t*>(raw);
    return greenEven ? Greens<uint16_t, 0x55>(p, w, max, hc, vc, width)
                     : Greens<uint16_t, 0xAA>(p, w, max, hc, vc, width);
  }
  const auto* p = static_cast<const uint8_t*>(raw);
  return greenEven ? Greens<uint8_t, 0x55>(p, w, max, hc, vc, width) : Greens<uint8_t, 0xAA>(p, w, max, hc, vc, width);
}

// sh and sv already hold sums over three rows; adding three adjacent columns completes the 3x3
// window. They must be valid from column 1 to width-2.
int AhdSelectRowAvx2(const uint8_t* sh, const uint8_t* sv, const int32_t* const* hc, const int32_t* const* vc,
                     int32_t* const* out, int width) {
  auto sum3 = [](const uint8_t* s) {
    auto ld = [](const uint8_t* q) {
      return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
    };
    return _mm256_add_epi32(_mm256_add_epi32(ld(s - 1), ld(s)), ld(s + 1));
  };
  int x = 2;
  for (; x + 7 <= width - 3; x += 8) {
    // Strictly greater, so a tie such as 27 against 27 takes the vertical candidate, as in the
    // scalar loop.
    const __m256i horizontal = _mm256_cmpgt_epi32(sum3(sh + x), sum3(sv + x));
    for (int c = 0; c < 3; ++c) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hc[c] + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vc[c] + x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + x), _mm256_blendv_epi8(b, a, horizontal));
    }
  }
  return x;
}

int AhdRedBlueRowAvx2(const AhdRedBlueRow& row, int width, bool greenEven, bool wide, int max) {
  if (wide) {
    return greenEven ? RedBlue<uint16_t, 0x55>(row, width, max) : RedBlue<uint16_t, 0xAA>(row, width, max);
  }
  return greenEven ? RedBlue<uint8_t, 0x55>(row, width, max) : RedBlue<uint8_t, 0xAA>(row, width, max);
}

// Here wide depends on the value range, not on the sample type as in the green and red-blue
// entries: the caller sets it for maxima above 32767, so 16-bit storage with a smaller range still
// runs eight lanes.
int AhdHomogeneityRowAvx2(const AhdYccRows& h, const AhdYccRows& v, int width, bool wide, uint8_t* homH,
                          uint8_t* homV) {
  return wide ? Homogeneity<DoubleLanes>(h, v, width, homH, homV) : Homogeneity<IntLanes>(h, v, width, homH, homV);
}

// Must run before the serial part of the row, which overwrites the current row in place: the right
// neighbours read here have to be unrefined. The left neighbour is absent because its final value
// is known only during that serial part.
int AhdRefinePrepAvx2(const AhdSelRows& rows, int width, int32_t* const* med) {
  auto ld = [](const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  auto st = [](int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); };
  int x = 2;
  for (; x + 7 <= width - 3; x += 8) {
    __m256i d[2][7];
    const int32_t* const* planes[2] = {rows.r, rows.b};
    // Up-left, up, up-right, right, down-left, down, down-right.
    const int rowOf[7] = {0, 0, 0, 1, 2, 2, 2};
    const int dxOf[7] = {-1, 0, 1, 1, -1, 0, 1};
    for (int k = 0; k < 2; ++k) {
      for (int j = 0; j < 7; ++j) {
        const int off = x + dxOf[j];
        d[k][j] = _mm256_sub_epi32(ld(planes[k][rowOf[j]] + off), ld(rows.g[rowOf[j]] + off));
      }
      __m256i* v = d[k];
      Sort2(v[1], v[2]);
      Sort2(v[3], v[4]);
      Sort2(v[5], v[6]);
      Sort2(v[0], v[2]);
      Sort2(v[3], v[5]);
      Sort2(v[4], v[6]);
      Sort2(v[0], v[1]);
      Sort2(v[4], v[5]);
      Sort2(v[2], v[6]);
      Sort2(v[0], v[4]);
      Sort2(v[1], v[5]);
      Sort2(v[0], v[3]);
      Sort2(v[2], v[5]);
      Sort2(v[1], v[3]);
      Sort2(v[2], v[4]);
      Sort2(v[2], v[3]);
      // Only the middle three of seven matter once the left value v joins. For 1 2 3 5 8 9 10 and
      // v = 6, the middle pair of the eight is 5 and 6, which equals v[3] plus 6 clamped to 3..8.
      st(med[3 * k] + x, v[2]);
      st(med[3 * k + 1] + x, v[3]);
      st(med[3 * k + 2] + x, v[4]);
      // Above, right, below: green minus the colour.
      __m256i a = _mm256_sub_epi32(ld(rows.g[0] + x), ld(planes[k][0] + x));
      __m256i b = _mm256_sub_epi32(ld(rows.g[1] + x + 1), ld(planes[k][1] + x + 1));
      __m256i c = _mm256_sub_epi32(ld(rows.g[2] + x), ld(planes[k][2] + x));
      // After these three steps a <= b <= c, which the later clamp to a..c relies on. With 2, 4, 9
      // and a left value of 12, the middle pair sums to 4 + 9.
      Sort2(a, b);
      Sort2(b, c);
      Sort2(a, b);
      // Slots 6 to 8 serve red and 9 to 11 blue, the order in which Refine reads them.
      st(med[6 + 3 * k] + x, a);
      st(med[7 + 3 * k] + x, b);
      st(med[8 + 3 * k] + x, c);
    }
  }
  return x;
}

}  // namespace demosaic_detail
}  // namespace brivo

#endif  // BRIVO_DEMOSAIC_AVX2
