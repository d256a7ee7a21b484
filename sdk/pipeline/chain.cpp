// The frame processing chain: one raw frame of the camera into the image the
// application receives. Runs on the camera's fill-buffer thread, one frame at
// a time; the colour stage is shared with the pipeline's workers.
//
// Locking: a frame holds the pipeline's frame lock from start to end, so
// table rebuilds and the worker stop wait for the frame in flight. Inside,
// the settings are copied once under the settings mutex; the flat-field,
// dark-field and histogram state are touched only under their own mutexes.
#include "pipeline/chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "formats/config_store.h"
#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "kernels/balance.h"
#include "kernels/convert.h"
#include "kernels/simd.h"
#include "kernels/tone.h"
#include "pipeline/chain_internal.h"
#include "pipeline/helper.h"
#include "pipeline/tables.h"

namespace brivo {

template <typename T>
ChainStatePtr<T> MakeChainState() {
  return ChainStatePtr<T>(new ChainState<T>(), [](ChainState<T>* p) { delete p; });
}
template ChainStatePtr<uint8_t> MakeChainState<uint8_t>();
template ChainStatePtr<uint16_t> MakeChainState<uint16_t>();

uint64_t LoadU64Le(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void FitToOutput(int32_t outW, int32_t outH, int32_t procW, int32_t procH, uint8_t* out, uint8_t* work,
                 int bytesPerPixel) {
  if (outW == procW && outH == procH) {
    if (out != work) std::memcpy(out, work, RowPitch(outW, bytesPerPixel, 1) * static_cast<size_t>(outH));
    return;
  }
  if (outW <= 0 || outH <= 0 || procW <= 0 || procH <= 0) return;
  const size_t inPitch = RowPitch(procW, bytesPerPixel, 1);
  const size_t outPitch = RowPitch(outW, bytesPerPixel, 1);
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  // Rows that go out: all of them when stretching, else the first outH.
  const int32_t rows = std::min(outH, procH);
  // Width first, row by row into out (out never overlaps work here).
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* src = work + static_cast<size_t>(r) * inPitch;
    uint8_t* dst = out + static_cast<size_t>(r) * outPitch;
    if (outW < procW && bytesPerPixel == 3) {
      ShrinkImageWidth(procW, outW, 1, dst, src);
    } else if (outW < procW) {
      // Other pixel sizes: the centre part.
      const size_t skip = static_cast<size_t>((procW - outW) / 2) * bpp;
      std::memcpy(dst, src + skip, static_cast<size_t>(outW) * bpp);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(procW) * bpp);
      std::memset(dst + static_cast<size_t>(procW) * bpp, 0, static_cast<size_t>(outW - procW) * bpp);
    }
  }
  if (outH > procH) {
    // Stretch in place from the back: row i comes from rows i / k and the next,
    // which lie at or before i, so walking down from the last row is safe.
    const int32_t k = outH / procH;
    for (int32_t i = outH - 1; i >= 0; --i) {
      const int32_t q = std::min(i / k, procH - 1);
      const int32_t next = std::min(q + 1, procH - 1);
      uint8_t* dst = out + static_cast<size_t>(i) * outPitch;
      const uint8_t* a = out + static_cast<size_t>(q) * outPitch;
      const uint8_t* b = out + static_cast<size_t>(next) * outPitch;
      if (i % k == 0 || i / k >= procH) {
        if (dst != a) std::memmove(dst, a, outPitch);
        continue;
      }
      const int samples = bytesPerPixel == 1 ? 1 : std::min(bytesPerPixel, 3);
      for (int32_t x = 0; x < outW; ++x) {
        for (int c = 0; c < samples; ++c) {
          const size_t at = static_cast<size_t>(x) * bpp + static_cast<size_t>(c);
          dst[at] = static_cast<uint8_t>((unsigned{a[at]} + b[at]) >> 1);
        }
        for (int c = samples; c < bytesPerPixel; ++c) {
          const size_t at = static_cast<size_t>(x) * bpp + static_cast<size_t>(c);
          dst[at] = a[at];
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Flat-field gains of raw frames.

namespace {

uint32_t GainOf(double total, double count, uint32_t sum) {
  const double s = sum == 0 ? 1.0 : static_cast<double>(sum);
  const double g = std::trunc(total * 65536.0 / (count * s));
  if (!(g > 0)) return 0;
  return g >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(g);
}

bool EnsureGains(FlatField& ff, size_t words) {
  if (words > kMaxCorrectionWords) return false;
  try {
    if (ff.gains.size() != words) ff.gains.assign(words, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool CalcFfcGainMono(FlatField& ff, int32_t width, int32_t height) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (n == 0 || ff.sums.size() < n) return false;
  long double total = 0;
  for (size_t i = 0; i < n; ++i) total += ff.sums[i];
  if (!(total > 0)) return false;
  if (!EnsureGains(ff, n)) return false;
  const double t = static_cast<double>(total);
  for (size_t i = 0; i < n; ++i) ff.gains[i] = GainOf(t, static_cast<double>(n), ff.sums[i]);
  ff.gainWidth = width;
  ff.gainHeight = height;
  ff.ready = true;
  return true;
}

bool CalcFfcGainColour(FlatField& ff, int pattern, int32_t width, int32_t height) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (n == 0 || ff.sums.size() < n) return false;
  long double total[3] = {0, 0, 0};
  double count[3] = {0, 0, 0};
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = ff.sums.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      const int c = static_cast<int>(BayerColorAt(pattern, x, y));
      total[c] += row[x];
      count[c] += 1;
    }
  }
  for (int c = 0; c < 3; ++c)
    if (!(total[c] > 0)) return false;
  if (!EnsureGains(ff, n)) return false;
  for (int32_t y = 0; y < height; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      const int c = static_cast<int>(BayerColorAt(pattern, x, y));
      ff.gains[at + static_cast<size_t>(x)] =
          GainOf(static_cast<double>(total[c]), count[c], ff.sums[at + static_cast<size_t>(x)]);
    }
  }
  ff.gainWidth = width;
  ff.gainHeight = height;
  ff.ready = true;
  return true;
}

namespace chain {

// ---------------------------------------------------------------------------
// Sizes, settings, windows.

FrameSizes SizesOf(const PipeLineBase& pl, const PLRect* roi, uint8_t decimation) {
  FrameSizes f;
  f.d = decimation >= 2 ? decimation : 1;
  if (roi && roi->right > roi->left && roi->bottom > roi->top) {
    f.hasRoi = true;
    f.roi = *roi;
    f.rawW = f.ow = roi->right - roi->left;
    f.rawH = f.oh = roi->bottom - roi->top;
  } else {
    f.rawW = pl.procWidth;
    f.rawH = pl.procHeight;
    f.ow = pl.outWidth;
    f.oh = pl.outHeight;
  }
  f.w = Decimate(f.rawW, f.d);
  f.h = Decimate(f.rawH, f.d);
  f.ow = Decimate(f.ow, f.d);
  f.oh = Decimate(f.oh, f.d);
  return f;
}

FrameSettings SnapshotFrame(const PipeLineBase& pl) {
  FrameSettings f;
  std::lock_guard<std::mutex> lock(pl.settingsMutex);
  f.s = pl.settings;
  f.aeRect = pl.aeRect;
  f.awbRect = pl.awbRect;
  f.abbRect = pl.abbRect;
  f.matrixChanged = pl.matrixChanged;
  bool identity = true;
  for (int c = 0; c < 4; ++c) identity = identity && f.s.levelLow[c] == 0 && f.s.levelHigh[c] == 255;
  f.levelIdentity = identity;
  return f;
}

bool PlaceWindow(const char* name, PLRect* window, const FrameSizes& fs) {
  PLRect w = *window;
  if (fs.hasRoi) {
    const PLRect& r = fs.roi;
    if (w.left < r.left || w.right > r.right || w.top < r.top || w.bottom > r.bottom) {
      BRIVO_TRACE("%s, bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", name, w.left, w.top, w.right, w.bottom,
                  r.left, r.top, r.right, r.bottom);
      return false;
    }
    w.left -= r.left;
    w.right -= r.left;
    w.top -= r.top;
    w.bottom -= r.top;
  }
  w.left = std::clamp(w.left, 0, fs.rawW);
  w.right = std::clamp(w.right, 0, fs.rawW);
  w.top = std::clamp(w.top, 0, fs.rawH);
  w.bottom = std::clamp(w.bottom, 0, fs.rawH);
  if (w.left >= w.right || w.top >= w.bottom) return false;
  *window = w;
  return true;
}

template <typename T>
bool MeasureRawWindow(const PipeLine<T>& pl, const char* name, PLRect win, const FrameSizes& fs, const T* raw,
                      const uint8_t* trailer, bool cameraMeasures, size_t trailerOffset, WindowStats* out) {
  *out = WindowStats{};
  if (!PlaceWindow(name, &win, fs)) return false;
  if (cameraMeasures && trailer) {
    const uint32_t area = static_cast<uint32_t>((win.right - win.left) * (win.bottom - win.top));
    const int channels = pl.colour ? 3 : 1;
    for (int c = 0; c < channels; ++c) {
      // The block holds red, green, blue; file them by output channel.
      const int ch = pl.colour ? (c == 1 ? 1 : ((c == 0) != pl.bgr ? 0 : 2)) : 0;
      out->sum[ch] = static_cast<double>(LoadU64Le(trailer + trailerOffset + 8 * static_cast<size_t>(c)));
      out->count[ch] = area;
    }
    BRIVO_TRACE("%s, %f, %f, %f", name, out->sum[0], out->sum[1], out->sum[2]);
    return true;
  }
  const int d = fs.d;
  const int32_t h = Decimate(fs.rawH, d);
  win.left = Decimate(win.left, d);
  win.right = Decimate(win.right, d);
  win.top = Decimate(win.top, d);
  win.bottom = Decimate(win.bottom, d);
  const int32_t w = fs.w;
  win.right = std::min(win.right, w);
  win.bottom = std::min(win.bottom, h);
  if (win.left >= win.right || win.top >= win.bottom) return true;  // counts and sums 0
  long double sums[3] = {0, 0, 0};
  for (int32_t y = win.top; y < win.bottom; ++y) {
    const int32_t bufRow = h - 1 - y;
    const T* row = raw + static_cast<size_t>(bufRow) * static_cast<size_t>(w);
    for (int32_t x = win.left; x < win.right; ++x) {
      const int ch = pl.colour ? pl.siteTable[BayerSiteIndex(pl.bayer, x, bufRow)] : 0;
      sums[ch] += row[x];
      ++out->count[ch];
    }
  }
  for (int c = 0; c < 3; ++c) out->sum[c] = static_cast<double>(sums[c]);
  return true;
}

Rgb ByColour(const PipeLineBase& pl, const WindowStats& ws) {
  const int r = pl.bgr ? 2 : 0;
  const int b = pl.bgr ? 0 : 2;
  return Rgb{ws.count[r], ws.count[1], ws.count[b], ws.sum[r], ws.sum[1], ws.sum[b]};
}

namespace {

uint16_t AverageWord(double sum, uint32_t count) {
  if (count == 0) return 0;
  const double a = std::trunc(sum / count);
  if (!(a >= -2147483648.0 && a <= 2147483647.0)) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(a));
}

}  // namespace

void SetBlackBalanceFromAverage(PipeLineBase& pl, uint32_t redCount, uint32_t greenCount, double redSum,
                                double greenSum, double blueSum, uint32_t blueCount) {
  const uint16_t bb[3] = {AverageWord(redSum, redCount), AverageWord(greenSum, greenCount),
                          AverageWord(blueSum, blueCount)};
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(bb, bb + 3, pl.settings.blackBalance);
  }
  if (pl.ispHasRect && pl.cb.ispSetBB) pl.cb.ispSetBB(bb, pl.cb.ctx);
}

void NotifyBlackBalance(PipeLineBase& pl) {
  uint16_t bb[3];
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(pl.settings.blackBalance, pl.settings.blackBalance + 3, bb);
  }
  if (pl.cb.abbOnceDone) pl.cb.abbOnceDone(bb, pl.cb.ctx);
}

namespace {

template <typename T>
struct WbContext {
  PipeLine<T>* pl;
  WhiteBalanceParams* p;
};

template <typename T>
void WbCalcLut(void* ctx) {
  auto* c = static_cast<WbContext<T>*>(ctx);
  {
    std::lock_guard<std::mutex> lock(c->pl->settingsMutex);
    std::copy(c->p->gain, c->p->gain + 3, c->pl->gain);
    if (c->pl->tempTintMode) {
      c->pl->settings.wbFirst = static_cast<uint32_t>(c->p->temperature);
      c->pl->settings.wbSecond = static_cast<uint32_t>(c->p->tint);
    }
  }
  c->pl->CalcWhiteBalanceLut();
}

template <typename T>
void WbStore(void* ctx, const char* key, int32_t value) {
  auto* c = static_cast<WbContext<T>*>(ctx);
  if (c->pl->store) c->pl->store->PutInt(key, value);
}

}  // namespace

template <typename T>
void WhiteBalanceFromAverage(PipeLine<T>& pl, uint32_t redCount, uint32_t greenCount, double redSum, double greenSum,
                             double blueSum, uint32_t blueCount) {
  WhiteBalanceParams p;
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(pl.gain, pl.gain + 3, p.gain);
    std::copy(pl.initGain, pl.initGain + 3, p.initialGain);
    p.tempTintMode = pl.tempTintMode;
    p.temperature = static_cast<int32_t>(pl.settings.wbFirst);
    p.tint = static_cast<int32_t>(pl.settings.wbSecond);
  }
  WbContext<T> ctx{&pl, &p};
  p.ctx = &ctx;
  p.calcLut = &WbCalcLut<T>;
  p.storeValue = pl.store ? &WbStore<T> : nullptr;
  PL_WhiteBalanceFromAverage<T>(p, redCount, greenCount, redSum, greenSum, blueSum, blueCount);
}

// ---------------------------------------------------------------------------
// Kernel parameters.

template <typename T>
DemosaicParams DemosaicParamsOf(PipeLine<T>& pl, int spp) {
  DemosaicParams d;
  d.bits = pl.sampleBits;
  d.spp = spp;
  d.bgr = pl.bgr;
  d.upsideDown = pl.upsideDown;
  d.callback = pl.demosaic;
  d.callbackContext = pl.demosaicCtx;
  d.ahd = &pl.chain->ahd;
  return d;
}

template <typename T>
UsmParams UsmParamsOf(PipeLine<T>& pl, const PipeLineSettings& s, int spp) {
  UsmParams u;
  u.strength = static_cast<int>((s.featureFlags & kFeatureUsmMask) >> kFeatureUsmShift);
  u.radius = pl.usmRadius;
  u.threshold = pl.usmThreshold;
  u.bits = pl.sampleBits;
  u.spp = spp;
  u.grey = spp == 1;
  u.buffers = &pl.chain->usm;
  return u;
}

template <typename T>
FlipParams FlipParamsOf(PipeLine<T>& pl, const PipeLineSettings& s, int spp, bool output16, int32_t ow, int32_t oh,
                        int32_t secondW, int32_t secondH) {
  FlipParams f;
  f.flipFlags = s.flip & 3;
  f.processFlags = s.featureFlags & (kFeatureNegative | kFeatureRotateMask);
  f.bits = pl.sampleBits;
  f.spp = spp;
  f.output16 = output16;
  f.outputWidth = ow;
  f.outputHeight = oh;
  f.secondWidth = secondW;
  f.secondHeight = secondH;
  f.rotate = &pl.chain->rotate;
  return f;
}

// ---------------------------------------------------------------------------
// The colour stage.

namespace {

template <typename T>
void EnsureCoefTables(PipeLine<T>& pl, ChainState<T>& st) {
  std::array<int32_t, 9> key;
  std::copy(pl.combinedMatrix, pl.combinedMatrix + 9, key.begin());
  if (st.coefBits == pl.sampleBits && key == st.coefKey && !st.coef.empty()) return;
  const int maxv = static_cast<int>(MaxOf(pl));
  const size_t n = static_cast<size_t>(maxv) + 1;
  st.coef.resize(9 * n);
  for (int i = 0; i < 9; ++i)
    BuildColorCoefTable(key[static_cast<size_t>(i)], maxv, st.coef.data() + static_cast<size_t>(i) * n);
  st.coefKey = key;
  st.coefBits = pl.sampleBits;
}

template <typename T>
void EnsureVignetTables(ChainState<T>& st, const PipeLineSettings& s, int32_t w, int32_t h) {
  if (st.vignetW == w && st.vignetH == h && st.vignetAmount == s.vignetAmount && st.vignetMid == s.vignetMidPoint)
    return;
  VignetParams vp;
  vp.amount = s.vignetAmount;
  vp.midpoint = s.vignetMidPoint;
  st.vignetRadius.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  st.vignetGain.resize(VignetGainTableSize(w, h));
  PL_CalcVignetTable(vp, w, h, st.vignetRadius.data(), st.vignetGain.data());
  st.vignetW = w;
  st.vignetH = h;
  st.vignetAmount = s.vignetAmount;
  st.vignetMid = s.vignetMidPoint;
}

}  // namespace

template <typename T>
void PrepareColourJob(PipeLine<T>& pl, const FrameSettings& fs, uint8_t* work, int32_t w, int32_t h, int spp,
                      bool vignet, bool histogram, bool forceChrome) {
  ChainState<T>& st = *pl.chain;
  BandJob<T>& j = st.job;
  const PipeLineSettings& s = fs.s;
  j.width = w;
  j.spp = spp;
  j.bits = pl.sampleBits;
  j.bgr = pl.bgr;
  j.base = work;
  j.pitch = RowPitchOf<T>(w, spp);
  j.chrome = forceChrome || s.chrome != 0;

  j.vignet = vignet;
  if (vignet) {
    EnsureVignetTables(st, s, w, h);
    j.vignetParams.amount = s.vignetAmount;
    j.vignetParams.midpoint = s.vignetMidPoint;
    j.vignetParams.spp = spp;
    j.radius = st.vignetRadius.data();
    j.vignetGain = st.vignetGain.data();
  }

  EnsureCoefTables(pl, st);
  ColorStepParams<T>& c = j.color;
  c.chrome = j.chrome;
  c.ispPresent = pl.hasIsp;
  c.ispLeavesGamma = pl.ispSkipGamma;
  c.colorMatrix = fs.matrixChanged;
  c.lumR = pl.luma[0].data();
  c.lumG = pl.luma[1].data();
  c.lumB = pl.luma[2].data();
  c.hsbRow = pl.hsbMatrix;
  c.tone = pl.toneLut.data();
  const size_t n = static_cast<size_t>(MaxOf(pl)) + 1;
  for (size_t i = 0; i < 9; ++i) c.coef[i] = st.coef.data() + i * n;
  c.coefK = st.coefKey.data();  // the tables are always built from these
  c.contrast = s.contrast;
  c.gamma = s.gamma;
  c.hue = s.hue;
  c.saturation = s.saturation;
  c.brightness = s.brightness;
  c.bits = pl.sampleBits;
  c.spp = spp;

  j.histogram = histogram;
  j.histParams.bits = pl.sampleBits;
  j.histParams.spp = spp;
  j.histParams.lumR = c.lumR;
  j.histParams.lumG = c.lumG;
  j.histParams.lumB = c.lumB;
  j.histParams.processingWidth = w;
  j.histParams.processingHeight = h;
  j.histParams.fractions = nullptr;  // the chain merges and publishes
  j.histParams.histMutex = nullptr;

  j.levelRange = !pl.hasHwLevelRange && !fs.levelIdentity;
  j.level[0] = pl.levelLut[0].data();
  for (int k = 1; k < 4; ++k) j.level[k] = pl.levelLut[static_cast<size_t>(k)].data();

  j.curve = nullptr;
  if (pl.toneCurve && !pl.hasIsp) {
    CurveSettings cs;
    cs.processFlags = s.featureFlags;
    cs.appCurve8 = pl.appCurve8;
    cs.appCurve16 = pl.appCurve16;
    cs.computedCurve8 = pl.curve8.empty() ? nullptr : pl.curve8.data();
    cs.computedCurve16 = pl.curveWide.empty() ? nullptr : pl.curveWide.data();
    j.curve = static_cast<const T*>(GetCurveTable(cs, pl.sampleBits));
  }
}

}  // namespace chain

