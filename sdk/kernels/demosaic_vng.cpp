// VNG demosaic: eight gradients over a 5x5 window, the directions whose
// gradient is at most min + max/2 are averaged as colour differences.
#include "kernels/cpu.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {

namespace {

// Forwards to the border routine for the sample width. The choice uses if constexpr because the
// branch not taken is discarded at instantiation, so a uint8_t pointer is not checked against the
// 16-bit overload or the other way round.
template <typename T>
void Border(int pattern, const uint8_t* site, const T* in, T* out, int width, int height, int bits, int spp,
            bool upsideDown) {
  if constexpr (sizeof(T) == 1) {
    DemosaicBorderByte(pattern, site, in, out, width, height, bits, spp, upsideDown);
  } else {
    DemosaicBorderUshort(pattern, site, in, out, width, height, bits, spp, upsideDown);
  }
}

using demosaic_detail::OutRow;

// The operands are already int, so subtracting the smaller from the larger gives the absolute
// difference without unsigned wraparound.
inline int D(int a, int b) { return a > b ? a - b : b - a; }
inline int H(int a, int b) { return D(a, b) >> 1; }

// Own-colour, first-other and second-other sums over the used directions.
struct VngSums {
  // The meaning of o1 and o2 depends on the site kind, so a VngSums must go to VngStore with the
  // channel order that matches the function that filled it.
  int own;
  int o1;
  int o2;
  int n;
};

// Adds one direction without a branch. When g <= t the mask is -1, all bits set, so the ANDs keep
// the three estimates and subtracting -1 raises n by one; otherwise the mask is 0 and nothing
// changes. With t = 14, a gradient of 14 counts and 15 does not.
inline void Take(VngSums& s, int g, int t, int own, int o1, int o2) {
  const int use = g <= t ? -1 : 0;
  s.own += own & use;
  s.o1 += o1 & use;
  s.o2 += o2 & use;
  s.n -= use;
}

// The 5 by 5 window around a pixel, row by row from the top-left.
struct VngWindow {
  int nw2, nnw, n2, nne, ne2, wnw, nw, n, ne, ene, w2, wv, c, e, e2, wsw, sw, s, se, ese, sw2, ssw, s2, sse, se2;
};

// w is the row stride in samples, not bytes. The pixel needs two neighbours on every side, which
// the loop bounds in VngInterior ensure. The initialiser order must match the member order of
// VngWindow, and the structured bindings below depend on that order too.
template <typename T>
inline VngWindow LoadWindow(const T* p, ptrdiff_t w) {
  const T* r0 = p - 2 * w;
  const T* r1 = p - w;
  const T* r3 = p + w;
  const T* r4 = p + 2 * w;
  return {r0[-2], r0[-1], r0[0],  r0[1],  r0[2], r1[-2], r1[-1], r1[0],  r1[1],  r1[2], p[-2], p[-1], p[0],
          p[1],   p[2],   r3[-2], r3[-1], r3[0], r3[1],  r3[2],  r4[-2], r4[-1], r4[0], r4[1], r4[2]};
}

// The gradients north, east, west and south: the same at every site.
inline void AxisGradients(const VngWindow& v, int g[8]) {
  // Every difference pairs two samples an even number of columns and rows apart, so both have the
  // same colour whatever the site. That is why green and colour sites can share these four. The
  // first two terms have full weight, the four H terms half.
  const int dns = D(v.n, v.s), dew = D(v.e, v.wv);
  const int hnwsw = H(v.nw, v.sw), hnese = H(v.ne, v.se), hnenw = H(v.ne, v.nw), hsesw = H(v.se, v.sw);
  g[0] = dns + D(v.n2, v.c) + hnwsw + hnese + H(v.nnw, v.wv) + H(v.nne, v.e);
  g[1] = dew + D(v.e2, v.c) + hnenw + hsesw + H(v.ene, v.n) + H(v.ese, v.s);
  g[2] = dew + D(v.w2, v.c) + hnenw + hsesw + H(v.wnw, v.n) + H(v.wsw, v.s);
  g[3] = dns + D(v.s2, v.c) + hnwsw + hnese + H(v.ssw, v.wv) + H(v.sse, v.e);
}

// Directions with a gradient at or below minimum + maximum / 2 are used.
inline int Threshold(const int g[8]) {
  // A minimum of 4 and a maximum of 20 give 4 + 10 = 14. Gradients are sums of absolute
  // differences and so not negative, hence the result is at least the minimum and one or more
  // directions pass. VngStore relies on this for its division by n. In a flat area all gradients
  // and the threshold are 0 and all eight pass.
  int mn = g[0], mx = g[0];
  for (int i = 1; i < 8; ++i) {
    mn = g[i] < mn ? g[i] : mn;
    mx = g[i] > mx ? g[i] : mx;
  }
  return mn + (mx >> 1);
}

// Red or blue site: o1 is green, o2 the other of red and blue.
template <typename T>
inline VngSums VngColourSite(const T* p, ptrdiff_t w) {
  const VngWindow v = LoadWindow(p, w);
  const auto [nw2, nnw, n2, nne, ne2, wnw, nw, n, ne, ene, w2, wv, c, e, e2, wsw, sw, s, se, ese, sw2, ssw, s2, sse,
              se2] = v;
  int g[8];
  AxisGradients(v, g);
  // Diagonal order is NE, SE, NW, SW, and the Take calls below must use the same indices. The H
  // terms compare green pairs running parallel to the diagonal.
  g[4] = D(ne, sw) + D(ne2, c) + H(n, wv) + H(e, s) + H(nne, n) + H(ene, e);
  g[5] = D(se, nw) + D(se2, c) + H(e, n) + H(s, wv) + H(ese, e) + H(sse, s);
  g[6] = D(nw, se) + D(nw2, c) + H(n, e) + H(wv, s) + H(wnw, wv) + H(nnw, n);
  g[7] = D(sw, ne) + D(sw2, c) + H(s, e) + H(wv, n) + H(ssw, s) + H(wsw, wv);
  const int t = Threshold(g);
  VngSums sum{0, 0, 0, 0};
  // The three estimates of a direction belong to the same neighbouring position. For north that is
  // n: own is the mean of c and n2, green is n itself, and the other colour is the mean of nw and
  // ne. Their differences are therefore colour differences at one point.
  Take(sum, g[0], t, (c + n2) >> 1, n, (nw + ne) >> 1);
  Take(sum, g[1], t, (c + e2) >> 1, e, (ne + se) >> 1);
  Take(sum, g[2], t, (c + w2) >> 1, wv, (nw + sw) >> 1);
  Take(sum, g[3], t, (c + s2) >> 1, s, (sw + se) >> 1);
  // For a diagonal the common position is the diagonal neighbour: the four greens around ne are
  // averaged and ne itself supplies the other colour.
  Take(sum, g[4], t, (c + ne2) >> 1, (n + nne + ene + e) >> 2, ne);
  Take(sum, g[5], t, (c + se2) >> 1, (e + ese + sse + s) >> 2, se);
  Take(sum, g[6], t, (c + nw2) >> 1, (n + nnw + wnw + wv) >> 2, nw);
  Take(sum, g[7], t, (c + sw2) >> 1, (wv + wsw + ssw + s) >> 2, sw);
  return sum;
}

// Green site: o1 is the colour of W and E, o2 that of N and S.
template <typename T>
inline VngSums VngGreenSite(const T* p, ptrdiff_t w) {
  const VngWindow v = LoadWindow(p, w);
  const auto [nw2, nnw, n2, nne, ne2, wnw, nw, n, ne, ene, w2, wv, c, e, e2, wsw, sw, s, se, ese, sw2, ssw, s2, sse,
              se2] = v;
  int g[8];
  AxisGradients(v, g);
  // At a green site the diagonal gradients use four full differences instead of the halved pairs,
  // because n and wv have different colours here and cannot be compared.
  g[4] = D(ne, sw) + D(ne2, c) + D(nne, wv) + D(ene, s);
  g[5] = D(se, nw) + D(se2, c) + D(ese, n) + D(sse, wv);
  g[6] = D(nw, se) + D(nw2, c) + D(wnw, s) + D(nnw, e);
  g[7] = D(sw, ne) + D(sw2, c) + D(ssw, e) + D(wsw, n);
  const int t = Threshold(g);
  VngSums sum{0, 0, 0, 0};
  Take(sum, g[0], t, (c + n2) >> 1, (nnw + nne + wv + e) >> 2, n);
  Take(sum, g[1], t, (c + e2) >> 1, e, (n + ene + s + ese) >> 2);
  Take(sum, g[2], t, (c + w2) >> 1, wv, (n + wnw + s + wsw) >> 2);
  Take(sum, g[3], t, (c + s2) >> 1, (ssw + sse + wv + e) >> 2, s);
  // The diagonal neighbour is green as well, so it is the own-colour estimate as it stands,
  // without averaging with c.
  Take(sum, g[4], t, ne, (nne + e) >> 1, (n + ene) >> 1);
  Take(sum, g[5], t, se, (sse + e) >> 1, (s + ese) >> 1);
  Take(sum, g[6], t, nw, (nnw + wv) >> 1, (n + wnw) >> 1);
  Take(sum, g[7], t, sw, (ssw + wv) >> 1, (s + wsw) >> 1);
  return sum;
}

// Keeps the measured sample and adds the mean colour difference to it for the other two channels.
// With c = 100, own = 300, o1 = 350 and n = 3 the difference is 50 / 3 = 16 and the result 116;
// with o1 = 250 truncation toward zero gives -16 and 84. A fourth sample of the pixel is not
// written.
template <typename T>
inline void VngStore(T* px, int c, const VngSums& s, int chOwn, int ch1, int ch2, int max) {
  px[chOwn] = static_cast<T>(c);
  px[ch1] = static_cast<T>(demosaic_detail::Clamp(c + (s.o1 - s.own) / s.n, max));
  px[ch2] = static_cast<T>(demosaic_detail::Clamp(c + (s.o2 - s.own) / s.n, max));
}

template <typename T>
void VngInterior(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits, int spp,
                 bool upsideDown) {
  const int max = MaxSampleValue<T>(bits);
  const size_t pitch = RowPitch(width, spp, sizeof(T));
  const ptrdiff_t w = width;
#ifdef BRIVO_DEMOSAIC_AVX2
  const bool avx2 = ActiveCpuPath() == CpuPath::Avx2;
#endif
  for (int y = 2; y <= height - 3; ++y) {
    // Each pattern has four entries in site, two per row parity, and the value 1 marks green. The
    // entries also serve as channel indices into the output pixel.
    const uint8_t* rowSite = site + pattern * 4 + (y & 1) * 2;
    // In a Bayer row one column parity is green, the other one colour c;
    // the green sites of the row have c as their W/E colour.
    const int greenParity = rowSite[0] == 1 ? 0 : 1;
    const int c = rowSite[greenParity ^ 1];
    // Red and blue have the indices 0 and 2, so 2 - c gives the other one.
    const int o = 2 - c;
    const T* src = in + static_cast<ptrdiff_t>(y) * w;
    T* dst = OutRow(out, pitch, y, height, upsideDown);
    int x = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
    // The vector routine returns the first column it has not done, and the scalar loop carries on
    // from there to the end of the row.
    if (avx2) x = demosaic_detail::VngRowAvx2(src, w, dst, spp, width, greenParity, c, max);
#endif
    for (; x <= width - 3; ++x) {
      const T* p = src + x;
      T* px = dst + static_cast<ptrdiff_t>(x) * spp;
      // In green sites o1 is the W/E colour, which is c in this row; in colour sites o1 is green.
      // The channel arguments are ordered to match.
      if ((x & 1) == greenParity) {
        VngStore(px, p[0], VngGreenSite(p, w), 1, c, o, max);
      } else {
        VngStore(px, p[0], VngColourSite(p, w), c, 1, o, max);
      }
    }
  }
}

template <typename T>
void Vng(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits, int spp,
         bool upsideDown) {
  // Smaller images leave the output untouched. At a width or height of exactly 4 the interior
  // loops have nothing to do, so an interior pixel needs at least 5 by 5.
  if (width < 4 || height < 4) return;
  Border(pattern, site, in, out, width, height, bits, spp, upsideDown);
  VngInterior(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace

void DemosaicVngRgbByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown) {
  Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicVngRgbUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown) {
  Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
// The body equals the RGB variant: a colour goes to the channel named by its value in site, so the
// channel order is set by the table the caller passes.
void DemosaicVngBgrByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown) {
  Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicVngBgrUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown) {
  Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace brivo
