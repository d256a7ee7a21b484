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

PLHlperBase::~PLHlperBase() {
  gmcyBuffer.Reset();
  FreePipelines();
  ClearFaultPoints();
}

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

void PLHlperBase::PLHlperGetMotorInfo(int32_t record[7]) {
  static constexpr int32_t kDefaults[5] = {850, 0, 0, 10600, -5400};
  std::copy(kDefaults, kDefaults + 5, record);
}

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

void PLHlperBase::InitPipeLineStep2() {
  BRIVO_TRACE("%s", "InitPipeLineStep2");
  const bool hasStore = HasStore();
  if (flags & PYLVEX_FLAG_PRECISE_FRAMERATE) {
    BRIVO_TRACE("%s: <--", "InitBandwidth");
    if (hasStore) {
      char key[32];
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
  if (!faultPointsRead) OnReadFaultPoint();
  SelectFaultPoints();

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
    if (!Failed(PLHlperGetGlobalResetMode(&current)))
      PLHlperSetGlobalResetMode(store->GetIntRange("GlobalResetMode", 0, 0, 1));
  }
}

void PLHlperBase::SwitchPipeline(uint8_t newFormat, bool presetLoad, bool started) {
  BRIVO_TRACE("%s: eformat = %hhu, bPrestLoad = %s, bStarted = %s", "SwitchPipeline", newFormat, Bool(presetLoad),
              Bool(started));
  if (HasStore()) store->PutByte("PixelFormat", newFormat);
  if (!started) {
    format = newFormat;
    return;
  }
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
    draw = old->drawAeRect.load();
    carryDraw = true;
    const uint8_t video = old->videoMethod;
    const uint8_t still = old->stillMethod;
    if (presetLoad) {
      LoadBlackBalance(bb, newFormat);
    } else {
      SaveCurrentBlackBalance(this, format);
      const int shift = wideNew ? PixelFormatBitDepth(newFormat) - 8 : PixelFormatBitDepth(format) - 8;
      for (int c = 0; c < 3; ++c)
        bb[c] = static_cast<uint16_t>(wideNew ? record.blackBalance[c] << shift : record.blackBalance[c] >> shift);
    }
    PL_SaveSettings(old);
    FreePipelines();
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

  SetBlackBalance(bb);
  if (carryDraw) SetAeRectVisible(draw ? 1 : 0);
  InitPipeLineStep2();
  ApplyHistogramCallback();
}

// ---------------------------------------------------------------------------
// Exposure and gain.

HRESULT PLHlperBase::SetExpoTime(uint32_t us) {
  if (us < timeMin || us > timeMax) return E_INVALIDARG;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl || !PL_SetExpoTime(pl.get(), us)) return E_FAIL;
  if (PLHlperIsTriggerMode())
    triggerModeTime = us;
  else
    videoModeTime = us;
  ExpoProcTime(false);
  return S_OK;
}

uint32_t PLHlperBase::GetExpoTime() {
  uint32_t t = 0;
  return !Failed(GetRealExpoTime(&t)) ? t : timeMin;
}

HRESULT PLHlperBase::GetRealExpoTime(uint32_t* us) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  if (!us) return E_POINTER;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  *us = PL_FlickerRoundExpoTime(pl.get(), pl->settings.exposureTime);
  return S_OK;
}

HRESULT PLHlperBase::GetExpoAGain(uint16_t* gain) {
  if (!gain) return E_POINTER;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) {
    *gain = gainDef;
    return E_UNEXPECTED;
  }
  *gain = pl->SnapshotSettings().aeGain;
  return S_OK;
}

void PLHlperBase::ExpoProcTime(bool force) {
  BRIVO_TRACE("%s: force = %s", "ExpoProcTime", Bool(force));
  uint32_t t = 0;
  if (!Failed(GetRealExpoTime(&t))) {
    t = std::clamp(t, timeMin, std::max(timeMin, timeMax));
    BRIVO_TRACE("%s: %u, force = %s", "ExpoProcTime", t, Bool(force));
    std::lock_guard<std::mutex> lock(deviceExpoMutex_);
    if (force || t != lastTime_) {
      lastTime_ = t;
      BRIVO_TRACE("%s: real = %u", "ExpoProcTime", t);
      PLHlperSetExpoTime(t);
    }
  }
  NotifyExpo();
}

