// AHD demosaic (adaptive homogeneity-directed): a horizontal and a vertical
// candidate, compared in YCbCr for homogeneity, the more homogeneous one per
// pixel, then a median pass over colour differences.
//
// The steps are run as a row pipeline so that only a few rows of each
// intermediate image are alive: at step t, row t gets its greens (A), row t-1
// its red and blue (B) and YCbCr (C), row t-2 its thresholds and homogeneity
// (D, E), row t-3 the selection (F) and row t-4 the median pass (G). Each step
// reads only rows that the earlier steps have finished, so the result is that
// of running every step over the whole frame in turn.
//
// The ring one pixel outside the interior is read by B, D and E but never
// computed by them: both candidates take the border treatment's colours there.
//
// Intermediates live in 32-bit planes (one row per channel) so that the AVX2
// bodies of steps A, B+C, D+E, F and the sorting part of G can load them
// directly; the scalar code here is the reference those bodies match.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kernels/cpu.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace brivo {

using demosaic_detail::Clamp;
using demosaic_detail::OutRow;

namespace {

constexpr int kCandRows = 8;  // rows t-3..t are alive
constexpr int kYccRows = 8;   // rows t-3..t-1
constexpr int kHomRows = 4;   // rows t-4..t-2
constexpr int kSelRows = 4;   // rows t-5..t-3

constexpr double kInv255 = 0.00392156862745098;
constexpr double kYr = 65.481 * kInv255, kYg = 128.553 * kInv255, kYb = 24.966 * kInv255;
constexpr double kBr = -37.797 * kInv255, kBg = -74.203 * kInv255, kBb = 112 * kInv255;
constexpr double kRr = 112 * kInv255, kRg = -93.786 * kInv255, kRb = -18.214 * kInv255;

// The nine products coefficient x value for every 8-bit value, the same
// doubles the conversion forms.
struct YccTable {
  double y[3][256], cb[3][256], cr[3][256];
  YccTable() {
    for (int v = 0; v < 256; ++v) {
      const double d = v;
      y[0][v] = kYr * d;
      y[1][v] = kYg * d;
      y[2][v] = kYb * d;
      cb[0][v] = kBr * d;
      cb[1][v] = kBg * d;
      cb[2][v] = kBb * d;
      cr[0][v] = kRr * d;
      cr[1][v] = kRg * d;
      cr[2][v] = kRb * d;
    }
  }
};

const YccTable& Ycc8() {
  static const YccTable table;
  return table;
}

inline int ToSample(double v, int max) {
  if (v > max) return max;
  if (v < 0) return 0;
  return static_cast<int>(v);
}

inline void YCbCr(int r, int g, int b, int max, int* y, int* cb, int* cr) {
  const int k = max / 255;
  const double dr = r, dg = g, db = b;
  *y = ToSample(16.0 * k + ((kYr * dr + kYg * dg) + kYb * db), max);
  *cb = ToSample(128.0 * k + ((kBr * dr + kBg * dg) + kBb * db), max);
  *cr = ToSample(128.0 * k + ((kRr * dr + kRg * dg) + kRb * db), max);
}

inline void Sort2(int& a, int& b) {
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  a = lo;
  b = hi;
}

// Sorts seven values (a 16-comparator network).
inline void Sort7(int v[7]) {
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
}

inline void Sort3(int& a, int& b, int& c) {
  Sort2(a, b);
  Sort2(b, c);
  Sort2(a, b);
}

inline int ClampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

template <typename T>
void Border(int pattern, const uint8_t* site, const T* in, T* out, int width, int height, int bits, int spp,
            bool upsideDown) {
  if constexpr (sizeof(T) == 1) {
    DemosaicBorderByte(pattern, site, in, out, width, height, bits, spp, upsideDown);
  } else {
    DemosaicBorderUshort(pattern, site, in, out, width, height, bits, spp, upsideDown);
  }
}

// Views of the workspace block for one frame.
template <typename T>
struct AhdBuffers {
  int32_t* cand[2];  // horizontal, vertical: kCandRows rows of three planes
  int32_t* ycc[2];   // kYccRows rows of three planes (Y, Cb, Cr) of width
  int32_t* sel;      // kSelRows rows of three planes: the output, for step G
  uint8_t* hom[2];   // kHomRows rows of width, zero outside the interior
  uint8_t* zero;     // one row of zeros: homogeneity outside the interior
  uint8_t* colSum[2];
  // Median pass: the fixed neighbours of each pixel, partly sorted ahead.
  int32_t* med[12];
  size_t planeLen;  // cells per plane row
};

size_t Align64(size_t v) { return (v + 63) & ~static_cast<size_t>(63); }

constexpr int kOffsets = 22;

size_t Layout(int width, int sampleBytes, size_t offsets[kOffsets]) {
  (void)sampleBytes;  // every intermediate is kept in 32-bit cells
  const size_t mapBytes = Align64(static_cast<size_t>(width));
  const size_t planeBytes = Align64(static_cast<size_t>(width) * sizeof(int32_t));
  size_t at = 0;
  for (int i = 0; i < 2; ++i) {
    offsets[i] = at;
    at += planeBytes * 3 * kCandRows;
  }
  for (int i = 0; i < 2; ++i) {
    offsets[2 + i] = at;
    at += planeBytes * 3 * kYccRows;
  }
  for (int i = 0; i < 2; ++i) {
    offsets[4 + i] = at;
    at += mapBytes * kHomRows;
  }
  offsets[6] = at;
  at += mapBytes;
  offsets[7] = at;
  at += mapBytes;
  offsets[8] = at;
  at += mapBytes;
  const size_t medBytes = Align64(static_cast<size_t>(width) * sizeof(int32_t));
  for (int i = 0; i < 12; ++i) {
    offsets[9 + i] = at;
    at += medBytes;
  }
  offsets[21] = at;
  at += planeBytes * 3 * kSelRows;
  return at;
}

template <typename T>
AhdBuffers<T> View(AhdWorkspace* ws) {
  size_t off[kOffsets];
  Layout(ws->width, ws->sampleBytes, off);
  uint8_t* b = ws->block.get();
  AhdBuffers<T> v{};
  for (int i = 0; i < 2; ++i) {
    v.cand[i] = reinterpret_cast<int32_t*>(b + off[i]);
    v.ycc[i] = reinterpret_cast<int32_t*>(b + off[2 + i]);
    v.hom[i] = b + off[4 + i];
    v.colSum[i] = b + off[7 + i];
  }
  v.zero = b + off[6];
  for (int i = 0; i < 12; ++i) v.med[i] = reinterpret_cast<int32_t*>(b + off[9 + i]);
  v.sel = reinterpret_cast<int32_t*>(b + off[21]);
  v.planeLen = Align64(static_cast<size_t>(ws->width) * sizeof(int32_t)) / sizeof(int32_t);
  return v;
}

template <typename T>
class AhdFrame {
 public:
  AhdFrame(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits,
           int spp, bool upsideDown, int r, int b)
      : buf_(View<T>(ws)),
        site_(site + pattern * 4),
        w_(width),
        h_(height),
        in_(in),
        out_(out),
        pitch_(RowPitch(width, spp, sizeof(T))),
        spp_(spp),
        upsideDown_(upsideDown),
        max_(MaxSampleValue<T>(bits)),
        r_(r),
        b_(b),
        mapLen_(Align64(static_cast<size_t>(width))) {}

