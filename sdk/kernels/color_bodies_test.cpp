// Every body of the colour step gives the reference body's bytes, on every
// processor path, for every case of the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/color.h"
#include "kernels/color_bodies.h"
#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"
#include "kernels/layout.h"

namespace brivo {
namespace {

const CpuPath kPaths[] = {CpuPath::Scalar, CpuPath::Sse2, CpuPath::Sse41, CpuPath::Avx2};

// Tables with random entries: the bodies may assume nothing of them beyond
// their size. Luminance sums can pass max, matrix sums both bounds.
template <typename T>
struct RandomTables {
  int max;
  std::vector<double> lr, lg, lb;
  std::vector<T> tone;
  std::vector<ColorCoef<T>> coef[9];
  int32_t k[9] = {};
  bool exact = false;  // coef[i][v] == v * k[i]
  double hsb[3];
  // kRange > 0: exact products of K in -kRange..kRange, handed over as K too.
  RandomTables(int bits, unsigned seed, int32_t kRange = 0) : max(MaxSampleValue<T>(bits)), exact(kRange > 0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> w(0.0, 0.6);
    const double wr = w(rng), wg = w(rng), wb = w(rng);
    lr.resize(max + 1);
    lg.resize(max + 1);
    lb.resize(max + 1);
    tone.resize(max + 1);
    for (int v = 0; v <= max; ++v) {
      lr[v] = wr * v;
      lg[v] = wg * v;
      lb[v] = wb * v;
      tone[v] = static_cast<T>(rng());
    }
    // Products of about +-3 in 14-bit fixed point with some noise.
    std::uniform_int_distribution<int32_t> kd(exact ? -kRange : -49152, exact ? kRange : 49152);
    for (int i = 0; i < 9; ++i) {
      const int32_t kk = kd(rng);
      k[i] = kk;
      coef[i].resize(max + 1);
      for (int v = 0; v <= max; ++v) {
        const int32_t noise = exact ? 0 : static_cast<int32_t>(rng() % 33) - 16;
        coef[i][v] = static_cast<ColorCoef<T>>(static_cast<int64_t>(v) * kk + noise);
      }
    }
    std::uniform_real_distribution<double> h(-0.5, 1.2);
    for (double& x : hsb) x = h(rng);
  }
  ColorStepParams<T> Params(int bits, int spp) const {
    ColorStepParams<T> p;
    p.lumR = lr.data();
    p.lumG = lg.data();
    p.lumB = lb.data();
    p.hsbRow = hsb;
    p.tone = tone.data();
    for (int i = 0; i < 9; ++i) p.coef[i] = coef[i].data();
    if (exact) p.coefK = k;
    p.bits = bits;
    p.spp = spp;
    return p;
  }
};

template <typename T>
void Apply(const ColorStepParams<T>& p, bool bgr, int w, int h, T* img) {
  if constexpr (sizeof(T) == 1) {
    (bgr ? ApplyColorBgrByte : ApplyColorRgbByte)(p, w, h, img);
  } else {
    (bgr ? ApplyColorBgrUshort : ApplyColorRgbUshort)(p, w, h, img);
  }
}

struct Settings {
  bool isp, leaves, chrome, matrix;
  int hue, saturation, gamma;
};

// Runs the public function on every path at a few misplacements of the
// image and compares the whole buffer, padding and guard samples included,
// with the reference body.
constexpr size_t kGuard = 8;

template <typename T>
void ExpectSameOn(const RandomTables<T>& t, int bits, int spp, const Settings& s, int w, int h,
                  const std::vector<T>& input, CpuPathCheck* check = nullptr) {
  auto p = t.Params(bits, spp);
  p.ispPresent = s.isp;
  p.ispLeavesGamma = s.leaves;
  p.chrome = s.chrome;
  p.colorMatrix = s.matrix;
  p.hue = s.hue;
  p.saturation = s.saturation;
  p.gamma = s.gamma;
  for (bool bgr : {false, true}) {
    for (size_t off : {size_t{0}, size_t{1}, size_t{3}}) {
      auto want = input;
      color_detail::ApplyColorReference(p, bgr, w, h, want.data() + kGuard + off);
      for (CpuPath path : kPaths) {
        if (!(check ? check->Force(path) : ForceCpuPath(path))) continue;
        auto got = input;
        Apply(p, bgr, w, h, got.data() + kGuard + off);
        ASSERT_EQ(got, want) << "path " << static_cast<int>(path) << " bits " << bits << " spp " << spp << " bgr "
                             << bgr << " " << w << "x" << h << " off " << off << " isp " << s.isp << s.leaves
                             << " chrome " << s.chrome << " matrix " << s.matrix << " hue " << s.hue << " sat "
                             << s.saturation << " gamma " << s.gamma;
      }
      ClearForcedCpuPath();
    }
  }
}

template <typename T>
size_t SamplesOf(int w, int h, int spp) {
  return RowPitchOf<T>(w, spp) * static_cast<size_t>(h) / sizeof(T) + 2 * kGuard;
}

template <typename T>
void ExpectSameAsReference(const RandomTables<T>& t, int bits, int spp, const Settings& s, int w, int h, unsigned seed,
                           CpuPathCheck* check = nullptr) {
  std::mt19937 rng(seed);
  std::vector<T> input(SamplesOf<T>(w, h, spp));
  // Samples up to the full width of the type: those above max are looked
  // up as max.
  for (auto& v : input) v = static_cast<T>(rng());
  ExpectSameOn(t, bits, spp, s, w, h, input, check);
}

std::vector<Settings> EverySetting() {
  std::vector<Settings> all;
  for (bool isp : {false, true}) {
    for (bool leaves : {false, true}) {
      for (bool chrome : {false, true}) {
        for (bool matrix : {false, true}) {
          for (int gamma : {100, 70}) {
            for (auto [hue, sat] : {std::pair{0, 128}, std::pair{30, 128}, std::pair{0, 200}}) {
              all.push_back({isp, leaves, chrome, matrix, hue, sat, gamma});
            }
          }
        }
      }
    }
  }
  return all;
}

// The settings under which the matrix runs (no ISP, colour output).
std::vector<Settings> MatrixSettings() {
  std::vector<Settings> all;
  for (bool matrix : {false, true}) {
    for (int gamma : {100, 130}) {
      for (auto [hue, sat] : {std::pair{0, 128}, std::pair{-40, 90}}) {
        if (!matrix && hue == 0 && sat == 128) continue;
        all.push_back({false, false, false, matrix, hue, sat, gamma});
      }
    }
  }
  return all;
}

TEST(ColorBodies, EveryCaseMatchesReferenceOnSmallImages) {
  const auto settings = EverySetting();
  for (int bits : {7, 8}) {
    const RandomTables<uint8_t> t(bits, 10u + static_cast<unsigned>(bits));
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) ExpectSameAsReference(t, bits, spp, s, 5, 3, 1);
    }
  }
  for (int bits : {10, 12, 16}) {
    const RandomTables<uint16_t> t(bits, 20u + static_cast<unsigned>(bits));
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) ExpectSameAsReference(t, bits, spp, s, 5, 3, 2);
    }
  }
}

