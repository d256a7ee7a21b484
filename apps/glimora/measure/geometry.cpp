/*
 * Computes the plane geometry behind the measuring objects: areas, lengths, angles, snapping,
 * limits on moves, and circles and ellipses through given points. The functions keep no state
 * between calls, and integer points are widened to double before products are formed. Those that
 * can fail return false: the line intersection and the circle then leave their outputs untouched,
 * while the ellipse fits clear the valid flag first and fill the rest only on success. Both
 * ellipse fits order the axes before SetFoci derives the foci from them.
 */
#include "measure/geometry.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>

// Sums signed trapezoids between each edge and the x axis; the absolute value makes the result
// independent of the drawing direction. The square (0,0), (10,0), (10,10), (0,10) sums to 200 and
// gives 100. In a self-crossing outline, parts that run in opposite directions cancel.
double PolygonArea(const POINT* p, int count) {
  if (count < 3) return 0;
  double s = 0;
  for (int i = 0; i < count; ++i) {
    const int j = i + 1 == count ? 0 : i + 1;
    s += (static_cast<double>(p[i].x) - p[j].x) * (static_cast<double>(p[j].y) + p[i].y);
  }
  return std::fabs(s) / 2;
}

// With closed set, two points count their distance twice, there and back.
double PolylineLength(const POINT* p, int count, bool closed) {
  if (count < 2) return 0;
  double s = 0;
  for (int i = 0; i + 1 < count; ++i) s += Dist(p[i], p[i + 1]);
  if (closed) s += Dist(p[count - 1], p[0]);
  return s;
}

// Ramanujan's approximation from the two semi-axes. For a circle h is 0 and the result is exactly
// 2 * kPi * r; the guard avoids 0 / 0 for a point.
double EllipsePerimeter(double a, double b) {
  if (a + b <= 0) return 0;
  const double h = ((a - b) / (a + b)) * ((a - b) / (a + b));
  return kPi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
}

// Treats both pairs as infinite lines, so the result may lie outside either segment. d is the
// cross product of the directions and vanishes for parallel lines. (0,0)-(10,10) and (0,10)-(10,0)
// give d = 200 and the point (5, 5).
bool IntersectLines(DPOINT& out, DPOINT a1, DPOINT a2, DPOINT b1, DPOINT b2) {
  const double d = (b1.y - b2.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a1.y - a2.y);
  if (std::fabs(d) <= DBL_EPSILON) return false;
  const double g = (a2.y - a1.y) * a1.x - (a2.x - a1.x) * a1.y;
  const double h = (b2.y - b1.y) * b1.x - (b2.x - b1.x) * b1.y;
  const double x = (g * (b2.x - b1.x) - h * (a2.x - a1.x)) / d;
  const double y = (h * (a1.y - a2.y) - g * (b1.y - b2.y)) / d;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out = {x, y};
  return true;
}

// Compares along one axis only, y when the x values coincide, so p must already lie on the line
// through a and b.
bool IsBetween(DPOINT p, DPOINT a, DPOINT b) {
  const bool useX = std::fabs(a.x - b.x) >= DBL_EPSILON;
  const double pc = useX ? p.x : p.y, ac = useX ? a.x : a.y, bc = useX ? b.x : b.y;
  return (bc - pc >= 0) == (pc - ac >= 0);
}

// Moves p along one axis, not perpendicularly. Dividing by the larger difference keeps the
// quotient small: for (0,0)-(10,20) and p = (9,10), y is kept and x becomes 5.
POINT SnapToLine(POINT a, POINT b, POINT p) {
  if (a.y == b.y) return {p.x, a.y};
  if (a.x == b.x) return {a.x, p.y};
  const double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  if (std::fabs(x1 - x0) < std::fabs(y1 - y0)) return {RoundHalfUp((p.y - y0) * (x1 - x0) / (y1 - y0) + x0), p.y};
  return {p.x, RoundHalfUp((p.x - x0) * (y1 - y0) / (x1 - x0) + y0)};
}

// Puts p on the line through b at right angles to a-b. For a = (0,0), b = (20,10) and p.y = 30, x
// is 20 + 0.5 * (10 - 30) = 10.
POINT SnapToPerpendicular(POINT a, POINT b, POINT p) {
  if (a.x == b.x) return {p.x, b.y};
  if (a.y == b.y) return {b.x, p.y};
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  if (std::fabs(dx) > std::fabs(dy)) return {RoundHalfUp(b.x + dy / dx * (static_cast<double>(b.y) - p.y)), p.y};
  return {p.x, RoundHalfUp(b.y + dx / dy * (static_cast<double>(b.x) - p.x))};
}

