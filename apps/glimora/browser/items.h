// The file browser's list of items: one record per listed image file with its thumbnails, its cell and its
// selection; the sort, the grid layout, the selection by click and band, and the status texts. No widget.
//
// The list is shared with the thumbnail thread: `ItemList::lock` guards its membership and order and the
// fields of the items that are not done yet. The user-interface thread alone changes membership and order,
// under the lock, bumping the generation each time; it reads the list without the lock. The thread fills in
// only items whose done bit is clear and sets that bit last (release), so a reader that sees it set (acquire)
// sees the thumbnails. The selected bit and the done bit share one atomic word, so neither overwrites the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

namespace browse {

// A file's last write time, to the nanosecond.
struct FileTime {
  int64_t sec = 0;
  int64_t nsec = 0;
  bool IsZero() const { return sec == 0 && nsec == 0; }
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// The two thumbnails of a file and what its image is.
struct Thumbnails {
  std::vector<uint8_t> largeRows, smallRows;  // 24-bit rows, bottom row first, each padded to 4 bytes
  int largeWidth = 0, largeHeight = 0, smallWidth = 0, smallHeight = 0;
  int imageWidth = 0, imageHeight = 0, imageBitCount = 0;
  uint16_t imageFlags = 0;  // kGrey8
  // The file was read and gives no thumbnail (damaged, of no known format, too large): the cache keeps that,
  // so that it is not read again until it changes.
  bool unreadable = false;
  bool HasAny() const { return !largeRows.empty() || !smallRows.empty(); }
};

constexpr uint16_t kImageGrey8 = 2;

struct BrowseItem {
  static constexpr uint32_t kSelected = 1, kDone = 2;

  // Paths are the file system's own bytes (UTF-8 as a rule): a name that is no valid UTF-8 still lists and opens.
  std::string path;                       // the folder followed by the file's name
  std::optional<std::string> linkTarget;  // a symbolic link's resolved target
  Thumbnails thumbs;                      // valid once done
  RECT largeCell{}, smallCell{};          // content coordinates, set by the layout (user-interface thread)
  std::atomic<uint32_t> state{0};
  FileTime lastWrite;                     // of the item's file when its thumbnails were looked for
  int32_t selectionOrder = 0;
  uint64_t serial = 0;                    // unique in the program's run: results of the workers find their item by it

