// The 27 shape classes over HvShape.
#pragma once

#include "hvshape.h"

// ---- lines and point

class HvArbLine : public HvShape {
 public:
  HvArbLine() : HvArbLine(eArbLine) {}
  // Lets the arrow, horizontal and vertical lines pass their own type number while sharing this
  // class's code.
  explicit HvArbLine(eShapeType type);
  // The base copy is enough, as neither this class nor its three subclasses add fields. A subclass
  // that gains one must copy it in its own constructor, as HvScaleBar does with m_length.
  explicit HvArbLine(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getLength() const override;
  QPointF getStartPt() const override;
  QPointF getEndPt() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  QStringList labels() const;
};

// Length, end points, hit test and label placement are those of HvArbLine. The arrow has its own
// region and painting, so a change to the line's drawing has to be checked against both.
class HvArrow : public HvArbLine {
 public:
  HvArrow() : HvArbLine(eArrow) {}
  explicit HvArrow(const HvShape* o) : HvArbLine(o) {}
  void setPt(int n, const QPointF& p) override;
  QRegion getUpdateRegion(int w) const override;
  void updateExternShape() override;
  void paintShapePrivate(QPainter& painter) const override;
};

// Differs from HvArbLine only in the hit test and in how a point is set; region, length, label and
// painting are inherited, so edits to those in HvArbLine show up here too.
class HvHLine : public HvArbLine {
 public:
  HvHLine() : HvArbLine(eHLine) {}
  explicit HvHLine(const HvShape* o) : HvArbLine(o) {}
  bool isMoved(const QPointF& p) override;
  void setPt(int n, const QPointF& p) override;
};

// The counterpart of HvHLine, with the same two overrides. Keep the pair in step when either
// changes.
class HvVLine : public HvArbLine {
 public:
  HvVLine() : HvArbLine(eVLine) {}
  explicit HvVLine(const HvShape* o) : HvArbLine(o) {}
  bool isMoved(const QPointF& p) override;
  void setPt(int n, const QPointF& p) override;
};

class HvPoint : public HvShape {
 public:
  HvPoint();
  explicit HvPoint(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  // A point has no size to drag, so no position counts as a resize.
  bool isResized(const QPointF&) const override { return false; }
  QRectF getDrawRect() const override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  QPointF getPosition() const override;
  void paintShapePrivate(QPainter& painter) const override;
};

// ---- areas, curve, text

class HvBoxShape : public HvShape {
 public:
  using HvShape::HvShape;
  bool isMoved(const QPointF& p) override;
  // Shared by rectangle, ellipse and text; none of the three replaces it, so a change to the
  // handles reaches all of them.
  QList<QRectF> getResizeRects() override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;

 protected:
  // Empty by default, which is what HvText relies on; the rectangle and the ellipse supply their
  // own lines.
  virtual QStringList labels() const { return {}; }
};

class HvRect : public HvBoxShape {
 public:
  HvRect();
  explicit HvRect(const HvShape* o) : HvBoxShape(o) {}
  QRegion getUpdateRegion(int w) const override;
  double getLength() const override;
  // The rectangle reports its two sides separately, through getLength and getWidth. No other shape
  // class here overrides getWidth.
  double getWidth() const override;
  QPointF getStartPt() const override;
  QPointF getEndPt() const override;
  double getPerimeter() const override;
  double getArea() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  QStringList labels() const override;
};

class HvEllipse : public HvBoxShape {
 public:
  HvEllipse();
  explicit HvEllipse(const HvShape* o) : HvBoxShape(o) {}
  QRegion getUpdateRegion(int w) const override;
  // The ellipse reports axes where the rectangle reports sides, so code that reads sizes must
  // choose the getter by shape type.
  double getLongAxis() const override;
  double getShortAxis() const override;
  double getPerimeter() const override;
  double getArea() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  QStringList labels() const override;
};

class HvText : public HvBoxShape {
 public:
  HvText();
  // Takes an HvText rather than an HvShape because m_text lives in this class and the base copy
  // cannot carry it. The factory casts the source before calling.
  explicit HvText(const HvText* o);
  // The text is the shape's own content and not a measurement label, so the label area is empty
  // and the label root is the origin.
  QRectF getLabelUpdateRect() const override { return QRectF(0, 0, 0, 0); }
  QPointF getLabelRoot() const override { return {}; }
  QRegion getUpdateRegion(int w) const override;
  QString getText() const override { return m_text; }
  // Only stores the string; it neither repaints nor adjusts the points, which is left to the
  // caller.
  void setText(const QString& t) override { m_text = t; }
  void paintShapePrivate(QPainter& painter) const override;