  void Run() {
    for (int t = 1; t <= h_ + 1; ++t) {
      if (t <= h_ - 2) Greens(t);
      if (t - 1 >= 2 && t - 1 <= h_ - 3) RedBlue(t - 1);
      if (t - 2 >= 2 && t - 2 <= h_ - 3) Homogeneity(t - 2);
      if (t - 3 >= 2 && t - 3 <= h_ - 3) Select(t - 3);
      if (t - 3 == 1 || t - 3 == h_ - 2) SelectBorder(t - 3);
      if (t - 4 >= 2 && t - 4 <= h_ - 3) Refine(t - 4);
    }
  }

 private:
  // Plane ch (output channel) of candidate k's row y.
  int32_t* Cand(int k, int y, int ch) const {
    return buf_.cand[k] + (static_cast<size_t>(y % kCandRows) * 3 + ch) * buf_.planeLen;
  }
  // Plane ch (0 Y, 1 Cb, 2 Cr) of candidate k's YCbCr row y.
  int32_t* Ycc(int k, int y, int ch) const {
    return buf_.ycc[k] + (static_cast<size_t>(y % kYccRows) * 3 + ch) * buf_.planeLen;
  }
  // Plane ch (output channel) of the selected and refined row y.
  int32_t* Sel(int y, int ch) const { return buf_.sel + (static_cast<size_t>(y % kSelRows) * 3 + ch) * buf_.planeLen; }
  uint8_t* Hom(int k, int y) const {
    if (y < 2 || y > h_ - 3) return buf_.zero;
    return buf_.hom[k] + static_cast<size_t>(y % kHomRows) * mapLen_;
  }
  T* Out(int y) const { return OutRow(out_, pitch_, y, h_, upsideDown_); }
  const T* Raw(int y) const { return in_ + static_cast<ptrdiff_t>(y) * w_; }
  int Chan(int x, int y) const { return site_[(y & 1) * 2 + (x & 1)]; }

