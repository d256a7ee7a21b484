// Every shape type against hand-computed geometry: values in pixels and in a calibrated unit, hit tests,
// handles, moves, flips, labels and the coordinates it paints.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <map>
#include <optional>

#include "shape_factory.h"
#include "shapes.h"
#include "test_support.h"

namespace {

// Keys for the measured quantities a shape can have, each read through one getter in value(). The
// table of cases maps them to hand-computed results, and a key missing from a row means that this
// quantity is not compared for that shape.
enum Val { kLen, kWid, kPer, kArea, kDia, kDia2, kDist, kAng, kLen2, kLong, kShort };

// One row holds all that the table tests need for a type, so a new type is covered by adding a
// row. The last two fields have defaults, which lets most rows leave them out.
struct ShapeCase {
  int type;
  QList<QPointF> pts;  // placed one by one with setPt(count, p)
  std::map<Val, double> values;
  QPointF hit, miss;
  int handles;
  // A null rectangle skips the comparison, as the text shape does.
  QRectF paintBounds;  // union of the figure's strokes in the shape's colour
  QString firstLabel;  // label line 0, uncalibrated; empty: none
  double barLength = 0;
  QString text = {};
};

// Built once, on the first call, and shared by reference. The rectangle must stay first, because
// the handle colour test takes row 0. Points are given as a user might place them, and some shapes
// pull them into line: the parallel's last point (100,30) ends at y 20, so its distance is 20.
const std::vector<ShapeCase>& cases() {
  static const std::vector<ShapeCase> c = {
      {eRect,
       {{10, 10}, {40, 30}},
       {{kLen, 30}, {kWid, 20}, {kPer, 100}, {kArea, 600}},
       {10, 20},
       {25, 20},
       8,
       {10, 10, 30, 20},
       " W = 20.00 px "},
      {eEllipse,
       {{0, 0}, {100, 60}},
       {{kLong, 100}, {kShort, 60}, {kArea, 4712.3889}, {kPer, 255.26998}},
       {50, 0},
       {50, 30},
       8,
       {0, 0, 100, 60},
       " b = 60.00 px "},
      {ePolygon,
       {{0, 0}, {10, 0}, {0, 10}},
       {{kPer, 34.1421356}, {kArea, 50}},
       {5, 0},
       {30, 30},
       3,
       {0, 0, 10, 10},
       " A = 50.00 px\u00b2 "},
      {eHLine, {{10, 20}, {50, 80}}, {{kLen, 40}}, {30, 24}, {30, 25}, 2, {10, 20, 40, 0}, " L = 40.00 px "},
      {eVLine, {{20, 10}, {80, 50}}, {{kLen, 40}}, {24, 30}, {25, 30}, 2, {20, 10, 0, 40}, " L = 40.00 px "},
      {eArbLine, {{0, 0}, {30, 40}}, {{kLen, 50}}, {15, 20}, {40, 0}, 2, {0, 0, 30, 40}, " L = 50.00 px "},
      {eArrow, {{0, 0}, {100, 0}}, {{kLen, 100}}, {50, 0}, {50, 30}, 2, {0, -15.84, 100, 31.68}, " L = 100.00 px "},
      {ePoint, {{10, 20}}, {}, {10, 20}, {20, 20}, 1, {4, 14, 12, 12}, " (10.00,20.00) px "},
      {eAngle, {{10, 0}, {0, 0}, {0, 10}}, {{kAng, 90}}, {5, 0}, {20, 20}, 3, {0, 0, 20, 20}, " 90.00\u00b0 "},
      {e4PtAngle,
       {{0, 0}, {10, 0}, {0, 5}, {0, 15}},
       {{kAng, 90}},
       {5, 0},
       {20, 20},
       4,
       {-5.28, -5.28, 25.28, 25.28},
       " 90.00\u00b0 "},
      {eParallel,
       {{0, 0}, {100, 0}, {0, 20}, {100, 30}},
       {{kDist, 20}},
       {50, 10},
       {50, 40},
       4,
       {0, 0, 100, 20},
       " D = 20.00 px "},
      {eTwoParallels,
       {{0, 0}, {100, 0}, {0, 10}, {100, 12}, {0, 50}, {100, 50}, {0, 70}, {100, 70}},
       {{kDist, 55}},
       {50, 30},
       {150, 30},
       8,
       {0, 0, 100, 70},
       " D = 55.00 px "},
      {eVertical,
       {{0, 0}, {100, 0}, {30, 40}},
       {{kDist, 40}},
       {30, 20},
       {60, 20},
       3,
       {0, 0, 100, 40},
       " D = 40.00 px "},
      {e4PtVertical,
       {{0, 0}, {100, 0}, {50, 10}, {60, 50}},
       {{kLen, 100}, {kLen2, 40}},
       {50, 30},
       {80, 30},
       4,
       {0, 0, 100, 50},
       " L2 = 40.00 px "},
      {eCircle,
       {{10, 10}, {13, 14}},
       {{kDia, 10}, {kPer, 31.415926}, {kArea, 78.539815}},
       {15, 10},
       {10, 10.5 + 30},
       2,
       {5, 5, 10, 10},
       " d = 10.00 px "},
      {e2PtCircle, {{0, 0}, {6, 8}}, {{kDia, 10}}, {8, 4}, {3, 30}, 3, {-2, -1, 10, 10}, " d = 10.00 px "},
      {e3PtCircle,
       {{0, 0}, {10, 0}, {0, 10}},
       {{kDia, 14.1421356}},
       {12.0711, 5},
       {5, 30},
       4,
       {5 - 7.0710678, 5 - 7.0710678, 14.1421356, 14.1421356},
       " d = 14.14 px "},
      {eCurve, {{0, 0}, {3, 4}, {6, 0}}, {{kLen, 10}}, {3, 4}, {3, 20}, 2, {0, 0, 6, 4}, " L = 10.00 px "},
      {eAnnulus,
       {{0, 0}, {3, 4}, {0, 10}},
       {{kDia, 10}, {kDia2, 20}, {kDist, 5}, {kArea, 235.619445}},
       {10, 0},
       {0, 20},
       3,
       {-10, -10, 20, 20},
       " d2 = 20.00 px "},
      {eTwoCircles,
       {{0, 0}, {3, 4}, {20, 0}, {20, 6}},
       {{kDia, 10}, {kDia2, 12}, {kDist, 20}},
       {10, 0},
       {10, 20},
       4,
       {-5, -6, 31, 12},
       " D = 20.00 px "},
      {e3PtTwoCircles,
       {{0, 0}, {10, 0}, {0, 10}, {30, 0}, {40, 0}, {30, 10}},
       {{kDia, 14.1421356}, {kDia2, 14.1421356}, {kDist, 30}},
       {20, 5},
       {20, 30},
       8,
       {5 - 7.0710678, 5 - 7.0710678, 30 + 14.1421356, 14.1421356},
       " D = 30.00 px "},
      {eArc,
       {{110, 100}, {100, 90}, {90, 100}},
       {{kDia, 20}, {kAng, 180}, {kLen, 31.415926}},
       {100, 90},
       {100, 110},
       3,
       {90, 90, 20, 10},
       " d = 20.00 px "},
      {eText, {{10, 10}, {110, 40}}, {}, {50, 25}, {200, 200}, 8, QRectF(), "", 0, "Hello"},
      {eScaleBar, {{100, 100}}, {{kLen, 50}}, {100, 100}, {100, 130}, 0, {75, 88, 50, 24}, " 50 px ", 50},
      {eCalibration, {{0, 0}, {100, 0}}, {{kLen, 100}}, {50, 0}, {50, 40}, 2, {0, -30, 100, 60}, "100.00 px"},
      {eCrossHLine, {{0, 50}, {1919, 50}}, {}, {10, 54}, {10, 55}, 3, {0, 50, 1919, 0}, ""},
      {eCrossVLine, {{50, 0}, {50, 1079}}, {}, {54, 10}, {55, 10}, 3, {50, 0, 0, 1079}, ""},
  };
  return c;
}

std::unique_ptr<HvShape> build(const ShapeCase& c) {
  std::unique_ptr<HvShape> s(HvShapeFactory::createShape(c.type));
  // The scale bar has one point and takes its extent from this length: 50 around (100,100) gives
  // the painted range from 75 to 125.
  if (c.type == eScaleBar) static_cast<HvScaleBar*>(s.get())->m_length = c.barLength;
  // Setting the index equal to the current count appends a point. Going one by one lets each shape
  // apply its own constraints while it grows, as it does in a drawing.
  for (const QPointF& p : c.pts) s->setPt(s->ptCount(), p);
  if (!c.text.isEmpty()) s->setText(c.text);
  return s;
}

// The switch has no default, so a compiler can warn when a new key lacks its getter. A key without
// a case would read as 0.
double value(const HvShape& s, Val v) {
  switch (v) {
    case kLen:
      return s.getLength();
    case kWid:
      return s.getWidth();
    case kPer:
      return s.getPerimeter();
    case kArea:
      return s.getArea();
    case kDia:
      return s.getDiameter();
    case kDia2:
      return s.getDiameter2();
    case kDist:
      return s.getDistance();
    case kAng:
      return s.getAngle();
    case kLen2:
      return s.getLength2();
    case kLong:
      return s.getLongAxis();
    case kShort:
      return s.getShortAxis();
  }
  return 0;
}

// Union of what the shape drew in its own colour (handles are blue, labels red).
QRectF figureBounds(const QList<DrawOp>& ops, const QColor& colour, QStringList* texts) {
  QRectF u;
  bool any = false;
  for (const DrawOp& op : ops) {
    // Texts are collected in paint order and do not widen the bounds.
    if (op.kind == DrawOp::Text) {
      if (texts) *texts << op.text;
      continue;
    }
    // The colour is the sole thing that separates the figure from its handles. A shape that is
    // itself blue must be painted without focus, or its handles would count as part of it.
    if (op.pen.color() != colour) continue;
    u = any ? u.united(op.bounds) : op.bounds;
    // QRectF::united drops empty rectangles; keep a zero-height line's extent.
    if (any) {
      // Each edge moves outward if needed. For lines at y 0 and y 20 the bottom ends at 20,
      // although both rectangles have no height.
      u.setLeft(std::min(u.left(), op.bounds.left()));
      u.setTop(std::min(u.top(), op.bounds.top()));
      u.setRight(std::max(u.right(), op.bounds.right()));
      u.setBottom(std::max(u.bottom(), op.bounds.bottom()));
    }
    any = true;
  }
  return u;
}

class ShapeTable : public ::testing::Test {
 protected:
  // These are static and some tests change them, so they are set again before each test. The paint
  // ranges and flip results in this file rely on 1920 by 1080.
  void SetUp() override {
    HvShape::m_fW = 1920;
    HvShape::m_fH = 1080;
    HvShape::m_offset = QPointF();
  }
  TestHost host;
};

// The tolerance allows for expected values written with few decimals, such as 15.84 for the arrow
// head.
void expectNear(const QRectF& a, const QRectF& b, const char* what, int type) {
  EXPECT_NEAR(a.x(), b.x(), 0.02) << what << " type " << type;
  EXPECT_NEAR(a.y(), b.y(), 0.02) << what << " type " << type;
  EXPECT_NEAR(a.width(), b.width(), 0.02) << what << " type " << type;
  EXPECT_NEAR(a.height(), b.height(), 0.02) << what << " type " << type;
}

}  // namespace

