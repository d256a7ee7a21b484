// Jv25, the direct twin of Jv25V2: golden open, speed, region, resolution and
// stop sequences with the worked numbers, the region's blanking in the
// exposure, and the EEPROM requests of its own.
#include "models/c2630/jv25.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv25 : public testing::CmosRig<CJv25> {
 protected:
  Jv25() : CmosRig(0x1187, "Jv25") {}
  static Seq Table() {
    return {W(13, 1), P(30), W(13, 0),    P(30), W(16, 0x51), W(17, 0x1001),
            W(18, 3), P(30), W(16, 0x53), P(10), W(73, 0)};
  }
  static Seq Clock(unsigned c11, unsigned c12) { return {W(16, 0x51), W(17, c11), W(18, c12), P(30), W(16, 0x53)}; }
  static Seq Shutter(unsigned n) { return {W(8, 0), W(9, n)}; }
};

TEST_F(Jv25, OpenWritesTableFullTimingClockAndExposure) {
  Open();
  helper.exposure = 70000;
  struct Case {
    uint8_t res;
    uint8_t mode;
    uint16_t speed;
    Seq timing, clock;
    unsigned rows;
  };
  // Full resolution: L = 2592 + 2 x 450 = 3492; 12 MHz gives 241, 48 MHz 962.
  // Index 1 binned: L = 1280 + 2 x 960 = 3200 at 14 MHz: 306.
  const Case cases[] = {
      {0, 1, 0, {W(1, 54), W(2, 16), W(3, 1943), W(4, 2591), W(34, 0), W(35, 0), W(5, 450)}, Clock(0x1801, 23), 241},
      {0, 1, 6, {W(1, 54), W(2, 16), W(3, 1943), W(4, 2591), W(34, 0), W(35, 0), W(5, 450)}, Clock(0x1001, 3), 962},
      {1, 0, 0, {W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 17), W(35, 17), W(5, 960)}, Clock(0x1C01, 23), 306},
      {2, 1, 3, {W(1, 66), W(2, 32), W(3, 1919), W(4, 2559), W(34, 3), W(35, 3), W(5, 600)}, Clock(0x1601, 5), 1674},
  };
  for (const Case& c : cases) {
    helper.speed = c.speed;
    helper.mode = c.mode;
    Mark();
    ASSERT_EQ(dev->OpenCamera(c.res), S_OK);
    EXPECT_EQ(Since(), Cat({Table(), c.timing, c.clock, Shutter(c.rows)})) << int(c.res) << "/" << c.speed;
  }
}

// A region at full resolution runs with blanking 468: the exposure counts
// with what was written, not the resolution's 450.
TEST_F(Jv25, RegionExposureUsesTheBlankingItWrote) {
  Open();
  helper.exposure = 70000;
  helper.speed = 0;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  const RoiRect a = dev->AlignRoi(RoiRect{101, 7, 1101, 507});
  EXPECT_EQ(a.left, 100);
  EXPECT_EQ(a.right, 1102);
  Mark();
  ASSERT_EQ(dev->WriteSensorRoi(RoiRect{100, 8, 1100, 508}), S_OK);
  // L = 1000 + 2 x 468 = 1936: (70000 x 12 + 968) / 1936.
  EXPECT_EQ(Since(), Cat({{W(1, 62), W(2, 116), W(3, 499), W(4, 999), W(34, 0), W(35, 0), W(5, 468)}, Shutter(434)}));
  EXPECT_EQ(dev->HorizontalBlank(), 468u);
}

TEST_F(Jv25, SpeedModeStillAndStop) {
  Open();
  helper.exposure = 70000;
  helper.mode = 1;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetSpeed(2, false);                                     // at once, not deferred
  EXPECT_EQ(Since(), Cat({Clock(0x1401, 11), Shutter(556)}));  // (1280 + 1240) at 20 MHz
  Mark();
  dev->SetMode(0);
  EXPECT_EQ(Since(), Cat({{W(34, 17), W(35, 17), W(5, 960)}, Shutter(438)}));
  Mark();
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(), Cat({{P(10), W(1, 54), W(2, 16), W(3, 1943), W(4, 2591), W(34, 0), W(35, 0), W(5, 450)},
                          Clock(0x1801, 23),
                          Shutter(241),
                          {W(11, 1)}}));
  EXPECT_EQ(helper.speed, 2) << "the stored level stays";
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(13, 1), P(10), W(13, 0)}));
  EXPECT_EQ(dev->GetMaxFrameRate(0), 7u);
  EXPECT_EQ(dev->GetMaxFrameRate(1), 28u);
  EXPECT_EQ(dev->GetMaxFrameRate(2), 90u);
}

TEST_F(Jv25, EepromAnswersRequests33And32) {
  Open();
  uint8_t b[4] = {1, 2, 3, 4};
  Mark();
  dev->WriteEeprom(0x10, b, 4);
  dev->ReadEeprom(0x10, b, 4);
  const Seq got = Since();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].rfind("req 33 out", 0), 0u) << got[0];
  EXPECT_EQ(got[1].rfind("req 32 in", 0), 0u) << got[1];
}

}  // namespace
}  // namespace brivo
