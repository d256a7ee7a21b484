// How a model's camera object is made. One object of the model's camera
// class holds three parts:
//
//   class ImplJvNN : public PylvexImpl<CJvNN, eSize>, public CJvNN
//   class CJvNN    : public <family over CUsb>, public PLHlper<CJvNN>
//
// PylvexImpl carries the camera part (BaseImpl) and the model's constants,
// PLHlper the hook bodies every model shares, the device class the model's
// device operations. BuildModelCamera is the factory every model's catalogue
// entry runs.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "camera/base_impl.h"
#include "formats/config_store.h"
#include "base/log.h"
#include "base/process.h"
#include "usb/cusb.h"
#include "usb/enumerate.h"
#include "pipeline/helper.h"

namespace brivo {

// The numbers a model's factory writes into its object: constexpr data next
// to the model.
struct ModelSetup {
  uint32_t rawFrameSize = 0;     // bytes of one raw frame buffer
  uint32_t startResolution = 0;  // the preview index the camera opens with
  uint16_t startSpeed = 0;
  int bayer = 0;  // 0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG, 4 none
  uint32_t expMin = 1, expMax = 1, expDef = 1;
  uint16_t gainMin = 100, gainMax = 100, gainDef = 100;
  uint32_t triggerModeTime = 2000000;
  uint32_t aeMaxTime = 350000;
  uint16_t aeMaxGain = 500;
  int32_t initWb[3] = {256, 256, 256};
  int32_t defWbAnswer[3] = {0, 0, 0};  // what get_DefWBGain answers
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t blackLevel = 3;
  bool toneCurve = false;
  bool perResolutionExposure = false;
  const uint8_t* linear8 = nullptr;  // the model's built-in 8-bit linear curve, or none
};

// The hook bodies every model shares, over the model's device class T (which
// derives from CUsb and from PLHlper<T>). Hooks that talk to the device do
// nothing while it is not open; hooks whose device operation the model did
// not replace answer E_NOTIMPL without touching the device.
template <class T>
class PLHlper : public PLHlperBase {
 public:
  uint8_t PLHlperGetBlockScheme() override { return usb().blockScheme2630; }
  bool PLHlperIsTriggerMode() override { return usb().triggerMode != 0; }
  PLRect PLHlperGetRoi() override {
    const RoiRect r = usb().GetRoi();
    return PLRect{r.left, r.top, r.right, r.bottom};
  }
  PLRect PLHlperGetSensorRoi() override {
    const RoiRect r = usb().AlignRoi(usb().GetRoi());
    return PLRect{r.left, r.top, r.right, r.bottom};
  }
  uint8_t PLHlperGetBinning() override { return usb().binning; }
  void PLHlperSetBinning(uint8_t value) override { usb().binning = value; }

