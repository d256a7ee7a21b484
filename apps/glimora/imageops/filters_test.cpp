#include <gtest/gtest.h>

#include "imageops/engine.h"
#include "imageops/test_images.h"

namespace {

using namespace imageops::testing;

PackedDib Grey(int w, int h, uint8_t v) {
  PackedDib d = PackedDib::Create(w, h, 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) At8(d, x, y) = v;
  return d;
}

int CountOf(const PackedDib& d, uint8_t v) {
  int n = 0;
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x) n += At8(d, x, y) == v;
  return n;
}

TEST(RankFilter, MedianMinimumAndMaximumOfAnImpulse) {
  struct Case {
    int rank;
    int whitePixels;
  } cases[] = {{50, 0}, {0, 0}, {100, 9}};
  for (const Case& c : cases) {
    PackedDib d = Grey(9, 9, 0);
    At8(d, 4, 4) = 255;
    ASSERT_EQ(DibRankFilter(d.get(), 3, 1, c.rank), 1);
    EXPECT_EQ(CountOf(d, 255), c.whitePixels) << c.rank;
  }
  // Two passes: the second works on the first's result (the 3 × 3 square grows to 5 × 5).
  PackedDib d = Grey(9, 9, 0);
  At8(d, 4, 4) = 255;
  DibRankFilter(d.get(), 3, 2, 100);
  EXPECT_EQ(CountOf(d, 255), 25);
}

TEST(RankFilter, ColourChannelsAreRankedApart) {
  // Five red pixels and four blue in a 3 × 3 window: the median is neither.
  PackedDib d = PackedDib::Create(3, 3, 24);
  for (int i = 0; i < 9; ++i) {
    const int x = i % 3, y = i / 3;
    At24(d, x, y, 0) = i < 4 ? 255 : 0;
    At24(d, x, y, 1) = static_cast<uint8_t>(i * 10);
    At24(d, x, y, 2) = i < 4 ? 0 : 255;
  }
  ASSERT_EQ(DibRankFilter(d.get(), 3, 1, 50), 1);
  EXPECT_EQ(At24(d, 1, 1, 0), 0);
  EXPECT_EQ(At24(d, 1, 1, 1), 40);
  EXPECT_EQ(At24(d, 1, 1, 2), 255);
}

TEST(RankFilter, RefusesWhatItCannotDo) {
  PackedDib d = Make(5, 5, 8, Pattern::Random);
  const auto before = Bytes(d.get());
  EXPECT_EQ(DibRankFilter(d.get(), 3, 1, 101), 0);
  EXPECT_EQ(DibRankFilter(d.get(), 3, 1, -1), 0);
  EXPECT_EQ(DibRankFilter(d.get(), 0, 1, 50), 0);
  EXPECT_EQ(DibRankFilter(nullptr, 3, 1, 50), 0);
  EXPECT_EQ(Bytes(d.get()), before);
  // A 1-bit image is ranked byte by byte without reading past its rows.
  PackedDib mono = Make(70, 5, 1, Pattern::Random);
  EXPECT_EQ(DibRankFilter(mono.get(), 5, 1, 50), 1);
}

