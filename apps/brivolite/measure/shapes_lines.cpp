// Lines, arrow, point, rectangle, ellipse, polygon, curve and text.
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "shapes.h"

using namespace label_bits;

namespace {
constexpr double kPi = 3.1415926;
QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2; }
}  // namespace

// ---- HvArbLine

HvArbLine::HvArbLine(eShapeType type) : HvShape(type) { m_shapeLabel = m_showLabel = kLength; }

// A line with only its start point placed cannot be picked up.
bool HvArbLine::isMoved(const QPointF& p) { return ptCount() >= 2 && HvShape::isMoved(p); }

// An empty list means nothing to show, either because the line is unfinished or because the length
// label is off. Painting and label bounds both use this list, so they agree on what is visible.
QStringList HvArbLine::labels() const {
  if (ptCount() != 2 || !(m_showLabel & kLength)) return {};
  return {getLabelText(eLabelLength, 0)};
}

QRectF HvArbLine::getLabelUpdateRect() const { return labelBounds(labels()); }

QPointF HvArbLine::getLabelRoot() const { return ptCount() == 2 ? mid(m_pts[0], m_pts[1]) : QPointF(); }

QRegion HvArbLine::getUpdateRegion(int w) const {
  return ptCount() >= 2 ? lineRegion(m_pts[0], m_pts[1], w) : QRegion();
}

double HvArbLine::getLength() const { return ptCount() == 2 ? ptDist(m_pts[0], m_pts[1]) : -1; }

QPointF HvArbLine::getStartPt() const { return getPt(0); }

QPointF HvArbLine::getEndPt() const { return ptCount() >= 2 ? m_pts[1] : QPointF(); }

void HvArbLine::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 2) return;
  painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}

// ---- HvArrow

void HvArrow::setPt(int n, const QPointF& p) {
  if (n < 0 || n > ptCount()) return;
  HvShape::setPt(n, p);
  if (ptCount() == 2) updateExternShape();
}

void HvArrow::updateExternShape() {
  if (ptCount() != 2) return;
  const QPointF p0 = m_pts[0], p1 = m_pts[1];
  QPointF u;
  // Equal x is handled apart and also takes the case of both points coinciding, where len would be
  // 0; the arrow then points down.
  if (p0.x() == p1.x()) {
    u = p0.y() > p1.y() ? QPointF(0, -1) : QPointF(0, 1);
  } else {
    const double len = ptDist(p0, p1);
    u = (p1 - p0) / len;
  }
  const QPointF v(-u.y(), u.x());
  m_externPts.clear();
  // Each barb ends 24 back from the tip and 15.84 to the side. From (0,0) to (100,0) they are
  // (76,-15.84) and (76,15.84).
  m_externPts << p1 - 24 * u - 15.84 * v << p1 - 24 * u + 15.84 * v;
}

// Covers shaft and both barbs. Before the second point is set there are no barbs, so the region is
// empty.
QRegion HvArrow::getUpdateRegion(int w) const {
  if (ptCount() != 2 || m_externPts.size() < 2) return QRegion();
  return lineRegion(m_pts[0], m_pts[1], w)
      .united(lineRegion(m_pts[1], m_externPts[0], w))
      .united(lineRegion(m_pts[1], m_externPts[1], w));
}