void PLHlperBase::ExpoProcAGain(uint16_t gain, bool force) {
  BRIVO_TRACE("%s: %hu, force = %s", "ExpoProcAGain", gain, Bool(force));
  gain = std::clamp(gain, gainMin, std::max(gainMin, gainMax));
  {
    std::lock_guard<std::mutex> lock(deviceExpoMutex_);
    if (force || gain != lastGain_) {
      lastGain_ = gain;
      BRIVO_TRACE("%s: real = %hu", "ExpoProcAGain", gain);
      PLHlperSetExpoAGain(gain);
    }
  }
  NotifyExpo();
}

void PLHlperBase::ExpoProcBoth(uint16_t gain, void* ctx) {
  auto* h = static_cast<PLHlperBase*>(ctx);
  if (!h) return;
  BRIVO_TRACE("%s: %hu, force = %s", "ExpoProcBoth", gain, "false");
  uint32_t t = 0;
  if (!Failed(h->GetRealExpoTime(&t))) {
    t = std::clamp(t, h->timeMin, std::max(h->timeMin, h->timeMax));
    BRIVO_TRACE("%s: %u, %hu, force = %s", "ExpoProcBoth", t, gain, "false");
    std::lock_guard<std::mutex> lock(h->deviceExpoMutex_);
    if (t != h->lastTime_) {
      h->lastTime_ = t;
      BRIVO_TRACE("%s: time, real = %u", "ExpoProcBoth", t);
      h->PLHlperSetExpoTime(t);
    }
  }
  gain = std::clamp(gain, h->gainMin, std::max(h->gainMin, h->gainMax));
  {
    std::lock_guard<std::mutex> lock(h->deviceExpoMutex_);
    if (gain != h->lastGain_) {
      h->lastGain_ = gain;
      BRIVO_TRACE("%s: gain, real = %u", "ExpoProcBoth", static_cast<unsigned>(gain));
      h->PLHlperSetExpoAGain(gain);
    }
  }
  h->NotifyExpo();
}

void PLHlperBase::ReapplyExpoAGain() {
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) ExpoProcAGain(pl->SnapshotSettings().aeGain, true);
}

void PLHlperBase::ReapplyExpo() {
  ExpoProcTime(true);
  ReapplyExpoAGain();
}

void PLHlperBase::ReapplyExpoTime() {
  if (!HasStore()) return;
  SetExpoTime(PLHlperIsTriggerMode() ? triggerModeTime : videoModeTime);
}

HRESULT PLHlperBase::SetAutoExpoEnable(int32_t value) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s: %d", "PL_SetAutoExpoEnable", value);
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    if (value) {
      pl->settings.autoExposure = value;
      pl->aeFrameCounter = 2;
      pl->aeStatus = 0;
    } else {
      pl->settings.autoExposure = 0;
    }
  }
  ExpoProcTime(false);
  return S_OK;
}

void PLHlperBase::SetMaxAutoExpoTimeAGain(uint32_t time, uint16_t gain) {
  if (time == 0) time = 350000;
  if (gain == 0) gain = 500;
  if (time < timeMin)
    time = 350000;
  else if (time > timeMax)
    time = timeMax;
  if (gain < gainMin)
    gain = 500;
  else if (gain >= gainMax)
    gain = gainMax;
  aeMaxTime = time;
  aeMaxGain = gain;
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) PL_SetAeMaxTimeGain(pl.get(), time, gain);
}

uint32_t PLHlperBase::GetFrameTimeout() {
  if (PLHlperIsTriggerMode()) return 0xFFFFFFFFu;
  return timeMax / 1000u + 3000u;
}

// ---------------------------------------------------------------------------
// Device settings.

namespace {

// Black-level ceiling and the shift down to 8-bit output, by the model's raw
// formats in their fixed test order.
void BlackLevelRule(uint64_t f, uint16_t* maximum, int* shift) {
  if (f & PYLVEX_FLAG_RAW10) {
    *maximum = 124;
    *shift = 2;
  } else if (f & (PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_GMCY12)) {
    *maximum = 496;
    *shift = 4;
  } else if (f & PYLVEX_FLAG_RAW14) {
    *maximum = 1984;
    *shift = 6;
  } else if (!(f & PYLVEX_FLAG_RAW16)) {
    *maximum = 31;
    *shift = 8;
  } else {
    *maximum = 7936;
    *shift = 8;
  }
}

}  // namespace

