/*
 * Holds the behaviour that measurement objects share: two defining points in image pixels, a pen,
 * a brush, a name, a label and cached pixel statistics. A shape reaches the zoom, image bounds and
 * resolution through its owner layer and that layer's manager, with a fallback when either is
 * absent. Moves and edits change the points, then redraw and notify; a final step drops the caches
 * that steps in progress keep. Value getters return false when a shape lacks the value, and the
 * Format methods turn them into text for labels and property rows. A label must be laid out before
 * it can be hit or dragged, since layout fills labelRect.
 */
#include "measure/shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "measure/manager.h"
#include "measure/tools.h"
#include "platform/dpi.h"

// ---- ShapeGeometry ------------------------------------------------------------------------------------------

void ShapeGeometry::PutInt(int32_t v) {
  // Coordinates are packed into one byte buffer without padding, so the offsets given to Int and
  // Double count bytes: after one PutInt, a following double starts at offset 4.
  RecordWriter w(coords);
  w.i32(v);
}
void ShapeGeometry::PutDouble(double v) {
  uint8_t b[8];
  // The bytes are copied in the machine's own order, and Double reads them back the same way.
  std::memcpy(b, &v, 8);
  coords.insert(coords.end(), b, b + 8);
}
int32_t ShapeGeometry::Int(size_t offset) const {
  // A read past the end gives 0, which a caller can't tell from a stored 0.
  if (offset + 4 > coords.size()) return 0;
  RecordReader r(coords.data() + offset, 4);
  return r.i32();
}
double ShapeGeometry::Double(size_t offset) const {
  double v = 0;
  // The copy through memcpy is needed because a double may start at an offset that isn't a
  // multiple of 8, such as 4.
  if (offset + 8 <= coords.size()) std::memcpy(&v, coords.data() + offset, 8);
  return v;
}
void ShapeGeometry::Clear() {
  kind = -1;
  coords.clear();
  points.clear();
  points2.clear();
  name.clear();
}

// ---- construction ---------------------------------------------------------------------------------------

Shape::Shape(int32_t code) : classCode(code) {}
Shape::Shape(int32_t code, POINT a, POINT b) : pt1(a), pt2(b), classCode(code) {}

// Derived parts are already destroyed when this body runs, so the pointer passed on serves as an
// identity or for base members only.
Shape::~Shape() { CTool::ForgetShape(this); }

// Copies state, not screen results: labelRect is emptied, so the copy's label can't be hit until
// it is laid out. The owner pointer is copied too, but the layer's object list is not touched, so
// the copy has a manager and a zoom without being inserted anywhere.
void Shape::CopyFrom(const Shape& s) {
  ClearData();
  stats = s.stats;
  complete = s.complete;
  pt1 = s.pt1;
  pt2 = s.pt2;
  owner = s.owner;
  classCode = s.classCode;
  bPen = s.bPen;
  logpen = s.logpen;
  bBrush = s.bBrush;
  logbrush = s.logbrush;
  labelOffset = s.labelOffset;
  labelMix = s.labelMix;
  labelpos = s.labelpos;
  std::copy(std::begin(s.name), std::end(s.name), std::begin(name));
  labelRect = RECT{};
}

// Keeps at most 63 units. The whole array is zeroed first, so name[63] stays 0 as the terminator
// and nothing of a longer former name remains.
void Shape::SetName(WStringView n) {
  std::fill(std::begin(name), std::end(name), 0);
  const size_t len = std::min<size_t>(n.size(), 63);
  std::copy(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(len), name);
}

// Null until the shape has an owner; everything below that needs the view or the image goes
// through this check.
CMeasureManager* Shape::Manager() const { return owner ? owner->manager : nullptr; }
MeasureViewState* Shape::ViewState() const {
  CMeasureManager* m = Manager();
  return m ? &m->view : nullptr;
}
// The zoom is a fraction, and each part that is missing or not positive reads as 1 by itself.
// Callers can therefore divide by ZoomDen without a check.
int Shape::ZoomNum() const {
  const MeasureViewState* v = ViewState();
  return v && v->numerator > 0 ? v->numerator : 1;
}
int Shape::ZoomDen() const {
  const MeasureViewState* v = ViewState();
  return v && v->denominator > 0 ? v->denominator : 1;
}
RECT Shape::ImageRect() const {
  const CMeasureManager* m = Manager();
  return m ? m->imageRect : RECT{};
}
// Divides pixel lengths into the current unit: a resolution of 100 and a ratio of 2 give 50 pixels
// per unit, so 200 pixels read as 4. Without a usable resolution or ratio it returns 1, which
// leaves lengths in pixels.
double Shape::PixelsPerUnit() const {
  const CMeasureManager* m = Manager();
  const double ratio = CurrentUnit().ratio;
  if (!m || m->resolution <= DBL_EPSILON || ratio <= 0) return 1;
  return m->resolution / ratio;
}

// An index of -1 means the shape has no owner; the event rows pass it on as it is.
int Shape::IndexInLayer() const { return owner ? owner->IndexOf(this) : -1; }
int Shape::LayerIndex() const {
  const CMeasureManager* m = Manager();
  return m ? m->LayerIndexOf(owner) : -1;
}

// Only the name is filled in at this level; it is left empty when GetDisplayName finds none.
void Shape::GetGeometry(ShapeGeometry& g) const { GetDisplayName(g.name); }

// ---- handles ---------------------------------------------------------------------------------------------

void Shape::GetHandlePos(DPOINT& out, int h) const {
  const double x1 = pt1.x, y1 = pt1.y, x2 = pt2.x, y2 = pt2.y;
  const double cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2;
  switch (h) {
    case 1: out = {x1, y1}; break;
    case 2: out = {cx, y1}; break;
    case 3: out = {x2, y1}; break;
    case 4: out = {x2, cy}; break;
    case 5: out = {x2, y2}; break;
    case 6: out = {cx, y2}; break;
    case 7: out = {x1, y2}; break;
    case 8: out = {x1, cy}; break;
    default: break;
  }
}

void Shape::GetHandleRect(DPOINT& tl, DPOINT& br, int h) const {
  DPOINT c{-1, -1};
  GetHandlePos(c, h);
  // Handles keep a constant size on screen, so their size in the image shrinks as the zoom grows:
  // a half size of 3 at zoom 2 covers 1.5 image pixels to each side.
  const double e = HandleHalfSize() / Zoom();
  tl = {c.x - e, c.y - e};
  br = {c.x + e, c.y + e};
}

int Shape::HandleAtPoint(POINT p, bool handles) const {
  // Without handles the result is a plain yes or no as 1 or 0. The points are compared as stored,
  // so pt1 has to be the upper left one; borders count as inside.
  if (!handles) return p.x >= pt1.x && p.x <= pt2.x && p.y >= pt1.y && p.y <= pt2.y ? 1 : 0;
  // Where handles overlap, as on a very small shape, the lowest number wins.
  for (int h = 1; h <= GetHandleCount(); ++h) {
    DPOINT tl, br;
    GetHandleRect(tl, br, h);
    if (p.x >= tl.x && p.x <= br.x && p.y >= tl.y && p.y <= br.y) return h;
  }
  return 0;
}

// Opposite handles share a cursor. The diagonals assume pt1 at the upper left; 4, 8 and unknown
// numbers fall to the horizontal one.
int Shape::GetHandleCursor(int h) const {
  switch (h) {
    case 1: case 5: return CursorSizeNWSE;
    case 2: case 6: return CursorSizeNS;
    case 3: case 7: return CursorSizeNESW;
    default: return CursorSizeWE;
  }
}

