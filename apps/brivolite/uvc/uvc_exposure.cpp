#include "uvc_exposure.h"

#include <cmath>

namespace {
constexpr double kUvcExposureUnit = 8.188;
constexpr int kMaxStep = 31;
}  // namespace

void powExpTime(long long& n) {
  long long step = n;
  if (step > kMaxStep) step = kMaxStep;
  if (step < -kMaxStep) step = -kMaxStep;
  const double t = std::ldexp(1000.0, static_cast<int>(step)) / kUvcExposureUnit;
  n = static_cast<long long>(t);
}

void logExpTime(long long& t) {
  if (t <= 0) {
    t = -kMaxStep;
    return;
  }
  const long long time = t;
  t = static_cast<long long>(std::trunc(std::log2(static_cast<double>(time) * kUvcExposureUnit / 1000.0)));
  // powExpTime truncates the time of a step, whose logarithm then falls just short of the step: a time at or
  // above the next step's belongs to that step, so the time shown for a step sets that step again.
  long long next = t + 1;
  powExpTime(next);
  if (t >= 0 && t < kMaxStep && next <= time) ++t;
}
