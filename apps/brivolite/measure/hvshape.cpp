/*
 * Keeps a shape's points in image pixels and derives the rest from them: handles, hit region,
 * label place and measured values. Edits go through moveDiff, the flips and rescale, which change
 * m_pts and then call updateExternShape and updateDistPts so that a subclass can rebuild what it
 * derives. Hit tests read cached data: the region is rebuilt when its dirty flag is set, and the
 * handle squares date from the last getResizeRects call, which painting the focus makes.
 * Measurements stay in pixels until getLabelValue and getInfo multiply them by the current pixel
 * ratio.
 */
#include "hvshape.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "measure_host.h"
#include "vocabulary.h"

QPointF HvShape::m_offset;
double HvShape::m_fW = 0;
double HvShape::m_fH = 0;

double ptDist(const QPointF& a, const QPointF& b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// The pen starts from the host's default for this type, so a host must exist before a shape is
// made. The 20 pixel font serves for measuring labels until paintShape sizes it to the view.
HvShape::HvShape(eShapeType type) : m_type(type), m_font(QApplication::font()) {
  m_font.setPixelSize(20);
  const tagShapeProperty prop = measureHost().defaultProperty(type);
  m_width = prop.width;
  m_style = prop.style;
  m_color = prop.color;
}

// The cached region travels with its dirty flag and the points, so a copy never trusts a region
// that its source had already marked stale.
HvShape::HvShape(const HvShape* o)
    : m_type(o->m_type),
      m_labelDiff(o->m_labelDiff),
      m_region(o->m_region),
      m_name(o->m_name),
      m_style(o->m_style),
      m_bRegionDirty(o->m_bRegionDirty),
      m_bVisible(o->m_bVisible),
      m_bLock(o->m_bLock),
      m_bFocus(o->m_bFocus),
      m_width(o->m_width),
      m_pts(o->m_pts),
      m_distPts(o->m_distPts),
      m_externPts(o->m_externPts),
      m_resizeRects(o->m_resizeRects),
      m_shapeLabel(o->m_shapeLabel),
      m_showLabel(o->m_showLabel),
      m_color(o->m_color) {}

HvShape::~HvShape() = default;

// Builds the region with a margin of 5 at the first test after it was marked dirty and reuses it
// afterwards. The point is rounded because a QRegion holds whole pixels.
bool HvShape::isMoved(const QPointF& p) {
  if (!m_bVisible || m_bLock) return false;
  if (m_bRegionDirty) {
    m_region = getUpdateRegion(5);
    m_bRegionDirty = false;
  }
  return m_region.contains(QPoint(qRound(p.x()), qRound(p.y())));
}

// Tests the squares left by the last getResizeRects call; before the first one the list is empty
// and nothing is hit.
bool HvShape::isResized(const QPointF& p) const {
  if (!m_bVisible || m_bLock) return false;
  for (const QRectF& r : m_resizeRects)
    if (r.contains(p)) return true;
  return false;
}

// Shortens the move so that the bounding box stops at the frame's edge, and shifts all points
// equally to keep the form. In a frame 100 wide, a shape reaching x = 90 and moved by 20 goes only
// 10; one starting at x = 5 and moved by -20 goes -5. The label is adjusted last, when the derived
// points already match the new place.
void HvShape::moveDiff(const QPointF& d) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < m_pts.size(); ++i) {
    const QPointF& p = m_pts[i];
    if (i == 0) {
      minX = maxX = p.x();
      minY = maxY = p.y();
    } else {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      minY = std::min(minY, p.y());
      maxY = std::max(maxY, p.y());
    }
  }
  const double dx = maxX + d.x() > m_fW ? m_fW - maxX : (minX + d.x() < 0 ? -minX : d.x());
  const double dy = maxY + d.y() > m_fH ? m_fH - maxY : (minY + d.y() < 0 ? -minY : d.y());
  for (QPointF& p : m_pts) p += QPointF(dx, dy);
  updateExternShape();
  updateDistPts();
  adjustLabel();
}

// An index equal to the count appends, which lets a shape grow point by point; anything further
// out is ignored, so no gaps arise. Only the point is stored: derived points and the region flag
// stay as they are.
void HvShape::setPt(int n, const QPointF& p) {
  if (n < 0 || n > m_pts.size()) return;
  if (n == m_pts.size())
    m_pts.append(p);
  else
    m_pts[n] = p;
}

