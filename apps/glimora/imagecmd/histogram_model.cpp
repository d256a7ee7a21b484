/*
 * Counts the levels of a bitmap and turns mouse positions into texts about them. CountLevels also
 * prepares the maxima that scale the bars and the running sums, from which HistogramPointer reads
 * a range without adding it up again. Press must come before Drag, which compares with the pressed
 * level.
 */
#include "imagecmd/histogram_model.h"

#include <algorithm>
#include <cstdlib>

#include "image/dib.h"

namespace imagecmd {

LevelCounts CountLevels(const void* dib) {
  LevelCounts c;
  if (!dib) return c;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int bits = h->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return c;
  const int width = h->biWidth, height = std::abs(h->biHeight);
  const uint32_t stride = DibStride(dib);
  const uint8_t* base = DibBits(dib);
  const RGBQUAD* table = bits <= 8 ? DibColors(dib) : nullptr;
  const int entries = bits <= 8 ? DibColorCount(dib) : 0;
  auto add = [&](int r, int g, int b) {
    ++c.counts[0][r];
    ++c.counts[1][g];
    ++c.counts[2][b];
    ++c.counts[3][static_cast<int>(0.36 * r + 0.53 * g + 0.11 * b)];
  };
  for (int y = 0; y < height; ++y) {
    // Rows are taken in storage order; top-down or bottom-up makes no difference to a count.
    const uint8_t* row = base + static_cast<size_t>(stride) * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      if (bits == 24) {
        add(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        continue;
      }
      // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 reads byte 1 shifted right
      // by 5.
      int index = bits == 8 ? row[x] : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F : (row[x >> 3] >> (7 - (x & 7))) & 1;
      // An index past a short table counts as its last entry rather than reading beyond it.
      if (index >= entries) index = entries - 1;
      // Only an empty table gets here with -1; its pixels are not counted.
      if (index < 0) continue;
      const RGBQUAD q = table[index];
      add(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }
  for (int r = 0; r < 4; ++r) {
    int32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
      c.maxima[r] = std::max(c.maxima[r], c.counts[r][i]);
      sum += c.counts[r][i];
      c.cumulative[r][i] = sum;
    }
  }
  return c;
}

int ColumnLevel(int column, double width) { return std::clamp(static_cast<int>(column / width * 256), 0, 255); }

int BarHeight(int32_t count, double height, int32_t maximum) {
  return maximum > 0 ? static_cast<int>(count * height / maximum) : 0;
}

int StripLevel(int column, float width) {
  const auto step = static_cast<float>(256.0 / static_cast<double>(width));
  return static_cast<int>(static_cast<float>(column) * step) & 0xFF;
}

namespace {

// Scaled by 255, so that x = d itself reaches the last level; with d = 510, x = 101 gives 50.
int LevelAt(int x, int d) { return d > 0 ? std::clamp(static_cast<int>(static_cast<double>(x) / d * 255), 0, 255) : 0; }

double Share(int64_t count, int32_t total) { return total > 0 ? static_cast<double>(count) * 100.0 / total : 0; }

}  // namespace

void HistogramPointer::Press(int x, int d) {
  press = low = high = LevelAt(x, d);
  shown = counts_.counts[row_][press];
  percent = Share(shown, total_);
  showRange();
}

void HistogramPointer::Drag(int x, int d) {
  const int level = LevelAt(std::clamp(x, 0, std::max(d, 0)), d);
  // One bound moves, the other stays where it last was: press at 100, drag to 150, 120 and then
  // 50, and the range is 50...120.
  if (level < press) low = level;
  else high = level;
  const auto& row = counts_.counts[row_];
  const auto& sum = counts_.cumulative[row_];
  // The difference of the sums leaves out level low, so its count is added back. Counts 3, 1, 4
  // have sums 3, 4, 8; levels 1 to 2 give 8 + 1 - 4 = 5.
  shown = sum[high] + row[low] - sum[low];
  percent = Share(shown, total_);
  showRange();
}

void HistogramPointer::Hover(int x, int d) {
  hover = LevelAt(x, d);
  shown = counts_.counts[row_][hover];
  // The share of all pixels up to this level, not of the level alone: with counts 3, 1, 4 and a
  // total of 8, level 1 shows count 1 and 50.00 %.
  percent = Share(counts_.cumulative[row_][hover], total_);
  percentText = Format(u"%.2f %%", percent);
  countText = Format(u"%d", shown);
  levelText = Format(u"%u", static_cast<unsigned>(hover));
}

void HistogramPointer::Release() { levelText.clear(), countText.clear(), percentText.clear(); }

void HistogramPointer::showRange() {
  levelText = Format(u"%d...%d", low, high);
  percentText = Format(u"%.2f %%", std::abs(percent));
  countText = Format(u"%d", std::abs(shown));
}

}  // namespace imagecmd
