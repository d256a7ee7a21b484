/*
 * Works out the shown frame size from the stored geometry in one helper that the width and height
 * getters share, then scales it by the zoom. The setters leave the region fields either filled in
 * or all zero.
 */
#include "capture/live_state.h"

#include "brivo/pylvex.hpp"
#include "camera/camera_types.h"
#include "platform/win32.h"

namespace {

int Frame(const LiveVideoState& s, bool widthSide) {
  const bool turned = s.rotation == 90 || s.rotation == 270;
  // At 90 or 270 the sides swap: for the width at 90 both flags are true, so the height becomes
  // the base.
  const bool useWidth = widthSide != turned;
  const int base = useWidth ? (s.roiActive ? s.roiWidth : s.width) : (s.roiActive ? s.roiHeight : s.height);
  const int binning = s.binning > 0 ? s.binning : 1;
  // Clearing the lowest bit rounds down to even: 2590 / 3 is 863, which becomes 862.
  return (base / binning) & ~1;
}

}  // namespace

int LiveVideoState::FrameWidth() const { return Frame(*this, true); }
int LiveVideoState::FrameHeight() const { return Frame(*this, false); }
int LiveVideoState::DisplayWidth() const { return MulDiv(FrameWidth(), zoomNumerator, zoomDenominator); }
int LiveVideoState::DisplayHeight() const { return MulDiv(FrameHeight(), zoomNumerator, zoomDenominator); }

void LiveVideoState::SetRoiFields(int w, int h, int x, int y) {
  if (w != width || h != height || x != 0 || y != 0) {
    roiActive = true;
    roiX = x;
    roiY = y;
    roiWidth = w;
    roiHeight = h;
  } else {
    ClearRoi();
  }
}

void LiveVideoState::ClearRoi() {
  roiActive = false;
  roiX = roiY = roiWidth = roiHeight = 0;
}

void LiveVideoState::UpdateRoiFromCamera(int kind, IPylvex* camera) {
  unsigned x = 0, y = 0, w = 0, h = 0;
  // A failed call or an empty size also ends in ClearRoi, so an earlier region does not outlive
  // it.
  if (kind == kKindNative && camera && camera->get_Roi(&x, &y, &w, &h) >= 0 && w > 0 && h > 0)
    SetRoiFields(static_cast<int>(w), static_cast<int>(h), static_cast<int>(x), static_cast<int>(y));
  else
    ClearRoi();
}

int LiveStartTriggerMode(bool engineering, int stored, bool hasExternal) {
  if (!engineering || stored < 0 || stored > 2) return 0;
  return stored == 2 && !hasExternal ? 1 : stored;
}
