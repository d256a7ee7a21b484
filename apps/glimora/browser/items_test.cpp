// The item list without widgets: the grid layout, the sort, the selection by click and band, and the status
// texts.
#include <gtest/gtest.h>

#include "browser/items.h"

using namespace browse;

namespace {

std::vector<ItemPtr> makeItems(int n) {
  std::vector<ItemPtr> v;
  for (int k = 0; k < n; ++k) v.push_back(NewBrowseItem("/f/" + std::to_string(k) + ".png"));
  return v;
}

ItemPtr sized(const std::string& path, int w, int h) {
  ItemPtr i = NewBrowseItem(path);
  i->thumbs.imageWidth = w;
  i->thumbs.imageHeight = h;
  i->state |= BrowseItem::kDone;
  return i;
}

std::vector<std::string> paths(const std::vector<ItemPtr>& v) {
  std::vector<std::string> out;
  for (const ItemPtr& i : v) out.push_back(i->path);
  return out;
}

}  // namespace

TEST(BrowseLayout, ColumnsFollowTheWidthAndMakeRoomForTheScrollBar) {
  struct Case {
    int n, width, height;
    bool vbar;
    int columns, rows;
  } cases[] = {
      {20, 500, 800, false, 4, 5},   // 5 rows of 136 fit 800
      {20, 484, 600, false, 4, 5},   // 680 > 600: (484 - 16) / 112 = 4 still
      {20, 448, 600, false, 3, 7},   // 448 / 112 = 4, but 680 > 600: (448 - 16) / 112 = 3
      {20, 432, 600, true, 3, 7},    // a shown bar gives its width back first: 448, then as above
      {3, 50, 50, false, 1, 3},      // narrower than a cell: still one column
  };
  Metrics m;
  for (const Case& c : cases) {
    std::vector<ItemPtr> items = makeItems(c.n);
    Client client{c.width, c.height, c.vbar, false, 16, 16};
    const Layout l = LayoutItems(items, m, true, client);
    EXPECT_EQ(l.columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(l.rows, c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(l.totalHeight, c.rows * 136);
    // The last item's cell: column and row by its index, large cells of 112 × 136.
    const RECT last = items.back()->largeCell;
    EXPECT_EQ(last.left, (c.n - 1) % c.columns * 112);
    EXPECT_EQ(last.top, (c.n - 1) / c.columns * 136);
    EXPECT_EQ(last.Width(), 112);
  }
  // The small layout leaves the large cells as they were.
  std::vector<ItemPtr> items = makeItems(2);
  LayoutItems(items, m, true, Client{500, 500});
  LayoutItems(items, m, false, Client{500, 500});
  EXPECT_EQ(items[1]->largeCell, (RECT{112, 0, 224, 136}));
  EXPECT_EQ(items[1]->smallCell, (RECT{164, 0, 328, 44}));
}

TEST(BrowseLayout, RescanIntervalGrowsWithTheList) {
  EXPECT_EQ(RescanInterval(0), 2000);
  EXPECT_EQ(RescanInterval(999), 2000);
  EXPECT_EQ(RescanInterval(1000), 3000);
  EXPECT_EQ(RescanInterval(1999), 3000);
  EXPECT_EQ(RescanInterval(2500), 4000);
  EXPECT_EQ(RescanInterval(100000), 4000);
}

TEST(BrowseSort, KeysCompareAsTheListDoes) {
  std::vector<ItemPtr> v = {sized("/f/c.png", 150, 150), sized("/f/b.png", 100, 200), sized("/f/a.png", 200, 100)};
  // Size: 100 × 200 and 200 × 100 have the same area, the narrower first; both before 150 × 150.
  EXPECT_TRUE(SortBrowseItems(v, kSortSize, 0, nullptr));
  EXPECT_EQ(paths(v), (std::vector<std::string>{"/f/b.png", "/f/a.png", "/f/c.png"}));
  EXPECT_FALSE(SortBrowseItems(v, kSortSize, 0, nullptr));  // nothing moved
  // Descending reverses every comparison.
  SortBrowseItems(v, kSortSize, 1, nullptr);
  EXPECT_EQ(paths(v), (std::vector<std::string>{"/f/c.png", "/f/a.png", "/f/b.png"}));
  SortBrowseItems(v, kSortWidth, 0, nullptr);
  EXPECT_EQ(paths(v), (std::vector<std::string>{"/f/b.png", "/f/c.png", "/f/a.png"}));
  SortBrowseItems(v, kSortHeight, 0, nullptr);
  EXPECT_EQ(paths(v), (std::vector<std::string>{"/f/a.png", "/f/c.png", "/f/b.png"}));

  // Name: byte order, upper case first; type: the file-type index, then the name.
  std::vector<ItemPtr> n = {NewBrowseItem("/f/a.jpg"), NewBrowseItem("/f/B.jpg"), NewBrowseItem("/f/c.bmp")};
  SortBrowseItems(n, kSortName, 0, nullptr);
  EXPECT_EQ(paths(n), (std::vector<std::string>{"/f/B.jpg", "/f/a.jpg", "/f/c.bmp"}));
  SortBrowseItems(n, kSortType, 0, [](const BrowseItem& i) { return i.path.ends_with(".bmp") ? 0 : 2; });
  EXPECT_EQ(paths(n), (std::vector<std::string>{"/f/c.bmp", "/f/B.jpg", "/f/a.jpg"}));
}

TEST(BrowseSelection, ClicksBandsAndTheRightButton) {
  Metrics m;
  uint32_t counter = 0;
  std::vector<ItemPtr> items = makeItems(8);
  LayoutItems(items, m, true, Client{4 * 112, 1000});  // 4 columns, 2 rows
  Selection s(items, m, counter);
  auto centre = [&](int k) { return POINT{k % 4 * 112 + 56, k / 4 * 136 + 68}; };
  auto selected = [&] {
    std::vector<int> out;
    for (size_t k = 0; k < items.size(); ++k)
      if (items[k]->Selected()) out.push_back(static_cast<int>(k));
    return out;
  };
  EXPECT_EQ(s.HitTest(centre(0), true), -1);
  EXPECT_EQ(s.HitTest(POINT{3, 3}, true), 0);  // the margin belongs to no item

  // A click selects alone; Ctrl adds; both may start a drag. Ctrl on a selected one deselects, without a drag.
  EXPECT_TRUE(s.ClickItem(centre(1), true, false));
  EXPECT_TRUE(s.ClickItem(centre(2), true, true));
  EXPECT_TRUE(s.ClickItem(centre(5), true, true));
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 5}));
  EXPECT_LT(items[1]->selectionOrder, items[2]->selectionOrder);
  EXPECT_LT(items[2]->selectionOrder, items[5]->selectionOrder);
  EXPECT_FALSE(s.ClickItem(centre(2), true, true));
  EXPECT_EQ(selected(), (std::vector<int>{1, 5}));
  const RECT changed = s.TakeChanged();
  EXPECT_FALSE(changed.IsRectEmpty());

  // A band without Ctrl becomes the whole selection; with Ctrl it only adds.
  s.Band(RECT{0, 0, 230, 60}, true, false);  // items 0 and 1 (and 2 from x = 232 is outside)
  EXPECT_EQ(selected(), (std::vector<int>{0, 1}));
  s.Band(RECT{340, 150, 400, 200}, true, true);  // item 7 only (item 6 ends at 328)
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 7}));
  // A plain click on empty space clears; a Ctrl click there changes nothing.
  s.BandDone(RECT{3, 3, 3, 3}, true, true);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 7}));
  s.BandDone(RECT{3, 3, 3, 3}, true, false);
  EXPECT_TRUE(selected().empty());

  // The right button: an unselected item becomes the selection, a selected one keeps it.
  s.ClickItem(centre(3), true, false);
  s.ClickItem(centre(4), true, true);
  s.RightClick(centre(4), true, false);
  EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
  s.RightClick(centre(6), true, false);
  EXPECT_EQ(selected(), (std::vector<int>{6}));

  // Select All renumbers in list order; the counter never goes back.
  const uint32_t before = counter;
  s.SelectAll();
  for (size_t k = 1; k < items.size(); ++k) EXPECT_EQ(items[k]->selectionOrder, items[k - 1]->selectionOrder + 1);
  EXPECT_EQ(static_cast<uint32_t>(items.front()->selectionOrder), before + 1);
  EXPECT_TRUE(s.SelectNone());
  EXPECT_FALSE(s.SelectNone());
}

