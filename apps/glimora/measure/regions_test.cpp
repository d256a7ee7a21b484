/*
 * Compares the row runs of a region with a per-pixel inside rule over a box larger than the shape,
 * then checks the grey-value statistics of whole objects on small generated pictures.
 * ExpectRunsMatch is the shared comparison for the polygon and the convex regions. The statistics
 * test works through the fixture's manager, whose current picture is what the objects measure, so
 * SetImage has to come before each group of expectations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/measure_test_support.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/regions.h"

namespace {

// Every pixel of the box: the runs of each row against the region's own per-pixel test.
template <typename Inside>
void ExpectRunsMatch(const RowRegion& region, RECT box, const Inside& inside, const char* what) {
  // A region without rows carries a null function, and calling that would throw. The assertion
  // leaves only this helper, so the calling test goes on.
  ASSERT_TRUE(region.runs) << what;
  RowRuns runs;
  // Rows must rise within a pass. A polygon region keeps its edge index and active list between
  // calls and resets them only when the row falls below the last one, as between these two passes.
  for (int pass = 0; pass < 2; ++pass)  // the second pass starts over, as the statistics' second pass does
    for (int y = box.top; y < box.bottom; ++y) {
      runs.clear();
      if (y >= region.top && y < region.bottom) region.runs(y, runs);
      for (int x = box.left; x < box.right; ++x) {
        bool in = false;
        for (auto [a, b] : runs) in = in || (x >= a && x < b);
        const bool expect = y >= region.top && y < region.bottom && inside(x, y);
        ASSERT_EQ(in, expect) << what << " at " << x << "," << y;
      }
    }
}

TEST(Regions, PolygonRunsAreTheWindingRuleInEitherDirection) {
  struct Case {
    const char* what;
    std::vector<POINT> pts;
  };
  // The bow tie's lobes wind +1 and -1, so the non-zero rule holds both. The spike narrows to
  // single pixels: row 20 crosses at 5.6 and 6.4, which round up to the run [6, 7).
  const std::vector<Case> cases = {
      {"triangle", {{2, 1}, {30, 8}, {9, 27}}},
      {"concave", {{0, 0}, {20, 0}, {20, 20}, {10, 5}, {0, 20}}},
      {"pentagram (winding 2 in its middle)", {{15, 0}, {24, 28}, {0, 10}, {30, 10}, {6, 28}}},
      {"vertical and horizontal edges", {{3, 3}, {3, 17}, {12, 17}, {12, 9}, {25, 9}, {25, 3}}},
      {"bow tie", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}},
      {"spike", {{5, 5}, {6, 30}, {7, 5}}},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      std::vector<POINT> pts = c.pts;
      if (reversed) std::reverse(pts.begin(), pts.end());
      ExpectRunsMatch(PolygonRegion(pts), RECT{-3, -3, 35, 35},
                      [&](int x, int y) {
                        // The region's box holds the rows and columns from the smallest to below the largest.
                        int l = INT_MAX, r = INT_MIN;
                        for (POINT p : pts) l = std::min(l, p.x), r = std::max(r, p.x);
                        return x >= l && x < r && IsInsidePolygon(pts, x, y);
                      },
                      c.what);
    }
  }
  // Coordinates far apart do not overflow the edge arithmetic.
  const std::vector<POINT> huge = {{-2000000000, -2000000000}, {2000000000, 0}, {-2000000000, 2000000000}};
  EXPECT_TRUE(IsInsidePolygon(huge, 0, 0));
  // Against the left edge the cross product is 4e9 * 4e9 = 1.6e19, past the 9.2e18 a signed 64-bit
  // integer holds. Wrapped to a negative value it would count that edge and put the point inside.
  EXPECT_FALSE(IsInsidePolygon(huge, 2000000000, 5));
}

TEST(Regions, ConvexRunsMatchTheirTests) {
  const RECT box{3, 4, 28, 19};
  // Centre and semi-axes follow from the box: across, (3 + 28) / 2 = 15.5 and (28 - 3) / 2 = 12.5.
  const double cx = 15.5, cy = 11.5, a = 12.5, b = 7.5;
  ExpectRunsMatch(EllipseBoxRegion(box), RECT{0, 0, 32, 24},
                  [&](int x, int y) {
                    return x >= box.left && x < box.right && (x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (b * b) <= 1;
                  },
                  "ellipse");
  for (POINT p1 : {POINT{20, 2}, POINT{5, 20}, POINT{24, 12}}) {
    const POINT p0{4, 6}, p2{p1.x + 6, p1.y + 8};
    const double t = std::atan2(p1.y - p0.y, p1.x - p0.x);
    const double c = std::cos(t), s = std::sin(t);
    auto u = [&](double x, double y) { return x * c - y * s; };
    auto v = [&](double x, double y) { return y * c + x * s; };
    ExpectRunsMatch(TurnedRectRegion(p0, p1, p2, t), RECT{-2, -2, 40, 40},
                    [&](int x, int y) {
                      const double uu = u(x, y), vv = v(x, y);
                      // The region takes its u and v limits from p0 and p2 but its columns from
                      // all four corners. ConvexRun stays within those columns, so the expectation
                      // is clipped to them too.
                      const int l = std::min({p0.x, p1.x, p2.x, p0.x + p2.x - p1.x});
                      const int r = std::max({p0.x, p1.x, p2.x, p0.x + p2.x - p1.x});
                      return x >= l && x < r && uu > std::min(u(p0.x, p0.y), u(p2.x, p2.y)) &&
                             uu < std::max(u(p0.x, p0.y), u(p2.x, p2.y)) && vv > std::min(v(p0.x, p0.y), v(p2.x, p2.y)) &&
                             vv < std::max(v(p0.x, p0.y), v(p2.x, p2.y));
                    },
                    "turned rectangle");
  }
  const POINT five[5] = {{20, 5}, {34, 12}, {28, 26}, {10, 24}, {6, 12}};
  EllipseFit e;
  ASSERT_TRUE(EllipseFrom5Points(five, e));
  ExpectRunsMatch(FittedEllipseRegion(e), RECT{0, 0, 45, 40},
                  [&](int x, int y) {
                    // The region's columns reach e.a to each side of the centre however the
                    // ellipse is turned, with the same casts toward zero.
                    return x >= static_cast<int>(e.centre.x - e.a) && x < static_cast<int>(e.centre.x + e.a + 0.5) &&
                           IsInsideFittedEllipse(e, x, y);
                  },
                  "fitted ellipse");
}

class RegionStats : public MeasureFixture {};

TEST_F(RegionStats, CountsGreyValuesOfThePictureOnly) {
  const auto dib = MakeDib(10, 8, 24, [](int x, int y) { return x == 0 && y == 0 ? 255 : 10 * x + y; });
  manager->SetImage(dib.data());
  auto rect = [&](POINT a, POINT b, uint32_t variant = 0) {
    auto* r = Add(new Rect(variant, a));
    r->pt2 = b;
    return r;
  };
  PixelStats s;
  EXPECT_FALSE(rect({3, 3}, {4, 4})->GetPixelStats(s));  // one pixel: no statistics
  ASSERT_TRUE(rect({0, 0}, {2, 1})->GetPixelStats(s));   // white (0, 0) and (1, 0)
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.maximum, 254);  // 76 + 149 + 29
  EXPECT_EQ(s.minimum, 8);    // 10: 2 + 5 + 1
  // The mean is (254 + 8) / 2 = 131, so both pixels deviate by 123. Dividing by count - 1 = 1
  // instead of 2 gives the factor sqrt(2) below.
  EXPECT_DOUBLE_EQ(s.stddev, 123);
  EXPECT_NEAR(s.sampleStddev, 123 * std::sqrt(2.0), 1e-9);
  ASSERT_TRUE(rect({8, 6}, {20, 20})->GetPixelStats(s));  // partly outside
  // Columns 8 and 9 and rows 6 and 7 are left of the 10 by 8 picture.
  EXPECT_EQ(s.count, 4);
  EXPECT_FALSE(rect({3, 3}, {8, 6}, 3)->GetPixelStats(s));  // a line has none
  auto* unfinished = rect({1, 1}, {5, 5});
  // The box would hold 16 pixels, so only this flag can make the call fail.
  unfinished->complete = false;
  EXPECT_FALSE(unfinished->GetPixelStats(s));

  const auto deep = MakeDib(4, 4, 48, [](int, int) { return 65535; });
  manager->SetImage(deep.data());
  ASSERT_TRUE(rect({0, 0}, {4, 4}, 2)->GetPixelStats(s));
  EXPECT_EQ(s.maximum, 65533);  // 19594 + 38469 + 7470

  // A polygon in either direction, and a five-point ellipse whose fit failed.
  const auto flat = MakeDib(40, 40, 8, [](int x, int) { return x; });
  manager->SetImage(flat.data());
  std::vector<POINT> tri = {{2, 1}, {30, 8}, {9, 27}};
  auto* p = Add(new Poly(6, tri[0], 0));
  p->points = tri;
  ASSERT_TRUE(p->GetPixelStats(s));
  std::reverse(tri.begin(), tri.end());
  auto* q = Add(new Poly(6, tri[0], 0));
  q->points = tri;
  PixelStats r;
  ASSERT_TRUE(q->GetPixelStats(r));
  EXPECT_EQ(r.count, s.count);
  // The grey values are summed as integers, so the order of the points cannot change the mean and
  // exact equality holds.
  EXPECT_EQ(r.mean, s.mean);
  // Hit test and statistics share the inside rule.
  p->bBrush = 1;
  EXPECT_EQ(p->HitTest(POINT{12, 10}), IsInsidePolygon(p->points, 12, 10));
  auto* e = Add(new Poly(5, POINT{1, 1}, 0));
  e->points = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  e->fit.valid = false;
  // A failed fit yields a region without a run function, for which PixelStatsOver returns false.
  EXPECT_FALSE(e->GetPixelStats(s));
}

}  // namespace
