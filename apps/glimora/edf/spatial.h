// Method 2: every image registered onto the reference by the image-processing library, weighted per pixel
// by its high-frequency detail (the image against a frequency-domain sharpened copy of it, smoothed), the
// weighted average sharpened by the same filter. Works on the source rows; the band threads are not used.
#pragma once

#include <cstdint>

#include "edf/edf.h"

namespace edf {

// Fuses n images of w x h (24-bit rows) into `out`, reporting progress over `share` percent of the run (100
// or 90). True on success; on failure the code has been reported (-1, -3, -4).
bool EdfSpatialFuse(const uint8_t* const* bits, int n, int w, int h, uint8_t* out, EdfProgressCallback callback,
                    uint64_t userData, int share, const CancelToken& cancel = EdfRunFlag.Token());

}  // namespace edf
