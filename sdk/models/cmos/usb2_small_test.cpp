// The small USB2 models as the camera receives their programming: start,
// speed, exposure, gain, still switch, cropped window and stop.
#include "models/cmos/usb2_small.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv26 : public testing::CmosRig<CJv26> {
 protected:
  Jv26() : CmosRig(0x6035, "Jv26") {}
  void SetUp() override {
    CmosRig::SetUp();
    cam->Sensor().Set(0, 0x8243);
  }
};

TEST_F(Jv26, StartChecksTheChipThenResetsReadModeClockAndExposure) {
  Open();
  helper.exposure = 40000;
  struct Case {
    uint8_t index;
    uint16_t level;
    Seq tail;
  };
  const Case cases[] = {
      {0, 2, {W(32, 0x1000), W(32, 0x1000), W(10, 0), W(9, 543)}},
      {0, 0, {W(32, 0x1000), W(32, 0x1000), W(10, 2), W(9, 271)}},
      // The reduced read-out: (24 x 40000 + 846) / 1692 = 567.
      {1, 1, {W(32, 0x1018), W(32, 0x1018), W(10, 1), W(9, 567)}},
  };
  for (const Case& c : cases) {
    helper.speed = c.level;
    helper.resolution = c.index;
    Mark();
    ASSERT_EQ(dev->OpenCamera(c.index), S_OK);
    EXPECT_EQ(Since(),
              Cat({{"req 10 in 0/0", W(13, 1), P(100), W(13, 0), P(100), W(7, 0x3002)}, c.tail, {"req 1 out 3/15"}}))
        << int(c.index) << "/" << c.level;
  }
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(13, 1)}));
}

TEST_F(Jv26, AnotherChipIdFailsTheStartBeforeAnyWrite) {
  cam->Sensor().Set(0, 0x1234);
  Open();
  EXPECT_EQ(dev->OpenCamera(0), E_GEN_FAILURE);
  EXPECT_EQ(Since(), (Seq{"req 10 in 0/0"}));
}

TEST_F(Jv26, GainGoesToTheFourChannelsWithTheirMultiples) {
  Open();
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  EXPECT_EQ(Since(), (Seq{W(43, 40), W(44, 58), W(45, 52), W(46, 40)}));
  Mark();
  ASSERT_EQ(dev->SetExpoAGain(300), S_OK);
  EXPECT_EQ(Since(), (Seq{W(43, 120), W(44, 215), W(45, 206), W(46, 120)}));
}

class Jv27 : public testing::CmosRig<CJv27> {
 protected:
  Jv27() : CmosRig(0x6130, "Jv27") {}
  void SetUp() override {
    CmosRig::SetUp();
    cam->SetSensorRequests(18, 19);
  }
};

TEST_F(Jv27, StartPlaysThePagedTableTheIndexAndTheClockRequest) {
  Open();
  helper.exposure = 44000;
  const Seq table = {W(240, 0),      W(13, 9),     P(50),    W(13, 0x29), P(50),         W(13, 8),
                     P(100),         W(48, 0x400), W(95, 0), W(240, 1),   W(6, 0x10),    W(58, 0x600),
                     W(155, 0x1602), W(76, 1),     W(77, 1), W(240, 0),   W(200, 0x9F0B)};
  struct Case {
    uint8_t index;
    uint16_t level;
    Seq tail;
  };
  const Case cases[] = {
      {0, 1, {W(32, 0), W(5, 388), "req 10 out 0/3", W(240, 0), W(9, 630)}},
      {1, 1, {W(32, 0x0C), W(5, 1028), "req 10 out 0/3", W(240, 0), W(9, 630)}},
      {2, 0, {W(32, 0x30), W(5, 1348), "req 10 out 0/2", W(240, 0), W(9, 315)}},
  };
  for (const Case& c : cases) {
    helper.speed = c.level;
    helper.resolution = c.index;
    Mark();
    ASSERT_EQ(dev->OpenCamera(c.index), S_OK);
    EXPECT_EQ(Since(), Cat({table, {W(240, 0), W(1, 8), W(3, 1024), W(4, 1280)}, c.tail, {P(400), "req 1 out 3/15"}}))
        << int(c.index);
  }
  Mark();
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  EXPECT_EQ(Since(), (Seq{W(240, 0), W(43, 44), W(44, 61), W(45, 60), W(46, 44)}));
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(240, 0), W(13, 1)}));
}

class Jv28 : public testing::CmosRig<CJv28> {
 protected:
  Jv28() : CmosRig(0x6201, "Jv28") {}
  static Seq Window(bool binned) {
    return {W(1, 188), W(2, 256), W(3, 1199), W(4, 1599), W(34, binned ? 17 : 0), W(35, binned ? 17 : 0)};
  }
};

TEST_F(Jv28, StartWindowTimingExposureAndTheStillSwitch) {
  Open();
  helper.exposure = 1280;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  EXPECT_EQ(Since(), Cat({{W(10, 0x8000), W(13, 1), P(30), W(13, 0), P(30), W(1, 21), W(2, 33), W(32, 0), W(30, 0x8040),
                           W(78, 0x30), W(73, 0)},
                          Window(true),
                          {W(5, 349), W(6, 150), W(10, 0x8000), W(9, 33)}}));
  // The still at index 0 runs at level-0 timing; the preview returns to level 5.
  Mark();
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(),
            Cat({{P(10), W(5, 899), W(6, 100), W(10, 0x8002), P(5), W(9, 5)}, Window(false), {W(11, 1), P(5)}}));
  Mark();
  dev->SetResolution(1, false);
  EXPECT_EQ(Since(), Cat({{P(10), W(5, 349), W(6, 150), W(10, 0x8000), W(9, 33)}, Window(true), {W(11, 1), P(5)}}));
  Mark();
  dev->SetResolution(1, false);
  EXPECT_TRUE(Since().empty()) << "the current index changes nothing";
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  ASSERT_EQ(dev->SetExpoAGain(1000), S_OK);  // beyond the ranges: the code of unity
  EXPECT_EQ(Since(),
            (Seq{W(43, 271), W(44, 271), W(45, 271), W(46, 271), W(43, 271), W(44, 271), W(45, 271), W(46, 271)}));
}

TEST_F(Jv28, CroppedWindowAtItsClampedOffset) {
  Open();
  dev->SetCropWindow(true, 5000, -3);
  int32_t on = 0, x = -1, y = -1;
  dev->CropWindow(&on, &x, &y);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 0);
  dev->SetCropWindow(true, 40, 30);
  helper.exposure = 1280;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  const Seq all = Since();
  const Seq tail(all.end() - 14, all.end());
  EXPECT_EQ(tail, (Seq{W(1, 188), W(2, 256), W(3, 1199), W(4, 1599), W(34, 0), W(35, 0), W(1, 218), W(2, 296),
                       W(3, 599), W(4, 799), W(5, 349), W(6, 150), W(10, 0x8000), W(9, 40)}));
}

// Line counts beyond the 16-bit shutter clamp to its maximum instead of wrapping.
TEST(SmallUsb2Lines, ClampToTheShutterRegister) {
  EXPECT_EQ(ExposureLines16(40000, 24, 1768), 543);
  EXPECT_EQ(ExposureLines16(2000000, 48, 1518), 63241);
  EXPECT_EQ(ExposureLines16(2000000, 48, 1000), 0xFFFF);
  EXPECT_EQ(ExposureLines16(UINT32_MAX, 48, 1), 0xFFFF) << "a quotient beyond 32 bits";
  EXPECT_EQ(ExposureLines16(1000, 48, 0), 0);
}

}  // namespace
}  // namespace brivo