void HvArrow::paintShapePrivate(QPainter& painter) const {
  if (ptCount() == 1) {
    // With only the start placed, a line of no length marks that point.
    painter.drawLine(m_pts[0] + m_offset, m_pts[0] + m_offset);
    return;
  }
  if (ptCount() != 2) return;
  painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (m_externPts.size() >= 2) {
    painter.drawLine(m_pts[1] + m_offset, m_externPts[0] + m_offset);
    painter.drawLine(m_pts[1] + m_offset, m_externPts[1] + m_offset);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}

// ---- HvHLine, HvVLine

void HvHLine::setPt(int n, const QPointF& p) {
  if (n < 0 || n > ptCount()) return;
  if (n < ptCount())
    m_pts[n].setX(p.x());
  else if (n == 0)
    m_pts.append(p);
  else
    m_pts.append(QPointF(p.x(), m_pts[0].y()));
}

bool HvHLine::isMoved(const QPointF& p) {
  if (ptCount() < 2) return false;
  // Widens the line to a band 4 units above and below it. normalized() covers a second point
  // placed to the left of the first, which would otherwise give a negative width.
  return QRectF(QPointF(m_pts[0].x(), m_pts[0].y() - 4), QPointF(m_pts[1].x(), m_pts[1].y() + 4))
      .normalized()
      .contains(p);
}

// The counterpart of HvHLine::setPt(): the first point fixes x, and an existing point can change
// only its y.
void HvVLine::setPt(int n, const QPointF& p) {
  if (n < 0 || n > ptCount()) return;
  if (n < ptCount())
    m_pts[n].setY(p.y());
  else if (n == 0)
    m_pts.append(p);
  else
    m_pts.append(QPointF(m_pts[0].x(), p.y()));
}

bool HvVLine::isMoved(const QPointF& p) {
  if (ptCount() < 2) return false;
  return QRectF(QPointF(m_pts[0].x() - 4, m_pts[0].y()), QPointF(m_pts[1].x() + 4, m_pts[1].y()))
      .normalized()
      .contains(p);
}

// ---- HvPoint

HvPoint::HvPoint() : HvShape(ePoint) { m_shapeLabel = m_showLabel = kPosition; }

QRectF HvPoint::getDrawRect() const {
  if (m_pts.isEmpty()) return QRectF();
  // The marker grows with the line width: a width of 2 gives a box of 14, so each arm of the cross
  // is 7 long. The same box serves for hit testing and for the region.
  const double s = m_width + 12;
  return QRectF(m_pts[0].x() - s / 2, m_pts[0].y() - s / 2, s, s);
}

bool HvPoint::isMoved(const QPointF& p) { return getDrawRect().contains(p); }

QPointF HvPoint::getPosition() const { return getPt(0); }

QPointF HvPoint::getLabelRoot() const { return ptCount() == 1 ? m_pts[0] : QPointF(); }

QRectF HvPoint::getLabelUpdateRect() const {
  if (ptCount() != 1 || !(m_showLabel & kPosition)) return QRectF(0, 0, 0, 0);
  return labelBounds({getLabelText(eLabelPosition, 0)});
}

QRegion HvPoint::getUpdateRegion(int w) const {
  if (m_pts.isEmpty()) return QRegion();
  // The region is the filled box, not just the two strokes of the cross.
  return QRegion(getDrawRect().adjusted(-w, -w, w, w).toRect());
}

void HvPoint::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 1) return;
  const QRectF r = getDrawRect().translated(m_offset);
  painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
  painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (m_showLabel & kPosition) {
    painter.setPen(QPen(Qt::red));
    drawLabels(painter, {getLabelText(eLabelPosition, 0)});
  }
}

// ---- boxes: rectangle, ellipse, text

bool HvBoxShape::isMoved(const QPointF& p) { return ptCount() >= 2 && HvShape::isMoved(p); }

// Derives eight handles from the two stored corners. Indexes 0 and 7 are the stored points, the
// other six are the remaining corners and the edge middles. The corners are used as placed, so
// index 0 need not be the top left.
QList<QRectF> HvBoxShape::getResizeRects() {
  m_resizeRects.clear();
  if (ptCount() == 2) {
    const QPointF p0 = m_pts[0], p1 = m_pts[1];
    const double mx = (p0.x() + p1.x()) / 2, my = (p0.y() + p1.y()) / 2;
    for (const QPointF& c : {p0, QPointF(p0.x(), my), QPointF(p0.x(), p1.y()), QPointF(mx, p0.y()), QPointF(mx, p1.y()),
                             QPointF(p1.x(), p0.y()), QPointF(p1.x(), my), p1})
      m_resizeRects.append(handleRect(c));
  }
  return m_resizeRects;
}