TEST_F(ShapeTable, EveryTypeIsCovered) {
  // A set, so that two rows of one type cannot hide a type that has none.
  std::set<int> seen;
  for (const ShapeCase& c : cases()) seen.insert(c.type);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kShapeTypeCount));
  // The factory answers null on both sides of its range. The upper bound must move when a type is
  // added.
  EXPECT_EQ(HvShapeFactory::createShape(27), nullptr);
  EXPECT_EQ(HvShapeFactory::createShape(-1), nullptr);
}

TEST_F(ShapeTable, ValuesInPixelsAndCalibratedUnits) {
  for (const ShapeCase& c : cases()) {
    auto s = build(c);
    // This runs before a resolution is set, so the getters are compared in pixels.
    for (const auto& [v, expected] : c.values) EXPECT_NEAR(value(*s, v), expected, 1e-3) << "type " << c.type;
    // 2e6 pixels per metre shown in micrometres: half a micrometre a pixel.
    host.res = 2e6;
    host.unitValue = eUnitUm;
    tagShapeItem row;
    s->getInfo(3, &row);
    EXPECT_EQ(row.index, 3);
    EXPECT_EQ(row.type, c.type);
    if (c.values.count(kLen)) {
      EXPECT_NEAR(row.length, c.values.at(kLen) * 0.5, 1e-3) << c.type;
    }
    if (c.values.count(kArea)) {
      // Areas scale with the square of the pixel size, 0.5 * 0.5 = 0.25: the rectangle's 600
      // square pixels become 150 square micrometres.
      EXPECT_NEAR(row.area, c.values.at(kArea) * 0.25, 1e-3) << c.type;
    }
    if (c.values.count(kDia)) {
      EXPECT_NEAR(row.diameter, c.values.at(kDia) * 0.5, 1e-3) << c.type;
    }
    if (c.values.count(kDist)) {
      EXPECT_NEAR(row.distance, c.values.at(kDist) * 0.5, 1e-3) << c.type;
    }
    if (c.values.count(kAng)) {
      // Angles do not depend on the calibration. For shapes that have none the row must hold a
      // negative number, since 0 would be a possible angle.
      EXPECT_NEAR(row.angle, c.values.at(kAng), 1e-3) << c.type;
    }
    if (!c.values.count(kAng)) {
      EXPECT_LT(row.angle, 0) << c.type;
    }
    EXPECT_NEAR(row.start.x(), s->getStartPt().x() * 0.5, 1e-9);
    // Set back so that the next row's first comparison is in pixels again.
    host.res = 0;
    host.unitValue = 0;
  }
}

