// The 2630 family end to end: each product id emulated behind usbfs
// (umockdev), the shipped library with the real libusb, used through its
// exports. Every resolution streams frames of its size, and a frame whose
// last block the chip sends short still arrives. Runs under umockdev-wrapper.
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
#include "testing/chip_2630.h"
#include "testing/family_device.h"
#include "testing/umockdev_bus.h"

namespace {

using namespace brivo::testing;

struct Frames {
  std::mutex lock;  // guards infos
  std::condition_variable changed;
  std::vector<PylvexFrameInfoV2> infos;
  static void On(const void*, const PylvexFrameInfoV2* info, int, void* ctx) {
    auto* f = static_cast<Frames*>(ctx);
    std::lock_guard<std::mutex> l(f->lock);
    f->infos.push_back(*info);
    f->changed.notify_all();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return infos.size() >= n; });
  }
};

class C2630ThroughUsbfs : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    const EmulatedProduct* p = FindEmulatedProduct(GetParam());
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
    device = std::static_pointer_cast<Chip2630Device>(MakeChip2630FamilyDevice(*p));
    ASSERT_NE(device, nullptr);
    device->SetSceneFrames(false);
    device->Attach(*cam);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
  }
  void TearDown() override {
    if (h) Pylvex_Close(h);
    bus.reset();
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<Chip2630Device> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
};

TEST_P(C2630ThroughUsbfs, EveryResolutionStreams) {
  // The emulated usbfs nodes have no device memory to map.
  Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
  PylvexDeviceV2 arr[PYLVEX_MAX];
  ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
  h = Pylvex_Open(arr[0].id);
  ASSERT_NE(h, nullptr);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    if (r == n - 1) device->ShortenLastBlock(20, 1);
    Frames frames;
    ASSERT_EQ(Pylvex_StartPushModeV2(h, &Frames::On, &frames), S_OK);
    const bool got = frames.WaitFor(3);
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    std::lock_guard<std::mutex> l(frames.lock);
    for (const PylvexFrameInfoV2& f : frames.infos) {
      EXPECT_EQ(f.width, static_cast<uint32_t>(w));
      EXPECT_EQ(f.height, static_cast<uint32_t>(ht));
    }
    EXPECT_EQ(device->Width(), static_cast<uint16_t>(w));
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, C2630ThroughUsbfs, ::testing::Values(0x1237, 0x1235, 0x1236),
                         [](const ::testing::TestParamInfo<uint16_t>& i) {
                           char b[8];
                           std::snprintf(b, sizeof b, "0x%04X", i.param);
                           return std::string(b);
                         });

}  // namespace
