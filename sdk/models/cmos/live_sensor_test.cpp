// The streaming emulated sensor: it finds the host's session key in the
// sensor writes and streams frames of the window they program.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "testing/sensor_cmos_live.h"

namespace brivo::testing {
namespace {

struct Write {
  uint16_t reg, value;
};

// The power-up writes and the 1024 x 768 window of the 3-megapixel sensor.
constexpr Write kStart[] = {{10, 0x8000}, {13, 1},      {13, 0},  {1, 0x15}, {2, 0x21}, {32, 0},   {30, 0x8040},
                            {78, 0x30},   {73, 0},      {1, 20},  {2, 32},   {3, 1535}, {4, 2047}, {34, 17},
                            {35, 17},     {10, 0x8000}, {5, 349}, {6, 150},  {9, 2182}};

void Send(LiveCmosSensor& s, uint16_t key, const Write* w, size_t n) {
  for (size_t i = 0; i < n; ++i) s.OnSensorWrite(w[i].reg ^ key, w[i].value ^ key);
}

TEST(LiveCmosSensor, FindsTheSessionKeyAndFollowsTheWindow) {
  LiveCmosSensor s(CmosSensorModel::ForProduct(0x6310), 512);
  EXPECT_EQ(s.FrameStart({}).frameLength, 0u) << "no frames before the key is known";
  for (uint16_t key : {uint16_t{0x4123}, uint16_t{0x0000}, uint16_t{0xFFFF}, uint16_t{0x00A5}}) {
    SCOPED_TRACE(key);
    // A new session: the first write decodes to no register of the map.
    Send(s, key, kStart, std::size(kStart));
    ASSERT_EQ(s.Key(), key);
    EXPECT_EQ(s.Width(), 1024u);
    EXPECT_EQ(s.Height(), 768u);
    const FrameGeometry g = s.FrameStart({});
    EXPECT_EQ(g.frameLength, 1024u * 768u);
    EXPECT_TRUE(g.zeroLengthPacket);
    const Write stop{13, 1};
    Send(s, key, &stop, 1);
    EXPECT_EQ(s.FrameStart({}).frameLength, 0u) << "held in reset";
  }
}

TEST(LiveCmosSensor, WritesWaitUntilOneKeyRemains) {
  LiveCmosSensor s(CmosSensorModel::ForProduct(0x6310), 512);
  Send(s, 0x1234, kStart + 9, 2);  // two window writes leave several keys
  EXPECT_FALSE(s.Key().has_value());
  Send(s, 0x1234, kStart + 11, 6);
  ASSERT_EQ(s.Key(), 0x1234);
  EXPECT_EQ(s.Width(), 1024u) << "the waiting writes were applied";
}

// A stop holds the sensor in reset with part of a frame still unsent; the
// next start programs another window. What follows must be a new frame of
// that window, never the old frame's rest: its last 1024 x 768 bytes end with
// a zero-length packet too, so the host would take them for a whole frame.
TEST(LiveCmosSensor, AResetEndsTheFrameBeingSent) {
  UsbIdentity id;
  CameraEmulator cam(id, SensorFamily::kCmos);
  auto s = std::make_shared<LiveCmosSensor>(CmosSensorModel::ForProduct(0x6310), id.maxPacket);
  cam.SetSensorObserver(s);
  Write full[std::size(kStart)];
  std::copy(std::begin(kStart), std::end(kStart), full);
  full[13] = {34, 0};
  full[14] = {35, 0};
  Send(*s, 0, full, std::size(full));
  constexpr uint32_t kTransfer = 128 * 1024;
  std::vector<uint8_t> buf(kTransfer);
  const uint32_t before = cam.FrameCounter();
  for (int i = 0; i < 18; ++i) ASSERT_EQ(cam.BulkIn(id.bulkInEndpoint, buf.data(), kTransfer).length, kTransfer);
  Send(*s, 0, kStart + 1, 1);  // the stop: reset held
  Send(*s, 0, kStart, std::size(kStart));

  // Two frames of the new window in a row, each whole and numbered after the cut one.
  for (uint32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> frame;
    for (;;) {
      const BulkAnswer a = cam.BulkIn(id.bulkInEndpoint, buf.data(), kTransfer);
      ASSERT_EQ(a.kind, BulkAnswer::kData);
      frame.insert(frame.end(), buf.begin(), buf.begin() + a.length);
      if (a.length < kTransfer) break;
    }
    EXPECT_EQ(frame, CameraEmulator::ExpectedFrame(before + n, 1024 * 768));
  }
}

}  // namespace
}  // namespace brivo::testing
