/*
 * Implements a family of shapes held in one class and told apart by variant: 0 is a rectangle, 2
 * an ellipse, 3 to 5 lines, 6 an arrow and 7 to 9 dimension lines. Coordinates are kept in image
 * pixels; measured values divide them by the pixels per unit, and drawing multiplies them by the
 * zoom. A dimension line starts with two points and needs a third, which places it beside the
 * measured distance, before it has ends, a centre or a hit area. Its segments come from one
 * routine that hit testing and both drawing back ends share. The stored points are not sorted, so
 * code that needs a box normalizes it first.
 */
#include "measure/rect.h"

#include <algorithm>
#include <cmath>

#include "measure/lineends.h"
#include "measure/manager.h"
#include "measure/regions.h"

namespace {
// The number stored under the key is used as a bit mask; GetValueText tests its bits to choose the
// values a label shows.
uint64_t Mix(const char* key) { return static_cast<uint64_t>(DefaultValue(key)); }
// The points may lie in any order, so the extent is absolute: x 10 and x 4 give 6.
LONG Adx(const Rect& r) { return std::abs(r.pt2.x - r.pt1.x); }
LONG Ady(const Rect& r) { return std::abs(r.pt2.y - r.pt1.y); }
}  // namespace

// Loads no defaults. Clone starts from this constructor and then copies the fields itself.
Rect::Rect() : Shape(3) {}

// Both points start at the same place, so the shape has no extent until TrackPoint moves pt2. The
// variants all pass 3 to the base class; only variant tells them apart.
Rect::Rect(uint32_t v, POINT at) : Shape(3, at, at), variant(v) {
  switch (v) {
    case 0:
      labelMix = Mix("RECTANGLE_labelMix");
      logpen = DefaultPen("RECTANGLE");
      logbrush = DefaultBrush("RECTANGLE", bBrush);
      break;
    case 2:
      labelMix = Mix("ELLIPSE_labelMix");
      logpen = DefaultPen("ELLIPSE");
      logbrush = DefaultBrush("ELLIPSE", bBrush);
      break;
    // The three line variants share their defaults. What separates them is the locked direction: 4
    // stays vertical and 5 horizontal, which TrackPoint and MoveHandle enforce.
    case 3: case 4: case 5:
      labelMix = Mix("LINE_labelMix");
      labelpos = static_cast<uint8_t>(DefaultValue("LINE_labelpos"));
      logpen = DefaultPen("LINE");
      arrow1 = static_cast<int32_t>(DefaultValue("LINE_arrow1"));
      arrow2 = static_cast<int32_t>(DefaultValue("LINE_arrow2"));
      // Bit 0 turns on the midpoint mark, bit 1 the auxiliary lines.
      lineFlags = (DefaultValue("LINE_midpoint") ? 1u : 0u) | (DefaultValue("LINE_auxiliary") ? 2u : 0u);
      break;
    case 6:
      labelMix = 11;  // bits 0, 1 and 3; the arrow shows no label
      logpen.lopnStyle = PS_SOLID;
      logpen.lopnWidth.x = static_cast<LONG>(DefaultValue("ARROW_logpen.lopnWidth.x"));
      logpen.lopnColor = static_cast<COLORREF>(DefaultValue("ARROW_logpen.lopnColor"));
      // Only the head at pt2 has a style. Drawing adds 1 to this value, so 0 is already a visible
      // head.
      arrow2 = static_cast<int32_t>(DefaultValue("ARROW_arrow"));
      break;
    case 7: case 8: case 9:
      labelMix = Mix("LINE3P_labelMix");
      logpen = DefaultPen("LINE3P");
      arrow1 = arrow2 = static_cast<int32_t>(DefaultValue("LINE3P_arrow"));
      // The third point is still to come; AddPoint supplies it and raises the count to 3.
      pointCount = 2;
      break;
    default: break;
  }
}

// Lines and dimension lines share kind 2. Variant 1 and anything above 9 have no kind and give -1.
int Rect::GetObjectKind() const {
  switch (variant) {
    case 0: return 3;
    case 2: return 5;
    case 3: case 4: case 5: case 7: case 8: case 9: return 2;
    case 6: return 18;
    default: return -1;
  }
}

int Rect::GetMeaType() const {
  // Indexed by variant, so the order is fixed: variant 4 gives 19 and variant 6 gives 26. A
  // variant beyond the table, which a record can contain, falls back to 5.
  static const int types[10] = {6, 5, 7, 5, 19, 20, 26, 27, 28, 29};
  return variant < 10 ? types[variant] : 5;
}

void Rect::GetGeometry(ShapeGeometry& g) const {
  Shape::GetGeometry(g);
  // Variants without a kind keep just what the base class filled in.
  if (variant == 1 || variant > 9) return;
  g.kind = GetObjectKind() == 18 ? 18 : GetObjectKind();
  g.PutInt(pt1.x);
  g.PutInt(pt1.y);
  g.PutInt(pt2.x);
  g.PutInt(pt2.y);
}

int Rect::GetHandleCount() const {
  if (variant == 0 || variant == 1 || variant == 2) return 8;
  // The handles follow the points that exist: two while the line is being created, three
  // afterwards.
  if (IsDimension()) return pointCount;
  return 2;
}

// Handles count from 1. For two-ended shapes an unknown number leaves out unchanged.
void Rect::GetHandlePos(DPOINT& out, int h) const {
  if (variant == 0 || variant == 1 || variant == 2) return Shape::GetHandlePos(out, h);
  if (IsDimension() && h == 3) {
    out = ToD(thirdPoint);
    return;
  }
  if (h == 2) out = ToD(pt2);
  if (h == 1) out = ToD(pt1);
}