TEST_F(ShapeTable, HitTestsAndHandles) {
  for (const ShapeCase& c : cases()) {
    auto s = build(c);
    EXPECT_EQ(s->getResizeRects().size(), c.handles) << "type " << c.type;
    // Some hit and miss points sit right at the limit: the horizontal line at y 20 is hit at 24
    // and missed at 25, so a change of one pixel in the tolerance shows up.
    EXPECT_TRUE(s->isMoved(c.hit)) << "type " << c.type;
    EXPECT_FALSE(s->isMoved(c.miss)) << "type " << c.type;
  }
}

TEST_F(ShapeTable, MoveKeepsTheFormAndFlipMirrors) {
  for (const ShapeCase& c : cases()) {
    auto s = build(c);
    // The test moves a clone, so that the original stays as the reference for the shift.
    std::unique_ptr<HvShape> moved(HvShapeFactory::cloneShape(s.get()));
    moved->moveDiff(QPointF(10, 5));
    const bool onlyY = c.type == eCrossHLine, onlyX = c.type == eCrossVLine;
    for (int i = 0; i < s->ptCount(); ++i) {
      QPointF d = moved->getPt(i) - s->getPt(i);
      // Shapes with negative coordinates are pushed back into the image as a whole.
      double minX = 1e9, minY = 1e9;
      for (const QPointF& p : s->pts()) minX = std::min(minX, p.x()), minY = std::min(minY, p.y());
      // A shape that would still be left of 0 is moved just far enough to touch it: with a
      // smallest x of -15, the step of 10 reaches -5, so a shift of 15 is expected. The horizontal
      // cross line does not move in x, nor the vertical one in y.
      const double ex = onlyY ? 0 : (minX + 10 < 0 ? -minX : 10);
      const double ey = onlyX ? 0 : (minY + 5 < 0 ? -minY : 5);
      EXPECT_NEAR(d.x(), ex, 1e-9) << "type " << c.type;
      EXPECT_NEAR(d.y(), ey, 1e-9) << "type " << c.type;
    }
    for (const auto& [v, expected] : c.values) EXPECT_NEAR(value(*moved, v), expected, 1e-3) << c.type;

    std::unique_ptr<HvShape> flipped(HvShapeFactory::cloneShape(s.get()));
    flipped->hFlip();
    // Mirroring maps x to 1918 - x, so 10 becomes 1908. The vertical flip then works on the same
    // clone with 1078, and the measured values must hold after both.
    for (int i = 0; i < s->ptCount(); ++i) EXPECT_DOUBLE_EQ(flipped->getPt(i).x(), 1918 - s->getPt(i).x());
    flipped->vFlip();
    for (int i = 0; i < s->ptCount(); ++i) EXPECT_DOUBLE_EQ(flipped->getPt(i).y(), 1078 - s->getPt(i).y());
    for (const auto& [v, expected] : c.values) EXPECT_NEAR(value(*flipped, v), expected, 1e-3) << c.type;
  }
}