QRectF HvShape::getDrawRect() const {
  if (m_pts.isEmpty()) return QRectF();
  double minX = m_pts[0].x(), maxX = minX, minY = m_pts[0].y(), maxY = minY;
  for (const QPointF& p : m_pts) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// Stores the list as well as returning it, since isResized and getResizeHandleIndex search the
// stored one. Square i belongs to point i.
QList<QRectF> HvShape::getResizeRects() {
  m_resizeRects.clear();
  for (const QPointF& p : m_pts) m_resizeRects.append(handleRect(p));
  return m_resizeRects;
}

QPointF HvShape::getDistPt(int n) const { return n >= 0 && n < m_distPts.size() ? m_distPts[n] : QPointF(); }

QPointF HvShape::getPt(int n) const { return n >= 0 && n < m_pts.size() ? m_pts[n] : QPointF(); }

QPointF HvShape::getExternPt(int n) const { return n >= 0 && n < m_externPts.size() ? m_externPts[n] : QPointF(); }

void HvShape::popBackPt() {
  if (!m_pts.isEmpty()) m_pts.removeLast();
}

// Dividing by the view scale keeps the square about equally large on screen at different zooms: at
// scale 0.5 the side is 16 image pixels and h is 8. Without a view h stays 4.
QRectF HvShape::handleRect(const QPointF& p) const {
  int h = 4;
  if (measureHost().hasView()) {
    const int side = static_cast<int>(8.0 / measureHost().viewScale());
    h = side / 2;
  }
  return QRectF(p.x() - h, p.y() - h, 2.0 * h, 2.0 * h);
}

// Where squares overlap, the lowest index wins; -1 means that no handle was hit.
int HvShape::getResizeHandleIndex(const QPointF& p) const {
  for (int i = 0; i < m_resizeRects.size(); ++i)
    if (m_resizeRects[i].contains(p)) return i;
  return -1;
}

// Both point and rectangle are cut to whole numbers before comparing. A shape without a label
// returns a 0 by 0 rectangle, which the strict comparisons can never match.
bool HvShape::isLabelMoved(const QPointF& p) const {
  if (!m_bVisible || m_bLock) return false;
  const QRectF r = getLabelUpdateRect();
  const int px = static_cast<int>(p.x()), py = static_cast<int>(p.y());
  const int rx = static_cast<int>(r.x()), ry = static_cast<int>(r.y());
  const int rr = static_cast<int>(r.x() + r.width()), rb = static_cast<int>(r.y() + r.height());
  // The edge lines do not count.
  return px > rx && px < rr && py > ry && py < rb;
}

// Pulls a label that sticks out of the frame back to its edge by changing only the offset. In a
// frame 640 wide, a label ending at 650 gets -10 added to m_labelDiff.x. A 0 by 0 rectangle means
// there is no label to adjust.
void HvShape::adjustLabel() {
  const QRectF r = getLabelUpdateRect();
  if (r.width() == 0 && r.height() == 0) return;
  const double right = r.x() + r.width(), bottom = r.y() + r.height();
  const double sx = right > m_fW ? m_fW - right : (r.x() < 0 ? -r.x() : 0);
  const double sy = bottom > m_fH ? m_fH - bottom : (r.y() < 0 ? -r.y() : 0);
  m_labelDiff += QPointF(sx, sy);
}

namespace {
// The largest even number not above size - 1.
double mirrorAxis(double size) {
  const long long s = static_cast<long long>(std::floor(size));
  return static_cast<double>(2 * ((s - 1) / 2));
}
}  // namespace

// Each y becomes c - y, so flipping twice restores the points. For a height of 1080 the axis value
// is 1078, and y = 100 goes to 978. The label offset is not mirrored; the label follows its root.
void HvShape::vFlip() {
  const double c = mirrorAxis(m_fH);
  for (QPointF& p : m_pts) p.setY(c - p.y());
  updateExternShape();
  updateDistPts();
  if (movable()) m_bRegionDirty = true;
}

void HvShape::hFlip() {
  const double c = mirrorAxis(m_fW);
  for (QPointF& p : m_pts) p.setX(c - p.x());
  updateExternShape();
  updateDistPts();
  if (movable()) m_bRegionDirty = true;
}

// The label offset is a distance in image pixels too, so it is scaled with the points. The region
// has to be marked because the cached one is still in the old coordinates.
void HvShape::rescale(double sx, double sy) {
  for (QPointF& p : m_pts) p = QPointF(p.x() * sx, p.y() * sy);
  m_labelDiff = QPointF(m_labelDiff.x() * sx, m_labelDiff.y() * sy);
  updateExternShape();
  updateDistPts();
  m_bRegionDirty = true;
}

QString HvShape::getLabelName(int k) const {
  if (m_type == eScaleBar || m_type == eCalibration) return QString();
  switch (k) {
    case eLabelPerimeter:
      return "P";
    case eLabelArea:
      return "A";
    case eLabelLongAxis:
      return "a";
    case eLabelShortAxis:
      return "b";
    case eLabelLength:
      return "L";
    case eLabelDistance:
      return "D";
    case eLabelDiameter:
      return "d";
    case eLabelWidth:
      return "W";
    default:
      return QString();
  }
}

// Lengths take the pixel ratio once, areas twice and angles not at all. Index 2 selects the second
// length or diameter; other indexes use the first.
QString HvShape::getLabelValue(int k, int index) const {
  if (k >= 10 || k < 0) return QString();
  const double r = pixel2UnitRatio();
  auto num = [](double v) { return QString::number(v, 'f', 2); };
  switch (k) {
    case eLabelPerimeter:
      return num(getPerimeter() * r);
    case eLabelArea:
      return num(getArea() * r * r);
    case eLabelLongAxis:
      return num(getLongAxis() * r);
    case eLabelShortAxis:
      return num(getShortAxis() * r);
    case eLabelLength: {
      const double v = (index == 2 ? getLength2() : getLength()) * r;
      // A whole scale bar length loses its decimals: 100 gives "100", while 2.5 leaves a remainder
      // of 0.5 and gives "2.50". Below 1 the divisor is 0, fmod returns NaN, and the two decimals
      // stay.
      if (m_type == eScaleBar && std::fmod(v, std::trunc(v)) == 0) return QString::number(v, 'f', 0);
      return num(v);
    }
    case eLabelPosition: {
      const QPointF p = getPosition() * r;
      return "(" + num(p.x()) + "," + num(p.y()) + ")";
    }
    case eLabelAngle:
      return num(getAngle()) + QChar(0x00B0);
    case eLabelDistance:
      return num(getDistance() * r);
    case eLabelDiameter:
      return num((index == 2 ? getDiameter2() : getDiameter()) * r);
    case eLabelWidth:
      return num(getWidth() * r);
    default:
      return QString();
  }
}

// An index above 0 is added to the name, so a second length of 12.5 starts " L2 = 12.50 ". Kinds
// without a name drop the equals sign too. An angle gets no unit here because its value already
// ends in the degree sign.
QString HvShape::getLabelText(int k, int index) const {
  QString name = getLabelName(k);
  if (index > 0) name += QString::number(index);
  QString unit = getUnitStr(currentUnit());
  if (k == eLabelArea) unit += QChar(0x00B2);
  QString t = " " + name + (name.isEmpty() ? QString() : QString(" = ")) + getLabelValue(k, index);
  if (k != eLabelAngle) t += " " + unit;
  return t + " ";
}

QRectF HvShape::getLabelRect(const QString& text, int line) const {
  const QFontMetricsF fm(m_font);
  const double w = fm.horizontalAdvance(text);
  const double h = fm.height();
  const QPointF topLeft = getLabelRoot() + m_labelDiff - QPointF(0.5 * w, (line + 1) * 1.2 * h);
  return QRectF(topLeft, QSizeF(w, 1.2 * h));
}

// Makes a band reaching w to both sides of the segment and w beyond both ends.
QRegion HvShape::lineRegion(const QPointF& a, const QPointF& b, int w) {
  const QPointF L = a.x() < b.x() ? a : b;
  const QPointF R = a.x() < b.x() ? b : a;
  const double dx = R.x() - L.x(), dy = R.y() - L.y();
  // Level and upright segments become a plain rectangle. This also catches two equal points, whose
  // length of 0 would otherwise be a divisor below.
  if (std::fabs(dx) < 1e-6 || std::fabs(dy) < 1e-6) {
    QRectF r(QPointF(std::min(L.x(), R.x()), std::min(L.y(), R.y())),
             QPointF(std::max(L.x(), R.x()), std::max(L.y(), R.y())));
    r.adjust(-w, -w, w, w);
    return QRegion(r.toAlignedRect());
  }
  const double len = std::sqrt(dx * dx + dy * dy);
  // u runs along the segment and n across it. From (0,0) to (30,40), u is (0.6, 0.8) and n is
  // (-0.8, 0.6); with w = 5 the first corner is (1, -7).
  const QPointF u(dx / len, dy / len);
  const QPointF n(-u.y(), u.x());
  QPolygonF poly;
  poly << L - w * u - w * n << L - w * u + w * n << R + w * u + w * n << R + w * u - w * n;
  return QRegion(poly.toPolygon(), Qt::OddEvenFill);
}

double HvShape::pixel2UnitRatio() { return currentPixelRatio(); }

QString HvShape::appendUnit(const QString& text) { return text + " " + getUnitStr(currentUnit()); }

QPen HvShape::getPen() const {
  QPen pen(m_color);
  double w = m_width;
  // Width 0 stands for a hairline: the inverse of the scale comes out as one pixel in the view.
  if (m_width == 0 && measureHost().hasView()) w = 1.0 / measureHost().viewScale();
  pen.setWidthF(w);
  switch (m_style) {
    case ePenDash:
      pen.setStyle(Qt::DashLine);
      break;
    case ePenDot:
      pen.setStyle(Qt::DotLine);
      break;
    case ePenDashDot:
      pen.setStyle(Qt::DashDotLine);
      break;
    case ePenDashDotDot:
      pen.setStyle(Qt::DashDotDotLine);
      break;
    default:
      pen.setStyle(Qt::SolidLine);
      break;
  }
  return pen;
}

void HvShape::paintShape(QPainter& painter) {
  if (!m_bVisible) return;
  // The size is stored in m_font, not just set on the painter, because getLabelRect measures with
  // m_font; drawn text and label rectangles thus agree.
  if (measureHost().hasView()) m_font.setPointSizeF(20.0 / measureHost().viewScale());
  painter.setFont(m_font);
  painter.save();
  painter.setPen(getPen());
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, true);
  paintShapePrivate(painter);
  painter.restore();
  if (movable()) paintFocusRect(painter);
}

