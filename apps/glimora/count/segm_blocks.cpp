/*
 * Fills the parameter blocks for colour-cube picks and histogram ranges, and keeps the low and
 * high marks those ranges come from. Blocks start zeroed or from MakeSegmParams and then get their
 * own fields. Apply and Drag leave an ordered pair ordered, which HistogramPreviewBlock relies on
 * when it subtracts low from high.
 */
#include "count/segm_blocks.h"

#include <algorithm>
#include <utility>

namespace count {

IpexSegmParams CubePickBlock(uint32_t packed, const std::array<int, 3>& t, bool add, COLORREF preview) {
  IpexSegmParams p{};
  for (int c = 0; c < 3; ++c) {
    p.value[c] = static_cast<int32_t>((packed >> (8 * c)) & 0xFF);
    p.span[c] = t[static_cast<size_t>(c)];
  }
  p.cubeOperation = add ? 1 : -1;
  PutColor(p.preview, preview);
  return p;
}

IpexSegmParams CubeOperationBlock(int operation, COLORREF preview) {
  IpexSegmParams p{};
  p.cubeOperation = operation;
  if (operation == 2) PutColor(p.preview, preview);
  return p;
}

WString PixelColorText(uint32_t v, bool hsv) {
  const WString name = hsv ? u"HSV" : u"RGB";
  if (v & 0xFF000000u) return name + u": ";
  if (hsv) return Format(u"HSV: %u, %u, %u", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return Format(u"RGB: %u, %u, %u", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// With marks 50 and 100, typing 120 as the low drops the 50 and leaves 100 and 120.
void HistogramMarks::Apply(int channel, bool lowMark, unsigned value) {
  if (channel < 0 || channel > 3) return;
  const auto c = static_cast<size_t>(channel);
  const auto v = static_cast<uint16_t>(std::min(value, 255u));
  if (lowMark) {
    if (v > high[c]) {
      low[c] = high[c];
      high[c] = v;
    } else {
      low[c] = v;
    }
  } else if (low[c] > v) {
    high[c] = low[c];
    low[c] = v;
  } else {
    high[c] = v;
  }
}

bool HistogramMarks::Drag(int channel, bool lowMark, unsigned value) {
  if (channel < 0 || channel > 3) return lowMark;
  const auto c = static_cast<size_t>(channel);
  const auto v = static_cast<uint16_t>(std::min(value, 255u));
  (lowMark ? low[c] : high[c]) = v;
  if (low[c] > high[c]) {
    std::swap(low[c], high[c]);
    lowMark = !lowMark;
  }
  // Runs after the swap: 100/100 becomes 99/101, while at the limits only one side moves, 0/0 to
  // 0/1 and 255/255 to 254/255.
  if (low[c] == high[c]) {
    if (low[c] > 0) --low[c];
    if (high[c] < 255) ++high[c];
  }
  return lowMark;
}

IpexSegmParams HistogramPreviewBlock(const HistogramMarks& m, COLORREF preview) {
  IpexSegmParams p{};
  for (int i = 0; i < 3; ++i) {
    // Reversed against HistogramCountBlock: value[0] takes channel 2 here.
    const size_t c = static_cast<size_t>(2 - i);
    p.value[i] = m.low[c];
    p.span[i] = static_cast<int32_t>(m.high[c]) - m.low[c];
  }
  PutColor(p.preview, preview);
  return p;
}

// The marks come in as a copy, so ordering the pairs leaves the caller's own as they were.
IpexSegmParams HistogramCountBlock(HistogramMarks m, const OutlineSettings& o, const CountSettings& s, COLORREF preview) {
  IpexSegmParams p = MakeSegmParams(o, s, preview);
  for (size_t c = 0; c < 3; ++c) {
    if (m.low[c] > m.high[c]) std::swap(m.low[c], m.high[c]);
    p.value[c] = m.low[c];
    p.span[c] = static_cast<int32_t>(m.high[c]) - m.low[c];
  }
  return p;
}

}  // namespace count
