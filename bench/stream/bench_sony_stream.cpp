// The Sony family's benchmark models end to end at full resolution: Jv05 at
// 3840 x 2160 and Jv07 at 5440 x 3648 on the paced emulator (each frame takes
// the time its programmed line and frame length give, and its bytes the
// time the USB3 link needs), through the catalogue's camera object, the
// model's default processing (RGB24) and pull delivery into a consumer that
// pulls every image. The sensor reads out on its own clock into the FPGA's
// frame buffer, so a library that falls behind loses frames. Frames lost:
// gaps in the trailer's sequence numbers and the library's dropped counter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "image_events.h"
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

struct Result {
  double fps = 0, timingFps = 0;
  uint64_t frames = 0, lost = 0;
};

Result Measure(uint16_t productId, uint16_t speed, double seconds) {
  Result res;
  ScopedBus bus;
  const EmulatedProduct* p = FindEmulatedProduct(productId);
  auto cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
  auto device = std::static_pointer_cast<SonyFamilyDevice>(MakeSonyFamilyDevice(*p));
  device->SetSceneFrames(false);  // the pattern, made once: the emulator's cost stays out
  device->SetStaticPattern(true);
  device->SetFreeRunning(true);  // the sensor does not wait for the library: a slow host loses frames
  device->Attach(*cam);
  cam->SetPacing(true, LinkBytesPerSecond(*p));
  bus->Attach(cam);
  IPylvex* h = OpenInternal(("$hv-1-2-1351-" + std::to_string(productId)).c_str());
  if (!h) return res;
  h->put_eSize(0);
  h->put_Speed(speed);
  h->put_ExpoTime(10000);
  bench::ImageEvents ev;
  if (h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &bench::ImageEvents::On, &ev, 0) < 0) {
    h->Close();
    return res;
  }
  int w = 0, ht = 0;
  h->get_Size(&w, &ht);
  std::vector<uint8_t> image(static_cast<size_t>(w) * 3 * static_cast<size_t>(ht));
  const auto warmUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::chrono::steady_clock::time_point t0;
  bool measuring = false, haveSeq = false;
  uint32_t lastSeq = 0;
  uint64_t gaps = 0;
  int dropped0 = 0;
  for (;;) {
    if (!ev.Take(std::chrono::seconds(5))) break;
    PylvexFrameInfoV2 info{};
    if (h->PullImageWithRowPitchV2(image.data(), 24, 0, &info) != S_OK) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!measuring && now >= warmUntil) {
      measuring = true;
      t0 = now;
      h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped0);
      haveSeq = false;
    }
    if (haveSeq && info.seq != lastSeq + 1) gaps += info.seq - lastSeq - 1;
    lastSeq = info.seq;
    haveSeq = true;
    if (!measuring) continue;
    ++res.frames;
    if (std::chrono::duration<double>(now - t0).count() >= seconds) break;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int dropped1 = 0;
  h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped1);
  res.timingFps = 1e6 / (device->FrameLines() * device->LineMicros());
  h->Stop();
  h->Close();
  if (res.frames > 1) res.fps = static_cast<double>(res.frames - 1) / elapsed;
  res.lost = gaps + static_cast<uint64_t>(std::max(0, dropped1 - dropped0));
  return res;
}

}  // namespace

int main() {
  LibraryLoad();
  RegisterSonyModels();
  std::printf("Sony models at full resolution on the paced emulator, default processing, pull (%d processors)\n",
              CpuCount);
  struct Case {
    const char* name;
    uint16_t productId, speed;
    double nominal;  // the catalogue's frame rate
  };
  const Case cases[] = {{"jv05-3840x2160", 0x12CB, 4, 45}, {"jv07-5440x3648", 0x1122, 2, 15}};
  std::printf("%-16s %10s %12s %8s %6s\n", "model", "fps", "timing fps", "frames", "lost");
  Result results[2];
  for (int i = 0; i < 2; ++i) {
    results[i] = Measure(cases[i].productId, cases[i].speed, 5.0);
    std::printf("%-16s %10.2f %12.2f %8llu %6llu\n", cases[i].name, results[i].fps, results[i].timingFps,
                static_cast<unsigned long long>(results[i].frames), static_cast<unsigned long long>(results[i].lost));
  }
  for (int i = 0; i < 2; ++i) {
    std::printf("target stream-%s-fps: %.2f (goal %.2f, the rate its timing implies; nominal %.0f)\n", cases[i].name,
                results[i].fps, results[i].timingFps, cases[i].nominal);
    std::printf("target stream-%s-lost-frames: %llu (goal 0)\n", cases[i].name,
                static_cast<unsigned long long>(results[i].lost));
  }
  return 0;
}