void Shape::DrawHandlesGdi(GdiDC& dc) {
  const int h = HandleHalfSize();
  std::vector<POINT> seen;
  GdiBrush oldBrush;
  int oldRop = 0;
  bool started = false;
  for (int i = 1; i <= GetHandleCount(); ++i) {
    DPOINT d{-1, -1};
    GetHandlePos(d, i);
    const POINT v{static_cast<LONG>(d.x * ZoomNum() / ZoomDen()), static_cast<LONG>(d.y * ZoomNum() / ZoomDen())};
    // R2_NOT inverts the pixels, so a square drawn twice in one place would vanish. Positions are
    // compared after scaling and truncation, because two handles that differ in the image can meet
    // on one screen pixel.
    if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    // The brush and drawing mode are changed at the first square only, so a shape without handles
    // leaves the context untouched and nothing has to be restored.
    if (!started) {
      started = true;
      oldBrush = dc.SelectBrush(GdiBrush{});
      oldRop = dc.SetROP2(R2_NOT);
    }
    // GDI leaves out the right and bottom edge of a rectangle; the extra 1 keeps the square
    // centred. With h = 3 it covers v - 3 to v + 3, 7 pixels.
    dc.Rectangle(v.x - h, v.y - h, v.x + h + 1, v.y + h + 1);
  }
  if (started) {
    dc.SelectBrush(oldBrush);
    dc.SetROP2(oldRop);
  }
}

// Draws in the pen's colour instead of inverting, with positions left unrounded, so the duplicate
// check compares exact real points.
void Shape::DrawHandlesD2D(D2DTarget& rt) {
  const double h = HandleHalfSize();
  rt.SetColor(D2DFromColorRef(logpen.lopnColor));
  std::vector<DPOINT> seen;
  for (int i = 1; i <= GetHandleCount(); ++i) {
    DPOINT d{-1, -1};
    GetHandlePos(d, i);
    const DPOINT v = ScaleD(d);
    if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    rt.DrawRectangle({v.x - h, v.y - h}, {v.x + h + 1, v.y + h + 1}, 1);
  }
}

// ---- hit tests ----------------------------------------------------------------------------------------------

bool Shape::HitBox(RECT r, POINT p) const {
  r = NormalizeRect(r);
  const LONG w2 = logpen.lopnWidth.x / 2;
  InflateRect(r, w2, w2);
  const double t = ToleranceImage();
  double lx = r.left, hx = r.right, ly = r.top, hy = r.bottom;
  if (t > r.Width()) {
    lx -= (t - r.Width()) / 2;
    hx += (t - r.Width()) / 2;
  }
  if (t > r.Height()) {
    ly -= (t - r.Height()) / 2;
    hy += (t - r.Height()) / 2;
  }
  return p.x >= lx && p.x <= hx && p.y >= ly && p.y <= hy;
}

// The whole box counts as a hit, its interior included.
bool Shape::HitTest(POINT p) const { return HitBox(RECT{pt1.x, pt1.y, pt2.x, pt2.y}, p); }

namespace {
// The squared distance test of a segment: false when the segment has no direction.
bool NearLine(DPOINT a, DPOINT b, DPOINT p, double t, double w) {
  const double den = (b.x - a.x) * (b.x - a.x) + (a.y - b.y) * (a.y - b.y);
  if (den <= 0) return false;
  const double num = (p.x - a.x) * (a.y - b.y) + (p.y - a.y) * (b.x - a.x);
  return num * num / den <= std::max(t * t, (w / 2) * (w / 2));
}
}  // namespace

bool Shape::HitSegment(POINT a, POINT b, POINT p) const {
  // The box check comes first because NearLine alone would accept points far beyond both ends.
  if (!HitBox(RECT{a.x, a.y, b.x, b.y}, p)) return false;
  return NearLine(ToD(a), ToD(b), ToD(p), ToleranceImage(), logpen.lopnWidth.x);
}

// The same two steps as HitSegment for real end points. Here half the pen width keeps its
// fraction: a width of 3 adds 1.5, where HitBox adds 1.
bool HitSegmentF(const Shape& s, DPOINT a, DPOINT b, POINT p) {
  const double w2 = s.logpen.lopnWidth.x / 2.0, t = s.ToleranceImage();
  double lx = std::min(a.x, b.x) - w2, hx = std::max(a.x, b.x) + w2;
  double ly = std::min(a.y, b.y) - w2, hy = std::max(a.y, b.y) + w2;
  if (t > hx - lx) {
    const double g = (t - (hx - lx)) / 2;
    lx -= g, hx += g;
  }
  if (t > hy - ly) {
    const double g = (t - (hy - ly)) / 2;
    ly -= g, hy += g;
  }
  if (p.x < lx || p.x > hx || p.y < ly || p.y > hy) return false;
  return NearLine(a, b, ToD(p), t, s.logpen.lopnWidth.x);
}

// Accepts the filled rectangle with its corners in any order and ignores the pen width. A side
// shorter than the tolerance is widened evenly to it, so a rectangle of width 0 can still be
// clicked.
bool PointInRectTolerant(const Shape& s, POINT a, POINT b, POINT p) {
  const double t = s.ToleranceImage();
  double lx = std::min(a.x, b.x), hx = std::max(a.x, b.x), ly = std::min(a.y, b.y), hy = std::max(a.y, b.y);
  if (hx - lx < t) {
    const double g = (t - (hx - lx)) / 2;
    lx -= g, hx += g;
  }
  if (hy - ly < t) {
    const double g = (t - (hy - ly)) / 2;
    ly -= g, hy += g;
  }
  return p.x >= lx && p.x <= hx && p.y >= ly && p.y <= hy;
}

// Both rectangles are normalized, as a dragged shape may have its points reversed. Touching
// borders still count as inside.
bool Shape::IsInsideRect(const RECT& rc) const {
  const RECT r = NormalizeRect(rc), b = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  return b.left >= r.left && b.right <= r.right && b.top >= r.top && b.bottom <= r.bottom;
}

bool Shape::HitTestLabel(POINT client, int& part) const {
  // The point is in client coordinates, as labelRect is, since layout adds the view's origin.
  // Before the first layout the rectangle is empty and nothing is hit.
  if (labelRect.IsRectEmpty() || !PtInRect(labelRect, client)) return false;
  part = 0;
  return true;
}

// ---- moves ------------------------------------------------------------------------------------------------

bool Shape::ClampOffset(POINT& offset) const {
  return ClampOffsetToRect(offset, RECT{pt1.x, pt1.y, pt2.x, pt2.y}, ImageRect());
}

// Steps before the final one keep the caches, so a drag doesn't force statistics to be worked out
// again each time; the final step drops them.
void Shape::RedrawAndNotify(UINT flags) {
  RedrawShape(this);
  NotifyChanged(!IsFinalStep(flags), true);
}

void Shape::MoveBy(POINT offset, UINT flags) {
  if (offset.x == 0 && offset.y == 0) return;
  if (!ClampOffset(offset)) return;
  // Both points get the same clamped offset, so the size can't change in a move.
  pt1.x += offset.x, pt1.y += offset.y, pt2.x += offset.x, pt2.y += offset.y;
  RedrawAndNotify(flags);
}

namespace {
// std::clamp requires its lower bound not to exceed the upper one; taking the minimum and maximum
// keeps that true for a reversed rectangle as well.
POINT ClampInto(POINT p, const RECT& r) {
  return {std::clamp(p.x, std::min(r.left, r.right), std::max(r.left, r.right)),
          std::clamp(p.y, std::min(r.top, r.bottom), std::max(r.top, r.bottom))};
}
}  // namespace