 private:
  QString m_text;
};

class HvPolygon : public HvShape {
 public:
  HvPolygon();
  explicit HvPolygon(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getPerimeter() const override;
  double getArea() const override;
  void paintShapePrivate(QPainter& painter) const override;

 private:
  // Not virtual, unlike the labels of the box and circle families: the polygon has no shared base
  // that would need to call it.
  QStringList labels() const;
};

class HvCurve : public HvShape {
 public:
  HvCurve();
  explicit HvCurve(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  // No position counts as a resize on a curve, so it can be moved but not reshaped by a handle.
  // getResizeRects is overridden as well; keep the two consistent.
  bool isResized(const QPointF&) const override { return false; }
  QList<QRectF> getResizeRects() override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getLength() const override;
  void paintShapePrivate(QPainter& painter) const override;

 private:
  QStringList labels() const;
};

// ---- circles

// Common parts of the circle shapes: label lines and their bounds, rings for hit regions.
class HvCircleBase : public HvShape {
 public:
  using HvShape::HvShape;
  // The labels are asked for only once the shape is complete. While it is still being drawn the
  // rect is empty, so no value is computed from points that do not exist yet.
  QRectF getLabelUpdateRect() const override { return complete() ? labelBounds(labels()) : QRectF(0, 0, 0, 0); }
  static QRegion ring(const QRectF& r, int w);
  static QRectF square(const QPointF& c, double r);
  // Circumcentre; the first point for a collinear triple.
  static QPointF calcCenter(const QPointF& a, const QPointF& b, const QPointF& c);
  // Tells apart the case in which no circle passes through the three points and calcCenter falls
  // back to the first one. That result is then not equally far from all three.
  static bool isCollinear(const QPointF& a, const QPointF& b, const QPointF& c);

 protected:
  // Each class answers by its exact point count: 2 or 3 for the single circles, 3 for the annulus,
  // 4 for HvTwoCircles and 6 for Hv3PtTwoCircles.
  virtual bool complete() const = 0;
  virtual QStringList labels() const = 0;
  QStringList singleCircleLabels() const;
  // Shared by HvTwoCircles and Hv3PtTwoCircles, so both show the same lines. The annulus builds
  // its own.
  QStringList twoCircleLabels() const;
};

// One circle with a centre handle that moves instead of resizing.
class HvSingleCircle : public HvCircleBase {
 public:
  using HvCircleBase::HvCircleBase;
  bool isMoved(const QPointF& p) override;
  bool isResized(const QPointF& p) const override;
  QRectF getDrawRect() const override;
  // Built as a ring on the drawn rect instead of the full disc. getDrawRect is virtual, so
  // Hv3PtCircle gets its ring from its own rect without overriding this method.
  QRegion getUpdateRegion(int w) const override { return ring(getDrawRect(), w); }
  double getPerimeter() const override;
  double getArea() const override;
  // Every subclass must supply the centre, because only HvCircle stores it as a point; the other
  // two derive it.
  virtual QPointF center() const = 0;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  // Two points define a circle unless a class says otherwise; Hv3PtCircle returns 3.
  virtual int needed() const { return 2; }
  // Index of the handle that moves the circle. It is 0 for HvCircle, whose point 0 is the centre.
  // The others return 2 and 3, one past their last defining point, because their centre is not
  // among those points.
  virtual int centerHandle() const = 0;
  virtual QLineF diameterLine() const = 0;
  // Tests for equality, so a surplus point makes the circle incomplete just as a missing one does:
  // a three-point circle holding 2 or 4 points gets an empty label rect.
  bool complete() const override { return ptCount() == needed(); }
  QStringList labels() const override { return singleCircleLabels(); }
};

class HvCircle : public HvSingleCircle {
 public:
  HvCircle();
  explicit HvCircle(const HvShape* o) : HvSingleCircle(o) {}
  QPointF getLabelRoot() const override;
  double getDiameter() const override;
  QPointF center() const override { return getPt(0); }

