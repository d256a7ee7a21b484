// End to end through the real libusb: the emulated camera sits behind usbfs
// (umockdev), the library's production transport talks to it. Runs under
// umockdev-wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/catalogue.h"
#include "usb/cusb.h"
#include "usb/enumerate.h"
#include "testing/camera_emulator.h"
#include "testing/umockdev_bus.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::SensorFamily;
using testing::UmockdevBus;

class ThroughUsbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    RegisterAllModels();
    cam = std::make_shared<CameraEmulator>(testing::UsbIdentity{}, SensorFamily::kSony);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
  }
  void TearDown() override { bus.reset(); }  // the testbed goes even after a failure

  std::shared_ptr<CameraEmulator> cam;
  std::unique_ptr<UmockdevBus> bus;
  uint8_t resolution = 0;
};

TEST_F(ThroughUsbfs, EnumerateListsTheCamera) {
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(EnumDevices(arr, false), 1u);
  EXPECT_STREQ(arr[0].id, "hv-1-2-1351-25360");
  EXPECT_STREQ(arr[0].displayname, "Mdl08");
}

TEST_F(ThroughUsbfs, VendorRequestsInBothDirections) {
  CUsb dev(&resolution, 0, 2, nullptr, "hv-1-2-1351-25360", 4, 0);
  ASSERT_EQ(dev.OpenInternalHandle(), S_OK);
  EXPECT_EQ(dev.productId, 0x6310);
  cam->SetMaskKey(dev.MaskKey());
  EXPECT_EQ(dev.bWriteFPGAV2(0x0A00, 0xFFFF), S_OK);  // in, masked
  EXPECT_EQ(cam->Fpga().Value(0x0A00), 0xFFFF);
  cam->Fpga().ScriptReads(0xFEFF, {0, 0x0203});
  int16_t v = 0;
  EXPECT_EQ(dev.ReadFpgaReg(0xFEFF, &v), S_OK);
  EXPECT_EQ(v, 0x0203);
  const uint8_t out[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(dev.WriteEeprom(0x40, out, 5), 5);  // out with data
  uint8_t back[5] = {};
  EXPECT_EQ(dev.ReadEeprom(0x40, back, 5), 5);
  EXPECT_EQ(std::memcmp(out, back, 5), 0);
  dev.CloseInternalHandle();
  EXPECT_EQ(PutNameOnDevice("hv-1-2-1351-25360", "bench camera"), 192);
  char name[64] = {};
  EXPECT_EQ(GetNameFromDevice("hv-1-2-1351-25360", name), S_OK);
  EXPECT_STREQ(name, "bench camera");
}

TEST_F(ThroughUsbfs, StreamFrameWithSeveralTransfersInFlight) {
  constexpr uint32_t kBlock = 0x40000;  // libusb cuts each transfer into 16 KiB URBs
  CUsb dev(&resolution, kBlock, 2, nullptr, "hv-1-2-1351-25360", 4, 0);
  ASSERT_EQ(dev.bOpenDevice(false), S_OK);
  std::atomic<uint8_t> running{1};
  for (uint32_t total : {5 * kBlock + 1000, 4 * kBlock}) {  // short last block, then a zero-length one
    cam->SetFrameGeometry({total, kBlock, true});
    const uint32_t counter = cam->FrameCounter();
    std::vector<uint8_t> frame(total);
    ASSERT_EQ(dev.UsbGrabFrame(frame.data(), &running, kBlock, total, 5000, 0, nullptr), 1) << total;
    EXPECT_TRUE(frame == CameraEmulator::ExpectedFrame(counter, total)) << total;
  }
}

// As a kernel does: while one handle holds the camera's interface a second
// cannot stream from it; closing the first frees it.
TEST_F(ThroughUsbfs, ASecondHandleCannotOpenTheCameraForStreamingWhileTheFirstHoldsIt) {
  constexpr uint32_t kBlock = 0x40000;
  auto first = std::make_unique<CUsb>(&resolution, kBlock, 2, nullptr, "hv-1-2-1351-25360", 4, 0);
  ASSERT_EQ(first->bOpenDevice(false), S_OK);
  CUsb second(&resolution, kBlock, 2, nullptr, "hv-1-2-1351-25360", 4, 0);
  EXPECT_EQ(second.bOpenDevice(false), E_ACCESSDENIED);
  EXPECT_FALSE(second.IsOpen());
  // Requests need no claim: the name functions work meanwhile.
  EXPECT_EQ(PutNameOnDevice("hv-1-2-1351-25360", "in use"), 192);
  char name[64] = {};
  EXPECT_EQ(GetNameFromDevice("hv-1-2-1351-25360", name), S_OK);
  EXPECT_STREQ(name, "in use");
  // The first handle still streams.
  cam->SetFrameGeometry({2 * kBlock + 100, kBlock, true});
  std::atomic<uint8_t> running{1};
  std::vector<uint8_t> frame(2 * kBlock + 100);
  EXPECT_EQ(first->UsbGrabFrame(frame.data(), &running, kBlock, 2 * kBlock + 100, 5000, 0, nullptr), 1);
  first.reset();
  EXPECT_EQ(second.bOpenDevice(false), S_OK);
}

}  // namespace
}  // namespace brivo
