// AVX2 body of the VNG interior: the scalar arithmetic on 16 pixels at a time
// (16-bit lanes for 8-bit samples) or 8 (32-bit lanes for 16-bit samples).
// Both site kinds of a row are computed in every vector and the lanes of
// each kind picked by a fixed blend, since green and colour sites alternate.
// The quotient (sum difference) / n is formed in single precision: |num| is
// below 2^20 and n at most 8, so truncating the correctly rounded quotient
// gives the integer quotient exactly.
#include "kernels/demosaic_methods.h"

#ifdef BRIVO_DEMOSAIC_AVX2
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace brivo {
namespace demosaic_detail {
namespace {

// 16 pixels of 8-bit samples in 16-bit lanes.
struct Ops16 {
  using T = uint8_t;
  // Signed 16-bit lanes are wide enough: a gradient is at most 4 * 255 = 1020, the threshold at
  // most 1530, and a sum over eight directions at most 2040.
  static constexpr int kLanes = 16;
  // Reads 16 bytes from any alignment and zero-extends them, so samples above 127 stay positive.
  static __m256i Load(const T* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  static __m256i AbsD(__m256i a, __m256i b) { return _mm256_abs_epi16(_mm256_sub_epi16(a, b)); }
  // The values shifted here are absolute differences, sums of samples or a maximum gradient, none
  // negative, so the arithmetic shift matches the scalar >>.
  static __m256i Shr1(__m256i a) { return _mm256_srai_epi16(a, 1); }
  static __m256i Shr2(__m256i a) { return _mm256_srai_epi16(a, 2); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
  static __m256i Max(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
  static __m256i Gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
  static __m256i Set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  template <int Imm>
  static __m256i Blend(__m256i a, __m256i b) {
    // The instruction applies its 8-bit mask to both 128-bit halves. An alternating mask therefore
    // continues unbroken over all 16 lanes.
    return _mm256_blend_epi16(a, b, Imm);
  }
  // c + num / n, truncated toward zero, clamped to 0..max.
  static __m256i Channel(__m256i c, __m256i num, __m256i n, __m256i max) {
    // AVX2 has no integer division, and single precision needs 32-bit lanes, so the 16 lanes are
    // widened in two halves. n must not be 0, which the threshold ensures because the smallest
    // gradient always passes it.
    const __m256 nlo = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(n)));
    const __m256 nhi = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(n, 1)));
    const __m256 alo = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(num)));
    const __m256 ahi = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(num, 1)));
    // The conversion truncates toward zero as the scalar int division does; a rounding conversion
    // would turn 50 / 3 into 17 instead of 16.
    const __m256i qlo = _mm256_cvttps_epi32(_mm256_div_ps(alo, nlo));
    const __m256i qhi = _mm256_cvttps_epi32(_mm256_div_ps(ahi, nhi));
    // packs works per 128-bit half; put the halves back in order.
    const __m256i q = _mm256_permute4x64_epi64(_mm256_packs_epi32(qlo, qhi), 0xD8);
    const __m256i v = _mm256_add_epi16(c, q);
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), max);
  }
  static void Store(__m256i v, int16_t* dst) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v); }
  using Lane = int16_t;
};

// 8 pixels of 16-bit samples in 32-bit lanes.
struct Ops32 {
  using T = uint16_t;
  // 16-bit samples need 32-bit lanes because a gradient can reach 4 * 65535 = 262140 and a sum
  // over eight directions 524280. Both are below 2^24, so single precision holds them exactly.
  static constexpr int kLanes = 8;
  static __m256i Load(const T* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static __m256i AbsD(__m256i a, __m256i b) { return _mm256_abs_epi32(_mm256_sub_epi32(a, b)); }
  static __m256i Shr1(__m256i a) { return _mm256_srai_epi32(a, 1); }
  static __m256i Shr2(__m256i a) { return _mm256_srai_epi32(a, 2); }
  static __m256i Min(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
  static __m256i Max(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }
  static __m256i Gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  static __m256i Set(int v) { return _mm256_set1_epi32(v); }
  template <int Imm>
  static __m256i Blend(__m256i a, __m256i b) {
    // Here one mask bit stands for one of the eight 32-bit lanes, so the same alternating masks
    // work as in Ops16.
    return _mm256_blend_epi32(a, b, Imm);
  }
  // Same arithmetic as Ops16::Channel, but the lanes already have 32 bits, so neither widening nor
  // repacking is needed.
  static __m256i Channel(__m256i c, __m256i num, __m256i n, __m256i max) {
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(n)));
    const __m256i v = _mm256_add_epi32(c, q);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), max);
  }
  static void Store(__m256i v, int32_t* dst) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v); }
  using Lane = int32_t;
};

