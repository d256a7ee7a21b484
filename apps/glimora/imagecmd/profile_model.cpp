/*
 * Keeps a line profile as four curves together with the window of samples and values on show.
 * SetData fills the curves; zooming, panning and the wheel then move only the window, in whole
 * units. Changes of the window end in ticks(), which derives both label steps from it and from the
 * plot size last given to Layout. The two exports at the end work on plain samples and know
 * nothing of the window.
 */
#include "imagecmd/profile_model.h"

#include <algorithm>

#include "workbook/workbook.h"

namespace imagecmd {

// The weights add up to 1, so the result stays within the range of the inputs; the fraction is cut
// off. Red 10, green 20, blue 30 give 18.15, so 18.
int ProfileLuminance(int r, int g, int b) { return static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b); }

int TickStep(int pixels, int range, int dpiY) {
  if (range <= 0) return -1;
  // Hundredths of a pixel per unit, scaled to 96 dpi. With 400 pixels for 300 samples at 96 dpi
  // this is 133; the first limit not below it is 200, so labels stand 50 samples apart, about 66
  // pixels.
  const int c = static_cast<int>(static_cast<int64_t>(100 * 96 / std::max(dpiY, 1)) * pixels / range);
  constexpr std::array<std::pair<int, int>, 12> kSteps = {{{1, 10000}, {2, 5000}, {5, 2000}, {10, 1000}, {20, 500}, {50, 200},
                                                           {100, 100}, {200, 50}, {500, 20}, {1000, 10}, {2000, 5}, {5000, 2}}};
  for (auto [limit, step] : kSteps)
    if (c <= limit) return step;
  return 1;
}

bool ProfileGraphModel::SetData(const std::vector<COLORREF16>& s, int maximum, bool* refused) {
  if (refused) *refused = false;
  // Refused before anything is touched, so the earlier curves and window stay whole.
  if (s.size() > static_cast<size_t>(kMostProfileSamples)) {
    if (refused) *refused = true;
    return false;
  }
  const int oldCount = count, oldMax = yMax;
  samples = s;
  count = static_cast<int>(s.size());
  if (maximum != 0) yMax = maximum;
  for (auto& p : planes) p.assign(s.size(), 0);
  for (size_t i = 0; i < s.size(); ++i) {
    planes[0][i] = s[i].red, planes[1][i] = s[i].green, planes[2][i] = s[i].blue;
    planes[3][i] = static_cast<uint16_t>(ProfileLuminance(s[i].red, s[i].green, s[i].blue));
  }
  // New values of the same count and maximum keep the window, so a zoomed graph stays zoomed while
  // the image is edited.
  if (count == oldCount && yMax == oldMax) return false;
  xStart = 0, xEnd = count, yEnd = yMax;
  ticks();
  return true;
}

void ProfileGraphModel::Layout(int w, int h, int dpiY) {
  plotW_ = w, plotH_ = h, dpi_ = dpiY;
  ticks();
}

void ProfileGraphModel::ticks() {
  if (plotW_ > 4 && plotH_ > 4 && xStart < xEnd && yStart < yEnd) {
    xStep = TickStep(plotW_, xEnd - xStart, dpi_);
    yStep = TickStep(plotH_, yEnd - yStart, dpi_);
  } else {
    xStep = yStep = -1;
  }
}

void ProfileGraphModel::fix(int& start, int& end, int minimum, int maximum) {
  if (start > end) std::swap(start, end);
  // The window keeps at least a hundredth of the full range. In 0 to 4095 that is 40, so 2000 to
  // 2010 grows by 15 on each side to 1985 to 2025.
  const int m = (maximum - minimum) / 100;
  if (end - start < m) {
    const int grow = (m - (end - start)) / 2;
    start -= grow, end += grow;
  }
  // Past an end the window is shifted and not cut, so its width stays. The far edge has to move
  // first, while the near one still holds its old value.
  if (start < minimum) end += minimum - start, start = minimum;
  if (end > maximum) start -= end - maximum, end = maximum;
  ticks();
}

void ProfileGraphModel::ZoomIn(Axis a) {
  int& s = a == kSamples ? xStart : yStart;
  int& e = a == kSamples ? xEnd : yEnd;
  // Each half loses a quarter: 0 to 1000 becomes 125 to 875.
  const int c = (s + e) / 2;
  s += (c - s) / 4;
  e -= (e - c) / 4;
  a == kSamples ? fix(xStart, xEnd, 0, count) : fix(yStart, yEnd, yMin, yMax);
}

