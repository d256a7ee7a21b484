// Camera property operations: exposure and gain, colour and tone, flips,
// vignetting, level range, statistic windows, histogram request and the
// device properties. Each checks its arguments, then reads or writes the
// active pipeline's settings, calls the helper, or sends one device request.
//
// Settings fields that the frame threads read are written under the
// pipeline's settings mutex, so a frame always sees whole values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "camera/base_impl.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"
#include "usb/transport.h"
#include "pipeline/tables.h"

namespace brivo {

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Hue, saturation and brightness are one record: a change rewrites all three
// under the settings mutex, so two setters never lose each other's value.
enum class Hsb { kHue, kSaturation, kBrightness };

void PutHsb(PipeLineBase* pl, Hsb which, int32_t value) {
  bool brightnessChanged;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    PipeLineSettings& s = pl->settings;
    brightnessChanged = which == Hsb::kBrightness && s.brightness != value;
    (which == Hsb::kHue ? s.hue : which == Hsb::kSaturation ? s.saturation : s.brightness) = value;
  }
  pl->CalcHsbMatrix();
  // The tone table carries the brightness.
  if (brightnessChanged) pl->UpdateToneCurveLut();
}

// Vignetting: a value that is no finite number is refused (the operation
// answers E_FAIL) rather than silently kept.
bool SetVignet(PipeLineBase* pl, double amount, double midPoint) {
  if (!pl || !std::isfinite(amount) || !std::isfinite(midPoint)) return false;
  return PL_SetVignet(pl, amount, midPoint);
}

int32_t Scale(int32_t v, int32_t to, int32_t from) {
  return from > 0 ? static_cast<int32_t>(static_cast<int64_t>(v) * to / from) : 0;
}

// One bulk transfer on the camera's handle, waited for without a time limit.
HRESULT BulkTransfer(CUsb* dev, uint8_t endpoint, void* buffer, unsigned length) {
  if (!dev || !dev->deviceHandle || !dev->usbContext) return E_UNEXPECTED;
  std::unique_ptr<usb::Transfer> t = dev->deviceHandle->AllocTransfer();
  if (!t) return E_OUTOFMEMORY;
  std::atomic<int> done{0};
  t->endpoint = endpoint;
  t->buffer = static_cast<uint8_t*>(buffer);
  t->length = static_cast<int>(length);
  t->timeoutMs = 0;
  t->userData = &done;
  t->callback = [](usb::Transfer* x) { static_cast<std::atomic<int>*>(x->userData)->store(1); };
  const int r = t->Submit();
  if (r < 0) return UsbErrorToResult(r);
  while (!done.load()) dev->usbContext->HandleEvents(100, &done);
  if (t->status == usb::TransferStatus::kNoDevice) return UsbErrorToResult(usb::kErrorNoDevice);
  if (t->status != usb::TransferStatus::kCompleted) return UsbErrorToResult(usb::kErrorIo);
  return t->actualLength;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exposure and gain.

HRESULT BaseImpl::get_ExpoTime(unsigned* Time) {
  if (!Time) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Time = helper ? helper->timeDef : 0;
    return E_UNEXPECTED;
  }
  *Time = pl->SnapshotSettings().exposureTime;
  return S_OK;
}

HRESULT BaseImpl::put_ExpoTime(unsigned Time) { return helper ? helper->SetExpoTime(Time) : E_UNEXPECTED; }

HRESULT BaseImpl::get_RealExpoTime(unsigned* Time) {
  if (!Time) return E_POINTER;
  return helper ? helper->GetRealExpoTime(Time) : E_UNEXPECTED;
}

HRESULT BaseImpl::get_ExpoAGain(unsigned short* AGain) {
  if (!AGain) return E_POINTER;
  return helper ? helper->GetExpoAGain(AGain) : E_UNEXPECTED;
}

HRESULT BaseImpl::put_ExpoAGain(unsigned short AGain) {
  if (!helper) return E_UNEXPECTED;
  if (AGain < helper->gainMin || AGain > helper->gainMax) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  BRIVO_TRACE("%s: %hu", "PL_SetExpoAGain", AGain);
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    const uint16_t g = std::clamp<uint16_t>(AGain, pl->gainMin, std::max(pl->gainMin, pl->gainMax));
    pl->expoGain = g;
    pl->settings.aeGain = g;
    pl->aeFrameCounter = 0;
    pl->aeStatus = 0;
  }
  helper->ExpoProcAGain(AGain, false);
  return S_OK;
}

