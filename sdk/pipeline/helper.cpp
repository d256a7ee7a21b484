// The pipeline helper: construction, the hooks' default bodies, the two
// pipeline slots and the set-up of a camera's pipelines. Exposure, gain and
// the device settings are in helper_settings.cpp; what the helper passes to
// the active pipeline, the ISP windows and the notifications in
// helper_pipeline.cpp.
#include "pipeline/helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/config_store.h"
#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "pipeline/tables.h"

namespace brivo {

namespace {

const char* Bool(bool v) { return v ? "true" : "false"; }

// Supported-format flag of each ePixelFormat code.
constexpr uint64_t kFormatModelFlag[kPixelFormatCount] = {
    PYLVEX_FLAG_REPORTED, PYLVEX_FLAG_RAW10, PYLVEX_FLAG_RAW12, PYLVEX_FLAG_RAW14, PYLVEX_FLAG_RAW16,  0x8000000ULL,
    0x10000000ULL,        0x20000000ULL,     0x40000000ULL,     PYLVEX_FLAG_GMCY8, PYLVEX_FLAG_GMCY12, 0x400000000ULL};

constexpr uint64_t kTriggerFlags = PYLVEX_FLAG_TRIGGER_SOFTWARE | PYLVEX_FLAG_TRIGGER_EXTERNAL;

}  // namespace

// ---------------------------------------------------------------------------
// Notification thunks.

namespace notify_thunks {
// ctx must have been a PylvexImplCallback* when it became void*. A pointer to the derived camera
// class passed directly could hold another address, and the cast back would not adjust it. The
// same holds for the thunks below, which drop the callback's result too.
void Expo(void* ctx) { static_cast<PylvexImplCallback*>(ctx)->NotifyExpo(); }
void TempTint(int32_t temperature, int32_t tint, void* ctx) {
  static_cast<PylvexImplCallback*>(ctx)->NotifyTempTint(temperature, tint);
}
void WhiteBalance(const int32_t gains[3], void* ctx) {
  static_cast<PylvexImplCallback*>(ctx)->NotifyWhiteBalance(gains);
}
void BlackBalance(const uint16_t offsets[3], void* ctx) {
  static_cast<PylvexImplCallback*>(ctx)->NotifyBlackBalance(offsets);
}
void Ffc(void* ctx) { static_cast<PylvexImplCallback*>(ctx)->NotifyFfc(); }
void Dfc(void* ctx) { static_cast<PylvexImplCallback*>(ctx)->NotifyDfc(); }
}  // namespace notify_thunks

// ---------------------------------------------------------------------------
// Construction.

PLHlperBase::PLHlperBase() = default;

// The pipelines hold this helper as their callback context, so they are finished here in the body,
// while the helper's members still exist.
PLHlperBase::~PLHlperBase() {
  gmcyBuffer.Reset();
  FreePipelines();
  ClearFaultPoints();
}

// Without a model the flags are 0, so no format is supported and fan, cooler and skip start at 0.
// The store is kept as a plain pointer that the helper does not delete, so it has to outlive the
// helper's use of it.
void PLHlperBase::InitHelperDefaults(const PylvexModel* m, ConfigStore* s, int bayerIndex, int32_t sensorWidth,
                                     int32_t sensorHeight, bool curve, uint32_t previews, uint32_t rawSize,
                                     bool perResolution) {
  model = m;
  flags = m ? m->flag : 0;
  store = s;
  bayer = bayerIndex;
  fullWidth = sensorWidth;
  fullHeight = sensorHeight;
  rawFrameSize = rawSize;
  previewCount = previews;
  toneCurve = curve;
  perResolutionExposure = perResolution;
  curveParams[0] = 0.5;
  curveParams[1] = 1.0;
  curveParams[2] = 1.0;
  lowNoiseDefault = false;
  cgDefault = 1;
  linear8 = nullptr;
  linear16 = nullptr;
  curve8 = nullptr;
  curve16 = nullptr;
  format = 0;
  fanSpeed = static_cast<uint16_t>(m ? m->maxfanspeed : 0);
  tecOn = (flags & PYLVEX_FLAG_TEC_ONOFF) ? 1 : 0;
  skip = (flags & PYLVEX_FLAG_BINSKIP_SUPPORTED) ? 1 : 0;
  tecTarget = 0;
  heat = 0;
  blackLevel = 0;
  speed = 0;
  bandwidth = 90;
  denoise = 0;
  usmStrength = 0;
  usmRadius = 2;
  usmThreshold = 0;
  initWbGainOn = true;
  colorMatrixOn = true;
  workersAllowed = true;
  bgr = false;
  serialRead = false;
  faultPointsRead = false;
  supportedCount = 0;
  for (int i = 0; i < kPixelFormatCount; ++i) {
    supported[i] = (flags & kFormatModelFlag[i]) != 0;
    supportedCount += supported[i] ? 1 : 0;
  }
}

// ---------------------------------------------------------------------------
// Hook defaults with bodies.

int32_t PLHlperBase::PLHlperReadFrame(FrameNode*, uint32_t, uint32_t, const PLRect*, const std::atomic<int32_t>*,
                                      uint8_t) {
  return 0;
}

bool PLHlperBase::PLHlperIsUsb3() { return (flags & PYLVEX_FLAG_USB30) != 0; }

HRESULT PLHlperBase::PLHlperSetRoi(FrameNode*) { return S_OK; }

HRESULT PLHlperBase::PLHlperSetSpeed(uint16_t, bool) { return E_NOTIMPL; }

// Takes the region's size, or the configured output size when the region is empty, as it is with
// the default PLHlperGetRoi. The low 7 bits of the binning byte are the factor; 0 and 1 leave the
// size as it is. Otherwise the quotient is rounded down to even: 1000 with factor 3 gives 333,
// then 332.
void PLHlperBase::PLHlperGetOutputSize(int32_t* width, int32_t* height) {
  const PLRect roi = PLHlperGetRoi();
  int32_t w = roi.right - roi.left;
  int32_t h = roi.bottom - roi.top;
  if (w <= 0 || h <= 0) {
    w = outWidth;
    h = outHeight;
  }
  const int factor = PLHlperGetBinning() & 0x7F;
  if (factor >= 2) {
    w = (w / factor) & ~1;
    h = (h / factor) & ~1;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void PLHlperBase::PLHlperGetParams(int32_t* a, int32_t* b, int32_t* c) {
  if (a) *a = 102;
  if (b) *b = 4000;
  if (c) *c = 8000;
}

// Fills entries 0 to 4; entries 5 and 6 keep what the caller had in them.
void PLHlperBase::PLHlperGetMotorInfo(int32_t record[7]) {
  static constexpr int32_t kDefaults[5] = {850, 0, 0, 10600, -5400};
  std::copy(kDefaults, kDefaults + 5, record);
}

// The value is remembered although the answer is E_NOTIMPL, so that answer does not mean that
// nothing changed. 0 is stored as 1 and 200 as 100.
HRESULT PLHlperBase::PLHlperSetBandwidth(uint8_t percent, uint8_t) {
  bandwidth = std::clamp<uint8_t>(percent, 1, 100);
  return E_NOTIMPL;
}

uint32_t PLHlperBase::PLHlperGetMaxPreciseFrameRate() { return PLHlperGetMinPreciseFrameRate() + 1; }

// ---------------------------------------------------------------------------
// Pipeline slots.

std::shared_ptr<PipeLineBase> PLHlperBase::Pipeline() const {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (pipe8_) return pipe8_;
  return pipe16_;
}

std::shared_ptr<PipeLine8> PLHlperBase::Pipeline8() const {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return pipe8_;
}

std::shared_ptr<PipeLine16> PLHlperBase::Pipeline16() const {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return pipe16_;
}

// Takes the pointers out under the lock but finishes the pipelines after its release: stopping
// workers can take time, and a callback that calls Pipeline() meanwhile needs the same mutex. From
// the swap on Pipeline() returns null, while a thread that took a reference earlier still holds a
// live object.
void PLHlperBase::FreePipelines() {
  std::shared_ptr<PipeLine8> p8;
  std::shared_ptr<PipeLine16> p16;
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    p8.swap(pipe8_);
    p16.swap(pipe16_);
  }
  if (p8) PL_Fini(p8.get());
  if (p16) PL_Fini(p16.get());
}

bool PLHlperBase::HasStore() const { return store != nullptr && store->HasTree(); }

bool PLHlperBase::IsHighBitDepth() const { return UsesWidePipeline(flags, format); }

// The greatest depth that the model flags offer, not that of the current format. The order of the
// tests decides: RAW12 together with RAW10 gives 12, and GMCY8 alone falls through to 8.
int PLHlperBase::GetRawBitDepth() const {
  if (flags & PYLVEX_FLAG_RAW24) return 24;
  if (flags & PYLVEX_FLAG_RAW16) return 16;
  if (flags & PYLVEX_FLAG_RAW14) return 14;
  if (flags & (PYLVEX_FLAG_GMCY12 | PYLVEX_FLAG_RAW12)) return 12;
  if (flags & PYLVEX_FLAG_RAW10) return 10;
  return 8;
}

// ---------------------------------------------------------------------------
// Set-up.

PipeLineConfig PLHlperBase::GatherConfig() {
  PipeLineConfig c;
  c.modelFlags = flags;
  c.store = store;
  c.tempTintMode = store ? store->WhiteBalanceMode() != 0 : true;
  c.aeDefault = store ? store->AutoExposureDefault() : 1;
  if (flags & PYLVEX_FLAG_ISP) {
    c.ispHasRect = PLHlperHasIspRect();
    c.ispSkipGamma = PLHlperSkipIspGamma();
  }
  c.usb3 = PLHlperIsUsb3();
  c.format = format;
  std::copy(supported, supported + kPixelFormatCount, c.supported);
  c.resolutionIndex = resolutionIndex;
  c.outWidth = outWidth;
  c.outHeight = outHeight;
  c.procWidth = procWidth;
  c.procHeight = procHeight;
  c.fullWidth = fullWidth;
  c.fullHeight = fullHeight;
  c.outputFormat = outputFormat;
  c.bgr = bgr;
  c.toneCurve = toneCurve;
  std::copy(curveParams, curveParams + 3, c.curveParams);
  c.workersAllowed = workersAllowed;
  c.upsideDown = upsideDown;
  c.perResolutionExposure = perResolutionExposure;
  c.bayer = bayer;
  c.cgDefault = cgDefault;
  c.lowNoiseDefault = lowNoiseDefault;
  c.gainMin = gainMin;
  c.gainMax = gainMax;
  c.gainDef = gainDef;
  c.timeMin = timeMin;
  c.timeMax = timeMax;
  c.timeDef = timeDef;
  PipeLineCallbacks& cb = c.callbacks;
  cb.expoProcBoth = &PLHlperBase::ExpoProcBoth;
  cb.awbOnceDone = PLCallbackAwbOnceDone;
  cb.awbInitDone = PLCallbackAwbInitDone;
  cb.abbOnceDone = PLCallbackAbbOnceDone;
  cb.ffcDone = PLCallbackFfcDone;
  cb.dfcDone = PLCallbackDfcDone;
  cb.ispSetMatrix = PLCallbackIspSetMatrix;
  cb.ispSetWB = PLCallbackIspSetWB;
  cb.ispSetBB = PLCallbackIspSetBB;
  cb.ispSetGamma = PLCallbackIspSetGamma;
  cb.ctx = this;
  return c;
}

// Builds the pipeline for the current format, fills it and only then puts it in its slot, so
// another thread finds the new one with its settings in place. Format, resolution and sizes must
// be set before the call, since GatherConfig copies them. A null record loads the settings from
// the store.
void PLHlperBase::PLInit(const PipeLineSettings* record, uint8_t videoMethod, uint8_t stillMethod) {
  BRIVO_TRACE("%s", "PLInit");
  const PipeLineConfig config = GatherConfig();
  const bool wide = IsHighBitDepth();
  std::shared_ptr<PipeLine8> p8;
  std::shared_ptr<PipeLine16> p16;
  PipeLineBase* pl = nullptr;
  if (wide) {
    p16 = PL_Init<uint16_t>(config);
    pl = p16.get();
  } else {
    p8 = PL_Init<uint8_t>(config);
    pl = p8.get();
  }
  if (pl) {
    if (record)
      PL_PutSettings(pl, record);
    else
      PL_LoadSettings(pl);
    PL_SetAeMaxTimeGain(pl, aeMaxTime, aeMaxGain);
    // A floor the application set stays in force in the new pipeline.
    PL_SetAeMinTimeGain(pl, aeMinTime, aeMinGain);
    pl->histogram2 = histogram2;
    pl->histogram2Ctx = histogram2Ctx;
    // 0 means that there is no method to carry over, and the pipeline keeps its own; values above
    // 3 are ignored as well.
    if (videoMethod >= 1 && videoMethod <= 3 && videoMethod != pl->videoMethod) pl->videoMethod = videoMethod;
    if (stillMethod >= 1 && stillMethod <= 3 && stillMethod != pl->stillMethod) pl->stillMethod = stillMethod;
    if (demosaic) {
      pl->demosaic = demosaic;
      pl->demosaicCtx = demosaicCtx;
    }
    if (curve8 || curve16) {
      pl->appCurve8 = curve8;
      pl->appCurve16 = curve16;
    }
  }
  // At most one instance is alive; whatever a caller left in a slot goes.
  std::shared_ptr<PipeLine8> old8;
  std::shared_ptr<PipeLine16> old16;
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    old8.swap(pipe8_);
    old16.swap(pipe16_);
    pipe8_ = std::move(p8);
    pipe16_ = std::move(p16);
  }
  if (old8) PL_Fini(old8.get());
  if (old16) PL_Fini(old16.get());
  ApplyWhiteBalanceGain();
  ApplyColorMatrix();
  ApplyLinear();
}

// Sets the geometry, rebuilds the pipeline for it and carries the running settings over;
// InitPipeLineStep2 does the starting. Processing sizes of 0 mean the output size, and a null
// range keeps the former exposure limits. On models with a trigger flag, a stored video-mode time
// then replaces the carried exposure time.
void PLHlperBase::InitPipeLineStep1(uint32_t index, int32_t width, int32_t height, const ExposureRange* range,
                                    int32_t processingWidth, int32_t processingHeight) {
  BRIVO_TRACE("%s", "InitPipeLineStep1");
  outWidth = procWidth = width;
  outHeight = procHeight = height;
  resolutionIndex = index;
  if (processingWidth) procWidth = processingWidth;
  if (processingHeight) procHeight = processingHeight;
  if (range) {
    timeMin = range->minimum;
    timeMax = range->maximum;
    timeDef = range->def;
  }
  uint8_t video = 0;
  uint8_t still = 0;
  PipeLineSettings record;
  std::memset(&record, 0, sizeof record);
  bool carried = false;
  if (auto pl = Pipeline()) {
    video = pl->videoMethod;
    still = pl->stillMethod;
    PL_GetSettings(pl.get(), &record);
    SaveCurrentBlackBalance(this, format);
    carried = true;
  }
  FreePipelines();
  // Without a pipeline to carry over, the settings come from the store: an
  // all-zero record would give zero gain, exposure and windows.
  PLInit(carried ? &record : nullptr, video, still);

  if (flags & kTriggerFlags) {
    uint32_t value = timeDef;
    if (LoadModeTime(false, &value)) {
      if (auto pl = Pipeline()) PL_SetExpoTime(pl.get(), value);
    }
  }
  if (flags & PYLVEX_FLAG_GMCY12) {
    // Two bytes a pixel: 1000 x 800 takes 1,600,000 bytes. A negative size counts as 0, and the
    // factors are widened before the multiplication so that it is not done in int. A failed
    // allocation leaves the buffer empty and the set-up goes on.
    if (!gmcyBuffer.Allocate(static_cast<size_t>(std::max(outWidth, 0)) * static_cast<size_t>(std::max(outHeight, 0)) *
                             2))
      gmcyBuffer.Reset();
  } else if (flags & PYLVEX_FLAG_GMCY8) {
    if (!gmcyBuffer.Allocate(static_cast<size_t>(std::max(outWidth, 0)) * static_cast<size_t>(std::max(outHeight, 0))))
      gmcyBuffer.Reset();
  }
  if (flags & PYLVEX_FLAG_ISP) {
    PLHlperIspEnWB(1);
    PLHlperIspEnMatrix(1);
  }
}

// Returns false and leaves value alone unless there is a store for which God() holds. If that
// store has no tree, the default comes back: 5000000 for trigger mode, timeDef for video mode.
// Otherwise the store is read with timeMin and timeMax as bounds.
bool PLHlperBase::LoadModeTime(bool triggerMode, uint32_t* value) {
  if (!store || !store->God()) return false;
  const uint32_t def = triggerMode ? 5000000u : timeDef;
  if (!store->HasTree()) {
    *value = def;
    return true;
  }
  *value = store->GetUInt(triggerMode ? "TriggerModeTime" : "VideoModeTime", def, timeMin, timeMax);
  return true;
}

// Starts the pipeline that PLInit put in its slot and sends the device what the store and the
// helper hold. Bandwidth and hardware filters go out before PL_Start; exposure, defect list,
// cooling and level range follow it.
void PLHlperBase::InitPipeLineStep2() {
  BRIVO_TRACE("%s", "InitPipeLineStep2");
  const bool hasStore = HasStore();
  if (flags & PYLVEX_FLAG_PRECISE_FRAMERATE) {
    BRIVO_TRACE("%s: <--", "InitBandwidth");
    if (hasStore) {
      char key[32];
      // A 16-bit pipeline at resolution 2 uses PreciseA2 and an 8-bit one PreciseB2, so each width
      // and resolution keeps its own rate. The pipeline must already be in its slot for the letter
      // to be right.
      std::snprintf(key, sizeof key, "Precise%s%u", Pipeline16() ? "A" : "B", resolutionIndex);
      precise = store->GetUInt(key, precise, 0, 0xFFFFFFFFu);
      bandwidth = std::clamp<uint8_t>(store->GetByte("Bandwidth", bandwidth), 1, 100);
    }
    BRIVO_TRACE("%s: %u, %u", "InitBandwidth", bandwidth, precise);
    BRIVO_TRACE("%s: %u, precise = %s", "BaseSetBandwidth", bandwidth, "false");
    PLHlperSetBandwidth(bandwidth, 0);
    SetPrecise(FixPrecise(precise));
    BRIVO_TRACE("%s: -->, %u, %u", "InitBandwidth", bandwidth, precise);
  }
  if (hasStore) {
    if (PLHlperHasHwDenoise()) {
      denoise = std::min<uint8_t>(store->GetByte("Denoise", denoise), 100);
      if (denoise) PLHlperSetHwDenoise(denoise);
    }
    if (PLHlperHasHwUsm()) {
      usmStrength = store->GetShort("UsmStrength", usmStrength, 0, kUsmMaxStrength);
      usmRadius = std::clamp<uint8_t>(store->GetByte("UsmRadius", usmRadius), 1, 10);
      usmThreshold = store->GetByte("UsmThreshold", usmThreshold);
      if (usmStrength) PLHlperSetHwUsm(usmStrength, usmRadius, usmThreshold);
    }
  }

  // This reference keeps the pipeline alive to the end of the method, even if another thread
  // empties the slot meanwhile.
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  PL_Start(pl.get());
  if (pl) {
    const int32_t ae = pl->SnapshotSettings().autoExposure;
    if (ae) SetAutoExpoEnable(ae);
    if ((flags & PYLVEX_FLAG_ISP) && pl->hasIsp) {
      double matrix[9];
      PL_MatrixFromFixed(pl.get(), matrix);
      if (pl->cb.ispSetMatrix) pl->cb.ispSetMatrix(matrix, pl->cb.ctx);
      pl->UpdateToneCurveLut();
      pl->CalcWhiteBalanceLut();
    }
  }
  ExpoProcTime(true);
  ReapplyExpoAGain();
  // The factory block is read once, but the choice of list depends on resolution and frame size
  // and is therefore made at each set-up.
  if (!faultPointsRead) OnReadFaultPoint();
  SelectFaultPoints();

  // The setters are given the helper's own fields: this state outlives a pipeline, and it is
  // applied again at each start.
  SetBlackLevel(blackLevel);
  SetTecTarget(tecTarget);
  SetFanSpeed(fanSpeed);
  SetTecEnable(tecOn);
  SetHeat(heat);
  PLHlperSetCG(GetCG());
  if (flags & PYLVEX_FLAG_ISP) SyncIspRects();

  if (hasStore) {
    if (flags & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE) {
      uint16_t mode = store->GetShort("LevelRange", 0, 0, 0xFFFF);
      if (mode != 2 && mode != 0xFFFE) mode = 0;
      levelRangeMode = mode;
      // Each word packs four 8-bit limits, lowest byte first: 0x0A000005 gives 5, 0, 0, 10. The
      // default of -1 for the high word gives 255 four times; together with a low word of 0 that
      // is the full range, for which nothing is sent.
      const uint32_t lowWord = static_cast<uint32_t>(store->GetIntRange("LevelRangeLow", 0, INT32_MIN, INT32_MAX));
      const uint32_t highWord = static_cast<uint32_t>(store->GetIntRange("LevelRangeHigh", -1, INT32_MIN, INT32_MAX));
      uint16_t low[4];
      uint16_t high[4];
      for (int c = 0; c < 4; ++c) {
        low[c] = static_cast<uint16_t>((lowWord >> (8 * c)) & 0xFF);
        high[c] = static_cast<uint16_t>((highWord >> (8 * c)) & 0xFF);
      }
      if (lowWord != 0 || highWord != 0xFFFFFFFFu) {
        BRIVO_TRACE("%s: levelrange = %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)",
                    "InitPipeLineStep2", mode, low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]);
        SetLevelRangeV2(mode, nullptr, low, high);
      }
    }
    int32_t current = 0;
    // The getter serves as a probe: its default answers E_NOTIMPL, and then the setter is not
    // called.
    if (!Failed(PLHlperGetGlobalResetMode(&current)))
      PLHlperSetGlobalResetMode(store->GetIntRange("GlobalResetMode", 0, 0, 1));
  }
}

