// The emulated sensors respond to exposure and gain as the library programs
// them, so that auto exposure settles on a scene: one model of the generic
// CMOS, Sony and CCD families through the shipped library, umockdev and the
// real libusb. Runs under umockdev-wrapper.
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
#include "testing/scene.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

using namespace std::chrono_literals;

struct Images {
  std::mutex lock;  // guards count
  std::condition_variable changed;
  int count = 0;
  static void On(uint32_t e, void* ctx) {
    if (e != PYLVEX_EVENT_IMAGE) return;
    auto* s = static_cast<Images*>(ctx);
    std::lock_guard<std::mutex> l(s->lock);
    ++s->count;
    s->changed.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> l(lock);
    return count;
  }
  // A loaded machine is slow; the bound only ends a failing test.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 120s, [&] { return count >= n; });
  }
};

// A scene of one grey level (sRGB value).
Scene Uniform(uint8_t level) { return Scene::FromSrgb(64, 48, std::vector<uint8_t>(64 * 48 * 3, level)); }

class ExposureThroughUsbfs : public ::testing::TestWithParam<uint16_t> {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
    cam = MakeEmulatedCamera(*FindEmulatedProduct(GetParam()), &device);
    ASSERT_NE(device, nullptr);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
    PylvexDeviceV2 arr[PYLVEX_MAX] = {};
    ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
    h = Pylvex_Open(arr[0].id);
    ASSERT_NE(h, nullptr);
    // The smallest resolution keeps frames cheap.
    ASSERT_GE(Pylvex_put_eSize(h, static_cast<unsigned>(Pylvex_get_ResolutionNumber(h) - 1)), 0);
  }
  void TearDown() override {
    if (h) {
      Pylvex_Stop(h);
      Pylvex_Close(h);
    }
    bus.reset();
  }

  // Runs auto exposure until exposure time and gain stay the same over ten
  // frames; false when they never do.
  bool Settle(uint32_t* time, uint16_t* gain) {
    Images images;
    if (Pylvex_StartPullModeWithCallback(h, &Images::On, &images) < 0) return false;
    int w = 0, ht = 0;
    Pylvex_get_Size(h, &w, &ht);
    std::vector<uint8_t> image(static_cast<size_t>(w) * ht * 3 + 4 * static_cast<size_t>(ht));
    uint32_t lastTime = 0;
    uint16_t lastGain = 0;
    int same = 0;
    for (int n = 1; n < 400 && same < 10; ++n) {
      if (!images.WaitFor(n)) break;
      PylvexFrameInfoV2 info{};
      Pylvex_PullImageWithRowPitchV2(h, image.data(), 24, 0, &info);  // the stream holds until pulled
      Pylvex_get_ExpoTime(h, time);
      Pylvex_get_ExpoAGain(h, gain);
      same = *time == lastTime && *gain == lastGain ? same + 1 : 0;
      lastTime = *time;
      lastGain = *gain;
    }
    Pylvex_Stop(h);
    return same >= 10;
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<FamilyDevice> device;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
};

TEST_P(ExposureThroughUsbfs, AutoExposureSettlesOnADarkAndABrightSceneAndRecoversFromSaturation) {
  unsigned short minGain = 0, maxGain = 0, defGain = 0;
  ASSERT_EQ(Pylvex_get_ExpoAGainRange(h, &minGain, &maxGain, &defGain), S_OK);
  ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 1), 0);
  struct Step {
    uint8_t level;
    uint32_t time;
    uint16_t gain;
  } steps[] = {{255, 0, 0}, {60, 0, 0}, {200, 0, 0}};
  for (Step& s : steps) {
    SCOPED_TRACE(s.level);
    device->Sensor().SetScene(Uniform(s.level));
    ASSERT_TRUE(Settle(&s.time, &s.gain)) << "auto exposure never settled";
    std::printf("scene %u: %u us, gain %u\n", s.level, s.time, s.gain);
  }
  // A saturated white scene takes the gain to unity and the time down to
  // about the auto-exposure floor (10 ms); a darker scene settles on a longer
  // exposure than a brighter one, below the ceiling (350 ms at the highest gain).
  EXPECT_EQ(steps[0].gain, minGain) << "a white scene left the gain up";
  EXPECT_LE(steps[0].time, 20000u) << "a white scene left the exposure up";
  const double dark = double(steps[1].time) * steps[1].gain, bright = double(steps[2].time) * steps[2].gain;
  EXPECT_GT(dark, bright * 2) << "the darker scene should take a longer exposure";
  EXPECT_LT(dark, 350000.0 * maxGain);
}

INSTANTIATE_TEST_SUITE_P(Families, ExposureThroughUsbfs, ::testing::Values(0x6310, 0x12CB, 0x814D),
                         [](const ::testing::TestParamInfo<uint16_t>& i) {
                           char b[8];
                           std::snprintf(b, sizeof b, "0x%04X", i.param);
                           return std::string(b);
                         });

}  // namespace
}  // namespace brivo::testing
