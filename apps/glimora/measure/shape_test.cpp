#include <gtest/gtest.h>

#include <cmath>

#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/text.h"

namespace {

// A shape whose values a test sets, for the base's label and value rules.
class ValueShape final : public Shape {
 public:
  ValueShape() : Shape(3) {}
  int GetObjectKind() const override { return 3; }
  int GetMeaType() const override { return 6; }
  void DrawD2D(D2DTarget& rt, bool o) override { DrawLabelD2D(rt, o); }
  void DrawGdi(GdiDC& dc, bool o) override { DrawLabelGdi(dc, o); }
  Shape* Clone(CLayer*) const override { return nullptr; }
  uint32_t GetRecordSize() const override { return 206; }
  bool HasValues() const override { return true; }
  bool GetAngle(double& v) const override { return angle ? (v = *angle, true) : false; }
  bool GetAreas(double& a, double& b) const override {
    if (!areas) return false;
    a = areas->first, b = areas->second;
    return true;
  }
  bool GetArea(double& v) const override { return area ? (v = *area, true) : false; }
  bool GetLength(double& v) const override { return length ? (v = *length, true) : false; }
  int GetLabelAnchor(POINT& a) const override {
    a = AnchorFromImage(pt1);
    return AnchorTopLeft;
  }
  bool GetValueText(WString& t) const override {
    WString v;
    if ((labelMix >> 9) & 1 && FormatArea(v)) AppendLabelValue(t, v, "ids_sheet4");
    if ((labelMix >> 3) & 1 && FormatLength(v)) AppendLabelValue(t, v, "ids_perimeter");
    return !t.empty();
  }
  std::optional<double> angle, area, length;
  std::optional<std::pair<double, double>> areas;
};

constexpr uint64_t Bit(int b) { return uint64_t{1} << b; }

class Shapes : public MeasureFixture {};

}  // namespace

TEST_F(Shapes, HandlesOfADegenerateBoxDrawOnceInBothRenderers) {
  auto* t = Add(new Text(POINT{10, 10}));
  ShapeDrawing gdi, d2d;
  GdiDC dc(gdi);
  t->DrawHandlesGdi(dc);
  ASSERT_EQ(gdi.size(), 1u);
  EXPECT_EQ(gdi[0].kind, ShapeOp::Rectangle);
  EXPECT_EQ(gdi[0].rop, Rop::Not);
  EXPECT_FALSE(gdi[0].fill);
  EXPECT_EQ(gdi[0].pts[0], (DPOINT{7, 7}));
  EXPECT_EQ(gdi[0].pts[1], (DPOINT{14, 14}));
  D2DTarget rt(d2d);
  t->DrawHandlesD2D(rt);
  EXPECT_EQ(d2d.size(), 1u);

  t->pt2 = {20, 20};
  gdi.clear();
  t->DrawHandlesGdi(dc);
  EXPECT_EQ(gdi.size(), 8u);
}

TEST_F(Shapes, EditsAreClampedToTheImageAndUnchangedEditsAreSilent) {
  auto* t = Add(new Text(POINT{10, 10}));
  t->pt2 = {99, 30};
  callbacks.clear();
  t->MoveHandle(5, POINT{200, 40}, 0);
  EXPECT_EQ(t->pt2, (POINT{99, 40}));
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].event, 12);
  t->MoveHandle(5, POINT{300, 40}, 0);
  EXPECT_EQ(callbacks.size(), 1u);

  // Touching the right edge: +5 does not move, -5 does.
  t->MoveBy(POINT{5, 0}, 0);
  EXPECT_EQ(t->pt1.x, 10);
  t->MoveBy(POINT{-5, 0}, 0);
  EXPECT_EQ(t->pt1.x, 5);
  EXPECT_EQ(t->pt2.x, 94);
}

TEST_F(Shapes, DragStepsKeepCachesAndFinalStepsDropThem) {
  auto* p = Add(new Point(POINT{10, 10}));
  callbacks.clear();
  p->stats.count = 5;
  p->MoveHandle(1, POINT{11, 10}, 0);
  EXPECT_EQ(p->stats.count, 5);
  EXPECT_EQ(panes.changes, (std::vector<bool>{true}));
  p->MoveHandle(1, POINT{12, 10}, kEditStep);
  EXPECT_EQ(p->stats.count, -1);
  EXPECT_EQ(panes.changes, (std::vector<bool>{true, false}));
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_EQ(callbacks[1].rows, (std::vector<int32_t>{0}));
  EXPECT_EQ(callbacks[1].layer, 0);
}

