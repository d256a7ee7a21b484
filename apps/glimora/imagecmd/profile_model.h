// The line profile's graph: the red, green, blue and luminance planes of the samples under a measurement
// line, the visible window of samples and values with its zoom, pan and wheel, the ticks, and the exports of
// the samples (tab-separated text, a workbook).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"
#include "shell/callbacks.h"

namespace workbook {
class Workbook;
}

namespace imagecmd {

constexpr int kMostProfileSamples = 524288;

// The integer part of 0.587 G + 0.299 R + 0.114 B.
int ProfileLuminance(int r, int g, int b);

// The spacing of ticks for a pixel extent and a value range: neighbouring ticks 40 to 100 pixels apart.
int TickStep(int pixels, int range, int dpiY);

class ProfileGraphModel {
 public:
  enum Axis { kValues = 0, kSamples = 1 };
  // New samples with the maximum of their depth; the view is reset (true) when the count or the maximum
  // changed, else the zoom stays. More than kMostProfileSamples are refused (false, nothing changes).
  bool SetData(const std::vector<COLORREF16>& samples, int maximum, bool* refused = nullptr);
  void Layout(int plotWidth, int plotHeight, int dpiY);
  void ZoomIn(Axis a);
  void ZoomOut(Axis a);
  bool CanZoomIn(Axis a) const;
  bool CanZoomOut(Axis a) const;
  void ResetView();
  // The window as it was at the press, moved by the mouse's travel in pixels.
  struct Window {
    int xStart, xEnd, yStart, yEnd;
  };
  Window window() const { return {xStart, xEnd, yStart, yEnd}; }
  void Pan(const Window& saved, int dxPixels, int dyPixels);
  void Wheel(int delta);
  bool HasData() const { return count > 0; }

  int count = 0, yMin = 0, yMax = 255;
  int xStart = 0, xEnd = 0, yStart = 0, yEnd = 255;
  int xStep = -1, yStep = -1;
  std::array<std::vector<int32_t>, 4> planes;  // red, green, blue, luminance
  std::vector<COLORREF16> samples;

 private:
  void ticks();
  void fix(int& start, int& end, int minimum, int maximum);
  int plotW_ = 0, plotH_ = 0, dpi_ = 96;
};

// One line a sample: the chosen columns (red, green, blue, brightness) as decimal numbers between tabs.
std::string ProfileText(const std::vector<COLORREF16>& samples, int maximum, const std::array<bool, 4>& columns);
// The workbook of the samples: columns A to D red, green, blue, brightness, from the first row.
void FillProfileWorkbook(workbook::Workbook& book, const std::vector<COLORREF16>& samples, int maximum);

}  // namespace imagecmd
