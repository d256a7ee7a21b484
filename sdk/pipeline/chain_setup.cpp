// The frame chain's inputs: the chain state, the frame's sizes and settings
// snapshot, the statistic windows and what is measured in them (flat-field
// gains, black and white balance from averages), the kernels' parameter
// records, and fitting the processed image to the output size.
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

// The pointer carries a deleter compiled here, where ChainState<T> is complete, so code that
// merely holds the pointer needs no definition of the state to release it.
template <typename T>
ChainStatePtr<T> MakeChainState() {
  return ChainStatePtr<T>(new ChainState<T>(), [](ChainState<T>* p) { delete p; });
}
template ChainStatePtr<uint8_t> MakeChainState<uint8_t>();
template ChainStatePtr<uint16_t> MakeChainState<uint16_t>();

// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order and p needs no alignment. Bytes 01 02 followed by six zeros give 0x0201. Eight bytes must
// be readable at p.
uint64_t LoadU64Le(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Resizes in two passes: the width goes from work into out row by row, then the height is fixed
// inside out. A shorter output keeps just the first outH rows. When the sizes differ, out must
// have room for outH rows and must not overlap work.
void FitToOutput(int32_t outW, int32_t outH, int32_t procW, int32_t procH, uint8_t* out, uint8_t* work,
                 int bytesPerPixel) {
  if (outW == procW && outH == procH) {
    // With equal sizes the caller may pass one buffer as both out and work; the test avoids a
    // memcpy onto itself, which the language leaves undefined.
    if (out != work) std::memcpy(out, work, RowPitch(outW, bytesPerPixel, 1) * static_cast<size_t>(outH));
    return;
  }
  // An empty size leaves out untouched, and this also keeps the divisor procH in the stretch below
  // from being zero.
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
      // Going from 10 pixels to 4 skips (10 - 4) / 2 = 3, so columns 3 to 6 remain. With an odd
      // difference the extra column is lost on the right.
      std::memcpy(dst, src + skip, static_cast<size_t>(outW) * bpp);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(procW) * bpp);
      // The image stays at the left and the rest of the row is cleared. The stretch below reads
      // whole output rows, so these bytes have to be defined before it runs.
      std::memset(dst + static_cast<size_t>(procW) * bpp, 0, static_cast<size_t>(outW - procW) * bpp);
    }
  }
  if (outH > procH) {
    // Stretch in place from the back: row i comes from rows i / k and the next,
    // which lie at or before i, so walking down from the last row is safe.
    const int32_t k = outH / procH;
    // With procH 2 and outH 4, k is 2: rows 3 and 2 become row 1, row 1 becomes the mean of rows 0
    // and 1, and row 0 stays. Walking upwards through the image instead would overwrite row 1
    // before rows 2 and 3 had read it.
    for (int32_t i = outH - 1; i >= 0; --i) {
      // The clamps matter when outH is no multiple of procH, and at the last source row, which has
      // no successor. With procH 2 and outH 5, row 4 gives 4 / 2 = 2, past the end, and repeats
      // row 1.
      const int32_t q = std::min(i / k, procH - 1);
      const int32_t next = std::min(q + 1, procH - 1);
      uint8_t* dst = out + static_cast<size_t>(i) * outPitch;
      const uint8_t* a = out + static_cast<size_t>(q) * outPitch;
      const uint8_t* b = out + static_cast<size_t>(next) * outPitch;
      if (i % k == 0 || i / k >= procH) {
        // The destination is its own source for row 0, and for each row below procH when k is 1.
        if (dst != a) std::memmove(dst, a, outPitch);
        continue;
      }
      // With four bytes per pixel the first three are averaged, rounding down, and the fourth is
      // taken from row a unmixed.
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

// Returns mean / sum as a fixed-point number with 16 fraction bits: total 4000 over 4 pixels and a
// sum of 500 give 4000 * 65536 / 2000 = 131072, a gain of 2. A zero sum counts as 1 to avoid
// dividing by zero, and a gain too large for 32 bits saturates.
uint32_t GainOf(double total, double count, uint32_t sum) {
  const double s = sum == 0 ? 1.0 : static_cast<double>(sum);
  const double g = std::trunc(total * 65536.0 / (count * s));
  // Written as a negated comparison so that a NaN also ends up here; converting one to an integer
  // would be undefined.
  if (!(g > 0)) return 0;
  return g >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(g);
}

// Gives ff.gains exactly the wanted number of words, refusing sizes above the limit and turning a
// failed allocation into false. A table that already fits keeps its old contents, so callers must
// overwrite each word.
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

// Gives each pixel the gain that lifts or lowers its accumulated sum to the frame's mean. Too few
// sums, an all-zero frame or a failed allocation return false and leave gainWidth, gainHeight and
// ready as they were, so false does not mean that an earlier table was withdrawn.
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

// Like the mono version, but each colour is measured against its own mean. One common mean would
// also even out the differences between the colours and so shift the colour balance.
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
      // Sites are counted instead of derived from the size because odd sizes hold unequal shares:
      // a 3 x 3 frame with red in its corner has 4 red, 4 green and 1 blue.
      count[c] += 1;
    }
  }
  // This also refuses a frame in which a colour has no site at all, such as a single row, and so
  // keeps a zero count out of GainOf.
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
  // rawW and rawH stay in undecimated pixels, because the measuring windows are clamped against
  // them before being scaled; w, h, ow and oh are the sizes after decimation.
  FrameSizes f;
  // Both 0 and 1 mean no decimation, so d can be used as a divisor.
  f.d = decimation >= 2 ? decimation : 1;
  // An empty or inverted region counts as no region. With a real one the output size is the
  // region's own, not the pipeline's outWidth and outHeight.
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

