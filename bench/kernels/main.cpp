// Kernel speed, single-threaded, at 1, 8 and 20 MP, 8-bit and 16-bit
// (12-bit data), with OpenCV timed on the same frames in the same run where it
// has the same job: its Bayer conversion for the bilinear demosaic (same
// pattern, same channel order) and cv::transform for the colour step (the
// same matrix in its own channel order), followed where ours has a tone table
// by the same table (cv::LUT for 8 bits, one table read per sample for 16).
// Both sides get touched outputs, a warm-up, fresh input every call and
// alternating rounds (bench/common/fair.h); outputs are compared before a
// ratio is printed, and a ratio whose outputs differ is printed as 0.
// Ends with one "target" line per goal of the kernels.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../common/fair.h"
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

constexpr int kPattern = 1;  // "RGGB": red at (0, 0)
// OpenCV names a Bayer pattern by the second and third sample of its second
// row: "RGGB" is its BayerBG.
constexpr int kCvBayerRggbToBgr = cv::COLOR_BayerBG2BGR;

template <typename T>
int BitsOf() {
  return sizeof(T) == 1 ? 8 : 12;
}

template <typename T>
std::vector<T> RandomSamples(size_t n, int maxValue, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& s : v) s = static_cast<T>(rng() % static_cast<unsigned>(maxValue + 1));
  return v;
}

template <typename T>
std::vector<T> RgbImage(const Size& s, int spp = 3) {
  return RandomSamples<T>(RowPitchOf<T>(s.w, spp) * s.h / sizeof(T), (1 << BitsOf<T>()) - 1, 2);
}

template <typename T>
void CopyInto(std::vector<T>& dst, const std::vector<T>& src) {
  std::memcpy(dst.data(), src.data(), src.size() * sizeof(T));
}

// What was measured, for the summary.
struct Figure {
  std::string name;
  double oursMs = 0, peerMs = 0, ratio = 0;
  std::string check;  // how the outputs compared; empty: no peer
  bool same = true;
};
std::vector<Figure> g_figures;

const Figure* Find(const std::string& name) {
  for (const auto& f : g_figures)
    if (f.name == name) return &f;
  return nullptr;
}

void Report(const std::string& name, const fair::Timing& t, bool same, const std::string& check) {
  Figure f{name, t.Ours(), t.Peer(), same ? t.Ratio() : 0.0, check, same};
  std::printf("%-34s ours %8.3f ms  peer %8.3f ms  ratio %5.2f  %s%s\n", name.c_str(), f.oursMs, f.peerMs, t.Ratio(),
              same ? "outputs agree: " : "OUTPUTS DIFFER: ", check.c_str());
  g_figures.push_back(f);
}

void ReportAlone(const std::string& name, double ms, double bytes) {
  Figure f{name, ms, 0, 0, "", true};
  std::printf("%-34s ours %8.3f ms  %6.2f GB/s of output\n", name.c_str(), ms, ms > 0 ? bytes / ms / 1e6 : 0.0);
  g_figures.push_back(f);
}

