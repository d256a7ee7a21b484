/*
 * Turns a channel's control points into a 256-entry table. CurveTable flips the points to screen
 * orientation, TraceCurve lays a line or a spline through them and records it as integer points in
 * a Chain, and ChainTable averages that chain column by column before the levels are flipped back.
 * Steps are taken along whichever coordinate changes faster, so steep and flat stretches are both
 * followed unit by unit. A trace that fails is reported through TraceResult and leaves the
 * caller's table untouched.
 */
#include "imagecmd/curve_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace imagecmd {

namespace {

constexpr double kTiny = 1e-11;

// Halves go up for negative values too: 2.5 gives 3 and -1.5 gives -1.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

using Vec = std::array<double, 2>;

// Writes into the caller's vector and refuses to grow beyond kChainCapacity. last() needs at least
// one point, so each trace adds its start before stepping.
class Chain {
 public:
  explicit Chain(std::vector<ChainPoint>& out) : out_(out) { out_.clear(); }
  bool Add(ChainPoint p) {
    if (out_.size() >= kChainCapacity) return false;
    out_.push_back(p);
    return true;
  }
  const ChainPoint& last() const { return out_.back(); }
  bool empty() const { return out_.empty(); }

 private:
  std::vector<ChainPoint>& out_;
};

// Coordinate c (0 x, 1 y) of a point.
int& At(ChainPoint& p, int c) { return c == 0 ? p.x : p.y; }
int At(const ChainPoint& p, int c) { return c == 0 ? p.x : p.y; }

// Lets the tracing code ignore which coordinate leads: Make(5, 7, 1) is x = 7, y = 5.
ChainPoint Make(int major, int minor, int majorAxis) {
  ChainPoint p;
  At(p, majorAxis) = major;
  At(p, 1 - majorAxis) = minor;
  return p;
}

// A step to (major, minor): when the minor coordinate jumps by more than one, a point one unit back from the
// new minor at the last major coordinate keeps the chain 8-connected.
bool Step(Chain& c, int major, int minor, int axis) {
  const ChainPoint last = c.last();
  const int lastMinor = At(last, 1 - axis);
  if (std::abs(minor - lastMinor) > 1) {
    // From (10, 20) to (11, 22) along x, this adds (10, 21) first.
    const int back = minor > lastMinor ? minor - 1 : minor + 1;
    if (!c.Add(Make(At(last, axis), back, axis))) return false;
  }
  return c.Add(Make(major, minor, axis));
}

TraceResult Line(Vec a, Vec b, Chain& c) {
  if (!c.Add({Round(a[0]), Round(a[1])})) return TraceResult::kTooLong;
  if (std::hypot(b[0] - a[0], b[1] - a[1]) <= kTiny) return TraceResult::kOk;
  const int axis = std::fabs(b[1] - a[1]) > std::fabs(b[0] - a[0]) ? 1 : 0;
  const int from = Round(a[axis]), to = Round(b[axis]);
  const int dir = to >= from ? 1 : -1;
  // Dividing by the absolute length gives the change per step in either direction. From (50, 225)
  // to (200, 35) y leads downwards and the slope is 150 / 190, about 0.79, so the first step is y
  // = 224 with x = 50.79, rounded to 51.
  const double slope = (b[1 - axis] - a[1 - axis]) / std::fabs(b[axis] - a[axis]);
  double minor = a[1 - axis];
  for (int m = from + dir; dir > 0 ? m <= to : m >= to; m += dir) {
    minor += slope;
    if (!Step(c, m, Round(minor), axis)) return TraceResult::kTooLong;
  }
  const ChainPoint end{Round(b[0]), Round(b[1])};
  // The ends are rounded separately from the running sum, so the last step may miss the end's
  // minor coordinate; the exact end is then added.
  if (At(end, 1 - axis) != At(c.last(), 1 - axis) && !c.Add(end)) return TraceResult::kTooLong;
  return TraceResult::kOk;
}

// The real roots of a t^2 + 2 b t + c = 0.
void QuadraticRoots(double a, double b, double c, std::vector<double>& out) {
  if (std::fabs(a) > kTiny) {
    const double d = b * b - a * c;
    if (d >= 0) {
      // Taking the sign that adds magnitudes avoids losing digits when b * b is much larger than a
      // * c; the other root follows from the product c / a. For t^2 - 3t + 2, b is -1.5, f is 2,
      // and the roots are 2 and 2 / 2 = 1.
      const double f = b >= 0 ? -b - std::sqrt(d) : -b + std::sqrt(d);
      out.push_back(f / a);
      if (f != 0) out.push_back(c / f);
    } else if (d > -kTiny) {
      // A discriminant just below zero is taken as rounding error around a double root.
      out.push_back(-b / a);
    }
  } else if (std::fabs(b) > kTiny) {
    out.push_back(-c / (2 * b));
  }
}

// The real roots of c3 t^3 + c2 t^2 + c1 t + c0 = 0.
std::vector<double> CubicRoots(double c3, double c2, double c1, double c0) {
  std::vector<double> r;
  if (std::fabs(c3) <= kTiny) {
    if (std::fabs(c2) <= kTiny) {
      if (std::fabs(c1) > kTiny) r.push_back(-c0 / c1);
      return r;
    }
    const double d = c1 * c1 - 4 * c2 * c0;
    if (d >= 0) {
      const double s = std::sqrt(d);
      r.push_back((-c1 - s) / (2 * c2));
      r.push_back((-c1 + s) / (2 * c2));
    }
    return r;
  }
  const double a = c2 / c3, b = c1 / c3, c = c0 / c3;
  const double q = (a * a - 3 * b) / 9, rr = (2 * a * a * a - 9 * a * b + 27 * c) / 54;
  const double disc = rr * rr - q * q * q;
  if (disc < 0) {  // three real roots
    // The clamp keeps rounding from pushing the ratio outside acos's domain. For t^3 - 6t^2 + 11t
    // - 6, rr is 0 and theta is pi / 2, giving 1, 3 and 2 in that order: the roots are not sorted,
    // and the caller has to pick.
    const double theta = std::acos(std::clamp(rr / std::sqrt(q * q * q), -1.0, 1.0));
    const double m = -2 * std::sqrt(q);
    for (int k = 0; k < 3; ++k) r.push_back(m * std::cos((theta + 2 * std::numbers::pi * k) / 3) - a / 3);
  } else if (disc == 0) {
    // Two of the roots coincide and are listed once: t^3 - 3t + 2 has u = -1, giving -2 and 1.
    const double u = std::cbrt(-rr);
    r.push_back(2 * u - a / 3);
    r.push_back(-u - a / 3);
  } else {
    const double s = -std::copysign(std::cbrt(std::fabs(rr) + std::sqrt(disc)), rr);
    const double t = s != 0 ? q / s : 0;
    r.push_back(s + t - a / 3);
  }
  return r;
}

// One coordinate of a spline segment as a polynomial in t, with t from 0 to 1 along the segment.
struct Cubic {
  double c0, c1, c2, c3;
  double at(double t) const { return c0 + t * (c1 + t * (c2 + t * c3)); }
  double slope(double t) const { return c1 + t * (2 * c2 + 3 * c3 * t); }
};

// Needs at least three data points; TraceCurve sends shorter lists elsewhere.
TraceResult Spline(const std::vector<Vec>& data, Chain& chain) {
  const std::vector<Vec> d = SplineControlPoints(data);
  const size_t n = data.size();
  for (size_t k = 0; k + 1 < n; ++k) {
    Cubic seg[2];
    for (int c = 0; c < 2; ++c) {
      const double d0 = d[k][c], d1 = d[k + 1][c], d2 = d[k + 2][c], d3 = d[k + 3][c];
      // The uniform cubic B-spline written in powers of t. Its c0 is the interpolation condition
      // solved in SplineControlPoints, so segment k starts at data point k.
      seg[c] = {(d0 + 4 * d1 + d2) / 6, (d2 - d0) / 2, (d0 - 2 * d1 + d2) / 2, (3 * (d1 - d2) + d3 - d0) / 6};
    }
    if (k == 0 && !chain.Add({Round(seg[0].c0), Round(seg[1].c0)})) return TraceResult::kTooLong;
    std::vector<double> cuts;
    // These are the parameters where x' + y' = 0 and, in the next call, y' - x' = 0, that is,
    // where both coordinates change equally fast. Between such cuts one coordinate leads
    // throughout, so testing the middle of the interval settles the axis.
    QuadraticRoots(3 * (seg[0].c3 + seg[1].c3), seg[0].c2 + seg[1].c2, seg[0].c1 + seg[1].c1, cuts);
    QuadraticRoots(3 * (seg[1].c3 - seg[0].c3), seg[1].c2 - seg[0].c2, seg[1].c1 - seg[0].c1, cuts);
    std::erase_if(cuts, [](double t) { return !(t > 0 && t < 1); });
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(1);
    // stepT is the parameter of the last point stepped to. It carries over from one interval to
    // the next, so the trace cannot go back to a root it has passed.
    double start = 0, stepT = 0;
    for (double end : cuts) {
      const double mid = (start + end) / 2;
      const int axis = std::fabs(seg[1].slope(mid)) >= std::fabs(seg[0].slope(mid)) ? 1 : 0;
      const Cubic& major = seg[axis];
      const Cubic& minor = seg[1 - axis];
      if (std::fabs(major.c3) <= kTiny && std::fabs(major.c2) <= kTiny && std::fabs(major.c1) <= kTiny)
        return TraceResult::kDegenerate;
      const int dir = major.slope(mid) > 0 ? 1 : -1;
      for (;;) {
        const int v = At(chain.last(), axis) + dir;
        // 2 lies beyond any interval end, so finding no root ends the loop as well. Otherwise the
        // smallest root after stepT is the next place where the curve reaches the integer v.
        double t = 2;
        for (double r : CubicRoots(major.c3, major.c2, major.c1, major.c0 - v))
          if (r > stepT && r < t) t = r;
        if (t > end) break;
        if (!Step(chain, v, Round(minor.at(t)), axis)) return TraceResult::kTooLong;
        stepT = t;
      }
      start = end;
    }
    // Stepping on whole units can stop short of the segment's end, so the rounded end is joined
    // on, with a point in between for a gap in x and then in y. From (10, 20) to (12, 20) that
    // adds (11, 20) first.
    const ChainPoint e{Round(seg[0].at(1)), Round(seg[1].at(1))};
    if (!(chain.last() == e)) {
      ChainPoint last = chain.last();
      if (std::abs(e.x - last.x) > 1) {
        if (!chain.Add({e.x > last.x ? e.x - 1 : e.x + 1, last.y})) return TraceResult::kTooLong;
        last = chain.last();
      }
      if (std::abs(e.y - last.y) > 1 && !chain.Add({last.x, e.y > last.y ? e.y - 1 : e.y + 1})) return TraceResult::kTooLong;
      if (!chain.Add(e)) return TraceResult::kTooLong;
    }
  }
  return TraceResult::kOk;
}

}  // namespace

