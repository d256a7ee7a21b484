// The labels of a count on its image: each object's number, area or perimeter (in the length unit) at its
// position, the image's pixels inverted under the glyphs or painted in the label colour.
#pragma once

#include <vector>

#include "count/count_result.h"
#include "image/dib.h"

namespace count {

// A copy of the unlabelled count image with the labels: methods 0 and 1 label every object (selected empty)
// or only the selected ones; method 2 only the selected ones, with their numbers, inverted. Records with
// number 0 are no objects and get none.
PackedDib DrawLabels(const void* unlabelled, const std::vector<SegmResult>& records, const CountSettings& settings,
                     const std::vector<int>& selected, double unitFactor, int decimals);

}  // namespace count
