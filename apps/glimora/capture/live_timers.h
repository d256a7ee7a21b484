// The live frame's rules behind its timers and transport controls: keeping the system awake, Start/Pause,
// and the position slider of a video file.
#pragma once

#include <cstdint>
#include <optional>

// The scroll codes of a slider.
enum SliderCode : int {
  kSliderLineLeft = 0,
  kSliderLineRight = 1,
  kSliderPageLeft = 2,
  kSliderPageRight = 3,
  kSliderThumbPosition = 4,
  kSliderThumbTrack = 5,
  kSliderLeft = 6,
  kSliderRight = 7,
  kSliderEndScroll = 8,
};

// Every 10 s while the source previews or records: the system and the display stay awake (away mode where
// the system has it) and, with screenSaver, a mouse move of nothing keeps the screen saver off; else the
// request is released.
void KeepAwakeTick(bool running, bool screenSaver);

// The state Start/Pause asks of a source in `state` (1 running, 2 paused, 3 stopped): 1 -> 2; 2 -> 1; a
// video file also 3 -> 1. Nullopt: nothing changes.
std::optional<int> StartPauseTarget(int state, bool fileSource);

// The slider's new position (0 to 100) for a scroll code; nullopt when nothing moves: the thumb being
// dragged (dragging set), an unknown code, or the same position (except a thumb released where it was).
std::optional<int> FileSliderPosition(int code, int current, int thumb, bool& dragging);
// The file position of a slider position of a source lasting `duration`.
uint64_t FileSeekPosition(uint64_t duration, int position);
// The slider position of a file position; 0 for a source without a length.
int FileSliderOf(uint64_t position, uint64_t duration);

// What a native camera's delivered frame does in a trigger run (external trigger, or a sequence of
// software triggers or mixed ones): it is counted; with the sequence mode 2 or a RAW capture format the
// frames queued behind it are counted with it and the frame-rate text is refreshed; with the sequence mode 1
// one image is taken of it and the queued ones are counted. The frame of a software Single or Loop is not
// counted, but with the sequence mode 1 one image is taken of it. Otherwise nothing.
struct TriggerFrameStep {
  bool count = false, image = false, drain = false, rateText = false;
  bool operator==(const TriggerFrameStep&) const = default;
};
TriggerFrameStep TriggerFrameAction(int triggerMode, int triggerState, bool mix, int seqMode, int captureFormat);