void ProfileGraphModel::ZoomOut(Axis a) {
  if (a == kSamples) {
    // Grows by a quarter of the width, shared between both sides: 125 to 875 of 1000 gives 187, so
    // 93 each, and becomes 32 to 968. The lower bound of 2 makes even a tiny window grow by one on
    // each side.
    const int w = xEnd - xStart, d = std::min(w / 4, count - w), e = std::max(d, 2) / 2;
    xStart = std::max(xStart - e, 0);
    xEnd = std::min(xEnd + e, count);
    fix(xStart, xEnd, 0, count);
  } else {
    const int w = yEnd - yStart, d = std::min(w / 2, (yMax - yMin) - w), e = std::max(d, 2) / 2;
    yStart = std::max(yStart - e, yMin);
    yEnd = std::min(yEnd + e, yMax);
    fix(yStart, yEnd, yMin, yMax);
  }
}

bool ProfileGraphModel::CanZoomIn(Axis a) const {
  return count > 0 && xStep > 0 && yStep > 0 && (a == kSamples ? xEnd - xStart : yEnd - yStart) >= 3;
}

bool ProfileGraphModel::CanZoomOut(Axis a) const {
  if (xStep <= 0 || yStep <= 0) return false;
  return a == kSamples ? (xStart > 0 || xEnd < count) : (yStart > 0 || yEnd < yMax);
}

void ProfileGraphModel::ResetView() {
  xStart = 0, xEnd = count, yStart = yMin, yEnd = yMax;
  ticks();
}

void ProfileGraphModel::Pan(const Window& saved, int dxPixels, int dyPixels) {
  if (plotW_ <= 0 || plotH_ <= 0) return;
  // Pixels become units of the saved window: 50 pixels right on a 400 pixel plot showing 100 to
  // 300 is 25 samples, so 75 to 275 shows. The leading edge is limited first and the other set
  // from the width, so panning against an end doesn't squeeze the window.
  const int dx = dxPixels * (saved.xEnd - saved.xStart) / plotW_, dy = dyPixels * (saved.yEnd - saved.yStart) / plotH_;
  const int w = saved.xEnd - saved.xStart, h = saved.yEnd - saved.yStart;
  if (dx > 0) xStart = std::max(saved.xStart - dx, 0), xEnd = xStart + w;
  else if (dx < 0) xEnd = std::min(saved.xEnd - dx, count), xStart = xEnd - w;
  if (dy > 0) yEnd = std::min(saved.yEnd + dy, yMax), yStart = yEnd - h;
  else if (dy < 0) yStart = std::max(saved.yStart + dy, yMin), yEnd = yStart + h;
  ticks();
}

void ProfileGraphModel::Wheel(int delta) {
  if (delta == 0) return;
  // One call moves the window by a tenth of its height, whatever the size of delta: 1000 to 2000
  // goes to 900 to 1900 when delta is positive.
  const int h = yEnd - yStart, step = h / 10;
  if (delta > 0) {
    yStart = std::max(yStart - step, yMin), yEnd = yStart + h;
  } else {
    yEnd = std::min(yEnd + step, yMax), yStart = yEnd - h;
  }
  ticks();
}

std::string ProfileText(const std::vector<COLORREF16>& samples, int maximum, const std::array<bool, 4>& columns) {
  std::string out;
  for (const COLORREF16& s : samples) {
    const int values[4] = {s.red, s.green, s.blue, std::min(maximum, ProfileLuminance(s.red, s.green, s.blue))};
    bool first = true;
    for (int c = 0; c < 4; ++c) {
      // Tabs stand only between chosen columns. With none chosen each sample still gives an empty
      // line.
      if (!columns[static_cast<size_t>(c)]) continue;
      if (!first) out += '\t';
      out += std::to_string(values[c]);
      first = false;
    }
    out += '\n';
  }
  return out;
}

void FillProfileWorkbook(workbook::Workbook& book, const std::vector<COLORREF16>& samples, int maximum) {
  for (size_t i = 0; i < samples.size(); ++i) {
    const COLORREF16& s = samples[i];
    // Rows count from 0 with the first sample, so there is no heading row.
    const auto row = static_cast<uint32_t>(i);
    book.Number(row, 0, s.red);
    book.Number(row, 1, s.green);
    book.Number(row, 2, s.blue);
    book.Number(row, 3, std::min(maximum, ProfileLuminance(s.red, s.green, s.blue)));
  }
}

}  // namespace imagecmd