// ---- bilinear demosaic against OpenCV's ----
//
// Compared on the interior (OpenCV treats the border its own way): the own
// sample exactly; the means of two or four neighbours within 1 (OpenCV
// rounds them, ours truncates). The green of a green site is not OpenCV's:
// the camera's bilinear method defines it as the mean of the site and the
// green up and to the left of it, which OpenCV does not do (it keeps the
// site's own). Those samples are checked against that mean, exactly, and how
// far OpenCV's lie from ours is printed beside it.
template <typename T>
std::string CompareBilinear(const Size& s, const std::vector<T>& raw, const std::vector<T>& ours, const cv::Mat& cv,
                            bool* same) {
  const size_t pitch = RowPitchOf<T>(s.w, 3) / sizeof(T);
  int worst = 0;
  long long compared = 0, greens = 0;
  double greenGap = 0;
  for (int y = 2; y < s.h - 2; ++y) {
    const T* o = ours.data() + static_cast<size_t>(s.h - 1 - y) * pitch;  // bottom-up
    const T* p = cv.ptr<T>(y);
    const T* r = raw.data() + static_cast<size_t>(y) * s.w;
    for (int x = 2; x < s.w - 2; ++x) {
      const bool green = ((x + y) & 1) != 0;  // RGGB
      for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>(p[3 * x + c]) - static_cast<int>(o[3 * x + c]);
        if (green && c == 1) {
          const unsigned mean = (static_cast<unsigned>(r[x]) + r[x - 1 - s.w]) >> 1;
          if (o[3 * x + 1] != mean) {
            *same = false;
            return "green of a green site is not the mean of the site and its upper-left green";
          }
          greenGap += std::abs(d);
          ++greens;
          continue;
        }
        const bool own = (!green && ((y & 1) ? c == 0 : c == 2));  // BGR order: blue at odd rows
        if (own && (d != 0 || o[3 * x + c] != r[x])) {
          *same = false;
          return "own sample differs";
        }
        worst = std::max(worst, std::abs(d));
        ++compared;
      }
    }
  }
  *same = worst <= 1;
  char text[256];
  std::snprintf(text, sizeof text,
                "%lld interior samples within %d (means rounded by OpenCV, truncated by ours); the %lld greens of "
                "green sites are the site-and-upper-left mean exactly, OpenCV's lie %.2f from them on average",
                compared, worst, greens, greens ? greenGap / static_cast<double>(greens) : 0.0);
  return text;
}

template <typename T>
void Bilinear(const Size& s) {
  const int bits = BitsOf<T>();
  const auto raw = RandomSamples<T>(size_t(s.w) * s.h, (1 << bits) - 1, 1);
  std::vector<T> out(RowPitchOf<T>(s.w, 3) * s.h / sizeof(T));
  fair::PreTouch(out);
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  DemosaicParams pl;
  pl.bits = bits;
  pl.bgr = true;
  const int type = sizeof(T) == 1 ? CV_8UC1 : CV_16UC1;
  cv::Mat in(s.h, s.w, type, const_cast<T*>(raw.data()));
  cv::Mat cvOut(s.h, s.w, sizeof(T) == 1 ? CV_8UC3 : CV_16UC3);
  fair::PreTouch(cvOut.data, cvOut.total() * cvOut.elemSize());
  // The demosaic leaves its input as it was: the frame is fresh every call.
  const fair::Side ours{nullptr, [&] { PL_Demosaic<T>(pl, kPattern, site, 0, s.w, s.h, raw.data(), out.data()); }};
  const fair::Side peer{nullptr, [&] { cv::cvtColor(in, cvOut, kCvBayerRggbToBgr); }};
  const fair::Timing t = fair::Alternate(ours, peer);
  bool same = false;
  const std::string check = CompareBilinear(s, raw, out, cvOut, &same);
  Report(std::string(sizeof(T) == 1 ? "bilinear-8bit/" : "bilinear-16bit/") + s.name, t, same, check);
}

// ---- the colour step against cv::transform (and cv::LUT) ----

template <typename T>
struct ColourTables {
  std::vector<double> lr, lg, lb;
  std::vector<T> tone;
  std::vector<ColorCoef<T>> coef[9];
  // A colour-correction matrix of a camera: rows sum to about 1.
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
  ColorStepParams<T> Params(bool withTone) {
    ColorStepParams<T> p;
    p.lumR = lr.data();
    p.lumG = lg.data();
    p.lumB = lb.data();
    p.hsbRow = hsb;
    p.tone = tone.data();
    for (int i = 0; i < 9; ++i) p.coef[i] = coef[i].data();
    p.coefK = k;
    p.bits = BitsOf<T>();
    p.colorMatrix = true;
    p.gamma = withTone ? 80 : 100;
    return p;
  }
  // The matrix for cv::transform on B, G, R samples: ours is indexed by
  // (output, input) colour in the order red, green, blue.
  static cv::Mat CvMatrix() {
    cv::Mat m(3, 3, CV_32F);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.at<float>(2 - r, 2 - c) = static_cast<float>(k[r * 3 + c] / 16384.0);
    return m;
  }
};

