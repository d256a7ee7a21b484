// The camera object of a CMOS model. One object joins the camera part
// (BaseImpl), the model's device class (a CCmos sensor class such as CJv29)
// and the pipeline helper:
//
//   CmosCamera<CJv29, S> : PylvexImpl<CmosDevice<CJv29>, S>, CmosDevice<CJv29>
//   CmosDevice<CJv29>    : CJv29, PLHlper<CmosDevice<CJv29>>
//
// CmosDevice turns the helper's hooks into the sensor class's operations and
// lends the sensor class the helper through a PipelinePort; CmosCamera adds
// the camera operations that start, stop and switch the sensor. A model's
// camera class (ImplJv29) is a CmosCamera with the model's factory values.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "base/log.h"
#include "base/process.h"
#include "camera/model_impl.h"
#include "base/result.h"
#include "models/cmos/cmos.h"
#include "models/cmos/model_defaults.h"
#include "pipeline/preset_record.h"

namespace brivo {

// The factory values of a row of the CMOS table as the camera object takes them.
ModelSetup CmosModelSetup(const CmosModelDefaults& d);

// What the sensor code asks of the pipeline helper, answered by the helper part
// of the same camera object.
class HelperPort final : public PipelinePort {
 public:
  explicit HelperPort(PLHlperBase& helper) : h_(helper) {}
  void InitPipeLineStep1(uint8_t index, uint32_t width, uint32_t height) override;
  void ForceExpoProcTime() override { h_.ForceExpoProcTime(); }
  uint16_t SpeedLevel() override { return h_.speed.load(); }
  void StoreSpeedLevel(uint16_t level) override { h_.StoreSpeed(level); }
  void StoreResolutionIndex(uint8_t index) override { h_.resolutionIndex = index; }
  uint8_t SamplingMode() override { return h_.skip != 0 ? 1 : 0; }
  void StoreSamplingMode(uint8_t mode) override { h_.skip = mode != 0 ? 1 : 0; }
  bool Pipeline8Exposure(uint32_t* microseconds) override;
  void SetColorMatrix(const double matrix[9]) override { h_.SetColorMatrix(matrix); }
  void ApplyWhiteBalanceGain() override { h_.ApplyWhiteBalanceGain(); }
  void SelectFaultPointsForSize() override { h_.SelectFaultPoints(); }
  void ReapplyExpoAGain() override { h_.ReapplyExpoAGain(); }
  void ReapplyExpo() override { h_.ReapplyExpo(); }
  bool IsHighBitDepth() override { return h_.IsHighBitDepth(); }

 private:
  PLHlperBase& h_;
};

inline PLRect ToPLRect(const RoiRect& r) { return PLRect{r.left, r.top, r.right, r.bottom}; }

// The device part of a CMOS camera: the sensor class with the helper's hooks.
// The sensor class supplies OpenDevice, ReadFrame, SetSpeed, SetExpoTime,
// SetExpoAGain and ApplyPendingRoi, and SetMode when the model switches
// between bin and skip.
template <class TSensor>
class CmosDevice : public TSensor, public PLHlper<CmosDevice<TSensor>> {
 public:
  CmosDevice(const PylvexModel* record, const char* id, const CmosModelDefaults& d)
      : TSensor(nullptr, d.bulkBlock, d.endpoint, record, id, d.transfers), defaults_(d) {
    // The device reads the current resolution where the helper keeps it.
    static_assert(std::endian::native == std::endian::little);
    CUsb::resolutionIndex = reinterpret_cast<const uint8_t*>(&this->PLHlperBase::resolutionIndex);
    TSensor::AttachHelper(&port_);
  }

  const CmosModelDefaults& Defaults() const { return defaults_; }
  // The camera's running byte, which stops a frame read when cleared.
  void WatchRunning(const std::atomic<uint8_t>* running) { streamRunning_ = running; }
  const std::atomic<uint8_t>* StreamRunning() const { return streamRunning_; }

