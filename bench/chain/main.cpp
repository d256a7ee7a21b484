// The frame chain, end to end on the fill-buffer thread's entry: frames per
// second (real time) and CPU milliseconds per frame (all threads of the
// process, so the workers count), medians of 5 repetitions. Ends with the
// target line of the streaming goal.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "kernels/cpu.h"
#include "kernels/tables.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"

namespace {

using namespace brivo;

constexpr int kDefaultWorkers = -1;

struct Size {
  int32_t w;
  int32_t h;
  const char* name;
};
const Size kSizes[] = {{1920, 1080, "1080p"}, {3840, 2160, "4k"}, {5440, 3648, "20MP"}};

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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
    // kDefaultWorkers: as the processor count of this machine gives them.
    const int32_t saved = CpuCount;
    if (workers == kDefaultWorkers) {
      CpuCount = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    } else {
      CpuCount = workers == 0 ? 2 : (workers == 1 ? 4 : 8);
    }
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

// colour: hue, saturation and contrast off neutral, so the colour stage
// (matrix and tone) runs on every pixel and the workers share it.
void BM_Chain(benchmark::State& st, Size s, int workers, bool colour) {
  Camera cam(s, workers);
  if (colour) {
    PipeLineSettings set;
    PL_GetSettings(cam.helper.Pipeline().get(), &set);
    set.saturation = 150;
    set.hue = 10;
    set.contrast = 20;
    PL_PutSettings(cam.helper.Pipeline().get(), &set);
  }
  std::mt19937 rng(3);
  std::vector<uint8_t> raw(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
  for (auto& v : raw) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> out(OutputStride(s.w, 3, 8) * static_cast<size_t>(s.h));
  // With default settings the chain reads the raw frame without changing
  // it, so one frame serves every iteration.
  cam.helper.ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 0, 0);
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : st) {
    cam.helper.ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  const double cpu = ProcessCpuSeconds() - cpu0;
  st.counters["fps"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["cpu_ms_per_frame"] = cpu * 1e3 / static_cast<double>(st.iterations());
}

// Keeps the medians for the summary lines.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> fps, cpuMs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        const std::string name = r.run_name.function_name;
        if (auto it = r.counters.find("fps"); it != r.counters.end()) fps[name] = it->second;
        if (auto it = r.counters.find("cpu_ms_per_frame"); it != r.counters.end()) cpuMs[name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Name(const Size& s, int workers, bool colour = false) {
  return std::string(colour ? "chain-rgb24-colour/" : "chain-rgb24/") + s.name +
         "/workers:" + (workers == kDefaultWorkers ? std::string("default") : std::to_string(workers));
}

}  // namespace

int main(int argc, char** argv) {
  InitLumaTables();
  InitYuvToRgbTables();
  DetectCpuFeatures();
  for (bool colour : {false, true})
    for (const Size& s : kSizes)
      for (int workers : {0, 1, 3, kDefaultWorkers}) {
        auto* b = benchmark::RegisterBenchmark(Name(s, workers, colour).c_str(), BM_Chain, s, workers, colour);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3);
      }
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  benchmark::Shutdown();

  std::printf("\nmedians: frames per second, CPU ms per frame (all threads)\n");
  for (bool colour : {false, true})
    for (const Size& s : kSizes)
      for (int workers : {0, 1, 3, kDefaultWorkers}) {
        const std::string n = Name(s, workers, colour);
        std::printf("%-40s %8.1f fps %8.2f ms CPU\n", n.c_str(), rec.fps[n], rec.cpuMs[n]);
      }
  for (bool colour : {false, true})
    for (const Size& s : kSizes) {
      const double one = rec.fps[Name(s, 0, colour)];
      std::printf("speed-up %s%s: 1 worker %.2fx, 3 workers %.2fx\n", colour ? "colour " : "", s.name,
                  one > 0 ? rec.fps[Name(s, 1, colour)] / one : 0.0, one > 0 ? rec.fps[Name(s, 3, colour)] / one : 0.0);
    }
  // The library's own threads at most: the calling thread and 3 workers.
  std::printf("target chain-4k-rgb24: %.1f (goal 45)\n", rec.fps[Name(kSizes[1], 3)]);
  // With the colour processing on (matrix and tone): the calling thread
  // alone, and with the workers the machine's processor count gives.
  std::printf("target chain-4k-rgb24-colour-one-thread: %.1f (goal 45)\n", rec.fps[Name(kSizes[1], 0, true)]);
  std::printf("target chain-4k-rgb24-colour-default-workers: %.1f (goal 120)\n",
              rec.fps[Name(kSizes[1], kDefaultWorkers, true)]);
  std::printf("target chain-20MP-rgb24-colour-one-thread: %.1f (goal 15)\n", rec.fps[Name(kSizes[2], 0, true)]);
  return 0;
}
