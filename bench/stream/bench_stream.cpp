// The stream end to end: an 8-bit colour camera of the in-process emulator
// through the grabber, the full processing chain (default settings: bilinear
// demosaic, RGB24) and pull delivery into a consumer thread that pulls every
// image. Per size: sustained frames per second, frames lost (sequence gaps
// and the library's dropped counter: both must be 0), process CPU time per
// frame (the emulator's making of the pattern included, measured alone and
// shown beside it), and the latency from the frame's last block to the end
// of its pull by the consumer, p50 and p99.
// Raw mode runs first as the floor of what the stream itself costs; a last
// run slows the sensor (25 ms before each frame) to show the latency of a
// stream that is not saturated.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/process.h"
#include "camera/library_load.h"
#include "testing/test_model.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"

using namespace brivo;
using brivo::testing::CameraEmulator;

namespace {

uint64_t NowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// What the consumer and the hooks share.
struct Run {
  static constexpr size_t kRing = 4096;
  std::atomic<uint64_t> readDone[kRing] = {};  // by sequence: when the last block came in
  std::mutex mutex;                            // guards pending
  std::condition_variable cond;
  uint32_t pending = 0;

  static void FrameRead(uint32_t seq, void* ctx) { static_cast<Run*>(ctx)->readDone[seq % kRing].store(NowNs()); }
  static void Event(uint32_t code, void* ctx) {
    if (code != PYLVEX_EVENT_IMAGE) return;
    auto* r = static_cast<Run*>(ctx);
    {
      std::lock_guard<std::mutex> l(r->mutex);
      ++r->pending;
    }
    r->cond.notify_one();
  }
};

struct Result {
  double fps = 0, cpuMsPerFrame = 0, emulatorMsPerFrame = 0;
  double pullP50 = 0, pullP99 = 0;
  uint64_t lost = 0, frames = 0;
};

// The emulator's own cost of one frame: making the pattern.
double EmulatorMsPerFrame(uint32_t bytes) {
  std::vector<uint8_t> buf(bytes);
  const uint64_t t0 = NowNs();
  for (uint32_t f = 0; f < 5; ++f) CameraEmulator::FillFramePattern(f, 0, buf.data(), bytes);
  return static_cast<double>(NowNs() - t0) / 5e6;
}

Result Measure(uint32_t w, uint32_t h, bool raw, double seconds, uint32_t framePeriodUs = 0) {
  testing::ScopedBus bus;
  auto emu = std::make_shared<CameraEmulator>(testing::UsbIdentity{}, testing::SensorFamily::kSony);
  emu->SetMaskKey(static_cast<uint16_t>((camtest::kMaskWord >> 4) | (camtest::kMaskWord << 12)));
  bus->Attach(emu);
  const PylvexModel model = camtest::MakeSizedModel(0, w, h);
  IPylvex* cam = camtest::CreateImplTest(camtest::kCameraId, camtest::MakeStore(0).release(), &model);
  Result res;
  if (!cam) return res;
  auto* impl = static_cast<camtest::ImplTest*>(static_cast<BaseImpl*>(cam));
  impl->onSensorMode = [emu](uint32_t fw, uint32_t fh, uint32_t bps) {
    const uint32_t row = fw * bps;
    emu->SetFrameGeometry({row * fh, std::min<uint32_t>(row * 64, 0x10000), true});
  };
  impl->rawMode = raw;
  impl->framePeriodUs = framePeriodUs;
  auto run = std::make_unique<Run>();
  impl->frameRead = &Run::FrameRead;
  impl->frameReadCtx = run.get();

  if (!raw) {
    // A colour model's default processing: its colour matrix, a white balance
    // away from unity (gains within the -127..127 of the RGB mode: red and
    // blue lifted against green) and the built-in tone curve, the default
    // worker count.
    cam->put_Option(PYLVEX_OPTION_COLOR_MATRIX, 1);
    cam->put_Option(PYLVEX_OPTION_TONE_CURVE, 1);
    int wb[3] = {40, 0, 25};
    if (cam->put_WhiteBalanceGain(wb) != S_OK) std::printf("white balance refused\n");
  }
  const size_t bytes = raw ? static_cast<size_t>(w) * h : static_cast<size_t>(w) * 3 * h;
  std::vector<uint8_t> image(bytes);
  std::vector<double> pull;
  pull.reserve(4096);
  if (cam->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Run::Event, run.get(), 0) < 0) {
    cam->Close();
    return res;
  }
  const uint64_t warmUntil = NowNs() + 1'000'000'000ull;
  uint64_t t0 = 0, frames = 0;
  double cpu0 = 0;
  uint32_t lastSeq = 0;
  bool measuring = false, haveSeq = false;
  uint64_t gaps = 0;
  int dropped0 = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> l(run->mutex);
      if (!run->cond.wait_for(l, std::chrono::seconds(5), [&] { return run->pending > 0; })) break;
      --run->pending;
    }
    PylvexFrameInfoV2 info{};
    if (cam->PullImageWithRowPitchV2(image.data(), raw ? 8 : 24, 0, &info) != S_OK) continue;
    const uint64_t now = NowNs();
    if (!measuring && now >= warmUntil) {
      measuring = true;
      t0 = now;
      cpu0 = ProcessCpuSeconds();
      cam->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped0);
    }
    if (haveSeq && info.seq != lastSeq + 1) gaps += info.seq - lastSeq - 1;
    lastSeq = info.seq;
    haveSeq = true;
    if (!measuring) continue;
    ++frames;
    const uint64_t read = run->readDone[info.seq % Run::kRing].load();
    if (read && now > read) pull.push_back(static_cast<double>(now - read) / 1e6);
    if (static_cast<double>(now - t0) >= seconds * 1e9) break;
  }
  const uint64_t t1 = NowNs();
  const double cpu1 = ProcessCpuSeconds();
  int dropped1 = 0;
  cam->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped1);
  cam->Close();
  res.frames = frames;
  if (frames == 0) return res;
  res.fps = static_cast<double>(frames) * 1e9 / static_cast<double>(t1 - t0);
  res.cpuMsPerFrame = (cpu1 - cpu0) * 1e3 / static_cast<double>(frames);
  res.emulatorMsPerFrame = EmulatorMsPerFrame(w * h);
  res.lost = gaps + static_cast<uint64_t>(dropped1 - dropped0);
  res.pullP50 = Percentile(pull, 0.5);
  res.pullP99 = Percentile(pull, 0.99);
  return res;
}

}  // namespace

