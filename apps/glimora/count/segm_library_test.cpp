#include "count/segm_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <numbers>

#include "count/test_support.h"
#include "shell/libraries.h"

namespace count {
namespace {

using count_testing::Scene;

constexpr double kPi = std::numbers::pi;

struct Known {
  const char* what;
  double x, y, area, perimeter;  // pixels
};

const SegmResult* Near(const std::vector<SegmResult>& rs, double x, double y) {
  const SegmResult* best = nullptr;
  double d = 1e9;
  for (const SegmResult& r : rs) {
    const double e = std::hypot(static_cast<double>(r.x) - x, static_cast<double>(r.y) - y);
    if (e < d) d = e, best = &r;
  }
  return d < 3 ? best : nullptr;
}

class AutomaticCount : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ShippedMakerLibraries().IpexInit(); }
  Scene scene;
  void SetUp() override { scene.Standard(); }
  static IpexSegmParams Params(int withHoles, int approximation = 0) {
    OutlineSettings o;
    o.withHoles = withHoles;
    o.approximation = approximation;
    return MakeSegmParams(o, CountSettings{}, 0);
  }
};

TEST_F(AutomaticCount, DarkObjectsGiveTheirCountAreasAndPerimetersInCalibratedUnits) {
  CountRun run = CountImage(scene.dib.get(), kOtsuDark, Params(0, 1));
  ASSERT_TRUE(run.handle);
  ASSERT_TRUE(run.image);
  EXPECT_EQ(run.image.width(), scene.width);
  // The pair touches: one object without the watershed.
  ASSERT_EQ(run.records.size(), 5u);
  const Known known[] = {
      {"disc", 60, 60, kPi * 400, 2 * kPi * 20},
      {"disc with its hole filled", 160, 60, kPi * 625, 2 * kPi * 25},
      {"ellipse", 80, 170, kPi * 450, kPi * (3 * 45 - std::sqrt(105.0 * 75))},
  };
  // 2,000,000 pixels a metre in micrometres: half a micrometre a pixel.
  ResultTable table(run.records, 1, 2e6);
  const double f = UnitScale{2e6, 1e6}.Factor();
  for (const Known& k : known) {
    const SegmResult* r = Near(run.records, k.x, k.y);
    ASSERT_TRUE(r) << k.what;
    EXPECT_NEAR(r->area * f * f, k.area * f * f, 0.01 * k.area * f * f) << k.what;
    // An outline through the boundary pixels' centres runs about 5 % longer than the true curve.
    EXPECT_NEAR(r->perimeter * f, k.perimeter * f, 0.06 * k.perimeter * f) << k.what;
    if (std::string(k.what) == "disc") {
      EXPECT_NEAR(static_cast<double>(r->axis1) * f, 20 * f, 0.2) << k.what;
    }
  }
  // The object cut by the border: the part inside the image, a half disc.
  const SegmResult* edge = nullptr;
  for (const SegmResult& r : run.records)
    if (r.y < 12) edge = &r;
  ASSERT_TRUE(edge);
  EXPECT_NEAR(edge->area, kPi * 400 / 2, 0.04 * kPi * 200);
  // The table shows them in the unit: the disc's area in square micrometres.
  const SegmResult* disc = Near(run.records, 60, 60);
  ASSERT_TRUE(disc);
  const int number = disc->number;
  const WString area = Format(u"%.0f", disc->area * f * f);
  bool found = false;
  for (const auto& row : table.DataRows(1e6, 0))
    if (row.data == number) found = row.cells[3] == area;
  EXPECT_TRUE(found);
}

TEST_F(AutomaticCount, HolesAndTheWatershedChangeWhatIsCounted) {
  CountRun holes = CountImage(scene.dib.get(), kOtsuDark, Params(1));
  ASSERT_TRUE(holes.handle);
  const SegmResult* ring = Near(holes.records, 160, 60);
  ASSERT_TRUE(ring);
  EXPECT_NEAR(ring->area, kPi * (625 - 100), 0.03 * kPi * 525);
  EXPECT_NEAR(ring->perimeter, 2 * kPi * 35, 0.08 * 2 * kPi * 35);  // the hole's outline counts too

  CountRun split = CountImage(scene.dib.get(), kWatershed, Params(0));
  ASSERT_TRUE(split.handle);
  EXPECT_EQ(split.records.size(), 6u);  // the touching pair split at its neck
  EXPECT_TRUE(Near(split.records, 200, 170) || Near(split.records, 199, 170));

  // A filter on the area keeps the large ones; a recount on the same handle uses the new block.
  IpexSegmParams big = Params(0);
  big.areaMin = 1500;
  ASSERT_TRUE(Recount(split, big));
  for (const SegmResult& r : split.records) EXPECT_GE(r.area, 1500);
  EXPECT_EQ(split.records.size(), 1u);  // only the holed disc, filled
}

TEST(AutomaticCountInput, ARefusedImageGivesNoCount) {
  ShippedMakerLibraries().IpexInit();
  PackedDib grey = PackedDib::Create(8, 8, 8);
  CountRun run = CountImage(grey.get(), kOtsuDark, IpexSegmParams{});
  EXPECT_FALSE(run.handle);
  EXPECT_EQ(PackedPixel(nullptr, 0, 0, 0), 0xFF000000u);
}

}  // namespace
}  // namespace count
