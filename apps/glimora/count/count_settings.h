// What every automatic count shares: the segmentation modes, the labelling and filter settings with the four
// outline settings beside them, their profile section "CountOptions", the 96-byte parameter block handed to
// the image-processing library, typed limits and the length unit they are typed in.
#pragma once

#include <optional>

#include "picproc/picproc.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class CWinApp;

namespace count {

// The second argument of ipex_segm_init, and the kind of count a view remembers.
enum SegmMode : int {
  kWatershed = IPEX_SEGM_WATERSHED,
  kOtsuDark = IPEX_SEGM_OTSU_DARK,
  kOtsuBright = IPEX_SEGM_OTSU_BRIGHT,
  kHistogramRgb = IPEX_SEGM_RGB,
  kHistogramHsv = IPEX_SEGM_HSV,
  kColorCube = IPEX_SEGM_CUBE,
};

// The largest float: a maximum that filters nothing.
constexpr double kNoLimit = 3.4028234663852886e38;

// The labels and the area and perimeter filters of a count. The profile keeps only the two switches; the
// limits live in the count (square pixels and pixels) beside the texts as the user typed them.
struct CountSettings {
  int labelMethod = 0;  // 0 inverted, 1 in the label colour, 2 only the selected objects
  int labelType = 0;    // 0 the number, 1 the area, 2 the perimeter
  COLORREF labelColor = 255;
  int areaOn = 0;
  double areaMin = 0, areaMax = kNoLimit;
  WString areaMinText, areaMaxText;
  int perimeterOn = 0;
  double perimeterMin = 0, perimeterMax = kNoLimit;
  WString perimeterMinText, perimeterMaxText;
  friend bool operator==(const CountSettings&, const CountSettings&) = default;
};

// The four settings that travel beside CountSettings.
struct OutlineSettings {
  int style = 1;          // 0 outline, 1 filled, 2 none
  int withHoles = 0;
  int approximation = 0;  // 0 none, 1 circle (a radius column), 2 ellipse (an axes column)
  COLORREF color = 255;
  friend bool operator==(const OutlineSettings&, const OutlineSettings&) = default;
};

// Every setting of "CountOptions", read with its default and clamped; the limits stay as constructed.
void ReadCountOptions(const CWinApp& profile, OutlineSettings& outline, CountSettings& settings);
void WriteCountOptions(CWinApp& profile, const OutlineSettings& outline, const CountSettings& settings);
// Style, approximation, label method and type into 0..2 (what an edit of existing settings starts from).
void ClampChoices(OutlineSettings& outline, CountSettings& settings);

// The block for ipex_segm_param: the outline settings, the preview colour, each filter's limits in order
// (a filter that is off: 0 and kNoLimit); ranges and the colour-cube operation are 0.
IpexSegmParams MakeSegmParams(const OutlineSettings& outline, const CountSettings& settings, COLORREF preview);
// A colour reference's components as the block carries them: bits 16-23, 8-15, 0-7 into three fields.
void PutColor(int32_t out[3], COLORREF c);

// The length unit over the image's resolution. Typed lengths and areas are in the unit only when the image is
// calibrated (a positive finite resolution and a positive unit ratio); otherwise they are pixels, and no
// conversion divides by a missing calibration.
struct UnitScale {
  double resolution = 0;  // pixels per metre
  double ratio = -1;      // units per metre; -1 for the pixel unit
  bool Calibrated() const;
  // Unit values to pixels and square pixels.
  double LengthToPixels(double v) const;
  double AreaToPixels(double v) const;
  // Pixels to the unit: ratio ÷ resolution when calibrated, else 1.
  double Factor() const;
};

// A typed limit, trimmed: empty gives `empty`; otherwise a whole decimal number (an optional sign, digits
// with a decimal point and an exponent) with nothing after it; a text that is not one, or not finite, gives
// nothing.
std::optional<double> ParseLimit(WStringView text, double empty);

// The four limit texts of the options dialog, in the order they are checked.
struct LimitTexts {
  WString areaMin, areaMax, perimeterMin, perimeterMax;
};
// OK of the options dialog for the limits: each filter that is on takes its trimmed texts and their values
// in pixels; a filter that is off keeps its limits and texts. Returns the index (0 area minimum .. 3
// perimeter maximum) of the first text that is not a number, leaving the settings as they were, or -1.
int ApplyLimits(CountSettings& settings, bool areaOn, bool perimeterOn, const LimitTexts& texts, const UnitScale& scale);

}  // namespace count
