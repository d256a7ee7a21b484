// Circles, circle pairs and the annulus.
#include <QPainter>
#include <cmath>

#include "shapes.h"

using namespace label_bits;

namespace {
constexpr double kPi = 3.1415926;
QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2; }
// Is false only if both sides are zero, so a circle collapsed to a point is not drawn.
bool hasExtent(const QRectF& r) { return r.width() != 0 || r.height() != 0; }
}  // namespace

// ---- common

QRegion HvCircleBase::ring(const QRectF& r, int w) {
  if (r.isNull()) return QRegion();
  const QRect q = r.adjusted(-w, -w, w, w).toAlignedRect();
  return QRegion(q, QRegion::Ellipse).subtracted(QRegion(q.adjusted(2 * w, 2 * w, -2 * w, -2 * w), QRegion::Ellipse));
}

QRectF HvCircleBase::square(const QPointF& c, double r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); }

bool HvCircleBase::isCollinear(const QPointF& a, const QPointF& b, const QPointF& c) {
  // Twice the signed area of the triangle. It is also zero if two of the points coincide, so these
  // cases are handled together with points on a line.
  const double cross = (c.x() - a.x()) * (b.y() - a.y()) - (b.x() - a.x()) * (c.y() - a.y());
  return std::fabs(cross) < 1e-6;
}

QPointF HvCircleBase::calcCenter(const QPointF& a, const QPointF& b, const QPointF& c) {
  // Falling back to the first point avoids dividing by a zero d and makes the distance from a to
  // the centre 0. The radius measured from that point then reads 0 instead of not-a-number.
  if (isCollinear(a, b, c)) return a;
  const double s = a.x() * a.x() + a.y() * a.y();
  const double k1 = (s - (b.x() * b.x() + b.y() * b.y())) / 2;
  const double k2 = (s - (c.x() * c.x() + c.y() * c.y())) / 2;
  const double d = (a.y() - b.y()) * (a.x() - c.x()) - (a.y() - c.y()) * (a.x() - b.x());
  return QPointF(-((a.y() - c.y()) * k1 - (a.y() - b.y()) * k2) / d,
                 -((a.x() - b.x()) * k2 - (a.x() - c.x()) * k1) / d);
}

QStringList HvCircleBase::singleCircleLabels() const {
  QStringList l;
  if (m_showLabel & kArea) l << getLabelText(eLabelArea, 0);
  if (m_showLabel & kPerimeter) l << getLabelText(eLabelPerimeter, 0);
  if (m_showLabel & kDiameter) l << getLabelText(eLabelDiameter, 0);
  return l;
}

QStringList HvCircleBase::twoCircleLabels() const {
  QStringList l;
  if (m_showLabel & kDistance) l << getLabelText(eLabelDistance, 0);
  if (m_showLabel & kDiameter) l << getLabelText(eLabelDiameter, 2) << getLabelText(eLabelDiameter, 1);
  return l;
}

// ---- single circles

bool HvSingleCircle::isMoved(const QPointF& p) {
  if (ptCount() < needed()) return false;
  if (centerHandle() < m_resizeRects.size() && m_resizeRects[centerHandle()].contains(p)) return true;
  return HvShape::isMoved(p);
}

bool HvSingleCircle::isResized(const QPointF& p) const {
  // The first handle containing p decides. Where handles overlap on a small circle, the lower
  // index wins.
  for (int i = 0; i < m_resizeRects.size(); ++i)
    if (m_resizeRects[i].contains(p)) return i != centerHandle();
  return false;
}

QRectF HvSingleCircle::getDrawRect() const {
  if (ptCount() < needed()) return QRectF();
  return square(center(), getDiameter() / 2);
}

double HvSingleCircle::getPerimeter() const {
  const double d = getDiameter();
  // Passes on the -1 of an unfinished circle instead of multiplying it by pi; getArea() does
  // likewise.
  return d < 0 ? -1 : d * kPi;
}

double HvSingleCircle::getArea() const {
  const double d = getDiameter();
  return d < 0 ? -1 : (d / 2) * (kPi * (d / 2));
}