  // Both candidates take the border's colour at (x, y), with its YCbCr.
  void RingCell(int x, int y) {
    const T* o = Out(y) + static_cast<ptrdiff_t>(x) * spp_;
    int yy, cb, cr;
    YCbCr(o[r_], o[1], o[b_], max_, &yy, &cb, &cr);
    for (int k = 0; k < 2; ++k) {
      for (int c = 0; c < 3; ++c) Cand(k, y, c)[x] = o[c];
      Ycc(k, y, 0)[x] = yy;
      Ycc(k, y, 1)[x] = cb;
      Ycc(k, y, 2)[x] = cr;
    }
  }

  // Step A (and the ring of row y).
  void Greens(int y) {
    if (y == 1 || y == h_ - 2) {
      for (int x = 1; x <= w_ - 2; ++x) RingCell(x, y);
      return;
    }
    RingCell(1, y);
    RingCell(w_ - 2, y);
    const ptrdiff_t w = w_;
    const T* p = Raw(y);
    int32_t* hc = Cand(0, y, 1);
    int32_t* vc = Cand(1, y, 1);
    const int gp = site_[(y & 1) * 2] == 1 ? 0 : 1;
    int x0 = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
    if (avx2_) x0 = demosaic_detail::AhdGreensRowAvx2(p, w, sizeof(T) == 2, gp == 0, max_, hc, vc, w_);
#endif
    for (int x = x0 + (((x0 & 1) == gp) ? 0 : 1); x <= w_ - 3; x += 2) {
      hc[x] = p[x];
      vc[x] = p[x];
    }
    for (int x = x0 + (((x0 & 1) != gp) ? 0 : 1); x <= w_ - 3; x += 2) {
      const T* q = p + x;
      const int hv = (q[-1] >> 1) + (q[0] >> 1) + (q[1] >> 1) - (q[-2] >> 2) - (q[2] >> 2);
      const int vv = (q[-w] >> 1) + (q[0] >> 1) + (q[w] >> 1) - (q[-2 * w] >> 2) - (q[2 * w] >> 2);
      hc[x] = Clamp(hv, max_);
      vc[x] = Clamp(vv, max_);
    }
  }