TEST_F(ShapeTable, PaintedCoordinatesAndLabels) {
  for (const ShapeCase& c : cases()) {
    // The second offset has different amounts and signs in x and y, so a coordinate that ignores
    // the offset, adds it twice or swaps its parts gives wrong bounds.
    for (const QPointF offset : {QPointF(0, 0), QPointF(7, -3)}) {
      auto s = build(c);
      // Without focus no handles or label frame are drawn. Both are blue and would widen the
      // bounds of the rectangle, which is blue by default.
      s->setFocus(false);
      HvShape::m_offset = offset;
      RecordingDevice dev;
      {
        QPainter p(&dev);
        s->paintShape(p);
      }
      QStringList texts;
      const QRectF b = figureBounds(dev.engine.ops, s->color(), &texts);
      if (!c.paintBounds.isNull()) expectNear(b, c.paintBounds.translated(offset), "bounds", c.type);
      if (!c.firstLabel.isEmpty()) {
        ASSERT_FALSE(texts.isEmpty()) << "type " << c.type;
        EXPECT_EQ(texts.first(), c.firstLabel) << "type " << c.type;
      }
      if (!c.text.isEmpty()) {
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.first(), c.text);
      }
      // The offset is static, so it is cleared before the next shape is built.
      HvShape::m_offset = QPointF();
    }
  }
}