  // ---- the hooks every CMOS model writes
  HRESULT PLHlperOpenDevice() override {
    // A failed open is not kept for good: the next start opens again.
    if (Failed(CUsb::hrUsb) && CUsb::hrUsb != E_UNEXPECTED) {
      Usb().Close();
      CUsb::hrUsb = E_UNEXPECTED;
    }
    return TSensor::OpenDevice();
  }

  int32_t PLHlperReadFrame(FrameNode* node, uint32_t width, uint32_t height, const PLRect* roi,
                           const std::atomic<int32_t>* running, uint8_t singleTry) override {
    if (!node || !node->image) return 0;
    if (running && running->load() == 0) return -2;
    RoiRect region{};
    if (roi) region = RoiRect{roi->left, roi->top, roi->right, roi->bottom};
    // The transfer watches the camera's running byte, so that a stop ends a
    // frame read at once; a read outside streaming runs to its timeout.
    std::atomic<uint8_t> outside{1};
    const std::atomic<uint8_t>* run = streamRunning_ && streamRunning_->load() != 0 ? streamRunning_ : &outside;
    if constexpr (requires(TSensor & s) {
                    s.ReadFrame(node->image, width, height, &region, run, 0u, uint8_t{}, bool{});
                  })
      // A model whose frames carry two bytes a sample in the wide formats.
      return TSensor::ReadFrame(node->image, width, height, roi ? &region : nullptr, run,
                                PLHlperBase::GetFrameTimeout(), singleTry, IsWideFormat(node->pixelFormat));
    else if constexpr (requires(TSensor & s) { s.ReadFrame(node->image, width, height, &region, run, 0u, uint8_t{}); })
      return TSensor::ReadFrame(node->image, width, height, roi ? &region : nullptr, run,
                                PLHlperBase::GetFrameTimeout(), singleTry);
    else if constexpr (requires(TSensor & s) { s.ReadFrame(node->image, width, height, &region, run, 0u); })
      return TSensor::ReadFrame(node->image, width, height, roi ? &region : nullptr, run,
                                PLHlperBase::GetFrameTimeout());
    else
      return 0;  // a family device part reads its frames itself
  }

  HRESULT PLHlperSetRoi(FrameNode* node) override {
    RoiRect applied{}, hardware{};
    const int32_t r = TSensor::ApplyPendingRoi(&applied, &hardware);
    if (node) {
      node->roi = ToPLRect(applied);
      node->deviceRoi = ToPLRect(hardware);
    }
    return r;
  }

  HRESULT PLHlperSetSpeed(uint16_t level, bool force) override {
    if (!CUsb::IsOpen()) {
      // Closed: the level waits for the next start, which programs the clocking.
      PLHlperBase::StoreSpeed(level);
      return S_FALSE;
    }
    TSensor::SetSpeed(level, force);
    return S_OK;
  }

  // After a pixel-format change; only a model whose sensor output depends on it has SetBitDepth.
  void PLHlperSetBitDepth(int highBitDepth) override {
    if constexpr (requires(TSensor & s) { s.SetBitDepth(bool{}); })
      if (CUsb::IsOpen()) TSensor::SetBitDepth(highBitDepth != 0);
  }

  void PLHlperSetSkip(int32_t mode) override {
    if constexpr (requires(TSensor & s) { s.SetMode(uint8_t{}); }) TSensor::SetMode(mode != 0 ? 1 : 0);
  }

  HRESULT PLHlperSetExpoTime(uint32_t us) override {
    BRIVO_TRACE("%s: %u", "PLHlperSetExpoTime", us);
    if (!CUsb::IsOpen()) return S_FALSE;
    const HRESULT hr = TSensor::SetExpoTime(us);
    if (SequencerPresent() && !CUsb::IsDefault(DeviceOp::k_put_SequencerExpoTime))
      return Usb().put_SequencerExpoTime(0, us);
    return hr;
  }

  HRESULT PLHlperSetExpoAGain(uint16_t percent) override {
    BRIVO_TRACE("%s: %hu", "PLHlperSetExpoAGain", percent);
    if (!CUsb::IsOpen()) return S_FALSE;
    const HRESULT hr = TSensor::SetExpoAGain(percent);
    if (SequencerPresent() && !CUsb::IsDefault(DeviceOp::k_put_SequencerExpoGain))
      return Usb().put_SequencerExpoGain(0, percent);
    return hr;
  }