// The result lies between 0 and kPi and does not depend on the order of the points. With y growing
// downwards, a line rising to the right, such as (0,0)-(10,-10), gives 45 degrees.
double LineAngle(POINT a, POINT b) {
  if (a.x == b.x) return kPi / 2;
  if (a.y == b.y) return 0;
  const double g = std::atan2(static_cast<double>(a.y) - b.y, static_cast<double>(a.x) - b.x);
  return g > 0 ? kPi - g : -g;
}

double AngleBetweenLines(DPOINT p1, DPOINT p2, DPOINT p3, DPOINT p4) {
  const double dx1 = p2.x - p1.x, dy1 = p2.y - p1.y, dx2 = p4.x - p3.x, dy2 = p4.y - p3.y;
  const bool v1 = std::fabs(dx1) < kFltEpsilon, v2 = std::fabs(dx2) < kFltEpsilon;
  // Folds a direction into 0 to kPi / 2, since the lines have no orientation here.
  auto acute = [](double dy, double dx) {
    double t = std::fabs(std::atan2(dy, dx));
    return t > kPi / 2 ? kPi - t : t;
  };
  if (v1 && v2) return 0;
  if (v1) return kPi / 2 - acute(dy2, dx2);
  if (v2) return kPi / 2 - acute(dy1, dx1);
  const double m1 = dy1 / dx1, m2 = dy2 / dx2, d = m1 * m2 + 1;
  // Slopes whose product is -1 are perpendicular, and the tangent formula below would divide by
  // zero.
  if (std::fabs(d) < kFltEpsilon) return kPi / 2;
  return std::atan(std::fabs((m2 - m1) / d));
}

// The angle at p1 by the law of cosines; m is the negated cosine, hence kPi minus the arc cosine.
// Squared sides 100, 100 and 200 give m = 0 and a right angle.
double VertexAngle(POINT p0, POINT p1, POINT p2) {
  if (p0 == p1 || p2 == p0 || p2 == p1) return 0;
  const double a2 = Dist2(ToD(p2), ToD(p1)), b2 = Dist2(ToD(p1), ToD(p0)), c2 = Dist2(ToD(p2), ToD(p0));
  // Rounding can push the quotient just past 1 for points in a line, where acos would return NaN.
  const double m = std::clamp((c2 - b2 - a2) / (2 * std::sqrt(a2 * b2)), -1.0, 1.0);
  return kPi - std::acos(m);
}

bool ClampOffsetToRect(POINT& offset, const RECT& r, const RECT& bounds) {
  // Widening the bounds by the object lets one that already sticks out move back in but no further
  // out: with bounds 0 to 100 and an object from 90 to 120, x may change by -90 to 0.
  RECT u = bounds;
  if (!r.IsRectEmpty()) {
    u.left = std::min(u.left, std::min(r.left, r.right));
    u.top = std::min(u.top, std::min(r.top, r.bottom));
    u.right = std::max(u.right, std::max(r.left, r.right));
    u.bottom = std::max(u.bottom, std::max(r.top, r.bottom));
  }
  const LONG loX = u.left - std::min(r.left, r.right), hiX = u.right - std::max(r.left, r.right);
  const LONG loY = u.top - std::min(r.top, r.bottom), hiY = u.bottom - std::max(r.top, r.bottom);
  // An object wider than the bounds has an empty range; it then does not move along that axis.
  offset.x = loX > hiX ? 0 : std::clamp(offset.x, loX, hiX);
  offset.y = loY > hiY ? 0 : std::clamp(offset.y, loY, hiY);
  return offset.x != 0 || offset.y != 0;
}

bool ClampOffsetToPoints(POINT& off, const std::vector<POINT>& check, const std::vector<POINT>& pts,
                         const RECT& b) {
  // One checked point already outside lifts the limit altogether: the offset stays as given and
  // the result is true even for a zero offset.
  for (POINT q : check)
    if (q.x < b.left || q.x > b.right || q.y < b.top || q.y > b.bottom) return true;
  if (pts.empty()) return off.x != 0 || off.y != 0;
  // Intersects the ranges the points allow. x values 10 and 40 within 0 to 100 leave -10 to 60, so
  // an offset of 80 becomes 60. std::clamp needs low <= high, so the points may not span more than
  // b.
  LONG lx = INT32_MIN, hx = INT32_MAX, ly = INT32_MIN, hy = INT32_MAX;
  for (POINT q : pts) {
    lx = std::max(lx, b.left - q.x), hx = std::min(hx, b.right - q.x);
    ly = std::max(ly, b.top - q.y), hy = std::min(hy, b.bottom - q.y);
  }
  off.x = std::clamp(off.x, lx, hx);
  off.y = std::clamp(off.y, ly, hy);
  return off.x != 0 || off.y != 0;
}

