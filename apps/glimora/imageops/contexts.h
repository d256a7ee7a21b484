// The records the tone-curve, threshold and range commands hand their dialogs: the image the previews work
// on, the dialog's state, and the callbacks through which the dialog previews, applies or computes automatic
// values (filled by the commands; a null callback is not offered). Fields in the order the dialogs know them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct CurvePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const CurvePoint&) const = default;
};

struct CurveDialogContext {
  void* image = nullptr;  // previews overwrite it in place
  int32_t grey = 0;       // 1: one channel is shown
  int32_t grid = 1;
  int32_t mode = 0;     // 0 control points, 1 freehand
  int32_t channel = 0;  // 0 all, 1 red, 2 green, 3 blue
  int32_t freehand[4][256];
  std::array<std::vector<CurvePoint>, 4> points;  // control points per channel
  int32_t pointCounts[4];
  int32_t curves[4][256];  // computed from the points
  std::function<void(CurveDialogContext&)> preview;
  std::function<void(CurveDialogContext&)> apply;  // the Apply button is hidden without it
};

struct ThresholdDialogContext {
  void** slot = nullptr;  // previews replace the image in the slot
  void* reserved = nullptr;
  int32_t level = 255;
  int32_t grey = 0;
  int32_t histograms[4][256];  // luminance, red, green, blue (the last three only for colour images)
  std::function<void(ThresholdDialogContext&)> preview;
  std::function<void(ThresholdDialogContext&)> automatic;
};

struct RangeDialogContext {
  void* image = nullptr;  // previews overwrite it in place
  void* reserved = nullptr;
  int32_t low = 0;
  int32_t high = 255;
  int32_t grey = 0;
  int32_t histograms[4][256];
  std::function<void(RangeDialogContext&)> preview;
  std::function<void(RangeDialogContext&)> automatic;  // writes low and high
  std::function<void(RangeDialogContext&)> invert;
  void* reserved2 = nullptr;
};

// The records with their initial values for the view's image: identity tables, the two end points of each
// curve, the grey flag from DibIsColor, the histograms of the image (DibHistogram, luminance first). The
// callbacks stay empty for the command to fill.
CurveDialogContext MakeCurveContext(void* image);
ThresholdDialogContext MakeThresholdContext(void** slot);
RangeDialogContext MakeRangeContext(void* image);
