// Triggering headless: the time fields, the camera's sequencer programme, Single, Loop and sequences with
// a recording camera and host and a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/trigger.h"
#include "i18n/i18n.h"

namespace {

struct FakeCamera : ITriggerCamera {
  std::vector<std::string> calls;
  int oneShot = 0;
  int PutOption(int option, int value) override {
    calls.push_back("option " + std::to_string(option) + "=" + std::to_string(value));
    return 0;
  }
  int Trigger(uint16_t n) override {
    calls.push_back("trigger " + std::to_string(n));
    return 0;
  }
  int PutGain(uint16_t g) override {
    calls.push_back("gain " + std::to_string(g));
    return 0;
  }
  int IoControl(unsigned line, unsigned code, int value) override {
    calls.push_back("io " + std::to_string(line) + " " + std::to_string(code) + " " + std::to_string(value));
    return 0;
  }
  void TriggerTimeout(int& p, int& b, int& m) override {
    p = 102;
    b = 4000;
    m = 8000;
  }
  int OneShot() override { return oneShot; }
  int PutModeTime(int trigger, uint32_t t) override {
    calls.push_back("time " + std::to_string(trigger) + " " + std::to_string(t));
    return 0;
  }
  int GetModeTime(int, uint32_t& t) override {
    t = 10000;
    return 0;
  }
  int Triggers(const char* what = "trigger 1") const {
    int n = 0;
    for (const auto& c : calls) n += c == what;
    return n;
  }
};

struct FakeHost : ITriggerHost {
  std::vector<std::string> log;
  std::vector<WString> boxes;
  std::vector<int> focus;
  int sequencerMode = 0;
  std::vector<TriggerStep> steps;
  uint32_t delayTimer = 0;
  bool recording = false;
  void PutTrigger(int mode, int state) override {
    log.push_back("capdeck " + std::to_string(mode) + " " + std::to_string(state));
  }
  void StartProgress(uint32_t tenths, int mode) override {
    log.push_back("progress " + std::to_string(tenths) + " " + std::to_string(mode));
  }
  void RepeatProgress() override { log.push_back("progress again"); }
  void FrameRateText() override {}
  void ClearTriggerLock() override {}
  void PostAutoExposureState() override {}
  void PostPreciseFrameRate() override {}
  void SetDelayTimer(uint32_t ms) override { delayTimer = ms; }
  void Inform(int field, const WString& text) override {
    focus.push_back(field);
    boxes.push_back(text);
  }
  void LiveCounters(uint32_t, uint32_t) override {}
  bool StartRecording() override { return recording = true; }
  void StopRecording() override { recording = false; }
  bool Recording() const override { return recording; }
  void SetRecordingLock(bool) override {}
  void StoreInt(const char16_t*, const char16_t* key, int value) override {
    log.push_back("store " + WToUtf8(key) + " " + std::to_string(value));
  }
  int SequencerMode() const override { return sequencerMode; }
  std::vector<TriggerStep> SequencerSteps() const override { return steps; }
  void ControlsChanged() override {}
  void SequenceStarted() override {}
};

constexpr uint64_t kSoftware = 0x80000, kExternal = 0x100000, kSingleFrame = 0x200000;

struct Trigger : ::testing::Test {
  FakeCamera cam;
  FakeHost host;
  uint32_t now = 1000;
  TriggerLogic logic{host, [this] { return now; }};
  TriggerShared shared;  // the live frame's
  void SetUp() override {
    logic.BindShared(&shared);
    Camera(kSoftware);
  }
  void Camera(uint64_t flags, uint32_t io = 0, int source = 0) {
    logic.SetCamera(&cam, flags, io, source);
    logic.timeMin = 100;
    logic.timeMax = 2000000;  // 2 s: no minutes
    logic.ShowTriggerTime(50000);
  }
  void Fields(const char16_t* m, const char16_t* s, const char16_t* ms, const char16_t* us) {
    logic.minutes = m;
    logic.seconds = s;
    logic.millis = ms;
    logic.micros = us;
  }
};

}  // namespace

