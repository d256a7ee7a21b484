/*
 * Judges, formats and steps a number held as text. Validate is the gate: Number gives the lower
 * limit for whatever it doesn't call valid, and Stepped and Type both start from Number. The
 * functions that make text also raise precision, so the order of calls affects how many decimals
 * later texts show.
 */
#include "imagecmd/numedit_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "i18n/i18n.h"

namespace imagecmd {

namespace {

// The text as one finite number, blanks around it allowed; nothing otherwise.
std::optional<float> Parse(WStringView text) {
  std::string s = Trim(WToUtf8(text));
  // std::from_chars takes no leading plus, so one is removed here; the next test then turns down
  // "++5".
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  float v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Reading must reach the end of the text, so "12a" is no number although its start would parse.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

NumEditModel::Code NumEditModel::Validate(WStringView text) const {
  if (text == u"+" || text == u"-") return kLoneSign;
  const std::optional<float> v = Parse(text);
  if (!v) return kNotNumber;
  if (*v > upper || *v < lower) return kOutOfRange;
  return kValid;
}

float NumEditModel::Number(WStringView text) const {
  if (Validate(text) != kValid) return lower;
  return *Parse(text);
}

WString NumEditModel::BuildFormat(float value) {
  const WString shown = Format(u"%G", value);
  if (const size_t dot = shown.find(u'.'); dot != WString::npos) {
    // 0.25 shows as "0.25": four characters with the dot at 1 leave 2 decimals. Precision becomes
    // 2, and a later 3 is written "3.00".
    const size_t decimals = shown.size() - dot - 1;
    if (decimals > precision) precision = static_cast<uint8_t>(std::min<size_t>(decimals, 255));
  }
  return Format(u"%%.%df", static_cast<int>(precision));
}

std::optional<WString> NumEditModel::TextOf(float value) {
  if (value > upper || value < lower) return std::nullopt;
  return Format(BuildFormat(value), value);
}

std::optional<WString> NumEditModel::Stepped(WStringView text, int count) {
  // Clamped before formatting, so a step past a limit lands on it: 95 plus a step of 10 under an
  // upper limit of 100 gives 100.
  const float v = std::clamp(Number(text) + static_cast<float>(count) * step, lower, upper);
  return TextOf(v);
}

NumEditModel::Typed NumEditModel::Type(WStringView before, WStringView after) {
  const float remembered = Number(before);
  Typed t;
  t.code = Validate(after);
  t.text = WString(after);
  if (t.code == kValid) {
    // Called only to raise precision to the decimals just typed; the format it returns isn't
    // needed.
    BuildFormat(Number(after));
  } else if (t.code == kOutOfRange || t.code == kNotNumber) {
    // A lone sign doesn't come here: it stays in the field so that a signed number can be begun.
    t.text = TextOf(remembered).value_or(WString(before));
    t.selectAll = true;
  }
  return t;
}

WString NumEditMessage(NumEditModel::Code code) {
  if (code == NumEditModel::kOutOfRange) return i18n_string("ids_numoutofrange");
  if (code == NumEditModel::kNotNumber) return i18n_string("ids_numnotnumber");
  return {};
}

}  // namespace imagecmd
