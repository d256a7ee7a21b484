/*
 * Moves the stitching options between the profile and a plain struct, and picks the open images
 * that can be combined. Loading ends in the clamp, so its callers get values in range whatever was
 * stored, while the two store functions write what they are given as it is. The image filter reads
 * DIB headers alone.
 */
#include "compose/stitch_sheet_model.h"

#include <algorithm>

#include "image/dib.h"
#include "platform/winapp.h"

namespace compose {

// A value out of range goes to the nearest limit, not to its default: a wrapType of 9 becomes 6, a
// matchConf of 0 becomes 1.
StitchOptions ClampStitchOptions(StitchOptions o) {
  o.direction = std::clamp(o.direction, 0, 2);
  o.wrapType = std::clamp(o.wrapType, 0, 6);
  o.seamFinder = std::clamp(o.seamFinder, 0, 3);
  o.exposureCompensation = std::clamp(o.exposureCompensation, 0, 2);
  o.bundleAdjust = std::clamp(o.bundleAdjust, 0, 1);
  o.matchConf = std::clamp(o.matchConf, 1, 100);
  o.confThresh = std::clamp(o.confThresh, 1, 100);
  o.matchStrength = std::clamp(o.matchStrength, 0, 100);
  o.blendStrength = std::clamp(o.blendStrength, 0, 100);
  // No profile key exists for this one, so a caller's value is dropped here.
  o.featureMode = 0;
  return o;
}

StitchOptions LoadStitchOptions(const CWinApp& p) {
  const StitchOptions d;
  StitchOptions o;
  o.direction = p.GetProfileInt(u"Stitch", u"Direction", d.direction);
  o.wrapType = p.GetProfileInt(u"Stitch", u"Wraptype", d.wrapType);
  o.seamFinder = p.GetProfileInt(u"Stitch", u"SeamFinder", d.seamFinder);
  o.exposureCompensation = p.GetProfileInt(u"Stitch", u"ExposureCompensation", d.exposureCompensation);
  o.bundleAdjust = p.GetProfileInt(u"Stitch", u"BundleAdjust", d.bundleAdjust);
  o.matchConf = p.GetProfileInt(u"Stitch", u"matchconf", d.matchConf);
  o.confThresh = p.GetProfileInt(u"Stitch", u"confthresh", d.confThresh);
  o.matchStrength = p.GetProfileInt(u"Stitch", u"matchstrength", d.matchStrength);
  o.blendStrength = p.GetProfileInt(u"Stitch", u"blendstrength", d.blendStrength);
  return ClampStitchOptions(o);
}

void StoreStitchListOptions(CWinApp& p, const StitchOptions& o) {
  p.WriteProfileInt(u"Stitch", u"Direction", o.direction);
  p.WriteProfileInt(u"Stitch", u"Wraptype", o.wrapType);
  p.WriteProfileInt(u"Stitch", u"SeamFinder", o.seamFinder);
  p.WriteProfileInt(u"Stitch", u"ExposureCompensation", o.exposureCompensation);
  p.WriteProfileInt(u"Stitch", u"BundleAdjust", o.bundleAdjust);
}

void StoreStitchSliderOptions(CWinApp& p, const StitchOptions& o) {
  p.WriteProfileInt(u"Stitch", u"matchconf", o.matchConf);
  p.WriteProfileInt(u"Stitch", u"confthresh", o.confThresh);
  p.WriteProfileInt(u"Stitch", u"matchstrength", o.matchStrength);
  p.WriteProfileInt(u"Stitch", u"blendstrength", o.blendStrength);
}

std::vector<size_t> SameDepthImages(const std::vector<const void*>& images) {
  std::vector<size_t> out;
  int depth = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!images[i]) continue;
    const int bits = DibHeader(images[i])->biBitCount;
    // The last test admits 30, 36, 42 and 48 bits; 32 fails because it is no multiple of 6.
    const bool mergeable = bits == 8 || bits == 24 || (bits >= 30 && bits <= 48 && bits % 6 == 0);
    if (!mergeable) continue;
    // An unusable image does not set the depth: 32, 24, 8, 24 bits give the indices 1 and 3.
    if (depth == 0) depth = bits;
    if (bits == depth) out.push_back(i);
  }
  return out;
}

}  // namespace compose
