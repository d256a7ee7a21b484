// The stitching options as the wizard keeps them in the profile ("Stitch" section), with their defaults and
// ranges, in the order the image-processing library takes them.
#pragma once

#include <cstddef>
#include <vector>

class CWinApp;

namespace compose {

struct StitchOptions {
  int direction = 0;             // "Direction" 0..2: horizontal, vertical, none
  int matchConf = 65;            // "matchconf" 1..100
  int confThresh = 100;          // "confthresh" 1..100
  int matchStrength = 25;        // "matchstrength" 0..100
  int blendStrength = 5;         // "blendstrength" 0..100
  int wrapType = 1;              // "Wraptype" 0..6
  int featureMode = 0;           // always 0 here
  int seamFinder = 2;            // "SeamFinder" 0..3
  int exposureCompensation = 2;  // "ExposureCompensation" 0..2
  int bundleAdjust = 0;          // "BundleAdjust" 0..1
  bool operator==(const StitchOptions&) const = default;
};

// The stored options, each clamped to its range.
StitchOptions LoadStitchOptions(const CWinApp& profile);
// The keys of the first page (the five lists) and of the second (the four sliders).
void StoreStitchListOptions(CWinApp& profile, const StitchOptions& o);
void StoreStitchSliderOptions(CWinApp& profile, const StitchOptions& o);
StitchOptions ClampStitchOptions(StitchOptions o);

// The images an HDR merge or a stitch of open images can take: of the depths the library merges, all of the
// first image's depth. The indices of the usable ones, in order.
std::vector<size_t> SameDepthImages(const std::vector<const void*>& images);

}  // namespace compose