// The handle numbers are those of GetHandlePos. A corner sets two coordinates, an edge only one:
// with pt1 (0,0) and pt2 (10,4), dragging handle 3 to (12,1) gives pt1 (0,1) and pt2 (12,4). The
// points may cross and are not swapped back, so other code can't take pt1 as upper left without
// normalizing. Handle 1 falls under the default.
void Shape::MoveHandle(int h, POINT p, UINT flags) {
  p = ClampInto(p, ImageRect());
  const POINT o1 = pt1, o2 = pt2;
  switch (h) {
    case 2: pt1.y = p.y; break;
    case 3: pt2.x = p.x, pt1.y = p.y; break;
    case 4: pt2.x = p.x; break;
    case 5: pt2 = p; break;
    case 6: pt2.y = p.y; break;
    case 7: pt1.x = p.x, pt2.y = p.y; break;
    case 8: pt1.x = p.x; break;
    default: pt1 = p; break;
  }
  // Clamping can turn a drag beyond the image border into no change; then nothing is redrawn or
  // reported.
  if (pt1 == o1 && pt2 == o2) return;
  RedrawAndNotify(flags);
}

bool Shape::ClampLabelOffset(POINT& offset, const RECT& label) const {
  const MeasureViewState* v = ViewState();
  const RECT img = ImageRect();
  // The label is clamped in client coordinates, so the image bounds are scaled and shifted by the
  // view's origin to match labelRect.
  RECT bounds{ScaleI(img.left), ScaleI(img.top), ScaleI(img.right), ScaleI(img.bottom)};
  if (v) OffsetRect(bounds, v->originX, v->originY);
  return ClampOffsetToRect(offset, label, bounds);
}

void Shape::MoveLabelBy(POINT offset, int label) {
  // This level has a single label, number 0. An empty labelRect means it isn't shown or has not
  // been laid out, so it can't be dragged.
  if (label != 0 || labelRect.IsRectEmpty() || !ClampLabelOffset(offset, labelRect)) return;
  labelOffset.x += offset.x;
  labelOffset.y += offset.y;
  // labelRect itself isn't shifted here; it keeps the old place until the next layout.
  RedrawShape(this);
}

// Subtracts, as for a coordinate origin that moves: Offset(4, 0) takes x from 10 to 6. It neither
// clamps, redraws nor notifies.
void Shape::Offset(LONG dx, LONG dy) {
  pt1.x -= dx, pt1.y -= dy, pt2.x -= dx, pt2.y -= dy;
}

bool Shape::SetPointFromGrid(int number, const NamedPoint& p) {
  // Rows 0 and 1 of the grid are the two points; another number becomes a null target, which
  // SetGridPoint refuses.
  return SetGridPoint(number == 0 ? &pt1 : number == 1 ? &pt2 : nullptr, p.point);
}

bool Shape::SetGridPoint(POINT* target, POINT p) {
  // False means that nothing changed, so entering the same point again causes no event and keeps
  // the caches.
  if (!target || *target == p) return false;
  *target = p;
  RedrawFinal();
  return true;
}

void Shape::RedrawFinal() {
  RedrawShape(this);
  NotifyChanged(false, true);
}

// ---- pens ------------------------------------------------------------------------------------------------

GdiPen CreateShapePen(const LOGPEN& lp) { return CreateLinePen(lp); }

GdiPen Shape::CreateScaledPen() const {
  LOGPEN lp = logpen;
  // The pen is scaled in a copy, so the stored width stays in image pixels. MulDiv rounds to the
  // nearest integer: width 3 at zoom 3/2 is 4.5 and becomes 5.
  lp.lopnWidth.x = MulDiv(lp.lopnWidth.x, ZoomNum(), ZoomDen());
  return CreateShapePen(lp);
}

// Never below 1, so thin lines stay visible when zoomed out: width 1 at zoom 1/4 would be 0.25 and
// is drawn as 1.
float Shape::GetScaledPenWidth() const {
  if (logpen.lopnWidth.x <= 0) return 1.0f;
  return std::max(1.0f, static_cast<float>(logpen.lopnWidth.x) * static_cast<float>(ZoomNum()) /
                            static_cast<float>(ZoomDen()));
}

// ---- notifications ------------------------------------------------------------------------------------------

void Shape::NotifyChanged(bool keepCaches, bool notify) {
  // Caches go before anyone is told, so a listener that asks for values during the call gets new
  // ones. This happens even with notify false; a count of -1 marks the statistics as not cached.
  if (!keepCaches) {
    scriptCache.clear();
    stats.count = -1;
    if (owner) owner->DropGroupValues(this);
  }
  if (!notify) return;
  const int idx = IndexInLayer();
  MeasureEventRows rows;
  rows.inProgress = keepCaches ? 1 : 0;
  rows.count = 1;
  rows.layer = LayerIndex();
  // The rows point at a local variable, so a receiver may use them only during the call.
  rows.rows = &idx;
  if (MeasureDataLoading() || Settings().astronomy) return;
  CMeasureManager* m = Manager();
  // The panes are updated only when they currently show this shape's manager; the callback for
  // event 12 follows in either case.
  if (MeasurePanes() && m && CurrentPanesManager() == m) MeasurePanes()->OnShapeChanged(*this, keepCaches);
  CallMeasureEventCallback(12, m ? m->ownerWindow : nullptr, &rows);
}

// Reports an event without touching the caches; use NotifyChanged when the points have changed.
void Shape::NotifyEvent(int event) {
  if (MeasureDataLoading() || Settings().astronomy) return;  // nobody is told; spare the position lookups
  const int idx = IndexInLayer();
  MeasureEventRows rows;
  rows.count = 1;
  rows.layer = LayerIndex();
  rows.rows = &idx;
  NotifyMeasureEvent(Manager(), event, &rows);
}

void Shape::InvalidateView() {
  if (CMeasureManager* m = Manager()) m->Invalidate();
}

// A hidden layer needs no repaint, but the change is still reported through CallModified. A null
// shape or one without an owner is ignored.
void RedrawShape(Shape* s) {
  if (!s || !s->owner) return;
  CMeasureManager* m = s->Manager();
  if (s->owner->visible && m) m->Invalidate();
  if (m) m->CallModified();
}

bool IsShapeSelected(const Shape* s) {
  const CMeasureManager* m = s ? s->Manager() : nullptr;
  return m && m->currentLayer && m->view.IsSelected(s);
}

bool Shape::SetBothPointsFromGrid(POINT p) {
  // Only pt1 is compared, as both points are set together here and the method suits shapes whose
  // points coincide.
  if (p == pt1) return false;
  pt1 = pt2 = p;
  RedrawFinal();
  return true;
}

void FinishShape(Shape* s, bool redraw) {
  if (!s) return;
  // The state is set and the caches dropped before the redraw and event 25, so whoever reacts to
  // them finds a complete shape without old values.
  s->complete = true;
  s->stats.count = -1;
  s->scriptCache.clear();
  if (redraw) RedrawShape(s);
  s->NotifyEvent(25);
}

void ClientToImagePoint(POINT& p, HWND view) {
  // The manager lookup keeps the one cached window and manager, and forgets them when that manager goes.
  CMeasureManager* m = FindMeasureManager(view);
  // p is converted in place and stays in client coordinates when the window has no manager, with
  // no sign of it to the caller.
  if (!m) return;
  p = m->view.ClientToImage(p);
}

