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

const Kernels& Active() { return HasAvx2() && !g_forceBaseline.load(std::memory_order_relaxed) ? avx2::kKernels : base::kKernels; }

void ForceBaseline(bool on) { g_forceBaseline.store(on, std::memory_order_relaxed); }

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
  plan.slot = fixed.slot;
  return made[{side, p}] = std::move(plan);
}

}  // namespace imageops::rows