TEST_F(Trigger, FieldsCombineIntoMicrosecondsAndRefuseBadOrOutOfRangeTimes) {
  // shown: the fields hold the nearer limit afterwards (the range message informs, it asks nothing).
  const struct {
    const char16_t *m, *s, *ms, *us;
    bool quiet;
    uint32_t want;
    size_t boxes;
    const char16_t* shownSeconds;
  } cases[] = {
      {u"", u"1", u"250.5", u"7", false, 1250507, 0, nullptr},
      {u"", u"", u"", u"150", false, 150, 0, nullptr},
      {u"", u"", u"", u"", false, 0, 0, nullptr},                  // empty: 0, nothing to do, no message
      {u"", u"1x", u"0", u"0", false, 0, 1, nullptr},              // trailing characters
      {u"", u"1", u"0", u"1.5", false, 0, 1, nullptr},             // the µs field is whole
      {u"", u"3", u"0", u"0", false, 0, 1, u"2"},                  // above 2 s: told, the maximum shown
      {u"", u"3", u"", u"0", false, 0, 0, nullptr},                // out of range with an empty field: quiet
      {u"", u"3", u"0", u"0", true, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    host.boxes.clear();
    Fields(c.m, c.s, c.ms, c.us);
    EXPECT_EQ(logic.ReadTriggerTime(c.quiet), c.want) << WToUtf8(c.s) << " " << WToUtf8(c.ms);
    EXPECT_EQ(host.boxes.size(), c.boxes) << WToUtf8(c.s) << " " << WToUtf8(c.ms);
    if (c.shownSeconds) {
      EXPECT_EQ(logic.seconds, c.shownSeconds);
      EXPECT_EQ(logic.millis, u"0");
    }
  }
  EXPECT_EQ(host.focus, (std::vector<int>{kFieldSeconds, kFieldMicros, kFieldMillis}));
  // The range message names both limits.
  host.boxes.clear();
  Fields(u"", u"0", u"0", u"50");
  EXPECT_EQ(logic.ReadTriggerTime(false), 0u);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], i18n_format(i18n_string("ids_exptimeoutofrange"), {u"0.1ms", u"2000ms"}));
  EXPECT_EQ(logic.micros, u"100");  // below: the minimum shown
  // With timeMax from a minute on the minutes field counts and shows.
  logic.timeMax = 120000000;
  logic.ShowTriggerTime(61002003);
  EXPECT_EQ(logic.minutes, u"1");
  EXPECT_EQ(logic.seconds, u"1");
  EXPECT_EQ(logic.millis, u"2");
  EXPECT_EQ(logic.micros, u"3");
  EXPECT_EQ(logic.ReadTriggerTime(true), 61002003u);
  logic.timeMax = 2000000;
  logic.UpdateTriggerControls();
  EXPECT_TRUE(logic.minutes.empty());
  EXPECT_FALSE(logic.controls.minutes);
}

TEST_F(Trigger, CameraSequencerGetsEveryStepWithInheritedValues) {
  shared.sequencerSupported = true;
  host.sequencerMode = 2;
  host.steps = {{1000, 100, 0}, {0, 200, 0}, {3000, 0, 0}};
  logic.OnTriggerMode();
  cam.calls.clear();
  logic.ApplyToCamera();
  EXPECT_EQ(cam.calls, (std::vector<std::string>{
                           "option 11=1", "option 51=1", "time 1 1000", "gain 100", "option 52=3",
                           "option " + std::to_string(0x1000001) + "=1000", "option " + std::to_string(0x2000001) + "=200",
                           "option " + std::to_string(0x1000002) + "=3000", "option " + std::to_string(0x2000002) + "=200"}));
  // External mode with software triggers accepted is option value 3 on a sequencer camera.
  Camera(kSoftware | kExternal);
  logic.triggerMixSetting = true;
  logic.OnSourceChange(1);
  EXPECT_EQ(shared.mode, 2);
  EXPECT_TRUE(shared.mix);
  cam.calls.clear();
  host.sequencerMode = 0;
  logic.ApplyToCamera();
  EXPECT_EQ(cam.calls, (std::vector<std::string>{"option 11=3", "option 51=0"}));
}

