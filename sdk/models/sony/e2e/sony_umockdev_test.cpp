// The Sony family end to end: each product id of the catalogue emulated
// behind usbfs (umockdev), the shipped library with the real libusb, used
// through its exports. Every resolution streams frames whose trailer sequence
// numbers run without gaps, with time stamps where the model reads them.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/sensor_sony.h"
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
  // The bound only ends a failing run: full-size frames through emulated usbfs on a loaded machine are slow.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(120), [&] { return infos.size() >= n; });
  }
};

class SonyThroughUsbfs : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    const EmulatedProduct* p = FindEmulatedProduct(GetParam());
    ASSERT_NE(p, nullptr);
    cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
    device = std::static_pointer_cast<SonyFamilyDevice>(MakeSonyFamilyDevice(*p));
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
  std::shared_ptr<SonyFamilyDevice> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
};

TEST_P(SonyThroughUsbfs, EveryResolutionStreamsWithGaplessSequenceNumbers) {
  // The emulated usbfs nodes have no device memory to map.
  Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
  PylvexDeviceV2 arr[PYLVEX_MAX];
  ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
  h = Pylvex_Open(arr[0].id);
  ASSERT_NE(h, nullptr);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
  const bool stamps = device->Profile().fixedTrailer == 0;
  const int n = Pylvex_get_ResolutionNumber(h);
  ASSERT_GT(n, 0);
  for (int r = 0; r < n; ++r) {
    SCOPED_TRACE(r);
    int w = 0, ht = 0;
    ASSERT_EQ(Pylvex_get_Resolution(h, static_cast<unsigned>(r), &w, &ht), S_OK);
    ASSERT_EQ(Pylvex_put_eSize(h, static_cast<unsigned>(r)), S_OK);
    Frames frames;
    ASSERT_EQ(Pylvex_StartPushModeV2(h, &Frames::On, &frames), S_OK);
    const bool got = frames.WaitFor(4);
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
    ASSERT_TRUE(got);
    int dropped = 0;  // frames the library itself dropped (its real-time mode under load)
    ASSERT_EQ(Pylvex_get_Option(h, PYLVEX_OPTION_DROPPED_FRAMES, &dropped), S_OK);
    uint32_t missing = 0;
    std::lock_guard<std::mutex> l(frames.lock);
    for (size_t i = 0; i < frames.infos.size(); ++i) {
      const PylvexFrameInfoV2& f = frames.infos[i];
      EXPECT_EQ(f.width, static_cast<uint32_t>(w));
      EXPECT_EQ(f.height, static_cast<uint32_t>(ht));
      EXPECT_EQ(f.flag, stamps ? 3u : 0u);
      if (stamps && i) {
        EXPECT_GT(f.seq, frames.infos[i - 1].seq);
        EXPECT_GT(f.timestamp, frames.infos[i - 1].timestamp);
        missing += f.seq - frames.infos[i - 1].seq - 1;
      }
    }
    EXPECT_LE(missing, static_cast<uint32_t>(dropped)) << "the camera's sequence has gaps";
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SonyThroughUsbfs,
                         ::testing::Values(0x4000, 0x4001, 0x111A, 0x111B, 0x11C0, 0x11C1, 0x12CB, 0x12CC, 0x1134,
                                           0x1135, 0x1122, 0x1123),
                         [](const ::testing::TestParamInfo<uint16_t>& i) {
                           char b[8];
                           std::snprintf(b, sizeof b, "0x%04X", i.param);
                           return std::string(b);
                         });

}  // namespace
