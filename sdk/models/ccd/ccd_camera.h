// The camera object of a CCD model, one template over the model's row of
// data (ccd_models.cpp), named through a type R whose R::value is the row (a
// reference to an array element cannot be a template argument everywhere):
//
//   CcdCamera<R> : PylvexImpl<CcdDevice<R>, CcdDevice<R>>, CcdDevice<R>
//   CcdDevice<R> : CCcd, PLHlper<CcdDevice<R>>
//
// CcdDevice carries the device-class overrides (trigger, field count, frame
// rate, the field handlers through CCcd) and the helper's hooks (open, frame
// read, exposure, gain, speed); CcdCamera the open, stop and resolution
// hooks of the camera object.
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "camera/model_impl.h"
#include "kernels/convert.h"
#include "models/ccd/ccd.h"
#include "models/ccd/ccd_models.h"
#include "models/ccd/ccd_tables.h"
#include "pipeline/frame_node.h"
#include "pipeline/preset_record.h"

namespace brivo {

// The model's factory values as the camera object takes them (made once per model).
const ModelSetup& CcdSetup(const CcdModelData& m);

// The default colour matrix the model answers (zeros for the monochrome
// models). The pipeline keeps the identity: the binned modes of the field
// CCDs, demosaiced from their squeezed raw frames, balance less well with it.
void CcdDefaultMatrix(const CcdModelData& m, double out[9]);

// Exposure and gain of the model into register writes; the results of the writes.
HRESULT CcdSetExpoTime(CCcd& dev, const CcdModelData& m, uint32_t t, uint16_t speed, uint32_t index, uint8_t status,
                       uint32_t lineClocks, uint32_t minFrame);
HRESULT CcdSetExpoAGain(CCcd& dev, const CcdModelData& m, uint16_t g);
uint16_t CcdGainCode(const CcdModelData& m, uint16_t g);
// Form A/B/C/D timing of an index; the first failure's code. exposure: the
// Jv41/Jv15 full loader's parameter form (frames, shutter line, gain code).
HRESULT CcdLoadTiming(CCcd& dev, const CcdModelData& m, uint32_t index, uint16_t speed,
                      const TimingRun* exposure = nullptr);

// The still/preview switch of a two-resolution model with the exposure t (us)
// and gain g (percent) in force: the timing of the index and the exposure
// and gain written for it. True when the helper is to re-apply exposure and
// gain itself. The first failure's code in *hr.
// The four-level models: the readout of a level (8- or 12-bit samples), and
// the timing for it: frames stopped, the speed table, the readout's control
// registers and the sample width. The first failure's code (the caller goes on).
CcdReadout CcdReadoutOf(const CcdModelData& m, uint16_t level, bool twelveBit);
HRESULT CcdLoadSpeedTiming(CCcd& dev, const CcdModelData& m, const CcdReadout& r, uint16_t level, bool twelveBit);

struct CcdModeSwitch {
  HRESULT hr = S_OK;
  bool reapply = false;
};
CcdModeSwitch CcdSwitchMode(CCcd& dev, const CcdModelData& m, uint32_t index, bool still, uint16_t speed, uint32_t t,
                            uint16_t g, uint8_t status);

// The model's device class: the CUsb operations the model overrides.
template <class R>
class CcdUsb : public CCcd {
  static constexpr const CcdModelData& M = R::value;

 public:
  CcdUsb(const PylvexModel* record, const char* id) : CCcd(nullptr, M.block, 2, record, id, 4, 0) {
    fpgaV2 = M.v2;
    BRIVO_DEVICE_CLASS(CcdUsb);
  }

