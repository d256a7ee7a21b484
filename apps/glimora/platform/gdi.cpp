/*
 * Mimics a GDI device context that records instead of painting. The context holds the selected
 * pen, brush, font, colours, raster operation, viewport origin and line cursor; a drawing call
 * copies what applies into a DrawOp, shifts its points by the origin and appends it to the display
 * list. Selecting something new therefore affects later ops only. Without a list, text measurement
 * and the cursor still work and nothing is recorded.
 */
#include "platform/gdi.h"

#include <utility>

#include <QFont>
#include <QFontMetrics>

#include "platform/dpi.h"

LOGFONTW MakeLogFont(WStringView face, LONG height, LONG weight) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  // Stops at 31 characters; the zeroed structure supplies the NUL that ends the name when it is
  // read back as a string.
  const size_t n = std::min<size_t>(face.size(), 31);
  for (size_t i = 0; i < n; ++i) f.lfFaceName[i] = face[i];
  return f;
}

namespace {

float pixelsOf(const LOGFONTW& f, int dpiY) {
  // A negative height is the character height, a positive one the cell height (about 1.2 characters).
  if (f.lfHeight < 0) return static_cast<float>(-f.lfHeight);
  if (f.lfHeight > 0) return static_cast<float>(f.lfHeight) / 1.2f;
  // Height 0 stands for 9 points, which is 12 pixels at 96 DPI. For comparison, a cell height of
  // 24 gives 20.
  return static_cast<float>(MulDiv(9, dpiY, 72));
}

QFont qfontOf(const LOGFONTW& f, int dpiY) {
  QFont q(WToQt(WStringView(f.lfFaceName)));
  // Render uses the same family for an empty name, so text is measured in the family it is drawn
  // in.
  if (f.lfFaceName[0] == 0) q.setFamily("DejaVu Sans");
  q.setPixelSize(std::max(1, static_cast<int>(pixelsOf(f, dpiY) + 0.5f)));
  q.setWeight(f.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
  return q;
}

}  // namespace

// A DPI of zero or less takes the screen's value. font_ is computed from dpiY_, so dpiY_ has to be
// declared before it in the class; at 96 DPI the initial font has height -12.
CDC::CDC(DisplayList* out, int dpiX, int dpiY)
    : out_(out), dpiX_(dpiX > 0 ? dpiX : ScreenDpiX()), dpiY_(dpiY > 0 ? dpiY : ScreenDpiY()),
      font_(MakeLogFont(u"DejaVu Sans", -MulDiv(9, dpiY_, 72), FW_NORMAL)) {}

// Like the setters below, returns the previous selection, which the caller needs to put it back
// afterwards.
LOGPEN CDC::SelectPen(const LOGPEN& pen) { return std::exchange(pen_, pen); }
LOGBRUSH CDC::SelectBrush(const LOGBRUSH& brush) { return std::exchange(brush_, brush); }
LOGFONTW CDC::SelectFont(const LOGFONTW& font) { return std::exchange(font_, font); }
int CDC::SetROP2(int rop) { return std::exchange(rop_, rop); }
int CDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(text_, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(back_, c); }
POINT CDC::SetViewportOrg(int x, int y) {
  const POINT old = origin_;
  origin_ = {x, y};
  return old;
}
int CDC::GetDeviceCaps(int index) const { return index == LOGPIXELSX ? dpiX_ : index == LOGPIXELSY ? dpiY_ : 0; }

DrawOp CDC::base(DrawKind k) const {
  DrawOp o;
  o.kind = k;
  o.gdi = true;
  o.pen = pen_.lopnColor;
  // A pen width of 0 is one pixel in GDI, so 1 is the least recorded.
  o.penWidth = static_cast<float>(std::max<LONG>(1, pen_.lopnWidth.x));
  o.penStyle = static_cast<int>(pen_.lopnStyle);
  o.fill = brush_.lbStyle == BS_SOLID;
  o.brush = brush_.lbColor;
  o.rop = rop_;
  return o;
}

void CDC::MoveTo(int x, int y) { cursor_ = {x, y}; }

void CDC::LineTo(int x, int y) {
  if (out_) {
    DrawOp o = base(DrawKind::Line);
    o.fill = false;
    o.points = {at(cursor_.x, cursor_.y), at(x, y)};
    out_->ops.push_back(std::move(o));
  }
  // The cursor moves even without a list, so that a chain of LineTo calls continues from the last
  // point.
  cursor_ = {x, y};
}

void CDC::Rectangle(int l, int t, int r, int b) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Rectangle);
  o.points = {at(l, t), at(r, b)};
  out_->ops.push_back(std::move(o));
}

