// The arithmetic of the preview window: zoom fractions and their steps,
// scroll bars and positions, where the image lies in the window, and the
// white-balance and exposure rectangles drawn over it (mirroring, handles,
// dragging). The window code (win/) only measures and paints.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivo::twain {

// A zoom: numerator / denominator, 100 / 100 at start.
struct Zoom {
  int32_t num = 100, den = 100;
  bool operator==(const Zoom&) const = default;
};

// The steps of the wheel and the camera page's list, in percent.
inline constexpr std::array<int32_t, 10> kZoomSteps = {10, 25, 33, 50, 67, 80, 100, 150, 200, 400};

// a / b kept between 0.1 and 10 (the host's SetZoom).
Zoom LimitZoom(int32_t a, int32_t b);
// The smallest step above the zoom (in) or the largest below it (out); none
// when there is no such step.
std::optional<Zoom> WheelZoom(Zoom z, bool in);
// The fitting zoom in percent: the smaller of width and height ratios, at most 100.
int32_t FitPercent(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight);
// The full-screen zoom of an image in a client area.
Zoom FullScreenZoom(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight);
// x * num / den rounded to the nearest integer, as MulDiv does.
int32_t MulDiv(int32_t x, int32_t num, int32_t den);

// The camera page's zoom box: the step index the zoom equals, or -1; the
// text of another zoom ("33.3%").
int ZoomStepIndex(Zoom z);
std::u16string ZoomText(Zoom z);
// A typed zoom ("150", "150 %", "0.5"): round(number * 10) as the numerator
// over 1000; none for any other text.
std::optional<int32_t> ParseZoomEntry(std::u16string_view text);

// The preview's scroll bars for a scaled image in a client area (measured
// with the bars it shows now, so with both bars' room).
struct ScrollBars {
  bool horizontal = false, vertical = false;
  int32_t hMax = 0, vMax = 0;    // range 0..scaled size - 1
  int32_t hPage = 0, vPage = 0;  // the client extent the other bar leaves
};
ScrollBars NeedScrollBars(int32_t scaledWidth, int32_t scaledHeight, int32_t clientWidth, int32_t clientHeight,
                          int32_t barWidth, int32_t barHeight);

// Scroll requests (SB_* codes of the system).
enum ScrollCode : int32_t {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8,
};
// The new position of a bar: relative moves by amount, else by the request;
// clamped to 0 and, when the page is above 1, to max - page + 1.
int32_t ScrollPosition(int32_t current, int32_t code, int32_t track, int32_t page, int32_t max, int32_t amount,
                       bool relative);

// Where the image lies on one axis of the client area: centred when it is
// smaller, else at minus the scroll position (0 in full screen).
int32_t ImageOffset(int32_t client, int32_t scaled, int32_t scroll, bool fullScreen);

// A rectangle of the overlays in image pixels (floating point).
struct FRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FRect&) const = default;
};
struct PRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// Camera orientation to preview orientation and back (the same both ways).
FRect MirrorRect(const FRect& r, bool hFlip, bool vFlip, int32_t imageWidth, int32_t imageHeight);
// A rectangle in client pixels, with the offsets of both axes and the zoom.
PRect ToPreview(const FRect& r, int32_t offsetX, int32_t offsetY, Zoom z);

// Handles: 0 the interior, 1 top-left, 2 top-middle, 3 top-right,
// 4 right-middle, 5 bottom-right, 6 bottom-middle, 7 bottom-left,
// 8 left-middle; -1 none.
int HitTestRect(const PRect& r, int32_t x, int32_t y, int32_t halfSize);
// The points of handles 1 to 8 (index 0 unused).
std::array<std::array<int32_t, 2>, 9> HandlePoints(const PRect& r);
enum class CursorShape { kNone, kSizeAll, kSizeNwse, kSizeNs, kSizeNesw, kSizeWe };
CursorShape HandleCursor(int handle);
// Moves the rectangle or its edges by (dx, dy) image pixels within the image;
// answers the handle afterwards (edges that pass their opposite swap it).
int DragRect(FRect* r, int handle, double dx, double dy, int32_t imageWidth, int32_t imageHeight);

}  // namespace brivo::twain
