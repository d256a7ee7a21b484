// Recording headless: the names and limits of the next recording, the status line's progress texts, the
// batch record's chaining, the live scale bar, and the live frame's other status texts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "capture/live_texts.h"
#include "capture/record_naming.h"
#include "capture/record_status.h"
#include "capture/scale_bar.h"

namespace {

WString Key(const char* key) {
  std::string k = key;
  return Utf8ToW(k.substr(4));  // "ids_time" reads "time"
}

std::string U8(const WString& s) { return WToUtf8(s); }

}  // namespace

TEST(RecordNaming, NumbersAreNeverReusedAndTimeNamesGetASuffixUntilFree) {
  std::set<WString> files = {u"/r/m31-0001.avi", u"/r/m31-0002.avi"};
  RecordNamingEnv env;
  env.exists = [&](const WString& p) { return files.count(p) > 0; };
  RecordNaming n;
  n.prefix = u"m31";
  n.nameFormat = 6;
  n.fileType = 1;
  uint32_t counter = 0;
  auto t = MakeRecordFilePath(n, u"/r", true, counter, env);
  ASSERT_TRUE(t);
  EXPECT_EQ(U8(t->path), "/r/m31-0003.avi");
  files.insert(t->path);
  files.erase(t->path);  // deleted meanwhile: its number is still spent
  EXPECT_EQ(U8(MakeRecordFilePath(n, u"/r", true, counter, env)->path), "/r/m31-0004.avi");
  n.prefix.clear();
  n.fileType = 0;
  EXPECT_EQ(U8(MakeRecordFilePath(n, u"/r/", true, counter, env)->path), "/r/0005.ser");

  // A time name: the rename dialog confirmed unchanged gives the name once; the same second gets (1).
  const LocalTime when{2024, 3, 5, 22, 10, 7, 0};
  n.nameFormat = 3;
  n.prefix = u"m";
  n.fileType = 2;
  n.renameDialog = true;
  std::vector<WString> asked;
  env.rename = [&](const WString& name) -> std::optional<WString> {
    asked.push_back(name);
    return name;
  };
  t = MakeRecordFilePath(n, u"/r", true, counter, env, &when);
  EXPECT_EQ(U8(t->path), "/r/m2024-03-05-22-10-07.mp4");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(U8(asked[0]), "m2024-03-05-22-10-07");
  files.insert(t->path);
  EXPECT_EQ(U8(MakeRecordFilePath(n, u"/r", false, counter, env, &when)->path), "/r/m2024-03-05-22-10-07(1).mp4");
  EXPECT_EQ(asked.size(), 1u);  // not allowed: no dialog
  // A numbered name renamed to a taken name.
  n.nameFormat = 6;
  env.rename = [](const WString&) -> std::optional<WString> { return WString(u"m2024-03-05-22-10-07"); };
  EXPECT_EQ(U8(MakeRecordFilePath(n, u"/r", true, counter, env)->path), "/r/m2024-03-05-22-10-07(1).mp4");
  // Cancelled: nothing.
  env.rename = [](const WString&) -> std::optional<WString> { return std::nullopt; };
  EXPECT_FALSE(MakeRecordFilePath(n, u"/r", true, counter, env));

  // Limits only when switched on.
  n.renameDialog = false;
  n.timeLimit = 60;
  n.frameLimitOn = true;
  n.frameLimit = 500;
  t = MakeRecordFilePath(n, u"/r", true, counter, env);
  EXPECT_EQ(t->timeLimit, 0u);
  EXPECT_EQ(t->frameLimit, 500u);
}

