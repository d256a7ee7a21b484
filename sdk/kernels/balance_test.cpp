/*
 * Checks the black-balance sweeps, the table lookup, the temperature and tint conversions and the
 * one-shot white balance on small inputs with hand-computed results. The one-shot tests replace
 * the pipeline with a Store that records what the callbacks deliver, so both the returned
 * parameters and the side effects can be compared.
 */
#include "kernels/balance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brivo {
namespace {

TEST(BlackBalance, SubtractsBySiteColourSaturating) {
  // RGGB 4x2: row 0 R G R G, row 1 G B G B.
  std::vector<uint16_t> raw = {100, 50, 10, 51, 50, 30, 49, 31};
  const uint16_t off[3] = {10, 50, 0};
  // Covers each edge of the saturation: red 10 equals its offset and gives 0, green 51 leaves 1,
  // green 49 stops at 0, and blue with offset 0 is unchanged.
  PL_SubtractBlackBalanceUshort(1, off, 4, 2, raw.data());
  EXPECT_EQ(raw, (std::vector<uint16_t>{90, 0, 0, 1, 0, 30, 0, 31}));
  // Equal offsets: the pattern does not matter.
  std::vector<uint8_t> a(35, 77);
  // The values wrap past 255 (index 24 gives 264 - 256 = 8), so samples fall on both sides of the
  // offset 20. The odd 7x5 size gives the four sweeps different lengths.
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 11);
  const uint8_t same[3] = {20, 20, 20};
  std::vector<uint8_t> results[4];
  for (int p = 0; p < 4; ++p) {
    results[p] = a;
    PL_SubtractBlackBalanceByte(p, same, 7, 5, results[p].data());
  }
  for (int p = 1; p < 4; ++p) EXPECT_EQ(results[p], results[0]);
}

TEST(WhiteBalanceRaw, EachSiteThroughItsTable) {
  // Each table is constant, so an output value tells which table the site went through.
  std::vector<uint8_t> r(256, 1), g(256, 2), b(256, 3);
  // GBRG 2x2: G B / R G.
  std::vector<uint8_t> raw = {9, 9, 9, 9, 9};  // 5x1: G B G B G
  PL_ApplyWhiteBalanceRaw<uint8_t>(0, r.data(), g.data(), b.data(), 5, 1, raw.data());
  EXPECT_EQ(raw, (std::vector<uint8_t>{2, 3, 2, 3, 2}));
  std::vector<uint8_t> raw2 = {9, 9, 9, 9};  // 2x2
  PL_ApplyWhiteBalanceRaw<uint8_t>(0, r.data(), g.data(), b.data(), 2, 2, raw2.data());
  EXPECT_EQ(raw2, (std::vector<uint8_t>{2, 3, 1, 2}));
}

TEST(TempTint, NeutralPairAndClamping) {
  int32_t g[3];
  TempTintToWhiteBalanceGain(6503, 1000, g);
  EXPECT_EQ(g[0], 256);
  EXPECT_EQ(g[1], 256);
  EXPECT_EQ(g[2], 256);
  int32_t a[3];
  int32_t b[3];
  // 1500 and 3000 lie outside the limits and are clamped to 2000 and 2500, so both calls must
  // agree.
  TempTintToWhiteBalanceGain(1500, 3000, a);
  TempTintToWhiteBalanceGain(2000, 2500, b);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[2], b[2]);
  int32_t t = 0;
  int32_t n = 0;
  // Any three equal gains count as neutral, not just 256.
  EXPECT_TRUE(WhiteBalanceGainToTempTint(300, 300, 300, &t, &n));
  EXPECT_EQ(t, 6503);
  EXPECT_EQ(n, 1000);
}

TEST(TempTint, RoundTripThroughBisection) {
  int32_t g[3];
  TempTintToWhiteBalanceGain(4000, 1000, g);
  int32_t t = 0;
  int32_t n = 0;
  EXPECT_TRUE(WhiteBalanceGainToTempTint(g[0], g[1], g[2], &t, &n));
  // The tolerances absorb the truncation of gains to integers and the bisection stopping at an
  // interval of up to 10 K.
  EXPECT_NEAR(t, 4000, 15);
  EXPECT_NEAR(n, 1000, 30);
  // Tint far out of range: false, values still stored.
  EXPECT_FALSE(WhiteBalanceGainToTempTint(256, 20, 256, &t, &n));
  // Equal red and blue gains put the temperature near neutral, while green 20 gives a tint of
  // about 1000 * 20 / 256 = 78, below 200.
  EXPECT_GE(t, 2000);
  EXPECT_LE(t, 15000);
}

