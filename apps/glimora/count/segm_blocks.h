// The parameter blocks of the colour-cube and histogram counts and the marks of the histogram dialog.
#pragma once

#include <array>
#include <cstdint>

#include "count/count_settings.h"

namespace count {

// A pick on the image for the colour cube: the packed pixel (first channel in bits 0-7), the tolerances R,
// G, B, add (operation 1) or remove (-1), and the preview colour.
IpexSegmParams CubePickBlock(uint32_t packed, const std::array<int, 3>& tolerances, bool add, COLORREF preview);
// Only an operation with the preview colour (2: show, 0: end of the preview, 3 and 4 for the view's count).
IpexSegmParams CubeOperationBlock(int operation, COLORREF preview);
// "RGB: %u, %u, %u" of a packed value, "RGB: " for none (any of bits 24-31 set); HSV shows bits 16-23 first.
WString PixelColorText(uint32_t packed, bool hsv = false);

// The low and high marks of the channels 0-3 of the histogram dialog (channel 3 unused).
struct HistogramMarks {
  std::array<uint16_t, 4> low{0, 0, 0, 0}, high{255, 255, 255, 255};
  friend bool operator==(const HistogramMarks&, const HistogramMarks&) = default;
  // A typed mark of the shown channel, clamped to 0..255; a low above its high (or a high below its low)
  // exchanges the two.
  void Apply(int channel, bool lowMark, unsigned value);
  // A mark of the shown channel dragged to a value (clamped to 0..255): the pair ordered, an equal pair
  // spread by one within 0..255. Gives whether the dragged mark is now the low one.
  bool Drag(int channel, bool lowMark, unsigned value);
};
// The preview of the marks: lows of channels 2, 1, 0 at the first three values, their spans after, the
// preview colour.
IpexSegmParams HistogramPreviewBlock(const HistogramMarks& m, COLORREF preview);
// The count's block: each channel's pair ordered, lows of channels 0, 1, 2 and their spans, the settings.
IpexSegmParams HistogramCountBlock(HistogramMarks m, const OutlineSettings& o, const CountSettings& s, COLORREF preview);

}  // namespace count
