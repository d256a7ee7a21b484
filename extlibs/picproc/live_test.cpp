// The live sessions through the library's own entries: frames handed to the sinks of ipex_init's table, the
// callbacks, reads and the kept mosaic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "processing_test_support.h"
#include "test_support.h"

namespace {

using namespace picproc_test;

struct Sinks {
  IpexFrameSink table[IPEX_SINK_COUNT] = {};
  Sinks() { ipex_init(nullptr, table); }
};

// What a session's callbacks told, and a wait for it.
struct Recorder {
  struct Report {
    int canvasW, canvasH, x, y, state;
    float similarity;
    bool changed, resized;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Report> reports;
  std::vector<int> events;
  int ready = 0;
  std::atomic<bool> inside{false};
  int slowMs = 0;

  static void OnEdf(void* ctx, int, const void*, int, int, int, int) {
    auto* r = static_cast<Recorder*>(ctx);
    r->Enter();
    std::lock_guard lock(r->m);
    ++r->ready;
    r->cv.notify_all();
  }
  static void OnStitch(void* ctx, const void*, int, int cw, int ch, int, int, int, int x, int y, int state, float s,
                       uint8_t changed, uint8_t resized) {
    auto* r = static_cast<Recorder*>(ctx);
    r->Enter();
    std::lock_guard lock(r->m);
    r->reports.push_back({cw, ch, x, y, state, s, changed != 0, resized != 0});
    ++r->ready;
    r->cv.notify_all();
  }
  static void OnEvent(void* ctx, int code) {
    auto* r = static_cast<Recorder*>(ctx);
    std::lock_guard lock(r->m);
    r->events.push_back(code);
  }
  // A slow callback, to show that stopping waits for it.
  void Enter() {
    inside = true;
    if (slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    inside = false;
  }
  bool WaitFor(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return ready >= n; });
  }
  std::string Events() {
    std::lock_guard lock(m);
    std::string s;
    for (int e : events) s += std::to_string(e) + " ";
    return s;
  }
  int Ready() {
    std::lock_guard lock(m);
    return ready;
  }
};

// A camera frame: bottom row first, as the capture callback gives it.
std::vector<uint8_t> Frame(const cv::Mat& topDown) { return RowsFrom(topDown); }

TEST(PicprocLiveEdf, AFocusSweepThroughTheSinkFusesIntoTheSharpScene) {
  Sinks sinks;
  const cv::Mat sharp = proc_testing::TexturedScene(320, 240, 5);
  const cv::Mat depth = proc_testing::DepthMap(sharp.size(), 0, 6);
  Recorder rec;
  void* h = picproc_edf_new(0, &Recorder::OnEdf, &Recorder::OnEvent, &rec);
  ASSERT_NE(h, nullptr) << ipex_last_error();
  std::vector<uint8_t> out(StrideOf(320, 24) * 240);
  EXPECT_EQ(picproc_edf_readdata(h, out.data(), StrideOf(320, 24)), IPEX_FAILED) << "nothing fused yet";
  ASSERT_EQ(picproc_edf_start(h), IPEX_OK);
  double bestSingle = 0;
  for (int k = 0; k <= 6; ++k) {
    const cv::Mat f = proc_testing::Defocus(sharp, depth, k, 0.9);
    bestSingle = std::max(bestSingle, Psnr(f, sharp));
    std::vector<uint8_t> rows = Frame(f);
    if (k == 3) {
      // A frame at 16 bits a sample is taken as its high bytes; one of another size is not taken.
      cv::Mat wide;
      f.convertTo(wide, CV_16UC3, 256);
      std::vector<uint16_t> rows16(static_cast<size_t>(320) * 3 * 240);
      for (int y = 0; y < 240; ++y) std::memcpy(&rows16[static_cast<size_t>(239 - y) * 960], wide.ptr(y), 1920);
      sinks.table[IPEX_SINK_EDF](h, rows16.data(), 320, 240, 16, 0);
      const cv::Mat other = proc_testing::TexturedScene(160, 120, 2);
      std::vector<uint8_t> small = Frame(other);
      sinks.table[IPEX_SINK_EDF](h, small.data(), 160, 120, 8, 0);
    } else {
      sinks.table[IPEX_SINK_EDF](h, rows.data(), 320, 240, 8, 0);
    }
    ASSERT_TRUE(rec.WaitFor(k + 1)) << "frame " << k;
  }
  ASSERT_EQ(picproc_edf_readdata(h, out.data(), 3 * 320 - 1), IPEX_REFUSED) << "rows too short";
  ASSERT_EQ(picproc_edf_readdata(h, out.data(), StrideOf(320, 24)), IPEX_OK) << ipex_last_error();
  EXPECT_EQ(picproc_edf_stop(h), IPEX_OK);
  picproc_edf_delete(h);
  const cv::Mat fused = ImageFromRows(out, 320, 240);
  EXPECT_GT(Psnr(fused, sharp), bestSingle + 2) << "sharper than the sharpest frame";
  EXPECT_EQ(rec.Ready(), 7) << "the frame of another size was not fused";
  EXPECT_TRUE(rec.events.empty());
}

// A pan over a scene: every frame's place reported on the canvas (its origin bottom-left), the canvas read
// back by region, and the kept mosaic the scene.
TEST(PicprocLiveStitch, APanThroughTheSinkMakesTheScene) {
  Sinks sinks;
  // Small frames, hardly larger than the registration's search area.
  constexpr int kW = 320, kH = 240;
  const cv::Mat scene = proc_testing::TexturedScene(700, 500, 9);
  const std::vector<cv::Point2d> at = proc_testing::Serpentine(scene.size(), {kW, kH}, 32, 60);
  Recorder rec;
  void* h = picproc_stitch_new(1, kW, kH, &Recorder::OnStitch, &Recorder::OnEvent, &rec);
  ASSERT_NE(h, nullptr) << ipex_last_error();
  ASSERT_EQ(picproc_stitch_start(h), IPEX_OK);
  for (size_t i = 0; i < at.size(); ++i) {
    std::vector<uint8_t> rows = Frame(proc_testing::Crop(scene, at[i], {kW, kH}, 0.4, 1.0, i + 3));
    sinks.table[IPEX_SINK_STITCH](h, rows.data(), kW, kH, 8, 0);
    ASSERT_TRUE(rec.WaitFor(static_cast<int>(i) + 1)) << "frame " << i << " events " << rec.Events();
  }
  std::vector<Recorder::Report> reports;
  {
    std::lock_guard lock(rec.m);
    reports = rec.reports;
  }
  ASSERT_EQ(reports.size(), at.size());
  EXPECT_EQ(reports[0].canvasW, 4 * kW);
  EXPECT_EQ(reports[0].canvasH, 4 * kH);
  int laid = 0;
  double err = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    const auto& r = reports[i];
    if (r.state != 1 && r.state != 2) continue;
    ++laid;
    EXPECT_GE(r.similarity, 0.0f);
    EXPECT_LE(r.similarity, 1.0f);
    // Bottom-up canvas: a frame further down the scene lies lower on the canvas.
    err += std::hypot((r.x - reports[0].x) - (at[i].x - at[0].x), (r.y - reports[0].y) + (at[i].y - at[0].y));
  }
  std::string states;
  for (const auto& r : reports) states += std::to_string(r.state);
  ASSERT_GT(laid, static_cast<int>(at.size()) * 9 / 10) << "frames registered: " << states;
  EXPECT_LT(err / laid, 1.5) << "mean placement error in pixels";

