#include "camera/exposure.h"

#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"

namespace {

double Positions(uint32_t maximum) { return maximum / 1000.0; }

// The fraction "%u.%03u" without its trailing zeros ("%u" without a fraction).
WString Millis(uint32_t ms, uint32_t us) {
  if (us == 0) return Format(u"%u", ms);
  WString s = Format(u"%u.%03u", ms, us);
  while (!s.empty() && s.back() == u'0') s.pop_back();
  return s;
}

}  // namespace

int ExposureSliderFirst(uint32_t minimum, uint32_t maximum) {
  const double m = static_cast<double>(minimum), M = static_cast<double>(maximum);
  return static_cast<int>(std::floor(std::cbrt(m * M * M) / 1000.0)) + 1;
}

int ExposureSliderLast(uint32_t maximum) { return static_cast<int>(maximum / 1000); }

int ExposureToSliderPos(uint32_t time, uint32_t minimum, uint32_t maximum) {
  const double M = Positions(maximum);
  const int first = ExposureSliderFirst(minimum, maximum), last = ExposureSliderLast(maximum);
  if (M <= 0) return first;
  const int pos = static_cast<int>(std::floor(std::cbrt(time / (M * 1000.0)) * M));
  return std::clamp(pos, std::min(first, last), std::max(first, last));
}

uint32_t SliderPosToExposure(int position, uint32_t minimum, uint32_t maximum) {
  const int first = ExposureSliderFirst(minimum, maximum), last = ExposureSliderLast(maximum);
  if (position <= first) return minimum;
  if (position >= last) return maximum;
  const double M = Positions(maximum);
  const double x = position / M;
  const double t = std::floor(x * x * x * M * 1000.0);
  return static_cast<uint32_t>(std::clamp(t, static_cast<double>(minimum), static_cast<double>(maximum)));
}

WString FormatExposureTime(uint32_t time) {
  const uint32_t us = time % 1000, msTotal = time / 1000;
  const uint32_t h = time / 3600000000u, m = (time / 60000000u) % 60, s = (time / 1000000u) % 60, ms = msTotal % 1000;
  if (time < 60000000u) return Millis(msTotal, us) + u"ms";
  WString out;
  if (h) out += Format(u"%uh", h);
  if (m) out += Format(u"%um", m);
  if (s) out += Format(u"%us", s);
  if (ms || us) out += Millis(ms, us) + u"ms";
  return out;
}

WString FormatExposureTimeLong(uint32_t time) {
  const uint32_t us = time % 1000, ms = (time / 1000) % 1000;
  const uint32_t h = time / 3600000000u, m = (time / 60000000u) % 60, s = (time / 1000000u) % 60;
  if (h) return Format(u"%uh%02um%02us%03u.%03ums", h, m, s, ms, us);
  if (time >= 60000000u) return Format(u"%um%02us%03u.%03ums", time / 60000000u, s, ms, us);
  return Format(u"%u.%03ums", time / 1000, us);
}

bool ReadDialogShort(CDialog& dialog, int id, uint16_t& out, int radix) {
  const WString text = Trim(dialog.GetDlgItemText(id));
  if (text.empty()) {
    out = 0;
    return true;
  }
  uint64_t v = 0;
  bool ok = true;
  for (char16_t c : text) {
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'z' ? c - u'a' + 10 : c >= u'A' && c <= u'Z' ? c - u'A' + 10 : 99;
    if (d >= radix) {
      ok = false;
      break;
    }
    v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    if (v > 0xFFFF) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    dialog.GotoDlgCtrl(id);
    AfxMessageBox(i18n_string("ids_inputv"), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  out = static_cast<uint16_t>(v);
  return true;
}