void SetMeasureCursor() {
  static const int cursors[4] = {CursorCross, CursorDraw555, CursorDraw273, CursorDraw272};
  const int c = Settings().cursor;
  // Settings 1 to 3 pick the table's cursors; 0 and values out of range give the cross.
  MeasureHost().SetCursor(c >= 1 && c <= 3 ? cursors[c] : CursorCross);
}

// ---- records ----------------------------------------------------------------------------------------------

bool Shape::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  w.u32(GetRecordSize());
  w.u32(static_cast<uint32_t>(classCode));
  w.point(pt1, dx, dy);
  w.point(pt2, dx, dy);
  w.u32(static_cast<uint32_t>(bPen));
  w.pen(logpen);
  w.u32(static_cast<uint32_t>(bBrush));
  w.brush(logbrush);
  // This byte holds the place of the label item that ReadRecord takes at this position and ignores
  // from version 15 on.
  w.u8(0);
  w.point(labelOffset);
  w.units(WStringView(name, 64), 64);
  w.u8(labelpos);
  w.u64(labelMix);
  return true;
}

// Starts at the points: the size and class code that WriteRecord puts in front must already have
// been read. Versions below 4 end after the brush, 11 adds labelpos and 15 the full labelMix. A
// false result can leave some fields already overwritten.
bool Shape::ReadRecord(RecordReader& r, uint32_t, int version) {
  ClearData();
  pt1 = r.point();
  pt2 = r.point();
  bPen = r.i32();
  logpen = r.pen();
  bBrush = r.i32();
  logbrush = r.brush();
  if (!r.ok()) return false;
  if (version >= 4) {
    const uint8_t item = r.u8();
    // Older records store one label item as a bit number, turned into a mask here: 11 gives bit
    // 11, the name. The remainder keeps the shift below 64, beyond which it would be undefined.
    if (version < 15) labelMix = uint64_t{1} << (item % 64);
    labelOffset = r.point();
    const WString n = r.units(64);
    std::fill(std::begin(name), std::end(name), 0);
    std::copy(n.begin(), n.end(), name);
    // A stored name may fill all 64 units, so the last is forced to 0 to end the string.
    name[63] = 0;
    // labelpos precedes labelMix in the record, so these two reads can't be swapped.
    if (version >= 11) labelpos = r.u8();
    if (version >= 15) labelMix = r.u64();
  }
  if (!r.ok()) return false;
  // Set only after every read has succeeded.
  complete = true;
  return true;
}

// ---- names and labels ---------------------------------------------------------------------------------------

bool Shape::GetDisplayName(WString& out) const {
  out.clear();
  const WString own = OwnName();
  if (!own.empty()) {
    out = own;
    return true;
  }
  if (!Settings().autoName || !owner) return false;
  const WString prefix = GetNamePrefix(MeatypePrefixNumber(GetMeaType()));
  if (prefix.empty()) return false;
  int ordinal = 1;
  for (const auto& o : owner->objects) {
    if (o.get() == this) {
      out = Format(u"%s%d", prefix, ordinal);
      return true;
    }
    if (GetNamePrefix(MeatypePrefixNumber(o->GetMeaType())) == prefix) ++ordinal;
  }
  return false;
}

bool Shape::HasLabel() const {
  if (GetObjectKind() == 7) return false;
  if (Settings().hideMoving && IsShapeBeingEdited(this)) return false;
  // Bit 11 of labelMix stands for the name and the other bits for values. This test may pass for
  // an automatic name that can't be built, so ComposeLabelText and the draw methods check
  // GetDisplayName again.
  if ((labelMix & (uint64_t{1} << 11)) && (!OwnName().empty() || Settings().autoName)) return true;
  return (labelMix & ~(uint64_t{1} << 11)) && HasValues();
}

bool Shape::ComposeLabelText(WString& out) const {
  out.clear();
  if (!HasLabel()) return false;
  WString n;
  if ((labelMix & (uint64_t{1} << 11)) && GetDisplayName(n)) out += n;
  WString v;
  if ((labelMix & ~(uint64_t{1} << 11)) && HasValues() && GetValueText(v) && !v.empty()) {
    // A name and a single value share a line, as in L1=12.5; with several values the name gets its
    // own line.
    if (!out.empty()) out += IsMultiValueLabel(labelMix) ? u"\n" : u"=";
    out += v;
  }
  return !out.empty();
}

void Shape::AppendLabelValue(WString& text, WStringView value, const char* titleKey) const {
  WString line;
  // Titles are added only when several values are shown, since a single one needs no telling
  // apart.
  if (Settings().labelName && titleKey && IsMultiValueLabel(labelMix))
    line = Format(u"%s: %s", Tr(titleKey), WString(value));
  else
    line = WString(value);
  if (!text.empty()) text += u"\n";
  text += line;
}

// Takes a box whose top left is the anchor and shifts it so that the anchor lies at its bottom or
// middle left. An anchor at y = 100 and a height of 20 give 80 to 100 for the bottom and 90 to 110
// for the middle. The result is the matching DrawText flag, 0 for the top.
UINT LabelRectForAnchor(RECT& box, int code) {
  const LONG h = box.Height();
  switch (code) {
    case AnchorBottomLeft:
      box.top -= h, box.bottom -= h;
      return DT_BOTTOM;
    case AnchorMiddleLeft:
      box.top -= h / 2, box.bottom -= h / 2;
      return DT_VCENTER;
    default:
      return 0;
  }
}

// The label offset is added before scaling, so it grows with the zoom.
POINT Shape::AnchorFromImage(POINT p) const {
  return {ScaleI(p.x + labelOffset.x), ScaleI(p.y + labelOffset.y)};
}
// Scales first and truncates last: 2.5 at zoom 3 gives 7, where dropping the fraction first would
// give 6.
POINT Shape::AnchorFromImage(DPOINT p) const {
  return {static_cast<LONG>((p.x + labelOffset.x) * Zoom()), static_cast<LONG>((p.y + labelOffset.y) * Zoom())};
}

LOGFONTW DefaultLabelFont() {
  LOGFONTW lf{};
  // Converts points to pixels: size 12 at 96 dpi gives 16. The minus sign asks GDI for the
  // character height instead of the cell height.
  lf.lfHeight = -MulDiv(Settings().labelFontSize, ScreenDpiY(), 72);
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"DejaVu Sans";
  // The copied range includes the literal's terminator.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}
LabelFormat DefaultLabelFormat() {
  LabelFormat f;
  // Keeps the fraction that the GDI font rounds away: size 10 at 96 dpi is 13.33 here and 13
  // there.
  f.size = Settings().labelFontSize * ScreenDpiY() / 72.0;
  return f;
}

void Shape::DrawLabelTextGdi(GdiDC& dc, WStringView text, POINT anchor, int code, bool noFrame) const {
  RECT box{};
  // DT_CALCRECT only measures; the box must have its size before it can be shifted to the anchor
  // and drawn into. A result of 0 ends the call without drawing.
  if (dc.DrawText(text, box, DT_CALCRECT | DT_NOPREFIX) == 0) return;
  OffsetRect(box, anchor.x, anchor.y);
  const UINT align = LabelRectForAnchor(box, code);
  dc.DrawText(text, box, align | DT_NOPREFIX);
  if (IsShapeSelected(this) && !noFrame) {
    GdiPen dot{false, PS_DOT, 0, 0xFF0000};
    const GdiPen old = dc.SelectPen(dot);
    // Four lines draw just the outline, where a GDI rectangle would also fill the box with the
    // current brush, over the text.
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.right, box.top);
    dc.LineTo(box.right, box.bottom);
    dc.LineTo(box.left, box.bottom);
    dc.LineTo(box.left, box.top);
    dc.SelectPen(old);
  }
}

