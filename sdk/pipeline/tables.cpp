#include "pipeline/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#elif defined(_WIN32)
#include <malloc.h>
#endif

#include "base/log.h"
#include "kernels/balance.h"
#include "kernels/tone.h"
#include "kernels/vignet.h"
#include "pipeline/chain.h"

namespace brivo {

namespace {

int32_t ToPixel(int32_t fraction, int32_t size) {
  if (size <= 0) return 0;
  // A negative fraction is the near edge.
  const uint64_t f = fraction < 0 ? 0 : static_cast<uint64_t>(fraction);
  uint64_t v = (static_cast<uint64_t>(size) * f + 5000000u) / 10000000u;
  if (v > 0xFFFFFFFFu) v = 0;
  const int64_t last = static_cast<int64_t>(size) - 1;
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(v), last));
}

int32_t ToFraction(int32_t pixel, int32_t size) {
  if (size <= 0) return 0;
  const uint64_t p = pixel < 0 ? 0 : static_cast<uint64_t>(pixel);
  uint64_t v = (p * 10000000u + static_cast<uint64_t>(size) / 2) / static_cast<uint64_t>(size);
  if (v > 0xFFFFFFFFu) v = 0;
  return static_cast<int32_t>(std::min<uint64_t>(v, 0x7FFFFFFF));
}

// Bits of the pipeline's samples, within what its sample type holds.
template <typename T>
int SampleBits(const PipeLine<T>& pl) {
  return std::clamp(pl.sampleBits, 1, static_cast<int>(sizeof(T) * 8));
}

template <typename T>
uint32_t MaxValue(const PipeLine<T>& pl) {
  return (1u << SampleBits(pl)) - 1u;
}

// Entries above the largest sample value map to it, so a sample out of range
// never indexes past what the builders computed.
template <typename T>
void FillAbove(std::vector<T>& t, uint32_t maxv) {
  for (size_t i = static_cast<size_t>(maxv) + 1; i < t.size(); ++i) t[i] = static_cast<T>(maxv);
}

}  // namespace

void FractionToRect(const PipeLineBase* pl, PLRect* out, const PLRect& fraction) {
  PLRect r;
  r.left = ToPixel(fraction.left, pl->procWidth);
  r.right = ToPixel(fraction.right, pl->procWidth);
  r.top = ToPixel(fraction.top, pl->procHeight);
  r.bottom = ToPixel(fraction.bottom, pl->procHeight);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  *out = r;
}

void RectToFraction(PLRect* out, const PipeLineBase* pl, const PLRect& pixels) {
  out->left = ToFraction(pixels.left, pl->procWidth);
  out->right = ToFraction(pixels.right, pl->procWidth);
  out->top = ToFraction(pixels.top, pl->procHeight);
  out->bottom = ToFraction(pixels.bottom, pl->procHeight);
}

void PL_UpdateColor(PipeLineBase* pl, bool gainsFromSettings) {
  if (!pl) return;
  bool vignet;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    const PipeLineSettings& s = pl->settings;
    FractionToRect(pl, &pl->aeRect, s.aeRect);
    FractionToRect(pl, &pl->awbRect, s.awbRect);
    FractionToRect(pl, &pl->abbRect, s.abbRect);
    if (pl->tempTintMode) {
      TempTintToWhiteBalanceGain(static_cast<int32_t>(s.wbFirst), static_cast<int32_t>(s.wbSecond), pl->gain);
    } else if (gainsFromSettings) {
      // An applied record (a preset, say) carries RGB gains in its two words.
      pl->gain[0] = static_cast<int32_t>(s.wbFirst & 0xFFFF);
      pl->gain[1] = static_cast<int32_t>(s.wbFirst >> 16);
      pl->gain[2] = static_cast<int32_t>(std::min<uint32_t>(s.wbSecond, 0xFFFF));
    }
    // RGB-gain mode keeps its gains in 1..255 (128 neutral); temperature/tint
    // gains are 1/256 units above 255 and keep their ratios.
    if (!pl->tempTintMode)
      for (int32_t& g : pl->gain) g = std::clamp(g, 1, 255);
    vignet = s.vignetEnable != 0;
  }
  pl->CalcLevelRangeLut();
  pl->CalcWhiteBalanceLut();
  pl->CalcHsbMatrix();
  pl->UpdateToneCurveLut();
  if (vignet) pl->CalcVignetTable();
}

