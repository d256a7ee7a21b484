// The samples the defaults pages draw in their line-end and pen-style lists: a line across the item with
// the chosen end or dash pattern, on the item's background.
#pragma once

#include "measure/draw.h"

namespace table {

// Line-end styles 0 to 5: none, open head, filled head, bar, open head with bar, filled head with bar;
// styles above 5 draw the line alone.
void DrawArrowSample(GdiDC& dc, const RECT& r, COLORREF line, COLORREF background, int style);
// Pen styles 0 to 4 (solid, dash, dot, dash-dot, dash-dot-dot); above 4 nothing.
void DrawLineStyleSample(GdiDC& dc, const RECT& r, COLORREF line, COLORREF background, int style);

}  // namespace table
