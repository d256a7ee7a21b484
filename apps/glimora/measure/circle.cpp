/*
 * Measures, edits, stores and draws circles, arcs, rings and pairs of circles on an image, chosen
 * by kind. The state is up to six image points in fixed slots plus pointCount; centres, radii and
 * angles are worked out from them on each call and never stored. The constructor, TrackPoint and
 * AddPoint place the points. Getters such as GetCircle, GetCircleA and GetRing turn them into
 * pixel geometry, on which values, labels, hit tests and both drawing paths build. Slot use,
 * handle numbers and record order are shared by several methods and must change together.
 */
#include "measure/circle.h"

#include <algorithm>
#include <cmath>

#include "measure/lineends.h"
#include "measure/manager.h"
#include "measure/pixels.h"
#include "platform/dpi.h"

namespace {
// The shift runs on a 64-bit one because labelMix is 64 bits wide, so b has to stay between 0 and
// 63.
constexpr uint64_t Bit(int b) { return uint64_t{1} << b; }
// Several kinds share one prefix and so one set of defaults: the constructor and FillProperties
// append suffixes such as _labelMix or _logpen.lopnColor to it. A changed string here would look
// up other settings keys.
const char* Prefix(int32_t k) {
  switch (k) {
    case ARC: return "ARC";
    case ANNULUS: case ANNULUS3: return "ANNULUS";
    case TWOCIRCLE1: case TWOCIRCLE3: return "TWOCIRCLE";
    case CIRCLEHOLLOWNESS: return "CIRCLEHOLLOWNESS";
    default: return "CIRCLE";
  }
}
}  // namespace

Circle::Circle() : Shape(10) {}

// Puts the first two points on the same spot, so the second can follow the pointer from there
// through TrackPoint. A kind outside 0 to 8 gets no points but still takes the CIRCLE defaults
// through Prefix.
Circle::Circle(int32_t k, POINT at) : Shape(10), kind(k) {
  if (k >= 0 && k <= 8) {
    points[0] = points[1] = at;
    // The count includes the second point, which is still moving. TrackPoint relies on this: for
    // most kinds it moves points[pointCount - 1].
    if (k >= 2) pointCount = 2;
  }
  if (k <= 2) labelpos = static_cast<uint8_t>(DefaultValue("CIRCLE_labelpos"));
  const std::string pre = Prefix(k);
  labelMix = static_cast<uint64_t>(DefaultValue(pre + "_labelMix"));
  logpen = DefaultPen(pre);
  // ARC and CIRCLEHOLLOWNESS take no default brush, in line with FillProperties and ApplyProperty,
  // which give them no fill property.
  if (k != ARC && k != CIRCLEHOLLOWNESS) logbrush = DefaultBrush(pre, bBrush);
  if (pre == "CIRCLE")
    circleFlags = (DefaultValue("CIRCLE_bDiameter") ? 1u : 0u) | (DefaultValue("CIRCLE_bCenter") ? 2u : 0u);
}

// ---- circles of a kind ------------------------------------------------------------------------------------

bool Circle::GetCircle(DPOINT& c, double& r) const {
  // Works in image pixels. CIRCLE1 is centre and rim point, CIRCLE2 the two ends of a diameter,
  // CIRCLE3 and ARC three rim points. For (0,0) and (6,8), CIRCLE1 gives radius 10 and CIRCLE2
  // gives centre (3,4) with radius 5. Use c and r only when the result is true.
  switch (kind) {
    case CIRCLE1: c = ToD(points[0]), r = Dist(points[0], points[1]); return true;
    case CIRCLE2:
      c = {(points[0].x + points[1].x) / 2.0, (points[0].y + points[1].y) / 2.0};
      r = Dist(points[0], points[1]) / 2;
      return true;
    case CIRCLE3: case ARC: return pointCount == 3 && CircleFrom3Points(points[0], points[1], points[2], c, r);
    default: return false;
  }
}
bool Circle::GetCircleA(DPOINT& c, double& r) const {
  // The first circle of a pair uses slots 0 and 1 for TWOCIRCLE1 and slots 0 to 2 for the
  // three-point kinds. It is available before the second circle has been placed.
  if (kind == TWOCIRCLE1 && pointCount >= 2) return c = ToD(points[0]), r = Dist(points[0], points[1]), true;
  if ((kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS) && pointCount >= 3)
    return CircleFrom3Points(points[0], points[1], points[2], c, r);
  return false;
}
bool Circle::GetCircleB(DPOINT& c, double& r) const {
  // TWOCIRCLE1 leaves slot 2 unused, so its second circle sits in slots 3 and 4 although the count
  // is only 4. This lets both layouts start the second circle at slot 3, which MovePart and
  // HitTestPart rely on.
  if (kind == TWOCIRCLE1 && pointCount >= 4) return c = ToD(points[3]), r = Dist(points[3], points[4]), true;
  if ((kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS) && pointCount >= 6)
    return CircleFrom3Points(points[3], points[4], points[5], c, r);
  return false;
}
bool Circle::GetTwoCircles(DPOINT& ca, double& ra, DPOINT& cb, double& rb) const {
  // True only when both circles exist. On false, ca and ra may already be filled in, because the
  // first circle is worked out before the second is tried.
  return TwoCircles() && GetCircleA(ca, ra) && GetCircleB(cb, rb);
}
bool Circle::GetRingCenter(DPOINT& c) const {
  if (kind == ANNULUS) return c = ToD(points[0]), true;
  double r;
  if (kind == ANNULUS3 && pointCount >= 3) return CircleFrom3Points(points[0], points[1], points[2], c, r);
  return false;
}
bool Circle::GetRingRadius1(double& r) const {
  if (kind == ANNULUS && pointCount >= 2) return r = Dist(points[0], points[1]), true;
  DPOINT c;
  if (kind == ANNULUS3 && pointCount >= 3) return CircleFrom3Points(points[0], points[1], points[2], c, r);
  return false;
}
bool Circle::GetRingRadius2(double& r) const {
  // Needs exactly three points: centre, first rim, second rim. The second radius may be smaller
  // than the first, so code that needs inner and outer takes the minimum and maximum itself.
  if (kind == ANNULUS && pointCount == 3) return r = Dist(points[0], points[2]), true;
  DPOINT c;
  double r1;
  // The fourth point only sets a distance from the centre of the circle through the first three,
  // so its direction does not matter.
  if (kind == ANNULUS3 && pointCount >= 4 && CircleFrom3Points(points[0], points[1], points[2], c, r1))
    return r = Dist(c, ToD(points[3])), true;
  return false;
}
bool Circle::GetRing(DPOINT& c, double& r1, double& r2) const {
  // Succeeds only with both radii known. While a ring is still being placed, callers fall back to
  // GetRingRadius1 for the first circle alone.
  if (!IsRing()) return false;
  if (kind == ANNULUS3 && pointCount < 4) return false;
  return GetRingCenter(c) && GetRingRadius1(r1) && GetRingRadius2(r2);
}

bool Circle::GetArc(POINT& s, POINT& e, double& sweep, double& as, double& ae) const {
  DPOINT c;
  double r;
  if (kind != ARC || !GetCircle(c, r)) return false;
  // The angles come from atan2 in image coordinates, where y grows downwards, so a growing angle
  // runs clockwise on the screen. The arc is reported in that direction, from s to e, whatever
  // order the ends were placed in.
  double a[3];
  for (int i = 0; i < 3; ++i) a[i] = std::atan2(points[i].y - c.y, points[i].x - c.x);
  const double lo = std::min(a[0], a[2]), hi = std::max(a[0], a[2]);
  // The middle point decides which of the two possible arcs is meant. If its angle lies between
  // those of the ends, the arc runs from the smaller to the larger angle; otherwise it runs from
  // the larger through the jump at pi to the smaller.
  const bool between = a[1] > lo && a[1] < hi;
  const int small = a[0] <= a[2] ? 0 : 2, large = 2 - small;
  const int si = between ? small : large, ei = between ? large : small;
  s = points[si], e = points[ei], as = a[si], ae = a[ei];
  // With end angles 2 and -2 and the middle at 3, the arc starts at 2 and ends at -2, so the sweep
  // is 2 pi - 2 - 2, about 2.28. With ends -1 and 2 and the middle at 1 it is simply 3.
  sweep = as <= ae ? ae - as : 2 * kPi - as + ae;
  return true;
}

// ---- kinds ------------------------------------------------------------------------------------------------

int Circle::GetObjectKind() const {
  switch (kind) {
    case ARC: return 11;
    case ANNULUS: case ANNULUS3: return 12;
    case TWOCIRCLE1: case TWOCIRCLE3: return 13;
    case CIRCLEHOLLOWNESS: return 21;
    default: return 10;
  }
}
int Circle::GetMeaType() const {
  // Indexed by the numeric value of kind, so the order of this table is tied to the order of the
  // kind constants. Values outside 0 to 8 give 15.
  static const int types[9] = {13, 14, 15, 12, 16, 22, 21, 36, 17};
  return kind >= 0 && kind <= 8 ? types[kind] : 15;
}

bool Circle::HasValues() const {
  switch (kind) {
    case CIRCLE3: case TWOCIRCLE3: case CIRCLEHOLLOWNESS: case ANNULUS3: return pointCount >= 3;
    case ANNULUS: return pointCount >= 2;
    case TWOCIRCLE1: return pointCount >= 4;
    default: return true;
  }
}

