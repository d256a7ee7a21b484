/*
 * Implements a marked position whose cross, handle, hit area and record are all built from pt1,
 * pt2 and len. Both corners hold the same position, so code shared with two-corner shapes still
 * sees a valid, empty box. Geometry stays in image pixels; drawing scales it to the view, and
 * reported values are divided by the pixels per unit. Edits end in RedrawAndNotify or
 * PropertyChanged, and only when something really changed.
 */
#include "measure/point.h"

#include <algorithm>

#include "measure/manager.h"

// Leaves the pen and len at their initial values; Clone starts from this and copies the rest over.
Point::Point() : Shape(0) { labelMix = static_cast<uint64_t>(DefaultValue("POINT_labelMix")); }

Point::Point(POINT at) : Shape(0, at, at) {
  len = static_cast<int32_t>(DefaultValue("POINT_len"));
  logpen.lopnColor = static_cast<COLORREF>(DefaultValue("POINT_logpen.lopnColor"));
  labelMix = static_cast<uint64_t>(DefaultValue("POINT_labelMix"));
}

void Point::GetGeometry(ShapeGeometry& g) const {
  Shape::GetGeometry(g);
  g.kind = 0;
  g.PutInt(pt1.x);
  g.PutInt(pt1.y);
}

RECT Point::CrossBox() const {
  // Len is added before scaling, so the cross grows with the zoom.
  return {ScaleI(pt1.x - len), ScaleI(pt1.y - len), ScaleI(pt2.x + len), ScaleI(pt2.y + len)};
}

void Point::DrawGdi(GdiDC& dc, bool output) {
  const RECT b = CrossBox();
  // The centre is taken from the rounded box rather than by scaling pt1, so the arms cross in the
  // middle of what is drawn.
  const LONG cx = b.left + (b.right - b.left) / 2, cy = b.top + (b.bottom - b.top) / 2;
  // The GDI cross keeps the stored pen width at every zoom.
  const GdiPen old = dc.SelectPen(CreateShapePen(logpen));
  dc.MoveTo(cx, b.top);
  dc.LineTo(cx, b.bottom);
  dc.MoveTo(b.left, cy);
  dc.LineTo(b.right, cy);
  // The former pen goes back before the label is drawn.
  dc.SelectPen(old);
  DrawLabelGdi(dc, output);
}

void Point::DrawD2D(D2DTarget& rt, bool output) {
  const RECT b = CrossBox();
  const LONG cx = b.left + (b.right - b.left) / 2, cy = b.top + (b.bottom - b.top) / 2;
  rt.SetColor(D2DFromColorRef(logpen.lopnColor));
  // Unlike the GDI path, this one uses the scaled pen width.
  const double w = static_cast<double>(GetScaledPenWidth());
  rt.DrawLine(ToD(POINT{cx, b.top}), ToD(POINT{cx, b.bottom}), w, StrokeOf(logpen));
  rt.DrawLine(ToD(POINT{b.left, cy}), ToD(POINT{b.right, cy}), w, StrokeOf(logpen));
  DrawLabelD2D(rt, output);
}

void Point::GetHandleRect(DPOINT& tl, DPOINT& br, int) const {
  tl = {static_cast<double>(pt1.x - len), static_cast<double>(pt1.y - len)};
  br = {static_cast<double>(pt1.x + len), static_cast<double>(pt1.y + len)};
}

bool Point::HitTest(POINT p) const {
  const RECT b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  // The hit area is the full square around the cross, edges included: with len 5 at (10, 10), both
  // coordinates may run from 5 to 15.
  return p.x >= b.left - len && p.x <= b.right + len && p.y >= b.top - len && p.y <= b.bottom + len;
}

bool Point::IsInsideRect(const RECT& rc) const {
  const RECT r = NormalizeRect(rc), b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  // The whole cross has to fit, not just its centre.
  return b.left - len >= r.left && b.right + len <= r.right && b.top - len >= r.top && b.bottom + len <= r.bottom;
}

void Point::MoveHandle(int, POINT p, UINT flags) {
  const RECT img = ImageRect();
  // The image rectangle's edges may come in either order, and std::clamp is undefined when its low
  // bound exceeds its high one.
  p.x = std::clamp(p.x, std::min(img.left, img.right), std::max(img.left, img.right));
  p.y = std::clamp(p.y, std::min(img.top, img.bottom), std::max(img.top, img.bottom));
  // Compared after clamping, so dragging on beyond the image edge causes no further notifications.
  if (p == pt1) return;
  pt1 = pt2 = p;
  RedrawAndNotify(flags);
}

Shape* Point::Clone(CLayer* layer) const {
  auto* c = new Point();
  c->CopyFrom(*this);
  c->len = len;
  // Without a layer, the caller is left holding the new object.
  if (layer) layer->AddShape(c);
  return c;
}

bool Point::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  // Follows the shared part of the record; ReadRecord has to read in the same order.
  w.i32(len);
  return true;
}

bool Point::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  len = r.i32();
  return r.ok();
}

int Point::GetUnitPoints(DPOINT* out) const {
  GetCenter(out[0]);
  return 1;
}

bool Point::GetCenter(DPOINT& c) const {
  const double p = PixelsPerUnit();
  // Pixels become units here: x = 100 at 50 pixels per unit gives 2.
  c = {pt1.x / p, pt1.y / p};
  return true;
}

void Point::FillProperties(ShapeProperties& props, bool useCache) {
  if (props.flags & kCollectItems) {
    AddNameProperty(props);
    AddLabelTypeProperty(props);
    props.AddRangeProperty(0, Tr("ids_lsize"), len, 2, 16);
    props.AddColorProperty(2, Tr("ids_linecolor"), logpen.lopnColor,
                           static_cast<COLORREF>(DefaultValue("POINT_logpen.lopnColor")));
  }
  if (props.flags & kCollectValues) {
    AddIntPointRow(props, Tr("ids_position"), pt1);
    Shape::FillProperties(props, useCache);
  }
  if (props.flags & kCollectPoints) props.AddPoint(Tr("ids_position"), pt1);
}

bool Point::SetPointFromGrid(int, const NamedPoint& p) { return SetBothPointsFromGrid(p.point); }

bool Point::ApplyProperty(const PropertyItem& item) {
  bool changed = false;
  // The kinds 0 and 2 are the numbers under which FillProperties lists the size and the colour.
  switch (item.kind) {
    case 17: changed = ApplyLabelMix(item); break;
    case 0:
      changed = len != item.value;
      len = static_cast<int32_t>(item.value);
      break;
    case 2:
      changed = logpen.lopnColor != static_cast<COLORREF>(item.value);
      logpen.lopnColor = static_cast<COLORREF>(item.value);
      break;
    default: return false;
  }
  if (changed) PropertyChanged();
  // True means that the item was recognised, even if its value was the same as before.
  return true;
}

int Point::GetLabelAnchor(POINT& anchor) const {
  // The label hangs from the top of the cross, len above the position.
  anchor = AnchorFromImage(POINT{pt1.x, pt1.y - len});
  return AnchorBottomLeft;
}

bool Point::GetValueText(WString& text) const {
  DPOINT c;
  if (!(labelMix & (uint64_t{1} << 1)) || !GetCenter(c)) return false;
  text = FormatPoint(c.x, c.y);
  AppendLengthUnit(text, HasPhysicalUnit(*this));
  return true;
}
