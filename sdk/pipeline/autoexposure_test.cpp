#include "pipeline/autoexposure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "testing/fake_helper.h"
#include "pipeline/tables.h"

namespace brivo {
namespace {

using pltest::FakeDevice;
using pltest::MakeModel;
using pltest::MakeStore;
using pltest::StartCamera;

constexpr int32_t kW = 200;
constexpr int32_t kH = 100;

// A camera with the test model's ranges (gain 100..5000, 13..15000000 us),
// auto exposure within 350000 us and gain 500.
struct AeCamera {
  PylvexModel model = MakeModel(0);
  std::unique_ptr<ConfigStore> store = MakeStore();
  FakeDevice device;
  std::shared_ptr<PipeLineBase> pl;

  AeCamera(int policy, int32_t hz, uint32_t time = 10000, uint16_t gain = 100) {
    StartCamera(device, &model, store.get(), kW, kH);
    pl = device.Pipeline();
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings.aePolicy = static_cast<uint8_t>(policy);
    pl->settings.lightFrequency = hz;
    pl->settings.exposureTime = pl->expoTime = time;
    pl->settings.aeGain = pl->expoGain = gain;
    // What the start hands to the device; the tests count what follows.
    pl->lastAppliedTime = time;
    pl->lastAppliedGain = gain;
  }
  uint32_t Time() const { return pl->SnapshotSettings().exposureTime; }
  uint16_t Gain() const { return pl->SnapshotSettings().aeGain; }
  int32_t Status() const {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    return pl->aeStatus;
  }
};

// The scene: brightness proportional to exposure time x gain, saturating at
// 255, seen by the sensor `latency` frames after the device got the values.
struct Scene {
  double k;  // brightness per microsecond at gain 100
  int latency = 2;
  int Level(uint32_t time, uint16_t gain) const {
    return static_cast<int>(std::min(255.0, std::floor(k * time * gain / 100.0)));
  }
};

struct AeRun {
  std::vector<int> brightness;  // per frame, as measured
  std::vector<size_t> traffic;  // device calls so far, per frame
  int settledAt = -1;           // first frame after which nothing was sent
};

// Drives the grabber's per-frame auto exposure with frames of the scene.
AeRun Drive(AeCamera& cam, const Scene& scene, int frames) {
  std::vector<uint8_t> raw(static_cast<size_t>(kW) * kH);
  std::deque<std::pair<uint32_t, uint16_t>> pipe;  // what the sensor exposes with, oldest first
  uint32_t devTime = cam.Time();
  uint16_t devGain = cam.Gain();
  for (int i = 0; i < scene.latency; ++i) pipe.emplace_back(devTime, devGain);
  AeRun run;
  for (int f = 0; f < frames; ++f) {
    const auto [t, g] = pipe.front();
    pipe.pop_front();
    const int level = scene.Level(t, g);
    std::memset(raw.data(), level, raw.size());
    run.brightness.push_back(level);
    PL_AutoExposureFrame(cam.pl.get(), raw.data(), nullptr);
    if (!cam.device.expoTimes.empty()) devTime = cam.device.expoTimes.back();
    if (!cam.device.gains.empty()) devGain = cam.device.gains.back();
    pipe.emplace_back(devTime, devGain);
    run.traffic.push_back(cam.device.expoTimes.size() + cam.device.gains.size());
  }
  const size_t last = run.traffic.back();
  for (int f = frames - 1; f >= 0 && run.traffic[static_cast<size_t>(f)] == last; --f) run.settledAt = f;
  return run;
}

std::string Trace(const AeRun& r) {
  std::string s;
  for (size_t i = 0; i < r.brightness.size() && i < 120; ++i) s += std::to_string(r.brightness[i]) + " ";
  return s;
}

struct LoopCase {
  int policy;
  int32_t hz;  // 0 60 Hz, 1 50 Hz, 2 DC
  double k;    // scene
  const char* what;
};

// Closed loop: every policy at both mains frequencies, scenes darker and
// brighter than the start, reaches the target band, stays there, and sends
// nothing to the device once settled. Times stay whole half periods.
TEST(AutoExposureLoop, ConvergesWithoutOscillationForEveryPolicyAndMains) {
  const LoopCase cases[] = {
      // Time only: scenes whose target lies on a half period.
      {0, 1, 120.0 / 30000, "50 Hz, 30 ms"},
      {0, 1, 120.0 / 120000, "50 Hz, 120 ms"},
      {0, 0, 120.0 / 33333, "60 Hz, 33.3 ms"},
      {0, 0, 120.0 / 8333, "60 Hz, bright"},
      // Time first, then gain; the fine-tuning by gain closes the gap
      // between half periods.
      {1, 1, 120.0 / 25000, "50 Hz, between 20 and 30 ms"},
      {1, 1, 120.0 / 900000, "50 Hz, beyond the longest time"},
      {1, 0, 120.0 / 47000, "60 Hz, between periods"},
      {1, 0, 120.0 / 12000, "60 Hz, bright"},
      // Gain only, at the start time.
      {2, 1, 120.0 / 10000 / 3.1, "50 Hz, gain 310"},
      {2, 0, 120.0 / 10000 / 1.7, "60 Hz, gain 170"},
      // Gain first, then time.
      {3, 1, 120.0 / 10000 / 2.4, "50 Hz, gain at the shortest time"},
      {3, 0, 120.0 / 8333 / 3.3, "60 Hz, gain at the shortest time"},
      {3, 1, 120.0 / 100000 / 5.0, "50 Hz, beyond the largest gain"},
      // DC light: any time.
      {0, 2, 120.0 / 23456, "DC"},
      {1, 2, 120.0 / 500000, "DC, beyond the longest time"},
      {3, 2, 120.0 / 13 / 700, "DC, beyond the largest gain"},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(std::string("policy ") + std::to_string(c.policy) + ", " + c.what);
    AeCamera cam(c.policy, c.hz);
    const Scene scene{c.k};
    const int kFrames = 400;
    const AeRun run = Drive(cam, scene, kFrames);
    SCOPED_TRACE(Trace(run));
    ASSERT_GE(run.settledAt, 0);
    EXPECT_LT(run.settledAt, 250) << "still sending at frame " << run.settledAt;
    // Once settled: in the band on every frame, and no traffic at all.
    for (int f = run.settledAt + scene.latency + 1; f < kFrames; ++f)
      ASSERT_LT(std::abs(run.brightness[static_cast<size_t>(f)] - 120), 5) << "frame " << f;
    const uint32_t t = cam.Time();
    if (c.policy != 2 && c.hz != 2) {
      const uint32_t r = PL_FlickerRoundExpoTime(cam.pl.get(), t);
      EXPECT_LE(t > r ? t - r : r - t, 9u) << t << " is no whole half period";
    }
    EXPECT_LE(cam.Gain(), 500);
    EXPECT_GE(cam.Gain(), 100);
    if (c.policy == 0) {
      EXPECT_EQ(cam.Gain(), 100);
    }
    if (c.policy == 2) {
      EXPECT_EQ(cam.Time(), 10000u);
    }
  }
}

// A scene change after settling: the search restarts and settles again.
TEST(AutoExposureLoop, FollowsASceneChange) {
  for (int policy = 0; policy < 4; ++policy) {
    SCOPED_TRACE(policy);
    AeCamera cam(policy, 1);
    // Time policies: 40 ms, then 20 ms; gain policies: gain 300, then 200.
    const bool byGain = policy == 2 || policy == 3;
    const double k = byGain ? 120.0 / 10000 / 3.0 : 120.0 / 40000;
    const AeRun first = Drive(cam, Scene{k}, 300);
    ASSERT_GE(first.settledAt, 0);
    EXPECT_LT(std::abs(first.brightness.back() - 120), 5);
    const AeRun second = Drive(cam, Scene{k * (byGain ? 1.5 : 2.0)}, 300);
    SCOPED_TRACE(Trace(second));
    ASSERT_GE(second.settledAt, 0);
    EXPECT_LT(second.settledAt, 200);
    EXPECT_LT(std::abs(second.brightness.back() - 120), 5);
  }
}

// ---------------------------------------------------------------------------
// Single steps.

TEST(AutoExposureStep, StabilityBandIsStrictlyInsideTheThreshold) {
  // Target 120, threshold 5: 116..124 stable, 115 and 125 not.
  for (int32_t bri : {115, 116, 124, 125}) {
    AeCamera cam(0, 2);
    {
      std::lock_guard<std::mutex> lock(cam.pl->settingsMutex);
      cam.pl->aeStatus = 1;
      cam.pl->aeRefBri[0] = bri;
      cam.pl->aeRefExpTime[0] = 10000;
      cam.pl->aeFrameCounter = 2;
    }
    PL_AutoExposureStep(cam.pl.get(), bri);
    const bool stable = bri >= 116 && bri <= 124;
    EXPECT_EQ(cam.Status() == 0, stable) << bri;
    EXPECT_EQ(cam.Time() == 10000u, stable) << bri;
  }
}

TEST(AutoExposureStep, OverExposureFallsToTheLeastExposureAtOnce) {
  // Policy 1: time and gain to their minimum; policy 2: only the gain.
  {
    AeCamera cam(1, 2, 200000, 300);
    PL_AutoExposureStep(cam.pl.get(), 231);
    EXPECT_EQ(cam.Time(), 13u);
    EXPECT_EQ(cam.Gain(), 100);
  }
  {
    AeCamera cam(2, 2, 200000, 300);
    PL_AutoExposureStep(cam.pl.get(), 231);
    EXPECT_EQ(cam.Time(), 200000u);
    EXPECT_EQ(cam.Gain(), 100);
  }
}

TEST(AutoExposureStep, TimeAtMaximumRaisesGainByTheRatioAtMostTenfold) {
  // Policy 1 at 50 Hz, time at its maximum, too dark: the gain grows by T / nBri.
  for (int32_t bri : {60, 1}) {
    AeCamera cam(1, 1, 350000, 100);
    {
      std::lock_guard<std::mutex> lock(cam.pl->settingsMutex);
      cam.pl->aeGainMax = 5000;
      cam.pl->aeFrameCounter = 2;
    }
    PL_AutoExposureStep(cam.pl.get(), bri);
    EXPECT_EQ(cam.Time(), 350000u);
    EXPECT_EQ(cam.Gain(), bri == 60 ? 200 : 1000) << bri;  // 120 / 1 is limited to 10
  }
}

TEST(AutoExposureStep, RangeCorrectionsComeFirstAndRestartTheSearch) {
  AeCamera cam(0, 1, 27000, 100);  // 27 ms at 50 Hz is no whole half period
  {
    std::lock_guard<std::mutex> lock(cam.pl->settingsMutex);
    cam.pl->aeStatus = 2;
  }
  PL_AutoExposureStep(cam.pl.get(), 120);
  EXPECT_EQ(cam.Time(), 30000u);
  EXPECT_EQ(cam.Status(), 0);
}

TEST(AutoExposure, FramesWithoutAMeasurementChangeNothing) {
  AeCamera cam(1, 1);
  std::vector<uint8_t> raw(static_cast<size_t>(kW) * kH, 10);
  // The AE window (80..120 x 40..60) outside the region: not even the cadence moves.
  const PLRect roi = {0, 0, 60, 50};
  for (int i = 0; i < 6; ++i) PL_AutoExposure(cam.pl.get(), raw.data(), &roi);
  EXPECT_EQ(cam.pl->aeFrameCounter, 0u);
  EXPECT_EQ(cam.Time(), 10000u);
  // A 24-bit format has no measurement.
  cam.pl->format = kFormatPacked24;
  for (int i = 0; i < 6; ++i) PL_AutoExposureFrame(cam.pl.get(), raw.data(), nullptr);
  EXPECT_EQ(cam.Time(), 10000u);
  EXPECT_EQ(cam.Gain(), 100);
  EXPECT_TRUE(cam.device.expoTimes.empty());
}

// ---------------------------------------------------------------------------
// Measurement.

TEST(AeBrightness, MeansOfTheWindowByFormat) {
  AeCamera cam(1, 2);
  PipeLineBase* pl = cam.pl.get();
  // 8-bit raw: only the window counts; rows are stored bottom-up.
  std::vector<uint8_t> raw(static_cast<size_t>(kW) * kH, 0);
  for (int32_t y = 40; y < 60; ++y) std::memset(&raw[static_cast<size_t>(kH - 1 - y) * kW + 80], 90, 40);
  EXPECT_EQ(PL_AeBrightness(pl, raw.data(), nullptr), 90);
  // A mean of 0 counts as 1.
  std::fill(raw.begin(), raw.end(), 0);
  EXPECT_EQ(PL_AeBrightness(pl, raw.data(), nullptr), 1);
  // With a region the window moves by its origin.
  const PLRect roi = {60, 30, 160, 80};  // 100 x 50, window at 20..60 x 10..30
  std::vector<uint8_t> part(100 * 50, 0);
  for (int32_t y = 10; y < 30; ++y) std::memset(&part[static_cast<size_t>(50 - 1 - y) * 100 + 20], 77, 40);
  EXPECT_EQ(PL_AeBrightness(pl, part.data(), &roi), 77);

  // GMCY 8-bit: the mean times 3/2.
  pl->format = kFormatGmcy8;
  std::fill(raw.begin(), raw.end(), 100);
  EXPECT_EQ(PL_AeBrightness(pl, raw.data(), nullptr), 150);

  // YUV 4:2:2 (format 11): luma in byte 1 of each pixel, through 1.164 (k - 16).
  pl->format = kFormatPacked12B;
  std::vector<uint8_t> yuv(static_cast<size_t>(kW) * kH * 2, 128);
  for (size_t i = 1; i < yuv.size(); i += 2) yuv[i] = 116;
  EXPECT_EQ(PL_AeBrightness(pl, yuv.data(), nullptr), 116);  // trunc(100 * 1.164)
}

TEST(AeBrightness, WideSamplesScaleToEightBitsAndIspUsesTheTrailer) {
  const PylvexModel model = MakeModel(PYLVEX_FLAG_RAW12);
  auto store = MakeStore();
  FakeDevice d;
  d.InitHelperDefaults(&model, store.get(), 1, kW, kH, false, 1, 0, false);
  d.format = kFormatRaw12;
  d.InitPipeLineStep1(0, kW, kH, nullptr, 0, 0);
  auto pl = d.Pipeline16();
  ASSERT_TRUE(pl);
  std::vector<uint16_t> raw(static_cast<size_t>(kW) * kH, 2000);
  EXPECT_EQ(PL_AeBrightness(pl.get(), raw.data(), nullptr), 125);  // 2000 / 16

  // A camera with an ISP: L of the three trailer sums over the window area.
  pl->hasIsp = true;
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 2 + 24, 0);
  const uint64_t area = 40 * 20;
  const uint64_t sums[3] = {area * 1600, area * 1600, area * 1600};
  for (int c = 0; c < 3; ++c)
    for (int b = 0; b < 8; ++b)
      frame[static_cast<size_t>(kW) * kH * 2 + 8 * c + b] = static_cast<uint8_t>(sums[c] >> (8 * b));
  EXPECT_EQ(PL_AeBrightness(pl.get(), frame.data(), nullptr), 100);  // 1600 / 16
}

// ---------------------------------------------------------------------------
// Anti-flicker rounding.

TEST(FlickerRound, WholeHalfPeriods) {
  AeCamera cam(1, 0);
  PipeLineBase* pl = cam.pl.get();
  struct Case {
    int32_t hz;
    uint32_t maxTime;
    uint32_t in;
    uint32_t out;
  } const cases[] = {
      {0, 15000000, 12000, 8333},  {0, 15000000, 13000, 16666}, {0, 15000000, 4000, 8333},   {0, 15000000, 0, 8333},
      {1, 15000000, 14999, 10000}, {1, 15000000, 15000, 20000}, {1, 15000000, 0, 10000},     {1, 25000, 27000, 20000},
      {1, 5000, 100, 10000},       {0, 20000, 24000, 16666},    {2, 15000000, 12345, 12345}, {2, 15000000, 0, 0},
  };
  for (const Case& c : cases) {
    pl->settings.lightFrequency = c.hz;
    pl->timeMax = c.maxTime;
    EXPECT_EQ(PL_FlickerRoundExpoTime(pl, c.in), c.out) << c.hz << " Hz code, " << c.in;
  }
}

}  // namespace
}  // namespace brivo
