// A test moves the stage or the focus through the emulator's interface and
// finds the move in the raw frames the shipped library delivers, through
// umockdev and the real libusb. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/image_events.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

using namespace std::chrono_literals;

class SceneThroughUsbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
    cam = MakeEmulatedCamera(*FindEmulatedProduct(0x6310), &device);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
    PylvexDeviceV2 arr[PYLVEX_MAX] = {};
    ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
    h = Pylvex_Open(arr[0].id);
    ASSERT_NE(h, nullptr);
    // Raw samples of the 680 x 510 resolution (binned by 3), fixed exposure.
    ASSERT_GE(Pylvex_put_eSize(h, 2), 0);
    ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
    ASSERT_GE(Pylvex_put_ExpoTime(h, 8000), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_RAW_OUTPUT, 1), 0);
    ASSERT_GE(Pylvex_StartPullModeWithCallback(h, &Images::On, &images), 0);
  }
  void TearDown() override {
    if (h) Pylvex_Close(h);
    bus.reset();
  }
  // A frame made after the settings changed: frames of the old ones are pulled first.
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> raw(kW * kH);
    PylvexFrameInfoV2 info{};
    for (int i = 0; i < 4; ++i) {
      const unsigned n = images.Count() + 1;
      EXPECT_TRUE(images.WaitFor(n));
      EXPECT_GE(Pylvex_PullImageWithRowPitchV2(h, raw.data(), 8, -1, &info), 0);
    }
    EXPECT_EQ(info.width, kW);
    return raw;
  }
  static constexpr uint32_t kW = 680, kH = 510;

  std::shared_ptr<FamilyDevice> device;
  std::shared_ptr<CameraEmulator> cam;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
  Images images;
};

// Mean absolute difference of b against a moved left by dx samples, over the
// upper rows (the moving disc runs in the lower part of the chart).
double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t dx) {
  double sum = 0;
  long n = 0;
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x + dx < 680; ++x, ++n)
      sum += std::abs(static_cast<int>(b[y * 680 + x]) - static_cast<int>(a[y * 680 + x + dx]));
  return sum / static_cast<double>(n);
}

TEST_F(SceneThroughUsbfs, AStageMoveShiftsTheImageByTheKnownAmount) {
  StageSettings s;
  s.fieldFraction = 0.5;  // the field sees half the chart's width
  device->Sensor().SetStage(s);
  const std::vector<uint8_t> before = Frame();
  // 40 samples of 3 array pixels each, in scene pixels.
  const SensorReadout r = device->Readout();
  const double scale = device->Sensor().ViewAt(0, r).scale;
  s.x = 40 * 3 * scale;
  device->Sensor().SetStage(s);
  const std::vector<uint8_t> after = Frame();
  EXPECT_LT(Difference(before, after, 40), 2.0) << "the field moved 40 samples right";
  EXPECT_GT(Difference(before, after, 0), 5.0);
}

TEST_F(SceneThroughUsbfs, DefocusSoftensTheImage) {
  auto edges = [](const std::vector<uint8_t>& v) {
    double e = 0;
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 2; x < 680; ++x) e += std::abs(v[y * 680 + x] - v[y * 680 + x - 2]);  // same colour
    return e;
  };
  const double sharp = edges(Frame());
  FocusSettings f;
  f.position = 3;
  device->Sensor().SetFocus(f);
  EXPECT_LT(edges(Frame()), sharp * 0.7);
}

}  // namespace
}  // namespace brivo::testing