double DistancePointToLine(DPOINT p, DPOINT a, DPOINT b) {
  if (std::fabs(a.x - b.x) < kFltEpsilon) return std::fabs(p.x - a.x);
  if (std::fabs(a.y - b.y) < kFltEpsilon) return std::fabs(p.y - a.y);
  const double dx = b.x - a.x, dy = a.y - b.y;
  // The cross product divided by the line's length is the distance; for (0,0)-(3,4) and p = (5,0)
  // it is 20 / 5 = 4.
  const double cross = dy * (p.x - a.x) + dx * (p.y - a.y);
  return std::sqrt(cross * cross / (dx * dx + dy * dy));
}

bool CircleFrom3Points(POINT p1, POINT p2, POINT p3, DPOINT& centre, double& radius) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  const double dx2 = x2 - x1, dy2 = y2 - y1, dx3 = x3 - x1, dy3 = y3 - y1;
  // Twice the signed area of the triangle, up to sign; zero when the points are collinear or two
  // coincide, so no circle is defined.
  const double det = dx3 * dy2 - dx2 * dy3;
  if (std::fabs(det) <= DBL_EPSILON) return false;
  const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
  const double cx = ((s3 - s1) * dy2 - (s2 - s1) * dy3) / (2 * det);
  const double cy = ((s2 - s1) * dx3 - (s3 - s1) * dx2) / (2 * det);
  const double r = std::hypot(x1 - cx, y1 - cy);
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return false;
  centre = {cx, cy};
  radius = r;
  return true;
}

namespace {

// Expects a to be the major semi-axis and theta its direction; a = 5 and b = 3 put the foci 4 from
// the centre.
void SetFoci(EllipseFit& f) {
  const double c = std::sqrt(std::max(0.0, f.a * f.a - f.b * f.b));
  f.focus1 = {f.centre.x + c * std::cos(f.theta), f.centre.y + c * std::sin(f.theta)};
  f.focus2 = {f.centre.x - c * std::cos(f.theta), f.centre.y - c * std::sin(f.theta)};
}

}  // namespace

// p0-p1 and p1-p2 are taken as adjacent sides of the enclosing box: (0,0), (10,0), (10,6) give
// centre (5,3), a = 5, b = 3. Only the length of the second side counts, not its direction.
bool EllipseFrom3Points(POINT p0, POINT p1, POINT p2, EllipseFit& out) {
  out.valid = false;
  if (p1 == p0 || p1 == p2) return false;
  EllipseFit f;
  f.centre = {(static_cast<double>(p0.x) + p2.x) / 2, (static_cast<double>(p0.y) + p2.y) / 2};
  f.a = Dist(p0, p1) / 2;
  f.b = Dist(p1, p2) / 2;
  f.theta = p1.x == p0.x ? kPi / 2
                         : std::atan((static_cast<double>(p1.y) - p0.y) / (static_cast<double>(p1.x) - p0.x));
  if (f.a < f.b) {
    f.theta += kPi / 2;
    std::swap(f.a, f.b);
  }
  SetFoci(f);
  f.valid = true;
  out = f;
  return true;
}

