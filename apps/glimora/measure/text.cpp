/*
 * Draws, edits, stores and copies a text in the box spanned by pt1 and pt2, framed when bPen is
 * set and filled when bBrush is set. The fields hold values at image scale; both draw methods
 * scale them to the view themselves, so a change of layout has to be made in both. A record is the
 * base part followed by font, colour, alignment and counted text, and the writer and the reader
 * must keep that order. Edits from the dialog and the property list change the fields first and
 * announce the change afterwards.
 */
#include "measure/text.h"

#include <algorithm>
#include <cstring>

#include "measure/manager.h"
#include "platform/codepage.h"
#include "platform/dpi.h"

// The shape kind 7 also goes into the geometry; it is not the tool type, which GetMeaType gives as
// 9. Clone starts from this constructor and fills the fields afterwards.
Text::Text() : Shape(7) {}

// Both corners start at the pressed point, so the box has no extent until TrackPoint moves pt2.
Text::Text(POINT at) : Shape(7, at, at) {
  bPen = DefaultValue("TEXT_bPen") ? 1 : 0;
  logpen = DefaultPen("TEXT");
  logbrush = DefaultBrush("TEXT", bBrush);
  logfont = DefaultTextFont();
  color = static_cast<COLORREF>(DefaultValue("TEXT_color"));
  format = static_cast<int32_t>(DefaultValue("TEXT_format"));
}

void Text::GetGeometry(ShapeGeometry& g) const {
  Shape::GetGeometry(g);
  g.kind = 7;
  g.PutInt(pt1.x);
  g.PutInt(pt1.y);
  g.PutInt(pt2.x);
  g.PutInt(pt2.y);
}

void Text::DrawD2D(D2DTarget& rt, bool) {
  // The corners may lie in any order after a drag, so the box is normalised for drawing while pt1
  // and pt2 stay as placed.
  const RECT n = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  const double v = Zoom();
  DPOINT a{double(ScaleI(n.left)), double(ScaleI(n.top))}, b{double(ScaleI(n.right)), double(ScaleI(n.bottom))};
  if (bBrush) {
    rt.SetColor(D2DFromColorRef(logbrush.lbColor));
    rt.FillRectangle(a, b);
  }
  if (bPen) {
    rt.SetColor(D2DFromColorRef(logpen.lopnColor));
    rt.DrawRectangle(a, b, static_cast<double>(GetScaledPenWidth()), StrokeOf(logpen));
  }
  // The text keeps clear of the frame by the scaled pen width, but by at least 2 pixels when the
  // pen is thin or zoomed out.
  const double inset = std::max(2.0, logpen.lopnWidth.x * v);
  a = {a.x + inset, a.y + inset};
  b = {b.x - inset, b.y - inset};
  LabelFormat f;
  f.face = NameFromUnits(logfont.lfFaceName, 32);
  // A positive height is in points at the desktop's DPI, a negative one in pixels.
  f.size = logfont.lfHeight > 0 ? logfont.lfHeight * v * ScreenDpiY() / 72.0 : -logfont.lfHeight * v;
  f.weight = logfont.lfWeight ? logfont.lfWeight : FW_NORMAL;
  // A height of 0 gives size 0: the fill and the frame are already drawn by then, and just the
  // text is left out.
  if (f.size <= 0) return;
  rt.SetColor(D2DFromColorRef(color));
  // The alignment is clamped here because ReadRecord takes it from the record without a range
  // check.
  rt.DrawText(text, f, a, b, std::clamp(format, 0, 2), 0);
}

