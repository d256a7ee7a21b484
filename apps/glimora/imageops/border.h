// Inside the engine: a neighbourhood operation written with one border mode (engine.h) made to follow any
// other.
#pragma once

#include <functional>

#include "imageops/engine.h"

namespace imageops {

// How far an operation's window reaches from its pixel: columns to the left and to the right, memory rows
// down and up.
struct Reach {
  int left = 0, right = 0, down = 0, up = 0;
};

// The operation run `passes` times on an image as it is written; `padded` when the image is the caller's
// widened by the reach on every side (for kReplicate).
using BorderRun = std::function<int(void* dib, int passes, bool padded)>;

// Runs the operation, written with `native`, so that the image follows `wanted`: as it is when the two are
// the same; otherwise one pass at a time on a copy (a failure leaves the image as it was), each pass on its
// own result. kInside is taken only as the native mode. Images of depths other than 8 and 24 bits go to the
// operation as they are, to be refused there.
int WithBorder(void* dib, const Reach& reach, Border native, Border wanted, int passes, const BorderRun& run);

}  // namespace imageops