  // The first frame read back from its place on the canvas, at half size.
  const auto& first = reports[0];
  std::vector<uint8_t> region(StrideOf(kW / 2, 24) * (kH / 2));
  ASSERT_EQ(picproc_stitch_readdata(h, region.data(), kW / 2, kH / 2, first.x, first.y, kW, kH), IPEX_OK)
      << ipex_last_error();
  cv::Mat half;
  cv::resize(proc_testing::Crop(scene, at[0], {kW, kH}), half, {kW / 2, kH / 2}, 0, 0, cv::INTER_AREA);
  EXPECT_GT(Psnr(ImageFromRows(region, kW / 2, kH / 2), half), 25.0);
  EXPECT_EQ(picproc_stitch_readdata(h, region.data(), kW / 2, kH / 2, reports.back().canvasW - 10, 0, kW, kH),
            IPEX_REFUSED)
      << "a region beyond the canvas";

  Dib mosaic(picproc_stitch_stop(h, 1, 1));
  picproc_stitch_delete(h);
  ASSERT_TRUE(mosaic) << ipex_last_error();
  ASSERT_EQ(BitCount(mosaic.get()), 24);
  const cv::Mat got = ImageOf(mosaic.get());
  // The crop starts where the pan's top-left frame lay.
  cv::Point2d origin = at[0], far = at[0];
  for (const auto& p : at) {
    origin = {std::min(origin.x, p.x), std::min(origin.y, p.y)};
    far = {std::max(far.x, p.x), std::max(far.y, p.y)};
  }
  const cv::Size covered(static_cast<int>(far.x - origin.x) + kW, static_cast<int>(far.y - origin.y) + kH);
  EXPECT_NEAR(got.cols, covered.width, 3);
  EXPECT_NEAR(got.rows, covered.height, 3);
  const cv::Rect common(0, 0, std::min(got.cols, covered.width), std::min(got.rows, covered.height));
  const cv::Mat truth = proc_testing::Crop(scene, origin, covered);
  cv::Mat painted;
  cv::inRange(got(common), cv::Scalar::all(1), cv::Scalar::all(255), painted);
  // Which frames the blender lays depends on how the threads meet (a few fewer on a loaded machine).
  EXPECT_GT(cv::mean(painted)[0], 0.7 * 255) << "most of the mosaic is laid";
  const double mse = cv::norm(got(common), truth(common), cv::NORM_L2SQR, painted) / (3.0 * cv::countNonZero(painted));
  EXPECT_GT(10 * std::log10(255.0 * 255.0 / mse), 26.0) << "PSNR of the mosaic against the scene";
}