HRESULT BaseImpl::get_AutoExpoEnable(int* bAutoExposure) {
  if (!bAutoExposure) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  *bAutoExposure = pl->SnapshotSettings().autoExposure;
  return S_OK;
}

HRESULT BaseImpl::put_AutoExpoEnable(int bAutoExposure) {
  const HRESULT hr = helper ? helper->SetAutoExpoEnable(bAutoExposure) : E_UNEXPECTED;
  if (realTimeOption.load() == 0 && (Flags() & PYLVEX_FLAG_DDR)) DdrRealtime();
  return hr;
}

HRESULT BaseImpl::get_AutoExpoTarget(unsigned short* Target) {
  if (!Target) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  *Target = pl->SnapshotSettings().aeTarget;
  return S_OK;
}

HRESULT BaseImpl::put_AutoExpoTarget(unsigned short Target) {
  const uint8_t t = static_cast<uint8_t>(Target);
  if (t < 16 || t > 220) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  BRIVO_TRACE("%s: %hhu", "PL_SetAutoExpoTarget", t);
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  if (pl->settings.aeTarget != t) {
    pl->aeStatus = 0;
    pl->aeFrameCounter = 2;
    pl->settings.aeTarget = t;
  }
  return S_OK;
}

HRESULT BaseImpl::put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) {
  if (helper) helper->SetMaxAutoExpoTimeAGain(maxTime, maxAGain);
  return S_OK;
}

HRESULT BaseImpl::get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) {
  if (maxTime) *maxTime = helper ? helper->aeMaxTime : 0;
  if (maxAGain) *maxAGain = helper ? helper->aeMaxGain : 0;
  return S_OK;
}

HRESULT BaseImpl::put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) {
  if (!helper) return S_OK;
  if (minTime == 0) minTime = 10000;
  if (minAGain == 0) minAGain = 100;
  helper->aeMinTime = std::max(minTime, helper->timeMin);
  helper->aeMinGain = std::max(minAGain, helper->gainMin);
  PL_SetAeMinTimeGain(Pipe().get(), helper->aeMinTime, helper->aeMinGain);
  return S_OK;
}

HRESULT BaseImpl::get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) {
  if (minTime) *minTime = helper ? helper->aeMinTime : 0;
  if (minAGain) *minAGain = helper ? helper->aeMinGain : 0;
  return S_OK;
}

HRESULT BaseImpl::put_ExpoCallback(PylvexExpoCallback fn, void* ctx) {
  std::lock_guard<std::mutex> lock(callbackLock);
  callbacks.expo = fn;
  callbacks.expoCtx = fn ? ctx : nullptr;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Colour and tone.

HRESULT BaseImpl::get_Hue(int* Hue) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (!Hue) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Hue = 0;
    return E_FAIL;
  }
  *Hue = pl->SnapshotSettings().hue;
  return S_OK;
}

HRESULT BaseImpl::put_Hue(int Hue) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (Hue < -180 || Hue > 180) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  PutHsb(pl.get(), Hsb::kHue, Hue);
  return S_OK;
}

HRESULT BaseImpl::get_Saturation(int* Saturation) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (!Saturation) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Saturation = 128;
    return E_FAIL;
  }
  *Saturation = pl->SnapshotSettings().saturation;
  return S_OK;
}

HRESULT BaseImpl::put_Saturation(int Saturation) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (static_cast<unsigned>(Saturation) >= 256) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  PutHsb(pl.get(), Hsb::kSaturation, Saturation);
  return S_OK;
}

HRESULT BaseImpl::get_Brightness(int* Brightness) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (!Brightness) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Brightness = 0;
    return E_FAIL;
  }
  *Brightness = pl->SnapshotSettings().brightness;
  return S_OK;
}

HRESULT BaseImpl::put_Brightness(int Brightness) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (Brightness < -64 || Brightness > 64) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  PutHsb(pl.get(), Hsb::kBrightness, Brightness);
  return S_OK;
}

HRESULT BaseImpl::get_Contrast(int* Contrast) {
  if (!Contrast) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Contrast = 0;
    return E_FAIL;
  }
  *Contrast = pl->SnapshotSettings().contrast;
  return S_OK;
}

