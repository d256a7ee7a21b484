/*
 * Turns stored settings into usable values and tracks the inset's drag without a window.
 * ButtonDown starts with the present corner as drop corner, MouseMove changes only the drop
 * corner, and ButtonUp alone commits it; Key discards it.
 */
#include "compose/live_edf_view_model.h"

#include <algorithm>

namespace compose {

int EdfInsetPercent(int size) {
  if (size < 0 || size > 6) return 25;
  return 40 - 5 * size;
}

int EdfInsetCorner(int pos) {
  if (pos == 0) return kCornerBottomLeft;
  if (pos < 0 || pos > 4) return kCornerTopRight;
  return pos;
}

int EdfFusionMethod(int method) { return std::clamp(method, 0, 2); }

const char* EdfErrorText(int code) { return code == 2 ? "ids_memory" : "ids_errgeneric"; }

RECT EdfInsetRect(const RECT& client, int corner, int percent, int frameWidth, int frameHeight) {
  // The width is cut to whole pixels and the height follows the frame's aspect: 80 wide at 640 x
  // 480 gives 60.
  const LONG w = client.Width() * percent / 100;
  const LONG h = frameWidth > 0 ? MulDiv(frameHeight, w, frameWidth) : 0;
  switch (corner) {
    case kCornerBottomLeft: return {client.left, client.bottom - h, client.left + w, client.bottom};
    case kCornerBottomRight: return {client.right - w, client.bottom - h, client.right, client.bottom};
    case kCornerTopLeft: return {client.left, client.top, client.left + w, client.top + h};
    default: return {client.right - w, client.top, client.right, client.top + h};
  }
}

EdfInset::Result EdfInset::ButtonDown(POINT p, bool running) {
  if (!running || !PtInRect(Rect(), p)) return {};
  dropCorner_ = corner_;
  dragging_ = true;
  return {true, true};
}

EdfInset::Result EdfInset::MouseMove(POINT p) {
  if (!dragging_) return {PtInRect(Rect(), p), false};
  // Starting from the present corner means a point over no corner restores it. Where corner
  // rectangles overlap, the lowest corner number wins.
  int over = corner_;
  for (int c = kCornerBottomLeft; c <= kCornerTopRight; ++c) {
    if (PtInRect(RectAt(c), p)) {
      over = c;
      break;
    }
  }
  const bool changed = over != dropCorner_;
  dropCorner_ = over;
  return {true, changed};
}

EdfInset::Result EdfInset::ButtonUp() {
  if (!dragging_) return {};
  dragging_ = false;
  corner_ = dropCorner_;
  dropCorner_ = 0;
  return {true, true};
}

EdfInset::Result EdfInset::Key() {
  if (!dragging_) return {};
  dragging_ = false;
  dropCorner_ = 0;
  return {true, true};
}

}  // namespace compose
