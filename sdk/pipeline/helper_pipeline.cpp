// What the pipeline helper passes through to the active pipeline, the ISP
// statistic windows, the notifications to the camera and the callback table.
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