// Where line 0 of each label sits: centred on and directly above the label root.
TEST_F(ShapeTable, LabelPlacement) {
  const std::map<int, QPointF> roots = {
      {eRect, {25, 10}},      {eEllipse, {50, 0}},     {ePolygon, {0, 0}},      {eHLine, {30, 20}},
      {eVLine, {20, 30}},     {eArbLine, {15, 20}},    {eArrow, {50, 0}},       {ePoint, {10, 20}},
      {eAngle, {0, 0}},       {e4PtAngle, {0, 0}},     {eParallel, {50, 10}},   {eVertical, {30, 20}},
      {e4PtVertical, {0, 0}}, {eCircle, {10, 10}},     {e2PtCircle, {3, 4}},    {e3PtCircle, {0, 0}},
      {eCurve, {0, 0}},       {eAnnulus, {0, 0}},      {eTwoCircles, {10, 0}},  {e3PtTwoCircles, {20, 5}},
      {eArc, {110, 100}},     {eScaleBar, {100, 100}}, {eCalibration, {50, 0}},
  };
  for (const ShapeCase& c : cases()) {
    auto s = build(c);
    // The pair of parallels, the text and the two cross lines have no entry here and are skipped.
    if (!roots.count(c.type)) continue;
    const QPointF root = s->getLabelRoot();
    EXPECT_NEAR(root.x(), roots.at(c.type).x(), 1e-9) << c.type;
    EXPECT_NEAR(root.y(), roots.at(c.type).y(), 1e-9) << c.type;
    const QRectF line0 = s->getLabelRect(" x ", 0);
    EXPECT_NEAR(line0.center().x(), root.x(), 1e-9) << c.type;
    EXPECT_NEAR(line0.bottom(), root.y(), 1e-9) << c.type;
    s->setLabelDiff({7, -9});
    EXPECT_NEAR(s->getLabelRect(" x ", 1).bottom(), root.y() - 9 - line0.height(), 1e-9) << c.type;
  }
}

// A new shape has the focus from the start, so the handles are painted without a call to setFocus.
TEST_F(ShapeTable, FocusedShapeDrawsItsHandlesInBlue) {
  auto s = build(cases()[0]);
  s->setColor(Qt::green);  // the rectangle's own default is blue
  RecordingDevice dev;
  {
    QPainter p(&dev);
    s->paintShape(p);
  }
  int blue = 0;
  for (const DrawOp& op : dev.engine.ops)
    if (op.kind == DrawOp::Rect && op.pen.color() == QColor(Qt::blue)) ++blue;
  EXPECT_EQ(blue, 8 + 1);  // eight handles and the dashed label frame
}