// Shared painting for the single circles, which differ through center(), getDiameter(), needed()
// and diameterLine(). The dashed diameter appears only together with its label.
void HvSingleCircle::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != needed()) return;
  const QRectF r = getDrawRect();
  if (hasExtent(r)) painter.drawEllipse(r.translated(m_offset));
  if (m_showLabel & kDiameter) {
    // The dashed pen is confined by save and restore; the red label pen comes last, so outline and
    // diameter keep the shape's own pen.
    painter.save();
    painter.setPen(dashed(painter));
    const QLineF d = diameterLine();
    painter.drawLine(d.p1() + m_offset, d.p2() + m_offset);
    painter.restore();
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 1));
  drawLabels(painter, labels());
}

HvCircle::HvCircle() : HvSingleCircle(eCircle) {
  m_shapeLabel = kPerimeter | kArea | kDiameter;
  m_showLabel = kDiameter;
}

QPointF HvCircle::getLabelRoot() const { return ptCount() == 2 ? m_pts[0] : QPointF(); }

// Point 0 is the centre and point 1 lies on the rim, so the distance between them is the radius.
double HvCircle::getDiameter() const { return ptCount() >= 2 ? 2 * ptDist(m_pts[0], m_pts[1]) : -1; }

// Mirrors the rim point through the centre to get the opposite end: centre (50,50) and rim (80,50)
// give (20,50).
QLineF HvCircle::diameterLine() const { return QLineF(2 * m_pts[0] - m_pts[1], m_pts[1]); }

Hv2PtCircle::Hv2PtCircle() : HvSingleCircle(e2PtCircle) {
  m_shapeLabel = kPerimeter | kArea | kDiameter;
  m_showLabel = kDiameter;
}

QPointF Hv2PtCircle::getCenter() const { return ptCount() >= 2 ? calcCenter(m_pts[0], m_pts[1]) : QPointF(); }

QList<QRectF> Hv2PtCircle::getResizeRects() {
  HvShape::getResizeRects();
  // The centre is not a stored point here, so its handle is appended after the base class handles;
  // centerHandle() has to name this index.
  if (ptCount() == 2) m_resizeRects.append(handleRect(getCenter()));
  return m_resizeRects;
}

QPointF Hv2PtCircle::getLabelRoot() const { return ptCount() >= 2 ? getCenter() : QPointF(); }

// Both stored points are ends of the diameter, so their distance is not doubled as it is in
// HvCircle.
double Hv2PtCircle::getDiameter() const { return ptCount() >= 2 ? ptDist(m_pts[0], m_pts[1]) : -1; }

QLineF Hv2PtCircle::diameterLine() const { return QLineF(m_pts[0], m_pts[1]); }

Hv3PtCircle::Hv3PtCircle() : HvSingleCircle(e3PtCircle) {
  m_shapeLabel = kPerimeter | kArea | kDiameter;
  m_showLabel = kDiameter;
}

bool Hv3PtCircle::isMoved(const QPointF& p) { return ptCount() >= 3 && HvSingleCircle::isMoved(p); }

QPointF Hv3PtCircle::getCenter() const { return ptCount() >= 3 ? calcCenter(m_pts[0], m_pts[1], m_pts[2]) : QPointF(); }

QList<QRectF> Hv3PtCircle::getResizeRects() {
  HvShape::getResizeRects();
  if (ptCount() == 3) m_resizeRects.append(handleRect(getCenter()));
  return m_resizeRects;
}

QRectF Hv3PtCircle::getDrawRect() const {
  if (ptCount() <= 2) return QRectF();
  const double d = getDiameter();
  // Collinear points have a diameter of 0, and the null rectangle keeps the ellipse from being
  // drawn.
  return d > 0 ? square(getCenter(), d / 2) : QRectF();
}

QPointF Hv3PtCircle::getLabelRoot() const { return ptCount() >= 3 ? m_pts[0] : QPointF(); }

// Has to measure from point 0, because calcCenter() returns that very point for collinear input
// and the diameter then comes out as 0.
double Hv3PtCircle::getDiameter() const { return ptCount() >= 3 ? 2 * ptDist(m_pts[0], getCenter()) : -1; }

QLineF Hv3PtCircle::diameterLine() const { return QLineF(2 * getCenter() - m_pts[2], m_pts[2]); }

