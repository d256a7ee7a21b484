// A catalogue camera end to end: the emulated Jv29 behind usbfs (umockdev),
// the shipped library with the real libusb, used through its exports as an
// application uses it. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "brivo/pylvex.h"
#include "kernels/demosaic.h"
#include "testing/camera_emulator.h"
#include "testing/image_events.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"
#include "testing/umockdev_bus.h"

namespace {

using brivo::testing::CameraEmulator;
using brivo::testing::Images;
using brivo::testing::CmosSensorModel;
using brivo::testing::LiveCmosSensor;
using brivo::testing::UmockdevBus;

class Jv29ThroughUsbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    brivo::testing::UsbIdentity id;
    id.productId = 0x6310;
    cam = std::make_shared<CameraEmulator>(id, brivo::testing::SensorFamily::kCmos);
    sensor = std::make_shared<LiveCmosSensor>(CmosSensorModel::ForProduct(0x6310), id.maxPacket);
    cam->SetSensorObserver(sensor);
    bus = std::make_unique<UmockdevBus>();
    ASSERT_TRUE(bus->Add(cam));
  }
  void TearDown() override {
    if (h) Pylvex_Close(h);
    bus.reset();  // the testbed goes even after a failure
  }

  // Processing that leaves the demosaic alone: no white balance, colour
  // matrix, linear table or tone curve; rows top to bottom.
  void PlainProcessing() {
    ASSERT_GE(Pylvex_put_AutoExpoEnable(h, 0), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, 1), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_COLOR_MATRIX, 0), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_INIT_WB_GAIN, 0), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_LINEAR_TABLE, 0), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_TONE_CURVE, 0), 0);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_DEMOSAIC, 0), 0);
  }

  // The frame of the emulator's pattern whose bilinear demosaic (GBRG) the
  // image is; -1 when none of the frames sent so far is.
  int64_t MatchingFrame(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t rows, uint32_t first) const {
    uint8_t site[16];
    brivo::BuildBayerSiteTable(false, site);
    std::vector<uint8_t> expected(rgb.size());
    // The image is a frame sent since the start; a pull without real-time
    // mode gives the oldest waiting one, so look from the start's first frame.
    const uint32_t sent = cam->FrameCounter();
    for (uint32_t f = first; f <= sent; ++f) {
      const std::vector<uint8_t> raw = CameraEmulator::ExpectedFrame(f, w * rows);
      brivo::DemosaicBilinearByte(0, site, static_cast<int>(w), static_cast<int>(rows), raw.data(), expected.data(), 8,
                                  3, true);
      if (expected == rgb) return f;
    }
    return -1;
  }

  std::shared_ptr<CameraEmulator> cam;
  std::shared_ptr<LiveCmosSensor> sensor;
  std::unique_ptr<UmockdevBus> bus;
  HPylvex h = nullptr;
};

TEST_F(Jv29ThroughUsbfs, EnumeratesOpensAndPullsEveryResolution) {
  // An emulated usbfs node has no device memory to map (brivo-emucam preloads
  // the same answer); the library then uses its own transfer buffers.
  Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
  EXPECT_STREQ(arr[0].id, "hv-1-2-1351-25360");
  EXPECT_STREQ(arr[0].displayname, "Mdl08");
  h = Pylvex_Open(arr[0].id);
  ASSERT_NE(h, nullptr);
  PlainProcessing();
  struct Size {
    uint32_t w, h;
  };
  const Size sizes[] = {{2048, 1536}, {1024, 768}, {680, 510}};
  for (unsigned res = 0; res < 3; ++res) {
    SCOPED_TRACE(res);
    const auto [w, ht] = sizes[res];
    ASSERT_EQ(Pylvex_put_eSize(h, res), S_OK);
    Images events;
    const uint32_t first = cam->FrameCounter();
    ASSERT_EQ(Pylvex_StartPullModeWithCallback(h, &Images::On, &events), S_OK);
    ASSERT_TRUE(events.WaitFor(3, std::chrono::seconds(120))) << "frames arrive";
    EXPECT_EQ(sensor->Width(), w);
    EXPECT_EQ(sensor->Height(), ht);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3);
    PylvexFrameInfoV2 info{};
    ASSERT_EQ(Pylvex_PullImageWithRowPitchV2(h, rgb.data(), 24, -1, &info), S_OK);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, ht);
    EXPECT_GE(MatchingFrame(rgb, w, ht, first), 0) << "the pattern of a frame sent, demosaiced";
    ASSERT_EQ(Pylvex_Stop(h), S_OK);
  }
  // The last stream counted at least the frames waited for, and a pull
  // stream without real-time mode drops none.
  unsigned frames = 0, ms = 0, total = 0;
  EXPECT_EQ(Pylvex_get_FrameRate(h, &frames, &ms, &total), S_OK);
  EXPECT_GE(total, 3u);
  EXPECT_GE(frames, 1u);
  int dropped = -1;
  EXPECT_EQ(Pylvex_get_Option(h, PYLVEX_OPTION_DROPPED_FRAMES, &dropped), S_OK);
  EXPECT_EQ(dropped, 0);
}

}  // namespace