// Base behaviour worth pinning on its own.
TEST_F(ShapeTable, MoveStopsAtTheBorderAndLabelStaysInside) {
  HvRect r;
  r.setPt(0, {1800, 100});
  r.setPt(1, {1900, 200});
  // The full step would take the right edge to 1950. The move is cut to 20, so it ends at 1920 and
  // the rectangle keeps its width of 100.
  r.moveDiff({50, 0});
  EXPECT_DOUBLE_EQ(r.getPt(1).x(), 1920);
  r.moveDiff({-3000, 0});
  EXPECT_DOUBLE_EQ(r.getPt(0).x(), 0);

  HvArbLine l;
  l.setPt(0, {100, 1070});
  l.setPt(1, {200, 1070});
  // Pushes the label far below the 1080 rows of the image, so that adjustLabel has to bring it
  // back.
  l.setLabelDiff({0, 500});
  l.adjustLabel();
  const QRectF lr = l.getLabelUpdateRect();
  EXPECT_NEAR(lr.bottom() + 1, 1080, 1.0);  // aligned rectangle: bottom edge on the image border
}

TEST_F(ShapeTable, FlipAxisIsTheLargestEvenBelowTheWidth) {
  HvPoint p;
  p.setPt(0, {0, 0});
  p.hFlip();
  EXPECT_DOUBLE_EQ(p.getPt(0).x(), 1918);
  // With a width of 1921 the axis value rises from 1918 to 1920, so the point at 1918 goes to 1920
  // - 1918 = 2.
  HvShape::m_fW = 1921;
  p.hFlip();
  EXPECT_DOUBLE_EQ(p.getPt(0).x(), 2);
}

// The sides in the list are twice the whole part of 4 / scale: scale 3 gives 4 / 3 = 1.33, so 1
// and a side of 2, while scale 5 gives 0 and the handles vanish.
TEST_F(ShapeTable, HandleSizeFollowsTheViewScale) {
  HvArbLine l;
  l.setPt(0, {10, 10});
  l.setPt(1, {50, 50});
  host.view = true;
  for (const auto& [scale, side] :
       std::vector<std::pair<double, double>>{{1, 8}, {2, 4}, {0.5, 16}, {3, 2}, {4, 2}, {5, 0}}) {
    host.scale = scale;
    EXPECT_DOUBLE_EQ(l.getResizeRects()[0].width(), side) << scale;
  }
  // Works on the squares left by the last pass of the loop, at scale 5.
  EXPECT_FALSE(l.isResized({10, 10}));  // empty squares contain nothing
}

TEST_F(ShapeTable, LockedOrHiddenShapesAreNotHit) {
  HvArbLine l;
  l.setPt(0, {10, 10});
  l.setPt(1, {50, 50});
  // Builds the handles first, so that the refusals below are due to the lock and not to missing
  // handles.
  l.getResizeRects();
  l.setLock(true);
  EXPECT_FALSE(l.isMoved({30, 30}));
  EXPECT_FALSE(l.isResized({10, 10}));
  EXPECT_FALSE(l.isLabelMoved(l.getLabelUpdateRect().center()));
  EXPECT_EQ(l.getResizeHandleIndex({10, 10}), 0);
  l.setLock(false);
  const QRect lr = l.getLabelUpdateRect().toRect();
  EXPECT_TRUE(l.isLabelMoved(QPointF(lr.center())));
  // The border of the label does not count as inside, although its centre does.
  EXPECT_FALSE(l.isLabelMoved(QPointF(lr.left(), lr.center().y())));  // edge line
}

TEST_F(ShapeTable, LabelTextsFollowTheUnit) {
  HvRect r;
  r.setPt(0, {0, 0});
  r.setPt(1, {2000, 1000});
  host.res = 1000;  // pixels per metre: one pixel is one millimetre
  host.unitValue = eUnitMm;
  // At 1000 pixels per metre a pixel is one millimetre, so 2000 * 1000 gives 2000000 square
  // millimetres.
  EXPECT_EQ(r.getLabelText(eLabelArea, 0), QString(" A = 2000000.00 mm\u00b2 "));
  HvScaleBar bar;
  bar.m_length = 100;
  // A whole length is written without decimals, and a fraction such as 0.5 with two.
  EXPECT_EQ(bar.getLabelValue(eLabelLength, 0), "100");
  bar.m_length = 0.5;
  EXPECT_EQ(bar.getLabelValue(eLabelLength, 0), "0.50");
  HvCalibrationShape cal;
  cal.setPt(0, {0, 0});
  cal.setPt(1, {3, 4});
  EXPECT_EQ(cal.getCalibrationText(), "5.00 px");  // always pixels
  host.res = 0;
  // Without a resolution the label falls back to pixels, even though the unit is still set to
  // millimetres.
  EXPECT_EQ(r.getLabelText(eLabelLength, 0), " L = 2000.00 px ");
}

