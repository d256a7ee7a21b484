#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "hv_processor.h"
#include "processing_test_support.h"

namespace {

using proc_testing::Crop;
using proc_testing::TexturedScene;

struct Report {
  int x, y, quality;
  float sharpness;
  bool updated, resized;
  int canvasW, canvasH;
};

struct Sink {
  std::mutex m;
  std::vector<Report> reports;
  std::vector<int> events;
  static void OnStitch(void* ctx, void*, int, int cw, int ch, int, int, int, int x, int y, int q, float s, bool u,
                       bool r) {
    auto* self = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->reports.push_back({x, y, q, s, u, r, cw, ch});
  }
  static void OnEvent(void* ctx, int e) {
    auto* self = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(self->m);
    self->events.push_back(e);
  }
  std::vector<int> Events() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
};

constexpr int kW = 640, kH = 480;

cv::Mat Grey32(const cv::Mat& m) {
  cv::Mat g, f;
  cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
  g.convertTo(f, CV_32F);
  return f;
}

void Push(CHvProcessor& p, const cv::Mat& f) { p.pushBack(f.data, f.cols, f.rows, 24, static_cast<int>(f.step)); }

// Feeds a pan frame by frame to a processor without its worker. Counts the frames graded registered (from
// `counted` on) and those of them more than 1.5 px from where the stage put them.
void RunPan(CHvProcessor& p, const Sink& sink, const std::vector<cv::Mat>& frames, const std::vector<cv::Point2d>& at,
            size_t counted, int& registered, int& misplaced) {
  registered = misplaced = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    Push(p, frames[i]);
    ASSERT_TRUE(p.processNext());
    if (i == 0 || sink.reports.back().quality > STITCH_QUALITY_TRACKED) continue;
    registered += i >= counted;
    misplaced += cv::norm(p.curPos() - (at[i] - at[0])) > 1.5;
  }
}

TEST(StitchSizes, FollowTheFrameSize) {
  struct Case {
    int w, h, e, search;
  } cases[] = {{640, 480, 120, 300}, {1920, 1080, 190, 300}, {5440, 3648, 330, 400}, {320, 240, 80, 200}};
  for (const Case& c : cases) {
    CHvProcessor p(c.w, c.h, c.w, c.h, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.templateSide(), c.e) << c.w;
    EXPECT_EQ(p.searchSize(), cv::Size(c.search, c.search)) << c.w;
  }
}

TEST(StitchSteps, SharpnessThresholdAndCentroid) {
  const cv::Mat sharp = TexturedScene(300, 200, 1);
  cv::Mat soft;
  cv::GaussianBlur(sharp, soft, cv::Size(0, 0), 2.5);
  EXPECT_EQ(CHvProcessor::calFV(cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(90))), 0);
  EXPECT_EQ(CHvProcessor::calFV(cv::Mat()), 0);
  EXPECT_GT(CHvProcessor::calFV(sharp), 1.5 * CHvProcessor::calFV(soft));

  CHvProcessor p(kW, kH, kW, kH, nullptr, nullptr, nullptr);
  EXPECT_EQ(p.calThreshold(cv::Mat(303, 303, CV_8UC1, cv::Scalar(77))), 3) << "uniform";
  cv::Mat stripes(303, 303, CV_8UC1);
  for (int y = 0; y < 303; ++y)
    for (int x = 0; x < 303; ++x) stripes.at<uchar>(y, x) = static_cast<uchar>(60 * ((x / 3 + y / 3) % 2));
  EXPECT_EQ(p.calThreshold(stripes), 30) << "mean shifted difference 60";

  cv::Mat R = cv::Mat::zeros(10, 10, CV_32F);
  R.at<float>(0, 0) = 1;
  R.at<float>(0, 1) = 1;
  const auto c = CHvProcessor::weightedCentroid(R, {0, 0}, {5, 5});
  EXPECT_NEAR(c.first, 0.5, 1e-9) << "the window is clipped at the border";
  EXPECT_NEAR(c.second, 0, 1e-9);
  try {
    CHvProcessor::weightedCentroid(cv::Mat::zeros(5, 5, CV_64F), {1, 1}, {5, 5});
    FAIL() << "a double response is refused";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, -215);
  }
}