template <typename T>
void ColourStageRows(const BandJob<T>& j, uint8_t* first, int32_t rows, uint32_t hist[4][256]) {
  if (rows <= 0) return;
  T* img = reinterpret_cast<T*>(first);
  const int32_t w = j.width;
  if (j.vignet && j.radius && j.vignetGain) {
    const size_t row0 = static_cast<size_t>(first - j.base) / j.pitch;
    const int32_t* radius = j.radius + row0 * static_cast<size_t>(w);
    if constexpr (sizeof(T) == 1) {
      (j.bgr ? ApplyVignetBgrByte : ApplyVignetRgbByte)(j.vignetParams, img, w, rows, radius, j.vignetGain, j.bits);
    } else {
      (j.bgr ? ApplyVignetBgrUshort : ApplyVignetRgbUshort)(j.vignetParams, img, w, rows, radius, j.vignetGain, j.bits);
    }
  }
  if constexpr (sizeof(T) == 1) {
    (j.bgr ? ApplyColorBgrByte : ApplyColorRgbByte)(j.color, w, rows, img);
  } else {
    (j.bgr ? ApplyColorBgrUshort : ApplyColorRgbUshort)(j.color, w, rows, img);
  }
  if (j.histogram) {
    (j.bgr ? PL_CalcHistogramBgr<T> : PL_CalcHistogramRgb<T>)(j.histParams, j.chrome, img, w, rows, false, hist[0],
                                                              hist[1], hist[2], hist[3]);
  }
  if (j.levelRange) {
    // Tables 1..3 follow the output order; the kernels take red, green, blue.
    const T* red = j.bgr ? j.level[3] : j.level[1];
    const T* blue = j.bgr ? j.level[1] : j.level[3];
    if constexpr (sizeof(T) == 1) {
      (j.bgr ? ApplyChannelLutsBgrByte : ApplyChannelLutsRgbByte)(j.chrome, j.level[0], red, j.level[2], blue, w, rows,
                                                                  img, j.spp);
    } else {
      (j.bgr ? ApplyChannelLutsBgrUshort : ApplyChannelLutsRgbUshort)(j.chrome, j.level[0], red, j.level[2], blue, w,
                                                                      rows, img, j.spp, j.bits);
    }
  }
  if (j.curve) {
    if constexpr (sizeof(T) == 1) {
      ApplyLutRgbByte(j.curve, w, rows, img, j.spp);
    } else {
      ApplyLutRgbUshort(j.curve, w, rows, img, j.spp, j.bits);
    }
  }
}

