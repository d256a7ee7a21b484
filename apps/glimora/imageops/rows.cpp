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
  RankPlan plan;
  // The column sort: every output is needed.
  int block = 1;
  while (block < side) block <<= 1;
  for (int q = 1; q < block; q <<= 1)
    for (int k = q; k >= 1; k >>= 1)
      for (int j = k % q; j + k < block; j += 2 * k)
        for (int i = 0; i < std::min(k, block - j - k); ++i)
          if ((i + j) / (2 * q) == (i + j + k) / (2 * q) && i + j + k < side)
            plan.columns.push_back({static_cast<uint8_t>(i + j), static_cast<uint8_t>(i + j + k)});
  // The merge stages over block × block places: place block × c + k holds input side × c + k, the others
  // the padding. A comparator with the padding on its high place changes nothing; with the padding on its
  // low place it only moves the value down, which is followed here instead of done.
  const int places = block * block;
  std::vector<int> slot(static_cast<size_t>(places), -1);
  for (int c = 0; c < side; ++c)
    for (int k = 0; k < side; ++k) slot[static_cast<size_t>(block * c + k)] = side * c + k;
  std::vector<Comparator> all;
  for (int q = block; q < places; q <<= 1)
    for (int k = q; k >= 1; k >>= 1)
      for (int j = k % q; j + k < places; j += 2 * k)
        for (int i = 0; i < std::min(k, places - j - k); ++i) {
          if ((i + j) / (2 * q) != (i + j + k) / (2 * q)) continue;
          int& lo = slot[static_cast<size_t>(i + j)];
          int& hi = slot[static_cast<size_t>(i + j + k)];
          if (hi < 0) continue;
          if (lo < 0) {
            std::swap(lo, hi);
            continue;
          }
          all.push_back({static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)});
        }
  plan.slot = slot[static_cast<size_t>(p)];
  std::vector<bool> needed(static_cast<size_t>(side * side), false);
  needed[static_cast<size_t>(plan.slot)] = true;
  for (auto c = all.rbegin(); c != all.rend(); ++c) {
    if (!needed[c->a] && !needed[c->b]) continue;
    needed[c->a] = needed[c->b] = true;
    plan.merge.push_back(*c);
  }
  std::reverse(plan.merge.begin(), plan.merge.end());
  return made[{side, p}] = std::move(plan);
}

}  // namespace imageops::rows
