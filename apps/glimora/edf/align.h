// Brightness balance and registration of the image planes before a plane method merges them: every image
// brought to the last image's colour balance, its shift, scale (and rotation) against the image before it
// measured coarse to fine, and every image warped into the geometry of the last one.
#pragma once

#include <cstdint>
#include <vector>

#include "edf/context.h"

namespace edf {

// What registration found for image i against image i - 1 (index 0 unused).
struct Registration {
  double dx = 0, dy = 0;  // in cells, to a fraction of one
  float scale = 1.0f;
  double angle = 0.0;  // radians, mode 2
};

// Brightness balance, then the shift-and-scale search (mode 1) or the search with rotation (any other
// non-zero mode, up to maxAngle tenths of a degree), then the warps. A cancel leaves the planes as they are.
// False when a plane cannot be had. `found`, when given, receives the per-image transforms.
bool EdfAlign(EdfFusionContext& c, int mode, int maxAngle, std::vector<Registration>* found = nullptr);
void EdfBalanceBrightness(EdfFusionContext& c);

// The registration cost of `current` mapped onto `previous` (both w x h cells) through shift and scale;
// 2^60 outside the searched range.
int64_t EdfRegistrationCost(EdfFusionContext& c, const uint32_t* current, const uint32_t* previous, int w, int h,
                            int dx, int dy, float s, bool circle = false);
// The warps of one plane into `plane` (its old cells copied to `scratch` first), with a Lanczos filter:
// mode 1's shift then scale, the image's cells only (the rest marked outside); mode 2's shift, scale and turn
// by `angle` radians, wrapping round the plane's edges. `simd` false takes every cell by the plain form, as
// the cells of the plane's edges always are; the result is the same.
void EdfWarpShiftScale(EdfFusionContext& c, uint32_t* plane, uint32_t* scratch, double dxTotal, double dyTotal,
                       double scale, bool simd = true);
void EdfWarpRotate(EdfFusionContext& c, uint32_t* plane, uint32_t* scratch, double dxTotal, double dyTotal, double scale,
                   double angle, bool simd = true);
constexpr int64_t kInvalidCost = int64_t{1} << 60;

}  // namespace edf
