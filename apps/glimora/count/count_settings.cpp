/*
 * Carries the count options between the profile, the options dialog's texts and the parameter
 * block for the image-processing library. Choices are clamped when read, while typed limits are
 * parsed, converted to pixels and stored in the settings, from which the block is filled. Limits
 * never reach the profile, only the switches of their filters do. The unit scale does the
 * conversions and leaves values as they are when the image has no calibration.
 */
#include "count/count_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/winapp.h"

namespace count {

namespace {
constexpr const char16_t* kSection = u"CountOptions";
int Clamp2(int v) { return std::clamp(v, 0, 2); }
}  // namespace

// Clamping keeps a stray stored value within the choices: 7 becomes 2 and -3 becomes 0. The keys
// must match those in WriteCountOptions, or a saved choice falls back to its default.
void ReadCountOptions(const CWinApp& p, OutlineSettings& o, CountSettings& s) {
  o.style = Clamp2(p.GetProfileInt(kSection, u"os", 1));
  o.withHoles = p.GetProfileInt(kSection, u"withholes", 0);
  o.approximation = Clamp2(p.GetProfileInt(kSection, u"shape", 0));
  o.color = static_cast<COLORREF>(p.GetProfileInt(kSection, u"ocolor", 255));
  s.labelColor = static_cast<COLORREF>(p.GetProfileInt(kSection, u"color", 255));
  s.labelMethod = Clamp2(p.GetProfileInt(kSection, u"label", 0));
  s.labelType = Clamp2(p.GetProfileInt(kSection, u"labeltype", 0));
  s.areaOn = p.GetProfileInt(kSection, u"area", 0);
  s.perimeterOn = p.GetProfileInt(kSection, u"perimeter", 0);
}

void WriteCountOptions(CWinApp& p, const OutlineSettings& o, const CountSettings& s) {
  p.WriteProfileInt(kSection, u"os", o.style);
  p.WriteProfileInt(kSection, u"shape", o.approximation);
  p.WriteProfileInt(kSection, u"label", s.labelMethod);
  p.WriteProfileInt(kSection, u"labeltype", s.labelType);
  p.WriteProfileInt(kSection, u"color", static_cast<int>(s.labelColor));
  p.WriteProfileInt(kSection, u"ocolor", static_cast<int>(o.color));
  p.WriteProfileInt(kSection, u"withholes", o.withHoles ? 1 : 0);
  p.WriteProfileInt(kSection, u"area", s.areaOn ? 1 : 0);
  p.WriteProfileInt(kSection, u"perimeter", s.perimeterOn ? 1 : 0);
}

void ClampChoices(OutlineSettings& o, CountSettings& s) {
  o.style = Clamp2(o.style);
  o.approximation = Clamp2(o.approximation);
  s.labelMethod = Clamp2(s.labelMethod);
  s.labelType = Clamp2(s.labelType);
}

// A COLORREF has red in its lowest byte, so the fields come out as blue, green, red: 255 gives 0,
// 0, 255.
void PutColor(int32_t out[3], COLORREF c) {
  out[0] = static_cast<int32_t>((c >> 16) & 0xFF);
  out[1] = static_cast<int32_t>((c >> 8) & 0xFF);
  out[2] = static_cast<int32_t>(c & 0xFF);
}

IpexSegmParams MakeSegmParams(const OutlineSettings& o, const CountSettings& s, COLORREF preview) {
  // Value initialisation sets the fields not assigned below to 0.
  IpexSegmParams p{};
  p.outlineStyle = o.style;
  p.withHoles = o.withHoles;
  p.approximation = o.approximation;
  PutColor(p.outline, o.color);
  PutColor(p.preview, preview);
  p.areaMin = 0;
  p.areaMax = kNoLimit;
  p.perimeterMin = 0;
  p.perimeterMax = kNoLimit;
  if (s.areaOn) {
    // Limits typed the wrong way round are put in order here, and the settings keep them as typed:
    // 500 and 100 filter from 100 to 500.
    p.areaMin = std::min(s.areaMin, s.areaMax);
    p.areaMax = std::max(s.areaMin, s.areaMax);
  }
  if (s.perimeterOn) {
    p.perimeterMin = std::min(s.perimeterMin, s.perimeterMax);
    p.perimeterMax = std::max(s.perimeterMin, s.perimeterMax);
  }
  return p;
}

// The finite checks also turn away NaN and infinity, so the conversions below divide only by
// finite positive numbers.
bool UnitScale::Calibrated() const { return std::isfinite(resolution) && resolution > 0 && std::isfinite(ratio) && ratio > 0; }
double UnitScale::LengthToPixels(double v) const { return Calibrated() ? v * resolution / ratio : v; }
// With 2e6 pixels and 1e6 units per metre, a length of 10 becomes 20 pixels but an area of 10
// becomes 40 square pixels.
double UnitScale::AreaToPixels(double v) const { return Calibrated() ? v * resolution * resolution / (ratio * ratio) : v; }
double UnitScale::Factor() const { return Calibrated() ? ratio / resolution : 1.0; }

std::optional<double> ParseLimit(WStringView text, double empty) {
  const WString t = Trim(text);
  if (t.empty()) return empty;
  std::string a;
  for (char16_t c : t) {
    // This must come before the cast, which keeps only the low byte: U+0131 would turn into the
    // digit 1.
    if (c > 0x7F) return std::nullopt;
    a.push_back(static_cast<char>(c));
  }
  const char* b = a.data();
  const char* e = a.data() + a.size();
  // std::from_chars takes no leading plus, so it is skipped here; "+-5" is refused, since the rest
  // alone would parse.
  if (*b == '+') {
    ++b;
    if (b != e && *b == '-') return std::nullopt;
  }
  // std::from_chars would read "inf" and "nan" as numbers. With a minus in front they pass this
  // line, and the finite check below stops them.
  if (b == e || *b == '+' || *b == 'i' || *b == 'I' || *b == 'n' || *b == 'N') return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  // The end pointer catches trailing text, as in "12abc", and the error code a number out of
  // range, such as "1e999".
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return std::nullopt;
  return v;
}

int ApplyLimits(CountSettings& s, bool areaOn, bool perimeterOn, const LimitTexts& t, const UnitScale& scale) {
  // All changes go to a copy, so a bad text in a later field cannot leave earlier ones half
  // applied.
  CountSettings next = s;
  next.areaOn = areaOn ? 1 : 0;
  next.perimeterOn = perimeterOn ? 1 : 0;
  struct Limit {
    bool on;
    const WString& text;
    double empty;
    bool area;
    double& value;
    WString& kept;
  };
  // The position in this array is the index returned for a bad text, so the order is part of the
  // contract. The value and kept members refer into next.
  const Limit limits[] = {
      {areaOn, t.areaMin, 0, true, next.areaMin, next.areaMinText},
      {areaOn, t.areaMax, kNoLimit, true, next.areaMax, next.areaMaxText},
      {perimeterOn, t.perimeterMin, 0, false, next.perimeterMin, next.perimeterMinText},
      {perimeterOn, t.perimeterMax, kNoLimit, false, next.perimeterMax, next.perimeterMaxText},
  };
  for (int i = 0; i < 4; ++i) {
    const Limit& l = limits[i];
    // The text of a filter that is off is not parsed, so it cannot cause a refusal.
    if (!l.on) continue;
    const std::optional<double> v = ParseLimit(l.text, l.empty);
    if (!v) return i;
    l.kept = Trim(l.text);
    // An empty text is "no limit" in every unit.
    l.value = l.kept.empty() ? *v : (l.area ? scale.AreaToPixels(*v) : scale.LengthToPixels(*v));
  }
  s = std::move(next);
  return -1;
}

}  // namespace count
