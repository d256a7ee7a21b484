/*
 * Implements the shapes defined by a list of points, from rectangles and fitted ellipses to
 * polygons, free-hand curves and a ring with an inner outline. One class serves them all, and
 * classCode picks the rule in nearly every method, so a new code has to be considered in each
 * switch. The mouse tool at the end builds a shape by adding points and tracking the last one.
 * Changes to the points are followed by FitRule and UpdateBounds where they apply, since the
 * values, labels, drawing and hit tests read the points, the fit and the bounds.
 */
#include "measure/poly.h"

#include <algorithm>
#include <cmath>

#include "measure/lineends.h"
#include "measure/manager.h"
#include "measure/regions.h"
#include "measure/tools.h"
#include "platform/dpi.h"
#include "widgets/msgbox.h"

namespace {
// The one is 64 bits wide, so label bits above 31 can be shifted to as well.
constexpr uint64_t Bit(int b) { return uint64_t{1} << b; }
// Gives the start of the keys under which a kind's default settings are looked up; codes not
// listed share those of POLY.
const char* Prefix(int32_t code) {
  switch (code) {
    case 3: return "RECTANGLE";
    case 5: return "ELLIPSE";
    case 6: return "POLY";
    case 16: return "CURVE1";
    case 17: return "CURVE2";
    case 19: return "LINEMULTI";
    case 22: return "POLYHOLLOWNESS";
    case 26: return "POLY2";
    default: return "POLY";
  }
}
constexpr uint32_t kPolyMarker = 0x594C4F50;  // "POLY"
}  // namespace

// Reads no defaults, which suits Clone, as it overwrites the fields afterwards.
Poly::Poly(int32_t code) : Shape(code) {}

// The position sets just the two bounding corners. The point list stays empty until AddPoint is
// called.
Poly::Poly(int32_t code, POINT at, uint32_t flags) : Shape(code, at, at), polyFlags(flags) {
  const std::string pre = Prefix(code);
  labelMix = static_cast<uint64_t>(DefaultValue(pre + "_labelMix"));
  logpen = DefaultPen(pre);
  if (code == 17 || code == 19) labelpos = static_cast<uint8_t>(DefaultValue(pre + "_labelpos"));
  if (code == 3 || code == 5 || code == 6) logbrush = DefaultBrush(pre, bBrush);
  // The mark bit is added to the flags passed in, so the three-point flag of an ellipse is not
  // lost.
  if ((code == 6 || code == 16 || code == 17) && DefaultValue(pre + "_bConnectionPoint")) polyFlags |= 1;
}

void Poly::ClearData() {
  points.clear();
  innerPoints.clear();
}

// The reverse of PolyKindOf: the two have to agree, or a shape would report another type than the
// tool that drew it.
int Poly::GetMeaType() const {
  switch (classCode) {
    case 3: return 33;
    case 5: return ThreePoint() ? 32 : 31;
    case 16: return 24;
    case 17: return 25;
    case 19: return 30;
    case 22: return 37;
    case 26: return 34;
    default: return 8;
  }
}

void Poly::GetGeometry(ShapeGeometry& g) const {
  Shape::GetGeometry(g);
  g.kind = classCode;
  g.points = points;
  if (classCode == 22) g.points2 = innerPoints;
}

bool Poly::BeingDrawn() const { return PolyToolInstance().object == this; }

// Recomputes the ellipse from the current points, and does nothing for other kinds. It must run
// after any change to an ellipse's points, because hit tests, values and drawing use the stored
// fit.
void Poly::FitRule() {
  if (classCode != 5) return;
  if (ThreePoint() && points.size() > 2)
    EllipseFrom3Points(points[0], points[1], points[2], fit);
  else if (!ThreePoint() && points.size() > 4)
    EllipseFrom5Points(points.data(), fit);
  else
    fit.valid = false;  // too few points left: no ellipse, not the last one
}

// Returns true only if the box changed. In that case an owned shape has already been redrawn,
// which is why AddPoint asks for a redraw itself when the answer is false.
bool Poly::UpdateBounds() {
  if (points.empty() && innerPoints.empty()) return false;
  // The box starts inside out, so the first point replaces all four edges.
  RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto* list : {&points, &innerPoints})
    for (POINT p : *list)
      b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y), b.right = std::max(b.right, p.x),
      b.bottom = std::max(b.bottom, p.y);
  if (pt1 == POINT{b.left, b.top} && pt2 == POINT{b.right, b.bottom}) return false;
  pt1 = {b.left, b.top};
  pt2 = {b.right, b.bottom};
  if (owner) RedrawShape(this);
  return true;
}

// Handles are numbered from 1, the outer points first and the inner ones after them. A free-hand
// curve of code 16 reports a single handle however many points it has.
int Poly::GetHandleCount() const {
  if (classCode == 16) return 1;
  return static_cast<int>(points.size() + innerPoints.size());
}

void Poly::GetHandlePos(DPOINT& out, int h) const {
  const int n = static_cast<int>(points.size());
  // With 4 outer points, handle 4 is points[3] and handle 5 is innerPoints[0]. For a number out of
  // range the output is left as it was.
  if (h >= 1 && h <= n) out = ToD(points[static_cast<size_t>(h - 1)]);
  else if (classCode == 22 && h > n && h - n <= static_cast<int>(innerPoints.size()))
    out = ToD(innerPoints[static_cast<size_t>(h - n - 1)]);
}

// ---- creation ---------------------------------------------------------------------------------------------

POINT Poly::Constrained(const std::vector<POINT>& l, POINT p, UINT flags, bool adding) const {
  // The last entry of the list is the point still following the mouse, so the fixed points before
  // it are n - 2 and n - 3. With three entries, the edge from l[0] to l[1] is the reference for
  // the snap.
  const size_t n = l.size();
  const bool shift = flags & MK_SHIFT, ctrl = flags & MK_CONTROL;
  switch (classCode) {
    case 6: case 17:
      // With one fixed point, Shift keeps the new edge vertical and Ctrl keeps it horizontal. With
      // more, Shift snaps at a right angle to the previous edge and Ctrl along it.
      if (n == 2 && shift) return {l[0].x, p.y};
      if (n > 2 && shift) return SnapToPerpendicular(l[n - 3], l[n - 2], p);
      if (n == 2 && ctrl) return {p.x, l[0].y};
      if (n > 2 && ctrl) return SnapToLine(l[n - 3], l[n - 2], p);
      return p;
    case 3: case 5:
      if (adding) return p;
      // The third point is forced to a right angle with the first edge. That lets a rectangle be
      // described by three points, with the fourth corner computed.
      if ((classCode == 3 || ThreePoint()) && n > 2) return SnapToPerpendicular(l[0], l[1], p);
      return p;
    case 22:
      if (adding) return n == 2 && shift ? POINT{l[0].x, p.y} : p;
      if (n >= 3 && ctrl) return SnapToLine(l[n - 3], l[n - 2], p);
      return p;
    case 19:
      if (n == 2) return shift ? POINT{l[0].x, p.y} : ctrl ? POINT{p.x, l[0].y} : p;
      // From the third point on, points stay on the line through the first two, with or without a
      // key held.
      if (n > 2) return SnapToLine(l[0], l[1], p);
      return p;
    default: return p;
  }
}