  HRESULT Trigger(uint16_t count) override {
    if (M.triggerReg == 0) return E_NOTIMPL;
    (void)bWriteFPGA(M.triggerReg, 0);
    SleepMs(10);
    if (M.triggerReg == 13 && count == 0) return S_OK;
    // The device's answer, not a blanket success.
    return bWriteFPGA(M.triggerReg, count);
  }
  // After a trigger-mode change while running: the device stops counting (or runs freely again) and
  // drops the frame it holds, so no frame of the old mode follows.
  void Rearm() override {
    if (M.triggerReg == 0) return CUsb::Rearm();
    (void)Trigger(triggerMode ? 0 : 0xFFFF);
    SleepMs(20);
    bDMAClear();
    SleepMs(30);
  }
  uint32_t get_Field() override { return M.fields[resolutionIndex && *resolutionIndex != 0 ? 1 : 0]; }
  uint32_t GetMaxFrameRate(uint32_t index) override { return M.fps[index == 0 ? 0 : 1]; }
};

template <class R>
class CcdDevice : public CcdUsb<R>, public PLHlper<CcdDevice<R>> {
  static constexpr const CcdModelData& M = R::value;

 public:
  CcdDevice(const PylvexModel* record, const char* id) : CcdUsb<R>(record, id) {
    static_assert(std::endian::native == std::endian::little);
    CUsb::resolutionIndex = reinterpret_cast<const uint8_t*>(&this->PLHlperBase::resolutionIndex);
  }

  void WatchRunning(const std::atomic<uint8_t>* running) { streamRunning_ = running; }
  uint32_t Index() const { return this->PLHlperBase::resolutionIndex; }
  uint16_t Speed() const { return this->PLHlperBase::speed.load(); }

  // ---- helper hooks
  HRESULT PLHlperOpenDevice() override {
    if (Failed(CUsb::hrUsb) && CUsb::hrUsb != E_UNEXPECTED) {
      CUsb::Close();
      CUsb::hrUsb = E_UNEXPECTED;
    }
    if (CUsb::hrUsb != E_UNEXPECTED) return CUsb::hrUsb;
    // Jv09V2's firmware takes no system-init sequence at open.
    const HRESULT hr = CUsb::bOpenDevice(std::string_view(M.code) != "Jv09V2");
    if (hr < 0) return CUsb::hrUsb = hr;
    if (M.statusForm) {
      status_ = CUsb::ReadDeviceStatus();
      this->fpgaV2 = status_ == 1;
      // The two FPGA generations of these models wire the colour filter one row apart.
      if (std::string_view(M.code) == "Jv10") this->PLHlperBase::bayer = status_ == 1 ? 1 : 0;
      if (std::string_view(M.code) == "Jv37") this->PLHlperBase::bayer = status_ == 1 ? 0 : 1;
    }
    return CUsb::hrUsb = S_OK;
  }

  int32_t PLHlperReadFrame(FrameNode* node, uint32_t width, uint32_t, const PLRect*,
                           const std::atomic<int32_t>* running, uint8_t) override {
    if (!node || !node->image) return 0;
    if (running && running->load() == 0) return -2;
    std::atomic<uint8_t> outside{1};
    const std::atomic<uint8_t>* run = streamRunning_ && streamRunning_->load() != 0 ? streamRunning_ : &outside;
    const bool full = static_cast<int32_t>(width) == this->PLHlperBase::fullWidth || M.read[1].block == 0;
    const CcdReadGeometry& g = M.read[full ? 0 : 1];
    const uint32_t timeout = this->PLHlperBase::GetFrameTimeout();
    this->layout = g.layout;
    if (g.layout == FieldLayout::kPlain) {
      uint32_t total = g.total;
      // The four-level models send two bytes a sample in the 12-bit mode.
      if (M.maxSpeed == 3)
        total = static_cast<uint32_t>(this->PLHlperBase::fullWidth * this->PLHlperBase::fullHeight) *
                (IsWideFormat(node->pixelFormat) ? 2 : 1);
      const int32_t r = CUsb::UsbGrabFrame(node->image, run, g.block, total, timeout, 0, nullptr);
      if (r == 1 && g.crop) CropImageInPlace(node->image, 2448, 875, 816, 680, 816, 90, 1, 0);
      return r;
    }
    // Fresh descriptors for every frame: a refused block resets them to its start.
    InterlaceGeometry g1 = g.g1;
    InterlaceGeometryV2 g2 = g.g2;
    const bool v2 = g.layout == FieldLayout::kTwoFieldsV2 || g.layout == FieldLayout::kThreeFieldsV2;
    const uint32_t total = v2 ? g2.rowBytes * g2.rows : g1.rowBytes * g1.rowsSent;
    return CUsb::UsbGrabFrame(node->image, run, g.block, total, timeout, g.blocks,
                              v2 ? static_cast<void*>(&g2) : static_cast<void*>(&g1));
  }