TEST(BrowseStatus, PanesDescribeTheSelection) {
  std::vector<ItemPtr> items = {sized("/f/a.png", 640, 480), sized("/f/b.png", 640, 480), sized("/f/c.png", 320, 240)};
  items.push_back(NewBrowseItem("/f/link.jpg.lnk", std::string("/elsewhere/target.jpg")));
  items.push_back(NewBrowseItem("/f/near.lnk", std::string("/f/near.jpg")));
  EXPECT_EQ(StatusName(items), u"");
  EXPECT_EQ(StatusCount(items), u"0, 5");
  EXPECT_EQ(StatusSize(items, u"Waiting...", u"x"), u"");

  items[3]->SetSelected(true);
  EXPECT_EQ(StatusName(items), u"link.jpg.lnk --> /elsewhere/target.jpg");
  EXPECT_EQ(StatusCount(items), u"4/5");
  EXPECT_EQ(StatusSize(items, u"Waiting...", u"x"), u"Waiting...");  // its thumbnails are not done
  items[3]->SetSelected(false);
  items[4]->SetSelected(true);
  EXPECT_EQ(StatusName(items), u"near.lnk --> near.jpg");

  items[4]->SetSelected(false);
  items[0]->SetSelected(true);
  items[1]->SetSelected(true);
  EXPECT_EQ(StatusName(items), u"");
  EXPECT_EQ(StatusCount(items), u"2, 5");
  EXPECT_EQ(StatusSize(items, u"Waiting...", u"x"), u"640 x 480");
  items[2]->SetSelected(true);
  EXPECT_EQ(StatusSize(items, u"Waiting...", u"x"), u"");  // the sizes differ

  // A long name and target are cut to what the pane holds.
  std::vector<ItemPtr> longOne = {NewBrowseItem("/f/" + std::string(200, 'n'), "/t/" + std::string(200, 't'))};
  longOne[0]->SetSelected(true);
  EXPECT_EQ(StatusName(longOne).size(), 263u);
}

TEST(BrowsePaths, Utf8IsCheckedStrictly) {
  EXPECT_TRUE(IsValidUtf8("plain.png"));
  EXPECT_TRUE(IsValidUtf8("Gr\xC3\xBC\xC3\x9F" "e.png"));  // Grüße
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x93\xB7.jpg"));        // outside the basic plane
  EXPECT_FALSE(IsValidUtf8("bad\xFF.png"));
  EXPECT_FALSE(IsValidUtf8("cut\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // over-long
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond Unicode
}
