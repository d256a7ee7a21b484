/*
 * Checks the padded geometry, the band threads and the plane store that a fusion run stands on,
 * mostly against fixed numbers. The band tests start a real pool, let it write through captured
 * references and look at the results after Run has returned. The plane tests see whether a plane
 * keeps its contents across a release, and take small images through EdfSetupContext and then
 * EdfStorePlane to compare the padded cells with a reflection computed here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edf/context.h"

namespace edf {
namespace {

TEST(EdfGeometry, NiceSizeIsTheNextFastTransformSize) {
  // The result lies strictly above a + 3: for 1 the multiple 4 is too small, so 8 comes out. For
  // 100, 104 = 8 x 13 is passed over because of its odd part 13, and 108 = 4 x 27 is taken.
  const std::pair<int, int> cases[] = {{10, 16},    {100, 108},   {480, 512},   {640, 672},   {768, 800},
                                       {1000, 1024}, {1024, 1152}, {1280, 1344}, {1536, 1600}, {2048, 2304},
                                       {3648, 3840}, {5472, 6144}, {1, 8}};
  for (auto [a, b] : cases) EXPECT_EQ(NiceSize(a), b) << a;
}

TEST(EdfGeometry, NiceSizeFallsBackToAMultipleOfFourPastTheSearch) {
  // Above about 14,000 pixels the fast sizes lie more than 2000 apart.
  int failing = 0;
  for (int a = 14000; a < 40000 && !failing; a += 97) {
    const int b = NiceSize(a);
    ASSERT_EQ(b % 4, 0);
    ASSERT_GE(b, a + 4);
    if (b == ((a + 7) & ~3) && b > a + 4 + 3) failing = a;
    int odd = b;
    while (odd % 2 == 0) odd /= 2;
    // The accepted odd parts end at 27, so a larger one shows that the search gave up at this a.
    if (odd > 27) failing = a;
  }
  ASSERT_NE(failing, 0) << "no size past the search was found";
  EXPECT_EQ(NiceSize(failing), (failing + 4 + 3) & ~3);
}

TEST(EdfGeometry, PyramidLevelsHalveWithABorderOfTwo) {
  const PyramidGeometry g = MakePyramidGeometry(1024, 768);
  EXPECT_EQ(g.top, 9);
  // Inside the border a level has half the cells of the one before: 1028 - 4 = 1024, halved and
  // with 4 added, is 516. The last entry is the residual, as large as level 9.
  const int w[] = {1028, 516, 260, 132, 68, 36, 20, 12, 8, 6, 6};
  const int h[] = {772, 388, 196, 100, 52, 28, 16, 10, 8, 6, 6};
  for (int k = 0; k <= 10; ++k) {
    EXPECT_EQ(g.w[k], w[k]) << k;
    EXPECT_EQ(g.h[k], h[k]) << k;
  }
  // The sum of w x h over levels 1 to 10, from 516 x 388 = 200208 down to 6 x 6 twice; level 0 has
  // its own plane and is not counted.
  EXPECT_EQ(g.regionSize, 269488u);
  // 10 rows do not halve into 8: level 8 keeps a border of three at its far end.
  EXPECT_EQ(g.bottomBorder[8], 3);
  EXPECT_EQ(g.rightBorder[8], 2);

  const PyramidGeometry small = MakePyramidGeometry(12, 12);  // an 8 x 8 image
  EXPECT_EQ(small.top, 3);
  EXPECT_EQ(small.w[1], 10);
  EXPECT_EQ(small.w[2], 8);
  EXPECT_EQ(small.w[3], 6);
  EXPECT_EQ(small.w[4], 6);
  EXPECT_EQ(small.regionSize, 236u);
}

TEST(EdfBands, PoolSizeFollowsTheStackAndTheProcessors) {
  struct Case {
    int images, width, height, processors, threads;
  } cases[] = {
      {3, 4000, 3000, 8, 0},    // fewer than four images
      {4, 1024, 1024, 8, 0},    // 4 x 1152 x 1152 is one block
      {8, 1024, 1024, 8, 2},    // two blocks
      {8, 4000, 3000, 8, 4},
      {8, 4000, 3000, 3, 2},    // an odd count loses one
      {8, 4000, 3000, 1, 0},
      {64, 120, 4000, 8, 0},    // narrower than 128
  };
  for (const Case& c : cases)
    EXPECT_EQ(BandThreadCount(c.images, c.width, c.height, NiceSize(c.width), NiceSize(c.height), c.processors),
              c.threads)
        << c.images << " x " << c.width << " x " << c.height << " on " << c.processors;
}

TEST(EdfBands, EveryThreadTakesItsInterleavedRowsAndSmallLevelsRunOnOne) {
  EdfFusionContext c;
  c.bands.Start(4);
  ASSERT_EQ(c.bands.Threads(), 4);
  std::vector<int> owner(37, -1);
  // The bands write owner without a lock: no two of them touch the same element, and Run waits for
  // them before the check below.
  c.bands.Run(kJobOther, 4, [&](int band, int count) {
    for (int r = band; r < 37; r += count) owner[r] = band;
  });
  for (int r = 0; r < 37; ++r) EXPECT_EQ(owner[r], r % 4);
  EXPECT_EQ(c.Share(kJobBoxMean, 510), 1);
  EXPECT_EQ(c.Share(kJobBoxMean, 511), 4);
  EXPECT_EQ(c.Share(kJobSelectLevel, 4), 1);
  EXPECT_EQ(c.Share(kJobSelectLevel, 5), 4);
  EXPECT_EQ(c.Share(kJobColourLaplacian, 3), 1);
  EXPECT_EQ(c.Share(kJobColourLaplacian, 4), 4);
  int calls = 0;
  c.bands.Run(kJobBoxMean, 1, [&](int band, int count) {
    EXPECT_EQ(band, 0);
    EXPECT_EQ(count, 1);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  // The pool's destructor calls Stop again at the end of the test, so Stop has to stand a second
  // call.
  c.bands.Stop();
  EXPECT_EQ(c.bands.Threads(), 0);
}

TEST(EdfPlanes, StoreKeepsPlanesBoundAndCountsUsesDownToZero) {
  PlaneStore s;
  s.Create(2, 64);
  uint32_t* a = s.AcquireImage(0);
  ASSERT_NE(a, nullptr);
  a[0] = 42;
  // Two releases against one acquire: the count stops at zero, and the block stays bound to id 0
  // with the 42 still in it.
  s.ReleaseImage(0);
  s.ReleaseImage(0);
  EXPECT_EQ(s.UseCount(0), 0);
  EXPECT_EQ(s.AcquireImage(0), a);
  EXPECT_EQ(a[0], 42u);
  EXPECT_EQ(s.UseCount(0), 1);
  EXPECT_NE(s.AcquireWork(kFusedColour), a);
  EXPECT_EQ(s.AllocatedPlanes(), 2u);
}

// The cells right of and below the image mirror about its last column and row, however far the padding
// reaches, with the border flag.
TEST(EdfPlanes, BorderMirrorsAboutTheImageEdges) {
  for (auto [w, h] : {std::pair{100, 10}, std::pair{1, 1}, std::pair{3, 40}}) {
    EdfFusionContext c;
    ASSERT_TRUE(EdfSetupContext(c, w, h, 1));
    const size_t stride = RowStride(w);
    std::vector<uint8_t> rows(stride * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rows[stride * y + 3 * x] = static_cast<uint8_t>(x + 16 * y);
    ASSERT_TRUE(EdfStorePlane(c, 0, rows.data()));
    const uint32_t* p = c.store.AcquireImage(0);
    // Mirrors without repeating the edge pixel: for n = 100 the period is 198, so -1 maps to 1 and
    // 104 to 94. A single pixel would give a period of zero and a division by it, hence the early
    // return.
    auto reflect = [](int j, int n) {
      if (n == 1) return 0;
      const int period = 2 * (n - 1);
      j %= period;
      if (j < 0) j += period;
      return j < n ? j : period - j;
    };
    for (int y = 0; y < c.paddedHeight; ++y)
      for (int x = 0; x < c.paddedWidth; ++x) {
        const int ix = x - c.margin, iy = y - c.margin;
        const bool inside = ix >= 0 && ix < w && iy >= 0 && iy < h;
        const uint32_t cell = p[static_cast<size_t>(y) * c.paddedWidth + x];
        EXPECT_EQ(CellByte(cell, kBlue), (reflect(ix, w) + 16 * reflect(iy, h)) & 0xFF) << w << "x" << h << " at " << x << "," << y;
        EXPECT_EQ(CellFlag(cell), inside ? kFlagImage : kFlagOutside);
      }
    if (w == 100) {
      // 100 x 10 pads to 108 x 16 with a margin of 3: the right border is 5 cells wide.
      EXPECT_EQ(c.paddedWidth, 108);
      EXPECT_EQ(c.margin, 3);
      EXPECT_EQ(CellByte(p[static_cast<size_t>(c.margin) * 108 + 107], kBlue), 94);
    }
  }
}

}  // namespace
}  // namespace edf
