/*
 * Measures an angle drawn on the image, either at the vertex of two legs or between two separate
 * lines, and shows it with a label. The state is a point array and a count of placed entries: the
 * constructor places the first two, TrackPoint drags the newest and AddPoint adds the next until
 * Complete() holds. Before that, values, hit tests and geometry are refused. Points stay in image
 * pixels; drawing scales them by the zoom, and the point getters divide them by PixelsPerUnit.
 * MoveBy, MoveHandle and TrackPoint finish with RedrawAndNotify, while AddPoint and Offset change
 * points without it.
 */
#include "measure/angle.h"

#include <algorithm>
#include <cmath>

#include "measure/lineends.h"
#include "measure/manager.h"
#include "measure/records.h"

// The label default is taken before the kind is known; ReadRecord and Clone set the count, the
// points and the kind afterwards.
Angle::Angle() : Shape(1) {
  labelMix = static_cast<uint64_t>(DefaultValue("ANGLE_labelMix"));
  pointCount = 3;
}

Angle::Angle(bool four, POINT at) : Shape(1) {
  // Both points start at the same place, so with a count of 2 TrackPoint can drag the second one
  // at once.
  points[0] = points[1] = at;
  pointCount = 2;
  isFourPoint = four ? 1 : 0;
  const char* pre = four ? "ANGLE4P" : "ANGLE";
  labelMix = static_cast<uint64_t>(DefaultValue(std::string(pre) + "_labelMix"));
  logpen = DefaultPen(pre);
  arrow = four ? static_cast<uint8_t>(DefaultValue("ANGLE4P_arrow")) : 0;
}

int Angle::PlacedCount() const {
  // A count outside the range of the kind gives -1, which IsInsideRect takes as not inside and
  // ClampOffset as no points.
  if (pointCount < 0 || pointCount > (isFourPoint ? 4 : 3)) return -1;
  return pointCount;
}

void Angle::GetGeometry(ShapeGeometry& g) const {
  if (!Complete()) return;
  Shape::GetGeometry(g);
  g.kind = 1;
  for (int i = 0; i < pointCount; ++i) g.PutInt(points[i].x), g.PutInt(points[i].y);
}

void Angle::GetHandlePos(DPOINT& out, int h) const {
  // Handles count from 1, so handle 1 is points[0]. Zero or a negative handle leaves out as it
  // was.
  if (h >= 1 && h <= 3) out = ToD(points[h - 1]);
  if (h >= 4) out = ToD(points[3]);
}

bool Angle::Intersection(DPOINT& x) const {
  // Works on the endless lines, so the crossing may lie off both segments or off the image;
  // callers test for that. It reads all four points without checking the count, so ask Complete()
  // first.
  return IntersectLines(x, ToD(points[0]), ToD(points[1]), ToD(points[2]), ToD(points[3]));
}

bool Angle::HitTest(POINT p) const {
  if (!Complete()) return false;
  if (HitSegment(points[0], points[1], p)) return true;
  // Only the drawn segments react; the dotted extensions to the crossing do not.
  return isFourPoint ? HitSegment(points[2], points[3], p) : HitSegment(points[1], points[2], p);
}

bool Angle::IsInsideRect(const RECT& rc) const {
  const int n = PlacedCount();
  if (n < 0) return false;
  // Normalized first, so a rectangle given from any corner works; its edges count as inside.
  const RECT r = NormalizeRect(rc);
  auto in = [&](POINT q) { return q.x >= r.left && q.x <= r.right && q.y >= r.top && q.y <= r.bottom; };
  for (int i = 0; i < std::min(n, 3); ++i)
    if (!in(points[i])) return false;
  return n != 4 || in(points[3]);
}

bool Angle::ClampOffset(POINT& off) const {
  const int n = std::max(PlacedCount(), 0);
  std::vector<POINT> pts(points, points + std::min(n, 3));
  if (n == 4) pts.push_back(points[3]);
  return ClampOffsetToPoints(off, pts, pts, ImageRect());
}