  // A CCD always reads its whole frame: the region only moves the crop the core applies.
  HRESULT PLHlperSetRoi(FrameNode* node) override {
    RoiRect a{}, h{};
    int32_t r = 0;
    if (CUsb::TakeRoi(&a, &h, false)) {
      h = CUsb::AlignRoi(a);
      CUsb::SetHardwareRoi(h);
      r = CUsb::bWriteRoi(h);
    }
    if (node) {
      node->roi = PLRect{a.left, a.top, a.right, a.bottom};
      node->deviceRoi = PLRect{h.left, h.top, h.right, h.bottom};
    }
    return r;
  }

  HRESULT PLHlperSetSpeed(uint16_t level, bool force) override {
    if (level > M.maxSpeed) return E_INVALIDARG;
    if (M.open == CcdOpenForm::kC) return SetSpeed(level, force);
    const bool changed = level != Speed();
    this->PLHlperBase::StoreSpeed(level);
    if (!CUsb::IsOpen()) return S_FALSE;
    if (changed || force) this->PLHlperBase::ForceExpoProcTime();
    return S_OK;
  }

  // The four-level models reprogram the CCD timing for a level (Jv10V3 only
  // when it changes or is forced), then take exposure and gain again and,
  // outside trigger mode, run freely again.
  HRESULT SetSpeed(uint16_t level, bool force) {
    if (std::string_view(M.code) == "Jv10V3" && !force && level == Speed()) return S_OK;
    const bool twelve = this->PLHlperBase::IsHighBitDepth();
    // The level and its readout change together under the device lock: the
    // stream's exposure step reads both under it.
    CcdReadout readout{};
    this->PLHlperBase::UnderDeviceLock([&] {
      this->PLHlperBase::speed = level;
      if (level <= 3) readout_ = CcdReadoutOf(M, level, twelve);
      readout = readout_;
    });
    if (!CUsb::IsOpen()) return S_FALSE;
    const HRESULT hr = CcdLoadSpeedTiming(*this, M, readout, level, twelve);
    if (hr < 0) BRIVO_ERROR("%s: level %hu, 0x%08x", "SetSpeed", level, static_cast<uint32_t>(hr));
    this->PLHlperBase::ReapplyExpo();
    if (CUsb::triggerMode == 0) (void)this->Trigger(0xFFFF);
    return hr;
  }

  // The four-level models read 12-bit samples on another timing.
  void PLHlperSetBitDepth(int) override {
    if (M.open != CcdOpenForm::kC || !CUsb::IsOpen()) return;
    (void)SetSpeed(Speed(), true);
    CUsb::bDMAClear();
    SleepMs(30);
  }

  HRESULT PLHlperSetExpoTime(uint32_t us) override {
    BRIVO_TRACE("%s: %u", "PLHlperSetExpoTime", us);
    if (!CUsb::IsOpen()) return S_FALSE;
    if (std::string_view(M.code) == "Jv38") this->fpgaV2 = status_ == 1;
    return CcdSetExpoTime(*this, M, us, Speed(), Index(), status_, readout_.lineClocks, readout_.frameRows);
  }
  HRESULT PLHlperSetExpoAGain(uint16_t percent) override {
    BRIVO_TRACE("%s: %hu", "PLHlperSetExpoAGain", percent);
    if (!CUsb::IsOpen()) return S_FALSE;
    return CcdSetExpoAGain(*this, M, percent);
  }

  void PLHlperInitDefaults(PresetRecord* r) override {
    if (!r) return;
    r->speed = M.maxSpeed;
    r->fanSpeed = 0;
    r->settings.flags &= ~0x000F0000u;
    r->triggerModeTime = 5000000;
    r->videoModeTime = PLHlperBase::timeDef;
    r->tecTarget = 0;
  }

