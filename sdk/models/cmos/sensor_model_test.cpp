#include <gtest/gtest.h>

#include "testing/sensor_cmos.h"

namespace brivo::testing {
namespace {

// The device-side sensor: window over address mode, reset to power-on values.
TEST(CmosSensorModel, GeometryFromWindowAndAddressMode) {
  auto s = CmosSensorModel::ForProduct(0x6510);
  EXPECT_EQ(s.Width(), 2592u);
  EXPECT_EQ(s.Height(), 1944u);
  s.Write(CmosSensorModel::kWindowHeight, 1919);
  s.Write(CmosSensorModel::kWindowWidth, 2559);
  for (uint16_t mode : {uint16_t{0x01}, uint16_t{0x11}}) {  // skip 2, bin 2
    s.Write(CmosSensorModel::kRowAddressMode, mode);
    s.Write(CmosSensorModel::kColumnAddressMode, mode);
    EXPECT_EQ(s.Width(), 1280u);
    EXPECT_EQ(s.Height(), 960u);
  }
  s.Write(CmosSensorModel::kRowAddressMode, 0x33);
  s.Write(CmosSensorModel::kColumnAddressMode, 0x33);
  EXPECT_EQ(s.FrameBytes(), 640u * 480u);
  FrameGeometry g = s.Geometry();
  EXPECT_EQ(g.frameLength, 640u * 480u);
  EXPECT_TRUE(g.zeroLengthPacket) << "a frame of whole packets ends with a zero-length packet";
  s.Write(CmosSensorModel::kReset, 1);
  EXPECT_EQ(s.FrameBytes(), 0u);
  s.Write(CmosSensorModel::kReset, 0);
  EXPECT_EQ(s.Width(), 2592u) << "power-on window";

  auto t = CmosSensorModel::ForProduct(0x6310);
  t.Write(CmosSensorModel::kWindowHeight, 1529);
  t.Write(CmosSensorModel::kWindowWidth, 2039);
  t.Write(CmosSensorModel::kRowAddressMode, 0x22);
  t.Write(CmosSensorModel::kColumnAddressMode, 0x22);
  EXPECT_EQ(t.FrameBytes(), 680u * 510u);
  EXPECT_FALSE(t.Geometry().zeroLengthPacket) << "ends with a short packet";
}

TEST(CmosSensorModel, SyncFollowsTheEmulatorsSensorWrites) {
  CameraEmulator cam;
  auto s = CmosSensorModel::ForProduct(0x6310);
  EXPECT_TRUE(s.Sync(cam));
  EXPECT_FALSE(s.Sync(cam));
  cam.Sensor().Write(CmosSensorModel::kWindowWidth, 1023);
  cam.Sensor().Write(CmosSensorModel::kWindowHeight, 767);
  EXPECT_TRUE(s.Sync(cam));
  EXPECT_EQ(s.FrameBytes(), 1024u * 768u);
}

}  // namespace
}  // namespace brivo::testing