template <typename T>
void ApplyColourBgr(const ColorStepParams<T>& p, const Size& s, T* img) {
  if constexpr (sizeof(T) == 1) {
    ApplyColorBgrByte(p, s.w, s.h, img);
  } else {
    ApplyColorBgrUshort(p, s.w, s.h, img);
  }
}

// matrixOnly: our matrix result without tone, sample by sample. OpenCV rounds
// the matrix result where ours truncates, so it is the same or one above;
// with the tone table (ours applies it to the truncated value) each of our
// samples must be tone[m] and OpenCV's tone[m] or tone[m + 1].
template <typename T>
std::string CompareColour(const std::vector<T>& matrixOnly, const std::vector<T>& ours, const cv::Mat& cv,
                          const T* tone, bool cvHasTone, bool* same) {
  const T* p = cv.ptr<T>(0);
  const size_t n = matrixOnly.size();
  const unsigned max = (1u << BitsOf<T>()) - 1;
  int worst = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned m = matrixOnly[i];
    // Ours clamps to the bit depth, OpenCV to the sample type.
    const unsigned peer = std::min<unsigned>(p[i], max);
    if (tone && ours[i] != tone[m]) {
      *same = false;
      return "our tone result is not the table's";
    }
    if (!cvHasTone) {
      worst = std::max(worst, std::abs(static_cast<int>(peer) - static_cast<int>(m)));
    } else if (peer != tone[m] && peer != tone[std::min(m + 1, max)]) {
      *same = false;
      return "OpenCV's tone result is neither tone[m] nor tone[m + 1]";
    }
  }
  *same = worst <= 1;
  if (cvHasTone) return "matrix within 1, tone of the same table";
  return "within " + std::to_string(worst) + (tone ? " before the tone table" : "") +
         " (OpenCV rounds, ours truncates)";
}

// withTone: matrix and tone table (case 10), else the matrix alone (case 9);
// peerLut: OpenCV's transform followed by the same tone table (cv::LUT for
// 8 bits; OpenCV has no 16-bit table look-up, so there one read of the table
// per sample, clamped to the bit depth as ours is).
template <typename T>
void Colour(const Size& s, bool withTone, bool peerLut, const char* name) {
  ColourTables<T> t;
  const auto src = RgbImage<T>(s);
  auto img = src;
  fair::PreTouch(img);
  const auto p = t.Params(withTone);
  const int type = sizeof(T) == 1 ? CV_8UC3 : CV_16UC3;
  auto cvIn = src;
  cv::Mat in(s.h, s.w, type, cvIn.data(), RowPitchOf<T>(s.w, 3));
  cv::Mat out(s.h, s.w, type);
  fair::PreTouch(out.data, out.total() * out.elemSize());
  const cv::Mat m = ColourTables<T>::CvMatrix();
  cv::Mat table(1, 256, CV_8U);
  if constexpr (sizeof(T) == 1) std::memcpy(table.data, t.tone.data(), 256);
  const fair::Side ours{[&] { CopyInto(img, src); }, [&] { ApplyColourBgr(p, s, img.data()); }};
  const fair::Side peer{[&] { CopyInto(cvIn, src); },
                        [&] {
                          cv::transform(in, out, m);
                          if (!peerLut) return;
                          if constexpr (sizeof(T) == 1) {
                            cv::LUT(out, table, out);
                          } else {
                            const unsigned max = (1u << BitsOf<T>()) - 1;
                            const T* tone = t.tone.data();
                            for (int y = 0; y < out.rows; ++y) {
                              T* q = out.ptr<T>(y);
                              for (int i = 0; i < 3 * out.cols; ++i) q[i] = tone[std::min<unsigned>(q[i], max)];
                            }
                          }
                        }};
  const fair::Timing timing = fair::Alternate(ours, peer);
  // Our matrix alone on the same input, for the comparison.
  auto matrixOnly = src;
  ApplyColourBgr(t.Params(false), s, matrixOnly.data());
  bool same = false;
  const std::string check = CompareColour<T>(matrixOnly, img, out, withTone ? t.tone.data() : nullptr, peerLut, &same);
  Report(std::string(name) + "/" + s.name, timing, same, check);
}

