// The emulator's rate through the real libusb: the Sony family's benchmark
// models at full resolution (Jv05 at 3840 x 2160, Jv07 at 5440 x 3648) under
// brivo-emucam with pacing on, a program on the shipped library pulling every
// image in RGB24 (bench_emucam_client). The peer is the rate the emulated
// sensor's programmed timing paces frames at, taken from the same device side
// in process in the same run. Then a minute of streaming under brivo-emucam
// with the emulator's resident memory sampled every second after a warm-up.
//   bench_emucam [--quick]   (--quick: shorter runs, the memory run 20 s)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../stream/image_events.h"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/sony/register.h"
#include "testing/emulated_bus.h"
#include "testing/family_device.h"
#include "testing/sensor_sony.h"

using namespace brivo;
using namespace brivo::testing;

namespace {

struct Case {
  const char* name;
  uint16_t productId, speed;
};
const Case kCases[] = {{"jv05", 0x12CB, 4}, {"jv07", 0x1122, 2}};

// The frame rate the emulated sensor's timing gives at these settings: the
// device side programmed by the library in process.
double TimingFps(const Case& c) {
  ScopedBus bus;
  const EmulatedProduct* p = FindEmulatedProduct(c.productId);
  auto cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
  auto device = std::static_pointer_cast<SonyFamilyDevice>(MakeSonyFamilyDevice(*p));
  device->SetSceneFrames(false);
  device->SetStaticPattern(true);
  device->Attach(*cam);
  cam->SetPacing(true, LinkBytesPerSecond(*p));
  bus->Attach(cam);
  IPylvex* h = OpenInternal(("$hv-1-2-1351-" + std::to_string(c.productId)).c_str());
  if (!h) return 0;
  h->put_eSize(0);
  h->put_Speed(c.speed);
  h->put_ExpoTime(10000);
  bench::ImageEvents ev;
  double fps = 0;
  if (h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &bench::ImageEvents::On, &ev, 0) >= 0) {
    for (int i = 0; i < 3 && ev.Take(std::chrono::seconds(10)); ++i) {
    }
    fps = 1e6 / (device->FrameLines() * device->LineMicros());
    h->Stop();
  }
  h->Close();
  return fps;
}

std::string Beside(const char* name) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return name;
  path[n] = '\0';
  std::string s = path;
  return s.substr(0, s.rfind('/') + 1) + name;
}

// Starts brivo-emucam with the client; its output through a pipe.
struct Run {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Run Start(const Case& c, double seconds) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    const std::string emucam = Beside("brivo-emucam"), client = Beside("bench_emucam_client");
    char product[16], speed[16], secs[32];
    std::snprintf(product, sizeof product, "0x%04x", c.productId);
    std::snprintf(speed, sizeof speed, "%u", c.speed);
    std::snprintf(secs, sizeof secs, "%.1f", seconds);
    execl(emucam.c_str(), emucam.c_str(), "--product", product, "--", client.c_str(), "--speed", speed, "--seconds",
          secs, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

// The client's figures from its last line.
struct Pulled {
  double fps = 0;
  unsigned long long frames = 0, gaps = 0;
};

Pulled Finish(Run& r) {
  Pulled p;
  char line[256];
  while (r.out && std::fgets(line, sizeof line, r.out)) {
    std::fputs(line, stderr);
    std::sscanf(line, "fps %lf frames %llu gaps %llu", &p.fps, &p.frames, &p.gaps);
  }
  if (r.out) std::fclose(r.out);
  int status = 0;
  if (r.pid > 0) waitpid(r.pid, &status, 0);
  return p;
}

long RssKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  signal(SIGPIPE, SIG_IGN);
  LibraryLoad();
  RegisterSonyModels();
  double ratio[2] = {};
  for (int i = 0; i < 2; ++i) {
    const Case& c = kCases[i];
    const double timing = TimingFps(c);
    Run r = Start(c, quick ? 4 : 8);
    const Pulled p = Finish(r);
    ratio[i] = timing > 0 ? p.fps / timing : 0;
    std::printf("%s through umockdev: %.2f fps pulled, %llu frames, %llu sequence gaps; paced at %.2f fps\n", c.name,
                p.fps, p.frames, p.gaps, timing);
  }
  // A minute of streaming: the emulator's memory after a warm-up and its
  // largest value after that.
  const double total = quick ? 20 : 60, warm = 10;
  Run r = Start(kCases[0], total);
  const auto t0 = std::chrono::steady_clock::now();
  long base = -1, peak = -1;
  std::thread reader([&] {
    const Pulled p = Finish(r);
    std::printf("memory run: %.2f fps over %llu frames\n", p.fps, p.frames);
  });
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long kb = RssKb(r.pid);
    if (kb < 0) break;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (t < warm) continue;
    if (base < 0) base = kb;
    peak = std::max(peak, kb);
  }
  reader.join();
  const double growthMb = base > 0 ? static_cast<double>(peak - base) / 1024.0 : -1;
  std::printf("emulator resident memory: %.1f MB after %.0f s, at most %.1f MB in the %.0f s after\n",
              static_cast<double>(base) / 1024.0, warm, static_cast<double>(peak) / 1024.0, total - warm);
  for (int i = 0; i < 2; ++i) std::printf("target emucam-%s-fps-ratio: %.3f (goal 0.95)\n", kCases[i].name, ratio[i]);
  std::printf("target emucam-rss-growth-mb: %.1f (goal 0)\n", growthMb);
  return 0;
}
