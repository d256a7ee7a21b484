// Frame assembly through the in-process camera emulator: MB/s and CPU time
// per frame for block lengths 64 KiB to 512 KiB and 4 to 24 transfers in
// flight. The emulator's own cost (making the pattern) is measured alone and
// taken out, so the library's share shows on its own. Figures are medians.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/catalogue.h"
#include "usb/cusb.h"
#include "testing/camera_emulator.h"
#include "testing/emulated_bus.h"

using namespace brivo;
using brivo::testing::CameraEmulator;

namespace {

double Now(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double wallPerFrame, cpuPerFrame, emulatorPerFrame;
};

Figures Measure(testing::EmulatedBus& bus, uint32_t block, uint32_t transfers, uint32_t total, int frames) {
  auto cam = std::make_shared<CameraEmulator>();
  bus.Attach(cam);
  uint8_t res = 0;
  CUsb dev(&res, block, 2, nullptr, "hv-1-2-1351-25360", transfers, 0);
  if (dev.bOpenDevice(false) != S_OK) return {0, 0, 0};
  cam->SetFrameGeometry({total, block, true});
  std::vector<uint8_t> frame(total);
  std::atomic<uint8_t> running{1};
  std::vector<double> wall, cpu;
  for (int f = 0; f < frames + 1; ++f) {
    const double w0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_THREAD_CPUTIME_ID);
    if (dev.UsbGrabFrame(frame.data(), &running, block, total, 5000, 0, nullptr) != 1)
      std::fprintf(stderr, "frame lost\n");
    if (f == 0) continue;  // warm-up
    wall.push_back(Now(CLOCK_MONOTONIC) - w0);
    cpu.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - c0);
  }
  // The emulator alone producing the same bytes into one block buffer.
  std::vector<uint8_t> blockBuf(block);
  std::vector<double> emu;
  for (int f = 0; f < frames; ++f) {
    const double e0 = Now(CLOCK_THREAD_CPUTIME_ID);
    for (uint32_t got = 0, n = total / block + 1; got < n; ++got) cam->BulkIn(0x82, blockBuf.data(), block);
    emu.push_back(Now(CLOCK_THREAD_CPUTIME_ID) - e0);
  }
  dev.Close();
  cam->Disconnect();
  return {Median(wall), Median(cpu), Median(emu)};
}

}  // namespace

int main() {
  RegisterAllModels();
  testing::EmulatedBus bus;
  usb::SetBackend(&bus);
  const uint32_t blocks[] = {64 * 1024, 128 * 1024, 256 * 1024, 512 * 1024};
  const uint32_t transfers[] = {4, 8, 16, 24};
  const uint32_t total = 32u * 1024 * 1024 + 1000;  // a 32 MiB frame with a short last block
  const double mb = static_cast<double>(total) / 1e6;
  std::printf("%-10s %-9s %12s %14s %16s %14s\n", "block", "in-flight", "MB/s (all)", "CPU ms/frame", "library MB/s",
              "library ms");
  double lib256 = 0;
  for (uint32_t b : blocks)
    for (uint32_t t : transfers) {
      Figures f = Measure(bus, b, t, total, 9);
      const double libCpu = std::max(f.cpuPerFrame - f.emulatorPerFrame, 1e-9);
      const double libRate = mb / libCpu;
      std::printf("%-10u %-9u %12.0f %14.2f %16.0f %14.2f\n", b / 1024, t, mb / f.wallPerFrame, f.cpuPerFrame * 1e3,
                  libRate, libCpu * 1e3);
      if (b == 256 * 1024) lib256 = lib256 == 0 ? libRate : std::min(lib256, libRate);
    }
  usb::SetBackend(nullptr);
  std::printf(
      "(block in KiB; 'all' includes the emulator making the pattern; 'library' is CPU time less the emulator's)\n");
  std::printf("target frame-assembly-256KiB: %.0f MB/s (goal 2000 MB/s)\n", lib256);
  return 0;
}
