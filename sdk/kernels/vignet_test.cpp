#include "kernels/vignet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"

namespace brivo {
namespace {

TEST(VignetTable, CornerRadiusIsCovered) {
  VignetParams p;
  std::vector<int32_t> radius(4 * 2);
  ASSERT_EQ(VignetGainTableSize(4, 2), 3u);  // R = 2.236, Rr = 2: radii 0..2
  std::vector<double> gain(VignetGainTableSize(4, 2));
  PL_CalcVignetTable(p, 4, 2, radius.data(), gain.data());
  EXPECT_EQ(radius[0], 2);
  EXPECT_EQ(radius[1 * 4 + 2], 0);
  for (double g : gain) EXPECT_DOUBLE_EQ(g, 1.0);
}

TEST(VignetTable, AmountSetsCos4Gain) {
  VignetParams p;
  p.amount = 100 * M_PI / 180 * 0.6;  // integer amount 100
  const int w = 64;
  const int h = 48;
  std::vector<int32_t> radius(w * h);
  std::vector<double> gain(VignetGainTableSize(w, h));
  PL_CalcVignetTable(p, w, h, radius.data(), gain.data());
  EXPECT_NEAR(gain[40], 16.0, 1e-9);  // Rr = 40
  p.amount = -p.amount;
  PL_CalcVignetTable(p, w, h, radius.data(), gain.data());
  for (double g : gain) {
    EXPECT_GT(g, 0.0);
    EXPECT_LE(g, 1.0);
  }
}

TEST(ApplyVignet, UnityGainAndClamp) {
  VignetParams p;
  const int32_t radius[2] = {0, 1};
  const double unity[2] = {1.0, 1.0};
  std::vector<uint8_t> img = {100, 100, 100, 255, 255, 255, 0, 0};
  ApplyVignetRgbByte(p, img.data(), 2, 1, radius, unity, 8);
  EXPECT_EQ(img[0], 99);
  EXPECT_EQ(img[1], 99);
  EXPECT_EQ(img[2], 99);
  const double strong[2] = {16.0, 16.0};
  std::vector<uint16_t> i16 = {4000, 4000, 4000, 10, 3000, 10};
  ApplyVignetRgbUshort(p, i16.data(), 2, 1, radius, strong, 12);
  for (uint16_t v : i16) EXPECT_LE(v, 4095);
  EXPECT_EQ(i16[0], 4095);
  // Missing table: nothing happens.
  std::vector<uint8_t> same = {1, 2, 3, 0};
  ApplyVignetRgbByte(p, same.data(), 1, 1, nullptr, unity, 8);
  EXPECT_EQ(same[0], 1);
}

TEST(ApplyVignet, BgrMirrorsRgb) {
  VignetParams p;
  const int32_t radius[3] = {0, 1, 2};
  const double gain[3] = {1.0, 1.3, 0.7};
  std::vector<uint8_t> a = {10, 80, 200, 250, 30, 60, 5, 5, 240, 0, 0, 0};
  std::vector<uint8_t> b = {200, 80, 10, 60, 30, 250, 240, 5, 5, 0, 0, 0};
  ApplyVignetRgbByte(p, a.data(), 3, 1, radius, gain, 8);
  ApplyVignetBgrByte(p, b.data(), 3, 1, radius, gain, 8);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(a[x * 3], b[x * 3 + 2]);
    EXPECT_EQ(a[x * 3 + 1], b[x * 3 + 1]);
    EXPECT_EQ(a[x * 3 + 2], b[x * 3]);
  }
}

}  // namespace
}  // namespace brivo

namespace brivo {
namespace {

// The radius table made from mirrored rows and vector square roots holds the
// per-pixel rule's radii, for even and odd sizes, thin frames and a table
// larger than the caches.
TEST(VignetTable, RadiiAreTheSameOnEveryPath) {
  CpuPathCheck check({CpuPath::Scalar, CpuPath::Avx2});
  for (auto [w, h] :
       {std::pair{1, 1}, std::pair{4, 2}, std::pair{5, 3}, std::pair{33, 17}, std::pair{64, 7}, std::pair{201, 150},
        std::pair{7, 300}, std::pair{2900, 9}, std::pair{2101, 2000}}) {  // beyond the caches: stored past them
    std::vector<int32_t> want(static_cast<size_t>(w) * h, -1);
    ASSERT_TRUE(check.Force(CpuPath::Scalar));
    PL_CalcVignetRadius(w, h, want.data());
    if (!check.Force(CpuPath::Avx2)) continue;
    std::vector<int32_t> got(want.size(), -1);
    PL_CalcVignetRadius(w, h, got.data());
    ASSERT_EQ(got, want) << w << "x" << h;
  }
}

}  // namespace
}  // namespace brivo
