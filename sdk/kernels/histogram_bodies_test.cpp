// The histogram functions give the reference bodies' counts and fractions on
// every processor path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/histogram.h"
#include "kernels/histogram_bodies.h"
#include "kernels/layout.h"

namespace brivo {
namespace {

// Each loop over these skips a path that ForceCpuPath refuses, so a run checks just the paths it
// accepts.
const CpuPath kPaths[] = {CpuPath::Scalar, CpuPath::Sse2, CpuPath::Sse41, CpuPath::Avx2};

// Luminance tables whose sums can pass the top bin.
// The weights go with them, for the bodies that multiply.
struct Lum {
  std::vector<double> r, g, b;
  // The weights add up to 1.2, so a white 8-bit pixel comes to 306 and the bodies have to clamp it
  // to bin 255.
  double w[3] = {0.299, 0.687, 0.214};
  // n is the largest sample value plus one. The entries are the products w * v as doubles, so a
  // body that multiplies and one that looks up start from equal terms.
  explicit Lum(int n) : r(n), g(n), b(n) {
    for (int v = 0; v < n; ++v) {
      r[v] = w[0] * v;
      g[v] = w[1] * v;
      b[v] = w[2] * v;
    }
  }
};

// Random samples (up to the type's full range, so above the depth too), or
// runs of equal values, which is where sub-histograms could go wrong.
template <typename T>
std::vector<T> Image(size_t n, unsigned seed, bool runs) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  T run = 0;
  for (size_t i = 0; i < n; ++i) {
    // With runs set, a new value is drawn for about one sample in 16 and repeated in between, and
    // the image may open with zeros. Runs are counted in samples, not pixels. The seed is fixed by
    // the caller, so a failure repeats.
    if (!runs || rng() % 16 == 0) run = static_cast<T>(rng());
    v[i] = run;
  }
  return v;
}

struct Hist {
  uint32_t y[256], r[256], g[256], b[256];
  float fractions[4][256];
  // Both sides of a comparison start from the same marker values. A bin or fraction that only one
  // body writes therefore shows up as a difference, while output that both leave alone still
  // compares equal.
  Hist() {
    std::fill(&y[0], &y[0] + 256, 0xDEADu);
    std::fill(&r[0], &r[0] + 256, 0xBEEFu);
    std::fill(&g[0], &g[0] + 256, 0xBEEFu);
    std::fill(&b[0], &b[0] + 256, 0xBEEFu);
    std::fill(&fractions[0][0], &fractions[0][0] + 4 * 256, -1.0f);
  }
  // The floats are compared exactly, without a tolerance: a faster body has to reach the same
  // fractions, not close ones.
  bool operator==(const Hist& o) const {
    return std::equal(y, y + 256, o.y) && std::equal(r, r + 256, o.r) && std::equal(g, g + 256, o.g) &&
           std::equal(b, b + 256, o.b) && std::equal(&fractions[0][0], &fractions[0][0] + 4 * 256, &o.fractions[0][0]);
  }
};

template <typename T>
void ExpectPipelineSame(int bits, int spp, int w, int h, bool runs) {
  // One table entry per value of the depth, 64 for 6 bits. The image holds bytes up to 255, so a
  // body has to limit a sample before it indexes these tables.
  Lum lum(MaxSampleValue<T>(bits) + 1);
  HistogramParams p;
  p.bits = bits;
  p.spp = spp;
  p.lumR = lum.r.data();
  p.lumG = lum.g.data();
  p.lumB = lum.b.data();
  p.lumWeights = lum.w;
  // Kept different from the image width, so that a fraction divided by the image's own area would
  // not match.
  p.processingWidth = w + 3;
  p.processingHeight = h;
  const size_t n = RowPitchOf<T>(w, spp) * static_cast<size_t>(h) / sizeof(T);
  // The spare sample leaves room for the start offset of 1 below. For 5 x 7 bytes with spp 3 the
  // pitch is 16, n is 112 and the buffer holds 113.
  const auto img = Image<T>(n + 1, static_cast<unsigned>(w * 31 + spp), runs);
  for (bool mono : {false, true}) {
    if (!mono && spp == 1) continue;  // colour pixels have 3 or 4 samples
    for (bool bgr : {false, true}) {
      for (bool store : {false, true}) {
        // Offset 1 moves the image off its natural alignment, by one byte or by one 16-bit sample,
        // so the bodies also meet rows that start at uneven addresses.
        for (size_t off : {size_t{0}, size_t{1}}) {
          const T* src = img.data() + off;
          Hist want;
          // p is shared by all calls, so fractions must point at the result being filled before
          // each one; otherwise a body would write over the expected values.
          p.fractions = want.fractions;
          histogram_detail::PipelineReference<T>(p, mono, bgr, src, w, h, store, want.y, want.r, want.g, want.b);
          for (CpuPath path : kPaths) {
            if (!ForceCpuPath(path)) continue;
            Hist got;
            p.fractions = got.fractions;
            (bgr ? PL_CalcHistogramBgr<T> : PL_CalcHistogramRgb<T>)(p, mono, src, w, h, store, got.y, got.r, got.g,
                                                                    got.b);
            ASSERT_TRUE(got == want) << "path " << static_cast<int>(path) << " bits " << bits << " spp " << spp << " "
                                     << w << "x" << h << " mono " << mono << " bgr " << bgr << " store " << store
                                     << " off " << off << " runs " << runs;
          }
          ClearForcedCpuPath();
        }
      }
    }
  }
}

TEST(HistogramBodies, PipelineHistogramsMatchReference) {
  DetectCpuFeatures();
  // Images narrower than four pixels, and widths such as 67 = 16 * 4 + 3 that leave pixels over
  // after whole groups, exercise the ends of rows.
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {5, 7}, {9, 4}, {67, 31}, {1001, 3}};
  for (auto [w, h] : sizes) {
    for (int spp : {1, 3, 4}) {
      for (bool runs : {false, true}) {
        ExpectPipelineSame<uint8_t>(8, spp, w, h, runs);
        ExpectPipelineSame<uint8_t>(6, spp, w, h, runs);
        for (int bits : {9, 12, 16}) ExpectPipelineSame<uint16_t>(bits, spp, w, h, runs);
      }
    }
  }
}

