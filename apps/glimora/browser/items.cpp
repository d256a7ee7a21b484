/*
 * Does the work behind the browser's thumbnail grid that needs no window: it makes and sorts
 * items, gives them cells, tracks the selection and words the status texts. LayoutItems stores a
 * cell in each item, and the hit tests and bands read those cells, so a new layout is due after
 * the list or its order changes. Selection marks the items themselves and gathers changed cells in
 * one rectangle, which TakeChanged hands over and clears.
 */
#include "browser/items.h"

#include <algorithm>

namespace browse {

namespace {

std::atomic<uint64_t> g_serial{0};

bool meets(const RECT& a, const RECT& b) {
  RECT out;
  return IntersectRect(out, a, b);
}

RECT unite(const RECT& a, const RECT& b) {
  // An empty rectangle must not count as a point at 0,0: changed_ is reset to one, and the next
  // cell would be stretched to the origin.
  if (a.IsRectEmpty()) return b;
  if (b.IsRectEmpty()) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The folder part of a path, separator included.
std::string_view folderOf(std::string_view p) {
  const size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : p.substr(0, slash + 1);
}

std::string_view nameOf(std::string_view p) {
  const size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::string BrowseItem::Name() const { return std::string(nameOf(path)); }

ItemPtr NewBrowseItem(std::string path, std::optional<std::string> target) {
  auto item = std::make_shared<BrowseItem>();
  item->path = std::move(path);
  item->linkTarget = std::move(target);
  item->serial = g_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  return item;
}

void DropThumbnails(BrowseItem& item) {
  // The image's own width and height are left alone, so the size sorts still have them.
  item.state.fetch_and(~BrowseItem::kDone, std::memory_order_release);
  Thumbnails& t = item.thumbs;
  t.imageBitCount = 0;
  t.largeWidth = t.largeHeight = t.smallWidth = t.smallHeight = 0;
  std::vector<uint8_t>().swap(t.largeRows);
  std::vector<uint8_t>().swap(t.smallRows);
}

// ---- sort ----

bool PathBefore(const std::string& a, const std::string& b) {
  // Compared as unsigned bytes, since char may be signed: byte 0xC3 would then be -61 and sort
  // before "A".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

// Returns whether the order changed, comparing pointers. Without typeIndex every type is -1, so
// kSortType becomes a path sort, as does a key the switch does not list.
bool SortBrowseItems(std::vector<ItemPtr>& items, int key, int descending,
                     const std::function<int(const BrowseItem&)>& typeIndex) {
  // Ascending "a before b"; the keys that tie fall back to the path, which is unique, so the order is total.
  auto ascending = [&](const BrowseItem& a, const BrowseItem& b) {
    const Thumbnails &x = a.thumbs, &y = b.thumbs;
    switch (key) {
      case kSortType: {
        const int ta = typeIndex ? typeIndex(a) : -1, tb = typeIndex ? typeIndex(b) : -1;
        if (ta != tb) return ta < tb;
        break;
      }
      // A product above 2147483647 turns negative: 50000 x 50000 becomes -1794967296 and sorts
      // before smaller images. Equal areas go by width, so 100 x 600 comes before 200 x 300.
      case kSortSize: {
        // The area as a signed 32-bit product, as the list has always compared it.
        const int32_t aa = static_cast<int32_t>(static_cast<uint32_t>(x.imageWidth) * static_cast<uint32_t>(x.imageHeight));
        const int32_t ab = static_cast<int32_t>(static_cast<uint32_t>(y.imageWidth) * static_cast<uint32_t>(y.imageHeight));
        if (aa != ab) return aa < ab;
        if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
        break;
      }
      case kSortWidth:
        if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
        if (x.imageHeight != y.imageHeight) return x.imageHeight < y.imageHeight;
        break;
      case kSortHeight:
        if (x.imageHeight != y.imageHeight) return x.imageHeight < y.imageHeight;
        if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
        break;
      default: break;
    }
    return PathBefore(a.path, b.path);
  };
  std::vector<ItemPtr> sorted = items;
  // Descending swaps the arguments instead of negating the result; a negated test would put equal
  // items before each other, which std::stable_sort forbids. Ties on the path are reversed too.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const ItemPtr& a, const ItemPtr& b) {
    return descending ? ascending(*b, *a) : ascending(*a, *b);
  });
  const bool changed = sorted != items;
  items.swap(sorted);
  return changed;
}

// ---- layout ----

int RescanInterval(size_t n) { return static_cast<int>(std::min<size_t>((n / 1000 + 2) * 1000, 4000)); }

Layout LayoutItems(std::vector<ItemPtr>& items, const Metrics& m, bool large, const Client& c) {
  Layout out;
  const int n = static_cast<int>(items.size());
  if (n == 0) return out;
  const int cw = m.CellWidth(large), ch = m.CellHeight(large);
  // The width the grid may use: the client area as if no scroll bar were shown.
  const int usable = c.width + (c.vbarShown ? c.vbarWidth : 0) + (c.hbarShown ? c.hbarHeight : 0);
  int columns = std::max(1, usable / cw);
  int rows = (n + columns - 1) / columns;
  // Room for the vertical bar is taken only when the rows do not fit. Ten cells of 100 x 120 in
  // 410 x 300 first give 4 columns and 3 rows, 360 high; a bar 17 wide leaves 393, so 3 columns
  // and 4 rows.
  if (static_cast<int64_t>(rows) * ch > c.height) {
    columns = std::max(1, (usable - c.vbarWidth) / cw);
    rows = (n + columns - 1) / columns;
  }
  // Fills row by row and writes only the cell of the size asked for, so large and small each need
  // their own layout.
  for (int k = 0; k < n; ++k) {
    const int col = k % columns, row = k / columns;
    RECT r{col * cw, row * ch, col * cw + cw, row * ch + ch};
    (large ? items[static_cast<size_t>(k)]->largeCell : items[static_cast<size_t>(k)]->smallCell) = r;
  }
  out.columns = columns;
  out.rows = rows;
  out.totalWidth = columns * cw;
  out.totalHeight = rows * ch;
  return out;
}

RECT DeflatedCell(const BrowseItem& item, const Metrics& m, bool large) {
  RECT r = large ? item.largeCell : item.smallCell;
  const int d = m.Margin(large);
  InflateRect(r, -d, -d);
  return r;
}

// Dividing first rounds down to a whole row: scrollY 250 with cells 120 high and 4 columns gives
// row 2, index 8. The index is not capped at the item count.
int FirstVisibleIndex(int scrollY, const Metrics& m, bool large, int columns) {
  const int ch = m.CellHeight(large);
  return std::max(0, ch > 0 ? scrollY / ch * columns : 0);
}

// ---- selection ----

int Selection::HitTest(POINT p, bool large) const {
  // 0 for empty ground, 1 for a selected item, -1 for an unselected one.
  const BrowseItem* hit = ItemAt(p, large);
  return !hit ? 0 : hit->Selected() ? 1 : -1;
}

BrowseItem* Selection::ItemAt(POINT p, bool large) const {
  for (const ItemPtr& i : items_)
    if (PtInRect(DeflatedCell(*i, m_, large), p)) return i.get();
  return nullptr;
}

// Acts only on a real change, so repeated band moves neither renumber an item nor grow changed_.
// Deselecting leaves the old selectionOrder in place.
void Selection::set(BrowseItem& item, bool on, bool large) {
  if (item.Selected() == on) return;
  if (on) {
    item.selectionOrder = static_cast<int32_t>(++counter);
  }
  item.SetSelected(on);
  changed_ = unite(changed_, large ? item.largeCell : item.smallCell);
}

void Selection::Select(BrowseItem& item) {
  // Selecting gives the next order also to an item already selected (Select All renumbers).
  item.selectionOrder = static_cast<int32_t>(++counter);
  if (!item.Selected()) {
    item.SetSelected(true);
    changed_ = unite(changed_, item.largeCell);
    changed_ = unite(changed_, item.smallCell);
  }
}

// Tells whether the item under p ends up selected. A plain click on a selected item keeps the
// whole selection; with Ctrl it removes just that item. Empty ground changes nothing here.
bool Selection::ClickItem(POINT p, bool large, bool ctrl) {
  BrowseItem* hit = ItemAt(p, large);
  if (!hit) return false;
  if (!hit->Selected()) {
    if (!ctrl)
      for (const ItemPtr& i : items_)
        if (!PtInRect(DeflatedCell(*i, m_, large), p)) set(*i, false, large);
    set(*hit, true, large);
    return true;
  }
  if (ctrl) {
    set(*hit, false, large);
    return false;
  }
  return true;
}

// Can be called repeatedly while the band moves: without Ctrl the selection follows the band, with
// Ctrl items are only added and stay when the band leaves them.
void Selection::Band(const RECT& band, bool large, bool ctrl) {
  for (const ItemPtr& i : items_) {
    const bool in = meets(DeflatedCell(*i, m_, large), band);
    if (!in && !ctrl) set(*i, false, large);
    if (in) set(*i, true, large);
  }
}

void Selection::BandDone(const RECT& band, bool large, bool ctrl) {
  // A band without width or height is a click at its left top corner: {50, 50, 50, 80} acts at
  // 50,50. Ctrl toggles the item there; a plain click leaves only that item selected, or none.
  if (band.Width() == 0 || band.Height() == 0) {
    const POINT at{band.left, band.top};
    BrowseItem* hit = ItemAt(at, large);
    if (ctrl) {
      if (hit) set(*hit, !hit->Selected(), large);
      return;
    }
    for (const ItemPtr& i : items_)
      if (!PtInRect(DeflatedCell(*i, m_, large), at)) set(*i, false, large);
    if (hit) set(*hit, true, large);
    return;
  }
  Band(band, large, ctrl);
}

void Selection::RightClick(POINT p, bool large, bool ctrl) {
  // Returning here keeps a multiple selection intact when one of its items is right-clicked.
  if (HitTest(p, large) == 1) return;
  if (!ctrl)
    for (const ItemPtr& i : items_)
      if (!PtInRect(DeflatedCell(*i, m_, large), p)) set(*i, false, large);
  if (BrowseItem* hit = ItemAt(p, large)) set(*hit, true, large);
}

void Selection::SelectAll() {
  for (const ItemPtr& i : items_) Select(*i);
}

bool Selection::SelectNone() {
  bool any = false;
  for (const ItemPtr& i : items_) {
    any = any || i->Selected();
    // Bypasses set, so changed_ does not grow; the return value alone tells the caller that
    // something was deselected.
    i->SetSelected(false);
  }
  return any;
}

RECT Selection::TakeChanged() {
  const RECT r = changed_;
  changed_ = RECT{};
  return r;
}

size_t SelectedCount(const std::vector<ItemPtr>& items) {
  return static_cast<size_t>(std::count_if(items.begin(), items.end(), [](const ItemPtr& i) { return i->Selected(); }));
}

std::vector<ItemPtr> SelectedItems(const std::vector<ItemPtr>& items) {
  std::vector<ItemPtr> out;
  for (const ItemPtr& i : items)
    if (i->Selected()) out.push_back(i);
  return out;
}

// ---- status texts ----

WString StatusName(const std::vector<ItemPtr>& items) {
  const std::vector<ItemPtr> sel = SelectedItems(items);
  if (sel.size() != 1) return {};
  const BrowseItem& i = *sel.front();
  WString out = DisplayText(i.Name());
  if (i.linkTarget) {
    out += u" --> ";
    // "/a/x.tif" linked to "/a/y.tif" reads "x.tif --> y.tif"; a target in "/b/" is shown with its
    // full path.
    const std::string_view target = *i.linkTarget;
    // The link's own folder against its target's: file names on this system differ by case.
    out += DisplayText(std::string(folderOf(i.path) == folderOf(target) ? nameOf(target) : target));
  }
  if (out.size() > 263) out.resize(263);
  return out;
}

WString StatusCount(const std::vector<ItemPtr>& items) {
  size_t selected = 0, position = 0;
  for (size_t k = 0; k < items.size(); ++k)
    if (items[k]->Selected()) {
      ++selected;
      // Holds the last selected place, which counts only when it is the sole one: the third of 20
      // gives "3/20", while four selected give "4, 20".
      position = k + 1;
    }
  if (selected == 1) return Format(u"%d/%d", static_cast<int>(position), static_cast<int>(items.size()));
  return Format(u"%d, %d", static_cast<int>(selected), static_cast<int>(items.size()));
}

WString StatusSize(const std::vector<ItemPtr>& items, WStringView waiting, WStringView times) {
  const BrowseItem* first = nullptr;
  for (const ItemPtr& i : items) {
    if (!i->Selected()) continue;
    // One selected item that is not done is enough for the waiting text, unless two sizes already
    // differed earlier in the list.
    if (!i->Done()) return WString(waiting);
    if (!first) first = i.get();
    else if (i->thumbs.imageWidth != first->thumbs.imageWidth || i->thumbs.imageHeight != first->thumbs.imageHeight) return {};
  }
  if (!first) return {};
  return Format(u"%d %s %d", first->thumbs.imageWidth, WString(times), first->thumbs.imageHeight);
}

// ---- texts of paths ----

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // n counts the continuation bytes and cp gathers the bits: C3 A9 has n 1, and 3 shifted left
    // by 6 plus 0x29 gives 0xE9.
    if ((c >> 5) == 6) {
      n = 1;
      cp = c & 0x1Fu;
    } else if ((c >> 4) == 14) {
      n = 2;
      cp = c & 0x0Fu;
    } else if ((c >> 3) == 30) {
      n = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    // Keeps s[i + k] from running past the end when the last sequence is cut short.
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Over-long forms, surrogates and values beyond Unicode are no UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

WString DisplayText(const std::string& bytes) { return Utf8ToW(bytes); }

std::string PathBytes(WStringView text) { return WToUtf8(text); }

}  // namespace browse