TEST(RecordStatus, ProgressRowsByLimitsAndElapsedTime) {
  const struct {
    RecordProgress p;
    bool batch;
    const char* want;
  } cases[] = {
      {{59, 45, 0, 10, 1.25, 20.5}, false, "record: time=59/45; frame=10;file=1.2M; free=20.5G"},
      {{60, 45, 0, 10, 1.25, 20.5}, false, "record: time=01:00/00:45; frame=10; file=1.2M; free=20.5G"},
      {{5, 3600, 0, 1, 0, 1}, false, "record: time=00:00:05/01:00:00; frame=1; file=0.0M; free=1.0G"},
      {{5, 30, 200, 7, 0, 1}, false, "record: time=05/30; frame=7/200; file=0.0M; free=1.0G"},
      {{75, 0, 200, 7, 0, 1}, false, "record: time=01:15; frame=7/200; file=0.0M; free=1.0G"},
      {{3725, 0, 0, 7, 0, 1}, false, "record: time=01:02:05; frame=7; file=0.0M; free=1.0G"},
      {{12, 0, 0, 0, 0, 1}, false, "record: time=00:12; file=0.0M; free=1.0G"},  // no frames yet
      {{12, 0, 0, 0, 0, 1}, true, "batchrecord: 2/5; time=00:12; frame=0; file=0.0M; free=1.0G"},
      {{59, 45, 0, 10, 0, 1}, true, "batchrecord: 2/5; time=59/45; frame=10; file=0.0M; free=1.0G"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U8(FormatRecordProgress(c.p, Key, c.batch ? std::optional(std::pair(2u, 5u)) : std::nullopt)), c.want);
  EXPECT_EQ(U8(FormatBatchWait(1, 3, 50, 30, 2.0, Key)), "batchrecord: 1/3; time=30/30; free=2.0G");
  EXPECT_EQ(U8(FormatBatchWait(1, 3, 75, 600, 2.0, Key)), "batchrecord: 1/3; time=01:15/10:00; free=2.0G");
  EXPECT_EQ(U8(FormatAutoCaptureStatus(INT_MAX - 4, INT_MAX, false, std::nullopt, Key)), "autocapture: 4");
  EXPECT_EQ(U8(FormatAutoCaptureStatus(7, 10, true, std::pair(3.5, 100.0), Key)), "autocapture: 3/10; file: 3.5M; free: 100.0G");
}

TEST(BatchRecord, ChainsItsRecordingsWithTheWaitAndEndsAfterTheLast) {
  bool recording = false, qualifies = true, pathOk = true;
  std::vector<std::string> log;
  uint32_t tick = 1000;
  BatchRecord::Env env;
  env.recording = [&] { return recording; };
  env.qualifies = [&] { return qualifies; };
  env.makePath = [&]() -> std::optional<RecordTarget> {
    if (!pathOk) return std::nullopt;
    return RecordTarget{u"/r/x.ser", 0, 0};
  };
  env.start = [&](const RecordTarget&) {
    recording = true;
    log.push_back("start");
    return true;
  };
  env.stop = [&] {
    recording = false;
    log.push_back("stop");
  };
  env.startTimer = [&](int ms) { log.push_back("timer " + std::to_string(ms)); };
  env.killTimer = [&] { log.push_back("kill"); };
  env.lock = [&](bool set) { log.push_back(set ? "lock" : "unlock"); };
  env.now = [&] { return tick; };
  BatchRecord b(env);
  EXPECT_EQ(ClampBatchNumber(1), 2);
  EXPECT_EQ(ClampBatchNumber(20000), 10000);
  EXPECT_EQ(ClampBatchInterval(36001), 36000);
  EXPECT_EQ(ClampBatchInterval(-1), 36000);  // read as unsigned
  b.Toggle(1, 5);  // a batch of two
  EXPECT_EQ(b.Number(), 2);
  recording = false;  // the first recording ended by itself
  b.RecordingStopped();
  EXPECT_EQ(b.StopTick(), 1000u);
  b.OnTimer();
  recording = false;
  b.RecordingStopped();
  EXPECT_FALSE(b.Active());
  EXPECT_EQ(log, (std::vector<std::string>{"start", "lock", "timer 5000", "kill", "start", "lock"}));
  // Stopping the batch stops its recording; a path that cannot be made keeps the batch armed.
  log.clear();
  pathOk = false;
  b.Toggle(3, 0);
  EXPECT_TRUE(b.Active());
  EXPECT_EQ(log, std::vector<std::string>{"unlock"});
  pathOk = true;
  b.Toggle(0, 0);
  EXPECT_FALSE(b.Active());
  qualifies = false;
  b.Toggle(3, 0);
  EXPECT_FALSE(b.Active());
}

TEST(LiveScaleBar, BarLengthAndLabelFromTheCalibrationAndTheUnit) {
  LiveVideoState s;
  s.capWidth = s.width = 1000;
  s.capHeight = s.height = 750;
  s.zoomNumerator = 1;
  s.zoomDenominator = 2;
  const ScaleUnit metre{1.0, u"m"}, pixel{-1, u"px"};
  // 180 pixels at 96 DPI are 3.7 units: a bar of 2 units, two pixels per unit of resolution.
  s.resolution = 180 / 3.7;
  LiveScaleBars b = ComputeLiveScaleBars(s, metre, false, 96);
  EXPECT_EQ(U8(b.previewLabel), "2m");
  EXPECT_NEAR(b.previewLength, 2 * s.resolution, 1e-9);
  EXPECT_EQ(b.stillLength, 0u);  // no still sizes
  s.resolution = 180 / 0.37;
  EXPECT_EQ(U8(ComputeLiveScaleBars(s, metre, false, 96).previewLabel), "2/10(m)");
  // Still sizes: the still bar in still pixels, rounded.
  s.stillCapWidth = s.stillWidth = 2000;
  s.stillCapHeight = s.stillHeight = 1500;
  b = ComputeLiveScaleBars(s, metre, false, 96);
  EXPECT_EQ(b.stillLength, static_cast<uint32_t>(std::llround(0.2 * s.resolution)));
  // A tall frame doubles the value before it is rounded: 1.5 gives 1, doubled 3 gives 2.
  s.resolution = 180 / 1.5;
  EXPECT_EQ(U8(ComputeLiveScaleBars(s, metre, false, 96).previewLabel), "1m");
  s.height = 1536;
  EXPECT_EQ(U8(ComputeLiveScaleBars(s, metre, false, 96).previewLabel), "2m");
  // Pixels, or the astronomy edition: no bars, the tick by the zoom's ruler step.
  for (bool astro : {false, true}) {
    const LiveScaleBars none = ComputeLiveScaleBars(s, astro ? metre : pixel, astro, 96);
    EXPECT_EQ(none.previewLength, 0);
    EXPECT_TRUE(none.previewLabel.empty());
    EXPECT_DOUBLE_EQ(LiveTickSpacing(s, astro ? metre : pixel, astro, 96), 0.5 * CalcTickStep(1, 2, 96));
  }
  // With a bar the tick is a tenth of it at the zoom: 180 display pixels at 1/2 are 3 units, a bar of 2, its
  // tenth 0.2 units of 120 pixels each, shown at half size.
  EXPECT_NEAR(LiveTickSpacing(s, metre, false, 96), 0.2 * s.resolution * 0.5, 1e-9);
  // The ratios without a camera.
  s.binning = 2;
  s.width = 500;
  EXPECT_EQ(PreviewResolutionRatio(s, nullptr).numerator, 2000);
  EXPECT_EQ(PreviewResolutionRatio(s, nullptr).denominator, 500);
  EXPECT_EQ(StillResolutionRatio(s, nullptr).numerator, 2000);
}

TEST(LiveTexts, SeekTemperatureFrameRateAndDialogNumbers) {
  EXPECT_EQ(U8(FormatSeekText(30ull * 10000000, 3725ull * 10000000)), "0:00:30/1:02:05");
  EXPECT_EQ(UnpackPosition(0xFFFFFFFF00000005ull).x, 5);
  EXPECT_EQ(UnpackPosition(0xFFFFFFFF00000005ull).y, -1);
  EXPECT_EQ(U8(FormatTemperature(250, false, Key)), "77.0ufahrenheit");
  EXPECT_EQ(U8(FormatTemperature(250, true, Key)), "25.0ucelsius");
  EXPECT_EQ(U8(FormatTemperature(-55, true, Key)), "-5.5ucelsius");
  FrameRateInput f;
  EXPECT_EQ(U8(FormatFrameRate(f, Key)), "");
  f.frames = u"120";
  f.rate = u"29.9";
  EXPECT_EQ(U8(FormatFrameRate(f, Key)), "framerate: 29.9; frame: 120");
  f.sequenceRunning = true;
  f.sequencerMode = 1;
  f.softwareTrigger = true;
  f.delivered = 3;
  f.total = 8;
  EXPECT_EQ(U8(FormatFrameRate(f, Key)), "plan: 3/8; framerate: 29.9; frame: 120");
  f.sequencerMode = 2;
  f.rate.clear();
  EXPECT_EQ(U8(FormatFrameRate(f, Key)), "seqopt: 3/8");
  const struct {
    const char16_t* text;
    bool ok;
    uint32_t value;
  } numbers[] = {{u"12 ", true, 12}, {u"  7", true, 7}, {u"", true, 0}, {u"12a", false, 0}, {u"-3", false, 0},
                 {u"4294967296", false, 0}};
  for (const auto& n : numbers) {
    uint32_t v = 99;
    EXPECT_EQ(ParseDialogUnsigned(n.text, v), n.ok) << U8(n.text);
    if (n.ok) {
      EXPECT_EQ(v, n.value);
    }
  }
}