// Moves the last point of the list being edited without lengthening it.
void Poly::TrackPoint(POINT p, UINT flags) {
  std::vector<POINT>& l = Edited();
  if (l.empty()) return;
  // An unchanged position is skipped unless the caller sets kEditStep, which forces the update.
  if (l.back() == p && !(flags & kEditStep)) return;
  l.back() = Constrained(l, p, flags, false);
  UpdateBounds();
  FitRule();
  RedrawAndNotify(flags);
}

// Appends a point. For kinds drawn click by click, the new entry usually starts as a copy of the
// place just clicked and then follows the mouse through TrackPoint.
bool Poly::AddPoint(POINT p, UINT flags) {
  std::vector<POINT>& l = Edited();
  const size_t n = l.size();
  if (classCode == 19) {
    // The second point fixes the direction of the whole line, so it is settled before any further
    // point is projected onto it.
    if (n == 2) l[1] = Constrained(l, p, flags, true);
    if (n >= 3) l.back() = SnapToLine(l[0], l[1], p);
    if (n >= 2) {
      POINT q;
      // Level and upright lines copy the shared coordinate instead of projecting, so no rounding
      // creeps in: with (0, 5) and (8, 5), a click at (12, 9) gives (12, 5).
      if (l[0].y == l[1].y) q = {p.x, l[0].y};
      else if (l[0].x == l[1].x) q = {l[0].x, p.y};
      else q = SnapToLine(l[0], l[1], p);
      l.push_back(q);
      return true;
    }
    l.push_back(p);
  } else {
    if (classCode == 6 || classCode == 17 || classCode == 22) p = Constrained(l, p, flags, true);
    // Free-hand input is thinned: a point less than 9 pixels from the last one is dropped, so from
    // (0, 0) the point (5, 5), about 7.1 away, is not stored. kEditStep turns the filter off for
    // points that must be kept.
    if (FreeHand() && !(flags & kEditStep) && !l.empty() && Dist(l.back(), p) < 9.0) return false;
    l.push_back(p);
  }
  if (!UpdateBounds()) RedrawShape(this);
  FitRule();
  NotifyChanged(false, true);
  return true;
}

// The result steers the tool's right click rather than simply reporting a removal. False means
// that too few points are left to go on with the list being edited.
bool Poly::RemoveLastPoint() {
  bool removed = false;
  if (classCode == 22 && editingInner) {
    // The last inner point still follows the mouse, so with three entries only two are placed, too
    // few for a ring. The inner outline is emptied and can be started again.
    if (innerPoints.size() < 4) {
      innerPoints.clear();
      return false;
    }
    innerPoints.pop_back();
    removed = true;
  } else if (classCode == 5) {
    // A three-point ellipse reports success without losing a point, so the tool keeps the shape
    // and goes on tracking.
    if (ThreePoint()) return true;
    if (points.size() < 3) return false;
    // The old ellipse no longer matches the shorter list. It stays invalid until the next FitRule,
    // which the tool's TrackPoint call brings about.
    fit.valid = false;
    points.pop_back();
    removed = true;
  } else if (classCode == 3) {
    if (points.size() < 3) return false;
    points.pop_back();
    removed = true;
  } else {
    // Taking the last of three points away would leave fewer than the three a closed outline
    // needs.
    if (points.size() <= 3) return false;
    points.pop_back();
    // The outer outline is now complete, so later clicks go to the inner list.
    if (classCode == 22) editingInner = true;
    removed = true;
  }
  if (removed) {
    UpdateBounds();
    RedrawFinal();
  }
  return removed;
}

void Poly::DeleteVertex(int i, bool inner) {
  std::vector<POINT>& l = inner ? innerPoints : points;
  // The index counts from 0 within its own list, and neither outline may fall below three points.
  if (l.size() <= 3 || i < 0 || i >= static_cast<int>(l.size())) return;
  l.erase(l.begin() + i);
  UpdateBounds();
  RedrawFinal();
}

// ---- editing ----------------------------------------------------------------------------------------------

void Poly::MoveHandle(int h, POINT p, UINT flags) {
  const RECT img = ImageRect();
  // The minimum and maximum allow for an image rectangle whose edges are swapped, as std::clamp
  // needs its bounds in order.
  p.x = std::clamp(p.x, std::min(img.left, img.right), std::max(img.left, img.right));
  p.y = std::clamp(p.y, std::min(img.top, img.bottom), std::max(img.top, img.bottom));
  const int n = static_cast<int>(points.size());
  POINT* target = nullptr;
  if (h >= 1 && h <= n) target = &points[static_cast<size_t>(h - 1)];
  else if (classCode == 22 && h > n && h - n <= static_cast<int>(innerPoints.size()))
    target = &innerPoints[static_cast<size_t>(h - n - 1)];
  if (!target || *target == p) return;
  if (classCode == 19 && n > 2) {
    // Points of this kind must stay on one line, so a dragged point may only slide along it. The
    // line is taken from two points other than the one being dragged: the second and last for
    // handle 1, the first and last for handle 2, the first two for the others.
    const POINT a = h == 1 ? points[1] : points[0];
    const POINT b = h <= 2 ? points[static_cast<size_t>(n - 1)] : points[1];
    // Level and upright lines are treated apart, which also avoids dividing by zero below.
    // Otherwise y follows from x: on the line from (0, 0) to (10, 5), x = 4 gives y = 2.
    if (a.y == b.y) p = {p.x, a.y};
    else if (a.x == b.x) p = {a.x, p.y};
    else p = {p.x, RoundHalfUp(a.y + (static_cast<double>(p.x) - a.x) * (b.y - a.y) / (static_cast<double>(b.x) - a.x))};
  }
  *target = p;
  // Moving any corner can spoil the right angle, so the third point is snapped again before the
  // fit and the bounds are taken.
  if ((classCode == 3 || (classCode == 5 && ThreePoint())) && n > 2)
    points[2] = SnapToPerpendicular(points[0], points[1], points[2]);
  FitRule();
  UpdateBounds();
  RedrawAndNotify(flags);
}

bool Poly::ClampOffset(POINT& off) const {
  // Both outlines count towards the limit, so an inner point cannot be pushed out of the image
  // either.
  std::vector<POINT> all = points;
  all.insert(all.end(), innerPoints.begin(), innerPoints.end());
  return ClampOffsetToPoints(off, all, points, ImageRect());
}

