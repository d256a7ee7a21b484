// Arc, cross lines, angles, calibration line and scale bar.
#include <QPainter>
#include <cmath>

#include "measure_host.h"
#include "shapes.h"
#include "vocabulary.h"

using namespace label_bits;

namespace {
constexpr double kPi = 3.1415926;
QPointF mid(const QPointF& a, const QPointF& b) { return (a + b) / 2; }
}  // namespace

// ---- HvArc

HvArc::HvArc() : HvShape(eArc) {
  // m_shapeLabel holds the labels this shape can offer and m_showLabel the ones switched on, so a
  // new arc starts with its diameter shown; labels() reads only m_showLabel.
  m_shapeLabel = kLength | kAngle | kDiameter;
  m_showLabel = kDiameter;
}

// Finds the centre of the circle through three points by solving the two perpendicular-bisector
// equations of a-b and a-c. For (0,0), (2,0), (0,2): k1 = k2 = -2 and d = -4, which gives (1,1).
// The points must not be collinear, because d is then zero; getDiameter() and getAngle() test
// collinear() before they get here.
QPointF HvArc::getCenter(const QPointF& a, const QPointF& b, const QPointF& c) {
  const double s = a.x() * a.x() + a.y() * a.y();
  const double k1 = (s - (b.x() * b.x() + b.y() * b.y())) / 2;
  const double k2 = (s - (c.x() * c.x() + c.y() * c.y())) / 2;
  const double d = (a.y() - b.y()) * (a.x() - c.x()) - (a.x() - b.x()) * (a.y() - c.y());
  return QPointF(-((a.y() - c.y()) * k1 - (a.y() - b.y()) * k2) / d,
                 -((a.x() - b.x()) * k2 - (a.x() - c.x()) * k1) / d);
}

QPointF HvArc::getCenter() const { return getCenter(getPt(0), getPt(1), getPt(2)); }

double HvArc::getRadius() const { return ptDist(getPt(0), getCenter()); }

// Gives the direction of p seen from m in degrees, counter-clockwise on screen with 0 to the
// right. atan of the absolute differences yields only 0 to 90, so the quadrant decides how to
// unfold it; y grows downwards, so a larger y means the lower half. For p (0,2) and m (1,1), t is
// 45 and p lies lower left, giving 225.
double HvArc::calcAngle(const QPointF& p, const QPointF& m) {
  const double t = std::atan(std::fabs(p.y() - m.y()) / std::fabs(p.x() - m.x())) / 6.2831852 * 360;
  if (p.x() < m.x() && p.y() <= m.y()) return 180 - t;
  if (p.x() <= m.x() && p.y() > m.y()) return 180 + t;
  if (p.x() > m.x() && p.y() > m.y()) return 360 - t;
  return t;
}

// Returns a sweep with start <= end that runs through the middle point b, whichever way round the
// points were placed. The result is not reduced to 360, so end can go beyond it.
void HvArc::getAng(const QPointF& a, const QPointF& b, const QPointF& c, double& start, double& end) {
  const QPointF m = getCenter(a, b, c);
  double a0 = calcAngle(a, m);
  const double a1 = calcAngle(b, m);
  double a2 = calcAngle(c, m);
  // If a1 is not between a0 and a2, the arc runs through angle 0, so the smaller end is raised by
  // 360. With a0 = 50, a1 = 10, a2 = 300, a0 becomes 410 and the sweep 300 to 410 contains 10 +
  // 360 = 370. If a1 already lies between the ends, no branch applies.
  if (a1 <= a0 && a0 <= a2)
    a0 += 360;
  else if (a1 <= a2 && a2 <= a0)
    a2 += 360;
  else if (a2 <= a0 && a0 <= a1)
    a2 += 360;
  else if (a0 <= a2 && a2 <= a1)
    a0 += 360;
  start = std::min(a0, a2);
  end = std::max(a0, a2);
}

void HvArc::getAng(double& start, double& end) const { getAng(getPt(0), getPt(1), getPt(2), start, end); }

// A collinear triple or a middle point on an end leaves no circle: no values, no region, a plain segment.
bool HvArc::collinear() const {
  // Fewer than three points count as not collinear, so callers have to check ptCount() as well
  // before they ask for a centre.
  if (ptCount() < 3) return false;
  const QPointF p0 = m_pts[0], p1 = m_pts[1], p2 = m_pts[2];
  return std::fabs((p0.y() - p1.y()) * (p1.x() - p2.x()) - (p1.y() - p2.y()) * (p0.x() - p1.x())) <= 1e-6;
}