// The handles' life: calls on what is not a session (or a session of the other kind) refused, frames after
// the stop ignored, and stopping waits for a callback in flight so that none comes after it.
TEST(PicprocLive, HandlesStopAndDeleteSafely) {
  Sinks sinks;
  Recorder rec;
  int bogus = 0;
  EXPECT_EQ(picproc_edf_new(3, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(picproc_stitch_new(0, 320, 200, nullptr, nullptr, nullptr), nullptr) << "frames too small";
  EXPECT_EQ(picproc_stitch_new(0, 20000, 20000, nullptr, nullptr, nullptr), nullptr) << "a canvas too large";
  void* edf = picproc_edf_new(2, &Recorder::OnEdf, &Recorder::OnEvent, &rec);
  void* st = picproc_stitch_new(0, 320, 240, nullptr, nullptr, nullptr);
  ASSERT_TRUE(edf && st);
  for (void* wrong : {static_cast<void*>(nullptr), static_cast<void*>(&bogus), st})
    EXPECT_EQ(picproc_edf_start(wrong), IPEX_REFUSED);
  EXPECT_EQ(picproc_stitch_readdata(edf, &bogus, 1, 1, 0, 0, 1, 1), IPEX_REFUSED);
  EXPECT_EQ(picproc_stitch_stop(edf, 1, 1), nullptr);
  std::vector<uint8_t> frame = Frame(proc_testing::TexturedScene(64, 48, 3));
  sinks.table[IPEX_SINK_EDF](&bogus, frame.data(), 64, 48, 8, 0);  // not a session: nothing happens
  sinks.table[IPEX_SINK_STITCH](edf, frame.data(), 64, 48, 8, 0);

  EXPECT_EQ(picproc_stitch_stop(st, 1, 1), nullptr) << "a session that never ran keeps no mosaic";
  EXPECT_EQ(picproc_stitch_start(st), IPEX_REFUSED) << "a stopped session does not start again";
  picproc_stitch_delete(st);

  rec.slowMs = 200;
  ASSERT_EQ(picproc_edf_start(edf), IPEX_OK);
  sinks.table[IPEX_SINK_EDF](edf, frame.data(), 64, 48, 8, 0);
  while (!rec.inside) std::this_thread::yield();
  EXPECT_EQ(picproc_edf_stop(edf), IPEX_OK);
  EXPECT_FALSE(rec.inside) << "stop waited for the callback in flight";
  const int seen = rec.Ready();
  sinks.table[IPEX_SINK_EDF](edf, frame.data(), 64, 48, 8, 0);
  EXPECT_EQ(rec.Ready(), seen) << "no frame is taken after the stop";

  // A capture thread still handing frames while the session goes: they wait for the delete or are ignored.
  std::atomic<bool> run{true};
  std::thread capture([&] {
    while (run) sinks.table[IPEX_SINK_EDF](edf, frame.data(), 64, 48, 8, 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  picproc_edf_delete(edf);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run = false;
  capture.join();
  EXPECT_EQ(picproc_edf_start(edf), IPEX_REFUSED) << "a deleted handle is no session";
}

// Stopping keeps every frame the run took, even one still being laid when the stop comes; the mosaic's DIB
// comes from the library's allocator, and when that fails the stop gives null and says why.
TEST(PicprocLiveStitch, TheMosaicHoldsTheFramesTakenOrIsNull) {
  Sinks sinks;
  constexpr int kW = 640, kH = 480;
  const cv::Mat scene = proc_testing::TexturedScene(kW, kH, 4);
  std::vector<uint8_t> frame = Frame(scene);
  for (bool memory : {true, false}) {
    Recorder rec;
    void* h = picproc_stitch_new(0, kW, kH, &Recorder::OnStitch, &Recorder::OnEvent, &rec);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(picproc_stitch_start(h), IPEX_OK);
    sinks.table[IPEX_SINK_STITCH](h, frame.data(), kW, kH, 8, 0);
    ASSERT_TRUE(rec.WaitFor(1));
    if (memory) {
      Dib mosaic(picproc_stitch_stop(h, 1, 1));
      ASSERT_TRUE(mosaic) << ipex_last_error();
      EXPECT_GT(Psnr(ImageOf(mosaic.get()), scene), 40.0) << "the frame is the mosaic";
    } else {
      FailingAllocator none(0);
      EXPECT_EQ(picproc_stitch_stop(h, 1, 1), nullptr);
      EXPECT_NE(std::string(ipex_last_error()).find("memory"), std::string::npos) << ipex_last_error();
    }
    picproc_stitch_delete(h);
  }
}

}  // namespace
