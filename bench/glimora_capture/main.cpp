// Prints "target <name>: <measured> (goal <goal>)" lines. The goals follow from a live view at 30 frames a
// second: a grab must fit many times into a frame's 33 ms, the save queue must keep up with a capture a
// second with one worker and scale with more, the queue must stay bounded, and AVI writing must keep up with
// the frame rate at 1080p.
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capdeck/capdeck.h"
#include "grab.h"
#include "capture/grab_image.h"
#include "capture/live_state.h"
#include "capture/save_queue.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A 24-bit picture with some structure, so the encoders have work of a real kind.
PackedDib Picture(int w, int h, int seed) {
  PackedDib d = PackedDib::Create(w, h, 24);
  uint8_t* bits = d.bits();
  const uint32_t stride = d.stride();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bits + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
      p[0] = static_cast<uint8_t>(x + seed);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>((x ^ y) + seed * 7);
    }
  return d;
}

uint64_t ResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

void WaitPending(const SaveQueue& q, size_t n) {
  while (q.Pending() > n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void GrabAndCrop() {
  CapdeckDeviceEntry e{u"synthetic:uvc;fps=60;size=1920x1080", u"Bench", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  HCAPDECK h = capdeck_device(nullptr, nullptr, &e);
  if (!h || capdeck_start(h, nullptr) < 0) return;
  LiveVideoState live;
  live.width = 1920;
  live.height = 1080;
  GrabRequest q;
  q.live = &live;
  q.selection = GrabSelection{100, 100, 1820, 980};
  CaptureInfo info;
  while (!GrabFrameImage(h, q, &info)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<double> ns;
  for (int i = 0; i < 40; ++i) {
    const auto t0 = Clock::now();
    PackedDib d = GrabFrameImage(h, q, &info);
    const auto t1 = Clock::now();
    if (d) ns.push_back(Seconds(t0, t1) * 1e9 / (1920.0 * 1080.0));
  }
  capdeck_stop(h);
  std::sort(ns.begin(), ns.end());
  std::printf("target grab_crop_ns_per_pixel_1080p: %.2f (goal <= 4)\n", ns[ns.size() / 2]);
}

// A UVC camera's 32-bit lines into the 24-bit bottom-up frame, as its source does for every frame, against the
// pixel-by-pixel copy it replaced: 1080p, medians of 30 frames into one reused frame.
void UvcFrameConversion() {
  const int w = 1920, h = 1080;
  std::vector<uint8_t> lines(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  capdeck::Frame f;
  auto median = [&](auto&& convert) {
    std::vector<double> ns;
    for (int i = 0; i < 30; ++i) {
      const auto t0 = Clock::now();
      convert();
      ns.push_back(Seconds(t0, Clock::now()) * 1e9 / (w * static_cast<double>(h)));
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
  };
  const double mine = median([&] { capdeck::BgraLinesToRgb24(lines.data(), w, h, f); });
  const double loop = median([&] {
    f.Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = lines.data() + static_cast<size_t>(y) * w * 4;
      uint8_t* out = f.Line(y);
      for (int x = 0; x < w; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  });
  std::printf("target uvc_frame_bgra_to_rgb24_ns_per_pixel_1080p: %.3f (goal <= half the per-pixel loop's %.3f, ratio %.2f)\n",
              mine, loop, loop / mine);
}

void SaveThroughput(const QString& folder) {
  const int w = 1920, h = 1080, jobs = 24;
  for (const char* type : {"tif", "png"}) {
    for (unsigned cpus : {4u, 12u, 16u}) {
      WorkerGroup group;
      SaveQueue q(group, {[cpus] { return cpus; }, [] { return uint64_t{8} << 30; }, {}, {}, {}, {}});
      std::vector<PackedDib> pics;
      for (int i = 0; i < jobs; ++i) pics.push_back(Picture(w, h, i));
      const auto t0 = Clock::now();
      for (int i = 0; i < jobs; ++i) {
        SaveJob j;
        j.image = std::move(pics[static_cast<size_t>(i)]);
        j.path = QtToW(folder) + u"/" + Utf8ToW(std::to_string(cpus) + "-" + std::to_string(i) + "." + type);
        q.Queue(std::move(j));
      }
      WaitPending(q, 0);
      const double s = Seconds(t0, Clock::now());
      const double mb = jobs * (w * 3.0 * h) / 1e6;
      std::printf("target save_%s_jobs_per_second_%zu_workers: %.1f (goal >= 1)\n", type, q.WorkersStarted(), jobs / s);
      std::printf("target save_%s_MB_per_second_%zu_workers: %.1f (goal >= 6)\n", type, q.WorkersStarted(), mb / s);
      group.Stop();
    }
  }
}

void ProducerAt30fps(const QString& folder) {
  WorkerGroup group;
  SaveQueue q(group, {[] { return 4u; }, [] { return uint64_t{512} << 20; }, {}, {}, {}, {}});  // low memory: back-pressure on
  const uint64_t before = ResidentBytes();
  size_t depth = 0, skipped = 0;
  uint64_t peak = before;
  const auto start = Clock::now();
  for (int i = 0; i < 90; ++i) {  // three seconds
    const auto due = start + std::chrono::microseconds(33333) * i;
    std::this_thread::sleep_until(due);
    if (!q.CanQueueMore()) {
      ++skipped;
      continue;
    }
    SaveJob j;
    j.image = Picture(1920, 1080, i);
    j.path = QtToW(folder) + u"/p" + Utf8ToW(std::to_string(i)) + u".png";
    q.Queue(std::move(j));
    depth = std::max(depth, q.Pending());
    peak = std::max(peak, ResidentBytes());
  }
  std::printf("target save_queue_depth_30fps_low_memory: %zu (goal <= 5) skipped %zu of 90\n", depth, skipped);
  std::printf("target save_queue_resident_MB_30fps: %.0f (goal growth <= 64)  growth %.0f\n",
              static_cast<double>(peak) / 1e6, static_cast<double>(peak - before) / 1e6);
  // The exit: the jobs still queued written, then every worker joined.
  const auto t0 = Clock::now();
  q.Finish();
  group.Stop();
  std::printf("target exit_to_workers_joined_ms: %.0f (goal <= 2000)\n", Seconds(t0, Clock::now()) * 1000);
}

void AviFrames(const QString& folder) {
  const struct {
    const char* name;
    int w, h;
    double goal;
  } sizes[] = {{"1080p", 1920, 1080, 30}, {"4k", 3840, 2160, 7.5}};
  for (const auto& s : sizes)
    for (int quality : {85, -1}) {
      const WString path = QtToW(folder) + u"/" + Utf8ToW(std::string(s.name) + std::to_string(quality)) + u".avi";
      HCAPDECKAVI avi = capdeck_avi_open(path.c_str(), s.w, s.h, quality, 30);
      if (!avi) continue;
      PackedDib pic = Picture(s.w, s.h, 3);
      const int n = 30;
      const auto t0 = Clock::now();
      for (int i = 0; i < n; ++i) capdeck_avi_write(avi, pic.bits());
      capdeck_avi_close(avi);
      std::printf("target avi_frames_per_second_%s_%s: %.1f (goal >= %.1f)\n", s.name, quality < 0 ? "raw" : "mjpg",
                  n / Seconds(t0, Clock::now()), s.goal);
    }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  GrabAndCrop();
  UvcFrameConversion();
  SaveThroughput(dir.path());
  ProducerAt30fps(dir.path());
  AviFrames(dir.path());
  return 0;
}