  uint8_t status_ = 0;  // the device status byte the open read
  // The four-level models' readout (level 3, 8-bit at first); changed and read
  // under the helper's device lock, with the level.
  CcdReadout readout_ = CcdReadoutOf(M, 3, false);

 private:
  const std::atomic<uint8_t>* streamRunning_ = nullptr;
};

template <class R>
class CcdCamera : public PylvexImpl<CcdDevice<R>, CcdDevice<R>>, public CcdDevice<R> {
  static constexpr const CcdModelData& M = R::value;

 public:
  using Device = CcdDevice<R>;
  CcdCamera(const char* id, ConfigStore* settings, const PylvexModel* record)
      : PylvexImpl<Device, Device>(CcdSetup(M), record, settings), Device(record, id) {
    Device::WatchRunning(&this->BaseImpl::running);
  }

  HRESULT Start(PylvexDataCallback fnV1, PylvexDataCallbackV2 fnV2, PylvexDataCallbackEx fnEx,
                PylvexBufferCallback fnBuffer, void* ctxData, PylvexEventCallback fnEvent, void* ctxEvent,
                int startPaused) override {
    if (!this->started.load() && Failed(CUsb::hrUsb) && CUsb::hrUsb != E_UNEXPECTED) Device::PLHlperOpenDevice();
    return BaseImpl::Start(fnV1, fnV2, fnEx, fnBuffer, ctxData, fnEvent, ctxEvent, startPaused);
  }

  HRESULT StartVideo(uint32_t index) override {
    const bool two = M.open == CcdOpenForm::kD;
    if (!two) index = 0;
    PrepareStep1(index);
    if (M.open == CcdOpenForm::kC) {
      (void)Device::SetSpeed(Device::Speed(), true);  // its result is not the start's
    } else {
      const HRESULT hr = CcdLoadTiming(*this, M, index, Device::Speed());
      if (hr < 0) return hr;
    }
    SleepMs(50);
    return CUsb::bSystemInit(3);
  }

  // Jv38 on its first FPGA and Jv40 hold one exposure within a frame, so
  // their range follows the preview resolution.
  HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax, unsigned* nDef) override {
    ExposureRange r{M.expMin, M.expMax, M.expDef};
    if (const ExposureRange* own = ModeRange(this->BaseImpl::previewIndex.load(), true)) {
      if (own->maximum == 0) return E_INVALIDARG;
      r = *own;
    }
    if (nMin) *nMin = r.minimum;
    if (nMax) *nMax = r.maximum;
    if (nDef) *nDef = r.def;
    return S_OK;
  }

  // Jv38 (first FPGA) and Jv40 take their mode's exposure range when the
  // resolution is chosen, not first at the next start: what get_ExpTimeRange
  // reports for it can then be set while stopped.
  HRESULT put_eSize(unsigned index) override {
    const HRESULT hr = BaseImpl::put_eSize(index);
    if (hr >= 0 && ModeRange(index, false)) PrepareStep1(index);
    return hr;
  }

  HRESULT get_DefColorMatrix(double v[9]) override {
    if (!v) return E_POINTER;
    CcdDefaultMatrix(M, v);
    return S_OK;
  }

  void GrabPull(GrabPullResult* result, void* output, void* rawCopy, int bits, const std::atomic<uint8_t>* runFlag,
                int32_t outW, int32_t outH, int32_t frameWidth, int32_t frameHeight, uint32_t index) override {
    if (!result) return;
    *result = GrabPullResult{};
    const std::string_view code = M.code;
    int pattern = 4;  // the pipeline's own
    if (code == "Jv39" || code == "Jv39V2") {
      pattern = index == 1 ? 3 : 0;
      if (code == "Jv39" && index == 1) {
        frameWidth = 2560;
        frameHeight = 960;
      }
    } else if (code == "Jv41V2") {
      // The camera needs a frame time after the still timing before its first still frame.
      const uint32_t start = MonotonicMs();
      const uint32_t settle = Device::Speed() == 0 ? 450 : 250;
      for (;;) {
        SleepMs(250);
        if (static_cast<uint32_t>(MonotonicMs() - start) >= settle) break;
        if (!runFlag || runFlag->load() == 0) {
          *result = GrabPullResult{0, 12, 0, 0, 0, 0};
          return;
        }
      }
    }
    PLGrabPullResult r;
    this->PLHlperBase::PLGrabPull(&r, static_cast<uint8_t*>(output), static_cast<uint8_t*>(rawCopy), bits, runFlag,
                                  outW, outH, frameWidth, frameHeight, index, pattern);
    *result = GrabPullResult{r.status, r.pixelFormat, r.flag, r.seq, r.timestampLow, r.timestampHigh};
  }

