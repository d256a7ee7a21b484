/*
 * Turns a count of images and a page size into cell rectangles, page by page, without drawing.
 * LayoutMosaicPages settles the grid, derives one cell size for the whole layout and deals the
 * images out row by row; FitIntoCell places a picture inside such a cell. The settings behind
 * KeptMosaicSettings are the one piece of shared state, and the arithmetic takes its values as
 * arguments instead of reading them there.
 */
#include "compose/page_layout_model.h"

#include <cmath>

namespace compose {

MosaicKept& KeptMosaicSettings() {
  static MosaicKept kept;
  return kept;
}

WString CapMosaicTitle(WStringView t) { return WString(t.substr(0, kMosaicTitleUnits)); }
WString CapMosaicFooter(WStringView t) { return WString(t.substr(0, kMosaicFooterUnits)); }

MosaicGrid AutoMosaicGrid(int n) {
  if (n <= 0) return {1, 1};
  MosaicGrid g;
  // The added column leaves the last row partly empty for square counts: n = 4 gives 2 + 1 = 3
  // columns, and 4 / 3 = 1 row plus 1 for the remainder.
  g.columns = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
  g.rows = n / g.columns + (n % g.columns ? 1 : 0);
  return g;
}

int MosaicPageCount(int n, bool autoGrid, MosaicGrid grid) {
  if (n <= 0) return 0;
  if (autoGrid) return 1;
  const long long per = static_cast<long long>(grid.rows) * grid.columns;
  if (per <= 0) return 0;
  return static_cast<int>(n / per + (n % per ? 1 : 0));
}

MosaicLayout LayoutMosaicPages(const MosaicLayoutInput& in) {
  MosaicLayout out;
  if (in.count <= 0) return out;
  out.grid = in.autoGrid ? AutoMosaicGrid(in.count) : in.grid;
  const MosaicGrid g = out.grid;
  if (g.columns < 1 || g.rows < 1 || g.columns > kMosaicGridMax || g.rows > kMosaicGridMax) {
    out.tooSmall = true;
    return out;
  }
  const int ty = in.titleHeight;
  const long long cellW = (static_cast<long long>(in.pageWidth) - static_cast<long long>(g.columns + 1) * in.colSpacing) / g.columns;
  // The title height and 10 pixels are set aside both above and below the grid. One row on 1280
  // with a 16-pixel title: 1280 - 32 - 20 - 2 x 10 = 1208.
  const long long cellH =
      (static_cast<long long>(in.pageHeight) - 2LL * ty - 20 - static_cast<long long>(g.rows + 1) * in.rowSpacing) / g.rows;
  // A grid whose cells would be under one pixel draws nothing useful.
  if (cellW < 1 || cellH < 1) {
    out.tooSmall = true;
    return out;
  }
  out.cellWidth = static_cast<int>(cellW);
  out.cellHeight = static_cast<int>(cellH);
  const int per = g.rows * g.columns;
  const int pages = MosaicPageCount(in.count, in.autoGrid, g);
  out.pages.resize(static_cast<size_t>(pages));
  for (int i = 0; i < in.count; ++i) {
    const int p = in.autoGrid ? 0 : i / per;
    const int j = in.autoGrid ? i : i % per;
    if (p >= pages || j >= per) break;
    const int col = j % g.columns, row = j / g.columns;
    const int cw = out.cellWidth, ch = out.cellHeight, cs = in.colSpacing, rs = in.rowSpacing;
    RECT r;
    // Gaps lie on the outer sides too: with 497-wide cells and a gap of 10, column 1 runs from 517
    // to 1014.
    r.left = cw * col + (col + 1) * cs;
    r.right = (cw + cs) * (col + 1);
    r.top = row * ch + (row + 1) * rs + ty + 10;
    r.bottom = ty + 10 + (row + 1) * (ch + rs);
    out.pages[static_cast<size_t>(p)].cells.push_back(r);
    out.pages[static_cast<size_t>(p)].entries.push_back(i);
  }
  return out;
}

RECT FitIntoCell(const RECT& cell, int fontHeight, int imageWidth, int imageHeight) {
  RECT d = cell;
  d.bottom -= std::abs(fontHeight);
  const float dw = static_cast<float>(d.right - d.left), dh = static_cast<float>(d.bottom - d.top);
  // Nothing to fit gives an empty rectangle, and the divisions below never meet a zero.
  if (imageWidth <= 0 || imageHeight <= 0 || dw <= 0 || dh <= 0) return {d.left, d.top, d.left, d.top};
  const float iw = static_cast<float>(imageWidth), ih = static_cast<float>(imageHeight);
  // The side with the larger ratio limits the scale. A 200 x 50 image in 100 x 100: 2 > 0.5, so it
  // gets the full width, height 25 and a shift of 37.
  if (iw / dw > ih / dh) {
    const int h = static_cast<int>(dw * ih / iw);
    const int shift = static_cast<int>((dh - static_cast<float>(h)) * 0.5f);
    d.top += shift;
    d.bottom = d.top + h;
  } else {
    const int w = static_cast<int>(dh * iw / ih);
    const int shift = static_cast<int>((dw - static_cast<float>(w)) * 0.5f);
    d.left += shift;
    d.right = d.left + w;
  }
  return d;
}

MosaicSize PrinterPageSize(int paperWidth, int paperHeight, int dpiX, int dpiY, bool quarter) {
  const double q = quarter ? 4.0 : 1.0;
  return {static_cast<int>(paperWidth / 1000.0 * dpiX / q), static_cast<int>(paperHeight / 1000.0 * dpiY / q)};
}

MosaicSize ToggleQuarter(MosaicSize p, bool quarterWasOn) {
  if (quarterWasOn) return {p.width * 4, p.height * 4};
  return {p.width / 4, p.height / 4};
}

WString MosaicPageNumber(int page, int pages) { return Format(u"%s%d%s%d", u"Pg.   ", page, u"/", pages); }

}  // namespace compose