void Poly::MoveBy(POINT off, UINT flags) {
  // ClampOffset may shorten the offset, and the shortened one is applied below.
  if ((off.x == 0 && off.y == 0) || !ClampOffset(off)) return;
  for (auto* l : {&points, &innerPoints})
    for (POINT& q : *l) q.x += off.x, q.y += off.y;
  // All points move alike, so shifting the corners gives the right box without another search.
  pt1.x += off.x, pt1.y += off.y, pt2.x += off.x, pt2.y += off.y;
  FitRule();
  RedrawAndNotify(flags);
}

void Poly::MovePart(POINT off, int part, UINT flags) {
  if ((off.x == 0 && off.y == 0) || !ClampOffset(off)) return;
  // Part 1 is the inner outline and any other value the outer one, matching what HitTestPart
  // returns. The offset is still limited by both outlines together.
  for (POINT& q : part == 1 ? innerPoints : points) q.x += off.x, q.y += off.y;
  FitRule();
  // Only one outline moved, so the box has to be worked out anew.
  UpdateBounds();
  RedrawAndNotify(flags);
}

// ---- hit tests ----------------------------------------------------------------------------------------------

bool Poly::HitTest(POINT p) const {
  const LONG w2 = logpen.lopnWidth.x / 2;
  const double t = ToleranceImage();
  const size_t n = points.size();
  if (classCode == 5) {
    if (fit.valid) {
      // A cheap test first: nothing further from the centre than the larger half axis plus half
      // the pen can be on the ellipse.
      const double e = fit.a + w2;
      if (std::fabs(p.x - fit.centre.x) > e || std::fabs(p.y - fit.centre.y) > e) return false;
      // On an ellipse the distances to the two foci add up to 2a. With a = 5 and b = 4 the foci
      // lie 3 from the centre, and the end of the short axis gives 5 + 5 = 10. Smaller sums are
      // inside, which counts as a hit only when the shape is filled.
      const double s = Dist(ToD(p), fit.focus1) + Dist(ToD(p), fit.focus2);
      return bBrush ? s <= 2 * fit.a : std::fabs(2 * fit.a - s) <= t;
    }
    // Until there are enough points for a fit, only the marks of the placed points can be hit.
    const LONG g = static_cast<LONG>(w2 + t);
    for (POINT q : points)
      if (std::abs(p.x - q.x) <= g && std::abs(p.y - q.y) <= g) return true;
    return false;
  }
  if (n > 2) {
    if (bBrush && classCode != 3) return IsInsidePolygon(points, p.x, p.y);
    if (bBrush && classCode == 3) {
      // A filled rectangle may be tilted. Turning everything by the angle of its first edge makes
      // the sides parallel to the axes, and the opposite corners 0 and 2 then give the limits.
      double th = 0;
      GetAngle(th);
      auto rot = [&](POINT q) {
        return DPOINT{q.x * std::cos(th) - q.y * std::sin(th), q.y * std::cos(th) + q.x * std::sin(th)};
      };
      const DPOINT rp = rot(p), r0 = rot(points[0]), r2 = rot(points[2]);
      return rp.x > std::min(r0.x, r2.x) && rp.x < std::max(r0.x, r2.x) && rp.y > std::min(r0.y, r2.y) &&
             rp.y < std::max(r0.y, r2.y);
    }
    for (size_t i = 0; i + 1 < n; ++i)
      if (HitSegment(points[i], points[i + 1], p)) return true;
    // The fourth corner is not in the list, so its two edges need their own test.
    if (classCode == 3) {
      const POINT p3 = Corner4();
      if (HitSegment(points[2], p3, p) || HitSegment(points[0], p3, p)) return true;
    }
    // These kinds are closed, but the closing edge from the last point to the first is not covered
    // by the loop above.
    if ((classCode == 6 || classCode == 22) && HitSegment(points[n - 1], points[0], p)) return true;
    if (classCode == 22) {
      const size_t m = innerPoints.size();
      for (size_t i = 0; i < m; ++i)
        if (HitSegment(innerPoints[i], innerPoints[(i + 1) % m], p)) return true;
    }
    return false;
  }
  if (n == 2) return HitSegment(points[0], points[1], p);
  return false;
}

// Tells which outline lies under the point, 1 for the inner and 0 for the outer, or -1 for
// neither. The inner one is tested first and wins where the two are close together. Before there
// are inner points the result is -1.
int Poly::HitTestPart(POINT p) const {
  if (classCode != 22 || innerPoints.empty()) return -1;
  auto ring = [&](const std::vector<POINT>& l) {
    for (size_t i = 0; i < l.size(); ++i)
      if (HitSegment(l[i], l[(i + 1) % l.size()], p)) return true;
    return false;
  };
  if (ring(innerPoints)) return 1;
  if (ring(points)) return 0;
  return -1;
}

bool Poly::IsInsideRect(const RECT& rc) const {
  const RECT r = NormalizeRect(rc);
  auto in = [&](POINT q) { return q.x >= r.left && q.x <= r.right && q.y >= r.top && q.y <= r.bottom; };
  for (const auto* l : {&points, &innerPoints})
    for (POINT q : *l)
      if (!in(q)) return false;
  // A tilted rectangle can have its three stored points inside while the computed fourth corner
  // sticks out.
  return !(classCode == 3 && points.size() >= 3 && !in(Corner4()));
}

// ---- record -----------------------------------------------------------------------------------------------

uint32_t Poly::GetRecordSize() const {
  // Has to match what WriteRecord puts out. The 214 holds the shared part plus 4 bytes each for
  // the count and the flags; a rectangle adds a 4-byte marker and a ring a second count. Ten
  // polygon points give 214 + 80 = 294, ten free-hand ones 214 + 40 = 254.
  const auto n = static_cast<uint32_t>(points.size()), m = static_cast<uint32_t>(innerPoints.size());
  if (FreeHand()) return 214 + n * 4;
  if (classCode == 3) return 218 + n * 8;
  if (classCode == 22) return 218 + n * 8 + m * 8;
  return 214 + n * 8;
}

bool Poly::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  w.i32(static_cast<int32_t>(points.size()));
  for (POINT q : points) {
    if (FreeHand()) {
      // Free-hand points take 16 bits per coordinate, and the offset comes off before the value is
      // narrowed.
      w.i16(static_cast<int16_t>(q.x - dx));
      w.i16(static_cast<int16_t>(q.y - dy));
    } else {
      w.point(q, dx, dy);
    }
  }
  if (classCode == 22) {
    w.i32(static_cast<int32_t>(innerPoints.size()));
    for (POINT q : innerPoints) w.point(q, dx, dy);
  }
  // The flags come after the points, and ReadRecord depends on that order.
  w.u32(polyFlags);
  if (classCode == 3) w.u32(kPolyMarker);
  return true;
}

