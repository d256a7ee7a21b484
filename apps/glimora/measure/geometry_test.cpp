/*
 * Checks the plane geometry functions against results that can be worked out by hand, from areas
 * and crossings to fits, dimension ends and offset limits. The tests share no state, so their
 * order does not matter. Functions that can refuse their input are checked through the returned
 * bool first, and their output is read after an ASSERT has confirmed success. Exact comparison is
 * kept for results that come out whole or simple; a tolerance covers the rest, where division,
 * roots or angles round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/geometry.h"

TEST(PlaneGeometry, AreasLengthsAndPerimeters) {
  const POINT square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const POINT reversed[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // The two squares list the same corners in opposite directions. A bare shoelace sum would change
  // sign between them, so equal results show that the area is returned without sign.
  EXPECT_DOUBLE_EQ(PolygonArea(square, 4), 1);
  EXPECT_DOUBLE_EQ(PolygonArea(reversed, 4), 1);
  // A figure eight: lobes of 4 and 1 cancel to their difference.
  const POINT eight[4] = {{0, 0}, {4, 2}, {4, 0}, {0, 2}};
  EXPECT_DOUBLE_EQ(PolygonArea(eight, 4), 0);
  const POINT seg[2] = {{0, 0}, {3, 4}};
  EXPECT_DOUBLE_EQ(PolylineLength(seg, 2, false), 5);
  // Closing a two-point line adds the way back from the last point to the first, so the length of
  // 5 counts twice.
  EXPECT_DOUBLE_EQ(PolylineLength(seg, 2, true), 10);
  EXPECT_DOUBLE_EQ(EllipsePerimeter(1, 1), 2 * kPi);
  // With b = 0 the approximation's h = ((a - b) / (a + b))² is 1, which leaves pi * (1 + 3 / (10 +
  // sqrt(4 - 3))) = pi * (1 + 3 / 11). The true perimeter of this flat ellipse is 4, so the
  // expected 3.9984 includes the formula's own error.
  EXPECT_NEAR(EllipsePerimeter(1, 0), kPi * (1 + 3.0 / 11), 1e-12);
  EXPECT_NEAR(EllipsePerimeter(1, 0), 3.9984, 1e-4);
}

TEST(PlaneGeometry, IntersectionsAndBetweenness) {
  DPOINT x;
  EXPECT_FALSE(IntersectLines(x, {0, 0}, {10, 0}, {0, 5}, {10, 5}));
  ASSERT_TRUE(IntersectLines(x, {0, 0}, {10, 10}, {0, 10}, {10, 0}));
  EXPECT_NEAR(x.x, 5, 1e-12);
  EXPECT_NEAR(x.y, 5, 1e-12);
  EXPECT_FALSE(IntersectLines(x, {3, 3}, {3, 3}, {0, 0}, {1, 1}));  // a zero-length line has no direction
  EXPECT_TRUE(IsBetween({5, 0}, {0, 0}, {10, 0}));
  EXPECT_TRUE(IsBetween({0, 0}, {0, 0}, {10, 0}));
  EXPECT_FALSE(IsBetween({11, 0}, {0, 0}, {10, 0}));
  EXPECT_TRUE(IsBetween({0, 5}, {0, 0}, {0, 10}));  // vertical: by y
  EXPECT_FALSE(IsBetween({10, 0}, {10, 0}, {0, 0}));  // reversed ends: only the open range
}

TEST(PlaneGeometry, SnappingMovesAlongOneAxis) {
  struct Case {
    POINT a, b, p, line, perp;
  };
  // Flat lines keep x and compute y, steep ones the reverse. In the first case x = 5 gives y =
  // 0.5, rounded to 1; the perpendicular through (10, 1) at y = 7 gives x = 10 - 6 / 10 = 9.4,
  // rounded to 9. In the second it gives -9.4, and -9.4 + 0.5 = -8.9 truncates to -8.
  const Case cases[] = {
      {{0, 0}, {10, 1}, {5, 7}, {5, 1}, {9, 7}},
      {{0, 0}, {-10, 1}, {-5, 7}, {-5, 1}, {-8, 7}},  // half up, then truncated toward zero,
      {{0, 0}, {10, 0}, {3, 7}, {3, 0}, {10, 7}},
      {{0, 0}, {0, 10}, {3, 7}, {0, 7}, {3, 10}},
      {{0, 0}, {1, 10}, {3, 7}, {1, 7}, {3, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnapToLine(c.a, c.b, c.p), c.line) << c.b.x << "," << c.b.y;
    const POINT perp = SnapToPerpendicular(c.a, c.b, c.p);
    EXPECT_EQ(perp, c.perp) << c.b.x << "," << c.b.y;
  }
}

TEST(PlaneGeometry, AnglesOfLinesAndVertices) {
  EXPECT_DOUBLE_EQ(LineAngle({0, 0}, {0, 5}), kPi / 2);
  EXPECT_DOUBLE_EQ(LineAngle({0, 0}, {5, 0}), 0);
  EXPECT_NEAR(LineAngle({0, 0}, {10, -10}), kPi / 4, 1e-12);  // up to the right on screen
  EXPECT_NEAR(LineAngle({0, 0}, {10, 10}), 3 * kPi / 4, 1e-12);
  EXPECT_NEAR(VertexAngle({10, 0}, {0, 0}, {0, 10}), kPi / 2, 1e-12);
  EXPECT_NEAR(VertexAngle({10, 0}, {0, 0}, {-10, 0}), kPi, 1e-12);
  EXPECT_DOUBLE_EQ(VertexAngle({10, 0}, {0, 0}, {10, 0}), 0);
  EXPECT_DOUBLE_EQ(VertexAngle({0, 0}, {0, 0}, {10, 0}), 0);
}

TEST(PlaneGeometry, FitsRefuseDegenerateInput) {
  DPOINT c;
  double r;
  EXPECT_FALSE(CircleFrom3Points({0, 0}, {10, 0}, {20, 0}, c, r));
  EXPECT_FALSE(CircleFrom3Points({5, 5}, {5, 5}, {9, 1}, c, r));
  ASSERT_TRUE(CircleFrom3Points({10, 0}, {0, 10}, {-10, 0}, c, r));
  EXPECT_NEAR(c.x, 0, 1e-12);
  EXPECT_NEAR(c.y, 0, 1e-12);
  EXPECT_NEAR(r, 10, 1e-12);

  EllipseFit f;
  EXPECT_FALSE(EllipseFrom3Points({0, 0}, {0, 0}, {4, 4}, f));
  ASSERT_TRUE(EllipseFrom3Points({0, 0}, {20, 0}, {20, 10}, f));
  EXPECT_DOUBLE_EQ(f.a, 10);
  EXPECT_DOUBLE_EQ(f.b, 5);
  EXPECT_DOUBLE_EQ(f.centre.x, 10);
  // The box of 20 by 10 gives a = 10 and b = 5, so each focus is sqrt(100 - 25) from the centre.
  // The difference is taken with its sign, which also fixes focus1 as the right-hand one here.
  EXPECT_NEAR(f.focus1.x - f.focus2.x, 2 * std::sqrt(75.0), 1e-9);

  // Five points on the circle of radius 50 about (100, 80): a = b, and far coordinates stay exact in double.
  const POINT onCircle[5] = {{150, 80}, {100, 130}, {50, 80}, {100, 30}, {135, 115}};
  ASSERT_TRUE(EllipseFrom5Points(onCircle, f));
  EXPECT_NEAR(f.centre.x, 100, 0.05);
  EXPECT_NEAR(f.centre.y, 80, 0.05);
  EXPECT_NEAR(f.a, f.b, 1.5);  // the fifth point lies half a pixel inside
  // These are the same five points moved by 60000 on both axes. Their squares are near 3.6e9, more
  // than a signed 32-bit integer holds, so the fit has to form its terms in double.
  const POINT far[5] = {{60150, 60080}, {60100, 60130}, {60050, 60080}, {60100, 60030}, {60135, 60115}};
  ASSERT_TRUE(EllipseFrom5Points(far, f));
  EXPECT_NEAR(f.centre.x, 60100, 0.5);
  const POINT collinear[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_FALSE(EllipseFrom5Points(collinear, f));
}

TEST(PlaneGeometry, EllipseFitsOfCornersAndFivePoints) {
  struct Case {
    std::vector<POINT> pts;
    DPOINT centre;
    double a, b, theta;
  };
  const double r21 = std::sqrt(21.0);
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 4}}, {5, 2}, 5, 2, 0},
      {{{0, 0}, {0, 10}, {4, 10}}, {2, 5}, 5, 2, kPi / 2},  // the first side upright
      {{{0, 0}, {4, 0}, {4, 10}}, {2, 5}, 5, 2, kPi / 2},   // a < b: a quarter turn, the axes swapped
      {{{30, 20}, {10, 20}, {20, 25}, {20, 15}, {26, 24}}, {20, 20}, 10, 5, 0},
  };
  for (const Case& c : cases) {
    EllipseFit f;
    const bool fitted = c.pts.size() == 3 ? EllipseFrom3Points(c.pts[0], c.pts[1], c.pts[2], f)
                                          : EllipseFrom5Points(c.pts.data(), f);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(f.centre.x, c.centre.x, 1e-9);
    EXPECT_NEAR(f.centre.y, c.centre.y, 1e-9);
    EXPECT_NEAR(f.a, c.a, 1e-9);
    EXPECT_NEAR(f.b, c.b, 1e-9);
    // An axis has the same direction after half a turn, so both angles are compared modulo pi.
    // Adding 2 pi first keeps the remainder from being negative when theta is a negative angle.
    EXPECT_NEAR(std::fmod(f.theta + 2 * kPi, kPi), std::fmod(c.theta, kPi), 1e-9);
    // The foci lie on the major axis, sqrt(a² - b²) from the centre.
    const double e = std::sqrt(c.a * c.a - c.b * c.b);
    EXPECT_NEAR(std::hypot(f.focus1.x - c.centre.x, f.focus1.y - c.centre.y), e, 1e-9);
    EXPECT_NEAR(f.focus1.x + f.focus2.x, 2 * c.centre.x, 1e-9);
    // The sum of the x and y differences equals the distance between the foci because the major
    // axis in these cases runs along x or y.
    EXPECT_NEAR(std::fabs(f.focus1.x - f.focus2.x) + std::fabs(f.focus1.y - f.focus2.y), 2 * e, 1e-9);
    if (c.a == 5) {
      EXPECT_NEAR(e, r21, 1e-12);
    }
  }
  EllipseFit f;
  // Two points occur twice, so three distinct ones remain, too few to determine a conic.
  const POINT repeated[5] = {{3, 3}, {3, 3}, {9, 1}, {9, 1}, {5, 7}};
  EXPECT_FALSE(EllipseFrom5Points(repeated, f));
  EXPECT_FALSE(f.valid);
}

TEST(PlaneGeometry, DimensionEndsAndOffsetClamps) {
  DPOINT d1, d2;
  DimensionLinePoints({0, 0}, {0, 10}, {5, 3}, d1, d2);
  EXPECT_EQ(d1, (DPOINT{5, 0}));
  EXPECT_EQ(d2, (DPOINT{5, 10}));
  DimensionLinePoints({0, 0}, {10, 0}, {5, 3}, d1, d2);
  EXPECT_EQ(d1, (DPOINT{0, 3}));
  // The parallel through (0, 10) is y = x + 10, and the perpendiculars from (0, 0) and (10, 10)
  // meet it at (-5, 5) and (5, 15).
  DimensionLinePoints({0, 0}, {10, 10}, {0, 10}, d1, d2);
  EXPECT_NEAR(d1.x, -5, 1e-12);
  EXPECT_NEAR(d1.y, 5, 1e-12);
  EXPECT_NEAR(d2.x, 5, 1e-12);
  EXPECT_NEAR(d2.y, 15, 1e-12);

  POINT off{5, 0};
  // The right edge already lies on the bound at 99, so the 5 is cut to 0 and no offset remains.
  EXPECT_FALSE(ClampOffsetToRect(off, RECT{90, 0, 99, 10}, RECT{0, 0, 99, 99}));
  off = {-5, 0};
  EXPECT_TRUE(ClampOffsetToRect(off, RECT{90, 0, 99, 10}, RECT{0, 0, 99, 99}));
  EXPECT_EQ(off, (POINT{-5, 0}));
  // Sticking out already: it may not move further out, but may move back in.
  off = {5, 0};
  EXPECT_FALSE(ClampOffsetToRect(off, RECT{95, 0, 110, 10}, RECT{0, 0, 99, 99}));
  off = {-50, 0};
  EXPECT_TRUE(ClampOffsetToRect(off, RECT{95, 0, 110, 10}, RECT{0, 0, 99, 99}));
}

TEST(PlaneGeometry, DistanceFromAnUnboundedLine) {
  struct Case {
    DPOINT p, a, b;
    double distance;
  };
  // In the second case the ends differ by 1e-8 in x, less than kFltEpsilon, so the line is treated
  // as vertical and the distance is 7 - 2 = 5.
  for (const Case& c : {Case{{7, 100}, {2, 0}, {2, 5}, 5},            // vertical: y plays no part
                        Case{{7, 100}, {2, 0}, {2 + 1e-8, 5}, 5},     // still vertical
                        Case{{-40, 3}, {0, 1}, {10, 1}, 2},           // horizontal, beyond the ends
                        Case{{0, 10}, {0, 0}, {10, 10}, std::sqrt(50.0)},
                        Case{{20, 20}, {0, 0}, {10, 10}, 0}}) {
    EXPECT_NEAR(DistancePointToLine(c.p, c.a, c.b), c.distance, 1e-12) << c.p.x << "," << c.p.y;
  }
}
