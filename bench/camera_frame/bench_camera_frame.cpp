// The library camera's frame path at 5 MP, stage by stage, in milliseconds per frame (p50 and p99). The goals
// are on the path's own cost: each stage against what it must at least do, counted in plain copies of one
// frame (a memcpy of the frame's bytes, timed in the same loop, a copy beside every frame, so that load on the
// machine weighs on both alike). The frame interval the camera delivers is printed beside them. Run under
//   brivo-emucam --product 0x6510 -- bench_camera_frame [FRAMES]
// (Jv30, the fastest catalogue model at 2592 x 1944).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "frame_exchange.h"
#include "hv_camera.h"
#include "hv_dfc.h"
#include "hv_view.h"
#include "lib_loader.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  std::vector<double> v;
  double pct(double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
  }
};

struct Shared {
  HPylvex h = nullptr;
  FrameExchange exchange;
  size_t bytes = 0;
  std::mutex lock;
  std::condition_variable ready;
  Stats pull, interval;
  Clock::time_point last{};
  std::atomic<int> frames{0};
};

void onEvent(unsigned event, void* ctx) {
  auto* s = static_cast<Shared*>(ctx);
  if (event != PYLVEX_EVENT_IMAGE) return;
  FrameExchange::Frame& back = s->exchange.back();
  if (back.data.size() != s->bytes) back.data.assign(s->bytes, 0);
  const auto t0 = Clock::now();
  unsigned w = 0, h = 0;
  if (g_lib->cam.PullImage(s->h, back.data.data(), 24, &w, &h) != S_OK) return;
  const auto t1 = Clock::now();
  back.width = int(w);
  back.height = int(h);
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->pull.v.push_back(ms(t1 - t0));
    if (s->last != Clock::time_point{}) s->interval.v.push_back(ms(t0 - s->last));
    s->last = t0;
  }
  s->exchange.publish();
  s->frames.fetch_add(1);
  s->ready.notify_one();
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int want = argc > 1 ? std::atoi(argv[1]) : 120;
  HVLibLoader loader;
  if (!loader.initLoader(BENCH_BIN_DIR)) {
    std::fprintf(stderr, "libraries: %s\n", qPrintable(loader.failure()));
    return 1;
  }
  PylvexDeviceV2 d[PYLVEX_MAX] = {};
  if (g_lib->cam.EnumV2(d) == 0) {
    std::fprintf(stderr, "no camera: run under brivo-emucam --product 0x6510\n");
    return 1;
  }
  Shared s;
  s.h = g_lib->cam.Open(d[0].id);
  if (!s.h) return 1;
  g_lib->cam.put_eSize(s.h, 0);
  g_lib->cam.put_Option(s.h, PYLVEX_OPTION_FRAME_RATE_LIMIT, 0);
  int W = 0, H = 0;
  g_lib->cam.get_Size(s.h, &W, &H);
  s.bytes = size_t(HvCamera::stride24(W)) * size_t(H);
  std::printf("camera %s at %d x %d (%.1f MP)\n", d[0].displayname, W, H, W * H / 1e6);
  if (g_lib->cam.StartPullModeWithCallback(s.h, &onEvent, &s) != S_OK) return 1;

  HvDfc dfc;
  dfc.initDfc(W, H, 1, nullptr, nullptr);
  std::vector<unsigned char> black(s.bytes, 2);
  dfc.dfcRender(black.data());
  dfc.enableDfc(true);
  HvVideoView view;
  view.resize(800, 600);
  QTemporaryDir dir;
  auto* video =
      g_lib->net.Strelnet_OpenVideo(W, H, 25, 10000000, 100, (dir.path() + "/bench.ser").toUtf8().constData(), 0);
  Stats handover, dark, display, record, total, copy;
  std::vector<unsigned char> from(s.bytes, 1), to(s.bytes, 2);
  FrameExchange::Frame f;
  int done = 0;
  QElapsedTimer wall;
  wall.start();
  while (done < want && wall.elapsed() < 60000) {
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.ready.wait_for(hold, std::chrono::milliseconds(500));
    }
    const auto t0 = Clock::now();
    if (!s.exchange.take(f)) continue;
    const auto t1 = Clock::now();
    dfc.dfc(f.data.data());
    const auto t2 = Clock::now();
    view.present(f.data.data(), f.width, f.height);
    const auto t3 = Clock::now();
    if (video) g_lib->net.Strelnet_WriteVideo(video, f.data.data(), unsigned(done * 40));
    const auto t4 = Clock::now();
    std::memcpy(to.data(), from.data(), s.bytes);
    const auto t5 = Clock::now();
    copy.v.push_back(ms(t5 - t4));
    handover.v.push_back(ms(t1 - t0));
    dark.v.push_back(ms(t2 - t1));
    display.v.push_back(ms(t3 - t2));
    record.v.push_back(ms(t4 - t3));
    total.v.push_back(ms(t4 - t1));
    ++done;
  }
  g_lib->cam.Stop(s.h);
  g_lib->cam.Close(s.h);
  if (video) g_lib->net.Strelnet_CloseVideo(video);
  std::lock_guard<std::mutex> hold(s.lock);
  std::printf("frames: %d taken by the UI of %d pulled (%llu dropped at the hand-over)\n", done, s.frames.load(),
              static_cast<unsigned long long>(s.exchange.droppedCount()));
  struct Row {
    const char* name;
    Stats* st;
  } rows[] = {{"pull (library thread)", &s.pull}, {"hand-over", &handover},           {"dark field", &dark},
              {"display conversion", &display},   {"recording copy (.ser)", &record}, {"UI total", &total}};
  for (Row& r : rows) std::printf("%-24s p50 %7.2f ms  p99 %7.2f ms\n", r.name, r.st->pct(0.5), r.st->pct(0.99));
  const double c = copy.pct(0.5);
  std::printf("one copy of the frame (%zu bytes): p50 %.2f ms; the camera's frame interval p50 %.2f ms\n", s.bytes, c,
              s.interval.pct(0.5));
  // What each stage must at least do, in copies: the pull copies the finished frame out of the library (one);
  // the dark field reads the frame and the dark frame and writes the frame (one and a half); the display reads
  // the frame once into the smaller view (one); the recording hands the frame to the file (two: the kernel's
  // copy into the file cache and the cache's fresh pages); the UI's total is their sum, four and a half, with
  // the hand-over a swap.
  struct Goal {
    const char* name;
    double measured, copies, copyMs;
  } goals[] = {{"pull-p50", s.pull.pct(0.5), 1, c},     {"dark-field-p50", dark.pct(0.5), 1.5, c},
               {"display-p50", display.pct(0.5), 1, c}, {"recording-p50", record.pct(0.5), 2, c},
               {"ui-p50", total.pct(0.5), 4.5, c},      {"ui-p99", total.pct(0.99), 4.5, copy.pct(0.99)}};
  for (const Goal& g : goals)
    std::printf("target frame-path-5mp-%s: %.2f ms (goal <= %.2f ms, %.1f copies of the frame; measured %.2f copies)\n",
                g.name, g.measured, g.copies * g.copyMs, g.copies, g.copyMs > 0 ? g.measured / g.copyMs : 0.0);
  return 0;
}