 protected:
  int centerHandle() const override { return 0; }
  QLineF diameterLine() const override;
};

class Hv2PtCircle : public HvSingleCircle {
 public:
  Hv2PtCircle();
  explicit Hv2PtCircle(const HvShape* o) : HvSingleCircle(o) {}
  QList<QRectF> getResizeRects() override;
  QPointF getLabelRoot() const override;
  double getDiameter() const override;
  QPointF center() const override { return getCenter(); }
  // Midpoint of the two points, taken as the ends of a diameter: (10, 20) and (30, 40) give (20,
  // 30). The name hides the three-point calcCenter of HvCircleBase, which needs qualifying inside
  // this class.
  static QPointF calcCenter(const QPointF& a, const QPointF& b) { return (a + b) / 2; }
  QPointF getCenter() const;

 protected:
  int centerHandle() const override { return 2; }
  QLineF diameterLine() const override;
};

// Replaces more of HvSingleCircle than its siblings do: hit test, drawn rect and painting are its
// own. A change to those in the base therefore does not reach this class.
class Hv3PtCircle : public HvSingleCircle {
 public:
  Hv3PtCircle();
  explicit Hv3PtCircle(const HvShape* o) : HvSingleCircle(o) {}
  bool isMoved(const QPointF& p) override;
  QList<QRectF> getResizeRects() override;
  QRectF getDrawRect() const override;
  QPointF getLabelRoot() const override;
  double getDiameter() const override;
  QPointF center() const override { return getCenter(); }
  QPointF getCenter() const;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  int needed() const override { return 3; }
  int centerHandle() const override { return 3; }
  QLineF diameterLine() const override;
};

class HvTwoCircles : public HvCircleBase {
 public:
  HvTwoCircles();
  explicit HvTwoCircles(const HvShape* o) : HvCircleBase(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getDrawRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getDiameter() const override;
  double getDiameter2() const override;
  double getDistance() const override;
  void paintShapePrivate(QPainter& painter) const override;
  QRectF getRect1() const;
  QRectF getRect2() const;

 protected:
  // Until the fourth point is set the label rect stays empty, even if one of the circles could
  // already be drawn.
  bool complete() const override { return ptCount() == 4; }
  QStringList labels() const override { return twoCircleLabels(); }
};

class Hv3PtTwoCircles : public HvCircleBase {
 public:
  Hv3PtTwoCircles();
  explicit Hv3PtTwoCircles(const HvShape* o) : HvCircleBase(o) {}
  bool isMoved(const QPointF& p) override;
  // Each class here that overrides updateDistPts also overrides setPt. When the layout of the
  // points changes, check both methods.
  void setPt(int n, const QPointF& p) override;
  QRectF getDrawRect() const override;
  QList<QRectF> getResizeRects() override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  void updateDistPts() override;
  double getDiameter() const override;
  double getDiameter2() const override;
  double getDistance() const override;
  void paintShapePrivate(QPainter& painter) const override;
  QPointF getCenter1() const;
  QPointF getCenter2() const;
  static QRectF calcRect(const QPointF& c, const QPointF& p);
  QRectF getRect1() const;
  QRectF getRect2() const;
  static QPointF adjustDiff(const QPointF& d, const QPointF& a, const QPointF& b, const QPointF& c);