void Text::DrawGdi(GdiDC& dc, bool) {
  // The pen and font are scaled in the members themselves and put back at the end, so no return
  // may be added in between: the object would keep view-scaled values and grow or shrink with each
  // paint.
  const LOGPEN savedPen = logpen;
  const LONG savedHeight = logfont.lfHeight;
  logpen.lopnWidth.x = MulDiv(logpen.lopnWidth.x, ZoomNum(), ZoomDen());
  // Points of the font to device pixels at the device's 96 DPI, at the view scale.
  logfont.lfHeight = MulDiv(logfont.lfHeight, 96 * ZoomNum(), ZoomDen() * 72);
  const GdiBrush oldBrush = dc.SelectBrush(bBrush ? GdiBrush{false, logbrush.lbColor} : GdiBrush{});
  const GdiPen oldPen = dc.SelectPen(bPen ? CreateShapePen(logpen) : GdiPen{true});
  const RECT n = NormalizeRect(RECT{pt1.x, pt1.y, pt2.x, pt2.y});
  RECT box{ScaleI(n.left), ScaleI(n.top), ScaleI(n.right), ScaleI(n.bottom)};
  dc.Rectangle(box.left, box.top, box.right, box.bottom);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  const LONG inset = std::max<LONG>(2, logpen.lopnWidth.x);
  InflateRect(box, -inset, -inset);
  const auto oldFont = dc.SelectFont(GdiFont{logfont});
  const COLORREF oldColor = dc.SetTextColor(color);
  const UINT align = format == 1 ? DT_CENTER : format == 2 ? DT_RIGHT : DT_LEFT;
  dc.DrawText(text, box, align | DT_NOPREFIX);
  dc.SetTextColor(oldColor);
  dc.SelectFont(oldFont);
  logpen = savedPen;
  logfont.lfHeight = savedHeight;
}

void Text::TrackPoint(POINT p, UINT flags) {
  // A repeated position causes neither a redraw nor a notification.
  if (p == pt2) return;
  pt2 = p;
  RedrawAndNotify(flags);
}

Shape* Text::Clone(CLayer* layer) const {
  auto* c = new Text();
  // CopyFrom is called for the shared Shape part; the fields of Text are copied one by one below,
  // so a new field needs its own line here.
  c->CopyFrom(*this);
  c->text = text;
  c->logfont = logfont;
  c->color = color;
  c->format = format;
  if (layer) layer->AddShape(c);
  return c;
}

bool Text::WriteRecord(RecordWriter& w, LONG dx, LONG dy) const {
  Shape::WriteRecord(w, dx, dy);
  w.bytes(&logfont, sizeof(logfont));
  w.u32(color);
  w.i32(format);
  // The count includes the closing zero: "abc" is stored as 4, then three units and the zero.
  w.u32(static_cast<uint32_t>(text.size() + 1));
  w.units(text, text.size());
  w.u16(0);
  return true;
}

bool Text::ReadRecord(RecordReader& r, uint32_t size, int version) {
  if (!Shape::ReadRecord(r, size, version)) return false;
  text.clear();
  if (version < 3) {
    LOGFONTA a;
    r.bytes(&a, sizeof(a));
    logfont = LOGFONTW{};
    // The first 28 bytes, five LONGs and eight one-byte fields, are laid out alike in LOGFONTA and
    // LOGFONTW; the face name differs and is converted separately.
    std::memcpy(static_cast<void*>(&logfont), &a, 28);
    const WString face = NarrowToW(std::string_view(a.lfFaceName, strnlen(a.lfFaceName, 32)));
    // At most 31 units are copied, so the last one keeps the zero from the reset above.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), logfont.lfFaceName);
  } else {
    r.bytes(&logfont, sizeof(logfont));
    logfont.lfFaceName[31] = 0;
  }
  color = r.u32();
  format = r.i32();
  const uint32_t n = r.u32();
  // A count of 0 cannot come from the writer, as an empty text counts 1. The upper bound is tested
  // before the count is used to allocate.
  if (!r.ok() || n == 0 || n > 8192) return false;
  if (version < 3) {
    std::string narrow(n, '\0');
    r.bytes(narrow.data(), n);
    text = NarrowToW(std::string_view(narrow.data(), strnlen(narrow.data(), n)));
  } else {
    const WString units = r.units(n);
    // The text ends at the first zero; without one, find returns npos and substr keeps all the
    // units.
    text = units.substr(0, units.find(u'\0'));
  }
  return r.ok();
}

