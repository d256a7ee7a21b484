// The request sequences of the 8 to 10 megapixel sensor's set-up, shared by
// the tests of the models that program it (Jv31, Jv32, Jv33 and Jv23).
#pragma once

#include "models/cmos/cmos_test_support.h"

namespace brivo::testing {

// The clock set-up with the PLL multiplier between its two halves.
inline Seq Mp8ClockSetUp(unsigned multiplier) {
  return {W(0x0100, 0),     W(0x0104, 0x100), W(0x0300, 4),          W(0x0302, 1),     W(0x0308, 8),
          W(0x030A, 1),     W(0x0304, 4),     W(0x0306, multiplier), W(0x0104, 0),     P(20),
          W(0x31AE, 0x301), W(0x3064, 0x805), W(0x3170, 0x71),       W(0x301A, 0x10DE)};
}

// The window, read-out, size, frame and line writes of one window step.
inline Seq Mp8Window(unsigned c0, unsigned c1, unsigned r0, unsigned r1, unsigned mode, unsigned timing, unsigned w,
                     unsigned h, unsigned frame, unsigned line) {
  return {W(0x0104, 0x100), W(0x0344, c0),     W(0x0348, c1),   W(0x0346, r0), W(0x034A, r1),
          W(0x3040, mode),  W(0x3016, timing), W(0x0400, 0),    W(0x0404, 16), W(0x034C, w),
          W(0x034E, h),     W(0x300A, frame),  W(0x300C, line), W(0x0104, 0)};
}

}  // namespace brivo::testing