// -1 stands for an unfinished arc and 0 for three points that define no circle; getAngle() uses
// the same two values.
double HvArc::getDiameter() const { return ptCount() < 3 ? -1 : (collinear() ? 0 : 2 * getRadius()); }

double HvArc::getAngle() const {
  if (ptCount() < 3) return -1;
  if (collinear()) return 0;
  double s, e;
  getAng(s, e);
  return std::fabs(e - s);
}

double HvArc::getLength() const {
  if (ptCount() < 3) return -1;
  // The circumference scaled by the swept part of the circle: diameter 20 and angle 90 give 20 *
  // pi * 90 / 360, about 15.7. Collinear points give 0, since both factors are then 0.
  return getDiameter() * kPi * getAngle() / 360;
}

// Bounds the arc itself, not its whole circle. It starts from the box around the two end points
// and pushes a side out to the circle only where the sweep passes that extreme.
QRectF HvArc::getBorderRect(const QPointF& a, const QPointF& b, const QPointF& c) {
  double start, end;
  getAng(a, b, c, start, end);
  const QPointF m = getCenter(a, b, c);
  const double r = ptDist(a, m);
  double left = std::min(a.x(), c.x()), right = std::max(a.x(), c.x());
  double top = std::min(a.y(), c.y()), bottom = std::max(a.y(), c.y());
  // The comparison can be strict because an end lying exactly on an extreme is already part of the
  // starting box. Extremes are tested a second time 360 higher, since getAng() may return a sweep
  // that goes past 360; a sweep of 300 to 460 reaches the top at 450.
  auto passes = [&](double ang) { return start < ang && ang < end; };
  if (passes(90) || passes(450)) top = std::min(top, m.y() - r);
  if (passes(360)) right = std::max(right, m.x() + r);
  if (passes(180) || passes(540)) left = std::min(left, m.x() - r);
  if (passes(270) || passes(630)) bottom = std::max(bottom, m.y() + r);
  return QRectF(left, top, right - left, bottom - top);
}

QRectF HvArc::getDrawRect() const {
  if (ptCount() < 2) return QRectF(0, 0, 0, 0);
  if (ptCount() == 2 || collinear()) return HvShape::getDrawRect();
  return getBorderRect(m_pts[0], m_pts[1], m_pts[2]);
}

// QPainter::drawArc() needs the rectangle of the full circle and cuts the arc out by angle, so
// this returns the circle's square, unlike getDrawRect(), which hugs the visible arc.
QRectF HvArc::getPaintRect() const {
  if (ptCount() == 3) {
    const QPointF m = getCenter();
    return HvCircleBase::square(m, ptDist(m_pts[1], m));
  }
  if (ptCount() == 2) return HvShape::getDrawRect();
  return QRectF();
}

QRegion HvArc::getUpdateRegion(int w) const {
  if (ptCount() == 2) return lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() != 3) return QRegion();
  // While the third point still coincides with the second there is only one segment to cover.
  if (std::fabs(m_pts[1].x() - m_pts[2].x()) <= 1e-12 && std::fabs(m_pts[1].y() - m_pts[2].y()) <= 1e-12)
    return lineRegion(m_pts[0], m_pts[1], w);
  // Both segments are united because the middle point may lie outside the two ends on their common
  // line.
  if (collinear()) return lineRegion(m_pts[0], m_pts[2], w).united(lineRegion(m_pts[0], m_pts[1], w));
  double start, end;
  getAng(start, end);
  const QPointF m = getCenter();
  const double r = getRadius();
  // Half the length of a one-degree step along the rim plus the margin w, so that neighbouring
  // squares overlap without gaps. For r = 100 the first part is about 0.87.
  const double h = r / 180 * kPi * 0.5 + w;
  QRegion region;
  // Running to end + 1 makes the last sample reach the end of a fractional sweep: from 10.5 to
  // 20.2 the samples stop at 20.5 instead of 19.5. The sine is subtracted below because y grows
  // downwards.
  for (double a = start; a < end + 1; a += 1) {
    const double rad = a / 180 * kPi;
    const QPointF q(m.x() + r * std::cos(rad), m.y() - r * std::sin(rad));
    region = region.united(QRegion(QRectF(q.x() - h, q.y() - h, 2 * h, 2 * h).toAlignedRect()));
  }
  return region;
}

