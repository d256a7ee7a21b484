// What the four previewing adjustment dialogs (brightness and contrast, colour, gamma, highlight/midtone/
// shadow) decide, without their widgets: the sliders' ranges, the values and their texts, when a slider's
// change previews, and the operation the values stand for. The clip fractions of the automatic level and
// contrast, the quantiser's and the filter sheet's bit counts and the channel choice are here too.
#pragma once

#include <array>
#include <string>

#include "platform/win32.h"
#include "platform/wstr.h"

namespace imagecmd {

enum class AdjustKind { kBrightnessContrast, kColor, kGamma, kHms };

struct SliderRange {
  int minimum = 0, maximum = 0, ticks = 1;
};

class AdjustModel {
 public:
  explicit AdjustModel(AdjustKind kind);

  AdjustKind kind() const { return kind_; }
  int SliderCount() const;
  SliderRange Range(int slider) const;
  int Value(int slider) const { return values_[static_cast<size_t>(slider)]; }
  // The value text beside a slider: the signed value, or the gamma of the position ("0.0" .. "3.0").
  WString ValueText(int slider) const;
  // The colour dialog's letters for the model ("R", "G", "B" / "C", "M", "Y" / "H", "S", "I" / "H", "L", "S").
  WString Label(int slider) const;
  bool OkEnabled() const { return okEnabled_; }
  // Colour only: 0 RGB, 1 CMYK, 2 HSI, 3 HLS.
  int Mode() const { return mode_; }
  // Gamma: the value the position's text reads as.
  double Gamma() const;

  // A slider was released (or stepped) at this position: true when its value changed, which enables OK and
  // asks for a preview. Positions are kept inside the range.
  bool SetValue(int slider, int position);
  // The colour model changed: the values become 0, OK is disabled; the image keeps its last preview.
  void SetMode(int mode);

  // The operation with the current values on the image; 1 when it changed it.
  int Apply(void* dib) const;
  // The undo text of the command (label translated by key).
  WString UndoText() const;

 private:
  AdjustKind kind_;
  std::array<int, 3> values_{};
  int mode_ = 0;
  bool okEnabled_ = false;
};

// The gamma text of a position 0..30: "0.0", "0.1", ... "3.0".
WString GammaText(int position);

// The clip fractions of the automatic level and contrast commands ("Adjust" subkey), in units of 1/10000.
struct ClipSettings {
  DWORD lowLevel = 50, highLevel = 50, lowContrast = 50, highContrast = 50;
  static ClipSettings Load();
  void Save() const;
};
// A fraction as the dialog stores it: times 10000 in single precision, truncated.
DWORD FractionToSetting(float fraction);

// The quantiser's choice: 1 and 8 stay, anything else becomes 24.
int QuantizeChoice(int bits);

}  // namespace imagecmd
