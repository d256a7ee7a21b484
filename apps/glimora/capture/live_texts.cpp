/*
 * Builds the live frame's status texts and reads numbers typed into dialog fields; the functions
 * keep no state, and captions come through the key lookup passed in.
 */
#include "capture/live_texts.h"

#include <cstdlib>

WString FormatSeekText(uint64_t position, uint64_t duration) {
  // Whole 64-bit counts: 32 bits of 100 ns end after seven minutes.
  const uint64_t p = position / 10000000u, d = duration / 10000000u;
  // 3725 seconds print as 1:02:05.
  return Format(u"%d:%02d:%02d/%d:%02d:%02d", p / 3600, p / 60 % 60, p % 60, d / 3600, d / 60 % 60, d % 60);
}

PackedPoint UnpackPosition(uint64_t word) {
  // Going through uint32_t to int32_t keeps the sign: a low half of 0xFFFFFFFF is x = -1.
  return {static_cast<int32_t>(static_cast<uint32_t>(word)), static_cast<int32_t>(static_cast<uint32_t>(word >> 32))};
}

WString FormatTemperature(int16_t tenths, bool centigrade, const KeyText& key) {
  if (centigrade) return Format(u"%.1f%s", tenths / 10.0, key("ids_ucelsius"));
  // 250 tenths are 25.0 Celsius or 77.0 Fahrenheit.
  return Format(u"%.1f%s", tenths / 10.0 * 1.8 + 32, key("ids_ufahrenheit"));
}

WString FormatFrameRate(const FrameRateInput& in, const KeyText& key) {
  const bool both = !in.frames.empty() && !in.rate.empty();
  if (!in.sequenceRunning)
    return both ? Format(u"%s: %s; %s: %s", key("ids_framerate"), in.rate, key("ids_frame"), in.frames) : WString();
  WString prefix;
  if (in.sequencerMode == 2) prefix = key("ids_seqopt") + u": ";
  else if (in.sequencerMode == 1 && in.softwareTrigger) prefix = key("ids_plan") + u": ";
  if (!both) return Format(u"%s%u/%u", prefix, in.delivered, in.total);
  return Format(u"%s%u/%u; %s: %s; %s: %s", prefix, in.delivered, in.total, key("ids_framerate"), in.rate,
                key("ids_frame"), in.frames);
}

bool ParseDialogUnsigned(WStringView text, uint32_t& out) {
  const std::string s = WToUtf8(Trim(text));
  if (s.empty()) {
    out = 0;
    return true;
  }
  // strtoull accepts a leading sign, as in +5, so the first character has to be a digit.
  if (s[0] < '0' || s[0] > '9') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  // A number too long for 64 bits comes back as ULLONG_MAX, so the range test catches it too. On
  // false, out keeps its old value.
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}
