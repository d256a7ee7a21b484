// The raw white balance by rows, with and without the tables' exact gains,
// gives the reference sweeps' bytes on every processor path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernels/balance.h"
#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"

namespace brivo {
namespace {

// A table as the pipeline builds it: min(max, trunc(num / den * v)), entries
// above max held at max.
template <typename T>
std::vector<T> GainTable(uint64_t num, uint64_t den, uint32_t max) {
  std::vector<T> t(sizeof(T) == 1 ? 256 : 65536);
  const long double ratio = static_cast<long double>(num) / static_cast<long double>(den);
  for (size_t v = 0; v < t.size(); ++v) {
    const long double e = ratio * static_cast<long double>(std::min<size_t>(v, max));
    t[v] = static_cast<T>(e >= max ? max : static_cast<uint32_t>(e));
  }
  return t;
}

struct Gains {
  uint64_t num[3], den;
  uint32_t max;
};

template <typename T>
void ExpectRowsLikeTheSweeps(const Gains& g, bool scrambled, unsigned seed, CpuPathCheck& check) {
  std::vector<T> lut[3];
  WhiteBalanceTables<T> t;
  for (int c = 0; c < 3; ++c) {
    lut[c] = GainTable<T>(g.num[c], g.den, g.max);
    if (scrambled) lut[c][g.max / 3] ^= 1;  // off its gain: looked up
    t.lut[c] = lut[c].data();
    t.form[c] = WhiteBalanceFormOf(lut[c].data(), g.num[c], g.den);
    EXPECT_EQ(t.form[c].exact, !scrambled) << g.num[c] << "/" << g.den << " max " << g.max;
  }
  std::mt19937 rng(seed);
  for (auto [w, h] : {std::pair{67, 5}, std::pair{33, 4}, std::pair{1, 3}}) {
    std::vector<T> raw(static_cast<size_t>(w) * h);
    // Samples up to the full type: those above max are looked up too.
    for (auto& v : raw) v = static_cast<T>(rng());
    for (int pattern = 0; pattern < 4; ++pattern) {
      auto want = raw;
      PL_ApplyWhiteBalanceRaw<T>(pattern, t.lut[0], t.lut[1], t.lut[2], w, h, want.data());
      for (CpuPath path : {CpuPath::Scalar, CpuPath::Avx2}) {
        if (!check.Force(path)) continue;
        // In place over the whole frame, and rows 1 .. h - 1 into another buffer.
        auto same = raw;
        ApplyWhiteBalanceRows<T>(pattern, t, w, 0, h, same.data(), w, same.data(), w);
        ASSERT_EQ(same, want) << w << "x" << h << " pattern " << pattern << " path " << static_cast<int>(path);
        std::vector<T> other(static_cast<size_t>(w) * (h - 1));
        ApplyWhiteBalanceRows<T>(pattern, t, w, 1, h, raw.data() + w, w, other.data(), w);
        ASSERT_TRUE(std::equal(other.begin(), other.end(), want.begin() + w)) << "rows from 1, pattern " << pattern;
      }
    }
  }
}

TEST(WhiteBalanceRows, MatchTheSweepsWithAndWithoutExactGains) {
  CpuPathCheck check({CpuPath::Scalar, CpuPath::Avx2});
  // Gains as the pipeline forms them: gain x initial gain over the smallest.
  const Gains cases[] = {
      {{168 * 256, 128 * 256, 153 * 256}, 128 * 256, 255},
      {{255 * 256, 1 * 256, 97 * 256}, 1 * 256, 255},
      {{200 * 300, 128 * 256, 140 * 256}, 128 * 256, 255},
  };
  const Gains wide[] = {
      {{168 * 256, 128 * 256, 153 * 256}, 128 * 256, 4095},
      {{255 * 256, 1 * 256, 97 * 256}, 1 * 256, 65535},
      {{201 * 65535, 128 * 256, 139 * 256}, 128 * 256, 1023},
  };
  unsigned seed = 1;
  for (bool scrambled : {false, true}) {
    for (const Gains& g : cases) ExpectRowsLikeTheSweeps<uint8_t>(g, scrambled, seed++, check);
    for (const Gains& g : wide) ExpectRowsLikeTheSweeps<uint16_t>(g, scrambled, seed++, check);
  }
}

}  // namespace
}  // namespace brivo
