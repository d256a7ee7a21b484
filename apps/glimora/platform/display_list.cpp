/*
 * Plays recorded drawing operations back through a QPainter, or writes them out as lines of text.
 * Render walks the ops in list order and translates the GDI constants to Qt's through small
 * helpers. Each op sets the painter up between a save and a restore, so that its pen, brush and
 * font do not reach the next one. Clips do carry over, by staying on the painter's save stack
 * until they are popped.
 */
#include "platform/display_list.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

QColor QColorOf(COLORREF c, float opacity) {
  QColor q(GetRValue(c), GetGValue(c), GetBValue(c));
  q.setAlphaF(static_cast<qreal>(std::clamp(opacity, 0.0f, 1.0f)));
  return q;
}

namespace {

Qt::PenStyle penStyleOf(int s) {
  switch (s) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

QPainter::CompositionMode modeOf(int rop) {
  switch (rop) {
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// DT_LEFT and DT_TOP are zero and cannot be tested, so they are what remains when no other
// alignment bit is set. Centring wins if both bits of a direction are present.
int qtFlags(UINT f) {
  int q = 0;
  q |= (f & DT_CENTER) ? Qt::AlignHCenter : (f & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  q |= (f & DT_VCENTER) ? Qt::AlignVCenter : (f & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  if (f & DT_SINGLELINE) q |= Qt::TextSingleLine;
  if (f & DT_WORDBREAK) q |= Qt::TextWordWrap;
  if (!(f & DT_NOPREFIX)) q |= Qt::TextShowMnemonic;
  if (f & DT_NOCLIP) q |= Qt::TextDontClip;
  return q;
}

QFont::Weight qtWeight(int w) {
  if (w >= 800) return QFont::Black;
  if (w >= 700) return QFont::Bold;
  if (w >= 600) return QFont::DemiBold;
  if (w >= 500) return QFont::Medium;
  if (w >= 300) return QFont::Normal;
  return QFont::Light;
}

}  // namespace

void DisplayList::Render(QPainter& p) const {
  // Counts the saves left open by PushClip. Those without a PopClip are undone after the loop,
  // which hands the painter back in the state it came with.
  int clips = 0;
  for (const DrawOp& o : ops) {
    p.save();
    p.setCompositionMode(modeOf(o.rop));
    // Inverting raster operations work on the pixels as they are: no blending at the edges.
    p.setRenderHint(QPainter::Antialiasing, !o.gdi && o.rop == R2_COPYPEN);
    QPen pen(o.rop == R2_NOT ? QColor(Qt::black) : QColorOf(o.pen, o.opacity));
    pen.setStyle(penStyleOf(o.penStyle));
    // Width 0 is Qt's cosmetic pen, one device pixel wide whatever the painter's scale.
    pen.setWidthF(o.gdi && o.penWidth <= 1 ? 0.0 : static_cast<qreal>(o.penWidth));
    pen.setCapStyle(o.roundCaps ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(o.fill ? QBrush(QColorOf(o.brush, o.opacity)) : QBrush(Qt::NoBrush));
    const QPointF a = o.points.empty() ? QPointF() : o.points[0];
    const QPointF b = o.points.size() > 1 ? o.points[1] : a;
    // A GDI rectangle covers left..right-1 and top..bottom-1.
    const QRectF box = o.gdi ? QRectF(a, b - QPointF(1, 1)) : QRectF(a, b);
    switch (o.kind) {
      case DrawKind::Line:
        if (o.points.size() >= 2) p.drawLine(a, b);
        break;
      case DrawKind::Polyline: p.drawPolyline(o.points.data(), static_cast<int>(o.points.size())); break;
      case DrawKind::Polygon: p.drawPolygon(o.points.data(), static_cast<int>(o.points.size())); break;
      case DrawKind::Rectangle: p.drawRect(box); break;
      case DrawKind::Ellipse: p.drawEllipse(box); break;
      // Uses a and b even for GDI, since a fill from 7 to 14 already ends at pixel 13, while an
      // outline drawn to 14 would touch pixel 14.
      case DrawKind::FillRect: p.fillRect(QRectF(a, b), QColorOf(o.brush, o.opacity)); break;
      case DrawKind::Text: {
        QFont f(o.fontFamily.isEmpty() ? QString("DejaVu Sans") : o.fontFamily);
        f.setPixelSize(std::max(1, static_cast<int>(o.fontPixels + 0.5f)));
        f.setWeight(qtWeight(o.fontWeight));
        p.setFont(f);
        if (o.textOpaque) p.fillRect(QRectF(a, b), QColorOf(o.textBack));
        // Replaces the pen set above, whose style may be PS_NULL and would then hide the text.
        p.setPen(QColorOf(o.pen, o.opacity));
        p.drawText(QRectF(a, b), qtFlags(o.textFlags), WToQt(o.text));
        break;
      }
      case DrawKind::Image:
        if (o.image >= 0 && o.image < static_cast<int>(images.size())) {
          p.setRenderHint(QPainter::SmoothPixmapTransform, o.smooth);
          p.setOpacity(static_cast<qreal>(o.opacity));
          p.drawImage(QRectF(a, b), images[static_cast<size_t>(o.image)], o.source);
        }
        break;
      case DrawKind::PushClip:
        // Drops this op's own save, then opens one that stays. The clip is set after it, so
        // undoing that save is what removes the clip, and intersecting keeps an inner clip within
        // the outer one.
        p.restore();
        p.save();
        p.setClipRect(QRectF(a, b), Qt::IntersectClip);
        ++clips;
        continue;  // the clip stays until PopClip
      case DrawKind::PopClip:
        p.restore();
        // The restore above undid this op's save; the one below undoes the clip's. The count keeps
        // a PopClip without a PushClip from undoing a state the caller saved.
        if (clips > 0) {
          --clips;
          p.restore();
        }
        continue;
    }
    p.restore();
  }
  while (clips-- > 0) p.restore();
}

QImage DisplayList::RenderToImage(int width, int height, QRgb background) const {
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  QPainter p(&img);
  Render(p);
  p.end();
  return img;
}

std::vector<std::string> DisplayList::Dump() const {
  // Indexed by DrawKind, so the names must keep the order of the enumerators, and a new kind needs
  // its name at the same place.
  static const char* names[] = {"line", "polyline", "polygon", "rect", "ellipse", "fill", "text", "image", "clip", "unclip"};
  std::vector<std::string> out;
  for (const DrawOp& o : ops) {
    std::string s = names[static_cast<int>(o.kind)];
    char buf[96];
    for (const QPointF& q : o.points) {
      // %g keeps six significant digits and drops trailing zeros, so 2.5 prints as 2.5 and a
      // million as 1e+06.
      std::snprintf(buf, sizeof buf, " %g,%g", q.x(), q.y());
      s += buf;
    }
    std::snprintf(buf, sizeof buf, " pen=%06x w=%g s=%d rop=%d", static_cast<unsigned>(o.pen), static_cast<double>(o.penWidth), o.penStyle, o.rop);
    s += buf;
    if (o.fill) {
      std::snprintf(buf, sizeof buf, " fill=%06x", static_cast<unsigned>(o.brush));
      s += buf;
    }
    if (!o.text.empty()) s += " \"" + WToUtf8(o.text) + "\"";
    out.push_back(s);
  }
  return out;
}
