// AVX2 body of the PPG interior, byte-identical to the scalar body.
//
// Passes 2 and 3 read, besides raw samples (the own colour of every site, the
// border's included), only the greens of pass 1 one row up and down. So the
// frame is done in vertical strips with a ring of three green rows per strip,
// and each row's three channels are written at once. Eight pixels per vector
// in 32-bit lanes; both site kinds are computed and picked per lane. The
// hue-transit quotient is formed in single precision for 8-bit samples
// (|numerator| < 2^16) and in double precision for 16-bit samples (< 2^32):
// both exact, so truncating it gives the integer quotient.
#include "kernels/demosaic_methods.h"

#ifdef BRIVO_DEMOSAIC_AVX2
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace brivo {
namespace demosaic_detail {
namespace {

// A full strip is 64 vectors of eight columns, so in ColourRow the scalar tail has work only in
// the last strip. The width also bounds a ring row to 514 ints.
constexpr int kStrip = 512;

inline int Abs(int v) { return v < 0 ? -v : v; }

template <typename T>
inline __m256i Load(const T* p) {
  if constexpr (sizeof(T) == 1) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
}

inline __m256i LoadI(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

inline __m256i AbsD(__m256i a, __m256i b) { return _mm256_abs_epi32(_mm256_sub_epi32(a, b)); }

// Signed division by 4 and by 2, truncating toward zero.
inline __m256i Div4(__m256i v) {
  // An arithmetic shift rounds down, so negative lanes first get 3 added: -5 becomes -2 and then
  // -1, as C++ division gives, where the bare shift would give -2.
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_and_si256(_mm256_srai_epi32(v, 31), _mm256_set1_epi32(3))), 2);
}
inline __m256i Div2(__m256i v) { return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 31)), 1); }

inline __m256i ClampV(__m256i v, __m256i max) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), max);
}

// Estimates a missing colour midway between two sites that hold it, v1 and v3, guided by the
// greens l1, l2, l3 on the same line. The result can leave the sample range, so callers clamp it.
template <typename T>
inline int HueTransitS(int l1, int l2, int l3, int v1, int v3) {
  // Strictly rising or falling greens let the colour follow in the same ratio, and l3 - l1 cannot
  // be zero. Greens 10, 20, 40 with colours 50 and 80 give 50 + 10 * 30 / 30 = 60.
  if ((l1 < l2 && l2 < l3) || (l1 > l2 && l2 > l3)) {
    if constexpr (sizeof(T) == 1) {
      return v1 + ((l2 - l1) * (v3 - v1)) / (l3 - l1);
    } else {
      return v1 + static_cast<int>((static_cast<int64_t>(l2 - l1) * (v3 - v1)) / (l3 - l1));
    }
  }
  // Otherwise the mean of the two colours is shifted by a quarter of the green's second
  // difference. Greens 10, 20, 10 with colours 50 and 60 give 20 / 4 + 55 = 60.
  return (2 * l2 - l1 - l3) / 4 + (v1 + v3) / 2;
}

// Vector form of HueTransitS: both formulas run in every lane and a mask picks one, so comparisons
// and truncations must stay the same as there.
template <typename T>
inline __m256i HueTransitV(__m256i l1, __m256i l2, __m256i l3, __m256i v1, __m256i v3) {
  const __m256i between = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(l2, l1), _mm256_cmpgt_epi32(l3, l2)),
                                          _mm256_and_si256(_mm256_cmpgt_epi32(l1, l2), _mm256_cmpgt_epi32(l2, l3)));
  const __m256i a = _mm256_sub_epi32(l2, l1);
  const __m256i b = _mm256_sub_epi32(v3, v1);
  const __m256i den = _mm256_sub_epi32(l3, l1);
  __m256i q;
  if constexpr (sizeof(T) == 1) {
    const __m256 num = _mm256_cvtepi32_ps(_mm256_mullo_epi32(a, b));
    // A lane with den zero divides to infinity or NaN and converts to a meaningless integer. Its
    // mask is clear, because between needs l1 and l3 to differ, so the blend drops it.
    q = _mm256_cvttps_epi32(_mm256_div_ps(num, _mm256_cvtepi32_ps(den)));
  } else {
    auto half = [](__m128i x, __m128i y, __m128i d) {
      // The product of two 16-bit sample differences can overflow a 32-bit lane but is exact in a
      // double. Four doubles fill a vector, hence the two halves.
      const __m256d n = _mm256_mul_pd(_mm256_cvtepi32_pd(x), _mm256_cvtepi32_pd(y));
      return _mm256_cvttpd_epi32(_mm256_div_pd(n, _mm256_cvtepi32_pd(d)));
    };
    const __m128i lo = half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), _mm256_castsi256_si128(den));
    const __m128i hi =
        half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1), _mm256_extracti128_si256(den, 1));
    q = _mm256_set_m128i(hi, lo);
  }
  const __m256i inside = _mm256_add_epi32(v1, q);
  const __m256i outside = _mm256_add_epi32(Div4(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(l2, l2), l1), l3)),
                                           Div2(_mm256_add_epi32(v1, v3)));
  return _mm256_blendv_epi8(outside, inside, between);
}