// An arc still being placed cannot be picked up for moving.
bool HvArc::isMoved(const QPointF& p) { return ptCount() >= 3 && HvShape::isMoved(p); }

QPointF HvArc::getLabelRoot() const { return ptCount() == 3 ? m_pts[0] : QPointF(); }

QStringList HvArc::labels() const {
  QStringList l;
  if (m_showLabel & kLength) l << getLabelText(eLabelLength, 0);
  if (m_showLabel & kAngle) l << getLabelText(eLabelAngle, 0);
  if (m_showLabel & kDiameter) l << getLabelText(eLabelDiameter, 0);
  return l;
}

QRectF HvArc::getLabelUpdateRect() const { return ptCount() == 3 ? labelBounds(labels()) : QRectF(0, 0, 0, 0); }

void HvArc::paintShapePrivate(QPainter& painter) const {
  if (ptCount() == 2) {
    painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
    return;
  }
  if (ptCount() != 3) return;
  if (!collinear()) {
    double start, end;
    getAng(start, end);
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock, which
    // matches calcAngle(); 45 degrees becomes 720.
    painter.drawArc(getPaintRect().translated(m_offset), static_cast<int>(start * 16),
                    static_cast<int>((end - start) * 16));
  }
  // The arc has to be drawn before this point, as it uses the pen already set in the painter,
  // while the labels are drawn in red without antialiasing.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 1));
  drawLabels(painter, labels());
}

// ---- cross lines

QList<QRectF> HvCrossLine::getResizeRects() {
  HvShape::getResizeRects();
  // The middle handle is appended after those of the base class, so it has the last index.
  if (ptCount() >= 2) m_resizeRects.append(handleRect(mid(m_pts[0], m_pts[1])));
  return m_resizeRects;
}

QRegion HvCrossLine::getUpdateRegion(int w) const {
  return ptCount() >= 2 ? lineRegion(m_pts[0], m_pts[1], w) : QRegion();
}

void HvCrossLine::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
}

// Accepts a click within 4 units above or below the line. normalized() is needed since the second
// point may be left of the first: (100,50) and (20,50) give a negative width, which becomes x 20
// to 100, y 46 to 54.
bool HvCrossHLine::isMoved(const QPointF& p) {
  if (ptCount() < 2) return false;
  return QRectF(QPointF(m_pts[0].x(), m_pts[0].y() - 4), QPointF(m_pts[1].x(), m_pts[1].y() + 4))
      .normalized()
      .contains(p);
}

// Only the vertical part of a drag is applied, so the line keeps its horizontal extent.
// HvCrossVLine does the same with x.
void HvCrossHLine::moveDiff(const QPointF& d) {
  for (QPointF& p : m_pts) p.ry() += d.y();
}

bool HvCrossVLine::isMoved(const QPointF& p) {
  if (ptCount() < 2) return false;
  return QRectF(QPointF(m_pts[0].x() - 4, m_pts[0].y()), QPointF(m_pts[1].x() + 4, m_pts[1].y()))
      .normalized()
      .contains(p);
}

void HvCrossVLine::moveDiff(const QPointF& d) {
  for (QPointF& p : m_pts) p.rx() += d.x();
}

// ---- angles

namespace {
// Counter-clockwise direction on screen of q seen from c, degrees in [0, 360).
double direction(const QPointF& q, const QPointF& c) {
  // The y difference is negated to turn screen coordinates, where y grows downwards, into the
  // usual counter-clockwise sense.
  double a = std::atan2(-(q.y() - c.y()), q.x() - c.x()) / kPi * 180;
  if (a < 0) a += 360;
  // A tiny negative angle plus 360 can round to exactly 360, so it is folded back to keep the
  // half-open range.
  if (a >= 360) a -= 360;
  return a;
}

// Rounding can push the cosine of nearly parallel legs just past 1 or -1, where acos would return
// not-a-number.
double clampedAcos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }
}  // namespace

HvAngle::HvAngle() : HvShape(eAngle) { m_shapeLabel = m_showLabel = kAngle; }

bool HvAngle::isMoved(const QPointF& p) { return ptCount() >= 3 && HvShape::isMoved(p); }