HRESULT BaseImpl::put_Contrast(int Contrast) {
  if (Contrast < -100 || Contrast > 100) return E_INVALIDARG;
  const auto pl = Pipe();
  if (!pl) return E_FAIL;
  return PL_SetContrastGamma(pl.get(), Contrast, pl->SnapshotSettings().gamma) ? S_OK : E_FAIL;
}

HRESULT BaseImpl::get_Gamma(int* Gamma) {
  if (!Gamma) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *Gamma = 100;
    return E_FAIL;
  }
  *Gamma = pl->SnapshotSettings().gamma;
  return S_OK;
}

HRESULT BaseImpl::put_Gamma(int Gamma) {
  if (Gamma < 20 || Gamma > 180) return E_INVALIDARG;
  if (!helper) return E_FAIL;
  const auto p8 = helper->Pipeline8();
  const auto p16 = helper->Pipeline16();
  if (!p8 && !p16) return E_FAIL;
  bool ok = true;
  if (p8) ok = PL_SetContrastGamma(p8.get(), p8->SnapshotSettings().contrast, Gamma) && ok;
  if (p16) ok = PL_SetContrastGamma(p16.get(), p16->SnapshotSettings().contrast, Gamma) && ok;
  return ok ? S_OK : E_FAIL;
}

HRESULT BaseImpl::get_Chrome(int* bChrome) {
  if (!bChrome) return E_POINTER;
  if (Flags() & PYLVEX_FLAG_MONO) {
    *bChrome = 1;
    return S_FALSE;
  }
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  *bChrome = pl->SnapshotSettings().chrome;
  return S_OK;
}

HRESULT BaseImpl::put_Chrome(int bChrome) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s: %d", "PL_SetChrome", bChrome);
  if (pl->colour) {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings.chrome = bChrome;
  }
  // The colour-mode notification exists while a start has installed the
  // camera's notifications in the helper.
  if (started.load()) NotifyChrome();
  return S_OK;
}

HRESULT BaseImpl::put_ChromeCallback(PylvexChromeCallback fn, void* ctx) {
  std::lock_guard<std::mutex> lock(callbackLock);
  callbacks.chrome = fn;
  callbacks.chromeCtx = fn ? ctx : nullptr;
  return S_OK;
}

HRESULT BaseImpl::get_MonoMode() { return (Flags() & PYLVEX_FLAG_MONO) ? S_OK : S_FALSE; }