TEST_F(ShapeTable, ArrowHeadsAndLineConstraints) {
  HvArrow a;
  a.setPt(0, {100, 0});
  a.setPt(1, {0, 0});
  EXPECT_NEAR(a.getExternPt(0).x(), 24, 1e-9);
  // The side on which the first head point lies is left open, so its distance from the line is
  // compared without the sign.
  EXPECT_NEAR(std::fabs(a.getExternPt(0).y()), 15.84, 1e-9);
  HvArrow v;
  v.setPt(0, {0, 0});
  v.setPt(1, {0, 100});
  // The head reaches 24 back from the tip at y 100, so 100 - 24 = 76. A vertical arrow has no
  // finite slope, which makes it a case of its own.
  EXPECT_NEAR(v.getExternPt(0).y(), 76, 1e-9);

  HvHLine h;
  h.setPt(0, {10, 20});
  h.setPt(1, {50, 80});
  // The second point keeps the first one's y when it is set again, so (70,5) becomes (70,20).
  h.setPt(1, {70, 5});
  EXPECT_EQ(h.getPt(1), QPointF(70, 20));
}

TEST_F(ShapeTable, ArcThroughTheRightHalf) {
  HvArc a;
  for (const QPointF& p : {QPointF(0, 10), QPointF(10, 0), QPointF(0, -10)}) a.setPt(a.ptCount(), p);
  double s, e;
  a.getAng(s, e);
  // The circle has its centre at the origin and y grows downward, so (0,10) is at 270 degrees. The
  // arc passes 360 on the right, and its end is given as 450 instead of 90, so that end minus
  // start is 180.
  EXPECT_NEAR(s, 270, 1e-5);
  EXPECT_NEAR(e, 450, 1e-5);
  EXPECT_NEAR(a.getAngle(), 180, 1e-6);
  const QRectF r = a.getDrawRect();
  EXPECT_NEAR(r.x(), 0, 1e-6);
  EXPECT_NEAR(r.height(), 20, 1e-6);
}

TEST_F(ShapeTable, ParallelPointsSlideAlongTheirLines) {
  HvParallel p;
  for (const QPointF& q : {QPointF(0, 0), QPointF(100, 0), QPointF(0, 20), QPointF(100, 30)}) p.setPt(p.ptCount(), q);
  // The point slides along its own line at y 20, so (60,90) becomes (60,20). Point 1 does the same
  // on the line at y 0, and the distance stays 20.
  p.setPt(3, {60, 90});
  EXPECT_EQ(p.getPt(3), QPointF(60, 20));
  p.setPt(1, {80, 40});
  EXPECT_EQ(p.getPt(1), QPointF(80, 0));
  EXPECT_DOUBLE_EQ(p.getDistance(), 20);
}

TEST_F(ShapeTable, ThreePointTwoCirclesCentreHandleStaysInside) {
  Hv3PtTwoCircles t;
  for (const QPointF& q : {QPointF(1905, 500), QPointF(1915, 500), QPointF(1905, 510), QPointF(100, 100),
                           QPointF(110, 100), QPointF(100, 110)})
    t.setPt(t.ptCount(), q);
  const QPointF c1 = t.getDistPt(0);
  // Index 6 comes after the six real points and stands for the first circle's centre. Moving it
  // shifts the three points together: 1915 + 20 would pass the border at 1920, so the shift is cut
  // to 5 and the centre goes from 1910 to 1915.
  t.setPt(6, c1 + QPointF(20, 0));
  EXPECT_DOUBLE_EQ(t.getPt(1).x(), 1920);
  EXPECT_NEAR(t.getDistPt(0).x(), c1.x() + 5, 1e-9);
}