TEST(Equalisation, WholeImageMappings) {
  // Half 0, half 255: linear maps 0 to 127 and 255 to 255.
  PackedDib d = Grey(4, 2, 0);
  for (int x = 0; x < 4; ++x) At8(d, x, 1) = 255;
  ASSERT_EQ(DibEqualizeLinear(d.get()), 1);
  EXPECT_EQ(At8(d, 0, 0), 127);
  EXPECT_EQ(At8(d, 0, 1), 255);
  // Log and exp send C = 1 to 255 and C = 0 to 0 (nothing below the lowest level).
  for (auto f : {DibEqualizeLog, DibEqualizeExp}) {
    PackedDib e = Grey(2, 1, 0);
    At8(e, 1, 0) = 200;
    f(e.get());
    EXPECT_EQ(At8(e, 1, 0), 255);
  }
  // Best fit of evenly spread levels: low 7, high 247.
  PackedDib ramp = PackedDib::Create(256, 1, 8);
  for (int x = 0; x < 256; ++x) At8(ramp, x, 0) = static_cast<uint8_t>(x);
  ASSERT_EQ(DibEqualizeBestFit(ramp.get()), 1);
  EXPECT_EQ(At8(ramp, 6, 0), 0);
  EXPECT_EQ(At8(ramp, 100, 0), (100 - 7) * 255 / 240);
  EXPECT_EQ(At8(ramp, 248, 0), 255);
  // A constant image: low 100, high 99, every pixel 255.
  PackedDib flat = Grey(3, 3, 100);
  DibEqualizeBestFit(flat.get());
  EXPECT_EQ(CountOf(flat, 255), 9);
  EXPECT_EQ(DibEqualizeLinear(Make(3, 3, 32, Pattern::Ramp).get()), 0);
}

TEST(Equalisation, ColourChannelsGoThroughTheLuminanceTable) {
  // Pure red beside black: 0 maps above 0, so the red pixel gains green and blue.
  PackedDib d = PackedDib::Create(2, 1, 24);
  At24(d, 0, 0, 2) = 255;
  ASSERT_EQ(DibEqualizeLinear(d.get()), 1);
  EXPECT_EQ(At24(d, 0, 0, 2), 255);
  EXPECT_GT(At24(d, 0, 0, 0), 0);
  EXPECT_EQ(At24(d, 0, 0, 0), At24(d, 0, 0, 1));
}

TEST(Equalisation, Tiles) {
  // A window larger than the image gives no tile: refused, unchanged.
  PackedDib d = Make(10, 10, 8, Pattern::Ramp);
  const auto before = Bytes(d.get());
  EXPECT_EQ(DibEqualizeLocalLinear(d.get(), 11), 0);
  EXPECT_EQ(DibEqualizeLocalLinear(d.get(), 0), 0);
  EXPECT_EQ(Bytes(d.get()), before);
  // 130 wide with window 56: the second tile column is 74 wide, so column 129 is mapped with columns 56..129.
  PackedDib wide = PackedDib::Create(130, 56, 8);
  for (int x = 0; x < 130; ++x)
    for (int y = 0; y < 56; ++y) At8(wide, x, y) = x < 56 ? 50 : x < 112 ? 100 : 200;
  ASSERT_EQ(DibEqualizeLocalLinear(wide.get(), 56), 1);
  EXPECT_EQ(At8(wide, 0, 0), 255);     // the first tile is all one level
  EXPECT_EQ(At8(wide, 100, 0), 255 * 56 / 74);
  EXPECT_EQ(At8(wide, 129, 0), 255);
  // Black stays black under every tile mapping of a colour image.
  for (auto f : {DibEqualizeLocalLinear, DibEqualizeLocalLog, DibEqualizeLocalExp, DibEqualizeLocalBestFit}) {
    PackedDib c = Make(8, 8, 24, Pattern::Random);
    for (int ch = 0; ch < 3; ++ch) At24(c, 3, 3, ch) = 0;
    ASSERT_EQ(f(c.get(), 4), 1);
    EXPECT_EQ(At24(c, 3, 3, 0) + At24(c, 3, 3, 1) + At24(c, 3, 3, 2), 0);
  }
}