void Angle::MoveBy(POINT off, UINT flags) {
  // ClampOffset changes the local off, so the points move by what the image allows, not by what
  // was asked.
  if ((off.x == 0 && off.y == 0) || !ClampOffset(off)) return;
  // The third point moves even while unplaced, which does no harm because AddPoint overwrites it.
  for (int i = 0; i < 3; ++i) points[i].x += off.x, points[i].y += off.y;
  if (isFourPoint && pointCount == 4) points[3].x += off.x, points[3].y += off.y;
  RedrawAndNotify(flags);
}

void Angle::MoveHandle(int h, POINT p, UINT flags) {
  const RECT img = ImageRect();
  // std::clamp needs its lower bound first, and min and max supply it even if the image rectangle
  // has its sides swapped.
  p.x = std::clamp(p.x, std::min(img.left, img.right), std::max(img.left, img.right));
  p.y = std::clamp(p.y, std::min(img.top, img.bottom), std::max(img.top, img.bottom));
  POINT& target = h >= 1 && h <= 3 ? points[h - 1] : points[3];
  if (target == p) return;
  target = p;
  RedrawAndNotify(flags);
}

void Angle::TrackPoint(POINT p, UINT flags) {
  const int n = pointCount;
  POINT* target = nullptr;
  // The newest point is dragged. With a count of 2, Shift makes the line vertical and Control
  // horizontal. With 3, they snap the second leg of a three-point angle square to or along the
  // first; the third point of a four-point angle moves freely, as it starts a new line.
  if (n == 2 || n == 3) {
    target = &points[n - 1];
    if (flags & MK_SHIFT) {
      if (n == 2) p.x = points[0].x;
      else if (!isFourPoint) p = SnapToPerpendicular(points[0], points[1], p);
    } else if (flags & MK_CONTROL) {
      if (n == 2) p.y = points[0].y;
      else if (!isFourPoint) p = SnapToLine(points[0], points[1], p);
    }
  } else if (n == 4) {
    target = &points[3];
    if (flags & MK_CONTROL) p.y = points[2].y;
    else if (flags & MK_SHIFT) p.x = points[2].x;
  }
  // An unchanged position returns early, so mouse messages without movement cause no redraw.
  if (!target || *target == p) return;
  *target = p;
  RedrawAndNotify(flags);
}

bool Angle::AddPoint(POINT p, UINT flags) {
  const int n = pointCount;
  if (!isFourPoint) {
    // The third point completes this kind, so further calls return false and change nothing.
    if (n != 2) return false;
    if (flags & MK_SHIFT) p = SnapToPerpendicular(points[0], points[1], p);
    else if (flags & MK_CONTROL) p = SnapToLine(points[0], points[1], p);
    points[2] = p;
    pointCount = 3;
    return true;
  }
  if (n == 2) {
    points[2] = p;
    pointCount = 3;
    return true;
  }
  if (n == 3) {
    if (flags & MK_SHIFT) p.x = points[2].x;
    else if (flags & MK_CONTROL) p.y = points[2].y;
    points[3] = p;
    pointCount = 4;
    return true;
  }
  return false;
}

Shape* Angle::Clone(CLayer* layer) const {
  // CopyFrom is followed by each field that Angle itself declares; a field added to the class must
  // be copied here too. With a null layer the copy joins no layer and is only returned.
  auto* c = new Angle();
  c->CopyFrom(*this);
  std::copy(std::begin(points), std::end(points), c->points);
  c->pointCount = pointCount;
  c->isFourPoint = isFourPoint;
  c->arrow = arrow;
  if (layer) layer->AddShape(c);
  return c;
}

void Angle::Offset(LONG dx, LONG dy) {
  // Subtracts, unlike MoveBy: with dx 100 and dy 50, the point (120, 80) becomes (20, 30). Nothing
  // is clamped to the image.
  for (int i = 0; i < 3; ++i) points[i].x -= dx, points[i].y -= dy;
  if (isFourPoint && pointCount == 4) points[3].x -= dx, points[3].y -= dy;
}

