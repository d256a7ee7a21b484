// Kernel throughput, single-threaded, in megapixels per second (items/s).
// Ends with one "target" line per goal of the kernels.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernels/balance.h"
#include "kernels/binning.h"
#include "kernels/color.h"
#include "kernels/convert.h"
#include "kernels/cpu.h"
#include "kernels/darkfield.h"
#include "kernels/demosaic.h"
#include "kernels/geometry.h"
#include "kernels/histogram.h"
#include "kernels/layout.h"
#include "kernels/simd.h"
#include "kernels/tables.h"
#include "kernels/tone.h"
#include "kernels/usm.h"
#include "kernels/vignet.h"

namespace {

using namespace brivo;

struct Size {
  int w;
  int h;
  const char* name;
};
const Size kSizes[] = {{1280, 800, "1MP"}, {3264, 2448, "8MP"}, {5472, 3648, "20MP"}};

template <typename T>
std::vector<T> RandomSamples(size_t n, int maxValue, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& s : v) s = static_cast<T>(rng() % static_cast<unsigned>(maxValue + 1));
  return v;
}

template <typename T>
int BitsOf() {
  return sizeof(T) == 1 ? 8 : 12;
}

template <typename T>
void SetRates(benchmark::State& st, const Size& s, size_t outBytes) {
  const auto px = static_cast<int64_t>(s.w) * s.h;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * px);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(outBytes));
}