// A leg of zero length has no angle: it reads 0 instead of not-a-number.
double HvAngle::getAngle() const {
  if (ptCount() < 3) return -1;
  // Point 1 is the vertex, a and b are the legs and c is the side opposite the vertex. The law of
  // cosines then gives 0 to 180 degrees: legs 3 and 4 with c = 5 give cosine 0 and thus 90.
  const double a = ptDist(m_pts[0], m_pts[1]), b = ptDist(m_pts[2], m_pts[1]), c = ptDist(m_pts[0], m_pts[2]);
  if (a == 0 || b == 0) return 0;
  return clampedAcos((b * b + a * a - c * c) / (2 * a * b)) / kPi * 180;
}

QPointF HvAngle::getLabelRoot() const { return ptCount() == 3 ? m_pts[1] : QPointF(); }

QRectF HvAngle::getLabelUpdateRect() const {
  if (ptCount() != 3 || !(m_showLabel & kAngle)) return QRectF(0, 0, 0, 0);
  return labelBounds({getLabelText(eLabelAngle, 0)});
}

QRegion HvAngle::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() == 3) r = r.united(lineRegion(m_pts[2], m_pts[1], w));
  return r;
}

void HvAngle::drawAuxLine(QPainter& painter) const {
  painter.save();
  painter.setPen(dashed(painter));
  const QPointF v = m_pts[1];
  const double f0 = direction(m_pts[0], v), f2 = direction(m_pts[2], v);
  const double a = getAngle();
  // The arc starts at the smaller direction. If the two directions are more than 180 apart, the
  // short way leads through 0, so it is drawn clockwise with a negative span: directions 350 and
  // 20 start at 20 and run -30 degrees.
  const double span = std::fabs(f0 - f2) <= 180 ? a : -a;
  painter.drawArc(QRectF(v.x() - 20, v.y() - 20, 40, 40).translated(m_offset), static_cast<int>(std::min(f0, f2) * 16),
                  static_cast<int>(span * 16));
  painter.restore();
}

void HvAngle::paintShapePrivate(QPainter& painter) const {
  if (ptCount() >= 2) painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (ptCount() != 3) return;
  painter.drawLine(m_pts[2] + m_offset, m_pts[1] + m_offset);
  drawAuxLine(painter);
  if (m_showLabel & kAngle) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::red));
    drawLabels(painter, {getLabelText(eLabelAngle, 0)});
  }
}

Hv4PtAngle::Hv4PtAngle() : HvShape(e4PtAngle) { m_shapeLabel = m_showLabel = kAngle; }

bool Hv4PtAngle::isMoved(const QPointF& p) { return ptCount() >= 4 && HvShape::isMoved(p); }

// Measures the angle between the directions 0 to 1 and 2 to 3, so the order in which a segment's
// points were placed matters: reversing one segment turns 30 degrees into 150. The lines need not
// meet for this.
double Hv4PtAngle::getAngle() const {
  if (ptCount() < 4) return -1;
  const QPointF s = m_pts[1] - m_pts[0], t = m_pts[3] - m_pts[2];
  const double ls = std::hypot(s.x(), s.y()), lt = std::hypot(t.x(), t.y());
  if (ls == 0 || lt == 0) return 0;
  return clampedAcos((s.x() * t.x() + s.y() * t.y()) / (ls * lt)) / kPi * 180;
}

// Intersects the two infinite lines, each written as ax + by + c = 0, so the result may lie
// outside both segments. Lines (0,0)-(10,0) and (5,5)-(5,10) give d = 50 and the point (5,0). A d
// near zero means parallel lines or a segment of no length; it then returns false and leaves at
// unchanged.
bool Hv4PtAngle::node(QPointF& at) const {
  if (ptCount() < 4) return false;
  const QPointF p0 = m_pts[0], p1 = m_pts[1], p2 = m_pts[2], p3 = m_pts[3];
  const double a1 = p1.y() - p0.y(), b1 = p0.x() - p1.x(), c1 = p0.y() * p1.x() - p0.x() * p1.y();
  const double a2 = p3.y() - p2.y(), b2 = p2.x() - p3.x(), c2 = p2.y() * p3.x() - p2.x() * p3.y();
  const double d = a1 * b2 - a2 * b1;
  if (std::fabs(d) < 1e-6) return false;
  at = QPointF((b1 * c2 - b2 * c1) / d, (c1 * a2 - c2 * a1) / d);
  return true;
}

