#include "imageops/quantize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "imageops/test_images.h"

namespace {

using namespace imageops::testing;

TEST(Quantise, DepthChanges) {
  // 24 to 24: nothing to do, untouched.
  Slot same(Make(5, 5, 24, Pattern::Random));
  void* was = same.p;
  EXPECT_EQ(DibColorQuantize(&same.p, 24), 0);
  EXPECT_EQ(same.p, was);
  // 8 to 24: the expansion through the table.
  PackedDib pal = Make(3, 2, 8, Pattern::Random, 4, false);
  const RGBQUAD c = DibColors(pal.get())[At8(pal, 1, 1)];
  Slot up(PackedDib::CopyOf(pal.get()));
  ASSERT_EQ(DibColorQuantize(&up.p, 24), 1);
  EXPECT_EQ(up.bits(), 24);
  const uint8_t* px = DibBits(up.p) + DibStride(up.p) + 3;
  EXPECT_EQ(px[0], c.rgbBlue);
  EXPECT_EQ(px[2], c.rgbRed);
  // Unsupported targets and sources are refused before anything changes (the slot keeps its palette image).
  Slot keep(PackedDib::CopyOf(pal.get()));
  was = keep.p;
  EXPECT_EQ(DibColorQuantize(&keep.p, 2), 0);
  EXPECT_EQ(keep.p, was);
  EXPECT_EQ(keep.bits(), 8);
  Slot deep(Make(3, 3, 48, Pattern::Ramp));
  EXPECT_EQ(DibColorQuantize(&deep.p, 8), 0);
}

TEST(Quantise, LearnedTables) {
  // To 1 bit: two entries learned from a black and white image, most significant bit first.
  PackedDib bw = PackedDib::Create(40, 40, 24);
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 40; ++x)
      for (int ch = 0; ch < 3; ++ch) At24(bw, x, y, ch) = 255;
  Slot one(std::move(bw));
  ASSERT_EQ(DibColorQuantize(&one.p, 1), 1);
  ASSERT_EQ(one.bits(), 1);
  const RGBQUAD* t = DibColors(one.p);
  const int left = DibBits(one.p)[0] >> 7, right = (DibBits(one.p)[4] >> 7) & 1;
  EXPECT_NE(left, right);
  EXPECT_LT(t[left].rgbRed, 20);
  EXPECT_GT(t[right].rgbRed, 235);
  // One colour: every pixel the same index; an odd width never samples the row padding.
  for (int bits : {4, 8}) {
    PackedDib flat = Make(13, 9, 24, Pattern::Flat);
    Slot q(std::move(flat));
    ASSERT_EQ(DibColorQuantize(&q.p, bits), 1);
    std::set<int> indexes;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        const uint8_t* row = DibBits(q.p) + DibStride(q.p) * static_cast<size_t>(y);
        indexes.insert(bits == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4));
      }
    EXPECT_EQ(indexes.size(), 1u) << bits;
    const RGBQUAD e = DibColors(q.p)[*indexes.begin()];
    EXPECT_NEAR(e.rgbBlue, 100, 2);
    EXPECT_NEAR(e.rgbRed, 160, 2);
  }
  // Fewer than 100 samples (delta at least 1) and fewer pixels than the sampling step.
  for (int w : {3, 40}) {
    Slot small(Make(w, 3, 24, Pattern::Random));
    EXPECT_EQ(DibColorQuantize(&small.p, 8), 1);
  }
}

}  // namespace
