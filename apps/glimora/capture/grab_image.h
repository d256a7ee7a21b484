// The grab of the live frame or of the still image into a packed DIB, with the capture record: the region
// (the view's selection or the whole frame), the crop, the header's resolution.
#pragma once

#include <optional>

#include "capdeck/capdeck.h"
#include "capture/live_state.h"
#include "image/capture_info.h"
#include "image/dib.h"

// A selection of the live view in frame pixels (as the view stores it).
struct GrabSelection {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct GrabRegion {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// The part of a W × H grab to keep: the selection (rounded) when it lies inside the live frame (an edge
// on the frame's right or bottom border counts as inside), else the whole frame; for a still scaled from
// live to still pixels; clamped to W × H.
GrabRegion ChooseGrabRegion(int width, int height, int liveWidth, int liveHeight, bool still, bool crop, int format,
                            const std::optional<GrabSelection>& selection);

struct GrabRequest {
  const LiveVideoState* live = nullptr;  // the live frame's geometry (none: nothing is grabbed)
  bool still = false;
  int format = CAPDECK_FORMAT_RGB24;
  bool crop = true;
  std::optional<GrabSelection> selection;
  int dpi = 0;  // "Settings"/"CaptureDPI", both resolution fields of the header
};

// The current frame (or still) of the source as a DIB of the region, its record filled from the grab; empty
// when the size is unknown, the region is empty, memory is short or the library refuses.
PackedDib GrabFrameImage(HCAPDECK capture, const GrabRequest& request, CaptureInfo* info);

// The record of a capture made now without grab information (a network camera's still): its dates and the
// live binning.
CaptureInfo CaptureInfoNow(const LiveVideoState& live);
