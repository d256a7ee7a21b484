/*
 * Turns two shapes into text rows by looking up their kinds in a table and running the handler
 * found there. Handlers read the geometry through the shapes' accessors and return false when one
 * they need has nothing to give; small builders name the rows and format the numbers. The lookup
 * tries both orders and passes the shapes in the order of the entry, so a handler can rely on
 * which argument holds the line and which the centre. Angles stay in radians until a row is
 * written, when the measurement settings choose the unit.
 */
#include "props/relations.h"

#include <array>
#include <cmath>

#include "measure/geometry.h"
#include "measure/services.h"
#include "measure/shape.h"

namespace props {

namespace {

// Factors from radians to degrees (180 / pi) and to multiples of pi (1 / pi): pi / 2 becomes 90
// and 0.5.
constexpr double kDegrees = 57.29577951308232, kTurns = 0.3183098861837907;

WString Indexed(const char* key, int index) { return Format(u"%s.%d", Tr(key), index); }

// Rows named base (or "base (unit)" for each unit with "ShowAllAngle").
void AngleRowsNamed(ShapeProperties& out, const WString& base, double x) {
  // One angle gives three rows in this mode, so callers cannot count on a fixed number of rows.
  if (Settings().showAllAngle) {
    static const char* const units[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
    const double f[3] = {1, kDegrees, kTurns};
    for (int u = 0; u < 3; ++u) out.AddValue(Format(u"%s (%s)", base, Tr(units[u])), FormatSingle(x * f[u]), 2);
    return;
  }
  const int unit = Settings().angleUnit;
  // A unit other than 1 or 2 leaves the value in radians.
  const double f = unit == 1 ? kDegrees : unit == 2 ? kTurns : 1;
  out.AddValue(base, FormatSingle(x * f), 2);
}

// A zero divisor is caught before the division; a quotient that overflows or is not a number gives
// the ids_na text too.
WString Ratio(double a, double b) { return b == 0 || !std::isfinite(a / b) ? Tr("ids_na") : FormatSingle(a / b); }

// The distance of p from the infinite line through a and b (from a when the ends coincide).
double PointLineDistance(DPOINT p, DPOINT a, DPOINT b) {
  const double len = Dist(a, b);
  if (len <= 0) return Dist(p, a);
  // The cross product over the base length. For p (5, 0) and the line from (0, 0) to (4, 3): |4 *
  // 0 - (-5) * 3| / 5 = 3.
  return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / len;
}

// A line object's ends: a straight line's points 0-1, a line pair's line 1 (points 0-1) and line 2 (2-3).
struct Lines {
  DPOINT p[4];
  int count = 0;
};
// Leaves l untouched on failure. Code that reads p[2] and p[3] must first check that count is 2,
// as a single line fills just p[0] and p[1].
bool GetLines(const Shape& s, Lines& l) {
  std::array<DPOINT, 256> buf{};
  const int n = s.GetUnitPoints(buf.data());
  if (n < 2) return false;
  const int kind = s.GetObjectKind();
  const bool pair = kind == 8 || kind == 9 || kind == 14;
  // A pair kind with fewer than four points fails here and does not pass as a single line.
  if (pair && n < 4) return false;
  l.count = pair ? 2 : 1;
  for (int i = 0; i < 2 * l.count; ++i) l.p[i] = buf[static_cast<size_t>(i)];
  return true;
}

// Index 0 gives the plain name, 1 and up a numbered one ending in ".1", ".2" and so on; 10 is the
// kind stored with the row.
void Distance(ShapeProperties& out, double d, int index) {
  out.AddValue(index ? Indexed("ids_sheet9", index) : Tr("ids_sheet9"), FormatSingle(d), 10);
}

bool PairCentreDistance(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT ca, cb;
  if (!a.GetCenter(ca) || !b.GetCenter(cb)) return false;
  Distance(out, Dist(ca, cb), 0);
  return true;
}

// Expects the centre in a and the line in b. The line counts as infinite, so the nearest point may
// lie beyond its ends.
bool PairPointLineDistance(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT c;
  Lines l;
  if (!a.GetCenter(c) || !GetLines(b, l)) return false;
  Distance(out, PointLineDistance(c, l.p[0], l.p[1]), 0);
  return true;
}

bool PairPointLinesDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT c;
  Lines l;
  if (!a.GetCenter(c) || !GetLines(b, l) || l.count < 2) return false;
  Distance(out, PointLineDistance(c, l.p[0], l.p[1]), 1);
  Distance(out, PointLineDistance(c, l.p[2], l.p[3]), 2);
  return true;
}

bool PairPointCentresDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT c, c1, c2;
  if (!a.GetCenter(c) || !b.GetTwoCenters(c1, c2)) return false;
  Distance(out, Dist(c, c1), 1);
  Distance(out, Dist(c, c2), 2);
  return true;
}

// Order matters for the ratio but not for the average: 30 and 60 degrees give 45 and 0.5, the
// reverse gives 45 and 2. Both angles are read before a row is written, so a failure leaves out
// unchanged.
bool PairAngles(ShapeProperties& out, const Shape& a, const Shape& b) {
  double x, y;
  if (!a.GetAngle(x) || !b.GetAngle(y)) return false;
  AddIndexedAngleRows(out, x, 1);
  AddIndexedAngleRows(out, y, 2);
  AngleRowsNamed(out, Tr("ids_avg"), (x + y) / 2);
  out.AddValue(Tr("ids_ratio"), Ratio(x, y), 23);
  return true;
}

bool PairLines(ShapeProperties& out, const Shape& a, const Shape& b) {
  Lines p, q;
  if (!GetLines(a, p) || !GetLines(b, q)) return false;
  AddAngleRows(out, AngleBetweenLines(p.p[0], p.p[1], q.p[0], q.p[1]));
  double la, lb;
  // Lengths are optional: without both, the four length rows are left out and the pair still
  // succeeds.
  if (a.GetLength(la) && b.GetLength(lb)) {
    out.AddValue(Indexed("ids_sheet5", 1), FormatSingle(la), 0);
    out.AddValue(Indexed("ids_sheet5", 2), FormatSingle(lb), 0);
    out.AddValue(Tr("ids_avg"), FormatSingle((la + lb) / 2), 17);
    out.AddValue(Tr("ids_ratio"), Ratio(la, lb), 23);
  }
  DPOINT s;
  // The order of the tests matters, since s is set by the first one. A crossing counts when it
  // lies on both segments: (0, 0)-(1, 1) and the line y = 2 meet at (2, 2), beyond the first
  // segment, so the row reads ids_na.
  const bool crosses = IntersectLines(s, p.p[0], p.p[1], q.p[0], q.p[1]) && IsBetween(s, p.p[0], p.p[1]) &&
                       IsBetween(s, q.p[0], q.p[1]);
  out.AddValue(Tr("ids_intersection"), crosses ? FormatPoint(s.x, s.y) : Tr("ids_na"), 13);
  return true;
}

bool PairLinePointDistance(ShapeProperties& out, const Shape& a, const Shape& b) {
  // Swapped because the table puts the line first here, while the helper wants the centre first.
  return PairPointLineDistance(out, b, a);
}

// One angle, from the first line of each side; a pair's second line is not looked at.
bool PairLineParallelAngle(ShapeProperties& out, const Shape& a, const Shape& b) {
  Lines p, q;
  if (!GetLines(a, p) || !GetLines(b, q)) return false;
  AddAngleRows(out, AngleBetweenLines(p.p[0], p.p[1], q.p[0], q.p[1]));
  return true;
}

bool PairLinePerpendicularAngles(ShapeProperties& out, const Shape& a, const Shape& b) {
  Lines p, q;
  if (!GetLines(a, p) || !GetLines(b, q) || q.count < 2) return false;
  AddIndexedAngleRows(out, AngleBetweenLines(p.p[0], p.p[1], q.p[0], q.p[1]), 1);
  AddIndexedAngleRows(out, AngleBetweenLines(p.p[0], p.p[1], q.p[2], q.p[3]), 2);
  return true;
}

bool PairParallelAngle(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairLineParallelAngle(out, a, b);
}
bool PairParallelPerpendicularAngles(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairLinePerpendicularAngles(out, a, b);
}

bool PairLineCentresDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  Lines l;
  DPOINT c1, c2;
  if (!b.GetTwoCenters(c1, c2) || !GetLines(a, l)) return false;
  Distance(out, PointLineDistance(c1, l.p[0], l.p[1]), 1);
  Distance(out, PointLineDistance(c2, l.p[0], l.p[1]), 2);
  return true;
}

