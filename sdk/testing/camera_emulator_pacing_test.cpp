// Pacing of the frame stream: a frame takes its readout time or its bytes'
// time on the link, whichever is longer, and its bytes are ready in step.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/held_frames.h"

namespace brivo::testing {
namespace {

class TimedFrames final : public SensorObserver {
 public:
  explicit TimedFrames(double micros) : micros_(micros) {}
  void OnSensorWrite(uint16_t, uint16_t) override {}
  FrameGeometry FrameStart(const FrameGeometry& g) override { return g; }
  const std::vector<uint8_t>* FrameContent(uint32_t frame) override {
    bytes_.assign(4096, static_cast<uint8_t>(frame + 1));
    return &bytes_;
  }
  double FrameMicros() override { return micros_; }

 private:
  double micros_;
  std::vector<uint8_t> bytes_;
};

TEST(EmulatorPacing, FramesComeAtTheSlowerOfReadoutAndLink) {
  struct Case {
    double readoutMicros, linkBytesPerSecond, expectPeriod;
  } cases[] = {
      {10000, 40e6, 10000},  // the sensor's timing rules
      {0, 4096e2, 10000},    // 4096 bytes at 409.6 kB/s: the link rules
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readoutMicros);
    int64_t now = 1000000;
    CameraEmulator cam;
    cam.SetFrameGeometry({4096, 4096, false});
    cam.SetSensorObserver(std::make_shared<TimedFrames>(c.readoutMicros));
    cam.SetPacing(true, c.linkBytesPerSecond, [&] { return now; });
    std::vector<uint8_t> buf(4096);
    // Half a frame's transfer is due half way through the frame.
    EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 2048).kind, BulkAnswer::kNoData);
    now += static_cast<int64_t>(c.expectPeriod / 2);
    BulkAnswer a = cam.BulkIn(0x82, buf.data(), 2048);
    EXPECT_EQ(a.kind, BulkAnswer::kData);
    EXPECT_EQ(buf[0], 1) << "the observer's bytes";
    EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 2048).kind, BulkAnswer::kNoData);
    now += static_cast<int64_t>(c.expectPeriod / 2);
    EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 2048).length, 2048u);
    // The next frame starts a period after the first.
    EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 4096).kind, BulkAnswer::kNoData);
    now += static_cast<int64_t>(c.expectPeriod);
    a = cam.BulkIn(0x82, buf.data(), 4096);
    EXPECT_EQ(a.length, 4096u);
    EXPECT_EQ(buf[0], 2);
  }
}

TEST(EmulatorPacing, OffByDefault) {
  CameraEmulator cam;
  cam.SetFrameGeometry({4096, 4096, false});
  cam.SetSensorObserver(std::make_shared<TimedFrames>(1e9));
  std::vector<uint8_t> buf(4096);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 4096).length, 4096u);
}

// With the content thread a frame being made holds neither the control
// requests nor the bulk reads: they answer at once, the reads with no data
// until the frame is there. On a loaded machine a control request waiting
// for a frame of many megapixels overran its time-out.
TEST(EmulatorContentThread, ControlRequestsAreAnsweredWhileAFrameIsMade) {
  CameraEmulator cam;
  cam.SetFrameGeometry({4096, 4096, false});
  auto sensor = std::make_shared<HeldFrames>();
  cam.SetSensorObserver(sensor);
  cam.SetContentThread(true);
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 4096).kind, BulkAnswer::kNoData);
  ASSERT_TRUE(sensor->WaitMaking());
  uint8_t status = 0;
  EXPECT_EQ(cam.Control(0xC0, 16, 0, 0, &status, 1), 1) << "a control request waited for the frame";
  EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 4096).kind, BulkAnswer::kNoData);
  sensor->Release();
  BulkAnswer a{BulkAnswer::kNoData, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (a.kind == BulkAnswer::kNoData && std::chrono::steady_clock::now() < until) {
    a = cam.BulkIn(0x82, buf.data(), 4096);
    if (a.kind == BulkAnswer::kNoData) std::this_thread::yield();
  }
  EXPECT_EQ(a.kind, BulkAnswer::kData);
  EXPECT_EQ(a.length, 4096u);
  EXPECT_EQ(buf[0], 1) << "frame 0's bytes";
  EXPECT_EQ(buf[4095], 1);
  // The next frame is made in turn.
  EXPECT_EQ(cam.BulkIn(0x82, buf.data(), 4096).kind, BulkAnswer::kNoData);
  ASSERT_TRUE(sensor->WaitMaking());
  sensor->Release();
}

}  // namespace
}  // namespace brivo::testing
