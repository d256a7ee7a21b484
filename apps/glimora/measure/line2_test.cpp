#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measure/line2.h"
#include "measure/measure_test_support.h"
#include "measure/msm.h"

namespace {

class Lines2 : public MeasureFixture {
 protected:
  Line2* Make(int32_t kind, std::vector<POINT> pts) {
    auto* l = Add(new Line2(kind, pts[0]));
    if (kind == PARALLELANY) {
      l->anyPoints = pts;
    } else {
      for (size_t i = 0; i < pts.size(); ++i) l->P(static_cast<int>(i)) = pts[i];
      l->count = static_cast<int32_t>(pts.size());
    }
    return l;
  }
  // Clicks through the line tool of a measurement type.
  Line2* Clicks(int meaType, std::initializer_list<POINT> pts, UINT flags = 0) {
    CTool::CurrentMeaType() = meaType;
    CTool& t = CTool::FindTool();
    for (POINT p : pts) {
      t.OnMouseMove(FakeView(), flags, p);
      t.OnLButtonDown(FakeView(), flags, p);
    }
    return static_cast<Line2*>(layer->objects.back().get());
  }
};

TEST_F(Lines2, DistancesLengthsAndAnglesByKind) {
  double v = 0;
  // Both lines horizontal, then both vertical; a sloped pair uses only the second line's first point.
  EXPECT_TRUE(Make(PARALLEL2, {{0, 10}, {50, 10}, {5, 40}, {45, 40}})->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 30);
  EXPECT_TRUE(Make(PARALLEL2, {{10, 0}, {10, 50}, {34, 5}, {34, 45}})->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 24);
  EXPECT_TRUE(Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}, {70, 40}})->GetDistance(v));
  EXPECT_NEAR(v, 32, 1e-9);  // 40 × 4/5
  auto* degenerate = Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}, {40, 0}});
  EXPECT_FALSE(degenerate->GetDistance(v));
  auto* three = Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}});
  EXPECT_TRUE(three->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 50);
  EXPECT_FALSE(three->GetSecondLength(v));

  // PARALLEL4: with 7 points nothing; with 8 and B drawn the other way the midlines still pair the ends.
  auto* four = Make(PARALLEL4, {{0, 0}, {100, 0}, {100, 10}, {0, 10}, {0, 50}, {100, 50}, {0, 70}, {100, 70}});
  ASSERT_TRUE(four->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 55);  // midlines at y 5 and y 60
  DPOINT mids[8];
  ASSERT_EQ(four->GetUnitPoints(mids), 4);
  EXPECT_EQ(mids[0].y, 5);
  EXPECT_EQ(mids[1].y, 5);
  four->count = 7;
  EXPECT_FALSE(four->GetDistance(v));
  EXPECT_EQ(four->GetUnitPoints(mids), 0);

  // VERTICAL3 with p2 on line A: the foot is p2 and the length 0.
  auto* v3 = Make(VERTICAL3, {{0, 0}, {40, 20}, {20, 10}, {0, 0}});
  v3->UpdateFoot();
  EXPECT_EQ(v3->P(3), (POINT{20, 10}));
  ASSERT_TRUE(v3->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 0);
  auto* v3b = Make(VERTICAL3, {{0, 0}, {40, 0}, {15, 30}, {0, 0}});
  v3b->UpdateFoot();
  EXPECT_EQ(v3b->P(3), (POINT{15, 0}));

  // VERTICAL4 with 2 points is complete but has no second values.
  auto* v4 = Make(VERTICAL4, {{0, 0}, {40, 0}});
  EXPECT_TRUE(v4->HasValues());
  EXPECT_FALSE(v4->GetSecondLength(v));
  EXPECT_FALSE(v4->GetSecondAngle(v));
  DPOINT foot;
  EXPECT_FALSE(v4->GetPerpendicularFoot(foot));

  // Inclinations: 0 and π/2 exactly; down to the right (y growing) above π/2.
  EXPECT_EQ(LineInclination({0, 0}, {10, 0}), 0);
  EXPECT_EQ(LineInclination({0, 0}, {0, 10}), std::numbers::pi / 2);
  EXPECT_GT(LineInclination({0, 0}, {10, 10}), std::numbers::pi / 2);

  // PARALLELANY: one segment has no mean; cumulative segments all measure from the base line.
  auto* any = Make(PARALLELANY, {{0, 0}, {100, 0}, {50, 10}});
  EXPECT_EQ(any->GetSegmentCount(), 1);
  EXPECT_FALSE(any->GetMeanSegmentLength(v));
  any->anyPoints = {{0, 0}, {100, 0}, {50, 10}, {50, 25}};
  ASSERT_TRUE(any->GetSegmentLength(1, v));
  EXPECT_DOUBLE_EQ(v, 15);
  any->optionBits = 1;
  ASSERT_TRUE(any->GetSegmentLength(1, v));
  double total = 0;
  ASSERT_TRUE(any->GetDistance(total));
  EXPECT_DOUBLE_EQ(v, total);
  EXPECT_DOUBLE_EQ(total, 25);

  // Profile degree and flatness ratio from the two lengths.
  auto* pd = Make(PROFILEDEGREE, {{0, 0}, {40, 0}, {0, 10}, {30, 10}});
  WString t;
  ASSERT_TRUE(pd->FormatProfileDegree(t));
  EXPECT_EQ(t, u"25.00");
}