void Shape::DrawLabelTextD2D(D2DTarget& rt, const LabelFormat& f, WStringView text, POINT anchor, int code,
                             bool noFrame) const {
  const SIZE s = MeasureLabelText(text, f);
  if (s.cx <= 0) return;
  rt.SetColor(D2DFromColorRef(Settings().labelColor));
  RECT box{anchor.x, anchor.y, anchor.x + s.cx, anchor.y + s.cy};
  LabelRectForAnchor(box, code);
  const int paragraph = code == AnchorBottomLeft ? 0 : code == AnchorMiddleLeft ? 1 : 2;
  rt.DrawText(text, f, ToD(POINT{box.left, box.top}), ToD(POINT{box.right, box.bottom}), 0, paragraph);
  if (IsShapeSelected(this) && !noFrame) {
    // The frame has its own colour, so this has to come after the text is drawn.
    rt.SetColor({0, 0, 1, 1});
    const DPOINT a = ToD(POINT{box.left, box.top}), b = ToD(POINT{box.right, box.top}),
                 c = ToD(POINT{box.right, box.bottom}), d = ToD(POINT{box.left, box.bottom});
    rt.DrawLine(a, b, 1, D2DStroke{1});
    rt.DrawLine(b, c, 1, D2DStroke{1});
    rt.DrawLine(c, d, 1, D2DStroke{1});
    rt.DrawLine(d, a, 1, D2DStroke{1});
  }
}

void Shape::DrawPlacedTextsGdi(GdiDC& dc, const std::vector<PlacedText>& texts, bool noFrame) const {
  if (texts.empty()) return;
  const CMeasureManager* m = Manager();
  // A label font set on the manager takes precedence over the default. Font and colour are
  // selected once for all texts and put back afterwards.
  GdiFont font{m && m->outputLabelFont ? *m->outputLabelFont : DefaultLabelFont()};
  const auto oldFont = dc.SelectFont(font);
  const COLORREF oldColor = dc.SetTextColor(Settings().labelColor);
  for (const PlacedText& t : texts)
    if (t.code != AnchorNone) DrawLabelTextGdi(dc, t.text, t.anchor, t.code, noFrame);
  dc.SetTextColor(oldColor);
  dc.SelectFont(oldFont);
}

void Shape::DrawPlacedTextsD2D(D2DTarget& rt, const std::vector<PlacedText>& texts, bool noFrame) const {
  const LabelFormat f = DefaultLabelFormat();
  for (const PlacedText& t : texts)
    if (t.code != AnchorNone) DrawLabelTextD2D(rt, f, t.text, t.anchor, t.code, noFrame);
}

void Shape::DrawLabelGdi(GdiDC& dc, bool noFrame) {
  if (!HasLabel()) return;
  const CMeasureManager* m = Manager();
  GdiFont font{m && m->outputLabelFont ? *m->outputLabelFont : DefaultLabelFont()};
  const auto oldFont = dc.SelectFont(font);
  const COLORREF oldColor = dc.SetTextColor(Settings().labelColor);
  POINT anchor;
  // A block label is one text with name and values at one anchor. Other shapes draw the name here
  // and leave the values, which may have several places, to DrawValuesGdi.
  if (IsLabelBlock()) {
    WString text;
    if (ComposeLabelText(text)) {
      const int code = GetLabelAnchor(anchor);
      if (code != AnchorNone) DrawLabelTextGdi(dc, text, anchor, code, noFrame);
    }
  } else {
    // Objects without an anchor show a name alone in their own labels (once, with the values).
    WString n;
    bool values = (labelMix & ~(uint64_t{1} << 11)) && HasValues();
    if ((labelMix & (uint64_t{1} << 11)) && GetDisplayName(n)) {
      const int code = GetLabelAnchor(anchor);
      if (code != AnchorNone)
        DrawLabelTextGdi(dc, n, anchor, code, noFrame);
      else
        values = true;
    }
    if (values) DrawValuesGdi(dc, false, noFrame);
  }
  dc.SetTextColor(oldColor);
  dc.SelectFont(oldFont);
}

void Shape::DrawLabelD2D(D2DTarget& rt, bool noFrame) {
  if (!HasLabel()) return;
  const LabelFormat f = DefaultLabelFormat();
  POINT anchor;
  if (IsLabelBlock()) {
    WString text;
    if (ComposeLabelText(text)) {
      const int code = GetLabelAnchor(anchor);
      if (code != AnchorNone) DrawLabelTextD2D(rt, f, text, anchor, code, noFrame);
    }
  } else {
    WString n;
    if ((labelMix & (uint64_t{1} << 11)) && GetDisplayName(n)) {
      const int code = GetLabelAnchor(anchor);
      if (code != AnchorNone) DrawLabelTextD2D(rt, f, n, anchor, code, noFrame);
    }
    if ((labelMix & ~(uint64_t{1} << 11)) && HasValues()) DrawValuesD2D(rt, false, noFrame);
  }
}

// Anchors are in scaled image pixels; adding the view's origin gives the client coordinates that
// HitTestLabel and ClampLabelOffset work with. Without a view the origin counts as 0.
RECT LabelRectAt(SIZE s, POINT anchor, int code, const MeasureViewState* v) {
  RECT box{anchor.x, anchor.y, anchor.x + s.cx, anchor.y + s.cy};
  LabelRectForAnchor(box, code);
  if (v) OffsetRect(box, v->originX, v->originY);
  return box;
}

void Shape::LayoutLabelD2D() {
  // Emptied before any early return, so a label that is no longer shown leaves no area behind that
  // could be clicked.
  labelRect = RECT{};
  ClearLabelRects();
  if (!HasLabel()) return;
  const LabelFormat f = DefaultLabelFormat();
  POINT anchor;
  WString text;
  if (IsLabelBlock()) {
    if (!ComposeLabelText(text)) return;
    const int code = GetLabelAnchor(anchor);
    if (code == AnchorNone) return;
    const SIZE s = MeasureLabelText(text, f);
    if (s.cx > 0) labelRect = LabelRectAt(s, anchor, code, ViewState());
    return;
  }
  // The value labels are measured by the same method that draws them, with its second argument
  // true instead of false. The scratch drawing takes whatever that run needs a target for, so the
  // view isn't affected.
  ShapeDrawing scratch;
  D2DTarget rt(scratch);
  if ((labelMix & (uint64_t{1} << 11)) && GetDisplayName(text)) {
    const int code = GetLabelAnchor(anchor);
    if (code != AnchorNone) {
      const SIZE s = MeasureLabelText(text, f);
      if (s.cx > 0) labelRect = LabelRectAt(s, anchor, code, ViewState());
    }
  }
  if ((labelMix & ~(uint64_t{1} << 11)) && HasValues()) DrawValuesD2D(rt, true, true);
}

void Shape::LayoutLabelGdi(GdiDC& dc) {
  labelRect = RECT{};
  ClearLabelRects();
  POINT anchor;
  WString text;
  if (IsLabelBlock()) {
    // ComposeLabelText checks HasLabel itself, so the explicit check below is needed only for
    // labels that aren't blocks.
    if (!ComposeLabelText(text)) return;
    const int code = GetLabelAnchor(anchor);
    if (code == AnchorNone) return;
    RECT box{};
    if (dc.DrawText(text, box, DT_CALCRECT | DT_NOPREFIX) == 0) return;
    labelRect = LabelRectAt(SIZE{box.Width(), box.Height()}, anchor, code, ViewState());
    return;
  }
  if (!HasLabel()) return;
  bool values = (labelMix & ~(uint64_t{1} << 11)) && HasValues();
  if ((labelMix & (uint64_t{1} << 11)) && GetDisplayName(text)) {
    const int code = GetLabelAnchor(anchor);
    RECT box{};
    if (code == AnchorNone)
      values = true;
    else if (dc.DrawText(text, box, DT_CALCRECT | DT_NOPREFIX) != 0)
      labelRect = LabelRectAt(SIZE{box.Width(), box.Height()}, anchor, code, ViewState());
  }
  if (values) DrawValuesGdi(dc, true, true);
}

