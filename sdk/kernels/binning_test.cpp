/*
 * Pins down the binned image size and the pixel values that in-place binning leaves at the front
 * of its buffer. Output rows are packed at the binned width, so expectations index them with that
 * stride and not the input's. The cases cover summing and averaging, colour and mono, 8-bit and
 * 16-bit samples.
 */
#include "kernels/binning.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace brivo {
namespace {

// The quotient is cut to a whole number and then down to an even one: 750 / 8 gives 93, then 92.
TEST(Binning, BinnedSizesAreEven) {
  EXPECT_EQ(BinnedSize(1000, 2), 500);
  EXPECT_EQ(BinnedSize(750, 2), 374);
  EXPECT_EQ(BinnedSize(1000, 3), 332);
  EXPECT_EQ(BinnedSize(750, 3), 250);
  EXPECT_EQ(BinnedSize(1000, 8), 124);
  EXPECT_EQ(BinnedSize(750, 8), 92);
}

TEST(Binning, ColourKeepsTheMosaicAndSaturatesInAddMode) {
  const int w = 8;
  const int h = 4;
  std::vector<uint8_t> raw(w * h);
  for (int i = 0; i < w * h; ++i) raw[i] = static_cast<uint8_t>(i * 3);
  auto at = [&](int x, int y) { return unsigned{raw[y * w + x]}; };
  auto add = raw;
  BinRaw(add.data(), w, h, 2, false, 8, true);
  // Every second sample is summed, so colours stay apart: 0 + 6 + 48 + 54 = 108.
  EXPECT_EQ(add[0], std::min(255u, at(0, 0) + at(2, 0) + at(0, 2) + at(2, 2)));
  EXPECT_EQ(add[1], std::min(255u, at(1, 0) + at(3, 0) + at(1, 2) + at(3, 2)));
  EXPECT_EQ(add[4 + 1], std::min(255u, at(1, 1) + at(3, 1) + at(1, 3) + at(3, 3)));
  std::vector<uint8_t> avg = {10, 0, 11, 0, 0, 0, 0, 0, 11, 0, 11, 0, 0, 0, 0, 0};
  BinRaw(avg.data(), 4, 4, 2, true, 8, true);
  // The mean is truncated, not rounded: 43 / 4 is 10.75.
  EXPECT_EQ(avg[0], 10);
}

TEST(Binning, MonoDepthLimitsAndAverages) {
  for (int f = 2; f <= 8; ++f) {
    std::vector<uint16_t> raw(48 * 48, 1000);
    BinRaw(raw.data(), 48, 48, f, false, 12, false);
    EXPECT_EQ(raw[0], f == 2 ? 4000 : 4095) << f;
    std::vector<uint16_t> a(48 * 48, 1000);
    BinRaw(a.data(), 48, 48, f, true, 12, false);
    EXPECT_EQ(a[0], 1000) << f;
    std::vector<uint8_t> b(48 * 48, 3);
    BinRaw(b.data(), 48, 48, f, false, 8, true);
    EXPECT_EQ(b[0], std::min(255, 3 * f * f)) << f;
  }
  std::vector<uint8_t> block(10 * 10, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) block[y * 10 + x] = static_cast<uint8_t>(y * 5 + x);
  }
  BinRaw(block.data(), 10, 10, 5, true, 8, false);
  EXPECT_EQ(block[0], 12);
  std::vector<uint8_t> same(16);
  std::iota(same.begin(), same.end(), 0);
  const auto before = same;
  // Factors 1 and 9 must leave the image as it was.
  BinRaw(same.data(), 4, 4, 1, false, 8, false);
  BinRaw(same.data(), 4, 4, 9, false, 8, false);
  EXPECT_EQ(same, before);
}

}  // namespace
}  // namespace brivo