  HRESULT PLHlperIspSetMatrix(const double m[9]) override { return Open() ? usb().IspSetMatrix(m) : S_FALSE; }
  HRESULT PLHlperIspSetWB(const int32_t g[3]) override { return Open() ? usb().IspSetWB(g[0], g[1], g[2]) : S_FALSE; }
  // Black-balance offsets and window reach a device only where its class has
  // the registers for them.
  HRESULT PLHlperIspSetBB(const uint16_t o[3]) override {
    if (usb().IsDefault(DeviceOp::k_IspSetBB)) return E_NOTIMPL;
    return Open() ? usb().IspSetBB(o[0], o[1], o[2]) : S_FALSE;
  }
  HRESULT PLHlperIspSetAWBRect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) override {
    return Open() ? usb().IspSetAWBRect(a, b, c, d) : S_FALSE;
  }
  HRESULT PLHlperIspSetAERect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) override {
    return Open() ? usb().IspSetAERect(a, b, c, d) : S_FALSE;
  }
  HRESULT PLHlperIspSetABBRect(uint16_t a, uint16_t b, uint16_t c, uint16_t d) override {
    if (usb().IsDefault(DeviceOp::k_IspSetABBRect)) return E_NOTIMPL;
    if (!Open()) return S_FALSE;
    usb().IspSetABBRect(a, b, c, d);
    return S_OK;
  }
  bool PLHlperHasIspRect() override { return usb().HasIspExtensions(); }
  bool PLHlperSkipIspGamma() override { return usb().HasIspGammaBypass(); }
  HRESULT PLHlperIspEnWB(int32_t on) override { return Open() ? usb().IspEnWB(static_cast<uint8_t>(on)) : S_FALSE; }
  HRESULT PLHlperIspEnMatrix(int32_t on) override {
    return Open() ? usb().IspEnMatrix(static_cast<uint8_t>(on)) : S_FALSE;
  }
  // The length-prefixed block at address 0, read in pieces a control request can carry.
  int32_t PLHlperReadEepromBlock(uint8_t* buffer, uint32_t size) override {
    return Open() && size >= 0x20000 ? static_cast<int32_t>(ReadEepromBlock(&usb(), buffer)) : 0;
  }
  uint32_t PLHlperGetMinPreciseFrameRate() override {
    if (usb().IsDefault(DeviceOp::k_GetPreciseFrameRateMin)) return 1;
    return std::max<uint32_t>(usb().GetPreciseFrameRateMin(), 1);
  }
  uint32_t PLHlperGetMaxPreciseFrameRate() override {
    const uint32_t minimum = PLHlperGetMinPreciseFrameRate();
    const uint32_t maximum = usb().IsDefault(DeviceOp::k_GetPreciseFrameRateMax) ? 0 : usb().GetPreciseFrameRateMax();
    return maximum > minimum ? maximum : minimum + 1;
  }
  HRESULT PLHlperSetHwDenoise(uint8_t level) override {
    if (!Open()) return S_FALSE;
    if (usb().IsDefault(DeviceOp::k_SetDenoise)) return E_NOTIMPL;
    return usb().SetDenoise(level);
  }
  HRESULT PLHlperGetGlobalResetMode(int32_t* out) override {
    if (usb().IsDefault(DeviceOp::k_get_GlobalResetMode)) return E_NOTIMPL;
    return usb().get_GlobalResetMode(out);
  }
  HRESULT PLHlperSetGlobalResetMode(int32_t value) override {
    if (usb().IsDefault(DeviceOp::k_put_GlobalResetMode)) return E_NOTIMPL;
    return usb().put_GlobalResetMode(value);
  }

 protected:
  T& dev() { return static_cast<T&>(*this); }
  // The device part as CUsb: the helper has fields of the same names.
  CUsb& usb() { return static_cast<CUsb&>(dev()); }
  bool Open() { return usb().IsOpen(); }
};

// The camera part of a model over its device class; eSize only tells the
// models apart as types.
template <class TDevice, class eSize>
class PylvexImpl : public BaseImpl {
 public:
  PylvexImpl(const ModelSetup& s, const PylvexModel* m, ConfigStore* store)
      : BaseImpl(s.rawFrameSize, s.startResolution, m, store, table_), setup(s) {
    // Rows in index order: width, height and the size relative to the full
    // sensor; a row of zeros follows the last.
    const uint32_t n = m ? std::min<uint32_t>(m->preview, 16) : 0;
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t w = static_cast<int32_t>(m->res[i].width);
      const int32_t full = static_cast<int32_t>(m->res[0].width);
      const int32_t factor = w > 0 ? std::max<int32_t>(1, static_cast<int32_t>(std::lround(double(full) / w))) : 1;
      table_[i] = ResolutionEntry{w, static_cast<int32_t>(m->res[i].height), factor, 1};
    }
  }

  HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax, unsigned* nDef) override {
    if (nMin) *nMin = setup.expMin;
    if (nMax) *nMax = setup.expMax;
    if (nDef) *nDef = setup.expDef;
    return S_OK;
  }
  HRESULT get_ExpoAGainRange(unsigned short* nMin, unsigned short* nMax, unsigned short* nDef) override {
    if (nMin) *nMin = setup.gainMin;
    if (nMax) *nMax = setup.gainMax;
    if (nDef) *nDef = setup.gainDef;
    return S_OK;
  }
  HRESULT get_DefColorMatrix(double v[9]) override {
    if (!v) return E_POINTER;
    std::copy(setup.matrix, setup.matrix + 9, v);
    return S_OK;
  }
  HRESULT get_DefWBGain(int aGain[3]) override {
    if (!aGain) return E_POINTER;
    std::copy(setup.defWbAnswer, setup.defWbAnswer + 3, aGain);
    return S_OK;
  }

  // The frame operations every model shares: the processing chain of the
  // pipeline helper. The raw frame is processed in place.
  void PreprocessRaw(void* raw, int32_t width, int32_t height, uint8_t pixelFormat) override {
    if (helper) helper->ConvertGmcyFrame(raw, width, height, pixelFormat);
  }
  void ProcessFrame(const void* raw, uint8_t pixelFormat, void* output, void* second, const PLRect* roi,
                    uint8_t decimation, uint8_t still) override {
    if (!helper) return;
    auto* frame = const_cast<void*>(raw);
    if (IsWideFormat(pixelFormat))
      helper->ProcessFrameUshort(static_cast<uint16_t*>(frame), static_cast<uint8_t*>(output),
                                 static_cast<uint16_t*>(second), roi, decimation, still);
    else
      helper->ProcessFrameByte(static_cast<uint8_t*>(frame), static_cast<uint8_t*>(output),
                               static_cast<uint16_t*>(second), roi, decimation, still);
  }
  void GrabPull(GrabPullResult* result, void* output, void* rawCopy, int bits, const std::atomic<uint8_t>* runningFlag,
                int32_t outWidth, int32_t outHeight, int32_t frameWidth, int32_t frameHeight,
                uint32_t resolutionIndex) override {
    if (!result) return;
    *result = GrabPullResult{};
    if (!helper) return;
    PLGrabPullResult r;
    // Pattern 4: the pipeline's own Bayer pattern.
    helper->PLGrabPull(&r, static_cast<uint8_t*>(output), static_cast<uint8_t*>(rawCopy), bits, runningFlag, outWidth,
                       outHeight, frameWidth, frameHeight, resolutionIndex, 4);
    *result = GrabPullResult{r.status, r.pixelFormat, r.flag, r.seq, r.timestampLow, r.timestampHigh};
  }

  // The model's own members after the shared defaults (factory step 5).
  virtual void ModelDefaults() {}

  TDevice* devicePart = nullptr;  // the object's device part, set by the factory
  const ModelSetup& setup;

 private:
  ResolutionEntry table_[17] = {};
};