// Pass-1 green of a red or blue site.
template <typename T>
inline int GreenAt(const T* p, ptrdiff_t w) {
  // Reads reach two samples out in all four directions, so the site must lie at least two rows and
  // two columns inside the frame.
  const int cv = p[0];
  const int n1 = p[-w], s1 = p[w], w1 = p[-1], e1 = p[1];
  const int n2 = p[-2 * w], s2 = p[2 * w], w2 = p[-2], e2 = p[2];
  const int dv = Abs(n1 - s1), dh = Abs(w1 - e1);
  // A direction costs its axis gradient plus twice the step to the same-colour sample two away,
  // and the cheapest wins. Comparisons are strict, so a tie keeps the earlier of north, east,
  // west, south.
  int best = dv + 2 * Abs(n2 - cv);
  // Weights the near green three to one against the far one and adds a quarter of the own colour's
  // step. With n1 = 100, s1 = 104, cv = 80, n2 = 76 this is 408 / 4 = 102. Clamping is left to the
  // caller.
  int g = (3 * n1 + cv + s1 - n2) / 4;
  const int ge = dh + 2 * Abs(e2 - cv), gw = dh + 2 * Abs(w2 - cv), gs = dv + 2 * Abs(s2 - cv);
  if (ge < best) {
    best = ge;
    g = (3 * e1 + cv + w1 - e2) / 4;
  }
  if (gw < best) {
    best = gw;
    g = (3 * w1 + cv + e1 - w2) / 4;
  }
  if (gs < best) {
    g = (3 * s1 + cv + n1 - s2) / 4;
  }
  return g;
}

template <typename T>
class PpgStrips {
 public:
  PpgStrips(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits, int spp,
            bool upsideDown)
      : site_(site + pattern * 4),
        w_(width),
        h_(height),
        in_(in),
        out_(out),
        pitch_(RowPitch(width, spp, sizeof(T))),
        spp_(spp),
        upsideDown_(upsideDown),
        max_(MaxSampleValue<T>(bits)) {}

  // The frame's border must already be in the output, since the greens of rows 1 and h - 2 and
  // columns 1 and w - 2 are read back from it. A width of 1030 gives strips starting at 2, 514 and
  // 1026.
  void Run() {
    for (int xs = 2; xs <= w_ - 3; xs += kStrip) {
      xs_ = xs;
      xe_ = std::min(xs + kStrip, w_ - 2);  // interior columns xs..xe-1
      GreenRow(1);
      GreenRow(2);
      for (int y = 2; y <= h_ - 3; ++y) {
        // ColourRow(y) needs the greens of y - 1, y and y + 1, so the row below is filled first.
        // It overwrites row y - 2, which is no longer read.
        GreenRow(y + 1);
        ColourRow(y);
      }
    }
  }

 private:
  // Ring of greens for columns xs-1..xe; index 0 is column xs-1.
  int32_t* G(int y) { return ring_[y % 3]; }
  T* Out(int y) const { return OutRow(out_, pitch_, y, h_, upsideDown_); }
  const T* Raw(int y) const { return in_ + static_cast<ptrdiff_t>(y) * w_; }
  // Gives the parity of the columns that are green in row y: 0 for even, 1 for odd.
  int GreenParity(int y) const { return site_[(y & 1) * 2] == 1 ? 0 : 1; }