// ---------------------------------------------------------------------------
// Level range.

template <typename T>
void PL_CalcLevelRangeLut(PipeLine<T>& pl) {
  uint8_t low[4];
  uint8_t high[4];
  bool bgr;
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(pl.settings.levelLow, pl.settings.levelLow + 4, low);
    std::copy(pl.settings.levelHigh, pl.settings.levelHigh + 4, high);
    bgr = pl.bgr;
  }
  const uint32_t maxv = MaxValue(pl);
  const int shift = SampleBits(pl) - 8;
  // Grey is the fourth setting; the colours follow in output byte order.
  const int source[4] = {3, bgr ? 2 : 0, 1, bgr ? 0 : 2};
  std::vector<T> next[4];
  for (int t = 0; t < 4; ++t) {
    int64_t l = low[source[t]];
    int64_t h = high[source[t]];
    // A record applied as it stands may hold low >= high; such a channel is
    // the full range, as the setter would have stored it.
    if (l >= h) {
      l = 0;
      h = 255;
    }
    const int64_t offset = shift >= 0 ? (l << shift) : (l >> -shift);
    std::vector<T>& lut = next[t];
    lut.resize(PipeLine<T>::kTableSize);
    // Exact integer form of trunc(max(0, x - offset) * 255 / (h - l)).
    for (uint32_t x = 0; x <= maxv; ++x) {
      const int64_t d = std::max<int64_t>(0, static_cast<int64_t>(x) - offset);
      lut[x] = static_cast<T>(std::min<int64_t>(maxv, d * 255 / (h - l)));
    }
    FillAbove(lut, maxv);
  }
  std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
  for (int t = 0; t < 4; ++t) pl.levelLut[t].swap(next[t]);
}

void PL_SetLevelRange(PipeLineBase* pl, const uint8_t low[4], const uint8_t high[4]) {
  if (!pl) return;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    for (int c = 0; c < 4; ++c) {
      const bool ordered = low[c] < high[c];
      pl->settings.levelLow[c] = ordered ? low[c] : 0;
      pl->settings.levelHigh[c] = ordered ? high[c] : 255;
    }
  }
  if (!pl->hasHwLevelRange) pl->CalcLevelRangeLut();
}

// ---------------------------------------------------------------------------
// White balance.

template <typename T>
void PL_CalcWhiteBalanceLut(PipeLine<T>& pl) {
  int64_t k[3];
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    for (int c = 0; c < 3; ++c) k[c] = static_cast<int64_t>(pl.gain[c]) * pl.initGain[c];
  }
  const bool isp = pl.hasIsp && pl.cb.ispSetWB;
  if (k[0] == k[1] && k[1] == k[2]) {
    {
      std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      pl.rawWhiteBalance = false;
    }
    if (isp) {
      const int32_t unity[3] = {256, 256, 256};
      pl.cb.ispSetWB(unity, pl.cb.ctx);
    }
    return;
  }
  const uint32_t maxv = MaxValue(pl);
  const int64_t m = std::min({k[0], k[1], k[2]});
  std::vector<T> next[3];
  WhiteBalanceForm forms[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<T>& lut = next[c];
    lut.resize(PipeLine<T>::kTableSize);
    if (m > 0) {
      const long double ratio = static_cast<long double>(k[c]) / static_cast<long double>(m);
      for (uint32_t i = 0; i <= maxv; ++i) {
        const long double v = ratio * static_cast<long double>(i);
        lut[i] = static_cast<T>(v >= maxv ? maxv : static_cast<uint32_t>(v));
      }
      FillAbove(lut, maxv);
      forms[c] = WhiteBalanceFormOf(lut.data(), static_cast<uint64_t>(k[c]), static_cast<uint64_t>(m));
    } else {
      for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<T>(i);
    }
  }
  {
    std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
    for (int c = 0; c < 3; ++c) {
      pl.wbLut[c].swap(next[c]);
      pl.wbForm[c] = forms[c];
    }
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    pl.rawWhiteBalance = true;
  }
  if (isp) {
    int32_t device[3] = {256, 256, 256};
    if (m > 0) {
      int64_t d[3];
      for (int c = 0; c < 3; ++c) d[c] = k[c] * 256 / m;
      if (d[0] <= 65535 && d[1] <= 65535 && d[2] <= 65535)
        for (int c = 0; c < 3; ++c) device[c] = static_cast<int32_t>(d[c]);
    }
    pl.cb.ispSetWB(device, pl.cb.ctx);
  }
}