void CDC::Ellipse(int l, int t, int r, int b) {
  if (!out_) return;
  DrawOp o = base(DrawKind::Ellipse);
  o.points = {at(l, t), at(r, b)};
  out_->ops.push_back(std::move(o));
}

void CDC::Polyline(const POINT* p, int n) {
  if (!out_ || !p || n < 2) return;
  DrawOp o = base(DrawKind::Polyline);
  o.fill = false;
  for (int i = 0; i < n; ++i) o.points.push_back(at(p[i].x, p[i].y));
  out_->ops.push_back(std::move(o));
}

void CDC::Polygon(const POINT* p, int n) {
  if (!out_ || !p || n < 2) return;
  DrawOp o = base(DrawKind::Polygon);
  for (int i = 0; i < n; ++i) o.points.push_back(at(p[i].x, p[i].y));
  out_->ops.push_back(std::move(o));
}

void CDC::FillSolidRect(const RECT& r, COLORREF colour) {
  if (!out_) return;
  DrawOp o = base(DrawKind::FillRect);
  o.fill = true;
  o.brush = colour;
  // A solid fill ignores the selected raster operation; after SetROP2(R2_NOT), base would
  // otherwise mark the fill as inverting.
  o.rop = R2_COPYPEN;
  o.points = {at(r.left, r.top), at(r.right, r.bottom)};
  out_->ops.push_back(std::move(o));
}

SIZE CDC::GetTextExtent(WStringView text) const {
  const QFontMetrics m(qfontOf(font_, dpiY_));
  return SIZE{m.horizontalAdvance(WToQt(text)), m.height()};
}

int CDC::DrawText(WStringView text, RECT& r, UINT flags) {
  const QFontMetrics m(qfontOf(font_, dpiY_));
  // Measures only: right and bottom of r are rewritten, left and top stay, and nothing is
  // recorded.
  if (flags & DT_CALCRECT) {
    const QRect b = m.boundingRect(QRect(r.left, r.top, std::max<LONG>(1, r.Width()), 100000), 0, WToQt(text));
    r.right = r.left + b.width();
    r.bottom = r.top + b.height();
    return b.height();
  }
  if (out_) {
    DrawOp o = base(DrawKind::Text);
    o.fill = false;
    // Render paints text in the pen colour, so the text colour replaces that of the selected pen.
    o.pen = text_;
    o.text = WString(text);
    o.textFlags = flags;
    o.fontFamily = WToQt(WStringView(font_.lfFaceName));
    o.fontPixels = pixelsOf(font_, dpiY_);
    o.fontWeight = font_.lfWeight;
    o.textOpaque = bkMode_ == OPAQUE;
    o.textBack = back_;
    o.rop = R2_COPYPEN;
    o.points = {at(r.left, r.top), at(r.right, r.bottom)};
    out_->ops.push_back(std::move(o));
  }
  return m.height();
}

BOOL CDC::TextOut(int x, int y, WStringView text) {
  const SIZE s = GetTextExtent(text);
  RECT r{x, y, x + s.cx, y + s.cy};
  DrawText(text, r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  return TRUE;
}

void CDC::StretchImage(const QImage& image, const RECT& dest, const RECT& source, bool smooth) {
  if (!out_ || image.isNull()) return;
  DrawOp o = base(DrawKind::Image);
  o.rop = R2_COPYPEN;
  // Taken before the push, this is the position the image is about to get.
  o.image = static_cast<int>(out_->images.size());
  out_->images.push_back(image);
  o.points = {at(dest.left, dest.top), at(dest.right, dest.bottom)};
  o.source = QRectF(source.left, source.top, source.Width(), source.Height());
  o.smooth = smooth;
  out_->ops.push_back(std::move(o));
}

void CDC::IntersectClipRect(const RECT& r) {
  if (!out_) return;
  DrawOp o = base(DrawKind::PushClip);
  o.points = {at(r.left, r.top), at(r.right, r.bottom)};
  out_->ops.push_back(std::move(o));
  ++clips_;
}

void CDC::RestoreClip() {
  // clips_ counts the clips this context has open, so an extra RestoreClip records nothing.
  if (!out_ || clips_ == 0) return;
  out_->ops.push_back(base(DrawKind::PopClip));
  --clips_;
}