int Rect::GetHandleCursor(int h) const {
  if (IsLine() || IsDimension()) return CursorSizeAll;
  return Shape::GetHandleCursor(h);
}

// ---- hit tests ----------------------------------------------------------------------------------------------

std::vector<std::pair<DPOINT, DPOINT>> Rect::DimensionSegments() const {
  // The order of the result matters: first the two extension lines from pt1 and pt2, last the
  // dimension line itself. The drawing code takes the last segment as the one that gets the ends.
  std::vector<std::pair<DPOINT, DPOINT>> s;
  const double e = DimensionOvershoot();
  const DPOINT p1 = ToD(pt1), p2 = ToD(pt2), p3 = ToD(thirdPoint);
  // A vertical distance gets horizontal extension lines that run past the third point by e. With
  // pt1 (10,20), pt2 (10,60), a third point at x 30 and e = 2, they end at x 32, and the dimension
  // line runs from (30,20) to (30,60).
  if (pt1.x == pt2.x) {
    s.push_back({p1, {p1.x < p3.x ? p3.x + e : p3.x - e, p1.y}});
    s.push_back({p2, {p2.x < p3.x ? p3.x + e : p3.x - e, p2.y}});
    s.push_back({{p3.x, p1.y}, {p3.x, p2.y}});
    return s;
  }
  if (pt1.y == pt2.y) {
    s.push_back({p1, {p1.x, p1.y < p3.y ? p3.y + e : p3.y - e}});
    s.push_back({p2, {p2.x, p2.y < p3.y ? p3.y + e : p3.y - e}});
    s.push_back({{p1.x, p3.y}, {p2.x, p3.y}});
    return s;
  }
  DPOINT d1, d2;
  DimensionEnds(d1, d2);
  const double d = Dist(d1, p1);
  // With no gap between the dimension line and pt1 there is no direction to extend in, and the
  // divisions below would be by zero. The result is then a single segment, which callers must
  // expect.
  if (d < kFltEpsilon) {
    s.push_back({p1, p2});
    return s;
  }
  // Goes on past d1 by e along the direction from p1. With p1 (0,0), d1 (3,4) and e = 5, d is 5
  // and the end is (6,8). The second line uses the same d, which presumes that d2 is as far from
  // p2.
  s.push_back({p1, {d1.x + (d1.x - p1.x) * e / d, d1.y + (d1.y - p1.y) * e / d}});
  s.push_back({p2, {d2.x + (d2.x - p2.x) * e / d, d2.y + (d2.y - p2.y) * e / d}});
  s.push_back({d1, d2});
  return s;
}

bool Rect::HitTest(POINT p) const {
  const double w = logpen.lopnWidth.x, t = ToleranceImage();
  switch (variant) {
    case 0: {
      RECT b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
      // A filled rectangle is hit anywhere inside; the border adds half the pen width but no
      // tolerance.
      if (bBrush) {
        const LONG g = logpen.lopnWidth.x / 2;
        return p.x >= b.left - g && p.x <= b.right + g && p.y >= b.top - g && p.y <= b.bottom + g;
      }
      // An unfilled one is hit only in a band around its border. With the left edge at 10, a pen
      // of 2 and a tolerance of 3, h is 3 and x from 7 to 13 counts.
      const double h = std::max(w * 0.5, t);
      const bool outer = p.x >= b.left - h && p.x <= b.right + h && p.y >= b.top - h && p.y <= b.bottom + h;
      const bool inner = p.x > b.left + h && p.x < b.right - h && p.y > b.top + h && p.y < b.bottom - h;
      return outer && !inner;
    }
    case 2: {
      RECT b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
      if (bBrush) {
        const LONG g = logpen.lopnWidth.x / 2;
        // The box grows before centre and half axes are taken from it, so the outer half of the
        // pen counts as part of the filled ellipse. Integer halving makes it 2 for a pen of 5.
        InflateRect(b, g, g);
      }
      const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
      const double a = b.Width() / 2.0, bb = b.Height() / 2.0;
      const double px = p.x - cx, py = p.y - cy;
      auto inside = [&](double ea, double eb) {
        // Keeps a flat ellipse from dividing by zero; a filled one without width or height is
        // therefore never hit.
        if (ea <= 0 || eb <= 0) return false;
        return px * px / (ea * ea) + py * py / (eb * eb) <= 1;
      };
      if (bBrush) return inside(a, bb);
      if (b.IsRectEmpty()) return false;
      const double f = std::max(t, static_cast<double>(logpen.lopnWidth.x / 2));
      if (!inside(a + f, bb + f)) return false;
      // When the band is wider than a half axis, no hole remains, and everything within the outer
      // ellipse is a hit.
      if (a - f < 0 || bb - f < 0) return true;
      const double ia = a - f, ib = bb - f;
      const bool strictlyInside = ia > 0 && ib > 0 && px * px / (ia * ia) + py * py / (ib * ib) < 1;
      return !strictlyInside;
    }
    case 3: case 4: case 5: case 6: return HitSegment(pt1, pt2, p);
    case 7: case 8: case 9:
      // Until the third point is set, a dimension line cannot be hit.
      if (pointCount < 3) return false;
      for (const auto& s : DimensionSegments())
        if (HitSegmentF(*this, s.first, s.second, p)) return true;
      return false;
    default: return false;
  }
}

