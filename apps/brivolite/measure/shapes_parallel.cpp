// Parallel and perpendicular shapes.
#include <QPainter>
#include <cmath>

#include "shapes.h"

using namespace label_bits;

namespace {
QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2; }
}  // namespace

// Gives the foot of the perpendicular from q on the line through c that runs parallel to ab; a and
// b supply nothing but the direction. With a (0,0), b (10,10), c (0,4) and q (6,0), k is 1, x is
// (0 + 0 + 6 - 4) / 2 = 1 and y is 1 + 4 = 5. The constrained shapes use it to hold a dragged
// point on its line, and the updateDistPts methods use it to find where a distance ends.
QPointF HvParallelBase::proj(const QPointF& q, const QPointF& c, const QPointF& a, const QPointF& b) {
  // A vertical ab has no finite slope, so the division below must not be reached: the foot takes
  // its x from c and its y from q. Coincident a and b also end up here and count as vertical.
  if (std::fabs(a.x() - b.x()) < 1e-6) return QPointF(c.x(), q.y());
  const double k = (a.y() - b.y()) / (a.x() - b.x());
  const double x = (k * k * c.x() + k * q.y() + q.x() - k * c.y()) / (k * k + 1);
  return QPointF(x, k * x + (c.y() - k * c.x()));
}

QStringList HvParallelBase::labels() const {
  // An incomplete shape or a switched-off label bit gives an empty list, which paintLabel takes as
  // nothing to draw. getLabelUpdateRect measures the same list.
  if (ptCount() != needed() || !(m_showLabel & bit())) return {};
  return {getLabelText(eLabelDistance, 0)};
}

QRectF HvParallelBase::getLabelUpdateRect() const { return labelBounds(labels()); }

void HvParallelBase::paintLabel(QPainter& painter) const {
  const QStringList l = labels();
  if (l.isEmpty()) return;
  // The red pen and the disabled antialiasing stay set on the painter after the return. A shape
  // line drawn after this call would take them on; each paintShapePrivate here ends with it.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red));
  drawLabels(painter, l);
}

// ---- HvParallel

HvParallel::HvParallel() : HvParallelBase(eParallel) { m_shapeLabel = m_showLabel = kDistance; }

void HvParallel::setPt(int i, const QPointF& q) {
  // An index equal to ptCount() passes because that is how the next point is added; anything
  // further would leave a gap.
  if (i < 0 || i > ptCount()) return;
  if (i == 3 && ptCount() >= 3) {
    // The fourth point is free in one direction only: it lands on the parallel to p0p1 through
    // point 2, both when it is first set and when it is dragged.
    const QPointF p = proj(q, m_pts[2], m_pts[0], m_pts[1]);
    HvShape::setPt(3, p);
    updateDistPts();
  } else if (i <= 2 && ptCount() == 4) {
    // Once the shape is complete, points 0 to 2 slide along their own line, so the direction and
    // the parallelism survive a drag. With p0 (0,0) and p1 (100,0), dragging p1 to (80,7) puts it
    // at (80,0).
    m_pts[i] = proj(q, m_pts[i], m_pts[0], m_pts[1]);
    updateDistPts();
  } else {
    HvShape::setPt(i, q);
  }
}

void HvParallel::updateDistPts() {
  if (ptCount() < 4) return;
  const QPointF d0 = mid(m_pts[0], m_pts[1]);
  // The distance runs from the middle of the first line to its foot on the second. For (0,0),
  // (100,0), (0,20), (100,20) that is (50,0) to (50,20), so 20. The foot lies on the endless line
  // and can fall outside the segment p2p3.
  m_distPts = {d0, proj(d0, m_pts[2], m_pts[0], m_pts[1])};
}

double HvParallel::getDistance() const {
  // -1 means there is no distance yet, which keeps it apart from a true distance of 0.
  return ptCount() >= 4 && m_distPts.size() >= 2 ? ptDist(m_distPts[0], m_distPts[1]) : -1;
}

QPointF HvParallel::getLabelRoot() const {
  return ptCount() == 4 && m_distPts.size() >= 2 ? mid(m_distPts[0], m_distPts[1]) : QPointF();
}

// Collects a strip for each segment that paintShapePrivate draws, the dashed ones included, so a
// segment added there needs its strip here.
QRegion HvParallel::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() == 4 && m_distPts.size() >= 2)
    r = r.united(lineRegion(m_pts[2], m_pts[3], w))
            .united(lineRegion(m_distPts[0], m_distPts[1], w))
            .united(lineRegion(m_distPts[1], m_pts[2], w));
  return r;
}

void HvParallel::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (ptCount() < 4) return;
  painter.drawLine(m_pts[2] + m_offset, m_pts[3] + m_offset);
  if (m_distPts.size() >= 2) {
    painter.save();
    painter.setPen(dashed(painter));
    painter.drawLine(m_distPts[0] + m_offset, m_distPts[1] + m_offset);
    // Links the foot to point 2, so that a foot beyond the end of the second segment still visibly
    // belongs to its line.
    painter.drawLine(m_distPts[1] + m_offset, m_pts[2] + m_offset);
    painter.restore();
  }
  paintLabel(painter);
}

