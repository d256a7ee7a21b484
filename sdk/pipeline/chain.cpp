// The frame processing chain: one raw frame of the camera into the image the
// application receives (the raw-frame steps here; the frame's inputs in
// chain_setup.cpp, the colour stage in chain_colour.cpp). Runs on the camera's fill-buffer thread, one frame at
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
// ---------------------------------------------------------------------------
// The raw-frame chain.

namespace {

using chain::FrameSettings;
using chain::FrameSizes;

// What the steps of one frame share. It holds references into the pipeline and into locals of
// RunRawChain, so it must not outlive that call. The steps change raw in place, which makes their
// order part of the result: each one sees the output of those before it.
template <typename T>
struct FrameRun {
  PipeLine<T>& pl;
  ChainState<T>& st;
  const FrameSizes& fs;
  const FrameSettings& set;
  T* raw;
  const uint8_t* trailer;  // behind the undecimated image data, or none
};

// Adds the frame to a running flat-field average if one is active, then applies finished gains.
// Both happen in one pass, so the frame that completes an average can already be corrected with
// the gains computed from it.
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
      // 32-bit sums are wide enough: the frame limit is compared as an 8-bit value, and 255 frames
      // of 65535 add up to about 16.7 million.
      uint32_t* s = ff.sums.data();
      for (size_t i = 0; i < n; ++i) s[i] += f.raw[i];
      ++ff.framesCounted;
      // A frame count of 0 is treated as 1, so the run ends after its first frame.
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
  // Called for each averaged frame, not just the last. The mutex is released first because it is
  // not recursive: a callback that came back into code taking ffcMutex would otherwise deadlock.
  if (notify && pl.cb.ffcDone) pl.cb.ffcDone(pl.cb.ctx);
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    // Gains measured at another size are skipped, since they are matched to samples by index
    // alone.
    if (ff.on && ff.ready && !ff.rgb && ff.gainWidth == w && ff.gainHeight == h && ff.gains.size() >= n) {
      const uint64_t maxv = chain::MaxOf(pl);
      const uint32_t* g = ff.gains.data();
      for (size_t i = 0; i < n; ++i) {
        // Gains have 16 fraction bits, so 65536 is 1.0 and 98304 turns 100 into 150. The product
        // needs 64 bits, and the result is clamped to the sample maximum instead of wrapping in T.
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
    // Refreshes the pipeline's properties for each frame. The lock ends with this block, before
    // the two calls below work on the same state.
    std::lock_guard<std::mutex> lock(df.mutex);
    df.colour = f.pl.colour;
    df.pattern = f.pl.bayer;
    df.bits = f.pl.sampleBits;
    df.notify = f.pl.cb.dfcDone;
    df.notifyCtx = f.pl.cb.ctx;
  }
  // Accumulation comes first, so the dark average is built from samples that have not yet had the
  // dark field applied.
  PL_AccumulateDarkFrame(df, f.raw, f.fs.w, f.fs.h, roi);
  PL_ApplyDarkField(df, f.raw, f.fs.w, f.fs.h, roi);
}

// The application's linear table when it applies to this frame, else none.
template <typename T>
const T* LinearTable(FrameRun<T>& f) {
  // The table pointer can be null even with the flag set, so callers test the result and not the
  // flag.
  if (!(f.set.s.processFlags & kProcessLinear)) return nullptr;
  if constexpr (sizeof(T) == 1)
    return f.pl.linear8;
  else
    return f.pl.linear16;
}

template <typename T>
void LinearStep(FrameRun<T>& f) {
  const T* table = LinearTable(f);
  if (!table) return;
  const size_t n = static_cast<size_t>(f.fs.w) * static_cast<size_t>(f.fs.h);
  const uint32_t maxv = chain::MaxOf(f.pl);
  // The clamp keeps the index inside the table when a sample carries stray high bits: with a
  // maximum of 4095, a sample of 5000 reads entry 4095.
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

// Picks the buffer the chain works in. A 16-bit pipeline uses the caller's companion if the output
// is not resized; otherwise the scratch buffer is taken, and with no scratch the output itself.
// Stage starts out equal to work, and ColourChain redirects it for grey output.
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
      // The bytes are written over the 16-bit samples they come from, so the kernel has to cope
      // with source and destination starting at the same address. After this t.work holds 8-bit
      // samples only.
      uint8_t* bytes = reinterpret_cast<uint8_t*>(t.work);
      ConvertUshortToByte(t.work, bytes, fs.w, fs.h, t.spp, pl.sampleBits);
      FitToOutput(fs.ow, fs.oh, fs.w, fs.h, out, bytes, t.spp);
    }
  } else {
    FitToOutput(fs.ow, fs.oh, fs.w, fs.h, out, reinterpret_cast<uint8_t*>(t.work), t.spp);
  }
  // The companion is passed on only if the image was really processed in it, so that it gets the
  // same flip and negative as the output. Otherwise its sizes are given as 0.
  uint16_t* second = (sizeof(T) == 2 && t.companion) ? companion : nullptr;
  FlipParams fp = chain::FlipParamsOf(pl, f.set.s, t.spp, out16, fs.ow, fs.oh, second ? fs.w : 0, second ? fs.h : 0);
  PL_FlipNegative<T>(fp, out, second, fs.ow, fs.oh);
}