template <typename T>
void ChainProcessBand(PipeLine<T>& pl, uint32_t worker) {
  if (worker >= 3) return;
  const PipeLineBase::Band& b = pl.bands[worker];
  ColourStageRows(pl.chain->job, b.first, b.rows, pl.chain->hist[1 + worker]);
}

namespace chain {

template <typename T>
void PublishHistogram(PipeLine<T>& pl, int sets, int32_t w, int32_t h, bool chrome) {
  ChainState<T>& st = *pl.chain;
  const double area = static_cast<double>(w) * h;
  PylvexHistogramCallback cb = nullptr;
  void* ctx = nullptr;
  {
    std::lock_guard<std::mutex> lock(pl.histogramMutex);
    float* dst[4] = {pl.histY, pl.histR, pl.histG, pl.histB};
    for (int k = 0; k < 4; ++k) {
      const int src = chrome ? 0 : k;
      for (int i = 0; i < 256; ++i) {
        uint64_t n = 0;
        for (int set = 0; set < sets; ++set) n += st.hist[set][src][i];
        dst[k][i] = area > 0 ? static_cast<float>(static_cast<double>(n) / area) : 0.0f;
      }
    }
    cb = pl.histogram;
    ctx = pl.histogramCtx;
  }
  if (cb) cb(pl.histY, pl.histR, pl.histG, pl.histB, ctx);
}

template <typename T>
void SecondHistogram(PipeLine<T>& pl, const T* image, int32_t w, int32_t h, int spp, bool grey) {
  if (!pl.histogram2) return;
  HistogramParams hp;
  hp.bits = pl.sampleBits;
  hp.spp = spp;
  hp.lumR = pl.luma[0].data();
  hp.lumG = pl.luma[1].data();
  hp.lumB = pl.luma[2].data();
  hp.processingWidth = w;
  hp.processingHeight = h;
  if constexpr (sizeof(T) == 1) {
    (pl.bgr ? CalcHistogramBgrByte : CalcHistogramByte)(hp, image, w, h, grey, pl.histogram2, pl.histogram2Ctx);
  } else {
    std::vector<int32_t>& counts = pl.chain->countHist;
    const size_t need = 3 * (size_t{1} << pl.sampleBits);
    if (counts.size() < need) counts.resize(need);
    (pl.bgr ? CalcHistogramBgrUshort : CalcHistogramUshort)(hp, image, w, h, grey, counts.data(), pl.histogram2,
                                                            pl.histogram2Ctx);
  }
}

namespace {

// Whether the colour step changes anything (the kernel picks the same case).
template <typename T>
bool ColourStepActs(const ColorStepParams<T>& c) {
  const bool tone = c.gamma != 100 || c.brightness != 0 || c.contrast != 0;
  if (c.ispPresent) return c.ispLeavesGamma || c.chrome;
  return c.chrome || c.colorMatrix || c.saturation != 128 || c.hue != 0 || tone;
}

}  // namespace

template <typename T>
void RunColourStage(PipeLine<T>& pl, const FrameSettings& fs, int32_t h, bool allowWorkers) {
  ChainState<T>& st = *pl.chain;
  BandJob<T>& j = st.job;
  // Nothing to do on any band: no hand-over either.
  if (!j.vignet && !j.histogram && !j.levelRange && !j.curve && !ColourStepActs(j.color)) return;
  const uint32_t workers = pl.workerCount;
  const bool banded = allowWorkers && workers > 0 && pl.workers[0].joinable() && pl.doneSem && pl.running.load() != 0 &&
                      (fs.s.processFlags & kProcessUseWorkers) != 0 && h >= static_cast<int32_t>(workers + 1);
  int sets = 1;
  if (banded) {
    const BandSplit split = SplitBands(h, workers);
    for (uint32_t i = 0; i < workers; ++i) {
      pl.bands[i].first = j.base + static_cast<size_t>(i) * static_cast<size_t>(split.rowsPerBand) * j.pitch;
      pl.bands[i].rows = split.rowsPerBand;
    }
    for (uint32_t i = 0; i < workers; ++i)
      if (pl.workerSem[i]) pl.workerSem[i]->PostWorker();
    ColourStageRows(j, j.base + static_cast<size_t>(split.ownFirst) * j.pitch, split.ownRows, st.hist[0]);
    pl.doneSem->WaitCompletions(static_cast<int32_t>(workers));
    sets = 1 + static_cast<int>(workers);
  } else {
    ColourStageRows(j, j.base, h, st.hist[0]);
  }
  if (j.histogram) PublishHistogram(pl, sets, j.width, h, j.chrome);
}

template <typename T>
void PackGrey(const T* src, T* dst, int32_t w, int32_t h) {
  const size_t sp = RowPitchOf<T>(w, 3);
  const size_t dp = RowPitchOf<T>(w, 1);
  for (int32_t y = 0; y < h; ++y) {
    const T* s = ImageRow(src, sp, y);
    T* d = ImageRow(dst, dp, y);
    for (int32_t x = 0; x < w; ++x) d[x] = s[3 * static_cast<size_t>(x)];
  }
}

}  // namespace chain

