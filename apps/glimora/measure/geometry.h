// Plane geometry of the measurement objects: image-pixel points, reals in double precision. Fits and
// intersections return false for degenerate input instead of dividing by zero.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/win32.h"

struct DPOINT {
  double x = 0;
  double y = 0;
  friend bool operator==(const DPOINT&, const DPOINT&) = default;
};
inline DPOINT ToD(POINT p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
inline double Dist(DPOINT a, DPOINT b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline double Dist(POINT a, POINT b) { return Dist(ToD(a), ToD(b)); }
inline double Dist2(DPOINT a, DPOINT b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

constexpr double kPi = 3.14159265358979323846;
constexpr double kFltEpsilon = 1.1920928955078125e-7;

// Shoelace area of the closed polygon (callers pass more than 2 points).
double PolygonArea(const POINT* p, int count);
// Sum of the segment lengths; with closed, plus the segment back to the first point.
double PolylineLength(const POINT* p, int count, bool closed);
// Ramanujan's second approximation.
double EllipsePerimeter(double a, double b);
// The crossing of the infinite lines a1-a2 and b1-b2; false for parallel lines.
bool IntersectLines(DPOINT& out, DPOINT a1, DPOINT a2, DPOINT b1, DPOINT b2);
// For a point on the line a-b: whether it lies between the ends (see the rule of the x or y coordinate).
bool IsBetween(DPOINT p, DPOINT a, DPOINT b);
// p held on the line through a and b, moved along one axis.
POINT SnapToLine(POINT a, POINT b, POINT p);
// p held on the perpendicular to a-b through b, moved along one axis.
POINT SnapToPerpendicular(POINT a, POINT b, POINT p);

// Inclination of a-b in [0, pi] with y counted upward.
double LineAngle(POINT a, POINT b);
// The acute angle between the lines p1-p2 and p3-p4, in [0, pi/2].
double AngleBetweenLines(DPOINT p1, DPOINT p2, DPOINT p3, DPOINT p4);
// The angle at p1 between p0 and p2, in [0, pi]; 0 when two of the points coincide.
double VertexAngle(POINT p0, POINT p1, POINT p2);

// Limits an offset so that the rectangle r stays within (or does not move further out of) the bounds;
// true when an offset remains.
bool ClampOffsetToRect(POINT& offset, const RECT& r, const RECT& bounds);

// The offset limited so that every point stays inside the bounds; an offset stays as given when a point
// is outside already (check holds the points that decide that, pts those that are limited). True when an
// offset remains.
bool ClampOffsetToPoints(POINT& offset, const std::vector<POINT>& check, const std::vector<POINT>& pts,
                         const RECT& bounds);

// The distance of p from the unbounded line through a and b; a line whose ends differ by less than
// kFltEpsilon in x (or else in y) counts as vertical (horizontal).
double DistancePointToLine(DPOINT p, DPOINT a, DPOINT b);

// The circle through three points; false for collinear or coincident points.
bool CircleFrom3Points(POINT p1, POINT p2, POINT p3, DPOINT& centre, double& radius);

struct EllipseFit {
  bool valid = false;
  DPOINT centre, focus1, focus2;
  double a = 0, b = 0, theta = 0;
};
// The ellipse whose bounding rectangle has the corners p0, p1, p2 (a right angle at p1).
bool EllipseFrom3Points(POINT p0, POINT p1, POINT p2, EllipseFit& out);
// The conic A x² + B xy + C y² + D x + E y = -1 through five points, when it is a real ellipse.
bool EllipseFrom5Points(const POINT* p, EllipseFit& out);

// The ends of a dimension line: the feet of the perpendiculars from the base points on the parallel
// through the offset point.
void DimensionLinePoints(POINT p1, POINT p2, POINT p3, DPOINT& d1, DPOINT& d2);

// Rounding of geometry results that become pixels: add one half, truncate toward zero.
inline LONG RoundHalfUp(double v) { return static_cast<LONG>(v + 0.5); }
