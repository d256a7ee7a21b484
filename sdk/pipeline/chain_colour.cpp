// The chain's colour stage: colour matrix, tone and level tables, vignetting
// and histograms, on the fill-buffer thread or in bands on the pipeline's
// workers; and the histograms the application receives.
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
// ---------------------------------------------------------------------------
// The colour stage.

namespace chain {

namespace {

// Keeps the nine coefficient tables in one vector, each with an entry per sample value: at 8 bits
// n is 256, so table 4 starts at entry 1024. The key is a copy of the matrix, so a later change to
// pl.combinedMatrix is noticed at the next call.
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
  // Recorded only after the build: if the resize throws, the old key stays and the next frame
  // tries again.
  st.coefKey = key;
  st.coefBits = pl.sampleBits;
}

// The stored size starts at -1, so the first call always builds. Later calls compare size, amount
// and midpoint exactly. A changed amount at the same size refills only the gain table and keeps
// the much larger radius table.
template <typename T>
void EnsureVignetTables(ChainState<T>& st, const PipeLineSettings& s, int32_t w, int32_t h) {
  if (st.vignetW == w && st.vignetH == h && st.vignetAmount == s.vignetAmount && st.vignetMid == s.vignetMidPoint)
    return;
  VignetParams vp;
  vp.amount = s.vignetAmount;
  vp.midpoint = s.vignetMidPoint;
  // The radius table depends on the size alone.
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (st.vignetW != w || st.vignetH != h || st.vignetRadius.size() != n) {
    st.vignetRadius.resize(n);
    PL_CalcVignetRadius(w, h, st.vignetRadius.data());
  }
  st.vignetGain.resize(VignetGainTableSize(w, h));
  PL_CalcVignetGain(vp, w, h, st.vignetGain.data());
  st.vignetW = w;
  st.vignetH = h;
  st.vignetAmount = s.vignetAmount;
  st.vignetMid = s.vignetMidPoint;
}

}  // namespace

// Must finish before any worker is posted, because the bands read st.job without a lock. The job
// holds pointers into the pipeline's and the chain's tables, so those tables must not be rebuilt
// or resized until the stage has run.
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
  // The demosaic and raw steps are switched off on each call, since the job is reused from frame
  // to frame. A caller that wants them in the bands has to set them after this call.
  j.demosaic = false;
  j.whiteBalance = false;
  j.linear = nullptr;

  // When this is false the radius and gain pointers keep their previous values, and only the flag
  // keeps ColourRows from using them.
  j.vignet = vignet;
  if (vignet) {
    EnsureVignetTables(st, s, w, h);
    j.vignetParams.amount = s.vignetAmount;
    j.vignetParams.midpoint = s.vignetMidPoint;
    j.vignetParams.spp = spp;
    j.radius = st.vignetRadius.data();
    j.vignetGain = st.vignetGain.data();
  }

  // Comes before the coefficient pointers are taken below, because a rebuild may move the vector's
  // storage.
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
  j.histParams.lumWeights = PipeLine<T>::kLumaWeights;  // the tables' weights
  // The size of the whole work image, even though each band passes its own row count to the
  // kernel.
  j.histParams.processingWidth = w;
  j.histParams.processingHeight = h;
  j.histParams.fractions = nullptr;  // the chain merges and publishes
  j.histParams.histMutex = nullptr;

  // Skipped when the device applies the level range itself or when the tables would change
  // nothing.
  j.levelRange = !pl.hasHwLevelRange && !fs.levelIdentity;
  j.level[0] = pl.levelLut[0].data();
  for (int k = 1; k < 4; ++k) j.level[k] = pl.levelLut[static_cast<size_t>(k)].data();

  j.curve = nullptr;
  if (pl.toneCurve && !pl.hasIsp) {
    CurveSettings cs;
    cs.processFlags = s.featureFlags;
    cs.appCurve8 = pl.appCurve8;
    // An empty vector is passed as null, since data() of an empty vector need not be null.
    cs.appCurve16 = pl.appCurve16;
    cs.computedCurve8 = pl.curve8.empty() ? nullptr : pl.curve8.data();
    cs.computedCurve16 = pl.curveWide.empty() ? nullptr : pl.curveWide.data();
    j.curve = static_cast<const T*>(GetCurveTable(cs, pl.sampleBits));
  }
}

}  // namespace chain