HRESULT BaseImpl::get_Negative(int* bNegative) {
  if (!bNegative) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  *bNegative = (pl->SnapshotSettings().featureFlags & kFeatureNegative) ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::put_Negative(int bNegative) {
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s: %d", "PL_SetNegative", bNegative);
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  if (bNegative)
    pl->settings.featureFlags |= kFeatureNegative;
  else
    pl->settings.featureFlags &= ~kFeatureNegative;
  return S_OK;
}

HRESULT BaseImpl::put_ColorMatrix(const double v[9]) {
  if (helper && v) helper->SetColorMatrix(v);
  return S_OK;
}

HRESULT BaseImpl::put_Linear(const uint8_t v8[256], const uint16_t v16[65536]) {
  if (!helper) return S_OK;
  helper->linear8 = v8;
  helper->linear16 = v16;
  helper->ApplyLinear();
  return S_OK;
}

HRESULT BaseImpl::put_Curve(const uint8_t Curve8[256], const uint16_t Curve16[65536]) {
  if (!helper) return S_OK;
  helper->curve8 = Curve8;
  helper->curve16 = Curve16;
  if (const auto p8 = helper->Pipeline8()) {
    p8->appCurve8 = Curve8;
    p8->appCurve16 = Curve16;
  }
  if (const auto p16 = helper->Pipeline16()) {
    p16->appCurve8 = Curve8;
    p16->appCurve16 = Curve16;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Flips.

HRESULT BaseImpl::get_HFlip(int* bHFlip) {
  if (!bHFlip) return E_POINTER;
  if (!helper) return E_UNEXPECTED;
  int32_t f = 0;
  const HRESULT hr = helper->GetFlip(&f);
  if (!Failed(hr)) *bHFlip = f & 1;
  return hr;
}

HRESULT BaseImpl::get_VFlip(int* bVFlip) {
  if (!bVFlip) return E_POINTER;
  if (!helper) return E_UNEXPECTED;
  int32_t f = 0;
  const HRESULT hr = helper->GetFlip(&f);
  if (!Failed(hr)) *bVFlip = (f >> 1) & 1;
  return hr;
}

HRESULT BaseImpl::put_HFlip(int bHFlip) {
  if (!helper) return E_UNEXPECTED;
  int32_t f = 0;
  const HRESULT hr = helper->GetFlip(&f);
  if (Failed(hr)) return hr;
  return helper->SetFlipState(bHFlip ? (f | 1) : (f & ~1));
}

HRESULT BaseImpl::put_VFlip(int bVFlip) {
  if (!helper) return E_UNEXPECTED;
  int32_t f = 0;
  const HRESULT hr = helper->GetFlip(&f);
  if (Failed(hr)) return hr;
  return helper->SetFlipState(bVFlip ? (f | 2) : (f & ~2));
}

// ---------------------------------------------------------------------------
// Vignetting.

HRESULT BaseImpl::get_VignetEnable(int* bEnable) {
  if (!bEnable) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  *bEnable = pl->SnapshotSettings().vignetEnable;
  return S_OK;
}

HRESULT BaseImpl::put_VignetEnable(int bEnable) {
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  // The pipeline builds its tables for its output size before the switch is
  // seen, so a frame never finds vignetting on without tables.
  if (bEnable) pl->CalcVignetTable();
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.vignetEnable = bEnable;
  return S_OK;
}

HRESULT BaseImpl::get_VignetAmount(double* dAmount) {
  if (!dAmount) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *dAmount = 0;
    return E_UNEXPECTED;
  }
  *dAmount = pl->SnapshotSettings().vignetAmount;
  return S_OK;
}

HRESULT BaseImpl::put_VignetAmount(double dAmount) {
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  return SetVignet(pl.get(), dAmount, pl->SnapshotSettings().vignetMidPoint) ? S_OK : E_FAIL;
}

HRESULT BaseImpl::get_VignetMidPoint(double* dMidPoint) {
  if (!dMidPoint) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) {
    *dMidPoint = 0.125;
    return E_UNEXPECTED;
  }
  *dMidPoint = pl->SnapshotSettings().vignetMidPoint;
  return S_OK;
}

HRESULT BaseImpl::put_VignetMidPoint(double dMidPoint) {
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  return SetVignet(pl.get(), pl->SnapshotSettings().vignetAmount, dMidPoint) ? S_OK : E_FAIL;
}

// The integer forms go through the interface, so a model's double form
// changes them too.
HRESULT BaseImpl::get_VignetAmountInt(int* nAmount) {
  double a = 0;
  const HRESULT hr = get_VignetAmount(&a);
  if (!Failed(hr) && nAmount) *nAmount = static_cast<int>(std::trunc(a * 180.0 / 1.8849555921538759));
  return hr;
}

HRESULT BaseImpl::put_VignetAmountInt(int nAmount) {
  return put_VignetAmount(nAmount * std::numbers::pi / 180.0 * 0.6);
}

HRESULT BaseImpl::get_VignetMidPointInt(int* nMidPoint) {
  double m = 0;
  const HRESULT hr = get_VignetMidPoint(&m);
  if (!Failed(hr) && nMidPoint) *nMidPoint = static_cast<int>(std::trunc(m * 100.0 * 4.0));
  return hr;
}

HRESULT BaseImpl::put_VignetMidPointInt(int nMidPoint) { return put_VignetMidPoint(nMidPoint / 100.0 * 0.25); }

// ---------------------------------------------------------------------------
// Level range.

HRESULT BaseImpl::put_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) {
  if (!aLow || !aHigh) return E_POINTER;
  BRIVO_TRACE("%s: low = %hu, %hu, %hu, %hu; high = %hu, %hu, %hu, %hu", "put_LevelRange", aLow[0], aLow[1], aLow[2],
              aLow[3], aHigh[0], aHigh[1], aHigh[2], aHigh[3]);
  if (!helper) return E_UNEXPECTED;
  uint8_t low[4];
  uint8_t high[4];
  for (int i = 0; i < 4; ++i) {
    low[i] = static_cast<uint8_t>(aLow[i]);
    high[i] = static_cast<uint8_t>(aHigh[i]);
  }
  return helper->SetLevelRange(low, high);
}