bool Angle::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  // The three points are written for both kinds. A four-point angle appends a flag byte, its last
  // point and the arrow byte, and ReadRecord must take them in the same order.
  for (int i = 0; i < 3; ++i) w.point(points[i], dx, dy);
  if (isFourPoint) {
    w.u8(1);
    w.point(points[3], dx, dy);
    w.u8(arrow);
  }
  return true;
}

bool Angle::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  for (int i = 0; i < 3; ++i) points[i] = r.point();
  // The record size tells the kinds apart: a header plus 24 bytes is a three-point angle.
  if (size == RecordHeaderLength(version) + 24) {
    isFourPoint = 0;
    points[3] = POINT{};
    pointCount = 3;
  } else {
    pointCount = 4;
    isFourPoint = r.u8();
    points[3] = r.point();
    // Records before version 12 hold no arrow byte; arrow then keeps its earlier value.
    if (version >= 12) arrow = r.u8();
  }
  return r.ok();
}

int Angle::GetUnitPoints(DPOINT* out) const {
  const double u = PixelsPerUnit();
  int k = 0;
  // The caller's array needs room for four points. With 10 pixels per unit, x = 50 comes out as
  // 5.0.
  for (int i = 0; i < std::min(std::max(pointCount, 0), 3); ++i) out[k++] = {points[i].x / u, points[i].y / u};
  if (isFourPoint && pointCount == 4) out[k++] = {points[3].x / u, points[3].y / u};
  return k;
}

bool Angle::GetAngle(double& v) const {
  if (!Complete()) return false;
  if (!isFourPoint) {
    v = VertexAngle(points[0], points[1], points[2]);
    return true;
  }
  // The lines count as directions, first to second and third to fourth point, so swapping the ends
  // of one line turns v into pi - v. Directions (10, 0) and (0, 5) have dot product 0, and acos(0)
  // gives pi/2 radians.
  const DPOINT a{double(points[1].x - points[0].x), double(points[1].y - points[0].y)};
  const DPOINT b{double(points[3].x - points[2].x), double(points[3].y - points[2].y)};
  const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
  // A line without length has no direction; it yields angle 0 and still success, and the division
  // below is avoided.
  if (la * lb < kFltEpsilon) {
    v = 0;
    return true;
  }
  // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
  v = std::acos(std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0, 1.0));
  return true;
}

bool Angle::GetStartPoint(DPOINT& p) const {
  if (isFourPoint || !Complete()) return false;
  const double u = PixelsPerUnit();
  p = {points[0].x / u, points[0].y / u};
  return true;
}
bool Angle::GetEndPoint(DPOINT& p) const {
  if (isFourPoint || !Complete()) return false;
  const double u = PixelsPerUnit();
  p = {points[2].x / u, points[2].y / u};
  return true;
}
bool Angle::GetCenter(DPOINT& p) const {
  if (isFourPoint || !Complete()) return false;
  const double u = PixelsPerUnit();
  // The mean of the three points: x values 0, 30 and 60 at 10 pixels per unit give 90 / 30 = 3.
  p = {(points[0].x + points[1].x + points[2].x) / (3 * u), (points[0].y + points[1].y + points[2].y) / (3 * u)};
  return true;
}

int Angle::GetLabelAnchor(POINT& a) const {
  if (!isFourPoint && pointCount >= 3) {
    a = AnchorFromImage(points[1]);
    return AnchorTopLeft;
  }
  if (isFourPoint && pointCount == 4) {
    DPOINT x;
    const RECT img = ImageRect();
    if (Intersection(x)) {
      if (x.x >= img.left && x.x <= img.right && x.y >= img.top && x.y <= img.bottom) {
        // The crossing is a real position, so offset and zoom are applied here. For 10.2 with
        // offset 5 and zoom 2, 30.4 + 0.5 is cut to 30.
        a = {static_cast<LONG>((x.x + labelOffset.x) * Zoom() + 0.5), static_cast<LONG>((x.y + labelOffset.y) * Zoom() + 0.5)};
        return AnchorBottomLeft;
      }
      // A crossing off the image would hide the label, so it goes to the end of the first line
      // nearer to the crossing.
      a = AnchorFromImage(Dist2(ToD(points[0]), x) > Dist2(ToD(points[1]), x) ? points[1] : points[0]);
      return AnchorBottomLeft;
    }
    // Parallel lines have no crossing; the label stays at the first point.
    a = AnchorFromImage(points[0]);
    return AnchorBottomLeft;
  }
  return AnchorNone;
}