TEST_F(Shapes, SegmentHitsNeedADirectionAndAnglesIgnoreEndOrder) {
  auto* p = Add(new Point(POINT{10, 10}));
  EXPECT_FALSE(p->HitSegment(POINT{5, 5}, POINT{5, 5}, POINT{5, 5}));
  EXPECT_TRUE(p->HitSegment(POINT{0, 0}, POINT{10, 0}, POINT{5, 1}));
  EXPECT_FALSE(p->HitSegment(POINT{0, 0}, POINT{10, 0}, POINT{5, 2}));
  const DPOINT a{0, 0}, b{10, 3}, c{2, 1}, d{-4, 9};
  const double ab = AngleBetweenLines(a, b, c, d);
  EXPECT_DOUBLE_EQ(AngleBetweenLines(b, a, d, c), ab);
  EXPECT_DOUBLE_EQ(AngleBetweenLines(b, a, c, d), ab);
  EXPECT_NEAR(AngleBetweenLines({0, 0}, {10, 0}, {3, 3}, {3, -5}), kPi / 2, 1e-12);
  EXPECT_NEAR(AngleBetweenLines({0, 0}, {10, 10}, {0, 0}, {10, -10}), kPi / 2, 1e-12);
}

TEST_F(Shapes, LabelTextsJoinNameAndValues) {
  auto* s = Add(new ValueShape());
  s->SetName(u"R");
  s->area = 12.5;
  s->length = 3;
  WString t;
  s->labelMix = Bit(11) | Bit(9);
  ASSERT_TRUE(s->ComposeLabelText(t));
  EXPECT_EQ(t, u"R=12.50");
  s->labelMix = Bit(11) | Bit(9) | Bit(3);
  s->ComposeLabelText(t);
  EXPECT_EQ(t, u"R\n12.50\n3.00");
  Settings().labelName = true;
  s->ComposeLabelText(t);
  EXPECT_EQ(t, WString(u"R\n") + Tr("ids_sheet4") + u": 12.50\n" + Tr("ids_perimeter") + u": 3.00");

  // Only the name item, without an own name or automatic names: no label.
  s->SetName(u"");
  s->labelMix = Bit(11);
  EXPECT_FALSE(s->HasLabel());
  // Texts never carry one.
  auto* text = Add(new Text(POINT{1, 1}));
  text->labelMix = ~uint64_t{0};
  EXPECT_FALSE(text->HasLabel());
}

TEST_F(Shapes, AutomaticNamesCountEarlierObjectsOfTheSamePrefix) {
  Settings().autoName = true;
  Add(new Point(POINT{1, 1}));
  Add(new Text(POINT{2, 2}));
  Add(new Point(POINT{3, 3}));
  auto* third = Add(new Point(POINT{4, 4}));
  WString n;
  ASSERT_TRUE(third->GetDisplayName(n));
  EXPECT_EQ(n, GetNamePrefix(1) + u"3");
  third->SetName(u"own");
  third->GetDisplayName(n);
  EXPECT_EQ(n, u"own");
  WString none;
  EXPECT_FALSE(layer->At(1)->GetDisplayName(none));
}

TEST_F(Shapes, LabelsAreAnchoredAndFramedWhenSelected) {
  auto* s = Add(new ValueShape());
  s->pt1 = {10, 20};
  s->area = 1;
  s->labelMix = Bit(9);
  s->labelOffset = {2, 3};
  manager->view.numerator = 2;
  ShapeDrawing on, off;
  GdiDC dc(on);
  s->DrawLabelGdi(dc, false);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].kind, ShapeOp::Text);
  EXPECT_EQ(on[0].pts[0], (DPOINT{24, 46}));
  EXPECT_EQ(on[0].color, Settings().labelColor);
  manager->view.Select(s, false, false, false);
  on.clear();
  s->DrawLabelGdi(dc, false);
  EXPECT_EQ(on.size(), 5u);  // the text and the four dotted sides
  EXPECT_EQ(on[1].style, static_cast<int>(PS_DOT));
  EXPECT_EQ(on[1].color, 0xFF0000u);
  GdiDC out(off);
  s->DrawLabelGdi(out, true);
  EXPECT_EQ(off.size(), 1u);

  ShapeDrawing d;
  D2DTarget rt(d);
  s->DrawLabelD2D(rt, false);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[1].style, 1);
  EXPECT_EQ(d[1].color, RGB(0, 0, 255));
  // The laid-out rectangle is in client coordinates and serves the label hit test.
  manager->view.originX = 100;
  s->LayoutLabelD2D();
  int part = -1;
  EXPECT_TRUE(s->HitTestLabel(POINT{125, 47}, part));
  EXPECT_EQ(part, 0);
  EXPECT_FALSE(s->HitTestLabel(POINT{23, 47}, part));
}