// The registration finds the offset of a frame against the reference, wherever the overlap lies.
TEST(StitchRegistration, FindsKnownOffsets) {
  const cv::Mat scene = TexturedScene(1800, 1400, 2);
  const cv::Point2d ref(500, 400);
  const cv::Mat refF = Grey32(Crop(scene, ref, {kW, kH}, 0.5, 1.5, 1));
  const cv::Point2d offsets[] = {{0, 0}, {37, -21}, {-150, 80}, {190, 5}, {-12.5, 140.25}, {200, -150}};
  for (const cv::Point2d& d : offsets) {
    CHvProcessor p(kW, kH, 8 * kW, 8 * kH, nullptr, nullptr, nullptr);
    p.setSharpness(0.2);
    const cv::Mat cur = Grey32(Crop(scene, ref + d, {kW, kH}, 0.5, 1.5, 2));
    double dx = 0, dy = 0;
    const int grade = p.doRegister(cur, refF, dx, dy);
    EXPECT_LE(grade, STITCH_QUALITY_TRACKED) << d;
    EXPECT_NEAR(dx, d.x, 0.6) << d;
    EXPECT_NEAR(dy, d.y, 0.6) << d;
    EXPECT_NEAR(p.curPos().x, d.x, 0.6);
  }
}

TEST(StitchRegistration, IdenticalFramesAreGradeOneAtZero) {
  const cv::Mat f = Grey32(TexturedScene(kW, kH, 3));
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, nullptr, nullptr, nullptr);
  p.setSharpness(0.2);
  double dx = 1, dy = 1, score = 0;
  EXPECT_GT(p.estimateOffset(f, f, dx, dy, score), 0.99);
  EXPECT_NEAR(dx, 0, 1e-3);
  EXPECT_NEAR(dy, 0, 1e-3);
  EXPECT_EQ(p.doRegister(f, f, dx, dy), STITCH_QUALITY_GOOD);
  p.setSharpness(0.05);
  EXPECT_EQ(p.doRegister(f, f, dx, dy), STITCH_QUALITY_FAILED) << "too soft to accept while tracking";
}

TEST(StitchRegistration, UnrelatedFramesFailUntilTheTenthIsALoss) {
  Sink sink;
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, &Sink::OnStitch, &Sink::OnEvent, &sink);
  p.startProcess(false);
  p.processBuffer(TexturedScene(kW, kH, 100));
  for (int i = 0; i < 10; ++i) {
    cv::Mat noise(kH, kW, CV_8UC3);
    cv::RNG(200 + static_cast<uint64_t>(i)).fill(noise, cv::RNG::UNIFORM, 0, 256);
    p.setSharpness(0.3);
    p.processBuffer(noise);
  }
  ASSERT_EQ(sink.reports.size(), 11u);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(sink.reports[static_cast<size_t>(i)].quality, STITCH_QUALITY_FAILED) << i;
  EXPECT_EQ(sink.reports.back().quality, STITCH_QUALITY_LOST);
  EXPECT_EQ(sink.Events(), std::vector<int>{STITCH_EVENT_LOST});
  EXPECT_EQ(p.mode(), 2);
  for (const Report& r : sink.reports) EXPECT_EQ(cv::Point(r.x, r.y), cv::Point(4 * kW, 4 * kH)) << "position stays";
}