// What bounds the 16-bit step with tone: its look-ups alone (the tone case
// of the colour step on the same image: one table read per sample) timed
// against OpenCV's transform in the same rounds, ours checked against the
// table. With the matrix alone (colour-matrix-16bit) this shows how much of
// OpenCV's time is left for the matrix once the look-ups are paid for. Also
// the vector tone body against the portable one (the SSE4.1 path has none).
void ToneAlone16(const Size& s) {
  ColourTables<uint16_t> t;
  const auto src = RgbImage<uint16_t>(s);
  auto img = src;
  fair::PreTouch(img);
  auto p = t.Params(true);
  p.colorMatrix = false;
  auto cvIn = src;
  cv::Mat in(s.h, s.w, CV_16UC3, cvIn.data(), RowPitchOf<uint16_t>(s.w, 3));
  cv::Mat out(s.h, s.w, CV_16UC3);
  fair::PreTouch(out.data, out.total() * out.elemSize());
  const cv::Mat m = ColourTables<uint16_t>::CvMatrix();
  const fair::Side ours{[&] { CopyInto(img, src); }, [&] { ApplyColorBgrUshort(p, s.w, s.h, img.data()); }};
  const fair::Side peer{[&] { CopyInto(cvIn, src); }, [&] { cv::transform(in, out, m); }};
  const fair::Timing timing = fair::Alternate(ours, peer);
  const unsigned max = (1u << BitsOf<uint16_t>()) - 1;
  bool same = true;
  for (size_t i = 0; i < src.size() && same; ++i) same = img[i] == t.tone[std::min<unsigned>(src[i], max)];
  Report(std::string("tone-alone-16bit-vs-transform/") + s.name, timing, same,
         same ? "ours is the table's; OpenCV's is its matrix (a yardstick, not the same job)" : "our tone is wrong");
  auto portable = src;
  const fair::Side avx2{[&] { CopyInto(img, src); },
                        [&] {
                          ForceCpuPath(CpuPath::Avx2);
                          ApplyColorBgrUshort(p, s.w, s.h, img.data());
                        }};
  const fair::Side sse41{[&] { CopyInto(portable, src); },
                         [&] {
                           ForceCpuPath(CpuPath::Sse41);
                           ApplyColorBgrUshort(p, s.w, s.h, portable.data());
                         }};
  const fair::Timing bodies = fair::Alternate(avx2, sse41);
  ClearForcedCpuPath();
  Report(std::string("tone-16bit-vector-vs-portable/") + s.name, bodies, img == portable, "byte for byte");
}

// ---- kernels without a peer here ----

template <typename T>
void ToneTable(const Size& s) {
  std::vector<T> lut(size_t{1} << BitsOf<T>());
  CalcToneCurveLut(lut.data(), BitsOf<T>(), 10, 5, 80, nullptr);
  const auto src = RgbImage<T>(s);
  auto img = src;
  const fair::Side side{[&] { CopyInto(img, src); },
                        [&] {
                          if constexpr (sizeof(T) == 1) {
                            ApplyLutRgbByte(lut.data(), s.w, s.h, img.data(), 3);
                          } else {
                            ApplyLutRgbUshort(lut.data(), s.w, s.h, img.data(), 3, BitsOf<T>());
                          }
                        }};
  ReportAlone(std::string(sizeof(T) == 1 ? "tone-table-8bit/" : "tone-table-16bit/") + s.name, fair::Alone(side),
              static_cast<double>(img.size() * sizeof(T)));
}

