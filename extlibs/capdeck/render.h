// What the library draws into the preview of a source: the marker, the text overlay (scale bar, date and
// clarity), the watermark; and the pixel helpers of the marker store (grey, negative, flips) and the grey
// metering of the grey calibration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capdeck/capdeck.h"
#include "frame.h"

namespace capdeck {

struct Watermark {
  Frame image;          // 24 bits
  int x = 0, y = 0;     // top-left corner in frame pixels
  int angle = 0;        // thousandths of a degree
  bool empty() const { return image.empty(); }
};

struct ScaleBar {
  double previewLength = 0;  // frame pixels
  std::u16string previewLabel;
  uint32_t stillLength = 0;
  std::u16string stillLabel;
  bool calibrated = false;
  double tick = 0;           // display pixels between graduation marks
};

struct OverlayState {
  MarkerGeo geo{};
  MarkerTxt txt{};
  Watermark water;
  ScaleBar scale;
  // Whether anything is drawn at all (the preview is the frame itself otherwise).
  bool Any() const;
};

// The date text of the overlay's date type at the local time now (empty for type 0).
std::u16string OverlayDateText(int dateType);
// A clarity figure of the frame's centre: the mean squared difference of neighbouring grey levels.
double ClarityFactor(const Frame& f);

// Draws the overlays into a 24-bit frame (the still flag picks the still's scale bar).
void DrawOverlays(Frame& f, const OverlayState& s, bool still);

// The mean grey (0.299 R + 0.587 G + 0.114 B) of the rectangle (picture pixels, top-down) of 8-bit (with a
// colour table), 24- or 32-bit rows; 0 for an empty rectangle.
double MeanGrey(const uint8_t* rows, int bits, int width, int height, CapdeckRect rect, const uint8_t* colourTable);

void GreyRows(uint8_t* rows, int width, int height, int bytesPerPixel);
void NegativeRows(uint8_t* rows, int width, int height, int bytesPerPixel);
void FlipRows(uint8_t* rows, int width, int height, int bytesPerPixel, int flip);

}  // namespace capdeck
