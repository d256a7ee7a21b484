// Rig of the 2630 family's tests: a model device class opened on the emulated
// camera of its product id (the 2630 chip's device side), a helper stand-in,
// virtual time, and the requests the camera saw in the chip's terms:
//   "S 0x3000=0x2C01" sensor write   "C 0x2741=8"  chip register write
//   "mode 4"          system mode    "format 3664x2748"
//   "stop?"           bulk-stop query "id 0x3000"  sensor read
//   "fini"            finish          "pause 10"   a sleep of the library's clock
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "models/c2630/models_2630.h"
#include "models/cmos/cmos_test_support.h"
#include "testing/chip_2630.h"
#include "testing/family_device.h"

namespace brivo::testing {

inline std::string S(unsigned reg, unsigned value) {
  char b[40];
  std::snprintf(b, sizeof b, "S 0x%04X=0x%04X", reg, value);
  return b;
}
inline std::string C(unsigned reg, unsigned value) {
  char b[40];
  std::snprintf(b, sizeof b, "C 0x%04X=%u", reg, value);
  return b;
}
inline std::string Mode(unsigned m) { return "mode " + std::to_string(m); }
inline std::string Format(unsigned w, unsigned h) { return "format " + std::to_string(w) + "x" + std::to_string(h); }

// A table as the sensor writes and pauses it makes.
template <size_t N>
Seq SensorTable(const uint16_t (&t)[N]) {
  Seq s;
  for (size_t i = 0; i + 1 < N; i += 2) s.push_back(t[i] == kTablePause ? P(t[i + 1]) : S(t[i], t[i + 1]));
  return s;
}
inline Seq ChipTable(uint16_t reg275A) {
  const Table2630 t = Make2630Table(reg275A);
  Seq s;
  for (uint32_t i = 0; i < k2630TableEntries; ++i)
    s.push_back(t.words[2 * i] == kTablePause ? P(t.words[2 * i + 1]) : C(t.words[2 * i], t.words[2 * i + 1]));
  return s;
}

inline Seq Describe2630(const std::vector<LoggedRequest>& log, const std::vector<RecordingClock::Pause>& pauses) {
  Seq out;
  size_t p = 0;
  for (size_t i = 0; i <= log.size(); ++i) {
    for (; p < pauses.size() && pauses[p].beforeRequest <= i; ++p) out.push_back(P(pauses[p].ms));
    if (i == log.size()) break;
    const LoggedRequest& r = log[i];
    const bool in = (r.setup.requestType & 0x80) != 0;
    char b[48];
    switch (r.setup.request) {
      case 1:
        out.push_back(Mode(r.value));
        break;
      case 10:
        std::snprintf(b, sizeof b, "id 0x%04X", r.index);
        out.push_back(b);
        break;
      case 11:
        out.push_back(S(r.index, r.value));
        break;
      case 17:
        out.push_back(Format(r.value, r.index));
        break;
      case 23:
        out.push_back("fini");
        break;
      case 55:
        out.push_back("stop?");
        break;
      case 81:
        out.push_back(C(r.index, r.value));
        break;
      default:
        out.push_back("req " + std::to_string(r.setup.request) + (in ? " in" : " out"));
    }
  }
  return out;
}

// The writes of one sensor register (or chip register, chip = true) in a sequence.
inline std::vector<std::string> Only(const Seq& s, const std::string& prefix) {
  Seq out;
  for (const auto& line : s)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

template <class Dev>
class Rig2630 : public ::testing::Test {
 protected:
  explicit Rig2630(uint16_t productId) : productId_(productId) {}

  void SetUp() override {
    SetClock(&clock);
    usb::SetBackend(&bus);
    RegisterAllModels();
    const ModelEntry* entry = FindModelByProductId(productId_);
    ASSERT_NE(entry, nullptr);
    defaults = FindCmosModelDefaults(Dev::kCode);
    ASSERT_NE(defaults, nullptr);
    const EmulatedProduct& p = *FindEmulatedProduct(productId_);
    cam = std::make_shared<CameraEmulator>(IdentityOf(p), SensorFamily::kCmos);
    device = std::static_pointer_cast<Chip2630Device>(MakeChip2630FamilyDevice(p));
    ASSERT_NE(device, nullptr);
    device->SetSceneFrames(false);
    device->Attach(*cam);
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
    dev->Attach2630Port(&port);
    helper.forceExpo = [this](uint32_t us) { dev->SetExpoTime(us); };
  }
  void TearDown() override {
    dev.reset();
    usb::SetBackend(nullptr);
    SetClock(nullptr);
  }

  // Opens the device (late revision unless set before) and forgets the requests so far.
  void Open() {
    ASSERT_EQ(dev->OpenDevice(), S_OK);
    Mark();
  }
  void Mark() {
    cam->ClearLog();
    clock.pauses.clear();
  }
  Seq Since() const { return Describe2630(cam->Log(), clock.pauses); }

  struct GainPort final : Port2630 {
    void ReapplyExpoAGain() override { ++count; }
    int count = 0;
  };

  uint16_t productId_;
  RecordingClock clock;
  EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<Chip2630Device> device;
  FakeHelper helper;
  GainPort port;
  const CmosModelDefaults* defaults = nullptr;
  std::unique_ptr<Dev> dev;
};

}  // namespace brivo::testing