TEST(Convolution, BuiltinKernelsOnFlatAndImpulseImages) {
  const KERNAL* lopass = BuiltinKernelNamed(u"lopass 3x3");
  const KERNAL* laplace = BuiltinKernelNamed(u"laplace 3x3");
  const KERNAL* sculpt = BuiltinKernelNamed(u"sculpt ");
  PackedDib flat = Grey(5, 5, 77);
  ASSERT_EQ(DibConvolve(flat.get(), lopass, 1, 10), 1);
  EXPECT_EQ(CountOf(flat, 77), 25);
  DibConvolve(flat.get(), laplace, 1, 10);
  EXPECT_EQ(At8(flat, 2, 2), 0);
  EXPECT_EQ(At8(flat, 0, 0), 77);  // outside the computed region
  PackedDib s = Grey(5, 5, 77);
  DibConvolve(s.get(), sculpt, 1, 10);
  EXPECT_EQ(At8(s, 2, 2), 128);
  // A single 100 in black: 800 clamps to 255 at the pixel, -100 to 0 around it.
  PackedDib imp = Grey(5, 5, 0);
  At8(imp, 2, 2) = 100;
  DibConvolve(imp.get(), laplace, 1, 10);
  EXPECT_EQ(At8(imp, 2, 2), 255);
  EXPECT_EQ(At8(imp, 1, 2), 0);
}

TEST(Convolution, StrengthBoostAndRefusals) {
  // orig 100, convolution (the right neighbour) 110: strength 20 doubles the change, 0 keeps the original.
  const KERNAL right = KernelFromGrid(u"right", 2, 1, 0, 0, 0, {0, 1}, {false, true});
  for (auto [strength, expected] : {std::pair{20, 120}, std::pair{0, 100}, std::pair{10, 110}, std::pair{5, 105}}) {
    PackedDib d = Grey(2, 1, 110);
    At8(d, 0, 0) = 100;
    ASSERT_EQ(DibConvolve(d.get(), &right, 1, strength), 1);
    EXPECT_EQ(At8(d, 0, 0), expected) << strength;
  }
  const KERNAL plus10 = KernelFromGrid(u"plus", 1, 1, 0, 0, 10, {1}, {true});
  // Boost 10 on a result of 250 clamps at 255.
  PackedDib d = Grey(1, 1, 250);
  DibConvolve(d.get(), &plus10, 1, 10);
  EXPECT_EQ(At8(d, 0, 0), 255);
  // A kernel whose point lies outside its box is not trusted; depths other than 8 and 24 are refused.
  KERNAL bad = plus10;
  bad.points[0].dx = 5;
  PackedDib g = Grey(9, 9, 3);
  EXPECT_EQ(DibConvolve(g.get(), &bad, 1, 10), 0);
  EXPECT_EQ(DibConvolve(Make(5, 5, 32, Pattern::Ramp).get(), &plus10, 1, 10), 0);
  EXPECT_EQ(DibConvolve(g.get(), &plus10, 0, 10), 0);
  EXPECT_EQ(DibConvolve(g.get(), nullptr, 1, 10), 0);
}

TEST(EdgeFilters, SobelOfAStepAndRobertsOfADiagonal) {
  PackedDib d = Grey(8, 5, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 4; x < 8; ++x) At8(d, x, y) = 255;
  ASSERT_EQ(DibSobel(d.get()), 1);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(At8(d, 3, y), 255);
    EXPECT_EQ(At8(d, 4, y), 255);
    EXPECT_EQ(At8(d, 1, y), 0);
    EXPECT_EQ(At8(d, 0, y), 0);  // copies column 1
    EXPECT_EQ(At8(d, 7, y), 0);  // copies column 6
  }
  PackedDib r = Grey(4, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) At8(r, x, y) = x > y ? 255 : 0;
  ASSERT_EQ(DibRoberts(r.get()), 1);
  EXPECT_EQ(At8(r, 1, 2), 255);  // √(255² + 255²) is stored as 255
  EXPECT_EQ(DibSobel(Make(4, 4, 16, Pattern::Ramp).get()), 0);
  EXPECT_EQ(DibRoberts(Make(4, 4, 1, Pattern::Ramp).get()), 0);
  // Images too small for a neighbourhood stay as they are.
  PackedDib tiny = Make(2, 2, 24, Pattern::Random);
  const auto before = Bytes(tiny.get());
  EXPECT_EQ(DibSobel(tiny.get()), 1);
  EXPECT_EQ(Bytes(tiny.get()), before);
}

}  // namespace
