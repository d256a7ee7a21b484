// Fair timing of a kernel, alone or against a peer, on a shared and noisy
// machine: both sides get outputs touched before any timing, one untimed
// warm-up call, a fresh copy of their input before every call (untimed, so an
// in-place kernel never works on its own result), and rounds that alternate
// which side goes first. Figures are medians; a ratio is the median of the
// per-round ratios, so a burst of load hits both sides of a round alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace fair {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Writes every page of a buffer, so no timed call pays its first-touch faults.
inline void PreTouch(void* p, size_t bytes) { std::memset(p, 0x5A, bytes); }

template <typename T>
void PreTouch(std::vector<T>& v) {
  PreTouch(v.data(), v.size() * sizeof(T));
}

// One contender: prepare (untimed; fresh input) then run (timed).
struct Side {
  std::function<void()> prepare;
  std::function<void()> run;
};

struct Timing {
  std::vector<double> oursMs, peerMs, ratios;  // per round; ratio peer / ours
  double Ours() const { return Median(oursMs); }
  double Peer() const { return Median(peerMs); }
  double Ratio() const { return Median(ratios); }
};

inline double TimeMs(const Side& s) {
  if (s.prepare) s.prepare();
  const auto t0 = std::chrono::steady_clock::now();
  s.run();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Rounds: at least minRounds, more while the total stays under budgetMs, at
// most maxRounds; a slow kernel stops after fewRounds once the rounds have
// taken five budgets.
struct Rounds {
  int minRounds = 7;
  int maxRounds = 31;
  int fewRounds = 3;
  double budgetMs = 600;
  bool More(int done, double spentMs) const {
    if (done >= maxRounds) return false;
    if (done < fewRounds) return true;
    if (done < minRounds) return spentMs < 5 * budgetMs;
    return spentMs < budgetMs;
  }
};

inline Timing Alternate(const Side& ours, const Side& peer, Rounds r = {}) {
  TimeMs(ours);
  TimeMs(peer);
  Timing t;
  double spent = 0;
  for (int i = 0; r.More(i, spent); ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = TimeMs(ours);
      b = TimeMs(peer);
    } else {
      b = TimeMs(peer);
      a = TimeMs(ours);
    }
    t.oursMs.push_back(a);
    t.peerMs.push_back(b);
    t.ratios.push_back(a > 0 ? b / a : 0);
    spent += a + b;
  }
  return t;
}

// One side alone: the median of its rounds in ms.
inline double Alone(const Side& s, Rounds r = {}) {
  TimeMs(s);
  std::vector<double> ms;
  double spent = 0;
  for (int i = 0; r.More(i, spent); ++i) {
    ms.push_back(TimeMs(s));
    spent += ms.back();
  }
  return Median(ms);
}

}  // namespace fair