// With two points placed, it shows the segment between them as a preview; the base class paints
// nothing until the third point is set.
void Hv3PtCircle::paintShapePrivate(QPainter& painter) const {
  if (ptCount() == 2) {
    painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
    return;
  }
  HvSingleCircle::paintShapePrivate(painter);
}

// ---- two circles

HvTwoCircles::HvTwoCircles() : HvCircleBase(eTwoCircles) {
  m_shapeLabel = kDistance | kDiameter | 0x400;
  m_showLabel = kDistance;
}

// Points 0 and 1 are centre and rim of the first circle, 2 and 3 those of the second. The pair can
// be moved only once both are complete.
bool HvTwoCircles::isMoved(const QPointF& p) { return ptCount() >= 4 && HvShape::isMoved(p); }

QRectF HvTwoCircles::getRect1() const {
  return ptCount() >= 2 ? square(m_pts[0], ptDist(m_pts[0], m_pts[1])) : QRectF(0, 0, 0, 0);
}

QRectF HvTwoCircles::getRect2() const {
  return ptCount() >= 4 ? square(m_pts[2], ptDist(m_pts[2], m_pts[3])) : QRectF(0, 0, 0, 0);
}

QRectF HvTwoCircles::getDrawRect() const {
  if (ptCount() != 4) return QRectF();
  // Only valid with both circles present, since getRect2() is a zero rectangle at the origin
  // before that.
  return getRect1().united(getRect2());
}

QPointF HvTwoCircles::getLabelRoot() const { return ptCount() == 4 ? mid(m_pts[0], m_pts[2]) : QPointF(); }

QRegion HvTwoCircles::getUpdateRegion(int w) const {
  QRegion r = ring(getRect1(), w).united(ring(getRect2(), w));
  // The centre line is covered from the third point on, matching paintShapePrivate(), which draws
  // it before the second rim point exists.
  if (ptCount() > 2) r = r.united(lineRegion(m_pts[0], m_pts[2], w));
  return r;
}

// True diameters: twice the centre-to-rim distance.
double HvTwoCircles::getDiameter() const { return ptCount() == 4 ? 2 * ptDist(m_pts[0], m_pts[1]) : -1; }

double HvTwoCircles::getDiameter2() const { return ptCount() == 4 ? 2 * ptDist(m_pts[2], m_pts[3]) : -1; }

double HvTwoCircles::getDistance() const { return ptCount() == 4 ? ptDist(m_pts[0], m_pts[2]) : -1; }

void HvTwoCircles::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawEllipse(getRect1().translated(m_offset));
  if (ptCount() >= 3) {
    painter.save();
    painter.setPen(dashed(painter));
    painter.drawLine(m_pts[0] + m_offset, m_pts[2] + m_offset);
    painter.restore();
  }
  if (ptCount() == 4) {
    painter.drawEllipse(getRect2().translated(m_offset));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::red, 1));
    drawLabels(painter, labels());
  }
}

Hv3PtTwoCircles::Hv3PtTwoCircles() : HvCircleBase(e3PtTwoCircles) {
  m_shapeLabel = kDistance | kDiameter;
  m_showLabel = kDistance;
}

// Points 0 to 2 lie on the rim of the first circle and 3 to 5 on that of the second. The centres
// are derived and kept in m_distPts.
bool Hv3PtTwoCircles::isMoved(const QPointF& p) { return ptCount() >= 6 && HvShape::isMoved(p); }

QPointF Hv3PtTwoCircles::getCenter1() const {
  return ptCount() >= 3 ? calcCenter(m_pts[0], m_pts[1], m_pts[2]) : QPointF();
}

QPointF Hv3PtTwoCircles::getCenter2() const {
  return ptCount() >= 6 ? calcCenter(m_pts[3], m_pts[4], m_pts[5]) : QPointF();
}

// p must be the first point of the circle's triple: for collinear points calcCenter() returns
// exactly that point, the radius becomes 0 and no circle is drawn.
QRectF Hv3PtTwoCircles::calcRect(const QPointF& c, const QPointF& p) {
  const double r = ptDist(c, p);
  return r > 0 ? square(c, r) : QRectF(0, 0, 0, 0);
}