// A missing intersection also reads as (0,0) here, so the painting and region code call node() and
// use its return value instead.
QPointF Hv4PtAngle::getNode() const {
  QPointF n;
  return node(n) ? n : QPointF();
}

// Places the two barb ends 8 back from the tip and 5.28 to either side. From (0,0) to (10,0) they
// are (2,5.28) and (2,-5.28). With tail and tip equal, u is zero and both barbs collapse onto the
// tip.
void Hv4PtAngle::calArrowPt(const QPointF& tail, const QPointF& tip, QPointF& b1, QPointF& b2) {
  const double len = ptDist(tail, tip);
  const QPointF u = len > 0 ? (tip - tail) / len : QPointF(0, 0);
  const QPointF n(-u.y(), u.x());
  b1 = tip - 8 * u + 5.28 * n;
  b2 = tip - 8 * u - 5.28 * n;
}

// Draws the angle mark around the node from the direction of a to that of b, and optionally a
// guide line along one arm. It sets no pen of its own, so the caller's dashed pen applies.
void Hv4PtAngle::drawAuxLine(const QPointF& nd, const QPointF& a, const QPointF& b, QPainter& painter, bool extendA,
                             bool extendB) {
  painter.save();
  auto dir360 = [&](const QPointF& q) {
    const double d = direction(q, nd);
    return d == 0 ? 360.0 : d;
  };
  const double start = dir360(a), end = dir360(b);
  double span = end - start;
  // Folding the span into -180 to 180 selects the shorter way round: 350 to 20 gives -330, which
  // becomes 30.
  if (span > 180) span -= 360;
  if (span < -180) span += 360;
  painter.drawArc(QRectF(nd.x() - 20, nd.y() - 20, 40, 40).translated(m_offset), static_cast<int>(start * 16),
                  static_cast<int>(span * 16));
  if (extendA || extendB) {
    // One guide is drawn at most, and extendA wins if both flags are set. It is 80 long regardless
    // of how far q is from the node. The vertical case also takes q equal to the node, so the
    // division by len below never sees zero.
    const QPointF q = extendA ? a : b;
    QPointF e;
    if (q.x() == nd.x()) {
      e = QPointF(nd.x(), q.y() > nd.y() ? nd.y() + 80 : nd.y() - 80);
    } else {
      const double len = ptDist(nd, q);
      e = nd + (q - nd) / len * 80;
    }
    painter.drawLine(nd + m_offset, e + m_offset);
  }
  painter.restore();
}

QPointF Hv4PtAngle::getLabelRoot() const { return ptCount() == 4 ? m_pts[0] : QPointF(); }

QRectF Hv4PtAngle::getLabelUpdateRect() const {
  if (ptCount() != 4 || !(m_showLabel & kAngle)) return QRectF(0, 0, 0, 0);
  return labelBounds({getLabelText(eLabelAngle, 0)});
}

QRegion Hv4PtAngle::getUpdateRegion(int w) const {
  QRegion r;
  if (ptCount() >= 2) r = lineRegion(m_pts[0], m_pts[1], w);
  if (ptCount() == 4) {
    r = r.united(lineRegion(m_pts[2], m_pts[3], w));
    QPointF n;
    // Reaching to the tails also covers the dashed extensions that end at a tip. With a segment
    // from x = 0 to 10 and the node at 15, the line from 15 to 0 includes the gap from 10 to 15.
    if (node(n)) r = r.united(lineRegion(n, m_pts[0], w)).united(lineRegion(n, m_pts[2], w));
  }
  return r;
}

