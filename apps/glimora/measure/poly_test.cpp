/*
 * These tests drive point-list objects in two ways: by mouse events sent through the tool, and by
 * objects built in one step and asked for their values. The mouse path covers finishing by point
 * count, right clicks, constraints and free-hand sampling. The direct path covers measurements,
 * records, exports and labels. Tests that leave a drawing unfinished end with CancelAll, so that
 * later clicks start a new object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "measure/export.h"
#include "measure/measure_test_support.h"
#include "measure/poly.h"
#include "measure/records.h"
#include "platform/clipboard.h"
#include "platform/dpi.h"
#include "widgets/filedlg.h"

namespace {

class Polys : public MeasureFixture {
 protected:
  CTool& Use(int meaType) {
    // FindTool takes no argument and depends on this shared code, so the code is set first and
    // stays in force for later FindTool calls.
    CTool::CurrentMeaType() = meaType;
    return CTool::FindTool();
  }
  // Clicks through the point-list tool, moving to each point first.
  Poly* Clicks(int meaType, std::initializer_list<POINT> pts, UINT flags = 0) {
    CTool& t = Use(meaType);
    for (POINT p : pts) {
      t.OnMouseMove(FakeView(), flags, p);
      t.OnLButtonDown(FakeView(), flags, p);
      t.OnLButtonUp(FakeView(), flags, p);
    }
    // Points at the layer's own last object, so it must not be used after a right click has
    // dropped that object.
    return static_cast<Poly*>(layer->objects.back().get());
  }
  // The list needs at least one point, and five for code 5, because the fit receives a bare
  // pointer without a count. The points are assigned past the editing methods, so the bounds are
  // updated by hand afterwards.
  Poly* Make(int32_t code, std::vector<POINT> pts, uint32_t flags = 0) {
    auto* p = Add(new Poly(code, pts[0], flags));
    p->points = pts;
    if (code == 5) EllipseFrom5Points(pts.data(), p->fit);
    p->UpdateBounds();
    return p;
  }
};

}  // namespace

TEST_F(Polys, EllipsesAndThreeCornerRectanglesFinishByTheirPointCount) {
  Poly* e5 = Clicks(31, {{50, 20}, {70, 30}, {75, 50}, {50, 70}, {30, 45}});
  EXPECT_EQ(CTool::FindTool().object, nullptr);
  EXPECT_EQ(e5->points.size(), 5u);
  EXPECT_TRUE(e5->fit.valid);
  Poly* e3 = Clicks(32, {{10, 10}, {40, 10}, {40, 30}});
  EXPECT_EQ(CTool::FindTool().object, nullptr);
  EXPECT_EQ(e3->GetMeaType(), 32);
  EXPECT_TRUE(e3->fit.valid);
  Poly* r3 = Clicks(33, {{10, 60}, {50, 60}, {52, 90}});
  EXPECT_EQ(CTool::FindTool().object, nullptr);
  // The first edge runs along y = 60 to (50, 60), so the click at (52, 90) is moved onto x = 50.
  // The sides are then 40 and 30, which gives the area of 1200 below.
  EXPECT_EQ(r3->points[2], (POINT{50, 90}));  // a right angle at the second corner
  double v;
  ASSERT_TRUE(r3->GetArea(v));
  EXPECT_EQ(v, 1200);

  // Dragging any corner keeps the right angle (the third corner is snapped again).
  r3->MoveHandle(1, POINT{10, 70}, 0);
  const POINT p0 = r3->points[0], p1 = r3->points[1], p2 = r3->points[2];
  const double dot = double(p0.x - p1.x) * (p2.x - p1.x) + double(p0.y - p1.y) * (p2.y - p1.y);
  // An exact right angle gives a dot product of 0. Rounding a corner shifts x and y by at most
  // half a pixel each, which changes the product by at most about 0.71 times the edge length.
  EXPECT_LE(std::fabs(dot), Dist(p0, p1));  // within the rounding to whole pixels
  EXPECT_NE(p2, (POINT{50, 90}));
}

TEST_F(Polys, RightClicksEndOrDropPolygons) {
  CTool& t = Use(8);
  Clicks(8, {{10, 10}, {40, 10}});
  t.OnRButtonDown(FakeView(), 0, POINT{20, 30});  // fewer than three fixed vertices: dropped
  EXPECT_TRUE(layer->objects.empty());
  Poly* p = Clicks(8, {{10, 10}, {40, 10}, {40, 40}, {10, 40}});
  t.OnRButtonDown(FakeView(), 0, POINT{20, 30});
  EXPECT_EQ(t.object, nullptr);
  ASSERT_EQ(layer->objects.size(), 1u);
  EXPECT_EQ(p->points.size(), 4u);  // the floating vertex is gone

  // On a vertex handle of the selected polygon a right click removes that vertex; three vertices stay.
  manager->view.Select(p, false, false, false);
  // (40, 40) is the third vertex; removing it takes the polygon from four vertices to three, the
  // fewest the next click may leave.
  t.OnRButtonDown(FakeView(), 0, POINT{40, 40});
  EXPECT_EQ(p->points.size(), 3u);
  t.OnRButtonDown(FakeView(), 0, POINT{10, 10});
  EXPECT_EQ(p->points.size(), 3u);
}

TEST_F(Polys, ConstraintsHoldNewEdges) {
  // Shift: vertical first edge, then right angles; Ctrl: horizontal first edge, then straight on.
  Poly* s = Clicks(8, {{10, 10}, {14, 40}, {40, 44}}, MK_SHIFT);
  // The click at (14, 40) takes its x from the first point. The edge is then vertical, so the next
  // one must be horizontal and (40, 44) takes y = 40.
  EXPECT_EQ(s->points[1], (POINT{10, 40}));
  EXPECT_EQ(s->points[2], (POINT{40, 40}));
  CTool::CancelAll(manager.get());
  Poly* c = Clicks(8, {{10, 10}, {30, 14}, {50, 20}}, MK_CONTROL);
  // Here y comes from the first point, and the third click continues the same horizontal line
  // instead of turning.
  EXPECT_EQ(c->points[1], (POINT{30, 10}));
  EXPECT_EQ(c->points[2], (POINT{50, 10}));
  CTool::CancelAll(manager.get());
  // A multi-point line keeps every further point on the line of its first two.
  Poly* m = Clicks(30, {{10, 10}, {30, 20}, {50, 37}, {70, 1}});
  for (size_t i = 2; i < m->points.size(); ++i) {
    const POINT q = m->points[i];
    // The first two points fix a slope of (20 - 10) / (30 - 10) = 0.5 through (10, 10).
    EXPECT_EQ(q.y, RoundHalfUp(10 + (q.x - 10) * 0.5)) << i;
  }
  m->MoveHandle(3, POINT{60, 90}, 0);
  // Handles count from 1, so handle 3 is points[2]. The pointer's x is kept and y follows the
  // line: 10 + (60 - 10) * 0.5 = 35.
  EXPECT_EQ(m->points[2], (POINT{60, 35}));
  CTool::CancelAll(manager.get());
}

TEST_F(Polys, FreeHandDropsClosePointsButKeepsTheRelease) {
  CTool& t = Use(24);
  t.OnLButtonDown(FakeView(), 0, POINT{10, 10});
  t.OnMouseMove(FakeView(), 0, POINT{14, 10});  // closer than 9 pixels: dropped
  t.OnMouseMove(FakeView(), 0, POINT{25, 10});
  t.OnLButtonUp(FakeView(), 0, POINT{27, 10});  // the release is always kept
  auto* f = static_cast<Poly*>(t.object);
  ASSERT_TRUE(f);
  // (14, 10) lies 4 pixels from the start and is missing; (27, 10) lies only 2 pixels from its
  // predecessor but is the release.
  EXPECT_EQ(f->points, (std::vector<POINT>{{10, 10}, {25, 10}, {27, 10}}));
  EXPECT_EQ(f->GetHandleCount(), 1);
  CTool::CancelAll(manager.get());
}

TEST_F(Polys, ValuesOfTheVariants) {
  Poly* tri = Make(6, {{0, 0}, {3, 0}, {3, 4}});
  EXPECT_EQ(tri->GetSegmentCount(), 3);
  EXPECT_EQ(tri->GetSegmentAngleCount(), 3);
  double sum = 0, v;
  // The angles are in radians at this point, so those of a triangle add up to pi.
  for (int i = 0; i < 3; ++i) tri->GetSegmentAngle(i, v), sum += v;
  EXPECT_NEAR(sum, kPi, 1e-12);
  // The closing edge from (3, 4) back to (0, 0) counts as the third segment, hence the 5.00.
  EXPECT_EQ(SegmentValuesText(*tri, true), u"3.00,4.00,5.00");
  EXPECT_FALSE(tri->GetAngle(v));  // a finished polygon has no angle
  Poly* two = Make(6, {{0, 0}, {6, 8}});
  double a, b;
  // With two points the closing edge runs back over the first one, so both segments measure
  // sqrt(36 + 64) = 10.
  two->GetSegmentLength(0, a), two->GetSegmentLength(1, b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 10);

  Poly* fp = Make(26, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  fp->GetLength(v);
  EXPECT_EQ(v, 30);  // no closing edge
  fp->GetArea(v);
  // The length leaves the contour open, but the area is that of the closed 10 by 10 square.
  EXPECT_EQ(v, 100);

  Poly* square = Make(6, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // From here on the angles come out in degrees.
  Settings().angleUnit = 1;
  EXPECT_EQ(SegmentValuesText(*square, false), u"90.00,90.00,90.00,90.00");
  Poly* curve = Make(17, {{0, 0}, {10, 0}, {10, 10}, {20, 10}});
  EXPECT_EQ(curve->GetSegmentCount(), 3);
  // An open curve has angles only at its inner vertices: four points give three segments and two
  // angles.
  EXPECT_EQ(curve->GetSegmentAngleCount(), 2);

  Poly* hollow = Make(22, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  hollow->innerPoints = {{2, 2}, {7, 2}, {7, 7}, {2, 7}};
  hollow->labelMix = uint64_t{1} << 17;
  Settings().drawSizeUnit = true;
  WString t;
  ASSERT_TRUE(hollow->GetValueText(t));
  // The inner square has an area of 25 and the outer one 100.
  EXPECT_EQ(t, u"25.00%");
  std::swap(hollow->points, hollow->innerPoints);
  hollow->GetValueText(t);
  // After the swap the larger contour sits in innerPoints. The text is still 25.00%, not 400.00%,
  // so the ratio does not depend on which list holds which contour.
  EXPECT_EQ(t, u"25.00%");

  // Four points lie exactly 10 from (50, 50), the fifth about 9.9. The ellipse through all five is
  // therefore not quite a circle: its eccentricity is 0.2, under the bound of 0.25.
  const POINT circle[5] = {{60, 50}, {50, 60}, {40, 50}, {50, 40}, {57, 57}};
  Poly* e = Make(5, std::vector<POINT>(circle, circle + 5));
  ASSERT_TRUE(e->fit.valid);
  ASSERT_TRUE(e->GetEccentricity(v));
  EXPECT_LT(v, 0.25);
  e->RemoveLastPoint();
  // Four points do not determine an ellipse, so each of the three getters must return false.
  EXPECT_FALSE(e->GetArea(v) || e->GetLength(v) || e->GetRadii(a, b));
}

TEST_F(Polys, RecordsHoldBothContoursAndSmallFreeHandPoints) {
  Poly* h = Make(22, {{0, 0}, {10, 0}, {10, 10}});
  h->innerPoints = {{2, 2}, {5, 2}, {5, 5}};
  Poly* f = Make(16, {{-5, 7}, {30000, -30000}});
  Poly* r3 = Make(3, {{1, 1}, {9, 1}, {9, 5}});
  std::vector<uint8_t> b;
  RecordWriter w(b);
  for (Shape* s : {static_cast<Shape*>(h), static_cast<Shape*>(f), static_cast<Shape*>(r3)}) s->WriteRecord(w, 0, 0);
  // Free-hand points take 4 bytes each and the others 8: two contours of three points add 24 each,
  // and the two free-hand points add 8.
  EXPECT_EQ(b.size(), (218u + 24 + 24) + (214u + 8) + (218u + 24));
  RecordReader r(b);
  std::unique_ptr<Shape> h2(CreateShapeFromRecord(r, 18, layer)), f2(CreateShapeFromRecord(r, 18, layer)),
      r32(CreateShapeFromRecord(r, 18, layer));
  ASSERT_TRUE(h2 && f2 && r32);
  EXPECT_EQ(static_cast<Poly*>(h2.get())->innerPoints, h->innerPoints);
  EXPECT_EQ(static_cast<Poly*>(f2.get())->points, f->points);
  EXPECT_EQ(r32->classCode, 3);
  EXPECT_NE(dynamic_cast<Poly*>(r32.get()), nullptr);  // the tail marker makes kind 3 a point list
  // The three reads together must use up exactly what was written, because each record starts
  // where the reader of the one before it stopped.
  EXPECT_EQ(r.remaining(), 0u);

  // A count above 32768 or beyond the data is refused.
  std::vector<uint8_t> bad(b.begin(), b.begin() + 206);
  RecordWriter bw(bad);
  bw.i32(40000);
  // The copied size field still says 266, more than the 210 bytes present. Without the patch the
  // record would be refused for its size and the count would never be looked at.
  bw.patch32(0, static_cast<uint32_t>(bad.size()));
  RecordReader br(bad);
  EXPECT_EQ(CreateShapeFromRecord(br, 18, layer), nullptr);
}

TEST_F(Polys, SegmentExportsGoToTheClipboardCsvAndWorkbook) {
  Poly* tri = Make(6, {{0, 0}, {3, 0}, {3, 4}});
  ExportSegmentValues(*tri, true, 0);
  EXPECT_EQ(clipboard.GetText(), std::optional<WString>(u"3.00,4.00,5.00"));
  ScopedFileDialogs dialogs;
  const std::string path = ScratchPath("segments.csv");
  // The prepared answer stands in for the user's choice in the save dialog that target 1 opens;
  // target 0 above goes to the clipboard.
  dialogs.dialogs.saveAnswers = {Utf8ToW(path)};
  ExportSegmentValues(*tri, true, 1);
  // Binary mode keeps the bytes as written, so the comparison also rules out a byte order mark or
  // a trailing line break.
  FILE* fcsv = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(fcsv);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof(buf), fcsv);
  std::fclose(fcsv);
  EXPECT_EQ(std::string(buf, n), "3.00,4.00,5.00");
  const std::string book = ScratchPath("segments.xlsx");
  ASSERT_TRUE(WriteSegmentWorkbook(book, *tri, true));
  // One point makes no segment: the workbook is refused, and the clipboard export must leave the
  // earlier text alone.
  Poly* empty = Make(17, {{1, 1}});
  EXPECT_FALSE(WriteSegmentWorkbook(book + "2", *empty, true));
  clipboard.SetText(u"x");
  ExportSegmentValues(*empty, true, 0);
  EXPECT_EQ(clipboard.GetText(), std::optional<WString>(u"x"));
  std::remove(path.c_str());
  std::remove(book.c_str());
}

TEST_F(Polys, SegmentLabelsOfMultiSegmentLines) {
  // Each segment's length at its middle, shifted right by 4 pixels at 96 DPI; with label position 1 at its start.
  auto* l = Make(17, {{0, 0}, {30, 40}, {30, 60}});
  EXPECT_TRUE(l->SegmentLabels().empty());  // label item 13 not chosen
  l->labelMix = uint64_t{1} << 13;
  auto labels = l->SegmentLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, u"50.00");
  EXPECT_EQ(labels[1].text, u"20.00");
  const LONG shift = MulDiv(4, ScreenDpiX(), 96);
  // The first segment runs from (0, 0) to (30, 40), so its middle is (15, 20); only x is shifted.
  EXPECT_EQ(labels[0].anchor, (POINT{15 + shift, 20}));
  EXPECT_EQ(labels[0].code, AnchorMiddleLeft);
  l->labelpos = 1;
  // The second segment starts at (30, 40), and at this position no shift is added.
  EXPECT_EQ(l->SegmentLabels()[1].anchor, (POINT{30, 40}));
  // They are drawn before the object's own label; closed polygons have none.
  ShapeDrawing d;
  D2DTarget rt(d);
  l->DrawD2D(rt, true);
  int texts = 0;
  for (const ShapeOp& op : d) texts += op.kind == ShapeOp::Text;
  EXPECT_EQ(texts, 2);
  auto* polygon = Make(6, {{0, 0}, {30, 40}, {30, 60}});
  polygon->labelMix = uint64_t{1} << 13;
  EXPECT_TRUE(polygon->SegmentLabels().empty());
}

TEST_F(Polys, AnEllipseThatLosesItsPointsLosesItsFit) {
  auto* e = Make(5, {{30, 20}, {10, 20}, {20, 25}, {20, 15}, {26, 24}});
  ASSERT_TRUE(e->fit.valid);
  e->points.pop_back();
  // The point was taken straight out of the vector, which leaves the old fit in place. A move by
  // zero changes no coordinate but makes the object work out its fit again.
  e->Offset(0, 0);
  EXPECT_FALSE(e->fit.valid);
  PixelStats s;
  EXPECT_FALSE(e->GetPixelStats(s));
}