HRESULT BaseImpl::get_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) {
  if (!aLow || !aHigh) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  const PipeLineSettings s = pl->SnapshotSettings();
  for (int i = 0; i < 4; ++i) {
    aLow[i] = s.levelLow[i];
    aHigh[i] = s.levelHigh[i];
  }
  return S_OK;
}

HRESULT BaseImpl::put_LevelRangeV2(unsigned short mode, const PylvexRect* pRoiRect, unsigned short aLow[4],
                                   unsigned short aHigh[4]) {
  if (pRoiRect) {
    const int32_t align =
        (!device || device->IsDefault(DeviceOp::k_GetRoiAlign)) ? 4 : static_cast<int32_t>(device->GetRoiAlign());
    if (align > 0 && (pRoiRect->left % align != 0 || (pRoiRect->right - pRoiRect->left) % align != 0))
      return E_INVALIDARG;
  }
  if (!helper) return E_UNEXPECTED;
  return helper->SetLevelRangeV2(mode, pRoiRect, aLow, aHigh);
}

HRESULT BaseImpl::get_LevelRangeV2(unsigned short* pMode, PylvexRect* pRoiRect, unsigned short aLow[4],
                                   unsigned short aHigh[4]) {
  if (helper && (Flags() & PYLVEX_FLAG_LEVEL_RANGE_HARDWARE)) {
    if (pMode) *pMode = helper->levelRangeMode;
    // The helper keeps no level-range rectangle of its own.
    if (pRoiRect) *pRoiRect = PylvexRect{0, 0, 0, 0};
  }
  const auto pl = Pipe();
  const PipeLineSettings s = pl ? pl->SnapshotSettings() : PipeLineSettings{};
  for (int i = 0; i < 4; ++i) {
    if (aLow) aLow[i] = pl ? s.levelLow[i] : 0;
    if (aHigh) aHigh[i] = pl ? s.levelHigh[i] : 0;
  }
  return S_OK;
}

HRESULT BaseImpl::LevelRangeAuto() {
  if (!started.load()) return E_UNEXPECTED;
  BRIVO_TRACE("%s", "LevelRangeAuto");
  // The automatic level range runs in the processing chain of a started
  // camera, which arrives with streaming.
  return S_OK;
}

// ---------------------------------------------------------------------------
// Statistic windows, in output pixels outside and processing pixels inside.

HRESULT BaseImpl::PutWindow(int which, const PylvexRect* r) {
  const auto pl = Pipe();
  if (!pl || !r) return E_INVALIDARG;
  int32_t outW, outH, procW, procH;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    outW = pl->outWidth;
    outH = pl->outHeight;
    procW = pl->procWidth;
    procH = pl->procHeight;
  }
  if (r->left >= r->right || r->top >= r->bottom || r->left < 0 || r->top < 0 || r->right >= outW || r->bottom >= outH)
    return E_INVALIDARG;
  const PLRect px = {Scale(r->left, procW, outW), Scale(r->top, procH, outH), Scale(r->right, procW, outW),
                     Scale(r->bottom, procH, outH)};
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    (which == 0 ? pl->aeRect : which == 1 ? pl->awbRect : pl->abbRect) = px;
  }
  if (Flags() & PYLVEX_FLAG_ISP) {
    if (which == 0)
      helper->SyncIspAeRect();
    else if (which == 1)
      helper->SyncIspAwbRect();
    else
      helper->SyncIspAbbRect();
  }
  return S_OK;
}

HRESULT BaseImpl::GetWindow(int which, PylvexRect* r) {
  if (!r) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  const PLRect& px = which == 0 ? pl->aeRect : which == 1 ? pl->awbRect : pl->abbRect;
  *r = PylvexRect{Scale(px.left, pl->outWidth, pl->procWidth), Scale(px.top, pl->outHeight, pl->procHeight),
                  Scale(px.right, pl->outWidth, pl->procWidth), Scale(px.bottom, pl->outHeight, pl->procHeight)};
  return S_OK;
}

