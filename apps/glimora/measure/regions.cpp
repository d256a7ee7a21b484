#include "measure/regions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "measure/shape.h"

namespace {

__extension__ typedef __int128 Int128;

// The smallest integer not below num / den (den > 0).
int64_t CeilDiv(Int128 num, Int128 den) {
  Int128 q = num / den;
  if (num % den != 0 && num > 0) ++q;
  return static_cast<int64_t>(q);
}

int ClampInt(double v) {
  if (!(v > INT_MIN)) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(std::floor(v));
}

// The run of a convex row chord [l, r) from an estimate of its ends, moved until the exact test agrees at
// both ends; empty when no pixel of the row passes.
template <typename Inside>
void ConvexRun(int lo, int hi, double estL, double estR, const Inside& inside, RowRuns& runs) {
  if (lo >= hi) return;
  if (!(estL <= estR)) return;
  int l = std::clamp(ClampInt(estL), lo, hi - 1);
  int r = std::clamp(ClampInt(estR), lo, hi - 1);
  // Find one inside pixel near the estimate; a chord narrower than the estimate's error has none found.
  int seed = std::clamp((l + r) / 2, lo, hi - 1);
  if (!inside(seed)) {
    if (inside(l))
      seed = l;
    else if (inside(r))
      seed = r;
    else
      return;
  }
  l = seed;
  while (l > lo && inside(l - 1)) --l;
  r = seed;
  while (r + 1 < hi && inside(r + 1)) ++r;
  runs.emplace_back(l, r + 1);
}

struct Edge {
  int64_t yTop, yBottom;  // active in rows yTop <= y < yBottom
  int64_t x0, y0, dx, dy; // from (x0, y0), dy > 0 after orientation
  int dir;                // +1 upward in the list order, -1 downward
};

// The first column not left of the edge's crossing with row y.
int64_t CrossingColumn(const Edge& e, int64_t y) {
  const int64_t dy = y - e.y0;
  // Within 31 bits each the product fits 64 bits, and the wide division is not needed.
  if (dy < (int64_t{1} << 31) && e.dx < (int64_t{1} << 31) && e.dx > -(int64_t{1} << 31)) {
    const int64_t num = dy * e.dx;
    int64_t q = num / e.dy;
    if (num % e.dy != 0 && num > 0) ++q;
    return e.x0 + q;
  }
  return e.x0 + CeilDiv(static_cast<Int128>(dy) * e.dx, e.dy);
}

}  // namespace

bool ScanRegion(const DibPixels& px, const RowRegion& region, GreyStats& out) {
  if (!px.ok() || !region.runs) return false;
  const int y0 = std::max(region.top, 0), y1 = std::min(region.bottom, px.height());
  const int w = px.width();
  RowRuns runs;
  uint64_t sum = 0;
  int64_t count = 0;
  uint32_t mn = UINT32_MAX, mx = 0;
  auto each = [&](auto&& visit) {
    for (int y = y0; y < y1; ++y) {
      runs.clear();
      region.runs(y, runs);
      for (auto [a, b] : runs) {
        a = std::max(a, 0);
        b = std::min(b, w);
        for (int x = a; x < b; ++x) visit(px.Grey(x, y));
      }
    }
  };
  each([&](uint32_t g) {
    sum += g;
    ++count;
    mn = std::min(mn, g);
    mx = std::max(mx, g);
  });
  if (count < 2) return false;
  const double mean = static_cast<double>(sum) / static_cast<double>(count);
  double s = 0;
  each([&](uint32_t g) {
    const double d = g - mean;
    s += d * d;
  });
  out.count = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  out.minimum = static_cast<int32_t>(mn);
  out.maximum = static_cast<int32_t>(mx);
  out.mean = mean;
  out.stddev = std::sqrt(s / static_cast<double>(count));
  out.sampleStddev = std::sqrt(s / static_cast<double>(count - 1));
  return true;
}

bool ScanAnnulus(const DibPixels& px, int left, int top, int right, int bottom, double cx, double cy, double lo2,
                 double hi2, GreyStats& out) {
  // Each row's accepted pixels form one run (disc) or two (ring).
  const RowRegion ring{top, bottom, [=](int y, RowRuns& runs) {
                         const double dy2 = (y - cy) * (y - cy);
                         int start = -1;
                         for (int x = left; x <= right; ++x) {
                           const double d2 = dy2 + (x - cx) * (x - cx);
                           const bool in = x < right && d2 >= lo2 && d2 <= hi2;
                           if (in && start < 0) start = x;
                           if (!in && start >= 0) runs.emplace_back(start, x), start = -1;
                         }
                       }};
  return ScanRegion(px, ring, out);
}