void Circle::GetGeometry(ShapeGeometry& g) const {
  // The -1 stays when the shape cannot be computed yet. Each branch sets kind again after the base
  // call, so whatever the base writes there does not last.
  g.kind = -1;
  DPOINT c, cb;
  double r, r2, rb;
  if (kind <= CIRCLE3 && GetCircle(c, r)) {
    Shape::GetGeometry(g);
    g.kind = 10, g.PutDouble(c.x), g.PutDouble(c.y), g.PutDouble(r);
  } else if (kind == ARC && pointCount == 3) {
    Shape::GetGeometry(g);
    g.kind = 11;
    for (int i = 0; i < 3; ++i) g.PutInt(points[i].x), g.PutInt(points[i].y);
  } else if (IsRing() && GetRing(c, r, r2)) {
    Shape::GetGeometry(g);
    // Only the second radius is put, and the centre loses its fraction: 12.7 is stored as 12.
    // Pairs of circles below follow the same pattern, with two truncated centres and the radius of
    // the second circle.
    g.kind = 12, g.PutInt(static_cast<int32_t>(c.x)), g.PutInt(static_cast<int32_t>(c.y)), g.PutDouble(r2);
  } else if (TwoCircles() && (kind == TWOCIRCLE1 || pointCount == 6) && GetTwoCircles(c, r, cb, rb)) {
    Shape::GetGeometry(g);
    g.kind = kind == CIRCLEHOLLOWNESS ? 21 : 13;
    g.PutInt(static_cast<int32_t>(c.x)), g.PutInt(static_cast<int32_t>(c.y));
    g.PutInt(static_cast<int32_t>(cb.x)), g.PutInt(static_cast<int32_t>(cb.y));
    g.PutDouble(rb);
  }
}

// ---- values -----------------------------------------------------------------------------------------------

bool Circle::GetArea(double& v) const {
  // Radii are in pixels, so lengths are divided by u and areas by u squared. With 2 pixels per
  // unit, a radius of 10 pixels gives pi * 100 / 4, about 78.5.
  const double u = PixelsPerUnit(), u2 = u * u;
  DPOINT c, cb;
  double r, r1, r2, rb;
  switch (kind) {
    case CIRCLE1: case CIRCLE2: case CIRCLE3:
      if (!GetCircle(c, r)) return false;
      return v = kPi * r * r / u2, true;
    case TWOCIRCLE1: case TWOCIRCLE3: case CIRCLEHOLLOWNESS:
      if (!GetCircleA(c, r)) return false;
      return v = kPi * r * r / u2, true;
    case ANNULUS:
      if (!GetRingRadius1(r1)) return false;
      // With a fill, the area is the band between the circles: radii 3 and 5 give 16 pi. Without a
      // fill, or before the second radius exists, it is the disc of the first circle. fabs covers
      // a second circle that is the smaller one.
      if (bBrush && GetRingRadius2(r2)) return v = kPi * std::fabs(r2 * r2 - r1 * r1) / u2, true;
      return v = kPi * r1 * r1 / u2, true;
    case ANNULUS3:
      if (bBrush && pointCount > 3 && GetRing(c, r1, r2)) return v = kPi * std::fabs(r1 * r1 - r2 * r2) / u2, true;
      if (!GetRingRadius1(r1)) return false;
      return v = kPi * r1 * r1 / u2, true;
    default: (void)cb, (void)rb; return false;
  }
}

bool Circle::GetAreas(double& a, double& b) const {
  const double u2 = PixelsPerUnit() * PixelsPerUnit();
  DPOINT ca, cb;
  double ra, rb, r1, r2;
  // TWOCIRCLE1 needs no count test here because GetCircleB already demands four points.
  if (kind == TWOCIRCLE1 || ((kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS) && pointCount == 6)) {
    if (!GetTwoCircles(ca, ra, cb, rb)) return false;
    a = kPi * ra * ra / u2, b = kPi * rb * rb / u2;
    return true;
  }
  // An unfilled ring counts as two discs with an area each. A filled one returns false here, since
  // GetArea gives its single band area instead.
  if (IsRing() && !bBrush) {
    if (kind == ANNULUS && !(GetRingRadius1(r1) && GetRingRadius2(r2))) return false;
    if (kind == ANNULUS3 && !(pointCount > 3 && GetRing(ca, r1, r2))) return false;
    a = kPi * r1 * r1 / u2, b = kPi * r2 * r2 / u2;
    return true;
  }
  return false;
}

bool Circle::GetLength(double& v) const {
  const double u = PixelsPerUnit();
  DPOINT c;
  double r;
  POINT s, e;
  double sweep, a0, a1;
  if (kind == ARC) {
    if (!GetArc(s, e, sweep, a0, a1) || !GetCircle(c, r)) return false;
    // Arc length is radius times sweep in radians: a radius of 10 pixels at 2 pixels per unit with
    // a quarter turn gives 5 * 1.571, about 7.85.
    return v = r / u * sweep, true;
  }
  if (kind <= CIRCLE3) return GetCircle(c, r) ? (v = 2 * kPi * r / u, true) : false;
  if (IsRing()) return GetRingRadius1(r) ? (v = 2 * kPi * r / u, true) : false;
  if (TwoCircles()) return GetCircleA(c, r) ? (v = 2 * kPi * r / u, true) : false;
  return false;
}

// Counterpart of GetLength for the second circle of a ring or a pair. It returns false for single
// circles and arcs.
bool Circle::GetSecondLength(double& v) const {
  const double u = PixelsPerUnit();
  DPOINT c;
  double r;
  if (IsRing()) return GetRingRadius2(r) ? (v = 2 * kPi * r / u, true) : false;
  if (TwoCircles()) return GetCircleB(c, r) ? (v = 2 * kPi * r / u, true) : false;
  return false;
}

bool Circle::GetAngle(double& v) const {
  POINT s, e;
  double a0, a1;
  // For an arc the angle is the sweep, which GetArc writes straight into v. For pairs it is the
  // slope angle of the line through the two centres.
  if (kind == ARC) return GetArc(s, e, v, a0, a1);
  // Gives the angle of the line against the horizontal, from 0 up to but not including pi, the
  // same whichever centre comes first. From (0,0) to (10,-10), up and right on the screen,
  // atan2(10,-10) is 135 degrees and the result is 180 - 135 = 45. verticalFirst matters only when
  // both centres coincide: true gives 90 degrees, false gives 0.
  auto incl = [](DPOINT a, DPOINT b, bool verticalFirst) {
    if (verticalFirst && a.x == b.x) return kPi / 2;
    if (a.y == b.y) return 0.0;
    if (a.x == b.x) return kPi / 2;
    const double g = std::atan2(a.y - b.y, a.x - b.x);
    return g > 0 ? kPi - g : -g;
  };
  if (kind == TWOCIRCLE1 && pointCount >= 4) return v = incl(ToD(points[0]), ToD(points[3]), false), true;
  DPOINT ca, cb;
  double ra, rb;
  if (kind == TWOCIRCLE3 && pointCount == 6 && GetTwoCircles(ca, ra, cb, rb)) return v = incl(ca, cb, true), true;
  return false;
}

// An arc's start or end, or the centre of the first or second of two circles, in units.
bool Circle::GetEnd(bool start, DPOINT& p) const {
  const double u = PixelsPerUnit();
  POINT s, e;
  double sw, a0, a1, r;
  DPOINT c;
  if (kind == ARC) {
    if (!GetArc(s, e, sw, a0, a1)) return false;
    const POINT q = start ? s : e;
    return p = {q.x / u, q.y / u}, true;
  }
  // Pairs treat their centres as start and end, which is why FillProperties can print the centre
  // rows with FormatStartPoint and FormatEndPoint.
  if ((kind == TWOCIRCLE1 || kind == TWOCIRCLE3) && (start ? GetCircleA(c, r) : GetCircleB(c, r)))
    return p = {c.x / u, c.y / u}, true;
  return false;
}
bool Circle::GetStartPoint(DPOINT& p) const { return GetEnd(true, p); }
bool Circle::GetEndPoint(DPOINT& p) const { return GetEnd(false, p); }
bool Circle::GetCenter(DPOINT& p) const {
  const double u = PixelsPerUnit();
  DPOINT c;
  double r;
  if (kind <= ARC) return GetCircle(c, r) ? (p = {c.x / u, c.y / u}, true) : false;
  if (IsRing()) return GetRingCenter(c) ? (p = {c.x / u, c.y / u}, true) : false;
  return false;
}
bool Circle::GetTwoCenters(DPOINT& a, DPOINT& b) const {
  const double u = PixelsPerUnit();
  double ra, rb;
  if (!GetTwoCircles(a, ra, b, rb)) return false;
  // The centres arrive in pixels and are scaled only after both circles are known to exist. On
  // false, a may hold a pixel value and must not be used.
  a = {a.x / u, a.y / u}, b = {b.x / u, b.y / u};
  return true;
}
bool Circle::GetRadius(double& v) const {
  const double u = PixelsPerUnit();
  DPOINT c;
  double r;
  if (kind <= ARC) return GetCircle(c, r) ? (v = r / u, true) : false;
  if (IsRing()) return GetRingRadius1(r) ? (v = r / u, true) : false;
  if (TwoCircles()) return GetCircleA(c, r) ? (v = r / u, true) : false;
  return false;
}
// Rings and pairs both deliver first and second here, in order of placement and not of size. It
// returns false until both radii exist, so a shape with only its first circle has to use
// GetRadius.
bool Circle::GetRadii(double& a, double& b) const {
  const double u = PixelsPerUnit();
  DPOINT ca, cb;
  double ra, rb;
  if (kind == TWOCIRCLE1 || ((kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS) && pointCount == 6)) {
    if (!GetTwoCircles(ca, ra, cb, rb)) return false;
    return a = ra / u, b = rb / u, true;
  }
  if (IsRing() && GetRing(ca, ra, rb)) return a = ra / u, b = rb / u, true;
  return false;
}
bool Circle::GetDistance(double& v) const {
  DPOINT ca, cb;
  double ra, rb;
  if (!(kind == TWOCIRCLE1 || (kind == TWOCIRCLE3 && pointCount == 6))) return false;
  if (!GetTwoCircles(ca, ra, cb, rb)) return false;
  return v = Dist(ca, cb) / PixelsPerUnit(), true;
}

