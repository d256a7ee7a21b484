// The grid's pen and its lines over an image: on screen (Direct2D), into a device context at a size (burn-in,
// export, printing) and into a copy of a packed DIB (a captured frame). The lines come from ComputeGridLines.
#pragma once

#include <QRect>

#include "image/dib.h"
#include "platform/win32.h"
#include "view/geometry.h"

class CDC;
class RenderTarget;

struct GridPen {
  COLORREF colour = RGB(255, 0, 0);
  int style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot
  int width = 1;
};
// The application's grid settings ("Ruler"/"clrGrid", "GridStyle", "GridPixel"; width at least 1).
GridPen AppGridPen();

// Each line across the image rectangle (client pixels), image pixel p at origin + p × scale; lines more than
// a pixel outside the clip are skipped.
void DrawGridD2D(RenderTarget& rt, const GridLines& lines, const RECT& imageRect, double scale, const QRect& clip, const GridPen& pen);
// The lines of an imageWidth × imageHeight image over a destWidth × destHeight area at the viewport origin.
void DrawGridGdi(CDC& dc, const GridLines& lines, int imageWidth, int imageHeight, int destWidth, int destHeight, const GridPen& pen);
// A 24-bit copy of the DIB with the lines drawn in at 1:1, its resolution fields kept. Null for a compressed
// DIB and for one of more than 8 bits a sample, which drawing would reduce.
PackedDib DrawGridIntoDib(const void* dib, const GridLines& lines, const GridPen& pen);