std::vector<Vec> SplineControlPoints(const std::vector<Vec>& data) {
  const size_t n = data.size(), m = n + 2;
  std::vector<Vec> out(m, Vec{0, 0});
  // With two points the two end conditions would be the same equation with opposite signs, and the
  // system would have no unique solution. The result is then all zeros, not a usable spline.
  if (n < 3) return out;
  // Rows: the two end conditions and the n interpolation conditions; solved by elimination with pivoting.
  std::vector<std::vector<double>> a(m, std::vector<double>(m + 2, 0.0));
  // A zero third difference makes the segment's t^3 coefficient vanish.
  a[0][0] = 1, a[0][1] = -3, a[0][2] = 3, a[0][3] = -1;
  for (size_t i = 0; i < n; ++i) {
    a[i + 1][i] = 1.0 / 6, a[i + 1][i + 1] = 4.0 / 6, a[i + 1][i + 2] = 1.0 / 6;
    a[i + 1][m] = data[i][0], a[i + 1][m + 1] = data[i][1];
  }
  a[m - 1][m - 1] = 1, a[m - 1][m - 2] = -3, a[m - 1][m - 3] = 3, a[m - 1][m - 4] = -1;
  for (size_t col = 0; col < m; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < m; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    std::swap(a[col], a[pivot]);
    // Rows above the pivot are cleared as well as those below, so only the diagonal is left and no
    // back substitution is needed. Columns m and m + 1 carry the x and y right-hand sides through
    // the same elimination.
    for (size_t r = 0; r < m; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col] / a[col][col];
      for (size_t k = col; k < m + 2; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (size_t i = 0; i < m; ++i) out[i] = {a[i][m] / a[i][i], a[i][m + 1] / a[i][i]};
  return out;
}

TraceResult TraceCurve(const std::vector<Vec>& data, std::vector<ChainPoint>& out) {
  std::vector<Vec> pts;
  // Only neighbouring repeats are dropped, and the count that remains picks the method: (0, 0),
  // (0, 0), (255, 255) is traced as a straight line.
  for (const Vec& p : data)
    if (pts.empty() || pts.back() != p) pts.push_back(p);
  Chain chain(out);
  if (pts.empty()) return TraceResult::kDegenerate;
  if (pts.size() == 1) return chain.Add({Round(pts[0][0]), Round(pts[0][1])}) ? TraceResult::kOk : TraceResult::kTooLong;
  if (pts.size() == 2) return Line(pts[0], pts[1], chain);
  return Spline(pts, chain);
}

std::array<int32_t, 256> ChainTable(const std::vector<ChainPoint>& chain) {
  std::array<int32_t, 256> t{};
  if (chain.empty()) return t;
  std::array<int64_t, 256> sum{};
  std::array<int32_t, 256> count{};
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  // Points outside the grid are folded into its border columns. A line to x = 258 puts the y
  // values 3, 2, 1 and 0 into column 255, whose average 6 / 4 is cut to 1, an output level of 254.
  for (const ChainPoint& p : chain) sum[clamp(p.x)] += clamp(p.y), ++count[clamp(p.x)];
  // These are the columns of the chain's two ends, not its extremes; columns outside them take the
  // level of the nearer end.
  const int first = clamp(chain.front().x), last = clamp(chain.back().x);
  int32_t value = clamp(chain.front().y);
  for (int x = 0; x < 256; ++x) {
    if (x < first) t[x] = clamp(chain.front().y);
    else if (x > last) t[x] = clamp(chain.back().y);
    else {
      // A column without chain points repeats the value of the column before it.
      if (count[x]) value = static_cast<int32_t>(sum[x] / count[x]);
      t[x] = value;
    }
  }
  return t;
}

bool CurveTable(const std::vector<CurvePoint>& points, int32_t table[256]) {
  std::vector<Vec> data;
  for (const CurvePoint& p : points) data.push_back({static_cast<double>(p.x), 255.0 - p.y});
  std::vector<ChainPoint> chain;
  // Nothing is written to table before this test, so a failure leaves the earlier curve in place.
  if (TraceCurve(data, chain) != TraceResult::kOk) return false;
  const std::array<int32_t, 256> t = ChainTable(chain);
  for (int i = 0; i < 256; ++i) table[i] = 255 - t[static_cast<size_t>(i)];
  return true;
}

}  // namespace imagecmd
