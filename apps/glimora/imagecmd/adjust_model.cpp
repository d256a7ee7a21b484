/*
 * Holds the state of one previewing adjustment, up to three slider positions with a colour mode
 * and an OK flag, and turns it into ranges, texts and a call to the matching image operation.
 * After construction only SetValue and SetMode change that state. Apply just reads it, so a caller
 * can run it again on a restored image with the same values. The clip fractions are separate: they
 * pass between the settings and their dialog as whole numbers.
 */
#include "imagecmd/adjust_model.h"

#include <algorithm>
#include <cstdlib>

#include "i18n/i18n.h"
#include "imagecmd/settings.h"
#include "imageops/tone.h"

namespace imagecmd {

namespace {

// Indexed by mode, then slider; each entry is minimum, maximum and tick distance. The rows must
// stay in the order of kColorLetters.
constexpr SliderRange kColorRanges[4][3] = {
    {{-100, 100, 10}, {-100, 100, 10}, {-100, 100, 10}},
    {{-100, 100, 10}, {-100, 100, 10}, {-100, 100, 10}},
    {{-180, 180, 20}, {-275, 275, 20}, {-442, 442, 20}},
    {{-180, 180, 20}, {-100, 100, 10}, {-100, 100, 10}},
};
constexpr const char16_t* kColorLetters[4][3] = {
    {u"R", u"G", u"B"}, {u"C", u"M", u"Y"}, {u"H", u"S", u"I"}, {u"H", u"L", u"S"}};

}  // namespace

// Integer division and remainder give the two digits, so no rounding is involved: 15 gives 1 and
// 5, "1.5". Positions outside 0..30 are clamped first.
WString GammaText(int position) {
  position = std::clamp(position, 0, 30);
  return Format(u"%d.%d", position / 10, position % 10);
}

// Gamma starts at position 10, which reads "1.0"; the other kinds start with all values at 0.
AdjustModel::AdjustModel(AdjustKind kind) : kind_(kind) {
  if (kind_ == AdjustKind::kGamma) values_[0] = 10;
}

// The default covers colour and highlight/midtone/shadow.
int AdjustModel::SliderCount() const {
  switch (kind_) {
    case AdjustKind::kBrightnessContrast: return 2;
    case AdjustKind::kGamma: return 1;
    default: return 3;
  }
}

// The slider index is clamped before the table lookup, and SetMode keeps mode_ within the four
// rows.
SliderRange AdjustModel::Range(int slider) const {
  switch (kind_) {
    case AdjustKind::kBrightnessContrast: return {-150, 150, 10};
    case AdjustKind::kColor: return kColorRanges[mode_][std::clamp(slider, 0, 2)];
    case AdjustKind::kGamma: return {0, 30, 1};
    case AdjustKind::kHms: return {-100, 100, 10};
  }
  return {};
}

// Gamma has a single slider, so the index is ignored there. For the other kinds it must be 0 to 2,
// as Value() does not check it.
WString AdjustModel::ValueText(int slider) const {
  if (kind_ == AdjustKind::kGamma) return GammaText(values_[0]);
  return Format(u"%d", Value(slider));
}

WString AdjustModel::Label(int slider) const {
  return kind_ == AdjustKind::kColor ? WString(kColorLetters[mode_][std::clamp(slider, 0, 2)]) : WString();
}

// Reads the number back from the text, so the operation gets the very value that the dialog shows.
double AdjustModel::Gamma() const { return std::strtod(WToUtf8(GammaText(values_[0])).c_str(), nullptr); }

// Compares after clamping: on a -100..100 slider, 300 is stored as 100 and returns true, and a
// following 100 returns false, so the same position does not preview twice.
bool AdjustModel::SetValue(int slider, int position) {
  if (slider < 0 || slider >= SliderCount()) return false;
  const SliderRange r = Range(slider);
  position = std::clamp(position, r.minimum, r.maximum);
  int& v = values_[static_cast<size_t>(slider)];
  if (v == position) return false;
  v = position;
  okEnabled_ = true;
  return true;
}

// The old values are dropped because they belong to other ranges: 400 on the third HSI slider
// would not fit RGB.
void AdjustModel::SetMode(int mode) {
  if (kind_ != AdjustKind::kColor) return;
  mode_ = std::clamp(mode, 0, 3);
  values_ = {};
  okEnabled_ = false;
}

// Brightness runs before contrast, on the same image, and this pair reports 1 even with both
// values at 0. The other kinds pass on the result of their operation.
int AdjustModel::Apply(void* dib) const {
  if (!dib) return 0;
  switch (kind_) {
    case AdjustKind::kBrightnessContrast:
      DibBrightness(dib, values_[0]);
      DibContrast(dib, values_[1]);
      return 1;
    case AdjustKind::kColor:
      return DibAdjustColor(dib, mode_, values_[0], values_[1], values_[2]);
    case AdjustKind::kGamma:
      return DibGamma(dib, Gamma());
    case AdjustKind::kHms:
      return DibAdjustHms(dib, values_[0], values_[1], values_[2]);
  }
  return 0;
}

WString AdjustModel::UndoText() const {
  switch (kind_) {
    case AdjustKind::kBrightnessContrast: return i18n_string("ids_pdbcadj");
    case AdjustKind::kColor: return i18n_string("ids_pdcoloradj");
    case AdjustKind::kGamma: return Format(u"%s: %1.f", i18n_string("ids_pdgammaadj"), Gamma());
    case AdjustKind::kHms: return i18n_string("ids_pdhmsadj");
  }
  return {};
}

// A setting that is absent or of another type gives 50, a fraction of 0.005.
ClipSettings ClipSettings::Load() {
  ClipSettings s;
  s.lowLevel = ReadSetting(u"Adjust", u"low_level", 50);
  s.highLevel = ReadSetting(u"Adjust", u"high_level", 50);
  s.lowContrast = ReadSetting(u"Adjust", u"low_contrast", 50);
  s.highContrast = ReadSetting(u"Adjust", u"high_contrast", 50);
  return s;
}

void ClipSettings::Save() const {
  WriteSetting(u"Adjust", u"low_level", lowLevel);
  WriteSetting(u"Adjust", u"high_level", highLevel);
  WriteSetting(u"Adjust", u"low_contrast", lowContrast);
  WriteSetting(u"Adjust", u"high_contrast", highContrast);
}

// Zero and negative products give 0, since converting a negative float to an unsigned type is not
// defined.
DWORD FractionToSetting(float fraction) {
  const float scaled = fraction * 10000.0f;
  return scaled <= 0 ? 0 : static_cast<DWORD>(scaled);
}

int QuantizeChoice(int bits) { return bits == 1 || bits == 8 ? bits : 24; }

}  // namespace imagecmd