void Hv4PtAngle::paintShapePrivate(QPainter& painter) const {
  QPointF b1, b2;
  if (ptCount() >= 2) {
    painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
    calArrowPt(m_pts[0], m_pts[1], b1, b2);
    painter.drawLine(m_pts[1] + m_offset, b1 + m_offset);
    painter.drawLine(m_pts[1] + m_offset, b2 + m_offset);
  }
  if (ptCount() != 4) return;
  const QPointF p0 = m_pts[0], p1 = m_pts[1], p2 = m_pts[2], p3 = m_pts[3];
  painter.drawLine(p2 + m_offset, p3 + m_offset);
  calArrowPt(p2, p3, b1, b2);
  painter.drawLine(p3 + m_offset, b1 + m_offset);
  painter.drawLine(p3 + m_offset, b2 + m_offset);
  QPointF nd;
  if (node(nd)) {
    QPen pen = getPen();
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // The node is already known to lie on the infinite line, so comparing one coordinate is
    // enough; y is used only for vertical segments, where x cannot tell positions apart.
    auto onSeg = [&](const QPointF& a, const QPointF& b) {
      if (a.x() != b.x()) return std::min(a.x(), b.x()) <= nd.x() && nd.x() <= std::max(a.x(), b.x());
      return std::min(a.y(), b.y()) <= nd.y() && nd.y() <= std::max(a.y(), b.y());
    };
    auto tipNearer = [&](const QPointF& tail, const QPointF& tip) {
      if (tail.x() == tip.x()) return std::fabs(tip.y() - nd.y()) < std::fabs(tail.y() - nd.y());
      return std::fabs(tip.x() - nd.x()) < std::fabs(tail.x() - nd.x());
    };
    const bool on1 = onSeg(p0, p1), on2 = onSeg(p2, p3);
    // near1 and near2 mean that the node lies beyond the tip of that segment, so its tip is seen
    // from the node against the segment's own direction.
    const bool near1 = !on1 && tipNearer(p0, p1), near2 = !on2 && tipNearer(p2, p3);
    if (!on1) painter.drawLine(nd + m_offset, (near1 ? p1 : p0) + m_offset);
    if (!on2) painter.drawLine(nd + m_offset, (near2 ? p3 : p2) + m_offset);
    // With one segment reversed, the mark would show the supplement of getAngle(). For
    // (0,0)-(10,0) and node (15,0), p1 is seen to the left, while nd + (p1 - p0) = (25,0) lies to
    // the right, along the segment. If both are reversed, the angle between them is unchanged and
    // no correction is needed.
    if (near1 && !near2)
      drawAuxLine(nd, nd + (p1 - p0), p3, painter, true, false);
    else if (near2 && !near1)
      drawAuxLine(nd, p1, nd + (p3 - p2), painter, false, true);
    else
      drawAuxLine(nd, p1, p3, painter, false, false);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (m_showLabel & kAngle) {
    painter.setPen(QPen(Qt::red));
    drawLabels(painter, {getLabelText(eLabelAngle, 0)});
  }
}

// ---- calibration line

void HvCalibrationShape::setPt(int n, const QPointF& p) {
  // n may equal ptCount() to add the next point, but a larger index would leave a gap and is
  // ignored. The tick ends are recomputed only after the base class has taken the point.
  if (n < 0 || n > ptCount()) return;
  HvShape::setPt(n, p);
  if (ptCount() == 2) updateExternShape();
}

QPointF HvCalibrationShape::getLabelRoot() const { return ptCount() == 2 ? mid(m_pts[0], m_pts[1]) : QPointF(); }

double HvCalibrationShape::getLength() const { return ptCount() == 2 ? ptDist(m_pts[0], m_pts[1]) : -1; }

// Computes the perpendicular ticks, 30 to each side of both ends. Entries 0 and 1 form the tick at
// the first point, 2 and 3 the one at the second; the region and the painting rely on that order.
void HvCalibrationShape::updateExternShape() {
  if (ptCount() != 2) return;
  const QPointF p0 = m_pts[0], p1 = m_pts[1];
  m_externPts.clear();
  // A vertical line would divide by zero in the slope below, so its ticks are set directly along
  // x.
  if (std::fabs(p0.x() - p1.x()) < 1e-6) {
    m_externPts << p0 - QPointF(30, 0) << p0 + QPointF(30, 0) << p1 - QPointF(30, 0) << p1 + QPointF(30, 0);
    return;
  }
  // atan without the quadrant is enough, since each tick extends equally to both sides. A
  // horizontal line gives t = 0 and ticks straight up and down.
  const double t = std::atan((p0.y() - p1.y()) / (p0.x() - p1.x()));
  const double s = std::sin(t), c = std::cos(t);
  m_externPts << QPointF(p0.x() - 30 * s, p0.y() + 30 * c) << QPointF(p0.x() + 30 * s, p0.y() - 30 * c)
              << QPointF(p1.x() - 30 * s, p1.y() + 30 * c) << QPointF(p1.x() + 30 * s, p1.y() - 30 * c);
}

QRegion HvCalibrationShape::getUpdateRegion(int w) const {
  if (ptCount() != 2 || m_externPts.size() < 4) return QRegion();
  return lineRegion(m_pts[0], m_pts[1], w)
      .united(lineRegion(m_externPts[0], m_externPts[1], w))
      .united(lineRegion(m_externPts[2], m_externPts[3], w));
}

QString HvCalibrationShape::getCalibrationText() const {
  // The text states the raw pixel length. Without two points getLength() returns -1, so
  // paintShapePrivate() checks the count before it asks for this.
  return QString::number(getLength(), 'f', 2) + " " + getUnitStr(eUnitPx);
}

void HvCalibrationShape::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 2) return;
  painter.drawLine(m_pts[0] + m_offset, m_pts[1] + m_offset);
  if (m_externPts.size() >= 4) {
    painter.save();
    painter.setPen(dashed(painter));
    painter.drawLine(m_externPts[0] + m_offset, m_externPts[1] + m_offset);
    painter.drawLine(m_externPts[2] + m_offset, m_externPts[3] + m_offset);
    painter.restore();
  }
  painter.setPen(QPen(Qt::red));
  const QString t = getCalibrationText();
  painter.drawText(getLabelRect(t, 0).translated(m_offset), Qt::AlignLeft | Qt::AlignVCenter, t);
}

