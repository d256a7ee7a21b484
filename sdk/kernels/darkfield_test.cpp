/*
 * Runs the dark-frame, defect-list, fault-point and exposure-box kernels on small synthetic frames
 * whose results can be worked out by hand. The capture tests arm a DarkField with a target count
 * and a counting notification, then feed frames until the dark frame completes. The state left in
 * that object is what a later capture or subtraction uses, so the order of calls inside a test
 * matters. The repair tests skip the capture and supply their point lists directly.
 */
#include "kernels/darkfield.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivo {
namespace {

struct Counter {
  int calls = 0;
};

// The notification is a plain function pointer, so the lambda captures nothing and reaches the
// counter through ctx; c has to live as long as df still receives frames. The lock covers
// StartCaptureLocked, which expects the mutex to be held, and is released on return because adding
// a frame takes the same mutex.
template <typename T>
void Arm(DarkField<T>& df, int target, Counter& c) {
  df.notify = [](void* ctx) { ++static_cast<Counter*>(ctx)->calls; };
  df.notifyCtx = &c;
  std::lock_guard<std::mutex> lock(df.mutex);
  df.StartCaptureLocked(target);
}

TEST(DarkFrame, AveragesTargetFramesAndNotifiesEveryFrame) {
  DarkField<uint8_t> df;
  Counter c;
  Arm(df, 4, c);
  for (int v : {10, 11, 12, 13}) {
    // Checked before each frame is added, so the dark frame must still be incomplete after three
    // of the four.
    EXPECT_FALSE(df.valid);
    std::vector<uint8_t> f(8 * 6, static_cast<uint8_t>(v));
    PL_AccumulateDarkFrame(df, f.data(), 8, 6);
  }
  EXPECT_TRUE(df.valid);
  EXPECT_FALSE(df.capturing);
  EXPECT_EQ(c.calls, 4);
  // 10 + 11 + 12 + 13 = 46 and 46 / 4 = 11.5, so 11 shows that the average is truncated. Index 47
  // is the last of the 8 x 6 pixels.
  EXPECT_EQ(df.dark[0], 11);
  EXPECT_EQ(df.dark[47], 11);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(df.dark.get()) % 1024, 0u);
}

TEST(DarkFrame, HotPixelsOnTheEightBitScale) {
  // 100x100 colour frame of constant 10: M = 3.66; green 60 listed, red 60 not.
  DarkField<uint8_t> df;
  df.pattern = 1;  // RGGB: (0,0) red, (1,0) green
  Counter c;
  Arm(df, 1, c);
  std::vector<uint8_t> f(100 * 100, 10);
  // With the colour weights, 60 counts as about 35.2 on a green site (0.587) but 17.9 on a red one
  // (0.299), so equal raw values end up on different sides of the limit.
  f[10 * 100 + 11] = 60;  // green
  f[10 * 100 + 10] = 60;  // red
  PL_AccumulateDarkFrame(df, f.data(), 100, 100);
  // The list holds x, y pairs, so a size of 2 is a single point.
  ASSERT_EQ(df.defects.size(), 2u);
  EXPECT_EQ(df.defects[0], 11);
  EXPECT_EQ(df.defects[1], 10);
  // A second capture of the same geometry does not list it twice.
  Arm(df, 1, c);
  PL_AccumulateDarkFrame(df, f.data(), 100, 100);
  EXPECT_EQ(df.defects.size(), 2u);

  // 12-bit constant 160 gives the same mean and lists nothing.
  DarkField<uint16_t> d16;
  d16.pattern = 1;
  d16.bits = 12;
  Arm(d16, 1, c);
  // 160 / 16 = 10: four extra bits of depth scale the sample by 16.
  std::vector<uint16_t> g(100 * 100, 160);
  PL_AccumulateDarkFrame(d16, g.data(), 100, 100);
  EXPECT_TRUE(d16.valid);
  EXPECT_TRUE(d16.defects.empty());
}