void HvShape::paintFocusRect(QPainter& painter) {
  painter.save();
  QPen pen(Qt::blue);
  pen.setWidth(0);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Fetching the squares here also refreshes those the hit tests use. m_offset is added for
  // drawing only, so hit tests work in image coordinates without it.
  for (const QRectF& r : getResizeRects()) painter.drawRect(r.translated(m_offset));
  const QRectF lr = getLabelUpdateRect();
  if (lr.width() != 0 || lr.height() != 0) {
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawRect(lr.translated(m_offset));
  }
  painter.restore();
}

// Converts to the current unit as it copies. Measures a shape does not have are -1 and remain
// negative under a positive ratio, which is how InfoDialog knows to hide their rows.
void HvShape::getInfo(const int& index, tagShapeItem* item) const {
  const double r = pixel2UnitRatio();
  item->index = index;
  item->type = m_type;
  item->name = m_name;
  item->visible = m_bVisible;
  item->lock = m_bLock;
  item->lineWidth = m_width;
  item->lineStyle = m_style;
  item->lineColor = m_color;
  item->shapeLabel = m_shapeLabel;
  item->showLabel = m_showLabel;
  item->text = getText();
  item->center = getCenterPt() * r;
  item->start = getStartPt() * r;
  item->end = getEndPt() * r;
  item->length = getLength() * r;
  item->angle = getAngle();
  item->diameter = getDiameter() * r;
  item->perimeter = getPerimeter() * r;
  item->area = getArea() * r * r;
  item->distance = getDistance() * r;
  item->width = getWidth() * r;
}

// Rounds each line outwards to whole pixels before uniting. No lines give the 0 by 0 rectangle
// that adjustLabel and paintFocusRect take as no label.
QRectF HvShape::labelBounds(const QStringList& lines) const {
  QRect u;
  for (int i = 0; i < lines.size(); ++i) u = u.united(getLabelRect(lines[i], i).toAlignedRect());
  return lines.isEmpty() ? QRectF(0, 0, 0, 0) : QRectF(u);
}

// Uses the same rectangles as labelBounds, so the text lies inside the box that is outlined and
// hit-tested.
void HvShape::drawLabels(QPainter& painter, const QStringList& lines) const {
  for (int i = 0; i < lines.size(); ++i)
    painter.drawText(getLabelRect(lines[i], i).translated(m_offset), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}

// Works on a copy of the current pen, keeping its colour and width; the painter changes only when
// the caller sets the result.
QPen HvShape::dashed(const QPainter& painter) {
  QPen pen = painter.pen();
  pen.setStyle(Qt::DashLine);
  return pen;
}
