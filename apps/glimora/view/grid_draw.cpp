/*
 * Strokes vertical and horizontal grid lines with one pen over an image, on screen or into a
 * device context. The Direct2D path keeps fractional positions and culls against the clip, while
 * the device context path works in whole pixels. Drawing into a DIB reuses the device context path
 * with equal source and destination sizes.
 */
#include "view/grid_draw.h"

#include <algorithm>

#include "image/dib_convert.h"
#include "platform/d2d.h"
#include "platform/display_list.h"
#include "platform/gdi.h"
#include "shell/app.h"

GridPen AppGridPen() {
  GridPen pen;
  // Without an application object the pen keeps its defaults, a solid red line one pixel wide.
  if (const CScopeApp* app = theApp()) {
    pen.colour = app->gridColor;
    pen.style = app->gridStyle;
    pen.width = std::max(1, app->gridPixel);
  }
  return pen;
}

void DrawGridD2D(RenderTarget& rt, const GridLines& lines, const RECT& ir, double scale, const QRect& clip, const GridPen& pen) {
  SolidColorBrush brush(D2DColorOf(pen.colour));
  const float width = static_cast<float>(pen.width);
  const StrokeStyle* style = PenStrokeStyle(pen.style);
  for (double x : lines.x) {
    const float cx = static_cast<float>(ir.left + x * scale);
    if (cx < static_cast<float>(clip.left() - 1) || cx > static_cast<float>(clip.right() + 1)) continue;
    rt.DrawLine({cx, static_cast<float>(ir.top)}, {cx, static_cast<float>(ir.bottom)}, brush, width, style);
  }
  for (double y : lines.y) {
    const float cy = static_cast<float>(ir.top + y * scale);
    if (cy < static_cast<float>(clip.top() - 1) || cy > static_cast<float>(clip.bottom() + 1)) continue;
    rt.DrawLine({static_cast<float>(ir.left), cy}, {static_cast<float>(ir.right), cy}, brush, width, style);
  }
}

void DrawGridGdi(CDC& dc, const GridLines& lines, int w, int h, int dw, int dh, const GridPen& pen) {
  if (w <= 0 || h <= 0) return;
  const LOGPEN before = dc.SelectPen(static_cast<UINT>(pen.style), pen.width, pen.colour);
  for (double x : lines.x) {
    // The position loses its fraction first, then MulDiv rounds the scaled result to the nearest
    // pixel: x = 5 of w = 10 over dw = 3 gives 1.5, so 2.
    const int at = MulDiv(static_cast<int>(x), dw, w);
    dc.MoveTo(at, 0);
    dc.LineTo(at, dh);
  }
  for (double y : lines.y) {
    const int at = MulDiv(static_cast<int>(y), dh, h);
    dc.MoveTo(0, at);
    dc.LineTo(dw, at);
  }
  dc.SelectPen(before);
}

PackedDib DrawGridIntoDib(const void* dib, const GridLines& lines, const GridPen& pen) {
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (!h || h->biCompression != 0 || h->biWidth <= 0 || h->biHeight == 0) return {};
  const int bits = h->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // A negative height marks a top-down DIB, so the row count is its absolute value.
  const int w = h->biWidth, ht = std::abs(h->biHeight);
  // The list is declared before the dc that records into it, so it is destroyed after the dc.
  DisplayList list;
  CDC dc(&list);
  dc.StretchImage(DibToQImage(dib), RECT{0, 0, w, ht}, RECT{0, 0, w, ht});
  DrawGridGdi(dc, lines, w, ht, w, ht, pen);
  PackedDib out = QImageToDib(list.RenderToImage(w, ht).convertToFormat(QImage::Format_RGB888));
  if (out) {
    out.header()->biXPelsPerMeter = h->biXPelsPerMeter;
    out.header()->biYPelsPerMeter = h->biYPelsPerMeter;
  }
  return out;
}
