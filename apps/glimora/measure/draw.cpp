/*
 * Records drawing calls as a list of ShapeOp entries and later replays that list through a
 * QPainter. GdiDC keeps a current pen, brush, font and raster mode as GDI does, while D2DTarget
 * takes width and stroke with each call; both copy their state into each op, so later changes do
 * not touch what is already recorded. RenderDisplayList paints in list order, so later ops cover
 * earlier ones. Text measurement and text painting share one font cache, which keeps measured
 * boxes and drawn lines in agreement.
 */
#include "measure/draw.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

// ---- GDI ---------------------------------------------------------------------------------------------------

GdiPen CreateLinePen(const LOGPEN& lp) {
  GdiPen p;
  p.null = lp.lopnStyle == PS_NULL;
  // PS_NULL lies above PS_DASHDOTDOT too, so it becomes solid here, and only the null flag tells
  // that nothing is stroked.
  p.style = lp.lopnStyle > PS_DASHDOTDOT ? PS_SOLID : lp.lopnStyle;
  // Only x of the width is used. A width of 0 is kept here and drawn as 1 by the renderer.
  p.width = std::max<LONG>(0, lp.lopnWidth.x);
  p.color = lp.lopnColor;
  return p;
}

// Like the other selectors, hands back the previous value so that the caller can put it back after
// drawing.
GdiPen GdiDC::SelectPen(const GdiPen& p) {
  GdiPen old = pen_;
  pen_ = p;
  return old;
}
GdiBrush GdiDC::SelectBrush(const GdiBrush& b) {
  GdiBrush old = brush_;
  brush_ = b;
  return old;
}
std::optional<GdiFont> GdiDC::SelectFont(const std::optional<GdiFont>& f) {
  auto old = font_;
  font_ = f;
  return old;
}
int GdiDC::SetROP2(int rop) {
  const int old = rop_;
  rop_ = rop;
  return old;
}
COLORREF GdiDC::SetTextColor(COLORREF c) {
  const COLORREF old = textColor_;
  textColor_ = c;
  return old;
}

// Takes a snapshot of the current state. Methods that must not fill or stroke switch that off on
// the copy, which leaves the selected pen and brush alone.
ShapeOp GdiDC::base(ShapeOp::Kind k) const {
  ShapeOp op;
  op.kind = k;
  op.color = pen_.color;
  op.width = pen_.width;
  op.style = static_cast<int>(pen_.style);
  op.stroke = !pen_.null;
  op.fill = !brush_.null;
  op.fillColor = brush_.color;
  // Raster modes other than these two are drawn as a plain copy.
  op.rop = rop_ == R2_NOT ? Rop::Not : rop_ == R2_XORPEN ? Rop::Xor : Rop::Copy;
  op.transform = transform_;
  return op;
}

void GdiDC::MoveTo(int x, int y) { pos_ = {x, y}; }

void GdiDC::LineTo(int x, int y) {
  ShapeOp op = base(ShapeOp::Line);
  op.fill = false;
  op.pts = {ToD(pos_), {static_cast<double>(x), static_cast<double>(y)}};
  if (op.stroke) out_.push_back(std::move(op));
  // The position advances even with a null pen, so the next segment starts at the right place.
  pos_ = {x, y};
}

void GdiDC::Rectangle(int l, int t, int r, int b) {
  ShapeOp op = base(ShapeOp::Rectangle);
  op.pts = {{double(l), double(t)}, {double(r), double(b)}};
  // With a null pen and a null brush there is nothing to see, so nothing is recorded.
  if (op.stroke || op.fill) out_.push_back(std::move(op));
}

void GdiDC::Ellipse(int l, int t, int r, int b) {
  ShapeOp op = base(ShapeOp::Ellipse);
  op.pts = {{double(l), double(t)}, {double(r), double(b)}};
  if (op.stroke || op.fill) out_.push_back(std::move(op));
}

