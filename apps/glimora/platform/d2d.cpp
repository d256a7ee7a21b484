/*
 * Turns Direct2D-style calls into DrawOp records and paints nothing itself. Shapes and text take
 * colour and opacity from the brush through base, send their coordinates through the current
 * transform, and get pen settings from stroke when they are outlined; the finished op is appended
 * to the display list. Later changes to the brush, the format or the transform therefore leave
 * recorded ops alone. With a null list the drawing methods do nothing.
 */
#include "platform/d2d.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

#include "platform/dpi.h"

D2D1_COLOR_F D2DColorOf(COLORREF c, float alpha) {
  return {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, alpha};
}

// Alpha is left out because a COLORREF has no room for it; base carries it in the op's opacity.
// Rounding brings a byte through the float form unchanged: 128 becomes 0.50196 and then 128 again.
COLORREF SolidColorBrush::Ref() const {
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return RGB(byte(color_.r), byte(color_.g), byte(color_.b));
}

// An index outside 0 to 4 yields the solid style. The array is static, so callers may keep the
// pointer and must not delete it.
const StrokeStyle* PenStrokeStyle(int penStyle) {
  static const StrokeStyle styles[5] = {{PS_SOLID, false}, {PS_DASH, false}, {PS_DOT, true}, {PS_DASHDOT, false},
                                        {PS_DASHDOTDOT, false}};
  return penStyle >= 0 && penStyle < 5 ? &styles[penStyle] : &styles[0];
}

std::unique_ptr<TextFormat> MakeTextFormat(const QString& family, float size, int weight) {
  if (family.isEmpty()) return nullptr;
  auto f = std::make_unique<TextFormat>();
  f->family = family;
  // At 120 DPI, 9 points give 9 * 120 / 72 = 15 pixels, while -12 gives 12 at whatever DPI. The
  // DPI is read now, so a later change does not resize the format.
  f->size = size < 0 ? -size : size * static_cast<float>(ScreenDpiY()) / 72.0f;
  f->weight = weight;
  return f;
}

namespace {
QFont fontOf(const TextFormat& f) {
  QFont q(f.family);
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size))));
  q.setWeight(f.weight >= 700 ? QFont::Bold : f.weight >= 600 ? QFont::DemiBold : QFont::Normal);
  return q;
}
}  // namespace

SIZE MeasureTextLayout(WStringView text, const TextFormat* format) {
  if (!format) return SIZE{0, 0};
  const QFontMetricsF m(fontOf(*format));
  // The huge box leaves the text unconstrained, and without a wrap flag only its own line breaks
  // start new lines.
  const QRectF r = m.boundingRect(QRectF(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, WToQt(text));
  return SIZE{static_cast<LONG>(std::ceil(r.width())), static_cast<LONG>(std::ceil(r.height()))};
}

DrawOp RenderTarget::base(DrawKind k, const SolidColorBrush& brush) const {
  DrawOp o;
  o.kind = k;
  o.pen = brush.Ref();
  o.brush = brush.Ref();
  // The two alphas multiply: a colour alpha of 0.5 under a brush opacity of 0.5 records 0.25.
  o.opacity = brush.GetColor().a * brush.GetOpacity();
  return o;
}

void RenderTarget::stroke(DrawOp& o, float width, const StrokeStyle* style) {
  o.penWidth = width;
  o.penStyle = style ? style->penStyle : PS_SOLID;
  o.roundCaps = style && style->roundDashCaps;
}

void RenderTarget::Clear(D2D1_COLOR_F c) {
  if (!out_) return;
  SolidColorBrush b(c);
  DrawOp o = base(DrawKind::FillRect, b);
  o.fill = true;
  // These corners bypass map, so the fill does not move or shrink with the transform; a clip still
  // in force limits it.
  o.points = {QPointF(-1e6, -1e6), QPointF(1e6, 1e6)};
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawLine(D2D1_POINT_2F a, D2D1_POINT_2F b, const SolidColorBrush& brush, float width, const StrokeStyle* style) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Line, brush);
  // Only the points are transformed. The width is stored as given, so 1.5 under a scale of 2 stays
  // 1.5.
  o.points = {map(a.x, a.y), map(b.x, b.y)};
  stroke(o, width, style);
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawRectangle(const D2D1_RECT_F& r, const SolidColorBrush& brush, float width, const StrokeStyle* style) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Rectangle, brush);
  o.points = {map(r.left, r.top), map(r.right, r.bottom)};
  stroke(o, width, style);
  out_->ops.push_back(std::move(o));
}