bool EllipseFrom5Points(const POINT* p, EllipseFit& out) {
  out.valid = false;
  // Rows [x², xy, y², x, y | -1], solved by elimination with partial pivoting; the determinant is the
  // product of the pivots with the sign of the row swaps.
  // Solved about the points' mean, so that far images keep their precision; the centre moves back after.
  double mx = 0, my = 0;
  for (int i = 0; i < 5; ++i) mx += p[i].x / 5.0, my += p[i].y / 5.0;
  std::array<std::array<double, 6>, 5> m{};
  for (int i = 0; i < 5; ++i) {
    const double x = p[i].x - mx, y = p[i].y - my;
    m[i] = {x * x, x * y, y * y, x, y, -1};
  }
  double det = 1;
  for (int c = 0; c < 5; ++c) {
    int best = c;
    for (int r = c + 1; r < 5; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[best][c])) best = r;
    // A column without a pivot means the points do not fix one conic, as when a point repeats;
    // nearly singular cases are left to the determinant test.
    if (m[best][c] == 0) return false;
    if (best != c) {
      std::swap(m[best], m[c]);
      det = -det;
    }
    det *= m[c][c];
    for (int r = c + 1; r < 5; ++r) {
      const double k = m[r][c] / m[c][c];
      for (int j = c; j < 6; ++j) m[r][j] -= k * m[c][j];
    }
  }
  if (!std::isfinite(det) || std::fabs(det) <= DBL_EPSILON) return false;
  std::array<double, 5> s{};
  for (int r = 4; r >= 0; --r) {
    double v = m[r][5];
    for (int j = r + 1; j < 5; ++j) v -= m[r][j] * s[j];
    s[r] = v / m[r][r];
  }
  for (double v : s)
    if (!std::isfinite(v)) return false;
  // The coefficients belong to Ax² + Bxy + Cy² + Dx + Ey + 1 = 0 about the mean.
  const double A = s[0], B = s[1], C = s[2], D = s[3], E = s[4];
  const double M = 4 * A * C - B * B;
  // Only a positive discriminant means an ellipse; the negated comparison rejects NaN too.
  if (!(M > 0)) return false;
  const double t1 = A - E * E / 4 - (2 * A * E - B * D) * (2 * A * E - B * D) / (4 * M);
  const double t2 = C - D * D / 4 - (2 * C * D - B * E) * (2 * C * D - B * E) / (4 * M);
  // Rejects conics without real points: A = C = 1 gives t1 = t2 = 1, while a circle of radius 2
  // has A = C = -1/4 and passes.
  if (!(t1 < 0 || t2 < 0)) return false;
  EllipseFit f;
  f.centre = {(B * E - 2 * C * D) / M, (B * D - 2 * A * E) / M};
  const double xc = f.centre.x, yc = f.centre.y;
  const double k = 2 * (A * xc * xc + B * xc * yc + C * yc * yc - 1);
  const double X = std::sqrt((A - C) * (A - C) + B * B);
  f.a = std::sqrt(k / (A + C + X));
  f.b = std::sqrt(k / (A + C - X));
  f.theta = A == C ? (B == 0 ? 0 : std::copysign(kPi / 4, B)) : std::atan(B / (A - C)) / 2;
  if (!std::isfinite(f.a) || !std::isfinite(f.b) || !std::isfinite(f.theta) || !std::isfinite(xc) ||
      !std::isfinite(yc))
    return false;
  if (f.a < f.b) std::swap(f.a, f.b);
  const double c2 = std::cos(f.theta) * std::cos(f.theta), s2 = std::sin(f.theta) * std::sin(f.theta),
               sc = std::sin(f.theta) * std::cos(f.theta);
  // The quadratic form is larger along the shorter axis, so theta is turned when it points that
  // way. A = -1/4, C = -1/9 starts at 0 and ends at kPi / 2.
  if (std::fabs(A * c2 + B * sc + C * s2) > std::fabs(A * s2 - B * sc + C * c2)) f.theta += kPi / 2;
  // The shift back must precede SetFoci, which places the foci relative to the centre.
  f.centre.x += mx;
  f.centre.y += my;
  SetFoci(f);
  f.valid = true;
  out = f;
  return true;
}

// Projects p1 and p2 onto the parallel to p1-p2 through p3. (0,0), (10,10) and (0,10) give (-5,5)
// and (5,15). Vertical and horizontal lines are handled first because e or g would divide by zero.
void DimensionLinePoints(POINT p1, POINT p2, POINT p3, DPOINT& d1, DPOINT& d2) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  if (p1.x == p2.x) {
    d1 = {x3, y1};
    d2 = {x3, y2};
    return;
  }
  if (p1.y == p2.y) {
    d1 = {x1, y3};
    d2 = {x2, y3};
    return;
  }
  const double e = (y1 - y2) / (x1 - x2), f = y3 - x3 * e, g = -1 / e;
  d1.x = (f - (y1 - x1 * g)) / (g - e);
  d1.y = d1.x * g + (y1 - x1 * g);
  d2.x = (f - (y2 - x2 * g)) / (g - e);
  d2.y = d2.x * g + (y2 - x2 * g);
}