// GreenImm: blend mask whose set lanes are the green sites of the vector.
template <typename O, int GreenImm>
int VngRow(const typename O::T* src, ptrdiff_t w, typename O::T* dst, int spp, int width, int c, int maxValue) {
  using T = typename O::T;
  using Lane = typename O::Lane;
  constexpr int kL = O::kLanes;
  const int o = 2 - c;
  const __m256i vmax = O::Set(maxValue);
  // Green lanes take the second operand.
  auto sel = [](__m256i colour, __m256i green) { return O::template Blend<GreenImm>(colour, green); };
  int x = 2;
  // The last lane stays at or before width - 3, so the loads shifted by +2 end inside the row.
  // With 16 lanes and width 40, vectors start at 2 and 18; 34 would reach 49 > 37, so 34 is
  // returned and four columns remain. Below width 20 (12 with 8 lanes) the function returns 2 at
  // once.
  for (; x + kL - 1 <= width - 3; x += kL) {
    const T* p = src + x;
    const T* r0 = p - 2 * w;
    const T* r1 = p - w;
    const T* r3 = p + w;
    const T* r4 = p + 2 * w;
    const __m256i nw2 = O::Load(r0 - 2), nnw = O::Load(r0 - 1), n2 = O::Load(r0), nne = O::Load(r0 + 1),
                  ne2 = O::Load(r0 + 2);
    const __m256i wnw = O::Load(r1 - 2), nw = O::Load(r1 - 1), n = O::Load(r1), ne = O::Load(r1 + 1),
                  ene = O::Load(r1 + 2);
    const __m256i w2 = O::Load(p - 2), wv = O::Load(p - 1), cc = O::Load(p), e = O::Load(p + 1), e2 = O::Load(p + 2);
    const __m256i wsw = O::Load(r3 - 2), sw = O::Load(r3 - 1), s = O::Load(r3), se = O::Load(r3 + 1),
                  ese = O::Load(r3 + 2);
    const __m256i sw2 = O::Load(r4 - 2), ssw = O::Load(r4 - 1), s2 = O::Load(r4), sse = O::Load(r4 + 1),
                  se2 = O::Load(r4 + 2);

    auto d = [](__m256i a, __m256i b) { return O::AbsD(a, b); };
    auto h = [](__m256i a, __m256i b) { return O::Shr1(O::AbsD(a, b)); };
    auto add = [](__m256i a, __m256i b) { return O::Add(a, b); };

    const __m256i dns = d(n, s), dew = d(e, wv);
    const __m256i hnwsw = h(nw, sw), hnese = h(ne, se), hnenw = h(ne, nw), hsesw = h(se, sw);
    const __m256i vns = add(hnwsw, hnese), vew = add(hnenw, hsesw);
    __m256i g[8];
    g[0] = add(add(dns, d(n2, cc)), add(vns, add(h(nnw, wv), h(nne, e))));
    g[1] = add(add(dew, d(e2, cc)), add(vew, add(h(ene, n), h(ese, s))));
    g[2] = add(add(dew, d(w2, cc)), add(vew, add(h(wnw, n), h(wsw, s))));
    g[3] = add(add(dns, d(s2, cc)), add(vns, add(h(ssw, wv), h(sse, e))));
    // These green differences are shared between opposite diagonals: NE and SW both use hnw and
    // hes, SE and NW both use hen and hsw. They enter the colour-site formula alone.
    const __m256i hnw = h(n, wv), hes = h(e, s), hen = h(e, n), hsw = h(s, wv);
    // The first two terms are the same for both kinds of site; sel takes the halved pairs for
    // colour lanes and the full differences for green lanes.
    g[4] =
        add(add(d(ne, sw), d(ne2, cc)), sel(add(add(hnw, hes), add(h(nne, n), h(ene, e))), add(d(nne, wv), d(ene, s))));
    g[5] =
        add(add(d(se, nw), d(se2, cc)), sel(add(add(hen, hsw), add(h(ese, e), h(sse, s))), add(d(ese, n), d(sse, wv))));
    g[6] =
        add(add(d(nw, se), d(nw2, cc)), sel(add(add(hen, hsw), add(h(wnw, wv), h(nnw, n))), add(d(wnw, s), d(nnw, e))));
    g[7] =
        add(add(d(sw, ne), d(sw2, cc)), sel(add(add(hes, hnw), add(h(ssw, s), h(wsw, wv))), add(d(ssw, e), d(wsw, n))));
    // Minimum and maximum are found per lane, so each pixel has its own threshold.
    __m256i mn = O::Min(O::Min(O::Min(g[0], g[1]), O::Min(g[2], g[3])), O::Min(O::Min(g[4], g[5]), O::Min(g[6], g[7])));
    __m256i mx = O::Max(O::Max(O::Max(g[0], g[1]), O::Max(g[2], g[3])), O::Max(O::Max(g[4], g[5]), O::Max(g[6], g[7])));
    const __m256i t = O::Add(mn, O::Shr1(mx));

    auto avg2 = [](__m256i a, __m256i b) { return O::Shr1(O::Add(a, b)); };
    auto avg4 = [](__m256i a, __m256i b, __m256i c2, __m256i d2) {
      return O::Shr2(O::Add(O::Add(a, b), O::Add(c2, d2)));
    };
    // Estimates per direction: own colour, first other, second other.
    const __m256i own[8] = {avg2(cc, n2),           avg2(cc, e2),           avg2(cc, w2),
                            avg2(cc, s2),           sel(avg2(cc, ne2), ne), sel(avg2(cc, se2), se),
                            sel(avg2(cc, nw2), nw), sel(avg2(cc, sw2), sw)};
    // East and west need no blend, as the adjacent pixel is the first other colour at either kind
    // of site.
    const __m256i o1[8] = {sel(n, avg4(nnw, nne, wv, e)),
                           e,
                           wv,
                           sel(s, avg4(ssw, sse, wv, e)),
                           sel(avg4(n, nne, ene, e), avg2(nne, e)),
                           sel(avg4(e, ese, sse, s), avg2(sse, e)),
                           sel(avg4(n, nnw, wnw, wv), avg2(nnw, wv)),
                           sel(avg4(wv, wsw, ssw, s), avg2(ssw, wv))};
    const __m256i o2[8] = {sel(avg2(nw, ne), n),
                           sel(avg2(ne, se), avg4(n, ene, s, ese)),
                           sel(avg2(nw, sw), avg4(n, wnw, s, wsw)),
                           sel(avg2(sw, se), s),
                           sel(ne, avg2(n, ene)),
                           sel(se, avg2(s, ese)),
                           sel(nw, avg2(n, wnw)),
                           sel(sw, avg2(s, wsw))};
    // The running sums start at zero for each vector; cnt holds the number of directions used per
    // lane.
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, sum2 = s0, cnt = s0;
    for (int i = 0; i < 8; ++i) {
      // AVX2 compares signed integers for greater-than, so g <= t is formed as the complement of g
      // > t. A gradient equal to the threshold must count, or a flat area with all gradients 0
      // would leave cnt at 0.
      const __m256i used = _mm256_andnot_si256(O::Gt(g[i], t), O::Set(-1));
      s0 = O::Add(s0, _mm256_and_si256(used, own[i]));
      s1 = O::Add(s1, _mm256_and_si256(used, o1[i]));
      sum2 = O::Add(sum2, _mm256_and_si256(used, o2[i]));
      // used is -1 in the lanes that take the direction, so subtracting it counts up by one.
      cnt = O::Sub(cnt, used);
    }
    const __m256i v1 = O::Channel(cc, O::Sub(s1, s0), cnt, vmax);
    const __m256i v2 = O::Channel(cc, O::Sub(sum2, s0), cnt, vmax);
    // Colour sites: c = C, 1 = v1; green sites: 1 = C, c = v1; o = v2.
    alignas(32) Lane chC[kL], ch1[kL], chO[kL];
    O::Store(sel(cc, v1), chC);
    O::Store(sel(v1, cc), ch1);
    O::Store(v2, chO);
    T* px = dst + static_cast<ptrdiff_t>(x) * spp;
    for (int i = 0; i < kL; ++i, px += spp) {
      // The cast back to T loses nothing: the lanes hold either an input sample or a value Channel
      // has limited to 0..maxValue.
      px[c] = static_cast<T>(chC[i]);
      px[1] = static_cast<T>(ch1[i]);
      px[o] = static_cast<T>(chO[i]);
    }
  }
  return x;
}

}  // namespace

// Rows start at x = 2 (even): with green at even columns the even lanes are
// green, else the odd ones.
int VngRowAvx2(const uint8_t* src, ptrdiff_t w, uint8_t* dst, int spp, int width, int greenParity, int c, int max) {
  // The blend mask has to be a compile-time constant for the instruction, so the parity selects
  // between two instantiations instead of being passed on.
  return greenParity == 0 ? VngRow<Ops16, 0x55>(src, w, dst, spp, width, c, max)
                          : VngRow<Ops16, 0xAA>(src, w, dst, spp, width, c, max);
}
int VngRowAvx2(const uint16_t* src, ptrdiff_t w, uint16_t* dst, int spp, int width, int greenParity, int c, int max) {
  return greenParity == 0 ? VngRow<Ops32, 0x55>(src, w, dst, spp, width, c, max)
                          : VngRow<Ops32, 0xAA>(src, w, dst, spp, width, c, max);
}

}  // namespace demosaic_detail
}  // namespace brivo

#endif  // BRIVO_DEMOSAIC_AVX2
