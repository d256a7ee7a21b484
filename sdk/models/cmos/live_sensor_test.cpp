// The streaming emulated sensor: it finds the host's session key in the
// sensor writes and streams frames of the window they program.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brivo::testing
