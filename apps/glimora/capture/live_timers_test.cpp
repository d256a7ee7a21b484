// The live frame's transport and keep-awake rules.
#include <gtest/gtest.h>

#include "capture/live_timers.h"
#include "platform/power.h"

TEST(LiveTimers, StartPauseResumesAStoppedFileButNotACamera) {
  const struct {
    int state;
    bool file;
    std::optional<int> next;
  } cases[] = {{1, false, 2}, {1, true, 2}, {2, false, 1}, {2, true, 1},
               {3, true, 1},  {3, false, {}}, {0, true, {}}, {0, false, {}}};
  for (const auto& c : cases) EXPECT_EQ(StartPauseTarget(c.state, c.file), c.next) << c.state << " file " << c.file;
}

TEST(LiveTimers, FileSliderStepsStayInRangeAndDraggingOnlyMarks) {
  const struct {
    int code, current, thumb;
    std::optional<int> next;
  } cases[] = {
      {kSliderLineLeft, 50, 0, 49},     {kSliderLineRight, 50, 0, 51},  {kSliderPageLeft, 50, 0, 40},
      {kSliderPageRight, 95, 0, 100},   {kSliderPageLeft, 5, 0, 0},     {kSliderLineLeft, 0, 0, {}},
      {kSliderRight, 100, 0, {}},       {kSliderLeft, 30, 0, 0},        {kSliderThumbPosition, 30, 30, 30},
      {kSliderThumbPosition, 30, 77, 77}, {kSliderEndScroll, 30, 0, {}}, {42, 30, 0, {}},
  };
  for (const auto& c : cases) {
    bool dragging = false;
    EXPECT_EQ(FileSliderPosition(c.code, c.current, c.thumb, dragging), c.next) << "code " << c.code << " at " << c.current;
    EXPECT_FALSE(dragging);
  }
  bool dragging = false;
  EXPECT_EQ(FileSliderPosition(kSliderThumbTrack, 30, 60, dragging), std::nullopt);
  EXPECT_TRUE(dragging);
  // 100-ns units of a 2-hour file, both ways.
  const uint64_t twoHours = 72'000'000'000ull;
  EXPECT_EQ(FileSeekPosition(twoHours, 25), twoHours / 4);
  EXPECT_EQ(FileSeekPosition(twoHours, 100), twoHours);
  EXPECT_EQ(FileSliderOf(twoHours / 4, twoHours), 25);
  EXPECT_EQ(FileSliderOf(twoHours * 2, twoHours), 100);
  EXPECT_EQ(FileSliderOf(5, 0), 0);
}

TEST(LiveTimers, KeepAwakeAsksWithoutAwayModeAndReleases) {
  const uint64_t before = MouseNudges();
  KeepAwakeTick(true, true);
  EXPECT_EQ(CurrentExecutionState(), ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(MouseNudges(), before + 1);
  KeepAwakeTick(true, false);  // the screen saver allowed: no mouse move
  EXPECT_EQ(MouseNudges(), before + 1);
  KeepAwakeTick(false, true);
  EXPECT_EQ(CurrentExecutionState(), ES_CONTINUOUS);
  EXPECT_EQ(MouseNudges(), before + 1);
}

TEST(LiveTimers, ATriggerRunsFrameIsCountedAndTakenByTheSequenceMode) {
  const TriggerFrameStep none{}, counted{true, false, false, false}, drained{true, false, true, true},
      imaged{true, true, true, false}, shown{false, true, false, false};
  const struct {
    int mode, state;
    bool mix;
    int seqMode, format;
    TriggerFrameStep step;
  } cases[] = {
      {0, 0, false, 1, 0, none},     // video
      {1, 1, false, 0, 0, none},     // a software Single is no run: not counted
      {1, 1, false, 1, 0, shown},    // but its image goes to a new window when the sheet says so
      {1, 2, false, 1, 0, shown},    // each of a Loop's too
      {1, 2, false, 2, 0, none},     // saved to disk by the frame callback
      {1, 1, false, 1, 1, none},     // RAW images are saved, never shown
      {1, 4, false, 0, 0, counted},  // a software sequence
      {0, 4, true, 0, 0, counted},   // mixed triggers in a sequence
      {0, 4, false, 0, 0, none},
      {2, 0, false, 0, 0, counted},  // external: every frame, running or not
      {2, 0, false, 1, 0, imaged},   // one image per frame
      {2, 0, false, 2, 0, drained},
      {2, 0, false, 1, 1, drained},  // RAW frames are only counted, whatever the mode
      {1, 4, false, 1, 2, imaged},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TriggerFrameAction(c.mode, c.state, c.mix, c.seqMode, c.format), c.step)
        << c.mode << " " << c.state << " " << c.mix << " " << c.seqMode << " " << c.format;
}
