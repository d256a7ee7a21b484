/*
 * Holds the decisions behind the live frame's timers and transport controls. KeepAwakeTick acts on
 * the system itself; the other functions return a state, a position or frame steps for the caller
 * to carry out.
 */
#include "capture/live_timers.h"

#include <algorithm>

#include "platform/power.h"

void KeepAwakeTick(bool running, bool screenSaver) {
  if (!running) {
    // ES_CONTINUOUS alone takes back the lasting requests of earlier ticks.
    SetThreadExecutionState(ES_CONTINUOUS);
    return;
  }
  const EXECUTION_STATE awake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
  // The call returns 0 on failure, so a system that refuses away mode still gets the plain
  // request.
  if (!SetThreadExecutionState(awake | ES_AWAYMODE_REQUIRED)) SetThreadExecutionState(awake);
  if (screenSaver) NudgeMouse(0, 0);
}

std::optional<int> StartPauseTarget(int state, bool fileSource) {
  if (state == 1) return 2;
  if (state == 2 || (fileSource && state == 3)) return 1;
  return std::nullopt;
}

std::optional<int> FileSliderPosition(int code, int current, int thumb, bool& dragging) {
  int next = current;
  switch (code) {
    case kSliderLineLeft: next = current - 1; break;
    case kSliderLineRight: next = current + 1; break;
    case kSliderPageLeft: next = current - 10; break;
    case kSliderPageRight: next = current + 10; break;
    case kSliderThumbPosition: next = thumb; break;
    case kSliderLeft: next = 0; break;
    case kSliderRight: next = 100; break;
    // The flag is only set here; resetting it is up to the caller.
    case kSliderThumbTrack: dragging = true; return std::nullopt;
    default: return std::nullopt;
  }
  // A step past either end stops there.
  next = std::clamp(next, 0, 100);
  // A thumb dropped where it started still returns its position, so a drag ends with a result.
  if (code != kSliderThumbPosition && next == current) return std::nullopt;
  return next;
}

uint64_t FileSeekPosition(uint64_t duration, int position) {
  // In 100-ns units, any length below 5000 years multiplies without overflow.
  return (duration * static_cast<uint64_t>(std::clamp(position, 0, 100)) + 50) / 100;
}

int FileSliderOf(uint64_t position, uint64_t duration) {
  if (duration == 0) return 0;
  // Half the duration is added to round to nearest, and the min holds a position past the end at
  // 100.
  return static_cast<int>((std::min(position, duration) * 100 + duration / 2) / duration);
}

TriggerFrameStep TriggerFrameAction(int triggerMode, int triggerState, bool mix, int seqMode, int captureFormat) {
  TriggerFrameStep s;
  if (triggerMode != 2 && !(triggerState == 4 && (triggerMode == 1 || mix))) {
    // A software Single or Loop is no run to count, but "Show in a new window" applies to its images too.
    s.image = triggerMode == 1 && (triggerState == 1 || triggerState == 2) && seqMode == 1 && captureFormat != 1;
    return s;
  }
  s.count = true;
  // The format is tested first, so format 1 drains without an image even in sequence mode 1.
  if (seqMode == 2 || captureFormat == 1) {
    s.drain = s.rateText = true;
  } else if (seqMode == 1) {
    s.image = s.drain = true;
  }
  return s;
}
