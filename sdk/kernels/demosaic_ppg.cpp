// PPG demosaic (patterned pixel grouping): green along the smoothest of four
// directions, then red and blue by hue transit along the rows and columns and
// along the smoother diagonal.
#include <cstdint>

#include "kernels/cpu.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {

using demosaic_detail::Clamp;
using demosaic_detail::OutRow;

namespace {

inline int Abs(int v) { return v < 0 ? -v : v; }

// With 8-bit samples the product fits 32 bits; 16-bit samples need 64.
template <typename T>
inline int HueTransitT(int l1, int l2, int l3, int v1, int v3) {
  // Strict monotonic green keeps l3 - l1 nonzero, so the division below is safe from zero. The
  // colour then moves in proportion to green: l = 10, 20, 40 with v1 = 50 and v3 = 80 gives 50 +
  // 10 * 30 / 30 = 60.
  if ((l1 < l2 && l2 < l3) || (l1 > l2 && l2 > l3)) {
    if constexpr (sizeof(T) == 1) {
      return v1 + ((l2 - l1) * (v3 - v1)) / (l3 - l1);
    } else {
      return v1 + static_cast<int>((static_cast<int64_t>(l2 - l1) * (v3 - v1)) / (l3 - l1));
    }
  }
  // A green peak, dip or flat pair lands here: the mean of v1 and v3 plus half of green's offset
  // from its own mean. With l = 10, 30, 10 and v = 50, 80 that is 10 + 65 = 75.
  return (2 * l2 - l1 - l3) / 4 + (v1 + v3) / 2;
}

template <typename T>
void Border(int pattern, const uint8_t* site, const T* in, T* out, int width, int height, int bits, int spp,
            bool upsideDown) {
  if constexpr (sizeof(T) == 1) {
    DemosaicBorderByte(pattern, site, in, out, width, height, bits, spp, upsideDown);
  } else {
    DemosaicBorderUshort(pattern, site, in, out, width, height, bits, spp, upsideDown);
  }
}

// Pass 1 on one row: green at the red and blue sites, own colour copied.
template <typename T>
void GreenRow(const T* src, ptrdiff_t w, T* dst, int spp, int width, int first, int c, int max) {
  // Column x + 2 is read, so the last site is width - 3. The step of 2 stays on the one colour c.
  for (int x = first; x <= width - 3; x += 2) {
    const T* p = src + x;
    const int cv = p[0];
    const int n1 = p[-w], s1 = p[w], w1 = p[-1], e1 = p[1];
    const int n2 = p[-2 * w], s2 = p[2 * w], w2 = p[-2], e2 = p[2];
    const int dv = Abs(n1 - s1), dh = Abs(w1 - e1);
    const int gn = dv + 2 * Abs(n2 - cv);
    const int ge = dh + 2 * Abs(e2 - cv);
    const int gw = dh + 2 * Abs(w2 - cv);
    const int gs = dv + 2 * Abs(s2 - cv);
    int best = gn;
    // Weighted green plus a quarter of the centre's difference from the same colour two sites
    // away: n1 = 100, s1 = 80, cv = 60, n2 = 40 gives 400 / 4 = 100. The comparisons are strict,
    // so ties keep the earlier direction in the order north, east, west, south.
    int g = (3 * n1 + cv + s1 - n2) / 4;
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
    T* px = dst + static_cast<ptrdiff_t>(x) * spp;
    // The estimate can leave the sample range: n2 = 255 with the other inputs 0 gives -63.
    px[1] = static_cast<T>(Clamp(g, max));
    px[c] = static_cast<T>(cv);
  }
}

template <typename T>
void Ppg(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits, int spp,
         bool upsideDown) {
  // Images this small return with out unwritten.
  if (width < 4 || height < 4) return;
  // Must come before the sweep: at x = 2 or y = 2, passes 2 and 3 read the outer two columns and
  // rows of out, which the sweep does not write.
  Border(pattern, site, in, out, width, height, bits, spp, upsideDown);
#ifdef BRIVO_DEMOSAIC_AVX2
  if (ActiveCpuPath() == CpuPath::Avx2) {
    demosaic_detail::PpgInteriorAvx2(pattern, site, width, height, in, out, bits, spp, upsideDown);
    return;
  }
#endif
  const int max = MaxSampleValue<T>(bits);
  const size_t pitch = RowPitch(width, spp, sizeof(T));
  const ptrdiff_t w = width;
  const ptrdiff_t s = spp;
  auto row = [&](int y) { return OutRow(out, pitch, y, height, upsideDown); };

  // Passes 2 and 3 of a row read pass 1 only (two rows up and down), so
  // they run two rows behind pass 1 and the frame is swept once.
  for (int t = 2; t <= height - 1; ++t) {
    if (t <= height - 3) {
      // Each pattern has four colour codes, two per row parity. For a row {0, 1}, gp = 1: green
      // sits at odd columns, and colour 0 at even ones.
      const uint8_t* rs = site + pattern * 4 + (t & 1) * 2;
      const int gp = rs[0] == 1 ? 0 : 1;
      T* dst = row(t);
      const T* src = in + static_cast<ptrdiff_t>(t) * w;
      for (int x = 2 + gp; x <= width - 3; x += 2) {
        dst[static_cast<ptrdiff_t>(x) * s + 1] = src[x];
      }
      GreenRow(src, w, dst, spp, width, 2 + (gp ^ 1), rs[gp ^ 1], max);
    }
    const int y = t - 2;
    if (y < 2) continue;
    const uint8_t* rs = site + pattern * 4 + (y & 1) * 2;
    const int gp = rs[0] == 1 ? 0 : 1;
    const int c = rs[gp ^ 1];  // colour of the row's red or blue sites
    // Codes 0 and 2 swap, giving the colour this row lacks.
    const int o = 2 - c;
    const T* up2 = row(y - 2);
    const T* up1 = row(y - 1);
    T* cur = row(y);
    const T* dn1 = row(y + 1);
    const T* dn2 = row(y + 2);
    // Pass 2 at the green sites: h = c (the row's other colour), v = o.
    for (int x = 2 + gp; x <= width - 3; x += 2) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(x) * s;
      T* px = cur + i;
      const int g = px[1];
      const T* l = px - s;
      const T* r = px + s;
      // Left and right neighbours hold measured c, and those above and below hold measured o.
      // Passes 2 and 3 fill only missing channels, so finished rows still serve as input.
      px[c] = static_cast<T>(Clamp(HueTransitT<T>(l[1], g, r[1], l[c], r[c]), max));
      const T* u = up1 + i;
      const T* d = dn1 + i;
      px[o] = static_cast<T>(Clamp(HueTransitT<T>(u[1], g, d[1], u[o], d[o]), max));
    }
    // Pass 3 at the red and blue sites: the other colour along the
    // smoother diagonal.
    for (int x = 2 + (gp ^ 1); x <= width - 3; x += 2) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(x) * s;
      T* px = cur + i;
      const int g = px[1];
      const int cv = px[c];
      const T* ne = up1 + i + s;
      const T* nw = up1 + i - s;
      const T* se = dn1 + i + s;
      const T* sw = dn1 + i - s;
      // Each diagonal's cost sums the steps in o between its ends, in c two sites out, and in
      // green through the centre. All of these come from pass 1 or the border.
      const int dne = Abs(ne[o] - sw[o]) + Abs(up2[i + 2 * s + c] - cv) + Abs(cv - dn2[i - 2 * s + c]) +
                      Abs(ne[1] - g) + Abs(g - sw[1]);
      const int dnw = Abs(nw[o] - se[o]) + Abs(up2[i - 2 * s + c] - cv) + Abs(cv - dn2[i + 2 * s + c]) +
                      Abs(nw[1] - g) + Abs(g - se[1]);
      int v;
      // On a tie the northeast to southwest diagonal is used.
      if (dnw < dne) {
        v = HueTransitT<T>(nw[1], g, se[1], nw[o], se[o]);
      } else {
        v = HueTransitT<T>(ne[1], g, sw[1], ne[o], sw[o]);
      }
      px[o] = static_cast<T>(Clamp(v, max));
    }
  }
}

}  // namespace

// The 16-bit instantiation is used so the product is formed in 64 bits.
int HueTransit(int l1, int l2, int l3, int v1, int v3) { return HueTransitT<uint16_t>(l1, l2, l3, v1, v3); }

void DemosaicPpgRgbByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown) {
  Ppg(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicPpgRgbUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown) {
  Ppg(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
// The body matches the Rgb variant: channel order comes entirely from the codes in site, which
// index the output samples directly.
void DemosaicPpgBgrByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out,
                        int bits, int spp, bool upsideDown) {
  Ppg(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicPpgBgrUshort(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                          int bits, int spp, bool upsideDown) {
  Ppg(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace brivo