// The distance row is written before the areas are asked for, so out may already hold that row
// when false comes back; the rows count on true.
bool PairCentreDistanceAndAreas(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairCentreDistance(out, a, b) && AddAreaComparison(out, a, b);
}

bool PairCircles(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairCentreDistanceAndAreas(out, a, b);
}

bool PairLinesPointDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairPointLinesDistances(out, b, a);
}

bool PairCentresLinesDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT c[2];
  Lines l;
  if (!a.GetTwoCenters(c[0], c[1]) || !GetLines(b, l) || l.count < 2) return false;
  int index = 1;
  for (const DPOINT& centre : c)
    for (int line = 0; line < 2; ++line)
      Distance(out, PointLineDistance(centre, l.p[2 * line], l.p[2 * line + 1]), index++);
  return true;
}

bool PairLinesCentresDistances(ShapeProperties& out, const Shape& a, const Shape& b) {
  return PairCentresLinesDistances(out, b, a);
}

// Matches the centres by position, first with first and second with second; crosswise distances
// are not listed.
bool PairTwoCircles(ShapeProperties& out, const Shape& a, const Shape& b) {
  DPOINT a1, a2, b1, b2;
  if (!a.GetTwoCenters(a1, a2) || !b.GetTwoCenters(b1, b2)) return false;
  Distance(out, Dist(a1, b1), 1);
  Distance(out, Dist(a2, b2), 2);
  return true;
}