bool Angle::GetValueText(WString& text) const {
  if (!FormatAngle(text)) return false;
  AppendAngleUnit(text);
  return true;
}

void Angle::FillProperties(ShapeProperties& p, bool useCache) {
  if (p.flags & kCollectItems) {
    AddNameProperty(p);
    AddLabelTypeProperty(p);
    AddPenProperties(p, static_cast<COLORREF>(DefaultValue(isFourPoint ? "ANGLE4P_logpen.lopnColor" : "ANGLE_logpen.lopnColor")));
    // ApplyProperty recognises this row by the same number, 25; change both together.
    if (isFourPoint) p.AddRangeProperty(25, Tr("ids_endstyle"), arrow, 0, 2);
  }
  if (p.flags & kCollectValues) {
    AddAngleRows(p);
    if (isFourPoint && Complete()) {
      DPOINT x;
      const RECT img = ImageRect();
      if (Intersection(x) && x.x >= img.left && x.x <= img.right && x.y >= img.top && x.y <= img.bottom)
        AddRealPointRow(p, Tr("ids_intersection"), x);
      else
        p.AddValue(Tr("ids_intersection"), Tr("ids_na"), 13);
    }
    Shape::FillProperties(p, useCache);
  }
  if (p.flags & kCollectPoints) {
    for (int i = 0; i < std::min(std::max(pointCount, 0), 3); ++i) p.AddPoint(Format(Tr("ids_pointname"), i + 1), points[i]);
    if (isFourPoint && Complete()) p.AddPoint(Format(Tr("ids_pointname"), 4), points[3]);
  }
}

bool Angle::SetPointFromGrid(int number, const NamedPoint& np) {
  // Numbers count from 0 here, while handles count from 1.
  return SetGridPoint(number < 0 || number > 3 ? nullptr : &points[number], np.point);
}

bool Angle::ApplyProperty(const PropertyItem& item) {
  if (ApplyLabelType(item)) return true;
  if (item.kind == 25) {
    const auto v = static_cast<uint8_t>(item.value);
    // PropertyChanged is called only for a real change, but the item counts as handled either way.
    if (v != arrow) arrow = v, PropertyChanged();
    return true;
  }
  return ApplyPenProperty(item);
}

namespace {
// X lies outside the segment a-b (by x, or by y for a vertical segment).
bool Outside(DPOINT x, DPOINT a, DPOINT b) {
  // Inside, both differences have the same sign whichever end comes first. For a = 0, b = 10, x =
  // 15 they are -5 and 15, so x is outside; for x = 5 both are 5. A vertical segment has equal x
  // values, so y decides.
  if (std::fabs(a.x - b.x) < DBL_EPSILON) return (b.y - x.y >= 0) != (x.y - a.y >= 0);
  return (b.x - x.x >= 0) != (x.x - a.x >= 0);
}
DPOINT Nearer(DPOINT x, DPOINT a, DPOINT b) { return Dist2(a, x) > Dist2(b, x) ? b : a; }
}  // namespace