// ---------------------------------------------------------------------------
// The raw-frame chain.

namespace {

using chain::FrameSettings;
using chain::FrameSizes;

template <typename T>
struct FrameRun {
  PipeLine<T>& pl;
  ChainState<T>& st;
  const FrameSizes& fs;
  const FrameSettings& set;
  T* raw;
  const uint8_t* trailer;  // behind the undecimated image data, or none
};

template <typename T>
HRESULT FlatFieldStep(FrameRun<T>& f, int pattern) {
  PipeLine<T>& pl = f.pl;
  FlatField& ff = f.st.flat;
  const int32_t w = f.fs.w;
  const int32_t h = f.fs.h;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    if (ff.averaging) {
      if (n > kMaxCorrectionWords) return E_OUTOFMEMORY;
      if (ff.rgb || ff.width != w || ff.height != h || ff.sums.size() != n) {
        // A run at another geometry starts over at this one.
        try {
          ff.sums.assign(n, 0);
        } catch (const std::bad_alloc&) {
          return E_OUTOFMEMORY;
        }
        ff.rgb = false;
        ff.width = w;
        ff.height = h;
        ff.framesCounted = 0;
      }
      uint32_t* s = ff.sums.data();
      for (size_t i = 0; i < n; ++i) s[i] += f.raw[i];
      ++ff.framesCounted;
      if (ff.framesCounted >= std::max<uint8_t>(ff.framesToAverage, 1)) {
        if (pl.colour)
          CalcFfcGainColour(ff, pattern, w, h);
        else
          CalcFfcGainMono(ff, w, h);
        ff.averaging = false;
      }
      notify = true;
    }
  }
  if (notify && pl.cb.ffcDone) pl.cb.ffcDone(pl.cb.ctx);
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    if (ff.on && ff.ready && !ff.rgb && ff.gainWidth == w && ff.gainHeight == h && ff.gains.size() >= n) {
      const uint64_t maxv = chain::MaxOf(pl);
      const uint32_t* g = ff.gains.data();
      for (size_t i = 0; i < n; ++i) {
        const uint64_t v = (static_cast<uint64_t>(f.raw[i]) * g[i]) >> 16;
        f.raw[i] = static_cast<T>(std::min(v, maxv));
      }
    }
  }
  return S_OK;
}