bool Poly::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  const int32_t n = r.i32();
  // Before version 6, free-hand points were stored at full width like the others.
  const bool small = version >= 6 && FreeHand();
  // The count is checked against the bytes left before memory is reserved for it: 100 full points
  // need 800 bytes to remain, 100 small ones 400.
  if (!r.ok() || n < 0 || n > 32768 || static_cast<size_t>(n) * (small ? 4 : 8) > r.remaining()) return false;
  points.resize(static_cast<size_t>(n));
  for (auto& q : points) {
    if (small) q.x = r.i16(), q.y = r.i16();
    else q = r.point();
  }
  if (classCode == 22) {
    const int32_t m = r.i32();
    if (!r.ok() || m < 0 || m > 32768 || static_cast<size_t>(m) * 8 > r.remaining()) return false;
    innerPoints.resize(static_cast<size_t>(m));
    for (auto& q : innerPoints) q = r.point();
  }
  FitRule();
  // Earlier records carry no flags, so the object keeps those it already has.
  if (version >= 14) polyFlags = r.u32();
  // The marker is stepped over and its value is not compared.
  if (classCode == 3) r.skip(4);
  return r.ok();
}

Shape* Poly::Clone(CLayer* layer) const {
  auto* c = new Poly(classCode);
  c->CopyFrom(*this);
  c->points = points;
  c->innerPoints = innerPoints;
  // These fields belong to this class, so a new one has to be added here too. The fit is copied as
  // it stands, with no new calculation.
  c->editingInner = editingInner;
  c->fit = fit;
  c->polyFlags = polyFlags;
  if (layer) layer->AddShape(c);
  return c;
}

void Poly::Offset(LONG dx, LONG dy) {
  // The offset is subtracted, as in WriteRecord, whereas MoveBy adds it and also limits it to the
  // image.
  for (auto* l : {&points, &innerPoints})
    for (POINT& q : *l) q.x -= dx, q.y -= dy;
  FitRule();
  UpdateBounds();
}

// ---- values -----------------------------------------------------------------------------------------------

bool Poly::HasValues() const {
  // Sets the fewest points from which a kind has something to report: three for closed outlines,
  // in both lists for a ring, and two for open lines. An ellipse needs a valid fit.
  const size_t n = points.size();
  switch (classCode) {
    case 5: return fit.valid;
    case 6: case 26: case 3: return n >= 3;
    case 22: return n >= 3 && innerPoints.size() >= 3;
    default: return n >= 2;
  }
}

bool Poly::GetAreas(double& a, double& b) const {
  if (classCode != 22 || points.size() <= 2 || innerPoints.size() <= 2) return false;
  // Areas are divided by the square of the scale: 200 square pixels at 10 pixels per unit are 2
  // square units.
  const double u2 = PixelsPerUnit() * PixelsPerUnit();
  a = PolygonArea(points.data(), static_cast<int>(points.size())) / u2;
  b = PolygonArea(innerPoints.data(), static_cast<int>(innerPoints.size())) / u2;
  return true;
}

bool Poly::GetArea(double& v) const {
  const double u2 = PixelsPerUnit() * PixelsPerUnit();
  const int n = static_cast<int>(points.size());
  switch (classCode) {
    // The comma expression stores the value and then yields true; when points are missing, v is
    // left untouched.
    case 3: return n >= 3 ? (v = Dist(points[0], points[1]) * Dist(points[1], points[2]) / u2, true) : false;
    case 5: return fit.valid ? (v = kPi * fit.a * fit.b / u2, true) : false;
    // For a ring this is the area of the outer outline, with the inner one not taken off; GetAreas
    // gives both.
    case 6: case 22: case 26: return n > 2 ? (v = PolygonArea(points.data(), n) / u2, true) : false;
    default: return false;
  }
}

bool Poly::GetLength(double& v) const {
  const double u = PixelsPerUnit();
  const int n = static_cast<int>(points.size());
  switch (classCode) {
    case 3: return n >= 3 ? (v = 2 * (Dist(points[1], points[2]) + Dist(points[0], points[1])) / u, true) : false;
    case 5: return fit.valid ? (v = EllipsePerimeter(fit.a, fit.b) / u, true) : false;
    // Only this kind adds the closing edge from the last point to the first; the line below
    // measures open paths.
    case 6: return v = PolylineLength(points.data(), n, true) / u, n > 0;
    case 16: case 17: case 19: case 26: return v = PolylineLength(points.data(), n, false) / u, n > 0;
    default: return false;
  }
}

bool Poly::GetAngle(double& v) const {
  const size_t n = points.size();
  switch (classCode) {
    case 3: case 19: return n >= 2 ? (v = LineAngle(points[0], points[1]), true) : false;
    case 5:
      if (!fit.valid) return false;
      // An axis has no direction, so a negative angle is turned by half a circle: -30 degrees is
      // reported as 150.
      v = fit.theta < 0 ? fit.theta + kPi : fit.theta;
      return true;
    case 6: case 17:
      // A finished shape has many angles and no single one to report. While it is being drawn, the
      // angle is the one at the last fixed point, next to the moving point.
      if (!BeingDrawn() || n <= 2) return false;
      v = VertexAngle(points[n - 3], points[n - 2], points[n - 1]);
      return true;
    default: return false;
  }
}

bool Poly::GetCenter(DPOINT& c) const {
  const double u = PixelsPerUnit();
  const size_t n = points.size();
  // Averages the vertices, which is not the centre of area. Its callers make sure that n is above
  // zero before the division.
  auto mean = [&] {
    double x = 0, y = 0;
    for (POINT q : points) x += q.x, y += q.y;
    c = {x / static_cast<double>(n) / u, y / static_cast<double>(n) / u};
    return true;
  };
  switch (classCode) {
    case 3:
      if (n < 3) return false;
      // The middle of the diagonal from corner 0 to corner 2. The sum is made in double, so large
      // coordinates cannot overflow.
      c = {(static_cast<double>(points[0].x) + points[2].x) / (2 * u), (static_cast<double>(points[0].y) + points[2].y) / (2 * u)};
      return true;
    case 5:
      if (fit.valid) return c = {fit.centre.x / u, fit.centre.y / u}, true;
      return n > 0 && mean();
    case 6: case 17: case 19: case 26: return n > 0 && mean();
    default: return false;
  }
}

bool Poly::GetRadii(double& a, double& b) const {
  if (classCode != 5 || !fit.valid) return false;
  const double u = PixelsPerUnit();
  return a = fit.a / u, b = fit.b / u, true;
}
bool Poly::GetWidth(double& v) const {
  return classCode == 3 && points.size() >= 2 ? (v = Dist(points[0], points[1]) / PixelsPerUnit(), true) : false;
}
bool Poly::GetHeight(double& v) const {
  return classCode == 3 && points.size() >= 3 ? (v = Dist(points[1], points[2]) / PixelsPerUnit(), true) : false;
}
bool Poly::GetEccentricity(double& v) const {
  // The check on b prevents a division by zero.
  if (classCode != 5 || !fit.valid || fit.b <= 0) return false;
  double r = (fit.a / fit.b) * (fit.a / fit.b);
  // The ratio is turned over if it exceeds 1, so it does not matter which axis is longer: 5 and 4
  // give 25/16, then 16/25, and the result is the root of 0.36, which is 0.6.
  if (r > 1) r = 1 / r;
  v = std::sqrt(1 - r);
  return true;
}

