/*
 * Picks one of two kernel tables at run time and builds the comparator lists and byte-offset
 * tables that kernels work from. Rank networks and plans are made on first request, kept in maps
 * under a mutex and handed out by reference, so a repeated key costs only a lookup. The resize
 * column builders keep nothing and return a fresh table by value. They flatten pixels into channel
 * samples, then describe each whole block of eight by bases and shuffle bytes, with -1 where
 * 16-byte reads will not do.
 */
#include "imageops/rows.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace imageops::rows {

namespace {

std::atomic<bool> g_forceBaseline{false};

}  // namespace

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// Relaxed order is enough because the flag publishes no other data. A caller that holds on to the
// reference keeps its table after a later switch.
const Kernels& Active() { return HasAvx2() && !g_forceBaseline.load(std::memory_order_relaxed) ? avx2::kKernels : base::kKernels; }

void ForceBaseline(bool on) { g_forceBaseline.store(on, std::memory_order_relaxed); }

// Needs 0 <= p < n, and n at most 256 as indices are bytes. The returned reference outlives the
// lock: map nodes do not move and nothing is erased.
const std::vector<Comparator>& RankNetwork(int n, int p) {
  static std::mutex lock;  // guards the made networks
  static std::map<std::pair<int, int>, std::vector<Comparator>> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find({n, p});
  if (it != made.end()) return it->second;
  int size = 1;
  while (size < n) size <<= 1;
  // Batcher's odd-even merge sort of `size` inputs; inputs from n on stand for values above all others, so a
  // comparator that touches one changes nothing.
  std::vector<Comparator> all;
  for (int q = 1; q < size; q <<= 1)
    for (int k = q; k >= 1; k >>= 1)
      for (int j = k % q; j + k < size; j += 2 * k)
        for (int i = 0; i < std::min(k, size - j - k); ++i)
          if ((i + j) / (2 * q) == (i + j + k) / (2 * q) && i + j + k < n)
            all.push_back({static_cast<uint8_t>(i + j), static_cast<uint8_t>(i + j + k)});
  // Only what element p depends on, walking back from the end.
  std::vector<bool> needed(static_cast<size_t>(n), false);
  needed[static_cast<size_t>(p)] = true;
  std::vector<Comparator> kept;
  for (auto c = all.rbegin(); c != all.rend(); ++c) {
    if (!needed[c->a] && !needed[c->b]) continue;
    // Either output of a comparator depends on both inputs, so both become needed further back.
    // For n = 3 the full list is (0,1), (0,2), (1,2); with p = 0 the last is dropped and the other
    // two stay.
    needed[c->a] = needed[c->b] = true;
    kept.push_back(*c);
  }
  return made[{n, p}] = std::vector<Comparator>(kept.rbegin(), kept.rend());
}

const RankPlan& RankPlanFor(int side, int p) {
  static std::mutex lock;  // guards the made plans
  static std::map<std::pair<int, int>, RankPlan> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find({side, p});
  if (it != made.end()) return it->second;
  const FixedRankPlan fixed = MakeRankPlan(side, p);
  RankPlan plan;
  plan.columns.assign(fixed.columns.begin(), fixed.columns.begin() + static_cast<std::ptrdiff_t>(fixed.columnCount));
  plan.merge.assign(fixed.merge.begin(), fixed.merge.begin() + static_cast<std::ptrdiff_t>(fixed.mergeCount));
  // The slot can differ from p, since moves of padding are tracked in the plan instead of being
  // carried out.
  plan.slot = fixed.slot;
  return made[{side, p}] = std::move(plan);
}