QRectF Hv3PtTwoCircles::getRect1() const { return ptCount() > 2 ? calcRect(getCenter1(), m_pts[0]) : QRectF(); }

QRectF Hv3PtTwoCircles::getRect2() const { return ptCount() > 5 ? calcRect(getCenter2(), m_pts[3]) : QRectF(); }

// Shortens a move so that the three given points stay within 0 to m_fW and 0 to m_fH. With m_fW =
// 640 and the rightmost point at 630, a step of 20 becomes 10; with the leftmost at 5, a step of
// -8 becomes -5. The limits apply to the points, not to the circle through them.
QPointF Hv3PtTwoCircles::adjustDiff(const QPointF& d, const QPointF& a, const QPointF& b, const QPointF& c) {
  const double minX = std::min({a.x(), b.x(), c.x()}), maxX = std::max({a.x(), b.x(), c.x()});
  const double minY = std::min({a.y(), b.y(), c.y()}), maxY = std::max({a.y(), b.y(), c.y()});
  const double dx = maxX + d.x() > m_fW ? m_fW - maxX : (minX + d.x() < 0 ? -minX : d.x());
  const double dy = maxY + d.y() > m_fH ? m_fH - maxY : (minY + d.y() < 0 ? -minY : d.y());
  return QPointF(dx, dy);
}

// Accepts two index ranges: 0 to 5 are rim points, while 6 and 7 stand for the two centres and
// shift a whole circle.
void Hv3PtTwoCircles::setPt(int n, const QPointF& p) {
  // This test must come before the range check. With six points stored, index 6 would otherwise
  // pass as a new point and be handed to the base class.
  if ((n == 6 || n == 7) && ptCount() == 6) {
    const int first = n == 6 ? 0 : 3;
    // A centre cannot be stored directly, so its displacement is applied to the three rim points.
    // All three get the same limited step, which keeps the circle's size.
    const QPointF d = adjustDiff(p - getDistPt(n - 6), m_pts[first], m_pts[first + 1], m_pts[first + 2]);
    for (int i = first; i < first + 3; ++i) m_pts[i] += d;
    updateDistPts();
    return;
  }
  if (n < 0 || n > ptCount()) return;
  // Points 2 and 5 complete a circle, so its centre can be computed from here on.
  if (n == 2 || n == 5) {
    HvShape::setPt(n, p);
    updateDistPts();
    return;
  }
  // Once the shape is complete, moving one rim point changes the circle, so the cached centres
  // have to follow.
  if ((n == 0 || n == 1 || n == 3 || n == 4) && ptCount() == 6) {
    m_pts[n] = p;
    updateDistPts();
    return;
  }
  HvShape::setPt(n, p);
}

// Rebuilds the cached centres: one entry for three to five points, two for six. Diameters,
// distance, handles and the centre line read this cache, so a change to the points of a finished
// shape must be followed by this call.
void Hv3PtTwoCircles::updateDistPts() {
  if (ptCount() < 3) return;
  m_distPts.clear();
  m_distPts.append(calcCenter(m_pts[0], m_pts[1], m_pts[2]));
  if (ptCount() == 6) m_distPts.append(calcCenter(m_pts[3], m_pts[4], m_pts[5]));
}

