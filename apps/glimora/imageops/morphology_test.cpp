#include <gtest/gtest.h>

#include "imageops/engine.h"
#include "imageops/test_images.h"

namespace {

using namespace imageops::testing;

PackedDib Black(int w, int h) { return PackedDib::Create(w, h, 8); }

int White(const PackedDib& d) {
  int n = 0;
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x) n += At8(d, x, y) == 255;
  return n;
}

const KERNAL& Element(const char16_t* name) { return *BuiltinKernelNamed(name); }

TEST(Morphology, DilationAndErosionByThePointList) {
  const KERNAL& cross = Element(u"Cross 3x3");
  // One pass: a plus of 5; two passes: a diamond of 13.
  for (auto [passes, expected] : {std::pair{1, 5}, std::pair{2, 13}}) {
    PackedDib d = Black(9, 9);
    At8(d, 4, 4) = 255;
    ASSERT_EQ(DibDilateGrey(d.get(), cross.points.data(), cross.count, passes), 1);
    EXPECT_EQ(White(d), expected);
  }
  // Erosion of a 3 × 3 white square leaves its centre.
  PackedDib sq = Black(7, 7);
  for (int y = 2; y < 5; ++y)
    for (int x = 2; x < 5; ++x) At8(sq, x, y) = 255;
  DibErodeGrey(sq.get(), cross.points.data(), cross.count, 1);
  EXPECT_EQ(White(sq), 1);
  EXPECT_EQ(At8(sq, 3, 3), 255);
  // An element without its centre keeps an isolated pixel: every sample it sees is 0.
  const KERNAL& ring = Element(u"Ring 3x3");
  PackedDib lone = Black(5, 5);
  At8(lone, 2, 2) = 255;
  DibDilateGrey(lone.get(), ring.points.data(), ring.count, 1);
  EXPECT_EQ(At8(lone, 2, 2), 255);
  EXPECT_EQ(White(lone), 9);
  // The 2 × 2 square grows a pixel to the left and downwards in memory: up and left on the screen.
  const KERNAL& sq2 = Element(u"Square 2x2");
  PackedDib one = Black(5, 5);
  At8(one, 2, 2) = 255;
  DibDilateGrey(one.get(), sq2.points.data(), sq2.count, 1);
  EXPECT_EQ(White(one), 4);
  EXPECT_EQ(At8(one, 1, 3), 255);
  EXPECT_EQ(At8(one, 1, 2), 255);
  EXPECT_EQ(At8(one, 2, 3), 255);
}

TEST(Morphology, ColourChannelsApartAndDepthsRefused) {
  const KERNAL& row = Element(u"Row 3x1");
  PackedDib c = PackedDib::Create(3, 1, 24);
  At24(c, 0, 0, 0) = 200;  // blue at the left
  At24(c, 2, 0, 2) = 90;   // red at the right
  ASSERT_EQ(DibDilateColor(c.get(), row.points.data(), row.count, 1), 1);
  EXPECT_EQ(At24(c, 1, 0, 0), 200);
  EXPECT_EQ(At24(c, 1, 0, 2), 90);
  EXPECT_EQ(At24(c, 2, 0, 0), 0);
  EXPECT_EQ(DibDilateGrey(c.get(), row.points.data(), row.count, 1), 0);
  PackedDib g = Make(4, 4, 8, Pattern::Random);
  EXPECT_EQ(DibErodeColor(g.get(), row.points.data(), row.count, 1), 0);
}

TEST(Morphology, DispatcherTable) {
  // Opening with 2 passes erodes twice, then dilates twice: a 5 × 5 square survives a cross, a 3 × 3 one not.
  PackedDib d = Black(15, 15);
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 6; ++x) At8(d, x, y) = 255;
  for (int y = 9; y < 12; ++y)
    for (int x = 9; x < 12; ++x) At8(d, x, y) = 255;
  ASSERT_EQ(DibMorphology(d.get(), 8, 2, 10, 3, 0, 2, 50), 1);
  EXPECT_EQ(At8(d, 3, 3), 255);
  EXPECT_EQ(At8(d, 10, 10), 0);
  // Watershed is not computed: failure and no change, on both depths; so are the 8-bit-only filters on
  // colour and every choice out of range.
  PackedDib g = Make(9, 9, 8, Pattern::Random);
  PackedDib c = Make(9, 9, 24, Pattern::Random);
  const auto gb = Bytes(g.get()), cb = Bytes(c.get());
  EXPECT_EQ(DibMorphology(g.get(), 8, 1, 10, 0, 0, 9, 50), 0);
  EXPECT_EQ(DibMorphology(c.get(), 24, 1, 10, 0, 0, 9, 50), 0);
  for (int filter : {6, 7, 8}) EXPECT_EQ(DibMorphology(c.get(), 24, 1, 10, 0, 0, filter, 50), 0);
  EXPECT_EQ(DibMorphology(g.get(), 8, 1, 10, 7, 0, 0, 50), 0);
  EXPECT_EQ(DibMorphology(g.get(), 8, 1, 10, 0, 3, 4, 50), 0);
  EXPECT_EQ(DibMorphology(g.get(), 8, 1, 10, 0, 0, 10, 50), 0);
  EXPECT_EQ(DibMorphology(g.get(), 16, 1, 10, 0, 0, 0, 50), 0);
  EXPECT_EQ(Bytes(g.get()), gb);
  EXPECT_EQ(Bytes(c.get()), cb);
  // Top hat and well run as convolutions on colour too.
  EXPECT_EQ(DibMorphology(c.get(), 24, 1, 10, 0, 1, 4, 50), 1);
  EXPECT_EQ(DibMorphology(c.get(), 24, 1, 10, 0, 2, 5, 50), 1);
}