  // Steps B and C of row y.
  void RedBlue(int y) {
    const T* pu = Raw(y - 1);
    const T* p = Raw(y);
    const T* pd = Raw(y + 1);
    const int gp = site_[(y & 1) * 2] == 1 ? 0 : 1;
    const int c = site_[(y & 1) * 2 + (gp ^ 1)];  // the row's red or blue
    const int o = 2 - c;
    for (int k = 0; k < 2; ++k) {
      const int32_t* ku = Cand(k, y - 1, 1);
      const int32_t* kg = Cand(k, y, 1);
      const int32_t* kd = Cand(k, y + 1, 1);
      int32_t* kc = Cand(k, y, c);
      int32_t* ko = Cand(k, y, o);
      int32_t* qy = Ycc(k, y, 0);
      int32_t* qb = Ycc(k, y, 1);
      int32_t* qr = Ycc(k, y, 2);
      int x0 = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
      if (avx2_) {
        const demosaic_detail::AhdRedBlueRow row{{pu, p, pd},    {ku, kg, kd}, kc, ko, Cand(k, y, r_),
                                                 Cand(k, y, b_), qy,           qb, qr};
        x0 = demosaic_detail::AhdRedBlueRowAvx2(row, w_, gp == 0, sizeof(T) == 2, max_);
      }
#endif
      // Green sites: h = c along the row, v = o along the column.
      for (int x = x0 + (((x0 & 1) == gp) ? 0 : 1); x <= w_ - 3; x += 2) {
        const int g = kg[x];
        const int v = g + (pu[x] - ku[x]) / 2 + (pd[x] - kd[x]) / 2;
        const int h = g + (p[x - 1] - kg[x - 1]) / 2 + (p[x + 1] - kg[x + 1]) / 2;
        ko[x] = Clamp(v, max_);
        kc[x] = Clamp(h, max_);
      }
      for (int x = x0 + (((x0 & 1) != gp) ? 0 : 1); x <= w_ - 3; x += 2) {
        const int g = kg[x];
        const int v = g + (pu[x - 1] - ku[x - 1]) / 4 + (pu[x + 1] - ku[x + 1]) / 4 + (pd[x - 1] - kd[x - 1]) / 4 +
                      (pd[x + 1] - kd[x + 1]) / 4;
        ko[x] = Clamp(v, max_);
        kc[x] = p[x];
      }
      const int32_t* cr = Cand(k, y, r_);
      const int32_t* cb = Cand(k, y, b_);
      if constexpr (sizeof(T) == 1) {
        const YccTable& t = Ycc8();
        const double y0 = 16.0 * (max_ / 255), c0 = 128.0 * (max_ / 255);
        for (int x = x0; x <= w_ - 3; ++x) {
          const int rr = cr[x], gg = kg[x], bb = cb[x];
          qy[x] = ToSample(y0 + ((t.y[0][rr] + t.y[1][gg]) + t.y[2][bb]), max_);
          qb[x] = ToSample(c0 + ((t.cb[0][rr] + t.cb[1][gg]) + t.cb[2][bb]), max_);
          qr[x] = ToSample(c0 + ((t.cr[0][rr] + t.cr[1][gg]) + t.cr[2][bb]), max_);
        }
      } else {
        for (int x = x0; x <= w_ - 3; ++x) YCbCr(cr[x], kg[x], cb[x], max_, qy + x, qb + x, qr + x);
      }
    }
  }