// Copies everything under one lock, so a frame works with settings and rectangles that belong
// together, even if a setter runs while the frame is in progress.
FrameSettings SnapshotFrame(const PipeLineBase& pl) {
  FrameSettings f;
  std::lock_guard<std::mutex> lock(pl.settingsMutex);
  f.s = pl.settings;
  f.aeRect = pl.aeRect;
  f.awbRect = pl.awbRect;
  f.abbRect = pl.abbRect;
  f.matrixChanged = pl.matrixChanged;
  bool identity = true;
  // The level range does nothing only if all four channels span 0 to 255; a single different bound
  // clears the flag.
  for (int c = 0; c < 4; ++c) identity = identity && f.s.levelLow[c] == 0 && f.s.levelHigh[c] == 255;
  f.levelIdentity = identity;
  return f;
}

// Turns a window given in full-image coordinates into one relative to the region. Window [6, 6,
// 10, 10] in region [4, 4, 16, 16] becomes [2, 2, 6, 6], while one starting at 2 is refused, not
// cut. Without a region the window is clamped to the frame. On false *window is unchanged.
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

// Fills out either from sums the camera put in the trailer or by adding up the raw pixels. False
// means the window could not be placed; true can still come with zero counts, so whoever divides
// has to check them.
template <typename T>
bool MeasureRawWindow(const PipeLine<T>& pl, const char* name, PLRect win, const FrameSizes& fs, const T* raw,
                      const uint8_t* trailer, bool cameraMeasures, size_t trailerOffset, WindowStats* out) {
  *out = WindowStats{};
  if (!PlaceWindow(name, &win, fs)) return false;
  if (cameraMeasures && trailer) {
    // The camera path uses the undecimated window and gives each channel the whole area as its
    // count, whereas the pixel loop below counts just the sites of each colour.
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
  // Scaling both edges can leave nothing: edges 1 and 2 both become 0 at a decimation of 3, which
  // the test below catches.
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
    // The window counts rows from the top of the image but the buffer starts with the bottom row,
    // so y = 0 of a 40-row frame is read from row 39. The Bayer site follows the buffer row, not
    // y.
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

// Undoes the filing by output channel: in a BGR pipeline red sits at index 2 and blue at index 0.
Rgb ByColour(const PipeLineBase& pl, const WindowStats& ws) {
  const int r = pl.bgr ? 2 : 0;
  const int b = pl.bgr ? 0 : 2;
  return Rgb{ws.count[r], ws.count[1], ws.count[b], ws.sum[r], ws.sum[1], ws.sum[b]};
}

namespace {

// Truncates the mean and keeps its low 16 bits, so 70000 becomes 4464. A zero count gives 0, as
// does a mean outside the int32 range, whose conversion would be undefined.
uint16_t AverageWord(double sum, uint32_t count) {
  if (count == 0) return 0;
  const double a = std::trunc(sum / count);
  if (!(a >= -2147483648.0 && a <= 2147483647.0)) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(a));
}

}  // namespace

// Mind the parameter order: blueCount comes last, after the three sums.
void SetBlackBalanceFromAverage(PipeLineBase& pl, uint32_t redCount, uint32_t greenCount, double redSum,
                                double greenSum, double blueSum, uint32_t blueCount) {
  const uint16_t bb[3] = {AverageWord(redSum, redCount), AverageWord(greenSum, greenCount),
                          AverageWord(blueSum, blueCount)};
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(bb, bb + 3, pl.settings.blackBalance);
  }
  // Called after the lock is released, since settingsMutex is not recursive and a callback that
  // takes it would deadlock.
  if (pl.ispHasRect && pl.cb.ispSetBB) pl.cb.ispSetBB(bb, pl.cb.ctx);
}

