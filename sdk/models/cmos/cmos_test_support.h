// Shared rig of the CMOS model tests: virtual time that records every pause,
// an emulated camera on an in-process bus, a pipeline helper stand-in, and the
// request sequence the camera saw, written as "reg=value" and "pause ms" lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "base/clock.h"
#include "models/cmos/cmos.h"
#include "models/cmos/model_defaults.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"
#include "testing/sensor_cmos.h"

namespace brivo::testing {

// Virtual time; each pause is noted with the number of requests the camera had
// seen by then, so that pauses fall into place in the request sequence.
class RecordingClock final : public Clock {
 public:
  struct Pause {
    size_t beforeRequest;
    int32_t ms;
  };
  uint64_t NowNs() override { return nowNs_; }
  void SleepMs(int32_t ms) override {
    Note(ms);
    if (ms > 0) nowNs_ += static_cast<uint64_t>(ms) * 1000000u;
  }
  void Yield() override { Note(0); }

  std::function<size_t()> requestCount;
  std::vector<Pause> pauses;

 private:
  void Note(int32_t ms) { pauses.push_back({requestCount ? requestCount() : 0, ms}); }
  uint64_t nowNs_ = 1000000000ull;
};

// The helper's state as the sensor code sees it, and what it was asked to do.
class FakeHelper final : public PipelinePort {
 public:
  void InitPipeLineStep1(uint8_t index, uint32_t width, uint32_t height) override {
    resolution = index;
    calls.push_back("InitPipeLineStep1 " + std::to_string(index) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
  }
  void ForceExpoProcTime() override {
    if (forceExpo) forceExpo(exposure);
  }
  uint16_t SpeedLevel() override { return speed; }
  void StoreSpeedLevel(uint16_t level) override { speed = level; }
  void StoreResolutionIndex(uint8_t index) override { resolution = index; }
  uint8_t SamplingMode() override { return mode; }
  void StoreSamplingMode(uint8_t m) override { mode = m; }
  bool Pipeline8Exposure(uint32_t* us) override {
    if (!hasPipeline8) return false;
    *us = exposure;
    return true;
  }
  void SetColorMatrix(const double m[9]) override {
    calls.push_back("SetColorMatrix");
    for (int i = 0; i < 9; ++i) matrix[i] = m[i];
  }
  void ApplyWhiteBalanceGain() override { calls.push_back("ApplyWhiteBalanceGain"); }
  void SelectFaultPointsForSize() override { calls.push_back("SelectFaultPointsForSize"); }
  void ReapplyExpoAGain() override {
    calls.push_back("ReapplyExpoAGain");
    if (reapplyGain) reapplyGain();
  }
  void ReapplyExpo() override {
    calls.push_back("ReapplyExpo");
    ForceExpoProcTime();
    if (reapplyGain) reapplyGain();
  }
  bool IsHighBitDepth() override { return highBitDepth; }

  uint8_t resolution = 0;  // the device reads the current index here
  uint16_t speed = 0;
  uint8_t mode = 1;
  uint32_t exposure = 94000;
  uint16_t gain = 100;
  bool hasPipeline8 = true;
  bool highBitDepth = false;
  double matrix[9] = {};
  std::vector<std::string> calls;
  std::function<void(uint32_t)> forceExpo;
  std::function<void()> reapplyGain;  // where a test asks: the model's gain write with the pipeline's gain
};

inline std::string W(unsigned reg, unsigned value) { return std::to_string(reg) + "=" + std::to_string(value); }
inline std::string P(int ms) { return "pause " + std::to_string(ms); }
using Seq = std::vector<std::string>;
inline Seq Cat(std::initializer_list<Seq> parts) {
  Seq s;
  for (const Seq& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

inline std::string CameraId(uint16_t productId) {
  return "hv-1-2-1351-" + std::to_string(productId);  // bus 1, address 2, vendor 0x0547
}

// A model device class opened on an emulated camera of its product id.
template <class Dev>
class CmosRig : public ::testing::Test {
 protected:
  explicit CmosRig(uint16_t productId, const char* code) : productId_(productId), code_(code) {}

  void SetUp() override {
    SetClock(&clock);
    usb::SetBackend(&bus);
    RegisterAllModels();
    const ModelEntry* entry = FindModelByProductId(productId_);
    ASSERT_NE(entry, nullptr);
    defaults = FindCmosModelDefaults(code_);
    ASSERT_NE(defaults, nullptr);
    UsbIdentity id;
    id.productId = productId_;
    id.bulkInEndpoint = static_cast<uint8_t>(0x80 | defaults->endpoint);
    cam = std::make_shared<CameraEmulator>(id, SensorFamily::kCmos);
    bus.Attach(cam);
    clock.requestCount = [this] { return cam->Log().size(); };
    helper.resolution = defaults->startResolution;
    helper.speed = defaults->startSpeed;
    const std::string cameraId = CameraId(productId_);
    dev = std::make_unique<Dev>(&helper.resolution, defaults->bulkBlock, defaults->endpoint, entry->model,
                                cameraId.c_str(), defaults->transfers);
    dev->maskWord = 0x1234;
    cam->SetMaskKey(dev->MaskKey());
    dev->AttachHelper(&helper);
    helper.forceExpo = [this](uint32_t us) { dev->SetExpoTime(us); };
  }
  void TearDown() override {
    dev.reset();
    usb::SetBackend(nullptr);
    SetClock(nullptr);
  }

  // Opens the device and forgets the requests so far.
  void Open() {
    ASSERT_EQ(dev->OpenDevice(), S_OK);
    Mark();
  }
  void Mark() {
    cam->ClearLog();
    clock.pauses.clear();
  }
  // The requests and pauses since the last mark.
  Seq Since() const {
    const auto log = cam->Log();
    Seq out;
    size_t p = 0;
    for (size_t i = 0; i <= log.size(); ++i) {
      for (; p < clock.pauses.size() && clock.pauses[p].beforeRequest <= i; ++p) out.push_back(P(clock.pauses[p].ms));
      if (i == log.size()) break;
      const LoggedRequest& r = log[i];
      if (r.masked && (r.setup.requestType & 0x80) && r.setup.request == 13 &&
          dev->GetSensorWriteRequest() != 13)  // the masked FPGA write
        out.push_back("fpga " + W(r.index, r.value));
      else if (r.masked && (r.setup.requestType & 0x80))  // the sensor write, whatever its code
        out.push_back(W(r.index, r.value));
      else
        out.push_back("req " + std::to_string(r.setup.request) + " " + ((r.setup.requestType & 0x80) ? "in" : "out") +
                      " " + std::to_string(r.value) + "/" + std::to_string(r.index));
    }
    return out;
  }

  uint16_t productId_;
  const char* code_;
  RecordingClock clock;
  EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  FakeHelper helper;
  const CmosModelDefaults* defaults = nullptr;
  std::unique_ptr<Dev> dev;
};

}  // namespace brivo::testing