bool Text::EditWithDialog() {
  // The dialog works on a copy, so a refusal leaves the text untouched. The result tells whether
  // the edit was accepted, not whether the text changed; the text tool deletes a new object on
  // false.
  WString edited = text;
  CMeasureManager* m = Manager();
  if (!MeasureHost().EditText(m ? m->ownerWindow : nullptr, edited)) return false;
  if (edited != text) {
    text = edited;
    RedrawShape(this);
  }
  return true;
}

bool Text::GetCenter(DPOINT& c) const {
  const double p = PixelsPerUnit();
  // The sum is made in double, so large coordinates cannot overflow a LONG. With x at 100 and 300
  // and 100 pixels per unit, the centre is 400 / 200 = 2.
  c = {(static_cast<double>(pt1.x) + pt2.x) / (2 * p), (static_cast<double>(pt1.y) + pt2.y) / (2 * p)};
  return true;
}

void Text::FillProperties(ShapeProperties& props, bool useCache) {
  // The three flag groups are independent and may be asked for together. The item numbers of the
  // editable rows are the kinds that ApplyProperty switches on, so both must change together.
  if (props.flags & kCollectItems) {
    props.AddProperty(11, Tr("ids_lframe"), bPen);
    props.AddRangeProperty(1, Tr("ids_linewidth"), logpen.lopnWidth.x, 0, 8);
    props.AddColorProperty(2, Tr("ids_linecolor"), logpen.lopnColor,
                           static_cast<COLORREF>(DefaultValue("TEXT_logpen.lopnColor")));
    props.AddRangeProperty(3, Tr("ids_linestyle"), logpen.lopnStyle, 0, 4);
    props.AddProperty(4, Tr("ids_fill"), bBrush);
    props.AddColorProperty(5, Tr("ids_fillcolor"), logbrush.lbColor,
                           static_cast<COLORREF>(DefaultValue("TEXT_logbrush.lbColor")));
    props.AddProperty(8, Tr("ids_font"), 0).font = logfont;
    props.AddColorProperty(9, Tr("ids_textcolor"), color, static_cast<COLORREF>(DefaultValue("TEXT_color")));
    props.AddRangeProperty(10, Tr("ids_textalign"), format, 0, 2);
    props.AddTextProperty(16, Tr("ids_edittext"), AbbreviateText(text, true));
  }
  if (props.flags & kCollectValues) {
    AddWidthRow(props);
    AddHeightRow(props);
    Shape::FillProperties(props, useCache);
  }
  if (props.flags & kCollectPoints) {
    props.AddPoint(Tr("ids_sheet7"), pt1);
    props.AddPoint(Tr("ids_sheet8"), pt2);
  }
}

bool Text::ApplyProperty(const PropertyItem& item) {
  // False means the kind is not handled here. A handled kind returns true even when the value was
  // already set, but PropertyChanged is called just for a real change.
  bool changed = false;
  switch (item.kind) {
    case 17: changed = ApplyLabelMix(item); break;
    case 1: case 2: case 3: return ApplyPenProperty(item);
    case 4: case 5: return ApplyFillProperty(item);
    case 8:
      changed = std::memcmp(&logfont, &item.font, sizeof(logfont)) != 0;
      logfont = item.font;
      break;
    case 9:
      changed = color != static_cast<COLORREF>(item.value);
      color = static_cast<COLORREF>(item.value);
      break;
    case 10:
      changed = format != item.value;
      format = static_cast<int32_t>(item.value);
      break;
    case 11: {
      // Nonzero values become 1 before the comparison, so a 5 sent to a framed text is no change.
      const int32_t v = item.value ? 1 : 0;
      changed = bPen != v;
      bPen = v;
      break;
    }
    default: return false;
  }
  if (changed) PropertyChanged();
  return true;
}
