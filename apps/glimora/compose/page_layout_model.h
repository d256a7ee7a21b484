// The page layout's arithmetic: the grid of cells that the chosen images are dealt into, page by page, under
// a title and above the footer and page number; the place of each image in its cell; the page sizes of the
// printer and of "Use 1/4 Size"; and the settings kept for the program's run.
#pragma once

#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

namespace compose {

// Kept from one run of the sheet to the next, for the program's run.
struct MosaicKept {
  int pageWidth = 1024, pageHeight = 1280;
  int colSpacing = 10, rowSpacing = 10;
  WString title = u"Title";
  WString footer;
};
MosaicKept& KeptMosaicSettings();

constexpr size_t kMosaicTitleUnits = 99, kMosaicFooterUnits = 259;  // the buffers' 100 and 260 units
constexpr int kMosaicGridMax = 100000;
// Texts longer than their buffer are cut.
WString CapMosaicTitle(WStringView t);
WString CapMosaicFooter(WStringView t);

struct MosaicGrid {
  int columns = 1, rows = 1;
};
// The grid chosen for n images: (int) sqrt(n) + 1 columns and as many rows as they fill.
MosaicGrid AutoMosaicGrid(int n);
// One page with Auto, else as many pages of rows x columns as the images fill.
int MosaicPageCount(int n, bool autoGrid, MosaicGrid grid);

struct MosaicPage {
  std::vector<RECT> cells;
  std::vector<int> entries;  // index into the selected entries, one a cell
};

struct MosaicLayoutInput {
  int count = 0;          // selected entries
  int titleHeight = 0;    // of the kept title in the page font
  bool autoGrid = true;
  MosaicGrid grid;        // used without Auto; with Auto it is replaced by the auto grid
  int pageWidth = 1024, pageHeight = 1280, colSpacing = 10, rowSpacing = 10;
};
struct MosaicLayout {
  std::vector<MosaicPage> pages;
  MosaicGrid grid;
  int cellWidth = 0, cellHeight = 0;
  bool tooSmall = false;  // the cells would be under one pixel: no pages
};
MosaicLayout LayoutMosaicPages(const MosaicLayoutInput& in);

// Where an image of this size goes in a cell whose height is reduced by the font's height: as large as fits
// with its aspect kept, centred across the side that has room.
RECT FitIntoCell(const RECT& cell, int fontHeight, int imageWidth, int imageHeight);

// The page size of "Change..." from the paper (thousandths of an inch) and the printer's dots per inch.
struct MosaicSize {
  int width = 0, height = 0;
};
MosaicSize PrinterPageSize(int paperWidth, int paperHeight, int dpiX, int dpiY, bool quarter);
// "Use 1/4 Size": the printer's size times 4 when it was on, else divided by 4.
MosaicSize ToggleQuarter(MosaicSize printer, bool quarterWasOn);

// "Pg.   1/2".
WString MosaicPageNumber(int page, int pages);

}  // namespace compose