// The model's defaults in the helper, before any pipeline exists.
inline void ApplyModelDefaults(PLHlperBase* h, const ModelSetup& s, const PylvexModel* m) {
  const uint32_t index = m && s.startResolution < m->preview ? s.startResolution : 0;
  const int32_t w = m ? static_cast<int32_t>(m->res[index].width) : 0;
  const int32_t ht = m ? static_cast<int32_t>(m->res[index].height) : 0;
  h->resolutionIndex = index;
  h->outWidth = h->procWidth = w;
  h->outHeight = h->procHeight = ht;
  h->timeMin = s.expMin;
  h->timeMax = s.expMax;
  h->timeDef = s.expDef;
  h->videoModeTime = s.expDef;
  h->triggerModeTime = s.triggerModeTime;
  h->gainMin = s.gainMin;
  h->gainMax = s.gainMax;
  h->gainDef = s.gainDef;
  h->aeMaxTime = s.aeMaxTime;
  h->aeMaxGain = s.aeMaxGain;
  h->aeMinTime = 10000;
  h->aeMinGain = 100;
  std::copy(s.initWb, s.initWb + 3, h->initGain);
  std::copy(s.matrix, s.matrix + 9, h->colorMatrix);
  h->speed = s.startSpeed;
  h->blackLevel = s.blackLevel;
  h->format = 0;
  h->heat = 0;
  h->tecTarget = 0;
  h->linear8 = s.linear8;
  h->linear16 = nullptr;
}

// The factory of a model class TImpl (derived from PylvexImpl<TDevice, eSize>
// and TDevice), in the fixed order: the camera part, the device part, the
// helper part, the model's defaults, the part pointers, the first USB start.
// Takes the store over; null when the object cannot be built.
template <class TImpl, class TDevice>
IPylvex* BuildModelCamera(const char* id, ConfigStore* store, const PylvexModel* model) {
  std::unique_ptr<ConfigStore> owned(store);
  TImpl* cam = nullptr;
  try {
    cam = new TImpl(id, owned.release(), model);
    TDevice* d = cam;
    PLHlperBase* h = d;
    const ModelSetup& s = cam->setup;
    const int32_t w = model ? static_cast<int32_t>(model->res[0].width) : 0;
    const int32_t ht = model ? static_cast<int32_t>(model->res[0].height) : 0;
    CreateCamera(h, model, cam->Store(), s.bayer, w, ht, s.toneCurve, model ? model->preview : 0, s.rawFrameSize,
                 s.perResolutionExposure);
    ApplyModelDefaults(h, s, model);
    cam->ModelDefaults();
    cam->devicePart = d;
    cam->device = d;
    cam->io = nullptr;
    cam->helper = h;
    cam->FirstUSB();
    return static_cast<IPylvex*>(cam);
  } catch (const std::exception& e) {
    BRIVO_ERROR("%s: ex = %s", "CreateCamera", e.what());
  } catch (...) {
    BRIVO_ERROR("%s: ex", "CreateCamera");
  }
  delete cam;
  return nullptr;
}

}  // namespace brivo