// Takes the stored name from the function itself, so the two cannot drift apart.
#define H(fn) fn, #fn
// A pair stands here once, lower kind first, because the lookup tries both orders. A new handler
// must take the entry's first kind as a and the second as b. A pair that is not listed, such as 9
// with 9, gives no rows.
constexpr PairEntry kTable[] = {
    {0, 0, H(PairCentreDistance)},         {0, 2, H(PairPointLineDistance)},
    {0, 3, H(PairCentreDistance)},         {0, 5, H(PairCentreDistance)},
    {0, 6, H(PairCentreDistance)},         {0, 8, H(PairPointLinesDistances)},
    {0, 9, H(PairPointLinesDistances)},    {0, 10, H(PairCentreDistance)},
    {0, 11, H(PairCentreDistance)},        {0, 12, H(PairCentreDistance)},
    {0, 13, H(PairPointCentresDistances)}, {0, 14, H(PairPointLinesDistances)},
    {1, 1, H(PairAngles)},                 {1, 11, H(PairAngles)},
    {2, 2, H(PairLines)},                  {2, 3, H(PairLinePointDistance)},
    {2, 5, H(PairLinePointDistance)},      {2, 6, H(PairLinePointDistance)},
    {2, 8, H(PairLineParallelAngle)},      {2, 9, H(PairLinePerpendicularAngles)},
    {2, 10, H(PairLinePointDistance)},     {2, 11, H(PairLinePointDistance)},
    {2, 12, H(PairLinePointDistance)},     {2, 13, H(PairLineCentresDistances)},
    {2, 14, H(PairLineParallelAngle)},     {3, 3, H(PairCentreDistanceAndAreas)},
    {3, 5, H(PairCentreDistanceAndAreas)}, {3, 6, H(PairCentreDistanceAndAreas)},
    {3, 8, H(PairPointLinesDistances)},    {3, 9, H(PairPointLinesDistances)},
    {3, 10, H(PairCentreDistanceAndAreas)}, {3, 11, H(PairCentreDistance)},
    {3, 12, H(PairCentreDistance)},        {3, 13, H(PairPointCentresDistances)},
    {3, 14, H(PairPointLinesDistances)},   {5, 5, H(PairCentreDistanceAndAreas)},
    {5, 6, H(PairCentreDistanceAndAreas)}, {5, 10, H(PairCentreDistanceAndAreas)},
    {5, 8, H(PairPointLinesDistances)},    {5, 9, H(PairPointLinesDistances)},
    {5, 11, H(PairCentreDistance)},        {5, 12, H(PairCentreDistance)},
    {5, 13, H(PairPointCentresDistances)}, {5, 14, H(PairPointLinesDistances)},
    {6, 6, H(PairCentreDistanceAndAreas)}, {6, 10, H(PairCentreDistanceAndAreas)},
    {6, 8, H(PairPointLinesDistances)},    {6, 9, H(PairPointLinesDistances)},
    {6, 11, H(PairCentreDistance)},        {6, 12, H(PairCentreDistance)},
    {6, 13, H(PairPointCentresDistances)}, {6, 14, H(PairPointLinesDistances)},
    {8, 8, H(PairParallelAngle)},          {8, 9, H(PairParallelPerpendicularAngles)},
    {8, 10, H(PairLinesPointDistances)},   {8, 11, H(PairLinesPointDistances)},
    {8, 12, H(PairLinesPointDistances)},   {8, 13, H(PairLinesCentresDistances)},
    {8, 14, H(PairParallelAngle)},         {9, 10, H(PairLinesPointDistances)},
    {9, 11, H(PairLinesPointDistances)},   {9, 12, H(PairLinesPointDistances)},
    {9, 13, H(PairLinesCentresDistances)}, {9, 14, H(PairParallelPerpendicularAngles)},
    {10, 10, H(PairCircles)},              {10, 11, H(PairCentreDistance)},
    {10, 12, H(PairCentreDistance)},       {10, 13, H(PairPointCentresDistances)},
    {10, 14, H(PairPointLinesDistances)},  {11, 11, H(PairAngles)},
    {11, 12, H(PairAngles)},               {11, 13, H(PairPointCentresDistances)},
    {11, 14, H(PairPointLinesDistances)},  {12, 12, H(PairCentreDistance)},
    {12, 13, H(PairPointCentresDistances)}, {12, 14, H(PairPointLinesDistances)},
    {13, 13, H(PairTwoCircles)},           {13, 14, H(PairCentresLinesDistances)},
    {14, 14, H(PairParallelAngle)},
};
#undef H

}  // namespace

