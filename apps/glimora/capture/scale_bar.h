// The scale bar and ruler ticks the capture library draws into the live video, and the two resolution
// ratios that take a calibration of the full sensor to the resolution delivered.
#pragma once

#include "capture/live_state.h"
#include "platform/wstr.h"

struct IPylvex;

struct ResolutionRatio {
  int numerator = 0, denominator = 0;
};
// The live stream's ratio: the native camera's for its size index times the binning, else
// (capWidth × binning, width).
ResolutionRatio PreviewResolutionRatio(const LiveVideoState& s, IPylvex* camera);
// Still images: the native camera's for its still index, else (stillCapWidth, stillWidth).
ResolutionRatio StillResolutionRatio(const LiveVideoState& s, IPylvex* camera);

// The length unit: ratio in units per metre (0 or less: pixels) and its name.
struct ScaleUnit {
  double ratio = 0;
  WString name;
};
struct LiveScaleBars {
  double previewLength = 0;  // image pixels
  WString previewLabel;
  uint32_t stillLength = 0;
  WString stillLabel;
};
// Empty bars in the astronomy edition, with the pixel unit or without sizes and calibration.
LiveScaleBars ComputeLiveScaleBars(const LiveVideoState& s, const ScaleUnit& unit, bool astronomy, int dpi);
// A tenth of the bar in display pixels; with no bar the zoom's ruler step.
double LiveTickSpacing(const LiveVideoState& s, const ScaleUnit& unit, bool astronomy, int dpi);