void RenderTarget::FillRectangle(const D2D1_RECT_F& r, const SolidColorBrush& brush) {
  if (!out_) return;
  DrawOp o = base(DrawKind::FillRect, brush);
  o.fill = true;
  o.points = {map(r.left, r.top), map(r.right, r.bottom)};
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawEllipse(const D2D1_ELLIPSE& e, const SolidColorBrush& brush, float width, const StrokeStyle* style) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Ellipse, brush);
  // The op holds the bounding box: centre (10, 10) with radii 3 and 2 gives (7, 8) to (13, 12)
  // before the transform.
  o.points = {map(e.point.x - e.radiusX, e.point.y - e.radiusY), map(e.point.x + e.radiusX, e.point.y + e.radiusY)};
  stroke(o, width, style);
  out_->ops.push_back(std::move(o));
}

void RenderTarget::FillEllipse(const D2D1_ELLIPSE& e, const SolidColorBrush& brush) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Ellipse, brush);
  o.fill = true;
  // An ellipse op can be both outlined and filled when rendered, so the pen has to be switched off
  // here; the default solid pen would add a border. FillRectangle needs no such step, as its kind
  // is drawn without a pen.
  o.penStyle = PS_NULL;
  o.points = {map(e.point.x - e.radiusX, e.point.y - e.radiusY), map(e.point.x + e.radiusX, e.point.y + e.radiusY)};
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawPolygon(const std::vector<D2D1_POINT_2F>& points, bool closed, const SolidColorBrush& brush,
                               float width, const StrokeStyle* style) {
  if (!out_ || points.size() < 2) return;
  DrawOp o = base(closed ? DrawKind::Polygon : DrawKind::Polyline, brush);
  for (const D2D1_POINT_2F& p : points) o.points.push_back(map(p.x, p.y));
  stroke(o, width, style);
  out_->ops.push_back(std::move(o));
}

void RenderTarget::FillPolygon(const std::vector<D2D1_POINT_2F>& points, const SolidColorBrush& brush) {
  if (!out_ || points.size() < 3) return;
  DrawOp o = base(DrawKind::Polygon, brush);
  o.fill = true;
  o.penStyle = PS_NULL;
  for (const D2D1_POINT_2F& p : points) o.points.push_back(map(p.x, p.y));
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawText(WStringView text, const TextFormat* format, const D2D1_RECT_F& layout, const SolidColorBrush& brush) {
  if (!out_ || !format) return;
  DrawOp o = base(DrawKind::Text, brush);
  o.text = WString(text);
  o.fontFamily = format->family;
  o.fontPixels = format->size;
  o.fontWeight = format->weight;
  // In the format 1 means the far side and 2 the centre, in both directions. DT_NOPREFIX keeps an
  // ampersand as a plain character, and DT_NOCLIP lets text run past the layout box.
  o.textFlags = DT_NOPREFIX | (format->wrap ? DT_WORDBREAK : DT_SINGLELINE) |
                (format->textAlignment == 1 ? DT_RIGHT : format->textAlignment == 2 ? DT_CENTER : DT_LEFT) |
                (format->paragraphAlignment == 1 ? DT_BOTTOM : format->paragraphAlignment == 2 ? DT_VCENTER : DT_TOP) |
                DT_NOCLIP;
  o.points = {map(layout.left, layout.top), map(layout.right, layout.bottom)};
  out_->ops.push_back(std::move(o));
}

void RenderTarget::DrawBitmap(const QImage& image, const D2D1_RECT_F& dest, float opacity, bool linear, const D2D1_RECT_F& source) {
  if (!out_ || image.isNull()) return;
  DrawOp o;
  o.kind = DrawKind::Image;
  o.opacity = opacity;
  o.smooth = linear;
  o.image = static_cast<int>(out_->images.size());
  out_->images.push_back(image);
  o.points = {map(dest.left, dest.top), map(dest.right, dest.bottom)};
  o.source = QRectF(static_cast<qreal>(source.left), static_cast<qreal>(source.top),
                    static_cast<qreal>(source.right - source.left), static_cast<qreal>(source.bottom - source.top));
  out_->ops.push_back(std::move(o));
}

// Clips nest when rendered, and each lasts until its matching PopAxisAlignedClip or the end of the
// list.
void RenderTarget::PushAxisAlignedClip(const D2D1_RECT_F& r) {
  if (!out_) return;
  DrawOp o;
  o.kind = DrawKind::PushClip;
  o.points = {map(r.left, r.top), map(r.right, r.bottom)};
  out_->ops.push_back(std::move(o));
}

void RenderTarget::PopAxisAlignedClip() {
  if (!out_) return;
  DrawOp o;
  o.kind = DrawKind::PopClip;
  out_->ops.push_back(std::move(o));
}