 protected:
  // Six points, three for each circle, against four in HvTwoCircles. Code that indexes points must
  // not treat the two classes alike.
  bool complete() const override { return ptCount() == 6; }
  QStringList labels() const override { return twoCircleLabels(); }
};

class HvAnnulus : public HvCircleBase {
 public:
  HvAnnulus();
  explicit HvAnnulus(const HvShape* o) : HvCircleBase(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getDrawRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getDiameter() const override;
  double getDiameter2() const override;
  double getDistance() const override;
  // Of the shapes with two circles, only the annulus reports an area.
  double getArea() const override;
  void paintShapePrivate(QPainter& painter) const override;
  QRectF getRect1() const;
  QRectF getRect2() const;

 protected:
  bool complete() const override { return ptCount() == 3; }
  // Needs its own lines because twoCircleLabels is shared by classes that do not override getArea.
  QStringList labels() const override;
};

// ---- arc and cross lines

class HvArc : public HvShape {
 public:
  // The arc derives from HvShape and not from HvCircleBase, so it has its own centre and
  // collinearity helpers. A correction to the circle versions does not carry over.
  HvArc();
  explicit HvArc(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getDrawRect() const override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getLength() const override;
  double getAngle() const override;
  double getDiameter() const override;
  void paintShapePrivate(QPainter& painter) const override;

  static QPointF getCenter(const QPointF& a, const QPointF& b, const QPointF& c);
  QPointF getCenter() const;
  double getRadius() const;
  static double calcAngle(const QPointF& p, const QPointF& centre);
  // Returns the two angles through start and end. The static form works on any three points, the
  // member form on the shape itself.
  static void getAng(const QPointF& a, const QPointF& b, const QPointF& c, double& start, double& end);
  void getAng(double& start, double& end) const;
  static QRectF getBorderRect(const QPointF& a, const QPointF& b, const QPointF& c);
  QRectF getPaintRect() const;

 private:
  // Three points on one line have no circumcentre, so an arc through them has no finite radius;
  // this test singles out that case.
  bool collinear() const;
  QStringList labels() const;
};

class HvCrossLine : public HvShape {
 public:
  using HvShape::HvShape;
  // Cross lines can be moved but never resized; the horizontal and the vertical one both inherit
  // this.
  bool isResized(const QPointF&) const override { return false; }
  QList<QRectF> getResizeRects() override;
  QRegion getUpdateRegion(int w) const override;
  void paintShapePrivate(QPainter& painter) const override;
};

class HvCrossHLine : public HvCrossLine {
 public:
  HvCrossHLine() : HvCrossLine(eCrossHLine) {}
  explicit HvCrossHLine(const HvShape* o) : HvCrossLine(o) {}
  bool isMoved(const QPointF& p) override;
  // Only the two cross lines replace moveDiff, so a change to how HvShape moves its points has to
  // be repeated here and in HvCrossVLine.
  void moveDiff(const QPointF& d) override;
};

class HvCrossVLine : public HvCrossLine {
 public:
  HvCrossVLine() : HvCrossLine(eCrossVLine) {}
  explicit HvCrossVLine(const HvShape* o) : HvCrossLine(o) {}
  bool isMoved(const QPointF& p) override;
  void moveDiff(const QPointF& d) override;
};

// ---- angles

class HvAngle : public HvShape {
 public:
  HvAngle();
  explicit HvAngle(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getAngle() const override;
  void paintShapePrivate(QPainter& painter) const override;
  void drawAuxLine(QPainter& painter) const;
};

class Hv4PtAngle : public HvShape {
 public:
  Hv4PtAngle();
  explicit Hv4PtAngle(const HvShape* o) : HvShape(o) {}
  bool isMoved(const QPointF& p) override;
  QRectF getLabelUpdateRect() const override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getAngle() const override;
  void paintShapePrivate(QPainter& painter) const override;
  // Crossing of the two arrow lines; false when they are parallel or the shape is incomplete.
  bool node(QPointF& at) const;
  // Returns a bare point and so cannot signal that there is no crossing. Use node where parallel
  // arrows or an incomplete shape are possible.
  QPointF getNode() const;
  static void calArrowPt(const QPointF& tail, const QPointF& tip, QPointF& b1, QPointF& b2);
  static void drawAuxLine(const QPointF& node, const QPointF& a, const QPointF& b, QPainter& painter, bool extendA,
                          bool extendB);
};

// ---- parallel and perpendicular

class HvParallelBase : public HvShape {
 public:
  using HvShape::HvShape;
  // The count is checked first, so the base hit test never runs on an unfinished shape: HvParallel
  // with 3 of its 4 points cannot be picked. Surplus points are accepted, unlike in the circle
  // classes.
  bool isMoved(const QPointF& p) override { return ptCount() >= needed() && HvShape::isMoved(p); }
  QRectF getLabelUpdateRect() const override;
  // Foot of q on the line through c in the direction of a-b (vertical when a.x == b.x within 1e-6).
  static QPointF proj(const QPointF& q, const QPointF& c, const QPointF& a, const QPointF& b);

