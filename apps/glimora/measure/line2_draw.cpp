// How the line objects draw: their lines, the derived lines in the extension pen (midlines, perpendicular
// extensions, distance segments) and their labels, through GDI and Direct2D alike.
#include <algorithm>
#include <cmath>

#include "measure/line2.h"
#include "measure/manager.h"

namespace {

using Segment = std::pair<DPOINT, DPOINT>;
constexpr double kAxisTolerance = 1.0 / 8388608;  // 2^-23: a line this close to an axis runs along it

LONG Round(double v) { return RoundHalfUp(v); }
// With `whole` the halves are cut towards zero, so 3 and 4 give 3 and -3 and -4 give -3.
DPOINT Half(DPOINT a, DPOINT b, bool whole) {
  if (whole) return {std::trunc((a.x + b.x) / 2), std::trunc((a.y + b.y) / 2)};
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
DPOINT NearerEnd(DPOINT p, DPOINT a, DPOINT b) { return Dist2(p, a) > Dist2(p, b) ? b : a; }

// The foot of the perpendicular from m on the line t0-t1; `whole` rounds it to a pixel.
DPOINT ProjectPointOntoLine(DPOINT m, DPOINT t0, DPOINT t1, bool whole) {
  // Whole coordinates can be compared exactly, while doubles need the tolerance. These two cases
  // come first because the slope below would otherwise be infinite or zero, and both k and 1 / k
  // are used. If t0 and t1 coincide, the vertical case takes it, so nothing is divided by zero.
  const bool vertical = whole ? t0.x == t1.x : std::fabs(t0.x - t1.x) < kAxisTolerance;
  const bool horizontal = whole ? t0.y == t1.y : std::fabs(t0.y - t1.y) < kAxisTolerance;
  if (vertical) return {t0.x, m.y};
  if (horizontal) return {m.x, t0.y};
  // The target line is y = t0.y + k(x - t0.x) and the perpendicular through m is y = c - x / k;
  // setting them equal gives x. For t0 = (0, 0), t1 = (4, 4) and m = (4, 0), k is 1, c is 4 and x
  // = 4 / 2 = 2, so the foot is (2, 2).
  const double k = (t1.y - t0.y) / (t1.x - t0.x), c = m.x / k + m.y;
  const double x = (c - (t0.y - t0.x * k)) / (1 / k + k);
  const DPOINT f{x, c - x / k};
  return whole ? DPOINT{static_cast<double>(Round(f.x)), static_cast<double>(Round(f.y))} : f;
}

// A line from the nearer end of a-b to p when p lies beyond the ends.
void AddOutside(std::vector<Segment>& out, DPOINT p, DPOINT a, DPOINT b) {
  if (!IsBetween(p, a, b)) out.emplace_back(NearerEnd(p, a, b), p);
}

}  // namespace

// ---- derived geometry --------------------------------------------------------------------------------------

Line2::DistanceSegment Line2::GetDistanceSegment(bool whole) const {
  DistanceSegment d;
  // The kind stays 0 until all 4 or 8 points are there. Callers test it before they use the other
  // fields.
  if (lineKind == PARALLEL2 && count == 4) {
    d.s0 = ToD(P(0)), d.s1 = ToD(P(1)), d.t0 = ToD(P(2)), d.t1 = ToD(P(3));
    d.m = Half(d.s0, d.s1, whole);
  } else if (lineKind == PARALLEL4 && count == 8) {
    DPOINT ab[2], cd[2];
    Midlines(ab, cd, whole);
    d.s0 = ab[0], d.s1 = ab[1], d.t0 = cd[0], d.t1 = cd[1];
    // The middle comes straight from the four points of A and B rather than from the midline ends,
    // so with `whole` it is truncated only once: a sum of 7 gives 1.75 and then 1.
    const double sx = P(0).x + P(1).x + P(2).x + P(3).x, sy = P(0).y + P(1).y + P(2).y + P(3).y;
    d.m = whole ? DPOINT{std::trunc(sx / 4), std::trunc(sy / 4)} : DPOINT{sx / 4, sy / 4};
  } else {
    return d;
  }
  d.kind = 1;
  const POINT off = secondLabelOffset;
  if (off.x != 0 || off.y != 0) {
    // The segment slides along the source line.
    d.kind = 2;
    const double dx = d.s1.x - d.s0.x, dy = d.s1.y - d.s0.y;
    const bool vertical = whole ? dx == 0 : std::fabs(dx) < kAxisTolerance;
    const bool horizontal = whole ? dy == 0 : std::fabs(dy) < kAxisTolerance;
    if (vertical) {
      d.m.y += off.y;
    } else if (horizontal) {
      // On an axis-parallel source line only the offset component along the line counts; the other
      // is ignored, so m can't leave the line.
      d.m.x += off.x;
    } else if (std::fabs(dy) < std::fabs(dx)) {
      // The axis on which the line extends further takes the offset, and the other coordinate is
      // recomputed from the line. That keeps m on it and the divisor away from zero. With s0 = (0,
      // 0), s1 = (10, 5), m = (5, 2.5) and an offset of (4, 9), m becomes (9, 4.5); the 9 has no
      // effect. Nothing stops m from passing the ends.
      d.m.x += off.x;
      d.m.y = d.s0.y + (d.m.x - d.s0.x) * dy / dx;
      if (whole) d.m.y = Round(d.m.y);
    } else {
      d.m.y += off.y;
      d.m.x = d.s0.x + (d.m.y - d.s0.y) * dx / dy;
      if (whole) d.m.x = Round(d.m.x);
    }
  }
  // The foot is taken on the endless target line, so it may lie beyond t0 or t1; ExtensionLines
  // bridges that gap.
  d.f = ProjectPointOntoLine(d.m, d.t0, d.t1, whole);
  return d;
}

std::vector<Line2::DistanceSegment> Line2::AnyDistances() const {
  std::vector<DistanceSegment> out;
  if (lineKind != PARALLELANY || anyPoints.size() < 3) return out;
  const DPOINT q0 = ToD(anyPoints[0]), q1 = ToD(anyPoints[1]);
  const DPOINT mid{(q0.x + q1.x) / 2, (q0.y + q1.y) / 2};
  for (size_t i = 2; i < anyPoints.size(); ++i) {
    double v = 0;
    // A point without a value is left out, so a position in the result doesn't tell the point.
    // That is why kind carries the index, and index - 2 is the segment number.
    if (!GetSegmentLength(static_cast<int>(i) - 2, v)) continue;
    DistanceSegment d;
    d.kind = static_cast<int>(i);
    d.t0 = q0, d.t1 = q1;
    // With bit 0 set, each point is measured from the base line; otherwise from the parallel
    // before it, which is the base line moved so that its middle lies on the previous point. For a
    // base line (0, 0)-(10, 0) and a previous point (5, 20), the reference is (0, 20)-(10, 20),
    // and a point (7, 50) gets the foot (7, 20).
    if (i > 2 && !(optionBits & 1)) {
      const DPOINT shift{anyPoints[i - 1].x - mid.x, anyPoints[i - 1].y - mid.y};
      d.t0 = {q0.x + shift.x, q0.y + shift.y};
      d.t1 = {q1.x + shift.x, q1.y + shift.y};
    }
    d.m = ToD(anyPoints[i]);
    d.f = ProjectPointOntoLine(d.m, d.t0, d.t1, false);
    out.push_back(d);
  }
  return out;
}

bool Line2::ParallelSegmentAtPoint(DPOINT& a, DPOINT& b) const {
  if (count < 3) return false;
  const POINT p0 = P(0), p1 = P(1);
  const DPOINT c = ToD(P(2));
  // An upright A has no finite slope, so the ends are set directly above and below p2.
  if (p0.x == p1.x) {
    const double h = (p1.y - p0.y) / 2;
    a = {c.x, c.y + h}, b = {c.x, c.y - h};
    return true;
  }
  if (p0.y == p1.y) {
    const double h = (p1.x - p0.x) / 2;
    a = {c.x + h, c.y}, b = {c.x - h, c.y};
    return true;
  }
  // Where the line through p2 with A's slope meets the circle of half A's length about p2.
  const double k = static_cast<double>(p1.y - p0.y) / (p1.x - p0.x), l = c.y - c.x * k;
  const double len2 = Dist2(ToD(p0), ToD(p1));
  // Putting y = kx + l into the circle's equation gives o·x² + m·x + rest = 0, with D as its
  // discriminant. len2 is already squared, so len2 / 4 is the squared half length. For A = (0,
  // 0)-(4, 4) and p2 = (0, 0), o is 2, m is 0, D is 64 and x is ±2, so the ends are (2, 2) and
  // (-2, -2).
  const double m = 2 * k * l - 2 * c.x - 2 * k * c.y, o = k * k + 1;
  const double D = m * m - 4 * o * (c.x * c.x + l * l - 2 * l * c.y + c.y * c.y - len2 / 4);
  if (!(D > 0)) return false;
  const double x1 = (std::sqrt(D) - m) / (2 * o), x2 = (-std::sqrt(D) - m) / (2 * o);
  a = {x1, k * x1 + l}, b = {x2, k * x2 + l};
  return true;
}

void Line2::Lines(std::vector<Segment>& own) const {
  if (lineKind == PARALLELANY) {
    if (anyPoints.size() < 2) return;
    const DPOINT q0 = ToD(anyPoints[0]), q1 = ToD(anyPoints[1]);
    own.emplace_back(q0, q1);
    const DPOINT m{(q0.x + q1.x) / 2, (q0.y + q1.y) / 2};
    for (size_t i = 2; i < anyPoints.size(); ++i) {
      // Each further point is the middle of its parallel, which is a copy of the base line with
      // the same length and direction.
      const DPOINT s{anyPoints[i].x - m.x, anyPoints[i].y - m.y};
      own.emplace_back(DPOINT{q0.x + s.x, q0.y + s.y}, DPOINT{q1.x + s.x, q1.y + s.y});
    }
    return;
  }
  // Points are drawn in pairs, so a last point without a partner draws nothing: with 3 points only
  // the first line appears. The limit of 8 matches what P can address.
  for (int i = 0; i + 1 < std::min(count, 8); i += 2) own.emplace_back(ToD(P(i)), ToD(P(i + 1)));
}

void Line2::ExtensionLines(std::vector<Segment>& out, bool whole) const {
  if (!showExtensionLines) return;
  switch (lineKind) {
    case PARALLEL4: {
      // Exact halves: GDI rounds them to pixels as it scales.
      DPOINT ab[2], cd[2];
      Midlines(ab, cd);
      // The first midline appears once A and B are complete, the second only with all eight
      // points.
      if (count > 3) out.emplace_back(ab[0], ab[1]);
      if (count > 7) out.emplace_back(cd[0], cd[1]);
      break;
    }
    case VERTICAL3: {
      if (count < 4) break;
      AddOutside(out, ToD(P(3)), ToD(P(0)), ToD(P(1)));
      DPOINT a, b;
      if (ParallelSegmentAtPoint(a, b)) out.emplace_back(ToD(P(2)), a), out.emplace_back(ToD(P(2)), b);
      break;
    }
    case VERTICAL4: {
      DPOINT foot;
      if (!GetPerpendicularFoot(foot)) break;
      // The foot may miss the drawn part of either line, so both are extended to it where needed.
      AddOutside(out, foot, ToD(P(0)), ToD(P(1)));
      AddOutside(out, foot, ToD(P(2)), ToD(P(3)));
      break;
    }
    default:
      break;
  }
  // PARALLEL4 arrives here after its midlines and gets the distance line as well.
  if (lineKind == PARALLEL2 || lineKind == PARALLEL4) {
    double v = 0;
    const DistanceSegment d = GetDistanceSegment(whole);
    if (!GetDistance(v) || !d.kind) return;
    out.emplace_back(d.m, d.f);
    AddOutside(out, d.f, d.t0, d.t1);
    // An unmoved m is the middle of the source line, so only a slid one can need an extension.
    if (d.kind == 2) AddOutside(out, d.m, d.s0, d.s1);
  }
  // AnyDistances is empty for the other kinds, so no test of the kind is needed.
  for (const DistanceSegment& d : AnyDistances()) {
    out.emplace_back(d.m, d.f);
    AddOutside(out, d.f, d.t0, d.t1);
  }
}

// ---- labels ------------------------------------------------------------------------------------------------

void Line2::CustomLabels(PlacedText& first, PlacedText& second, bool gdi) const {
  // Both labels are reset first because the early returns below leave them as they are.
  first = second = PlacedText{};
  WString shown;
  const bool named = (labelMix & (1ull << 11)) && GetDisplayName(shown);
  const auto compose = [&](bool withValue, double value) {
    WString v;
    if (withValue) {
      v = FormatSingle(value);
      AppendLengthUnit(v, HasPhysicalUnit(*this));
    }
    // The result is "name=value", or whichever of the two exists, or an empty text.
    if (named && !v.empty()) return Format(u"%s=%s", shown, v);
    return named ? shown : v;
  };
  const auto at = [&](DPOINT p, POINT extra, int code, PlacedText& l) {
    l.anchor = {ScaleI(static_cast<LONG>(p.x) + extra.x), ScaleI(static_cast<LONG>(p.y) + extra.y)};
    // An empty text gets AnchorNone, which makes both DrawValues methods skip the label.
    l.code = l.text.empty() ? AnchorNone : code;
  };
  double v = 0;
  if (lineKind == VERTICAL4 || lineKind == VERTICAL3) {
    if (!GetLength(v)) return;
    first.text = compose((labelMix & (1ull << 2)) != 0, v);
    if (lineKind == VERTICAL3)
      at(DPOINT{static_cast<double>((P(2).x + P(3).x) / 2), static_cast<double>((P(2).y + P(3).y) / 2)}, labelOffset,
         AnchorMiddleLeft, first);
    else
      at(ToD(P(0)), labelOffset, AnchorBottomLeft, first);
    if (lineKind == VERTICAL4 && (labelMix & (1ull << 2)) && GetSecondLength(v)) {
      second.text = FormatSingle(v);
      AppendLengthUnit(second.text, HasPhysicalUnit(*this));
      at(ToD(P(2)), secondLabelOffset, AnchorBottomLeft, second);
    }
    return;
  }
  if (lineKind != PARALLEL2 && lineKind != PARALLEL4) return;
  const DistanceSegment d = GetDistanceSegment(gdi);
  if (!d.kind) return;
  // Direct2D shows this label only with bit 4 set, while GDI can still show the name alone.
  if (!gdi && !(labelMix & (1ull << 4))) return;
  const bool distance = (labelMix & (1ull << 4)) && GetDistance(v);
  first.text = compose(distance, v);
  if (gdi && labelpos == 1)
    at(ToD(P(0)), labelOffset, AnchorBottomLeft, first);
  else
    at(Half(d.m, d.f, true), labelOffset, AnchorMiddleLeft, first);
}

std::vector<PlacedText> Line2::SegmentLabels() const {
  std::vector<PlacedText> out;
  if (!(labelMix & (1ull << 20))) return out;
  for (const DistanceSegment& d : AnyDistances()) {
    double v = 0;
    // The result needs no check, since AnyDistances keeps only points whose value exists.
    GetSegmentLength(d.kind - 2, v);
    PlacedText l;
    l.text = FormatSingle(v);
    AppendLengthUnit(l.text, HasPhysicalUnit(*this));
    l.anchor = AnchorFromImage(DPOINT{(d.m.x + d.f.x) / 2, (d.m.y + d.f.y) / 2});
    l.code = AnchorMiddleLeft;
    out.push_back(l);
  }
  return out;
}

void Line2::DrawValuesGdi(GdiDC& dc, bool layout, bool noFrame) {
  PlacedText labels[2];
  CustomLabels(labels[0], labels[1], true);
  for (int i = 0; i < 2; ++i) {
    const PlacedText& l = labels[i];
    if (l.code == AnchorNone) continue;
    // Without `layout` the label is drawn; with it, the text is only measured and its rectangle
    // stored.
    if (!layout) {
      DrawLabelTextGdi(dc, l.text, l.anchor, l.code, noFrame);
      continue;
    }
    RECT box{};
    if (dc.DrawText(l.text, box, DT_CALCRECT | DT_NOPREFIX) == 0) continue;
    (i ? secondLabelRect : labelRect) = LabelRectAt(SIZE{box.Width(), box.Height()}, l.anchor, l.code, ViewState());
  }
}

void Line2::DrawValuesD2D(D2DTarget& rt, bool layout, bool noFrame) {
  PlacedText labels[2];
  CustomLabels(labels[0], labels[1], false);
  const LabelFormat f = DefaultLabelFormat();
  for (int i = 0; i < 2; ++i) {
    const PlacedText& l = labels[i];
    if (l.code == AnchorNone) continue;
    if (!layout) {
      DrawLabelTextD2D(rt, f, l.text, l.anchor, l.code, noFrame);
      continue;
    }
    const SIZE s = MeasureLabelText(l.text, f);
    if (s.cx > 0) (i ? secondLabelRect : labelRect) = LabelRectAt(s, l.anchor, l.code, ViewState());
  }
}

// ---- drawing -----------------------------------------------------------------------------------------------

void Line2::DrawGdi(GdiDC& dc, bool output) {
  std::vector<Segment> own, extra;
  Lines(own);
  if (own.empty()) return;
  ExtensionLines(extra, true);
  const GdiPen old = dc.SelectPen(CreateScaledPen());
  auto draw = [&](const Segment& l) {
    const DPOINT a = ScaleD(l.first), b = ScaleD(l.second);
    dc.MoveTo(Round(a.x), Round(a.y));
    dc.LineTo(Round(b.x), Round(b.y));
  };
  for (const auto& l : own) draw(l);
  if (!extra.empty()) {
    // The width is scaled in a copy, so the stored pen keeps its unscaled width.
    LOGPEN ext = extensionPen;
    ext.lopnWidth.x = ScaleI(ext.lopnWidth.x);
    dc.SelectPen(CreateShapePen(ext));
    for (const auto& l : extra) draw(l);
  }
  // The earlier pen goes back before the labels are drawn.
  dc.SelectPen(old);
  DrawPlacedTextsGdi(dc, SegmentLabels(), output);
  DrawLabelGdi(dc, output);
}

void Line2::DrawD2D(D2DTarget& rt, bool output) {
  std::vector<Segment> own, extra;
  Lines(own);
  if (own.empty()) return;
  ExtensionLines(extra, false);
  rt.SetColor(D2DFromColorRef(logpen.lopnColor));
  const double w = static_cast<double>(GetScaledPenWidth());
  for (const auto& l : own) rt.DrawLine(ScaleD(l.first), ScaleD(l.second), w, StrokeOf(logpen));
  if (!extra.empty()) {
    rt.SetColor(D2DFromColorRef(extensionPen.lopnColor));
    // The line never gets thinner than 1: a width of 2 at a zoom of 0.25 would be 0.5 and is
    // raised to 1.
    const double we = extensionPen.lopnWidth.x < 1 ? 1.0 : std::max(1.0, extensionPen.lopnWidth.x * Zoom());
    for (const auto& l : extra) rt.DrawLine(ScaleD(l.first), ScaleD(l.second), we, StrokeOf(extensionPen));
  }
  DrawPlacedTextsD2D(rt, SegmentLabels(), output);
  DrawLabelD2D(rt, output);
}
