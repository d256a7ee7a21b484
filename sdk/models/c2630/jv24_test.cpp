// Jv24, the direct twin of Jv24V2: golden open, speed, region, resolution and
// stop sequences with the worked numbers, and the 16-bit shutter that never wraps.
#include "models/c2630/jv24.h"

#include <gtest/gtest.h>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv24 : public testing::CmosRig<CJv24> {
 protected:
  Jv24() : CmosRig(0x1186, "Jv24") {}
  static Seq Table() {
    return {W(10, 0x8000), W(13, 1), P(10),         W(13, 0),    P(10),   W(1, 0x15),
            W(2, 0x21),    W(32, 0), W(30, 0x8040), W(78, 0x30), W(73, 0)};
  }
  static Seq FullWindow() { return {W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 0), W(35, 0)}; }
};

TEST_F(Jv24, OpenAtEachSpeedWritesWindowJv24V2BlankingAndExposure) {
  Open();
  helper.exposure = 94000;
  struct Case {
    uint16_t speed;
    unsigned divider, h, v, rows;
  };
  // 94000 us at full resolution: line 3316 x 4 = 13264 gives 340; speed 3: 1214;
  // speed 5 takes the longer blanking 142 (Jv24V2 writes 100): line 2559, 1763.
  const Case cases[] = {{0, 0x8002, 899, 100, 340},
                        {1, 0x8001, 1299, 150, 607},
                        {3, 0x8000, 1299, 200, 1214},
                        {4, 0x8000, 899, 100, 1361},
                        {5, 0x8000, 142, 25, 1763}};
  for (const Case& c : cases) {
    helper.speed = c.speed;
    Mark();
    ASSERT_EQ(dev->OpenCamera(0), S_OK);
    EXPECT_EQ(Since(), Cat({Table(), FullWindow(), {W(10, c.divider), W(5, c.h), W(6, c.v), W(9, c.rows)}})) << c.speed;
  }
}

TEST_F(Jv24, SpeedChangeWaitsForTheNextRegionStep) {
  Open();
  helper.speed = 0;
  helper.exposure = 94000;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetSpeed(5, false);
  EXPECT_TRUE(Since().empty());
  dev->ApplyPendingRoi(nullptr, nullptr);
  // Binned line: max(142 + 695 + 1024, 1305) = 1861.
  EXPECT_EQ(Since(), Cat({{W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 17), W(35, 17)},
                          {W(10, 0x8000), W(5, 142), W(6, 25), W(9, 2425)}}));
}

TEST_F(Jv24, RegionAtTheThirdResolution) {
  Open();
  helper.speed = 3;
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  helper.resolution = 2;
  const RoiRect a = dev->AlignRoi(RoiRect{13, 5, 13, 77});
  EXPECT_EQ(a.left, 12);
  EXPECT_EQ(a.right, 18);
  Mark();
  ASSERT_EQ(dev->WriteSensorRoi(RoiRect{12, 6, 612, 406}), S_OK);
  const Seq got = Since();
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(Seq(got.begin(), got.begin() + 9), (Seq{W(1, 40), W(2, 72), W(3, 1199), W(4, 1799), W(34, 34), W(35, 34),
                                                    W(10, 0x8000), W(5, 549), W(6, 250)}));
  EXPECT_EQ(dev->WindowWidth(), 600);
}

// A narrow window at the fastest level makes a short line: 2 s would need
// 148377 rows. The line doubles through the blanking instead of wrapping.
TEST_F(Jv24, LongExposureOnANarrowWindowNeverWraps) {
  Open();
  helper.speed = 5;
  ASSERT_EQ(dev->OpenCamera(0), S_OK);
  dev->PutRoi(RoiRect{0, 0, 16, 64});
  dev->ApplyPendingRoi(nullptr, nullptr);
  Mark();
  ASSERT_EQ(dev->SetExpoTime(2000000), S_OK);
  const Seq got = Since();
  ASSERT_EQ(got.size(), 2u);
  // line max(142 + 369 + 16, 647) = 647, doubled twice to 2588: blanking 2203, 37094 rows.
  EXPECT_EQ(got, (Seq{W(5, 2203), W(9, 37094)}));
}

TEST_F(Jv24, StillSwitchStopAndFrameRates) {
  Open();
  helper.speed = 5;
  ASSERT_EQ(dev->OpenCamera(1), S_OK);
  Mark();
  dev->SetResolution(0, true);
  EXPECT_EQ(Since(), (Seq{P(10), W(1, 20), W(2, 32), W(3, 1535), W(4, 2047), W(34, 0), W(35, 0), W(10, 0x8002),
                          W(5, 899), W(6, 100), P(5), W(9, 340), W(11, 1), P(20)}));
  Mark();
  dev->SetResolution(1, false);
  EXPECT_EQ(Since(), (Seq{P(10), P(20)})) << "the window follows before the next frame";
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(13, 1)}));
  EXPECT_EQ(dev->GetMaxFrameRate(0), 11u);
  EXPECT_EQ(dev->GetMaxFrameRate(1), 30u);
  EXPECT_EQ(dev->GetMaxFrameRate(2), 43u);
}

}  // namespace
}  // namespace brivo