void GdiDC::Polygon(const std::vector<POINT>& pts) {
  if (pts.size() < 2) return;
  ShapeOp op = base(ShapeOp::Polygon);
  op.oddEven = true;  // the alternate fill mode
  for (POINT p : pts) op.pts.push_back(ToD(p));
  out_.push_back(std::move(op));
}

// The start and end need not lie on the ellipse: the renderer uses only their directions from the
// centre of the box.
void GdiDC::Arc(int l, int t, int r, int b, POINT start, POINT end) {
  ShapeOp op = base(ShapeOp::Arc);
  op.fill = false;
  op.clockwise = clockwise_;
  op.pts = {{double(l), double(t)}, {double(r), double(b)}, ToD(start), ToD(end)};
  if (op.stroke) out_.push_back(std::move(op));
}

void GdiDC::FillRingRegion(const RECT& outer, const RECT& inner, const GdiBrush& brush) {
  // Built without base(), so the selected pen, brush and raster mode have no effect here; the
  // transform is copied by hand below.
  ShapeOp op;
  op.kind = ShapeOp::Path;
  op.stroke = false;
  op.fill = true;
  op.fillColor = brush.color;
  // A point in the inner ellipse is inside both figures, an even count, so it stays unpainted and
  // the ring keeps its hole.
  op.oddEven = true;
  D2DPath p;
  p.AddEllipse({(outer.left + outer.right) / 2.0, (outer.top + outer.bottom) / 2.0}, outer.Width() / 2.0,
               outer.Height() / 2.0);
  p.AddEllipse({(inner.left + inner.right) / 2.0, (inner.top + inner.bottom) / 2.0}, inner.Width() / 2.0,
               inner.Height() / 2.0);
  op.figures = p.figures;
  op.closed = p.closed;
  op.transform = transform_;
  out_.push_back(std::move(op));
}

void GdiDC::DrawFocusRect(const RECT& r) {
  ShapeOp op;
  op.kind = ShapeOp::FocusRect;
  // With XOR, drawing the same rectangle a second time removes it.
  op.rop = Rop::Xor;
  op.pts = {{double(r.left), double(r.top)}, {double(r.right), double(r.bottom)}};
  out_.push_back(std::move(op));
}

int GdiDC::DrawText(WStringView text, RECT& rc, UINT flags) {
  // Without a font all fields are zero, which the fallbacks below turn into 12 pixels and weight
  // 400.
  const LOGFONTW lf = font_ ? font_->lf : LOGFONTW{};
  const SIZE s = MeasureGdiText(text, lf);
  // Measuring only resizes rc from its top left corner and records nothing; the text height is
  // returned in both modes.
  if (flags & DT_CALCRECT) {
    rc.right = rc.left + s.cx;
    rc.bottom = rc.top + s.cy;
    return s.cy;
  }
  ShapeOp op;
  op.kind = ShapeOp::Text;
  op.text = WString(text);
  op.color = textColor_;
  op.face = NameFromUnits(lf.lfFaceName, 32);
  // Positive and negative heights count alike, as a size in pixels. MeasureGdiText applies the
  // same rule and the same default of 12, and the two must stay equal or boxes will not fit their
  // text.
  op.fontPixels = std::abs(lf.lfHeight ? lf.lfHeight : 12);
  op.weight = lf.lfWeight ? lf.lfWeight : 400;
  op.align = (flags & DT_CENTER) ? 1 : (flags & DT_RIGHT) ? 2 : 0;
  // 4 means centred and 8 bottom, the codes the renderer tests for; 0 is top.
  op.valign = (flags & DT_VCENTER) ? 4 : (flags & DT_BOTTOM) ? 8 : 0;
  op.pts = {{double(rc.left), double(rc.top)}, {double(rc.right), double(rc.bottom)}};
  op.transform = transform_;
  out_.push_back(std::move(op));
  return s.cy;
}

