// The live stitching view's state that needs no window: the library's last status, when the view follows
// the live frame and where it scrolls to, and which part of the canvas it reads for the display.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace compose {

// The last status of the library (canvas coordinates count from the canvas bottom).
struct StitchStatus {
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  int32_t spare = 0;
  int32_t frameX = 0;
  int32_t frameY = 0;
  int32_t state = 0;
  float similarity = -1;  // percent, -1 for none
  uint8_t contentChanged = 0;
  uint8_t canvasResized = 0;
};

// A display zoom as numerator over denominator.
struct StitchZoom {
  int num = 1;
  int den = 1;
  int operator()(int v) const { return MulDiv(v, num, den); }
};

// The outline colour of a match state; kNone ends the drawing before the outline.
enum class StitchMark { kNone, kGreen, kRed, kYellow };
StitchMark StitchMarkOf(int state);
// The warning of an error that stops the view: "ids_memory" for the memory codes.
const char* StitchErrorText(int code);
// Whether a library event stops the view (errors); other events are only shown.
bool StitchEventStops(int code);

// The live frame's rectangle on the zoomed canvas (top-down).
RECT StitchFrameRect(const StitchStatus& s, int frameWidth, int frameHeight, int canvasHeight, StitchZoom z);
// The part of the canvas the client area shows, in canvas pixels (top-down).
RECT StitchVisibleRect(SIZE canvas, SIZE client, POINT scroll, StitchZoom z);
// The visible part widened by half a frame on each side, within the canvas.
RECT StitchReadRect(const RECT& visible, int frameWidth, int frameHeight, SIZE canvas);
// The read part on the zoomed canvas.
RECT StitchZoomedRect(const RECT& r, StitchZoom z);

// The view's follow state over the statuses that arrive.
class StitchFollow {
 public:
  StitchFollow(int frameWidth, int frameHeight);

  int frameWidth() const { return w_; }
  int frameHeight() const { return h_; }
  const StitchStatus& status() const { return status_; }
  SIZE canvas() const { return canvas_; }
  POINT last() const { return last_; }

  // Copies a status in; answers whether the view must follow the live frame (scrollMode 1 keeps it centred,
  // 0 scrolls only when it leaves the window).
  bool Apply(const StitchStatus& s, int scrollMode);
  // Where the view scrolls to keep the live frame in sight, from the scroll position `at`.
  POINT FollowTarget(SIZE client, POINT at, StitchZoom z, int scrollMode) const;
  // Notes that the view scrolled to follow the frame where it is now.
  void Followed() { last_ = {status_.frameX, status_.frameY}; }
  // After a stop: no frame to outline.
  void Clear() {
    status_.state = 0;
    status_.similarity = -1;
  }

 private:
  int w_;
  int h_;
  SIZE canvas_;
  StitchStatus status_;
  POINT last_;
};

}  // namespace compose