// Stores the new format and, once started, replaces the running pipeline. A change between 8-bit
// and wide formats passes the settings over in a record; from one 8-bit format to another they go
// through the store. Before the start the format is just noted for the later set-up.
void PLHlperBase::SwitchPipeline(uint8_t newFormat, bool presetLoad, bool started) {
  BRIVO_TRACE("%s: eformat = %hhu, bPrestLoad = %s, bStarted = %s", "SwitchPipeline", newFormat, Bool(presetLoad),
              Bool(started));
  if (HasStore()) store->PutByte("PixelFormat", newFormat);
  if (!started) {
    format = newFormat;
    return;
  }
  // Has to precede the rebuild: here Pipeline16() still tells the old width, to which the current
  // rate belongs.
  if ((flags & PYLVEX_FLAG_PRECISE_FRAMERATE) && store)
    store->PutPrecise(static_cast<int32_t>(precise), resolutionIndex, Pipeline16() != nullptr);

  const std::shared_ptr<PipeLine8> p8 = Pipeline8();
  const std::shared_ptr<PipeLine16> p16 = Pipeline16();
  uint16_t bb[3] = {0, 0, 0};
  bool carryDraw = false;
  bool draw = false;
  const bool wideNew = IsWideFormat(newFormat);

  if (wideNew || p16) {
    // Across the width classes: the old pipeline's settings carry over.
    PipeLineBase* old = wideNew ? static_cast<PipeLineBase*>(p8.get()) : static_cast<PipeLineBase*>(p16.get());
    if (wideNew && (p16 || !p8)) return;
    PipeLineSettings record;
    PL_GetSettings(old, &record);
    // The rectangle switch is a member of the pipeline object, so it is carried by hand and set
    // again after the rebuild.
    draw = old->drawAeRect.load();
    carryDraw = true;
    const uint8_t video = old->videoMethod;
    const uint8_t still = old->stillMethod;
    if (presetLoad) {
      LoadBlackBalance(bb, newFormat);
    } else {
      SaveCurrentBlackBalance(this, format);
      // Offsets are scaled to the new depth. From 8 to 12 bits the shift is 4 and 10 becomes 160;
      // on the way back 160 becomes 10 again, and so does 170, whose low 4 bits are lost.
      const int shift = wideNew ? PixelFormatBitDepth(newFormat) - 8 : PixelFormatBitDepth(format) - 8;
      for (int c = 0; c < 3; ++c)
        bb[c] = static_cast<uint16_t>(wideNew ? record.blackBalance[c] << shift : record.blackBalance[c] >> shift);
    }
    PL_SaveSettings(old);
    FreePipelines();
    // Set before PLInit, which picks the pipeline's width from this field, and after the save
    // above, which files the offsets under the old format.
    format = newFormat;
    PLInit(&record, video, still);
  } else {
    uint8_t video = 0;
    uint8_t still = 0;
    if (p8) {
      video = p8->videoMethod;
      still = p8->stillMethod;
      const PipeLineSettings s = p8->SnapshotSettings();
      std::copy(s.blackBalance, s.blackBalance + 3, bb);
      if (presetLoad)
        LoadBlackBalance(bb, newFormat);
      else
        SaveCurrentBlackBalance(this, format);
      // The new pipeline loads its settings from the store: write the ones
      // in force first, or changes since the last stop would be lost.
      PL_SaveSettings(p8.get());
      FreePipelines();
    }
    format = newFormat;
    PLInit(nullptr, video, still);
  }

  // PLInit took its settings from the old record or the store; this puts the scaled or preset
  // offsets in force.
  SetBlackBalance(bb);
  if (carryDraw) SetAeRectVisible(draw ? 1 : 0);
  InitPipeLineStep2();
  ApplyHistogramCallback();
}

}  // namespace brivo