HRESULT PLHlperBase::SetBlackLevel(uint16_t level) {
  if (!(flags & PYLVEX_FLAG_BLACKLEVEL)) return E_NOTIMPL;
  uint16_t maximum;
  int shift;
  BlackLevelRule(flags, &maximum, &shift);
  if (level > maximum) return E_INVALIDARG;
  blackLevel = level;
  uint16_t device = level;
  if (ModelHasWideRaw(flags) && !IsWideFormat(format)) device = static_cast<uint16_t>(level >> shift);
  return PLHlperSetBlackLevel(device);
}

HRESULT PLHlperBase::GetBlackLevel(uint16_t* level) {
  if (!(flags & PYLVEX_FLAG_BLACKLEVEL)) return E_NOTIMPL;
  if (!level) return E_POINTER;
  uint16_t maximum;
  int shift;
  BlackLevelRule(flags, &maximum, &shift);
  *level = blackLevel;
  if (ModelHasWideRaw(flags) && !IsWideFormat(format)) *level = static_cast<uint16_t>(blackLevel >> shift);
  return S_OK;
}

HRESULT PLHlperBase::SetFanSpeed(uint16_t value) {
  if (!(flags & PYLVEX_FLAG_FAN)) return E_NOTIMPL;
  if (!model || value > model->maxfanspeed) return E_INVALIDARG;
  fanSpeed = value;
  if (value == 0) SetTecEnable(0);
  return PLHlperSetFanSpeed(value);
}

HRESULT PLHlperBase::SetTecEnable(int32_t on) {
  if (!(flags & PYLVEX_FLAG_TEC_ONOFF) || !(flags & PYLVEX_FLAG_TEC)) return E_NOTIMPL;
  tecOn = on;
  // The cooler needs the fan; a model without fan speeds has nothing to raise.
  if (on && fanSpeed == 0 && model && model->maxfanspeed > 0) SetFanSpeed(static_cast<uint16_t>(model->maxfanspeed));
  return PLHlperSetTecEnable(on);
}

HRESULT PLHlperBase::SetTecTarget(int32_t tenths) {
  if (!(flags & PYLVEX_FLAG_TEC_ONOFF) || !(flags & PYLVEX_FLAG_TEC)) return E_NOTIMPL;
  if (tenths < -300 || tenths > 300) return E_INVALIDARG;
  tecTarget = tenths;
  return PLHlperSetTecTarget(tenths);
}

HRESULT PLHlperBase::SetHeat(int32_t level) {
  if (!(flags & PYLVEX_FLAG_HEAT)) return E_NOTIMPL;
  if (level < 0 || static_cast<uint32_t>(level) > PLHlperGetHeatMax()) return E_INVALIDARG;
  heat = static_cast<int16_t>(level);
  return PLHlperSetHeat(heat);
}

HRESULT PLHlperBase::SetCG(uint8_t value) {
  if (!(flags & PYLVEX_FLAG_CG)) return E_NOTIMPL;
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) {
    BRIVO_TRACE("%s: %hhu", "PL_SetCG", value);
    if (pl->hasCG) {
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      uint32_t& f = pl->settings.featureFlags;
      f = (f & ~(kFeatureCG1 | kFeatureCG2)) | ((value & 1) ? kFeatureCG1 : 0) | ((value & 2) ? kFeatureCG2 : 0);
    }
  }
  return PLHlperSetCG(value);
}

uint8_t PLHlperBase::GetCG() const {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return cgDefault;
  if (!pl->hasCG) return 0;
  const uint32_t f = pl->SnapshotSettings().featureFlags;
  return static_cast<uint8_t>(((f & kFeatureCG2) ? 2 : 0) | ((f & kFeatureCG1) ? 1 : 0));
}

HRESULT PLHlperBase::SetLowNoise(int32_t on) {
  if (!(flags & PYLVEX_FLAG_LOW_NOISE)) return E_NOTIMPL;
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) {
    BRIVO_TRACE("%s: %d", "PL_SetLowNoise", on);
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    if (on)
      pl->settings.featureFlags |= kFeatureLowNoise;
    else
      pl->settings.featureFlags &= ~kFeatureLowNoise;
  }
  return PLHlperApplyLowNoise();
}

int32_t PLHlperBase::GetLowNoise() const {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return 1;
  return (pl->SnapshotSettings().featureFlags & kFeatureLowNoise) ? 1 : 0;
}