  // Steps D and E of row y: thresholds, then both homogeneity counts.
  // Squared chroma distances reach 2 x 65535^2 at 16 bits, 64-bit there.
  void Homogeneity(int y) {
    using D = std::conditional_t<sizeof(T) == 1, int, int64_t>;
    const int32_t* hY[3] = {Ycc(0, y - 1, 0), Ycc(0, y, 0), Ycc(0, y + 1, 0)};
    const int32_t* hB[3] = {Ycc(0, y - 1, 1), Ycc(0, y, 1), Ycc(0, y + 1, 1)};
    const int32_t* hR[3] = {Ycc(0, y - 1, 2), Ycc(0, y, 2), Ycc(0, y + 1, 2)};
    const int32_t* vY[3] = {Ycc(1, y - 1, 0), Ycc(1, y, 0), Ycc(1, y + 1, 0)};
    const int32_t* vB[3] = {Ycc(1, y - 1, 1), Ycc(1, y, 1), Ycc(1, y + 1, 1)};
    const int32_t* vR[3] = {Ycc(1, y - 1, 2), Ycc(1, y, 2), Ycc(1, y + 1, 2)};
    uint8_t* homH = Hom(0, y);
    uint8_t* homV = Hom(1, y);
    int x = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
    if (avx2_) {
      const demosaic_detail::AhdYccRows hr{{hY[0], hY[1], hY[2]}, {hB[0], hB[1], hB[2]}, {hR[0], hR[1], hR[2]}};
      const demosaic_detail::AhdYccRows vr{{vY[0], vY[1], vY[2]}, {vB[0], vB[1], vB[2]}, {vR[0], vR[1], vR[2]}};
      // 32-bit distances hold up to 15 bits: 2 x 32767^2 < 2^31.
      x = demosaic_detail::AhdHomogeneityRowAvx2(hr, vr, w_, max_ > 32767, homH, homV);
    }
#endif
    auto absd = [](int a, int b) { return a > b ? a - b : b - a; };
    for (; x <= w_ - 3; ++x) {
      auto dist = [x](const int32_t* const* cb, const int32_t* const* cr, int ry, int dx) {
        const D u = static_cast<D>(cb[ry][x + dx]) - cb[1][x];
        const D v = static_cast<D>(cr[ry][x + dx]) - cr[1][x];
        return u * u + v * v;
      };
      const int yhl = absd(hY[1][x - 1], hY[1][x]), yhr = absd(hY[1][x + 1], hY[1][x]);
      const int yva = absd(vY[0][x], vY[1][x]), yvb = absd(vY[2][x], vY[1][x]);
      const int eL = std::min(std::max(yhl, yhr), std::max(yva, yvb));
      const D chl = dist(hB, hR, 1, -1), chr = dist(hB, hR, 1, 1);
      const D cva = dist(vB, vR, 0, 0), cvb = dist(vB, vR, 2, 0);
      const D m = std::min(std::max(chl, chr), std::max(cva, cvb));
      // Integer part of the root, exact: m stays below 2^34, where a
      // non-square's correctly rounded double root lies more than
      // 2^-18 below the next integer.
      const D eC = static_cast<D>(std::sqrt(static_cast<double>(m)));
      const D eC2 = eC * eC;
      auto near = [&](int dy, D dc) { return static_cast<int>(dy <= eL) & static_cast<int>(dc <= eC2); };
      homH[x] = static_cast<uint8_t>(1 + near(absd(hY[2][x], hY[1][x]), dist(hB, hR, 2, 0)) + near(yhr, chr) +
                                     near(yhl, chl) + near(absd(hY[0][x], hY[1][x]), dist(hB, hR, 0, 0)));
      homV[x] = static_cast<uint8_t>(1 + near(yvb, cvb) + near(absd(vY[1][x + 1], vY[1][x]), dist(vB, vR, 1, 1)) +
                                     near(absd(vY[1][x - 1], vY[1][x]), dist(vB, vR, 1, -1)) + near(yva, cva));
    }
  }

  // Step F of row y.
  void Select(int y) {
    for (int k = 0; k < 2; ++k) {
      const uint8_t* a = Hom(k, y - 1);
      const uint8_t* m = Hom(k, y);
      const uint8_t* d = Hom(k, y + 1);
      uint8_t* s = buf_.colSum[k];
      for (int x = 1; x <= w_ - 2; ++x) s[x] = static_cast<uint8_t>(a[x] + m[x] + d[x]);
    }
    const uint8_t* sh = buf_.colSum[0];
    const uint8_t* sv = buf_.colSum[1];
    const int32_t* hc[3] = {Cand(0, y, 0), Cand(0, y, 1), Cand(0, y, 2)};
    const int32_t* vc[3] = {Cand(1, y, 0), Cand(1, y, 1), Cand(1, y, 2)};
    T* o = Out(y);
    int32_t* p0 = Sel(y, 0);
    int32_t* p1 = Sel(y, 1);
    int32_t* p2 = Sel(y, 2);
    int x0 = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
    if (avx2_) {
      int32_t* const planes[3] = {p0, p1, p2};
      x0 = demosaic_detail::AhdSelectRowAvx2(sh, sv, hc, vc, planes, w_);
    }
#endif
    for (int x = x0; x <= w_ - 3; ++x) {
      const int h = sh[x - 1] + sh[x] + sh[x + 1];
      const int v = sv[x - 1] + sv[x] + sv[x + 1];
      // Only the planes: step G writes every channel of the output.
      const bool horizontal = h > v;
      p0[x] = horizontal ? hc[0][x] : vc[0][x];
      p1[x] = horizontal ? hc[1][x] : vc[1][x];
      p2[x] = horizontal ? hc[2][x] : vc[2][x];
    }
    for (int x : {1, w_ - 2}) {
      const T* px = o + static_cast<ptrdiff_t>(x) * spp_;
      p0[x] = px[0];
      p1[x] = px[1];
      p2[x] = px[2];
    }
  }

