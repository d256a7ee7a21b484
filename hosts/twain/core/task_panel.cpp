/*
 * Stacks the shown sections from top to bottom, each a fixed-height header followed by its page
 * when expanded, and answers layout and click questions from that stack. The layout and click
 * methods each walk the items with a running y that starts at minus the scroll position, so they
 * agree only while they add the same heights. UpdateScroll turns the content height into a scroll
 * range, which Scroll then uses to limit the position. Call it again after a section is shown,
 * hidden, expanded or collapsed, or after the client height changes.
 */
#include "core/task_panel.h"

#include <algorithm>
#include <climits>

namespace brivo::twain {

int TaskPanelModel::Find(const std::string& key) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].key == key) return static_cast<int>(i);
  return -1;
}

bool TaskPanelModel::SetShown(const std::string& key, bool shown) {
  const int i = Find(key);
  if (i < 0 || items_[static_cast<size_t>(i)].shown == shown) return false;
  items_[static_cast<size_t>(i)].shown = shown;
  return true;
}

void TaskPanelModel::TakeSnapshot() {
  snapshot_.clear();
  for (const PanelItem& it : items_) snapshot_.push_back(it.shown);
}

bool TaskPanelModel::ShownChangedSinceSnapshot() const {
  // The snapshot holds flags by position, without keys, so a different item count is reported as a
  // change before any flag is compared.
  if (snapshot_.size() != items_.size()) return true;
  for (size_t i = 0; i < items_.size(); ++i)
    if (snapshot_[i] != items_[i].shown) return true;
  return false;
}

int32_t TaskPanelModel::ContentHeight() const {
  int32_t h = 0;
  for (const PanelItem& it : items_)
    if (it.shown) h += headerHeight_ + (it.expanded ? it.height : 0);
  return h;
}

std::vector<int32_t> TaskPanelModel::PageTops() const {
  std::vector<int32_t> tops(items_.size(), kHidden);
  int32_t y = -pos_;
  for (size_t i = 0; i < items_.size(); ++i) {
    const PanelItem& it = items_[i];
    if (!it.shown) continue;
    y += headerHeight_;
    if (it.expanded) {
      tops[i] = y;
      y += it.height;
    }
  }
  return tops;
}

std::vector<HeaderGeometry> TaskPanelModel::Headers(int32_t clientWidth) const {
  std::vector<HeaderGeometry> out(items_.size());
  int32_t y = -pos_;
  const int32_t f = fontHeight_;
  for (size_t i = 0; i < items_.size(); ++i) {
    HeaderGeometry& g = out[i];
    g.top = kHidden;
    const PanelItem& it = items_[i];
    if (!it.shown) continue;
    g.top = y;
    g.bottom = y + headerHeight_;
    g.innerTop = g.top + kInset;
    g.innerBottom = g.bottom - kInset;
    // With font height 18 and client width 180: x1 = 176, x0 = 167, apex = 171 and s = 6.
    const int32_t x1 = clientWidth - f / 4, x0 = x1 - f / 2, apex = (x0 + x1) / 2, s = f / 3;
    // For a header at 120 with that font, the inner band is 122 to 138. Expanded gives base 132
    // and tip 126; collapsed gives base 128 and tip 134.
    const int32_t base = it.expanded ? g.innerBottom - s : g.innerTop + s;
    const int32_t tip = it.expanded ? base - s : g.innerTop + 2 * s;
    g.triangle[0][0] = x0;
    g.triangle[0][1] = base;
    g.triangle[1][0] = x1;
    g.triangle[1][1] = base;
    g.triangle[2][0] = apex;
    g.triangle[2][1] = tip;
    y += headerHeight_ + (it.expanded ? it.height : 0);
  }
  return out;
}

bool TaskPanelModel::UpdateScroll(int32_t clientHeight) {
  const int32_t content = ContentHeight();
  const bool had = barShown_;
  if (clientHeight < content) {
    barShown_ = true;
    // The maximum is the last content row, inclusive: 360 rows give 359.
    max_ = content - 1;
    page_ = clientHeight;
    pos_ = std::min(pos_, content - 1);
  } else {
    barShown_ = false;
    pos_ = 0;
    max_ = 0;
    page_ = 0;
  }
  return had != barShown_;
}

bool TaskPanelModel::Scroll(int32_t code, int32_t track, int32_t notches) {
  const int32_t line = headerHeight_;
  // Held in 64 bits so that the wheel product cannot overflow before it is clamped.
  int64_t p = pos_;
  if (notches != 0) {
    p = pos_ - int64_t{line} * notches;
  } else {
    switch (code) {
      case 0: p = pos_ - line; break;            // line up
      case 1: p = pos_ + line; break;            // line down
      case 2: p = pos_ - page_; break;           // page up
      case 3: p = pos_ + page_; break;           // page down
      case 5: p = track & 0xFFFF; break;         // thumb track
      case 6: p = -1; break;                     // top
      case 7: p = INT32_MAX; break;              // bottom
      default: break;
    }
  }
  if (p < 0) p = 0;
  // The furthest position puts the last row at the bottom edge: 359 - 300 + 1 = 60.
  if (p > 0 && page_ > 1) p = std::min<int64_t>(p, int64_t{max_} - page_ + 1);
  if (p < 0) p = 0;
  if (p == pos_) return false;
  pos_ = static_cast<int32_t>(p);
  return true;
}

int TaskPanelModel::HeaderClick(int32_t y) {
  int32_t top = -pos_;
  for (size_t i = 0; i < items_.size(); ++i) {
    PanelItem& it = items_[i];
    if (!it.shown) continue;
    if (y >= top && y < top + headerHeight_) {
      // This changes the content height, so the scroll range is stale until UpdateScroll runs.
      it.expanded = !it.expanded;
      return static_cast<int>(i);
    }
    top += headerHeight_ + (it.expanded ? it.height : 0);
  }
  return -1;
}

}  // namespace brivo::twain
