// The USB3 CMOS models end to end on the paced emulator (each frame takes the
// time its programmed line and frame length give, or what the USB3 link needs
// for its bytes if that is longer): Jv22 at 4912 x 3684 and Jv17 at 640 x 480,
// through the catalogue's camera object, the default processing (RGB24) and
// pull delivery into a consumer that pulls every image. The sensor reads out
// on its own clock, so a library that falls behind loses frames. The frame
// rate is printed next to the rate the programmed timing implies: a ratio
// below 1 means the library, not the camera, sets the pace.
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
#include "models/cmos/register.h"
#include "testing/emulated_bus.h"
#include "testing/family_device.h"

using namespace brivo;
using namespace brivo::testing;

namespace {

struct Result {
  double fps = 0, timingFps = 0, linkFps = 0;
  uint64_t frames = 0, dropped = 0, lost = 0;
};

Result Measure(uint16_t productId, unsigned resolution, unsigned exposure, double seconds) {
  Result res;
  ScopedBus bus;
  const EmulatedProduct* p = FindEmulatedProduct(productId);
  auto cam = std::make_shared<CameraEmulator>(IdentityOf(*p), SensorRouteOf(*p));
  std::shared_ptr<FamilyDevice> device = MakeFamilyDevice(*p);
  device->SetSceneFrames(false);  // the emulator's pattern: its own cost stays out
  device->SetFreeRunning(true);   // the sensor does not wait for the library: a slow host loses frames
  device->Attach(*cam);
  cam->SetPacing(true, LinkBytesPerSecond(*p));
  bus->Attach(cam);
  IPylvex* h = OpenInternal(("$hv-1-2-1351-" + std::to_string(productId)).c_str());
  if (!h) return res;
  h->put_AutoExpoEnable(0);
  h->put_eSize(resolution);
  h->put_ExpoTime(exposure);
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
  bool measuring = false;
  int dropped0 = 0;
  uint32_t lost0 = 0;
  for (;;) {
    if (!ev.Take(std::chrono::seconds(5))) break;
    PylvexFrameInfoV2 info{};
    if (h->PullImageWithRowPitchV2(image.data(), 24, 0, &info) != S_OK) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!measuring && now >= warmUntil) {
      measuring = true;
      t0 = now;
      h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped0);
      lost0 = device->LostFrames();
    }
    if (!measuring) continue;
    ++res.frames;
    if (std::chrono::duration<double>(now - t0).count() >= seconds) break;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int dropped1 = 0;
  h->get_Option(PYLVEX_OPTION_DROPPED_FRAMES, &dropped1);
  res.lost = device->LostFrames() - lost0;
  const SensorReadout r = device->Readout();
  if (r.frameMicros > 0) res.timingFps = 1e6 / r.frameMicros;
  const double bytes = static_cast<double>(r.width) * r.height * (r.bits > 8 ? 2 : 1);
  res.linkFps = LinkBytesPerSecond(*p) / bytes;
  h->Stop();
  h->Close();
  if (res.frames > 1) res.fps = static_cast<double>(res.frames - 1) / elapsed;
  res.dropped = static_cast<uint64_t>(std::max(0, dropped1 - dropped0));
  return res;
}

}  // namespace

int main() {
  LibraryLoad();
  RegisterCmosModels();
  std::printf("USB3 CMOS models on the paced emulator, default processing, pull (%d processors)\n", CpuCount);
  struct Case {
    const char* name;
    uint16_t productId;
    unsigned resolution, exposure;
  };
  // Exposures inside the frame, so that the frame length sets the pace.
  const Case cases[] = {{"jv22-4912x3684", 0x1142, 0, 10000}, {"jv17-640x480", 0x3510, 2, 2000}};
  std::printf("%-16s %10s %12s %10s %8s %8s %6s\n", "model", "fps", "timing fps", "link fps", "frames", "dropped",
              "lost");
  Result results[2];
  for (int i = 0; i < 2; ++i) {
    results[i] = Measure(cases[i].productId, cases[i].resolution, cases[i].exposure, 5.0);
    std::printf("%-16s %10.2f %12.2f %10.2f %8llu %8llu %6llu\n", cases[i].name, results[i].fps, results[i].timingFps,
                results[i].linkFps, static_cast<unsigned long long>(results[i].frames),
                static_cast<unsigned long long>(results[i].dropped), static_cast<unsigned long long>(results[i].lost));
  }
  for (int i = 0; i < 2; ++i) {
    const Result& r = results[i];
    const double implied = std::min(r.timingFps, r.linkFps);
    std::printf("target stream-%s-fps-ratio: %.3f (goal 1.00 +- 0.05; %.2f fps of the %.2f its timing implies)\n",
                cases[i].name, implied > 0 ? r.fps / implied : 0, r.fps, implied);
    std::printf("target stream-%s-lost-frames: %llu (goal 0)\n", cases[i].name,
                static_cast<unsigned long long>(r.lost + r.dropped));
  }
  return 0;
}
