/*
 * Checks the circle family in two ways: by driving the circle tool with mouse events, and by
 * filling the points of an object directly. Build takes the first path and so covers click counts,
 * modifier keys and half-built objects, while Make skips the tool and gives exact control over
 * degenerate shapes. Both leave the object in the fixture's layer and return a plain pointer to
 * it, which is good only while the layer keeps the object. The expected numbers come from small
 * integer geometry that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "measure/circle.h"
#include "measure/measure_test_support.h"
#include "measure/records.h"

namespace {

// The 64-bit one matters for bits above 30; b must stay between 0 and 63.
constexpr uint64_t Bit(int b) { return uint64_t{1} << b; }

class Circles : public MeasureFixture {
 protected:
  // Needs one to six points, because the first goes to the constructor and the rest are written to
  // the array unchecked. It does not set complete, so tests that depend on that flag set it
  // themselves.
  Circle* Make(int32_t kind, std::initializer_list<POINT> pts) {
    auto* c = Add(new Circle(kind, *pts.begin()));
    int i = 0;
    for (POINT p : pts) c->points[i++] = p;
    // For the two-point kinds the count stays as the constructor left it.
    if (kind > CIRCLE2) c->pointCount = i;
    return c;
  }
  // Clicks through the circle tool at image points (zoom 1, origin 0).
  Circle* Build(int meaType, std::initializer_list<POINT> clicks, UINT flags = 0) {
    // The type must be set first, because FindTool takes no argument and picks the tool for the
    // current type.
    CTool::CurrentMeaType() = meaType;
    CTool& t = CTool::FindTool();
    for (POINT p : clicks) {
      t.OnMouseMove(FakeView(), flags, p);
      t.OnLButtonDown(FakeView(), flags, p);
    }
    // The newest object is last in the layer, even when too few clicks were given to finish it.
    // The cast is unchecked, so meaType must be one that builds a Circle.
    return static_cast<Circle*>(layer->objects.back().get());
  }
};

}  // namespace

TEST_F(Circles, EachKindTakesItsClicks) {
  struct Case {
    int meaType, clicks;
  };
  for (const Case& c : {Case{13, 2}, Case{14, 2}, Case{15, 3}, Case{12, 3}, Case{16, 3}, Case{17, 4}, Case{22, 4},
                        Case{21, 6}, Case{36, 6}}) {
    // The first three points lie on the circle of radius 20 about (50, 40), and the last three are
    // not on one line either, so the three-point kinds get a real circle from each group.
    std::vector<POINT> pts = {{50, 20}, {70, 40}, {50, 60}, {30, 40}, {35, 30}, {65, 50}};
    CTool::CurrentMeaType() = c.meaType;
    CTool& t = CTool::FindTool();
    for (int i = 0; i < c.clicks; ++i) {
      // Before the first click the view is not yet the construction window; from the second click
      // on some window must be set.
      EXPECT_NE(CTool::ConstructionWindow(), i == 0 ? FakeView() : nullptr) << c.meaType << " click " << i;
      t.OnMouseMove(FakeView(), 0, pts[static_cast<size_t>(i)]);
      t.OnLButtonDown(FakeView(), 0, pts[static_cast<size_t>(i)]);
    }
    // The tool lets go of the object on exactly the last click, so a kind that wanted one more
    // would fail here.
    EXPECT_EQ(t.object, nullptr) << c.meaType;
    auto* s = static_cast<Circle*>(layer->objects.back().get());
    EXPECT_TRUE(s->complete) << c.meaType;
    EXPECT_EQ(s->GetMeaType(), c.meaType);
  }
  // One object for each type: no click started an extra one.
  EXPECT_EQ(layer->objects.size(), 9u);
}

TEST_F(Circles, ShiftHoldsThePlacedPoint) {
  Circle* c = Build(14, {POINT{20, 20}});
  CTool::FindTool().OnMouseMove(FakeView(), MK_SHIFT, POINT{40, 30});
  // The placed point is (20, 20) and the cursor (40, 30): Shift keeps x at 20 and lets y follow,
  // while Ctrl below keeps y.
  EXPECT_EQ(c->points[1], (POINT{20, 30}));
  CTool::FindTool().OnMouseMove(FakeView(), MK_SHIFT | MK_CONTROL, POINT{40, 30});
  EXPECT_EQ(c->points[1], (POINT{40, 20}));  // Ctrl wins for the two-point circles
  // The second click finishes the circle, so the tool is not left holding it.
  CTool::FindTool().OnLButtonDown(FakeView(), 0, POINT{40, 20});
}

TEST_F(Circles, ValuesInPixelsAndUnits) {
  Circle* c1 = Make(CIRCLE1, {{0, 0}, {3, 4}});
  double v;
  ASSERT_TRUE(c1->GetRadius(v));
  EXPECT_DOUBLE_EQ(v, 5);
  ASSERT_TRUE(c1->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 10 * kPi);
  ASSERT_TRUE(c1->GetArea(v));
  EXPECT_DOUBLE_EQ(v, 25 * kPi);
  WString t;
  c1->FormatDiameter(t);
  EXPECT_EQ(t, u"10.00");
  // With this resolution the radius of 5 pixels reads 5 in unit 3 and 0.5 in unit 4. Setting the
  // resolution back to 0 lets the later checks work in pixels again.
  manager->SetResolution(1000);
  Settings().currentUnit = 3;
  c1->GetRadius(v);
  EXPECT_DOUBLE_EQ(v, 5);
  Settings().currentUnit = 4;
  c1->GetRadius(v);
  EXPECT_DOUBLE_EQ(v, 0.5);
  manager->SetResolution(0);

  Circle* c2 = Make(CIRCLE2, {{0, 0}, {10, 0}});
  DPOINT ctr;
  ASSERT_TRUE(c2->GetCenter(ctr));
  EXPECT_EQ(ctr, (DPOINT{5, 0}));

  // Three points on a line have no circle, so only their own handles exist. Moving the middle one
  // to (10, 5) gives radius 12.5 and a fourth handle at the centre.
  Circle* c3 = Make(CIRCLE3, {{0, 0}, {10, 0}, {20, 0}});
  EXPECT_FALSE(c3->GetRadius(v));
  EXPECT_EQ(c3->GetHandleCount(), 3);
  c3->points[1] = {10, 5};
  EXPECT_TRUE(c3->GetRadius(v));
  EXPECT_EQ(c3->GetHandleCount(), 4);

  // The radii follow point order and are not sorted: the first, from points[1], is the larger one
  // here.
  Circle* ring = Make(ANNULUS, {{0, 0}, {20, 0}, {10, 0}});
  double r1, r2;
  ASSERT_TRUE(ring->GetRingRadius1(r1) && ring->GetRingRadius2(r2));
  EXPECT_EQ(r1, 20);
  EXPECT_EQ(r2, 10);
  Circle* filled = Make(ANNULUS, {{50, 50}, {60, 50}, {70, 50}});
  double a, b;
  EXPECT_TRUE(filled->GetAreas(a, b));
  EXPECT_DOUBLE_EQ(a, 100 * kPi);
  EXPECT_DOUBLE_EQ(b, 400 * kPi);
  filled->GetArea(v);
  EXPECT_DOUBLE_EQ(v, 100 * kPi);
  // With a brush the ring counts as one surface: 400 pi less 100 pi.
  filled->bBrush = 1;
  EXPECT_FALSE(filled->GetAreas(a, b));
  filled->GetArea(v);
  EXPECT_DOUBLE_EQ(v, 300 * kPi);

  // Both circles are centred on (10, 10), with radii 10 and 5, so their areas stand as 25 to 100.
  Circle* hollow = Make(CIRCLEHOLLOWNESS, {{0, 10}, {10, 0}, {20, 10}, {5, 10}, {10, 5}, {15, 10}});
  hollow->labelMix = Bit(17);
  Settings().drawSizeUnit = true;
  ASSERT_TRUE(hollow->GetValueText(t));
  EXPECT_EQ(t, u"25.00%");
}

TEST_F(Circles, ArcSweepAndEndsFollowPointOrder) {
  // With y pointing down, the way from (10, 0) through (0, 10) to (-10, 0) is already clockwise,
  // so the ends keep their order. The mirrored arc below runs the other way and has its ends
  // swapped, which leaves its sweep at pi as well.
  Circle* up = Make(ARC, {{10, 0}, {0, 10}, {-10, 0}});
  double v;
  ASSERT_TRUE(up->GetAngle(v));
  EXPECT_NEAR(v, kPi, 1e-12);
  up->GetLength(v);
  EXPECT_NEAR(v, 10 * kPi, 1e-9);
  DPOINT s, e;
  up->GetStartPoint(s), up->GetEndPoint(e);
  EXPECT_EQ(s, (DPOINT{10, 0}));
  EXPECT_EQ(e, (DPOINT{-10, 0}));
  Circle* down = Make(ARC, {{10, 0}, {0, -10}, {-10, 0}});
  down->GetStartPoint(s), down->GetEndPoint(e);
  EXPECT_EQ(s, (DPOINT{-10, 0}));
  EXPECT_EQ(e, (DPOINT{10, 0}));
  down->GetAngle(v);
  EXPECT_NEAR(v, kPi, 1e-12);
  Circle* collinear = Make(ARC, {{0, 0}, {5, 0}, {9, 0}});
  // All three getters run, since || goes on only while each returns false.
  EXPECT_FALSE(collinear->GetLength(v) || collinear->GetRadius(v) || collinear->GetAngle(v));
  ShapeGeometry g;
  collinear->GetGeometry(g);
  EXPECT_EQ(g.kind, 11);
  // 9 is the x of the third point, so the fallback geometry still reaches the last click.
  EXPECT_EQ(g.Int(16), 9);
}

TEST_F(Circles, TwoCircleAnglesAndMissingSecondCircle) {
  // Both centres are (20, 20), with radii 5 and 2; the (0, 0) only fills idle slot 2. Coincident
  // centres give no direction, and the two kinds answer differently: 0 here, pi / 2 for the
  // three-point pair.
  Circle* same = Make(TWOCIRCLE1, {{20, 20}, {25, 20}, {0, 0}, {20, 20}, {22, 20}});
  double v;
  ASSERT_TRUE(same->GetAngle(v));
  EXPECT_EQ(v, 0);
  Circle* same3 = Make(TWOCIRCLE3, {{10, 20}, {20, 10}, {30, 20}, {10, 20}, {20, 10}, {30, 20}});
  ASSERT_TRUE(same3->GetAngle(v));
  EXPECT_EQ(v, kPi / 2);
  Circle* partial = Make(TWOCIRCLE3, {{10, 20}, {20, 10}, {30, 20}, {40, 40}});
  EXPECT_TRUE(partial->GetRadius(v));  // the first circle's values exist already
  ShapeProperties p;
  partial->FillProperties(p, true);
  ASSERT_TRUE(p.Value(Tr("ids_slope")));
  EXPECT_EQ(p.Value(Tr("ids_slope"))->text, Tr("ids_na"));
  EXPECT_EQ(p.Value(Tr("ids_angle"))->text, Tr("ids_na"));
}

TEST_F(Circles, HandlesHitsAndMoves) {
  Circle* line = Make(CIRCLE3, {{0, 0}, {10, 0}, {20, 0}});
  EXPECT_TRUE(line->HitTest(POINT{5, 1}));
  Circle* c2 = Make(CIRCLE2, {{0, 30}, {11, 30}});
  DPOINT h;
  c2->GetHandlePos(h, 3);
  EXPECT_EQ(h, (DPOINT{5.5, 30}));
  // Dragging the centre from (5.5, 30) to (15, 28) moves both ends by the same whole step, (10,
  // -1), so the diameter is unchanged.
  c2->MoveHandle(3, POINT{15, 28}, 0);
  EXPECT_EQ(c2->points[0], (POINT{10, 29}));  // (9.5, -1.5) plus one half, truncated toward zero
  EXPECT_EQ(c2->points[1], (POINT{21, 29}));
  EXPECT_EQ(c2->GetHandleCursor(3), CursorMove);

  Circle* ring = Make(ANNULUS, {{50, 50}, {60, 50}, {70, 50}});
  ring->logpen.lopnWidth.x = 1;
  // (65, 50) is 15 from the centre, midway between the rims at 10 and 20, so only a filled ring is
  // hit there. (55, 50) lies in the hole and misses even then.
  EXPECT_FALSE(ring->HitTest(POINT{65, 50}));
  EXPECT_TRUE(ring->HitTest(POINT{60, 50}));
  EXPECT_TRUE(ring->HitTest(POINT{70, 50}));
  ring->bBrush = 1;
  EXPECT_TRUE(ring->HitTest(POINT{65, 50}));
  EXPECT_FALSE(ring->HitTest(POINT{55, 50}));

  Circle* arc = Make(ARC, {{30, 20}, {20, 30}, {10, 20}});
  EXPECT_TRUE(arc->HitTest(POINT{20, 30}));
  // (20, 10) is on the full circle but on the half that the arc leaves out.
  EXPECT_FALSE(arc->HitTest(POINT{20, 10}));

  Circle* pair = Make(TWOCIRCLE3, {{10, 20}, {20, 10}, {30, 20}, {60, 70}, {70, 60}, {80, 70}});
  EXPECT_TRUE(pair->HitTest(POINT{45, 46}));  // on the segment between the centres
  EXPECT_EQ(pair->HitTestPart(POINT{20, 30}), 0);
  EXPECT_EQ(pair->HitTestPart(POINT{70, 80}), 1);

  Circle* a3 = Build(17, {POINT{50, 20}, POINT{70, 40}, POINT{50, 60}, POINT{40, 40}});
  // Four placed points plus the centre.
  EXPECT_EQ(a3->GetHandleCount(), 5);
  EXPECT_EQ(a3->GetHandleCursor(5), CursorMove);
  NamedPoint np;
  np.point = {45, 40};
  EXPECT_TRUE(a3->SetPointFromGrid(3, np));
  EXPECT_EQ(a3->points[3], (POINT{45, 40}));
  EXPECT_EQ(a3->pointCount, 4);

  // Two of four clicks are enough for the first circle to be hit, while the second does not exist
  // yet.
  Circle* one = Build(22, {POINT{20, 20}, POINT{25, 20}});
  EXPECT_EQ(one->HitTestPart(POINT{25, 20}), 0);
  EXPECT_EQ(one->HitTestPart(POINT{90, 90}), -1);
  CTool::CancelAll(manager.get());

  // Inside the image a move stops at the edge; an object already outside moves freely.
  Circle* edge = Make(CIRCLE1, {{95, 50}, {98, 50}});
  // Only one of the five pixels asked for is possible, from x = 98 to the last column, 99.
  edge->MoveBy(POINT{5, 0}, 0);
  EXPECT_EQ(edge->points[1].x, 99);
  Circle* out = Make(CIRCLE1, {{95, 50}, {120, 50}});
  out->MoveBy(POINT{5, 0}, 0);
  EXPECT_EQ(out->points[1].x, 125);
}

TEST_F(Circles, RecordsByVersion) {
  Circle* c = Make(TWOCIRCLE1, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
  c->circleFlags = 3;
  c->labelOffsets2[1] = {11, 12};
  // Writing with (1, 1) subtracts that from the points, so (9, 10) is stored as (8, 9); the label
  // offset is relative and stays.
  const std::vector<uint8_t> b = RecordBytes(*c, 1, 1);
  EXPECT_EQ(b.size(), 282u);
  std::unique_ptr<Shape> back = ReadBack(b);
  ASSERT_TRUE(back);
  auto* cc = static_cast<Circle*>(back.get());
  EXPECT_EQ(cc->points[4], (POINT{8, 9}));
  EXPECT_EQ(cc->circleFlags, 3u);
  EXPECT_EQ(cc->labelOffsets2[1], (POINT{11, 12}));
  std::unique_ptr<Shape> clone(cc->Clone(nullptr));
  EXPECT_TRUE(static_cast<Circle*>(clone.get())->labelRects2[0].IsRectEmpty());
  cc->Offset(1, 1);
  EXPECT_EQ(cc->points[2], (POINT{3, 4}));  // point 2, which this kind does not use, moves too

  // A version-12 record (198-byte header) has the label offsets but no flags; version 1 has no second group.
  auto old = [&](int version, size_t header) {
    // Rebuilds an older layout from the new bytes: the 206-byte header is cut to the older length,
    // then the 76 bytes of circle data follow.
    std::vector<uint8_t> o(b.begin(), b.begin() + 206);
    o.resize(header);
    o.insert(o.end(), b.begin() + 206, b.end());
    // Each step adds fields at the end: 24 bytes for the second three points, 16 for two label
    // offsets, 4 for the flags.
    const size_t body = version == 1 ? 32 : version <= 3 ? 56 : version <= 12 ? 72 : 76;
    o.resize(header + body);
    // The record begins with its own total size, which must match the shortened bytes.
    RecordWriter(o).patch32(0, static_cast<uint32_t>(o.size()));
    RecordReader rr(o);
    return std::unique_ptr<Shape>(CreateShapeFromRecord(rr, version, layer));
  };
  auto v12 = old(12, 198);
  ASSERT_TRUE(v12);
  EXPECT_EQ(static_cast<Circle*>(v12.get())->circleFlags, 0u);
  EXPECT_EQ(static_cast<Circle*>(v12.get())->labelOffsets2[1], (POINT{11, 12}));
  auto v1 = old(1, 60);
  ASSERT_TRUE(v1);
  EXPECT_EQ(static_cast<Circle*>(v1.get())->points[3], (POINT{0, 0}));
}

TEST_F(Circles, PixelStatisticsOfDiscsAndRings) {
  // Each product is truncated on its own before the sum, so a grey of 100 gives 29 + 58 + 11 = 98.
  // Rounding the sum instead would give other statistics.
  auto grey = [](int v) { return static_cast<int>(0.299 * v) + static_cast<int>(0.587 * v) + static_cast<int>(0.114 * v); };
  for (int bits : {8, 24, 32, 48}) {
    const int k = bits == 48 ? 200 : 1;  // 48-bit samples span 16 bits
    auto value = [k](int x, int y) { return ((x + 3 * y) % 200) * k; };
    const auto dib = MakeDib(40, 30, bits, value);
    manager->SetImage(dib.data());
    // A radius-1 circle counts its five pixels: the box holds its right and bottom edges.
    Circle* c = Make(CIRCLE1, {{10, 10}, {11, 10}});
    c->complete = true;
    PixelStats s;
    ASSERT_TRUE(c->GetPixelStats(s)) << bits;
    EXPECT_EQ(s.count, 5) << bits;
    const int g[5] = {grey(value(10, 10)), grey(value(9, 10)), grey(value(11, 10)), grey(value(10, 9)),
                      grey(value(10, 11))};
    EXPECT_EQ(s.minimum, *std::min_element(g, g + 5)) << bits;
    EXPECT_EQ(s.maximum, *std::max_element(g, g + 5)) << bits;
    const double mean = (g[0] + g[1] + g[2] + g[3] + g[4]) / 5.0;
    EXPECT_DOUBLE_EQ(s.mean, mean) << bits;
    double ss = 0;
    for (int x : g) ss += (x - mean) * (x - mean);
    EXPECT_NEAR(s.stddev, std::sqrt(ss / 5), 1e-9);
    EXPECT_NEAR(s.sampleStddev, std::sqrt(ss / 4), 1e-9);

    // A ring of radii 3 and 3 counts the pixels at distance exactly 3.
    Circle* ring = Make(ANNULUS, {{20, 15}, {23, 15}, {20, 18}});
    ring->complete = true;
    ASSERT_TRUE(ring->GetPixelStats(s));
    // Around (20, 15) only the four pixels straight left, right, above and below are exactly 3
    // away.
    EXPECT_EQ(s.count, 4);
    // Partly outside: only the pixels inside the image; entirely outside: none.
    Circle* corner = Make(CIRCLE1, {{0, 0}, {2, 0}});
    corner->complete = true;
    ASSERT_TRUE(corner->GetPixelStats(s));
    // Of the disc of radius 2 about the corner, the image holds (0,0), (1,0), (2,0), (0,1), (1,1)
    // and (0,2).
    EXPECT_EQ(s.count, 6);
    Circle* away = Make(CIRCLE1, {{-10, -10}, {-8, -10}});
    away->complete = true;
    EXPECT_FALSE(away->GetPixelStats(s));
    c->complete = false;
    EXPECT_FALSE(c->GetPixelStats(s));
    // Empties the layer before the next bit depth; the circle pointers of this pass must not be
    // used after it.
    layer->Clear();
  }
}
