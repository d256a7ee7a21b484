/*
 * Checks flips, turns and the combined flip, negative and rotation step on small images whose
 * samples encode their position, so a misplaced pixel shows up as a wrong value. Expected results
 * come from coordinates worked out by hand or from a second route to the same image. The
 * RotateBuffer counters show when the scratch memory is reused or grown.
 */
#include "kernels/geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/layout.h"

namespace brivo {
namespace {

// Image whose pixel (x, y) holds x + 10 y + 100 c in sample c.
std::vector<uint8_t> Labelled(int w, int h, int spp) {
  const size_t pitch = RowPitch(w, spp, 1);
  // Padding starts as 0xEE, and comparisons of whole vectors include it.
  std::vector<uint8_t> v(pitch * h, 0xEE);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < spp; ++c) v[y * pitch + x * spp + c] = static_cast<uint8_t>(x + 10 * y + 50 * c);
    }
  }
  return v;
}

// Reads sample 0 of a pixel. w is the current width, so after a quarter turn the old height must
// be passed.
uint8_t Px(const std::vector<uint8_t>& v, int w, int spp, int x, int y) { return v[y * RowPitch(w, spp, 1) + x * spp]; }

TEST(Rotate, NinetyAndTwoSeventyCoordinates) {
  const auto img = Labelled(3, 2, 3);
  std::vector<uint8_t> scratch(64);
  auto r90 = img;
  Rotate90Byte(r90.data(), scratch.data(), 3, 2, 3);
  // Now 2 wide, 3 high: input (0,0) in column 0 of row 2.
  EXPECT_EQ(Px(r90, 2, 3, 0, 2), 0);
  EXPECT_EQ(Px(r90, 2, 3, 1, 0), 2 + 10);  // input (2, 1)
  auto r270 = img;
  Rotate270Byte(r270.data(), scratch.data(), 3, 2, 3);
  EXPECT_EQ(Px(r270, 2, 3, 1, 0), 0);
  EXPECT_EQ(Px(r270, 2, 3, 0, 2), 2 + 10);
}

TEST(Rotate, HalfTurnOddHeightAndFlipsTogether) {
  const auto img = Labelled(4, 3, 4);
  auto r = img;
  Rotate180Byte(r.data(), 4, 3, 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(r, 4, 4, x, y), Px(img, 4, 4, 3 - x, 2 - y));
  }
  auto f = img;
  FlipByte(kFlipHorizontal | kFlipVertical, 4, 3, f.data(), 4);
  // Mirroring in both directions equals a half turn.
  EXPECT_EQ(f, r);
  // With a single row the pair loop of Rotate180 does not run, so this covers the middle-row step
  // alone.
  auto one = Labelled(5, 1, 3);
  auto want = one;
  FlipByte(kFlipHorizontal, 5, 1, want.data(), 3);
  Rotate180Byte(one.data(), 5, 1, 3);
  EXPECT_EQ(one, want);
}

TEST(FlipNegative, NegativeBeforeRotationAndBufferReuse) {
  RotateBuffer rb;
  FlipParams p;
  p.processFlags = kProcessNegative | kProcessRotate90;
  p.outputWidth = 3;
  p.outputHeight = 2;
  p.rotate = &rb;
  auto img = Labelled(3, 2, 3);
  auto want = img;
  for (auto& s : want) s = static_cast<uint8_t>(~s);
  std::vector<uint8_t> scratch(64);
  Rotate90Byte(want.data(), scratch.data(), 3, 2, 3);
  // Three frames of the same size must share one allocation.
  for (int k = 0; k < 3; ++k) {
    auto out = Labelled(3, 2, 3);
    PL_FlipNegative<uint8_t>(p, out.data(), nullptr, 3, 2);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 3; ++c) {
          const size_t i = y * RowPitch(2, 3, 1) + x * 3 + c;
          ASSERT_EQ(out[i], want[i]);
        }
      }
    }
  }
  EXPECT_EQ(rb.allocations, 1u);
  // A larger frame grows the buffer once instead of writing past it.
  auto big = Labelled(9, 7, 3);
  // Without the resize the turn would write past the vector, since outputCapacity is 0 here and
  // the size check is off.
  big.resize(ImageBytes(7, 9, 3, 1));  // the turned image has longer padded rows
  PL_FlipNegative<uint8_t>(p, big.data(), nullptr, 9, 7);
  EXPECT_GE(rb.bytes, RowPitch(9, 3, 1) * 7);
  EXPECT_EQ(rb.allocations, 2u);
  // A turn that would not fit the caller's buffer is skipped.
  p.processFlags = kProcessRotate90;
  // Turning needs 20 bytes and 8 are available. The negative flag was cleared above, so a skipped
  // turn leaves the image unchanged.
  auto thin = Labelled(5, 1, 1);  // 8 bytes; turned: 5 rows of 4
  p.outputCapacity = thin.size();
  const auto before = thin;
  PL_FlipNegative<uint8_t>(p, thin.data(), nullptr, 5, 1);
  EXPECT_EQ(thin, before);
}

TEST(FlipNegative, SixteenBitCompanionAndOutput) {
  RotateBuffer rb;
  FlipParams p;
  p.processFlags = kProcessNegative;
  p.flipFlags = kFlipHorizontal;
  p.bits = 12;
  p.spp = 3;
  p.output16 = true;
  p.rotate = &rb;
  // The values are chosen so that both steps cancel out: the flip gives 4095, 4094, 4093, 0, 1, 2,
  // and the 12-bit negative, 4095 minus the sample, restores the input order.
  std::vector<uint16_t> out = {0, 1, 2, 4095, 4094, 4093, 0xAAAA, 0xAAAA};  // width 2 + padding? 12 bytes
  // Drops the two filler values, leaving exactly two pixels of three samples.
  out.resize(6);
  std::vector<uint16_t> extra = out;
  PL_FlipNegative<uint16_t>(p, out.data(), extra.data(), 2, 1);
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 4095, 4094, 4093}));
  EXPECT_EQ(extra, out);
}

}  // namespace
}  // namespace brivo