template <typename T>
void DarkFieldStep(FrameRun<T>& f) {
  DarkField<T>& df = f.st.dark;
  RegionRect region;
  const RegionRect* roi = nullptr;
  if (f.fs.hasRoi) {
    region = RegionRect{f.fs.roi.left, f.fs.roi.top, f.fs.roi.right, f.fs.roi.bottom};
    roi = &region;
  }
  {
    std::lock_guard<std::mutex> lock(df.mutex);
    df.colour = f.pl.colour;
    df.pattern = f.pl.bayer;
    df.bits = f.pl.sampleBits;
    df.notify = f.pl.cb.dfcDone;
    df.notifyCtx = f.pl.cb.ctx;
  }
  PL_AccumulateDarkFrame(df, f.raw, f.fs.w, f.fs.h, roi);
  PL_ApplyDarkField(df, f.raw, f.fs.w, f.fs.h, roi);
}

template <typename T>
void LinearStep(FrameRun<T>& f) {
  if (!(f.set.s.processFlags & kProcessLinear)) return;
  const T* table;
  if constexpr (sizeof(T) == 1)
    table = f.pl.linear8;
  else
    table = f.pl.linear16;
  if (!table) return;
  const size_t n = static_cast<size_t>(f.fs.w) * static_cast<size_t>(f.fs.h);
  const uint32_t maxv = chain::MaxOf(f.pl);
  for (size_t i = 0; i < n; ++i) f.raw[i] = table[std::min<uint32_t>(f.raw[i], maxv)];
}

template <typename T>
void SubtractBlackLevel(T* raw, int32_t w, int32_t h, uint16_t level) {
  if constexpr (sizeof(T) == 1)
    SubtractBlackLevelByte(w, h, raw, static_cast<uint8_t>(level));
  else
    SubtractBlackLevelUshort(w, h, raw, level);
}

template <typename T>
void SubtractDark(T* raw, int32_t w, int32_t h, const T* dark) {
  if constexpr (sizeof(T) == 1)
    SubtractDarkFrameByte(w, h, raw, dark);
  else
    SubtractDarkFrameUshort(w, h, raw, dark);
}

// The work target and the layout the chain works in.
template <typename T>
struct Target {
  T* work = nullptr;   // the image in the output layout (spp samples)
  T* stage = nullptr;  // where demosaic and colour run (3 samples for grey output of colour)
  int spp = 3;         // output samples per pixel
  int stageSpp = 3;
  bool companion = false;  // work is the companion
};