// ---- Direct2D ---------------------------------------------------------------------------------------------

D2DColor D2DFromColorRef(COLORREF c) {
  return {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f};
}

namespace {
// Rounds instead of truncating, so a channel that went through D2DFromColorRef comes back
// unchanged. Values outside 0 to 1 are clamped and alpha is dropped.
COLORREF ToColorRef(D2DColor c) {
  auto b = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return RGB(b(c.r), b(c.g), b(c.b));
}
}  // namespace

// figures and closed grow together, so the same index names a figure and its closed state.
void D2DPath::BeginFigure(DPOINT p) {
  figures.push_back({p});
  closed.push_back(false);
  last_ = p;
}
void D2DPath::AddLine(DPOINT p) {
  // A line without an open figure starts one at the last point.
  if (figures.empty()) BeginFigure(last_);
  figures.back().push_back(p);
  last_ = p;
}
// Stores the arc twice: as given in arcs, and flattened to short lines in the current figure,
// which is what gets drawn.
void D2DPath::AddArc(DPOINT p, double rx, double ry, bool clockwise, bool large) {
  if (figures.empty()) BeginFigure(last_);
  arcs.push_back({last_, p, rx, ry, clockwise, large});
  // The centre of the arc from last_ to p (circle in the space where y is scaled to x's radius).
  const double sy = ry > 0 ? rx / ry : 1;
  // With rx 20 and ry 10, y is doubled, the ellipse becomes a circle of radius 20, and the points
  // are scaled back at the end.
  const DPOINT a{last_.x, last_.y * sy}, b{p.x, p.y * sy};
  // A radius too small to span the chord is raised to half of it: a chord of 10 with radius 3 uses
  // 5.
  const double d = Dist(a, b), r = std::max(rx, d / 2);
  // Equal end points or a zero radius define no circle, and d divides below, so the arc becomes a
  // straight line.
  if (d <= 0 || rx <= 0) {
    AddLine(p);
    return;
  }
  const DPOINT m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  // The distance from the middle of the chord to the centre. The max keeps rounding from giving
  // the root a negative number when the chord is a diameter.
  const double h = std::sqrt(std::max(0.0, r * r - d * d / 4));
  // The centre lies to the right of a→b (screen coordinates, y down) for a clockwise small arc.
  const double ux = (b.x - a.x) / d, uy = (b.y - a.y) / d;
  const bool right = clockwise != large;
  const DPOINT c{m.x + (right ? -uy : uy) * h, m.y + (right ? ux : -ux) * h};
  // As y points down, growing angles run clockwise. From (0, 0) to (10, 0) with radius 10, a small
  // clockwise arc has its centre at (5, 8.66), angles -120 and -60 degrees and so a sweep of 60.
  // The loops below add or take off full turns until the sign fits the direction.
  double t0 = std::atan2(a.y - c.y, a.x - c.x), t1 = std::atan2(b.y - c.y, b.x - c.x);
  double sweep = t1 - t0;
  if (clockwise) {
    while (sweep < 0) sweep += 2 * kPi;
  } else {
    while (sweep > 0) sweep -= 2 * kPi;
  }
  // About one segment for every two units of length, at least eight: a half circle of radius 100
  // gets 157.
  const int n = std::max(8, static_cast<int>(std::fabs(sweep) * r / 2));
  for (int i = 1; i <= n; ++i) {
    const double t = t0 + sweep * i / n;
    figures.back().push_back({c.x + r * std::cos(t), (c.y + r * std::sin(t)) / sy});
  }
  // Puts the exact end point in place of the computed one, so rounding leaves no gap before the
  // next segment.
  figures.back().back() = p;
  last_ = p;
}
void D2DPath::EndFigure(bool isClosed) {
  if (!closed.empty()) closed.back() = isClosed;
}
// Starts at the rightmost point and stops one step short of the full turn; the closed flag
// supplies the last edge. Radii of 100 give 300 points.
void D2DPath::AddEllipse(DPOINT c, double rx, double ry) {
  const int n = std::max(16, static_cast<int>((rx + ry) * 1.5));
  BeginFigure({c.x + rx, c.y});
  for (int i = 1; i < n; ++i) {
    const double t = 2 * kPi * i / n;
    figures.back().push_back({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
  }
  EndFigure(true);
  last_ = c;
}

ShapeOp D2DTarget::base(ShapeOp::Kind k) const {
  ShapeOp op;
  op.kind = k;
  op.color = ToColorRef(color_);
  op.transform = transform_;
  return op;
}

void D2DTarget::DrawLine(DPOINT a, DPOINT b, double width, D2DStroke stroke) {
  ShapeOp op = base(ShapeOp::Line);
  op.pts = {a, b};
  op.width = width;
  op.style = stroke.style;
  out_.push_back(std::move(op));
}
void D2DTarget::DrawRectangle(DPOINT a, DPOINT b, double width, D2DStroke stroke) {
  ShapeOp op = base(ShapeOp::Rectangle);
  op.pts = {a, b};
  op.width = width;
  op.style = stroke.style;
  out_.push_back(std::move(op));
}
void D2DTarget::FillRectangle(DPOINT a, DPOINT b) {
  ShapeOp op = base(ShapeOp::Rectangle);
  op.pts = {a, b};
  op.stroke = false;
  op.fill = true;
  // The renderer takes its brush from fillColor, so the current colour has to be copied there; the
  // same holds for the other fills.
  op.fillColor = op.color;
  out_.push_back(std::move(op));
}
void D2DTarget::DrawEllipse(DPOINT c, double rx, double ry, double width, D2DStroke stroke) {
  ShapeOp op = base(ShapeOp::Ellipse);
  // An ellipse op holds the corners of its box, not centre and radii.
  op.pts = {{c.x - rx, c.y - ry}, {c.x + rx, c.y + ry}};
  op.width = width;
  op.style = stroke.style;
  out_.push_back(std::move(op));
}
void D2DTarget::FillEllipse(DPOINT c, double rx, double ry) {
  ShapeOp op = base(ShapeOp::Ellipse);
  op.pts = {{c.x - rx, c.y - ry}, {c.x + rx, c.y + ry}};
  op.stroke = false;
  op.fill = true;
  op.fillColor = op.color;
  out_.push_back(std::move(op));
}
void D2DTarget::DrawGeometry(const D2DPath& p, double width, D2DStroke stroke) {
  ShapeOp op = base(ShapeOp::Path);
  op.figures = p.figures;
  op.closed = p.closed;
  op.width = width;
  op.style = stroke.style;
  out_.push_back(std::move(op));
}
void D2DTarget::FillGeometry(const D2DPath& p) {
  ShapeOp op = base(ShapeOp::Path);
  op.figures = p.figures;
  op.closed = p.closed;
  // The fill rule is passed on only here, because it has no effect on an outline.
  op.oddEven = p.oddEven;
  op.stroke = false;
  op.fill = true;
  op.fillColor = op.color;
  out_.push_back(std::move(op));
}
void D2DTarget::DrawText(WStringView text, const LabelFormat& f, DPOINT a, DPOINT b, int align, int paragraph) {
  ShapeOp op = base(ShapeOp::Text);
  op.text = WString(text);
  op.face = f.face;
  op.fontPixels = f.size;
  op.weight = f.weight;
  op.align = align;
  // Translates paragraph 1 and 2 to the centre and bottom codes that GdiDC::DrawText also uses.
  op.valign = paragraph == 1 ? 4 : paragraph == 2 ? 8 : 0;
  op.pts = {a, b};
  out_.push_back(std::move(op));
}

namespace {

QFont MakeFont(const WString& face, double pixels, int weight) {
  QFont f(WToQt(face.empty() ? WString(u"DejaVu Sans") : face));
  // Qt needs a pixel size above zero, so tiny sizes become 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  f.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  return f;
}

// Fonts and their metrics by face, size and weight: labels ask for the same few again and again. Used on the
// user-interface thread only.
struct FontEntry {
  QFont font;
  QFontMetrics metrics;
};
// The reference holds only until the cache is next emptied, so use it before asking for another
// font.
const FontEntry& CachedFont(const WString& face, double pixels, int weight) {
  static std::map<std::tuple<WString, long, int>, std::unique_ptr<FontEntry>> cache;
  // Size and weight are reduced as MakeFont reduces them, so 11.6 and 12.2 pixels share one entry.
  const auto key = std::make_tuple(face, std::lround(pixels), weight >= 700 ? 700 : 400);
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Clearing comes before the insertion, so the entry about to be returned survives.
    if (cache.size() > 256) cache.clear();
    QFont f = MakeFont(face, pixels, weight);
    it = cache.emplace(key, std::make_unique<FontEntry>(FontEntry{f, QFontMetrics(f)})).first;
  }
  return *it->second;
}

// Lines of a text and their box: the widest line by the line spacing of the font.
SIZE Measure(WStringView text, const FontEntry& font) {
  // A trailing line break counts as one more empty line, so "a\n" is two lines high.
  int w = 0, lines = 0;
  for (const QString& line : WToQt(text).split(QLatin1Char('\n'))) {
    w = std::max(w, font.metrics.horizontalAdvance(line));
    ++lines;
  }
  return {w, lines * font.metrics.lineSpacing()};
}

}  // namespace

SIZE MeasureLabelText(WStringView text, const LabelFormat& f) {
  // Splitting an empty text would still give one line and its height, so it is answered here.
  if (text.empty()) return {0, 0};
  return Measure(text, CachedFont(f.face, f.size, f.weight));
}

SIZE MeasureGdiText(WStringView text, const LOGFONTW& lf) {
  if (text.empty()) return {0, 0};
  return Measure(text, CachedFont(NameFromUnits(lf.lfFaceName, 32), std::abs(lf.lfHeight ? lf.lfHeight : 12),
                                  lf.lfWeight));
}

// ---- rendering --------------------------------------------------------------------------------------------

namespace {

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The numbers follow the GDI pen styles; 0 and unknown values draw solid.
Qt::PenStyle QStyle(int style) {
  switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

}  // namespace

void RenderDisplayList(const ShapeDrawing& list, QPainter& p) {
  const QTransform base = p.transform();
  const QPainter::CompositionMode baseMode = p.compositionMode();
  for (const ShapeOp& op : list) {
    const auto& m = op.transform;
    const bool identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
    // The op's own transform applies first and the painter's second, so shapes keep their place
    // when the view is scrolled or zoomed.
    p.setTransform(identity ? base : QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * base);
    // Set anew for each op, so an inverting op does not affect the next one.
    p.setCompositionMode(op.rop == Rop::Not   ? QPainter::RasterOp_NotDestination
                         : op.rop == Rop::Xor ? QPainter::RasterOp_SourceXorDestination
                                              : baseMode);
    QPen pen(Q(op.color));
    pen.setWidthF(std::max(1.0, op.width));
    pen.setStyle(QStyle(op.style));
    // Square caps carry a thin line half a width past its ends, while a wide line stops exactly at
    // them.
    pen.setCapStyle(op.width > 1 ? Qt::FlatCap : Qt::SquareCap);
    p.setPen(op.stroke ? pen : QPen(Qt::NoPen));
    p.setBrush(op.fill ? QBrush(Q(op.fillColor)) : QBrush(Qt::NoBrush));
    auto pt = [](DPOINT d) { return QPointF(d.x, d.y); };
    switch (op.kind) {
      case ShapeOp::Line:
        p.drawLine(pt(op.pts[0]), pt(op.pts[1]));
        break;
      case ShapeOp::Polyline:
      case ShapeOp::Polygon: {
        QPolygonF poly;
        for (DPOINT d : op.pts) poly << pt(d);
        if (op.kind == ShapeOp::Polygon)
          p.drawPolygon(poly, op.oddEven ? Qt::OddEvenFill : Qt::WindingFill);
        else
          p.drawPolyline(poly);
        break;
      }
      case ShapeOp::Rectangle:
        // normalized() accepts the two corners in either order.
        p.drawRect(QRectF(pt(op.pts[0]), pt(op.pts[1])).normalized());
        break;
      case ShapeOp::Ellipse:
        p.drawEllipse(QRectF(pt(op.pts[0]), pt(op.pts[1])).normalized());
        break;
      case ShapeOp::Arc: {
        const QRectF box = QRectF(pt(op.pts[0]), pt(op.pts[1])).normalized();
        const QPointF c = box.center();
        // y is negated because Qt measures arc angles counter-clockwise while y points down.
        auto ang = [&](DPOINT d) { return std::atan2(-(d.y - c.y()), d.x - c.x()) * 180 / kPi; };
        const double a0 = ang(op.pts[2]), a1 = ang(op.pts[3]);
        double span = a1 - a0;  // Qt: counter-clockwise positive on the screen
        // Brings the span to the sign of the direction: counter-clockwise from 170 to -170 degrees
        // gives -340, then 20. Equal directions leave 0, not a full turn.
        if (op.clockwise) {
          while (span > 0) span -= 360;
        } else {
          while (span < 0) span += 360;
        }
        QPainterPath path;
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, span);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
      }
      case ShapeOp::Text: {
        // Line by line at the font's metrics, as the measurement laid the box out.
        const FontEntry& f = CachedFont(op.face, op.fontPixels, op.weight);
        p.setPen(Q(op.color));
        p.setFont(f.font);
        const QRectF box = QRectF(pt(op.pts[0]), pt(op.pts[1])).normalized();
        const QStringList lines = WToQt(op.text).split(QLatin1Char('\n'));
        const double h = lines.size() * f.metrics.lineSpacing();
        // Text taller than its box sticks out evenly when centred and at the top when set to the
        // bottom.
        double y = op.valign == 4 ? box.center().y() - h / 2 : op.valign == 8 ? box.bottom() - h : box.top();
        for (const QString& line : lines) {
          const double w = f.metrics.horizontalAdvance(line);
          const double x = op.align == 1 ? box.center().x() - w / 2 : op.align == 2 ? box.right() - w : box.left();
          // drawText places the baseline, so the ascent is added to the top of the line.
          p.drawText(QPointF(x, y + f.metrics.ascent()), line);
          y += f.metrics.lineSpacing();
        }
        break;
      }
      case ShapeOp::FocusRect: {
        QPen dots(Qt::white);
        dots.setStyle(Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        // The right and bottom edges are exclusive in a RECT, so the outline is drawn one unit
        // further in.
        p.drawRect(QRectF(pt(op.pts[0]), pt(op.pts[1]) - QPointF(1, 1)).normalized());
        break;
      }
      case ShapeOp::Path: {
        QPainterPath path;
        path.setFillRule(op.oddEven ? Qt::OddEvenFill : Qt::WindingFill);
        for (size_t f = 0; f < op.figures.size(); ++f) {
          const auto& fig = op.figures[f];
          if (fig.empty()) continue;
          path.moveTo(pt(fig[0]));
          for (size_t i = 1; i < fig.size(); ++i) path.lineTo(pt(fig[i]));
          // A figure with no entry in closed stays open.
          if (f < op.closed.size() && op.closed[f]) path.closeSubpath();
        }
        p.drawPath(path);
        break;
      }
    }
  }
  // Only the transform and composition mode are put back; pen, brush and font stay as the last ops
  // left them.
  p.setTransform(base);
  p.setCompositionMode(baseMode);
}
