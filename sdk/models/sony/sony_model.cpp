/*
 * Fits requested regions to the hardware window's grid and minimum size, and switches the stream
 * mode through a stop.
 */
#include "models/sony/sony_model.h"

#include <algorithm>

#include "base/clock.h"

namespace brivo {

namespace {

// One axis: grows [lo, hi) to the minimum, inside [0, extent).
void Grow(int32_t& lo, int32_t& hi, int32_t minimum, int32_t extent, bool otherAxisSet) {
  if (hi - lo >= minimum) return;
  if (hi == lo && otherAxisSet) {
    lo = 0;
    hi = minimum;
    return;
  }
  // Extends towards the side with more room: with extent 1000 and minimum 200, [900, 950) becomes
  // [750, 950).
  if (lo < extent - hi)
    hi = lo + minimum;
  else
    lo = hi - minimum;
}

}  // namespace

RoiRect AlignSonyRoi(const RoiRect& r, const RoiRule& rule, bool full) {
  RoiRect a = r;
  // Negative edges are clamped first because division truncates towards zero. With xAlign 16, 100
  // to 300 becomes 96 to 304.
  a.left = std::max(r.left, 0) / rule.xAlign * rule.xAlign;
  a.top = std::max(r.top, 0) / rule.yAlign * rule.yAlign;
  a.right = (std::max(r.right, 0) + rule.xAlign - 1) / rule.xAlign * rule.xAlign;
  a.bottom = (std::max(r.bottom, 0) + rule.yAlign - 1) / rule.yAlign * rule.yAlign;
  if (!full) return a;
  if (a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0) return {0, 0, rule.width, rule.height};
  // Taken before either Grow call, as growing x would make an empty x axis look set.
  const bool xSet = a.right != a.left, ySet = a.bottom != a.top;
  Grow(a.left, a.right, rule.minWidth, rule.width, ySet);
  Grow(a.top, a.bottom, rule.minHeight, rule.height, xSet);
  return a;
}

HRESULT CSonyModel::WriteStreamMode(uint16_t mode, int32_t pauseMs) {
  bWriteFPGAV2(fpga::kStream, 0);
  // A negative pause skips the sleep call altogether.
  if (pauseMs >= 0) SleepMs(pauseMs);
  return bWriteFPGAV2(fpga::kStream, mode);
}

}  // namespace brivo
