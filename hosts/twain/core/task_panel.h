// The task panel's model: the ordered sections (a header and a settings
// page each), which are shown and expanded, their vertical layout under the
// scroll position, the scroll bar and header clicks. The panel window
// (win/) paints the headers and moves the page windows where this says.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brivo::twain {

struct PanelItem {
  std::u16string title;
  std::string key;      // "IDD_" and the page name
  int32_t height = 0;   // the page window's height
  bool shown = true;    // the section applies to the camera
  bool expanded = false;
};

// A header's band and its triangle (three points: two base corners, apex).
struct HeaderGeometry {
  int32_t top = 0, bottom = 0;            // the outer band
  int32_t innerTop = 0, innerBottom = 0;  // the face band inside the inset
  int32_t triangle[3][2] = {};
};

class TaskPanelModel {
 public:
  static constexpr int32_t kInset = 2;

  // fontHeight: the text height of the header font.
  void SetFont(int32_t fontHeight) {
    fontHeight_ = fontHeight;
    headerHeight_ = fontHeight + kInset;
  }
  int32_t HeaderHeight() const { return headerHeight_; }
  int32_t FontHeight() const { return fontHeight_; }

  void Add(PanelItem item) { items_.push_back(std::move(item)); }
  std::vector<PanelItem>& Items() { return items_; }
  const std::vector<PanelItem>& Items() const { return items_; }
  int Find(const std::string& key) const;

  // Shown state of the first item with the key; false when nothing changed.
  bool SetShown(const std::string& key, bool shown);
  void TakeSnapshot();
  bool ShownChangedSinceSnapshot() const;

  int32_t ContentHeight() const;
  // The page tops in client coordinates (scroll applied), or kHidden for
  // pages that are not on screen (collapsed or not shown).
  static constexpr int32_t kHidden = INT32_MIN;
  std::vector<int32_t> PageTops() const;
  // The header band of each shown item (others: top = kHidden).
  std::vector<HeaderGeometry> Headers(int32_t clientWidth) const;

  // Scroll range for a client height; true when the bar appeared or went.
  bool UpdateScroll(int32_t clientHeight);
  bool BarShown() const { return barShown_; }
  int32_t ScrollPos() const { return pos_; }
  int32_t ScrollMax() const { return max_; }
  int32_t ScrollPage() const { return page_; }
  // A scroll request (SB_* code and the 16-bit track position) or wheel
  // notches (positive toward the top); true when the position changed.
  bool Scroll(int32_t code, int32_t track, int32_t notches);
  // The item whose header lies at client y (its expanded flag inverted), or -1.
  int HeaderClick(int32_t y);

 private:
  std::vector<PanelItem> items_;
  std::vector<bool> snapshot_;
  int32_t fontHeight_ = 0, headerHeight_ = 0;
  int32_t pos_ = 0, max_ = 0, page_ = 0;
  bool barShown_ = false;
};

}  // namespace brivo::twain