template <typename T>
Target<T> ChooseTarget(PipeLine<T>& pl, const FrameSizes& fs, uint8_t* out, uint16_t* companion) {
  Target<T> t;
  t.spp = pl.spp;
  if constexpr (sizeof(T) == 2) {
    if (companion && fs.ow == fs.w && fs.oh == fs.h) {
      t.work = reinterpret_cast<T*>(companion);
      t.companion = true;
    }
  }
  if (!t.work) t.work = pl.scratch.empty() ? reinterpret_cast<T*>(out) : reinterpret_cast<T*>(pl.scratch.data());
  t.stage = t.work;
  t.stageSpp = t.spp;
  return t;
}

template <typename T>
bool OutputIs16(const PipeLine<T>& pl) {
  if constexpr (sizeof(T) == 1) {
    return false;
  } else {
    const int f = pl.outputFormat;
    return f == 1 || f == 5 || (!pl.colour && f == 4);
  }
}

template <typename T>
void OutputStage(FrameRun<T>& f, const Target<T>& t, uint8_t* out, uint16_t* companion) {
  PipeLine<T>& pl = f.pl;
  const FrameSizes& fs = f.fs;
  const bool out16 = OutputIs16(pl);
  if constexpr (sizeof(T) == 2) {
    if (fs.ow == fs.w && fs.oh == fs.h) {
      if (!out16) {
        ConvertUshortToByte(t.work, out, fs.w, fs.h, t.spp, pl.sampleBits);
      } else if (reinterpret_cast<uint8_t*>(t.work) != out) {
        // The 16-bit image is the output too, also when it was processed in
        // the companion.
        std::memcpy(out, t.work, RowPitchOf<uint16_t>(fs.w, t.spp) * static_cast<size_t>(fs.h));
      }
    } else {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(t.work);
      ConvertUshortToByte(t.work, bytes, fs.w, fs.h, t.spp, pl.sampleBits);
      FitToOutput(fs.ow, fs.oh, fs.w, fs.h, out, bytes, t.spp);
    }
  } else {
    FitToOutput(fs.ow, fs.oh, fs.w, fs.h, out, reinterpret_cast<uint8_t*>(t.work), t.spp);
  }
  uint16_t* second = (sizeof(T) == 2 && t.companion) ? companion : nullptr;
  FlipParams fp = chain::FlipParamsOf(pl, f.set.s, t.spp, out16, fs.ow, fs.oh, second ? fs.w : 0, second ? fs.h : 0);
  PL_FlipNegative<T>(fp, out, second, fs.ow, fs.oh);
}

template <typename T>
void UsmAndAeBox(FrameRun<T>& f, T* image, int spp) {
  PipeLine<T>& pl = f.pl;
  UsmParams up = chain::UsmParamsOf(pl, f.set.s, spp);
  if (up.strength) PL_Usm<T>(up, image, f.fs.w, f.fs.h);
  if (pl.drawAeRect.load()) {
    AeBox& box = f.st.aeBox;
    PLRect r = f.set.aeRect;
    if (f.fs.hasRoi) {
      r.left -= f.fs.roi.left;
      r.right -= f.fs.roi.left;
      r.top -= f.fs.roi.top;
      r.bottom -= f.fs.roi.top;
    }
    box.window = RegionRect{Decimate(r.left, f.fs.d), Decimate(r.top, f.fs.d), Decimate(r.right, f.fs.d),
                            Decimate(r.bottom, f.fs.d)};
    box.spp = spp;
    box.bits = pl.sampleBits;
    box.upsideDown = pl.upsideDown;
    PL_DrawAeRect<T>(box, image, f.fs.w, f.fs.h);
  }
}