bool Rect::IsInsideRect(const RECT& rc) const {
  const RECT r = NormalizeRect(rc);
  // The base class does not look at the third point, so it is checked here first; points on the
  // edge count as inside.
  if (IsDimension() && pointCount == 3 &&
      !(thirdPoint.x >= r.left && thirdPoint.x <= r.right && thirdPoint.y >= r.top && thirdPoint.y <= r.bottom))
    return false;
  return Shape::IsInsideRect(rc);
}

// ---- editing ----------------------------------------------------------------------------------------------

bool Rect::ClampOffset(POINT& offset) const {
  if (IsDimension() && pointCount == 3) {
    const RECT img = ImageRect();
    const bool outside = thirdPoint.x < img.left || thirdPoint.x > img.right || thirdPoint.y < img.top ||
                         thirdPoint.y > img.bottom;
    // A third point already outside is not clamped, as that would force a jump: with an image from
    // 0 to 100 and the point at 120, the allowed range would be -120 to -20, and a move by 5 would
    // turn into -20. The offset stays as it is, and the base check is skipped.
    if (outside) return true;
    // Limits the offset so that the third point stays in the image: at x 90 with a right edge of
    // 100, 25 becomes 10. The base class then receives the shortened offset.
    offset.x = std::clamp(offset.x, img.left - thirdPoint.x, img.right - thirdPoint.x);
    offset.y = std::clamp(offset.y, img.top - thirdPoint.y, img.bottom - thirdPoint.y);
    // False tells MoveBy that nothing is left to move.
    if (offset.x == 0 && offset.y == 0) return false;
  }
  return Shape::ClampOffset(offset);
}

void Rect::TrackPoint(POINT p, UINT flags) {
  // Once the third point exists, tracking moves that point and leaves the measured distance alone.
  if (IsDimension() && pointCount == 3) {
    // An unchanged point needs no redraw unless kEditStep is set, which goes through to the
    // notification regardless.
    if (thirdPoint == p && !(flags & kEditStep)) return;
    thirdPoint = p;
  } else {
    if (pt2 == p && !(flags & kEditStep)) return;
    pt2 = p;
    // Locks the line to horizontal or vertical through pt1: from (10,10), a pointer at (40,25)
    // gives (40,10) here. This test comes first, so Ctrl wins when Shift is held as well.
    if (variant == 5 || variant == 9 || (flags & MK_CONTROL))
      pt2.y = pt1.y;
    else if (variant == 4 || variant == 8 || (flags & MK_SHIFT))
      pt2.x = pt1.x;
  }
  RedrawAndNotify(flags);
}

bool Rect::AddPoint(POINT p, UINT) {
  // False means that the point was not taken, either because the variant has no third point or
  // because it is already set.
  if (!IsDimension() || pointCount != 2) return false;
  thirdPoint = p;
  pointCount = 3;
  return true;
}

void Rect::MoveHandle(int h, POINT p, UINT flags) {
  // Kept to find out at the end whether anything really changed.
  const POINT o1 = pt1, o2 = pt2, o3 = thirdPoint;
  if ((variant == 4 || variant == 5) && (h == 1 || h == 2)) {
    // References, so the assignments below write straight into pt1 and pt2.
    POINT& moved = h == 1 ? pt1 : pt2;
    POINT& other = h == 1 ? pt2 : pt1;
    moved = p;
    if (flags & MK_CONTROL) {
      // With Ctrl the whole line follows: a horizontal line from (10,10) to (50,10) whose second
      // handle goes to (70,30) becomes (10,30) to (70,30).
      if (variant == 5) other.y = p.y; else other.x = p.x;
    } else {
      // Without Ctrl the locked coordinate stays: the same move gives (10,10) to (70,10).
      if (variant == 5) moved.y = other.y; else moved.x = other.x;
    }
  } else if ((variant == 4 || variant == 5)) {
    return;
  } else if (IsDimension() && h == 3) {
    if (thirdPoint == p) return;
    thirdPoint = p;
  } else if ((IsLine() || variant == 6 || IsDimension()) && h == 2) {
    // The base class numbers handles around a box, where pt2 is 5 and not 2. Without the
    // translation another handle would move.
    Shape::MoveHandle(5, p, flags);
    return;
  } else {
    Shape::MoveHandle(h, p, flags);
    return;
  }
  if (pt1 == o1 && pt2 == o2 && thirdPoint == o3) return;
  RedrawAndNotify(flags);
}

void Rect::MoveBy(POINT offset, UINT flags) {
  if (offset.x == 0 && offset.y == 0) return;
  // ClampOffset may shorten the offset, so it must run before the points move; all of them then
  // shift by the same amount and the shape keeps its form.
  if (!ClampOffset(offset)) return;
  pt1.x += offset.x, pt1.y += offset.y, pt2.x += offset.x, pt2.y += offset.y;
  if (pointCount == 3) thirdPoint.x += offset.x, thirdPoint.y += offset.y;
  RedrawAndNotify(flags);
}

// The base fields come from CopyFrom, the fields of this class are copied one by one. A new field
// has to be added here too, or copies lose it. Without a layer the result belongs to no list and
// the caller has to look after it.
Shape* Rect::Clone(CLayer* layer) const {
  auto* c = new Rect();
  c->CopyFrom(*this);
  c->variant = variant;
  c->arrow1 = arrow1;
  c->arrow2 = arrow2;
  c->thirdPoint = thirdPoint;
  c->pointCount = pointCount;
  c->lineFlags = lineFlags;
  if (layer) layer->AddShape(c);
  return c;
}

