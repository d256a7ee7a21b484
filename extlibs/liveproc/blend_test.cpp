#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "hv_blend.h"
#include "processing_test_support.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Events {
  std::vector<int> seen;
  static void On(void* ctx, int e) { static_cast<Events*>(ctx)->seen.push_back(e); }
};

// A blender over an 8 x 8 frame canvas, its thread left out: the test blends with blendNext.
struct Canvas {
  Events events;
  CHvBlend b{kW, kH, 8 * kW, 8 * kH, cv::Point(4 * kW, 4 * kH), &Events::On, &events, false};
};

cv::Mat Region(CHvBlend& b, int x, int y) { return b.canvas()(cv::Rect(x, y, kW, kH)); }

TEST(BlendCanvas, TheBackgroundIsACheckerboardFromTheBottomLeft) {
  cv::Mat m(260, 300, CV_8UC3);
  CHvBlend::fillPattern(m);
  EXPECT_EQ(m.at<cv::Vec3b>(259, 0), cv::Vec3b(204, 204, 204));
  EXPECT_EQ(m.at<cv::Vec3b>(259, 128), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(m.at<cv::Vec3b>(131, 0), cv::Vec3b(255, 255, 255)) << "the band above starts one square right";
  EXPECT_EQ(m.at<cv::Vec3b>(131, 128), cv::Vec3b(204, 204, 204));
  EXPECT_EQ(m.at<cv::Vec3b>(0, 200), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(m.at<cv::Vec3b>(0, 299), cv::Vec3b(204, 204, 204)) << "every 256 columns";
}

TEST(BlendCanvas, AFrameOnBlankCanvasIsWrittenAsItIsAndOneTouchingTheEdgeFails) {
  Canvas c;
  const cv::Mat f = proc_testing::TexturedScene(kW, kH, 3);
  int x = 0, y = 0;
  bool tooFar = false, outside = false;
  EXPECT_TRUE(c.b.offsetToView(x, y, tooFar, outside)) << "the first frame is valid";
  EXPECT_EQ(cv::Point(x, y), cv::Point(4 * kW, 4 * kH));
  EXPECT_FALSE(tooFar);
  EXPECT_FALSE(outside);
  ASSERT_TRUE(c.b.pushFrameToBlend(f, x, y));
  ASSERT_TRUE(c.b.blendNext());
  EXPECT_EQ(cv::norm(Region(c.b, x, y), f, cv::NORM_INF), 0);
  EXPECT_EQ(c.events.seen, std::vector<int>{STITCH_EVENT_BLENDED});
  // Right edge on the canvas's right edge: not outside, but the blend refuses it; the next small move is
  // queued because the last blend failed.
  int ex = 8 * kW - kW, ey = 100;
  ASSERT_TRUE(c.b.pushFrameToBlend(f, ex, ey));
  const cv::Mat before = c.b.canvas().clone();
  ASSERT_TRUE(c.b.blendNext());
  EXPECT_EQ(cv::norm(c.b.canvas(), before, cv::NORM_INF), 0);
  int sx = ex + 1, sy = ey;
  EXPECT_TRUE(c.b.pushFrameToBlend(f, sx, sy));
}

TEST(BlendCanvas, AFrameThatBarelyMovedIsNotQueuedWhileTheLastBlendSucceeded) {
  Canvas c;
  const cv::Mat f = proc_testing::TexturedScene(kW, kH, 4);
  int x = 1000, y = 800;
  ASSERT_TRUE(c.b.pushFrameToBlend(f, x, y));
  ASSERT_TRUE(c.b.blendNext());
  int x2 = x + kW / 10, y2 = y - kH / 10;
  EXPECT_FALSE(c.b.pushFrameToBlend(f, x2, y2));
  int x3 = x + kW / 10 + 1;
  EXPECT_TRUE(c.b.pushFrameToBlend(f, x3, y));
  for (int i = 0; i < 14; ++i) {
    int xi = x + 40 * (i + 2);
    c.b.pushFrameToBlend(f, xi, y);
  }
  EXPECT_EQ(c.b.queued(), 11u) << "the queue keeps the newest 11";
}

// A frame queued a few pixels off its true place is moved onto the content already on the canvas.
TEST(BlendCanvas, OpticalFlowPutsAMisplacedFrameWhereItsContentIs) {
  Canvas c;
  const cv::Mat scene = proc_testing::TexturedScene(900, 600, 5);
  const cv::Mat a = proc_testing::Crop(scene, {100, 100}, {kW, kH});
  const cv::Mat b = proc_testing::Crop(scene, {220, 150}, {kW, kH});
  int ax = 1000, ay = 800;
  ASSERT_TRUE(c.b.pushFrameToBlend(a, ax, ay));
  int bx = ax + 120 + 3, by = ay + 50 - 2;  // 3 right and 2 up of its true place
  ASSERT_TRUE(c.b.pushFrameToBlend(b, bx, by));
  ASSERT_TRUE(c.b.blendNext());
  ASSERT_TRUE(c.b.blendNext());
  const cv::Mat truth = proc_testing::Crop(scene, {100, 100}, {kW + 120, kH + 50});
  const cv::Mat got = c.b.canvas()(cv::Rect(ax, ay, kW + 120, kH + 50));
  // Pixels that neither frame covers stay background; compare where both cover.
  const cv::Rect covered(120, 50, kW - 120, kH - 50);
  EXPECT_GT(cv::PSNR(got(covered), truth(covered)), 30.0);
  const cv::Rect onlyB(kW, 50, 120, kH);
  EXPECT_GT(cv::PSNR(got(onlyB), truth(onlyB)), 30.0) << "b's own part lies at its true place";
}

// Where the canvas and the frame show a pattern the flow cannot follow (here unrelated fine grain of low
// contrast, as the aliased rings of a zone plate are to it), the tracked points scatter by pixels in every
// direction and their mean is no shift: the frame is laid where it was registered, not pixels off.
TEST(BlendCanvas, FlowThatScattersDoesNotMoveTheFrame) {
  auto grain = [](uint64_t seed) {
    cv::Mat m(kH, kW, CV_8UC3, cv::Scalar::all(128));
    proc_testing::AddNoise(m, 20, seed);
    cv::GaussianBlur(m, m, cv::Size(0, 0), 1.5);
    return m;
  };
  for (const uint64_t seed : {2u, 4u, 6u, 12u}) {
    Canvas c;
    const cv::Mat a = grain(seed), b = grain(seed + 1);
    int ax = 1000, ay = 800, bx = ax + 120, by = ay + 50;
    ASSERT_TRUE(c.b.pushFrameToBlend(a, ax, ay));
    ASSERT_TRUE(c.b.pushFrameToBlend(b, bx, by));
    ASSERT_TRUE(c.b.blendNext());
    ASSERT_TRUE(c.b.blendNext());
    // Where b's own part (right of a, away from the blend seam) lies on the canvas.
    const cv::Rect own(kW - 100, 20, 80, kH - 40);
    double closest = -1;
    cv::Point at;
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 8; ++dx) {
        const double d = cv::norm(c.b.canvas()(own + cv::Point(bx + dx, by + dy)), b(own), cv::NORM_L1);
        if (closest < 0 || d < closest) {
          closest = d;
          at = {dx, dy};
        }
      }
    EXPECT_EQ(at, cv::Point(0, 0)) << "seed " << seed;
  }
}

TEST(BlendCanvas, AFrameThatDoesNotMatchTheCanvasIsRejected) {
  Canvas c;
  // The canvas's content with its brightness turned inside out: no patch of it tracks.
  const cv::Mat a = proc_testing::TexturedScene(kW, kH, 6), b = cv::Scalar::all(255) - a;
  int x = 1000, y = 800, x2 = 1100, y2 = 850;
  ASSERT_TRUE(c.b.pushFrameToBlend(a, x, y));
  ASSERT_TRUE(c.b.pushFrameToBlend(b, x2, y2));
  ASSERT_TRUE(c.b.blendNext());
  const cv::Mat before = c.b.canvas().clone();
  ASSERT_TRUE(c.b.blendNext());
  EXPECT_EQ(cv::norm(c.b.canvas(), before, cv::NORM_INF), 0) << "the tracking error is above the limit";
}

TEST(BlendCanvas, GrowingLeftMovesContentQueuedFramesAndTheCropTogether) {
  Canvas c;
  const cv::Mat scene = proc_testing::TexturedScene(900, 600, 8);
  const cv::Mat a = proc_testing::Crop(scene, {300, 200}, {kW, kH});
  const cv::Mat b = proc_testing::Crop(scene, {300 - 200, 200}, {kW, kH});
  int x = 0, y = 0;
  bool tooFar = false, outside = false;
  c.b.offsetToView(x, y, tooFar, outside);
  ASSERT_TRUE(c.b.pushFrameToBlend(a, x, y));
  ASSERT_TRUE(c.b.blendNext());
  // b is queued, then a frame beyond the left edge grows the canvas before b is blended.
  int bx = 0, by = 0;
  int rx = -200, ry = 0;
  c.b.offsetToView(rx, ry, tooFar, outside);
  bx = rx;
  by = ry;
  ASSERT_TRUE(c.b.pushFrameToBlend(b, bx, by));
  int fx = -4 * kW - 10, fy = 0;
  outside = false;
  c.b.offsetToView(fx, fy, tooFar, outside);
  ASSERT_TRUE(outside);
  int cropX0, cropY0, cropW0, cropH0;
  c.b.getCropParams(cropX0, cropY0, cropW0, cropH0);
  const int oldX = fx;
  c.b.expandImg(fx, fy);
  EXPECT_EQ(c.b.canvasWidth(), 12 * kW);
  EXPECT_EQ(fx, oldX + 4 * kW);
  EXPECT_EQ(cv::norm(Region(c.b, x + 4 * kW, y), a, cv::NORM_INF), 0) << "old content moved right by 4 w";
  int cropX, cropY, cropW, cropH;
  c.b.getCropParams(cropX, cropY, cropW, cropH);
  EXPECT_EQ(cropX, cropX0 + 4 * kW);
  EXPECT_EQ(cropW, cropW0);
  ASSERT_TRUE(c.b.blendNext());
  // b blends at its true place in the grown canvas.
  const cv::Rect bOnly(bx + 4 * kW, by, 200, kH);
  EXPECT_GT(cv::PSNR(c.b.canvas()(bOnly), b(cv::Rect(0, 0, 200, kH))), 30.0);
}

TEST(BlendCanvas, GetDataChecksTheBufferAndTheRegion) {
  Canvas c;
  const int w = 101, h = 50, row = ((w * 24 + 31) / 32) * 4;
  std::vector<unsigned char> buf(static_cast<size_t>(row) * h, 7);
  EXPECT_TRUE(c.b.getData(buf.data(), buf.size(), w, h, 0, 0, 0, 0)) << "region width 0: the whole canvas";
  EXPECT_EQ(buf[static_cast<size_t>(row) - 1], 7) << "row padding untouched";
  std::vector<unsigned char> small(buf.size() - 1, 9);
  EXPECT_FALSE(c.b.getData(small.data(), small.size(), w, h, 0, 0, 0, 0));
  EXPECT_EQ(small[0], 9);
  EXPECT_FALSE(c.b.getData(buf.data(), buf.size(), w, h, 8 * kW - 10, 0, 20, 20)) << "region leaves the canvas";
  EXPECT_TRUE(c.b.getData(buf.data(), buf.size(), w, h, 8 * kW - 20, 8 * kH - 20, 20, 20));
}

TEST(BlendCanvas, BandCountsStayAtLeastOne) {
  Canvas c;
  cv::Mat mask = cv::Mat::zeros(kH, kW, CV_8UC1);
  mask(cv::Rect(0, 0, 2, 2)).setTo(255);  // touches the border only at a corner
  int size = 0, bands = 0;
  c.b.calMinWidth(mask, size, bands, 0);
  EXPECT_GE(bands, 1);
  EXPECT_EQ(size, 1 << (bands + 2));
  mask.setTo(0);
  mask.colRange(0, 100).setTo(255);
  EXPECT_TRUE(c.b.calMinWidth(mask, size, bands, 0)) << "the painted area meets the top and bottom border";
  EXPECT_GE(bands, 1);
  EXPECT_LE(bands, c.b.maxBands());
}

}  // namespace