TEST(StitchQueue, KeepsTheNewestAndTakesTheSharpestOfTheOldestSix) {
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, nullptr, nullptr, nullptr);
  const cv::Mat f = TexturedScene(kW, kH, 4);
  Push(p, f);
  EXPECT_EQ(p.queuedFrames(), 0u) << "not started";
  p.startProcess(false);
  for (int i = 0; i < 30; ++i) Push(p, f);
  EXPECT_EQ(p.queuedFrames(), 21u);
  const cv::Mat other = TexturedScene(kW + 2, kH, 4);
  Push(p, other);
  EXPECT_EQ(p.queuedFrames(), 21u) << "a frame of another size is refused";
  p.stopProcess();

  CHvProcessor q(kW, kH, 8 * kW, 8 * kH, nullptr, nullptr, nullptr);
  q.startProcess(false);
  cv::Mat soft;
  cv::GaussianBlur(f, soft, cv::Size(0, 0), 3);
  for (int i = 0; i < 10; ++i) Push(q, i == 3 ? f : soft);
  ASSERT_TRUE(q.processNext());
  EXPECT_EQ(q.queuedFrames(), 6u) << "the fourth oldest and the three before it are gone";
  ASSERT_TRUE(q.processNext());
  EXPECT_EQ(q.queuedFrames(), 5u) << "equal values: the oldest";
}

TEST(StitchProcessor, TheFirstFrameIsGradeOneAtTheCanvasCentre) {
  Sink sink;
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, &Sink::OnStitch, &Sink::OnEvent, &sink);
  p.startProcess(false);
  Push(p, TexturedScene(kW, kH, 5));
  ASSERT_TRUE(p.processNext());
  ASSERT_EQ(sink.reports.size(), 1u);
  const Report& r = sink.reports[0];
  EXPECT_EQ(r.quality, STITCH_QUALITY_GOOD);
  EXPECT_EQ(cv::Point(r.x, r.y), cv::Point(4 * kW, 4 * kH));
  EXPECT_TRUE(r.resized);
  EXPECT_EQ(r.canvasW, 8 * kW);
}

TEST(StitchProcessor, AnExceptionInTheWorkerBecomesTheErrorEvent) {
  // Frames smaller than the search window make the region extraction throw.
  Sink sink;
  CHvProcessor p(150, 150, 1200, 1200, &Sink::OnStitch, &Sink::OnEvent, &sink);
  p.startProcess();
  const cv::Mat f = TexturedScene(150, 150, 6);
  for (int i = 0; i < 3000 && sink.Events().empty(); ++i) {
    Push(p, f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sink.Events(), std::vector<int>{STITCH_EVENT_ERROR});
  const size_t queued = p.queuedFrames();
  Push(p, f);
  EXPECT_EQ(p.queuedFrames(), queued) << "the worker stopped; frames are ignored";
}

// A pan at the camera's pace: every reported position lies at its truth, and the stitched canvas is the
// scene.
TEST(StitchProcessor, APanStitchesIntoTheScene) {
  const cv::Mat scene = TexturedScene(1700, 1100, 9);
  const std::vector<cv::Point2d> at = proc_testing::Serpentine(scene.size(), {kW, kH}, 24, 200);
  const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, {kW, kH}, 0.4, 1.0);
  Sink sink;
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, &Sink::OnStitch, &Sink::OnEvent, &sink);
  p.startProcess();
  // Each frame is pushed once the worker has taken the last (the sharpness check picks among queued
  // frames; here every report can be matched to its frame).
  for (const cv::Mat& f : frames) {
    Push(p, f);
    for (int i = 0; i < 15000 && p.queuedFrames() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The worker finishes the frame it holds before it stops; the blender then lays what it was given.
  p.stopProcess();
  p.blender().drain();
  ASSERT_EQ(sink.reports.size(), frames.size());
  EXPECT_TRUE(sink.Events().empty());
  // Positions relative to the first frame, in canvas pixels, against the truth (the pan stays inside the
  // first canvas, so no growth moves them).
  double err = 0;
  int graded = 0;
  const Report& first = sink.reports[0];
  for (size_t i = 0; i < frames.size(); ++i) {
    const Report& r = sink.reports[i];
    if (r.quality > STITCH_QUALITY_TRACKED) continue;
    ++graded;
    const cv::Point2d truth = at[i] - at[0];
    const cv::Point2d got(r.x - first.x, r.y - first.y);
    err += std::hypot(got.x - truth.x, got.y - truth.y);
  }
  ASSERT_GT(graded, static_cast<int>(frames.size() * 9 / 10)) << "nearly every frame registers";
  EXPECT_LT(err / graded, 1.0) << "mean registration error in pixels";
  int x, y, w, h;
  p.getCropParams(x, y, w, h);
  const cv::Rect crop(x, y, w, h);
  const cv::Mat mosaic = p.blender().canvas()(crop);
  const cv::Mat truth = scene(cv::Rect(0, 0, std::min(w, scene.cols), std::min(h, scene.rows)));
  const cv::Rect common(0, 0, std::min(w, truth.cols), std::min(h, truth.rows));
  const cv::Mat painted = p.blender().canvasMask()(crop)(common);
  EXPECT_GT(cv::mean(painted)[0], 0.8 * 255) << "most of the crop is painted";
  const double mse =
      cv::norm(mosaic(common), truth(common), cv::NORM_L2SQR, painted) / (3.0 * cv::countNonZero(painted));
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / mse), 28.0) << "PSNR of the mosaic against the scene";
}