// Large enough for the SIMD bodies, with widths that leave every tail length.
TEST(ColorBodies, MatrixCasesMatchReferenceOnOddWidths) {
  const auto settings = MatrixSettings();
  CpuPathCheck check;
  const std::pair<int, int> sizes[] = {{64, 64}, {65, 63}, {66, 70}, {1003, 5}, {1, 4100}};
  for (int bits : {7, 8}) {
    const RandomTables<uint8_t> t(bits, 30u + static_cast<unsigned>(bits));
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) {
        for (auto [w, h] : sizes) ExpectSameAsReference(t, bits, spp, s, w, h, 3, &check);
      }
    }
  }
  for (int bits : {9, 12}) {
    const RandomTables<uint16_t> t(bits, 40u + static_cast<unsigned>(bits));
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) ExpectSameAsReference(t, bits, spp, s, 67, 63, 4);
    }
  }
}

// The bodies that multiply the K instead of looking the products up: every
// tail length, both orders, K within and beyond 16 bits, and at 16 bits sums
// past 32 bits (taken as high and low bytes) as well as sums within them.
TEST(ColorBodies, ProductBodiesMatchTablesOnOddWidths) {
  DetectCpuFeatures();
  const auto settings = MatrixSettings();
  const std::pair<int, int> sizes[] = {{64, 9}, {71, 7}, {9, 5}, {3, 3}};
  for (auto [bits, range] : {std::pair{7, 49152}, std::pair{8, 49152}, std::pair{8, 32768}, std::pair{7, 30000}}) {
    const RandomTables<uint8_t> t(bits, 50u + static_cast<unsigned>(bits + range), range);
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) {
        for (auto [w, h] : sizes) ExpectSameAsReference(t, bits, spp, s, w, h, 5);
      }
    }
  }
  for (auto [bits, range] : {std::pair{12, 49152}, std::pair{16, 49152}, std::pair{16, 10000}, std::pair{9, 2000000},
                             std::pair{12, 30000}, std::pair{15, 32768}}) {
    const RandomTables<uint16_t> t(bits, 60u + static_cast<unsigned>(bits), range);
    for (int spp : {3, 4}) {
      for (const Settings& s : settings) {
        for (auto [w, h] : sizes) ExpectSameAsReference(t, bits, spp, s, w, h, 6);
      }
    }
  }
}

// The 16-bit bodies at the depths cameras deliver, on samples within the
// depth (full-width random ones are nearly all above max) and at its edges:
// 0, max, max + 1 and 65535; the tone case alone and the matrix cases.
TEST(ColorBodies, UshortBodiesMatchReferenceAtEveryDepthAndEdge) {
  DetectCpuFeatures();
  std::vector<Settings> settings = MatrixSettings();
  settings.push_back({false, false, false, false, 0, 128, 70});
  const std::pair<int, int> sizes[] = {{67, 5}, {8, 3}, {3, 2}, {1, 3}};
  for (int bits : {9, 10, 12, 14, 15, 16}) {
    const RandomTables<uint16_t> t(bits, 70u + static_cast<unsigned>(bits), 30000);
    const unsigned max = static_cast<unsigned>(t.max);
    const unsigned edges[] = {0, max, std::min(max + 1, 65535u), 65535};
    std::mt19937 rng(80u + static_cast<unsigned>(bits));
    for (int spp : {3, 4}) {
      for (auto [w, h] : sizes) {
        std::vector<uint16_t> input(SamplesOf<uint16_t>(w, h, spp));
        for (auto& v : input) v = static_cast<uint16_t>(rng() % 5 == 0 ? edges[rng() % 4] : rng() % (max + 1));
        for (const Settings& s : settings) ExpectSameOn(t, bits, spp, s, w, h, input);
      }
    }
  }
}

}  // namespace
}  // namespace brivo