template <typename T>
void Histogram(const Size& s) {
  ColourTables<T> t;
  HistogramParams p;
  p.bits = BitsOf<T>();
  p.lumR = t.lr.data();
  p.lumG = t.lg.data();
  p.lumB = t.lb.data();
  p.lumWeights = t.hsb;  // 0.299, 0.587, 0.114: the weights of the tables
  const auto img = RgbImage<T>(s);
  uint32_t hy[256], hr[256], hg[256], hb[256];
  const fair::Side side{nullptr,
                        [&] { PL_CalcHistogramBgr<T>(p, false, img.data(), s.w, s.h, false, hy, hr, hg, hb); }};
  ReportAlone(std::string(sizeof(T) == 1 ? "histogram-8bit/" : "histogram-16bit/") + s.name, fair::Alone(side),
              static_cast<double>(img.size() * sizeof(T)));
}

template <typename T>
void Vignet(const Size& s) {
  VignetParams p;
  p.amount = 0.5;
  std::vector<int32_t> radius(size_t(s.w) * s.h);
  std::vector<double> gain(VignetGainTableSize(s.w, s.h));
  PL_CalcVignetTable(p, s.w, s.h, radius.data(), gain.data());
  const auto src = RgbImage<T>(s);
  auto img = src;
  const fair::Side side{[&] { CopyInto(img, src); },
                        [&] {
                          if constexpr (sizeof(T) == 1) {
                            ApplyVignetBgrByte(p, img.data(), s.w, s.h, radius.data(), gain.data(), 8);
                          } else {
                            ApplyVignetBgrUshort(p, img.data(), s.w, s.h, radius.data(), gain.data(), 12);
                          }
                        }};
  ReportAlone(std::string(sizeof(T) == 1 ? "vignetting-8bit/" : "vignetting-16bit/") + s.name, fair::Alone(side),
              static_cast<double>(img.size() * sizeof(T)));
}

void VignetTable(const Size& s) {
  VignetParams p;
  p.amount = 0.5;
  p.midpoint = 0.1;
  std::vector<int32_t> radius(size_t(s.w) * s.h);
  std::vector<double> gain(VignetGainTableSize(s.w, s.h));
  fair::PreTouch(radius);
  const fair::Side side{nullptr, [&] { PL_CalcVignetTable(p, s.w, s.h, radius.data(), gain.data()); }};
  ReportAlone(std::string("vignetting-table/") + s.name, fair::Alone(side),
              static_cast<double>(radius.size() * sizeof(int32_t)));
}

// In-place kernels of a processed image: fresh input every call.
template <typename T, typename F>
void InPlace(const std::string& name, const Size& s, F&& kernel) {
  const auto src = RgbImage<T>(s);
  auto img = src;
  const fair::Side side{[&] { CopyInto(img, src); }, [&] { kernel(img.data()); }};
  ReportAlone(name + "/" + s.name, fair::Alone(side), static_cast<double>(img.size() * sizeof(T)));
}

template <typename T>
void Rotate90(const Size& s) {
  const auto src = RgbImage<T>(s);
  auto img = src;
  RotateBuffer rb;
  FlipParams p;
  p.processFlags = kProcessRotate90;
  p.rotate = &rb;
  p.output16 = true;
  const fair::Side side{[&] { CopyInto(img, src); }, [&] { PL_FlipNegative<T>(p, img.data(), nullptr, s.w, s.h); }};
  ReportAlone(std::string(sizeof(T) == 1 ? "rotate90-8bit/" : "rotate90-16bit/") + s.name, fair::Alone(side),
              static_cast<double>(img.size() * sizeof(T)));
}

template <typename T>
void Usm(const Size& s) {
  UsmBuffers b;
  UsmParams p;
  p.strength = 100;
  p.radius = 2;
  p.bits = BitsOf<T>();
  p.buffers = &b;
  InPlace<T>(sizeof(T) == 1 ? "usm-8bit" : "usm-16bit", s, [&](T* img) { PL_Usm<T>(p, img, s.w, s.h); });
}