TEST_F(Trigger, LoopAsksForContinuousFramesOnceUnlessEachFrameNeedsItsOwnTrigger) {
  logic.OnTriggerMode();
  ASSERT_EQ(shared.mode, 1);
  logic.gainPosition = 150;
  cam.calls.clear();
  logic.OnLoop();
  EXPECT_EQ(cam.calls, (std::vector<std::string>{"gain 150", "time 1 50000", "trigger 65535"}));
  EXPECT_EQ(logic.controls.loopCaption, RunCaption::kStop);
  EXPECT_FALSE(logic.controls.single);
  for (int i = 0; i < 5; ++i) logic.OnTriggerResult(true);
  EXPECT_EQ(cam.Triggers(), 0);
  now += 60000;
  logic.OnWatchdog(true);  // not watched: the camera repeats by itself
  EXPECT_EQ(cam.Triggers(), 0);
  logic.OnLoop();
  EXPECT_EQ(cam.calls.back(), "trigger 0");
  EXPECT_EQ(shared.state, 0u);
  EXPECT_EQ(logic.controls.loopCaption, RunCaption::kTemplate);

  // One trigger per frame: each delivered frame triggers the next; the watchdog waits max(1.02 T + 4 s, T + 8 s).
  cam.oneShot = 1;
  logic.ShowTriggerTime(1000000);  // T = 1 s: 5.02 s against 9 s
  cam.calls.clear();
  logic.OnLoop();
  EXPECT_EQ(cam.Triggers(), 1);
  for (int i = 0; i < 3; ++i) logic.OnTriggerResult(true);
  EXPECT_EQ(cam.Triggers(), 4);
  now += 9000;
  logic.OnWatchdog(true);
  EXPECT_EQ(cam.Triggers(), 4);
  logic.OnWatchdog(false);  // another panel is shown
  now += 1;
  logic.OnWatchdog(true);
  EXPECT_EQ(cam.Triggers(), 5);
  logic.OnTriggerResult(false);  // a failed trigger is answered at once
  EXPECT_EQ(cam.Triggers(), 6);
}

TEST_F(Trigger, SingleEndsWithItsFrameAndRefusesAnInvalidTime) {
  logic.OnTriggerMode();
  Fields(u"", u"9", u"0", u"0");  // above the maximum: nothing starts
  logic.OnSingle();
  EXPECT_EQ(shared.state, 0u);
  EXPECT_EQ(cam.Triggers(), 0);
  logic.ShowTriggerTime(20000);
  logic.OnSingle();
  EXPECT_EQ(shared.state, 1u);
  EXPECT_EQ(shared.lastTick, now);
  EXPECT_EQ(host.log.back(), "progress 0 2");
  EXPECT_FALSE(logic.controls.loop);
  EXPECT_FALSE(logic.controls.times);
  logic.OnTriggerResult(false);
  EXPECT_EQ(cam.Triggers(), 2);
  logic.OnTriggerResult(true);
  EXPECT_EQ(shared.state, 0u);
  EXPECT_TRUE(logic.controls.loop);
  EXPECT_TRUE(logic.controls.times);
  // Back to video mode: nothing runs, the run buttons are off.
  logic.OnVideoMode();
  EXPECT_EQ(shared.mode, 0);
  EXPECT_FALSE(logic.controls.single || logic.controls.loop || logic.controls.sequence);
  EXPECT_TRUE(logic.controls.record);
  logic.OnSingle();
  EXPECT_EQ(cam.Triggers(), 2);
}

TEST_F(Trigger, SoftwarePlanTriggersStepsAfterTheirDelays) {
  host.sequencerMode = 1;
  host.steps = {{10000, 100, 0}, {0, 300, 2000}};
  logic.OnTriggerMode();
  EXPECT_EQ(logic.controls.sequenceCaption, RunCaption::kPlan);
  logic.count = u"4";
  cam.calls.clear();
  logic.StartSequence(true);
  EXPECT_EQ(shared.state, 4u);
  EXPECT_EQ(logic.sequenceTotal, 4);
  EXPECT_EQ(cam.calls, (std::vector<std::string>{"time 1 10000", "gain 100", "trigger 1"}));
  EXPECT_EQ(host.delayTimer, 0u);
  cam.calls.clear();
  logic.OnTriggerResult(true);  // step 1 waits 2 s, shown as a countdown
  EXPECT_EQ(host.delayTimer, 2000u);
  EXPECT_EQ(host.log.back(), "progress 20 3");
  EXPECT_TRUE(cam.calls.empty());
  logic.OnDelayTimer();
  EXPECT_EQ(cam.calls, (std::vector<std::string>{"gain 300", "trigger 1"}));  // exposure inherited, not sent
  logic.OnTriggerResult(true);
  logic.OnTriggerResult(true);  // step 0 again, then 1
  EXPECT_EQ(host.delayTimer, 2000u);
  logic.OnDelayTimer();
  logic.OnTriggerResult(true);
  EXPECT_EQ(logic.sequenceDone, 4);
  EXPECT_EQ(shared.state, 0u);
  EXPECT_EQ(cam.Triggers(), 3);  // since the first: one per frame that was still wanted
  EXPECT_EQ(logic.controls.sequenceCaption, RunCaption::kPlan);
}