QRectF HvBoxShape::getLabelUpdateRect() const { return ptCount() == 2 ? labelBounds(labels()) : QRectF(0, 0, 0, 0); }

QPointF HvBoxShape::getLabelRoot() const {
  if (ptCount() != 2) return {};
  // The middle of the upper edge; the smaller y is the upper one, whichever corner was placed
  // first.
  return QPointF((m_pts[0].x() + m_pts[1].x()) / 2, std::min(m_pts[0].y(), m_pts[1].y()));
}

HvRect::HvRect() : HvBoxShape(eRect) {
  m_shapeLabel = kPerimeter | kArea | kLengthWidth;
  m_showLabel = kLengthWidth;
}

QRegion HvRect::getUpdateRegion(int w) const {
  if (m_pts.isEmpty()) return QRegion();
  const QRect outer = getDrawRect().adjusted(-w, -w, w, w).toAlignedRect();
  // Shrinking the outer box by 2 * w leaves a frame reaching w to either side of the outline, so
  // the interior is not part of the region. A side from 0 to 100 with w = 4 gives -4 to 104
  // outside and 4 to 96 inside.
  const QRect inner = outer.adjusted(2 * w, 2 * w, -2 * w, -2 * w);
  return QRegion(outer).subtracted(QRegion(inner));
}

// Length is the horizontal and width the vertical extent, whichever is longer: a box 50 wide and
// 80 high has length 50 and width 80.
double HvRect::getLength() const { return ptCount() >= 2 ? std::fabs(m_pts[0].x() - m_pts.last().x()) : -1; }

double HvRect::getWidth() const { return ptCount() >= 2 ? std::fabs(m_pts[0].y() - m_pts.last().y()) : -1; }

QPointF HvRect::getStartPt() const { return getPt(0); }

QPointF HvRect::getEndPt() const { return ptCount() >= 2 ? m_pts[1] : QPointF(); }

double HvRect::getPerimeter() const { return ptCount() >= 2 ? 2 * (getLength() + getWidth()) : -1; }

double HvRect::getArea() const { return ptCount() >= 2 ? getLength() * getWidth() : -1; }

QStringList HvRect::labels() const {
  QStringList l;
  if (m_showLabel & kArea) l << getLabelText(eLabelArea, 0);
  if (m_showLabel & kPerimeter) l << getLabelText(eLabelPerimeter, 0);
  // Either flag brings up both lines, width first and then length.
  if (m_showLabel & (kLength | kLengthWidth)) l << getLabelText(eLabelWidth, 0) << getLabelText(eLabelLength, 0);
  return l;
}

void HvRect::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 2) return;
  painter.drawRect(getDrawRect().translated(m_offset));
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}

HvEllipse::HvEllipse() : HvBoxShape(eEllipse) { m_shapeLabel = m_showLabel = kAxes; }

QRegion HvEllipse::getUpdateRegion(int w) const {
  if (m_pts.isEmpty()) return QRegion();
  const QRect outer = getDrawRect().adjusted(-w, -w, w, w).toAlignedRect();
  const QRect inner = outer.adjusted(2 * w, 2 * w, -2 * w, -2 * w);
  // The same band as for a rectangle, but cut from two ellipses, so the corners of the box do not
  // belong to it.
  return QRegion(outer, QRegion::Ellipse).subtracted(QRegion(inner, QRegion::Ellipse));
}

double HvEllipse::getLongAxis() const {
  if (ptCount() < 2) return -1;
  // The full axis, not the half; perimeter and area halve it themselves. The larger side counts,
  // so the orientation of the box does not matter.
  return std::max(std::fabs(m_pts[0].x() - m_pts[1].x()), std::fabs(m_pts[0].y() - m_pts[1].y()));
}