// ---------------------------------------------------------------------------
// Colour matrix.

void HsbMatrix(int32_t hue, int32_t saturation, double m[9]) {
  const double theta = hue * std::numbers::pi / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double S = saturation / 128.0;
  const double sc = S * c;
  const double ss = S * s;
  m[0] = 0.299 + 0.701 * sc + 0.16774 * ss;
  m[1] = 0.587 - 0.587 * sc + 0.329309 * ss;
  m[2] = 0.114 - 0.114 * sc - 0.497049 * ss;
  m[3] = 0.299 - 0.299 * sc - 0.328113 * ss;
  m[4] = 0.587 + 0.413 * sc + 0.035467 * ss;
  m[5] = 0.114 - 0.114 * sc + 0.292646 * ss;
  m[6] = 0.299 - 0.299 * sc + 1.249547 * ss;
  m[7] = 0.587 - 0.587 * sc - 1.046339 * ss;
  m[8] = 0.114 + 0.886 * sc - 0.203207 * ss;
}

template <typename T>
void PL_CalcHsbMatrix(PipeLine<T>& pl) {
  int32_t hue;
  int32_t saturation;
  double colour[9];
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    hue = pl.settings.hue;
    saturation = pl.settings.saturation;
    std::copy(pl.colorMatrix, pl.colorMatrix + 9, colour);
  }
  double hsb[9];
  HsbMatrix(hue, saturation, hsb);
  int32_t combined[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += hsb[3 * i + k] * colour[3 * k + j];
      const double f = std::trunc(v * 16384.0);
      // A matrix beyond 32-bit fixed point cannot come from the clamped
      // settings; keep the value in range rather than wrap.
      combined[3 * i + j] = static_cast<int32_t>(std::clamp(f, -2147483648.0, 2147483647.0));
    }
  }
  // The nine product tables (entry v = v * element), one after the other.
  const uint32_t maxv = MaxValue(pl);
  const size_t n = static_cast<size_t>(maxv) + 1;
  std::vector<ColorCoef<T>> coef(9 * n);
  for (size_t i = 0; i < 9; ++i) BuildColorCoefTable(combined[i], static_cast<int>(maxv), coef.data() + i * n);
  {
    // Matrices and tables change together between frames; the chain finds
    // the tables current for the matrix and does not rebuild them.
    std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
    {
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      std::copy(hsb, hsb + 9, pl.hsbMatrix);
      std::copy(combined, combined + 9, pl.combinedMatrix);
    }
    if (pl.chain) {
      ChainState<T>& st = *pl.chain;
      st.coef.swap(coef);
      std::copy(combined, combined + 9, st.coefKey.begin());
      st.coefBits = pl.sampleBits;
    }
  }
  if (pl.hasIsp && pl.cb.ispSetMatrix) {
    double device[9];
    for (int i = 0; i < 9; ++i) device[i] = combined[i] / 16384.0;
    pl.cb.ispSetMatrix(device, pl.cb.ctx);
  }
}

void PL_MatrixFromFixed(const PipeLineBase* pl, double out[9]) {
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  for (int i = 0; i < 9; ++i) out[i] = pl->combinedMatrix[i] / 16384.0;
}

// ---------------------------------------------------------------------------
// Tone.

namespace {

void ToneLut(uint8_t* dst, int bits, int con, int bri, int gmm, const void* curve) {
  CalcToneCurveLut(dst, bits, con, bri, gmm, static_cast<const uint8_t*>(curve));
}
void ToneLut(uint16_t* dst, int bits, int con, int bri, int gmm, const void* curve) {
  CalcToneCurveLut(dst, bits, con, bri, gmm, static_cast<const uint16_t*>(curve));
}

}  // namespace

