// The floating-point edit field's rules without its widget: validation of a text against the limits, the
// shown precision (it only grows), stepping, and what a typed character leaves in the field.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>

#include "platform/wstr.h"

namespace imagecmd {

class NumEditModel {
 public:
  enum Code { kValid = 0, kOutOfRange = 1, kNotNumber = 2, kLoneSign = 3 };

  uint8_t precision = 0;
  bool showErrors = false;
  float step = 1;
  float lower = -FLT_MAX, upper = FLT_MAX;

  // 3 for a lone "+" or "-"; 2 unless the whole text is one number; 1 outside the limits; else 0.
  Code Validate(WStringView text) const;
  // The number of a valid text, else the lower limit.
  float Number(WStringView text) const;
  // "%.Nf" for the value, N growing to the decimals "%G" shows of it.
  WString BuildFormat(float value);
  // The text of a value (with the precision grown for it); nothing when it lies outside the limits.
  std::optional<WString> TextOf(float value);
  // The text after stepping `count` steps from the text's number, kept within the limits.
  std::optional<WString> Stepped(WStringView text, int count);

  // A character typed into the field, which held `before` and holds `after` with the character in: the
  // text it shows then, and whether it is selected whole (a refused character puts the old number back).
  struct Typed {
    WString text;
    bool selectAll = false;
    Code code = kValid;
  };
  Typed Type(WStringView before, WStringView after);
};

// The message a refused text shows when errors are shown: "Given value is out of range.\n" or "Characters
// must be a number.\n" (translated); empty for the other codes.
WString NumEditMessage(NumEditModel::Code code);

}  // namespace imagecmd