BilinearColumns MakeBilinearColumns(const int32_t* u, const float* fx, size_t pixels, int width, int channels,
                                    uint32_t rowBytes) {
  BilinearColumns c;
  const size_t ch = static_cast<size_t>(channels), n = pixels * ch;
  c.at0.resize(n);
  c.at1.resize(n);
  c.gx.resize(n);
  c.fx.resize(n);
  for (size_t j = 0; j < pixels; ++j) {
    // At the edges both neighbours fall on the same column: u = -1 gives x0 = x1 = 0.
    const int x0 = std::clamp(u[j], 0, width - 1), x1 = std::clamp(u[j] + 1, 0, width - 1);
    for (size_t k = 0; k < ch; ++k) {
      c.at0[ch * j + k] = static_cast<int32_t>(ch * static_cast<size_t>(x0) + k);
      c.at1[ch * j + k] = static_cast<int32_t>(ch * static_cast<size_t>(x1) + k);
      c.fx[ch * j + k] = fx[j];
      c.gx[ch * j + k] = 1 - fx[j];
    }
  }
  // The last n % 8 samples get no base or shuffle entry.
  const size_t blocks = n / 8;
  c.base.assign(2 * blocks, -1);
  // An index byte with its top bit set makes a byte shuffle write 0, which widens the chosen bytes
  // to 32 bits.
  c.shuffle.assign(64 * blocks, 0x80);
  for (size_t b = 0; b < blocks; ++b) {
    int32_t base[2];
    bool fits = true;
    for (size_t half = 0; half < 2; ++half) {
      const size_t m = 8 * b + 4 * half;
      int32_t lo = c.at0[m], hi = c.at1[m];
      for (size_t k = 0; k < 4; ++k) {
        lo = std::min({lo, c.at0[m + k], c.at1[m + k]});
        hi = std::max({hi, c.at0[m + k], c.at1[m + k]});
      }
      base[half] = lo;
      // A 16-byte load at lo must cover every byte of the half and end within the row: offsets 30
      // to 36 fit if rowBytes is at least 46.
      fits = fits && hi - lo < 16 && static_cast<int64_t>(lo) + 16 <= static_cast<int64_t>(rowBytes);
      // The low byte of each 32-bit lane of the half (the others 0).
      for (size_t k = 0; k < 4; ++k) {
        c.shuffle[64 * b + 16 * half + 4 * k] = static_cast<uint8_t>(c.at0[m + k] - lo);
        c.shuffle[64 * b + 32 + 16 * half + 4 * k] = static_cast<uint8_t>(c.at1[m + k] - lo);
      }
    }
    // One unfit half leaves both bases at -1; the offsets stored above may then have been cut to 8
    // bits.
    if (fits) {
      c.base[2 * b] = base[0];
      c.base[2 * b + 1] = base[1];
    }
  }
  return c;
}

CubicColumns MakeCubicColumns(const int* const* column, const float* const* weight, size_t pixels, int channels,
                              uint32_t rowBytes) {
  CubicColumns c;
  const size_t ch = static_cast<size_t>(channels), n = pixels * ch;
  for (size_t t = 0; t < 4; ++t) {
    c.at[t].resize(n);
    c.w[t].resize(n);
    for (size_t j = 0; j < pixels; ++j)
      for (size_t k = 0; k < ch; ++k) {
        // Columns are used as given, without the clamping done for the bilinear table.
        c.at[t][ch * j + k] = static_cast<int32_t>(ch * static_cast<size_t>(column[t][j]) + k);
        c.w[t][ch * j + k] = weight[t][j];
      }
  }
  const size_t blocks = n / 8;
  c.base.assign(4 * blocks, -1);
  c.shuffle.assign(64 * blocks, 0x80);
  for (size_t b = 0; b < blocks; ++b) {
    int32_t base[4];
    bool fits = true;
    for (size_t t = 0; t < 4; ++t) {
      const auto first = c.at[t].begin() + static_cast<std::ptrdiff_t>(8 * b);
      const auto [lo, hi] = std::minmax_element(first, first + 8);
      base[t] = *lo;
      // One unfit tap rejects the whole block. With three channels, columns 10, 14, 18 span bytes
      // 30 to 55, too wide for one load.
      fits = fits && *hi - *lo < 16 && static_cast<int64_t>(*lo) + 16 <= static_cast<int64_t>(rowBytes);
      for (size_t k = 0; k < 8; ++k) c.shuffle[64 * b + 16 * t + k] = static_cast<uint8_t>(c.at[t][8 * b + k] - *lo);
    }
    if (fits) std::copy(base, base + 4, c.base.begin() + static_cast<std::ptrdiff_t>(4 * b));
  }
  return c;
}

}  // namespace imageops::rows