  // The planes of a border row, for step G of its neighbour.
  void SelectBorder(int y) {
    const T* o = Out(y);
    for (int c = 0; c < 3; ++c) {
      int32_t* p = Sel(y, c);
      for (int x = 1; x <= w_ - 2; ++x) p[x] = o[static_cast<ptrdiff_t>(x) * spp_ + c];
    }
  }

  // Step G of row y, in place. Of the neighbours only the left one changes
  // while the row is refined, so the other seven (three for the 4-median)
  // are sorted first for the whole row; the median with the left value v
  // inserted is then the mean of clamp(v, s2, s3) and clamp(v, s3, s4) of
  // the sorted seven s0..s6 (clamp(v, s0, s1) and clamp(v, s1, s2) of
  // three).
  void Refine(int y) {
    const int r = r_, b = b_;
    int32_t* const* m = buf_.med;
    const int32_t* ur = Sel(y - 1, r);
    const int32_t* ug = Sel(y - 1, 1);
    const int32_t* ub = Sel(y - 1, b);
    int32_t* cr = Sel(y, r);
    int32_t* cg = Sel(y, 1);
    int32_t* cb = Sel(y, b);
    const int32_t* dr = Sel(y + 1, r);
    const int32_t* dg = Sel(y + 1, 1);
    const int32_t* db = Sel(y + 1, b);
    int x = 2;
#ifdef BRIVO_DEMOSAIC_AVX2
    if (avx2_) {
      const demosaic_detail::AhdSelRows rows{{ur, cr, dr}, {ug, cg, dg}, {ub, cb, db}};
      x = demosaic_detail::AhdRefinePrepAvx2(rows, w_, m);
    }
#endif
    for (; x <= w_ - 3; ++x) {
      int vr[7] = {ur[x - 1] - ug[x - 1], ur[x] - ug[x], ur[x + 1] - ug[x + 1], cr[x + 1] - cg[x + 1],
                   dr[x - 1] - dg[x - 1], dr[x] - dg[x], dr[x + 1] - dg[x + 1]};
      int vb[7] = {ub[x - 1] - ug[x - 1], ub[x] - ug[x], ub[x + 1] - ug[x + 1], cb[x + 1] - cg[x + 1],
                   db[x - 1] - dg[x - 1], db[x] - dg[x], db[x + 1] - dg[x + 1]};
      Sort7(vr);
      Sort7(vb);
      m[0][x] = vr[2];
      m[1][x] = vr[3];
      m[2][x] = vr[4];
      m[3][x] = vb[2];
      m[4][x] = vb[3];
      m[5][x] = vb[4];
      // Above, right, below: green minus red and green minus blue.
      int g0 = ug[x] - ur[x], g1 = cg[x + 1] - cr[x + 1], g2 = dg[x] - dr[x];
      int h0 = ug[x] - ub[x], h1 = cg[x + 1] - cb[x + 1], h2 = dg[x] - db[x];
      Sort3(g0, g1, g2);
      Sort3(h0, h1, h2);
      m[6][x] = g0;
      m[7][x] = g1;
      m[8][x] = g2;
      m[9][x] = h0;
      m[10][x] = h1;
      m[11][x] = h2;
    }
    // With s0 <= s1 <= s2 the middle pair of the sorted values plus v sums
    // to s1 + clamp(v, s0, s2): one clamp per median on the serial path.
    T* cur = Out(y);
    const ptrdiff_t s = spp_;
    const int mx = max_;
    auto clip = [mx](int v) { return std::min(std::max(v, 0), mx); };
    int lr = cr[1], lg = cg[1], lb = cb[1];
    for (x = 2; x <= w_ - 3; ++x) {
      const int g = cg[x];
      const int vr = lr - lg, vb = lb - lg;
      const int rv = clip(g + (m[1][x] + ClampTo(vr, m[0][x], m[2][x])) / 2);
      const int bv = clip(g + (m[4][x] + ClampTo(vb, m[3][x], m[5][x])) / 2);
      const int mr = (m[7][x] + ClampTo(-vr, m[6][x], m[8][x])) / 2;
      const int mb = (m[10][x] + ClampTo(-vb, m[9][x], m[11][x])) / 2;
      const int gv = clip((rv + bv + mr + mb) / 2);
      T* px = cur + static_cast<ptrdiff_t>(x) * s;
      px[r] = static_cast<T>(rv);
      px[b] = static_cast<T>(bv);
      px[1] = static_cast<T>(gv);
      cr[x] = rv;
      cb[x] = bv;
      cg[x] = gv;
      lr = rv;
      lg = gv;
      lb = bv;
    }
  }