HRESULT PLHlperBase::SetLightFrequency(int32_t value) {
  if (value < 0 || value > 2) return E_INVALIDARG;
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) {
    BRIVO_TRACE("%s: %u", "PL_SetLightFrquency", static_cast<unsigned>(value));
    bool reapply = false;
    {
      std::lock_guard<std::mutex> lock(pl->settingsMutex);
      if (pl->settings.lightFrequency != value) {
        pl->settings.lightFrequency = value;
        reapply = pl->settings.autoExposure == 0;
      }
    }
    if (reapply) ExpoProcTime(false);
  }
  return S_OK;
}

HRESULT PLHlperBase::SetDenoise(uint8_t level) {
  denoise = level;
  if (HasStore()) store->PutByte("Denoise", level);
  return PLHlperSetHwDenoise(level);
}

void PLHlperBase::SetPrecise(uint32_t tenths) {
  const uint32_t minimum = PLHlperGetMinPreciseFrameRate();
  const uint32_t maximum = PLHlperGetMaxPreciseFrameRate();
  BRIVO_TRACE("%s: %u, min = %u, max = %u", "SetPrecise", tenths, minimum, maximum);
  precise = std::clamp(tenths, minimum, std::max(minimum, maximum));
  ExpoProcTime(true);
}

uint32_t PLHlperBase::FixPrecise(uint32_t value) {
  const uint32_t maximum = PLHlperGetMaxPreciseFrameRate();
  const uint32_t minimum = PLHlperGetMinPreciseFrameRate();
  BRIVO_TRACE("%s: %u, min = %u, max = %u", "FixPrecise", value, minimum, maximum);
  if (maximum == 0 || minimum == 0) return 0;
  if (value == 0) value = static_cast<uint32_t>(static_cast<uint64_t>(maximum) * 90 / 100);
  value = std::clamp(value, minimum, std::max(minimum, maximum));
  BRIVO_TRACE("%s: %u", "FixPrecise", value);
  return value;
}

// ---------------------------------------------------------------------------
// Pipeline pass-through.

HRESULT PLHlperBase::GetFlip(int32_t* value) {
  if (!value) return E_POINTER;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) {
    *value = 0;
    return E_UNEXPECTED;
  }
  *value = pl->SnapshotSettings().flip;
  return S_OK;
}

HRESULT PLHlperBase::SetFlipState(int32_t value) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.flip = value;
  return S_OK;
}

HRESULT PLHlperBase::SetAeRectVisible(int32_t on) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  pl->drawAeRect.store(on != 0);
  return S_OK;
}

uint8_t PLHlperBase::GetProcessFlag() const {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  return pl ? pl->SnapshotSettings().processFlags : 0;
}

HRESULT PLHlperBase::GetDemosaicMethod(int32_t kind, uint8_t* method) {
  if (!method) return E_UNEXPECTED;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  switch (kind) {
    case 0:
      if (pl->videoMethod != pl->stillMethod) return E_INVALIDARG;
      *method = pl->videoMethod;
      return S_OK;
    case 1:
      *method = pl->videoMethod;
      return S_OK;
    case 2:
      *method = pl->stillMethod;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

HRESULT PLHlperBase::SetLevelRange(const uint8_t low[4], const uint8_t high[4]) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_UNEXPECTED;
  PL_SetLevelRange(pl.get(), low, high);
  return S_OK;
}

HRESULT PLHlperBase::CalcLevelRangeAuto() {
  float hist[4][256] = {};
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) {
    std::lock_guard<std::mutex> lock(pl->histogramMutex);
    std::copy(pl->histY, pl->histY + 256, hist[0]);
    std::copy(pl->histR, pl->histR + 256, hist[1]);
    std::copy(pl->histG, pl->histG + 256, hist[2]);
    std::copy(pl->histB, pl->histB + 256, hist[3]);
  }
  // Each end cuts where its running share of pixels comes closest to 0.6 %.
  constexpr double kShare = 0.006;
  uint8_t low = 255;
  uint8_t high = 0;
  for (const float* h : hist) {
    int l = 0;
    double s = static_cast<double>(h[0]);
    for (int i = 1; i < 256; ++i) {
      const double v = static_cast<double>(h[i]);
      if (std::fabs(s + v - kShare) > std::fabs(s - kShare)) {
        l = i;
        break;
      }
      s += v;
    }
    int u = 255;
    s = static_cast<double>(h[255]);
    for (int i = 254; i >= 0; --i) {
      const double v = static_cast<double>(h[i]);
      if (std::fabs(s + v - kShare) > std::fabs(s - kShare)) {
        u = i;
        break;
      }
      s += v;
    }
    low = std::min(low, static_cast<uint8_t>(l));
    high = std::max(high, static_cast<uint8_t>(u));
  }
  BRIVO_TRACE("%s: %hhu, %hhu", "CalcLevelRangeAuto", low, high);
  const uint8_t lows[4] = {low, low, low, low};
  const uint8_t highs[4] = {high, high, high, high};
  return SetLevelRange(lows, highs);
}

