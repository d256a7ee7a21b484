// The live frame's status texts: the playback position of a file, the marker and watermark position, the
// sensor temperature and the frame rate.
#pragma once

#include <cstdint>

#include "capture/record_status.h"

// "h:mm:ss/h:mm:ss" of a position and a duration in 100 ns units.
WString FormatSeekText(uint64_t position, uint64_t duration);
// The watermark or marker position word of the capture library: x in the low, y in the high 32 bits.
struct PackedPoint {
  int32_t x = 0, y = 0;
};
PackedPoint UnpackPosition(uint64_t word);
// "%.1f" and the unit of the temperature in tenths of a degree Celsius, in Celsius or Fahrenheit.
WString FormatTemperature(int16_t tenths, bool centigrade, const KeyText& key);
// The frame-rate pane: the library's frame and rate texts; in a running trigger sequence the delivered count
// against the total with the plan (mode 1) or sequence (mode 2) prefix.
struct FrameRateInput {
  WString frames, rate;      // capdeck_get_property
  bool sequenceRunning = false;
  int sequencerMode = 0;     // 1 plan, 2 sequence
  bool softwareTrigger = false;
  uint32_t delivered = 0, total = 0;
};
WString FormatFrameRate(const FrameRateInput& in, const KeyText& key);
// An unsigned decimal number of a dialog field: blanks around it are ignored, an empty text is 0; false when
// anything else follows the digits.
bool ParseDialogUnsigned(WStringView text, uint32_t& out);