template <typename T>
bool EnsureGreyWork(ChainState<T>& st, int32_t w, int32_t h) {
  const size_t n = RowPitchOf<T>(w, 3) / sizeof(T) * static_cast<size_t>(h);
  try {
    if (st.greyWork.size() < n) st.greyWork.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <typename T>
HRESULT MonoChain(FrameRun<T>& f, uint8_t* out, uint16_t* companion) {
  PipeLine<T>& pl = f.pl;
  const FrameSizes& fs = f.fs;
  const PipeLineSettings& s = f.set.s;
  // 1. The camera's level range.
  if (pl.hasHwLevelRange && f.trailer && (f.trailer[trailer::kLevelValid] & 1)) {
    const uint8_t lo = f.trailer[trailer::kLevelLow];
    const uint8_t hi = f.trailer[trailer::kLevelHigh];
    const uint8_t low[4] = {lo, lo, lo, lo};
    const uint8_t high[4] = {hi, hi, hi, hi};
    PL_SetLevelRange(&pl, low, high);
    if (auto* helper = static_cast<PLHlperBase*>(pl.cb.ctx)) {
      // Event 12: the camera reported a level range.
      if (helper->eventCallback) helper->eventCallback(12, helper->eventCtx);
      helper->SaveLevelRange(low, high);
    }
  }
  // 2-5. Flat field and dark field.
  if (HRESULT hr = FlatFieldStep(f, pl.bayer); Failed(hr)) return hr;
  DarkFieldStep(f);
  // 6. Black-balance initialisation.
  if (pl.bbInitRequest.exchange(false)) {
    chain::WindowStats ws;
    if (chain::MeasureRawWindow(pl, "BlackBalanceInitMono", f.set.abbRect, fs, f.raw, f.trailer, pl.ispHasRect,
                                trailer::kAbbSumMono, &ws)) {
      double avg = ws.count[0] ? ws.sum[0] / ws.count[0] : 0.0;
      int32_t v =
          (avg >= -2147483648.0 && avg <= 2147483647.0) ? static_cast<int32_t>(avg) : static_cast<int32_t>(0x80000000u);
      const uint16_t bb[3] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v), static_cast<uint16_t>(v)};
      {
        std::lock_guard<std::mutex> lock(pl.settingsMutex);
        std::copy(bb, bb + 3, pl.settings.blackBalance);
      }
      if (pl.ispHasRect && pl.cb.ispSetBB) pl.cb.ispSetBB(bb, pl.cb.ctx);
    }
    chain::NotifyBlackBalance(pl);
  }
  // 7. Black level.
  {
    uint16_t level;
    {
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      level = pl.settings.blackBalance[0];
    }
    if (!pl.ispHasRect && level) SubtractBlackLevel(f.raw, fs.w, fs.h, level);
  }
  // 8. Linear table.
  LinearStep(f);
  // 9. Grey samples into the output layout.
  Target<T> t = ChooseTarget(pl, fs, out, companion);
  const DemosaicParams dp = chain::DemosaicParamsOf(pl, t.spp);
  PL_ConvertMono<T>(dp, fs.w, fs.h, f.raw, t.work);
  // 10. Vignetting.
  if (!fs.hasRoi && s.vignetEnable) {
    chain::PrepareColourJob(pl, f.set, reinterpret_cast<uint8_t*>(t.work), fs.w, fs.h, t.spp, true, false, true);
    const BandJob<T>& j = f.st.job;
    if constexpr (sizeof(T) == 1)
      ApplyVignetBgrByte(j.vignetParams, t.work, fs.w, fs.h, j.radius, j.vignetGain, pl.sampleBits);
    else
      ApplyVignetBgrUshort(j.vignetParams, t.work, fs.w, fs.h, j.radius, j.vignetGain, pl.sampleBits);
  }
  // 11. Tone.
  if ((!pl.hasIsp || pl.ispSkipGamma) && (s.contrast != 0 || s.gamma != 100 || s.brightness != 0)) {
    if constexpr (sizeof(T) == 1)
      ApplyLutMonoByte(pl.toneLut.data(), fs.w, fs.h, t.work, t.spp);
    else
      ApplyLutMonoUshort(pl.toneLut.data(), fs.w, fs.h, t.work, t.spp, pl.sampleBits);
  }
  // 12. Histogram.
  uint32_t request = pl.histogramRequest.load();
  while (request && !pl.histogramRequest.compare_exchange_weak(request, request & ~1u)) {
  }
  if (request) {
    if (fs.d == 1 && pl.hasHwLevelRange) {
      if (f.trailer && (f.trailer[trailer::kHistValid] & 1)) {
        const double area = static_cast<double>(fs.w) * fs.h;
        std::lock_guard<std::mutex> lock(pl.histogramMutex);
        for (int i = 0; i < 256; ++i) {
          const uint64_t n = LoadU64Le(f.trailer + trailer::kHistogram + 8 * static_cast<size_t>(i));
          const float v = area > 0 ? static_cast<float>(static_cast<double>(n) / area) : 0.0f;
          pl.histY[i] = pl.histR[i] = pl.histG[i] = pl.histB[i] = v;
        }
      }
      PylvexHistogramCallback cb;
      void* ctx;
      {
        std::lock_guard<std::mutex> lock(pl.histogramMutex);
        cb = pl.histogram;
        ctx = pl.histogramCtx;
      }
      if (cb) cb(pl.histY, pl.histR, pl.histG, pl.histB, ctx);
    } else {
      HistogramParams hp;
      hp.bits = pl.sampleBits;
      hp.spp = t.spp;
      hp.lumR = pl.luma[0].data();
      hp.lumG = pl.luma[1].data();
      hp.lumB = pl.luma[2].data();
      auto& h4 = f.st.hist[0];
      PL_CalcHistogramBgr<T>(hp, true, t.work, fs.w, fs.h, false, h4[0], h4[1], h4[2], h4[3]);
      chain::PublishHistogram(pl, 1, fs.w, fs.h, true);
    }
  }
  // 13. Second histogram.
  chain::SecondHistogram(pl, t.work, fs.w, fs.h, t.spp, true);
  // 14. Level range: the grey table of sample 0 into the grey samples (the
  // channel-table kernel's grey case writes three samples, also where a
  // pixel has one).
  if (!pl.hasHwLevelRange && !f.set.levelIdentity) {
    if constexpr (sizeof(T) == 1)
      ApplyLutMonoByte(pl.levelLut[0].data(), fs.w, fs.h, t.work, t.spp);
    else
      ApplyLutMonoUshort(pl.levelLut[0].data(), fs.w, fs.h, t.work, t.spp, pl.sampleBits);
  }
  // 15, 16. Sharpening and the AE window; 17. output.
  UsmAndAeBox(f, t.work, t.spp);
  OutputStage(f, t, out, companion);
  return S_OK;
}

template <typename T>
HRESULT ColourChain(FrameRun<T>& f, uint8_t* out, uint16_t* companion, uint8_t still) {
  PipeLine<T>& pl = f.pl;
  const FrameSizes& fs = f.fs;
  const PipeLineSettings& s = f.set.s;
  // 1. Histogram latch.
  uint32_t request = pl.histogramRequest.load();
  while (request && !pl.histogramRequest.compare_exchange_weak(request, request & ~1u)) {
  }
  const bool histogram = request != 0;
  // 3. The demosaic's pattern.
  const int pattern = fs.hasRoi ? ShiftBayerPattern(pl.bayer, fs.roi.left, fs.roi.top) : pl.bayer;
  // 4. Flat field and dark field (the pipeline's own pattern).
  if (HRESULT hr = FlatFieldStep(f, pl.bayer); Failed(hr)) return hr;
  DarkFieldStep(f);
  // 5. Black-balance initialisation.
  if (pl.bbInitRequest.exchange(false)) {
    chain::WindowStats ws;
    if (chain::MeasureRawWindow(pl, "BlackBalanceInit", f.set.abbRect, fs, f.raw, f.trailer, pl.ispHasRect,
                                trailer::kAbbSums, &ws)) {
      const chain::Rgb c = chain::ByColour(pl, ws);
      chain::SetBlackBalanceFromAverage(pl, c.nr, c.ng, c.r, c.g, c.b, c.nb);
    }
    chain::NotifyBlackBalance(pl);
  }
  // 6. Raw black balance.
  if (!pl.ispHasRect) {
    uint16_t bb[3];
    {
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      std::copy(pl.settings.blackBalance, pl.settings.blackBalance + 3, bb);
    }
    if (bb[0] || bb[1] || bb[2]) {
      if constexpr (sizeof(T) == 1) {
        const uint8_t o[3] = {static_cast<uint8_t>(std::min<uint16_t>(bb[0], 255)),
                              static_cast<uint8_t>(std::min<uint16_t>(bb[1], 255)),
                              static_cast<uint8_t>(std::min<uint16_t>(bb[2], 255))};
        PL_SubtractBlackBalance<uint8_t>(pl.bayer, o, fs.w, fs.h, f.raw);
      } else {
        PL_SubtractBlackBalance<uint16_t>(pl.bayer, bb, fs.w, fs.h, f.raw);
      }
    }
  }
  // 7. White-balance initialisation, else 8. raw white balance.
  if (pl.wbInitRequest.exchange(false)) {
    chain::WindowStats ws;
    if (chain::MeasureRawWindow(pl, "WhiteBalanceInit", f.set.awbRect, fs, f.raw, f.trailer, pl.hasIsp,
                                trailer::kAwbSums, &ws)) {
      const chain::Rgb c = chain::ByColour(pl, ws);
      chain::WhiteBalanceFromAverage(pl, c.nr, c.ng, c.r, c.g, c.b, c.nb);
    }
    PL_NotifyWhiteBalance(&pl);
  }
  if (!pl.hasIsp && pl.rawWhiteBalance) {
    PL_ApplyWhiteBalanceRaw<T>(pl.bayer, pl.wbLut[0].data(), pl.wbLut[1].data(), pl.wbLut[2].data(), fs.w, fs.h, f.raw);
  }
  // 9. Linear table.
  LinearStep(f);
  // 10. Demosaic, into a 3-sample image when the output is grey.
  Target<T> t = ChooseTarget(pl, fs, out, companion);
  const bool greyOut = t.spp == 1;
  if (greyOut) {
    if (!EnsureGreyWork(f.st, fs.w, fs.h)) return E_OUTOFMEMORY;
    t.stage = f.st.greyWork.data();
    t.stageSpp = 3;
  }
  const DemosaicParams dp = chain::DemosaicParamsOf(pl, t.stageSpp);
  PL_Demosaic<T>(dp, pattern, pl.siteTable, still ? pl.stillMethod : pl.videoMethod, fs.w, fs.h, f.raw, t.stage);
  // 11-13. Colour stage, on bands when the workers are there.
  const bool vignet = !fs.hasRoi && s.vignetEnable != 0;
  chain::PrepareColourJob(pl, f.set, reinterpret_cast<uint8_t*>(t.stage), fs.w, fs.h, t.stageSpp, vignet, histogram,
                          greyOut);
  chain::RunColourStage(pl, f.set, fs.h, true);
  if (greyOut) chain::PackGrey(t.stage, t.work, fs.w, fs.h);
  // 14. Second histogram.
  chain::SecondHistogram(pl, t.work, fs.w, fs.h, t.spp, greyOut || s.chrome != 0);
  // 15.
  UsmAndAeBox(f, t.work, t.spp);
  OutputStage(f, t, out, companion);
  return S_OK;
}