void Angle::DrawGdi(GdiDC& dc, bool output) {
  if (pointCount < 2) return DrawLabelGdi(dc, output);
  const GdiPen pen = CreateScaledPen();
  const GdiPen old = dc.SelectPen(pen);
  const POINT p0 = ScaleP(points[0]), p1 = ScaleP(points[1]);
  if (!isFourPoint) {
    dc.MoveTo(p0.x, p0.y);
    dc.LineTo(p1.x, p1.y);
    if (pointCount >= 3) {
      const POINT p2 = ScaleP(points[2]);
      dc.LineTo(p2.x, p2.y);
    }
  } else {
    POINT a = p0, b = p1;
    DrawLineWithEndsGdi(dc, a, b, pen, logpen.lopnColor, EndNone, arrow);
    if (pointCount == 4) {
      POINT c = ScaleP(points[2]), d = ScaleP(points[3]);
      DrawLineWithEndsGdi(dc, c, d, pen, logpen.lopnColor, EndNone, arrow);
      DPOINT x;
      const RECT img = ImageRect();
      if (IntersectLines(x, ScaleD(points[0]), ScaleD(points[1]), ScaleD(points[2]), ScaleD(points[3]))) {
        // The crossing was computed in scaled coordinates, while the image rectangle is in image
        // pixels: at zoom 2, 300 is compared as 150.
        const DPOINT xi{x.x / Zoom(), x.y / Zoom()};
        if (xi.x >= img.left && xi.x <= img.right && xi.y >= img.top && xi.y <= img.bottom) {
          LOGPEN dot = logpen;
          dot.lopnStyle = PS_DOT;
          // The width comes from the scaled pen, so the dotted extension follows the zoom as the
          // lines do.
          dot.lopnWidth.x = pen.width;
          dc.SelectPen(CreateShapePen(dot));
          const POINT xr{static_cast<LONG>(std::lround(x.x)), static_cast<LONG>(std::lround(x.y))};
          for (int l = 0; l < 2; ++l) {
            const DPOINT a1 = ScaleD(points[2 * l]), b1 = ScaleD(points[2 * l + 1]);
            // A crossing on the segment itself needs no extension, so each line is decided
            // separately.
            if (!Outside(x, a1, b1)) continue;
            const DPOINT n = Nearer(x, a1, b1);
            dc.MoveTo(static_cast<int>(std::lround(n.x)), static_cast<int>(std::lround(n.y)));
            dc.LineTo(xr.x, xr.y);
          }
        }
      }
    }
  }
  // Puts back the caller's pen, whether the solid or the dotted one is selected by now.
  dc.SelectPen(old);
  DrawLabelGdi(dc, output);
}

void Angle::DrawD2D(D2DTarget& rt, bool output) {
  if (pointCount >= 2) {
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    const double w = static_cast<double>(GetScaledPenWidth());
    const D2DStroke st = StrokeOf(logpen);
    if (!isFourPoint) {
      rt.DrawLine(ScaleD(points[0]), ScaleD(points[1]), w, st);
      if (pointCount >= 3) rt.DrawLine(ScaleD(points[1]), ScaleD(points[2]), w, st);
    } else {
      rt.DrawLine(ScaleD(points[0]), ScaleD(points[1]), w, st);
      if (pointCount == 4) {
        rt.DrawLine(ScaleD(points[2]), ScaleD(points[3]), w, st);
        DPOINT x;
        const RECT img = ImageRect();
        // The same conditions as in DrawGdi decide on the extensions, but the ends stay unrounded.
        // Keep both in step, or the two outputs will differ.
        if (IntersectLines(x, ScaleD(points[0]), ScaleD(points[1]), ScaleD(points[2]), ScaleD(points[3]))) {
          const DPOINT xi{x.x / Zoom(), x.y / Zoom()};
          if (xi.x >= img.left && xi.x <= img.right && xi.y >= img.top && xi.y <= img.bottom)
            for (int l = 0; l < 2; ++l) {
              const DPOINT a1 = ScaleD(points[2 * l]), b1 = ScaleD(points[2 * l + 1]);
              if (Outside(x, a1, b1)) rt.DrawLine(Nearer(x, a1, b1), x, w, D2DStroke{1});
            }
        }
      }
    }
  }
  DrawLabelD2D(rt, output);
}