  void StopVideo() override {
    if (M.triggerReg) (void)Device::Trigger(0);
    if (M.stopV2)
      (void)CCcd::WriteFpgaMaskedV2(0, 3);
    else
      (void)CCcd::WriteFpgaMasked(0, 3);
  }

  void SetResolution(uint32_t index, int still) override {
    if (M.open != CcdOpenForm::kD) return;
    if (std::string_view(M.code) == "Jv39" || std::string_view(M.code) == "Jv39V2")
      this->PLHlperBase::bayer = index == 0 ? 0 : 3;
    this->PLHlperBase::resolutionIndex = index;
    uint16_t g = 100;
    (void)this->PLHlperBase::GetExpoAGain(&g);
    const CcdModeSwitch r = CcdSwitchMode(*this, M, index, still != 0, Device::Speed(),
                                          this->PLHlperBase::GetExpoTime(), g, Device::status_);
    // Nothing to return to: a mode the camera did not take is at least in the log.
    if (r.hr < 0)
      BRIVO_ERROR("%s: mode %u%s, 0x%08x", "SetResolution", index, still ? " (still)" : "",
                  static_cast<uint32_t>(r.hr));
    if (r.reapply) this->PLHlperBase::ReapplyExpo();
    SleepMs(50);
    (void)CUsb::bSystemInit(3);
  }

 private:
  void PrepareStep1(uint32_t index) {
    const PylvexModel* m = CUsb::model;
    const uint32_t i = m && index < m->preview ? index : 0;
    const int32_t w = m ? static_cast<int32_t>(m->res[i].width) : 0;
    const int32_t h = m ? static_cast<int32_t>(m->res[i].height) : 0;
    int32_t rawW = 0, rawH = 0;
    if (i != 0) {
      const CcdReadGeometry& g = M.read[1];
      if (g.layout != FieldLayout::kPlain) {
        rawW = static_cast<int32_t>(g.g1.rowBytes ? g.g1.rowBytes : g.g2.rowBytes);
        rawH = static_cast<int32_t>(g.g1.rows ? g.g1.rows : g.g2.rows);
      }
    }
    if (std::string_view(M.code) == "Jv39" || std::string_view(M.code) == "Jv39V2")
      this->PLHlperBase::bayer = i == 0 ? 0 : 3;
    if (std::string_view(M.code) == "Jv38") this->fpgaV2 = Device::status_ == 1;
    this->PLHlperBase::InitPipeLineStep1(i, w, h, ModeRange(i, false), rawW, rawH);
  }

  // The exposure range of a mode where the model has its own (else none); a
  // range with maximum 0 for an index the model does not have.
  const ExposureRange* ModeRange(uint32_t index, bool askedByApplication) {
    static constexpr ExposureRange kNone{0, 0, 0};
    static constexpr ExposureRange kJv38[2] = {{178, 77376, 77376}, {184, 23000, 23000}};
    static constexpr ExposureRange kJv40[2] = {{212, 77503, 77503}, {254, 27649, 27649}};
    const std::string_view code = M.code;
    const ExposureRange* table = nullptr;
    if (code == "Jv38") {
      if (askedByApplication) this->fpgaV2 = Device::status_ == 1;
      if (!this->fpgaV2) table = kJv38;
    } else if (code == "Jv40") {
      table = kJv40;
    }
    if (!table) return nullptr;
    return index < 2 ? &table[index] : &kNone;
  }
};

}  // namespace brivo