int Poly::GetSegmentCount() const {
  const int n = static_cast<int>(points.size());
  // A closed outline has as many edges as points, an open line one fewer.
  if (classCode == 6) return n > 1 ? n : 0;
  if (classCode == 17 || classCode == 19) return n > 1 ? n - 1 : 0;
  return 0;
}

bool Poly::GetSegmentLength(int i, double& v) const {
  const int n = static_cast<int>(points.size());
  const double u = PixelsPerUnit();
  auto seg = [&](int a, int b) { return v = Dist(points[static_cast<size_t>(a)], points[static_cast<size_t>(b)]) / u, true; };
  if (classCode == 6) {
    if (n < 2) return false;
    // Index -1 asks for the newest edge, the one ending at the moving point during drawing.
    if (i == -1) return seg(n - 2, n - 1);
    // Two points have just one edge between them, so it answers for any index.
    if (n == 2) return seg(0, 1);
    if (i >= 0 && i < n - 1) return seg(i, i + 1);
    // The last index is the closing edge back to the first point.
    if (i == n - 1) return seg(n - 1, 0);
    return false;
  }
  if (classCode == 17 || classCode == 19) {
    if (i == -1) return n >= 2 && seg(n - 2, n - 1);
    if (i >= 0 && i + 1 < n) return seg(i, i + 1);
  }
  return false;
}

int Poly::GetSegmentAngleCount() const {
  const int n = static_cast<int>(points.size());
  if (classCode == 6) return n > 2 ? n : 0;
  // An open line has no angle at its two ends.
  if (classCode == 17) return n > 2 ? n - 2 : 0;
  return 0;
}

bool Poly::GetSegmentAngle(int i, double& v) const {
  const int n = static_cast<int>(points.size());
  // Adding n before the remainder wraps both ways round a closed outline: with 4 points, -1
  // becomes 3 and 4 becomes 0.
  auto at = [&](int k) { return points[static_cast<size_t>((k + n) % n)]; };
  if (classCode == 6 && n > 2 && i >= 0 && i < n) return v = VertexAngle(at(i - 1), at(i), at(i + 1)), true;
  // Angle i belongs to vertex i + 1, since the first point of an open line has none.
  if (classCode == 17 && i >= 0 && i < n - 2) return v = VertexAngle(at(i), at(i + 1), at(i + 2)), true;
  return false;
}

// ---- label and properties -----------------------------------------------------------------------------------

int Poly::GetLabelAnchor(POINT& a) const {
  // The label belongs to the first point, so without points there is no place for it.
  if (points.empty()) return AnchorNone;
  a = AnchorFromImage(points[0]);
  return AnchorBottomLeft;
}