// A serpentine pan at each frame size, its rows half a frame apart (a jump of half a frame at each row's end)
// and its steps fractions of a pixel: every frame registers, within a tenth of a pixel on average.
TEST(StitchProcessor, APanWithHalfFrameJumpsRegistersAtEverySize) {
  const cv::Size sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {2592, 1944}};
  for (const cv::Size fs : sizes) {
    const cv::Mat scene = TexturedScene(fs.width * 2, fs.height * 2, 12);
    const std::vector<cv::Point2d> at =
        proc_testing::Serpentine(scene.size(), fs, fs.width / 9.0 + 0.31, 26, fs.height / 2.0 + 0.37);
    const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, fs, 0.4, 1.0);
    Sink sink;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    int registered = 0;
    double err = 0, worst = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      Push(p, frames[i]);
      ASSERT_TRUE(p.processNext());
      if (i == 0 || sink.reports.back().quality > STITCH_QUALITY_TRACKED) continue;
      const double e = cv::norm(p.curPos() - (at[i] - at[0]));
      ++registered;
      err += e;
      worst = std::max(worst, e);
    }
    p.stopProcess();
    EXPECT_EQ(registered, static_cast<int>(frames.size()) - 1) << fs;
    EXPECT_LT(err / std::max(registered, 1), 0.1) << fs;
    EXPECT_LT(worst, 0.5) << fs;
  }
}

// The emulator's test chart under its raster stage (brivo-emucam --stage raster:6): flat ground, patches and
// a grey ramp that repeat, a zone plate, and a disc that crosses its lane faster than the stage moves. Every
// frame graded as registered lies where it is, what is blended makes one chart in its place, and a frame the
// registration cannot place is not called good.
TEST(StitchProcessor, TheChartUnderTheRasterStageStitchesIntoOneChartInPlace) {
  const cv::Mat chart = proc_testing::ChartImage();
  for (const cv::Size fs : {cv::Size(680, 510), cv::Size(1024, 768)}) {
    std::vector<cv::Point2d> at;
    // A whole raster and the start of the next (the stage jumps back to the top-left corner).
    const std::vector<cv::Mat> frames = proc_testing::ChartPan(chart, fs, 6, 440, &at);
    Sink sink;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    int registered = 0, misplaced = 0;
    ASSERT_NO_FATAL_FAILURE(RunPan(p, sink, frames, at, 0, registered, misplaced));
    p.blender().drain();
    p.stopProcess();
    EXPECT_EQ(misplaced, 0) << fs;
    EXPECT_GT(registered, static_cast<int>(frames.size()) * 2 / 5) << fs;
    // One chart: the crop is the chart at the frames' scale (the field of view is half the chart's width).
    int x, y, w, h;
    p.getCropParams(x, y, w, h);
    const cv::Size want(2 * fs.width, 2 * fs.width * chart.rows / chart.cols);
    EXPECT_NEAR(w, want.width, 4) << fs;
    EXPECT_NEAR(h, want.height, 4) << fs;
    // In place: where frames were laid, the mosaic is the chart, away from the disc's lane (the disc moves)
    // and the zone plate (its finest rings alias at this scale).
    cv::Mat truth;
    cv::resize(chart, truth, want, 0, 0, cv::INTER_AREA);
    const cv::Rect common = cv::Rect(0, 0, w, h) & cv::Rect(0, 0, want.width, want.height);
    cv::Mat painted = p.blender().canvasMask()(cv::Rect(x, y, w, h))(common).clone();
    const brivo::testing::ChartPatch lane = brivo::testing::Scene::MovingLane();
    const double H = want.height;
    painted(cv::Rect(0, static_cast<int>(static_cast<double>(lane.y0) * H) - 8, want.width,
                     static_cast<int>(static_cast<double>(lane.y1 - lane.y0) * H) + 16) &
            cv::Rect(cv::Point(), common.size()))
        .setTo(0);
    painted(cv::Rect(static_cast<int>(0.65 * want.width), 0, want.width, static_cast<int>(0.43 * want.height)) &
            cv::Rect(cv::Point(), common.size()))
        .setTo(0);
    ASSERT_GT(cv::countNonZero(painted), common.area() / 3) << fs;
    cv::Mat diff;
    cv::absdiff(p.blender().canvas()(cv::Rect(x, y, w, h))(common), truth(common), diff);
    EXPECT_LT(cv::mean(diff, painted)[0], 1) << fs << " mean difference from the chart, in levels";
  }
}

