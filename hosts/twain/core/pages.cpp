/*
 * Computes what the settings pages show and checks what the user types, without touching a window
 * or the camera. Exposure times map to slider positions and back through one cube-root scale,
 * rebuilt from the camera's limits on each call. The text checks share a pattern: reduce the text
 * to ASCII, parse it with the C library, refuse leftovers, then test the range before converting
 * to an integer. Labels are written by the number helpers of the translation module. Only the
 * device-change timers keep state between calls.
 */
#include "core/pages.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/mui.h"

namespace brivo::twain {

namespace {

// The text as a C string of its ASCII characters; others make it no number.
std::string Ascii(std::u16string_view text) {
  // A plain cast would turn U+0135 into "5"; the DEL character instead stops the number parsers,
  // so the callers see leftover text.
  std::string s;
  for (char16_t c : text) s += c < 0x80 ? static_cast<char>(c) : '\x7F';
  return s;
}

}  // namespace

// P0 is the position of the shortest time, rounded up a step: for 244 and 2000000 the root is
// about 99193, so 99.19 + 1 gives 100, and G is 2000. The product is taken in double because it
// exceeds 32 bits.
ExposureScale MakeExposureScale(uint32_t minUs, uint32_t maxUs) {
  ExposureScale s;
  s.g = maxUs / 1000;
  s.p0 = static_cast<uint32_t>(std::cbrt(double(minUs) * double(maxUs) * double(maxUs)) / 1000.0 + 1.0);
  // A maximum below 1000 us would give zero, and both conversions divide by this.
  if (s.g == 0) s.g = 1;
  return s;
}

uint32_t ExposureToSliderPos(uint32_t timeUs, uint32_t minUs, uint32_t maxUs) {
  const ExposureScale s = MakeExposureScale(minUs, maxUs);
  // A hair above, so that exact cubes (0.125 -> 0.5) do not truncate one step down.
  const double p = s.g * std::cbrt(double(timeUs) / (double(s.g) * 1000.0)) + 1e-9;
  const auto pos = static_cast<uint32_t>(p);
  if (pos < s.p0) return s.p0;
  if (pos > s.g) return s.g;
  return pos;
}

// The inverse is (pos / G) cubed times G milliseconds: 101 of 2000 gives 257.6, cut to 257. Both
// directions truncate, so a round trip may land a step lower: 257 maps back to 100.
uint32_t SliderToExposure(uint32_t pos, uint32_t minUs, uint32_t maxUs) {
  const ExposureScale s = MakeExposureScale(minUs, maxUs);
  // The end positions answer the exact limits, which the formula can miss: a maximum of 2000500
  // has G 2000, and the cube would give 2000000.
  if (pos <= s.p0) return minUs;
  if (pos >= s.g) return maxUs;
  const double r = double(pos) / s.g;
  const double t = r * r * s.g * 1000.0 * r;
  if (t < minUs) return minUs;
  if (t > maxUs) return maxUs;
  return static_cast<uint32_t>(t);
}

std::u16string TimeLabel(uint32_t timeUs) { return MuiDecimal(timeUs / 1000.0, 3) + u"ms"; }

std::u16string GainLabel(uint32_t gain, uint32_t gainMin) {
  // A smallest gain of zero shows "0.00" instead of dividing by it.
  return MuiDecimal(gainMin ? double(gain) / gainMin : 0.0, 2);
}

// Writes timeUs only for kOk. The range is tested on the double, so a negative or huge number is
// refused before the conversion to uint32_t.
TimeCheck CheckExposureText(std::u16string_view text, uint32_t minUs, uint32_t maxUs, uint32_t* timeUs) {
  if (text.empty()) return TimeCheck::kEmpty;
  const std::string s = Ascii(text);
  char* end = nullptr;
  const double ms = std::strtod(s.c_str(), &end);
  // strtod also reads "inf" and "nan", hence the isfinite test.
  if (end == s.c_str() || *end != 0 || !std::isfinite(ms)) return TimeCheck::kInvalid;
  const double us = std::trunc(ms * 1000.0);
  if (us < minUs || us > maxUs) return TimeCheck::kOutOfRange;
  *timeUs = static_cast<uint32_t>(us);
  return TimeCheck::kOk;
}

// The texts double as lookup keys: a translation is found only if the reference table has the same
// wording.
const char16_t* TimeCheckMessage(TimeCheck c) {
  switch (c) {
    case TimeCheck::kEmpty: return u"The exposure time must not be empty.";
    case TimeCheck::kInvalid: return u"The exposure time is invalid.";
    case TimeCheck::kOutOfRange: return u"The exposure time is out of range.";
    default: return u"";
  }
}

std::optional<uint32_t> TypedMilliseconds(std::u16string_view text) {
  const std::string s = Ascii(text);
  char* end = nullptr;
  const double ms = std::strtod(s.c_str(), &end);
  // The bound of 4.0e6 ms is 4000000000 us, which still fits in 32 bits.
  if (end == s.c_str() || *end != 0 || !std::isfinite(ms) || ms < 0 || ms > 4.0e6) return std::nullopt;
  return static_cast<uint32_t>(ms * 1000.0);
}

std::optional<uint32_t> TypedUnsigned(std::u16string_view text, uint32_t lo, uint32_t hi) {
  const std::string s = Ascii(text);
  // strtoul would skip leading spaces and accept a sign, turning "-5" into a huge number;
  // requiring a digit first rules out both.
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success.
  errno = 0;
  const unsigned long v = std::strtoul(s.c_str(), &end, 10);
  if (*end != 0 || errno == ERANGE || v < lo || v > hi) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::u16string GammaLabel(int value) { return MuiDecimal(value / 100.0, 2); }

std::u16string SignedLabel(int value) { return MuiInteger(value); }

// The low byte is the state, the next the frames done, the third the frames requested. An unknown
// state leaves the controls at -1, and progress depends only on the requested count.
CorrectionView CorrectionStateView(uint32_t word) {
  CorrectionView v;
  switch (word & 0xFF) {
    case 0: v = {0, 0, 0, {}}; break;
    case 1: v = {1, 1, 1, {}}; break;
    case 2: v = {0, 1, 1, {}}; break;
    default: break;
  }
  const uint32_t requested = (word >> 16) & 0xFF, done = (word >> 8) & 0xFF;
  if (requested) v.progress = MuiInteger(done) + u" / " + MuiInteger(requested);
  return v;
}

// Parses leading digits and ignores what follows, so "12 frames" counts as 12; nothing is refused,
// only brought within 1 to 99.
uint32_t CaptureCount(std::u16string_view text) {
  const std::string s = Ascii(text);
  const unsigned long v = std::strtoul(s.c_str(), nullptr, 10);
  if (v == 0) return 1;
  return v >= 100 ? 99 : static_cast<uint32_t>(v);
}

std::u16string TenthsLabel(int tenths) { return MuiDecimal(tenths / 10.0, 1); }

std::u16string TenthsRangeLabel(int lowTenths, int highTenths) {
  return u"[" + TenthsLabel(lowTenths) + u", " + TenthsLabel(highTenths) + u"]";
}

TargetCheck CheckTargetText(std::u16string_view text, int* tenths) {
  const std::string s = Ascii(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != 0 || !std::isfinite(v)) return TargetCheck::kInvalid;
  // Cut to whole tenths before the range test, so 30.05 becomes 300 and is accepted, while 30.1
  // becomes 301 and is not.
  const double t = std::trunc(v * 10.0);
  if (t < -300 || t > 300) return TargetCheck::kOutOfRange;
  *tenths = static_cast<int>(t);
  return TargetCheck::kSet;
}

std::u16string ResolutionText(int width, int height) { return MuiInteger(width) + u" * " + MuiInteger(height); }

// Marks the timers as running before the caller has started them. The caller must start each one
// whose bit is set, since it is not offered again until OnTimer clears it.
uint32_t DeviceChangeTimers::OnDeviceChange() {
  uint32_t start = 0;
  for (int i = 0; i < 3; ++i)
    if (!running_[i]) {
      running_[i] = true;
      start |= 1u << i;
    }
  return start;
}

bool DeviceChangeTimers::OnTimer(uint32_t id) {
  // The range test comes first because the id indexes the array; a timer not marked as running
  // asks for no enumeration.
  if (id < 1 || id > 3 || !running_[id - 1]) return false;
  running_[id - 1] = false;
  return true;
}

}  // namespace brivo::twain