namespace {

// The colour kernels on rows row0 .. row0 + rows - 1 of the work target,
// held at first; the histogram counts are added to hist.
template <typename T>
void ColourRows(const BandJob<T>& j, uint8_t* first, size_t row0, int32_t rows, uint32_t hist[4][256]) {
  T* img = reinterpret_cast<T*>(first);
  const int32_t w = j.width;
  if (j.vignet && j.radius && j.vignetGain) {
    // The table covers the whole work target, so a band has to start at its own row: row 12 of an
    // image 64 wide begins at entry 768.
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
  // Counted after the colour step but before the level range and the curve, so the histogram shows
  // the values those two receive. Counting goes through a zeroed local array because a band that
  // demosaics in chunks comes here several times and its counts must add up.
  if (j.histogram) {
    uint32_t part[4][256] = {};
    (j.bgr ? PL_CalcHistogramBgr<T> : PL_CalcHistogramRgb<T>)(j.histParams, j.chrome, img, w, rows, false, part[0],
                                                              part[1], part[2], part[3]);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 256; ++i) hist[k][i] += part[k][i];
  }
  if (j.levelRange) {
    // Tables 1..3 follow the output order; the kernels take red, green, blue.
    const T* red = j.bgr ? j.level[3] : j.level[1];
    // With BGR output, table 1 belongs to blue and table 3 to red; green is table 2 in both
    // orders.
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

// Raw rows lo .. hi - 1 through the raw steps into scratch (row lo first).
template <typename T>
void PrepareRawRows(const BandJob<T>& j, int lo, int hi, T* scratch) {
  const size_t w = static_cast<size_t>(j.width);
  const T* src = j.raw + static_cast<size_t>(lo) * w;
  // The balance writes into scratch, and src then moves there so that the linear step works in
  // place on balanced samples. With the linear step alone, src still points at the raw frame. With
  // neither step scratch stays unfilled, so the caller comes here only when one is on.
  if (j.whiteBalance) {
    ApplyWhiteBalanceRows(j.wbPattern, j.wb, j.width, lo, hi, src, w, scratch, w);
    src = scratch;
  }
  if (j.linear) {
    const size_t n = static_cast<size_t>(hi - lo) * w;
    // The clamp keeps the index inside the table: with a maxValue of 4095, a sample of 5000 reads
    // entry 4095.
    for (size_t i = 0; i < n; ++i) scratch[i] = j.linear[std::min<uint32_t>(src[i], j.maxValue)];
  }
}

}  // namespace

template <typename T>
void ColourStageRows(const BandJob<T>& j, uint8_t* first, int32_t rows, uint32_t hist[4][256], int set) {
  // An empty band returns before its histogram set is cleared, so old counts would remain in it.
  // RunColourStage hands out bands only when each gets at least one row.
  if (rows <= 0) return;
  if (j.histogram) std::memset(hist, 0, sizeof(uint32_t) * 4 * 256);
  // Recovers the memory row from the pointer, so first must lie a whole number of pitches after
  // the base.
  const size_t firstRow = static_cast<size_t>(first - j.base) / j.pitch;
  if (!j.demosaic) {
    ColourRows(j, first, firstRow, rows, hist);
    return;
  }
  const int32_t w = j.width;
  T* whole = reinterpret_cast<T*>(j.base);
  T* scratch = j.scratch[set];
  const bool prepare = j.whiteBalance || j.linear;
  // A chunkRows of 0 takes the whole band in one step.
  const int32_t step = j.chunkRows > 0 ? j.chunkRows : rows;
  for (int32_t r = 0; r < rows; r += step) {
    const int32_t n = std::min(step, rows - r);
    // Memory rows m .. m + n - 1 hold these raw rows.
    const int m = static_cast<int>(firstRow) + r;
    // Without upsideDown, memory row 0 holds the last raw row. With height 48, m = 0 and n = 8 the
    // chunk needs raw rows 40 to 47; with upsideDown it needs rows 0 to 7.
    const int y0 = j.upsideDown ? m : j.height - m - n;
    const int y1 = y0 + n;
    RawRows<T> in = RawRows<T>::Frame(j.raw, w);
    // At most n + 2 rows go into scratch, fewer at the frame's edges: for raw rows 40 to 47 of 48,
    // lo is 39 and hi is 48. Border rows are prepared again by the neighbouring chunk or band,
    // which works only because the raw frame itself is left unchanged.
    if (prepare) {
      // The demosaic reads a row above and below.
      const int lo = std::max(0, y0 - 1);
      const int hi = std::min(j.height, y1 + 1);
      PrepareRawRows(j, lo, hi, scratch);
      in = RawRows<T>{scratch, lo, static_cast<size_t>(w)};
    }
    uint8_t* rows0 = first + static_cast<size_t>(r) * j.pitch;
    // Takes the base of the whole target and finds its rows from y0 and y1, whereas ColourRows
    // takes the chunk's own first row.
    DemosaicBilinearRows<T>(j.pattern, j.site, w, j.height, in, whole, j.bits, j.spp, j.upsideDown, y0, y1);
    ColourRows(j, rows0, static_cast<size_t>(m), n, hist);
  }
}

template <typename T>
void ChainProcessBand(PipeLine<T>& pl, uint32_t worker) {
  // There are four histogram sets and set 0 belongs to the calling thread, which leaves room for
  // workers 0 to 2.
  if (worker >= 3) return;
  const PipeLineBase::Band& b = pl.bands[worker];
  ColourStageRows(pl.chain->job, b.first, b.rows, pl.chain->hist[1 + worker], static_cast<int>(1 + worker));
}

namespace chain {

// Turns counts into fractions of the image area: 768 of the 3072 pixels of a 64 x 48 image give
// 0.25. All counting threads must have finished. An area of zero gives zeros instead of a division
// by zero.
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
      // A chrome image has only the grey counts to show, so set row 0 fills all four arrays.
      const int src = chrome ? 0 : k;
      for (int i = 0; i < 256; ++i) {
        // Summed in 64 bits, so adding the 32-bit counts of several sets cannot wrap.
        uint64_t n = 0;
        for (int set = 0; set < sets; ++set) n += st.hist[set][src][i];
        dst[k][i] = area > 0 ? static_cast<float>(static_cast<double>(n) / area) : 0.0f;
      }
    }
    cb = pl.histogram;
    ctx = pl.histogramCtx;
  }
  // Called after the lock is released, so a callback that leads back to code taking histogramMutex
  // does not deadlock.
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
    // Three channels of 2^bits counters, 12288 at 12 bits. The buffer only grows, so later frames
    // of the same depth allocate nothing.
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
  // Neutral settings are gamma 100, brightness 0, contrast 0, saturation 128 and hue 0. With an
  // ISP these are not looked at: only a gamma left to the software or chrome makes the step act.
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
  if (!j.demosaic && !j.vignet && !j.histogram && !j.levelRange && !j.curve && !ColourStepActs(j.color)) return;
  const uint32_t workers = pl.workerCount;
  // The height test gives every band at least one row. When any condition fails, the calling
  // thread does the whole image.
  const bool banded = allowWorkers && workers > 0 && pl.workers[0].joinable() && pl.doneSem && pl.running.load() != 0 &&
                      (fs.s.processFlags & kProcessUseWorkers) != 0 && h >= static_cast<int32_t>(workers + 1);
  int sets = 1;
  if (banded) {
    // With 50 rows and 3 workers the bands are 12 rows each, starting at 0, 12 and 24, and the
    // calling thread takes the 14 rows from 36.
    const BandSplit split = SplitBands(h, workers);
    for (uint32_t i = 0; i < workers; ++i) {
      pl.bands[i].first = j.base + static_cast<size_t>(i) * static_cast<size_t>(split.rowsPerBand) * j.pitch;
      pl.bands[i].rows = split.rowsPerBand;
    }
    // Posted only after the job and all bands are written, since a worker may start at once.
    for (uint32_t i = 0; i < workers; ++i)
      if (pl.workerSem[i]) pl.workerSem[i]->PostWorker();
    ColourStageRows(j, j.base + static_cast<size_t>(split.ownFirst) * j.pitch, split.ownRows, st.hist[0], 0);
    // Until every completion has arrived, workers may still be writing to the image and to their
    // histogram sets, so neither may be read before this.
    pl.doneSem->WaitCompletions(static_cast<int32_t>(workers));
    sets = 1 + static_cast<int>(workers);
  } else {
    // Only set 0 is filled here and sets stays 1, which keeps counts left in the worker sets by an
    // earlier frame out of the sum.
    ColourStageRows(j, j.base, h, st.hist[0], 0);
  }
  if (j.histogram) PublishHistogram(pl, sets, j.width, h, j.chrome);
}