  // The factory preset of the model.
  void PLHlperInitDefaults(PresetRecord* r) override {
    if (!r) return;
    r->speed = defaults_.startSpeed;
    r->fanSpeed = 0;
    r->settings.flags &= ~0x000F0000u;  // pixel format 0
    r->triggerModeTime = kPresetTriggerTime;
    r->videoModeTime = PLHlperBase::timeDef;
    r->tecTarget = 0;
    if (PLHlperBase::flags & PYLVEX_FLAG_BLACKLEVEL) r->blackLevel = kStartBlackLevel;
  }

  // ---- generic hooks the shared template leaves to the helper's defaults
  HRESULT PLHlperIspSetGamma(const void* table) override {
    if (!CUsb::IsOpen()) return S_FALSE;
    if (!CUsb::IsDefault(DeviceOp::k_HasIspGammaBypass) && Usb().HasIspGammaBypass()) return S_OK;
    return Usb().IspSetGamma(static_cast<const uint16_t*>(table), static_cast<uint32_t>(PLHlperBase::GetRawBitDepth()));
  }
  bool PLHlperHasHwUsm() override { return !CUsb::IsDefault(DeviceOp::k_HasIspSharpen) && Usb().HasIspSharpen(); }
  bool PLHlperHasHwDenoise() override { return !CUsb::IsDefault(DeviceOp::k_HasDenoise) && Usb().HasDenoise(); }
  HRESULT PLHlperSetHwUsm(uint16_t, uint8_t, uint8_t) override { return CUsb::IsOpen() ? E_NOTIMPL : S_FALSE; }

 private:
  // Calls through the device's table: the model's own bodies, where it has them.
  CUsb& Usb() { return static_cast<CUsb&>(*this); }
  bool SequencerPresent() { return !CUsb::IsDefault(DeviceOp::k_HasSequencer) && Usb().HasSequencer(); }

  const CmosModelDefaults& defaults_;
  HelperPort port_{*this};
  const std::atomic<uint8_t>* streamRunning_ = nullptr;
};

// The camera class of a CMOS model over its sensor class (and the device
// part a family puts over it).
template <class TSensor, class eSize, class TDevice = CmosDevice<TSensor>>
class CmosCamera : public PylvexImpl<TDevice, eSize>, public TDevice {
 public:
  using Device = TDevice;

  CmosCamera(const char* id, ConfigStore* settings, const PylvexModel* record, const ModelSetup& values,
             const CmosModelDefaults& d)
      : PylvexImpl<Device, eSize>(values, record, settings), Device(record, id, d) {
    Device::WatchRunning(&this->BaseImpl::running);
  }

  // A camera whose open failed (unplugged, busy, refused) is opened again by
  // the next start instead of answering the stored failure for good.
  HRESULT Start(PylvexDataCallback fnV1, PylvexDataCallbackV2 fnV2, PylvexDataCallbackEx fnEx,
                PylvexBufferCallback fnBuffer, void* ctxData, PylvexEventCallback fnEvent, void* ctxEvent,
                int startPaused) override {
    if (!this->started.load() && Failed(CUsb::hrUsb) && CUsb::hrUsb != E_UNEXPECTED) Device::PLHlperOpenDevice();
    return BaseImpl::Start(fnV1, fnV2, fnEx, fnBuffer, ctxData, fnEvent, ctxEvent, startPaused);
  }

  HRESULT StartVideo(uint32_t index) override {
    return index < 0x100 ? TSensor::OpenCamera(static_cast<uint8_t>(index)) : E_INVALIDARG;
  }
  void StopVideo() override { TSensor::StopCamera(); }
  void SetResolution(uint32_t index, int still) override {
    if (index < 0x100) TSensor::SetResolution(static_cast<uint8_t>(index), still != 0);
  }
};

}  // namespace brivo