HRESULT PLHlperBase::SetLevelRangeV2(uint16_t mode, const PylvexRect* rect, const uint16_t low[4],
                                     const uint16_t high[4]) {
  // Host tables use the low 8 bits of each value.
  auto hostRange = [&]() {
    uint8_t l[4];
    uint8_t h[4];
    for (int c = 0; c < 4; ++c) {
      l[c] = static_cast<uint8_t>(low[c]);
      h[c] = static_cast<uint8_t>(high[c]);
    }
    return SetLevelRange(l, h);
  };
  if (!(flags & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE)) {
    switch (mode) {
      case 0:
        if (!low || !high) return E_POINTER;
        return hostRange();
      case 1:
        CalcLevelRangeAuto();
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  }
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > outWidth || rect->bottom > outHeight) return E_INVALIDARG;
    levelRangeRect = *rect;
  }
  switch (mode) {
    case 0:
    case 0xFFFE: {
      if (!low || !high) return E_POINTER;
      levelRangeMode = mode;
      const HRESULT hr = hostRange();
      if (Failed(hr)) return hr;
      if (HasStore()) {
        store->PutInt("LevelRange", mode);
        PutLevelRangeConfig(store, low, high);
      }
      BRIVO_TRACE("%s: %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SetLevelRangeV2", mode, low[0],
                  low[1], low[2], low[3], high[0], high[1], high[2], high[3]);
      // Mode 0xFFFE keeps the range on the host and the device's neutral.
      static constexpr uint16_t kNeutralLow[4] = {0, 0, 0, 0};
      static constexpr uint16_t kNeutralHigh[4] = {255, 255, 255, 255};
      return mode == 0 ? PLHlperSetLevelRangeV2(0, rect, low, high)
                       : PLHlperSetLevelRangeV2(0, rect, kNeutralLow, kNeutralHigh);
    }
    case 1:
    case 2: {
      levelRangeMode = mode;
      BRIVO_TRACE("%s: %hu", "SetLevelRangeV2", mode);
      const HRESULT hr = PLHlperSetLevelRangeV2(mode, rect, nullptr, nullptr);
      if (Failed(hr)) return hr;
      if (mode == 1)
        levelRangeSaveCounter.store(0);
      else if (HasStore())
        store->PutInt("LevelRange", 2);
      return S_OK;
    }
    case 0xFFFF:
      return PLHlperSetLevelRangeV2(0xFFFF, rect, nullptr, nullptr);
    default:
      return E_INVALIDARG;
  }
}

HRESULT PLHlperBase::SetBlackBalance(const uint16_t offsets[3]) {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return E_FAIL;
  BRIVO_TRACE("%s: %d, %d, %d", "PL_SetBlackBalance", offsets[0], offsets[1], offsets[2]);
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  std::copy(offsets, offsets + 3, pl->settings.blackBalance);
  return S_OK;
}

void PLHlperBase::SetColorMatrix(const double matrix[9]) {
  std::copy(matrix, matrix + 9, colorMatrix);
  ApplyColorMatrix();
}

void PLHlperBase::ApplyColorMatrix() {
  if (!(colorMatrix[0] > 0)) return;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return;
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (colorMatrixOn) {
    std::copy(colorMatrix, colorMatrix + 9, m);
    for (int r = 0; r < 3; ++r) {
      const double sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
      // A row summing to about 0 cannot be normalised; it stays as given.
      if (std::fabs(sum - 1.0) > 0.01 && std::fabs(sum) > 1e-9)
        for (int c = 0; c < 3; ++c) m[3 * r + c] /= sum;
    }
  }
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    std::copy(m, m + 9, pl->colorMatrix);
  }
  pl->CalcHsbMatrix();
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->matrixChanged = true;
}

