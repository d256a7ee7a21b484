// The pipeline helper's exposure and gain (with auto exposure) and the device
// settings it keeps and hands to the device through its hooks.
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

}  // namespace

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

}  // namespace brivo
