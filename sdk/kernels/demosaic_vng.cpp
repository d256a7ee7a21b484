// VNG demosaic: eight gradients over a 5x5 window, the directions whose
// gradient is at most min + max/2 are averaged as colour differences.
#include "kernels/cpu.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {

namespace {

template <typename T>
void Border(int pattern, const uint8_t* site, const T* in, T* out, int width, int height,
            int bits, int spp, bool upsideDown) {
    if constexpr (sizeof(T) == 1) {
        DemosaicBorderByte(pattern, site, in, out, width, height, bits, spp, upsideDown);
    } else {
        DemosaicBorderUshort(pattern, site, in, out, width, height, bits, spp, upsideDown);
    }
}

using demosaic_detail::OutRow;

inline int D(int a, int b) { return a > b ? a - b : b - a; }
inline int H(int a, int b) { return D(a, b) >> 1; }

// Own-colour, first-other and second-other sums over the used directions.
struct VngSums {
    int own;
    int o1;
    int o2;
    int n;
};

inline void Take(VngSums& s, int g, int t, int own, int o1, int o2) {
    const int use = g <= t ? -1 : 0;
    s.own += own & use;
    s.o1 += o1 & use;
    s.o2 += o2 & use;
    s.n -= use;
}

// Red or blue site: o1 is green, o2 the other of red and blue.
template <typename T>
inline VngSums VngColourSite(const T* p, ptrdiff_t w) {
    const T* r0 = p - 2 * w;
    const T* r1 = p - w;
    const T* r3 = p + w;
    const T* r4 = p + 2 * w;
    const int nw2 = r0[-2], nnw = r0[-1], n2 = r0[0], nne = r0[1], ne2 = r0[2];
    const int wnw = r1[-2], nw = r1[-1], n = r1[0], ne = r1[1], ene = r1[2];
    const int w2 = p[-2], wv = p[-1], c = p[0], e = p[1], e2 = p[2];
    const int wsw = r3[-2], sw = r3[-1], s = r3[0], se = r3[1], ese = r3[2];
    const int sw2 = r4[-2], ssw = r4[-1], s2 = r4[0], sse = r4[1], se2 = r4[2];

    const int dns = D(n, s), dew = D(e, wv);
    const int hnwsw = H(nw, sw), hnese = H(ne, se), hnenw = H(ne, nw), hsesw = H(se, sw);
    int g[8];
    g[0] = dns + D(n2, c) + hnwsw + hnese + H(nnw, wv) + H(nne, e);
    g[1] = dew + D(e2, c) + hnenw + hsesw + H(ene, n) + H(ese, s);
    g[2] = dew + D(w2, c) + hnenw + hsesw + H(wnw, n) + H(wsw, s);
    g[3] = dns + D(s2, c) + hnwsw + hnese + H(ssw, wv) + H(sse, e);
    g[4] = D(ne, sw) + D(ne2, c) + H(n, wv) + H(e, s) + H(nne, n) + H(ene, e);
    g[5] = D(se, nw) + D(se2, c) + H(e, n) + H(s, wv) + H(ese, e) + H(sse, s);
    g[6] = D(nw, se) + D(nw2, c) + H(n, e) + H(wv, s) + H(wnw, wv) + H(nnw, n);
    g[7] = D(sw, ne) + D(sw2, c) + H(s, e) + H(wv, n) + H(ssw, s) + H(wsw, wv);
    int mn = g[0], mx = g[0];
    for (int i = 1; i < 8; ++i) {
        mn = g[i] < mn ? g[i] : mn;
        mx = g[i] > mx ? g[i] : mx;
    }
    const int t = mn + (mx >> 1);
    VngSums sum{0, 0, 0, 0};
    Take(sum, g[0], t, (c + n2) >> 1, n, (nw + ne) >> 1);
    Take(sum, g[1], t, (c + e2) >> 1, e, (ne + se) >> 1);
    Take(sum, g[2], t, (c + w2) >> 1, wv, (nw + sw) >> 1);
    Take(sum, g[3], t, (c + s2) >> 1, s, (sw + se) >> 1);
    Take(sum, g[4], t, (c + ne2) >> 1, (n + nne + ene + e) >> 2, ne);
    Take(sum, g[5], t, (c + se2) >> 1, (e + ese + sse + s) >> 2, se);
    Take(sum, g[6], t, (c + nw2) >> 1, (n + nnw + wnw + wv) >> 2, nw);
    Take(sum, g[7], t, (c + sw2) >> 1, (wv + wsw + ssw + s) >> 2, sw);
    return sum;
}

// Green site: o1 is the colour of W and E, o2 that of N and S.
template <typename T>
inline VngSums VngGreenSite(const T* p, ptrdiff_t w) {
    const T* r0 = p - 2 * w;
    const T* r1 = p - w;
    const T* r3 = p + w;
    const T* r4 = p + 2 * w;
    const int nw2 = r0[-2], nnw = r0[-1], n2 = r0[0], nne = r0[1], ne2 = r0[2];
    const int wnw = r1[-2], nw = r1[-1], n = r1[0], ne = r1[1], ene = r1[2];
    const int w2 = p[-2], wv = p[-1], c = p[0], e = p[1], e2 = p[2];
    const int wsw = r3[-2], sw = r3[-1], s = r3[0], se = r3[1], ese = r3[2];
    const int sw2 = r4[-2], ssw = r4[-1], s2 = r4[0], sse = r4[1], se2 = r4[2];

    const int dns = D(n, s), dew = D(e, wv);
    const int hnwsw = H(nw, sw), hnese = H(ne, se), hnenw = H(ne, nw), hsesw = H(se, sw);
    int g[8];
    g[0] = dns + D(n2, c) + hnwsw + hnese + H(nnw, wv) + H(nne, e);
    g[1] = dew + D(e2, c) + hnenw + hsesw + H(ene, n) + H(ese, s);
    g[2] = dew + D(w2, c) + hnenw + hsesw + H(wnw, n) + H(wsw, s);
    g[3] = dns + D(s2, c) + hnwsw + hnese + H(ssw, wv) + H(sse, e);
    g[4] = D(ne, sw) + D(ne2, c) + D(nne, wv) + D(ene, s);
    g[5] = D(se, nw) + D(se2, c) + D(ese, n) + D(sse, wv);
    g[6] = D(nw, se) + D(nw2, c) + D(wnw, s) + D(nnw, e);
    g[7] = D(sw, ne) + D(sw2, c) + D(ssw, e) + D(wsw, n);
    int mn = g[0], mx = g[0];
    for (int i = 1; i < 8; ++i) {
        mn = g[i] < mn ? g[i] : mn;
        mx = g[i] > mx ? g[i] : mx;
    }
    const int t = mn + (mx >> 1);
    VngSums sum{0, 0, 0, 0};
    Take(sum, g[0], t, (c + n2) >> 1, (nnw + nne + wv + e) >> 2, n);
    Take(sum, g[1], t, (c + e2) >> 1, e, (n + ene + s + ese) >> 2);
    Take(sum, g[2], t, (c + w2) >> 1, wv, (n + wnw + s + wsw) >> 2);
    Take(sum, g[3], t, (c + s2) >> 1, (ssw + sse + wv + e) >> 2, s);
    Take(sum, g[4], t, ne, (nne + e) >> 1, (n + ene) >> 1);
    Take(sum, g[5], t, se, (sse + e) >> 1, (s + ese) >> 1);
    Take(sum, g[6], t, nw, (nnw + wv) >> 1, (n + wnw) >> 1);
    Take(sum, g[7], t, sw, (ssw + wv) >> 1, (s + wsw) >> 1);
    return sum;
}

template <typename T>
inline void VngStore(T* px, int c, const VngSums& s, int chOwn, int ch1, int ch2, int max) {
    px[chOwn] = static_cast<T>(c);
    px[ch1] = static_cast<T>(demosaic_detail::Clamp(c + (s.o1 - s.own) / s.n, max));
    px[ch2] = static_cast<T>(demosaic_detail::Clamp(c + (s.o2 - s.own) / s.n, max));
}

template <typename T>
void VngInterior(int pattern, const uint8_t* site, int width, int height, const T* in, T* out,
                 int bits, int spp, bool upsideDown) {
    const int max = MaxSampleValue<T>(bits);
    const size_t pitch = RowPitch(width, spp, sizeof(T));
    const ptrdiff_t w = width;
#ifdef BRIVO_DEMOSAIC_AVX2
    const bool avx2 = ActiveCpuPath() == CpuPath::Avx2;
#endif
    for (int y = 2; y <= height - 3; ++y) {
        const uint8_t* rowSite = site + pattern * 4 + (y & 1) * 2;
        // In a Bayer row one column parity is green, the other one colour c;
        // the green sites of the row have c as their W/E colour.
        const int greenParity = rowSite[0] == 1 ? 0 : 1;
        const int c = rowSite[greenParity ^ 1];
        const int o = 2 - c;
        const T* src = in + static_cast<ptrdiff_t>(y) * w;
        T* dst = OutRow(out, pitch, y, height, upsideDown);
        int x = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
        if (avx2) x = demosaic_detail::VngRowAvx2(src, w, dst, spp, width, greenParity, c, max);
#endif
        for (; x <= width - 3; ++x) {
            const T* p = src + x;
            T* px = dst + static_cast<ptrdiff_t>(x) * spp;
            if ((x & 1) == greenParity) {
                VngStore(px, p[0], VngGreenSite(p, w), 1, c, o, max);
            } else {
                VngStore(px, p[0], VngColourSite(p, w), c, 1, o, max);
            }
        }
    }
}

template <typename T>
void Vng(int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits,
         int spp, bool upsideDown) {
    if (width < 4 || height < 4) return;
    Border(pattern, site, in, out, width, height, bits, spp, upsideDown);
    VngInterior(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace

void DemosaicVngRgbByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown) {
    Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicVngRgbUshort(int pattern, const uint8_t* site, int width, int height,
                          const uint16_t* in, uint16_t* out, int bits, int spp, bool upsideDown) {
    Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicVngBgrByte(int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown) {
    Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}
void DemosaicVngBgrUshort(int pattern, const uint8_t* site, int width, int height,
                          const uint16_t* in, uint16_t* out, int bits, int spp, bool upsideDown) {
    Vng(pattern, site, width, height, in, out, bits, spp, upsideDown);
}

}  // namespace brivo