// ---- HvTwoParallels

HvTwoParallels::HvTwoParallels() : HvParallelBase(eTwoParallels) { m_shapeLabel = m_showLabel = kDistance; }

void HvTwoParallels::setPt(int i, const QPointF& q) {
  if (i < 0 || i > ptCount()) return;
  // Points come in pairs 0-1, 2-3, 4-5 and 6-7. The second point of each later pair is put on the
  // parallel through its partner, so all four lines share the direction of 0-1.
  if ((i == 3 || i == 5 || i == 7) && ptCount() >= i) {
    HvShape::setPt(i, proj(q, m_pts[i - 1], m_pts[0], m_pts[1]));
    // The centre lines must be rebuilt first, because updateDistPts measures between them and not
    // between the points.
    updateExternShape();
    updateDistPts();
  } else if ((i == 0 || i == 1 || i == 2 || i == 4 || i == 6) && ptCount() == 8) {
    // In the finished shape the remaining points can move only along their own line, so none of
    // them can turn the common direction.
    m_pts[i] = proj(q, m_pts[i], m_pts[0], m_pts[1]);
    updateExternShape();
    updateDistPts();
  } else {
    HvShape::setPt(i, q);
  }
}

void HvTwoParallels::updateExternShape() {
  m_externPts.clear();
  // Builds the line halfway between two parallel segments by joining the midpoints of matching
  // ends. Which ends match depends on the drawing direction: for (0,0)-(100,0) with
  // (0,10)-(100,10) the x differences have the same sign and the result is (0,5)-(100,5). With the
  // second segment drawn from right to left the product is negative, and the crossed pairing gives
  // the same line.
  auto centreLine = [&](int a) {
    const QPointF p0 = m_pts[a], p1 = m_pts[a + 1], p2 = m_pts[a + 2], p3 = m_pts[a + 3];
    if ((p0.x() - p1.x()) * (p2.x() - p3.x()) >= 0)
      m_externPts << mid(p0, p2) << mid(p1, p3);
    else
      m_externPts << mid(p0, p3) << mid(p1, p2);
  };
  // The list holds two points from the second line on and four once all eight points are set;
  // updateDistPts and the painting go by these sizes.
  if (ptCount() >= 4) centreLine(0);
  if (ptCount() == 8) centreLine(4);
}

void HvTwoParallels::updateDistPts() {
  if (ptCount() != 8 || m_externPts.size() != 4) return;
  const QPointF d0 = mid(m_externPts[0], m_externPts[1]);
  // From the middle of the first centre line to its foot on the second. Centre lines at y 5 and y
  // 60 over x 0 to 100 give (50,5) and (50,60), a distance of 55.
  m_distPts = {d0, proj(d0, m_externPts[2], m_externPts[0], m_externPts[1])};
}

double HvTwoParallels::getDistance() const {
  return ptCount() == 8 && m_distPts.size() >= 2 ? ptDist(m_distPts[0], m_distPts[1]) : -1;
}

QPointF HvTwoParallels::getLabelRoot() const {
  return ptCount() == 8 && m_distPts.size() >= 2 ? mid(m_distPts[0], m_distPts[1]) : QPointF();
}

QRegion HvTwoParallels::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() >= 4)
    r = r.united(lineRegion(m_pts[2], m_pts[3], w))
            .united(lineRegion(mid(m_pts[0], m_pts[2]), mid(m_pts[1], m_pts[3]), w));
  if (ptCount() >= 6) r = r.united(lineRegion(m_pts[4], m_pts[5], w));
  if (ptCount() >= 8) {
    r = r.united(lineRegion(m_pts[6], m_pts[7], w))
            .united(lineRegion(mid(m_pts[4], m_pts[6]), mid(m_pts[5], m_pts[7]), w));
    if (m_distPts.size() >= 2)
      r = r.united(lineRegion(m_distPts[0], m_distPts[1], w)).united(lineRegion(m_distPts[1], m_pts[6], w));
  }
  return r;
}

void HvTwoParallels::paintShapePrivate(QPainter& painter) const {
  // A point without its partner is not drawn: with five points the loop stops after the pair 2-3.
  for (int i = 0; i + 1 < ptCount(); i += 2) painter.drawLine(m_pts[i] + m_offset, m_pts[i + 1] + m_offset);
  painter.save();
  painter.setPen(dashed(painter));
  if (m_externPts.size() >= 2) painter.drawLine(m_externPts[0] + m_offset, m_externPts[1] + m_offset);
  if (m_externPts.size() >= 4) {
    painter.drawLine(m_externPts[2] + m_offset, m_externPts[3] + m_offset);
    if (m_distPts.size() >= 2) {
      painter.drawLine(m_distPts[0] + m_offset, m_distPts[1] + m_offset);
      painter.drawLine(m_distPts[1] + m_offset, m_externPts[2] + m_offset);
    }
  }
  painter.restore();
  paintLabel(painter);
}

// ---- HvVertical

HvVertical::HvVertical() : HvParallelBase(eVertical) { m_shapeLabel = m_showLabel = kDistance; }