 protected:
  // Smallest number of points at which the shape can be picked: 3 for HvVertical, 4 for HvParallel
  // and Hv4PtVertical, 8 for HvTwoParallels.
  virtual int needed() const = 0;
  // Label bit that belongs to the class's measurement. Distance suits three of the four
  // subclasses; Hv4PtVertical replaces it with the length bit.
  virtual quint32 bit() const { return label_bits::kDistance; }
  virtual QStringList labels() const;
  void paintLabel(QPainter& painter) const;
};

class HvParallel : public HvParallelBase {
 public:
  HvParallel();
  explicit HvParallel(const HvShape* o) : HvParallelBase(o) {}
  void setPt(int n, const QPointF& p) override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  void updateDistPts() override;
  double getDistance() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  int needed() const override { return 4; }
};

class HvTwoParallels : public HvParallelBase {
 public:
  HvTwoParallels();
  explicit HvTwoParallels(const HvShape* o) : HvParallelBase(o) {}
  void setPt(int n, const QPointF& p) override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  // HvTwoParallels is the only one of the parallel and perpendicular shapes to override this in
  // addition to updateDistPts.
  void updateExternShape() override;
  void updateDistPts() override;
  double getDistance() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  int needed() const override { return 8; }
};

class HvVertical : public HvParallelBase {
 public:
  HvVertical();
  explicit HvVertical(const HvShape* o) : HvParallelBase(o) {}
  void setPt(int n, const QPointF& p) override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  void updateDistPts() override;
  double getDistance() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  int needed() const override { return 3; }
};

class Hv4PtVertical : public HvParallelBase {
 public:
  Hv4PtVertical();
  explicit Hv4PtVertical(const HvShape* o) : HvParallelBase(o) {}
  void setPt(int n, const QPointF& p) override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  void updateDistPts() override;
  // This shape yields two lengths and no distance, which is why it also replaces bit and labels.
  double getLength() const override;
  double getLength2() const override;
  void paintShapePrivate(QPainter& painter) const override;

 protected:
  int needed() const override { return 4; }
  quint32 bit() const override { return label_bits::kLength; }
  QStringList labels() const override;
};

// ---- calibration line and scale bar

class HvCalibrationShape : public HvShape {
 public:
  HvCalibrationShape() : HvShape(eCalibration) {}
  explicit HvCalibrationShape(const HvShape* o) : HvShape(o) {}
  // Exactly two points are required, so a calibration line cannot be grabbed while its second end
  // is missing.
  bool isMoved(const QPointF& p) override { return ptCount() == 2 && HvShape::isMoved(p); }
  void setPt(int n, const QPointF& p) override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  double getLength() const override;
  void updateExternShape() override;
  void paintShapePrivate(QPainter& painter) const override;
  QString getCalibrationText() const;
};

class HvScaleBar : public HvShape {
 public:
  HvScaleBar() : HvShape(eScaleBar) {}
  // Takes its own type in order to carry m_length over. The source is dereferenced and must not be
  // null; the factory tests for that before it calls.
  explicit HvScaleBar(const HvScaleBar* o) : HvShape(o), m_length(o->m_length) {}
  // One point is enough to pick the bar, because its extent comes from m_length and not from a
  // second stored end.
  bool isMoved(const QPointF& p) override { return ptCount() >= 1 && HvShape::isMoved(p); }
  // The bar has no draggable end; its length changes through setBarLength or rescale.
  bool isResized(const QPointF&) const override { return false; }
  void setPt(int n, const QPointF& p) override;
  QRectF getDrawRect() const override;
  QList<QRectF> getResizeRects() override;
  QPointF getLabelRoot() const override;
  QRegion getUpdateRegion(int w) const override;
  // Returns the stored length in pixels and does not measure between points.
  double getLength() const override { return m_length; }
  void updateExternShape() override;
  void paintShapePrivate(QPainter& painter) const override;
  // Its length in pixels follows the frame's width: it stays as long in the scene.
  void rescale(double sx, double sy) override {
    // Scaled before the base call, so that code reached from there already sees the new length.
    // With sx 0.5 a bar of 200 pixels becomes 100; sy has no effect on it.
    m_length *= sx;
    HvShape::rescale(sx, sy);
  }
  // Stores the length first and then updates the dependent geometry; in the reverse order the
  // update would work with the old length.
  void setBarLength(double pixels) {
    m_length = pixels;
    updateExternShape();
  }

  // Length in pixels, 0 until set. Writing it directly skips updateExternShape, so use
  // setBarLength to change it.
  double m_length = 0;
};