// Copies sample 0 and drops the other two without averaging, so the result is a true grey only if
// the three samples are already equal. The two images have different row pitches, hence the copy
// row by row.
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

// The template bodies are in this source file, so other source files can link only to the
// instances listed here. A new template that is called from elsewhere needs its own line.
#define BRIVO_CHAIN_INSTANCES(T)                                                                                       \
  template void ColourStageRows<T>(const BandJob<T>&, uint8_t*, int32_t, uint32_t[4][256], int);                       \
  template void ChainProcessBand<T>(PipeLine<T>&, uint32_t);                                                           \
  template void chain::PrepareColourJob<T>(PipeLine<T>&, const chain::FrameSettings&, uint8_t*, int32_t, int32_t, int, \
                                           bool, bool, bool);                                                          \
  template void chain::RunColourStage<T>(PipeLine<T>&, const chain::FrameSettings&, int32_t, bool);                    \
  template void chain::PublishHistogram<T>(PipeLine<T>&, int, int32_t, int32_t, bool);                                 \
  template void chain::SecondHistogram<T>(PipeLine<T>&, const T*, int32_t, int32_t, int, bool);                        \
  template void chain::PackGrey<T>(const T*, T*, int32_t, int32_t);
// One set for 8-bit samples and one for the deeper formats, matching the sizeof(T) == 1 branches
// above.
BRIVO_CHAIN_INSTANCES(uint8_t)
BRIVO_CHAIN_INSTANCES(uint16_t)
#undef BRIVO_CHAIN_INSTANCES

}  // namespace brivo
