/*
 * Builds the starting records of three dialogs, reading the image only to set the grey flag and,
 * for threshold and range, to count histograms that nothing here refreshes later.
 */
#include "imageops/contexts.h"

#include <cstring>

#include "image/dib.h"
#include "imageops/tone.h"

namespace {

int32_t GreyFlag(const void* image) { return image && !DibIsColor(image) ? 1 : 0; }

// Luminance first, then red, green and blue for colour images; zeros otherwise.
void FillHistograms(const void* image, int32_t h[4][256]) {
  // The size is written out because h is a pointer here and sizeof h would measure only that.
  std::memset(h, 0, sizeof(int32_t) * 4 * 256);
  if (!image) return;
  DibHistogram(image, h[0], 4);
  if (DibIsColor(image))
    for (int ch = 1; ch <= 3; ++ch) DibHistogram(image, h[ch], ch);
}

}  // namespace

CurveDialogContext MakeCurveContext(void* image) {
  CurveDialogContext c;
  c.image = image;
  c.grey = GreyFlag(image);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) c.freehand[k][i] = c.curves[k][i] = i;
    c.points[static_cast<size_t>(k)] = {CurvePoint{0, 0}, CurvePoint{255, 255}};
    c.pointCounts[k] = 2;
  }
  return c;
}

ThresholdDialogContext MakeThresholdContext(void** slot) {
  ThresholdDialogContext c;
  c.slot = slot;
  // A null slot and a slot holding null both end as grey 0 with zeroed histograms.
  const void* image = slot ? *slot : nullptr;
  c.grey = GreyFlag(image);
  FillHistograms(image, c.histograms);
  return c;
}

RangeDialogContext MakeRangeContext(void* image) {
  RangeDialogContext c;
  c.image = image;
  c.grey = GreyFlag(image);
  FillHistograms(image, c.histograms);
  return c;
}