void PLHlperBase::ApplyWhiteBalanceGain() {
  if (initGain[0] <= 0) return;
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    for (int c = 0; c < 3; ++c) pl->initGain[c] = initWbGainOn ? initGain[c] : 256;
  }
  pl->CalcWhiteBalanceLut();
}

void PLHlperBase::ApplyLinear() {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return;
  if (pl->SampleBytes() == 1) {
    if (linear8) pl->linear8 = linear8;
  } else if (linear16) {
    pl->linear16 = linear16;
  }
}

void PLHlperBase::ApplyHistogramCallback() {
  const std::shared_ptr<PipeLineBase> pl = Pipeline();
  if (!pl) return;
  std::lock_guard<std::mutex> lock(pl->histogramMutex);
  pl->histogram = histogram;
  pl->histogramCtx = histogramCtx;
  pl->histogramMode = histogramMode;
  // The chain serves the request: bit 0 one histogram, other bits every frame.
  pl->histogramRequest.store(static_cast<uint32_t>(histogramMode));
}

void PLHlperBase::SaveLevelRange(const uint8_t low[4], const uint8_t high[4]) {
  if (levelRangeMode != 1) return;
  if (levelRangeSaveCounter.fetch_add(1) != 1) return;
  BRIVO_TRACE("%s: low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SaveLevelRange", low[0], low[1], low[2],
              low[3], high[0], high[1], high[2], high[3]);
  if (!store) return;
  store->PutShort("LevelRange", 0);
  const uint16_t l[4] = {low[0], low[1], low[2], low[3]};
  const uint16_t h[4] = {high[0], high[1], high[2], high[3]};
  PutLevelRangeConfig(store, l, h);
}

// ---------------------------------------------------------------------------
// ISP windows.

void PLHlperBase::SyncIspWindow(int which) {
  PLRect w = {0, 0, 0, 0};
  int32_t height = outHeight;
  int32_t width = outWidth;
  if (const std::shared_ptr<PipeLineBase> pl = Pipeline()) {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    const PLRect& px = which == 0 ? pl->awbRect : (which == 1 ? pl->aeRect : pl->abbRect);
    height = pl->outHeight;
    width = pl->outWidth;
    auto scale = [](int32_t v, int32_t to, int32_t from) {
      return from > 0 ? static_cast<int32_t>(static_cast<int64_t>(v) * to / from) : 0;
    };
    w.left = scale(px.left, pl->outWidth, pl->procWidth);
    w.right = scale(px.right, pl->outWidth, pl->procWidth);
    w.top = scale(px.top, pl->outHeight, pl->procHeight);
    w.bottom = scale(px.bottom, pl->outHeight, pl->procHeight);
  }
  PLRect region = PLHlperGetSensorRoi();
  if (region.left == 0 && region.top == 0 && region.right == 0 && region.bottom == 0)
    region = PLRect{0, 0, width, height};
  const int32_t H = height;
  if (w.left < region.left || w.right > region.right || w.top < H - region.bottom || w.bottom > H - region.top) return;
  const auto x = static_cast<uint16_t>(w.left - region.left);
  const auto cx = static_cast<uint16_t>(w.right - w.left);
  const auto y = static_cast<uint16_t>((H - region.top) - w.bottom);
  const auto cy = static_cast<uint16_t>(w.bottom - w.top);
  if (which == 0)
    PLHlperIspSetAWBRect(x, cx, y, cy);
  else if (which == 1)
    PLHlperIspSetAERect(x, cx, y, cy);
  else
    PLHlperIspSetABBRect(x, cx, y, cy);
}

void PLHlperBase::SyncIspAwbRect() { SyncIspWindow(0); }
void PLHlperBase::SyncIspAeRect() { SyncIspWindow(1); }
void PLHlperBase::SyncIspAbbRect() {
  if (PLHlperHasIspRect()) SyncIspWindow(2);
}

void PLHlperBase::SyncIspRects() {
  SyncIspAwbRect();
  SyncIspAeRect();
  if (PLHlperHasIspRect()) SyncIspAbbRect();
}

void PLHlperBase::UpdateIspRects() {
  if (flags & PYLVEX_FLAG_ISP) SyncIspRects();
}

// ---------------------------------------------------------------------------
// Notifications.

