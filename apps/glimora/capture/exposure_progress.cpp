/*
 * Turns the state of a running exposure into a percentage and a status text. Durations are in
 * tenths of a second and clock values in milliseconds; the total fixes the time format, so elapsed
 * and total line up, as in "0:05.3 / 1:15.0".
 */
#include "capture/exposure_progress.h"

#include <algorithm>

namespace {

// One time of the pane in the form the total needs: h:mm:ss.t, mm:ss.t, m:ss.t, ss.t or s.t.
WString TimeIn(uint32_t tenths, uint32_t totalSeconds) {
  const uint32_t t = tenths % 10, s = tenths / 10;
  if (totalSeconds >= 3600) return Format(u"%u:%02u:%02u.%u", s / 3600, s / 60 % 60, s % 60, t);
  if (totalSeconds >= 600) return Format(u"%02u:%02u.%u", tenths / 600, s % 60, t);
  if (totalSeconds >= 60) return Format(u"%u:%02u.%u", tenths / 600, s % 60, t);
  if (totalSeconds > 9) return Format(u"%02u.%u", s, t);
  return Format(u"%u.%u", s, t);
}

}  // namespace

std::optional<ExposureProgressText> FormatExposureProgress(const ExposureProgress& p, uint32_t now, const KeyText& key) {
  if (!p.Shown()) return std::nullopt;
  // The unsigned difference survives a clock wrap: start 4294967000 and now 200 give 496 ms, or 4
  // tenths.
  const uint32_t elapsed = std::min((now - p.start) / 100, p.duration);
  const uint32_t total = p.duration / 10;
  WString time = TimeIn(elapsed, total) + u" / ";
  if (p.count > 1) time += Format(u"(%s %s %u)", TimeIn(p.duration, total), key("ids_mul"), static_cast<unsigned>(p.count));
  else time += TimeIn(p.duration, total);
  ExposureProgressText out;
  // Widened to 64 bits because the products could overflow 32.
  out.percent = static_cast<int>(static_cast<uint64_t>(elapsed) * 100 / (static_cast<uint64_t>(p.duration) * static_cast<uint64_t>(p.count)));
  out.text = Format(u"%s: %d%%; %s", key(p.state == 3 ? "ids_delay" : "ids_exposure"), out.percent, time);
  return out;
}
