// The CMOS models end to end: each product id emulated behind usbfs
// (umockdev) with its family's device side, the shipped library with the
// real libusb, used through its exports. Every resolution streams in pull
// mode at its size. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/umockdev_bus.h"

namespace {

using namespace brivo::testing;

struct Events {
  std::mutex lock;  // guards images
  std::condition_variable changed;
  unsigned images = 0;
  static void On(uint32_t event, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    std::lock_guard<std::mutex> l(e->lock);
    ++e->images;
    e->changed.notify_all();
  }
  bool WaitFor(unsigned n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return images >= n; });
  }
};

class CmosThroughUsbfs : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    const EmulatedProduct* p = FindEmulatedProduct(GetParam());
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
    device = MakeFamilyDevice(*p);
    ASSERT_NE(device, nullptr);
    device->Attach(*cam);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
  }
  void TearDown() override {
    if (h) Pylvex_Close(h);
    bus.reset();
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<FamilyDevice> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
};

TEST_P(CmosThroughUsbfs, EveryResolutionPullsAtItsSize) {
  Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);  // usbfs nodes have no device memory to map
  PylvexDeviceV2 arr[PYLVEX_MAX];
  ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
  h = Pylvex_Open(arr[0].id);
  ASSERT_NE(h, nullptr);
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    Events events;
    ASSERT_EQ(Pylvex_StartPullModeWithCallback(h, &Events::On, &events), S_OK);
    const bool got = events.WaitFor(2);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3 + 4u * ht);
    PylvexFrameInfoV2 info{};
    const HRESULT pulled = got ? Pylvex_PullImageWithRowPitchV2(h, rgb.data(), 24, 0, &info) : E_FAIL;
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    ASSERT_EQ(pulled, S_OK);
    EXPECT_EQ(info.width, static_cast<uint32_t>(w));
    EXPECT_EQ(info.height, static_cast<uint32_t>(ht));
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CmosThroughUsbfs,
                         ::testing::Values(0x6035, 0x6130, 0x6201, 0x6801, 0x7808, 0x6901, 0x6010, 0x6014, 0x11FC,
                                           0x3510, 0x3511, 0x4510, 0x4511, 0x1186, 0x1187, 0x3310, 0x4310, 0x3850,
                                           0x4850, 0x3010, 0x4010, 0x3014, 0x3B14, 0x4014, 0x4B14, 0x3018, 0x4018,
                                           0x1142, 0x1143, 0x1188),
                         [](const ::testing::TestParamInfo<uint16_t>& i) {
                           char b[8];
                           std::snprintf(b, sizeof b, "0x%04X", i.param);
                           return std::string(b);
                         });

}  // namespace