void Rect::Offset(LONG dx, LONG dy) {
  Shape::Offset(dx, dy);
  // Subtracts, unlike MoveBy: 30 with dx 10 becomes 20.
  thirdPoint.x -= dx, thirdPoint.y -= dy;
}

// ---- record -----------------------------------------------------------------------------------------------

bool Rect::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  // The base class writes the header; the rest must be in the order that ReadRecord expects. The
  // third point is present only for dimension lines, so variant has to come before it.
  Shape::WriteRecord(w, dx, dy);
  w.u32(variant);
  w.i32(arrow1);
  w.i32(arrow2);
  if (IsDimension()) w.point(thirdPoint, dx, dy);
  w.u32(lineFlags);
  return true;
}

bool Rect::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  // Read first, because it decides how the two styles are limited and whether a third point
  // follows.
  variant = r.u32();
  // Versions up to 3 hold 8 more bytes here, which are passed over to stay aligned.
  if (version <= 3) r.skip(8);
  const int32_t first = r.i32();
  const int32_t second = r.i32();
  arrow1 = arrow2 = 0;
  // The styles come from outside data and are forced into range: 9 becomes 5 and -1 becomes 0.
  // Dimension lines and arrows allow only 0 to 2, and an arrow's first style is dropped.
  if (IsLine()) arrow1 = std::clamp(first, 0, 5);
  if (IsDimension()) arrow1 = arrow2 = std::clamp(first, 0, 2);  // the stored second style is not read
  if (IsLine()) arrow2 = std::clamp(second, 0, 5);
  if (variant == 6) arrow2 = std::clamp(second, 0, 2);
  // Versions 4 to 14 carry 16 bytes that are not used. They lie before the third point, so
  // skipping them later would misread it.
  if (version >= 4 && version <= 14) r.skip(16);
  if (IsDimension()) {
    thirdPoint = r.point();
    // A stored dimension line counts as finished, so tracking and drawing treat it as having all
    // three points.
    pointCount = 3;
  }
  // Older records end before the flags, which then keep the value the object was constructed with.
  if (version >= 16) lineFlags = r.u32();
  // The single reads are not checked; a record that was too short shows up here.
  return r.ok();
}

// ---- values -----------------------------------------------------------------------------------------------

int Rect::GetUnitPoints(DPOINT* out) const {
  const double u = PixelsPerUnit();
  if (IsDimension()) {
    // Returns how many points were written. An unfinished dimension line has none, and out is left
    // untouched; otherwise out needs room for two.
    if (pointCount != 3) return 0;
    DPOINT d1, d2;
    DimensionEnds(d1, d2);
    out[0] = {d1.x / u, d1.y / u};
    out[1] = {d2.x / u, d2.y / u};
    return 2;
  }
  out[0] = {pt1.x / u, pt1.y / u};
  out[1] = {pt2.x / u, pt2.y / u};
  return 2;
}

bool Rect::GetArea(double& v) const {
  const double u = PixelsPerUnit();
  // The cast makes the product a double. In 32 bits, 70000 by 70000 would overflow.
  if (variant == 0) return v = static_cast<double>(Adx(*this)) * Ady(*this) / (u * u), true;
  if (variant == 2) return v = kPi / 4 * Adx(*this) * Ady(*this) / (u * u), true;
  return false;
}

bool Rect::GetLength(double& v) const {
  const double u = PixelsPerUnit();
  const double dx = Adx(*this), dy = Ady(*this);
  switch (variant) {
    case 0: v = 2 * (dx + dy) / u; return true;
    case 2:
      // A flat ellipse is a line traced there and back, so its perimeter is twice its extent. This
      // also keeps zero axes away from EllipsePerimeter.
      if (dx == 0) v = 2 * dy / u;
      else if (dy == 0) v = 2 * dx / u;
      else v = EllipsePerimeter(dx / (2 * u), dy / (2 * u));
      return true;
    // A dimension line measures the distance from pt1 to pt2; the third point has no influence.
    // Extents of 30 and 40 at 10 pixels per unit give 5.
    case 3: case 4: case 5: case 7: case 8: case 9: v = std::sqrt(dx * dx + dy * dy) / u; return true;
    default: return false;
  }
}

bool Rect::GetAngle(double& v) const {
  if (!IsLine() && !IsDimension()) return false;
  v = LineAngle(pt1, pt2);
  return true;
}

// The start point is the second point and the end point the first: kept as stored and exported, so that
// tables and scripts read what they always did.
bool Rect::GetEnd(bool start, DPOINT& p) const {
  const double u = PixelsPerUnit();
  if (variant == 0 || IsLine() || variant == 6) {
    const POINT q = start ? pt2 : pt1;
    return p = {q.x / u, q.y / u}, true;
  }
  if (IsDimension() && pointCount == 3) {
    DPOINT d1, d2;
    DimensionEnds(d1, d2);
    // For dimension lines the start is d1, the end on the side of pt1, which is the reverse of the
    // order used for lines above.
    const DPOINT q = start ? d1 : d2;
    return p = {q.x / u, q.y / u}, true;
  }
  return false;
}
bool Rect::GetStartPoint(DPOINT& p) const { return GetEnd(true, p); }
bool Rect::GetEndPoint(DPOINT& p) const { return GetEnd(false, p); }

bool Rect::GetCenter(DPOINT& p) const {
  const double u = PixelsPerUnit();
  if (IsDimension()) {
    if (pointCount != 3) return false;
    DPOINT d1, d2;
    DimensionEnds(d1, d2);
    // The centre of a dimension line is the middle of the displaced line, not of the measured
    // points.
    return p = {(d1.x + d2.x) / (2 * u), (d1.y + d2.y) / (2 * u)}, true;
  }
  // Summing as double keeps half pixels: 1 and 4 give 2.5.
  p = {(static_cast<double>(pt1.x) + pt2.x) / (2 * u), (static_cast<double>(pt1.y) + pt2.y) / (2 * u)};
  return true;
}

