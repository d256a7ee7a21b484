#include "kernels/usm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/layout.h"

namespace brivo {
namespace {

TEST(GaussianWeights, BinomialRowsAndSampledGaussian) {
  double w[21];
  GaussianWeights(w, 5);
  EXPECT_DOUBLE_EQ(w[0], 0.0625);
  EXPECT_DOUBLE_EQ(w[2], 0.375);
  GaussianWeights(w, 9);  // sigma 1.7
  double sum = 0;
  for (int i = 0; i < 9; ++i) sum += w[i];
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_NEAR(w[0] / w[4], std::exp(-16 / (2 * 1.7 * 1.7)), 1e-12);
}

TEST(Usm, ConstantImageAndStrengthZeroAreUnchanged) {
  UsmBuffers buffers;
  UsmParams p;
  p.buffers = &buffers;
  p.strength = 500;
  p.radius = 5;
  std::vector<uint8_t> img(RowPitch(3, 3, 1) * 4, 77);  // narrower than the kernel
  auto before = img;
  PL_Usm<uint8_t>(p, img.data(), 3, 4);
  EXPECT_EQ(img, before);
  p.strength = 0;
  img[0] = 200;
  before = img;
  PL_Usm<uint8_t>(p, img.data(), 3, 4);
  EXPECT_EQ(img, before);
}

TEST(Usm, PushAwayFromBlurWithThresholdAndClamp) {
  // 3x1 grey line 90 100 90 (spp 1), radius 1: blur of the middle =
  // 0.25*90 + 0.5*100 + 0.25*90 = 95; d = 5.
  UsmBuffers buffers;
  UsmParams p;
  p.buffers = &buffers;
  p.grey = true;
  p.spp = 1;
  p.radius = 1;
  p.strength = 100;
  std::vector<uint8_t> img = {90, 100, 90, 0};
  PL_Usm<uint8_t>(p, img.data(), 3, 1);
  EXPECT_EQ(img[1], 105);
  img = {90, 100, 90, 0};
  p.threshold = 5;  // |d| = 5 is not above 5
  PL_Usm<uint8_t>(p, img.data(), 3, 1);
  EXPECT_EQ(img[1], 100);
  p.threshold = 0;
  p.strength = 500;
  img = {0, 200, 0, 0};  // blur 100 (edges renormalised), d = 100 -> 700 -> 255
  PL_Usm<uint8_t>(p, img.data(), 3, 1);
  EXPECT_EQ(img[1], 255);
  EXPECT_EQ(img[0], 0);  // blur of the edge: (0.5*0 + 0.25*200) / 0.75 = 66.7 -> 67; 0 - 335 -> 0
  const uint64_t allocations = buffers.allocations;
  PL_Usm<uint8_t>(p, img.data(), 3, 1);
  EXPECT_EQ(buffers.allocations, allocations);  // scratch images reused
}

}  // namespace
}  // namespace brivo