bool Circle::GetPixelStats(PixelStats& s) const {
  const CMeasureManager* m = Manager();
  // Statistics need an image and a finished shape; while points are still being placed the answer
  // is false.
  if (!m || !m->image || !complete) return false;
  DPOINT c;
  double ri = 0, ro = 0;
  // A full circle is scanned as an annulus with inner radius 0, which is why ri starts at 0 and
  // only ro is filled in here.
  if (kind <= CIRCLE3) {
    if (!GetCircle(c, ro)) return false;
  } else if (IsRing()) {
    double r1, r2;
    if (!GetRing(c, r1, r2)) return false;
    ri = std::min(r1, r2), ro = std::max(r1, r2);
  } else {
    return false;
  }
  // The box includes its right and bottom edges, so every pixel of the region is counted.
  const int left = static_cast<int>(std::floor(c.x - ro)), top = static_cast<int>(std::floor(c.y - ro));
  // The added 1 puts the limits one past the last pixel: with c.x 10.5 and ro 3, left is 7 and
  // right is 14, which covers columns 7 to 13.
  const int right = static_cast<int>(std::floor(c.x + ro)) + 1, bottom = static_cast<int>(std::floor(c.y + ro)) + 1;
  GreyStats g;
  if (!ScanAnnulus(DibPixels(m->image), left, top, right, bottom, c.x, c.y, ri * ri, ro * ro, g)) return false;
  s.count = g.count, s.minimum = g.minimum, s.maximum = g.maximum;
  s.mean = g.mean, s.stddev = g.stddev, s.sampleStddev = g.sampleStddev;
  return true;
}

// ---- label and properties -----------------------------------------------------------------------------------

