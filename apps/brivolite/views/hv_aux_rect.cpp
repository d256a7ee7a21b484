/*
 * Draws a draggable region rectangle with its label and handles, and moves or resizes it under the
 * mouse. hasFocus picks the part under the pointer and keeps it for the drag, mousePress stores
 * the starting point, and both are needed before the first move. Each move then goes to
 * updateRect, which builds a candidate and takes it over only when it fits the frame. The scale
 * and the frame limits are static, so all rectangles share them.
 */
#include "hv_aux_rect.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "hv_widget.h"

// Sizes are divided by the scale to stay steady on a painter zoomed by it, so it must not be zero.
// While the limits below are 0, updateRect accepts no rectangle.
double HvAuxRect::m_fScale = 1.0;
int HvAuxRect::m_iMaxW = 0;
int HvAuxRect::m_iMaxH = 0;

HvAuxRect::HvAuxRect(const QString& text, const QColor& colour, eAuxRectType type, QWidget* host)
    : QObject(nullptr), rectType(type), label(text), canvas(host) {
  pen = QPen(QBrush(colour), 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

QColor HvAuxRect::reverseColor(unsigned int rgb) {
  const int l = 255 - QColor::fromRgb(rgb).lightness();
  return QColor(l, l, l);
}

// A later match replaces an earlier one, so a handle wins over the inside. Edges count only around
// their middles: for left 100 and right 199 the middle is 150, and x from 146 to 154 hits it.
ePOS HvAuxRect::getPosType(QPointF p, const QRect& r) const {
  const int px = static_cast<int>(p.x()), py = static_cast<int>(p.y());
  const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
  const int mx = L + (R - L + 1) / 2, my = T + (B - T + 1) / 2;
  auto near = [](int a, int b) { return b - 5 < a && a < b + 5; };
  ePOS pos = (L < px && px < R && T < py && py < B) ? ePosInside : ePosNone;
  if (near(px, L) && near(py, T)) pos = ePosTopLeft;
  if (near(px, R) && near(py, T)) pos = ePosTopRight;
  if (near(px, L) && near(py, B)) pos = ePosBottomLeft;
  if (near(px, R) && near(py, B)) pos = ePosBottomRight;
  if (near(px, L) && near(py, my)) pos = ePosLeft;
  if (near(px, R) && near(py, my)) pos = ePosRight;
  if (near(px, mx) && near(py, T)) pos = ePosTop;
  if (near(px, mx) && near(py, B)) pos = ePosBottom;
  return pos;
}

// Not a plain query: the part found here is what updateRect drags until mouseRelease clears it.
bool HvAuxRect::hasFocus(const QPointF& p) {
  dragPos = getPosType(p, m_rect);
  return dragPos != ePosNone && !m_bHidden;
}

void HvAuxRect::updateRect(const QPointF& p) {
  if (dragPos == ePosNone) return;
  const int dx = qRound(p.x() - last.x()), dy = qRound(p.y() - last.y());
  const int px = static_cast<int>(p.x()), py = static_cast<int>(p.y());
  QRect c = m_rect;
  switch (dragPos) {
    case ePosInside:
      c.translate(dx, dy);
      break;
    case ePosTopLeft:
      c.setLeft(px), c.setTop(py);
      break;
    case ePosTop:
      c.setTop(py);
      break;
    case ePosTopRight:
      c.setRight(px), c.setTop(py);
      break;
    case ePosLeft:
      c.setLeft(px);
      break;
    case ePosRight:
      c.setRight(px);
      break;
    case ePosBottomLeft:
      c.setLeft(px), c.setBottom(py);
      break;
    case ePosBottom:
      c.setBottom(py);
      break;
    case ePosBottomRight:
      c.setRight(px), c.setBottom(py);
      break;
    default:
      break;
  }
  last = p;
  // Room above the rectangle for its label, in image pixels at the current scale.
  const double labelRoom = 10.0 / m_fScale + 5.0;
  // A refused candidate is dropped whole, not clamped. The size test also stops a handle dragged
  // past the opposite edge, which would give a negative width. At scale 0.5 the label needs 10 /
  // 0.5 + 5 = 25 pixels above.
  const bool fits = c.right() - c.left() >= 25 && c.bottom() - c.top() >= 25 && c.left() >= 5 && c.top() >= labelRoom &&
                    c.right() <= m_iMaxW - 5 && c.bottom() <= m_iMaxH - 5;
  if (!fits) return;
  m_rect = c;
  emit sizeChanged(m_rect, rectType);
}

void HvAuxRect::paint(QPainter& painter, const QPoint& origin) {
  if (m_bHidden || m_rect.right() < m_rect.left() || m_rect.bottom() < m_rect.top()) return;
  if (m_rect.right() - m_rect.left() + 1 < 11) return;
  painter.save();
  const QRect r = m_rect.translated(-origin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
  QFont font = painter.font();
  font.setPointSizeF(15.0 / m_fScale);
  painter.setFont(font);
  const QFontMetricsF metrics(font, painter.device());
  const QRectF at = labelRect(metrics).translated(-origin);
  painter.drawText(QPointF(at.left(), at.top() + metrics.ascent()), label);
  drawCornerRect(painter, r);
  painter.restore();
}

QRectF HvAuxRect::labelRect(const QFontMetricsF& metrics) const {
  const double width = metrics.horizontalAdvance(label);
  // The baseline 10 pixels above the rectangle; the exposure region's 10 pixels above its own bottom edge,
  // inside it, so that a white-balance region over the same place never covers it at any zoom.
  const double baseline = rectType == eAuxRectExp ? m_rect.bottom() + 1 - 10 : m_rect.top() - 10;
  return QRectF(m_rect.left() + 10, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent());
}

void HvAuxRect::drawCornerRect(QPainter& painter, const QRect& r) {
  // Half a handle's side: 10 image pixels at scale 0.5, so the box covers 20 and stays about 10 on
  // screen.
  const int a = static_cast<int>(5.0 / m_fScale);
  const int mmx = r.right() - (r.right() - r.left() + 1) / 2;
  const int mmy = r.bottom() - (r.bottom() - r.top() + 1) / 2;
  const QPoint centres[8] = {{r.left(), r.top()}, {r.left(), r.bottom()}, {r.right(), r.top()}, {r.right(), r.bottom()},
                             {r.left(), mmy},     {mmx, r.top()},         {r.right(), mmy},     {mmx, r.bottom()}};
  // r is in painter coordinates; the shift leads back to image pixels, where the colour under a
  // handle is looked up. On another kind of canvas the handles stay black.
  const QPoint shift = m_rect.topLeft() - r.topLeft();
  auto* frame = qobject_cast<HvPresentWidget*>(canvas);
  painter.setBrush(Qt::NoBrush);
  for (const QPoint& c : centres) {
    QColor colour(Qt::black);
    if (frame) {
      const QPoint at = c + shift;  // the same handle point on the frame itself
      colour = reverseColor(frame->getImageValue(at.x(), at.y()));
    }
    painter.setPen(QPen(QBrush(colour), 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawRect(QRect(QPoint(c.x() - a, c.y() - a), QPoint(c.x() + a - 1, c.y() + a - 1)));
  }
}