// ---- scale bar

void HvScaleBar::setPt(int n, const QPointF& p) {
  if (n < 0 || n > ptCount()) return;
  HvShape::setPt(n, p);
  updateExternShape();
}

// The bar is one centre point plus m_length, and its end ticks are cached in m_externPts as left
// top, left bottom, right top, right bottom. With centre (200,50) and length 100 they run from
// (150,38) to (250,62). The horizontal stroke is derived from m_length at paint time, so a changed
// length needs this call to keep the ticks in step.
void HvScaleBar::updateExternShape() {
  if (m_pts.isEmpty()) return;
  const QPointF p0 = m_pts[0];
  const double h = m_length / 2;
  m_externPts.clear();
  m_externPts << QPointF(p0.x() - h, p0.y() - 12) << QPointF(p0.x() - h, p0.y() + 12)
              << QPointF(p0.x() + h, p0.y() - 12) << QPointF(p0.x() + h, p0.y() + 12);
}

QRectF HvScaleBar::getDrawRect() const {
  if (m_externPts.size() < 4) return QRectF();
  // Entries 0 and 3 are the top left and bottom right corners in the order set by
  // updateExternShape().
  return QRectF(m_externPts[0], m_externPts[3]);
}

QList<QRectF> HvScaleBar::getResizeRects() {
  // The list is emptied on purpose: the bar's size comes from m_length, so it offers no handles.
  m_resizeRects.clear();
  return m_resizeRects;
}

QPointF HvScaleBar::getLabelRoot() const { return ptCount() == 1 ? m_pts[0] : QPointF(); }

QRegion HvScaleBar::getUpdateRegion(int w) const {
  if (ptCount() != 1 || m_externPts.size() < 4) return QRegion();
  const QPointF p0 = m_pts[0];
  const double h = m_length / 2;
  return lineRegion(QPointF(p0.x() - h, p0.y()), QPointF(p0.x() + h, p0.y()), w)
      .united(lineRegion(m_externPts[0], m_externPts[1], w))
      .united(lineRegion(m_externPts[2], m_externPts[3], w));
}

void HvScaleBar::paintShapePrivate(QPainter& painter) const {
  if (ptCount() != 1 || m_externPts.size() < 4) return;
  QPen pen = painter.pen();
  pen.setStyle(Qt::SolidLine);
  painter.setPen(pen);
  const QPointF p0 = m_pts[0];
  const double h = m_length / 2;
  painter.drawLine(QPointF(p0.x() - h, p0.y()) + m_offset, QPointF(p0.x() + h, p0.y()) + m_offset);
  painter.drawLine(m_externPts[0] + m_offset, m_externPts[1] + m_offset);
  painter.drawLine(m_externPts[2] + m_offset, m_externPts[3] + m_offset);
  painter.setPen(QPen(Qt::red));
  const QString t = getLabelText(eLabelLength, 0);
  QRectF r = getLabelRect(t, 0);
  // Extending the top by 5 moves the vertical centre, and with it the text, up by 2.5, away from
  // the bar.
  r.setTop(r.top() - 5);
  painter.drawText(r.translated(m_offset), Qt::AlignLeft | Qt::AlignVCenter, t);
}