// ---- segment statistics -----------------------------------------------------------------------------------

namespace {
// Items whose getter fails are left out of both the sum and the divisor: 2, a failure and 4 give
// 3, not 2. When no item has a value the result is false and out stays untouched.
template <typename Count, typename Get>
bool Mean(Count count, Get get, double& out) {
  const int n = count();
  if (n <= 0) return false;
  double s = 0;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    double v = 0;
    if (get(i, v)) s += v, ++k;
  }
  if (k == 0) return false;
  out = s / k;
  return true;
}
template <typename Count, typename Get>
bool StdDev(Count count, Get get, double& out) {
  const int n = count();
  if (n < 2) return false;
  std::vector<double> vals;
  for (int i = 0; i < n; ++i) {
    double v = 0;
    if (get(i, v)) vals.push_back(v);
  }
  // Checked again after fetching, because some getters may have failed and the divisor below is
  // the number of values minus 1.
  if (vals.size() < 2) return false;
  double mean = 0;
  for (double v : vals) mean += v;
  mean /= static_cast<double>(vals.size());
  double s = 0;
  for (double v : vals) s += (mean - v) * (mean - v);
  // Sample deviation: for 2 and 4 the mean is 3, the squares add up to 2, and 2 / 1 gives a root
  // of about 1.414.
  out = std::sqrt(s / static_cast<double>(vals.size() - 1));
  return true;
}
}  // namespace

bool Shape::GetMeanSegmentLength(double& v) const {
  return Mean([&] { return GetSegmentCount(); }, [&](int i, double& x) { return GetSegmentLength(i, x); }, v);
}
bool Shape::GetMeanSegmentAngle(double& v) const {
  return Mean([&] { return GetSegmentAngleCount(); }, [&](int i, double& x) { return GetSegmentAngle(i, x); }, v);
}
bool Shape::GetSegmentLengthStdDev(double& v) const {
  return StdDev([&] { return GetSegmentCount(); }, [&](int i, double& x) { return GetSegmentLength(i, x); }, v);
}
bool Shape::GetSegmentAngleStdDev(double& v) const {
  return StdDev([&] { return GetSegmentAngleCount(); },
                [&](int i, double& x) { return GetSegmentAngle(i, x); }, v);
}

// ---- value texts --------------------------------------------------------------------------------------------

namespace {
// The text is made only when the value exists (after the call that fetched it).
template <typename F>
bool Set(WString& t, bool ok, F text) {
  // The text function runs only here, after the getter has filled the variables it captured by
  // reference. A missing value empties t, so no old text remains.
  t = ok ? text() : WString();
  return ok;
}
// Serves callers that already know there is no value and have no text to offer; with ok true it
// leaves t as it is.
bool Set(WString& t, bool ok, std::nullptr_t) {
  if (!ok) t.clear();
  return ok;
}
bool KindIn(int k, std::initializer_list<int> ks) { return std::find(ks.begin(), ks.end(), k) != ks.end(); }
// One value formatted by the decimals setting, times a factor (the angle unit's).
bool FormatValue(const Shape& s, WString& t, bool (Shape::*get)(double&) const, double factor = 1) {
  double v = 0;
  return Set(t, (s.*get)(v), [&] { return WString(FormatSingle(v * factor)); });
}
bool FormatPointValue(const Shape& s, WString& t, bool (Shape::*get)(DPOINT&) const) {
  DPOINT p;
  return Set(t, (s.*get)(p), [&] { return WString(FormatPoint(p.x, p.y)); });
}
}  // namespace

