// The histogram dialog's arithmetic: the level counts of an image, the graph's bars and the readouts of the
// level or range under the mouse.
#pragma once

#include <array>
#include <cstdint>

#include "platform/wstr.h"

namespace imagecmd {

// Per level: rows red, green, blue, luminance (this order); cumulative[r][i] = counts[r][0] + ... + counts[r][i].
struct LevelCounts {
  std::array<std::array<int32_t, 256>, 4> counts{};
  std::array<std::array<int32_t, 256>, 4> cumulative{};
  std::array<int32_t, 4> maxima{};
};

// The counts of an image of 1, 4, 8 or 24 bits (indexed images through their palette); every count 0 for
// other depths. Luminance is the integer part of 0.36 R + 0.53 G + 0.11 B.
LevelCounts CountLevels(const void* dib);

// The row of a channel list entry: 0 luminosity is row 3, 1..3 red, green, blue rows 0..2.
constexpr int ChannelRow(int channel) { return channel >= 1 && channel <= 3 ? channel - 1 : 3; }

// The level drawn in column i of a graph w columns wide, and the height of its bar in a graph h high.
int ColumnLevel(int column, double width);
int BarHeight(int32_t count, double height, int32_t maximum);
// The level of column i of the gradient strip under the graph.
int StripLevel(int column, float width);

// The readouts of the mouse over the graph; d is the graph's client width less 2.
class HistogramPointer {
 public:
  HistogramPointer(const LevelCounts& counts, int32_t total) : counts_(counts), total_(total) {}
  void SetChannel(int channel) { row_ = ChannelRow(channel); }
  void SetTotal(int32_t total) { total_ = total; }
  void Press(int x, int d);
  void Drag(int x, int d);  // with the button down
  void Hover(int x, int d);  // without a button
  void Release();

  // What the three value fields show (empty after a release).
  WString levelText, countText, percentText;
  int low = 0, high = 0, press = 0, hover = 0;
  int32_t shown = 0;
  double percent = 0;

 private:
  void showRange();
  const LevelCounts& counts_;
  int32_t total_;
  int row_ = 3;
};

}  // namespace imagecmd