bool PixelStatsOver(const void* dib, const RowRegion& region, PixelStats& s) {
  if (!dib || !region.runs) return false;
  GreyStats g;
  if (!ScanRegion(DibPixels(dib), region, g)) return false;
  s.count = g.count, s.minimum = g.minimum, s.maximum = g.maximum;
  s.mean = g.mean, s.stddev = g.stddev, s.sampleStddev = g.sampleStddev;
  return true;
}

bool IsInsidePolygon(const std::vector<POINT>& l, int x, int y) {
  const size_t n = l.size();
  int winding = 0;
  for (size_t i = 0; i < n; ++i) {
    const POINT a = l[i], b = l[(i + 1) % n];
    const Int128 c = static_cast<Int128>(int64_t{y} - a.y) * (int64_t{b.x} - a.x) -
                       static_cast<Int128>(int64_t{x} - a.x) * (int64_t{b.y} - a.y);
    if (a.y <= y && y < b.y && c > 0) ++winding;
    if (b.y <= y && y < a.y && c < 0) --winding;
  }
  return winding != 0;
}

bool IsInsideFittedEllipse(const EllipseFit& e, double x, double y) {
  if (!e.valid) return false;
  const DPOINT p{x, y};
  return Dist(p, e.focus1) + Dist(p, e.focus2) < 2 * e.a;
}

RowRegion BoxRegion(RECT box) {
  return {box.top, box.bottom, [box](int, RowRuns& runs) {
            if (box.left < box.right) runs.emplace_back(box.left, box.right);
          }};
}

RowRegion EllipseBoxRegion(RECT box) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double a = (box.right - box.left) / 2.0, b = (box.bottom - box.top) / 2.0;
  return {box.top, box.bottom, [=](int y, RowRuns& runs) {
            if (a <= 0 || b <= 0) return;
            const double dy = (y - cy) / b;
            auto inside = [&](int x) {
              const double dx = (x - cx) / a;
              return dx * dx + dy * dy <= 1;
            };
            const double t = 1 - dy * dy;
            const double half = t > 0 ? a * std::sqrt(t) : 0;
            ConvexRun(box.left, box.right, cx - half, cx + half, inside, runs);
          }};
}

RowRegion TurnedRectRegion(POINT p0, POINT p1, POINT p2, double t) {
  const POINT p3{p0.x + p2.x - p1.x, p0.y + p2.y - p1.y};
  const int left = std::min({p0.x, p1.x, p2.x, p3.x}), right = std::max({p0.x, p1.x, p2.x, p3.x});
  const int top = std::min({p0.y, p1.y, p2.y, p3.y}), bottom = std::max({p0.y, p1.y, p2.y, p3.y});
  const double c = std::cos(t), s = std::sin(t);
  const double u0 = p0.x * c - p0.y * s, u2 = p2.x * c - p2.y * s;
  const double v0 = p0.y * c + p0.x * s, v2 = p2.y * c + p2.x * s;
  const double uLo = std::min(u0, u2), uHi = std::max(u0, u2), vLo = std::min(v0, v2), vHi = std::max(v0, v2);
  if (top >= bottom) return {0, 0, nullptr};
  return {top, bottom, [=](int y, RowRuns& runs) {
            auto inside = [&](int x) {
              const double u = x * c - y * s, v = y * c + x * s;
              return u > uLo && u < uHi && v > vLo && v < vHi;
            };
            // x cos t in (uLo + y sin t, uHi + y sin t) and x sin t in (vLo - y cos t, vHi - y cos t).
            double lo = left, hi = right;
            auto limit = [&](double k, double a, double b) {
              if (std::fabs(k) < 1e-12) return;
              double x1 = a / k, x2 = b / k;
              if (x1 > x2) std::swap(x1, x2);
              lo = std::max(lo, x1);
              hi = std::min(hi, x2);
            };
            limit(c, uLo + y * s, uHi + y * s);
            limit(s, vLo - y * c, vHi - y * c);
            ConvexRun(left, right, lo, hi, inside, runs);
          }};
}

