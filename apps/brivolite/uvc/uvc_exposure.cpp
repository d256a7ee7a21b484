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
  const double step = std::log2(static_cast<double>(t) * kUvcExposureUnit / 1000.0);
  t = static_cast<long long>(std::trunc(step));
}
