/*
 * Works out, without a window, where the live frame lies on the stitching canvas and which part of
 * it the view shows. StitchFollow keeps the last status and the canvas size: Apply takes a status
 * and says whether to follow, FollowTarget gives the scroll position, and Followed must then note
 * the frame's place, or Apply goes on measuring from the old one. Frame positions count from the
 * canvas bottom and the rectangles from its top, so y is turned over here.
 */
#include "compose/live_stitch_view_model.h"

#include <algorithm>
#include <cstdlib>

namespace compose {

StitchMark StitchMarkOf(int state) {
  switch (state) {
    case 1: return StitchMark::kGreen;
    case 3: return StitchMark::kRed;
    case 2:
    case 4: return StitchMark::kYellow;
    default: return StitchMark::kNone;
  }
}

const char* StitchErrorText(int code) { return code == 2 || code == 4 ? "ids_memory" : "ids_errgeneric"; }

bool StitchEventStops(int code) { return code == 1 || code == 2 || code == 4; }

RECT StitchFrameRect(const StitchStatus& s, int frameWidth, int frameHeight, int canvasHeight, StitchZoom z) {
  RECT r;
  r.left = z(s.frameX);
  r.right = r.left + z(frameWidth);
  // Turns the bottom-up frameY into a top row: canvas height 960, frameY 480 and frame height 240
  // give 239 before the zoom.
  r.top = z(canvasHeight - s.frameY - frameHeight - 1);
  r.bottom = r.top + z(frameHeight);
  return r;
}

namespace {

// One axis of the visible rectangle: [first, second) in canvas pixels.
void VisibleSpan(LONG canvas, LONG client, LONG scroll, StitchZoom z, LONG& lo, LONG& hi) {
  const LONG clientCanvas = MulDiv(client, z.den, z.num);
  if (z(canvas) > client) {
    lo = MulDiv(scroll, z.den, z.num);
    hi = lo + clientCanvas;
    // Past the end the span slides back at full length: canvas 1280, client 640 and scroll 900 at
    // zoom 1 give 640 to 1280.
    if (hi > canvas) {
      hi = canvas;
      lo = std::max<LONG>(0, canvas - clientCanvas);
    }
  } else {
    lo = 0;
    hi = canvas;
  }
}

// One axis of the follow target.
LONG FollowAxis(LONG client, LONG zoomedCanvas, LONG zoomedFrame, LONG at, LONG f, int scrollMode) {
  if (client >= zoomedCanvas) return 0;
  if (zoomedFrame > client) return at;
  const LONG centred = f - (client - zoomedFrame) / 2;
  if (scrollMode == 1) return centred;
  // Moves only when the frame sticks out: from 400 a client of 800 ends at 1200, so a frame 320
  // wide at 1000 is centred, at 760.
  return f < at || f + zoomedFrame > at + client ? centred : at;
}

}  // namespace

RECT StitchVisibleRect(SIZE canvas, SIZE client, POINT scroll, StitchZoom z) {
  RECT r;
  VisibleSpan(canvas.cx, client.cx, scroll.x, z, r.left, r.right);
  VisibleSpan(canvas.cy, client.cy, scroll.y, z, r.top, r.bottom);
  return r;
}

RECT StitchReadRect(const RECT& v, int frameWidth, int frameHeight, SIZE canvas) {
  const LONG mx = frameWidth / 2;
  const LONG my = frameHeight / 2;
  return {std::max<LONG>(0, v.left - mx), std::max<LONG>(0, v.top - my), std::min<LONG>(canvas.cx, v.right + mx),
          std::min<LONG>(canvas.cy, v.bottom + my)};
}

RECT StitchZoomedRect(const RECT& r, StitchZoom z) { return {z(r.left), z(r.top), z(r.right), z(r.bottom)}; }

StitchFollow::StitchFollow(int frameWidth, int frameHeight)
    : w_(frameWidth), h_(frameHeight), canvas_{4 * frameWidth, 4 * frameHeight}, last_{2 * frameWidth, 2 * frameHeight} {
  status_.frameX = 2 * frameWidth;
  status_.frameY = 2 * frameHeight;
}

bool StitchFollow::Apply(const StitchStatus& s, int scrollMode) {
  status_ = s;
  if (s.canvasResized) canvas_ = {s.canvasWidth, s.canvasHeight};
  // last_ moves only in Followed, so small steps add up: two of 10 pixels make 20 and pass the 16.
  const LONG t = scrollMode == 1 ? 16 : 0;
  return s.canvasResized || std::abs(last_.x - s.frameX) > t || std::abs(last_.y - s.frameY) > t;
}

POINT StitchFollow::FollowTarget(SIZE client, POINT at, StitchZoom z, int scrollMode) const {
  const LONG fy = canvas_.cy - status_.frameY - h_ - 1;
  return {FollowAxis(client.cx, z(canvas_.cx), z(w_), at.x, z(status_.frameX), scrollMode),
          FollowAxis(client.cy, z(canvas_.cy), z(h_), at.y, z(fy), scrollMode)};
}

}  // namespace compose