double HvEllipse::getShortAxis() const {
  if (ptCount() < 2) return -1;
  return std::min(std::fabs(m_pts[0].x() - m_pts[1].x()), std::fabs(m_pts[0].y() - m_pts[1].y()));
}

double HvEllipse::getPerimeter() const {
  if (ptCount() < 2) return -1;
  const double a = getLongAxis() / 2, b = getShortAxis() / 2;
  const double h = ((a - b) / (a + b)) * ((a - b) / (a + b));
  // Ramanujan's approximation, as an ellipse has no simple exact formula. Axes 20 and 10 give a =
  // 10, b = 5, h = 1/9 and about 48.4. For a circle h is 0 and it reduces to 2 * pi * a.
  return kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

double HvEllipse::getArea() const {
  if (ptCount() < 2) return -1;
  return kPi * (getLongAxis() / 2) * (getShortAxis() / 2);
}

QStringList HvEllipse::labels() const {
  if (!(m_showLabel & kAxes)) return {};
  return {getLabelText(eLabelShortAxis, 0), getLabelText(eLabelLongAxis, 0)};
}

void HvEllipse::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 2) return;
  painter.drawEllipse(getDrawRect().translated(m_offset));
  const QPointF p0 = m_pts[0], p1 = m_pts[1];
  if (m_showLabel & kAxes) {
    // The dashed pen for the two axes must not reach later drawing, hence save and restore.
    painter.save();
    painter.setPen(dashed(painter));
    const double mx = (p0.x() + p1.x()) / 2, my = (p0.y() + p1.y()) / 2;
    painter.drawLine(QPointF(mx, p0.y()) + m_offset, QPointF(mx, p1.y()) + m_offset);
    painter.drawLine(QPointF(p0.x(), my) + m_offset, QPointF(p1.x(), my) + m_offset);
    painter.restore();
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}

HvText::HvText() : HvBoxShape(eText) {}

// The text is copied separately after the base class has taken over the box. o must not be null,
// as it is dereferenced.
HvText::HvText(const HvText* o) : HvBoxShape(o) { setText(o->getText()); }

QRegion HvText::getUpdateRegion(int w) const {
  if (m_pts.isEmpty()) return QRegion();
  // The whole box counts, not just a frame as for HvRect, so the text can be hit anywhere inside.
  return QRegion(getDrawRect().adjusted(-w, -w, w, w).toAlignedRect());
}

void HvText::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 2) return;
  const QRectF box = getDrawRect();
  // Text wider than the box is shortened with an ellipsis using the metrics of the painter's
  // current font. Only the painted copy is cut; m_text stays whole and reappears once the box is
  // wide enough.
  const QString shown =
      painter.fontMetrics().elidedText(m_text, Qt::ElideRight, static_cast<int>(box.width()), Qt::TextShowMnemonic);
  painter.drawText(box.translated(m_offset), Qt::AlignHCenter, shown);
}

// ---- HvPolygon

HvPolygon::HvPolygon() : HvShape(ePolygon) { m_shapeLabel = m_showLabel = kPerimeter | kArea; }

bool HvPolygon::isMoved(const QPointF& p) { return ptCount() >= 2 && HvShape::isMoved(p); }

QPointF HvPolygon::getLabelRoot() const { return ptCount() >= 2 ? m_pts[0] : QPointF(); }

QStringList HvPolygon::labels() const {
  if (ptCount() < 2) return {};
  QStringList l;
  if (m_showLabel & kArea) l << getLabelText(eLabelArea, 0);
  if (m_showLabel & kPerimeter) l << getLabelText(eLabelPerimeter, 0);
  return l;
}

QRectF HvPolygon::getLabelUpdateRect() const { return labelBounds(labels()); }

