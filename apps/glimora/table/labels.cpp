/*
 * Paints each list sample in the same order: background, line, then any line end, with the
 * previous pen and brush selected again afterwards.
 */
#include "table/labels.h"

namespace table {

namespace {

void FillBackground(GdiDC& dc, const RECT& r, COLORREF background) {
  // This pen draws nothing, so the rectangle gets no outline.
  const GdiPen oldPen = dc.SelectPen(GdiPen{true});
  const GdiBrush oldBrush = dc.SelectBrush(GdiBrush{false, background});
  dc.Rectangle(r.left, r.top, r.right, r.bottom);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

}  // namespace

void DrawArrowSample(GdiDC& dc, const RECT& r, COLORREF line, COLORREF background, int style) {
  FillBackground(dc, r, background);
  const GdiPen old = dc.SelectPen(GdiPen{false, PS_SOLID, 0, line});
  // In a rectangle 100 wide and 20 high the tip is at (96, 10), and a head reaches back to x 80,
  // from y 6 to 14.
  const int x = r.right - 4, y = (r.top + r.bottom) / 2;
  dc.MoveTo(r.left, y);
  dc.LineTo(x, y);
  if (style == 1 || style == 4) {
    dc.MoveTo(x - 16, y - 4);
    dc.LineTo(x, y);
    dc.MoveTo(x - 16, y + 4);
    dc.LineTo(x, y);
  }
  if (style == 2 || style == 5) {
    const GdiBrush oldBrush = dc.SelectBrush(GdiBrush{false, line});
    dc.Polygon({{x, y}, {x - 16, y - 4}, {x - 16, y + 4}});
    dc.SelectBrush(oldBrush);
  }
  // Styles 4 and 5 have already drawn their head above and add the bar here.
  if (style >= 3 && style <= 5) {
    dc.MoveTo(x, y - 4);
    dc.LineTo(x, y + 4);
  }
  dc.SelectPen(old);
}

void DrawLineStyleSample(GdiDC& dc, const RECT& r, COLORREF line, COLORREF background, int style) {
  if (style < 0 || style > 4) return;
  FillBackground(dc, r, background);
  const GdiPen old = dc.SelectPen(GdiPen{false, static_cast<UINT>(style), 0, line});
  const int y = (r.top + r.bottom) / 2;
  dc.MoveTo(r.left, y);
  dc.LineTo(r.right - 4, y);
  dc.SelectPen(old);
}

}  // namespace table