// Sharpens first and draws the AE window afterwards, so the drawn outline is not itself sharpened.
template <typename T>
void UsmAndAeBox(FrameRun<T>& f, T* image, int spp) {
  PipeLine<T>& pl = f.pl;
  UsmParams up = chain::UsmParamsOf(pl, f.set.s, spp);
  if (up.strength) PL_Usm<T>(up, image, f.fs.w, f.fs.h);
  if (pl.drawAeRect.load()) {
    AeBox& box = f.st.aeBox;
    PLRect r = f.set.aeRect;
    // The window is in full-frame coordinates. It is moved to the region's origin before
    // decimation: a left edge of 300 in a region starting at 100 becomes 200, and only then does
    // Decimate scale it.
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

// The size counts samples including row padding, as RowPitchOf returns bytes. The buffer only
// grows, so later frames of the same or a smaller size allocate nothing. False means out of
// memory, and the caller fails the frame.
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
    // The static_cast is valid only because the callback context is the helper itself; registering
    // another object as cb.ctx would break this.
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
      // Converting a NaN or out-of-range double to int is undefined, so those take the fallback
      // value, whose low 16 bits are 0. A normal average is truncated: 50.7 gives a level of 50.
      int32_t v =
          (avg >= -2147483648.0 && avg <= 2147483647.0) ? static_cast<int32_t>(avg) : static_cast<int32_t>(0x80000000u);
      const uint16_t bb[3] = {static_cast<uint16_t>(v), static_cast<uint16_t>(v), static_cast<uint16_t>(v)};
      {
        std::lock_guard<std::mutex> lock(pl.settingsMutex);
        std::copy(bb, bb + 3, pl.settings.blackBalance);
      }
      if (pl.ispHasRect && pl.cb.ispSetBB) pl.cb.ispSetBB(bb, pl.cb.ctx);
    }
    // Sent even when the measurement failed, so each request taken gets its completion.
    chain::NotifyBlackBalance(pl);
  }
  // 7. Black level.
  {
    uint16_t level;
    {
      // Reads the live setting, not the frame's snapshot, so a level measured in step 6 already
      // applies to this frame. With ispHasRect the software subtraction below is left out, and
      // step 6 handed the level to the ISP instead.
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
    // Called only to fill in the job's vignette parameters and gain table; the mono chain applies
    // them itself and does not run the colour stage.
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
  // Clears bit 0 and keeps the others: a request of 1 is served once, while 3 becomes 2 and is
  // served again on later frames. A failed exchange reloads request. After success it still holds
  // the old value, which is what the test below uses.
  while (request && !pl.histogramRequest.compare_exchange_weak(request, request & ~1u)) {
  }
  if (request) {
    if (fs.d == 1 && pl.hasHwLevelRange) {
      if (f.trailer && (f.trailer[trailer::kHistValid] & 1)) {
        const double area = static_cast<double>(fs.w) * fs.h;
        std::lock_guard<std::mutex> lock(pl.histogramMutex);
        for (int i = 0; i < 256; ++i) {
          // Turns pixel counts into fractions of the image: 1500 of 100 x 60 pixels gives 0.25. If
          // the trailer is not valid, the arrays keep their earlier contents and the callback
          // still runs.
          const uint64_t n = LoadU64Le(f.trailer + trailer::kHistogram + 8 * static_cast<size_t>(i));
          const float v = area > 0 ? static_cast<float>(static_cast<double>(n) / area) : 0.0f;
          pl.histY[i] = pl.histR[i] = pl.histG[i] = pl.histB[i] = v;
        }
      }
      PylvexHistogramCallback cb;
      void* ctx;
      {
        // Copies the callback under the mutex and calls it after release, so the callback may
        // itself enter code that takes histogramMutex.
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
  // Same latch as in MonoChain, but taken at the start because the colour stage has to be told
  // beforehand whether to collect a histogram.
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
      // Taken from the live settings after step 5, so offsets measured on this frame are
      // subtracted from it too.
      std::lock_guard<std::mutex> lock(pl.settingsMutex);
      std::copy(pl.settings.blackBalance, pl.settings.blackBalance + 3, bb);
    }
    if (bb[0] || bb[1] || bb[2]) {
      if constexpr (sizeof(T) == 1) {
        // The allowed maximum for 8-bit formats is 256, which a plain cast would turn into 0; the
        // clamp makes it 255.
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
  // The bilinear demosaic goes with the colour stage, band by band, so the
  // workers share it; the raw white balance and the linear table then go
  // with it, into the rows each chunk reads.
  const int method = still ? pl.stillMethod : pl.videoMethod;
  const bool bilinear = method != 1 && method != 2 && (method != 3 || pl.chain == nullptr);
  // Images under 4 rows or columns, and pipelines whose demosaic pointer is set, are demosaiced in
  // one piece before the colour stage.
  const bool bandDemosaic = pl.demosaic == nullptr && bilinear && fs.w >= 4 && fs.h >= 4;
  // Read after step 7, so that a balance set there can act on this frame. The tables may be stale
  // while the flag is off, so the flag decides whether they are used.
  const bool rawWhiteBalance = !pl.hasIsp && pl.rawWhiteBalance;
  WhiteBalanceTables<T> wb;
  for (int c = 0; c < 3; ++c) {
    wb.lut[c] = pl.wbLut[static_cast<size_t>(c)].data();
    wb.form[c] = pl.wbForm[c];
  }
  const size_t rawPitch = static_cast<size_t>(fs.w);
  if (!bandDemosaic) {
    // 8. Raw white balance, 9. linear table.
    if (rawWhiteBalance) ApplyWhiteBalanceRows(pl.bayer, wb, fs.w, 0, fs.h, f.raw, rawPitch, f.raw, rawPitch);
    LinearStep(f);
  }
  // 10. Demosaic, into a 3-sample image when the output is grey.
  Target<T> t = ChooseTarget(pl, fs, out, companion);
  const bool greyOut = t.spp == 1;
  // Colour has to be computed on three samples even if the output has one. The stage moves to a
  // separate buffer, which PackGrey later reduces into t.work.
  if (greyOut) {
    if (!EnsureGreyWork(f.st, fs.w, fs.h)) return E_OUTOFMEMORY;
    t.stage = f.st.greyWork.data();
    t.stageSpp = 3;
  }
  const DemosaicParams dp = chain::DemosaicParamsOf(pl, t.stageSpp);
  if (!bandDemosaic) PL_Demosaic<T>(dp, pattern, pl.siteTable, method, fs.w, fs.h, f.raw, t.stage);
  // 11-13. Colour stage, on bands when the workers are there.
  const bool vignet = !fs.hasRoi && s.vignetEnable != 0;
  chain::PrepareColourJob(pl, f.set, reinterpret_cast<uint8_t*>(t.stage), fs.w, fs.h, t.stageSpp, vignet, histogram,
                          greyOut);
  if (bandDemosaic) {
    BandJob<T>& j = f.st.job;
    j.demosaic = true;
    j.pattern = pattern;
    j.site = pl.siteTable;
    j.raw = f.raw;
    j.height = fs.h;
    j.upsideDown = dp.upsideDown;
    // Chunks whose output stays in a core's own cache.
    constexpr size_t kChunkBytes = size_t{192} << 10;
    // This needs j.pitch, so it must follow PrepareColourJob. A pitch of 5760 bytes gives 196608 /
    // 5760 = 34 rows; the clamp keeps very wide or narrow images between 4 and 64.
    j.chunkRows = static_cast<int32_t>(std::clamp<size_t>(kChunkBytes / j.pitch, 4, 64));
    j.whiteBalance = rawWhiteBalance;
    j.wbPattern = pl.bayer;
    j.wb = wb;
    j.linear = LinearTable(f);
    j.maxValue = chain::MaxOf(pl);
    if (j.whiteBalance || j.linear) {
      // The two extra rows are the neighbours above and below a chunk that the bilinear demosaic
      // reads. Corrected rows go to scratch and not back into f.raw, because edge rows are read by
      // two chunks and would otherwise be corrected twice.
      const size_t need = static_cast<size_t>(j.chunkRows + 2) * rawPitch;
      try {
        for (int k = 0; k < 4; ++k) {
          std::vector<T>& v = f.st.rawScratch[k];
          if (v.size() < need) v.resize(need);
          j.scratch[k] = v.data();
        }
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
  }
  chain::RunColourStage(pl, f.set, fs.h, true);
  // Must come before the second histogram, sharpening and output, which all read t.work.
  if (greyOut) chain::PackGrey(t.stage, t.work, fs.w, fs.h);
  // 14. Second histogram.
  chain::SecondHistogram(pl, t.work, fs.w, fs.h, t.spp, greyOut || s.chrome != 0);
  // 15.
  UsmAndAeBox(f, t.work, t.spp);
  OutputStage(f, t, out, companion);
  return S_OK;
}

// Common entry for both sample widths. The frame lock is taken before sizes and settings are read,
// so both belong to the same pipeline state. Null buffers are refused before locking, and empty
// sizes before any sample is touched.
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
  // The caller's buffer must extend past the image when a trailer is expected. For a 100 x 60
  // frame of 16-bit samples the block starts at byte 12000.
  const uint8_t* trailerPtr =
      hasTrailer ? reinterpret_cast<const uint8_t*>(raw) + static_cast<size_t>(tw) * static_cast<size_t>(th) * sizeof(T)
                 : nullptr;
  FrameRun<T> run{pl, *pl.chain, fs, set, raw, trailerPtr};
  return pl.colour ? ColourChain(run, out, companion, still) : MonoChain(run, out, companion);
}

}  // namespace

// Copies the values under the mutex and calls back after releasing it. The mode decides which
// completion fires: temperature and tint, or the gains with their stored offset of 128 removed.
// Without a registered callback nothing happens.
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
  // The local shared_ptr keeps the pipeline alive until the frame is done, even if the helper
  // replaces its own meanwhile. S_FALSE tells the caller that no image was written.
  const std::shared_ptr<PipeLine16> pl = Pipeline16();
  if (!pl) return S_FALSE;
  return RunRawChain<uint16_t>(*this, pl, raw, out, companion, roi, decimation, still);
}

HRESULT PLHlperBase::ProcessFrameByte(uint8_t* raw, uint8_t* out, uint16_t* /*companion*/, const PLRect* roi,
                                      uint8_t decimation, uint8_t still) {
  // These two formats bypass the raw chain altogether, so none of its steps or completions run for
  // them here.
  if (format == kFormatPacked16 || format == kFormatPacked12B) return ProcessYuvFrame(raw, out, roi, decimation);
  const std::shared_ptr<PipeLine8> pl = Pipeline8();
  if (!pl) return S_FALSE;
  return RunRawChain<uint8_t>(*this, pl, raw, out, nullptr, roi, decimation, still);
}

}  // namespace brivo
