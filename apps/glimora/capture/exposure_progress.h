// The exposure progress pane (31263): a long exposure or a delay counted against its duration.
#pragma once

#include <cstdint>
#include <optional>

#include "capture/record_status.h"

struct ExposureProgress {
  int state = 0;          // 0 none, 1 single triggered exposure, 2 repeated exposure, 3 delay
  uint32_t duration = 0;  // tenths of a second
  int count = 0;          // exposures that make the image
  uint32_t start = 0;     // tick (ms) when the exposure began
  // Shown only for three seconds of exposure in all.
  bool Shown() const { return static_cast<uint64_t>(duration) * static_cast<uint64_t>(count > 0 ? count : 0) >= 30; }
};

struct ExposureProgressText {
  WString text;
  int percent = 0;
};
// The pane's text and percent at tick now; nullopt when nothing is shown.
std::optional<ExposureProgressText> FormatExposureProgress(const ExposureProgress& p, uint32_t now, const KeyText& key);