bool Rect::GetRadii(double& a, double& b) const {
  if (variant != 2) return false;
  const double u = PixelsPerUnit();
  // The horizontal half axis comes first, even when it is the shorter one.
  a = Adx(*this) / (2 * u);
  b = Ady(*this) / (2 * u);
  return true;
}

bool Rect::GetWidth(double& v) const { return variant == 0 ? (v = Adx(*this) / PixelsPerUnit(), true) : false; }
bool Rect::GetHeight(double& v) const { return variant == 0 ? (v = Ady(*this) / PixelsPerUnit(), true) : false; }

bool Rect::GetEccentricity(double& v) const {
  // An extent of zero would divide by zero here or in the inversion below.
  if (variant != 2 || Adx(*this) == 0 || Ady(*this) == 0) return false;
  double r = static_cast<double>(Adx(*this)) / Ady(*this);
  r *= r;
  // Makes the ratio short to long whichever way the ellipse lies. Extents of 3 by 5 and 5 by 3
  // both reach 0.36, and the result is 0.8.
  if (r > 1) r = 1 / r;
  v = std::sqrt(1 - r);
  return true;
}

bool Rect::GetAxisDifference(double& v) const {
  if (variant != 2) return false;
  v = std::fabs(Adx(*this) / 2.0 - Ady(*this) / 2.0) / PixelsPerUnit();
  return true;
}

// ---- label and properties -----------------------------------------------------------------------------------

int Rect::GetLabelAnchor(POINT& a) const {
  const RECT b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  const LONG g = LabelGap();
  POINT c{b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2};
  switch (variant) {
    case 0: case 1: a = AnchorFromImage(POINT{b.left, b.top}); return AnchorBottomLeft;
    case 2: a = AnchorFromImage(POINT{b.left, c.y}); return AnchorBottomLeft;
    case 3: case 4: case 6:
      // The label sits at pt1 itself, without the gap that is used beside the middle.
      if (labelpos == 1) return a = AnchorFromImage(pt1), AnchorBottomLeft;
      a = AnchorFromImage(c);
      a.x += g;
      return AnchorMiddleLeft;
    case 5:
      // On a horizontal line, text to the right of the middle would lie on the line, so it is
      // anchored by its bottom edge and stands above it.
      a = AnchorFromImage(labelpos == 1 ? pt1 : c);
      return AnchorBottomLeft;
    case 7: case 8: case 9:
      if (pointCount < 2) return AnchorNone;
      if (pointCount == 3) {
        DPOINT d1, d2;
        DimensionEnds(d1, d2);
        // With the third point set, the label moves from the middle of the measured points to the
        // middle of the dimension line.
        c = {RoundHalfUp((d1.x + d2.x) / 2), RoundHalfUp((d1.y + d2.y) / 2)};
      }
      a = AnchorFromImage(c);
      a.x += g;
      return AnchorMiddleLeft;
    default: return AnchorNone;
  }
}

