#include "edf/fft.h"

#include <map>
#include <mutex>
#include <tuple>

namespace edf {
namespace {

// The planner is not thread-safe; every plan is made and destroyed under this lock.
std::mutex& PlannerLock() {
  static std::mutex m;
  return m;
}

struct Cache {
  bool threadsUp = false;
  int threads = 1;
  // (kind, rows, cols, threads) -> plans; kind 0 real, 1 complex.
  std::map<std::tuple<int, int, int, int>, std::pair<fftwf_plan, fftwf_plan>> plans;
  // Plans outlive runs and may outlive the worker (a run on the caller's thread): the process's end frees them.
  ~Cache();
};
Cache& TheCache() {
  static Cache c;
  return c;
}

void DestroyAll(Cache& c) {
  for (auto& [key, p] : c.plans) {
    if (p.first) fftwf_destroy_plan(p.first);
    if (p.second) fftwf_destroy_plan(p.second);
  }
  c.plans.clear();
}

Cache::~Cache() {
  DestroyAll(*this);
  fftwf_cleanup();
}

}  // namespace

void FftStartThreads(int processors) {
  std::lock_guard<std::mutex> lock(PlannerLock());
  Cache& c = TheCache();
  if (processors < 2) return;
  if (!c.threadsUp) c.threadsUp = fftwf_init_threads() != 0;
  if (c.threadsUp) {
    c.threads = processors;
    fftwf_plan_with_nthreads(processors);
  }
}

void FftStopThreads() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  Cache& c = TheCache();
  DestroyAll(c);
  if (c.threadsUp) fftwf_cleanup_threads();
  c.threadsUp = false;
  c.threads = 1;
}

RealPlans GetRealPlans(int rows, int cols) {
  std::lock_guard<std::mutex> lock(PlannerLock());
  Cache& c = TheCache();
  const auto key = std::make_tuple(0, rows, cols, c.threads);
  if (auto it = c.plans.find(key); it != c.plans.end()) return {it->second.first, it->second.second};
  if (rows <= 0 || cols <= 0) return {};
  // Planned on an array of its own, executed later on the run's planes.
  const size_t floats = static_cast<size_t>(rows) * 2 * (cols / 2 + 1);
  float* tmp = fftwf_alloc_real(floats);
  if (!tmp) return {};
  auto* spectrum = reinterpret_cast<fftwf_complex*>(tmp);
  const int n[2] = {rows, cols};
  fftwf_plan forward = fftwf_plan_dft_r2c(2, n, tmp, spectrum, FFTW_ESTIMATE);
  // Estimated, not measured: measuring takes seconds at these sizes, many times what the run's few
  // transforms cost.
  fftwf_plan inverse = fftwf_plan_dft_c2r(2, n, spectrum, tmp, FFTW_ESTIMATE);
  fftwf_free(tmp);
  if (!forward || !inverse) {
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
    return {};
  }
  c.plans[key] = {forward, inverse};
  return {forward, inverse};
}

ComplexPlans GetComplexPlans(int rows, int cols) {
  std::lock_guard<std::mutex> lock(PlannerLock());
  Cache& c = TheCache();
  const auto key = std::make_tuple(1, rows, cols, c.threads);
  if (auto it = c.plans.find(key); it != c.plans.end()) return {it->second.first, it->second.second};
  if (rows <= 0 || cols <= 0) return {};
  const size_t n = static_cast<size_t>(rows) * cols;
  fftwf_complex* a = fftwf_alloc_complex(n);
  fftwf_complex* b = fftwf_alloc_complex(n);
  fftwf_plan forward = nullptr, backward = nullptr;
  if (a && b) {
    forward = fftwf_plan_dft_2d(rows, cols, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
    backward = fftwf_plan_dft_2d(rows, cols, b, a, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  fftwf_free(a);
  fftwf_free(b);
  if (!forward || !backward) {
    if (forward) fftwf_destroy_plan(forward);
    if (backward) fftwf_destroy_plan(backward);
    return {};
  }
  c.plans[key] = {forward, backward};
  return {forward, backward};
}

bool RealTransforms::Make(int r, int c) {
  if (Ready(r, c)) return true;
  plans = GetRealPlans(r, c);
  rows = r;
  cols = c;
  return plans.forward && plans.inverse;
}

}  // namespace edf
