// The frame chain, end to end on the fill-buffer thread's entry, for an 8-bit
// colour camera at 1080p, 4K and 20 MP: frames per second (real time) and
// CPU milliseconds per frame (all threads of the process, so the workers
// count), medians of rounds that each get a fresh raw frame (the chain
// changes the raw frame in place) into a touched output (bench/common/fair.h).
//
// Two chains: "plain", default settings with nothing to do after the
// demosaic; and "colour", what a colour camera runs by default with the
// settings a user usually has on: its colour-correction matrix, a white
// balance away from unity, gamma and saturation.
//
// Worker counts are named by what they are: "1 thread" is the calling thread
// alone, "2 threads" one band worker beside it, "4 threads" three. The
// library's worker rule gives no worker below 4 processors, one below 8 and
// three from 8 on; the line "default workers" says which of these this
// machine gets. Ends with the target lines of the streaming goals.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../common/fair.h"
#include "base/process.h"
#include "kernels/cpu.h"
#include "kernels/tables.h"
#include "pipeline/balance.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"

namespace {

using namespace brivo;

struct Size {
  int32_t w;
  int32_t h;
  const char* name;
};
const Size kSizes[] = {{1920, 1080, "1080p"}, {3840, 2160, "4k"}, {5440, 3648, "20MP"}};
const int kWorkerCounts[] = {0, 1, 3};

double ProcessCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The worker count the library's rule gives this machine.
int DefaultWorkers() {
  const int n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return n < 4 ? 0 : (n < 8 ? 1 : 3);
}

// A colour 8-bit camera's helper with its pipeline and workers.
struct Camera {
  Camera(const Size& s, int workers) {
    model.name = "Bench";
    model.flag = PYLVEX_FLAG_REPORTED;
    model.preview = 1;
    model.still = 1;
    helper.InitHelperDefaults(&model, nullptr, 1, s.w, s.h, false, 1, 0, false);
    helper.outputFormat = 0;  // RGB24
    helper.InitPipeLineStep1(0, s.w, s.h, nullptr, 0, 0);
    // The worker rule sizes the workers from the processor count.
    const int32_t saved = CpuCount;
    CpuCount = workers == 0 ? 2 : (workers == 1 ? 4 : 8);
    PL_Start(helper.Pipeline().get());
    CpuCount = saved;
  }
  // A helper without a device: it keeps the binning byte itself.
  struct Helper : PLHlperBase {
    uint8_t binning = 1;
    uint8_t PLHlperGetBinning() override { return binning; }
    void PLHlperSetBinning(uint8_t value) override { binning = value; }
  };
  PylvexModel model{};
  Helper helper;
};

// A sensor's colour-correction matrix (rows sum to 1).
constexpr double kColourMatrix[9] = {1.62, -0.45, -0.17, -0.28, 1.49, -0.21, -0.06, -0.52, 1.58};

void UsualColourSettings(Camera& cam) {
  PipeLineBase* pl = cam.helper.Pipeline().get();
  cam.helper.SetColorMatrix(kColourMatrix);
  PipeLineSettings set;
  PL_GetSettings(pl, &set);
  set.gamma = 80;
  set.saturation = 150;
  PL_PutSettings(pl, &set);
  // Daylight on a sensor whose red and blue need lifting (after the settings,
  // which carry a white balance of their own).
  if (pl->tempTintMode) {
    PL_SetWhiteBalanceTempTint(pl, 4800, 1100);
  } else {
    const int32_t gains[3] = {40, 0, 25};
    PL_SetWhiteBalanceGain(pl, gains);
  }
  if (!pl->rawWhiteBalance) std::printf("white balance is unity\n");
}

struct Result {
  double fps = 0, cpuMs = 0;
};

Result Measure(const Size& s, int workers, bool colour) {
  Camera cam(s, workers);
  if (colour) UsualColourSettings(cam);
  std::mt19937 rng(3);
  std::vector<uint8_t> source(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
  for (auto& v : source) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> raw = source;
  std::vector<uint8_t> out(OutputStride(s.w, 3, 8) * static_cast<size_t>(s.h));
  fair::PreTouch(out);
  std::vector<double> wall, cpu;
  auto frame = [&] {
    std::memcpy(raw.data(), source.data(), raw.size());
    const double c0 = ProcessCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    cam.helper.ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(ProcessCpuMs() - c0);
  };
  frame();  // warm-up
  wall.clear();
  cpu.clear();
  double spent = 0;
  for (int i = 0; i < 41 && (i < 9 || spent < 1500); ++i) {
    frame();
    spent += wall.back();
  }
  const double ms = fair::Median(wall);
  return {ms > 0 ? 1000.0 / ms : 0.0, fair::Median(cpu)};
}

std::string Threads(int workers) { return std::to_string(workers + 1) + (workers ? " threads" : " thread"); }

std::string Name(const Size& s, int workers, bool colour) {
  return std::string(colour ? "colour/" : "plain/") + s.name + "/" + Threads(workers);
}

}  // namespace

// Usage: bench_chain [WORD]: only the runs whose name holds WORD (for
// profiling one of them); the target lines then lack the others.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  InitLumaTables();
  InitYuvToRgbTables();
  DetectCpuFeatures();
  const int defaults = DefaultWorkers();
  std::printf("default workers on this machine (%u processors): %d, so %s\n", std::thread::hardware_concurrency(),
              defaults, Threads(defaults).c_str());
  std::map<std::string, Result> res;
  for (bool colour : {false, true})
    for (const Size& s : kSizes)
      for (int workers : kWorkerCounts) {
        const std::string n = Name(s, workers, colour);
        if (n.find(only) == std::string::npos) continue;
        const Result r = Measure(s, workers, colour);
        res[n] = r;
        std::printf("%-28s %8.1f fps %8.2f ms CPU per frame\n", n.c_str(), r.fps, r.cpuMs);
      }
  for (bool colour : {false, true})
    for (const Size& s : kSizes) {
      const double one = res[Name(s, 0, colour)].fps;
      std::printf("speed-up %s %s: 2 threads %.2fx, 4 threads %.2fx\n", colour ? "colour" : "plain", s.name,
                  one > 0 ? res[Name(s, 1, colour)].fps / one : 0.0, one > 0 ? res[Name(s, 3, colour)].fps / one : 0.0);
    }
  const Size& k4 = kSizes[1];
  const Size& k20 = kSizes[2];
  std::printf("target chain-4k-rgb24-plain-4-threads: %.1f (goal 45)\n", res[Name(k4, 3, false)].fps);
  // Colour matrix, white balance, gamma and saturation on.
  std::printf("target chain-4k-rgb24-colour-1-thread: %.1f (goal 75)\n", res[Name(k4, 0, true)].fps);
  std::printf("target chain-4k-rgb24-colour-default-workers-%d-threads: %.1f (goal 180)\n", defaults + 1,
              res[Name(k4, defaults, true)].fps);
  std::printf("target chain-20MP-rgb24-colour-1-thread: %.1f (goal 30)\n", res[Name(k20, 0, true)].fps);
  return 0;
}