// Every 8-bit red, green and blue once, with the pipeline's weights: the
// bodies that take the luminance in fixed point first and check it against
// the doubles give the reference's bins for every pixel there is.
TEST(HistogramBodies, EveryEightBitColourGivesTheReferenceLuminance) {
  DetectCpuFeatures();
  // 4096 * 4096 is 2^24, one pixel for each 24-bit colour. A row takes 12288 bytes, already a
  // multiple of 4, so there is no padding and the pixels can be written back to back.
  constexpr int kW = 4096;
  constexpr int kH = 4096;
  std::vector<uint8_t> img(size_t{kW} * kH * 3);
  for (size_t i = 0; i < size_t{kW} * kH; ++i) {
    img[3 * i] = static_cast<uint8_t>(i >> 16);
    img[3 * i + 1] = static_cast<uint8_t>(i >> 8);
    img[3 * i + 2] = static_cast<uint8_t>(i);
  }
  Lum lum(256);
  // Replaces the weights set by the constructor. The tables have to be rebuilt from them below,
  // because a body may use either form.
  for (int c = 0; c < 3; ++c) lum.w[c] = std::vector<double>{0.299, 0.587, 0.114}[static_cast<size_t>(c)];
  for (int v = 0; v < 256; ++v) {
    lum.r[v] = lum.w[0] * v;
    lum.g[v] = lum.w[1] * v;
    lum.b[v] = lum.w[2] * v;
  }
  HistogramParams p;
  p.lumR = lum.r.data();
  p.lumG = lum.g.data();
  p.lumB = lum.b.data();
  p.lumWeights = lum.w;
  Hist want;
  histogram_detail::PipelineReference<uint8_t>(p, false, false, img.data(), kW, kH, false, want.y, want.r, want.g,
                                               want.b);
  for (CpuPath path : kPaths) {
    if (!ForceCpuPath(path)) continue;
    Hist got;
    PL_CalcHistogramRgb<uint8_t>(p, false, img.data(), kW, kH, false, got.y, got.r, got.g, got.b);
    // Does not stop at a mismatch, so the remaining paths are still reported.
    EXPECT_TRUE(got == want) << "path " << static_cast<int>(path);
  }
  ClearForcedCpuPath();
}

