/*
 * Works out the length and label of the scale bar for the live and still images, and the spacing
 * of ruler ticks. A calibrated resolution is divided by the binning for the live image but used
 * whole for the still one. CalcScalebarLength picks a round length as a number and a power of ten,
 * which is then turned into a length on the image.
 */
#include "capture/scale_bar.h"

#include <algorithm>
#include <cmath>

#include "brivo/pylvex.hpp"
#include "shell/helpers.h"

namespace {

// Also guards the divisions by ratio and capture width further down, so it must be checked before
// them.
bool HasBar(const LiveVideoState& s, const ScaleUnit& u, bool astronomy) {
  return !astronomy && u.ratio > 0 && s.capWidth && s.capHeight && s.width && s.height && s.resolution > 0;
}

int Binning(const LiveVideoState& s) { return s.binning > 0 ? s.binning : 1; }

// The bar's label: one digit and a power of ten, "d/10^-e(unit)" below one, else "d×10^e unit".
WString Label(int length, int exponent, const WString& unit) {
  // Example: 50 with exponent -2 becomes 5 with exponent -1 and reads "5/10(unit)"; 20 with
  // exponent 1 becomes 2 with exponent 2 and reads "200unit".
  while (length >= 10) {
    length /= 10;
    ++exponent;
  }
  if (exponent < 0) return Format(u"%d/%lld(%s)", length, static_cast<long long>(std::llround(std::pow(10.0, -exponent))), unit);
  return Format(u"%lld%s", static_cast<long long>(length) * static_cast<long long>(std::llround(std::pow(10.0, exponent))), unit);
}

}  // namespace

ResolutionRatio PreviewResolutionRatio(const LiveVideoState& s, IPylvex* camera) {
  if (camera) {
    unsigned index = 0;
    int n = 0, d = 0;
    // A zero or negative ratio from the camera counts as no answer, and the frame widths are used
    // instead.
    if (camera->get_eSize(&index) >= 0 && camera->get_ResolutionRatio(index, &n, &d) >= 0 && n > 0 && d != 0)
      return {n * Binning(s), d};
  }
  return {s.capWidth * Binning(s), s.width};
}

ResolutionRatio StillResolutionRatio(const LiveVideoState& s, IPylvex* camera) {
  if (camera) {
    IPylvexStillImage* still = nullptr;
    if (camera->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&still)) >= 0 && still) {
      unsigned index = 0;
      int n = 0, d = 0;
      const bool ok = still->get_eStillSize(&index) >= 0 && camera->get_ResolutionRatio(index, &n, &d) >= 0 && n > 0 && d != 0;
      // Released before the result is used, so a failed query does not leak the interface either.
      still->Release();
      if (ok) return {n, d};
    }
  }
  return {s.stillCapWidth, s.stillWidth};
}

LiveScaleBars ComputeLiveScaleBars(const LiveVideoState& s, const ScaleUnit& u, bool astronomy, int dpi) {
  LiveScaleBars bars;
  if (!HasBar(s, u, astronomy)) return bars;
  // Integer division: a height of 1536 gives 2, and anything below 768 is raised to 1.
  const int c = std::max(s.height / 768, 1);
  const double r = s.resolution / Binning(s);
  int e = 0;
  int l = CalcScalebarLength(u.ratio, e, r, s.width, s.capWidth, c, dpi);
  // With l = 10, e = 1, ratio 1, r = 2 and equal widths, the bar is 200 long.
  bars.previewLength = l * std::pow(10.0, e) * s.width / (s.capWidth * u.ratio) * r;
  bars.previewLabel = Label(l, e, u.name);
  if (s.stillWidth && s.stillHeight && s.stillCapWidth && s.stillCapHeight) {
    // Reuses l and e, so the preview's length and label must be finished first.
    l = CalcScalebarLength(u.ratio, e, s.resolution, s.stillWidth, s.stillCapWidth, c, dpi);
    bars.stillLength = static_cast<uint32_t>(
        std::llround(l * std::pow(10.0, e) * s.stillWidth / (s.stillCapWidth * u.ratio) * s.resolution));
    bars.stillLabel = Label(l, e, u.name);
  }
  return bars;
}

double LiveTickSpacing(const LiveVideoState& s, const ScaleUnit& u, bool astronomy, int dpi) {
  const int zn = s.zoomNumerator > 0 ? s.zoomNumerator : 1, zd = s.zoomDenominator > 0 ? s.zoomDenominator : 1;
  if (!HasBar(s, u, astronomy)) return static_cast<double>(zn) * CalcTickStep(zn, zd, dpi) / zd;
  const double r = s.resolution / Binning(s);
  int e = 0;
  const int l = CalcScalebarLength(u.ratio, e, r, static_cast<double>(s.width) * zn, static_cast<double>(s.capWidth) * zd, 1, dpi);
  // One tick is a tenth of a bar. Dividing by 10.0 keeps the fraction: a length of 5 gives 0.5,
  // not 0.
  return l / 10.0 * std::pow(10.0, e) * r * s.width / (s.capWidth * u.ratio) * zn / zd;
}