void HvVertical::setPt(int i, const QPointF& q) {
  // The three points are free, unlike those of the parallel shapes; the foot is what follows them,
  // so it is worked out again after every change.
  HvShape::setPt(i, q);
  updateDistPts();
}

void HvVertical::updateDistPts() {
  if (ptCount() < 3) return;
  // The foot of point 2 on the line p0p1 comes first, the point itself second. For (0,0), (100,0),
  // (30,40) the foot is (30,0) and the distance 40.
  m_distPts = {proj(m_pts[2], m_pts[0], m_pts[0], m_pts[1]), m_pts[2]};
}

double HvVertical::getDistance() const {
  return ptCount() >= 3 && !m_distPts.isEmpty() ? ptDist(m_pts[2], m_distPts[0]) : -1;
}

QPointF HvVertical::getLabelRoot() const {
  return ptCount() == 3 && !m_distPts.isEmpty() ? mid(m_distPts[0], m_pts[2]) : QPointF();
}

QRegion HvVertical::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() == 3 && !m_distPts.isEmpty()) r = r.united(lineRegion(m_distPts[0], m_pts[2], w));
  return r;
}

void HvVertical::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (ptCount() != 3 || m_distPts.isEmpty()) return;
  const QPointF f = m_distPts[0];
  painter.drawLine(m_pts[2] + m_offset, f + m_offset);
  painter.save();
  painter.setPen(dashed(painter));
  // Dashes along the base line back to point 0 show where the foot sits when it falls outside the
  // drawn segment.
  painter.drawLine(f + m_offset, m_pts[0] + m_offset);
  painter.restore();
  paintLabel(painter);
}

// ---- Hv4PtVertical

Hv4PtVertical::Hv4PtVertical() : HvParallelBase(e4PtVertical) { m_shapeLabel = m_showLabel = kLength; }

void Hv4PtVertical::setPt(int i, const QPointF& q) {
  if (i < 0 || i > ptCount()) return;
  // The perpendicular of p0p1 through c, vertical when p0p1 is horizontal.
  auto perp = [&](const QPointF& pt, const QPointF& c) {
    const QPointF p0 = m_pts[0], p1 = m_pts[1];
    if (std::fabs(p0.y() - p1.y()) < 1e-6) return QPointF(c.x(), pt.y());
    // The negative reciprocal of the slope of p0p1. For (0,0) and (10,20) the slope is 2 and m is
    // -10 / 20 = -0.5. The points (0,0) and (1,m) then serve proj as a bare direction.
    const double m = (p0.x() - p1.x()) / (p1.y() - p0.y());
    return proj(pt, c, QPointF(0, 0), QPointF(1, m));
  };
  if (i == 3 && ptCount() >= 3) {
    HvShape::setPt(3, perp(q, m_pts[2]));
    updateDistPts();
  } else if ((i == 0 || i == 1) && ptCount() == 4) {
    // Sliding an end along p0p1 changes its length but not its direction, so the second segment
    // stays perpendicular.
    m_pts[i] = proj(q, m_pts[i], m_pts[0], m_pts[1]);
    updateDistPts();
  } else if (i == 2 && ptCount() == 4) {
    m_pts[2] = perp(q, m_pts[2]);
    updateDistPts();
  } else {
    HvShape::setPt(i, q);
  }
}

void Hv4PtVertical::updateDistPts() {
  if (ptCount() < 4) return;
  // A single point, the foot of point 2 on the first line; the users of this list therefore test
  // for empty and not for two entries.
  m_distPts = {proj(m_pts[2], m_pts[0], m_pts[0], m_pts[1])};
}

// True lengths of the two drawn segments.
double Hv4PtVertical::getLength() const { return ptCount() >= 2 ? ptDist(m_pts[0], m_pts[1]) : -1; }

double Hv4PtVertical::getLength2() const { return ptCount() >= 4 ? ptDist(m_pts[2], m_pts[3]) : -1; }

QPointF Hv4PtVertical::getLabelRoot() const { return ptCount() == 4 ? m_pts[0] : QPointF(); }

QStringList Hv4PtVertical::labels() const {
  // getLength already answers with two points, but the texts wait until both segments exist.
  if (ptCount() != 4 || !(m_showLabel & kLength)) return {};
  return {getLabelText(eLabelLength, 2), getLabelText(eLabelLength, 1)};
}

QRegion Hv4PtVertical::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() == 4 && !m_distPts.isEmpty())
    r = r.united(lineRegion(m_pts[2], m_pts[3], w)).united(lineRegion(m_distPts[0], m_pts[2], w));
  return r;
}

void Hv4PtVertical::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (ptCount() != 4) return;
  painter.drawLine(m_pts[2] + m_offset, m_pts[3] + m_offset);
  if (!m_distPts.isEmpty()) {
    painter.save();
    painter.setPen(dashed(painter));
    // The two dashed lines meet at the foot and show the right angle even where the segments
    // themselves do not touch.
    painter.drawLine(m_distPts[0] + m_offset, m_pts[0] + m_offset);
    painter.drawLine(m_distPts[0] + m_offset, m_pts[2] + m_offset);
    painter.restore();
  }
  paintLabel(painter);
}
