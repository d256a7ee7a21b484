// Tests only: runs a body test on each processor path and fails when a path
// this processor supports was not exercised: never forced, or forced without
// the dispatch choosing it for any kernel the test ran. The processor's own answer (the compiler's
// feature test) checks the detection itself, so a detection that never ran
// cannot make the paths look unsupported.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "kernels/cpu.h"

namespace brivo {

class CpuPathCheck {
 public:
  explicit CpuPathCheck(std::initializer_list<CpuPath> covered = {CpuPath::Scalar, CpuPath::Sse2, CpuPath::Sse41,
                                                                  CpuPath::Avx2})
      : covered_(covered) {
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(CpuSupports(CpuPath::Avx2), __builtin_cpu_supports("avx2") != 0) << "AVX2 detection";
    EXPECT_EQ(CpuSupports(CpuPath::Sse41), __builtin_cpu_supports("sse4.1") != 0) << "SSE4.1 detection";
#endif
  }
  ~CpuPathCheck() {
    Close();
    ClearForcedCpuPath();
    for (CpuPath p : covered_) {
      if (!CpuSupports(p)) continue;
      EXPECT_GT(reached_[static_cast<int>(p)], 0u) << "path " << static_cast<int>(p) << " was not exercised";
    }
  }
  CpuPathCheck(const CpuPathCheck&) = delete;
  CpuPathCheck& operator=(const CpuPathCheck&) = delete;

  // Forces the path for the body that follows; false when this processor
  // cannot run it.
  bool Force(CpuPath path) {
    Close();
    if (!ForceCpuPath(path)) return false;
    current_ = static_cast<int>(path);
    before_ = CpuPathUses(path);
    return true;
  }

 private:
  // The dispatch's choices while the current path was forced.
  void Close() {
    if (current_ < 0) return;
    reached_[current_] += CpuPathUses(static_cast<CpuPath>(current_)) - before_;
    current_ = -1;
  }

  std::vector<CpuPath> covered_;
  uint64_t reached_[4] = {};
  int current_ = -1;
  uint64_t before_ = 0;
};

}  // namespace brivo
