/*
 * Draws, hit-tests, stores and edits a labelled bar, and adds new ones to a layer. A pixelLength
 * of 1 or more fixes the bar in image pixels; otherwise length in metres goes through the
 * manager's resolution, and PixelLength() settles both cases for drawing and hit tests. Both
 * drawing routines leave the measured label size in labelWidth and labelHeight, which the hit
 * tests and DeviceBounds() read, so a label counts there only once it has been drawn. Drawing is
 * laid out unturned and rotated by a transform, while the hit boxes are computed already turned.
 */
#include "measure/scalebar.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "measure/manager.h"
#include "platform/dpi.h"

namespace {

// Built on the first call with both functions empty; callers treat an empty function as a
// cancelled dialog.
ScalebarDialogs& Dialogs() {
  static ScalebarDialogs d;
  return d;
}

// Transforms as device = m × point: a then b.
std::array<double, 6> Then(const std::array<double, 6>& a, const std::array<double, 6>& b) {
  // Points are row vectors, so the product applies a first, and a's translation is carried through
  // b before b's own is added.
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// r quarter turns clockwise (y down) about (x, y).
std::array<double, 6> QuarterTurns(int r, double x, double y) {
  static const int cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const double c = cs[r & 3][0], s = cs[r & 3][1];
  // The translation keeps (x, y) in place. One turn about (500, 500) gives {0, 1, -1, 0, 1000, 0},
  // which takes (500, 450) above the anchor to (550, 500) on its right.
  return {c, s, -s, c, x - c * x + s * y, y - s * x - c * y};
}

// An old absolute size as a percentage of the image height; 100 when it cannot be one.
int32_t PercentOfHeight(int32_t value, int unitsPerPercent, LONG height) {
  if (height < 1) return 100;
  // 102400 is 100 percent times a reference height of 1024. At that height a value of 16 gives 100
  // with 16 units and 200 with 8. MulDiv returns -1 on overflow, which the range check also turns
  // into 100.
  const int v = MulDiv(value, 102400, unitsPerPercent * height);
  return v < 25 || v > 400 ? 100 : v;
}

RECT Union(const RECT& a, const RECT& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The pixel unit has a ratio of 0 and fails here, so a calibrated image that shows pixels counts
// as having no physical lengths.
bool HasResolutionAndUnit(const CMeasureManager* m) {
  return m && m->resolution > DBL_EPSILON && CurrentUnit().ratio > 0;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------------

Scalebar::Scalebar() : Shape(15) {
  rotation = std::clamp(static_cast<int32_t>(DefaultValue("SCALEBAR_rotate")), 0, 3);
  fontSize = static_cast<int32_t>(DefaultValue("SCALEBAR_fontsizePercent"));
  textColor = static_cast<COLORREF>(DefaultValue("SCALEBAR_color"));
  backColor = static_cast<COLORREF>(DefaultValue("SCALEBAR_bkcolor"));
  const int64_t weight = DefaultValue("SCALEBAR_fnWeight");
  flags = (DefaultValue("SCALEBAR_bkmode") ? kTransparent : 0) | (weight == 1 ? kBold : weight == 2 ? kHeavy : kNormal) |
          (DefaultValue("SCALEBAR_nohstyle") ? kNoTicks : 0);
  logpen.lopnStyle = 0;
  // Holds a percentage, not a width; Thickness() and CreateScaledPen() turn it into image and
  // device pixels.
  logpen.lopnWidth.x = static_cast<LONG>(DefaultValue("SCALEBAR_logpen.lopnWidth.x.Percent"));
  logpen.lopnColor = static_cast<COLORREF>(DefaultValue("SCALEBAR_logpen.lopnColor"));
}

Scalebar::Scalebar(POINT at, double metres, int32_t pixels) : Scalebar() {
  pt1 = pt2 = at;
  length = metres;
  pixelLength = pixels;
}

// The fields of this class are copied one by one, so a new field has to be added here. The last
// label size comes along, so the copy can be hit on its label before its own first draw.
Shape* Scalebar::Clone(CLayer* layer) const {
  auto* c = new Scalebar();
  c->CopyFrom(*this);
  c->fontSize = fontSize, c->textColor = textColor, c->backColor = backColor, c->length = length;
  c->pixelLength = pixelLength, c->rotation = rotation, c->flags = flags;
  c->labelWidth = labelWidth, c->labelHeight = labelHeight;
  if (layer) layer->AddShape(c);
  return c;
}

// ---- sizes and texts -------------------------------------------------------------------------------------

int32_t Scalebar::PixelLength() const {
  if (pixelLength >= 1) return pixelLength;
  const CMeasureManager* m = Manager();
  if (length <= 0 || !m || m->resolution <= DBL_EPSILON) return 0;
  // Rounds to the nearest pixel: 0.00005 m at 2,000,000 pixels a metre gives 100.5, cut to 100.
  // The range is checked before the cast because converting a double outside int32_t is undefined;
  // NaN ends as 0 too.
  const double l = length * m->resolution + 0.5;
  return l >= 1 && l < 2147483647.0 ? static_cast<int32_t>(l) : 0;
}

int Scalebar::Thickness() const {
  const RECT img = ImageRect();
  // At 100 percent on an image 1024 high this is 800 × 1024 / 102400 = 8.
  return MulDiv(logpen.lopnWidth.x * 8, std::abs(img.bottom - img.top), 102400);
}

int Scalebar::TextHeight() const {
  const RECT img = ImageRect();
  return MulDiv(fontSize * 16, std::abs(img.bottom - img.top), 102400);
}

// Grows with the screen's DPI, 3 at 96 and 6 at 192, yet counts as image pixels: the drawing code
// still applies the zoom to it.
int Scalebar::Padding() const { return MulDiv(3, ScreenDpiX(), 96); }

bool Scalebar::LabelText(WString& out) const {
  out.clear();
  // Pixel mode is answered first, so such a bar keeps its label without a manager, a resolution or
  // a physical unit.
  if (pixelLength >= 1) {
    out = Format(u"%u", static_cast<unsigned>(pixelLength)) + LengthUnits()[0].abbreviation;
    return true;
  }
  if (length <= 0 || !HasResolutionAndUnit(Manager())) return false;
  out = FormatScalebarValue(length) + CurrentUnit().abbreviation;
  return true;
}

WString FormatScalebarValue(double metres) {
  const double ratio = CurrentUnit().ratio;
  if (ratio <= DBL_EPSILON || metres <= DBL_EPSILON) return {};
  // With at least two decimals the printed number has a point, where the stripping of zeros stops:
  // 100.00 becomes 100, not 1. The upper bound keeps the count to the one character the format has
  // room for.
  const int decimals = std::clamp(Settings().decimals, 2, 6);
  WString format = u"%.0f";
  format[2] = static_cast<char16_t>(u'0' + decimals);
  auto text = [&](double v) {
    WString s = Format(format, v + DBL_EPSILON);
    while (!s.empty() && s.back() == u'0') s.pop_back();
    if (!s.empty() && s.back() == u'.') s.pop_back();
    return s;
  };
  double v = metres * ratio;
  // Small values are scaled up by tens until a digit other than zero stands before the point; k
  // counts the steps. 0.000123456 takes four steps to 1.23456, prints as 1.23 with two decimals,
  // and is put together as 0. + 000 + 123. The loop ends only because the check above leaves v
  // positive.
  int k = 0;
  while (v + DBL_EPSILON < 1) v *= 10, ++k;
  if (k == 0) return text(v);
  WString digits = text(v);
  if (const size_t dot = digits.find(u'.'); dot != WString::npos) digits.erase(dot, 1);
  return u"0." + WString(static_cast<size_t>(k - 1), u'0') + digits;
}

bool Scalebar::GetLength(double& v) const {
  const CMeasureManager* m = Manager();
  const int unit = Settings().currentUnit;
  if (pixelLength < 1 && unit > 0) {
    if (!m || m->resolution <= DBL_EPSILON || CurrentUnit().ratio <= 0) return false;
    v = length * CurrentUnit().ratio;
    return true;
  }
  // A pixel bar has no value in a physical unit. Past this line the answer is in pixels, also for
  // a physical bar while pixels are the current unit.
  if (pixelLength >= 1 && HasResolutionAndUnit(m)) return false;
  const int32_t l = PixelLength();
  if (l < 1) return false;
  v = l;
  return true;
}

// ---- drawing ---------------------------------------------------------------------------------------------

std::array<double, 6> Scalebar::Turn() const {
  return QuarterTurns(rotation, ScaleI(pt1.x), ScaleI(pt1.y));
}

RECT Scalebar::BackgroundRect(SIZE label, bool hasLabel, int halfPen) const {
  const int L = PixelLength(), t = Thickness(), p = Padding();
  const LONG x = pt1.x, y = pt1.y;
  // The right end is x - L / 2 + L, not x + L / 2, so an odd length loses no pixel: 101 about 500
  // runs from 450 to 551. halfPen is already in device pixels and is added after scaling.
  RECT r{ScaleI(x - L / 2 - t / 2 - p) - halfPen, ScaleI(y - t - p), ScaleI(x - L / 2 + L + t / 2 + p) + halfPen,
         ScaleI(y + t + p)};
  if (hasLabel) {
    const LONG X = ScaleI(x), bottom = ScaleI(y - t), gap = ScaleI(p);
    r = Union(r, RECT{X - label.cx / 2 - gap, bottom - label.cy, X - label.cx / 2 + label.cx + gap, bottom});
  }
  return r;
}

RECT Scalebar::DeviceBounds() const {
  const int halfPen = CreateScaledPen().width / 2;
  return BackgroundRect(SIZE{labelWidth, labelHeight}, HasLabelBox(), halfPen);
}

float Scalebar::GetScaledPenWidth() const {
  const int t = Thickness();
  if (t <= 0) return 1.0f;
  return std::max(1.0f, static_cast<float>(Zoom() * t));
}

GdiPen Scalebar::CreateScaledPen() const {
  // Works on a copy, because logpen has to keep the percentage for the next zoom, the record and
  // the properties.
  LOGPEN lp = logpen;
  lp.lopnWidth.x = ScaleI(Thickness());
  return CreateShapePen(lp);
}

void Scalebar::DrawGdi(GdiDC& dc, bool) {
  const int L = PixelLength();
  // Cleared before the early return, so a bar that is no longer drawn leaves no stale label box
  // for the hit tests.
  labelWidth = labelHeight = 0;
  if (L < 1) return;
  const int t = Thickness();
  const GdiPen pen = CreateScaledPen();
  const int halfPen = pen.width / 2;
  const bool back = !(flags & kTransparent);
  WString text;
  bool hasLabel = LabelText(text);
  LOGFONTW lf = DefaultLabelFont();
  // The text height is taken as points: 16 at 96 DPI and zoom 1 gives -21. A negative lfHeight
  // asks GDI for the character height; 0 would select a default size, so such a label is dropped
  // below.
  lf.lfHeight = -MulDiv(TextHeight(), ScreenDpiY() * ZoomNum(), ZoomDen() * 72);
  lf.lfWeight = FontWeight();
  SIZE s{0, 0};
  if (hasLabel && lf.lfHeight < 0) s = MeasureGdiText(text, lf);
  hasLabel = hasLabel && s.cx > 0;
  if (hasLabel) labelWidth = s.cx, labelHeight = s.cy;

  // Quarter turns turn the whole drawing about the anchor.
  if (rotation & 3) dc.SetWorldTransform(Turn());
  const LONG X = ScaleI(pt1.x), Y = ScaleI(pt1.y);
  const LONG left = ScaleI(pt1.x - L / 2), right = ScaleI(pt1.x - L / 2 + L);
  auto bar = [&] {
    const GdiPen old = dc.SelectPen(pen);
    dc.MoveTo(left, Y);
    dc.LineTo(right, Y);
    if (!(flags & kNoTicks)) {
      // Moves the ticks out by half a pen so their inner edges meet the bar's ends: with a pen of
      // 8, from 450 to 446. On a background without a label they stay on the ends, and
      // BackgroundRect() gets a halfPen of 0 to match.
      const int out = !back || hasLabel ? halfPen : 0;
      dc.MoveTo(left - out, ScaleI(pt1.y - t));
      dc.LineTo(left - out, ScaleI(pt1.y + t));
      dc.MoveTo(right + out, ScaleI(pt1.y - t));
      dc.LineTo(right + out, ScaleI(pt1.y + t));
    }
    dc.SelectPen(old);
  };
  auto label = [&] {
    if (!hasLabel) return;
    const LONG bottom = ScaleI(pt1.y - t);
    RECT rc{X - s.cx / 2, bottom - s.cy, X - s.cx / 2 + s.cx, bottom};
    const auto oldFont = dc.SelectFont(GdiFont{lf});
    const COLORREF oldColor = dc.SetTextColor(textColor);
    dc.DrawText(text, rc, DT_CENTER | DT_BOTTOM | DT_NOPREFIX);
    dc.SetTextColor(oldColor);
    dc.SelectFont(oldFont);
  };
  // The order decides what covers what: the fill has to come first and the bar goes over the
  // label, whereas without a fill the label goes over the bar.
  if (back) {
    const RECT r = BackgroundRect(s, hasLabel, hasLabel ? halfPen : 0);
    const GdiPen oldPen = dc.SelectPen(GdiPen{true});
    const GdiBrush oldBrush = dc.SelectBrush(GdiBrush{false, backColor});
    dc.Rectangle(r.left, r.top, r.right, r.bottom);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
    label();
    bar();
  } else {
    bar();
    label();
  }
  if (rotation & 3) dc.SetWorldTransform({1, 0, 0, 1, 0, 0});
}

void Scalebar::DrawD2D(D2DTarget& rt, bool) {
  const int L = PixelLength();
  labelWidth = labelHeight = 0;
  if (L < 1) return;
  const double z = Zoom(), t = Thickness(), p = Padding();
  const double x = pt1.x * z, y = pt1.y * z;
  const bool back = !(flags & kTransparent);
  WString text;
  bool hasLabel = LabelText(text);
  LabelFormat f = DefaultLabelFormat();
  f.size = z * TextHeight() * ScreenDpiY() / 72.0;
  f.weight = FontWeight();
  SIZE s{0, 0};
  if (hasLabel && f.size > 0) s = MeasureLabelText(text, f);
  hasLabel = hasLabel && s.cx > 0;
  if (hasLabel) labelWidth = s.cx, labelHeight = s.cy;

  const std::array<double, 6> saved = rt.GetTransform();
  // The turn applies first, then the transform the target already had, which is put back at the
  // end.
  if (rotation & 3) rt.SetTransform(Then(QuarterTurns(rotation, x, y), saved));
  // Ends stay fractional here: a length of 101 about 500 runs from 449.5 to 550.5, while DrawGdi()
  // halves in whole pixels.
  const double left = (pt1.x - L / 2.0) * z, right = left + L * z, top = (pt1.y - t) * z;
  const DPOINT la{x - s.cx / 2.0, top - s.cy}, lb{x + s.cx / 2.0, top};
  auto bar = [&] {
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    const double w = static_cast<double>(GetScaledPenWidth());
    rt.DrawLine({left, y}, {right, y}, w, StrokeOf(logpen));
    if (!(flags & kNoTicks)) {
      rt.DrawLine({left, top}, {left, (pt1.y + t) * z}, w, StrokeOf(logpen));
      rt.DrawLine({right, top}, {right, (pt1.y + t) * z}, w, StrokeOf(logpen));
    }
  };
  auto label = [&] {
    if (!hasLabel) return;
    rt.SetColor(D2DFromColorRef(textColor));
    rt.DrawText(text, f, la, lb, 1, 2);
  };
  if (back) {
    DPOINT a{left - (t / 2 + p) * z, (pt1.y - t - p) * z}, b{right + (t / 2 + p) * z, (pt1.y + t + p) * z};
    if (hasLabel) {
      // The label can extend the fill upwards and sideways only; its lower edge is the top of the
      // ticks, already inside, so b.y stays.
      a = {std::min(a.x, la.x - p * z), std::min(a.y, la.y)};
      b = {std::max(b.x, lb.x + p * z), b.y};
    }
    rt.SetColor(D2DFromColorRef(backColor));
    rt.FillRectangle(a, b);
    label();
    bar();
  } else {
    bar();
    label();
  }
  rt.SetTransform(saved);
}

// ---- hit tests -------------------------------------------------------------------------------------------

Scalebar::Box Scalebar::BarBox(double widen) const {
  const int L = PixelLength(), b = Thickness() / 2;
  const double x = pt1.x, y = pt1.y;
  // The box includes half the thickness before widen: a length of 100 and a thickness of 8 about
  // (500, 500) give 446..554 by 496..504. Odd turns swap the axes.
  if (rotation % 2 == 0) return {x - L / 2 - b - widen, y - b - widen, x + b + L - L / 2 + widen, y + b + widen};
  return {x - b - widen, y - L / 2 - b - widen, x + b + widen, y + b + L - L / 2 + widen};
}

Scalebar::Box Scalebar::LabelBox() const {
  // The label was measured in device pixels, so it is divided by the zoom. Clockwise turns carry
  // it from above the bar to its right, below it and to its left.
  const double z = Zoom(), w = labelWidth / z, g = labelHeight / z, t = Thickness();
  const double x = pt1.x, y = pt1.y;
  switch (rotation & 3) {
    case 1: return {x + t, y - w / 2, x + t + g, y + w / 2};
    case 2: return {x - w / 2, y + t, x + w / 2, y + t + g};
    case 3: return {x - t - g, y - w / 2, x - t, y + w / 2};
    default: return {x - w / 2, y - t - g, x + w / 2, y - t};
  }
}

bool Scalebar::InTolerant(Box b, POINT p) const {
  const double tol = ToleranceImage();
  auto widen = [tol](double& lo, double& hi) {
    if (hi - lo >= tol) return;
    const double c = (lo + hi) / 2;
    lo = c - tol / 2, hi = c + tol / 2;
  };
  // Each axis is stretched about its centre to at least the tolerance, so a thin bar can still be
  // picked: with a tolerance of 6, 499..501 becomes 497..503.
  widen(b.l, b.r);
  widen(b.t, b.b);
  return p.x >= b.l && p.x <= b.r && p.y >= b.t && p.y <= b.b;
}

bool Scalebar::HitTest(POINT p) const {
  if (PixelLength() < 1) return false;
  const double t = Thickness(), pad = Padding();
  const bool transparent = flags & kTransparent;
  // Adding t / 2 to the half thickness in BarBox() reaches as far as the ticks, even when they are
  // switched off. Padding counts only when a background is painted.
  if (InTolerant(BarBox(t / 2 + (transparent ? 0 : pad)), p)) return true;
  if (!HasLabelBox()) return false;
  Box l = LabelBox();
  if (!transparent) {
    if (rotation % 2 == 0) l.l -= pad, l.r += pad;
    else l.t -= pad, l.b += pad;
  }
  return InTolerant(l, p);
}

bool Scalebar::IsInsideRect(const RECT& rc) const {
  if (PixelLength() < 1) return false;
  const RECT r = NormalizeRect(rc);
  const double pad = flags & kTransparent ? 0 : Padding();
  auto inside = [&](Box b) { return b.l >= r.left && b.r <= r.right && b.t >= r.top && b.b <= r.bottom; };
  // No tolerance here, unlike HitTest(): bar and label must both lie wholly inside, touching edges
  // included.
  if (!inside(BarBox(Thickness() / 2.0 + pad))) return false;
  if (!HasLabelBox()) return true;
  Box l = LabelBox();
  if (rotation % 2 == 0) l.l -= pad, l.r += pad;
  else l.t -= pad, l.b += pad;
  return inside(l);
}

// ---- records ---------------------------------------------------------------------------------------------

bool Scalebar::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  // Order and widths must match ReadRecord(). The Shape part takes 206 bytes and the fields here 4
  // + 4 + 4 + 8 + 4 + 4 + 4 = 32, together the 238 of GetRecordSize().
  Shape::WriteRecord(w, dx, dy);
  w.i32(fontSize);
  w.u32(textColor);
  w.u32(backColor);
  w.f64(length);
  w.i32(pixelLength);
  w.u32(flags);
  w.i32(rotation);
  return true;
}

bool Scalebar::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  fontSize = r.i32();
  textColor = r.u32();
  backColor = r.u32();
  length = r.f64();
  pixelLength = r.i32();
  flags = r.u32();
  // Older records carry no rotation, so the value set by the constructor stays.
  if (version >= 7) rotation = r.i32();
  if (!r.ok()) return false;
  rotation &= 3;
  // Records before version 8 hold absolute sizes. They are converted with the height of the
  // current image, so the image has to be known before its records are read; without a height both
  // sizes become 100.
  if (version < 8) {
    const RECT img = ImageRect();
    const LONG h = std::abs(img.bottom - img.top);
    fontSize = PercentOfHeight(fontSize, 16, h);
    logpen.lopnWidth.x = PercentOfHeight(logpen.lopnWidth.x, 8, h);
  }
  labelWidth = labelHeight = 0;
  return true;
}

// ---- properties ------------------------------------------------------------------------------------------

void Scalebar::FillProperties(ShapeProperties& p, bool) {
  // The numbers are the kinds ApplyProperty() switches on, so both places have to change together.
  if (p.flags & kCollectItems) {
    p.AddRangeProperty(27, Tr("ids_linewidth") + u"(%)", logpen.lopnWidth.x, 25, 400);
    p.AddColorProperty(2, Tr("ids_linecolor"), logpen.lopnColor,
                       static_cast<COLORREF>(DefaultValue("SCALEBAR_logpen.lopnColor")));
    p.AddRangeProperty(18, Tr("ids_fontsize") + u"(%)", fontSize, 25, 400);
    p.AddRangeProperty(22, Tr("ids_fontweight"), WeightIndex(), 0, 2);
    p.AddColorProperty(9, Tr("ids_textcolor"), textColor, static_cast<COLORREF>(DefaultValue("SCALEBAR_color")));
    p.AddProperty(21, Tr("ids_ltrans"), flags & kTransparent ? 1 : 0);
    p.AddColorProperty(20, Tr("ids_lbkclr"), backColor, static_cast<COLORREF>(DefaultValue("SCALEBAR_bkcolor")));
    p.AddRangeProperty(26, Tr("ids_rotate"), rotation, 0, 3);
    p.AddProperty(32, Tr("ids_hsty"), flags & kNoTicks ? 0 : 1);
    WString label;
    LabelText(label);
    p.AddTextProperty(19, Tr("ids_sheet5"), label);
  }
  if (p.flags & kCollectPoints) p.AddPoint(Tr("ids_sheet7"), pt1);
}

bool Scalebar::SetPointFromGrid(int, const NamedPoint& p) { return SetBothPointsFromGrid(p.point); }

void Scalebar::Changed() { PropertyChanged(); }

bool Scalebar::ApplyProperty(const PropertyItem& item) {
  auto store = [&](auto& field) {
    using T = std::remove_reference_t<decltype(field)>;
    // Narrowed before comparing, so an unchanged value is recognised in the field's own type and
    // sends no notification.
    const T v = static_cast<T>(item.value);
    if (field == v) return false;
    field = v;
    return true;
  };
  auto bit = [&](uint32_t mask, bool on) {
    const uint32_t f = on ? flags | mask : flags & ~mask;
    if (f == flags) return false;
    flags = f;
    return true;
  };
  bool changed = false;
  switch (item.kind) {
    case 9: changed = store(textColor); break;
    case 18: changed = store(fontSize); break;
    case 20: changed = store(backColor); break;
    case 26: changed = store(rotation); rotation &= 3; break;
    case 27: changed = store(logpen.lopnWidth.x); break;
    case 21: changed = bit(kTransparent, item.value != 0); break;
    case 22: {
      const uint32_t weight = item.value == 1 ? kBold : item.value == 2 ? kHeavy : kNormal;
      // The weights exclude each other, so the old bit is cleared first; a kHeavy left behind
      // would win over kBold in FontWeight().
      const uint32_t f = (flags & ~(kNormal | kBold | kHeavy)) | weight;
      changed = f != flags;
      flags = f;
      break;
    }
    case 32: changed = bit(kNoTicks, item.value == 0); break;
    default: return ApplyPenProperty(item);
  }
  if (changed) Changed();
  return true;
}

// ---- length dialogs and the add command ------------------------------------------------------------------

void SetScalebarDialogs(ScalebarDialogs d) { Dialogs() = std::move(d); }

bool ParseScalebarLength(WStringView text, int unit, double& metres) {
  const auto& units = LengthUnits();
  if (unit < 1 || unit >= static_cast<int>(units.size()) || units[static_cast<size_t>(unit)].ratio <= 0)
    return false;
  const std::string s = WToUtf8(text);
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // Stopping short of the end rejects 5mm; the finite check rejects inf and nan, which strtod
  // reads as numbers.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
  const double m = v / units[static_cast<size_t>(unit)].ratio;
  if (!(m > DBL_EPSILON)) return false;
  metres = m;
  return true;
}

bool ParseScalebarPixels(WStringView text, int32_t& pixels) {
  const WString t = Trim(text);
  // Nine digits reach at most 999,999,999, so v cannot overflow before the range check.
  if (t.empty() || t.size() > 9) return false;
  int32_t v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (v < 10 || v > 10000) return false;
  pixels = v;
  return true;
}

bool Scalebar::EditWithDialog() {
  bool changed = false;
  if (pixelLength < 1) {
    double m = length;
    // The dialog works on a copy, so cancelling leaves the bar as it was.
    if (Dialogs().length && Dialogs().length(m) && m != length) length = m, changed = true;
  } else {
    int32_t px = pixelLength;
    if (Dialogs().pixels && Dialogs().pixels(px) && px != pixelLength) pixelLength = px, changed = true;
  }
  if (changed) Changed();
  return changed;
}

Scalebar* AddScalebar(CMeasureManager& manager, POINT at) {
  Scalebar* bar = nullptr;
  if (!HasResolutionAndUnit(&manager)) {
    int32_t px = 100;
    if (!Dialogs().pixels || !Dialogs().pixels(px) || px <= 0) return nullptr;
    bar = new Scalebar(at, 0, px);
  } else {
    double m = 0;
    if (!Dialogs().length || !Dialogs().length(m) || !(m > DBL_EPSILON)) return nullptr;
    bar = new Scalebar(at, m, -1);
  }
  // No layer owns the bar yet, so it has to be deleted here when there is none to take it.
  if (!manager.currentLayer) {
    delete bar;
    return nullptr;
  }
  manager.AddShapeToCurrentLayer(bar);
  FinishShape(bar, true);
  return bar;
}