bool Shape::FormatArea(WString& t) const {
  double a = 0, b = 0;
  // The pair is tried first; a shape with two areas shows both and others fall back to the single
  // one. The radius methods follow the same pattern.
  if (GetAreas(a, b)) return Set(t, true, [&] { return WString(FormatPair(a, b)); });
  return Set(t, GetArea(a), [&] { return WString(FormatSingle(a)); });
}
// Also succeeds for a shape with a single area, whereas FormatSecondArea needs a pair.
bool Shape::FormatFirstArea(WString& t) const {
  double a = 0, b = 0;
  if (GetAreas(a, b)) return Set(t, true, [&] { return WString(FormatSingle(a)); });
  return Set(t, GetArea(a), [&] { return WString(FormatSingle(a)); });
}
bool Shape::FormatSecondArea(WString& t) const {
  double a = 0, b = 0;
  return Set(t, GetAreas(a, b), [&] { return WString(FormatSingle(b)); });
}
bool Shape::FormatLength(WString& t) const {
  double a = 0, b = 0;
  if (!GetLength(a)) return Set(t, false, nullptr);
  // The second length is asked for only after the first succeeded, so a lone second value yields
  // no text.
  if (GetSecondLength(b)) return Set(t, true, [&] { return WString(FormatPair(a, b)); });
  return Set(t, true, [&] { return WString(FormatSingle(a)); });
}
bool Shape::FormatAngle(WString& t) const {
  double a = 0, b = 0;
  if (!GetAngle(a)) return Set(t, false, nullptr);
  // Both angles are multiplied by the same factor for the unit in use.
  if (GetSecondAngle(b)) return Set(t, true, [&] { return WString(FormatPair(a * AngleFactor(), b * AngleFactor())); });
  return Set(t, true, [&] { return WString(FormatSingle(a * AngleFactor())); });
}
bool Shape::FormatStartPoint(WString& t) const { return FormatPointValue(*this, t, &Shape::GetStartPoint); }
bool Shape::FormatEndPoint(WString& t) const { return FormatPointValue(*this, t, &Shape::GetEndPoint); }
bool Shape::FormatCenter(WString& t) const { return FormatPointValue(*this, t, &Shape::GetCenter); }
bool Shape::FormatRadius(WString& t) const {
  double a = 0, b = 0;
  if (GetRadii(a, b)) return Set(t, true, [&] { return WString(FormatPair(a, b)); });
  return Set(t, GetRadius(a), [&] { return WString(FormatSingle(a)); });
}
// Diameters are not fetched on their own but are twice the radii, in the order GetRadii gives
// them.
bool Shape::FormatDiameter(WString& t) const {
  double a = 0, b = 0;
  if (GetRadii(a, b)) return Set(t, true, [&] { return WString(FormatPair(2 * a, 2 * b)); });
  return Set(t, GetRadius(a), [&] { return WString(FormatSingle(2 * a)); });
}
bool Shape::FormatFirstRadius(WString& t) const {
  double a = 0, b = 0;
  if (GetRadii(a, b)) return Set(t, true, [&] { return WString(FormatSingle(a)); });
  return Set(t, GetRadius(a), [&] { return WString(FormatSingle(a)); });
}
bool Shape::FormatSecondRadius(WString& t) const {
  double a = 0, b = 0;
  return Set(t, GetRadii(a, b), [&] { return WString(FormatSingle(b)); });
}
bool Shape::FormatFirstDiameter(WString& t) const {
  double a = 0, b = 0;
  if (GetRadii(a, b)) return Set(t, true, [&] { return WString(FormatSingle(2 * a)); });
  return Set(t, GetRadius(a), [&] { return WString(FormatSingle(2 * a)); });
}
bool Shape::FormatSecondDiameter(WString& t) const {
  double a = 0, b = 0;
  return Set(t, GetRadii(a, b), [&] { return WString(FormatSingle(2 * b)); });
}
bool Shape::FormatDistance(WString& t) const { return FormatValue(*this, t, &Shape::GetDistance); }
bool Shape::FormatWidth(WString& t) const { return FormatValue(*this, t, &Shape::GetWidth); }
bool Shape::FormatHeight(WString& t) const { return FormatValue(*this, t, &Shape::GetHeight); }
bool Shape::FormatEccentricity(WString& t) const { return FormatValue(*this, t, &Shape::GetEccentricity); }
bool Shape::FormatMeanSegmentLength(WString& t) const { return FormatValue(*this, t, &Shape::GetMeanSegmentLength); }
bool Shape::FormatSegmentLengthStdDev(WString& t) const {
  return FormatValue(*this, t, &Shape::GetSegmentLengthStdDev);
}
bool Shape::FormatMeanSegmentAngle(WString& t) const {
  return FormatValue(*this, t, &Shape::GetMeanSegmentAngle, AngleFactor());
}
bool Shape::FormatSegmentAngleStdDev(WString& t) const {
  return FormatValue(*this, t, &Shape::GetSegmentAngleStdDev, AngleFactor());
}
bool Shape::FormatHollowness(WString& t) const {
  double a = 0, b = 0;
  if (!GetAreas(a, b)) return Set(t, false, nullptr);
  // The smaller area as a percentage of the larger, whatever their order: 25 and 100 give 25. Two
  // zero areas give 0 / 0, which isn't finite and so counts as no value.
  const double v = std::min(a, b) * 100 / std::max(a, b);
  return Set(t, std::isfinite(v), [&] { return WString(FormatSingle(v)); });
}
bool Shape::FormatProfileDegree(WString& t) const {
  double a = 0, b = 0;
  if (!GetLength(a) || !GetSecondLength(b)) return Set(t, false, nullptr);
  // The difference as a percentage of the longer length: 80 and 100 give 20.
  const double v = (std::max(a, b) - std::min(a, b)) * 100 / std::max(a, b);
  return Set(t, std::isfinite(v), [&] { return WString(FormatSingle(v)); });
}
bool Shape::FormatFlatnessRatio(WString& t) const {
  double a = 0, b = 0;
  if (!GetLength(a) || !GetSecondLength(b)) return Set(t, false, nullptr);
  // Order matters here, first over second: 80 and 100 give 0.8. A second length of 0 fails the
  // finite check below.
  const double v = a / b;
  return Set(t, std::isfinite(v), [&] { return WString(FormatSingle(v)); });
}
bool Shape::FormatMeanIntensity(WString& t, bool useCache) const {
  double v = 0;
  return Set(t, GetMeanIntensity(v, useCache), [&] { return WString(FormatSingle(v)); });
}
bool Shape::FormatEdgeCount(WString& t) const {
  return Set(t, GetObjectKind() == 6, [&] { return WString(Format(u"%u", static_cast<unsigned>(GetSegmentCount()))); });
}
bool Shape::FormatSegmentCount(WString& t) const {
  // These kinds call it a segment count, kind 6 an edge count; the number comes from
  // GetSegmentCount in both cases.
  return Set(t, KindIn(GetObjectKind(), {17, 19, 25}), [&] { return WString(Format(u"%u", static_cast<unsigned>(GetSegmentCount()))); });
}
// FormatTotalLength and FormatPerimeter show the same length and differ only in the kinds they
// accept, so no shape has both.
bool Shape::FormatTotalLength(WString& t) const {
  if (!KindIn(GetObjectKind(), {16, 17, 19})) return Set(t, false, nullptr);
  return FormatLength(t);
}
bool Shape::FormatPerimeter(WString& t) const {
  if (!KindIn(GetObjectKind(), {3, 5, 6, 10, 12, 13, 21, 22, 26})) return Set(t, false, nullptr);
  return FormatLength(t);
}
bool Shape::FormatTypeName(WString& t) const {
  const WString n = GetMeatypeName(GetMeaType());
  return Set(t, !n.empty(), [&] { return WString(n); });
}

// With useCache false the statistics are worked out again but still stored, so later cached calls
// see the new result. It changes stats from a const method.
bool Shape::CachedPixelStats(PixelStats& out, bool useCache) const {
  if (useCache && stats.count != -1) {
    out = stats;
    return true;
  }
  PixelStats s;
  if (!GetPixelStats(s)) {
    // A failed calculation also drops the former result, so a later cached call tries again
    // instead of returning old numbers. out is left untouched.
    stats.count = -1;
    return false;
  }
  stats = s;
  out = s;
  return true;
}

bool Shape::GetMeanIntensity(double& v, bool useCache) const {
  PixelStats s;
  if (!CachedPixelStats(s, useCache)) return false;
  v = s.mean;
  return true;
}

// ---- property rows ------------------------------------------------------------------------------------------

