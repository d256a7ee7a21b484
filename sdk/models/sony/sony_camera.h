// The camera object of a Sony-family model: the CMOS camera object with the
// family's device part. SonyDevice adds to the CMOS hooks the frame read with
// its trailer (sequence number and time stamp into the frame record), the
// bit-depth and conversion-gain hooks, and lends the model the helper's
// bit-depth state, gain re-application and exposure time.
//
// A model class (CJv05) supplies, besides the CMOS sensor operations:
//   TrailerForm Trailer() const; uint32_t FrameBlock(uint32_t width) const;
//   void SetBitDepth(int highBitDepth);   and optionally HRESULT SetCG(uint8_t).
#pragma once

#include "camera/base_impl.h"
#include "base/process.h"
#include "models/cmos/cmos_camera.h"
#include "models/sony/sony.h"

namespace brivo {

class SonyHelperPort final : public SonyPort {
 public:
  explicit SonyHelperPort(PLHlperBase& helper) : h_(helper) {}
  bool IsHighBitDepth() override { return h_.IsHighBitDepth(); }
  void ReapplyExpoAGain() override { h_.ReapplyExpoAGain(); }
  uint32_t ExposureTime() override { return h_.GetExpoTime(); }

 private:
  PLHlperBase& h_;
};

template <class TSensor>
class SonyDevice : public CmosDevice<TSensor> {
 public:
  SonyDevice(const PylvexModel* record, const char* id, const CmosModelDefaults& d)
      : CmosDevice<TSensor>(record, id, d) {
    TSensor::AttachSonyPort(&port_);
  }

  int32_t PLHlperReadFrame(FrameNode* node, uint32_t width, uint32_t height, const PLRect* roi,
                           const std::atomic<int32_t>* running, uint8_t /*singleTry*/) override {
    if (!node || !node->image) return 0;
    if (running && running->load() == 0) return -2;
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (roi && roi->right > roi->left && roi->bottom > roi->top)
      pixels = static_cast<uint64_t>(roi->right - roi->left) * static_cast<uint64_t>(roi->bottom - roi->top);
    if (IsWideFormat(node->pixelFormat)) pixels *= 2;
    if (pixels > UINT32_MAX) return 0;
    uint32_t capacity = PLHlperBase::rawFrameSize;
    if (capacity == 0) capacity = this->Defaults().frameBuffer;
    FrameStamp stamp;
    uint32_t trailer = 0;
    const int32_t r =
        TSensor::ReadTrailedFrame(node->image, capacity, static_cast<uint32_t>(pixels), TSensor::FrameBlock(width),
                                  TSensor::Trailer(), RunningByte(), PLHlperBase::GetFrameTimeout(), &stamp, &trailer);
    // The models with a tick rate keep their trailer's length with the frame.
    node->trailerLength = TSensor::Trailer().tickMHz > 0 ? trailer : 0;
    if (r == 1 && stamp.flag) {
      node->flag = stamp.flag;
      node->seq = stamp.seq;
      node->timestamp = stamp.timestamp;
    }
    return r;
  }

  void PLHlperSetBitDepth(int highBitDepth) override {
    if (CUsb::IsOpen()) TSensor::SetBitDepth(highBitDepth);
  }

  HRESULT PLHlperSetCG(uint8_t value) override {
    if constexpr (requires(TSensor & s) { s.SetCG(uint8_t{}); }) {
      return TSensor::SetCG(value);
    } else {
      return E_NOTIMPL;
    }
  }

  HRESULT PLHlperSetExpoTime(uint32_t us) override {
    BRIVO_TRACE("%s: %u", "PLHlperSetExpoTime", us);
    return CUsb::IsOpen() ? TSensor::SetExpoTime(us) : S_FALSE;
  }
  HRESULT PLHlperSetExpoAGain(uint16_t percent) override {
    BRIVO_TRACE("%s: %hu", "PLHlperSetExpoAGain", percent);
    return CUsb::IsOpen() ? TSensor::SetExpoAGain(percent) : S_FALSE;
  }

 private:
  // The camera's running byte when streaming, else one that stays set.
  const std::atomic<uint8_t>* RunningByte() {
    const std::atomic<uint8_t>* r = this->StreamRunning();
    return r && r->load() != 0 ? r : &outside_;
  }

  SonyHelperPort port_{*this};
  std::atomic<uint8_t> outside_{1};
};

template <class TSensor, class eSize>
using SonyCamera = CmosCamera<TSensor, eSize, SonyDevice<TSensor>>;

}  // namespace brivo