  AhdBuffers<T> buf_;
  const uint8_t* site_;
  int w_, h_;
  const T* in_;
  T* out_;
  size_t pitch_;
  int spp_;
  bool upsideDown_;
  int max_;
  int r_, b_;
  size_t mapLen_;
#ifdef BRIVO_DEMOSAIC_AVX2
  bool avx2_ = ActiveCpuPath() == CpuPath::Avx2;
#endif
};

template <typename T>
void Ahd(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const T* in, T* out, int bits,
         int spp, bool upsideDown, int r, int b) {
  if (width < 4 || height < 4) return;
  Border(pattern, site, in, out, width, height, bits, spp, upsideDown);
  if (width < 5 || height < 5) return;  // no interior
  ws->Fit(width, height, static_cast<int>(sizeof(T)));
  AhdFrame<T>(ws, pattern, site, width, height, in, out, bits, spp, upsideDown, r, b).Run();
}

}  // namespace

AhdWorkspace::AhdWorkspace() = default;
AhdWorkspace::~AhdWorkspace() = default;

void AhdWorkspace::Fit(int w, int h, int sb) {
  if (block && w == width && h == height && sb == sampleBytes) return;
  size_t off[kOffsets];
  const size_t need = Layout(w, sb, off);
  block.reset();
  block = std::make_unique<uint8_t[]>(need);  // zeroed: the maps rely on it
  bytes = need;
  width = w;
  height = h;
  sampleBytes = sb;
  ++allocations;
}

int MedianOfEven(int* v, int n) {
  std::sort(v, v + n);
  return (v[n / 2] + v[n / 2 - 1]) / 2;
}

void RgbToYCbCrByte(int r, int g, int b, int* y, int* cb, int* cr, int bits) {
  YCbCr(r, g, b, MaxSampleValue<uint8_t>(bits), y, cb, cr);
}
void RgbToYCbCrUshort(int r, int g, int b, int* y, int* cb, int* cr, int bits) {
  YCbCr(r, g, b, MaxSampleValue<uint16_t>(bits), y, cb, cr);
}

void DemosaicAhdRgbByte(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown) {
  Ahd(ws, pattern, site, width, height, in, out, bits, spp, upsideDown, 0, 2);
}
void DemosaicAhdRgbUshort(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                          uint16_t* out, int bits, int spp, bool upsideDown) {
  Ahd(ws, pattern, site, width, height, in, out, bits, spp, upsideDown, 0, 2);
}
void DemosaicAhdBgrByte(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint8_t* in,
                        uint8_t* out, int bits, int spp, bool upsideDown) {
  Ahd(ws, pattern, site, width, height, in, out, bits, spp, upsideDown, 2, 0);
}
void DemosaicAhdBgrUshort(AhdWorkspace* ws, int pattern, const uint8_t* site, int width, int height, const uint16_t* in,
                          uint16_t* out, int bits, int spp, bool upsideDown) {
  Ahd(ws, pattern, site, width, height, in, out, bits, spp, upsideDown, 2, 0);
}

}  // namespace brivo