bool Rect::GetValueText(WString& text) const {
  text.clear();
  const bool cal = HasPhysicalUnit(*this);
  WString v;
  // Each bit of labelMix switches one value on. The text follows the order of the tests below, not
  // of the bits: bits 3 and 9 together give the area first and then the perimeter.
  auto bit = [&](int b) { return (labelMix >> b) & 1; };
  if (variant == 0 || variant == 2) {
    if (bit(9) && FormatArea(v)) AppendAreaUnit(v, cal), AppendLabelValue(text, v, "ids_sheet4");
    if (bit(3) && FormatLength(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_perimeter");
    if (variant == 0 && bit(10)) {
      double x;
      if (GetWidth(x)) AppendLabelValue(text, FormatSingle(x), "ids_width");
      if (GetHeight(x)) AppendLabelValue(text, FormatSingle(x), "ids_height");
    }
    if (variant == 2 && bit(5) && FormatDiameter(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_labelaxis");
    if (variant == 2 && bit(12) && FormatEccentricity(v)) AppendLabelValue(text, v, "ids_ecce");
    if (bit(19) && FormatMeanIntensity(v, true)) AppendLabelValue(text, v, "ids_meanintensity");
    return !text.empty();
  }
  if (IsLine() || IsDimension()) {
    // Lines and dimension lines do not look at labelMix here; their value is simply the length
    // with its unit.
    if (!FormatLength(v)) return false;
    AppendLengthUnit(v, cal);
    text = v;
    return true;
  }
  return false;
}

void Rect::FillProperties(ShapeProperties& p, bool useCache) {
  // The three flags are independent and may be combined. The number given with each item comes
  // back as item.kind in ApplyProperty, so the two must be changed together.
  if (p.flags & kCollectItems) {
    AddNameProperty(p);
    if (variant != 6) AddLabelTypeProperty(p);
    auto def = [](const char* k) { return static_cast<COLORREF>(DefaultValue(k)); };
    if (variant == 0 || variant == 2) {
      const char* pre = variant == 0 ? "RECTANGLE" : "ELLIPSE";
      AddPenProperties(p, def((std::string(pre) + "_logpen.lopnColor").c_str()));
      AddFillProperties(p, def((std::string(pre) + "_logbrush.lbColor").c_str()));
    } else if (IsLine()) {
      p.AddProperty(28, Tr("ids_labelpos"), labelpos);
      AddPenProperties(p, def("LINE_logpen.lopnColor"));
      p.AddRangeProperty(6, Tr("ids_startarrow"), arrow1, 0, 5);
      p.AddRangeProperty(7, Tr("ids_endarrow"), arrow2, 0, 5);
      p.AddProperty(33, Tr("ids_midpoint"), lineFlags & 1);
      p.AddProperty(12, Tr("ids_auxiliary"), (lineFlags >> 1) & 1);
    } else if (variant == 6) {
      p.AddRangeProperty(1, Tr("ids_linewidth"), logpen.lopnWidth.x, 0, 8);
      p.AddColorProperty(2, Tr("ids_linecolor"), logpen.lopnColor, def("ARROW_logpen.lopnColor"));
      p.AddRangeProperty(24, Tr("ids_arrowhead"), arrow2, 0, 1);
    } else if (IsDimension()) {
      AddPenProperties(p, def("LINE3P_logpen.lopnColor"));
      p.AddRangeProperty(25, Tr("ids_endstyle"), arrow1, 0, 2);
    }
  }
  if (p.flags & kCollectValues) {
    if (variant == 0) {
      AddWidthRow(p);
      AddHeightRow(p);
      AddLengthRow(p, "ids_perimeter");
      AddAreaRow(p);
    } else if (variant == 2) {
      AddCenterRow(p, "ids_sheet2");
      WString t;
      p.AddValue(Tr("ids_axes"), FormatDiameter(t) ? t : Tr("ids_na"), 11);
      AddLengthRow(p, "ids_perimeter");
      AddAreaRow(p);
      AddEccentricityRow(p);
    } else if (IsLine() || IsDimension()) {
      AddIntPointRow(p, Tr("ids_sheet7"), pt1);
      AddIntPointRow(p, Tr("ids_sheet8"), pt2);
      AddLengthRow(p, "ids_sheet5");
      AddSlopeRow(p, pt1.x - pt2.x, pt1.y - pt2.y);
      AddAngleRows(p);
    }
    // The base rows are added only along with the values, and the pixel statistics follow them.
    Shape::FillProperties(p, useCache);
    if (variant == 0 || variant == 2) AddPixelStatsRows(p);
  }
  if (p.flags & kCollectPoints) {
    if (IsDimension()) {
      // The order of the points matters: SetPointFromGrid takes 0 for pt1, 1 for pt2 and 2 for the
      // third point.
      p.AddPoint(Format(Tr("ids_pointname"), 1), pt1);
      p.AddPoint(Format(Tr("ids_pointname"), 2), pt2);
      if (pointCount == 3) p.AddPoint(Format(Tr("ids_pointname"), 3), thirdPoint);
    } else {
      p.AddPoint(Tr("ids_sheet7"), pt1);
      p.AddPoint(Tr("ids_sheet8"), pt2);
    }
  }
}

bool Rect::SetPointFromGrid(int number, const NamedPoint& np) {
  if (number == 2) {
    // False also means that the value was already the same, in which case nothing is redrawn.
    if (thirdPoint == np.point) return false;
    thirdPoint = np.point;
  } else if (number > 2) {
    return false;
  } else if (variant == 4 || variant == 5) {
    POINT& target = number == 0 ? pt1 : pt2;
    // Only the free coordinate: x of a horizontal line, y of a vertical one.
    if (variant == 5) {
      if (target.x == np.point.x) return false;
      target.x = np.point.x;
    } else {
      if (target.y == np.point.y) return false;
      target.y = np.point.y;
    }
  } else {
    return Shape::SetPointFromGrid(number, np);
  }
  RedrawFinal();
  return true;
}

bool Rect::ApplyProperty(const PropertyItem& item) {
  // Returns true even when the value stays the same, because the item was recognized;
  // PropertyChanged runs only on a real difference.
  auto setInt = [&](int32_t& field, int64_t v) {
    if (field != v) field = static_cast<int32_t>(v), PropertyChanged();
    return true;
  };
  if (ApplyLabelType(item)) return true;
  if (variant == 0 || variant == 2) return ApplyPenProperty(item) || ApplyFillProperty(item);
  if (IsLine()) {
    switch (item.kind) {
      case 28: return ApplyLabelPos(item);
      case 33: case 12: {
        const uint32_t bit = item.kind == 33 ? 1u : 2u;
        // Changes one bit and keeps the other: flags 3 with the auxiliary lines turned off become
        // 1.
        const uint32_t v = item.value ? (lineFlags | bit) : (lineFlags & ~bit);
        if (v != lineFlags) lineFlags = v, PropertyChanged();
        return true;
      }
      case 6: return setInt(arrow1, item.value);
      case 7: return setInt(arrow2, item.value);
      default: return ApplyPenProperty(item);
    }
  }
  if (variant == 6) return item.kind == 24 ? setInt(arrow2, item.value) : ApplyPenProperty(item);
  if (IsDimension()) {
    if (item.kind == 25) {
      if (arrow1 != item.value || arrow2 != item.value) {
        // A dimension line has one style for both ends, so the two fields are set together and
        // reported as one change.
        arrow1 = arrow2 = static_cast<int32_t>(item.value);
        PropertyChanged();
      }
      return true;
    }
    return ApplyPenProperty(item);
  }
  return false;
}

// ---- drawing ----------------------------------------------------------------------------------------------

void Rect::DrawGdi(GdiDC& dc, bool output) {
  const GdiPen pen = CreateScaledPen();
  // The previous pen and brush are kept and selected again before the label is drawn, so that the
  // shape's own do not leak into it.
  const GdiPen oldPen = dc.SelectPen(pen);
  const GdiBrush oldBrush = dc.SelectBrush(bBrush ? GdiBrush{false, logbrush.lbColor} : GdiBrush{});
  const RECT b{ScaleI(pt1.x), ScaleI(pt1.y), ScaleI(pt2.x), ScaleI(pt2.y)};
  if (variant == 0) dc.Rectangle(b.left, b.top, b.right, b.bottom);
  if (variant == 2) dc.Ellipse(b.left, b.top, b.right, b.bottom);
  if (variant >= 3 && variant <= 9) DrawLinesGdi(dc);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  DrawLabelGdi(dc, output);
}

void Rect::DrawD2D(D2DTarget& rt, bool output) {
  const double w = static_cast<double>(GetScaledPenWidth());
  const DPOINT a = ScaleD(pt1), b = ScaleD(pt2);
  if (variant == 0) {
    // The fill goes first so that the outline lies on top of it.
    if (bBrush) rt.SetColor(D2DFromColorRef(logbrush.lbColor)), rt.FillRectangle(a, b);
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    rt.DrawRectangle(a, b, w, StrokeOf(logpen));
  } else if (variant == 2) {
    const DPOINT c{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // The points may be reversed, and the radii must not become negative.
    const double rx = std::fabs(b.x - a.x) / 2, ry = std::fabs(b.y - a.y) / 2;
    if (bBrush) rt.SetColor(D2DFromColorRef(logbrush.lbColor)), rt.FillEllipse(c, rx, ry);
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    rt.DrawEllipse(c, rx, ry, w, StrokeOf(logpen));
  } else if (variant >= 3 && variant <= 9) {
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    DrawLinesD2D(rt);
  }
  DrawLabelD2D(rt, output);
}

namespace {
RECT ZoomedImage(const Shape& s) {
  const RECT r = s.ImageRect();
  return {s.ScaleI(r.left), s.ScaleI(r.top), s.ScaleI(r.right), s.ScaleI(r.bottom)};
}
// Rounds only after scaling: 10.3 at zoom 2 becomes 21, where rounding first would give 20.
POINT Zoomed(const Shape& s, DPOINT p) { return {RoundHalfUp(p.x * s.Zoom()), RoundHalfUp(p.y * s.Zoom())}; }
}  // namespace

void Rect::DrawLinesGdi(GdiDC& dc) {
  GdiPen endPen = CreateScaledPen();
  // The pen passed on for the ends is solid, so a dashed line style does not break them up. The
  // pen that DrawGdi selected keeps its style.
  if (logpen.lopnStyle != PS_SOLID) endPen.style = PS_SOLID;
  const COLORREF color = logpen.lopnColor;
  const RECT zi = ZoomedImage(*this);
  if (IsLine()) {
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    DrawLineWithEndsGdi(dc, a, b, endPen, color, arrow1, arrow2);
    // The sum of both points is scaled and halved in one MulDiv, so it is rounded once: x 3 and 4
    // at zoom 1 give 4.
    if (lineFlags & 1)
      DrawVertexMarksGdi(dc, {POINT{MulDiv(pt1.x + pt2.x, ZoomNum(), 2 * ZoomDen()),
                                    MulDiv(pt1.y + pt2.y, ZoomNum(), 2 * ZoomDen())}},
                         logpen, HandleHalfSize());
    // The auxiliary lines appear only while this shape is being edited.
    if ((lineFlags & 2) && IsShapeBeingEdited(this)) {
      const GdiPen old = dc.SelectPen(GdiPen{false, PS_DOT, 0, color});
      // A vertical line gets horizontal auxiliary lines through both ends, across the whole image;
      // the next branch does the reverse for horizontal ones.
      if (variant == 4 || pt1.x == pt2.x) {
        for (LONG y : {ScaleI(pt1.y), ScaleI(pt2.y)}) dc.MoveTo(zi.left, y), dc.LineTo(zi.right, y);
      } else if (variant == 5 || pt1.y == pt2.y) {
        for (LONG x : {ScaleI(pt1.x), ScaleI(pt2.x)}) dc.MoveTo(x, zi.top), dc.LineTo(x, zi.bottom);
      } else {
        DrawExtendedLineGdi(dc, zi, ScaleP(pt1), ScaleP(pt2), 0);
        DrawExtendedLineGdi(dc, zi, ScaleP(pt1), ScaleP(pt2), 1);
      }
      dc.SelectPen(old);
    }
    return;
  }
  if (variant == 6) {
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    // The start stays plain, and the shift by 1 means that stored style 0 still draws a head.
    DrawLineWithEndsGdi(dc, a, b, endPen, color, EndNone, arrow2 + 1);
    return;
  }
  // Dimension lines.
  if (pointCount == 2) {
    // While the third point is missing, lines at right angles to the measured distance run across
    // the image through both points, in place of the extension lines.
    const RECT img = ImageRect();
    if (pt1.x == pt2.x) {
      for (LONG y : {ScaleI(pt1.y), ScaleI(pt2.y)}) dc.MoveTo(zi.left, y), dc.LineTo(zi.right, y);
    } else if (pt1.y == pt2.y) {
      for (LONG x : {ScaleI(pt1.x), ScaleI(pt2.x)}) dc.MoveTo(x, zi.top), dc.LineTo(x, zi.bottom);
    } else {
      // Slope of the perpendicular: for (0,0) to (10,5) it is 10 / -5 = -2, against 0.5 for the
      // line itself. Equal y values were handled above, so the divisor is not zero.
      const double m = (static_cast<double>(pt2.x) - pt1.x) / (static_cast<double>(pt1.y) - pt2.y);
      for (POINT p : {pt1, pt2}) {
        // The line's y at x = 0, from which it is drawn to the right edge of the image.
        const double c = p.y - p.x * m;
        const POINT f = Zoomed(*this, {0, c}), t = Zoomed(*this, {double(img.right), m * img.right + c});
        dc.MoveTo(f.x, f.y);
        dc.LineTo(t.x, t.y);
      }
    }
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    DrawLineWithEndsGdi(dc, a, b, endPen, color, arrow1, arrow2);
    return;
  }
  const auto segs = DimensionSegments();
  // Draws all but the last segment. When the third point lies on the measured line there is only
  // one segment, and the loop does nothing.
  for (size_t i = 0; i + 1 < segs.size(); ++i) {
    const POINT f = Zoomed(*this, segs[i].first), t = Zoomed(*this, segs[i].second);
    dc.MoveTo(f.x, f.y);
    dc.LineTo(t.x, t.y);
  }
  POINT a = Zoomed(*this, segs.back().first), b = Zoomed(*this, segs.back().second);
  DrawLineWithEndsGdi(dc, a, b, endPen, color, arrow1, arrow2);
}

void Rect::DrawLinesD2D(D2DTarget& rt) {
  // Has the same cases as DrawLinesGdi, and a change to one belongs in the other too; otherwise
  // the two outputs differ.
  const double w = static_cast<double>(GetScaledPenWidth());
  const D2DStroke st = StrokeOf(logpen);
  const COLORREF color = logpen.lopnColor;
  const RECT zi = ZoomedImage(*this);
  if (IsLine()) {
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    DrawLineWithEndsD2D(rt, a, b, st, w, color, arrow1, arrow2);
    if (lineFlags & 1)
      DrawVertexMarksD2D(rt, {DPOINT{(pt1.x + pt2.x) * Zoom() / 2, (pt1.y + pt2.y) * Zoom() / 2}}, HandleHalfSize());
    // These lines have a fixed width of 1 and their own stroke, so neither pen width nor pen style
    // affects them.
    if ((lineFlags & 2) && IsShapeBeingEdited(this)) {
      if (variant == 4 || pt1.x == pt2.x) {
        for (double y : {ScaleD(pt1).y, ScaleD(pt2).y})
          rt.DrawLine({double(zi.left), y}, {double(zi.right), y}, 1.0, D2DStroke{2});
      } else if (variant == 5 || pt1.y == pt2.y) {
        for (double x : {ScaleD(pt1).x, ScaleD(pt2).x})
          rt.DrawLine({x, double(zi.top)}, {x, double(zi.bottom)}, 1.0, D2DStroke{2});
      } else {
        DrawExtendedLineD2D(rt, zi, ScaleD(pt1), ScaleD(pt2), 0);
        DrawExtendedLineD2D(rt, zi, ScaleD(pt1), ScaleD(pt2), 1);
      }
    }
    return;
  }
  if (variant == 6) {
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    DrawLineWithEndsD2D(rt, a, b, st, w, color, EndNone, arrow2 + 1);
    return;
  }
  if (pointCount == 2) {
    const RECT img = ImageRect();
    if (pt1.x == pt2.x) {
      for (double y : {ScaleD(pt1).y, ScaleD(pt2).y}) rt.DrawLine({double(zi.left), y}, {double(zi.right), y}, w, st);
    } else if (pt1.y == pt2.y) {
      for (double x : {ScaleD(pt1).x, ScaleD(pt2).x}) rt.DrawLine({x, double(zi.top)}, {x, double(zi.bottom)}, w, st);
    } else {
      const double m = (static_cast<double>(pt2.x) - pt1.x) / (static_cast<double>(pt1.y) - pt2.y);
      for (POINT p : {pt1, pt2}) {
        const double c = p.y - p.x * m;
        // Both ends are rounded to whole pixels after zooming, as in the GDI drawing.
        rt.DrawLine(ToD(Zoomed(*this, {0, c})), ToD(Zoomed(*this, {double(img.right), m * img.right + c})), w, st);
      }
    }
    POINT a = ScaleP(pt1), b = ScaleP(pt2);
    DrawLineWithEndsD2D(rt, a, b, st, w, color, arrow1, arrow2);
    return;
  }
  const auto segs = DimensionSegments();
  for (size_t i = 0; i + 1 < segs.size(); ++i)
    rt.DrawLine(ToD(Zoomed(*this, segs[i].first)), ToD(Zoomed(*this, segs[i].second)), w, st);
  // As in the GDI version, the last segment is the dimension line and gets the ends.
  POINT a = Zoomed(*this, segs.back().first), b = Zoomed(*this, segs.back().second);
  DrawLineWithEndsD2D(rt, a, b, st, w, color, arrow1, arrow2);
}

bool Rect::GetPixelStats(PixelStats& s) const {
  // Only a finished rectangle or ellipse has an area to sample.
  if (!complete || (variant != 0 && variant != 2)) return false;
  const RECT box{std::min(pt1.x, pt2.x), std::min(pt1.y, pt2.y), std::max(pt1.x, pt2.x), std::max(pt1.y, pt2.y)};
  // A shape without width or height covers no pixels and is refused before a region is built.
  if (box.left >= box.right || box.top >= box.bottom) return false;
  return PixelStatsOver(Manager() ? Manager()->image : nullptr, variant == 0 ? BoxRegion(box) : EllipseBoxRegion(box), s);
}