bool Circle::GetValueText(WString& text) const {
  text.clear();
  const bool cal = HasPhysicalUnit(*this);
  const double u = PixelsPerUnit();
  // Each bit of labelMix switches one value on, and the order of the if lines below sets the order
  // in the label. In this method bit 9 is area, 3 perimeter, 7 diameter, 6 radius and 19 mean
  // intensity.
  auto bit = [&](int b) { return (labelMix & Bit(b)) != 0; };
  WString v;
  auto meanIntensity = [&] {
    if (bit(19) && FormatMeanIntensity(v, true)) AppendLabelValue(text, v, "ids_meanintensity");
  };
  switch (kind) {
    case CIRCLE1: case CIRCLE2: case CIRCLE3:
      if (bit(9) && FormatArea(v)) AppendAreaUnit(v, cal), AppendLabelValue(text, v, "ids_sheet4");
      if (bit(3) && FormatLength(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_perimeter");
      if (bit(7) && FormatDiameter(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_sheet3");
      if (bit(6) && FormatRadius(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_radius");
      meanIntensity();
      break;
    case ARC:
      if (bit(2) && FormatLength(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_sheet5");
      if (bit(7) && FormatDiameter(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_arclength");
      if (bit(6) && FormatRadius(v)) AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_radius");
      if (bit(8) && FormatAngle(v)) AppendAngleUnit(v), AppendLabelValue(text, v, "ids_angle");
      break;
    case TWOCIRCLE1: case TWOCIRCLE3: {
      double d;
      if (bit(4) && GetDistance(d)) v = FormatSingle(d), AppendLengthUnit(v, cal), AppendLabelValue(text, v, "ids_sheet9");
      if (bit(19) && FormatMeanIntensity(v, true)) AppendLabelValue(text, v, "ids_meanintensity");
      break;
    }
    case CIRCLEHOLLOWNESS:
      // Hollowness is a label of its own, written straight into text with no caption, and the
      // percent sign appears only if size units are switched on.
      if (!bit(17) || !FormatHollowness(text)) return false;
      if (Settings().drawSizeUnit) text += u"%";
      return true;
    case ANNULUS: case ANNULUS3: {
      double r1, r2;
      DPOINT c;
      bool two;
      if (kind == ANNULUS) {
        if (!GetRingRadius1(r1)) return !text.empty();
        two = GetRingRadius2(r2);
      } else if (pointCount > 3 && GetRing(c, r1, r2)) {
        two = true;
      } else {
        if (!GetRingRadius1(r1)) return !text.empty();
        two = false;
      }
      // Both radii become units here, so the sums below need no further scaling. r2 is 0 while
      // there is no second circle, and two keeps that 0 out of the label.
      r1 /= u, r2 = two ? r2 / u : 0;
      // Writes one label line if bit b is set: both numbers when pair is true, otherwise only x.
      // area selects the square unit.
      auto put = [&](int b, double x, double y, bool pair, const char* key, bool area) {
        if (!bit(b)) return;
        WString t = pair ? FormatPair(x, y) : FormatSingle(x);
        area ? AppendAreaUnit(t, cal) : AppendLengthUnit(t, cal);
        AppendLabelValue(text, t, key);
      };
      // Same rule as GetArea and GetAreas: a filled ring shows one band area, an unfilled one
      // shows the areas of both discs. Keep the three in step, or label and property rows will
      // disagree.
      if (bBrush)
        put(9, two ? kPi * std::fabs(r1 * r1 - r2 * r2) : kPi * r1 * r1, 0, false, "ids_sheet4", true);
      else
        put(9, kPi * r1 * r1, kPi * r2 * r2, two, "ids_sheet4", true);
      put(3, 2 * kPi * r1, 2 * kPi * r2, two, "ids_perimeter", false);
      put(7, 2 * r1, 2 * r2, two, "ids_sheet3", false);
      put(6, r1, r2, two, "ids_radius", false);
      meanIntensity();
      break;
    }
    default: return false;
  }
  // An empty label counts as no label, so with the relevant bits switched off the method returns
  // false.
  return !text.empty();
}

int Circle::GetLabelAnchor(POINT& a) const {
  // Sets the label's reference point and returns which corner or edge of the label is attached to
  // it. For an unknown kind, a is left untouched and AnchorNone is returned.
  DPOINT c, cb;
  double r, rb;
  switch (kind) {
    case CIRCLE1: case ARC: case CIRCLEHOLLOWNESS: a = AnchorFromImage(points[0]); return AnchorBottomLeft;
    case CIRCLE2:
      a = AnchorFromImage(labelpos == 1 ? points[0]
                                        : POINT{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2});
      return AnchorBottomLeft;
    case CIRCLE3:
      // labelpos 1 ties the label to the first point, other values to the centre. If no circle can
      // be computed, the mean of the three points stands in for the centre.
      if (labelpos == 1) a = AnchorFromImage(points[0]);
      else if (GetCircle(c, r)) a = AnchorFromImage(c);
      else a = AnchorFromImage(POINT{(points[0].x + points[1].x + points[2].x) / 3, (points[0].y + points[1].y + points[2].y) / 3});
      return AnchorBottomLeft;
    case ANNULUS: a = AnchorFromImage(points[0]); return AnchorTopLeft;
    case ANNULUS3:
      a = pointCount >= 3 && GetRingCenter(c) ? AnchorFromImage(c) : AnchorFromImage(POINT{0, 0});
      return AnchorTopLeft;
    case TWOCIRCLE1: case TWOCIRCLE3:
      // The label sits midway between the two centres. Until both circles exist it is anchored at
      // the image origin.
      if ((kind == TWOCIRCLE1 || pointCount == 6) && GetTwoCircles(c, r, cb, rb))
        a = AnchorFromImage(POINT{static_cast<LONG>((c.x + cb.x) / 2), static_cast<LONG>((c.y + cb.y) / 2)});
      else
        a = AnchorFromImage(POINT{0, 0});
      return AnchorMiddleLeft;
    default: return AnchorNone;
  }
}

void Circle::FillProperties(ShapeProperties& p, bool useCache) {
  // The flags in p decide which sections are built: editable properties, measured values or the
  // list of points. The sections are independent, so one call may fill several.
  auto def = [](const std::string& k) { return static_cast<COLORREF>(DefaultValue(k)); };
  const std::string pre = Prefix(kind);
  if ((p.flags & kCollectItems) && kind >= 0 && kind <= 8) {
    AddNameProperty(p);
    AddLabelTypeProperty(p);
    if (kind <= CIRCLE3) p.AddProperty(28, Tr("ids_labelpos"), labelpos);
    AddPenProperties(p, def(pre + "_logpen.lopnColor"));
    if (kind != ARC && kind != CIRCLEHOLLOWNESS) AddFillProperties(p, def(pre + "_logbrush.lbColor"));
    if (kind <= CIRCLE3) {
      // The numbers 29 and 30 come back as item.kind in ApplyProperty, so both places must use the
      // same ones. Bit 0 of circleFlags is the diameter line and bit 1 the centre mark.
      p.AddProperty(29, Tr("ids_diameterline"), circleFlags & 1);
      p.AddProperty(30, Tr("ids_centermark"), (circleFlags >> 1) & 1);
    }
  }
  if (p.flags & kCollectValues) {
    const WString na = Tr("ids_na");
    if (kind != ARC && kind != CIRCLEHOLLOWNESS && kind >= 0 && kind <= 8) AddPixelStatsRows(p);
    WString t;
    // A value that cannot be computed still gets its row, with the ids_na text, so the list keeps
    // its shape while points are being placed.
    auto row = [&](const WString& title, bool ok, const WString& text, int vk) { p.AddValue(title, ok ? text : na, vk); };
    if (kind <= CIRCLE3 || IsRing()) {
      AddCenterRow(p, "ids_center");
      AddDiameterRow(p);
      AddRadiusRow(p);
      AddLengthRow(p, "ids_perimeter");
      AddAreaRow(p);
    } else if (kind == ARC) {
      AddCenterRow(p, "ids_center");
      AddDiameterRow(p);
      AddRadiusRow(p);
      AddLengthRow(p, "ids_arclength");
      AddAngleRows(p);
    } else if (kind == TWOCIRCLE1 || kind == TWOCIRCLE3) {
      const double u = PixelsPerUnit();
      double ra = 0, rb = 0, l = 0;
      const bool radii = GetRadii(ra, rb);
      // ok is set in a statement of its own before row is called, because t is shared by the rows
      // and C++ does not fix the order in which call arguments are evaluated.
      bool ok = FormatStartPoint(t);
      row(TrNumbered("ids_center", 1), ok, t, 6);
      ok = FormatEndPoint(t);
      row(TrNumbered("ids_center", 2), ok, t, 6);
      ok = FormatFirstDiameter(t);
      row(TrNumbered("ids_sheet3", 1), ok, t, 8);
      ok = FormatSecondDiameter(t);
      row(TrNumbered("ids_sheet3", 2), ok, t, 8);
      // The mean of the two diameters is (2 ra + 2 rb) / 2, which is just ra + rb: radii 3 and 5
      // give 8.
      if (radii) p.AddValue(Tr("ids_avg"), FormatSingle(ra + rb), 20);
      ok = FormatFirstRadius(t);
      row(TrNumbered("ids_radius", 1), ok, t, 7);
      ok = FormatSecondRadius(t);
      row(TrNumbered("ids_radius", 2), ok, t, 7);
      if (radii) p.AddValue(Tr("ids_avg"), FormatSingle((ra + rb) / 2), 21);
      ok = GetLength(l);
      row(TrNumbered("ids_perimeter", 1), ok, FormatSingle(l), 0);
      ok = GetSecondLength(l);
      row(TrNumbered("ids_perimeter", 2), ok, FormatSingle(l), 0);
      // Likewise the mean of the two perimeters, (2 pi ra + 2 pi rb) / 2, shortens to pi (ra +
      // rb).
      if (radii) p.AddValue(Tr("ids_avg"), FormatSingle(kPi * (ra + rb)), 17);
      ok = FormatFirstArea(t);
      row(TrNumbered("ids_sheet4", 1), ok, t, 1);
      ok = FormatSecondArea(t);
      row(TrNumbered("ids_sheet4", 2), ok, t, 1);
      // This is the mean of the two areas, not the area of the mean radius: radii 3 and 5 give 17
      // pi, where a radius of 4 would give 16 pi.
      if (radii) p.AddValue(Tr("ids_avg"), FormatSingle(kPi * (ra * ra + rb * rb) / 2), 19);
      AddDistanceRow(p);
      (void)u;
      if (kind == TWOCIRCLE3) {
        DPOINT ca, cb;
        double r1, r2;
        if (GetTwoCircles(ca, r1, cb, r2)) {
          // The minus turns the image's downward y axis round, so a line rising to the right has a
          // positive slope.
          p.AddValue(Tr("ids_slope"), FormatSingle(-(ca.y - cb.y) / (ca.x - cb.x)), 3);
          AddAngleRows(p);
        } else {
          p.AddValue(Tr("ids_slope"), na, 3);
          p.AddValue(Tr("ids_angle"), na, 2);
        }
      } else if (pointCount == 4) {
        // Slots 0 and 3 are the two centres of this kind; slots 1 and 4 are rim points and play no
        // part in the slope.
        AddSlopeRow(p, points[0].x - points[3].x, points[0].y - points[3].y);
        AddAngleRows(p);
      }
    } else if (kind == CIRCLEHOLLOWNESS) {
      double ra = 0, rb = 0;
      // GetRadii needs both circles, so GetRadius steps in to show the first diameter as soon as
      // the first circle is there.
      bool ok = GetRadii(ra, rb) || GetRadius(ra);
      row(TrNumbered("ids_sheet3", 1), ok, FormatSingle(2 * ra), 8);
      ok = FormatSecondDiameter(t);
      row(TrNumbered("ids_sheet3", 2), ok, t, 8);
      ok = FormatFirstRadius(t);
      row(TrNumbered("ids_radius", 1), ok, t, 7);
      ok = FormatSecondRadius(t);
      row(TrNumbered("ids_radius", 2), ok, t, 7);
      ok = FormatFirstArea(t);
      row(TrNumbered("ids_sheet4", 1), ok, t, 1);
      ok = FormatSecondArea(t);
      row(TrNumbered("ids_sheet4", 2), ok, t, 1);
      AddHollownessRow(p);
    }
    Shape::FillProperties(p, useCache);
  }
  if (p.flags & kCollectPoints) {
    const int n = Placed();
    auto named = [&](int i) { return Format(Tr("ids_pointname"), i); };
    switch (kind) {
      case CIRCLE1: p.AddPoint(Tr("ids_center"), points[0]), p.AddPoint(Tr("ids_point"), points[1]); break;
      case CIRCLE2: p.AddPoint(named(1), points[0]), p.AddPoint(named(2), points[1]); break;
      case ANNULUS:
        if (n > 0) p.AddPoint(Tr("ids_center"), points[0]);
        if (n > 1) p.AddPoint(named(1), points[1]);
        if (n >= 3) p.AddPoint(named(2), points[2]);
        break;
      case TWOCIRCLE1: {
        // Skips the unused slot 2, so the rows run 1 to 4 without a gap. SetPointFromGrid must
        // apply the same mapping the other way.
        static const int map[4] = {0, 1, 3, 4};
        for (int i = 0; i < std::min(n, 4); ++i) p.AddPoint(named(i + 1), points[map[i]]);
        break;
      }
      default:
        for (int i = 0; i < n; ++i) p.AddPoint(named(i + 1), points[i]);
    }
  }
}

bool Circle::SetPointFromGrid(int i, const NamedPoint& np) {
  // Turns a row index of the point list back into a slot. For TWOCIRCLE1 rows 0 and 1 map to slots
  // 0 and 1, and rows 2 and 3 to slots 3 and 4. target stays null when the row has no point in
  // this kind.
  POINT* target = nullptr;
  if ((kind == CIRCLE1 || kind == CIRCLE2) && i >= 0 && i < 2) target = &points[i];
  else if (kind == TWOCIRCLE1 && i >= 0 && i < std::min(Placed(), 4)) target = &points[i < 2 ? i : i + 1];
  else if (kind > CIRCLE2 && kind <= 8 && i >= 0 && i < Placed()) target = &points[i];
  return SetGridPoint(target, np.point);
}

bool Circle::ApplyProperty(const PropertyItem& item) {
  if (ApplyLabelType(item)) return true;
  // These two kinds accept only label type and pen, which matches the properties FillProperties
  // lists for them.
  if (kind == ARC || kind == CIRCLEHOLLOWNESS) return ApplyPenProperty(item);
  if (kind <= CIRCLE3 && ApplyLabelPos(item)) return true;
  if (ApplyPenProperty(item)) return true;
  if (ApplyFillProperty(item)) {
    // The fill of a ring changes its numbers as well as its look, because GetArea and the label
    // switch between band and disc areas. Hence the extra notification, which the other kinds do
    // not need.
    if (IsRing()) NotifyChanged(false, true);
    return true;
  }
  if (item.kind == 29 || item.kind == 30) {
    const uint32_t bit = item.kind == 29 ? 1u : 2u;
    const uint32_t v = item.value ? (circleFlags | bit) : (circleFlags & ~bit);
    // Acts only on a real change, so choosing the value already set reports nothing. The item
    // still counts as handled.
    if (v != circleFlags) circleFlags = v, PropertyChanged();
    return true;
  }
  return false;
}

// ---- creation ---------------------------------------------------------------------------------------------

namespace {
POINT Held(POINT p, POINT ref, UINT flags, bool ctrlWins) {
  // Shift keeps the x of ref, for a vertical line, and Ctrl keeps its y, for a horizontal one.
  // With ref (10,10) and p (30,50), Shift gives (10,50) and Ctrl gives (30,10). ctrlWins decides
  // when both keys are down: true follows Ctrl, false follows Shift.
  const bool shift = flags & MK_SHIFT, ctrl = flags & MK_CONTROL;
  if (ctrlWins ? ctrl : (!shift && ctrl)) return {p.x, ref.y};
  if (shift) return {ref.x, p.y};
  return p;
}
}  // namespace

void Circle::TrackPoint(POINT p, UINT flags) {
  // Moves the last counted point with the pointer and never changes pointCount; that is the job of
  // AddPoint. The modifier rules for each point must match those in AddPoint, or the point would
  // jump at the click.
  const int n = pointCount;
  POINT* target = nullptr;
  if (kind == CIRCLE1 || kind == CIRCLE2) {
    const POINT q = Held(p, points[0], flags, true);
    // An unmoved point normally ends the call at once, but an edit step goes on to redraw and
    // notify even then.
    if (points[1] == q && !(flags & kEditStep)) return;
    points[1] = q;
    RedrawAndNotify(flags);
    return;
  }
  if (kind == TWOCIRCLE1) {
    // Up to two points the moving slot is n - 1. From three on it is n, because slot 2 is skipped:
    // count 3 moves slot 3, the second centre, and count 4 moves slot 4, its rim point.
    if (n <= 2 && n >= 1) target = &points[n - 1], p = n == 2 ? Held(p, points[0], flags, false) : p;
    else if (n == 3 || n == 4) target = &points[n], p = n == 4 ? Held(p, points[3], flags, false) : p;
  } else if (kind >= 2 && kind <= 8) {
    if (n >= 1 && n <= 3) {
      target = &points[n - 1];
      if (n == 2) p = Held(p, points[0], flags, false);
      // The third point can be pulled square to the line through the first two with Shift. Ctrl
      // puts it on that line, but only for ANNULUS.
      if (n == 3) {
        if (flags & MK_SHIFT) p = SnapToPerpendicular(points[0], points[1], p);
        else if (kind == ANNULUS && (flags & MK_CONTROL)) p = SnapToLine(points[0], points[1], p);
      }
    } else if (n > 3 && n <= 6) {
      target = &points[n - 1];
      if (n == 5) p = Held(p, points[3], flags, false);
      if (n == 6 && (flags & MK_SHIFT)) p = SnapToPerpendicular(points[3], points[4], p);
    }
  }
  // target is null when the count does not fit the kind. An unchanged position is dropped as well,
  // which saves a redraw.
  if (!target || *target == p) return;
  *target = p;
  RedrawAndNotify(flags);
}

bool Circle::AddPoint(POINT p, UINT flags) {
  // Each click fixes the moving point and, if the kind needs more, starts the next one on the same
  // spot and returns true. False means no further point is needed. CIRCLE1 and CIRCLE2 return
  // false at once, as both of their points exist from construction.
  const int n = pointCount;
  switch (kind) {
    case CIRCLE3: case ARC: case ANNULUS: case ANNULUS3:
      if (n < 3) {
        const POINT q = n == 2 ? Held(p, points[0], flags, false) : p;
        // With two points this fixes slot 1, starts slot 2 at the same place and makes the count
        // 3. The max covers an empty shape, where the index would otherwise be -1.
        points[std::max(n - 1, 0)] = q;
        points[n] = q;
        pointCount = n + 1;
        return true;
      }
      if (n == 3) {
        if (flags & MK_SHIFT) p = SnapToPerpendicular(points[0], points[1], p);
        else if (kind == ANNULUS && (flags & MK_CONTROL)) p = SnapToLine(points[0], points[1], p);
        points[2] = p;
        // Only ANNULUS3 goes on after three points; its fourth sets the second radius. The other
        // kinds of this group are finished once slot 2 is stored.
        if (kind == ANNULUS3) {
          points[3] = p;
          pointCount = 4;
          return true;
        }
      }
      return false;
    case TWOCIRCLE1:
      if (n < 2) {
        points[std::max(n - 1, 0)] = points[n] = p;
        pointCount = n + 1;
        return true;
      }
      if (n == 2) {
        const POINT q = Held(p, points[0], flags, false);
        // Fixes the rim of the first circle in slot 1 and starts the second centre in slot 3. The
        // count of 3 therefore does not mean that slot 2 is in use.
        points[1] = points[3] = q;
        pointCount = 3;
        return true;
      }
      if (n == 3) {
        points[3] = points[4] = p;
        pointCount = 4;
        return true;
      }
      if (n == 4) points[4] = Held(p, points[3], flags, false);
      return false;
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS:
      if (n < 3) {
        const POINT q = n == 2 ? Held(p, points[0], flags, false) : p;
        points[std::max(n - 1, 0)] = points[n] = q;
        pointCount = n + 1;
        return true;
      }
      if (n == 3) {
        if (flags & MK_SHIFT) p = SnapToPerpendicular(points[0], points[1], p);
        // The third point closes the first circle, and the same position starts the first point of
        // the second one.
        points[2] = points[3] = p;
        pointCount = 4;
        return true;
      }
      if (n >= 4 && n <= 6) {
        if (n == 5) p = Held(p, points[3], flags, false);
        if (n == 6 && (flags & MK_SHIFT)) p = SnapToPerpendicular(points[3], points[4], p);
        points[n - 1] = p;
        // Up to five points the next slot is opened at the clicked position. At six the last point
        // is only stored, and the shape is complete.
        if (n < 6) {
          points[n] = p;
          pointCount = n + 1;
          return true;
        }
      }
      return false;
    default: return false;
  }
}

// ---- handles and hits -------------------------------------------------------------------------------------

int Circle::GetHandleCount() const {
  DPOINT c;
  double r;
  // Computed centres count as handles too, so the number depends on whether a circle can be worked
  // out now. GetHandlePos, GetHandleCursor and MoveHandle must number the handles in the same way.
  const int n = Placed();
  switch (kind) {
    case CIRCLE1: return 2;
    case CIRCLE2: return 3;
    case CIRCLE3: return GetCircle(c, r) ? 4 : n;
    case ARC: case ANNULUS: return n;
    case ANNULUS3: return n + (n >= 3 && CircleFrom3Points(points[0], points[1], points[2], c, r) ? 1 : 0);
    case TWOCIRCLE1: return std::min(n, 4);
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS:
      // Each circle adds its three points and a centre, 8 handles in all when both are valid. With
      // five points and a valid first circle it is 4 + 2 = 6.
      return (GetCircleA(c, r) ? 4 : std::min(n, 3)) + (GetCircleB(c, r) ? 4 : std::max(n - 3, 0));
    default: return 0;
  }
}

void Circle::GetHandlePos(DPOINT& out, int h) const {
  // (-1,-1) is the answer for a handle number outside the current range.
  out = {-1, -1};
  DPOINT c;
  double r;
  if (h < 1 || h > GetHandleCount()) return;
  switch (kind) {
    case CIRCLE1: out = ToD(points[h - 1]); return;
    case CIRCLE2: out = h == 3 && GetCircle(c, r) ? c : ToD(points[std::min(h, 2) - 1]); return;
    case CIRCLE3: out = h == 4 && GetCircle(c, r) ? c : ToD(points[h - 1]); return;
    case ARC: case ANNULUS: out = ToD(points[h - 1]); return;
    case ANNULUS3:
      // The centre comes after the placed points: it is handle 4 with three points and handle 5
      // once the fourth point exists.
      if (h <= 3) out = ToD(points[h - 1]);
      else if (h == 4 && pointCount >= 4) out = ToD(points[3]);
      else if (GetRingCenter(c)) out = c;
      return;
    case TWOCIRCLE1: {
      static const int map[4] = {0, 1, 3, 4};
      out = ToD(points[map[h - 1]]);
      return;
    }
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS: {
      // With a valid first circle, handles 1 to 3 are its points, 4 its centre, 5 to 7 the points
      // of the second and 8 that centre. Without it there is no centre in between, so 4 to 6 are
      // the second circle's points and 7 its centre.
      const bool a = GetCircleA(c, r);
      if (a) {
        if (h <= 3) out = ToD(points[h - 1]);
        else if (h == 4) out = c;
        else if (h <= 7) out = ToD(points[h - 2]);
        else if (GetCircleB(c, r)) out = c;
      } else {
        if (h <= 6) out = ToD(points[h - 1]);
        else if (GetCircleB(c, r)) out = c;
      }
      return;
    }
    default: return;
  }
}

int Circle::GetHandleCursor(int h) const {
  DPOINT c;
  double r;
  switch (kind) {
    case CIRCLE1: case ANNULUS: case TWOCIRCLE1:
      return h == 1 || (kind == TWOCIRCLE1 && h == 3) ? CursorMove : CursorSizeAll;
    case CIRCLE2: return h == 3 ? CursorMove : CursorSizeAll;
    case CIRCLE3: return h == 4 ? CursorMove : CursorSizeAll;
    case ANNULUS3: return h == 5 ? CursorMove : CursorSizeAll;
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS: {
      const bool a = GetCircleA(c, r), b = GetCircleB(c, r);
      // A centre handle shows the move cursor, and its number shifts from 8 to 7 for the second
      // circle when the first has no centre.
      if (h == 8 || (h == 4 && a) || (h == 7 && !a && b)) return CursorMove;
      return CursorSizeAll;
    }
    default: return CursorSizeAll;
  }
}

bool Circle::OnCircle(POINT p, DPOINT c, double r, bool fillRule) const {
  // The reach is 4 screen pixels at 96 dpi, converted to image pixels through the zoom, and at
  // least half the pen width. At 144 dpi and zoom 2 it is 6 / 2 = 3 image pixels.
  const double t = std::max(MulDiv(4, ScreenDpiX(), 96) / Zoom(), static_cast<double>(logpen.lopnWidth.x / 2));
  const double d = Dist(ToD(p), c);
  // A filled circle is hit anywhere inside. fillRule false keeps the test on the outline, which
  // arcs need because they are drawn without a fill.
  if (fillRule && bBrush) return d * d <= r * r;
  return std::fabs(d - r) < t;
}

bool Circle::HitChain(int first, int count, POINT p) const {
  if (count < 2) return false;
  // Tests the open line from slot first through count points, without joining the last back to the
  // first. Chain in the drawing code shows the same segments while there is no circle.
  for (int i = first; i + 1 < first + count; ++i)
    if (HitSegment(points[i], points[i + 1], p)) return true;
  return false;
}

bool Circle::HitTest(POINT p) const {
  const RECT img = ImageRect();
  // Hits outside the image are refused even where the outline reaches past its edge.
  if (p.x < img.left || p.x > img.right || p.y < img.top || p.y > img.bottom) return false;
  DPOINT c, cb;
  double r, rb;
  const double t = std::max(MulDiv(4, ScreenDpiX(), 96) / Zoom(), static_cast<double>(logpen.lopnWidth.x / 2));
  switch (kind) {
    case CIRCLE1: case CIRCLE2: case CIRCLE3:
      // While three points give no circle, the shape is drawn as a chain of lines, so the test
      // follows those lines.
      return GetCircle(c, r) ? OnCircle(p, c, r, true) : HitChain(0, Placed(), p);
    case ARC: {
      POINT s, e;
      double sweep, a, b;
      if (!GetArc(s, e, sweep, a, b) || !GetCircle(c, r)) return HitChain(0, Placed(), p);
      if (!OnCircle(p, c, r, false)) return false;
      const double ang = std::atan2(p.y - c.y, p.x - c.x);
      // An arc across the jump of atan2 at pi has a start angle larger than its end. With start
      // 2.5 and end -2.5, the angles 3 and -3 are hits and 0 is not.
      return a < b ? (ang >= a && ang <= b) : (ang >= a || ang <= b);
    }
    case ANNULUS: case ANNULUS3: {
      double r1 = 0, r2 = 0;
      if (kind == ANNULUS) {
        GetRingRadius1(r1);
        const double u = Dist(p, points[0]);
        // A filled ring is hit only in the band, not in the hole; an unfilled one only near either
        // outline. Before the second radius exists, the first circle alone counts.
        if (GetRingRadius2(r2))
          return bBrush ? (u >= std::min(r1, r2) && u <= std::max(r1, r2)) : (std::fabs(u - r2) < t || std::fabs(u - r1) < t);
        return std::fabs(u - r1) < t;
      }
      if (GetRing(c, r1, r2)) {
        const double u = Dist(ToD(p), c);
        return bBrush ? (u >= std::min(r1, r2) && u <= std::max(r1, r2)) : (std::fabs(u - r2) < t || std::fabs(u - r1) < t);
      }
      if (pointCount >= 3 && CircleFrom3Points(points[0], points[1], points[2], c, r1))
        return std::fabs(Dist(ToD(p), c) - r1) < t;
      return false;
    }
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS: {
      const bool a = GetCircleA(c, r), b = GetCircleB(cb, rb);
      if (a ? OnCircle(p, c, r, true) : HitChain(0, std::min(Placed(), 3), p)) return true;
      if (b ? OnCircle(p, cb, rb, true) : HitChain(3, pointCount >= 6 ? 3 : std::max(Placed() - 3, 0), p)) return true;
      // The line between the two centres belongs to the shape as well, but only once both circles
      // exist.
      return a && b && HitSegmentF(*this, c, cb, p);
    }
    case TWOCIRCLE1: {
      const bool a = GetCircleA(c, r), b = GetCircleB(cb, rb);
      if (a && OnCircle(p, c, r, true)) return true;
      if (b && OnCircle(p, cb, rb, true)) return true;
      return a && b && HitSegment(points[0], points[3], p);
    }
    default: return false;
  }
}

int Circle::HitTestPart(POINT p) const {
  if (!TwoCircles()) return -1;
  DPOINT c;
  double r;
  // Returns 0 for the first circle, 1 for the second and -1 otherwise, which also covers the line
  // between the centres. The first is tested before the second, so it wins where the two overlap.
  // The result fits the part argument of MovePart.
  const bool three = kind != TWOCIRCLE1;
  if (GetCircleA(c, r) ? OnCircle(p, c, r, true) : (three && HitChain(0, std::min(Placed(), 3), p))) return 0;
  if (GetCircleB(c, r) ? OnCircle(p, c, r, true)
                       : (three && HitChain(3, pointCount >= 6 ? 3 : std::max(Placed() - 3, 0), p)))
    return 1;
  return -1;
}

bool Circle::HitTestLabel(POINT client, int& part) const {
  // The labels of the two circles are numbered 1 and 2 and are tried before the base label.
  // MoveLabelBy subtracts the 1 again to find the array index.
  for (int i = 0; i < 2; ++i)
    if (!labelRects2[i].IsRectEmpty() && PtInRect(labelRects2[i], client)) return part = i + 1, true;
  return Shape::HitTestLabel(client, part);
}

void Circle::MoveLabelBy(POINT off, int label) {
  if (label == 0) return Shape::MoveLabelBy(off, label);
  // An empty rectangle means this label is not shown now, and then its offset stays as it is.
  if ((label == 1 || label == 2) && !labelRects2[label - 1].IsRectEmpty()) {
    labelOffsets2[label - 1].x += off.x;
    labelOffsets2[label - 1].y += off.y;
    RedrawShape(this);
  }
}

bool Circle::IsInsideRect(const RECT& rc) const {
  if (kind < 0 || kind > 8) return false;
  const RECT r = NormalizeRect(rc);
  // Only the defining points are tested, not the outline, so a circle may reach beyond the
  // rectangle and still count as inside. Points on the edge are inside.
  for (POINT q : ClampPoints())
    if (q.x < r.left || q.x > r.right || q.y < r.top || q.y > r.bottom) return false;
  return true;
}

// The points that moving takes, in the order of the kind.
std::vector<POINT> Circle::ClampPoints() const {
  std::vector<POINT> out;
  const int n = Placed();
  switch (kind) {
    case CIRCLE1: case CIRCLE2: out = {points[0], points[1]}; break;
    case TWOCIRCLE1: {
      static const int map[4] = {0, 1, 3, 4};
      for (int i = 0; i < std::min(n, 4); ++i) out.push_back(points[map[i]]);
      break;
    }
    case ANNULUS3:
      for (int i = 0; i < std::min(n, 3); ++i) out.push_back(points[i]);
      if (n >= 4) out.push_back(points[3]);
      break;
    default:
      for (int i = 0; i < n; ++i) out.push_back(points[i]);
  }
  return out;
}

std::vector<POINT*> Circle::MovablePoints() {
  // Unlike ClampPoints this returns pointers for writing, and for pairs of circles it also
  // includes slots that are not placed yet. The pointers lead into points and are valid only as
  // long as this object.
  std::vector<POINT*> out;
  const int n = Placed();
  switch (kind) {
    case CIRCLE1: case CIRCLE2: out = {&points[0], &points[1]}; break;
    case TWOCIRCLE1: out = {&points[0], &points[1], &points[3], &points[4]}; break;
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS:
      for (auto& q : points) out.push_back(&q);
      break;
    case ANNULUS3:
      for (int i = 0; i < std::min(n, 3); ++i) out.push_back(&points[i]);
      if (n > 3) out.push_back(&points[3]);
      break;
    default:
      for (int i = 0; i < n; ++i) out.push_back(&points[i]);
  }
  return out;
}

bool Circle::ClampOffset(POINT& off) const {
  if (kind < 0 || kind > 8) return false;
  // The limits come from the defining points alone, so the outline of a circle may still leave the
  // image when it is moved.
  const auto pts = ClampPoints();
  return ClampOffsetToPoints(off, pts, pts, ImageRect());
}

void Circle::MovePoints(const std::vector<POINT*>& pts, POINT off, UINT flags) {
  for (POINT* q : pts) q->x += off.x, q->y += off.y;
  RedrawAndNotify(flags);
}

void Circle::MoveBy(POINT off, UINT flags) {
  // ClampOffset shortens off in place, so it has to run before the points are moved. A move with
  // nothing left after clamping is dropped.
  if ((off.x == 0 && off.y == 0) || !ClampOffset(off)) return;
  MovePoints(MovablePoints(), off, flags);
}

bool Circle::ClampPartOffset(POINT& off, int first, int count) const {
  const RECT img = ImageRect();
  // If a point of the shape already lies outside the image, the offset passes unclamped. The
  // limits below rely on this check: with the points inside, each range contains 0, so a later
  // clamp can only shrink the offset and never undo an earlier limit.
  for (POINT q : ClampPoints())
    if (q.x < img.left || q.x > img.right || q.y < img.top || q.y > img.bottom) return off.x != 0 || off.y != 0;
  for (int i = first; i < first + count; ++i) {
    const POINT q = points[i];
    // In an image from 0 to 100, points at x 90 and 70 with an offset of 25 give 10 after the
    // first point, and the second leaves it at 10.
    off.x = std::clamp(off.x, img.left - q.x, img.right - q.x);
    off.y = std::clamp(off.y, img.top - q.y, img.bottom - q.y);
  }
  return off.x != 0 || off.y != 0;
}

void Circle::MovePart(POINT off, int part, UINT flags) {
  if (!TwoCircles() || (off.x == 0 && off.y == 0) || part < 0 || part > 1) return;
  const int n = Placed();
  int first, count;
  if (kind == TWOCIRCLE1) {
    first = part == 0 ? 0 : 3;
    // Two counted points belong to the first circle, so n - 2 is the number in the second, whose
    // slots start at 3. With a count of 3 only its centre, slot 3, moves.
    count = part == 0 ? std::min(n, 2) : std::max(n - 2, 0);
  } else {
    first = part == 0 ? 0 : 3;
    count = part == 0 ? std::min(n, 3) : std::max(n - 3, 0);
  }
  if (count <= 0 || !ClampPartOffset(off, first, count)) return;
  std::vector<POINT*> pts;
  for (int i = first; i < first + count; ++i) pts.push_back(&points[i]);
  MovePoints(pts, off, flags);
}

void Circle::MoveHandle(int h, POINT p, UINT flags) {
  // Handles are numbered from 1 as in GetHandlePos. Centre handles shift a whole shape or circle
  // through MoveBy or MovePart; the others set a single point and so change the size.
  if (kind < 0 || kind > 8 || h < 1 || h > GetHandleCount()) return;
  DPOINT c, cb;
  double r;
  auto centreMove = [&](DPOINT centre) { return POINT{static_cast<LONG>(p.x - centre.x + 0.5), static_cast<LONG>(p.y - centre.y + 0.5)}; };
  // Centre handles.
  if ((kind == CIRCLE1 || kind == ANNULUS) && h == 1) return MoveBy(centreMove(ToD(points[0])), flags);
  if (kind == CIRCLE2 && h == 3 && GetCircle(c, r)) return MoveBy(centreMove(c), flags);
  if (kind == CIRCLE3 && h == 4 && GetCircle(c, r)) return MoveBy(centreMove(c), flags);
  if (kind == ANNULUS3 && h == 5 && GetRingCenter(c)) return MoveBy(centreMove(c), flags);
  // The centres of TWOCIRCLE1 are real points, but dragging one takes its rim point along and so
  // keeps the radius. The other circle stays in place.
  if (kind == TWOCIRCLE1 && (h == 1 || h == 3)) {
    const POINT off = centreMove(ToD(points[h == 1 ? 0 : 3]));
    return MovePart(off, h == 1 ? 0 : 1, flags);
  }
  if (kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS) {
    // r is overwritten by the second call, which is fine because only the centres and the two
    // results are used afterwards.
    const bool a = GetCircleA(c, r), b = GetCircleB(cb, r);
    if (a && h == 4) return MovePart(centreMove(c), 0, flags);
    if (b && ((a && h == 8) || (!a && h == 7))) return MovePart(centreMove(cb), 1, flags);
  }
  // Point handles.
  POINT* target = nullptr;
  switch (kind) {
    case TWOCIRCLE1: {
      static const int map[4] = {0, 1, 3, 4};
      target = &points[map[h - 1]];
      break;
    }
    // Handle 4 is the centre when the first circle is valid, so later handles lie two above their
    // slot: handle 5 is slot 3. Otherwise handle and slot differ by one.
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS: target = &points[GetCircleA(c, r) && h > 4 ? h - 2 : h - 1]; break;
    case ANNULUS3: target = &points[h <= 3 ? h - 1 : 3]; break;
    default: target = &points[std::min(h, 6) - 1];
  }
  const RECT img = ImageRect();
  // The dragged point is kept within the image. std::clamp requires its lower limit not to exceed
  // the upper one, so min and max sort the edges first.
  p.x = std::clamp(p.x, std::min(img.left, img.right), std::max(img.left, img.right));
  p.y = std::clamp(p.y, std::min(img.top, img.bottom), std::max(img.top, img.bottom));
  if (*target == p) return;
  *target = p;
  RedrawAndNotify(flags);
}

Shape* Circle::Clone(CLayer* layer) const {
  auto* c = new Circle();
  c->CopyFrom(*this);
  // The fields of this class are copied one by one, so a field added to Circle needs its own line
  // here and in the two record methods.
  c->kind = kind;
  std::copy(std::begin(points), std::end(points), c->points);
  c->pointCount = pointCount;
  c->labelOffsets2[0] = labelOffsets2[0], c->labelOffsets2[1] = labelOffsets2[1];
  c->circleFlags = circleFlags;
  if (layer) layer->AddShape(c);
  return c;
}

void Circle::Offset(LONG dx, LONG dy) {
  // The offset is subtracted, unlike in MoveBy: dx 10 takes an x of 50 to 40. All six slots are
  // shifted, placed or not, and there is no clamping or redraw.
  for (auto& q : points) q.x -= dx, q.y -= dy;
}

bool Circle::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  // The order is the stored format and must match ReadRecord. The second three points follow
  // pointCount rather than the first three, which lets the reader skip them for records before
  // version 2.
  w.i32(kind);
  for (int i = 0; i < 3; ++i) w.point(points[i], dx, dy);
  w.i32(pointCount);
  for (int i = 3; i < 6; ++i) w.point(points[i], dx, dy);
  w.point(labelOffsets2[0]);
  w.point(labelOffsets2[1]);
  w.u32(circleFlags);
  return true;
}

bool Circle::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  kind = r.i32();
  for (int i = 0; i < 3; ++i) points[i] = r.point();
  pointCount = r.i32();
  // Fields that came with later versions are read only when the record has them. Older records get
  // zeroed points here, while label offsets and circleFlags keep the values the object already
  // had.
  if (version >= 2)
    for (int i = 3; i < 6; ++i) points[i] = r.point();
  else
    for (int i = 3; i < 6; ++i) points[i] = POINT{};
  if (version >= 4) labelOffsets2[0] = r.point(), labelOffsets2[1] = r.point();
  if (version >= 13) circleFlags = r.u32();
  // Read errors are checked once at the end, so on false the fields have already been overwritten
  // and the object should not be used.
  return r.ok();
}

// ---- drawing ----------------------------------------------------------------------------------------------

namespace {

// Draws through GDI when dc is set and through Direct2D otherwise, so exactly one of the two
// pointers must be given. Coordinates come in as image pixels and are scaled by the zoom here. In
// Direct2D the pen colour must be current on entry, and methods that switch to the fill colour
// switch back.
struct Painter {
  Circle& s;
  GdiDC* dc = nullptr;
  D2DTarget* rt = nullptr;
  void CircleOutline(DPOINT c, double r, bool fill) {
    if (dc) {
      // GDI's Ellipse also fills with the selected brush, so an outline alone needs the empty
      // brush for the call, and the old one is put back afterwards.
      const GdiBrush old = fill ? GdiBrush{} : dc->SelectBrush(GdiBrush{});
      dc->Ellipse(static_cast<int>((c.x - r) * s.Zoom()), static_cast<int>((c.y - r) * s.Zoom()),
                  static_cast<int>((c.x + r) * s.Zoom()), static_cast<int>((c.y + r) * s.Zoom()));
      if (!fill) dc->SelectBrush(old);
      return;
    }
    const DPOINT v = s.ScaleD(c);
    const double rr = r * s.Zoom();
    // The fill goes down first and the outline over it, since the stroke reaches half its width
    // into the disc.
    if (fill && s.bBrush) {
      rt->SetColor(D2DFromColorRef(s.logbrush.lbColor));
      rt->FillEllipse(v, rr, rr);
      rt->SetColor(D2DFromColorRef(s.logpen.lopnColor));
    }
    rt->DrawEllipse(v, rr, rr, static_cast<double>(s.GetScaledPenWidth()));  // circle outlines are always solid
  }
  void Line(DPOINT a, DPOINT b) {
    if (dc) {
      dc->MoveTo(static_cast<int>(a.x * s.Zoom()), static_cast<int>(a.y * s.Zoom()));
      dc->LineTo(static_cast<int>(b.x * s.Zoom()), static_cast<int>(b.y * s.Zoom()));
      return;
    }
    rt->DrawLine(s.ScaleD(a), s.ScaleD(b), static_cast<double>(s.GetScaledPenWidth()), StrokeOf(s.logpen));
  }
  void Chain(int first, int count) {
    if (count < 2) return;
    for (int i = first; i + 1 < first + count; ++i) {
      if (dc) {
        const POINT a = s.ScaleP(s.points[i]), b = s.ScaleP(s.points[i + 1]);
        // GDI keeps a current position, so only the first segment needs MoveTo.
        if (i == first) dc->MoveTo(a.x, a.y);
        dc->LineTo(b.x, b.y);
      } else {
        rt->DrawLine(s.ScaleD(s.points[i]), s.ScaleD(s.points[i + 1]), static_cast<double>(s.GetScaledPenWidth()), StrokeOf(s.logpen));
      }
    }
  }
  void CentreMark(DPOINT c) {
    // The half size is not multiplied by the zoom, so the cross stays equally large on the screen
    // at every zoom.
    const int h = HandleHalfSize();
    const double X = c.x * s.Zoom(), Y = c.y * s.Zoom();
    if (dc) {
      const GdiPen old = dc->SelectPen(GdiPen{false, PS_SOLID, 0, s.logpen.lopnColor});
      dc->MoveTo(static_cast<int>(X) - h, static_cast<int>(Y));
      // LineTo leaves out its end pixel, hence the 1: with h 3 and X 20 the line covers 17 to 23,
      // evenly around the centre.
      dc->LineTo(static_cast<int>(X) + h + 1, static_cast<int>(Y));
      dc->MoveTo(static_cast<int>(X), static_cast<int>(Y) - h);
      dc->LineTo(static_cast<int>(X), static_cast<int>(Y) + h + 1);
      dc->SelectPen(old);
      return;
    }
    rt->DrawLine({X - h, Y}, {X + h + 1, Y}, 1.0);
    rt->DrawLine({X, Y - h}, {X, Y + h + 1}, 1.0);
  }
  void Arc(DPOINT c, double r, POINT st, POINT en, double sweep) {
    if (dc) {
      // Matches GetArc, whose start and end follow growing angles, clockwise with y pointing down.
      // In the other direction GDI would draw the rest of the circle.
      dc->SetArcDirectionClockwise(true);
      dc->Arc(static_cast<int>((c.x - r) * s.Zoom()), static_cast<int>((c.y - r) * s.Zoom()),
              static_cast<int>((c.x + r) * s.Zoom()), static_cast<int>((c.y + r) * s.Zoom()), s.ScaleP(st),
              s.ScaleP(en));
      return;
    }
    D2DPath path;
    path.BeginFigure(s.ScaleD(st));
    // Two arcs of the same radius and direction can join two points, so the sweep decides: more
    // than half a turn asks for the larger one.
    path.AddArc(s.ScaleD(en), r * s.Zoom(), r * s.Zoom(), true, sweep > kPi);
    path.EndFigure(false);
    rt->DrawGeometry(path, static_cast<double>(s.GetScaledPenWidth()), StrokeOf(s.logpen));
  }
  void RingFill(DPOINT c, double ri, double ro) {
    const double z = s.Zoom();
    if (dc) {
      const RECT outer{static_cast<LONG>((c.x - ro) * z), static_cast<LONG>((c.y - ro) * z),
                       static_cast<LONG>((c.x + ro) * z), static_cast<LONG>((c.y + ro) * z)};
      const RECT inner{static_cast<LONG>((c.x - ri) * z), static_cast<LONG>((c.y - ri) * z),
                       static_cast<LONG>((c.x + ri) * z), static_cast<LONG>((c.y + ri) * z)};
      dc->FillRingRegion(outer, inner, GdiBrush{false, s.logbrush.lbColor});
      return;
    }
    D2DPath path;
    // With the odd-even rule the inner ellipse lies inside two figures and stays empty, which
    // leaves the hole of the ring unpainted.
    path.oddEven = true;
    path.AddEllipse(s.ScaleD(c), ro * z, ro * z);
    path.AddEllipse(s.ScaleD(c), ri * z, ri * z);
    rt->SetColor(D2DFromColorRef(s.logbrush.lbColor));
    rt->FillGeometry(path);
    rt->SetColor(D2DFromColorRef(s.logpen.lopnColor));
  }
};

}  // namespace

namespace {
void DrawCircleKinds(Circle& s, Painter& p) {
  DPOINT c, cb;
  double r, rb;
  // pointCount can come straight from a record, so it is limited to the six slots before it is
  // used as a loop bound.
  const int n = std::clamp<int32_t>(s.pointCount, 0, 6);
  switch (s.kind) {
    case ARC: {
      POINT st, en;
      double sweep, a0, a1;
      if (n == 3 && s.GetArc(st, en, sweep, a0, a1) && s.GetCircle(c, r))
        p.Arc(c, r, st, en, sweep);
      else
        p.Chain(0, n);
      break;
    }
    case CIRCLE1: case CIRCLE2: case CIRCLE3:
      if (s.GetCircle(c, r)) {
        p.CircleOutline(c, r, true);
        if (s.circleFlags & 1) {
          const POINT far = s.kind == CIRCLE2 ? s.points[0] : s.kind == CIRCLE1 ? s.points[1] : s.points[2];
          // The diameter line of a centre-based circle starts at the rim point mirrored through
          // the centre: centre (10,10) and point (14,13) give (6,7). CIRCLE2 already has both ends
          // as its points.
          const DPOINT from = s.kind == CIRCLE2 ? ToD(s.points[0]) : DPOINT{2 * c.x - far.x, 2 * c.y - far.y};
          p.Line(from, ToD(s.kind == CIRCLE2 ? s.points[1] : far));
        }
        if (s.circleFlags & 2) p.CentreMark(c);
      } else if (s.kind == CIRCLE3) {
        p.Chain(0, n);
      }
      break;
    case TWOCIRCLE3: case CIRCLEHOLLOWNESS: {
      if (n < 3) {
        p.Chain(0, n);
        break;
      }
      const bool a = s.GetCircleA(c, r);
      // A circle that cannot be computed appears as the lines between its points, so the user
      // still sees them. The second circle is treated the same way on its own.
      if (a) p.CircleOutline(c, r, true); else p.Chain(0, 3);
      const bool b = n >= 6 && s.GetCircleB(cb, rb);
      if (b) p.CircleOutline(cb, rb, true); else p.Chain(3, std::min(n - 3, 3));
      if (a && b && s.kind == TWOCIRCLE3) p.Line(c, cb);
      break;
    }
    case TWOCIRCLE1:
      if (n > 1 && s.GetCircleA(c, r)) p.CircleOutline(c, r, true);
      if (n > 3) {
        if (s.GetCircleB(cb, rb)) p.CircleOutline(cb, rb, true);
        // With both centres on the same spot there is no line to draw.
        if (!(s.points[3] == s.points[0])) {
          const int first = 0;
          (void)first;
          p.Line(ToD(s.points[0]), ToD(s.points[3]));
        }
      }
      break;
    case ANNULUS: case ANNULUS3: {
      double r1 = 0, r2 = 0;
      bool h1 = false, h2 = false;
      if (s.kind == ANNULUS) {
        c = ToD(s.points[0]);
        h1 = s.GetRingRadius1(r1);
        h2 = s.GetRingRadius2(r2);
      } else if (s.GetRing(c, r1, r2)) {
        h1 = h2 = true;
      } else if (n >= 3) {
        h1 = CircleFrom3Points(s.points[0], s.points[1], s.points[2], c, r1);
      } else if (n == 2) {
        p.Chain(0, 2);
      }
      if (s.bBrush && h1 && h2) {
        // The band is painted first and the outlines follow without fill, so the pen lies on top
        // and the hole stays open. RingFill expects the smaller radius first, which the placement
        // order does not ensure.
        p.RingFill(c, std::min(r1, r2), std::max(r1, r2));
        p.CircleOutline(c, r2, false);
        p.CircleOutline(c, r1, false);
      } else if (s.bBrush && (h1 || h2)) {
        // With only one radius there is no band yet, so a filled ring starts as a bare outline.
        p.CircleOutline(c, h1 ? r1 : r2, false);
      } else {
        if (h2) p.CircleOutline(c, r2, false);
        if (h1) p.CircleOutline(c, r1, false);
      }
      break;
    }
    default: break;
  }
}
}  // namespace

void Circle::DrawGdi(GdiDC& dc, bool output) {
  const GdiPen oldPen = dc.SelectPen(CreateScaledPen());
  // CircleOutline relies on the brush selected here for its filled case, and on an empty one when
  // bBrush is off.
  const GdiBrush oldBrush = dc.SelectBrush(bBrush ? GdiBrush{false, logbrush.lbColor} : GdiBrush{});
  Painter p{*this, &dc, nullptr};
  DrawCircleKinds(*this, p);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  // The label comes last, after the shape's pen and brush have been put back, so it lies above the
  // shape and does not inherit them.
  DrawLabelGdi(dc, output);
}

void Circle::DrawD2D(D2DTarget& rt, bool output) {
  // Sets the pen colour that Painter expects to be current, because lines and arcs are drawn
  // without setting a colour of their own.
  rt.SetColor(D2DFromColorRef(logpen.lopnColor));
  Painter p{*this, nullptr, &rt};
  DrawCircleKinds(*this, p);
  DrawLabelD2D(rt, output);
}
