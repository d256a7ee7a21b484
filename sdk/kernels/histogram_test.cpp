/*
 * Runs the pipeline and count histograms on tiny images whose results can be worked out by hand.
 * The pipeline tests check bins, stored fractions and the match between the two byte orders. The
 * count test copies the planes inside the callback and then checks the flag word and the plane
 * order. Several images carry row padding, so the expected counts also depend on the pitch being
 * respected.
 */
#include "kernels/histogram.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/layout.h"

namespace brivo {
namespace {

struct Lum {
  std::vector<double> r, g, b;
  explicit Lum(int n) : r(n), g(n), b(n) {
    for (int v = 0; v < n; ++v) {
      r[v] = 0.299 * v;
      g[v] = 0.587 * v;
      b[v] = 0.114 * v;
    }
  }
};

TEST(PipelineHistogram, TwelveBitMonoAndStoredFractions) {
  Lum lum(4096);
  std::mutex m;
  float fractions[4][256] = {};
  HistogramParams p;
  p.bits = 12;
  p.spp = 1;
  p.lumR = lum.r.data();
  p.lumG = lum.g.data();
  p.lumB = lum.b.data();
  p.processingWidth = 4;
  p.processingHeight = 4;
  p.fractions = fractions;
  p.histMutex = &m;
  // A body that ignored the pitch would take the zero at index 3 for a pixel and find 5 samples in
  // the top bin instead of 6.
  std::vector<uint16_t> img(4 * 2, 4095);  // 3 x 2, pitch 8 bytes: one padding sample per row
  img[3] = 0;
  img[7] = 0;
  uint32_t y[256], r[256], g[256], b[256];
  PL_CalcHistogramRgb<uint16_t>(p, true, img.data(), 3, 2, true, y, r, g, b);
  // 12-bit samples drop four bits to reach 256 bins: 4095 >> 4 is 255.
  EXPECT_EQ(y[255], 6u);
  // The divisor is the 4 x 4 processing area, not the 6 pixels of the image.
  EXPECT_FLOAT_EQ(fractions[0][255], 6.0f / 16);
  EXPECT_FLOAT_EQ(fractions[3][255], 6.0f / 16);  // mono fills all four
  // store clear: fractions stay.
  fractions[0][255] = 0.5f;
  PL_CalcHistogramRgb<uint16_t>(p, true, img.data(), 3, 2, false, y, r, g, b);
  EXPECT_FLOAT_EQ(fractions[0][255], 0.5f);
}

TEST(PipelineHistogram, LuminanceAndBgrMirror) {
  Lum lum(256);
  HistogramParams p;
  p.lumR = lum.r.data();
  p.lumG = lum.g.data();
  p.lumB = lum.b.data();
  std::vector<uint8_t> rgb = {255, 0, 0, 10, 20, 30, 0, 0};  // width 2, pitch 8
  std::vector<uint8_t> bgr = {0, 0, 255, 30, 20, 10, 0, 0};
  uint32_t y1[256], r1[256], g1[256], b1[256];
  uint32_t y2[256], r2[256], g2[256], b2[256];
  PL_CalcHistogramRgb<uint8_t>(p, false, rgb.data(), 2, 1, false, y1, r1, g1, b1);
  PL_CalcHistogramBgr<uint8_t>(p, false, bgr.data(), 2, 1, false, y2, r2, g2, b2);
  // Pure red gives 0.299 * 255 = 76.245, hence bin 76.
  EXPECT_EQ(y1[76], 1u);
  EXPECT_EQ(r1[255], 1u);
  EXPECT_EQ(b1[30], 1u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(y1[i], y2[i]);
    ASSERT_EQ(r1[i], r2[i]);
    ASSERT_EQ(g1[i], g2[i]);
    ASSERT_EQ(b1[i], b2[i]);
  }
}

struct Seen {
  uint32_t flag = 0;
  std::vector<int32_t> counts;
};

TEST(CountHistogram, PlanesFlagsAndDepth) {
  HistogramParams p;
  p.spp = 3;
  Seen seen;
  // A lambda without captures converts to the plain callback pointer, so the result has to travel
  // through ctx.
  auto cb = [](const int32_t* c, uint32_t flag, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->flag = flag;
    s->counts.assign(c, c + 3 * 256);
  };
  std::vector<uint8_t> img = {1, 2, 3, 1, 2, 3, 0, 0};
  CalcHistogramBgrByte(p, img.data(), 2, 1, false, cb, &seen);
  EXPECT_EQ(seen.flag, 8u);
  EXPECT_EQ(seen.counts[3], 2);        // red plane: sample 2
  EXPECT_EQ(seen.counts[256 + 2], 2);  // green
  EXPECT_EQ(seen.counts[512 + 1], 2);  // blue plane: sample 0
  p.bits = 12;
  p.spp = 1;
  std::vector<int32_t> counts(3 * 4096);
  // Three samples take 6 bytes and the row is padded to 8; the fourth value is padding.
  std::vector<uint16_t> mono = {4095, 4095, 4095, 0};
  Seen s16;
  auto cb16 = [](const int32_t* c, uint32_t flag, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->flag = flag;
    s->counts.assign(c, c + 4096);
  };
  CalcHistogramUshort(p, mono.data(), 3, 1, true, counts.data(), cb16, &s16);
  // 0x8000 for mono, combined with the depth 12 in the low byte.
  EXPECT_EQ(s16.flag, 0x800Cu);
  EXPECT_EQ(s16.counts[4095], 3);
}

}  // namespace
}  // namespace brivo
