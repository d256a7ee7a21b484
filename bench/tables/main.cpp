// Cost of the setters that rebuild the pipeline's tables, on the 8-bit and
// the 16-bit pipeline, and how long a frame of a running stream waits for the
// frame lock while a setter rebuilds. A stream of 45 fps has 22.2 ms per
// frame: no setter may delay a frame by more than that.
// Ends with one "target" line per goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brivo/pylvex.h"
#include "pipeline/balance.h"
#include "pipeline/chain.h"
#include "pipeline/pipeline.h"
#include "pipeline/tables.h"

namespace {

using namespace brivo;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 45.0;

struct Size {
  int32_t w, h;
  const char* name;
};
constexpr Size k1080 = {1920, 1080, "1080p"};
constexpr Size k20MP = {5472, 3648, "20MP"};

std::shared_ptr<PipeLineBase> MakePipeline(int bits, Size size) {
  PipeLineConfig c;
  c.outWidth = c.procWidth = c.fullWidth = size.w;
  c.outHeight = c.procHeight = c.fullHeight = size.h;
  c.gainMin = 100;
  c.gainMax = 5000;
  c.gainDef = 100;
  c.timeMin = 13;
  c.timeMax = 15000000;
  c.timeDef = 10000;
  c.supported[0] = true;
  c.outputFormat = bits == 8 ? 0 : 1;
  std::shared_ptr<PipeLineBase> pl;
  if (bits == 8) {
    pl = PL_Init<uint8_t>(c);
  } else {
    c.modelFlags = bits == 16 ? PYLVEX_FLAG_RAW16 : PYLVEX_FLAG_RAW12;
    c.supported[bits == 16 ? 4 : 2] = true;
    c.format = bits == 16 ? 4 : 2;
    pl = PL_Init<uint16_t>(c);
  }
  if (pl) {
    PipeLineSettings s;
    PL_DefaultSettings(pl.get(), &s);
    PL_PutSettings(pl.get(), &s);
  }
  return pl;
}

// One setter: flips between two values so every call rebuilds.
struct Setter {
  const char* name;
  std::function<void(PipeLineBase*, bool)> apply;
  bool vignet = false;
  // The same change made by hand and the builder called on its own, without
  // the pipeline's wrapper that holds the frame lock around it.
  std::function<void(PipeLine16&, bool)> build;
};

template <typename F>
void Change(PipeLineBase& pl, F&& f) {
  std::lock_guard<std::mutex> lock(pl.settingsMutex);
  f(pl);
}

// What a change of the processing size does to the vignetting tables: the
// chain no longer holds a radius table of this size.
void ForgetVignetRadius(PipeLineBase* base) {
  std::lock_guard<std::recursive_mutex> frame(base->frameMutex);
  auto forget = [](auto& pl) {
    if (pl.chain) pl.chain->vignetW = -1;
  };
  if (base->SampleBytes() == 1) {
    forget(static_cast<PipeLine8&>(*base));
  } else {
    forget(static_cast<PipeLine16&>(*base));
  }
}

const std::vector<Setter>& Setters() {
  static const std::vector<Setter> setters = {
      {"level range",
       [](PipeLineBase* pl, bool odd) {
         const uint8_t low[4] = {static_cast<uint8_t>(odd ? 10 : 20), 5, 5, 5};
         const uint8_t high[4] = {240, 250, 250, 250};
         PL_SetLevelRange(pl, low, high);
       },
       false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.levelLow[0] = odd ? 10 : 20; });
         PL_CalcLevelRangeLut(pl);
       }},
      {"white balance", [](PipeLineBase* pl, bool odd) { PL_SetWhiteBalanceTempTint(pl, odd ? 5000 : 6000, 1000); },
       false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.gain[0] = odd ? 300 : 400; });
         PL_CalcWhiteBalanceLut(pl);
       }},
      {"hue and saturation",
       [](PipeLineBase* pl, bool odd) {
         PL_SetHSB(pl, {odd ? 10 : 20, 140, 0});
       },
       false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.hue = odd ? 10 : 20; });
         PL_CalcHsbMatrix(pl);
       }},
      {"brightness",
       [](PipeLineBase* pl, bool odd) {
         PL_SetHSB(pl, {0, 128, odd ? 10 : 20});
       },
       false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.brightness = odd ? 10 : 20; });
         PL_CalcHsbMatrix(pl);
         PL_UpdateToneCurveLut(pl);
       }},
      {"contrast and gamma", [](PipeLineBase* pl, bool odd) { PL_SetContrastGamma(pl, 10, odd ? 80 : 120); }, false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.gamma = odd ? 80 : 120; });
         PL_UpdateToneCurveLut(pl);
       }},
      {"vignetting", [](PipeLineBase* pl, bool odd) { PL_SetVignet(pl, odd ? 0.5 : 0.6, 0.1); }, true,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.vignetAmount = odd ? 0.5 : 0.6; });
         PL_CalcVignetTable(pl);
       }},
      {"vignetting at a new size",
       [](PipeLineBase* pl, bool odd) {
         ForgetVignetRadius(pl);
         PL_SetVignet(pl, odd ? 0.5 : 0.6, 0.1);
       },
       true,
       [](PipeLine16& pl, bool odd) {
         ForgetVignetRadius(&pl);
         Change(pl, [odd](PipeLineBase& p) { p.settings.vignetAmount = odd ? 0.5 : 0.6; });
         PL_CalcVignetTable(pl);
       }},
      {"settings applied",
       [](PipeLineBase* pl, bool odd) {
         PipeLineSettings s = pl->SnapshotSettings();
         s.gamma = odd ? 90 : 110;
         PL_PutSettings(pl, &s);
       },
       false,
       [](PipeLine16& pl, bool odd) {
         Change(pl, [odd](PipeLineBase& p) { p.settings.gamma = odd ? 90 : 110; });
         PL_CalcLevelRangeLut(pl);
         PL_CalcWhiteBalanceLut(pl);
         PL_CalcHsbMatrix(pl);
         PL_UpdateToneCurveLut(pl);
       }},
  };
  return setters;
}