// ---- demosaic ----
template <typename T>
void BM_Bilinear(benchmark::State& st, Size s) {
  const int bits = BitsOf<T>();
  const auto raw = RandomSamples<T>(size_t(s.w) * s.h, (1 << bits) - 1, 1);
  std::vector<T> out(RowPitchOf<T>(s.w, 3) * s.h / sizeof(T));
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  DemosaicParams pl;
  pl.bits = bits;
  pl.bgr = true;
  for (auto _ : st) {
    PL_Demosaic<T>(pl, 1, site, 0, s.w, s.h, raw.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetRates<T>(st, s, out.size() * sizeof(T));
}

template <typename T>
void BM_OpenCvBayer(benchmark::State& st, Size s) {
  const int bits = BitsOf<T>();
  auto raw = RandomSamples<T>(size_t(s.w) * s.h, (1 << bits) - 1, 1);
  const int type = sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
  cv::Mat in(s.h, s.w, type, raw.data());
  cv::Mat out(s.h, s.w, sizeof(T) == 1 ? CV_8UC3 : CV_16UC3);
  for (auto _ : st) {
    cv::cvtColor(in, out, cv::COLOR_BayerRG2BGR);
    benchmark::DoNotOptimize(out.data);
  }
  SetRates<T>(st, s, out.total() * out.elemSize());
}

// ---- processed-image kernels ----
template <typename T>
std::vector<T> RgbImage(const Size& s, int spp = 3) {
  return RandomSamples<T>(RowPitchOf<T>(s.w, spp) * s.h / sizeof(T), (1 << BitsOf<T>()) - 1, 2);
}

template <typename T>
struct ColourTables {
  std::vector<double> lr, lg, lb;
  std::vector<T> tone;
  std::vector<ColorCoef<T>> coef[9];
  static constexpr int32_t k[9] = {18000, -1200, -400, -900, 17800, -500, -200, -2400, 19000};
  double hsb[3] = {0.299, 0.587, 0.114};
  ColourTables() {
    const int max = (1 << BitsOf<T>()) - 1;
    lr.resize(max + 1);
    lg.resize(max + 1);
    lb.resize(max + 1);
    tone.resize(max + 1);
    CalcToneCurveLut(tone.data(), BitsOf<T>(), 10, 5, 80, nullptr);
    for (int v = 0; v <= max; ++v) {
      lr[v] = 0.299 * v;
      lg[v] = 0.587 * v;
      lb[v] = 0.114 * v;
    }
    for (int i = 0; i < 9; ++i) {
      coef[i].resize(max + 1);
      BuildColorCoefTable(k[i], max, coef[i].data());
    }
  }
  ColorStepParams<T> Params() {
    ColorStepParams<T> p;
    p.lumR = lr.data();
    p.lumG = lg.data();
    p.lumB = lb.data();
    p.hsbRow = hsb;
    p.tone = tone.data();
    for (int i = 0; i < 9; ++i) p.coef[i] = coef[i].data();
    p.coefK = k;
    p.bits = BitsOf<T>();
    return p;
  }
};

// tone: matrix and tone table (case 10), else the matrix alone (case 9).
template <typename T, bool tone>
void BM_ColourStep(benchmark::State& st, Size s) {
  ColourTables<T> t;
  auto p = t.Params();
  p.colorMatrix = true;
  p.gamma = tone ? 80 : 100;
  auto img = RgbImage<T>(s);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      ApplyColorBgrByte(p, s.w, s.h, img.data());
    } else {
      ApplyColorBgrUshort(p, s.w, s.h, img.data());
    }
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

// The same matrix as a float 3 x 3 for cv::transform, one thread, the same
// image; lut: followed by cv::LUT with the same tone table (8-bit only).
template <typename T, bool lut>
void BM_OpenCvTransform(benchmark::State& st, Size s) {
  ColourTables<T> t;
  auto img = RgbImage<T>(s);
  const int type = sizeof(T) == 1 ? CV_8UC3 : CV_16UC3;
  cv::Mat in(s.h, s.w, type, img.data(), RowPitchOf<T>(s.w, 3));
  cv::Mat out(s.h, s.w, type);
  cv::Mat m(3, 3, CV_32F);
  for (int i = 0; i < 9; ++i) m.at<float>(i / 3, i % 3) = static_cast<float>(ColourTables<T>::k[i] / 16384.0);
  cv::Mat table(1, 256, CV_8U);
  if constexpr (sizeof(T) == 1) std::memcpy(table.data, t.tone.data(), 256);
  for (auto _ : st) {
    cv::transform(in, out, m);
    if (lut) cv::LUT(out, table, out);
    benchmark::DoNotOptimize(out.data);
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_ToneTable(benchmark::State& st, Size s) {
  std::vector<T> lut(size_t{1} << BitsOf<T>());
  CalcToneCurveLut(lut.data(), BitsOf<T>(), 10, 5, 80, nullptr);
  auto img = RgbImage<T>(s);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      ApplyLutRgbByte(lut.data(), s.w, s.h, img.data(), 3);
    } else {
      ApplyLutRgbUshort(lut.data(), s.w, s.h, img.data(), 3, BitsOf<T>());
    }
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_Histogram(benchmark::State& st, Size s) {
  ColourTables<T> t;
  HistogramParams p;
  p.bits = BitsOf<T>();
  p.lumR = t.lr.data();
  p.lumG = t.lg.data();
  p.lumB = t.lb.data();
  p.lumWeights = t.hsb;  // 0.299, 0.587, 0.114: the weights of the tables
  const auto img = RgbImage<T>(s);
  uint32_t hy[256], hr[256], hg[256], hb[256];
  for (auto _ : st) {
    PL_CalcHistogramBgr<T>(p, false, img.data(), s.w, s.h, false, hy, hr, hg, hb);
    benchmark::DoNotOptimize(hy);
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_Vignet(benchmark::State& st, Size s) {
  VignetParams p;
  p.amount = 0.5;
  std::vector<int32_t> radius(size_t(s.w) * s.h);
  std::vector<double> gain(VignetGainTableSize(s.w, s.h));
  PL_CalcVignetTable(p, s.w, s.h, radius.data(), gain.data());
  auto img = RgbImage<T>(s);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      ApplyVignetBgrByte(p, img.data(), s.w, s.h, radius.data(), gain.data(), 8);
    } else {
      ApplyVignetBgrUshort(p, img.data(), s.w, s.h, radius.data(), gain.data(), 12);
    }
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_Negative(benchmark::State& st, Size s) {
  auto img = RgbImage<T>(s);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      InvertByte(img.data(), s.w, s.h, 3);
    } else {
      InvertUshort(img.data(), s.w, s.h, 3, 12);
    }
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_Rotate90(benchmark::State& st, Size s) {
  auto img = RgbImage<T>(s);
  RotateBuffer rb;
  FlipParams p;
  p.processFlags = kProcessRotate90;
  p.rotate = &rb;
  p.output16 = true;
  for (auto _ : st) {
    PL_FlipNegative<T>(p, img.data(), nullptr, s.w, s.h);  // alternate orientation each run
    std::swap(s.w, s.h);
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_FlipBoth(benchmark::State& st, Size s) {
  auto img = RgbImage<T>(s);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      FlipByte(kFlipHorizontal | kFlipVertical, s.w, s.h, img.data(), 3);
    } else {
      FlipUshort(kFlipHorizontal | kFlipVertical, s.w, s.h, img.data(), 3);
    }
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

template <typename T>
void BM_Usm(benchmark::State& st, Size s) {
  auto img = RgbImage<T>(s);
  UsmBuffers b;
  UsmParams p;
  p.strength = 100;
  p.radius = 2;
  p.bits = BitsOf<T>();
  p.buffers = &b;
  for (auto _ : st) {
    PL_Usm<T>(p, img.data(), s.w, s.h);
    benchmark::DoNotOptimize(img.data());
  }
  SetRates<T>(st, s, img.size() * sizeof(T));
}

// ---- raw-frame kernels ----
template <typename T>
void BM_DarkSubtract(benchmark::State& st, Size s) {
  const size_t n = size_t(s.w) * s.h;
  auto raw = RandomSamples<T>(n, 4095 >> (sizeof(T) == 1 ? 4 : 0), 3);
  const auto dark = RandomSamples<T>(n, 16, 4);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      SubtractDarkFrameByte(s.w, s.h, raw.data(), dark.data());
    } else {
      SubtractDarkFrameUshort(s.w, s.h, raw.data(), dark.data());
    }
    benchmark::DoNotOptimize(raw.data());
  }
  SetRates<T>(st, s, n * sizeof(T));
}

template <typename T>
void BM_BlackLevel(benchmark::State& st, Size s) {
  const size_t n = size_t(s.w) * s.h;
  auto raw = RandomSamples<T>(n, 255, 3);
  for (auto _ : st) {
    if constexpr (sizeof(T) == 1) {
      SubtractBlackLevelByte(s.w, s.h, raw.data(), 1);
    } else {
      SubtractBlackLevelUshort(s.w, s.h, raw.data(), 1);
    }
    benchmark::DoNotOptimize(raw.data());
  }
  SetRates<T>(st, s, n * sizeof(T));
}

template <typename T>
void BM_WhiteBalanceRaw(benchmark::State& st, Size s) {
  const size_t n = size_t(s.w) * s.h;
  auto raw = RandomSamples<T>(n, (1 << BitsOf<T>()) - 1, 3);
  std::vector<T> tab(sizeof(T) == 1 ? 256 : 65536);
  for (size_t i = 0; i < tab.size(); ++i) tab[i] = static_cast<T>(i);
  for (auto _ : st) {
    PL_ApplyWhiteBalanceRaw<T>(1, tab.data(), tab.data(), tab.data(), s.w, s.h, raw.data());
    benchmark::DoNotOptimize(raw.data());
  }
  SetRates<T>(st, s, n * sizeof(T));
}

template <typename T>
void BM_Bin2(benchmark::State& st, Size s) {
  const size_t n = size_t(s.w) * s.h;
  const auto src = RandomSamples<T>(n, (1 << BitsOf<T>()) - 1, 3);
  auto raw = src;
  for (auto _ : st) {
    st.PauseTiming();
    std::memcpy(raw.data(), src.data(), n * sizeof(T));
    st.ResumeTiming();
    BinRaw(raw.data(), s.w, s.h, 2, true, BitsOf<T>(), true);
    benchmark::DoNotOptimize(raw.data());
  }
  SetRates<T>(st, s, n * sizeof(T) / 4);
}

void BM_UshortToByte(benchmark::State& st, Size s) {
  const auto src = RandomSamples<uint16_t>(RowPitch(s.w, 3, 2) * s.h / 2, 4095, 5);
  std::vector<uint8_t> dst(RowPitch(s.w, 3, 1) * s.h);
  for (auto _ : st) {
    ConvertUshortToByte(src.data(), dst.data(), s.w, s.h, 3, 12);
    benchmark::DoNotOptimize(dst.data());
  }
  SetRates<uint8_t>(st, s, dst.size());
}

// Keeps the median real time of each benchmark for the target lines.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medianNs;     // by run name
  std::map<std::string, double> bytesPerSec;  // by run name, median
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medianNs[r.run_name.function_name] = r.GetAdjustedRealTime();
        auto it = r.counters.find("bytes_per_second");
        if (it != r.counters.end()) bytesPerSec[r.run_name.function_name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

template <typename F>
void Register(const std::string& name, F f, const Size& s, bool slow = false) {
  auto* b = benchmark::RegisterBenchmark((name + "/" + s.name).c_str(), f, s);
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(slow ? 3 : 5)
      ->ReportAggregatesOnly(true)
      ->MinTime(slow ? 0.05 : 0.1);
}

}  // namespace

int main(int argc, char** argv) {
  InitLumaTables();
  InitYuvToRgbTables();
  DetectCpuFeatures();
  cv::setNumThreads(1);
  for (const Size& s : kSizes) {
    Register("bilinear-8bit", BM_Bilinear<uint8_t>, s);
    Register("opencv-bayer-8bit", BM_OpenCvBayer<uint8_t>, s);
    Register("bilinear-16bit", BM_Bilinear<uint16_t>, s);
    Register("opencv-bayer-16bit", BM_OpenCvBayer<uint16_t>, s);
    Register("colour-step-8bit", BM_ColourStep<uint8_t, true>, s);
    Register("colour-matrix-8bit", BM_ColourStep<uint8_t, false>, s);
    Register("opencv-transform-lut-8bit", BM_OpenCvTransform<uint8_t, true>, s);
    Register("opencv-transform-8bit", BM_OpenCvTransform<uint8_t, false>, s);
    Register("colour-step-16bit", BM_ColourStep<uint16_t, true>, s);
    Register("colour-matrix-16bit", BM_ColourStep<uint16_t, false>, s);
    Register("opencv-transform-16bit", BM_OpenCvTransform<uint16_t, false>, s);
    Register("tone-table-8bit", BM_ToneTable<uint8_t>, s);
    Register("tone-table-16bit", BM_ToneTable<uint16_t>, s);
    Register("histogram-8bit", BM_Histogram<uint8_t>, s);
    Register("histogram-16bit", BM_Histogram<uint16_t>, s);
    Register("vignetting-8bit", BM_Vignet<uint8_t>, s);
    Register("vignetting-16bit", BM_Vignet<uint16_t>, s);
    Register("negative-8bit", BM_Negative<uint8_t>, s);
    Register("negative-16bit", BM_Negative<uint16_t>, s);
    Register("flip-both-8bit", BM_FlipBoth<uint8_t>, s);
    Register("flip-both-16bit", BM_FlipBoth<uint16_t>, s);
    Register("rotate90-8bit", BM_Rotate90<uint8_t>, s);
    Register("rotate90-16bit", BM_Rotate90<uint16_t>, s);
    Register("usm-8bit", BM_Usm<uint8_t>, s, true);
    Register("usm-16bit", BM_Usm<uint16_t>, s, true);
    Register("dark-subtract-8bit", BM_DarkSubtract<uint8_t>, s);
    Register("dark-subtract-16bit", BM_DarkSubtract<uint16_t>, s);
    Register("black-level-8bit", BM_BlackLevel<uint8_t>, s);
    Register("black-level-16bit", BM_BlackLevel<uint16_t>, s);
    Register("white-balance-raw-8bit", BM_WhiteBalanceRaw<uint8_t>, s);
    Register("white-balance-raw-16bit", BM_WhiteBalanceRaw<uint16_t>, s);
    Register("bin2-8bit", BM_Bin2<uint8_t>, s);
    Register("bin2-16bit", BM_Bin2<uint16_t>, s);
    Register("ushort-to-byte", BM_UshortToByte, s);
  }
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  benchmark::Shutdown();

  auto ratio = [&rec](const char* ours, const char* peer, const char* size) {
    const double a = rec.medianNs[std::string(ours) + "/" + size];
    const double b = rec.medianNs[std::string(peer) + "/" + size];
    return a > 0 ? b / a : 0.0;
  };
  auto gbpsAt = [&rec](const char* name, const char* size) {
    return rec.bytesPerSec[std::string(name) + "/" + size] / 1e9;
  };
  auto gbps = [&gbpsAt](const char* name) { return gbpsAt(name, "20MP"); };
  // Throughput ratio ours / OpenCV (medians), at every frame size.
  for (const Size& s : kSizes) {
    std::printf("target bilinear-8bit-vs-opencv-%s: %.2f (goal 0.7)\n", s.name,
                ratio("bilinear-8bit", "opencv-bayer-8bit", s.name));
    std::printf("target bilinear-16bit-vs-opencv-%s: %.2f (goal 0.7)\n", s.name,
                ratio("bilinear-16bit", "opencv-bayer-16bit", s.name));
  }
  // The colour step against OpenCV on the same image (medians): 8-bit matrix
  // and tone against transform and LUT, 16-bit matrix against transform.
  for (const Size& s : kSizes) {
    std::printf("target colour-step-8bit-vs-opencv-%s: %.2f (goal 1.5)\n", s.name,
                ratio("colour-step-8bit", "opencv-transform-lut-8bit", s.name));
    std::printf("target colour-matrix-16bit-vs-opencv-%s: %.2f (goal 1.0)\n", s.name,
                ratio("colour-matrix-16bit", "opencv-transform-16bit", s.name));
    std::printf("figure colour-step-16bit-vs-opencv-%s: %.2f\n", s.name,
                ratio("colour-step-16bit", "opencv-transform-16bit", s.name));
  }
  // Output bytes per second (1e9), median, at every frame size; the goal
  // holds at 20 MP.
  for (const char* k : {"colour-step-8bit", "colour-step-16bit", "histogram-8bit", "histogram-16bit"}) {
    std::printf("figure %s-GBps:", k);
    for (const Size& s : kSizes) std::printf(" %s %.2f", s.name, gbpsAt(k, s.name));
    std::printf("\n");
  }
  // Output bytes per second (1e9), median, at 20 MP.
  for (const char* k : {"tone-table-8bit", "tone-table-16bit"}) {
    std::printf("target %s-GBps-20MP: %.2f (goal 1.0)\n", k, gbps(k));
  }
  for (const char* k : {"histogram-8bit", "histogram-16bit"}) {
    std::printf("target %s-GBps-20MP: %.2f (goal 2.0)\n", k, gbps(k));
  }
  return 0;
}
