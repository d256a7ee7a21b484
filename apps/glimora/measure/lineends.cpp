/*
 * Draws segments with heads, closed paths, point crosses and clipped perpendiculars for two back
 * ends, GDI and Direct2D, which share the geometry. A segment with ends goes through PullBack,
 * which shortens the caller's points in place and saves the tips. The stroke then joins the
 * shortened points, and each head is built from its tip, its shortened base and one common
 * direction. Where a pen, brush or colour is replaced for a step, the former one is put back.
 */
#include "measure/lineends.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct EndGeometry {
  // The vector from b towards a, scaled to length 16 and truncated to whole pixels.
  LONG L = 0, ux = 0, uy = 0;
  POINT tip1, tip2;
};

// Steps 1 to 3: the head direction and the pulled-back ends.
bool PullBack(POINT& a, POINT& b, int style1, int style2, EndGeometry& g) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  // Truncated: from (0, 0) to (30, 40) L is 50, ux is -480 / 50 = -9 and uy is -640 / 50 = -12.
  g.L = static_cast<LONG>(std::sqrt(dx * dx + dy * dy));
  // Equal points have no direction and would divide by zero; the callers then draw nothing, heads
  // included.
  if (g.L == 0) return false;
  g.ux = (a.x - b.x) * 16 / g.L;
  g.uy = (a.y - b.y) * 16 / g.L;
  g.tip1 = a;
  g.tip2 = b;
  const LONG ax = std::abs(g.ux), ay = std::abs(g.uy);
  if (style1 != EndNone) {
    a.y += b.y < a.y ? -ay : ay;
    a.x += b.x < a.x ? -ax : ax;
  }
  if (style2 != EndNone) {
    // Compares with the saved tip because a may have moved already: with a at 0 and b at 10, a is
    // now 16, and testing that would send b the wrong way.
    b.y += g.tip1.y < b.y ? -ay : ay;
    b.x += g.tip1.x < b.x ? -ax : ax;
  }
  return true;
}

void EndGdi(GdiDC& dc, int k, POINT tip, POINT base, LONG ux, LONG uy, COLORREF color, const GdiPen& endPen) {
  if (k == EndNone) return;
  const GdiPen old = dc.SelectPen(endPen);
  // The base corners lie half the vector to each side, so a head is 16 long and 16 wide. The sign
  // of the vector only swaps c1 and c2, so one vector serves both ends.
  const POINT c1{base.x + uy / 2, base.y - ux / 2}, c2{base.x - uy / 2, base.y + ux / 2};
  if (k == EndOpen || k == EndOpenBar) {
    dc.MoveTo(c1.x, c1.y);
    dc.LineTo(tip.x, tip.y);
    dc.MoveTo(c2.x, c2.y);
    dc.LineTo(tip.x, tip.y);
  }
  if (k == EndFilled || k == EndFilledBar) {
    const GdiBrush ob = dc.SelectBrush(GdiBrush{false, color});
    dc.Polygon({tip, c1, c2});
    dc.SelectBrush(ob);
  }
  // Relies on the numbering: the styles with a bar are the highest ones.
  if (k >= EndBar) {
    dc.MoveTo(tip.x + uy / 2, tip.y - ux / 2);
    dc.LineTo(tip.x - uy / 2, tip.y + ux / 2);
  }
  dc.SelectPen(old);
}

void EndD2D(D2DTarget& rt, int k, POINT tip, POINT base, LONG ux, LONG uy, D2DStroke stroke, double width,
            COLORREF color) {
  if (k == EndNone) return;
  const DPOINT t = ToD(tip), b = ToD(base);
  // Halves are kept here: a component of 9 gives 4.5, where the GDI form truncates to 4.
  const DPOINT c1{b.x + uy / 2.0, b.y - ux / 2.0}, c2{b.x - uy / 2.0, b.y + ux / 2.0};
  if (k == EndOpen || k == EndOpenBar) {
    rt.DrawLine(c1, t, width, stroke);
    rt.DrawLine(c2, t, width, stroke);
  }
  if (k == EndFilled || k == EndFilledBar) DrawClosedPathD2D(rt, stroke, width, {t, c1, c2}, true, color);
  if (k >= EndBar) rt.DrawLine({t.x + uy / 2.0, t.y - ux / 2.0}, {t.x - uy / 2.0, t.y + ux / 2.0}, width, stroke);
}

}  // namespace