TEST_F(Trigger, ExternalCountsAreBoundedByTheModel) {
  // IO lines: the software entry is index 5; counts 1..1023 go to the camera as the burst count.
  Camera(kSoftware | kExternal, 2, 2);
  EXPECT_EQ(logic.SourceEntries().size(), 6u);
  logic.OnTriggerMode();
  EXPECT_EQ(shared.mode, 2);
  EXPECT_EQ(cam.calls[0], "time 0 0");
  EXPECT_NE(std::find(cam.calls.begin(), cam.calls.end(), "io 0 14 2"), cam.calls.end());
  EXPECT_FALSE(logic.controls.single);  // no software triggers without TriggerMix
  EXPECT_TRUE(logic.controls.sequence);
  for (const char16_t* n : {u"1023", u"1024", u"x"}) {
    logic.count = n;
    cam.calls.clear();
    host.boxes.clear();
    EXPECT_EQ(logic.ApplySequenceCount(false), WString(n) == u"1023");
    logic.StartSequence(true);
    if (WString(n) == u"1023") {
      EXPECT_EQ(cam.calls, (std::vector<std::string>{"io 0 18 1023", "io 0 18 1023", "time 1 50000", "gain 0"}));
      EXPECT_EQ(logic.sequenceTotal, 1023);
      EXPECT_EQ(shared.state, 0u);  // external frames count, no software trigger
    } else {
      ASSERT_EQ(host.boxes.size(), 2u);
      EXPECT_EQ(host.boxes[0], host.boxes[1]);
      EXPECT_EQ(host.boxes[0], WString(WString(n) == u"x" ? i18n_string("ids_integerinvalid")
                                                           : i18n_format(i18n_string("ids_intminmax"), {u"1", u"1023"})));
    }
  }
  // The externally triggered frames of the sequence are counted.
  logic.count = u"3";
  logic.StartSequence(false);
  for (int i = 0; i < 3; ++i) logic.OnTriggerResult(true);
  EXPECT_EQ(logic.sequenceDone, 3);
  logic.OnSourceChange(5);
  EXPECT_EQ(shared.mode, 1);

  // One frame per external trigger: the count is 1 and stays; a larger stored count starts nothing.
  Camera(kSoftware | kExternal | kSingleFrame, 0, 1);
  shared = TriggerShared{};
  logic.OnTriggerMode();
  EXPECT_EQ(shared.mode, 2);
  EXPECT_EQ(logic.count, u"1");
  EXPECT_FALSE(logic.controls.count);
  EXPECT_FALSE(logic.controls.sequence);
  logic.count = u"5";
  cam.calls.clear();
  logic.StartSequence(true);
  EXPECT_TRUE(cam.calls.empty());
}

TEST_F(Trigger, RecordingStartsOnlyWhenTheCaptureLibraryRecords) {
  logic.OnTriggerMode();
  logic.OnRecord();
  EXPECT_EQ(shared.state, 3u);
  EXPECT_TRUE(logic.lockRecording);
  EXPECT_EQ(cam.calls.back(), "trigger 65535");
  EXPECT_FALSE(logic.controls.single);
  EXPECT_TRUE(logic.controls.record);
  logic.OnRecord();
  EXPECT_EQ(shared.state, 0u);
  EXPECT_FALSE(host.recording);
  EXPECT_FALSE(logic.lockRecording);
}