void Shape::AddNameProperty(ShapeProperties& p) const { p.AddTextProperty(23, Tr("ids_name"), AbbreviateText(OwnName(), false)); }
void Shape::AddLabelTypeProperty(ShapeProperties& p) const {
  PropertyItem& i = p.AddProperty(17, Tr("ids_labeltype"), 0);
  i.objectKind = GetObjectKind();
  // The mix has 64 bits and travels in its own field, which ApplyLabelMix reads back.
  i.u64 = labelMix;
}
// The numbers 1, 2 and 3 come back as item.kind in ApplyPenProperty, and 4 and 5 below in
// ApplyFillProperty; each pair must stay in step.
void Shape::AddPenProperties(ShapeProperties& p, COLORREF def) const {
  p.AddRangeProperty(1, Tr("ids_linewidth"), logpen.lopnWidth.x, 0, 8);
  p.AddColorProperty(2, Tr("ids_linecolor"), logpen.lopnColor, def);
  p.AddRangeProperty(3, Tr("ids_linestyle"), logpen.lopnStyle, 0, 4);
}
void Shape::AddFillProperties(ShapeProperties& p, COLORREF def) const {
  p.AddProperty(4, Tr("ids_fill"), bBrush);
  p.AddColorProperty(5, Tr("ids_fillcolor"), logbrush.lbColor, def);
}
void Shape::AddWidthRow(ShapeProperties& p) const {
  const LONG d = std::abs(pt2.x - pt1.x);
  // With a physical unit the width is divided into it, otherwise whole pixels are shown: x from 30
  // to 10 gives 20 either way round.
  p.AddValue(Tr("ids_width"), HasPhysicalUnit(*this) ? FormatSingle(d / PixelsPerUnit()) : Format(u"%d", d), 4);
}
void Shape::AddHeightRow(ShapeProperties& p) const {
  const LONG d = std::abs(pt2.y - pt1.y);
  p.AddValue(Tr("ids_height"), HasPhysicalUnit(*this) ? FormatSingle(d / PixelsPerUnit()) : Format(u"%d", d), 5);
}
void Shape::AddIntPointRow(ShapeProperties& p, const WString& n, POINT pt) const {
  const double u = PixelsPerUnit();
  p.AddValue(n, HasPhysicalUnit(*this) ? FormatPoint(pt.x / u, pt.y / u) : Format(u"(%d, %d)", pt.x, pt.y), 12);
}
void Shape::AddRealPointRow(ShapeProperties& p, const WString& n, DPOINT pt) const {
  // Without a physical unit the divisor is 1, so pixel positions keep their fraction, unlike those
  // in AddIntPointRow.
  const double u = HasPhysicalUnit(*this) ? PixelsPerUnit() : 1;
  p.AddValue(n, FormatPoint(pt.x / u, pt.y / u), 13);
}
void Shape::AddAreaRow(ShapeProperties& p) const {
  WString t;
  // A missing value keeps its row and shows the ids_na text, so the set of rows doesn't depend on
  // which values exist.
  p.AddValue(Tr("ids_sheet4"), FormatArea(t) ? t : Tr("ids_na"), 1);
}
void Shape::AddLengthRow(ShapeProperties& p, const char* key) const {
  WString t;
  p.AddValue(Tr(key), FormatLength(t) ? t : Tr("ids_na"), 0);
}
void Shape::AddMeanSegmentLengthRow(ShapeProperties& p, const char* key) const {
  double v = 0;
  p.AddValue(Tr(key), GetMeanSegmentLength(v) ? FormatSingle(v) : Tr("ids_na"), 17);
}
void Shape::AddSegmentLengthStdDevRow(ShapeProperties& p) const {
  double v = 0;
  p.AddValue(Tr("ids_starddev"), GetSegmentLengthStdDev(v) ? FormatSingle(v) : Tr("ids_na"), 22);
}
void Shape::AddAngleRows(ShapeProperties& p) const {
  double a = 0, b = 0;
  // The second angle is asked for only if there is a first, as in FormatAngle.
  const bool has = GetAngle(a), has2 = has && GetSecondAngle(b);
  if (Settings().showAllAngle) {
    static const char* const units[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
    for (int u = 0; u < 3; ++u) {
      // Each row converts the same raw angles with its own unit's factor, so the unit setting
      // plays no part when all three are shown.
      const double f = AngleFactor(u);
      const WString text = !has ? Tr("ids_na") : has2 ? FormatPair(a * f, b * f) : FormatSingle(a * f);
      p.AddValue(Format(u"%s (%s)", Tr("ids_angle"), Tr(units[u])), text, 2);
    }
    return;
  }
  WString t;
  p.AddValue(Tr("ids_angle"), FormatAngle(t) ? t : Tr("ids_na"), 2);
}
void Shape::AddCenterRow(ShapeProperties& p, const char* key) const {
  DPOINT c;
  p.AddValue(Tr(key), GetCenter(c) ? FormatPoint(c.x, c.y) : Tr("ids_na"), 6);
}
void Shape::AddDiameterRow(ShapeProperties& p) const {
  WString t;
  p.AddValue(Tr("ids_sheet3"), FormatDiameter(t) ? t : Tr("ids_na"), 8);
}
void Shape::AddRadiusRow(ShapeProperties& p) const {
  WString t;
  p.AddValue(Tr("ids_radius"), FormatRadius(t) ? t : Tr("ids_na"), 7);
}
void Shape::AddDistanceRow(ShapeProperties& p) const {
  double v = 0;
  p.AddValue(Tr("ids_sheet9"), GetDistance(v) ? FormatSingle(v) : Tr("ids_na"), 10);
}
void Shape::AddEccentricityRow(ShapeProperties& p) const {
  double v = 0;
  p.AddValue(Tr("ids_ecce"), GetEccentricity(v) ? FormatSingle(v) : Tr("ids_na"), 9);
}
void Shape::AddHollownessRow(ShapeProperties& p) const {
  WString t;
  p.AddValue(Tr("ids_hollowness"), FormatHollowness(t) ? t : Tr("ids_na"), 26);
}
void Shape::AddSlopeRow(ShapeProperties& p, LONG dx, LONG dy) const {
  // Image y grows downwards, hence the minus sign: dx = 10 and dy = -5 give a slope of 0.5.
  // Testing dy first gives 0 for two equal points and avoids a negative zero; a vertical line has
  // no slope.
  WString t = dy == 0 ? FormatSingle(0) : dx != 0 ? FormatSingle(-static_cast<double>(dy) / dx) : Tr("ids_na");
  p.AddValue(Tr("ids_slope"), t, 3);
}
void Shape::AddPixelStatsRows(ShapeProperties& p) const {
  const CMeasureManager* m = Manager();
  if (!m || !m->image) return;
  PixelStats s;
  if (!CachedPixelStats(s, true)) return;
  // Reached only with an image and valid statistics, so the flag tells whether the six texts were
  // filled; their order is fixed by index.
  p.hasStats = true;
  p.stats[0] = Format(u"%d", s.count);
  p.stats[1] = FormatSingle(s.mean);
  p.stats[2] = Format(u"%d", s.minimum);
  p.stats[3] = Format(u"%d", s.maximum);
  p.stats[4] = FormatSingle(s.stddev);
  p.stats[5] = FormatSingle(s.sampleStddev);
}

void Shape::FillProperties(ShapeProperties& props, bool useCache) {
  // The script values of the object's type, from the measurement table's Lua objects.
  if (props.flags & kCollectValues) AddUserValueRows(*this, props, useCache);
}

// For changes of appearance: it redraws and sends event 13 but keeps the caches, since measured
// values don't depend on pen, brush or label.
void Shape::PropertyChanged() {
  RedrawShape(this);
  NotifyEvent(13);
}

// True means that the item was of this kind, not that something changed, so a caller knows it
// needs no other handler. The other Apply methods with a kind check answer the same way.
bool Shape::ApplyLabelType(const PropertyItem& item) {
  if (item.kind != 17) return false;
  if (ApplyLabelMix(item)) PropertyChanged();
  return true;
}

// Here true does mean a change. The kind isn't checked and nobody is notified; ApplyLabelType does
// both.
bool Shape::ApplyLabelMix(const PropertyItem& item) {
  if (labelMix == item.u64) return false;
  labelMix = item.u64;
  return true;
}

bool Shape::ApplyLabelPos(const PropertyItem& item) {
  if (item.kind != 28) return false;
  // Narrowed before the comparison, so it compares exactly what would be stored.
  const auto v = static_cast<uint8_t>(item.value);
  if (v != labelpos) {
    labelpos = v;
    PropertyChanged();
  }
  return true;
}

bool Shape::ApplyPenProperty(const PropertyItem& item) {
  // Only the width goes through this pointer; colour and style have other types and are compared
  // and stored within their own cases.
  LONG* target = nullptr;
  LONG v = static_cast<LONG>(item.value);
  switch (item.kind) {
    case 1: target = &logpen.lopnWidth.x; break;
    case 2:
      if (logpen.lopnColor != static_cast<COLORREF>(item.value)) {
        logpen.lopnColor = static_cast<COLORREF>(item.value);
        PropertyChanged();
      }
      return true;
    case 3:
      if (logpen.lopnStyle != static_cast<UINT>(item.value)) {
        logpen.lopnStyle = static_cast<UINT>(item.value);
        PropertyChanged();
      }
      return true;
    default: return false;
  }
  if (*target != v) {
    *target = v;
    PropertyChanged();
  }
  return true;
}

bool Shape::ApplyFillProperty(const PropertyItem& item) {
  if (item.kind == 4) {
    // Reduced to 0 or 1, so two different nonzero values count as the same setting and cause no
    // second event.
    const int32_t v = item.value ? 1 : 0;
    if (v != bBrush) {
      bBrush = v;
      PropertyChanged();
    }
    return true;
  }
  if (item.kind == 5) {
    if (logbrush.lbColor != static_cast<COLORREF>(item.value)) {
      logbrush.lbColor = static_cast<COLORREF>(item.value);
      PropertyChanged();
    }
    return true;
  }
  return false;
}