template <typename T>
HRESULT RunRawChain(PLHlperBase& helper, const std::shared_ptr<PipeLine<T>>& holder, T* raw, uint8_t* out,
                    uint16_t* companion, const PLRect* roi, uint8_t decimation, uint8_t still) {
  PipeLine<T>& pl = *holder;
  if (!raw || !out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> frame(pl.frameMutex);
  const FrameSizes fs = chain::SizesOf(pl, roi, decimation);
  if (fs.w <= 0 || fs.h <= 0 || fs.ow <= 0 || fs.oh <= 0) return E_INVALIDARG;
  const FrameSettings set = chain::SnapshotFrame(pl);
  // The statistics block follows the undecimated image of the region, or of
  // the processing size.
  (void)helper;
  const int32_t tw = fs.rawW, th = fs.rawH;
  const bool hasTrailer = pl.hasIsp || pl.hasHwLevelRange;
  const uint8_t* trailerPtr =
      hasTrailer ? reinterpret_cast<const uint8_t*>(raw) + static_cast<size_t>(tw) * static_cast<size_t>(th) * sizeof(T)
                 : nullptr;
  FrameRun<T> run{pl, *pl.chain, fs, set, raw, trailerPtr};
  return pl.colour ? ColourChain(run, out, companion, still) : MonoChain(run, out, companion);
}

}  // namespace

void PL_NotifyWhiteBalance(PipeLineBase* pl) {
  if (!pl) return;
  int32_t temperature, tint;
  int32_t gains[3];
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    temperature = static_cast<int32_t>(pl->settings.wbFirst);
    tint = static_cast<int32_t>(pl->settings.wbSecond);
    for (int c = 0; c < 3; ++c) gains[c] = pl->gain[c] - 128;
  }
  if (pl->tempTintMode) {
    if (pl->cb.awbOnceDone) pl->cb.awbOnceDone(temperature, tint, pl->cb.ctx);
  } else if (pl->cb.awbInitDone) {
    pl->cb.awbInitDone(gains, pl->cb.ctx);
  }
}

HRESULT PLHlperBase::ProcessFrameUshort(uint16_t* raw, uint8_t* out, uint16_t* companion, const PLRect* roi,
                                        uint8_t decimation, uint8_t still) {
  if (!ModelHasWideRaw(flags)) return S_FALSE;
  const std::shared_ptr<PipeLine16> pl = Pipeline16();
  if (!pl) return S_FALSE;
  return RunRawChain<uint16_t>(*this, pl, raw, out, companion, roi, decimation, still);
}

HRESULT PLHlperBase::ProcessFrameByte(uint8_t* raw, uint8_t* out, uint16_t* /*companion*/, const PLRect* roi,
                                      uint8_t decimation, uint8_t still) {
  if (format == kFormatPacked16 || format == kFormatPacked12B) return ProcessYuvFrame(raw, out, roi, decimation);
  const std::shared_ptr<PipeLine8> pl = Pipeline8();
  if (!pl) return S_FALSE;
  return RunRawChain<uint8_t>(*this, pl, raw, out, nullptr, roi, decimation, still);
}

// ---------------------------------------------------------------------------
// Instances.

#define BRIVO_CHAIN_INSTANCES(T)                                                                                       \
  template void ColourStageRows<T>(const BandJob<T>&, uint8_t*, int32_t, uint32_t[4][256]);                            \
  template void ChainProcessBand<T>(PipeLine<T>&, uint32_t);                                                           \
  template bool chain::MeasureRawWindow<T>(const PipeLine<T>&, const char*, PLRect, const chain::FrameSizes&,          \
                                           const T*, const uint8_t*, bool, size_t, chain::WindowStats*);               \
  template void chain::WhiteBalanceFromAverage<T>(PipeLine<T>&, uint32_t, uint32_t, double, double, double, uint32_t); \
  template DemosaicParams chain::DemosaicParamsOf<T>(PipeLine<T>&, int);                                               \
  template UsmParams chain::UsmParamsOf<T>(PipeLine<T>&, const PipeLineSettings&, int);                                \
  template FlipParams chain::FlipParamsOf<T>(PipeLine<T>&, const PipeLineSettings&, int, bool, int32_t, int32_t,       \
                                             int32_t, int32_t);                                                        \
  template void chain::PrepareColourJob<T>(PipeLine<T>&, const chain::FrameSettings&, uint8_t*, int32_t, int32_t, int, \
                                           bool, bool, bool);                                                          \
  template void chain::RunColourStage<T>(PipeLine<T>&, const chain::FrameSettings&, int32_t, bool);                    \
  template void chain::PublishHistogram<T>(PipeLine<T>&, int, int32_t, int32_t, bool);                                 \
  template void chain::SecondHistogram<T>(PipeLine<T>&, const T*, int32_t, int32_t, int, bool);                        \
  template void chain::PackGrey<T>(const T*, T*, int32_t, int32_t);
BRIVO_CHAIN_INSTANCES(uint8_t)
BRIVO_CHAIN_INSTANCES(uint16_t)
#undef BRIVO_CHAIN_INSTANCES

}  // namespace brivo