void AddAngleRows(ShapeProperties& out, double radians) { AngleRowsNamed(out, Tr("ids_angle"), radians); }
void AddIndexedAngleRows(ShapeProperties& out, double radians, int index) {
  AngleRowsNamed(out, Indexed("ids_angle", index), radians);
}

// Both areas are read before a row is written, so a failure adds nothing. Areas 6 and 2 give the
// average 4 and the ratio 3.
bool AddAreaComparison(ShapeProperties& out, const Shape& a, const Shape& b) {
  double s1, s2;
  if (!a.GetArea(s1) || !b.GetArea(s2)) return false;
  out.AddValue(Indexed("ids_sheet4", 1), FormatSingle(s1), 1);
  out.AddValue(Indexed("ids_sheet4", 2), FormatSingle(s2), 1);
  out.AddValue(Tr("ids_avg"), FormatSingle((s1 + s2) / 2), 19);
  out.AddValue(Tr("ids_ratio"), Ratio(s1, s2), 23);
  return true;
}

std::span<const PairEntry> PairTable() { return kTable; }

bool MeasureShapePair(ShapeProperties& out, const Shape& a, const Shape& b) {
  const int ka = a.GetObjectKind(), kb = b.GetObjectKind();
  for (const PairEntry& e : kTable) {
    // The first match decides: a handler that fails ends the search with false. Equal kinds match
    // here, so a stays first.
    if (ka == e.first && kb == e.second) return e.handler(out, a, b);
    if (kb == e.first && ka == e.second) return e.handler(out, b, a);
  }
  return false;
}

}  // namespace props
