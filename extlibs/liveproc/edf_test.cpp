/*
 * Checks the fusers, the alignment and brightness steps of CHvProcess, and CEdfPro with and
 * without its worker thread. The fuser and step tests call the code directly and compare pixels,
 * with a small tolerance where values are rounded. Processor tests that start the worker collect
 * callbacks in Results and wait with WaitFor, whereas the focus sweep runs synchronously through
 * processBuffer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "edf_pro.h"
#include "processing_test_support.h"

namespace {

using proc_testing::TexturedScene;

// Method 0 keeps, for every place, the frame that is sharpest there: two frames each sharp on one half fuse
// into the sharp scene, in either order, and the focus it holds never drops.
TEST(PyrFuser, MethodZeroKeepsTheSharpestFrameAtEveryPlaceInAnyOrder) {
  const cv::Mat sharp = TexturedScene(240, 160, 1);
  cv::Mat soft;
  cv::GaussianBlur(sharp, soft, cv::Size(0, 0), 2.5);
  // a is sharp left of x = 120 and b right of it, so each place has one sharp frame, whichever
  // comes first.
  const cv::Rect left(0, 0, 120, 160), right(120, 0, 120, 160);
  cv::Mat a = soft.clone(), b = soft.clone();
  sharp(left).copyTo(a(left));
  sharp(right).copyTo(b(right));
  for (const bool aFirst : {true, false}) {
    CPyrFuser f(EDF_METHOD_PYR_MAX);
    f.init(aFirst ? a : b);
    cv::Mat out;
    f.doFuse(aFirst ? a : b, out);
    EXPECT_EQ(cv::norm(out, aFirst ? a : b, cv::NORM_INF), 0) << "the same frame again changes nothing";
    const cv::Mat before = f.focus().clone();
    f.doFuse(aFirst ? b : a, out);
    // Away from the seam, where the windows of the focus measure reach across it.
    const cv::Rect inner(0, 0, 105, 160), outer(135, 0, 105, 160);
    EXPECT_EQ(cv::norm(out(inner), sharp(inner), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(out(outer), sharp(outer), cv::NORM_INF), 0);
    cv::Mat lost;
    cv::subtract(before, f.focus(), lost);
    double worst = 0;
    cv::minMaxLoc(lost, nullptr, &worst);
    EXPECT_LE(worst, 0);
  }
}

// The black frame has no activity at any level, so its weight is 0 and the accumulated pyramids
// stay; the tolerance of 1 is for rounding. The grey half runs method 0, which starts no thread,
// and checks the channel count that init kept.
TEST(PyrFuser, ABlackFrameLeavesAWeightedStackAsItWasAndAGreyFrameUsesOneWorker) {
  const cv::Mat a = TexturedScene(160, 120, 3);
  CPyrFuser f(EDF_METHOD_PYR_WEIGHT);
  f.init(a);
  cv::Mat out;
  f.doFuse(a, out);
  const cv::Mat stack = out.clone();
  f.doFuse(cv::Mat::zeros(a.size(), CV_8UC3), out);
  EXPECT_LE(cv::norm(out, stack, cv::NORM_INF), 1);

  cv::Mat grey;
  cv::cvtColor(a, grey, cv::COLOR_RGB2GRAY);
  CPyrFuser g(EDF_METHOD_PYR_MAX);
  g.init(grey);
  EXPECT_EQ(g.channels(), 1);
  g.doFuse(grey, out);
  EXPECT_EQ(out.channels(), 1);
  EXPECT_LE(cv::norm(out, grey, cv::NORM_INF), 1);
}

TEST(StackFuser, ThresholdsWeightsAndTheBlend) {
  EXPECT_EQ(CStackFuser::calThresh(cv::Mat::zeros(64, 64, CV_16S)), 1);
  auto blocks = [](int lo, int hi) {
    cv::Mat F(64, 64, CV_16S);
    // Block 0 holds lo, block 1 hi and the rest their midpoint, on the same 8-pixel grid calThresh
    // uses, so the means are exact. 100 / 5 exceeds 10 and gives 100 / 10, while 100 / 20 = 5
    // keeps 20.
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        F(cv::Rect(c * 8, r * 8, 8, 8)).setTo(r * 8 + c == 0 ? lo : r * 8 + c == 1 ? hi : (lo + hi) / 2);
    return F;
  };
  EXPECT_EQ(CStackFuser::calThresh(blocks(5, 100)), 10);
  EXPECT_EQ(CStackFuser::calThresh(blocks(20, 100)), 20);
  const cv::Mat white(4, 4, CV_8UC3, cv::Scalar::all(255));
  cv::Mat out;
  CStackFuser::depthMatInterpolate(white, white, cv::Mat(4, 4, CV_32F, cv::Scalar(0.5)), out);
  EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)) << "128 + 128 limited to 255";
  const cv::Mat a = TexturedScene(200, 150, 4);
  CStackFuser f;
  f.init(a);
  // A frame against itself has equal focus measures, so the weight is 0.5 everywhere and only the
  // separate rounding of the two halves can cost a level.
  f.doFuse(a, out);
  EXPECT_LE(cv::norm(out, a, cv::NORM_INF), 1);
}

TEST(EdfStep, CostWarpAndTheShiftEstimate) {
  cv::Mat R(120, 160, CV_8UC1), F;
  cv::randu(R, 0, 256);
  // The matrix moves content 4 pixels right, so F at x + 4 equals R at x. Nearest-neighbour
  // sampling keeps the values exact, which lets the cost be 0 at that shift.
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 4, 0, 1, 0);
  cv::warpAffine(R, F, shift, R.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  EXPECT_EQ(CHvProcess::calcL1Norm(R, F, 4, 0, 1.0f), 0);
  EXPECT_GT(CHvProcess::calcL1Norm(R, F, 0, 0, 1.0f), 0);

  cv::Mat img(10, 20, CV_8UC3);
  // Each column holds its own index, so a pixel's value tells which column it came from.
  for (int x = 0; x < 20; ++x) img.col(x).setTo(cv::Scalar::all(x));
  CHvProcess::transImg(img, -4, 0, 1.0f);
  EXPECT_EQ(img.at<cv::Vec3b>(5, 0)[0], 4) << "content moved four pixels left";
  EXPECT_EQ(img.at<cv::Vec3b>(5, 19)[0], 19) << "the rightmost columns keep their own pixels";

  const cv::Mat scene = TexturedScene(700, 520, 5);
  const cv::Mat ref = scene(cv::Rect(30, 20, 640, 480)).clone();
  int dx = 0, dy = 0;
  float s = 1.0f;
  CHvProcess::calTransParams(ref, ref, dx, dy, s);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(s, 1.0f);
  // The crop starts 6 pixels further left and 3 lower, so the same content appears at x + 6 and y
  // - 3, the shift expected below.
  const cv::Mat moved = scene(cv::Rect(30 - 6, 20 + 3, 640, 480)).clone();
  CHvProcess::calTransParams(moved, ref, dx, dy, s);
  EXPECT_EQ(cv::Point(dx, dy), cv::Point(6, -3));
  EXPECT_NEAR(s, 1.0f, 0.011f);
  cv::Mat bigger;
  cv::resize(ref, bigger, cv::Size(), 1.06, 1.06);
  // The central crop keeps the centre in place, so mostly scale is left to find: s is the inverse,
  // about 1 / 1.06 = 0.943.
  bigger = bigger(cv::Rect((bigger.cols - 640) / 2, (bigger.rows - 480) / 2, 640, 480)).clone();
  dx = dy = 0;
  s = 1.0f;
  CHvProcess::calTransParams(bigger, ref, dx, dy, s);
  EXPECT_GE(s, 0.9f);
  EXPECT_LE(s, 1.1f);
  EXPECT_NEAR(1.0f / s, 1.06f, 0.02f) << "the frame is magnified by 6 %";
}

TEST(EdfStep, BalancingSmallFramesEndsAndFramesOfOneBrightnessStayAsTheyAre) {
  cv::Mat f(40, 30, CV_8UC3, cv::Scalar::all(100)), r(40, 30, CV_8UC3, cv::Scalar::all(50));
  CHvProcess::balanceBrightness(f, r);
  EXPECT_NEAR(f.at<cv::Vec3b>(5, 5)[0], r.at<cv::Vec3b>(5, 5)[0], 2) << "both at their common mean";
  // One brightness, the reference's sum a few levels above the frame's: neither moves.
  const cv::Mat a = TexturedScene(400, 300, 4);
  cv::Mat b = a.clone();
  b.at<cv::Vec3b>(0, 0) += cv::Vec3b(3, 3, 3);
  cv::Mat fa = a.clone(), fb = b.clone();
  CHvProcess::balanceBrightness(fa, fb);
  EXPECT_EQ(cv::norm(fa, a, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(fb, b, cv::NORM_INF), 0);
}

// On and OnEvent find their object through ctx and run on the worker thread, hence the mutex. On
// fills its fields under one lock, so a test that has seen the new count through Count may read
// the others. Tests declare this object before the CEdfPro, whose destructor joins the worker
// while it still exists.
struct Results {
  std::mutex m;
  int count = 0, type = -1, stride = 0, w = 0, h = 0;
  std::vector<int> events;
  static void On(void* ctx, int status, void*, int stride, int w, int h, int type) {
    auto* self = static_cast<Results*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    EXPECT_EQ(status, 0);
    ++self->count;
    self->type = type;
    self->stride = stride;
    self->w = w;
    self->h = h;
  }
  static void OnEvent(void* ctx, int e) {
    auto* self = static_cast<Results*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->events.push_back(e);
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m);
    return count;
  }
};

// Polls for at least 6000 * 5 ms = 30 s before giving up, so a slow machine does not fail the
// test.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST(EdfProcessor, TheFirstFrameIsTheFirstResultAndReadDataChecksTheDestination) {
  Results r;
  CEdfPro p(EDF_METHOD_PYR_MAX, &Results::On, &Results::OnEvent, &r);
  const cv::Mat f = TexturedScene(1001, 60, 6);
  std::vector<unsigned char> padded(3004 * 60);
  for (int y = 0; y < 60; ++y) std::memcpy(padded.data() + 3004 * y, f.ptr(y), 3003);
  p.pushBack(padded.data(), 1001, 60, 8, 0);
  EXPECT_EQ(p.queuedFrames(), 0u) << "not started";
  p.startProcess();
  p.pushBack(padded.data(), 1001, 60, 8, 0);  // stride 0: 3004 bytes a row
  ASSERT_TRUE(WaitFor([&] { return r.Count() == 1; }));
  EXPECT_EQ(r.type, CV_8UC3);
  EXPECT_EQ(r.w, 1001);
  EXPECT_EQ(r.h, 60);
  std::vector<unsigned char> out(3010 * 60, 0xEE);
  ASSERT_TRUE(p.readData(out.data(), out.size(), 3010, 1001, 60));
  for (int y = 0; y < 60; ++y) {
    EXPECT_EQ(std::memcmp(out.data() + 3010 * y, f.ptr(y), 3003), 0) << "row " << y;
    EXPECT_EQ(out[3010 * static_cast<size_t>(y) + 3005], 0xEE) << "beyond width x 3 untouched";
  }
  EXPECT_FALSE(p.readData(out.data(), out.size(), 3010, 1000, 60)) << "another size";
  // 3010 * 59 bytes leave no room for the last row, which still needs 3003.
  EXPECT_FALSE(p.readData(out.data(), 3010 * 59, 3010, 1001, 60)) << "a buffer too small";
  p.stopProcess();
  p.pushBack(padded.data(), 1001, 60, 8, 0);
  EXPECT_EQ(p.queuedFrames(), 0u) << "stopped";
}

TEST(EdfProcessor, AFrameOfAnotherSizeStartsANewStack) {
  Results r;
  CEdfPro p(EDF_METHOD_PYR_MAX, &Results::On, &Results::OnEvent, &r);
  p.startProcess();
  const cv::Mat a = TexturedScene(320, 240, 7), b = TexturedScene(400, 300, 8);
  p.pushBack(a.data, a.cols, a.rows, 8, static_cast<int>(a.step));
  ASSERT_TRUE(WaitFor([&] { return r.Count() == 1; }));
  // Pushed after the first callback, when a 320 x 240 result is already stored, so the size
  // comparison meets an existing stack.
  p.pushBack(b.data, b.cols, b.rows, 8, static_cast<int>(b.step));
  ASSERT_TRUE(WaitFor([&] { return r.Count() == 2; }));
  EXPECT_EQ(cv::norm(p.result(), b, cv::NORM_INF), 0) << "the first frame of the new stack";
  EXPECT_TRUE(r.events.empty());
}

// No worker is needed, as sceneChanged runs on the calling thread. The first call has no reference
// yet and reports a change.
TEST(EdfProcessor, SceneChanges) {
  CEdfPro p(EDF_METHOD_PYR_MAX, nullptr, nullptr, nullptr);
  const cv::Mat a = TexturedScene(320, 240, 9), b = TexturedScene(320, 240, 10);
  EXPECT_TRUE(p.sceneChanged(a));
  EXPECT_FALSE(p.sceneChanged(a));
  EXPECT_TRUE(p.sceneChanged(b));
  EXPECT_FALSE(p.sceneChanged(b)) << "compared against the frame of the last change";
}

// A focus sweep over a scene of known depth: the fused image is sharper than any single frame.
TEST(EdfProcessor, AFocusSweepFusesIntoTheSharpScene) {
  const cv::Mat sharp = TexturedScene(480, 360, 11);
  const cv::Mat depth = proc_testing::DepthMap(sharp.size(), 0, 8);
  for (int method : {EDF_METHOD_PYR_MAX, EDF_METHOD_STACK}) {
    CEdfPro p(method, nullptr, nullptr, nullptr);
    double bestSingle = 0;
    cv::Mat out;
    for (int k = 0; k <= 8; ++k) {
      // A new Mat for each step, because the pixels of the first one become the stored result.
      cv::Mat f = proc_testing::Defocus(sharp, depth, k, 0.9);
      // Measured before processBuffer, which takes the frame by non-const reference.
      bestSingle = std::max(bestSingle, proc_testing::Psnr(f, sharp));
      p.processBuffer(f);
    }
    const cv::Mat fused = p.result();
    EXPECT_GT(proc_testing::Psnr(fused, sharp), bestSingle + 3) << method;
    EXPECT_GT(proc_testing::Ssim(fused, sharp), 0.85) << method;
  }
}

}  // namespace