  const std::string& File() const { return linkTarget ? *linkTarget : path; }
  bool Selected() const { return state.load(std::memory_order_relaxed) & kSelected; }
  bool Done() const { return state.load(std::memory_order_acquire) & kDone; }
  void SetSelected(bool on) {
    if (on) state.fetch_or(kSelected, std::memory_order_relaxed);
    else state.fetch_and(~kSelected, std::memory_order_relaxed);
  }
  // The file's name: the text after the last separator of the path (a link's own name).
  std::string Name() const;
};
using ItemPtr = std::shared_ptr<BrowseItem>;

// A new item of a path (and a link's target), with the next serial.
ItemPtr NewBrowseItem(std::string path, std::optional<std::string> target = std::nullopt);

// Forgets an item's thumbnails so that they are made again: clears the done bit, the bit count and the four
// sizes and frees the rows; the image size, flags and last write time stay. Call under the list lock.
void DropThumbnails(BrowseItem& item);

struct ItemList {
  std::mutex lock;  // the list lock (see the file comment)
  std::vector<ItemPtr> items;
  std::atomic<uint64_t> generation{0};
  // Every change of membership or order is made under the lock and announced here.
  void Changed() { generation.fetch_add(1, std::memory_order_release); }
};

// ---- sort ----
enum SortKey { kSortName = 0, kSortType = 1, kSortSize = 2, kSortWidth = 3, kSortHeight = 4 };
// Sorts the items by key (descending reverses every comparison, the path order too); true when the order
// changed. typeIndex gives an item's file-type index (-1 unknown).
bool SortBrowseItems(std::vector<ItemPtr>& items, int key, int descending,
                     const std::function<int(const BrowseItem&)>& typeIndex);
// The path order: byte by byte, unsigned (case-sensitive, upper case first).
bool PathBefore(const std::string& a, const std::string& b);

// ---- layout ----
// The sizes of both icon modes at the display's DPI.
struct Metrics {
  int largeBox = 96, smallBox = 32, largeMargin = 8, textBand = 24, smallMargin = 6, smallGap = 8, smallText = 144;
  int largeCellWidth = 112, largeCellHeight = 136, smallCellWidth = 164, smallCellHeight = 44;
  int CellWidth(bool large) const { return large ? largeCellWidth : smallCellWidth; }
  int CellHeight(bool large) const { return large ? largeCellHeight : smallCellHeight; }
  int Margin(bool large) const { return large ? largeMargin : smallMargin; }
};

// What the layout needs of the window.
struct Client {
  int width = 0, height = 0;
  bool vbarShown = false, hbarShown = false;
  int vbarWidth = 16, hbarHeight = 16;  // the system's scroll-bar sizes
};
struct Layout {
  int columns = 0, rows = 0;
  int totalWidth = 0, totalHeight = 0;  // the scroll size
};
// Lays the items out in list order in the grid of the current mode, setting each item's cell of that mode.
Layout LayoutItems(std::vector<ItemPtr>& items, const Metrics& m, bool large, const Client& c);
// The rescan interval for n items: 2000 ms below 1000, 3000 below 2000, 4000 from there on.
int RescanInterval(size_t n);
// The item's cell of the mode shrunk by that mode's margin on every side.
RECT DeflatedCell(const BrowseItem& item, const Metrics& m, bool large);
// The first visible index for a vertical scroll position.
int FirstVisibleIndex(int scrollY, const Metrics& m, bool large, int columns);

// ---- selection (user-interface thread) ----
class Selection {
 public:
  // counter: the selection counter, 0 at start and never reset.
  Selection(std::vector<ItemPtr>& items, const Metrics& m, uint32_t& selectionCounter)
      : counter(selectionCounter), items_(items), m_(m) {}
  // 1 on a selected item, -1 on an unselected one, 0 on none: the first item whose deflated cell holds the point.
  int HitTest(POINT p, bool large) const;
  // The first item (list order) whose deflated cell holds the point, or null.
  BrowseItem* ItemAt(POINT p, bool large) const;
  void Select(BrowseItem& item);
  // Left button down on an item (-1 or 1 of HitTest); true when a drag may start.
  bool ClickItem(POINT p, bool large, bool ctrl);
  // The rubber band (normalised, content coordinates) while the mouse moves, and at the button's release.
  void Band(const RECT& band, bool large, bool ctrl);
  void BandDone(const RECT& band, bool large, bool ctrl);
  // Right button up: an unselected item (or empty space) becomes the whole selection unless Ctrl is held.
  void RightClick(POINT p, bool large, bool ctrl);
  void SelectAll();
  // True when something was selected.
  bool SelectNone();
  // The union of the cells whose selected bit changed since the last call (empty when none).
  RECT TakeChanged();
  uint32_t& counter;

 private:
  void set(BrowseItem& item, bool on, bool large);
  std::vector<ItemPtr>& items_;
  const Metrics& m_;
  RECT changed_{};
};

size_t SelectedCount(const std::vector<ItemPtr>& items);
// The selected items in list order.
std::vector<ItemPtr> SelectedItems(const std::vector<ItemPtr>& items);

// ---- status texts ----
// Pane 141: the one selected item's name, for a link " --> " and its target (the whole path when it lies in
// another folder, else its name); empty unless exactly one item is selected. Cut to 263 characters.
WString StatusName(const std::vector<ItemPtr>& items);
// Pane 142: "%d/%d" (position from 1, of all) with one selected item, else "%d, %d" (selected, all).
WString StatusCount(const std::vector<ItemPtr>& items);
// Pane 144: "Waiting..." while a selected item's thumbnails are pending, empty when the selected images differ
// in size or nothing is selected, else "W × H" with the separator given.
WString StatusSize(const std::vector<ItemPtr>& items, WStringView waiting, WStringView times);

// The display text of a path's bytes (invalid UTF-8 shown with replacement characters).
WString DisplayText(const std::string& bytes);
// The bytes of a path given as text.
std::string PathBytes(WStringView text);
// Whether the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace browse