// Reports whatever offsets the settings hold now, whether or not a measurement has just changed
// them; they are copied first so that the callback runs without the lock.
void NotifyBlackBalance(PipeLineBase& pl) {
  uint16_t bb[3];
  {
    std::lock_guard<std::mutex> lock(pl.settingsMutex);
    std::copy(pl.settings.blackBalance, pl.settings.blackBalance + 3, bb);
  }
  if (pl.cb.abbOnceDone) pl.cb.abbOnceDone(bb, pl.cb.ctx);
}

namespace {

// Bundles what the callbacks need behind the kernel's single void pointer. It lives on the stack
// of WhiteBalanceFromAverage, so it must not be kept beyond that call.
template <typename T>
struct WbContext {
  PipeLine<T>* pl;
  WhiteBalanceParams* p;
};

// Writes the computed gains back and then rebuilds the table from them. Temperature and tint are
// written back in that mode alone; otherwise wbFirst and wbSecond keep their values.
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

// The kernel works on a copy of the gains, and results reach the pipeline through WbCalcLut alone;
// if the kernel does not call it, the gains stay. The lock covers just the copying in, because
// WbCalcLut takes the same mutex during the kernel's run.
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
  // A pointer into the chain state, so pl.chain must exist and must outlive the record.
  d.ahd = &pl.chain->ahd;
  return d;
}

// The strength is unpacked from a bit field of the caller's settings copy s, while radius and
// threshold are read from the pipeline itself.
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
  // Passes on the negative and rotation bits alone, so that other feature flags do not reach the
  // flip stage.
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

}  // namespace chain

// The template bodies exist in this source file alone, so each sample type has to be instantiated
// here; a type without its line below would fail at link time.
#define BRIVO_CHAIN_INSTANCES(T)                                                                                       \
  template bool chain::MeasureRawWindow<T>(const PipeLine<T>&, const char*, PLRect, const chain::FrameSizes&,          \
                                           const T*, const uint8_t*, bool, size_t, chain::WindowStats*);               \
  template void chain::WhiteBalanceFromAverage<T>(PipeLine<T>&, uint32_t, uint32_t, double, double, double, uint32_t); \
  template DemosaicParams chain::DemosaicParamsOf<T>(PipeLine<T>&, int);                                               \
  template UsmParams chain::UsmParamsOf<T>(PipeLine<T>&, const PipeLineSettings&, int);                                \
  template FlipParams chain::FlipParamsOf<T>(PipeLine<T>&, const PipeLineSettings&, int, bool, int32_t, int32_t,       \
                                             int32_t, int32_t);
BRIVO_CHAIN_INSTANCES(uint8_t)
BRIVO_CHAIN_INSTANCES(uint16_t)
#undef BRIVO_CHAIN_INSTANCES

}  // namespace brivo