template <typename T>
void PL_UpdateToneCurveLut(PipeLine<T>& pl) {
  int32_t con;
  int32_t bri;
  int32_t gmm;
  uint32_t features;
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    con = pl.settings.contrast;
    bri = pl.settings.brightness;
    gmm = pl.settings.gamma;
    features = pl.settings.featureFlags;
  }
  const int bits = SampleBits(pl);
  const uint32_t maxv = MaxValue(pl);
  const bool toDevice = pl.hasIsp && !pl.ispSkipGamma;
  if (toDevice && sizeof(T) == 1 && pl.rawBits > 8) {
    // The device's own depth: a 16-bit table that stays out of the pipeline.
    const int deep = std::min(pl.rawBits, 16);
    const void* curve = nullptr;
    if (pl.toneCurve) {
      CurveSettings cs;
      cs.processFlags = features;
      cs.appCurve8 = pl.appCurve8;
      cs.appCurve16 = pl.appCurve16;
      cs.computedCurve8 = pl.curve8.empty() ? nullptr : pl.curve8.data();
      cs.computedCurve16 = pl.curveWide.size() >= (size_t{1} << deep) ? pl.curveWide.data() : nullptr;
      curve = GetCurveTable(cs, deep);
    }
    std::vector<uint16_t> table(size_t{1} << deep);
    ToneLut(table.data(), deep, con, bri, gmm, curve);
    if (pl.cb.ispSetGamma) pl.cb.ispSetGamma(table.data(), pl.cb.ctx);
    return;
  }
  const void* curve = nullptr;
  if (toDevice && pl.toneCurve) {
    CurveSettings cs;
    cs.processFlags = features;
    cs.appCurve8 = pl.appCurve8;
    cs.appCurve16 = pl.appCurve16;
    cs.computedCurve8 = pl.curve8.empty() ? nullptr : pl.curve8.data();
    cs.computedCurve16 = pl.curveWide.size() > maxv ? pl.curveWide.data() : nullptr;
    curve = GetCurveTable(cs, bits);
  }
  std::vector<T> next(PipeLine<T>::kTableSize);
  ToneLut(next.data(), bits, con, bri, gmm, curve);
  FillAbove(next, maxv);
  if (toDevice && pl.cb.ispSetGamma) pl.cb.ispSetGamma(next.data(), pl.cb.ctx);
  std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
  pl.toneLut.swap(next);
}

// ---------------------------------------------------------------------------
// Vignetting.

void LargeTable::resize(size_t n) {
  if (n == size_) return;
  Free();
  if (n == 0) return;
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t bytes = (n * sizeof(int32_t) + kHuge - 1) & ~(kHuge - 1);
#if defined(_WIN32)
  void* p = _aligned_malloc(bytes, kHuge);
#else
  void* p = std::aligned_alloc(kHuge, bytes);
#endif
  if (!p) throw std::bad_alloc();
#if defined(__linux__)
  madvise(p, bytes, MADV_HUGEPAGE);  // a hint: small pages when refused
#endif
  data_ = static_cast<int32_t*>(p);
  size_ = n;
}

void LargeTable::Free() {
#if defined(_WIN32)
  _aligned_free(data_);
#else
  std::free(data_);
#endif
  data_ = nullptr;
  size_ = 0;
}

template <typename T>
void PL_CalcVignetTable(PipeLine<T>& pl) {
  VignetParams p;
  int32_t w;
  int32_t h;
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    p.amount = pl.settings.vignetAmount;
    p.midpoint = pl.settings.vignetMidPoint;
    w = pl.procWidth;
    h = pl.procHeight;
  }
  p.spp = pl.spp;
  if (w <= 0 || h <= 0) return;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<double> gain(VignetGainTableSize(w, h));
  PL_CalcVignetGain(p, w, h, gain.data());
  // The radius table depends on the size alone: a new amount or mid point
  // keeps the one the chain holds. Tables are built outside the frame lock
  // and swapped in under it, with the keys the chain checks at a frame
  // boundary, so no frame rebuilds them.
  auto sized = [&](const ChainState<T>& st) {
    return st.vignetW == w && st.vignetH == h && st.vignetRadius.size() == n;
  };
  bool keep;
  {
    std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
    if (!pl.chain) return;
    keep = sized(*pl.chain);
  }
  LargeTable radius;
  for (;;) {
    if (!keep) {
      radius.resize(n);
      PL_CalcVignetRadius(w, h, radius.data());
    }
    std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
    if (!pl.chain) return;
    ChainState<T>& st = *pl.chain;
    if (keep && !sized(st)) {
      keep = false;  // a frame of another size came between: build it after all
      continue;
    }
    if (!keep) st.vignetRadius.swap(radius);
    st.vignetGain.swap(gain);
    st.vignetW = w;
    st.vignetH = h;
    st.vignetAmount = p.amount;
    st.vignetMid = p.midpoint;
    return;
  }
}

