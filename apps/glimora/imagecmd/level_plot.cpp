/*
 * Turns mouse positions and typed text into the two levels of the range control. Press picks a
 * marker or the band and records the starting levels, Move then applies the cursor to what was
 * picked, and low stays at or below high by swapping the two when they cross.
 */
#include "imagecmd/level_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace imagecmd {

int Scaled(int v, int dpi) { return static_cast<int>(std::lround(v * dpi / 96.0)); }

LevelPlot LevelPlot::Inside(int width, int height, int dpi) {
  return {Scaled(72, dpi), Scaled(6, dpi), width - Scaled(16, dpi), height - Scaled(20, dpi)};
}

std::optional<int> LeadingNumber(WStringView text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i == text.size() || text[i] < u'0' || text[i] > u'9') return std::nullopt;
  long v = 0;
  // Stops once v reaches 100000, so a long number cannot overflow: "1234567" gives 123456.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000; ++i) v = v * 10 + (text[i] - u'0');
  return static_cast<int>(v);
}

RangeLevels::Drag RangeLevels::HitTest(const LevelPlot& p, int x, int zone) const {
  // The low marker is tested first and wins where the two zones overlap.
  if (std::abs(x - p.X(low)) <= zone) return kLow;
  if (std::abs(x - p.X(HighMarker())) <= zone) return kHigh;
  const int a = std::min(low, high), b = std::max(low, high);
  return x > p.X(a) && x < p.X(b) ? kBand : kNone;
}

bool RangeLevels::Press(const LevelPlot& p, int x, int zone) {
  drag = kNone;
  const Drag d = HitTest(p, x, zone);
  if (d == kNone) return false;
  if (d == kBand && high < low) std::swap(low, high);
  drag = d;
  pressX_ = x, pressLow_ = low, pressHigh_ = high;
  return true;
}

bool RangeLevels::Move(const LevelPlot& p, int x) {
  const int oldLow = low, oldHigh = high;
  const int v = std::clamp(p.LevelAt(x), 0, 255);
  switch (drag) {
    case kLow:
      low = v;
      if (low > high) std::swap(low, high), drag = kHigh;  // the dragged marker becomes the high one
      break;
    case kHigh:
      high = v;
      if (high < low) std::swap(low, high), drag = kLow;
      break;
    case kBand: {
      // Measured from the press, so rounding does not add up. Each end is clamped alone: 10..50
      // moved by -20 becomes 0..30, and moving back restores 10..50.
      const int d = p.scale() > 0 ? static_cast<int>((x - pressX_) / p.scale()) : 0;
      low = std::clamp(pressLow_ + d, 0, 255);
      high = std::clamp(pressHigh_ + d, 0, 255);
      break;
    }
    case kNone: return false;
  }
  return low != oldLow || high != oldHigh;
}

bool RangeLevels::Set(int which, int value) {
  value = std::clamp(value, 0, 255);
  int& level = which == 0 ? low : high;
  if (level == value) return false;
  level = value;
  if (low > high) std::swap(low, high);
  return true;
}

}  // namespace imagecmd