HRESULT BaseImpl::put_AEAuxRect(const PylvexRect* pAuxRect) { return PutWindow(0, pAuxRect); }
HRESULT BaseImpl::get_AEAuxRect(PylvexRect* pAuxRect) { return GetWindow(0, pAuxRect); }
HRESULT BaseImpl::put_AWBAuxRect(const PylvexRect* pAuxRect) { return PutWindow(1, pAuxRect); }
HRESULT BaseImpl::get_AWBAuxRect(PylvexRect* pAuxRect) { return GetWindow(1, pAuxRect); }
HRESULT BaseImpl::put_ABBAuxRect(const PylvexRect* pAuxRect) { return PutWindow(2, pAuxRect); }
HRESULT BaseImpl::get_ABBAuxRect(PylvexRect* pAuxRect) { return GetWindow(2, pAuxRect); }
HRESULT BaseImpl::get_AuxRect(PylvexRect* pAuxRect) { return GetWindow(1, pAuxRect); }

HRESULT BaseImpl::put_AuxRect(const PylvexRect* r) {
  const auto pl = Pipe();
  if (!pl || !r) return E_INVALIDARG;
  int32_t outW, outH, procW, procH;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    outW = pl->outWidth;
    outH = pl->outHeight;
    procW = pl->procWidth;
    procH = pl->procHeight;
  }
  if (r->left >= r->right || r->top >= r->bottom || r->left < 0 || r->top < 0 || r->right >= outW || r->bottom >= outH)
    return E_INVALIDARG;
  const PLRect px = {Scale(r->left, procW, outW), Scale(r->top, procH, outH), Scale(r->right, procW, outW),
                     Scale(r->bottom, procH, outH)};
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->aeRect = pl->awbRect = pl->abbRect = px;
  }
  if (Flags() & PYLVEX_FLAG_ISP) {
    helper->SyncIspAeRect();
    helper->SyncIspAwbRect();
    helper->SyncIspAbbRect();
  }
  return S_OK;
}

HRESULT BaseImpl::put_AERectBlink(int bBlink) { return helper ? helper->SetAeRectVisible(bBlink) : E_UNEXPECTED; }