// Raw-frame kernels in place: fresh frame every call.
template <typename T, typename F>
void RawInPlace(const std::string& name, const Size& s, int maxValue, F&& kernel) {
  const size_t n = size_t(s.w) * s.h;
  const auto src = RandomSamples<T>(n, maxValue, 3);
  auto raw = src;
  const fair::Side side{[&] { CopyInto(raw, src); }, [&] { kernel(raw.data()); }};
  ReportAlone(name + "/" + s.name, fair::Alone(side), static_cast<double>(n * sizeof(T)));
}

// White-balance tables as the pipeline builds them: min(max, trunc(a / g * i)).
template <typename T>
std::vector<T> WhiteBalanceTable(double a, double g) {
  const int max = (1 << BitsOf<T>()) - 1;
  std::vector<T> t(sizeof(T) == 1 ? 256 : 65536);
  for (int i = 0; i <= max; ++i) t[i] = static_cast<T>(std::min<double>(max, std::trunc(a / g * i)));
  return t;
}

template <typename T>
void RawKernels(const Size& s) {
  const char* b = sizeof(T) == 1 ? "-8bit" : "-16bit";
  const int maxValue = (1 << BitsOf<T>()) - 1;
  const auto dark = RandomSamples<T>(size_t(s.w) * s.h, 16, 4);
  RawInPlace<T>(std::string("dark-subtract") + b, s, maxValue, [&](T* raw) {
    if constexpr (sizeof(T) == 1) {
      SubtractDarkFrameByte(s.w, s.h, raw, dark.data());
    } else {
      SubtractDarkFrameUshort(s.w, s.h, raw, dark.data());
    }
  });
  RawInPlace<T>(std::string("black-level") + b, s, maxValue, [&](T* raw) {
    if constexpr (sizeof(T) == 1) {
      SubtractBlackLevelByte(s.w, s.h, raw, 1);
    } else {
      SubtractBlackLevelUshort(s.w, s.h, raw, 1);
    }
  });
  // Gains of a daylight balance: red 1.6, green 1, blue 1.3 of the smallest.
  const auto red = WhiteBalanceTable<T>(1.6, 1.0), green = WhiteBalanceTable<T>(1.0, 1.0),
             blue = WhiteBalanceTable<T>(1.3, 1.0);
  RawInPlace<T>(std::string("white-balance-raw") + b, s, maxValue, [&](T* raw) {
    PL_ApplyWhiteBalanceRaw<T>(kPattern, red.data(), green.data(), blue.data(), s.w, s.h, raw);
  });
  RawInPlace<T>(std::string("bin2") + b, s, maxValue,
                [&](T* raw) { BinRaw(raw, s.w, s.h, 2, true, BitsOf<T>(), true); });
}

template <typename T>
void ImageKernels(const Size& s) {
  const char* b = sizeof(T) == 1 ? "-8bit" : "-16bit";
  ToneTable<T>(s);
  Histogram<T>(s);
  Vignet<T>(s);
  InPlace<T>(std::string("negative") + b, s, [&](T* img) {
    if constexpr (sizeof(T) == 1) {
      InvertByte(img, s.w, s.h, 3);
    } else {
      InvertUshort(img, s.w, s.h, 3, 12);
    }
  });
  InPlace<T>(std::string("flip-both") + b, s, [&](T* img) {
    if constexpr (sizeof(T) == 1) {
      FlipByte(kFlipHorizontal | kFlipVertical, s.w, s.h, img, 3);
    } else {
      FlipUshort(kFlipHorizontal | kFlipVertical, s.w, s.h, img, 3);
    }
  });
  Rotate90<T>(s);
  Usm<T>(s);
}

void UshortToByte(const Size& s) {
  const auto src = RandomSamples<uint16_t>(RowPitch(s.w, 3, 2) * s.h / 2, 4095, 5);
  std::vector<uint8_t> dst(RowPitch(s.w, 3, 1) * s.h);
  fair::PreTouch(dst);
  const fair::Side side{nullptr, [&] { ConvertUshortToByte(src.data(), dst.data(), s.w, s.h, 3, 12); }};
  ReportAlone(std::string("ushort-to-byte/") + s.name, fair::Alone(side), static_cast<double>(dst.size()));
}

}  // namespace

