#include "capture/live_state.h"

#include "brivo/pylvex.hpp"
#include "camera/camera_types.h"
#include "platform/win32.h"

LiveVideoState& Live() {
  static LiveVideoState s;
  return s;
}

void ResetLiveState() { Live() = LiveVideoState{}; }

namespace {

int Frame(bool widthSide) {
  const LiveVideoState& s = Live();
  const bool turned = s.rotation == 90 || s.rotation == 270;
  const bool useWidth = widthSide != turned;
  const int base = useWidth ? (s.roiActive ? s.roiWidth : s.width) : (s.roiActive ? s.roiHeight : s.height);
  const int binning = s.binning > 0 ? s.binning : 1;
  return (base / binning) & ~1;
}

}  // namespace

int GetLiveFrameWidth() { return Frame(true); }
int GetLiveFrameHeight() { return Frame(false); }

int GetLiveDisplayWidth() {
  const LiveVideoState& s = Live();
  return MulDiv(GetLiveFrameWidth(), s.zoomNumerator, s.zoomDenominator);
}

int GetLiveDisplayHeight() {
  const LiveVideoState& s = Live();
  return MulDiv(GetLiveFrameHeight(), s.zoomNumerator, s.zoomDenominator);
}

void SetLiveRoiFields(int w, int h, int x, int y) {
  LiveVideoState& s = Live();
  if (w != s.width || h != s.height || x != 0 || y != 0) {
    s.roiActive = true;
    s.roiX = x;
    s.roiY = y;
    s.roiWidth = w;
    s.roiHeight = h;
  } else {
    s.roiActive = false;
    s.roiX = s.roiY = s.roiWidth = s.roiHeight = 0;
  }
}

void UpdateLiveRoiFromCamera(int kind, IPylvex* camera) {
  unsigned x = 0, y = 0, w = 0, h = 0;
  if (kind == kKindNative && camera && camera->get_Roi(&x, &y, &w, &h) >= 0 && w > 0 && h > 0) {
    SetLiveRoiFields(static_cast<int>(w), static_cast<int>(h), static_cast<int>(x), static_cast<int>(y));
    return;
  }
  LiveVideoState& s = Live();
  s.roiActive = false;
  s.roiX = s.roiY = s.roiWidth = s.roiHeight = 0;
}

int LiveStartTriggerMode(bool engineering, int stored, bool hasExternal) {
  if (!engineering || stored < 0 || stored > 2) return 0;
  return stored == 2 && !hasExternal ? 1 : stored;
}