QRegion HvPolygon::getUpdateRegion(int w) const {
  if (ptCount() < 2) return QRegion();
  QRegion r;
  for (int i = 0; i + 1 < ptCount(); ++i) r = r.united(lineRegion(m_pts[i], m_pts[i + 1], w));
  // Adds the closing edge from the last point to the first, which is drawn and measured as well.
  return r.united(lineRegion(m_pts.last(), m_pts[0], w));
}

// Includes the closing edge, so two points count their distance twice: (0,0) and (10,0) give 20.
double HvPolygon::getPerimeter() const {
  if (ptCount() < 2) return -1;
  double s = 0;
  for (int i = 0; i + 1 < ptCount(); ++i) s += ptDist(m_pts[i], m_pts[i + 1]);
  return s + ptDist(m_pts.last(), m_pts[0]);
}

// The shoelace formula: half the sum of the cross products of neighbouring points, with the index
// wrapping to close the outline. For (0,0), (4,0), (4,3), (0,3) the sum is 24 and the area 12. The
// sign depends on the winding, hence fabs. Two points give 0, and in a self-crossing outline loops
// of opposite winding cancel each other.
double HvPolygon::getArea() const {
  if (ptCount() < 2) return -1;
  double s = 0;
  for (int i = 0; i < ptCount(); ++i) {
    const QPointF& a = m_pts[i];
    const QPointF& b = m_pts[(i + 1) % ptCount()];
    s += a.x() * b.y() - b.x() * a.y();
  }
  return std::fabs(s) / 2;
}

void HvPolygon::paintShapePrivate(QPainter& painter) const {
  if (ptCount() < 2) return;
  QPolygonF poly;
  for (const QPointF& p : m_pts) poly << p + m_offset;
  // drawPolygon() closes the outline itself, so the first point is not repeated.
  painter.drawPolygon(poly, Qt::OddEvenFill);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}

// ---- HvCurve

HvCurve::HvCurve() : HvShape(eCurve) { m_shapeLabel = m_showLabel = kLength; }

bool HvCurve::isMoved(const QPointF& p) { return ptCount() >= 2 && HvShape::isMoved(p); }

// Offers handles for the two ends only, so a handle index is not a point index here: index 1 is
// the last point, however many lie between.
QList<QRectF> HvCurve::getResizeRects() {
  m_resizeRects.clear();
  if (!m_pts.isEmpty()) m_resizeRects.append(handleRect(m_pts[0]));
  if (ptCount() >= 2) m_resizeRects.append(handleRect(m_pts.last()));
  return m_resizeRects;
}

QPointF HvCurve::getLabelRoot() const { return ptCount() >= 2 ? m_pts[0] : QPointF(); }

QStringList HvCurve::labels() const {
  if (ptCount() < 2 || !(m_showLabel & kLength)) return {};
  return {getLabelText(eLabelLength, 0)};
}

QRectF HvCurve::getLabelUpdateRect() const { return labelBounds(labels()); }

// The open stroke only: the chord back to the first point is neither drawn nor measured, so it is not hit.
QRegion HvCurve::getUpdateRegion(int w) const {
  QRegion r;
  for (int i = 0; i + 1 < ptCount(); ++i) r = r.united(lineRegion(m_pts[i], m_pts[i + 1], w));
  return r;
}

// The sum of the segment lengths without a closing edge. Fewer than two points give 0 here, not
// the -1 that the other shapes in this file use.
double HvCurve::getLength() const {
  double s = 0;
  for (int i = 0; i + 1 < ptCount(); ++i) s += ptDist(m_pts[i], m_pts[i + 1]);
  return s;
}

void HvCurve::paintShapePrivate(QPainter& painter) const {
  if (ptCount() < 2) return;
  // Drawn segment by segment rather than as a polygon, so the stroke stays open. The pen turns red
  // only afterwards, for the label.
  for (int i = 0; i + 1 < ptCount(); ++i) painter.drawLine(m_pts[i] + m_offset, m_pts[i + 1] + m_offset);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, labels());
}