TEST(DarkFrame, BelongsToItsGeometry) {
  DarkField<uint8_t> df;
  Counter c;
  Arm(df, 2, c);
  std::vector<uint8_t> big(20 * 10, 5);
  std::vector<uint8_t> small(10 * 10, 3);
  PL_AccumulateDarkFrame(df, big.data(), 20, 10);
  // This frame already counts as the first of the new run, so one more 10 x 10 frame reaches the
  // target of 2.
  PL_AccumulateDarkFrame(df, small.data(), 10, 10);  // size changed: run starts over
  EXPECT_FALSE(df.valid);
  PL_AccumulateDarkFrame(df, small.data(), 10, 10);
  ASSERT_TRUE(df.valid);
  EXPECT_EQ(df.darkSamples, 100u);
  df.correcting = true;
  std::vector<uint8_t> frame(20 * 10, 9);
  EXPECT_FALSE(PL_ApplyDarkField(df, frame.data(), 20, 10));  // other size: not used
  EXPECT_EQ(frame[0], 9);
  const RegionRect roi{0, 0, 10, 10};
  std::vector<uint8_t> f2(100, 9);
  // The region spans the same 10 x 10 pixels, but geometries also compare hasRegion and the
  // rectangle. The refusal leaves f2 at 9 for the next call, which subtracts the dark value 3 and
  // gives 6.
  EXPECT_FALSE(PL_ApplyDarkField(df, f2.data(), 10, 10, &roi));  // region readout: other geometry
  EXPECT_TRUE(PL_ApplyDarkField(df, f2.data(), 10, 10));
  EXPECT_EQ(f2[55], 6);
}

TEST(DefectList, RepairsAtDistanceAndSkipsOutsiders) {
  DarkField<uint16_t> df;
  df.colour = true;
  df.defectGeometry = FrameGeometry::Of(6, 6, nullptr);
  df.defects = {2, 2, 5, 5, 3};  // second pair's neighbours leave the frame; odd tail ignored
  std::vector<uint16_t> raw(36, 0);
  // The four samples two pixels away from (2, 2) give (4 + 8 + 12 + 16) / 4 = 10.
  raw[2 * 6 + 0] = 4;
  raw[2 * 6 + 4] = 8;
  raw[0 * 6 + 2] = 12;
  raw[4 * 6 + 2] = 16;
  raw[5 * 6 + 5] = 99;
  CorrectDefectListUshort(6, 6, raw.data(), df);
  EXPECT_EQ(raw[2 * 6 + 2], 10);
  EXPECT_EQ(raw[35], 99);
  df.defectGeometry = FrameGeometry::Of(8, 6, nullptr);  // list of another size: ignored
  raw[2 * 6 + 2] = 1;
  CorrectDefectListUshort(6, 6, raw.data(), df);
  EXPECT_EQ(raw[2 * 6 + 2], 1);
}