struct Counts {
  uint32_t flag = 0;
  int calls = 0;
  std::vector<int32_t> counts;
};

// Reads the size from the flag: the low byte is the bit depth and 0x8000 marks a single plane.
// 0x800C gives 4096 counts, 8 gives 3 * 256. The counts are copied here, so the comparison does
// not depend on the buffer outliving the callback.
void Keep(const int32_t* c, uint32_t flag, void* ctx) {
  auto* s = static_cast<Counts*>(ctx);
  const size_t bins = size_t{1} << (flag & 0xFF);
  s->flag = flag;
  ++s->calls;
  s->counts.assign(c, c + ((flag & 0x8000u) != 0 ? 1 : 3) * bins);
}

template <typename T>
void ExpectCountSame(int bits, int spp, int w, int h, bool runs) {
  HistogramParams p;
  p.bits = bits;
  p.spp = spp;
  const size_t n = RowPitchOf<T>(w, spp) * static_cast<size_t>(h) / sizeof(T);
  const auto img = Image<T>(n + 1, static_cast<unsigned>(w * 17 + spp), runs);
  // Byte histograms have 256 bins per plane whatever the depth; 16-bit ones have 2^bits, so 12
  // bits need 3 * 4096 = 12288 counts.
  const size_t planes = 3 * (size_t{1} << (sizeof(T) == 1 ? 8 : bits));
  for (bool mono : {false, true}) {
    if (!mono && spp == 1) continue;
    for (bool bgr : {false, true}) {
      for (size_t off : {size_t{0}, size_t{1}}) {
        const T* src = img.data() + off;
        Counts want;
        // Filled with 7 here and with 9 for the tested body, so a bin that is not cleared before
        // counting gives different results.
        std::vector<int32_t> buf(planes, 7);
        histogram_detail::CountReference<T>(p, mono, bgr, src, w, h, buf.data(), Keep, &want);
        for (CpuPath path : kPaths) {
          if (!ForceCpuPath(path)) continue;
          Counts got;
          if constexpr (sizeof(T) == 1) {
            (bgr ? CalcHistogramBgrByte : CalcHistogramByte)(p, src, w, h, mono, Keep, &got);
          } else {
            std::vector<int32_t> b2(planes, 9);
            (bgr ? CalcHistogramBgrUshort : CalcHistogramUshort)(p, src, w, h, mono, b2.data(), Keep, &got);
          }
          // Keep holds the last call only, so a second callback would go unnoticed without this
          // check.
          ASSERT_EQ(got.calls, 1);
          ASSERT_EQ(got.flag, want.flag);
          ASSERT_EQ(got.counts, want.counts) << "path " << static_cast<int>(path) << " bits " << bits << " spp " << spp
                                             << " " << w << "x" << h << " mono " << mono << " bgr " << bgr;
        }
        ClearForcedCpuPath();
      }
    }
  }
}

TEST(HistogramBodies, CountHistogramsMatchReference) {
  DetectCpuFeatures();
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {5, 7}, {67, 31}};
  for (auto [w, h] : sizes) {
    for (int spp : {1, 3, 4}) {
      for (bool runs : {false, true}) {
        ExpectCountSame<uint8_t>(8, spp, w, h, runs);
        // The samples run up to 65535, so many lie above the 1023 or 4095 of these depths and must
        // be treated as the reference treats them.
        for (int bits : {10, 12}) ExpectCountSame<uint16_t>(bits, spp, w, h, runs);
      }
    }
  }
}

}  // namespace
}  // namespace brivo