TEST_F(Shapes, ValueTextsAndRows) {
  auto* s = Add(new ValueShape());
  s->pt1 = {0, 0};
  s->pt2 = {120, 7};
  ShapeProperties p;
  s->AddWidthRow(p);
  s->AddSlopeRow(p, 5, 0);
  s->AddSlopeRow(p, 0, 5);
  EXPECT_EQ(p.values[0].text, u"120");
  EXPECT_EQ(p.values[1].text, u"0.00");
  EXPECT_EQ(p.values[2].text, Tr("ids_na"));

  s->areas = std::make_pair(0.0, 0.0);
  WString t;
  EXPECT_FALSE(s->FormatHollowness(t));
  s->areas = std::make_pair(40.0, 10.0);
  EXPECT_TRUE(s->FormatHollowness(t));
  EXPECT_EQ(t, u"25.00");

  Settings().showAllAngle = true;
  s->angle = kPi / 2;
  ShapeProperties a;
  s->AddAngleRows(a);
  ASSERT_EQ(a.values.size(), 3u);
  EXPECT_EQ(a.values[0].text, u"1.57");
  EXPECT_EQ(a.values[1].text, u"90.00");
  EXPECT_EQ(a.values[2].text, u"0.50");

  EXPECT_EQ(AbbreviateText(u"abcd", false), u"abcd");
  EXPECT_EQ(AbbreviateText(u"abcde", false), u"a...");
  EXPECT_EQ(AbbreviateText(u"  ", true), u"...");

  // Lengths are in the current unit: 1000 pixels per metre in millimetres is one pixel per unit.
  manager->SetResolution(1000);
  Settings().currentUnit = 3;
  EXPECT_DOUBLE_EQ(s->PixelsPerUnit(), 1.0);
  Settings().currentUnit = 4;
  EXPECT_DOUBLE_EQ(s->PixelsPerUnit(), 10.0);
  ShapeProperties cal;
  s->AddWidthRow(cal);
  EXPECT_EQ(cal.values[0].text, u"12.00");
}

TEST_F(Shapes, PointCrossHitsAndLabel) {
  auto* p = Add(new Point(POINT{99, 50}));
  p->len = 16;
  p->logpen.lopnWidth.x = 3;
  EXPECT_TRUE(p->HitTest(POINT{115, 50}));
  EXPECT_FALSE(p->HitTest(POINT{116, 50}));

  manager->view.numerator = 2;
  ShapeDrawing gdi, d2d;
  GdiDC dc(gdi);
  p->DrawGdi(dc, false);
  D2DTarget rt(d2d);
  p->DrawD2D(rt, false);
  ASSERT_GE(gdi.size(), 2u);
  ASSERT_GE(d2d.size(), 2u);
  EXPECT_EQ(gdi[0].width, 3);  // the GDI cross keeps its pen width
  EXPECT_EQ(d2d[0].width, 6);  // the Direct2D one scales it
  EXPECT_EQ(gdi[0].pts[0], (DPOINT{198, 68}));
  EXPECT_EQ(gdi[0].pts[1], (DPOINT{198, 132}));
  EXPECT_EQ(gdi[1].pts[0], (DPOINT{166, 100}));

  // The label stands above the cross: its bottom-left corner len image pixels above the point.
  manager->view.numerator = 1;
  POINT a;
  EXPECT_EQ(p->GetLabelAnchor(a), AnchorBottomLeft);
  EXPECT_EQ(a, (POINT{99, 34}));
  PropertyItem style;
  style.kind = 3;
  EXPECT_FALSE(p->ApplyProperty(style));

  callbacks.clear();
  p->MoveHandle(1, POINT{99, 50}, 0);
  EXPECT_TRUE(callbacks.empty());
  p->MoveHandle(1, POINT{98, 50}, 0);
  EXPECT_EQ(callbacks.size(), 1u);
}

TEST_F(Shapes, TextFramesScaleAndAlign) {
  auto* t = Add(new Text(POINT{10, 10}));
  t->pt2 = {60, 40};
  t->bPen = 1;
  t->logpen.lopnWidth.x = 3;
  t->text = u"right";
  t->format = 2;
  manager->view.numerator = 2;
  ShapeDrawing gdi, d2d;
  GdiDC dc(gdi);
  t->DrawGdi(dc, false);
  D2DTarget rt(d2d);
  t->DrawD2D(rt, false);
  ASSERT_EQ(gdi.size(), 2u);
  EXPECT_EQ(gdi[0].width, 6);
  EXPECT_EQ(gdi[1].kind, ShapeOp::Text);
  EXPECT_EQ(gdi[1].pts[0], (DPOINT{26, 26}));
  EXPECT_EQ(gdi[1].align, 2);
  ASSERT_EQ(d2d.size(), 2u);
  EXPECT_EQ(d2d[0].width, 6);
  EXPECT_EQ(d2d[1].pts[0], (DPOINT{26, 26}));
  EXPECT_EQ(d2d[1].pts[1], (DPOINT{114, 74}));
  EXPECT_EQ(d2d[1].align, 2);
  EXPECT_EQ(t->logpen.lopnWidth.x, 3);  // restored after the GDI drawing

  host.editAnswer.reset();
  EXPECT_FALSE(t->EditWithDialog());
  EXPECT_EQ(t->text, u"right");
  host.editAnswer = u"right";
  const int before = modified;
  EXPECT_TRUE(t->EditWithDialog());
  EXPECT_EQ(modified, before);
  host.editAnswer = u"new";
  EXPECT_TRUE(t->EditWithDialog());
  EXPECT_EQ(t->text, u"new");
}