RowRegion FittedEllipseRegion(const EllipseFit& e) {
  if (!e.valid) return {0, 0, nullptr};
  const int left = static_cast<int>(e.centre.x - e.a), right = static_cast<int>(e.centre.x + e.a + 0.5);
  const int top = static_cast<int>(e.centre.y - e.a), bottom = static_cast<int>(e.centre.y + e.a + 0.5);
  // The chord of row y: the roots of A dx² + B dx + C = 0 in the ellipse's own axes.
  const double ct = std::cos(e.theta), st = std::sin(e.theta);
  const double ia = e.a > 0 ? 1 / (e.a * e.a) : 0, ib = e.b > 0 ? 1 / (e.b * e.b) : 0;
  const double A = ct * ct * ia + st * st * ib;
  return {top, bottom, [=](int y, RowRuns& runs) {
            const double dy = y - e.centre.y;
            const double B = 2 * dy * st * ct * (ia - ib), C = dy * dy * (st * st * ia + ct * ct * ib) - 1;
            const double disc = B * B - 4 * A * C;
            const double root = disc > 0 ? std::sqrt(disc) : 0;
            const double mid = A > 0 ? -B / (2 * A) : 0, half = A > 0 ? root / (2 * A) : 0;
            ConvexRun(left, right, e.centre.x + mid - half, e.centre.x + mid + half,
                      [&](int x) { return IsInsideFittedEllipse(e, x, y); }, runs);
          }};
}

RowRegion PolygonRegion(const std::vector<POINT>& poly) {
  if (poly.size() < 3) return {0, 0, nullptr};
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (POINT p : poly) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  if (top >= bottom) return {0, 0, nullptr};
  // The edge table, sorted by first row; the scan visits rows top to bottom, so one moving index and an
  // active list serve every row.
  auto edges = std::make_shared<std::vector<Edge>>();
  for (size_t i = 0; i < poly.size(); ++i) {
    const POINT a = poly[i], b = poly[(i + 1) % poly.size()];
    if (a.y == b.y) continue;
    Edge e;
    e.dir = a.y < b.y ? 1 : -1;
    const POINT lo = a.y < b.y ? a : b, hi = a.y < b.y ? b : a;
    e.yTop = lo.y, e.yBottom = hi.y;
    e.x0 = lo.x, e.y0 = lo.y, e.dx = int64_t{hi.x} - lo.x, e.dy = int64_t{hi.y} - lo.y;
    edges->push_back(e);
  }
  std::sort(edges->begin(), edges->end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
  // The active edges with their crossing column, kept sorted: from row to row the order barely changes, so
  // an insertion sort costs little more than one look at each edge.
  struct State {
    size_t next = 0;
    int64_t lastRow = INT64_MIN;
    std::vector<std::pair<int64_t, const Edge*>> active;
  };
  auto state = std::make_shared<State>();
  return {top, bottom, [=](int y, RowRuns& runs) {
            State& st = *state;
            if (y < st.lastRow) {  // a new pass: start over
              st.next = 0;
              st.active.clear();
            }
            st.lastRow = y;
            st.active.erase(std::remove_if(st.active.begin(), st.active.end(),
                                           [y](const auto& a) { return a.second->yBottom <= y; }),
                            st.active.end());
            while (st.next < edges->size() && (*edges)[st.next].yTop <= y) {
              const Edge& e = (*edges)[st.next++];
              if (e.yBottom > y) st.active.emplace_back(0, &e);
            }
            int winding = 0;
            for (auto& a : st.active) {
              a.first = CrossingColumn(*a.second, y);
              winding += a.second->dir;
            }
            for (size_t i = 1; i < st.active.size(); ++i)
              for (size_t k = i; k > 0 && st.active[k].first < st.active[k - 1].first; --k)
                std::swap(st.active[k], st.active[k - 1]);
            // Left of every crossing the winding number is the sum of all; each crossing passed takes its
            // edge away. The runs are the stretches of non-zero winding within the box.
            int64_t from = left;
            for (const auto& [k, e] : st.active) {
              const int64_t to = std::min<int64_t>(k, right);
              if (winding != 0 && to > from) runs.emplace_back(static_cast<int>(from), static_cast<int>(to));
              from = std::max<int64_t>(from, to);
              winding -= e->dir;
            }
            if (winding != 0 && right > from) runs.emplace_back(static_cast<int>(from), right);
          }};
}