  // Fills a ring row for the strip plus one column on each side, which the neighbours in ColourRow
  // need. Columns at a seam are computed by both strips from the same raw samples, so the strips
  // agree.
  void GreenRow(int y) {
    int32_t* g = G(y) - (xs_ - 1);  // g[x] for x in xs-1..xe
    if (y < 2 || y > h_ - 3) {
      const T* o = Out(y);
      for (int x = xs_ - 1; x <= xe_; ++x) g[x] = o[static_cast<ptrdiff_t>(x) * spp_ + 1];
      return;
    }
    const T* o = Out(y);
    int a = xs_ - 1, b = xe_;
    // Column 1 occurs in the first strip only. Its green comes from the output because the
    // estimate would read column -1.
    if (a < 2) {
      g[a] = o[static_cast<ptrdiff_t>(a) * spp_ + 1];
      ++a;
    }
    if (b > w_ - 3) {
      g[b] = o[static_cast<ptrdiff_t>(b) * spp_ + 1];
      --b;
    }
    const T* p = Raw(y);
    const ptrdiff_t w = w_;
    const int gp = GreenParity(y);
    const __m256i vmax = _mm256_set1_epi32(max_);
    // Lane parity: lane i is column x + i; green where (x + i) & 1 == gp.
    int x = a;
    for (; x + 7 <= b; x += 8) {
      const T* q = p + x;
      const __m256i cv = Load(q);
      const __m256i n1 = Load(q - w), s1 = Load(q + w), w1 = Load(q - 1), e1 = Load(q + 1);
      const __m256i n2 = Load(q - 2 * w), s2 = Load(q + 2 * w), w2 = Load(q - 2), e2 = Load(q + 2);
      const __m256i dv = AbsD(n1, s1), dh = AbsD(w1, e1);
      auto twice = [](__m256i v) { return _mm256_add_epi32(v, v); };
      auto est = [&](__m256i a1, __m256i b1, __m256i c1) {  // (3 a + C + b - c) / 4
        return Div4(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(a1, twice(a1)), cv), b1), c1));
      };
      __m256i best = _mm256_add_epi32(dv, twice(AbsD(n2, cv)));
      __m256i gv = est(n1, s1, n2);
      const __m256i ge = _mm256_add_epi32(dh, twice(AbsD(e2, cv)));
      const __m256i gw = _mm256_add_epi32(dh, twice(AbsD(w2, cv)));
      const __m256i gs = _mm256_add_epi32(dv, twice(AbsD(s2, cv)));
      __m256i m = _mm256_cmpgt_epi32(best, ge);
      best = _mm256_blendv_epi8(best, ge, m);
      gv = _mm256_blendv_epi8(gv, est(e1, w1, e2), m);
      m = _mm256_cmpgt_epi32(best, gw);
      best = _mm256_blendv_epi8(best, gw, m);
      gv = _mm256_blendv_epi8(gv, est(w1, e1, w2), m);
      m = _mm256_cmpgt_epi32(best, gs);
      gv = _mm256_blendv_epi8(gv, est(s1, n1, s2), m);
      gv = ClampV(gv, vmax);
      // Green lanes keep the raw sample unclamped, as the scalar tail does. When column x is
      // green, so are lanes 0, 2, 4 and 6, which is mask 0x55. The first strip starts here at
      // column 2 and later ones at an odd column, so the parity of x has to be tested.
      const __m256i res = ((x ^ gp) & 1) == 0 ? _mm256_blend_epi32(gv, cv, 0x55) : _mm256_blend_epi32(gv, cv, 0xAA);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x), res);
    }
    for (; x <= b; ++x) {
      g[x] = (x & 1) == gp ? p[x] : Clamp(GreenAt(p + x, w), max_);
    }
  }

  void ColourRow(int y) {
    const int gp = GreenParity(y);
    // Besides green a row holds one colour, c; the rows above and below hold the other. As c is 0
    // or 2, 2 - c is that other channel.
    const int c = site_[(y & 1) * 2 + (gp ^ 1)];
    const int o = 2 - c;
    const int32_t* gu = G(y - 1) - (xs_ - 1);
    const int32_t* gc = G(y) - (xs_ - 1);
    const int32_t* gd = G(y + 1) - (xs_ - 1);
    const T* p2 = Raw(y - 2);
    const T* p1 = Raw(y - 1);
    const T* p0 = Raw(y);
    const T* q1 = Raw(y + 1);
    const T* q2 = Raw(y + 2);
    T* dst = Out(y);
    const __m256i vmax = _mm256_set1_epi32(max_);
    int x = xs_;
    // The last vector's green loads end at column xe, the final ring entry in use, and its raw
    // loads at xe + 1, which is at most w - 1.
    for (; x + 7 < xe_; x += 8) {
      const __m256i g = LoadI(gc + x);
      const __m256i gl = LoadI(gc + x - 1), gr = LoadI(gc + x + 1);
      const __m256i gup = LoadI(gu + x), gdn = LoadI(gd + x);
      const __m256i gnw = LoadI(gu + x - 1), gne = LoadI(gu + x + 1);
      const __m256i gsw = LoadI(gd + x - 1), gse = LoadI(gd + x + 1);
      const __m256i cv = Load(p0 + x), pl = Load(p0 + x - 1), pr = Load(p0 + x + 1);
      const __m256i pu = Load(p1 + x), pd = Load(q1 + x);
      const __m256i pnw = Load(p1 + x - 1), pne = Load(p1 + x + 1);
      const __m256i psw = Load(q1 + x - 1), pse = Load(q1 + x + 1);
      const __m256i pnw2 = Load(p2 + x - 2), pne2 = Load(p2 + x + 2);
      const __m256i psw2 = Load(q2 + x - 2), pse2 = Load(q2 + x + 2);
      auto add = [](__m256i a, __m256i b) { return _mm256_add_epi32(a, b); };
      const __m256i dne =
          add(add(AbsD(pne, psw), add(AbsD(pne2, cv), AbsD(cv, psw2))), add(AbsD(gne, g), AbsD(g, gsw)));
      const __m256i dnw =
          add(add(AbsD(pnw, pse), add(AbsD(pnw2, cv), AbsD(cv, pse2))), add(AbsD(gnw, g), AbsD(g, gse)));
      const __m256i nw = _mm256_cmpgt_epi32(dne, dnw);  // dnw < dne
      // Colour sites: the chosen diagonal; green sites: along the row.
      const bool greenEven = ((x ^ gp) & 1) == 0;
      auto pick = [greenEven](__m256i colour, __m256i green) {
        return greenEven ? _mm256_blend_epi32(colour, green, 0x55) : _mm256_blend_epi32(colour, green, 0xAA);
      };
      const __m256i l1 = pick(_mm256_blendv_epi8(gne, gnw, nw), gl);
      const __m256i l3 = pick(_mm256_blendv_epi8(gsw, gse, nw), gr);
      const __m256i v1 = pick(_mm256_blendv_epi8(pne, pnw, nw), pl);
      const __m256i v3 = pick(_mm256_blendv_epi8(psw, pse, nw), pr);
      // One evaluation serves both site kinds: the opposite colour along the diagonal in colour
      // lanes, the row's colour in green lanes. The vertical result hb is used in green lanes
      // alone.
      const __m256i ha = ClampV(HueTransitV<T>(l1, g, l3, v1, v3), vmax);
      const __m256i hb = ClampV(HueTransitV<T>(gup, g, gdn, pu, pd), vmax);
      alignas(32) int32_t chC[8], ch1[8], chO[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(chC), pick(cv, ha));
      _mm256_store_si256(reinterpret_cast<__m256i*>(ch1), g);
      _mm256_store_si256(reinterpret_cast<__m256i*>(chO), pick(ha, hb));
      T* px = dst + static_cast<ptrdiff_t>(x) * spp_;
      for (int i = 0; i < 8; ++i, px += spp_) {
        px[c] = static_cast<T>(chC[i]);
        px[1] = static_cast<T>(ch1[i]);
        px[o] = static_cast<T>(chO[i]);
      }
    }
    // Must mirror the vector loop, including the north-east choice on equal gradients, or a
    // pixel's value would depend on its column's place in the strip.
    for (; x < xe_; ++x) {
      T* px = dst + static_cast<ptrdiff_t>(x) * spp_;
      const int g = gc[x];
      px[1] = static_cast<T>(g);
      if ((x & 1) == gp) {
        px[c] = static_cast<T>(Clamp(HueTransitS<T>(gc[x - 1], g, gc[x + 1], p0[x - 1], p0[x + 1]), max_));
        px[o] = static_cast<T>(Clamp(HueTransitS<T>(gu[x], g, gd[x], p1[x], q1[x]), max_));
      } else {
        const int cv = p0[x];
        px[c] = static_cast<T>(cv);
        const int dne = Abs(p1[x + 1] - q1[x - 1]) + Abs(p2[x + 2] - cv) + Abs(cv - q2[x - 2]) + Abs(gu[x + 1] - g) +
                        Abs(g - gd[x - 1]);
        const int dnw = Abs(p1[x - 1] - q1[x + 1]) + Abs(p2[x - 2] - cv) + Abs(cv - q2[x + 2]) + Abs(gu[x - 1] - g) +
                        Abs(g - gd[x + 1]);
        const int v = dnw < dne ? HueTransitS<T>(gu[x - 1], g, gd[x + 1], p1[x - 1], q1[x + 1])
                                : HueTransitS<T>(gu[x + 1], g, gd[x - 1], p1[x + 1], q1[x - 1]);
        px[o] = static_cast<T>(Clamp(v, max_));
      }
    }
  }

  const uint8_t* site_;
  int w_, h_;
  const T* in_;
  T* out_;
  size_t pitch_;
  int spp_;
  bool upsideDown_;
  int max_;
  int xs_ = 0, xe_ = 0;
  // Slot y % 3 keeps three consecutive rows apart. The two extra columns are the neighbours on
  // either side of the strip.
  int32_t ring_[3][kStrip + 2];
};

}  // namespace

void PpgInteriorAvx2(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out, int bits,
                     int spp, bool upsideDown) {
  PpgStrips<uint8_t>(pattern, site, width, height, in, out, bits, spp, upsideDown).Run();
}
void PpgInteriorAvx2(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                     int bits, int spp, bool upsideDown) {
  PpgStrips<uint16_t>(pattern, site, width, height, in, out, bits, spp, upsideDown).Run();
}

}  // namespace demosaic_detail
}  // namespace brivo

#endif  // BRIVO_DEMOSAIC_AVX2
