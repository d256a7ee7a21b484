// Exposure times on sliders and in texts, and the short numbers of the camera dialogs.
#pragma once

#include <cstdint>

#include "platform/wstr.h"

class CDialog;

// The slider of an exposure range: positions run from ⌊∛(minimum × maximum²) ÷ 1000⌋ + 1 to maximum ÷ 1000,
// a cube-root scale with M = maximum ÷ 1000 positions for the whole range.
int ExposureSliderFirst(uint32_t minimum, uint32_t maximum);
int ExposureSliderLast(uint32_t maximum);
int ExposureToSliderPos(uint32_t time, uint32_t minimum, uint32_t maximum);
uint32_t SliderPosToExposure(int position, uint32_t minimum, uint32_t maximum);

// "1h2m3s4.5ms", "1m30s", "12.5ms": hours, minutes and seconds from a minute on, else milliseconds with the
// microseconds as a fraction; zero parts left out, trailing zeros of the fraction removed.
WString FormatExposureTime(uint32_t microseconds);
// "%uh%02um%02us%03u.%03ums", "%um%02us%03u.%03ums" or "%u.%03ums".
WString FormatExposureTimeLong(uint32_t microseconds);

// A control's trimmed text as a 16-bit number in the radix (empty: 0); trailing characters focus the
// control, show "ids_inputv" and give false.
bool ReadDialogShort(CDialog& dialog, int id, uint16_t& out, int radix = 10);
