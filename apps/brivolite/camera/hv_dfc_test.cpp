#include "hv_dfc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A padded 24-bit frame of width w, height h, every byte v, padding bytes 0xEE.
std::vector<uchar> frameOf(int w, int h, uchar v) {
  const int s = (w * 3 + 3) / 4 * 4;
  std::vector<uchar> f(size_t(s) * h, 0xEE);
  for (int y = 0; y < h; ++y) std::memset(f.data() + y * s, v, size_t(w) * 3);
  return f;
}

struct Progress {
  std::vector<std::pair<int, int>> steps;
  bool done = false;
  static void cb(void* ctx, int a, int b, void* data) {
    auto* p = static_cast<Progress*>(ctx);
    if (data)
      p->done = true;
    else
      p->steps.push_back({a, b});
  }
};

TEST(Dfc, AveragesTheCapturedFramesSkippingRowPadding) {
  const int w = 5, h = 4;  // 15 bytes a row, padded to 16
  HvDfc dfc;
  Progress progress;
  EXPECT_FALSE(dfc.initDfc(w, h, 3, &Progress::cb, &progress));
  for (uchar v : {uchar(10), uchar(20), uchar(36)}) {
    auto f = frameOf(w, h, v);
    EXPECT_FALSE(dfc.dfcRender(f.data()));
  }
  EXPECT_TRUE(progress.done);
  EXPECT_EQ(progress.steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
  ASSERT_TRUE(dfc.isDfcReady());
  for (int i = 0; i < w * h * 3; ++i) ASSERT_EQ(dfc.dark()[i], 22) << i;  // 66 / 3
  auto f = frameOf(w, h, 30);
  EXPECT_TRUE(dfc.dfcRender(f.data()));
  dfc.dfc(f.data());  // not enabled yet
  EXPECT_EQ(f[0], 30);
  dfc.enableDfc(true);
  dfc.dfc(f.data());
  EXPECT_EQ(f[0], 8);
  EXPECT_EQ(f[15], 0xEE);  // padding untouched
  auto dim = frameOf(w, h, 5);
  dfc.dfc(dim.data());
  EXPECT_EQ(dim[0], 0);  // saturates at 0
}

TEST(Dfc, OneFrameCaptureAndNoSize) {
  HvDfc dfc;
  EXPECT_TRUE(dfc.initDfc(0, 10, 3, nullptr, nullptr));
  EXPECT_FALSE(dfc.initDfc(4, 3, 1, nullptr, nullptr));
  auto f = frameOf(4, 3, 77);
  dfc.dfcRender(f.data());
  ASSERT_TRUE(dfc.isDfcReady());
  EXPECT_EQ(dfc.dark()[35], 77);
  // A second init during a capture ends it early with what was summed.
  EXPECT_FALSE(dfc.initDfc(4, 3, 5, nullptr, nullptr));
  auto g = frameOf(4, 3, 9);
  dfc.dfcRender(g.data());
  EXPECT_TRUE(dfc.initDfc(4, 3, 5, nullptr, nullptr));
  EXPECT_EQ(dfc.dark()[0], 9);
}

TEST(Dfc, HotPixelsOfABlackFrameAreRepairedButNotOnTheBorder) {
  const int w = 6, h = 5;
  auto* dark = static_cast<uchar*>(std::calloc(size_t(w) * h * 3, 1));
  auto put = [&](int x, int y, uchar v) { std::memset(dark + (y * w + x) * 3, v, 3); };
  put(2, 2, 255);
  put(3, 2, 255);  // adjacent: the second uses the first's repaired value
  put(0, 3, 255);  // border: never a hot pixel
  HvDfc dfc;
  dfc.initDfc(w, h, 1, nullptr, nullptr);  // the size comes with a capture
  auto black = frameOf(w, h, 0);
  dfc.dfcRender(black.data());
  EXPECT_TRUE(dfc.hotPixels().isEmpty());
  dfc.setDfcData(dark);
  ASSERT_EQ(dfc.hotPixels().size(), 2);
  EXPECT_EQ(dfc.hotPixels()[0], (QPair<int64_t, int64_t>(2, 2)));
  EXPECT_EQ(dfc.hotPixels()[1], (QPair<int64_t, int64_t>(3, 2)));

  const int s = (w * 3 + 3) / 4 * 4;
  std::vector<uchar> f(size_t(s) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memset(f.data() + y * s + x * 3, 40 + x * 4 + y, 3);  // below 64
  auto at = [&](int x, int y) { return int(f[y * s + x * 3]); };
  const int above2 = at(2, 1), below2 = at(2, 3), left2 = at(1, 2);
  const int above3 = at(3, 1), below3 = at(3, 3), right3 = at(4, 2);
  dfc.enableDfc(true);
  dfc.dfc(f.data());
  // Subtraction first: the hot pixel itself went to 0 before the repair.
  const int fixed2 = (above2 + below2 + left2 + 0) / 4;
  EXPECT_EQ(at(2, 2), fixed2);
  EXPECT_EQ(at(3, 2), (above3 + below3 + fixed2 + right3) / 4);
  EXPECT_EQ(at(0, 3), 0);  // the border pixel is only subtracted

  // A frame that is not dark has no hot pixels; a new dark frame replaces the list.
  auto* bright = static_cast<uchar*>(std::malloc(size_t(w) * h * 3));
  std::memset(bright, 200, size_t(w) * h * 3);
  dfc.setDfcData(bright);
  EXPECT_TRUE(dfc.hotPixels().isEmpty());
}

}  // namespace
