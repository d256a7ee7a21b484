// Which region rectangles the live view shows, from the camera's abilities and the state of the panels that
// own them: the exposure region belongs to auto exposure, the white-balance region to the white-balance panel.
#pragma once

struct AuxRectInputs {
  bool triggerCapable = false;  // the camera can be triggered: its capture panel carries auto exposure
  bool captureCollapsed = false;
  bool triggerMode = false;
  bool captureAutoExp = false;
  bool expRoiSupported = false;  // isEXPROISupp()
  bool expExpanded = false;
  bool expAutoExp = false;
  bool wbSupported = false;     // isWBSupp()
  bool wbRoiSupported = false;  // isWBROISupp()
  bool wbExpanded = false;
  bool wbRoi = true;  // the panel meters white balance in the region
};

struct AuxRectHidden {
  bool exposure = true;
  bool whiteBalance = true;
};

inline AuxRectHidden auxRectsHidden(const AuxRectInputs& in) {
  AuxRectHidden h;
  if (in.triggerCapable)
    h.exposure = in.captureCollapsed || in.triggerMode || !in.captureAutoExp;
  else
    h.exposure = !(in.expRoiSupported && in.expExpanded && in.expAutoExp);
  h.whiteBalance = !(in.wbSupported && in.wbRoiSupported && in.wbExpanded && in.wbRoi);
  return h;
}