bool Poly::GetValueText(WString& text) const {
  text.clear();
  const bool cal = HasPhysicalUnit(*this);
  auto bit = [&](int b) { return (labelMix & Bit(b)) != 0; };
  WString v;
  if (classCode == 3 || classCode == 5 || classCode == 6 || classCode == 26) {
    // A part appears only if its label bit is set and its value could be formatted, so a shape
    // without enough points simply leaves it out.
    if (bit(9) && FormatArea(v)) AppendAreaUnit(v, cal), AppendLabelValue(text, v, "ids_sheet4");
    // Any one of these three bits asks for the same length, which is still shown just once.
    if ((bit(3) || bit(2) || bit(14)) && FormatLength(v))
      AppendLengthUnit(v, cal), AppendLabelValue(text, v, classCode == 26 ? "ids_sheet5" : "ids_perimeter");
    if (classCode == 3 && bit(10)) {
      double x;
      if (GetWidth(x)) AppendLabelValue(text, FormatSingle(x), "ids_width");
      if (GetHeight(x)) AppendLabelValue(text, FormatSingle(x), "ids_height");
    }
    if (classCode == 5 && bit(5) && FormatDiameter(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_labelaxis");
    if (classCode == 5 && bit(12) && FormatEccentricity(v)) AppendLabelValue(text, v, "ids_ecce");
    if (bit(19) && FormatMeanIntensity(v, true)) AppendLabelValue(text, v, "ids_meanintensity");
  } else if (classCode == 16 || classCode == 17 || classCode == 19) {
    if ((bit(3) || bit(2) || bit(14)) && FormatLength(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_ttllength");
    double m;
    if (bit(15) && GetMeanSegmentLength(m))
      v = FormatSingle(m), AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_avglength");
  } else if (classCode == 22) {
    if (bit(17) && FormatHollowness(text) && Settings().drawSizeUnit) text += u"%";
  }
  // An empty text counts as no label.
  return !text.empty();
}

void Poly::FillProperties(ShapeProperties& p, bool useCache) {
  auto def = [](const std::string& k) { return static_cast<COLORREF>(DefaultValue(k)); };
  const std::string pre = Prefix(classCode);
  const size_t n = points.size();
  // The three flag groups are independent, so one call may collect the settings, the values and
  // the points together.
  if (p.flags & kCollectItems) {
    AddNameProperty(p);
    AddLabelTypeProperty(p);
    if (classCode == 17 || classCode == 19) p.AddProperty(28, Tr("ids_labelpos"), labelpos);
    AddPenProperties(p, def(pre + "_logpen.lopnColor"));
    if (classCode == 3 || classCode == 5 || classCode == 6) AddFillProperties(p, def(pre + "_logbrush.lbColor"));
    if (classCode == 6 || classCode == 16 || classCode == 17) p.AddProperty(31, Tr("ids_vertexmarks"), polyFlags & 1);
  }
  if (p.flags & kCollectValues) {
    // Ellipses are included only with a valid fit, and rectangles only once they have three
    // points.
    if ((classCode == 3 && n >= 3) || classCode == 6 || classCode == 26 || (classCode == 5 && fit.valid))
      AddPixelStatsRows(p);
    WString t;
    auto segmentRows = [&](const char* countKey, const char* lenKey) {
      p.AddValue(Tr(countKey), Format(u"%u", static_cast<unsigned>(GetSegmentCount())), 24);
      (void)lenKey;
    };
    switch (classCode) {
      case 3:
        AddCenterRow(p, "ids_sheet2");
        if (n >= 3) AddLengthRow(p, "ids_perimeter"), AddAreaRow(p), AddAngleRows(p);
        break;
      case 5:
        AddCenterRow(p, "ids_sheet2");
        if (fit.valid) {
          p.AddValue(Tr("ids_axes"), FormatDiameter(t) ? t : Tr("ids_na"), 11);
          AddLengthRow(p, "ids_perimeter");
          AddAreaRow(p);
          AddEccentricityRow(p);
          AddAngleRows(p);
        }
        break;
      case 6:
        p.AddValue(Tr("ids_edges"), Format(u"%u", static_cast<unsigned>(GetSegmentCount())), 24);
        AddLengthRow(p, "ids_perimeter");
        AddAreaRow(p);
        AddMeanSegmentLengthRow(p, "ids_avgedge");
        AddSegmentLengthStdDevRow(p);
        // During drawing, the row shows just the newest edge by way of index -1. Once the shape is
        // finished, the row is given the shape itself instead of a ready text.
        if (BeingDrawn()) {
          double l;
          p.AddValue(Tr("ids_edgelen"), GetSegmentLength(-1, l) ? FormatSingle(l) : Tr("ids_na"), 14);
        } else {
          p.AddShapeValue(this, Tr("ids_edgelen"), 15);
        }
        {
          double m;
          // Angles are held unscaled and multiplied by the display factor only when they are
          // formatted.
          p.AddValue(Tr("ids_avgang"), GetMeanSegmentAngle(m) ? FormatSingle(m * AngleFactor()) : Tr("ids_na"), 18);
          p.AddValue(Tr("ids_starddev"), GetSegmentAngleStdDev(m) ? FormatSingle(m * AngleFactor()) : Tr("ids_na"), 22);
        }
        if (BeingDrawn()) AddAngleRows(p); else p.AddShapeValue(this, Tr("ids_angle"), 16);
        break;
      case 17: case 19:
        segmentRows("ids_segts", "ids_seglength");
        if (classCode == 19 && n >= 2) AddAngleRows(p), AddSlopeRow(p, points[0].x - points[1].x, points[0].y - points[1].y);
        AddLengthRow(p, "ids_ttllength");
        if (n > 1) {
          AddMeanSegmentLengthRow(p, "ids_avglength");
          AddSegmentLengthStdDevRow(p);
          if (BeingDrawn()) {
            double l;
            p.AddValue(Tr("ids_seglength"), GetSegmentLength(-1, l) ? FormatSingle(l) : Tr("ids_na"), 14);
          } else {
            p.AddShapeValue(this, Tr("ids_seglength"), 15);
          }
        }
        if (classCode == 17) {
          double m;
          p.AddValue(Tr("ids_avgang"), GetMeanSegmentAngle(m) ? FormatSingle(m * AngleFactor()) : Tr("ids_na"), 18);
          p.AddValue(Tr("ids_starddev"), GetSegmentAngleStdDev(m) ? FormatSingle(m * AngleFactor()) : Tr("ids_na"), 22);
          if (BeingDrawn()) AddAngleRows(p); else p.AddShapeValue(this, Tr("ids_angle"), 16);
        }
        break;
      case 16: AddLengthRow(p, "ids_sheet5"); break;
      case 22: AddAreaRow(p), AddHollownessRow(p); break;
      case 26: AddLengthRow(p, "ids_perimeter"), AddAreaRow(p); break;
      default: break;
    }
    Shape::FillProperties(p, useCache);
  }
  if (p.flags & kCollectPoints) {
    // A polygon hands over its whole list as one entry, while rectangles and ellipses give one
    // entry per point, named from 1 on. SetPointFromGrid takes the values back in the same two
    // forms.
    if (classCode == 6) {
      NamedPoint np;
      np.name = Tr("ids_points");
      np.list = points;
      p.points.push_back(np);
    } else if (classCode == 3 || classCode == 5) {
      for (size_t i = 0; i < n; ++i) p.AddPoint(Format(Tr("ids_pointname"), static_cast<int>(i + 1)), points[i]);
    }
  }
}

bool Poly::SetPointFromGrid(int i, const NamedPoint& np) {
  if (classCode == 6) {
    // The grid can move vertices but not add or remove them, and an unchanged list causes no
    // redraw.
    if (np.list.size() != points.size() || np.list == points) return false;
    points = np.list;
  } else if (classCode == 3 || classCode == 5) {
    if (i < 0 || i >= static_cast<int>(points.size()) || points[static_cast<size_t>(i)] == np.point) return false;
    points[static_cast<size_t>(i)] = np.point;
    FitRule();
    // The third corner is snapped after any edit, so a value typed for it may end up at a slightly
    // different place.
    if (classCode == 3 && points.size() >= 3) points[2] = SnapToPerpendicular(points[0], points[1], points[2]);
  } else {
    return false;
  }
  UpdateBounds();
  RedrawFinal();
  return true;
}

bool Poly::ApplyProperty(const PropertyItem& item) {
  if (ApplyLabelType(item)) return true;
  if ((classCode == 17 || classCode == 19) && item.kind == 28) return ApplyLabelPos(item);
  if (item.kind == 31 && (classCode == 6 || classCode == 16 || classCode == 17)) {
    // Changes the mark bit alone, leaving the other flags as they are.
    const uint32_t v = item.value ? (polyFlags | 1u) : (polyFlags & ~1u);
    if (v != polyFlags) polyFlags = v, PropertyChanged();
    return true;
  }
  if (ApplyPenProperty(item)) return true;
  // A ring takes no fill settings, in line with its drawing, which never fills it.
  return classCode != 22 && ApplyFillProperty(item);
}

// ---- drawing ----------------------------------------------------------------------------------------------

std::vector<PlacedText> Poly::SegmentLabels() const {
  std::vector<PlacedText> out;
  // Label bit 13 turns on a length for each segment, and only the two segmented line kinds support
  // it.
  if ((classCode != 17 && classCode != 19) || !(labelMix & (uint64_t{1} << 13)) || !HasValues() || points.size() < 2)
    return out;
  const bool physical = HasPhysicalUnit(*this);
  // Keeps the gap beside the label the same size on every screen: 4 pixels at 96 dots per inch, 6
  // at 144.
  const LONG shift = MulDiv(4, ScreenDpiX(), 96);
  for (size_t i = 1; i < points.size(); ++i) {
    double v = 0;
    // Segment i - 1 joins points i - 1 and i, the same pair that places the label below.
    if (!GetSegmentLength(static_cast<int>(i) - 1, v)) continue;
    PlacedText t;
    t.text = FormatSingle(v);
    AppendLengthUnit(t.text, physical);
    const POINT a = points[i - 1], b = points[i];
    // Position 1 puts the text at the start of the segment; any other value puts it at the middle,
    // moved right to clear the line.
    if (labelpos == 1) {
      t.anchor = ScaleP(a);
    } else {
      t.anchor = ScaleP(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
      t.anchor.x += shift;
    }
    t.code = AnchorMiddleLeft;
    out.push_back(std::move(t));
  }
  return out;
}

void Poly::DrawLabelGdi(GdiDC& dc, bool noFrame) {
  DrawPlacedTextsGdi(dc, SegmentLabels(), noFrame);
  Shape::DrawLabelGdi(dc, noFrame);
}

void Poly::DrawLabelD2D(D2DTarget& rt, bool noFrame) {
  DrawPlacedTextsD2D(rt, SegmentLabels(), noFrame);
  Shape::DrawLabelD2D(rt, noFrame);
}

void Poly::DrawGdi(GdiDC& dc, bool output) {
  if (points.empty()) return;
  const GdiPen oldPen = dc.SelectPen(CreateScaledPen());
  const GdiBrush oldBrush = dc.SelectBrush(bBrush ? GdiBrush{false, logbrush.lbColor} : GdiBrush{});
  std::vector<POINT> v;
  for (POINT q : points) v.push_back(ScaleP(q));
  const size_t n = points.size();
  auto polyline = [&](const std::vector<POINT>& l) {
    dc.MoveTo(l[0].x, l[0].y);
    for (size_t i = 1; i < l.size(); ++i) dc.LineTo(l[i].x, l[i].y);
  };
  switch (classCode) {
    case 3:
      // The fourth corner is computed for drawing, and with just two points the first edge is
      // shown as a line.
      if (n >= 3) dc.Polygon({v[0], v[1], v[2], ScaleP(Corner4())});
      else if (n == 2) polyline(v);
      break;
    case 5:
      // The marks use untilted view coordinates, so they are drawn before the transform is set.
      DrawVertexMarksGdi(dc, v, logpen, HandleHalfSize());
      if (fit.valid) {
        const double z = Zoom();
        // The ellipse is drawn around (0, 0) and the transform then tilts it and moves it to its
        // centre.
        dc.SetWorldTransform({std::cos(fit.theta), std::sin(fit.theta), -std::sin(fit.theta), std::cos(fit.theta),
                              fit.centre.x * z, fit.centre.y * z});
        dc.Ellipse(static_cast<int>(-fit.a * z), static_cast<int>(-fit.b * z), static_cast<int>(fit.a * z),
                   static_cast<int>(fit.b * z));
        // Without this reset to the identity, the label drawn at the end would be tilted and
        // displaced as well.
        dc.SetWorldTransform({1, 0, 0, 1, 0, 0});
      }
      break;
    case 6: case 26:
      if (n >= 2) dc.Polygon(v);
      if (classCode == 6 && (polyFlags & 1)) DrawVertexMarksGdi(dc, v, logpen, HandleHalfSize());
      break;
    case 22: {
      // Neither outline of a ring is filled. The variable holds the brush that was selected
      // before, so that it can be put back after both are drawn.
      const GdiBrush none = dc.SelectBrush(GdiBrush{});
      if (n >= 2) dc.Polygon(v);
      std::vector<POINT> in;
      for (POINT q : innerPoints) in.push_back(ScaleP(q));
      if (in.size() >= 2) dc.Polygon(in);
      dc.SelectBrush(none);
      break;
    }
    default:
      if (n >= 2) polyline(v);
      if (classCode == 19 || (polyFlags & 1)) DrawVertexMarksGdi(dc, v, logpen, HandleHalfSize());
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  DrawLabelGdi(dc, output);
}

void Poly::DrawD2D(D2DTarget& rt, bool output) {
  if (points.empty()) return;
  rt.SetColor(D2DFromColorRef(logpen.lopnColor));
  const double w = static_cast<double>(GetScaledPenWidth());
  const D2DStroke st = StrokeOf(logpen);
  std::vector<DPOINT> v;
  for (POINT q : points) v.push_back(ScaleD(q));
  const size_t n = points.size();
  auto polyline = [&](const std::vector<DPOINT>& l) {
    for (size_t i = 0; i + 1 < l.size(); ++i) rt.DrawLine(l[i], l[i + 1], w, st);
  };
  switch (classCode) {
    case 3:
      if (n >= 3) DrawClosedPathD2D(rt, st, w, {v[0], v[1], v[2], ScaleD(Corner4())}, bBrush, logbrush.lbColor);
      else if (n == 2) polyline(v);
      break;
    case 5:
      DrawVertexMarksD2D(rt, v, HandleHalfSize());
      if (fit.valid) {
        const double z = Zoom();
        const auto keep = rt.GetTransform();
        const DPOINT c{fit.centre.x * z, fit.centre.y * z};
        const double cs = std::cos(fit.theta), sn = std::sin(fit.theta);
        // Rotates about the centre c rather than the origin: the last two terms are chosen so that
        // c maps to itself, and the ellipse can be given at its real position.
        rt.SetTransform({cs, sn, -sn, cs, c.x - cs * c.x + sn * c.y, c.y - sn * c.x - cs * c.y});
        if (bBrush) {
          rt.SetColor(D2DFromColorRef(logbrush.lbColor));
          rt.FillEllipse(c, fit.a * z, fit.b * z);
          // The target has one current colour, so the pen colour has to return after the fill,
          // before the outline is drawn.
          rt.SetColor(D2DFromColorRef(logpen.lopnColor));
        }
        rt.DrawEllipse(c, fit.a * z, fit.b * z, w, st);
        rt.SetTransform(keep);
      }
      break;
    case 6: case 26:
      if (n >= 2) DrawClosedPathD2D(rt, st, w, v, bBrush, logbrush.lbColor);
      if (classCode == 6 && (polyFlags & 1)) DrawVertexMarksD2D(rt, v, HandleHalfSize());
      break;
    case 22: {
      if (n >= 2) DrawClosedPathD2D(rt, st, w, v, false, 0);
      std::vector<DPOINT> in;
      for (POINT q : innerPoints) in.push_back(ScaleD(q));
      if (in.size() >= 2) DrawClosedPathD2D(rt, st, w, in, false, 0);
      break;
    }
    default:
      // With a single point this draws nothing, because the loop needs a pair.
      polyline(v);
      if (classCode == 19 || (polyFlags & 1)) DrawVertexMarksD2D(rt, v, HandleHalfSize());
  }
  DrawLabelD2D(rt, output);
}

// ---- the point-list tool ------------------------------------------------------------------------------------

namespace {

// Translates the type chosen in the program into a class code and flags. Types 31 and 32 are both
// ellipses, and flag 2 marks the one fitted through three points; types not listed become
// polygons.
void PolyKindOf(int meaType, int32_t& code, uint32_t& flags) {
  flags = 0;
  switch (meaType) {
    case 24: code = 16; break;
    case 25: code = 17; break;
    case 30: code = 19; break;
    case 31: code = 5; break;
    case 32: code = 5, flags = 2; break;
    case 33: code = 3; break;
    case 37: code = 22; break;
    case 34: code = 26; break;
    default: code = 6; break;
  }
}

// Draws in two ways. Click-per-vertex kinds fix a point at each press, with the last list entry
// following the mouse, while the others also collect points during a drag. The shape in progress
// is the inherited object; last_ is the client position last handled, used to ignore repeats.
class CPolyTool final : public CTool {
 public:
  void OnLButtonDown(HWND view, UINT flags, POINT client) override {
    CMeasureManager* m;
    POINT img;
    if (!BeginPress(view, client, m, img)) return;
    buttonDown_ = true;
    auto* poly = static_cast<Poly*>(object);
    if (!poly) {
      last_ = client;
      int32_t code;
      uint32_t pf;
      PolyKindOf(CurrentMeaType(), code, pf);
      auto* s = new Poly(code, img, pf);
      Adopt(m, s, view, true);
      // The new shape is touched further only if Adopt has made it the tool's current object.
      if (object != s) return;
      s->AddPoint(img, flags);
      RedrawShape(s);
      // The same place is stored twice: the first copy is the fixed vertex and the second becomes
      // the point that follows the mouse.
      if (s->ClickPerVertex()) s->AddPoint(img, flags), RedrawShape(s);
      return;
    }
    // Ignores a press at the place just handled, such as the second press of a double click, which
    // would add a duplicate vertex.
    if (client == last_) return;
    if (poly->ClickPerVertex()) {
      poly->TrackPoint(img, flags);
      const int h = poly->GetHandleCount();
      // The tracked point has just been fixed by this click and is included in the count, so the
      // shape is complete without another AddPoint: 3 points for a rectangle or three-point
      // ellipse, 5 for the other ellipse.
      if ((poly->classCode == 5 && poly->ThreePoint() && h == 3) || (poly->classCode == 5 && !poly->ThreePoint() && h == 5) ||
          (poly->classCode == 3 && h == 3)) {
        RedrawShape(poly);
        Finish();
        return;
      }
      poly->AddPoint(img, flags);
      last_ = client;
      RedrawShape(poly);
      // The first click of the inner outline finds an empty list, so it needs a second copy to
      // move, as at the start of the shape.
      if (poly->classCode == 22 && poly->editingInner && poly->innerPoints.size() == 1)
        poly->AddPoint(img, flags), RedrawShape(poly);
      return;
    }
    if (poly->AddPoint(img, flags | kEditStep)) last_ = client, RedrawShape(poly);
  }

  void OnMouseMove(HWND view, UINT flags, POINT client) override {
    if (!IsPointInClient(view, client) || !IsPointInImage(client, view)) return;
    SetMeasureCursor();
    auto* poly = static_cast<Poly*>(object);
    if (!poly || client == last_) return;
    POINT img = client;
    ClientToImagePoint(img, view);
    if (poly->ClickPerVertex()) {
      poly->TrackPoint(img, flags);
    } else if (!buttonDown_) {
      // With the button up, the last point follows the mouse; with it held, the branch below adds
      // points along the path.
      poly->TrackPoint(img, flags);
      last_ = client;
    } else {
      if (!poly->AddPoint(img, flags)) return;
      last_ = client;
    }
    RedrawShape(poly);
  }

  void OnLButtonUp(HWND view, UINT flags, POINT client) override {
    if (flags & kEditCancel) return;
    buttonDown_ = false;
    auto* poly = static_cast<Poly*>(object);
    if (!IsPointInImage(client, view)) {
      MessageBeep(MB_ICONWARNING);
      return;
    }
    if (poly && poly->classCode == 16) {
      POINT img = client;
      ClientToImagePoint(img, view);
      // The release point is kept even if it lies close to the last one, so the curve ends where
      // the button was let go.
      if (poly->AddPoint(img, flags | kEditStep)) last_ = client, RedrawShape(poly);
    }
  }

  void OnRButtonDown(HWND view, UINT flags, POINT client) override {
    if (!IsPointInClient(view, client)) return;
    CMeasureManager* m = FindMeasureManager(view);
    auto* poly = static_cast<Poly*>(object);
    POINT img = client;
    ClientToImagePoint(img, view);
    if (poly) {
      if (poly->classCode == 22 && poly->editingInner) {
        // True means that the inner outline had enough points, and the shape is done. Otherwise
        // the inner list has been emptied and drawing goes on.
        if (poly->RemoveLastPoint()) Finish();
      } else if (poly->classCode == 22) {
        // Success closes the outer outline and switches to the inner one; with too few points the
        // whole shape is dropped.
        if (!poly->RemoveLastPoint()) Drop(m);
      } else if (poly->classCode == 5 || poly->classCode == 3) {
        // After one point is taken back, the new last point jumps to the mouse and the ellipse is
        // fitted again.
        if (poly->RemoveLastPoint()) poly->TrackPoint(img, flags), RedrawShape(poly);
        else Drop(m);
      } else {
        Finish();
        // The local pointer is used here because the tool has already finished with the shape. The
        // removed point is the one that was still moving; if too few remain without it, the shape
        // is deleted from its layer.
        if (!poly->RemoveLastPoint() && m && m->currentLayer) m->currentLayer->DeleteShape(poly);
      }
      return;
    }
    // With nothing being drawn, a right click on a vertex of the one selected polygon or ring
    // deletes that vertex.
    if (m && m->currentLayer && m->view.selection.size() == 1) {
      auto* sel = dynamic_cast<Poly*>(m->view.selection[0]);
      if (sel && (sel->classCode == 6 || sel->classCode == 22)) {
        const int h = sel->HandleAtPoint(img, true);
        if (h) {
          const int outer = static_cast<int>(sel->points.size());
          // Handles count from 1 and run on from the outer to the inner points: with 4 outer
          // points, handle 6 is inner index 6 - 1 - 4 = 1.
          if (sel->classCode == 22 && h - 1 >= outer) {
            if (h - 1 - outer < static_cast<int>(sel->innerPoints.size())) sel->DeleteVertex(h - 1 - outer, true);
          } else {
            sel->DeleteVertex(h - 1, false);
          }
          return;
        }
      }
    }
    CTool::OnRButtonDown(view, flags, client);
  }

  bool OnKeyDown(HWND view, UINT vk, UINT repeat, UINT flags) override {
    if (vk == VK_DELETE) {
      CTool::CancelAll(FindMeasureManager(view));
      return true;
    }
    return CTool::OnKeyDown(view, vk, repeat, flags);
  }

 private:
  bool buttonDown_ = false;
  POINT last_{INT32_MIN, INT32_MIN};
};

}  // namespace

CTool& PolyToolInstance() {
  // One tool serves the whole program and is created at the first call. BeingDrawn compares shapes
  // with its current object, so a second instance would break that test.
  static CPolyTool tool;
  return tool;
}

bool Poly::GetPixelStats(PixelStats& s) const {
  // A shape still being drawn gives no pixel statistics.
  if (!complete) return false;
  switch (classCode) {
    case 3: {
      double t = 0;
      if (points.size() < 3 || !GetAngle(t)) return false;
      // The region is passed with the angle of its first edge, so a tilted rectangle counts its
      // own pixels and not those of its bounding box.
      return PixelStatsOver(Manager() ? Manager()->image : nullptr, TurnedRectRegion(points[0], points[1], points[2], t), s);
    }
    case 5: return fit.valid && PixelStatsOver(Manager() ? Manager()->image : nullptr, FittedEllipseRegion(fit), s);
    case 6:
    case 26: return points.size() >= 3 && PixelStatsOver(Manager() ? Manager()->image : nullptr, PolygonRegion(points), s);
    default: return false;
  }
}
