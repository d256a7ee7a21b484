/*
 * Checks the page computations with plain values; no window, camera or shared state is involved,
 * so the tests can run in any order. The exposure tests use the limits 244 and 2000000 us
 * throughout, which give a slider from 100 to 2000. The others feed typed texts, a packed state
 * word and timer events, and compare the resulting labels, verdicts and bits.
 */
#include "core/pages.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivo::twain {
namespace {

TEST(ExposureSlider, TheCubeRootScaleMapsBothWays) {
  const ExposureScale s = MakeExposureScale(244, 2000000);
  EXPECT_EQ(s.p0, 100u);
  EXPECT_EQ(s.g, 2000u);
  EXPECT_EQ(SliderToExposure(2000, 244, 2000000), 2000000u);
  // The first position answers the minimum itself; the cube alone would give 250.
  EXPECT_EQ(SliderToExposure(100, 244, 2000000), 244u);
  EXPECT_EQ(SliderToExposure(101, 244, 2000000), 257u);
  // Half of the scale is an eighth of the time, and the next line maps it back.
  EXPECT_EQ(SliderToExposure(1000, 244, 2000000), 250000u);
  EXPECT_EQ(ExposureToSliderPos(250000, 244, 2000000), 1000u);
  EXPECT_EQ(ExposureToSliderPos(10, 244, 2000000), 100u) << "below the minimum: P0";
  // A time above the maximum is held at G.
  EXPECT_EQ(ExposureToSliderPos(9000000, 244, 2000000), 2000u);
  EXPECT_EQ(GainLabel(100, 100), u"1.00");
  EXPECT_EQ(GainLabel(250, 100), u"2.50");
  EXPECT_EQ(TimeLabel(12500), u"12.500ms");
}

// The cases follow the order of the checks: empty, not a number, then out of range. "0.001" is a
// valid number of 1 us, below 244, and "3000" is 3000000 us, above the maximum.
TEST(ExposureTime, TypedTimesAreCheckedInOrder) {
  struct Case {
    const char16_t* text;
    TimeCheck check;
    uint32_t us;
  };
  for (const Case& c : std::vector<Case>{{u"12.5", TimeCheck::kOk, 12500},
                                         {u"", TimeCheck::kEmpty, 0},
                                         {u"12.5x", TimeCheck::kInvalid, 0},
                                         {u"abc", TimeCheck::kInvalid, 0},
                                         {u"0.001", TimeCheck::kOutOfRange, 0},
                                         {u"3000", TimeCheck::kOutOfRange, 0}}) {
    uint32_t us = 0;
    EXPECT_EQ(CheckExposureText(c.text, 244, 2000000, &us), c.check);
    // The time is compared only for an accepted text, as the other results leave it unwritten.
    if (c.check == TimeCheck::kOk) {
      EXPECT_EQ(us, c.us);
    }
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(TimeCheckMessage(TimeCheck::kEmpty)),
               reinterpret_cast<const char*>(u"The exposure time must not be empty."));
  // 99 and 5001 lie one outside either bound.
  EXPECT_EQ(TypedUnsigned(u"99", 100, 5000), std::nullopt);
  EXPECT_EQ(TypedUnsigned(u"5001", 100, 5000), std::nullopt);
  EXPECT_EQ(TypedUnsigned(u"500", 100, 5000), 500u);
  // Refused for its sign although the lower bound is 0; "5 " is refused for the trailing space.
  EXPECT_EQ(TypedUnsigned(u"-5", 0, 5000), std::nullopt);
  EXPECT_EQ(TypedUnsigned(u"5 ", 0, 5000), std::nullopt);
}

TEST(PageLabels, ShowTheirValuesAsTheirPagesSay) {
  EXPECT_EQ(GammaLabel(45), u"0.45");
  EXPECT_EQ(GammaLabel(180), u"1.80");
  EXPECT_EQ(TenthsRangeLabel(10, 600), u"[1.0, 60.0]");
  EXPECT_EQ(TenthsLabel(255), u"25.5");
  // 300 is 0x12C in the low half, and the radius 2 sits in the high half.
  EXPECT_EQ(SharpnessOption(300), 0x2012C);
  EXPECT_EQ(ResolutionText(2048, 1536), u"2048 * 1536");
}

TEST(Corrections, TheStateWordDecidesTheControlsAndTheProgress) {
  CorrectionView v = CorrectionStateView(0);
  EXPECT_EQ(v.enableEnabled, 0);
  EXPECT_EQ(v.exportEnabled, 0);
  v = CorrectionStateView(1);
  EXPECT_EQ(v.enableChecked, 1);
  EXPECT_EQ(v.exportEnabled, 1);
  // State 2 with 3 frames done of 10 requested. Enable is unticked but available, unlike in state
  // 0, where it is unavailable too.
  v = CorrectionStateView(2 | 3 << 8 | 10 << 16);
  EXPECT_EQ(v.enableChecked, 0);
  EXPECT_EQ(v.enableEnabled, 1);
  EXPECT_EQ(v.progress, u"3 / 10");
  EXPECT_EQ(CorrectionStateView(7).enableEnabled, -1) << "other states leave the controls";
  // The count is never refused: no number and zero both become 1, and 250 is held at 99.
  EXPECT_EQ(CaptureCount(u""), 1u);
  EXPECT_EQ(CaptureCount(u"0"), 1u);
  EXPECT_EQ(CaptureCount(u"250"), 99u);
  EXPECT_EQ(CaptureCount(u"12"), 12u);
}

TEST(Cooling, TypedTargetsAreSetOrRefused) {
  int t = 0;
  EXPECT_EQ(CheckTargetText(u"-12.5", &t), TargetCheck::kSet);
  EXPECT_EQ(t, -125);
  // 35 degrees is 350 tenths, above the limit of 300, while 30 further down is exactly on it and
  // accepted.
  EXPECT_EQ(CheckTargetText(u"35", &t), TargetCheck::kOutOfRange);
  EXPECT_EQ(CheckTargetText(u"5C", &t), TargetCheck::kInvalid);
  EXPECT_EQ(CheckTargetText(u"30", &t), TargetCheck::kSet);
  EXPECT_EQ(t, 300);
}

TEST(CameraPage, ADeviceBurstStartsEachTimerOnceForThreeEnumerations) {
  DeviceChangeTimers timers;
  // Bits 0 to 2 together are 7: the first message starts all three timers, and the rest of the
  // burst starts none.
  EXPECT_EQ(timers.OnDeviceChange(), 7u);
  EXPECT_EQ(timers.OnDeviceChange(), 0u);
  EXPECT_EQ(timers.OnDeviceChange(), 0u);
  int enumerations = 0;
  // Timer 2 comes twice, but its second firing finds it no longer running, so four events give
  // three enumerations.
  for (uint32_t id : {1u, 2u, 3u, 2u}) enumerations += timers.OnTimer(id);
  EXPECT_EQ(enumerations, 3);
  // A message after the first timer fired starts that one again.
  DeviceChangeTimers later;
  later.OnDeviceChange();
  later.OnTimer(1);
  // Only bit 0 comes back, because timers 2 and 3 are still running.
  EXPECT_EQ(later.OnDeviceChange(), 1u);
}

}  // namespace
}  // namespace brivo::twain