TEST_F(Lines2, TheToolPlacesEachKindWithItsPresses) {
  struct Case {
    int meaType, presses;
  };
  for (const Case& c : {Case{10, 4}, Case{11, 4}, Case{18, 3}, Case{23, 8}, Case{35, 4}, Case{38, 4}}) {
    const std::vector<POINT> pts = {{10, 10}, {60, 12}, {15, 40}, {55, 45}, {12, 60}, {58, 62}, {14, 80}, {50, 85}};
    CTool::CurrentMeaType() = c.meaType;
    CTool& t = CTool::FindTool();
    for (int i = 0; i < c.presses; ++i) {
      EXPECT_NE(t.object == nullptr, i > 0) << c.meaType << " press " << i;
      t.OnMouseMove(FakeView(), 0, pts[static_cast<size_t>(i)]);
      t.OnLButtonDown(FakeView(), 0, pts[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(t.object, nullptr) << c.meaType;
    auto* l = static_cast<Line2*>(layer->objects.back().get());
    EXPECT_EQ(l->GetMeaType(), c.meaType);
    EXPECT_TRUE(l->HasValues()) << c.meaType;
  }
  // The second line of a PARALLEL2 runs parallel to the first; PARALLEL4's last line too.
  auto* p2 = static_cast<Line2*>(layer->objects[0].get());
  EXPECT_NEAR((p2->P(3).y - p2->P(2).y) * 50.0, (p2->P(1).y - p2->P(0).y) * double(p2->P(3).x - p2->P(2).x), 50);
  // Ctrl holds the first line horizontal while it is placed.
  Line2* flat = Clicks(10, {{5, 5}, {40, 30}}, MK_CONTROL);
  EXPECT_EQ(flat->P(1).y, 5);
  CTool::CancelAll(manager.get());
}

TEST_F(Lines2, RecordsOfEveryVersionAndTheMeasurementFile) {
  auto* p2 = Make(PARALLEL2, {{0, 10}, {50, 10}, {5, 40}, {45, 40}});
  p2->showExtensionLines = 1;
  p2->extensionPen.lopnColor = 0x123456;
  p2->secondLabelOffset = {3, -4};
  auto* any = Make(PARALLELANY, {{0, 0}, {100, 0}, {50, 10}, {50, 25}});
  any->optionBits = 1;
  for (Line2* l : {p2, any}) {
    const auto bytes = RecordBytes(*l);
    EXPECT_EQ(bytes.size(), l->GetRecordSize());
    auto back = ReadBack(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(RecordBytes(*back), bytes);
  }
  // A kind outside 0..6 fails the object; a version-1 record has no second half.
  auto bad = RecordBytes(*p2);
  bad[206] = 7;
  EXPECT_FALSE(ReadBack(bad));
  std::vector<uint8_t> v1(60);
  RecordWriter w(v1);
  v1.clear();
  v1.resize(60);
  const uint32_t size = 60 + 4 + 4 + 32;
  for (int i = 0; i < 4; ++i) v1[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  v1[4] = 8;
  w.i32(PARALLEL2);
  w.i32(4);
  for (POINT p : {POINT{0, 10}, POINT{50, 10}, POINT{5, 40}, POINT{45, 40}}) w.point(p);
  auto old = ReadBack(v1, 1);
  ASSERT_TRUE(old);
  double d = 0;
  ASSERT_TRUE(old->GetDistance(d));
  EXPECT_DOUBLE_EQ(d, 30);

  // The whole image round-trips byte for byte.
  const auto image = manager->SaveImage();
  CMeasureManager again(FakeView(0x66), nullptr);
  ASSERT_TRUE(again.LoadData(image.data(), image.size()));
  EXPECT_EQ(again.SaveImage(), image);
}

TEST_F(Lines2, HandleDragsKeepTheirLinesParallelOrPerpendicular) {
  // PARALLEL2: without Ctrl p0 stays on A's line (only A's length follows); with Ctrl A turns about p1 and B
  // turns about p3 to stay parallel.
  auto* p2 = Make(PARALLEL2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  p2->MoveHandle(1, {20, 15}, 0);
  EXPECT_EQ(p2->P(0), (POINT{20, 10}));
  EXPECT_EQ(p2->P(2), (POINT{10, 40}));
  p2->P(0) = {10, 10};
  p2->BeginHandleDrag(1, MK_CONTROL);
  p2->MoveHandle(1, {10, 30}, MK_CONTROL);
  EXPECT_EQ(p2->P(0), (POINT{10, 30}));
  EXPECT_EQ(p2->P(2), (POINT{18, 56}));  // on the slope -1/2 through p3
  EXPECT_EQ(p2->P(3), (POINT{50, 40}));

  // PARALLELANY's base line: Ctrl keeps it horizontal, Shift vertical; drags are clamped into the image.
  auto* any = Make(PARALLELANY, {{10, 10}, {60, 30}, {30, 50}});
  any->MoveHandle(2, {70, 45}, MK_CONTROL);
  EXPECT_EQ(any->anyPoints[1], (POINT{70, 10}));
  any->MoveHandle(2, {70, 45}, MK_SHIFT);
  EXPECT_EQ(any->anyPoints[1], (POINT{10, 45}));
  any->MoveHandle(3, {150, -8}, 0);
  EXPECT_EQ(any->anyPoints[2], (POINT{99, 0}));

  // VERTICAL3: dragging the foot slides the perpendicular along A and keeps its length.
  auto* v3 = Make(VERTICAL3, {{0, 0}, {80, 40}, {20, 50}, {0, 0}});
  v3->UpdateFoot();
  ASSERT_EQ(v3->P(3), (POINT{36, 18}));
  double before = 0, after = 0;
  ASSERT_TRUE(v3->GetLength(before));
  v3->MoveHandle(4, {60, 30}, 0);
  EXPECT_EQ(v3->P(3), (POINT{60, 30}));
  EXPECT_EQ(v3->P(2), (POINT{44, 62}));
  ASSERT_TRUE(v3->GetLength(after));
  EXPECT_DOUBLE_EQ(after, before);

  // PARALLEL4: without Ctrl a point keeps its line parallel to A; with Ctrl the dragged line sets the new
  // direction and every other line turns about its end of the partner's parity.
  auto* p4 = Make(PARALLEL4, {{0, 0}, {40, 0}, {0, 10}, {40, 10}, {0, 50}, {40, 50}, {0, 70}, {40, 70}});
  p4->MoveHandle(3, {5, 14}, 0);
  EXPECT_EQ(p4->P(2), (POINT{5, 10}));
  p4->P(2) = {0, 10};
  p4->BeginHandleDrag(2, MK_CONTROL);
  p4->MoveHandle(2, {40, 20}, MK_CONTROL);
  EXPECT_EQ(p4->P(1), (POINT{40, 20}));
  EXPECT_EQ(p4->P(3), (POINT{32, 26}));
  for (int line = 1; line < 4; ++line) {
    const POINT a = p4->P(2 * line), b = p4->P(2 * line + 1);
    EXPECT_EQ(a.x, 0) << line;  // the kept ends
    EXPECT_NEAR(static_cast<double>(b.y - a.y) / (b.x - a.x), 0.5, 0.04) << line;
  }
}

TEST_F(Lines2, ParallelsThroughAnyPointsEndWithTheRightButton) {
  // Ctrl holds the base line horizontal while its second point is placed; Shift vertical.
  Line2* flat = Clicks(39, {{10, 10}, {50, 30}, {30, 40}}, MK_CONTROL);
  CTool& t = CTool::FindTool();
  EXPECT_EQ(flat->anyPoints[1], (POINT{50, 10}));
  ASSERT_EQ(flat->anyPoints.size(), 4u);  // q0, q1, q2 and the point under the mouse
  t.OnRButtonDown(FakeView(), 0, {30, 40});
  EXPECT_EQ(t.object, nullptr);
  ASSERT_EQ(layer->objects.size(), 1u);
  EXPECT_EQ(flat->anyPoints.size(), 3u);
  EXPECT_TRUE(flat->complete);
  EXPECT_EQ(flat->GetSegmentCount(), 1);

  // With only the base line left the object goes.
  Line2* upright = Clicks(39, {{20, 10}, {70, 60}}, MK_SHIFT);
  EXPECT_EQ(upright->anyPoints[1], (POINT{20, 60}));
  t.OnRButtonDown(FakeView(), 0, {70, 60});
  EXPECT_EQ(t.object, nullptr);
  EXPECT_EQ(layer->objects.size(), 1u);
}

TEST_F(Lines2, PartMovesStopAtTheBorderAndReportTheirKind) {
  auto* p2 = Make(PARALLEL2, {{10, 10}, {50, 10}, {10, 40}, {50, 40}});
  EXPECT_EQ(p2->HitTestPart({30, 10}), 0);
  EXPECT_EQ(p2->HitTestPart({30, 40}), 1);
  EXPECT_EQ(p2->HitTestPart({30, 25}), -1);
  p2->MovePart({0, -20}, 0, 0);
  EXPECT_EQ(p2->P(0), (POINT{10, 0}));
  EXPECT_EQ(p2->P(2), (POINT{10, 40}));
  // A move that has nothing left changes nothing and tells nobody.
  const size_t told = panes.changes.size();
  p2->MovePart({0, -5}, 0, 0);
  p2->MoveBy({0, -5}, 0);
  EXPECT_EQ(p2->P(0), (POINT{10, 0}));
  EXPECT_EQ(panes.changes.size(), told);
  // Arrow keys report final changes, mouse drags intermediate ones.
  p2->MoveBy({1, 0}, kEditKeys);
  ASSERT_EQ(panes.changes.size(), told + 1);
  EXPECT_FALSE(panes.changes.back());
  p2->MoveBy({1, 0}, 0);
  EXPECT_TRUE(panes.changes.back());
  // PARALLEL4's midlines are parts with extension lines shown, and move their two lines together.
  auto* p4 = Make(PARALLEL4, {{0, 20}, {40, 20}, {0, 30}, {40, 30}, {0, 50}, {40, 50}, {0, 70}, {40, 70}});
  EXPECT_EQ(p4->HitTestPart({20, 25}), -1);
  p4->showExtensionLines = 1;
  EXPECT_EQ(p4->HitTestPart({20, 25}), 10);
  EXPECT_EQ(p4->HitTestPart({20, 60}), 11);
  p4->MovePart({3, 4}, 10, 0);
  EXPECT_EQ(p4->P(3), (POINT{43, 34}));
  EXPECT_EQ(p4->P(4), (POINT{0, 50}));
}

TEST_F(Lines2, GridEditsKeepTheConstraint) {
  NamedPoint np;
  auto edit = [&](Line2* l, int i, POINT v, char axis) {
    np.point = v;
    np.axis = axis;
    return l->SetPointFromGrid(i, np);
  };
  // A sloped reference: the point stays on the parallel through its partner.
  auto* p2 = Make(PARALLEL2, {{0, 0}, {40, 20}, {10, 40}, {50, 60}});
  ASSERT_TRUE(edit(p2, 2, {20, 40}, 'X'));
  EXPECT_EQ(p2->P(2), (POINT{20, 45}));
  ASSERT_TRUE(edit(p2, 2, {20, 55}, 'Y'));
  EXPECT_EQ(p2->P(2), (POINT{40, 55}));
  // A horizontal reference: a 'Y' edit moves the whole line, an 'X' edit only the point.
  auto* flat = Make(PARALLEL2, {{0, 10}, {40, 10}, {0, 30}, {40, 30}});
  ASSERT_TRUE(edit(flat, 2, {0, 35}, 'Y'));
  EXPECT_EQ(flat->P(3), (POINT{40, 35}));
  ASSERT_TRUE(edit(flat, 2, {5, 35}, 'X'));
  EXPECT_EQ(flat->P(2), (POINT{5, 35}));
  EXPECT_EQ(flat->P(3), (POINT{40, 35}));
  // VERTICAL4 with a vertical reference keeps B horizontal.
  auto* v4 = Make(VERTICAL4, {{20, 0}, {20, 60}, {0, 30}, {40, 30}});
  ASSERT_TRUE(edit(v4, 2, {0, 12}, 'Y'));
  EXPECT_EQ(v4->P(3), (POINT{40, 12}));
  // VERTICAL3's foot slides the perpendicular along A.
  auto* v3 = Make(VERTICAL3, {{0, 0}, {80, 40}, {20, 50}, {36, 18}});
  ASSERT_TRUE(edit(v3, 3, {60, 18}, 'X'));
  EXPECT_EQ(v3->P(3), (POINT{60, 30}));
  EXPECT_EQ(v3->P(2), (POINT{44, 62}));
  // An unchanged value is handled without a notification; an incomplete object takes no edits.
  const size_t told = panes.changes.size();
  EXPECT_TRUE(edit(v3, 3, {60, 30}, 'X'));
  EXPECT_EQ(panes.changes.size(), told);
  auto* three = Make(PARALLEL2, {{0, 0}, {40, 20}, {10, 40}});
  EXPECT_FALSE(edit(three, 0, {5, 0}, 'X'));

  // Property edits: the cumulative switch also sends event 20; an unchanged value sends nothing.
  auto* any = Make(PARALLELANY, {{0, 0}, {40, 0}, {10, 10}});
  PropertyItem acum;
  acum.kind = 34;
  acum.value = 1;
  panes.events.clear();
  ASSERT_TRUE(any->ApplyProperty(acum));
  EXPECT_EQ(any->optionBits & 1, 1u);
  EXPECT_EQ(panes.Codes(), (std::vector<int>{13, 20}));
  ASSERT_TRUE(any->ApplyProperty(acum));
  EXPECT_EQ(panes.events.size(), 2u);
  PropertyItem item;
  item.kind = 12;
  item.value = 1;
  ASSERT_TRUE(any->ApplyProperty(item));
  EXPECT_EQ(any->showExtensionLines, 1);
  item.kind = 28;
  EXPECT_FALSE(v3->ApplyProperty(item));  // no label position for the perpendiculars
  item.kind = 9;
  EXPECT_FALSE(any->ApplyProperty(item));
}

TEST_F(Lines2, PropertyRowsByKind) {
  struct Case {
    int32_t kind;
    std::vector<POINT> pts;
    std::vector<int> items;
    WString lastPoint;
  };
  const std::vector<POINT> four = {{0, 0}, {40, 20}, {20, 30}, {20, -10}};
  const Case cases[] = {
      {PARALLEL2, four, {23, 17, 28, 1, 2, 3, 12, 13, 14, 15}, TrNumbered("ids_sheet8", 2)},
      {VERTICAL4, four, {23, 17, 1, 2, 3, 12, 13, 14, 15}, TrNumbered("ids_sheet8", 2)},
      {VERTICAL3, four, {23, 17, 1, 2, 3, 12, 13, 14, 15}, Tr("ids_foot")},
      {PROFILEDEGREE, four, {23, 17, 1, 2, 3}, TrNumbered("ids_sheet8", 2)},
      {PARALLELANY, {{0, 0}, {40, 0}, {10, 10}}, {23, 17, 28, 1, 2, 3, 12, 13, 14, 15, 34},
       Format(Tr("ids_pointname"), 3)},
  };
  for (const Case& c : cases) {
    ShapeProperties p;
    Make(c.kind, c.pts)->FillProperties(p, false);
    std::vector<int> kinds;
    for (const PropertyItem& i : p.items) kinds.push_back(i.kind);
    EXPECT_EQ(kinds, c.items) << c.kind;
    ASSERT_FALSE(p.points.empty());
    EXPECT_EQ(p.points.back().name, c.lastPoint) << c.kind;
  }
  // The perpendiculars show both slopes, the second not available for an upright B; and the foot.
  ShapeProperties p;
  auto* v4 = Make(VERTICAL4, four);
  v4->FillProperties(p, false);
  const ValueRow* slope = p.Value(Tr("ids_slope"));
  ASSERT_TRUE(slope);
  EXPECT_EQ(slope->text, u"-0.50, " + Tr("ids_na"));
  EXPECT_TRUE(p.Value(Tr("ids_foot")));
  EXPECT_FALSE(p.Value(Tr("ids_sheet9")));
}

TEST_F(Lines2, DerivedLinesAndLabels) {
  // VERTICAL3: a foot beyond p1 gets an extension from p1; one between the ends none. Both get the parallel
  // through p2, as long as A.
  auto* v3 = Make(VERTICAL3, {{0, 0}, {40, 0}, {60, 30}, {60, 0}});
  v3->showExtensionLines = 1;
  std::vector<std::pair<DPOINT, DPOINT>> lines;
  v3->ExtensionLines(lines, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, (DPOINT{40, 0}));
  EXPECT_EQ(lines[0].second, (DPOINT{60, 0}));
  EXPECT_EQ(lines[1].second, (DPOINT{80, 30}));
  EXPECT_EQ(lines[2].second, (DPOINT{40, 30}));
  v3->P(2) = {20, 30};
  v3->UpdateFoot();
  lines.clear();
  v3->ExtensionLines(lines, false);
  EXPECT_EQ(lines.size(), 2u);

  // PARALLEL2 without extension lines draws no distance segment, but its label sits at the segment's middle;
  // the label's distance segment is hit and slides along the lines.
  auto* p2 = Make(PARALLEL2, {{0, 10}, {40, 10}, {0, 30}, {40, 30}});
  p2->labelMix = 1ull << 4;
  lines.clear();
  p2->ExtensionLines(lines, true);
  EXPECT_TRUE(lines.empty());
  ShapeDrawing drawn;
  D2DTarget screen(drawn);
  p2->DrawD2D(screen, true);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().kind, ShapeOp::Text);
  EXPECT_EQ(drawn.back().text, u"20.00");
  p2->LayoutLabelD2D();
  ASSERT_FALSE(p2->labelRect.IsRectEmpty());
  EXPECT_EQ(p2->labelRect.left, 20);
  EXPECT_NEAR((p2->labelRect.top + p2->labelRect.bottom) / 2.0, 20, 1);
  int label = -1;
  ASSERT_TRUE(p2->HitTestLabel({20, 15}, label));
  EXPECT_EQ(label, 1);
  p2->MoveLabelBy({5, 3}, 1);
  EXPECT_EQ(p2->GetDistanceSegment(true).m, (DPOINT{25, 10}));
  p2->MoveLabelBy({0, 0}, -1);  // the release keeps only the coordinate along the lines
  EXPECT_EQ(p2->secondLabelOffset, (POINT{5, 0}));
  // A label whose text would be empty leaves no rectangle.
  p2->P(3) = p2->P(2);
  p2->LayoutLabelD2D();
  EXPECT_TRUE(p2->labelRect.IsRectEmpty());

  // PARALLELANY: each distance from the previous parallel, or with the cumulative bit from the base line.
  auto* any = Make(PARALLELANY, {{0, 0}, {40, 0}, {10, 10}, {30, 25}});
  auto d = any->AnyDistances();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].f, (DPOINT{30, 10}));
  any->optionBits = 1;
  d = any->AnyDistances();
  EXPECT_EQ(d[1].f, (DPOINT{30, 0}));

  // At 1:1 both drawing paths draw the same lines.
  auto* p4 = Make(PARALLEL4, {{0, 20}, {40, 20}, {0, 30}, {40, 30}, {0, 50}, {40, 50}, {0, 70}, {40, 70}});
  p4->showExtensionLines = 1;
  p4->labelMix = 0;
  ShapeDrawing g, dd;
  GdiDC gdc(g);
  p4->DrawGdi(gdc, true);
  D2DTarget rt(dd);
  p4->DrawD2D(rt, true);
  ASSERT_EQ(g.size(), 7u);  // four lines, two midlines and the distance segment
  ASSERT_EQ(dd.size(), g.size());
  for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].pts, dd[i].pts) << i;
}

}  // namespace