QRectF Hv3PtTwoCircles::getDrawRect() const {
  if (ptCount() <= 5) return QRectF();
  const QPointF a = getDistPt(0), b = getDistPt(1);
  return QRectF(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
}

QList<QRectF> Hv3PtTwoCircles::getResizeRects() {
  HvShape::getResizeRects();
  // The centre handles follow the base class handles in the order first, second; setPt() expects
  // them as 6 and 7.
  if (!m_distPts.isEmpty()) m_resizeRects.append(handleRect(getDistPt(0)));
  if (m_distPts.size() >= 2) m_resizeRects.append(handleRect(getDistPt(1)));
  return m_resizeRects;
}

QPointF Hv3PtTwoCircles::getLabelRoot() const { return mid(getCenter1(), getCenter2()); }

QRegion Hv3PtTwoCircles::getUpdateRegion(int w) const {
  QRegion r = ring(getRect1(), w).united(ring(getRect2(), w));
  if (ptCount() == 6) r = r.united(lineRegion(getDistPt(0), getDistPt(1), w));
  return r;
}

double Hv3PtTwoCircles::getDiameter() const { return ptCount() == 6 ? 2 * ptDist(m_pts[0], getDistPt(0)) : -1; }

double Hv3PtTwoCircles::getDiameter2() const { return ptCount() == 6 ? 2 * ptDist(m_pts[3], getDistPt(1)) : -1; }

double Hv3PtTwoCircles::getDistance() const { return ptCount() == 6 ? ptDist(getDistPt(0), getDistPt(1)) : -1; }

void Hv3PtTwoCircles::paintShapePrivate(QPainter& painter) const {
  if (ptCount() < 3) return;
  const QRectF r1 = getRect1();
  if (hasExtent(r1)) painter.drawEllipse(r1.translated(m_offset));
  if (ptCount() != 6) return;
  // The line needs both cached centres, so the size is checked separately from the number of
  // points.
  if (m_distPts.size() == 2) {
    painter.save();
    painter.setPen(dashed(painter));
    painter.drawLine(getDistPt(0) + m_offset, getDistPt(1) + m_offset);
    painter.restore();
  }
  const QRectF r2 = getRect2();
  if (!r2.isNull()) painter.drawEllipse(r2.translated(m_offset));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 1));
  drawLabels(painter, labels());
}

// ---- annulus

HvAnnulus::HvAnnulus() : HvCircleBase(eAnnulus) { m_shapeLabel = m_showLabel = kDiameter; }

// Point 0 is the common centre, points 1 and 2 each fix one rim. Either may be the outer one, so
// the code below does not rely on their order.
bool HvAnnulus::isMoved(const QPointF& p) { return ptCount() >= 3 && HvShape::isMoved(p); }

QRectF HvAnnulus::getRect1() const {
  return ptCount() >= 2 ? square(m_pts[0], ptDist(m_pts[0], m_pts[1])) : QRectF(0, 0, 0, 0);
}

QRectF HvAnnulus::getRect2() const {
  return ptCount() >= 3 ? square(m_pts[0], ptDist(m_pts[0], m_pts[2])) : QRectF(0, 0, 0, 0);
}

QRectF HvAnnulus::getDrawRect() const {
  // Takes the larger radius, as the second rim may lie inside or outside the first.
  if (ptCount() == 3) return square(m_pts[0], std::max(ptDist(m_pts[0], m_pts[1]), ptDist(m_pts[0], m_pts[2])));
  if (ptCount() == 2) return getRect1();
  return QRectF();
}

QPointF HvAnnulus::getLabelRoot() const { return ptCount() == 3 ? m_pts[0] : QPointF(); }

QRegion HvAnnulus::getUpdateRegion(int w) const { return ring(getRect1(), w).united(ring(getRect2(), w)); }

double HvAnnulus::getDiameter() const { return ptCount() >= 2 ? 2 * ptDist(m_pts[0], m_pts[1]) : -1; }

double HvAnnulus::getDiameter2() const { return ptCount() >= 3 ? 2 * ptDist(m_pts[0], m_pts[2]) : -1; }

// The width of the ring, taken as an absolute value for either order of the rims: radii 10 and 6
// give 4.
double HvAnnulus::getDistance() const {
  return ptCount() >= 3 ? std::fabs(getDiameter() / 2 - getDiameter2() / 2) : -1;
}

double HvAnnulus::getArea() const {
  if (ptCount() < 3) return -1;
  const double r1 = getDiameter() / 2, r2 = getDiameter2() / 2;
  // The difference of the two disc areas; radii 10 and 6 give pi * (100 - 36), about 201. The
  // absolute value keeps it positive if the second rim is the larger.
  return std::fabs(kPi * r1 * r1 - kPi * r2 * r2);
}

QStringList HvAnnulus::labels() const {
  if (!(m_showLabel & kDiameter)) return {};
  return {getLabelText(eLabelDiameter, 2), getLabelText(eLabelDiameter, 1)};
}

void HvAnnulus::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawEllipse(getRect1().translated(m_offset));
  if (ptCount() != 3) return;
  painter.drawEllipse(getRect2().translated(m_offset));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 1));
  drawLabels(painter, labels());
}
