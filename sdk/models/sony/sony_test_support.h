// Rig of the Sony-family model tests: a model device class opened on the
// emulated camera of its product id (the family's device side), a helper
// stand-in, virtual time, and the requests the camera saw in register terms:
//   "F A200=03C0"  FPGA write          "S 000B=07"  sensor write over SPI
//   "I 3001=01"    sensor write, I2C   "R FFFF"     FPGA read
//   "pause 10"     a sleep of the library's clock
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "models/cmos/cmos_test_support.h"
#include "models/sony/impl_sony.h"
#include "models/sony/register.h"
#include "models/sony/sony.h"
#include "testing/sensor_sony.h"

namespace brivo::testing {

inline std::string Hex(char kind, unsigned reg, unsigned value, int valueDigits) {
  char b[32];
  std::snprintf(b, sizeof b, "%c %04X=%0*X", kind, reg, valueDigits, value);
  return b;
}
inline std::string I(unsigned r, unsigned v) { return Hex('I', r, v, 2); }
inline std::string S(unsigned r, unsigned v) { return Hex('S', r, v, 2); }
// An FPGA write; one to 0x1000 + chip is the sensor write it carries.
inline std::string F(unsigned a, unsigned v) {
  if ((a & 0xFF00) == 0x1000) return S(((a & 0xFF) << 8) | (v >> 8), v & 0xFF);
  return Hex('F', a, v, 4);
}
inline std::string R(unsigned a) {
  char b[16];
  std::snprintf(b, sizeof b, "R %04X", a);
  return b;
}

// A table as the writes it makes.
inline Seq Table(char kind, const uint16_t* t, size_t words) {
  Seq s;
  for (size_t i = 0; i + 1 < words; i += 2) {
    if (t[i] == kTablePause)
      s.push_back(P(t[i + 1]));
    else
      s.push_back(kind == 'I' ? I(t[i], t[i + 1]) : kind == 'S' ? S(t[i], t[i + 1]) : F(t[i], t[i + 1]));
  }
  return s;
}
template <size_t N>
Seq Table(char kind, const uint16_t (&t)[N]) {
  return Table(kind, t, N);
}

// Requests of a log in register terms; masked fields decoded with key.
inline Seq Describe(const std::vector<LoggedRequest>& log, const std::vector<RecordingClock::Pause>& pauses,
                    uint16_t key) {
  Seq out;
  size_t p = 0;
  for (size_t i = 0; i <= log.size(); ++i) {
    for (; p < pauses.size() && pauses[p].beforeRequest <= i; ++p) out.push_back(P(pauses[p].ms));
    if (i == log.size()) break;
    const LoggedRequest& r = log[i];
    const bool in = (r.setup.requestType & 0x80) != 0;
    const uint16_t k = r.masked ? key : 0;
    const unsigned value = r.setup.value ^ k, index = r.setup.index ^ k;
    if (r.setup.request == 11 && in && (index & 0xFF00) == 0x1000)
      out.push_back(S(((index & 0xFF) << 8) | (value >> 8), value & 0xFF));
    else if (r.setup.request == 11 && in)
      out.push_back(F(index, value));
    else if (r.setup.request == 38 && in)
      out.push_back(I(index, value));
    else if (r.setup.request == 10 && in && r.setup.length == 2)
      out.push_back(R(index));
    else
      out.push_back("req " + std::to_string(r.setup.request) + " " + (in ? "in" : "out") + " " + std::to_string(value) +
                    "/" + std::to_string(index));
  }
  return out;
}

// The helper's bit-depth state and what the model asked of it.
class FakeSonyPort final : public SonyPort {
 public:
  bool IsHighBitDepth() override { return high; }
  void ReapplyExpoAGain() override {
    ++gainReapplied;
    if (reapplyGain) reapplyGain();
  }
  uint32_t ExposureTime() override { return exposure; }
  bool high = false;
  uint32_t exposure = 10000;
  int gainReapplied = 0;
  std::function<void()> reapplyGain;
};

// Jv01 is not in the catalogue's product list: tests register it.
inline constexpr EmulatedProduct kJv01Usb3{0x116E, "Jv01", "Jv01", "sony", true};
inline constexpr EmulatedProduct kJv01Usb2{0x116F, "Jv01(USB2.0)", "Jv01", "sony", false};
inline const EmulatedProduct* SonyProduct(uint16_t id) {
  return id == 0x116E ? &kJv01Usb3 : id == 0x116F ? &kJv01Usb2 : FindEmulatedProduct(id);
}

template <class Dev>
class SonyRig : public ::testing::Test {
 protected:
  explicit SonyRig(uint16_t productId) : productId_(productId) {}

  void SetUp() override {
    SetClock(&clock);
    usb::SetBackend(&bus);
    RegisterAllModels();
    RegisterSonyModels();
    RegisterJv01ForTest();
    const ModelEntry* entry = FindModelByProductId(productId_);
    ASSERT_NE(entry, nullptr);
    defaults = &SonyRow<Dev>();
    const EmulatedProduct* p = SonyProduct(productId_);
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorFamily::kSony);
    device = std::static_pointer_cast<SonyFamilyDevice>(MakeSonyFamilyDevice(*p));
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
    dev->AttachHelper(&helper);
    dev->AttachSonyPort(&port);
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
  Seq Since() const { return Describe(cam->Log(), clock.pauses, dev->MaskKey()); }

  uint16_t productId_;
  RecordingClock clock;
  EmulatedBus bus;
  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<SonyFamilyDevice> device;
  FakeHelper helper;
  FakeSonyPort port;
  const CmosModelDefaults* defaults = nullptr;
  std::unique_ptr<Dev> dev;
};

}  // namespace brivo::testing