TEST(FaultPoints, BorderRulesRegionAndOutsidePoints) {
  const int w = 20;
  const int h = 20;
  std::vector<uint8_t> raw(w * h);
  for (int i = 0; i < w * h; ++i) raw[i] = static_cast<uint8_t>(i % 251);
  auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return v[y * w + x]; };
  FaultPointParams p;
  // The first three points are repaired: the left and right edge columns copy the sample two
  // columns inwards, and the inner point takes the mean of four. The last three lie outside the 20
  // x 20 frame and do not count.
  const FaultPoint pts[] = {{0, 10, 0}, {w - 1, 11, 0}, {10, 10, 1}, {50, 3, 1}, {-1, 2, 0}, {5, 1000, 0}};
  auto out = raw;
  EXPECT_EQ(PL_CorrectFaultPoints<uint8_t>(p, 6, pts, w, h, out.data(), nullptr), 3);
  EXPECT_EQ(at(out, 0, 10), at(raw, 2, 10));
  EXPECT_EQ(at(out, w - 1, 11), at(raw, w - 3, 11));
  EXPECT_EQ(at(out, 10, 10), (at(raw, 8, 10) + at(raw, 12, 10) + at(raw, 10, 8) + at(raw, 10, 12)) >> 2);
  // Correction off or a non-raw format: nothing.
  p.correctionOn = false;
  EXPECT_EQ(PL_CorrectFaultPoints<uint8_t>(p, 6, pts, w, h, out.data(), nullptr), 0);
  p.correctionOn = true;
  p.rawFormat = 8;
  EXPECT_EQ(PL_CorrectFaultPoints<uint8_t>(p, 6, pts, w, h, out.data(), nullptr), 0);
  // Region 100..200 x 50..150 read out as a 100x100 frame.
  p.rawFormat = 0;
  std::vector<uint16_t> r16(100 * 100);
  for (int i = 0; i < 10000; ++i) r16[i] = static_cast<uint16_t>(i);
  const RegionRect roi{100, 50, 200, 150};
  // The region's right edge is exclusive, so x = 200 is outside. (101, 60) becomes (1, 10) in the
  // frame; its left neighbour would be at column -1, so it takes the sample at column 3.
  const FaultPoint rp[] = {{200, 60, 1}, {101, 60, 1}};
  EXPECT_EQ(PL_CorrectFaultPoints<uint16_t>(p, 2, rp, 100, 100, r16.data(), &roi), 1);
  EXPECT_EQ(r16[10 * 100 + 1], 10 * 100 + 3);
}

TEST(FaultPoints, PackedTwoBytePixels) {
  const int w = 4;
  const int h = 3;
  std::vector<uint8_t> raw(2 * w * h, 0);
  raw[0 * 8 + 2 * 1] = 10;  // (1, 0)
  raw[2 * 8 + 2 * 1] = 30;  // (1, 2)
  raw[1 * 8 + 0] = 8;       // (0, 1)
  raw[1 * 8 + 4] = 16;      // (2, 1)
  raw[0 * 8 + 2] = 10;
  // Only (1, 1) is repaired: (3, 0) lies in a corner and (2, 1) is not flagged. The result 20 is
  // the mean of 10 above and 30 below; including 8 and 16 from the sides would give 16.
  const FaultPoint pts[] = {{1, 1, 1}, {3, 0, 1}, {2, 1, 0}};
  EXPECT_EQ(CorrectFaultPointsYuv(3, pts, w, h, raw.data()), 1);
  EXPECT_EQ(raw[1 * 8 + 2], 20);
}

TEST(AeRect, BlinksAndRestores) {
  AeBox box;
  box.window = {1, 0, 3, 1};
  std::vector<uint8_t> img(12 * 2, 0);  // 4 x 2, 3 samples
  std::vector<int> drawn;
  for (int call = 1; call <= 8; ++call) {
    const auto before = img;
    PL_DrawAeRect<uint8_t>(box, img.data(), 4, 2);
    if (img != before) drawn.push_back(call);
  }
  // The first call of each group of four leaves the image alone. Inverting twice restores a
  // sample, so an even number of draws ends at the starting image.
  EXPECT_EQ(drawn, (std::vector<int>{2, 3, 4, 6, 7, 8}));
  // Window row 0 lands in memory row 1 (bottom-up); six draws restore it.
  EXPECT_EQ(img, std::vector<uint8_t>(img.size(), 0));
  // A ninth call in sequence would be a blank one; this moves the box to a drawing step of the
  // cycle. Offset 12 + 3 is pixel 1 of memory row 1.
  box.counter = 1;
  PL_DrawAeRect<uint8_t>(box, img.data(), 4, 2);
  EXPECT_EQ(img[12 + 3], 0xFF);
  EXPECT_EQ(img[0 + 3], 0);
  box.window = {-5, -5, 100, 100};  // clipped to the image
  PL_DrawAeRect<uint8_t>(box, img.data(), 4, 2);
}

}  // namespace
}  // namespace brivo