HRESULT BaseImpl::get_AERectBlink(int* bBlink) {
  if (!bBlink) return E_POINTER;
  const auto pl = Pipe();
  if (!pl) return E_UNEXPECTED;
  *bBlink = pl->drawAeRect.load() ? 1 : 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Histogram.

HRESULT BaseImpl::GetHistogram(PylvexHistogramCallback fn, void* ctx) {
  if (!started.load()) return E_UNEXPECTED;
  return GetHistogramEx(fn, ctx, histogramWide ? 3 : 1);
}

// ---------------------------------------------------------------------------
// Device properties.

HRESULT BaseImpl::put_HZ(int nHZ) { return helper ? helper->SetLightFrequency(nHZ) : E_UNEXPECTED; }

HRESULT BaseImpl::get_HZ(int* nHZ) {
  if (!nHZ) return E_POINTER;
  const auto pl = Pipe();
  *nHZ = pl ? pl->SnapshotSettings().lightFrequency : 0;
  return S_OK;
}

HRESULT BaseImpl::get_Temperature(short* pTemperature) {
  if (!(Flags() & PYLVEX_FLAG_GETTEMPERATURE)) return E_NOTIMPL;
  if (!pTemperature) return E_POINTER;
  if (!device) return E_UNEXPECTED;
  int16_t t = 0;
  const HRESULT hr = device->GetTemperature(&t);
  if (Failed(hr)) return hr;
  *pTemperature = t;
  return (t < -1500 || t > 1500) ? E_FAIL : S_OK;
}

HRESULT BaseImpl::put_Temperature(short nTemperature) { return put_TecTarget(nTemperature); }

HRESULT BaseImpl::get_TecTarget(short* pTemperature) {
  if (!(Flags() & PYLVEX_FLAG_TEC_ONOFF)) return E_NOTIMPL;
  if (!pTemperature) return E_POINTER;
  *pTemperature = static_cast<short>(helper ? helper->tecTarget : 0);
  return S_OK;
}

HRESULT BaseImpl::put_TecTarget(short nTemperature) {
  if (!(Flags() & PYLVEX_FLAG_TEC_ONOFF)) return E_NOTIMPL;
  if (!helper) return E_UNEXPECTED;
  if (nTemperature == helper->tecTarget) return S_FALSE;
  return helper->SetTecTarget(nTemperature);
}

HRESULT BaseImpl::get_Tec(int* bTecOn) {
  if (!(Flags() & PYLVEX_FLAG_TEC_ONOFF)) return E_NOTIMPL;
  if (!bTecOn) return E_POINTER;
  *bTecOn = ((Flags() & PYLVEX_FLAG_TEC) && helper) ? helper->tecOn : 0;
  return S_OK;
}

HRESULT BaseImpl::put_Tec(int bTecOn) {
  if (!(Flags() & PYLVEX_FLAG_TEC_ONOFF)) return E_NOTIMPL;
  if (!helper) return E_UNEXPECTED;
  const int state = (Flags() & PYLVEX_FLAG_TEC) ? helper->tecOn : 0;
  if (bTecOn == state) return S_FALSE;
  return helper->SetTecEnable(bTecOn);
}

HRESULT BaseImpl::get_FanSpeed(unsigned short* pFanSpeed) {
  if (!(Flags() & PYLVEX_FLAG_FAN)) return E_NOTIMPL;
  if (!pFanSpeed) return E_POINTER;
  *pFanSpeed = helper ? helper->fanSpeed : 0;
  return S_OK;
}

HRESULT BaseImpl::put_FanSpeed(unsigned short nFanSpeed) {
  if (!(Flags() & PYLVEX_FLAG_FAN)) return E_NOTIMPL;
  if (!helper) return E_UNEXPECTED;
  if (nFanSpeed == helper->fanSpeed) return S_FALSE;
  return helper->SetFanSpeed(nFanSpeed);
}

HRESULT BaseImpl::get_FanMaxSpeed() {
  if (!(Flags() & PYLVEX_FLAG_FAN)) return E_NOTIMPL;
  return static_cast<HRESULT>(model->maxfanspeed);
}

HRESULT BaseImpl::get_Field() { return device ? static_cast<HRESULT>(device->get_Field()) : 1; }

HRESULT BaseImpl::put_LEDState(unsigned short iLed, unsigned short iState, unsigned short iPeriod) {
  if (!device) return E_UNEXPECTED;
  const int32_t r =
      device->VenReq({0, 237, iPeriod, static_cast<uint16_t>((static_cast<uint32_t>(iLed) << 8) | iState)}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

namespace {
// The first 192 bytes of the EEPROM belong to the library.
uint32_t UserEepromAddress(unsigned addr) { return static_cast<int32_t>(addr) >= 0 ? addr + 192u : addr; }
}  // namespace

HRESULT BaseImpl::read_EEPROM(unsigned addr, uint8_t* pBuffer, unsigned nBufferLen) {
  if (!pBuffer) return E_POINTER;
  if (nBufferLen == 0) return E_INVALIDARG;
  if (!device) return E_UNEXPECTED;
  return device->ReadEeprom(UserEepromAddress(addr), pBuffer, nBufferLen);
}

HRESULT BaseImpl::write_EEPROM(unsigned addr, const uint8_t* pBuffer, unsigned nBufferLen) {
  if (!pBuffer) return E_POINTER;
  if (nBufferLen == 0) return E_INVALIDARG;
  if (!device) return E_UNEXPECTED;
  return device->WriteEeprom(UserEepromAddress(addr), pBuffer, nBufferLen);
}

HRESULT BaseImpl::read_UART(uint8_t* pBuffer, unsigned nBufferLen) {
  if (!pBuffer) return E_POINTER;
  if (model && model->ioctrol > 0) return E_NOTIMPL;
  if (!device) return E_UNEXPECTED;
  return device->read_UART(pBuffer, nBufferLen & 0xFFFF);
}

HRESULT BaseImpl::write_UART(const uint8_t* pData, unsigned nDataLen) {
  if (!pData) return E_POINTER;
  if (model && model->ioctrol > 0) return E_NOTIMPL;
  if (!device) return E_UNEXPECTED;
  return device->write_UART(pData, nDataLen & 0xFFFF);
}

HRESULT BaseImpl::read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) {
  if (!pBuffer) return E_POINTER;
  if (nBufferLen == 0) return E_INVALIDARG;
  if (!IsOpen()) return E_UNEXPECTED;
  return BulkTransfer(device, static_cast<uint8_t>(0x80 | (pipeNum & 0xFF)), pBuffer, nBufferLen);
}

HRESULT BaseImpl::write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) {
  if (!pBuffer) return E_POINTER;
  if (nBufferLen == 0) return E_INVALIDARG;
  if (!IsOpen()) return E_UNEXPECTED;
  return BulkTransfer(device, static_cast<uint8_t>(pipeNum & 0xFF), const_cast<void*>(pBuffer), nBufferLen);
}

HRESULT BaseImpl::feed_Pipe(unsigned pipeNum) {
  if (!device) return E_UNEXPECTED;
  const int32_t r = device->VenReq({0, 54, static_cast<uint16_t>(pipeNum), 0}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

HRESULT BaseImpl::put_RealTime(int val) {
  if (static_cast<unsigned>(val) > 2) return E_INVALIDARG;
  realTimeMode.store(static_cast<uint32_t>(val));
  if (Flags() & PYLVEX_FLAG_DDR) DdrRealtime();
  return S_OK;
}

HRESULT BaseImpl::get_RealTime(int* val) {
  if (!val) return E_POINTER;
  *val = static_cast<int>(realTimeMode.load());
  return S_OK;
}

void BaseImpl::put_FrameRateFlag(int value) { frameRate.limitBypass.store(static_cast<uint8_t>(value)); }

HRESULT BaseImpl::get_PixelSize(unsigned nResolutionIndex, float* x, float* y) {
  if (nResolutionIndex >= PreviewCount()) return E_INVALIDARG;
  if (!x && !y) return E_POINTER;
  const ResolutionEntry& r = resolutions[nResolutionIndex];
  const float ratio = r.denominator ? static_cast<float>(r.numerator) / static_cast<float>(r.denominator) : 1.0f;
  if (x) *x = model->xpixsz * ratio;
  if (y) *y = model->ypixsz * ratio;
  return S_OK;
}

HRESULT BaseImpl::get_MaxBitDepth() {
  const uint64_t f = Flags();
  if (f & PYLVEX_FLAG_RAW10) return 10;
  if (f & (PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_GMCY12)) return 12;
  if (f & PYLVEX_FLAG_RAW14) return 14;
  if (f & PYLVEX_FLAG_RAW16) return 16;
  return 8;
}

HRESULT BaseImpl::get_RawFormat(uint32_t* nFourCC, uint32_t* bitsperpixel) {
  const uint8_t fmt = helper ? helper->format : 0;
  uint32_t code = 0;
  if (Flags() & PYLVEX_FLAG_MONO) {
    code = FourCC('Y', 'Y', 'Y', 'Y');
  } else {
    switch (fmt) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: {
        static constexpr uint32_t kBayer[4] = {FourCC('G', 'B', 'R', 'G'), FourCC('R', 'G', 'G', 'B'),
                                               FourCC('B', 'G', 'G', 'R'), FourCC('G', 'R', 'B', 'G')};
        const int b = helper ? helper->bayer : 4;
        code = (b >= 0 && b < 4) ? kBayer[b] : 0;
        break;
      }
      case 5:
        code = FourCC('Y', '4', '1', '1');
        break;
      case 6:
        code = FourCC('V', 'U', 'Y', 'Y');
        break;
      case 7:
        code = FourCC('Y', '4', '4', '4');
        break;
      case 8:
        code = FourCC('R', 'G', 'B', '8');
        break;
      case 9:
      case 10:
        code = FourCC('R', 'G', 'G', 'B');
        break;
      case 11:
        code = FourCC('U', 'Y', 'V', 'Y');
        break;
      default:
        code = 0;
        break;
    }
    if (code == 0) return E_UNEXPECTED;
  }
  if (nFourCC) *nFourCC = code;
  if (bitsperpixel) *bitsperpixel = static_cast<uint32_t>(PixelFormatBitDepth(fmt));
  return S_OK;
}

HRESULT BaseImpl::ST4PlusGuide(unsigned nDirect, unsigned nDuration) {
  if (nDirect > 4) return E_INVALIDARG;
  if (nDirect < 4 && nDuration == 0) return E_INVALIDARG;
  if (!device) return E_UNEXPECTED;
  return device->ST4PlusGuide(nDirect, nDuration);
}

HRESULT BaseImpl::ST4PlusGuideState() { return device && device->ST4PlusGuideState() ? 1 : 0; }

}  // namespace brivo
