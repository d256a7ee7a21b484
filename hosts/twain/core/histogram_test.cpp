/*
 * Checks the level rules, the plot geometry and the binning with small worked numbers, then runs
 * the slot hand-over between two real threads. In the stress test the camera thread announces a
 * slot through a counter after Put returns, and the main thread calls Take for announced slots
 * until the camera is done and both counters are zero.
 */
#include "core/histogram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace brivo::twain {
namespace {

TEST(HistogramLevels, TypedValuesAndDragsFollowThePagesRules) {
  LevelRange r;
  r = ApplyTyped(r, 1, true, 300);
  EXPECT_EQ(r.low[1], 255) << "clamped, and no swap with high 255";
  r = LevelRange{};
  r.low[2] = 50;
  // A right value of 10 falls below the low of 50, so the two change places.
  r = ApplyTyped(r, 2, false, 10);
  EXPECT_EQ(r.low[2], 10);
  EXPECT_EQ(r.high[2], 50);
  // Dragging the low marker onto the high one at 128.
  r = LevelRange{};
  r.high[0] = 128;
  r = ApplyDrag(r, 0, true, 128);
  EXPECT_EQ(r.low[0], 127);
  EXPECT_EQ(r.high[0], 129);
  // All three colours: the edits show the outer values; typing moves them together.
  LevelRange c;
  c.low[0] = 10, c.low[1] = 20, c.low[2] = 30;
  c.high[0] = 200, c.high[1] = 210, c.high[2] = 220;
  unsigned left = 0, right = 0;
  EditValues(c, 4, &left, &right);
  EXPECT_EQ(left, 10u);
  EXPECT_EQ(right, 220u);
  // The largest high, 220, is the fixed end; 250 lies beyond it, so 220 becomes the low and 250
  // the high.
  c = ApplyTyped(c, 4, true, 250);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.low[k], 220);
    EXPECT_EQ(c.high[k], 250);
  }
}

TEST(HistogramPlot, MarkersCurvesAndValuesShareOneScale) {
  EXPECT_EQ(PlotValue(0, 0, 255), 0u);
  EXPECT_EQ(PlotValue(300, 0, 255), 255u);
  // 128 * 510 / 255 is 256, added to the left edge of 10.
  EXPECT_EQ(PlotX(128, 10, 510), 10 + 256);
  LevelRange r;
  r.low[3] = 51;
  EXPECT_EQ(HitMarker(r, 3, 10 + 102, 50, 10, 0, 520, 100, 2), 0);
  // The high marker of 255 sits at 520 and catches x from 518 to 521.
  EXPECT_EQ(HitMarker(r, 3, 519, 50, 10, 0, 520, 100, 2), 1);
  EXPECT_EQ(HitMarker(r, 3, 300, 50, 10, 0, 520, 100, 2), -1);
  EXPECT_EQ(HitMarker(r, 3, 112, 100, 10, 0, 520, 100, 2), -1) << "below the plot";
  float zero[256] = {};
  EXPECT_TRUE(CurvePoints(zero, 0, 0, 255, 100).empty()) << "no curve for an empty histogram";
  float one[256] = {};
  one[255] = 4;
  const auto points = CurvePoints(one, 0, 0, 255, 100);
  ASSERT_EQ(points.size(), 256u);
  // The peak takes the full height: 100 - 100 - 1. A zero value ends at 100 - 0 - 1.
  EXPECT_EQ(points[255][1], -1);
  EXPECT_EQ(points[0][1], 99);
}

TEST(HistogramBins, CountsOfAnyDepthBecome256Bins) {
  std::vector<int32_t> counts(3 * 4096, 0);
  counts[4095] = 7;                // red, top bin
  // The green plane starts at 4096; its count 16 shifted right by 4 lands in bin 1.
  counts[4096 + 16] = 3;           // green, bin 1
  counts[2 * 4096] = 2;            // blue, bin 0
  HistogramArrays h;
  BinHistogram(counts.data(), 12, &h);
  EXPECT_EQ(h.r[255], 7.0f);
  EXPECT_EQ(h.g[1], 3.0f);
  EXPECT_EQ(h.b[0], 2.0f);
  // Luminance of a colour image is copied from green.
  EXPECT_EQ(h.y[1], 3.0f);
  std::vector<int32_t> mono(256, 1);
  BinHistogram(mono.data(), 8 | 0x8000, &h);
  EXPECT_EQ(h.y[9], 1.0f);
  EXPECT_EQ(h.b[9], 1.0f);
}

// The camera's thread puts, the page's takes what was announced: every taken
// histogram is whole (all its values one number), and none is lost while a
// slot is free.
TEST(HistogramSlotsStress, HandOverBetweenTheCameraAndThePageThreadsIsWhole) {
  HistogramSlots slots;
  std::atomic<int> announced[2] = {{0}, {0}};
  std::atomic<bool> done{false};
  std::atomic<int> posted{0}, dropped{0}, taken{0}, torn{0};
  std::thread camera([&] {
    HistogramArrays h;
    for (int n = 1; n <= 20000; ++n) {
      for (float& v : h.y) v = static_cast<float>(n);
      for (float& v : h.b) v = static_cast<float>(n);
      const int s = slots.Put(h);
      if (s < 0) {
        ++dropped;
        continue;
      }
      announced[s].fetch_add(1);
      ++posted;
    }
    // Set after the last announcement, so a reader that sees done and then two zero counters has
    // nothing left to take.
    done = true;
  });
  HistogramArrays got;
  while (!done || announced[0] || announced[1]) {
    for (int s = 0; s < 2; ++s) {
      if (!announced[s].load()) continue;
      announced[s].fetch_sub(1);
      slots.Take(s, &got);
      ++taken;
      // Compares values from both ends of y and from b, so a copy mixing two histograms would show
      // differing numbers.
      if (got.y[0] != got.y[255] || got.b[17] != got.y[0]) ++torn;
    }
  }
  camera.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(taken.load(), posted.load());
  EXPECT_EQ(posted.load() + dropped.load(), 20000);
  EXPECT_EQ(slots.State(), 0u);
}

}  // namespace
}  // namespace brivo::twain
