/*
 * Checks lines, rectangles, dimension lines, angles and circles from creation to drawing and
 * storage. Shapes come either from the fixture helpers, with fields set by hand, or from mouse
 * messages sent to the tool looked up after CurrentMeaType is set. Drawing is checked by reading
 * the operations a ShapeDrawing has collected, by position, so the order of strokes is part of
 * what is tested. Older record layouts are put together from bytes of a freshly written record and
 * read back under their version number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/lineends.h"
#include "measure/measure_test_support.h"
#include "measure/records.h"
#include "measure/rect.h"

namespace {

class Lines : public MeasureFixture {
 protected:
  // Skips the tool, so only the two corners are set; tests of dimension lines add thirdPoint and
  // pointCount themselves.
  Rect* MakeRect(uint32_t variant, POINT a, POINT b) {
    auto* r = Add(new Rect(variant, a));
    r->pt2 = b;
    return r;
  }
  // The list must not be empty, since its first point goes to the constructor. pointCount follows
  // the list, so a four-point angle given three points still needs its last point and count from
  // the caller.
  Angle* MakeAngle(bool four, std::initializer_list<POINT> pts) {
    auto* a = Add(new Angle(four, *pts.begin()));
    int i = 0;
    for (POINT p : pts) a->points[i++] = p;
    a->pointCount = i;
    return a;
  }
  // The version tells only the reader which layout to expect; the writer is not given it. The
  // caller owns the shape that comes back.
  std::unique_ptr<Shape> RoundTrip(const Shape& s, int version = 18) {
    std::vector<uint8_t> b;
    RecordWriter w(b);
    s.WriteRecord(w, 0, 0);
    RecordReader r(b);
    return std::unique_ptr<Shape>(CreateShapeFromRecord(r, version, layer));
  }
};

}  // namespace

TEST_F(Lines, CreationConstraintsOfTheRectangleTool) {
  struct Case {
    int meaType;
    UINT flags;
    POINT end;
  };
  // Shift gives a vertical line, Ctrl a horizontal one; with both the horizontal wins.
  for (const Case& c : {Case{5, MK_SHIFT, {10, 40}}, Case{5, MK_CONTROL, {30, 10}}, Case{5, MK_SHIFT | MK_CONTROL, {30, 10}},
                        Case{19, 0, {10, 40}}, Case{20, 0, {30, 10}}, Case{5, 0, {30, 40}}}) {
    // The pointer goes to (30, 40) in each case, so the expected end shows which coordinate was
    // held at the start value 10. Types 19 and 20 hold one without a key, as Shift and Ctrl do for
    // type 5.
    CTool::CurrentMeaType() = c.meaType;
    CTool& t = CTool::FindTool();
    t.OnLButtonDown(FakeView(), 0, POINT{10, 10});
    t.OnMouseMove(FakeView(), c.flags, POINT{30, 40});
    t.OnLButtonDown(FakeView(), 0, POINT{50, 50});  // the second press finishes where the move left it
    // A new shape is appended to the layer, so the last object is the one just made.
    auto* r = static_cast<Rect*>(layer->objects.back().get());
    EXPECT_EQ(r->pt2, c.end) << c.meaType << " " << c.flags;
    EXPECT_TRUE(r->complete);
  }
}

TEST_F(Lines, StraightLinesKeepTheirDirectionWhenDragged) {
  Rect* h = MakeRect(5, {10, 20}, {40, 20});
  // Only x is taken from the pointer, and y stays 20 because the line is horizontal.
  h->MoveHandle(2, POINT{50, 35}, 0);
  EXPECT_EQ(h->pt2, (POINT{50, 20}));
  // With Ctrl the line stays horizontal too, but both ends move to the pointer's y.
  h->MoveHandle(2, POINT{50, 35}, MK_CONTROL);
  EXPECT_EQ(h->pt1.y, 35);
  EXPECT_EQ(h->pt2.y, 35);
  NamedPoint np;
  // The y of 99 must be ignored: the line lies at 35 since the Ctrl drag above.
  np.point = {12, 99};
  EXPECT_TRUE(h->SetPointFromGrid(0, np));
  EXPECT_EQ(h->pt1, (POINT{12, 35}));
}

TEST_F(Lines, RectangleAndEllipseHitsAndValues) {
  Rect* r = MakeRect(0, {10, 10}, {50, 40});
  r->logpen.lopnWidth.x = 1;
  // (10, 25) is on the left edge, while (30, 25) is inside and counts as a hit only with bBrush
  // set.
  EXPECT_TRUE(r->HitTest(POINT{10, 25}));
  EXPECT_FALSE(r->HitTest(POINT{30, 25}));
  r->bBrush = 1;
  EXPECT_TRUE(r->HitTest(POINT{30, 25}));
  r->bBrush = 0;
  manager->view.numerator = 8;  // at high zoom the edge band narrows to the pen width
  // Two image pixels from the left edge, which is too far at this zoom.
  EXPECT_FALSE(r->HitTest(POINT{12, 25}));
  manager->view.numerator = 1;
  WString t;
  // The corners span 40 by 30, so the text holds the area 1200 and then the two sides.
  r->labelMix = (uint64_t{1} << 9) | (uint64_t{1} << 10);
  ASSERT_TRUE(r->GetValueText(t));
  EXPECT_EQ(t, u"1200.00\n40.00\n30.00");
  DPOINT s, e;
  r->GetStartPoint(s), r->GetEndPoint(e);
  EXPECT_EQ(s, (DPOINT{50, 40}));  // the stored order: the start is the second point
  EXPECT_EQ(e, (DPOINT{10, 10}));

  // An ellipse of no width: its length is the height 40 there and back, and eccentricity is
  // refused.
  Rect* flat = MakeRect(2, {20, 10}, {20, 50});
  double v;
  ASSERT_TRUE(flat->GetLength(v));
  EXPECT_EQ(v, 80);
  EXPECT_FALSE(flat->GetEccentricity(v));
  // The half axes are 20 and 10, so the eccentricity is sqrt(1 - 100 / 400) and the axis
  // difference is 10.
  Rect* ell = MakeRect(2, {0, 0}, {40, 20});
  ASSERT_TRUE(ell->GetEccentricity(v));
  EXPECT_NEAR(v, std::sqrt(0.75), 1e-12);
  EXPECT_TRUE(ell->GetAxisDifference(v));
  EXPECT_EQ(v, 10);
}

TEST_F(Lines, DimensionLinesPlaceTheirOffsetPointAndOvershoot) {
  CTool::CurrentMeaType() = 27;
  CTool& t = CTool::FindTool();
  t.OnLButtonDown(FakeView(), 0, POINT{20, 20});
  t.OnMouseMove(FakeView(), 0, POINT{60, 20});
  t.OnLButtonDown(FakeView(), 0, POINT{60, 20});
  auto* d = static_cast<Rect*>(layer->objects.back().get());
  // The count is 3 right after the second press, while the third point is still to be placed by
  // the next move and press.
  EXPECT_EQ(d->pointCount, 3);
  t.OnMouseMove(FakeView(), 0, POINT{40, 50});
  t.OnLButtonDown(FakeView(), 0, POINT{40, 50});
  // The third press ends the creation, and the tool lets go of the object.
  EXPECT_EQ(t.object, nullptr);
  EXPECT_EQ(d->thirdPoint, (POINT{40, 50}));
  double v;
  // The length is that of the base from (20, 20) to (60, 20); the offset point does not count.
  d->GetLength(v);
  EXPECT_EQ(v, 40);

  // Extension lines run 7 pixels (at 96 DPI) past the dimension line, times the zoom on the screen.
  manager->view.numerator = 2;
  ShapeDrawing gdi;
  GdiDC dc(gdi);
  d->labelMix = 0;
  d->DrawGdi(dc, true);
  ASSERT_GE(gdi.size(), 3u);
  // Image points double at this zoom: the extension starts at (20, 20) * 2, and the dimension line
  // at y 50 lies at 100. The overshoot of 7 doubles as well, so the end is 100 + 14 = 114.
  EXPECT_EQ(gdi[0].pts[0], (DPOINT{40, 40}));
  EXPECT_EQ(gdi[0].pts[1], (DPOINT{40, 114}));
  EXPECT_EQ(gdi[2].pts[0], (DPOINT{40, 100}));
  EXPECT_EQ(gdi[2].pts[1], (DPOINT{120, 100}));
  manager->view.numerator = 1;

  // An offset point on the base line: hit on the base; a move that would push it out stops at the edge.
  Rect* on = MakeRect(7, {10, 10}, {30, 30});
  on->thirdPoint = {20, 20};
  on->pointCount = 3;
  EXPECT_TRUE(on->HitTest(POINT{25, 25}));
  Rect* near = MakeRect(7, {10, 10}, {30, 10});
  near->thirdPoint = {20, 95};
  near->pointCount = 3;
  // A full move would take the third point from 95 to 105. It stops at 99, and the rest of the
  // shape moves by the same 4, so pt1.y goes from 10 to 14.
  near->MoveBy(POINT{0, 10}, 0);
  EXPECT_EQ(near->thirdPoint.y, 99);
  EXPECT_EQ(near->pt1.y, 14);

  auto back = RoundTrip(*near);
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<Rect*>(back.get())->thirdPoint, (POINT{20, 99}));
  // Eight bytes more than the 222 of a plain line, whose size the next test checks.
  EXPECT_EQ(back->GetRecordSize(), 230u);
}

TEST_F(Lines, RectangleRecordsOfOlderVersions) {
  Rect* l = MakeRect(3, {1, 2}, {3, 4});
  l->arrow1 = 4;
  l->arrow2 = 9;  // stored as is, limited on reading
  l->lineFlags = 3;
  std::vector<uint8_t> b;
  RecordWriter w(b);
  l->WriteRecord(w, 0, 0);
  // 206 bytes of header, 4 for the variant, 8 for the two arrow styles and 4 for the flags.
  ASSERT_EQ(b.size(), 222u);
  // Build version 3 (60-byte header, 8 bytes after the variant), 10 (16 bytes after the arrows) and 15 (no flags).
  auto withBody = [&](size_t header, bool skip8, bool skip16, bool flags) {
    // A shorter header is taken as the leading part of the current one; the body after it is
    // written by hand for each layout.
    std::vector<uint8_t> o(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(header));
    RecordWriter ow(o);
    ow.u32(3);
    if (skip8) ow.zeros(8);
    ow.i32(4), ow.i32(9);
    if (skip16) ow.zeros(16);
    if (flags) ow.u32(3);
    // The first four bytes hold the record's size, which is known only once the body is complete.
    ow.patch32(0, static_cast<uint32_t>(o.size()));
    return o;
  };
  struct Case {
    int version;
    size_t header;
    bool skip8, skip16, flags;
    uint32_t wantFlags;
  };
  for (const Case& c : {Case{3, 60, true, false, false, 0}, Case{10, 197, false, true, false, 0},
                        Case{15, 206, false, false, false, 0}, Case{18, 206, false, false, true, 3}}) {
    const auto o = withBody(c.header, c.skip8, c.skip16, c.flags);
    RecordReader r(o);
    std::unique_ptr<Shape> s(CreateShapeFromRecord(r, c.version, layer));
    ASSERT_TRUE(s) << c.version;
    auto* rr = static_cast<Rect*>(s.get());
    EXPECT_EQ(rr->arrow1, 4) << c.version;
    // The stored 9 comes back as 5, the highest end style.
    EXPECT_EQ(rr->arrow2, 5) << c.version;
    EXPECT_EQ(rr->lineFlags, c.wantFlags) << c.version;
    // Nothing may be left over, so a gap skipped with the wrong length shows up here.
    EXPECT_EQ(r.remaining(), 0u) << c.version;
  }
  // A dimension line's stored second style is not read: both ends take the first, limited to 0..2.
  Rect* d = MakeRect(7, {0, 0}, {10, 0});
  // The 5 comes back as 2, and the 1 in arrow2 must have no effect.
  d->arrow1 = 5, d->arrow2 = 1, d->pointCount = 3;
  auto back = RoundTrip(*d);
  EXPECT_EQ(static_cast<Rect*>(back.get())->arrow1, 2);
  EXPECT_EQ(static_cast<Rect*>(back.get())->arrow2, 2);
}

TEST_F(Lines, LineEndsAreSixteenPixelsAtEveryZoom) {
  ShapeDrawing gdi;
  GdiDC dc(gdi);
  dc.SelectPen(GdiPen{false, PS_DASH, 1, 0xFF});
  POINT a{0, 0}, b{100, 0};
  DrawLineWithEndsGdi(dc, a, b, GdiPen{false, PS_SOLID, 1, 0xFF}, 0xFF, EndNone, EndBar);
  ASSERT_EQ(gdi.size(), 2u);
  // The length is 100, so the vector is (-1600 / 100, 0) = (-16, 0) and b moves from 100 to 84.
  EXPECT_EQ(gdi[0].pts[1], (DPOINT{84, 0}));  // the stroke stops 16 pixels short of the bar
  EXPECT_EQ(gdi[0].style, static_cast<int>(PS_DASH));
  EXPECT_EQ(gdi[1].pts[0], (DPOINT{100, 8}));
  EXPECT_EQ(gdi[1].pts[1], (DPOINT{100, -8}));
  EXPECT_EQ(gdi[1].style, static_cast<int>(PS_SOLID));  // heads are solid in GDI

  gdi.clear();
  // The points are set again before each call because the previous one wrote the shortened ends
  // back.
  a = {0, 0}, b = {100, 0};
  DrawLineWithEndsGdi(dc, a, b, GdiPen{}, 0xFF, EndNone, EndOpenBar);
  // The segment, two arrow strokes and the bar, in that order.
  ASSERT_EQ(gdi.size(), 4u);
  EXPECT_EQ(gdi[1].pts[1], (DPOINT{100, 0}));  // the open strokes meet the bar at the tip
  EXPECT_EQ(gdi[2].pts[1], (DPOINT{100, 0}));

  gdi.clear();
  a = {0, 0}, b = {0, 0};
  // Equal ends have no direction, so not even the heads are drawn.
  DrawLineWithEndsGdi(dc, a, b, GdiPen{}, 0xFF, EndFilled, EndFilled);
  EXPECT_TRUE(gdi.empty());

  ShapeDrawing d2d;
  D2DTarget rt(d2d);
  a = {0, 0}, b = {100, 0};
  DrawLineWithEndsD2D(rt, a, b, D2DStroke{1}, 2, 0xFF, EndNone, EndFilled);
  ASSERT_EQ(d2d.size(), 3u);  // the line, then the head filled and outlined
  EXPECT_EQ(d2d[1].kind, ShapeOp::Path);
  EXPECT_TRUE(d2d[1].fill);
  EXPECT_EQ(d2d[2].style, 1);  // head strokes take the dash in Direct2D

  // The arrow's head kind 1 is a filled head, kind 0 an open one.
  Rect* arrow = MakeRect(6, {10, 10}, {80, 10});
  arrow->arrow2 = 1;
  ShapeDrawing ag;
  GdiDC adc(ag);
  arrow->DrawGdi(adc, false);
  EXPECT_EQ(ag[1].kind, ShapeOp::Polygon);
  arrow->arrow2 = 0;
  // Drawing appends to the list, so it is emptied for index 1 to mean the head again.
  ag.clear();
  arrow->DrawGdi(adc, false);
  EXPECT_EQ(ag[1].kind, ShapeOp::Line);
}

TEST_F(Lines, AuxiliaryLinesShowOnlyWhileTheLineIsEdited) {
  CTool::CurrentMeaType() = 5;
  CTool& t = CTool::FindTool();
  t.OnLButtonDown(FakeView(), 0, POINT{20, 20});
  t.OnMouseMove(FakeView(), 0, POINT{60, 50});
  // The tool holds the object only until the finishing press; l is kept to draw the same line
  // afterwards.
  auto* l = static_cast<Rect*>(t.object);
  l->lineFlags = 2;
  l->labelMix = 0;
  ShapeDrawing on, off;
  GdiDC dc(on);
  l->DrawGdi(dc, false);
  t.OnLButtonDown(FakeView(), 0, POINT{60, 50});
  GdiDC dc2(off);
  l->DrawGdi(dc2, false);
  // Both drawings are of the same line at the same place, so the two extra operations are the
  // auxiliary lines.
  EXPECT_EQ(on.size(), off.size() + 2);
  EXPECT_EQ(on[1].style, static_cast<int>(PS_DOT));
}

TEST_F(Lines, AnglesMeasureAndAnchor) {
  struct Case {
    std::vector<POINT> pts;
    double angle;
  };
  for (const Case& c : {Case{{{10, 0}, {0, 0}, {0, 10}}, kPi / 2}, Case{{{10, 0}, {0, 0}, {-10, 0}}, kPi},
                        Case{{{10, 0}, {0, 0}, {10, 0}}, 0}, Case{{{0, 0}, {10, 0}, {0, 5}, {10, 5}}, 0},
                        Case{{{0, 0}, {10, 0}, {20, 10}, {20, 5}}, kPi / 2},
                        Case{{{0, 0}, {10, 10}, {0, 10}, {10, 0}}, kPi / 2},
                        Case{{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, kPi}}) {
    Angle* a = MakeAngle(c.pts.size() == 4, {c.pts[0], c.pts[1], c.pts[2]});
    if (c.pts.size() == 4) a->points[3] = c.pts[3], a->pointCount = 4;
    double v;
    ASSERT_TRUE(a->GetAngle(v));
    EXPECT_NEAR(v, c.angle, 1e-12);
  }
  Angle* parallel = MakeAngle(true, {{0, 0}, {10, 0}, {0, 5}, {10, 5}});
  POINT anchor;
  // Parallel lines have no crossing to anchor to, so the label goes to the first point and the
  // intersection reads as not available.
  EXPECT_EQ(parallel->GetLabelAnchor(anchor), AnchorBottomLeft);
  EXPECT_EQ(anchor, (POINT{0, 0}));
  ShapeProperties p;
  parallel->FillProperties(p, true);
  EXPECT_EQ(p.Value(Tr("ids_intersection"))->text, Tr("ids_na"));

  // Extensions run from the nearer end of each line to the crossing; crossing lines get none.
  Angle* corner = MakeAngle(true, {{0, 0}, {10, 0}, {20, 10}, {20, 5}});
  corner->labelMix = 0;
  ShapeDrawing g;
  GdiDC dc(g);
  corner->DrawGdi(dc, false);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[2].pts[0], (DPOINT{10, 0}));
  EXPECT_EQ(g[2].pts[1], (DPOINT{20, 0}));
  EXPECT_EQ(g[3].pts[0], (DPOINT{20, 5}));
  EXPECT_EQ(g[2].style, static_cast<int>(PS_DOT));
  Angle* cross = MakeAngle(true, {{0, 0}, {10, 10}, {0, 10}, {10, 0}});
  cross->labelMix = 0;
  g.clear();
  cross->DrawGdi(dc, false);
  EXPECT_EQ(g.size(), 2u);

  // Shift keeps the second leg perpendicular, Ctrl on the first leg's line.
  CTool::CurrentMeaType() = 3;
  CTool& t = CTool::FindTool();
  t.OnLButtonDown(FakeView(), 0, POINT{10, 50});
  t.OnMouseMove(FakeView(), 0, POINT{50, 50});
  t.OnLButtonDown(FakeView(), 0, POINT{50, 50});
  t.OnMouseMove(FakeView(), MK_SHIFT, POINT{60, 20});
  auto* made = static_cast<Angle*>(t.object);
  // The first leg runs along y 50 to (50, 50): Shift takes only y from the pointer, and Ctrl below
  // takes only x.
  EXPECT_EQ(made->points[2], (POINT{50, 20}));
  t.OnMouseMove(FakeView(), MK_CONTROL, POINT{70, 30});
  EXPECT_EQ(made->points[2], (POINT{70, 50}));
  t.OnLButtonDown(FakeView(), MK_CONTROL, POINT{70, 30});
  EXPECT_EQ(t.object, nullptr);
  WString text;
  Settings().labelName = true;
  made->labelMix = uint64_t{1} << 8;
  made->GetValueText(text);
  // The points (10, 50), (50, 50) and (70, 50) lie in a row with the vertex in the middle, hence
  // 180 degrees.
  EXPECT_EQ(text, u"180.00");  // no title before the angle
}

TEST_F(Lines, AngleRecordsAreToldApartBySize) {
  auto record = [&](int version, uint32_t headerLen, bool four, bool arrow) {
    std::vector<uint8_t> b;
    RecordWriter w(b);
    Angle a(four, POINT{1, 1});
    a.points[1] = {5, 5}, a.points[2] = {9, 1}, a.points[3] = {3, 8};
    a.pointCount = four ? 4 : 3;
    a.arrow = 2;
    a.WriteRecord(w, 0, 0);
    std::vector<uint8_t> o(b.begin(), b.begin() + headerLen);
    // The body starts at offset 206 in a current record: 24 bytes for three points, 9 more with
    // four points and 1 more for the arrow, which the older layouts leave out.
    o.insert(o.end(), b.begin() + 206, b.begin() + 206 + 24 + (four ? 9 : 0) + (four && arrow ? 1 : 0));
    // The copied header still has the full record's size, and the reader needs the shortened one
    // to tell the layouts apart.
    RecordWriter(o).patch32(0, static_cast<uint32_t>(o.size()));
    RecordReader r(o);
    return std::unique_ptr<Shape>(CreateShapeFromRecord(r, version, layer));
  };
  auto v5three = record(5, 197, false, false);
  ASSERT_TRUE(v5three);
  // The size is that of the current layout, 206 + 24, not of the 221 bytes that were read.
  EXPECT_EQ(v5three->GetRecordSize(), 230u);
  EXPECT_EQ(static_cast<Angle*>(v5three.get())->isFourPoint, 0);
  auto v5four = record(5, 197, true, false);
  ASSERT_TRUE(v5four);
  EXPECT_EQ(static_cast<Angle*>(v5four.get())->isFourPoint, 1);
  // The record ends before the arrow byte, so the 2 set above does not come back.
  EXPECT_EQ(static_cast<Angle*>(v5four.get())->arrow, 0);
  EXPECT_EQ(static_cast<Angle*>(v5four.get())->points[3], (POINT{3, 8}));
  auto v13 = record(13, 198, false, false);
  EXPECT_EQ(static_cast<Angle*>(v13.get())->isFourPoint, 0);
  auto v18 = record(18, 206, true, true);
  EXPECT_EQ(static_cast<Angle*>(v18.get())->arrow, 2);
}

TEST_F(Lines, MarksAndCircleOutlinesInBothRenderers) {
  ShapeDrawing g;
  GdiDC dc(g);
  // With an arm of 3 the strokes start at 10 - 3 = 7 and end at 10 + 3 + 1 = 14. The dash style
  // and width 4 of the pen must not show.
  DrawVertexMarksGdi(dc, {POINT{10, 10}}, LOGPEN{PS_DASH, {4, 0}, 0xFF}, 3);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pts[0], (DPOINT{7, 7}));
  EXPECT_EQ(g[0].pts[1], (DPOINT{14, 14}));
  EXPECT_EQ(g[1].pts[0], (DPOINT{13, 7}));
  EXPECT_EQ(g[1].pts[1], (DPOINT{6, 14}));
  EXPECT_EQ(g[0].style, static_cast<int>(PS_SOLID));
  EXPECT_EQ(g[0].width, 0);

  // A dashed circle: solid outline in Direct2D with a dashed diameter line; both dashed in GDI.
  auto* c = Add(new Circle(CIRCLE2, POINT{20, 50}));
  c->points[1] = {60, 50};
  c->circleFlags = 1;
  c->logpen.lopnStyle = PS_DASH;
  c->labelMix = 0;
  ShapeDrawing d, gg;
  D2DTarget rt(d);
  c->DrawD2D(rt, false);
  GdiDC gdc(gg);
  c->DrawGdi(gdc, false);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].kind, ShapeOp::Ellipse);
  EXPECT_EQ(d[0].style, 0);
  EXPECT_EQ(d[1].style, 1);
  ASSERT_EQ(gg.size(), 2u);
  EXPECT_EQ(gg[0].style, 1);
  // The diameter from (20, 50) to (60, 50) gives the centre (40, 50) and radius 20, hence this
  // box.
  EXPECT_EQ(gg[0].pts[0], (DPOINT{20, 30}));
  EXPECT_EQ(gg[0].pts[1], (DPOINT{60, 70}));
  EXPECT_EQ(gg[1].style, 1);

  // An arc over more than half a turn is the large arc through its middle point.
  auto* arc = Add(new Circle(ARC, POINT{30, 0}));
  arc->points[0] = {30, 20}, arc->points[1] = {20, 10}, arc->points[2] = {10, 20};
  arc->pointCount = 3;
  arc->points[1] = {20, 30};  // a lower point: the sweep through it
  // The points are now (28, 14), (20, 30) and (10, 20), on the circle of radius 10 about (20, 20).
  // Their angles are about -37, 90 and 180 degrees, so the sweep is about 217.
  arc->points[0] = {28, 14};
  arc->labelMix = 0;
  ShapeDrawing ad;
  D2DTarget art(ad);
  arc->DrawD2D(art, false);
  POINT s, e;
  double sweep, a0, a1;
  ASSERT_TRUE(arc->GetArc(s, e, sweep, a0, a1));
  ASSERT_EQ(ad.size(), 1u);
  EXPECT_EQ(ad[0].kind, ShapeOp::Path);
  EXPECT_GT(sweep, kPi);
}
