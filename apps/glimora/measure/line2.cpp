/*
 * Implements measurements built from two or more related lines: parallel pairs, perpendiculars,
 * two pairs with midlines, and a base line with any number of further points. Most kinds keep up
 * to eight points reached through P(), with count telling how many are set; PARALLELANY keeps its
 * points in anyPoints instead. During creation AddPoint fixes a point and TrackPoint moves the
 * last one, while later edits go through MoveHandle, MovePart and MoveBy. After each change the
 * dependent points are computed again from the others, so the lines stay parallel or perpendicular
 * up to pixel rounding.
 */
#include "measure/line2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/manager.h"
#include "measure/tools.h"

namespace {

// The tables are indexed by lineKind, so their entries must stay in the order of its values.
// KnownKind has to be tested before an index is used, as the kind may come from a record.
constexpr int kClassCodes[7] = {8, 9, 9, 14, 20, 23, 25};
constexpr int kMeaTypes[7] = {10, 11, 18, 23, 35, 38, 39};
// The number of points from which HasValues reports values. PARALLELANY needs three: the two ends
// of its base line and one point to measure.
constexpr int kCompleteFrom[7] = {4, 2, 3, 8, 4, 4, 3};
// Default groups: the main pen and label mix, and the extension lines.
constexpr const char* kMainGroup[7] = {"PARALLEL", "VERTICAL", "VERTICAL", "PARALLEL4", "PROFILEDEGREE", "FLATNESSRATIO", "PARALLELANY"};
constexpr const char* kExtensionGroup[7] = {"PARALLEL", "VERTICAL", "VERTICAL", "PARALLEL4", "PARALLEL", "PARALLEL", "PARALLELANY"};

bool KnownKind(int32_t k) { return k >= PARALLEL2 && k <= PARALLELANY; }
LONG Round(double v) { return RoundHalfUp(v); }
DPOINT Mid(POINT a, POINT b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

}  // namespace

// Returns the foot of the perpendicular from p on the line through a with slope k. It equates y =
// k x + c with the perpendicular y = p.y - (x - p.x) / k, so k must not be 0; callers handle
// horizontal and vertical lines first. With a = (0, 0), k = 1 and p = (0, 10), c is 0 and x = 10 /
// 2 = 5, which gives (5, 5).
POINT FootOnSlope(POINT a, double k, POINT p) {
  const double c = a.y - a.x * k;
  const double x = (p.x / k + p.y - c) / (1 / k + k);
  return {Round(x), Round(x * k + c)};
}

// The angle lies in [0, pi) with y counted upward and is the same for either order of the ends.
// For (0, 0) and (10, -10), atan2(10, -10) is 3 pi / 4 and the result pi / 4. Coinciding points
// take the first branch and give pi / 2.
double LineInclination(POINT a, POINT b) {
  if (a.x == b.x) return std::numbers::pi / 2;
  if (a.y == b.y) return 0;
  const double t = std::atan2(static_cast<double>(a.y - b.y), static_cast<double>(a.x - b.x));
  return t > 0 ? std::numbers::pi - t : -t;
}

// Positive when r and s lie on the same side of the line p-q, negative when on opposite sides, 0
// when one is on it. For a slanted line the factors are vertical offsets: with p = (0, 0), q =
// (10, 10), r = (0, 5) and s = (5, 0) they are 5 and -5, product -25. Use the sign, as the size is
// no distance.
double SideProduct(POINT p, POINT q, POINT r, POINT s) {
  if (p.x == q.x) return static_cast<double>(r.x - p.x) * (s.x - p.x);
  if (p.y == q.y) return static_cast<double>(r.y - p.y) * (s.y - p.y);
  const double k = static_cast<double>(q.y - p.y) / (q.x - p.x), c = p.y - p.x * k;
  return (r.y - (r.x * k + c)) * (s.y - (s.x * k + c));
}

// The lines are taken to be parallel; that is not tested. A slanted pair is measured by the gap
// between the crossings with y = 0, times the sine of the slope. For (0, 0)-(10, 10) and (10,
// 0)-(20, 10) the gap is 10 and the distance 10 * 10 / sqrt(200), about 7.07.
double DistanceBetweenParallels(POINT a0, POINT a1, POINT b0, POINT b1) {
  if (a0.x == a1.x || b0.x == b1.x) return std::fabs(static_cast<double>(b0.x) - a0.x);
  if (a0.y == a1.y || b0.y == b1.y) return std::fabs(static_cast<double>(b0.y) - a0.y);
  const double dx = static_cast<double>(a0.x) - a1.x, dy = static_cast<double>(a0.y) - a1.y, k = dy / dx;
  return std::fabs(((a0.x - a0.y / k) - (b0.x - b0.y / k)) * dy) / std::sqrt(dx * dx + dy * dy);
}

Line2::Line2() : Shape(8) { count = 4; }

// The start is stored twice because the second point is the one TrackPoint moves until the next
// click. An unknown kind becomes PARALLEL2, which keeps the table lookups below in range.
Line2::Line2(int32_t kind, POINT start) : Shape(8, start, start), lineKind(KnownKind(kind) ? kind : PARALLEL2) {
  if (lineKind == PARALLELANY) {
    anyPoints = {start, start};
  } else {
    count = 2;
    firstPoints[0] = firstPoints[1] = start;
  }
  // The extension lines and the main line may read different groups: PROFILEDEGREE and
  // FLATNESSRATIO take their extension settings from PARALLEL.
  const std::string ext = kExtensionGroup[lineKind], own = kMainGroup[lineKind];
  showExtensionLines = DefaultValue(ext + "_blogpenx") ? 1 : 0;
  extensionPen.lopnStyle = static_cast<UINT>(DefaultValue(ext + "_logpenx.lopnStyle"));
  extensionPen.lopnWidth.x = static_cast<LONG>(DefaultValue(ext + "_logpenx.lopnWidth.x"));
  extensionPen.lopnColor = static_cast<COLORREF>(DefaultValue(ext + "_logpenx.lopnColor"));
  logpen = DefaultPen(own);
  labelMix = static_cast<uint64_t>(DefaultValue(own + "_labelMix"));
  if (lineKind == PARALLEL2 || lineKind == PARALLEL4) labelpos = static_cast<uint8_t>(DefaultValue(own + "_labelpos"));
  // Bit 0 makes GetSegmentLength measure each point from the base line instead of from the
  // previous point.
  if (lineKind == PARALLELANY && DefaultValue("PARALLELANY_cumulative")) optionBits |= 1;
}

Line2::~Line2() { CTool::ForgetShape(this); }

int Line2::GetObjectKind() const { return KnownKind(lineKind) ? kClassCodes[lineKind] : -1; }
int Line2::GetMeaType() const { return KnownKind(lineKind) ? kMeaTypes[lineKind] : 10; }
bool Line2::HasValues() const {
  if (!KnownKind(lineKind)) return false;
  const int n = lineKind == PARALLELANY ? static_cast<int>(anyPoints.size()) : count;
  return n >= kCompleteFrom[lineKind];
}

std::vector<POINT> Line2::StoredPoints() const {
  if (lineKind == PARALLELANY) return anyPoints;
  // The clamp keeps the index within the eight stored points whatever count holds.
  std::vector<POINT> out;
  for (int i = 0; i < std::clamp(count, 0, 8); ++i) out.push_back(P(i));
  return out;
}

// ---- geometry --------------------------------------------------------------------------------------------

bool Line2::GetPerpendicularFoot(DPOINT& out) const {
  // For VERTICAL4 this is the exact foot of the third point on the first line, kept in double. It
  // differs from P(3), which is a stored end of the second line and need not lie on the first.
  if (lineKind != VERTICAL4 || count != 4) return false;
  const POINT p0 = P(0), p1 = P(1), p2 = P(2);
  if (p0.x == p1.x) return out = {double(p0.x), double(p2.y)}, true;
  if (p0.y == p1.y) return out = {double(p2.x), double(p0.y)}, true;
  // The perpendicular through p2 is y = c - x / k. For p0 = (0, 0), p1 = (10, 10) and p2 = (0,
  // 10), c is 10 and h = 10 / 2 = 5, so the foot is (5, 5).
  const double k = static_cast<double>(p0.y - p1.y) / (p0.x - p1.x), c = p2.x / k + p2.y;
  const double h = (c - (p0.y - p0.x * k)) / (1 / k + k);
  out = {h, c - h / k};
  return true;
}

// The fourth point of VERTICAL3 is derived: the foot of the third on the first line, rounded to
// pixels. It must be recomputed after any of the first three moves. Other kinds and unfinished
// shapes return at once, so callers need no test of their own.
void Line2::UpdateFoot() {
  if (lineKind != VERTICAL3 || count != 4) return;
  POINT& p3 = P(3);
  const POINT p0 = P(0), p1 = P(1), p2 = P(2);
  if (p0.x == p1.x) {
    p3 = {p0.x, p2.y};
  } else if (p0.y == p1.y) {
    p3 = {p2.x, p0.y};
  } else {
    const double k = static_cast<double>(p0.y - p1.y) / (p0.x - p1.x), g = p2.x / k + p2.y;
    const double h = (g - (p0.y - p0.x * k)) / (1 / k + k);
    p3 = {Round(h), Round(g - h / k)};
  }
}

// Each group of four points holds two lines, and the midline joins the midpoints of matching ends.
// With whole set, the midpoints are cut to integers; otherwise half pixels are kept.
void Line2::Midlines(DPOINT ab[2], DPOINT cd[2], bool whole) const {
  const auto Mid = [whole](POINT a, POINT b) {
    return whole ? DPOINT{static_cast<double>((a.x + b.x) / 2), static_cast<double>((a.y + b.y) / 2)} : ::Mid(a, b);
  };
  for (int pair = 0; pair < 2; ++pair) {
    const POINT a0 = P(4 * pair), a1 = P(4 * pair + 1), b0 = P(4 * pair + 2), b1 = P(4 * pair + 3);
    DPOINT* m = pair ? cd : ab;
    // A negative product means that the two lines were drawn in opposite directions, so the ends
    // are paired crosswise. For (0, 0)-(10, 0) and (10, 4)-(0, 4) the crossed pairs give the
    // midline (0, 2)-(10, 2); pairing first with first would put both ends at (5, 2).
    if (SideProduct(a0, b0, a1, b1) < 0) {
      m[0] = Mid(a0, b1), m[1] = Mid(a1, b0);
    } else {
      m[0] = Mid(a0, b0), m[1] = Mid(a1, b1);
    }
  }
}

// Returns how many points were written, at most four, so out needs room for four. PARALLEL4 yields
// the ends of its two midlines and nothing until all eight points are set; the kinds not named
// here yield 0.
int Line2::GetUnitPoints(DPOINT* out) const {
  const double u = PixelsPerUnit();
  if (lineKind == PARALLEL2 || lineKind == VERTICAL4 || lineKind == VERTICAL3) {
    for (int i = 0; i < count && i < 4; ++i) out[i] = {P(i).x / u, P(i).y / u};
    return std::clamp(count, 0, 4);
  }
  if (lineKind == PARALLEL4 && count == 8) {
    DPOINT ab[2], cd[2];
    Midlines(ab, cd);
    const DPOINT all[4] = {ab[0], ab[1], cd[0], cd[1]};
    for (int i = 0; i < 4; ++i) out[i] = {all[i].x / u, all[i].y / u};
    return 4;
  }
  return 0;
}

namespace {
double UnitLength(POINT a, POINT b, double u) {
  const double dx = std::fabs(static_cast<double>(a.x) - b.x) / u, dy = std::fabs(static_cast<double>(a.y) - b.y) / u;
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

// For VERTICAL3 this is the length of the perpendicular, from the third point to its foot; the
// other listed kinds measure their first line. On false, v is left unchanged.
bool Line2::GetLength(double& v) const {
  switch (lineKind) {
    case PARALLEL2: case VERTICAL4: case PROFILEDEGREE: case FLATNESSRATIO:
      if (count < 2) return false;
      v = UnitLength(P(0), P(1), PixelsPerUnit());
      return true;
    case VERTICAL3:
      if (count != 4) return false;
      v = UnitLength(P(2), P(3), PixelsPerUnit());
      return true;
    default: return false;
  }
}

bool Line2::GetSecondLength(double& v) const {
  if (count != 4 || !(lineKind == PARALLEL2 || lineKind == VERTICAL4 || lineKind == PROFILEDEGREE || lineKind == FLATNESSRATIO))
    return false;
  v = UnitLength(P(2), P(3), PixelsPerUnit());
  return true;
}

bool Line2::GetAngle(double& v) const {
  if (lineKind == PROFILEDEGREE || lineKind == FLATNESSRATIO) return false;
  if (lineKind == PARALLELANY) {
    if (anyPoints.size() < 2) return false;
    v = LineInclination(anyPoints[0], anyPoints[1]);
    return true;
  }
  if (count < 2) return false;
  v = LineInclination(P(0), P(1));
  return true;
}

bool Line2::GetSecondAngle(double& v) const {
  if ((lineKind != VERTICAL4 && lineKind != VERTICAL3) || count != 4) return false;
  v = LineInclination(P(2), P(3));
  return true;
}

bool Line2::GetStartPoint(DPOINT& p) const {
  if (lineKind != VERTICAL3 || count != 4) return false;
  const double u = PixelsPerUnit();
  p = {P(2).x / u, P(2).y / u};
  return true;
}
bool Line2::GetEndPoint(DPOINT& p) const {
  if (lineKind != VERTICAL3 || count != 4) return false;
  const double u = PixelsPerUnit();
  p = {P(3).x / u, P(3).y / u};
  return true;
}

bool Line2::GetDistance(double& v) const {
  const double u = PixelsPerUnit();
  switch (lineKind) {
    case PARALLEL2:
      // A line whose ends coincide has no direction, so no distance is reported.
      if (count < 4 || P(0) == P(1) || P(2) == P(3)) return false;
      v = DistanceBetweenParallels(P(0), P(1), P(2), P(3)) / u;
      return true;
    case PARALLEL4: {
      if (count < 8) return false;
      // The midlines on doubled coordinates (the sums of the paired ends), halved at the end.
      auto doubled = [&](int base, POINT m[2]) {
        const POINT a0 = P(base), a1 = P(base + 1), b0 = P(base + 2), b1 = P(base + 3);
        if (SideProduct(a0, b0, a1, b1) < 0) {
          m[0] = {a0.x + b1.x, a0.y + b1.y}, m[1] = {a1.x + b0.x, a1.y + b0.y};
        } else {
          m[0] = {a0.x + b0.x, a0.y + b0.y}, m[1] = {a1.x + b1.x, a1.y + b1.y};
        }
      };
      // A POINT cannot hold half pixels, so sums are stored instead of midpoints: ends at 3 and 4
      // give 7 rather than 3.5. The factor 0.5 below brings the distance back to scale.
      POINT ab[2], cd[2];
      doubled(0, ab);
      doubled(4, cd);
      if (ab[0] == ab[1] || cd[0] == cd[1]) return false;
      v = 0.5 * DistanceBetweenParallels(ab[0], ab[1], cd[0], cd[1]) / u;
      return true;
    }
    case PARALLELANY:
      if (anyPoints.size() < 3) return false;
      // The total distance runs from the last point to the base line, taken as unbounded, whatever
      // the points between do.
      v = DistancePointToLine(ToD(anyPoints.back()), ToD(anyPoints[0]), ToD(anyPoints[1])) / u;
      return true;
    default: return false;
  }
}

int Line2::GetSegmentCount() const {
  return lineKind == PARALLELANY && anyPoints.size() >= 3 ? static_cast<int>(anyPoints.size()) - 2 : 0;
}

bool Line2::GetSegmentLength(int index, double& v) const {
  if (index < 0 || index >= GetSegmentCount()) return false;
  const DPOINT q0 = ToD(anyPoints[0]), q1 = ToD(anyPoints[1]), q = ToD(anyPoints[static_cast<size_t>(index) + 2]);
  double d;
  // With a base line at y = 0 and further points at y = 10 and y = 25, the segments are 10 and 15.
  // With bit 0 set they are 10 and 25, both from the base line.
  if (index == 0 || (optionBits & 1)) {
    d = DistancePointToLine(q, q0, q1);
  } else {
    // From the parallel through the previous point: the base line moved by that point less its midpoint.
    const DPOINT prev = ToD(anyPoints[static_cast<size_t>(index) + 1]);
    const DPOINT m{(q0.x + q1.x) / 2, (q0.y + q1.y) / 2};
    const DPOINT shift{prev.x - m.x, prev.y - m.y};
    d = DistancePointToLine(q, {q0.x + shift.x, q0.y + shift.y}, {q1.x + shift.x, q1.y + shift.y});
  }
  v = d / PixelsPerUnit();
  return true;
}

bool Line2::GetMeanSegmentLength(double& v) const {
  if (lineKind == PARALLELANY) {
    const int n = GetSegmentCount();
    // One segment has no mean, so the value appears from the second on. Segments of 10 and 15 give
    // 12.5; with bit 0 set, the same points give (10 + 25) / 2 = 17.5.
    if (n <= 1) return false;
    double sum = 0, s = 0;
    for (int i = 0; i < n; ++i)
      if (GetSegmentLength(i, s)) sum += s;
    v = sum / n;
    return true;
  }
  double a = 0, b = 0;
  if (!GetSecondLength(b) || !GetLength(a)) return false;
  v = (a + b) / 2;
  return true;
}

void Line2::GetGeometry(ShapeGeometry& g) const {
  Shape::GetGeometry(g);
  // The kind starts as -1 and gets its real code only when all points are present, so an
  // unfinished shape carries no kind.
  g.kind = -1;
  if (lineKind == PARALLELANY) {
    // The points go with the record (which owns them); without a kind code readers see no geometry.
    for (POINT q : anyPoints) g.PutInt(q.x), g.PutInt(q.y);
    return;
  }
  const int need = lineKind == PARALLEL4 ? 8 : 4;
  if (count != need) return;
  g.kind = GetObjectKind();
  for (int i = 0; i < need; ++i) g.PutInt(P(i).x), g.PutInt(P(i).y);
}

// ---- labels ----------------------------------------------------------------------------------------------

int Line2::GetLabelAnchor(POINT& anchor) const {
  if (lineKind == PROFILEDEGREE || lineKind == FLATNESSRATIO) {
    if (count < 1) return AnchorNone;
    anchor = AnchorFromImage(P(0));
    return AnchorBottomLeft;
  }
  if (lineKind == PARALLELANY && !anyPoints.empty()) {
    anchor = AnchorFromImage(anyPoints[0]);
    return AnchorBottomLeft;
  }
  return AnchorNone;
}

// A value is added when its labelMix bit is set and it can be computed. False means that the label
// has no text, as for the kinds without a branch here.
bool Line2::GetValueText(WString& text) const {
  text.clear();
  WString v;
  if (lineKind == FLATNESSRATIO) {
    if ((labelMix & (1ull << 18)) && FormatFlatnessRatio(v)) text = v;
  } else if (lineKind == PROFILEDEGREE) {
    if ((labelMix & (1ull << 16)) && FormatProfileDegree(v)) {
      text = v;
      if (Settings().drawSizeUnit) text += u"%";
    }
  } else if (lineKind == PARALLELANY) {
    double d = 0;
    if ((labelMix & (1ull << 21)) && GetDistance(d)) {
      WString t = FormatSingle(d);
      AppendLengthUnit(t, HasPhysicalUnit(*this));
      AppendLabelValue(text, t, "ids_ttldistance");
    }
    if ((labelMix & (1ull << 22)) && GetMeanSegmentLength(d)) {
      WString t = FormatSingle(d);
      AppendLengthUnit(t, HasPhysicalUnit(*this));
      AppendLabelValue(text, t, "ids_avgdistance");
    }
  }
  return !text.empty();
}

// ---- handles, hits and moves -----------------------------------------------------------------------------

int Line2::GetHandleCount() const { return lineKind == PARALLELANY ? static_cast<int>(anyPoints.size()) : count; }

// Handles count from 1, so handle h is point h - 1. An unknown handle gives (-1, -1), except for
// PARALLELANY, where out keeps its value.
void Line2::GetHandlePos(DPOINT& out, int h) const {
  if (lineKind == PARALLELANY) {
    if (h >= 1 && h <= static_cast<int>(anyPoints.size())) out = ToD(anyPoints[static_cast<size_t>(h) - 1]);
    return;
  }
  out = h >= 1 && h <= 8 ? ToD(P(h - 1)) : DPOINT{-1, -1};
}

bool Line2::HitTest(POINT p) const {
  // A PARALLELANY needs its base line and a two-line kind at least three points to be hit, while
  // PARALLEL4 is tested at any count.
  if (lineKind == PARALLELANY ? anyPoints.size() < 2 : lineKind != PARALLEL4 && count != 3 && count != 4) return false;
  std::vector<std::pair<DPOINT, DPOINT>> own;
  Lines(own);
  for (const auto& l : own)
    if (HitSegmentF(*this, l.first, l.second, p)) return true;
  return lineKind == PARALLEL4 && HitTestPart(p) >= 10;
}

// The result is the part number MovePart expects: 0 to 3 for the lines of PARALLEL4 and 10 or 11
// for its midlines, 0 or 1 for the lines of the two-line kinds, -1 for none. The perpendicular of
// VERTICAL3 is no part, as its foot follows from the other points.
int Line2::HitTestPart(POINT p) const {
  if (lineKind == PARALLEL4) {
    // The condition asks for both ends of a line: with five points k reaches 1, and the lone fifth
    // point is skipped.
    for (int k = 0; k < 4 && 2 * k < count - 1; ++k)
      if (HitSegmentF(*this, ToD(P(2 * k)), ToD(P(2 * k + 1)), p)) return k;
    if (!showExtensionLines) return -1;
    DPOINT ab[2], cd[2];
    Midlines(ab, cd);
    if (count > 3 && HitSegmentF(*this, ab[0], ab[1], p)) return 10;
    if (count > 7 && HitSegmentF(*this, cd[0], cd[1], p)) return 11;
    return -1;
  }
  if (lineKind == PARALLELANY || (count != 3 && count != 4)) return -1;
  if (HitSegmentF(*this, ToD(P(0)), ToD(P(1)), p)) return 0;
  if (count == 4 && lineKind != VERTICAL3 && HitSegmentF(*this, ToD(P(2)), ToD(P(3)), p)) return 1;
  return -1;
}

bool Line2::IsInsideRect(const RECT& rc) const {
  // The corners may come in any order, as from a rectangle dragged up or left. Points on the edges
  // count as inside.
  const RECT r{std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right), std::max(rc.top, rc.bottom)};
  auto in = [&](POINT q) { return q.x >= r.left && q.x <= r.right && q.y >= r.top && q.y <= r.bottom; };
  if (lineKind == PARALLELANY || lineKind == PARALLEL4) {
    for (POINT q : StoredPoints())
      if (!in(q)) return false;
    return true;
  }
  if (count < 2) return true;
  if (count <= 3) return in(P(0)) && in(P(1));
  if (count == 4) return in(P(0)) && in(P(1)) && in(P(2)) && (lineKind != VERTICAL4 || in(P(3)));
  return false;
}

// The points that limit a move to the image. The third point is left out while the second line has
// not been started, and so is the foot of VERTICAL3, which is recomputed rather than moved.
std::vector<POINT> Line2::MovedPoints() const {
  std::vector<POINT> pts = StoredPoints();
  if (lineKind != PARALLELANY && lineKind != PARALLEL4) {
    if (count == 3) pts.resize(2);
    if (lineKind == VERTICAL3 && count == 4) pts.resize(3);
  }
  return pts;
}

bool Line2::ClampOffset(POINT& off) const {
  const std::vector<POINT> pts = MovedPoints();
  return ClampOffsetToPoints(off, pts, pts, ImageRect());
}

void Line2::MoveBy(POINT off, UINT flags) {
  // An offset that is zero, or is cut to zero at the image border, ends here without a redraw or a
  // notification.
  if ((off.x == 0 && off.y == 0) || !ClampOffset(off)) return;
  if (lineKind == PARALLELANY) {
    for (POINT& q : anyPoints) q.x += off.x, q.y += off.y;
  } else {
    const int n = lineKind == VERTICAL3 && count == 3 ? 2 : std::clamp(count, 0, lineKind == PARALLEL4 ? 8 : 4);
    for (int i = 0; i < n; ++i) P(i).x += off.x, P(i).y += off.y;
    UpdateFoot();
  }
  RedrawAndNotify(flags);
}

// Puts point i on the line through its partner parallel to P(0)-P(1); the partner stays. For a
// vertical or horizontal first line one coordinate is copied and the other keeps following the
// pointer.
void Line2::ParallelToA(int i, int partner) {
  const POINT a0 = P(0), a1 = P(1), q = P(partner);
  POINT& t = P(i);
  if (a0.x == a1.x) {
    t.x = q.x;
  } else if (a0.y == a1.y) {
    t.y = q.y;
  } else {
    // The projection of t on the line through the partner parallel to A.
    const double k = static_cast<double>(a1.y - a0.y) / (a1.x - a0.x);
    t = FootOnSlope(q, k, t);
  }
}

// Applied after P(3) was set to the pointer, while the second line is being drawn. P(2) stays
// fixed, and at a count other than 4 there is no second line to adjust.
void Line2::ApplyPairConstraint() {
  if (count != 4) return;
  const POINT p0 = P(0), p1 = P(1), p2 = P(2);
  POINT& p3 = P(3);
  if (lineKind == PARALLEL2) {
    ParallelToA(3, 2);
  } else if (lineKind == VERTICAL4) {
    if (p0.x == p1.x) {
      p3.y = p2.y;
    } else if (p0.y == p1.y) {
      p3.x = p2.x;
    } else {
      // p3 slides along its line parallel to A to where p2-p3 stands at right angles to A.
      const double k = static_cast<double>(p1.y - p0.y) / (p1.x - p0.x);
      // With the first line (0, 0)-(10, 10), p2 = (0, 20) and the pointer at (30, 10), the line
      // through the pointer is y = x - 20. The foot of p2 on it is (20, 0), so p2-p3 runs along
      // (20, -20), at right angles to the first line.
      p3 = FootOnSlope(p3, k, p2);
    }
  }
}

void Line2::KeepParallel(int t) {
  // t ^ 1 is the other end of the same line, and r0, r1 are the ends of the other line. For t = 3
  // the fixed end is 2 and the reference 0-1; for t = 1 they are 0 and 2-3.
  const int fixed = t ^ 1, r0 = t < 2 ? 2 : 0, r1 = r0 + 1;
  const POINT a = P(r0), b = P(r1), f = P(fixed);
  POINT& target = P(t);
  if (a.x == b.x) target.x = f.x;
  else if (a.y == b.y) target.y = f.y;
  else target = FootOnSlope(f, static_cast<double>(b.y - a.y) / (b.x - a.x), target);
}

// Moves point t so that its line stands at right angles to the other one. The other end of its
// line stays put, and t slides along a parallel to the reference line until the angle is right.
void Line2::KeepPerpendicular(int t) {
  const int fixed = t ^ 1, r0 = t < 2 ? 2 : 0, r1 = r0 + 1;
  const POINT a = P(r0), b = P(r1), f = P(fixed);
  POINT& target = P(t);
  if (a.x == b.x) {
    target.y = f.y;
  } else if (a.y == b.y) {
    target.x = f.x;
  } else {
    const double k = static_cast<double>(b.y - a.y) / (b.x - a.x);
    const double h = target.y - target.x * k;
    const double x = (f.x / k + f.y - h) / (1 / k + k);
    target = {Round(x), Round(x * k + h)};
  }
}

void Line2::KeepParallel4Line(int i) {
  // Points 2 to 7 take their direction from the first line. The first line cannot refer to itself,
  // so points 0 and 1 take it from the second.
  const POINT r0 = P(i < 2 ? 2 : 0), r1 = P(i < 2 ? 3 : 1), q = P(i ^ 1);
  POINT& t = P(i);
  if (r0.x == r1.x) t.x = q.x;
  else if (r0.y == r1.y) t.y = q.y;
  else t = FootOnSlope(q, static_cast<double>(r1.y - r0.y) / (r1.x - r0.x), t);
}

// Gives the other complete lines the direction of the line just dragged, so P(i) must already hold
// its new place. For i = 2 the partner is 3, so the ends 1, 5 and 7 stay and 0, 4 and 6 move.
void Line2::ReprojectParallel4(int i) {
  const POINT d = P(i), q = P(i ^ 1);
  for (int line = 0; line < 4 && 2 * line + 1 < count; ++line) {
    if (line == i / 2) continue;
    // Each other line keeps its end of the partner's parity and turns about it.
    const int kept = 2 * line + ((i & 1) ? 0 : 1), moved = kept ^ 1;
    if (d.x == q.x) P(moved).x = P(kept).x;
    else if (d.y == q.y) P(moved).y = P(kept).y;
    else P(moved) = FootOnSlope(P(kept), static_cast<double>(d.y - q.y) / (d.x - q.x), P(moved));
  }
}

namespace {
// What a Ctrl handle drag started from: all eight points of a PARALLEL4, else the partner point on the other line.
POINT g_dragStart[8];
}  // namespace

// Has to run before a Ctrl drag reaches MoveHandle, which reads g_dragStart. That buffer is shared
// by all shapes, so it serves one drag at a time.
void Line2::BeginHandleDrag(int h, UINT flags) {
  if (!(flags & MK_CONTROL) || lineKind == PARALLELANY) return;
  if (lineKind == PARALLEL4) {
    for (int i = 0; i < 8; ++i) g_dragStart[i] = P(i);
  } else if (h >= 1 && h <= 4) {
    // ^ 2 exchanges the same end of the two lines: handle 4 is point 3, and its partner is point
    // 1.
    g_dragStart[0] = P((h - 1) ^ 2);
  }
}

void Line2::MoveHandle(int h, POINT p, UINT flags) {
  const RECT img = ImageRect();
  p.x = std::clamp(p.x, std::min(img.left, img.right), std::max(img.left, img.right));
  p.y = std::clamp(p.y, std::min(img.top, img.bottom), std::max(img.top, img.bottom));
  const bool ctrl = (flags & MK_CONTROL) != 0;
  if (lineKind == PARALLELANY) {
    if (h < 1 || h > static_cast<int>(anyPoints.size())) return;
    if (h <= 2) {
      // The base line: Ctrl keeps it horizontal, Shift vertical.
      const POINT other = anyPoints[h == 1 ? 1 : 0];
      if (ctrl) p.y = other.y;
      else if (flags & MK_SHIFT) p.x = other.x;
    }
    anyPoints[static_cast<size_t>(h) - 1] = p;
  } else if (lineKind == PARALLEL4) {
    if (h < 1 || h > 8 || P(h - 1) == p) return;
    const int i = h - 1;
    if (ctrl) {
      // Each mouse step starts again from the saved points, so the rounding of the turned ends
      // does not add up over a long drag.
      for (int k = 0; k < 8; ++k) P(k) = g_dragStart[k];
      P(i) = p;
      ReprojectParallel4(i);
    } else {
      P(i) = p;
      KeepParallel4Line(i);
    }
  } else if (lineKind == VERTICAL3) {
    if (h < 1 || h > std::min(count, 4) || P(h - 1) == p) return;
    if (h == 4) {
      SlideFoot(p);
    } else {
      P(h - 1) = p;
      UpdateFoot();
    }
  } else {
    if (h < 1 || h > std::min(count, 4) || P(h - 1) == p) return;
    int t = h - 1;
    P(t) = p;
    if (count == 4 && (lineKind == PARALLEL2 || lineKind == VERTICAL4)) {
      if (ctrl) {
        // The dragged line turns about its other end; the other line turns to follow, about its own.
        t ^= 2;
        // t now names the partner on the other line. It returns to its starting place and is then
        // fitted to the dragged line. Without Ctrl, t remains the dragged point, which is itself
        // pulled back into the constraint.
        P(t) = g_dragStart[0];
      }
      if (lineKind == PARALLEL2) KeepParallel(t);
      else KeepPerpendicular(t);
    }
  }
  RedrawAndNotify(flags);
}

// Dragging the foot shifts the perpendicular along the first line. For a slanted line P(2) takes
// the same step as the foot: on the line (0, 0)-(100, 100) with foot (50, 50) and P(2) = (40, 60),
// a pointer at (70, 50) gives the foot (60, 60) and P(2) = (50, 70).
void Line2::SlideFoot(POINT p) {
  const POINT p0 = P(0), p1 = P(1), old = P(3);
  POINT& p2 = P(2);
  POINT& p3 = P(3);
  if (p0.x == p1.x) {
    p3 = {p0.x, p.y};
    p2.y = p.y;
  } else if (p0.y == p1.y) {
    p3 = {p.x, p0.y};
    p2.x = p.x;
  } else {
    const double k = static_cast<double>(p0.y - p1.y) / (p0.x - p1.x);
    const double x = (p.x / k + p.y - (p0.y - p0.x * k)) / (1 / k + k);
    p3 = {Round(x), Round(p.x / k + p.y - x / k)};
    p2.x += p3.x - old.x;
    p2.y += p3.y - old.y;
  }
}

void Line2::MovePart(POINT off, int part, UINT flags) {
  if ((off.x == 0 && off.y == 0) || lineKind == PARALLELANY) return;
  int first = 0, n = 0;
  if (lineKind == PARALLEL4) {
    if (part >= 0 && part <= 3) first = 2 * part, n = 2;
    else if (part == 10 || part == 11) first = part == 10 ? 0 : 4, n = 4;
    else return;
  } else if (part == 0) {
    n = 2;
  } else if (count > 3) {
    first = 2, n = count - 2;
  } else {
    return;
  }
  // While a shape is still being drawn, the part may reach past the points set so far, so the
  // number is cut to those that exist.
  n = std::min(n, std::clamp(count, 0, 8) - first);
  if (n <= 0) return;
  std::vector<POINT> moved;
  for (int i = first; i < first + n; ++i) moved.push_back(P(i));
  // The moved points are limited to the image, but all points that count for a move decide whether
  // the limit applies.
  if (!ClampOffsetToPoints(off, MovedPoints(), moved, ImageRect())) return;
  for (int i = first; i < first + n; ++i) P(i).x += off.x, P(i).y += off.y;
  UpdateFoot();
  RedrawAndNotify(flags);
}

// ---- creation ----------------------------------------------------------------------------------------------

void Line2::TrackPoint(POINT p, UINT flags) {
  if (lineKind == PARALLELANY) {
    if (anyPoints.empty()) return;
    if (anyPoints.size() == 2) {
      if (flags & MK_CONTROL) p.y = anyPoints[0].y;
      else if (flags & MK_SHIFT) p.x = anyPoints[0].x;
    }
    anyPoints.back() = p;
    RedrawShape(this);
    return;
  }
  if (count == 2) {
    if (flags & MK_CONTROL) p.y = P(0).y;
    else if (flags & MK_SHIFT) p.x = P(0).x;
  }
  if (lineKind == PARALLEL4) {
    if (count < 1 || count > 8) return;
    POINT& moving = P(count - 1);
    // An unchanged position is skipped to avoid needless redraws, unless kEditStep asks for the
    // step anyway.
    if (moving == p && !(flags & kEditStep)) return;
    moving = p;
    // At an even count the moving point is the second end of a line and must stay parallel to the
    // first line; at an odd count it is a free starting point.
    if (count == 4 || count == 6 || count == 8) ParallelToA(count - 1, count - 2);
  } else {
    // At count 3 the first line is finished and the second not yet begun, so no point follows the
    // pointer.
    if (count != 2 && count != 4) return;
    if (lineKind == VERTICAL3 && count != 2) return;
    POINT& moving = P(count - 1);
    if (moving == p && !(flags & kEditStep)) return;
    moving = p;
    ApplyPairConstraint();
  }
  RedrawAndNotify(flags);
}

// Returns true while further points are expected and false once the shape is complete. A PARALLEL2
// starts at count 2; the next two clicks raise it to 3 and 4, and the third fixes P(3) and returns
// false. PARALLELANY always returns true, so its end has to be decided by the caller.
bool Line2::AddPoint(POINT p, UINT flags) {
  auto constrainFirst = [&](POINT origin) {
    if (flags & MK_CONTROL) p.y = origin.y;
    else if (flags & MK_SHIFT) p.x = origin.x;
  };
  if (lineKind == PARALLELANY) {
    if (anyPoints.size() == 2) {
      constrainFirst(anyPoints[0]);
      anyPoints[1] = p;
    }
    anyPoints.push_back(p);
    return true;
  }
  if (count == 2) constrainFirst(P(0));
  if (lineKind == PARALLEL4) {
    const int n = count;
    if (n <= 7) {
      // The click fixes the moving point and starts the next one at the same place, ready for
      // TrackPoint.
      P(n - 1) = p;
      P(n) = p;
      count = n + 1;
      if (count == 4 || count == 5) ParallelToA(3, 2);
      else if (count == 6 || count == 7) ParallelToA(5, 4);
      if (count == 8) {
        P(7) = p;
        ParallelToA(7, 6);
      }
      return true;
    }
    P(7) = p;
    ParallelToA(7, 6);
    return false;
  }
  switch (count) {
    case 2:
      P(1) = P(2) = p;
      count = 3;
      return true;
    case 3:
      P(2) = P(3) = p;
      // count must be 4 before UpdateFoot runs, since it does nothing at any other count.
      // VERTICAL3 is complete here, as its fourth point is computed rather than clicked.
      count = 4;
      if (lineKind == VERTICAL3) {
        UpdateFoot();
        NotifyChanged(false, true);
        return false;
      }
      return true;
    case 4:
      P(3) = p;
      ApplyPairConstraint();
      return false;
    default: return false;
  }
}

// ---- copies and records ------------------------------------------------------------------------------------

Shape* Line2::Clone(CLayer* layer) const {
  auto* c = new Line2();
  // CopyFrom receives the whole shape, and the fields of this class are copied one by one below,
  // so a new field needs its own line here. With a null layer the copy is just returned.
  c->CopyFrom(*this);
  c->lineKind = lineKind;
  c->count = count;
  std::copy(std::begin(firstPoints), std::end(firstPoints), c->firstPoints);
  std::copy(std::begin(lastPoints), std::end(lastPoints), c->lastPoints);
  c->showExtensionLines = showExtensionLines;
  c->extensionPen = extensionPen;
  c->secondLabelOffset = secondLabelOffset;
  c->anyPoints = anyPoints;
  c->optionBits = optionBits;
  if (layer) layer->AddShape(c);
  return c;
}

void Line2::Offset(LONG dx, LONG dy) {
  Shape::Offset(dx, dy);
  // The shift is subtracted, the opposite of MoveBy. All eight points move, including those beyond
  // count.
  for (int i = 0; i < 8; ++i) P(i).x -= dx, P(i).y -= dy;
  for (POINT& q : anyPoints) q.x -= dx, q.y -= dy;
}

uint32_t Line2::GetRecordSize() const {
  // The size has to agree with WriteRecord. PARALLELANY adds 4 bytes for the number of points and
  // 8 for each: three points give 314 + 24 = 338.
  return lineKind == PARALLELANY ? 314 + 8 * static_cast<uint32_t>(anyPoints.size()) : 310;
}

// ReadRecord reads the fields in this same order, so both have to change together.
bool Line2::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  w.i32(lineKind);
  w.i32(count);
  for (int i = 0; i < 8; ++i) w.point(P(i), dx, dy);
  w.i32(showExtensionLines);
  w.pen(extensionPen);
  w.i32(secondLabelOffset.x);
  w.i32(secondLabelOffset.y);
  if (lineKind == PARALLELANY) {
    w.u32(static_cast<uint32_t>(anyPoints.size()));
    for (POINT q : anyPoints) w.point(q, dx, dy);
  }
  w.u32(optionBits);
  return true;
}

bool Line2::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  lineKind = r.i32();
  // An unknown kind is refused at once, because the rest of the layout depends on it.
  if (!r.ok() || !KnownKind(lineKind)) return false;
  count = r.i32();
  for (int i = 0; i < 4; ++i) P(i) = r.point();
  // Records before version 2 hold four points and no extension line settings, so the upper four
  // points are set to zero and those settings keep their present values.
  if (version >= 2) {
    for (int i = 4; i < 8; ++i) P(i) = r.point();
    showExtensionLines = r.i32();
    extensionPen = r.pen();
  } else {
    for (int i = 4; i < 8; ++i) P(i) = POINT{};
  }
  anyPoints.clear();
  if (version >= 4) {
    secondLabelOffset.x = r.i32();
    secondLabelOffset.y = r.i32();
    if (lineKind == PARALLELANY) {
      const uint32_t m = r.u32();
      // The number is checked before memory is reserved for it. A point takes 8 bytes, so with 80
      // bytes left at most 10 points can follow.
      if (!r.ok() || m > 32768 || m > r.remaining() / 8) return false;
      anyPoints.reserve(m);
      for (uint32_t i = 0; i < m; ++i) anyPoints.push_back(r.point());
    }
  }
  if (version >= 18) optionBits = r.u32();
  // Other methods use count as an index into the points, so a stored value outside the range of
  // the kind is brought back into it.
  count = std::clamp(count, 0, lineKind == PARALLEL4 ? 8 : 4);
  secondLabelRect = RECT{};
  return r.ok();
}