// Frames of the emulated colour camera at 1024x768 along one row of the raster pan over the chart (grey, as the
// registration sees them), each registered against the first alone: the stage's y stays, so each lies at the
// first's y. Their most textured parts are the zone plate's aliased rings, which match themselves three pixels
// up as well as in place; averaged in, they laid a row a pixel or more too high, and the error grew with every
// new reference along the row.
TEST(StitchProcessor, AFinePeriodicPatternDoesNotShiftTheFrame) {
  auto load = [](int i) {
    const cv::Mat g = cv::imread(std::string(LIVEPROC_TESTDATA) + "/pan_row_" + std::to_string(i) + ".png",
                                 cv::IMREAD_GRAYSCALE);
    cv::Mat rgb;
    if (!g.empty()) cv::cvtColor(g, rgb, cv::COLOR_GRAY2RGB);
    return rgb;
  };
  const cv::Mat first = load(0);
  ASSERT_FALSE(first.empty());
  for (int i = 1; i <= 3; ++i) {
    const cv::Mat frame = load(i);
    ASSERT_EQ(frame.size(), first.size()) << i;
    Sink sink;
    CHvProcessor p(first.cols, first.rows, 8LL * first.cols, 8LL * first.rows, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    Push(p, first);
    ASSERT_TRUE(p.processNext());
    Push(p, frame);
    ASSERT_TRUE(p.processNext());
    p.stopProcess();
    EXPECT_LE(sink.reports.back().quality, STITCH_QUALITY_TRACKED) << i;
    EXPECT_LT(std::abs(p.curPos().y), 0.5) << "frame " << i << " at x " << p.curPos().x;
  }
}

// The same pan with frames dropped unevenly (one or up to three in a row), as the program drops those it has no
// time for: the steps change from frame to frame, and where the stage turns the disc moving across the flat
// ground can explain a frame as well as the scene does. No frame graded as registered lies elsewhere.
TEST(StitchProcessor, TheRasterPanWithDroppedFramesPlacesNoFrameWrongly) {
  const cv::Mat chart = proc_testing::ChartImage();
  const cv::Size fs(680, 510);
  std::vector<cv::Point2d> at;
  const std::vector<cv::Mat> frames = proc_testing::ChartPan(chart, fs, 6, 440, &at);
  for (const unsigned longest : {2u, 4u}) {
    Sink sink;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    int pushed = 0, registered = 0, misplaced = 0;
    unsigned seed = 7;
    for (size_t i = 0; i < frames.size(); i += 1 + (seed = seed * 1103515245u + 12345u, (seed >> 16) % longest)) {
      Push(p, frames[i]);
      ASSERT_TRUE(p.processNext());
      if (pushed++ == 0 || sink.reports.back().quality > STITCH_QUALITY_TRACKED) continue;
      ++registered;
      misplaced += cv::norm(p.curPos() - (at[i] - at[0])) > 1.5;
    }
    p.stopProcess();
    EXPECT_EQ(misplaced, 0) << "steps of up to " << longest << " frames";
    EXPECT_GT(registered, pushed * 3 / 4) << "steps of up to " << longest << " frames";
  }
}

// The pan while the camera's levels change (auto exposure, through its tone curve and clipping). Gently: a
// third of the way the frames grow brighter, two thirds of the way darker. Overshooting as the pan turns a row's
// end: for a stretch most of each frame is clipped white (the chart's ground and its light parts), so the
// reference taken there is mostly clipped, then the exposure steps down at once. Most frames still register
// across each change (counted from `counted` on), and where they do they lie where they are.
TEST(StitchProcessor, AChangeOfExposureDuringThePanKeepsTheFramesRegistered) {
  const struct {
    const char* name;
    int frames;
    size_t first, second, counted;
    double gain1, gamma1, gain2, gamma2;
  } cases[] = {{"gently", 300, 100, 200, 0, 1.1, 0.8, 0.85, 1.2},
               {"from clipped white", 260, 120, 170, 170, 1.45, 1.0, 0.85, 1.15}};
  const cv::Mat chart = proc_testing::ChartImage();
  const cv::Size fs(680, 510);
  for (const auto& c : cases) {
    std::vector<cv::Point2d> at;
    std::vector<cv::Mat> frames = proc_testing::ChartPan(chart, fs, 6, c.frames, &at);
    cv::Mat first(1, 256, CV_8U), second(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
      first.at<uchar>(v) = cv::saturate_cast<uchar>(255 * std::pow(v / 255.0, c.gamma1) * c.gain1);
      second.at<uchar>(v) = cv::saturate_cast<uchar>(255 * std::pow(v / 255.0, c.gamma2) * c.gain2);
    }
    for (size_t i = c.first; i < frames.size(); ++i) cv::LUT(frames[i], i < c.second ? first : second, frames[i]);
    Sink sink;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    int registered = 0, misplaced = 0;
    ASSERT_NO_FATAL_FAILURE(RunPan(p, sink, frames, at, c.counted, registered, misplaced));
    p.stopProcess();
    EXPECT_EQ(misplaced, 0) << c.name;
    EXPECT_GT(registered, static_cast<int>(frames.size() - c.counted) * 3 / 5) << c.name;
  }
}

// Runs of blown white frames (auto exposure overshooting) in the raster pan. In its bottom row the disc crosses
// its lane faster than the stage moves and the grey ramp's steps repeat: both explain a frame from the
// reference as well as the scene does. After a short run the frames register again at once where the stage's
// motion puts them, after a long one no frame is laid on the disc or on the next step of the ramp, and a run
// across the end of a row (where the stage jumps to the next) does not make the jump the stage's motion.
TEST(StitchProcessor, AfterARunOfBlownFramesTheMotionPlacesTheNextAndNoRepeatIsTaken) {
  const cv::Mat chart = proc_testing::ChartImage();
  struct Case {
    cv::Size frame;
    int first, blownFrom, blown;  // the bottom row starts at frame 267
    bool backAtOnce;
  };
  for (const Case& c : {Case{{680, 510}, 280, 300, 12, true}, Case{{680, 510}, 280, 300, 45, false},
                        Case{{1280, 960}, 250, 262, 10, false}}) {
    const cv::Size fs = c.frame;
    std::vector<cv::Point2d> at;
    const std::vector<cv::Mat> frames = proc_testing::ChartPan(chart, fs, 6, 340, &at);
    const cv::Mat white(fs, CV_8UC3, cv::Scalar::all(255));
    Sink sink;
    CHvProcessor p(fs.width, fs.height, 8LL * fs.width, 8LL * fs.height, &Sink::OnStitch, nullptr, &sink);
    p.startProcess(false);
    int misplaced = 0, firstBack = -1;
    for (int i = c.first; i < static_cast<int>(frames.size()); ++i) {
      const bool isBlown = i >= c.blownFrom && i < c.blownFrom + c.blown;
      Push(p, isBlown ? white : frames[static_cast<size_t>(i)]);
      ASSERT_TRUE(p.processNext());
      if (i == c.first || isBlown || sink.reports.back().quality > STITCH_QUALITY_TRACKED) continue;
      if (i > c.blownFrom && firstBack < 0) firstBack = i;
      misplaced += cv::norm(p.curPos() - (at[static_cast<size_t>(i)] - at[static_cast<size_t>(c.first)])) > 1.5;
    }
    p.stopProcess();
    EXPECT_EQ(misplaced, 0) << fs << ", " << c.blown << " blown frames from " << c.blownFrom;
    if (c.backAtOnce) {
      EXPECT_EQ(firstBack, c.blownFrom + c.blown) << "the first frame after the blown ones registers";
    }
  }
}

// A stage that stops for each frame on a grid (a tile scan), its tiles overlapping by 40 % or 30 %, in rows of
// six that turn at their ends. On a textured scene every tile registers where it lies and nearly all are
// graded good (a turn's tile may only be tracked, where the template's match is in doubt). On sparse specimens
// (a few cells on a flat, grainy ground, an overlap holding a cell or two or none), drawn from several seeds so
// that no one lucky draw passes for the rule, some of them blurred and noisier, no tile is laid elsewhere,
// tracking is never lost and nearly every tile registers.
TEST(StitchProcessor, TilesOverlappingByAThirdOrLessKeepTracking) {
  struct Scan {
    bool sparse;
    uint64_t seed;
    double blur, noise;
  };
  for (const Scan& s : {Scan{false, 14, 0.4, 1.0}, Scan{true, 5, 0.4, 1.0}, Scan{true, 12, 0.4, 1.0},
                        Scan{true, 53, 0.4, 1.0}, Scan{true, 21, 0.5, 1.5}, Scan{true, 43, 0.7, 2.0}}) {
    for (const double overlap : {0.4, 0.3}) {
      const cv::Size fs(kW, kH);
      const double sx = (1 - overlap) * kW + 0.37, sy = (1 - overlap) * kH + 0.29;
      const cv::Size sceneSize(static_cast<int>(kW + 5 * sx) + 2, static_cast<int>(kH + 2 * sy) + 2);
      const cv::Mat scene = s.sparse ? proc_testing::SparseScene(sceneSize.width, sceneSize.height, s.seed)
                                     : TexturedScene(sceneSize.width, sceneSize.height, s.seed);
      const std::vector<cv::Point2d> at = proc_testing::Serpentine(sceneSize, fs, sx, 18, sy);
      ASSERT_EQ(at.size(), 18u);
      const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, fs, s.blur, s.noise);
      Sink sink;
      CHvProcessor p(kW, kH, 8 * kW, 8 * kH, &Sink::OnStitch, &Sink::OnEvent, &sink);
      p.startProcess(false);
      int registered = 0, misplaced = 0;
      ASSERT_NO_FATAL_FAILURE(RunPan(p, sink, frames, at, 0, registered, misplaced));
      p.blender().drain();
      p.stopProcess();
      const std::string what = std::string(s.sparse ? "sparse" : "textured") + " scene " + std::to_string(s.seed) +
                               ", noise " + std::to_string(s.noise) + ", overlap " + std::to_string(overlap);
      EXPECT_EQ(misplaced, 0) << what;
      const std::vector<int> events = sink.Events();
      EXPECT_EQ(std::count(events.begin(), events.end(), STITCH_EVENT_LOST), 0) << what;
      int good = 0;
      for (const Report& r : sink.reports) good += r.quality == STITCH_QUALITY_GOOD;
      if (!s.sparse) {
        EXPECT_EQ(registered, 17) << what;
        EXPECT_GE(good, 16) << what;
      } else {
        EXPECT_GE(registered, 16) << what;
      }
    }
  }
}

}  // namespace