void DrawLineWithEndsGdi(GdiDC& dc, POINT& a, POINT& b, const GdiPen& endPen, COLORREF color, int style1,
                         int style2) {
  EndGeometry g;
  if (!PullBack(a, b, style1, style2, g)) return;
  // The segment uses the pen already selected in dc; endPen is for the heads only.
  dc.MoveTo(a.x, a.y);
  dc.LineTo(b.x, b.y);
  EndGdi(dc, style2, g.tip2, b, g.ux, g.uy, color, endPen);
  EndGdi(dc, style1, g.tip1, a, g.ux, g.uy, color, endPen);
}

void DrawLineWithEndsD2D(D2DTarget& rt, POINT& a, POINT& b, D2DStroke stroke, double width, COLORREF color,
                         int style1, int style2) {
  EndGeometry g;
  if (!PullBack(a, b, style1, style2, g)) return;
  rt.DrawLine(ToD(a), ToD(b), width, stroke);
  EndD2D(rt, style2, g.tip2, b, g.ux, g.uy, stroke, width, color);
  EndD2D(rt, style1, g.tip1, a, g.ux, g.uy, stroke, width, color);
}

void DrawClosedPathD2D(D2DTarget& rt, D2DStroke stroke, double width, const std::vector<DPOINT>& pts, bool fill,
                       COLORREF fillColor) {
  if (pts.empty()) return;
  D2DPath path;
  path.BeginFigure(pts[0]);
  for (size_t i = 1; i < pts.size(); ++i) path.AddLine(pts[i]);
  path.AddLine(pts[0]);
  path.EndFigure(true);
  if (fill) {
    // Fill and outline share the target's one colour, so it is restored before the outline is
    // drawn.
    const D2DColor keep = rt.GetColor();
    rt.SetColor(D2DFromColorRef(fillColor));
    rt.FillGeometry(path);
    rt.SetColor(keep);
  }
  rt.DrawGeometry(path, width, stroke);
}

void DrawVertexMarksGdi(GdiDC& dc, const std::vector<POINT>& pts, const LOGPEN& lp, int s) {
  const GdiPen old = dc.SelectPen(GdiPen{false, PS_SOLID, 0, lp.lopnColor});
  for (POINT p : pts) {
    dc.MoveTo(p.x - s, p.y - s);
    // GDI's LineTo leaves out its end point, hence the extra pixel.
    dc.LineTo(p.x + s + 1, p.y + s + 1);
    dc.MoveTo(p.x + s, p.y - s);
    dc.LineTo(p.x - s - 1, p.y + s + 1);
  }
  dc.SelectPen(old);
}

void DrawVertexMarksD2D(D2DTarget& rt, const std::vector<DPOINT>& pts, int s) {
  for (DPOINT p : pts) {
    rt.DrawLine({p.x - s, p.y - s}, {p.x + s + 1, p.y + s + 1}, 1.0);
    rt.DrawLine({p.x + s, p.y - s}, {p.x - s - 1, p.y + s + 1}, 1.0);
  }
}

bool ExtendedLinePoints(const RECT& r, DPOINT a, DPOINT b, int index, DPOINT& from, DPOINT& to) {
  const DPOINT p = index == 0 ? a : b;
  const double dx = -(b.y - a.y), dy = b.x - a.x;  // the perpendicular direction
  if (dx == 0 && dy == 0) return false;
  // The line is p + t * (dx, dy), and each axis narrows the range lo..hi of t. For a (20, 20), b
  // (60, 20), index 0 and a rectangle 0..100 by 0..80, t runs from -0.5 to 1.5, giving (20, 0) and
  // (20, 80).
  double lo = -1e300, hi = 1e300;
  auto clip = [&](double d, double p0, double mn, double mx) {
    // No movement along this axis: the line is either within the bounds throughout or never.
    if (d == 0) return p0 >= mn && p0 <= mx;
    double t1 = (mn - p0) / d, t2 = (mx - p0) / d;
    if (t1 > t2) std::swap(t1, t2);
    lo = std::max(lo, t1);
    hi = std::min(hi, t2);
    return true;
  };
  if (!clip(dx, p.x, r.left, r.right) || !clip(dy, p.y, r.top, r.bottom) || lo > hi) return false;
  from = {p.x + dx * lo, p.y + dy * lo};
  to = {p.x + dx * hi, p.y + dy * hi};
  return true;
}

void DrawExtendedLineGdi(GdiDC& dc, const RECT& r, POINT a, POINT b, int index) {
  DPOINT f, t;
  if (!ExtendedLinePoints(r, ToD(a), ToD(b), index, f, t)) return;
  dc.MoveTo(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)));
  dc.LineTo(static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y)));
}

void DrawExtendedLineD2D(D2DTarget& rt, const RECT& r, DPOINT a, DPOINT b, int index) {
  DPOINT f, t;
  if (!ExtendedLinePoints(r, a, b, index, f, t)) return;
  rt.DrawLine(f, t, 1.0, D2DStroke{2});
}
