// The program bench_emucam runs under brivo-emucam: opens the first camera
// through the real library (libusb over the emulated usbfs), sets a speed
// level, streams the first resolution into RGB24 pull delivery and pulls
// every image. Prints, after a warm-up, the frames per second it pulled and
// the sequence gaps it saw.
//   bench_emucam_client --speed N --seconds S [--warmup S] [--raw]
// (--raw: the raw frames, without the library's processing)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "brivo/pylvex.h"

namespace {

struct Events {
  std::mutex lock;  // guards images and gone
  std::condition_variable changed;
  unsigned images = 0;
  bool gone = false;
  static void On(unsigned event, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    {
      std::lock_guard<std::mutex> l(e->lock);
      if (event == PYLVEX_EVENT_IMAGE) ++e->images;
      if (event == PYLVEX_EVENT_DISCONNECTED) e->gone = true;
    }
    e->changed.notify_one();
  }
};

}  // namespace

int main(int argc, char** argv) {
  unsigned speed = 0;
  double seconds = 5, warmup = 1.5;
  bool raw = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--raw") raw = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--speed") speed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
    if (a == "--seconds") seconds = std::strtod(argv[i + 1], nullptr);
    if (a == "--warmup") warmup = std::strtod(argv[i + 1], nullptr);
  }
  PylvexDeviceV2 devices[PYLVEX_MAX];
  if (Pylvex_EnumV2(devices) == 0) {
    std::printf("no camera\n");
    return 1;
  }
  HPylvex h = Pylvex_Open(devices[0].id);
  if (!h) {
    std::printf("cannot open %s\n", devices[0].id);
    return 1;
  }
  // A fixed exposure: the frame time the speed level gives stays (auto
  // exposure would lengthen it on a dark scene).
  Pylvex_put_AutoExpoEnable(h, 0);
  const HRESULT hs = Pylvex_put_eSize(h, 0);
  const HRESULT hp = Pylvex_put_Speed(h, static_cast<unsigned short>(speed));
  const HRESULT he = Pylvex_put_ExpoTime(h, 10000);
  if (hs < 0 || hp < 0 || he < 0)
    std::printf("settings refused: size 0x%08x, speed 0x%08x, exposure 0x%08x\n", static_cast<unsigned>(hs),
                static_cast<unsigned>(hp), static_cast<unsigned>(he));
  if (raw) Pylvex_put_Option(h, PYLVEX_OPTION_RAW_OUTPUT, 1);
  int w = 0, ht = 0;
  Pylvex_get_Size(h, &w, &ht);
  std::vector<uint8_t> image(static_cast<size_t>(w) * 3 * static_cast<size_t>(ht) + 64);
  Events ev;
  if (Pylvex_StartPullModeWithCallback(h, &Events::On, &ev) < 0) {
    std::printf("start failed\n");
    Pylvex_Close(h);
    return 1;
  }
  std::printf("streaming %d x %d at speed %u\n", w, ht, speed);
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  const auto begin = Clock::now();
  Clock::time_point t0;
  bool measuring = false, haveSeq = false;
  uint32_t lastSeq = 0;
  unsigned long long frames = 0, gaps = 0;
  for (;;) {
    unsigned n = 0;
    {
      std::unique_lock<std::mutex> l(ev.lock);
      if (!ev.changed.wait_for(l, std::chrono::seconds(10), [&] { return ev.images > 0 || ev.gone; })) break;
      if (ev.gone) break;
      n = ev.images;
      ev.images = 0;
    }
    const auto now = Clock::now();
    for (; n > 0; --n) {
      PylvexFrameInfoV2 info{};
      if (Pylvex_PullImageWithRowPitchV2(h, image.data(), raw ? 8 : 24, 0, &info) != S_OK) continue;
      if (!measuring && std::chrono::duration<double>(now - begin).count() >= warmup) {
        measuring = true;
        t0 = now;
        haveSeq = false;
      }
      if (haveSeq && info.seq != lastSeq + 1) gaps += info.seq - lastSeq - 1;
      lastSeq = info.seq;
      haveSeq = true;
      if (measuring) ++frames;
    }
    if (measuring && std::chrono::duration<double>(now - t0).count() >= seconds) break;
  }
  const double elapsed = measuring ? std::chrono::duration<double>(Clock::now() - t0).count() : 0;
  Pylvex_Stop(h);
  Pylvex_Close(h);
  std::printf("fps %.3f frames %llu gaps %llu seconds %.2f\n",
              elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0, frames, gaps, elapsed);
  return frames ? 0 : 1;
}