void PLHlperBase::SetExpoNotify(void (*fn)(void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  expoFn_ = fn;
  expoCtx_ = ctx;
}
void PLHlperBase::SetAwbOnceNotify(void (*fn)(int32_t, int32_t, void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  awbOnceFn_ = fn;
  awbOnceCtx_ = ctx;
}
void PLHlperBase::SetAwbInitNotify(void (*fn)(const int32_t*, void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  awbInitFn_ = fn;
  awbInitCtx_ = ctx;
}
void PLHlperBase::SetAbbOnceNotify(void (*fn)(const uint16_t*, void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  abbOnceFn_ = fn;
  abbOnceCtx_ = ctx;
}
void PLHlperBase::SetFfcNotify(void (*fn)(void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  ffcFn_ = fn;
  ffcCtx_ = ctx;
}
void PLHlperBase::SetDfcNotify(void (*fn)(void*), void* ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  dfcFn_ = fn;
  dfcCtx_ = ctx;
}

void PLHlperBase::InstallNotifications(PylvexImplCallback* camera) {
  SetExpoNotify(camera ? notify_thunks::Expo : nullptr, camera);
  SetFfcNotify(camera ? notify_thunks::Ffc : nullptr, camera);
  SetDfcNotify(camera ? notify_thunks::Dfc : nullptr, camera);
}

void PLHlperBase::NotifyExpo() {
  void (*fn)(void*);
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    fn = expoFn_;
    ctx = expoCtx_;
  }
  if (fn) fn(ctx);
}

void PLHlperBase::NotifyFfc() {
  void (*fn)(void*);
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    fn = ffcFn_;
    ctx = ffcCtx_;
  }
  if (fn) fn(ctx);
}

void PLHlperBase::NotifyDfc() {
  void (*fn)(void*);
  void* ctx;
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    fn = dfcFn_;
    ctx = dfcCtx_;
  }
  if (fn) fn(ctx);
}

void PLHlperBase::TakeAwbOnce(void (**fn)(int32_t, int32_t, void*), void** ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  *fn = awbOnceFn_;
  *ctx = awbOnceCtx_;
  awbOnceFn_ = nullptr;
  awbOnceCtx_ = nullptr;
}

void PLHlperBase::TakeAwbInit(void (**fn)(const int32_t*, void*), void** ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  *fn = awbInitFn_;
  *ctx = awbInitCtx_;
  awbInitFn_ = nullptr;
  awbInitCtx_ = nullptr;
}

void PLHlperBase::TakeAbbOnce(void (**fn)(const uint16_t*, void*), void** ctx) {
  std::lock_guard<std::mutex> lock(notifyMutex_);
  *fn = abbOnceFn_;
  *ctx = abbOnceCtx_;
  abbOnceFn_ = nullptr;
  abbOnceCtx_ = nullptr;
}

// ---------------------------------------------------------------------------
// Callback table entries.

void PLCallbackAwbOnceDone(int32_t temperature, int32_t tint, void* helper) {
  if (!helper) return;
  void (*fn)(int32_t, int32_t, void*);
  void* ctx;
  static_cast<PLHlperBase*>(helper)->TakeAwbOnce(&fn, &ctx);
  if (fn) fn(temperature, tint, ctx);
}

void PLCallbackAwbInitDone(const int32_t gains[3], void* helper) {
  if (!helper) return;
  void (*fn)(const int32_t*, void*);
  void* ctx;
  static_cast<PLHlperBase*>(helper)->TakeAwbInit(&fn, &ctx);
  if (fn) fn(gains, ctx);
}

void PLCallbackAbbOnceDone(const uint16_t offsets[3], void* helper) {
  if (!helper) return;
  void (*fn)(const uint16_t*, void*);
  void* ctx;
  static_cast<PLHlperBase*>(helper)->TakeAbbOnce(&fn, &ctx);
  if (fn) fn(offsets, ctx);
}

void PLCallbackFfcDone(void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->NotifyFfc();
}

void PLCallbackDfcDone(void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->NotifyDfc();
}

void PLCallbackIspSetMatrix(const double matrix[9], void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->PLHlperIspSetMatrix(matrix);
}

void PLCallbackIspSetWB(const int32_t gains[3], void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->PLHlperIspSetWB(gains);
}

void PLCallbackIspSetBB(const uint16_t offsets[3], void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->PLHlperIspSetBB(offsets);
}

void PLCallbackIspSetGamma(const void* table, void* helper) {
  if (helper) static_cast<PLHlperBase*>(helper)->PLHlperIspSetGamma(table);
}

}  // namespace brivo