TEST(Morphology, GradientIsDilationMinusErosion) {
  PackedDib d = Black(7, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 4; x < 7; ++x) At8(d, x, y) = 200;
  ASSERT_EQ(DibMorphology(d.get(), 8, 1, 10, 0, 0, 6, 50), 1);
  EXPECT_EQ(At8(d, 1, 3), 0);
  EXPECT_EQ(At8(d, 3, 3), 200);
  EXPECT_EQ(At8(d, 4, 3), 200);
  EXPECT_EQ(At8(d, 6, 3), 0);
}

TEST(Morphology, BinarisationThroughAShortTable) {
  // An 8-bit image with a 4-entry table of reds 40, 80, 120, 200: threshold 50 splits at 40 + 80 = 120, so
  // entries above 120 become the index of the grey nearest to 200, the others that nearest to 40.
  BITMAPINFOHEADER h{40, 4, 1, 1, 8, 0, 0, 0, 0, 4, 0};
  void* block = std::calloc(1, 40 + 16 + 4);
  std::memcpy(block, &h, 40);
  PackedDib d = PackedDib::Adopt(block);
  RGBQUAD* t = DibColors(d.get());
  const uint8_t reds[4] = {40, 80, 120, 200};
  for (int i = 0; i < 4; ++i) t[i] = RGBQUAD{reds[i], reds[i], reds[i], 0};
  for (int x = 0; x < 4; ++x) d.bits()[x] = static_cast<uint8_t>(x);
  ASSERT_EQ(DibBinarize(d.get(), 50), 1);
  EXPECT_EQ(d.bits()[0], 0);
  EXPECT_EQ(d.bits()[2], 0);
  EXPECT_EQ(d.bits()[3], 3);
  // With 256 entries the split is threshold × 255 / 100.
  PackedDib g = Black(3, 1);
  At8(g, 0, 0) = 127;
  At8(g, 1, 0) = 128;
  DibBinarize(g.get(), 50);
  EXPECT_EQ(At8(g, 0, 0), 0);
  EXPECT_EQ(At8(g, 1, 0), 255);
}

TEST(Morphology, DistanceMap) {
  // A white band 7 rows high: a pixel beside the background in its column is 10, three away 30.
  PackedDib d = Black(64, 9);
  for (int y = 1; y < 8; ++y)
    for (int x = 0; x < 64; ++x) At8(d, x, y) = 255;
  ASSERT_EQ(DibDistance(d.get(), 50), 1);
  EXPECT_EQ(At8(d, 30, 0), 0);
  EXPECT_EQ(At8(d, 30, 1), 10);
  EXPECT_EQ(At8(d, 30, 4), 40);
  // The ends of a row count as lying ⌊√W⌋ pixels from the background: a run from the left edge of a
  // 64-wide row starts at 9 (one row: the vertical pass changes nothing but the scale).
  PackedDib row = Black(64, 1);
  for (int x = 0; x < 20; ++x) At8(row, x, 0) = 255;
  ASSERT_EQ(DibDistance(row.get(), 50), 1);
  EXPECT_EQ(At8(row, 0, 0), 90);
  EXPECT_EQ(At8(row, 19, 0), 10);
  EXPECT_EQ(At8(row, 20, 0), 0);
  EXPECT_EQ(DibDistance(Make(4, 4, 24, Pattern::Ramp).get(), 50), 0);
}

TEST(Morphology, ThinningLeavesAOnePixelSkeleton) {
  // A bright filled rectangle on black: the skeleton, bright on black, is one pixel wide.
  PackedDib d = PackedDib::Create(30, 16, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 30; ++x) At8(d, x, y) = x >= 5 && x < 25 && y >= 4 && y < 12 ? 255 : 0;
  ASSERT_EQ(DibThin(d.get(), 50), 1);
  int skeleton = 0;
  for (int y = 2; y < 14; ++y) {
    int inRow = 0;
    for (int x = 2; x < 28; ++x) inRow += At8(d, x, y) == 255;
    skeleton += inRow;
    // No 2 × 2 block of skeleton anywhere.
    for (int x = 2; x < 27; ++x)
      EXPECT_FALSE(At8(d, x, y) == 255 && At8(d, x + 1, y) == 255 && At8(d, x, y + 1) == 255 && At8(d, x + 1, y + 1) == 255);
  }
  EXPECT_GT(skeleton, 10);
  EXPECT_LT(skeleton, 60);
  EXPECT_EQ(At8(d, 3, 8), 0);  // the black surround stays background
}

}  // namespace