struct Store {
  std::map<std::string, int32_t> values;
  int lutBuilds = 0;
};

// The lambdas capture nothing, so they convert to plain function pointers and reach the Store
// through ctx. The Store must therefore outlive the returned parameters.
WhiteBalanceParams Params(Store& s, bool tempTint) {
  WhiteBalanceParams p;
  p.tempTintMode = tempTint;
  p.ctx = &s;
  p.calcLut = [](void* c) { ++static_cast<Store*>(c)->lutBuilds; };
  p.storeValue = [](void* c, const char* k, int32_t v) { static_cast<Store*>(c)->values[k] = v; };
  return p;
}

TEST(WhiteBalanceFromAverage, RgbModeNormalisesToLargest128) {
  Store s;
  auto p = Params(s, false);
  PL_WhiteBalanceFromAverage<uint8_t>(p, 10, 20, 500, 2000, 1000, 10);  // R 50, G 100, B 100
  // Red needs twice its level to match green, so the gains before scaling are 512, 256, 256.
  EXPECT_EQ(p.gain[0], 128);
  EXPECT_EQ(p.gain[1], 64);
  EXPECT_EQ(p.gain[2], 64);
  EXPECT_EQ(s.values["WBGainR"], 0);
  EXPECT_EQ(s.values["WBGainG"], -64);
  EXPECT_EQ(s.values["WBGainB"], -64);
  EXPECT_EQ(s.lutBuilds, 1);
  Store e;
  auto q = Params(e, false);
  PL_WhiteBalanceFromAverage<uint16_t>(q, 4, 4, 400, 400, 400, 4);
  EXPECT_EQ(q.gain[0], 128);
  EXPECT_EQ(q.gain[1], 128);
  EXPECT_EQ(q.gain[2], 128);
  EXPECT_EQ(e.values["WBGainG"], 0);
}

TEST(WhiteBalanceFromAverage, NoRedOrBlueSamplesGiveUnityGains) {
  Store s;
  auto p = Params(s, true);
  // Red and blue averages of 0 skip the gain computation; the equal gains then map to the neutral
  // pair.
  PL_WhiteBalanceFromAverage<uint8_t>(p, 0, 10, 0, 1000, 0, 0);
  EXPECT_EQ(p.gain[0], 256);
  EXPECT_EQ(p.gain[1], 256);
  EXPECT_EQ(p.gain[2], 256);
  EXPECT_EQ(s.values["WhiteBalanceTemp"], 6503);
  EXPECT_EQ(s.values["WhiteBalanceTint"], 1000);
  // No settings store: nothing written, gains still set.
  Store none;
  auto q = Params(none, true);
  q.storeValue = nullptr;
  PL_WhiteBalanceFromAverage<uint8_t>(q, 10, 10, 500, 1000, 1000, 10);
  // The table callback still runs once, as it does not depend on the settings store.
  EXPECT_TRUE(none.values.empty());
  EXPECT_EQ(none.lutBuilds, 1);
}

TEST(WhiteBalanceFromAverage, TempTintModeKeepsInRangeGains) {
  Store s;
  auto p = Params(s, true);
  PL_WhiteBalanceFromAverage<uint8_t>(p, 10, 10, 900, 1000, 1100, 10);
  EXPECT_EQ(p.gain[0], 284);  // trunc(256 * 100 / 90)
  EXPECT_EQ(p.gain[1], 256);
  // Truncated from 256 * 100 / 110 = 232.7. The pair is in range, so the gains are not recomputed
  // from it.
  EXPECT_EQ(p.gain[2], 232);
  EXPECT_GE(p.temperature, 2000);
  EXPECT_LE(p.temperature, 15000);
  EXPECT_EQ(s.values["WhiteBalanceTemp"], p.temperature);
}

}  // namespace
}  // namespace brivo