// ---------------------------------------------------------------------------
// Computed curves.

double LinearToSrgb(double x) {
  const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
  return std::clamp(v, 0.0, 1.0);
}

namespace {

double Filmic(double x) {
  const double v = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
  return std::clamp(v, 0.0, 1.0);
}

// Value 0..1 of entry i of n.
double CurveValue(size_t i, size_t n, double white, double strength, double black) {
  constexpr double kK = -3.5178026940930205;
  const double lw = std::log10(Filmic(white));
  const double b = white * black / 255.0;
  const double lb = std::log10(Filmic(b));
  const double x = b + static_cast<double>(i) / static_cast<double>(n - 1) * (white - b);
  const double t = std::pow(10.0, strength * (lw - std::log10(Filmic(x))) / (lw - lb) * kK);
  if (t > 1.0 || t + 0x1p-52 >= 1.0) return 1.0;
  // t < 0, or NaN from a curve without range (lw == lb).
  if (!(t >= 0.0)) return LinearToSrgb(0.0);
  return LinearToSrgb(t);
}

}  // namespace

void PL_CalcComputedCurve8(uint8_t table[256], double white, double strength, double black) {
  for (size_t i = 0; i < 256; ++i)
    table[i] = static_cast<uint8_t>(std::trunc(CurveValue(i, 256, white, strength, black) * 255.0));
}

void PL_CalcComputedCurveWide(int bits, uint16_t* table, double white, double strength, double black) {
  if (bits <= 8 || bits > 16) return;
  const size_t n = size_t{1} << bits;
  for (size_t i = 0; i < n; ++i)
    table[i] = static_cast<uint16_t>(std::trunc(CurveValue(i, n, white, strength, black) * static_cast<double>(n - 1)));
}

template <typename T>
void PL_BuildComputedCurves(PipeLine<T>& pl) {
  const double w = pl.curveParams[0];
  const double s = pl.curveParams[1];
  const double b = pl.curveParams[2];
  pl.curve8.resize(256);
  PL_CalcComputedCurve8(pl.curve8.data(), w, s, b);
  if (pl.rawBits > 8) {
    const int bits = std::min(pl.rawBits, 16);
    pl.curveWide.resize(size_t{1} << bits);
    PL_CalcComputedCurveWide(bits, pl.curveWide.data(), w, s, b);
  }
}

#define BRIVO_PIPELINE_TABLES(T)                         \
  template void PL_CalcLevelRangeLut<T>(PipeLine<T>&);   \
  template void PL_CalcWhiteBalanceLut<T>(PipeLine<T>&); \
  template void PL_CalcHsbMatrix<T>(PipeLine<T>&);       \
  template void PL_UpdateToneCurveLut<T>(PipeLine<T>&);  \
  template void PL_CalcVignetTable<T>(PipeLine<T>&);     \
  template void PL_BuildComputedCurves<T>(PipeLine<T>&);
BRIVO_PIPELINE_TABLES(uint8_t)
BRIVO_PIPELINE_TABLES(uint16_t)
#undef BRIVO_PIPELINE_TABLES

// ---------------------------------------------------------------------------
// Setters.

bool PL_SetContrastGamma(PipeLineBase* pl, int32_t contrast, int32_t gamma) {
  if (!pl) return false;
  BRIVO_TRACE("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
  contrast = std::clamp(contrast, -100, 100);
  gamma = std::clamp(gamma, 20, 180);
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    if (pl->settings.contrast == contrast && pl->settings.gamma == gamma) return true;
    pl->settings.contrast = contrast;
    pl->settings.gamma = gamma;
  }
  pl->UpdateToneCurveLut();
  return true;
}

bool PL_SetHSB(PipeLineBase* pl, const PLHsb& hsb) {
  if (!pl) return false;
  if (!pl->colour) return true;
  bool brightnessChanged;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    PipeLineSettings& s = pl->settings;
    if (s.hue == hsb.hue && s.saturation == hsb.saturation && s.brightness == hsb.brightness) return true;
    BRIVO_TRACE("%s: %d, %d, %d", "PL_SetHSB", hsb.hue, hsb.saturation, hsb.brightness);
    const int32_t brightness = std::clamp(hsb.brightness, -64, 64);
    brightnessChanged = brightness != s.brightness;
    s.hue = std::clamp(hsb.hue, -180, 180);
    s.saturation = std::clamp(hsb.saturation, 0, 255);
    s.brightness = brightness;
  }
  pl->CalcHsbMatrix();
  if (brightnessChanged) pl->UpdateToneCurveLut();
  return true;
}