// Usage: bench_kernels [WORD]: only the groups whose name holds WORD
// (bilinear, colour, image, raw, convert, vignetting-table).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto want = [&only](const char* group) { return only.empty() || std::string(group).find(only) != std::string::npos; };
  InitLumaTables();
  InitYuvToRgbTables();
  DetectCpuFeatures();
  cv::setNumThreads(1);
  std::printf("single thread; medians of alternating rounds; ratio = OpenCV's time / ours\n");
  for (const Size& s : kSizes) {
    if (want("bilinear")) {
      Bilinear<uint8_t>(s);
      Bilinear<uint16_t>(s);
    }
    if (want("colour")) {
      Colour<uint8_t>(s, true, true, "colour-step-8bit-vs-transform-lut");
      Colour<uint8_t>(s, false, false, "colour-matrix-8bit-vs-transform");
      Colour<uint16_t>(s, true, true, "colour-step-16bit-vs-transform-table");
      Colour<uint16_t>(s, false, false, "colour-matrix-16bit-vs-transform");
      ToneAlone16(s);
    }
  }
  for (const Size& s : kSizes) {
    if (want("image")) {
      ImageKernels<uint8_t>(s);
      ImageKernels<uint16_t>(s);
    }
    if (want("raw")) {
      RawKernels<uint8_t>(s);
      RawKernels<uint16_t>(s);
    }
    if (want("convert")) UshortToByte(s);
    if (want("vignetting-table")) VignetTable(s);
  }

  // One target line per goal whose benchmark ran; groups left out print none.
  std::printf("\n");
  auto ratioTarget = [](const char* target, const std::string& figure, double goal) {
    if (const Figure* f = Find(figure)) std::printf("target %s: %.2f (goal %.1f)\n", target, f->ratio, goal);
  };
  // "tone-table-8bit/20MP" gives "target tone-table-8bit-GBps-20MP".
  auto gbpsTarget = [](const std::string& figure, double bytes, double goal) {
    const Figure* f = Find(figure);
    const size_t slash = figure.find('/');
    if (f && f->oursMs > 0)
      std::printf("target %s-GBps-%s: %.2f (goal %.1f)\n", figure.substr(0, slash).c_str(),
                  figure.substr(slash + 1).c_str(), bytes / f->oursMs / 1e6, goal);
  };
  for (const Size& s : kSizes) {
    const std::string n = s.name;
    ratioTarget(("bilinear-8bit-vs-opencv-" + n).c_str(), "bilinear-8bit/" + n, 1.2);
    ratioTarget(("bilinear-16bit-vs-opencv-" + n).c_str(), "bilinear-16bit/" + n, 1.2);
  }
  for (const Size& s : kSizes) {
    const std::string n = s.name;
    ratioTarget(("colour-step-8bit-vs-opencv-transform-lut-" + n).c_str(), "colour-step-8bit-vs-transform-lut/" + n,
                1.5);
    ratioTarget(("colour-matrix-16bit-vs-opencv-transform-" + n).c_str(), "colour-matrix-16bit-vs-transform/" + n,
                1.0);
    ratioTarget(("colour-step-16bit-with-tone-vs-opencv-transform-table-" + n).c_str(),
                "colour-step-16bit-vs-transform-table/" + n, 1.0);
  }
  const Size& big = kSizes[2];
  const double bytes8 = static_cast<double>(RowPitchOf<uint8_t>(big.w, 3)) * big.h;
  gbpsTarget("tone-table-8bit/20MP", bytes8, 1.0);
  gbpsTarget("tone-table-16bit/20MP", 2 * bytes8, 1.0);
  if (const Figure* f = Find("vignetting-table/20MP"))
    std::printf("target vignetting-table-20MP-ms: %.1f (goal 22)\n", f->oursMs);
  gbpsTarget("histogram-8bit/20MP", bytes8, 2.0);
  gbpsTarget("histogram-16bit/20MP", 2 * bytes8, 2.0);
  return 0;
}
