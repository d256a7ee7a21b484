// Drawing routines the line-like objects share: a segment with an end style at each end (arrow heads and
// bars, 16 view pixels at every zoom), the small diagonal cross that marks points, closed paths, and the
// perpendicular through a line's end across the image. All in view pixels.
#pragma once

#include <vector>

#include "measure/draw.h"
#include "measure/geometry.h"

// 0 none, 1 open arrow, 2 filled arrow, 3 bar, 4 open arrow and bar, 5 filled arrow and bar.
enum LineEndStyle : int { EndNone = 0, EndOpen = 1, EndFilled = 2, EndBar = 3, EndOpenBar = 4, EndFilledBar = 5 };

// The segment a-b (pulled back at ends with a style, written back) with its ends.
void DrawLineWithEndsGdi(GdiDC& dc, POINT& a, POINT& b, const GdiPen& endPen, COLORREF color, int style1,
                         int style2);
void DrawLineWithEndsD2D(D2DTarget& rt, POINT& a, POINT& b, D2DStroke stroke, double width, COLORREF color,
                         int style1, int style2);
void DrawClosedPathD2D(D2DTarget& rt, D2DStroke stroke, double width, const std::vector<DPOINT>& pts, bool fill,
                       COLORREF fillColor);
// Diagonal crosses of arm s at each point.
void DrawVertexMarksGdi(GdiDC& dc, const std::vector<POINT>& pts, const LOGPEN& lp, int s);
void DrawVertexMarksD2D(D2DTarget& rt, const std::vector<DPOINT>& pts, int s);
// The perpendicular to a-b through a (index 0) or b (1), across the zoomed image rectangle.
bool ExtendedLinePoints(const RECT& zoomedImage, DPOINT a, DPOINT b, int index, DPOINT& from, DPOINT& to);
void DrawExtendedLineGdi(GdiDC& dc, const RECT& zoomedImage, POINT a, POINT b, int index);
void DrawExtendedLineD2D(D2DTarget& rt, const RECT& zoomedImage, DPOINT a, DPOINT b, int index);
