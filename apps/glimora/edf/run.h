// The plane methods' common steps, for the run and for tests that drive a context of their own.
#pragma once

#include <cstdint>

#include "edf/context.h"

namespace edf {

// After the images are in their planes and the band threads exist: balance and registration when the
// alignment mode asks, the merge of every image and the synthesis of the method, with the run's progress.
// 0 when the fused image is in the fused colour plane, else the code that ends the run.
int EdfFusePlanes(EdfFusionContext& c, uint32_t method, uint32_t align, const EdfParams& params);

}  // namespace edf