bool PL_GetHSB(const PipeLineBase* pl, PLHsb* out) {
  if (!pl || !out) return false;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  *out = {pl->settings.hue, pl->settings.saturation, pl->settings.brightness};
  return true;
}

bool PL_SetVignet(PipeLineBase* pl, double amount, double midPoint) {
  if (!pl) return false;
  // A value that is no number keeps the stored one.
  bool on;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    PipeLineSettings& s = pl->settings;
    if (!std::isnan(amount)) s.vignetAmount = std::clamp(amount, -100.0, 100.0);
    if (!std::isnan(midPoint)) s.vignetMidPoint = std::clamp(midPoint, 0.0, 0.25);
    on = s.vignetEnable != 0;
  }
  if (on) pl->CalcVignetTable();
  return true;
}

// ---------------------------------------------------------------------------
// Bayer origin, output size, histogram.

int ShiftBayerPattern(int pattern, int32_t dx, int32_t dy) {
  const bool xOdd = (dx & 1) != 0;
  const bool yOdd = (dy & 1) != 0;
  if (!xOdd && !yOdd) return pattern;
  // Columns: x odd, y odd, both. GBRG moved one column sees BGGR, one row
  // RGGB; the other rows follow from the same cell.
  static constexpr int kShift[4][3] = {{2, 1, 3}, {3, 0, 2}, {0, 3, 1}, {1, 2, 0}};
  const int p = pattern >= 0 && pattern <= 3 ? pattern : 3;
  return kShift[p][xOdd && yOdd ? 2 : (xOdd ? 0 : 1)];
}

namespace {

size_t Stride(int32_t width, int bpp) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 3) & ~static_cast<size_t>(3);
}

// Shrinks rows of srcW pixels to dstW by averaging srcW / dstW neighbours,
// starting (srcW mod dstW) / 2 pixels in.
void ShrinkWidth(const uint8_t* src, int32_t srcW, uint8_t* dst, int32_t dstW, int32_t rows, int bpp) {
  const int32_t f = srcW / dstW;
  const int32_t start = (srcW % dstW) / 2;
  const size_t ss = Stride(srcW, bpp);
  const size_t ds = Stride(dstW, bpp);
  const int samples = std::min(bpp, 3);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * ss + static_cast<size_t>(start) * bpp;
    uint8_t* d = dst + static_cast<size_t>(y) * ds;
    for (int32_t x = 0; x < dstW; ++x, d += bpp, s += static_cast<size_t>(f) * bpp) {
      for (int c = 0; c < bpp; ++c) {
        if (c >= samples) {
          d[c] = s[c];
          continue;
        }
        uint32_t sum = 0;
        for (int32_t k = 0; k < f; ++k) sum += s[static_cast<size_t>(k) * bpp + c];
        d[c] = static_cast<uint8_t>(sum / static_cast<uint32_t>(f));
      }
    }
  }
}

// Stretches srcRows rows to dstRows (factor dstRows / srcRows): output row i
// is source row i / f, blended with the next source row when i is between.
void StretchHeight(const uint8_t* src, int32_t srcRows, uint8_t* dst, int32_t dstRows, int32_t width, int bpp) {
  const int32_t f = dstRows / srcRows;
  const size_t stride = Stride(width, bpp);
  const int samples = std::min(bpp, 3);
  for (int32_t i = 0; i < dstRows; ++i) {
    // Rows past srcRows * f (a height that is no multiple) repeat the last.
    const int32_t row = std::min(i / f, srcRows - 1);
    const uint8_t* a = src + static_cast<size_t>(row) * stride;
    uint8_t* d = dst + static_cast<size_t>(i) * stride;
    if (i % f == 0 || row + 1 >= srcRows) {
      std::memcpy(d, a, stride);
      continue;
    }
    const uint8_t* b = a + stride;
    std::memcpy(d, a, stride);
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < samples; ++c) {
        const size_t o = static_cast<size_t>(x) * bpp + c;
        d[o] = static_cast<uint8_t>((a[o] + b[o]) / 2);
      }
  }
}