void EnableVignet(PipeLineBase* pl) {
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.vignetEnable = 1;
}

std::map<std::string, double> g_medianMs;  // benchmark name -> median ms per call

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        g_medianMs[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the run's unit, ms
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Name(const Setter& s, int bits, Size size) {
  return std::string(s.name) + ", " + std::to_string(bits) + "-bit, " + size.name;
}

void RegisterRebuilds() {
  for (int bits : {8, 16}) {
    for (const Setter& s : Setters()) {
      for (Size size : {k1080, k20MP}) {
        if (!s.vignet && size.w != k1080.w) continue;  // only vignetting depends on the size
        benchmark::RegisterBenchmark(Name(s, bits, size).c_str(),
                                     [&s, bits, size](benchmark::State& st) {
                                       auto pl = MakePipeline(bits, size);
                                       if (!pl) {
                                         st.SkipWithError("no pipeline");
                                         return;
                                       }
                                       if (s.vignet) EnableVignet(pl.get());
                                       bool odd = false;
                                       for (auto _ : st) {
                                         s.apply(pl.get(), odd);
                                         odd = !odd;
                                       }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.2);
      }
    }
  }
}

// A stream: one thread processes frames at 45 fps, each holding the frame
// lock for `workMs`. Meanwhile `change` runs `calls` times, each call started
// at another phase of the frame interval so that the calls meet frames at
// every point of their rebuild. The result is the longest time a frame
// waited for the lock.
double WorstFrameWaitMs(PipeLineBase* pl, const std::function<void(bool)>& change, int calls, double workMs) {
  std::atomic<bool> stop{false};
  double worst = 0;
  std::thread stream([&] {
    auto next = Clock::now();
    while (!stop.load()) {
      next += std::chrono::microseconds(static_cast<int64_t>(kFrameMs * 1000));
      const auto t0 = Clock::now();
      {
        std::lock_guard<std::recursive_mutex> frame(pl->frameMutex);
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        worst = std::max(worst, waited);
        const auto end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(workMs * 1000));
        while (Clock::now() < end) {
        }
      }
      std::this_thread::sleep_until(next);
    }
  });
  bool odd = false;
  for (int i = 0; i < calls; ++i) {
    change(odd);
    odd = !odd;
    const double phase = std::fmod(i * 3.7, kFrameMs);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(phase * 1000)));
  }
  stop.store(true);
  stream.join();
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterRebuilds();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nFrame waits while a setter rebuilds on another thread (16-bit, 45 fps, 5 ms of work per frame):\n");
  std::printf("  %-40s %14s %14s\n", "", "via setter", "builder alone");
  std::map<std::string, double> stall;
  for (const Setter& s : Setters()) {
    for (Size size : {k1080, k20MP}) {
      if (!s.vignet && size.w != k1080.w) continue;
      auto pl = std::static_pointer_cast<PipeLine16>(MakePipeline(16, size));
      if (!pl) continue;
      if (s.vignet) EnableVignet(pl.get());
      const double viaSetter = WorstFrameWaitMs(
          pl.get(), [&](bool odd) { s.apply(pl.get(), odd); }, 24, 5.0);
      const double alone = WorstFrameWaitMs(
          pl.get(), [&](bool odd) { s.build(*pl, odd); }, 24, 5.0);
      const std::string name = Name(s, 16, size);
      stall[name] = viaSetter;
      stall[name + ", builder alone"] = alone;
      std::printf("  %-40s %11.3f ms %11.3f ms\n", name.c_str(), viaSetter, alone);
    }
  }

  std::printf("\n");
  for (const auto& [name, ms] : g_medianMs)
    std::printf("target rebuild %s: %.3f ms median (goal < %.1f ms)\n", name.c_str(), ms, kFrameMs);
  for (const auto& [name, ms] : stall)
    std::printf("target frame wait during %s: %.3f ms worst (goal < %.1f ms)\n", name.c_str(), ms, kFrameMs);
  return 0;
}
