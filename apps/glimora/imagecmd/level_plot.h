// The level histograms of the range and threshold dialogs: where a level lies in the plot, the plot's axes,
// and the dragging of the level markers and of the band between two levels.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wstr.h"

namespace imagecmd {

// Sizes in units of 96 dots per inch at the screen's resolution.
int Scaled(int v, int dpi);

// The plot inside a control w × h: left + s(72), top + s(6), right - s(16), bottom - s(20).
struct LevelPlot {
  int left = 0, top = 0, right = 0, bottom = 0;
  static LevelPlot Inside(int width, int height, int dpi);
  double scale() const { return (right - left) / 255.0; }
  int X(int level) const { return left + static_cast<int>(level * scale()); }
  // The level under x (not clamped).
  int LevelAt(int x) const { return scale() > 0 ? static_cast<int>((x - left) / scale()) : 0; }
  // The y of a count in a histogram of the largest count m (the bottom when m is 0).
  int Y(int32_t count, int32_t m) const {
    return m > 0 ? bottom - static_cast<int>(count * (static_cast<double>(bottom - top) / m)) : bottom;
  }
};

// The leading decimal number of a typed level; none for an empty text or one that does not start with a
// digit. Values outside 0..255 are returned as they are (the caller puts the edit back).
std::optional<int> LeadingNumber(WStringView text);

// The two levels of the range control and what a drag does to them.
class RangeLevels {
 public:
  enum Drag { kNone = 0, kLow = 1, kHigh = 2, kBand = 3 };
  int low = 0, high = 255;
  Drag drag = kNone;
  // Where a marker is drawn: the high one a level further right while the two coincide.
  int HighMarker() const { return low == high ? high + 1 : high; }
  // What lies at x: a marker (within s(4) of it) or the band between the levels.
  Drag HitTest(const LevelPlot& p, int x, int zone) const;
  // Starts a drag at x; false when x lies on neither a marker nor the band.
  bool Press(const LevelPlot& p, int x, int zone);
  // The cursor at x while dragging; true when a level changed.
  bool Move(const LevelPlot& p, int x);
  void Release() { drag = kNone; }
  // A typed level (0 low, 1 high); the two swap when they cross. False when nothing changed.
  bool Set(int which, int value);

 private:
  int pressX_ = 0, pressLow_ = 0, pressHigh_ = 0;
};

}  // namespace imagecmd