// Rows of a narrower image into wider rows, the rest black.
void PadWidth(const uint8_t* src, int32_t srcW, uint8_t* dst, int32_t dstW, int32_t rows, int bpp) {
  const size_t ss = Stride(srcW, bpp);
  const size_t ds = Stride(dstW, bpp);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* d = dst + static_cast<size_t>(y) * ds;
    std::memcpy(d, src + static_cast<size_t>(y) * ss, static_cast<size_t>(srcW) * bpp);
    std::memset(d + static_cast<size_t>(srcW) * bpp, 0, ds - static_cast<size_t>(srcW) * bpp);
  }
}

}  // namespace

uint8_t* FitOutputSize(int32_t outW, int32_t outH, int32_t procW, int32_t procH, uint8_t* first, uint8_t* second,
                       int bpp) {
  if (outW <= 0 || outH <= 0 || procW <= 0 || procH <= 0 || bpp <= 0) return second;
  uint8_t* e = first;
  uint8_t* f = second;
  // Width first, into the second buffer, at the processed height.
  if (outW != procW) {
    if (outW < procW)
      ShrinkWidth(f, procW, e, outW, procH, bpp);
    else
      PadWidth(f, procW, e, outW, procH, bpp);
    if (outH == procH) return e;
    std::memcpy(f, e, Stride(outW, bpp) * static_cast<size_t>(procH));
  }
  if (outH > procH) {
    StretchHeight(f, procH, e, outH, outW, bpp);
    return e;
  }
  // Equal or fewer rows: the first outH rows of the second buffer.
  return f;
}

void NormalizeHistogram(const uint64_t counts[256], int32_t width, int32_t height, float y[256], float r[256],
                        float g[256], float b[256]) {
  const int64_t area = static_cast<int64_t>(width) * height;
  for (int i = 0; i < 256; ++i) {
    const float v = area > 0 ? static_cast<float>(counts[i]) / static_cast<float>(area) : 0.0f;
    y[i] = r[i] = g[i] = b[i] = v;
  }
}

// ---------------------------------------------------------------------------
// Exposure.

int PL_SetExpoTime(PipeLineBase* pl, uint32_t time) {
  if (!pl) return 0;
  BRIVO_TRACE("%s: %u", "PL_SetExpoTime", time);
  time = std::clamp(time, pl->timeMin, std::max(pl->timeMin, pl->timeMax));
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.exposureTime = time;
  pl->expoTime = time;
  pl->lastAppliedTime = time;
  pl->aeFrameCounter = 0;
  pl->aeStatus = 0;
  return 1;
}

uint32_t PL_FlickerRoundExpoTime(const PipeLineBase* pl, uint32_t time) {
  if (!pl) return time;
  const int32_t hz = pl->settings.lightFrequency;
  if (hz >= 2 || hz < 0) return time;
  if (hz == 1) {
    uint32_t n = time / 10000u + (time % 10000u >= 5000u ? 1u : 0u);
    if (n == 0) return 10000u;
    const uint32_t r = n * 10000u;
    return r > pl->timeMax ? (n - 1) * 10000u : r;
  }
  const uint32_t t3 = 3u * time;
  uint32_t n = t3 / 25000u + (t3 % 25000u >= 12500u ? 1u : 0u);
  if (n == 0) return 8333u;
  const uint32_t m = n * 25000u;
  return m / 3u > pl->timeMax ? (m - 25000u) / 3u : m / 3u;
}

void PL_SetAeMaxTimeGain(PipeLineBase* pl, uint32_t maxTime, uint16_t maxGain) {
  if (!pl) return;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  if (maxTime != 0) {
    const uint32_t m = std::min(maxTime, pl->timeMax);
    if (pl->timeMin < m) pl->aeTimeMax = m;
  }
  if (maxGain != 0) {
    const uint16_t g = std::min(maxGain, pl->gainMax);
    if (pl->gainMin < g) pl->aeGainMax = g;
  }
}

void PL_SetAeMinTimeGain(PipeLineBase* pl, uint32_t minTime, uint16_t minGain) {
  if (!pl) return;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  if (minTime != 0 && pl->timeMin < minTime) pl->aeTimeMin = minTime;
  if (minGain != 0 && pl->gainMin < minGain) pl->aeGainMin = minGain;
}

}  // namespace brivo
