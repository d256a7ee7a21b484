// The ST4 guide port without opening a camera: the port of the first attached
// camera whose model has one (its pulses as vendor requests through the maker's
// driver), else the HID guide adapter (its pulses as output reports).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "base/catalogue.h"
#include "platform/windows/st4.h"
#include "platform/windows/win_test_support.h"

namespace brivo::win {
namespace {

using brivo::testing::CameraEmulator;
using brivo::testing::SensorFamily;
using brivo::testing::UsbIdentity;

constexpr uint16_t kSt4Pid = 0x7A01, kSt4Pid2 = 0x7A02;

struct Reports {
  std::vector<std::vector<uint8_t>> sent;
  uint8_t state = 0;
  bool loads = true;
};
Reports* g_reports = nullptr;

bool FakeHid(HidGuideCalls* out) {
  if (!g_reports->loads) return false;
  out->setOutputReport = [](Handle, void* r, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(r);
    g_reports->sent.emplace_back(b, b + n);
    return true;
  };
  out->getInputReport = [](Handle, void* r, uint32_t n) {
    auto* b = static_cast<uint8_t*>(r);
    if (n < 2 || b[0] != 5) return false;
    b[1] = g_reports->state;
    return true;
  };
  return true;
}

class St4Port : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      // Two models with an ST4 port (flag 0x200); none of the catalogue has one.
      for (uint16_t pid : {kSt4Pid, kSt4Pid2}) {
        CatalogueRegistration r{pid == kSt4Pid ? "GuideCam" : "GuideCam2",
                                false,
                                0x200,
                                {pid, 0, 0},
                                0,
                                0,
                                2.0f,
                                {{64, 64}},
                                "ImplGuideCam"};
        RegisterExtraModel(r);
      }
      return true;
    }();
    (void)registered;
    usb::SetBackend(&WindowsBackend());
    g_reports = &reports;
    SetHidBinder(&FakeHid);
    // The rig's files: the adapter's interface path opens as a plain file.
    openFile = rig->api.CreateFileW;
    rig->api.CreateFileW = [](const char16_t* path, uint32_t a, uint32_t s, uint32_t d, uint32_t f) -> Handle {
      if (std::u16string(path).find(u"vid_10c4&pid_82cd") != std::u16string::npos)
        return testing::Rig::Current().NewObject(testing::Rig::Object::kFile);
      return g_open(path, a, s, d, f);
    };
    g_open = openFile;
  }
  void TearDown() override {
    St4Connect(0);
    SetHidBinder(nullptr);
    usb::SetBackend(nullptr);
    g_reports = nullptr;
  }
  std::shared_ptr<CameraEmulator> Camera(uint16_t pid) {
    UsbIdentity id;
    id.productId = pid;
    return std::make_shared<CameraEmulator>(id, SensorFamily::kSony);
  }
  void PlugAdapter() {
    rig->interfacePaths.push_back(u"\\\\?\\usb#vid_10c4&pid_82cd#7&1&0&2#{05476310-0000-0000-0000-000000000000}");
  }
  std::vector<std::vector<uint8_t>> PulseRecords() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : rig->CallsOf(kIoctlVendorRequest))
      if (c.input.size() == 10 && c.input[4] >= 130) out.push_back(c.input);
    return out;
  }

  testing::ScopedRig rig;
  Reports reports;
  decltype(Api::CreateFileW) openFile = nullptr;
  static inline decltype(Api::CreateFileW) g_open = nullptr;
};

TEST_F(St4Port, NothingToConnectToAndDisconnectingIsAlwaysFine) {
  EXPECT_EQ(St4Connect(0), 1);
  EXPECT_EQ(St4Connect(1), 0);
  St4PlusGuide(0, 100);  // no connection: nothing happens
  EXPECT_EQ(St4PlusGuideState(), 0);
}

TEST_F(St4Port, TheFirstCameraWithAPortCarriesThePulsesAsVendorRequests) {
  rig->PlugDriver(Camera(kSt4Pid), 0);
  rig->PlugDriver(Camera(kSt4Pid2), 1);
  PlugAdapter();
  ASSERT_EQ(St4Connect(1), 1);
  EXPECT_EQ(St4Connect(1), 1);  // the first connection is kept
  rig->driverCalls.clear();
  St4PlusGuide(2, 70000);  // wValue 70000 / 30, wIndex 70000 % 30
  St4PlusGuide(4, 0);
  const auto pulses = PulseRecords();
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0], (std::vector<uint8_t>{0, 2, 0, 0, 132, 0, 2333 & 0xFF, 2333 >> 8, 10, 0}));
  EXPECT_EQ(pulses[1][4], 134);
  EXPECT_TRUE(reports.sent.empty());  // the camera takes precedence over the adapter
  // Only one device was opened: the first camera in enumeration order.
  std::set<std::u16string> opened;
  for (auto& [h, o] : rig->objects)
    if (o->kind == testing::Rig::Object::kDriverFile) opened.insert(o->name);
  EXPECT_EQ(opened, (std::set<std::u16string>{u"\\\\.\\pylvex-0-7a01"}));
  EXPECT_EQ(St4Connect(0), 1);
}

TEST_F(St4Port, WithoutACameraTheHidAdapterGetsClampedPulseReports) {
  PlugAdapter();
  ASSERT_EQ(St4Connect(1), 1);
  St4PlusGuide(1, 1500);
  St4PlusGuide(4, 70000);  // beyond 16 bits: 65535, not the wrapped 4464
  ASSERT_EQ(reports.sent.size(), 2u);
  EXPECT_EQ(reports.sent[0], (std::vector<uint8_t>{3, 131, 1500 & 0xFF, 1500 >> 8}));
  EXPECT_EQ(reports.sent[1], (std::vector<uint8_t>{3, 134, 0xFF, 0xFF}));
  EXPECT_EQ(St4PlusGuideState(), 0);
  reports.state = 1;
  EXPECT_EQ(St4PlusGuideState(), 1);
  EXPECT_EQ(St4Connect(0), 1);
  St4PlusGuide(0, 10);
  EXPECT_EQ(reports.sent.size(), 2u);  // disconnected: nothing more is sent
}

TEST_F(St4Port, AnAdapterWithoutHidDllIsDropped) {
  PlugAdapter();
  reports.loads = false;
  EXPECT_EQ(St4Connect(1), 0);
  EXPECT_EQ(rig->LiveObjects(testing::Rig::Object::kFile), 0u);  // its handle was closed
}

}  // namespace
}  // namespace brivo::win
