// The transform library (FFTW, single precision) as the engine uses it: plans are made once per size and
// kept for the process, so a run on a size seen before plans nothing; the planner's threads follow the
// processor count given at the worker's start.
#pragma once

#include <fftw3.h>

namespace edf {

// The planner may use `processors` threads from now on (nothing below two).
void FftStartThreads(int processors);
// Destroys every kept plan and ends the planner's threads.
void FftStopThreads();

// A real 2-D transform of rows x cols values, in place on an array whose rows hold 2 x (cols / 2 + 1)
// floats: forward (real to half spectrum) and inverse. Null plans when they cannot be made.
struct RealPlans {
  fftwf_plan forward = nullptr, inverse = nullptr;
};
RealPlans GetRealPlans(int rows, int cols);
// A complex 2-D transform of rows x cols values from one array into another, forward and backward.
struct ComplexPlans {
  fftwf_plan forward = nullptr, backward = nullptr;
};
ComplexPlans GetComplexPlans(int rows, int cols);

// The real-transform state of a run: the plans for the padded plane (transposed: Wp rows of Hp values).
struct RealTransforms {
  RealPlans plans;
  int rows = 0, cols = 0;
  bool Ready(int r, int c) const { return plans.forward && plans.inverse && rows == r && cols == c; }
  bool Make(int r, int c);
};

}  // namespace edf
