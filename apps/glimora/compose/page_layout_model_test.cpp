#include "compose/page_layout_model.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

TEST(MosaicGrid, AutoGridAndPageCounts) {
  struct Case {
    int n, columns, rows;
  };
  for (Case c : {Case{1, 2, 1}, Case{4, 3, 2}, Case{5, 3, 2}, Case{9, 4, 3}, Case{16, 5, 4}}) {
    const MosaicGrid g = AutoMosaicGrid(c.n);
    EXPECT_EQ(g.columns, c.columns) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
  }
  EXPECT_EQ(MosaicPageCount(5, true, {1, 1}), 1);
  EXPECT_EQ(MosaicPageCount(7, false, {2, 2}), 2);
  EXPECT_EQ(MosaicPageCount(8, false, {2, 2}), 2);
  EXPECT_EQ(MosaicPageCount(0, false, {2, 2}), 0);
}

TEST(MosaicLayout, CellsOfOnePageAndOfSeveral) {
  MosaicLayoutInput in;
  in.count = 1;
  in.titleHeight = 16;
  in.autoGrid = false;
  in.grid = {1, 1};
  MosaicLayout l = LayoutMosaicPages(in);
  EXPECT_EQ(l.cellWidth, 1004);
  EXPECT_EQ(l.cellHeight, 1208);
  ASSERT_EQ(l.pages.size(), 1u);
  const RECT r = l.pages[0].cells[0];
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 1014);
  EXPECT_EQ(r.top, 36);
  EXPECT_EQ(r.bottom, 1244);

  // Seven images on 2 x 2 pages: four, then three, dealt in order.
  in.count = 7;
  in.grid = {2, 2};
  l = LayoutMosaicPages(in);
  ASSERT_EQ(l.pages.size(), 2u);
  EXPECT_EQ(l.pages[0].cells.size(), 4u);
  EXPECT_EQ(l.pages[1].entries, (std::vector<int>{4, 5, 6}));
  const RECT last = l.pages[1].cells[2];  // row 1, column 0
  EXPECT_EQ(last.left, 10);
  EXPECT_EQ(last.top, l.cellHeight + 20 + 26);
  EXPECT_EQ(MosaicPageNumber(2, 2), u"Pg.   2/2");

  // Five images with Auto: one page of 3 x 2, whatever grid was given.
  in.count = 5;
  in.autoGrid = true;
  l = LayoutMosaicPages(in);
  EXPECT_EQ(l.grid.columns, 3);
  EXPECT_EQ(l.grid.rows, 2);
  ASSERT_EQ(l.pages.size(), 1u);
  EXPECT_EQ(l.pages[0].cells.size(), 5u);
}

TEST(MosaicLayout, RefusesCellsUnderOnePixel) {
  MosaicLayoutInput in;
  in.count = 3;
  in.autoGrid = false;
  for (MosaicGrid g : {MosaicGrid{100000, 1}, MosaicGrid{1, 2000}, MosaicGrid{0, 1}}) {
    in.grid = g;
    const MosaicLayout l = LayoutMosaicPages(in);
    EXPECT_TRUE(l.tooSmall) << g.columns << "x" << g.rows;
    EXPECT_TRUE(l.pages.empty());
  }
  in.grid = {1, 1};
  in.pageWidth = 20;  // (20 - 2 x 10) / 1 = 0
  EXPECT_TRUE(LayoutMosaicPages(in).tooSmall);
}

TEST(MosaicLayout, ImagesKeepTheirAspectCentredInTheirCells) {
  const RECT cell{0, 0, 100, 116};  // 100 x 100 once the 16-unit caption is taken off
  // Twice as wide as the cell: full width, centred vertically.
  RECT d = FitIntoCell(cell, -16, 200, 50);
  EXPECT_EQ(d.left, 0);
  EXPECT_EQ(d.right, 100);
  EXPECT_EQ(d.top, 37);
  EXPECT_EQ(d.bottom, 62);
  // Tall: full height, centred horizontally.
  d = FitIntoCell(cell, 16, 50, 100);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.bottom, 100);
  EXPECT_EQ(d.left, 25);
  EXPECT_EQ(d.right, 75);
}

TEST(MosaicSizes, PrinterSizeQuarterAndTextCaps) {
  const MosaicSize a4 = PrinterPageSize(8267, 11692, 600, 600, false);
  EXPECT_EQ(a4.width, 4960);
  EXPECT_EQ(a4.height, 7015);
  const MosaicSize q = PrinterPageSize(8267, 11692, 600, 600, true);
  EXPECT_EQ(q.width, 1240);
  // Twice "Use 1/4 Size" gives the size back, up to the integer division.
  const MosaicSize there = ToggleQuarter({1241, 1754}, false);
  const MosaicSize back = ToggleQuarter(there, true);
  EXPECT_EQ(back.width, 1240);
  EXPECT_EQ(back.height, 1752);
  EXPECT_EQ(CapMosaicTitle(WString(300, u'x')).size(), 99u);
  EXPECT_EQ(CapMosaicFooter(WString(300, u'x')).size(), 259u);
  EXPECT_EQ(CapMosaicTitle(u"short"), u"short");
}

}  // namespace
}  // namespace compose