int main() {
  LibraryLoad();
  std::printf("stream through the in-process emulator into a pull consumer (%d processors)\n", CpuCount);
  std::printf("%-10s %-9s %8s %6s %11s %11s %16s\n", "size", "mode", "fps", "lost", "cpu ms/f", "emu ms/f",
              "latency p50/p99");
  struct Size {
    uint32_t w, h;
  };
  const Size sizes[] = {{3840, 2160}, {5440, 3648}, {1920, 1080}};
  double fps4k = 0, fps5k = 0;
  uint64_t lost4k = 1, lost5k = 1;
  for (bool raw : {true, false}) {
    for (const Size& s : sizes) {
      const Result r = Measure(s.w, s.h, raw, 4.0);
      std::printf("%4ux%-5u %-9s %8.1f %6llu %11.2f %11.2f %8.2f/%.2f ms\n", s.w, s.h, raw ? "raw" : "processed", r.fps,
                  static_cast<unsigned long long>(r.lost), r.cpuMsPerFrame, r.emulatorMsPerFrame, r.pullP50, r.pullP99);
      if (!raw && s.w == 3840) {
        fps4k = r.fps;
        lost4k = r.lost;
      }
      if (!raw && s.w == 5440) {
        fps5k = r.fps;
        lost5k = r.lost;
      }
    }
  }
  // Unpaced, the emulator sends as fast as frames are read: the raw pool is
  // full and each frame waits behind the two before it. A sensor slower than
  // the processing shows the latency of one frame.
  const Result paced = Measure(3840, 2160, false, 4.0, 25000);
  std::printf("%4ux%-5u %-9s %8.1f %6llu %11.2f %11.2f %8.2f/%.2f ms  (sensor waits 25 ms before each frame)\n", 3840u,
              2160u, "processed", paced.fps, static_cast<unsigned long long>(paced.lost), paced.cpuMsPerFrame,
              paced.emulatorMsPerFrame, paced.pullP50, paced.pullP99);
  std::printf("latency: from the frame's last block to the end of its pull by the consumer\n");
  std::printf("target stream-3840x2160-rgb24-fps: %.1f (goal 45)\n", fps4k);
  std::printf("target stream-3840x2160-lost-frames: %llu (goal 0)\n", static_cast<unsigned long long>(lost4k));
  // The sizes of the 4K model (Jv05) and the 20-megapixel model (Jv07), on the
  // generic emulated model with the same processing until their device sides land.
  std::printf("target stream-5440x3648-rgb24-fps: %.1f (goal 15)\n", fps5k);
  std::printf("target stream-5440x3648-lost-frames: %llu (goal 0)\n", static_cast<unsigned long long>(lost5k));
  return 0;
}
