/*
 * Three modal dialogs take a number as text, check it in OnOK and leave it in a public member for
 * the caller to read after IDOK. Exposure times are held in whole microseconds; the short dialog
 * shows them as milliseconds, the long one splits them over four fields. The base OnOK runs last,
 * so refused input leaves the dialog open and the member unchanged. AskExposureTime picks between
 * the two time dialogs by the maximum.
 */
#include "camera/exposure_dlg.h"

#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "i18n/i18n.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kRange = 1141, kValue = 1039, kMinutes = 1433, kSeconds = 1434, kMillis = 1480, kMicros = 1435;

// A decimal number with an optional fraction; false with trailing characters.
bool ParseDecimal(WStringView text, double& out) {
  const std::string s = WToUtf8(Trim(text));
  // Blank text counts as zero, so fields of the four-part dialog may be left empty.
  if (s.empty()) {
    out = 0;
    return true;
  }
  bool dot = false, digit = false;
  // Signs, exponents, commas and a second dot are refused: "-5", "1e3" and "1,5" fail, while ".5"
  // and "5." pass.
  for (char c : s) {
    if (c == '.' && !dot) dot = true;
    else if (c >= '0' && c <= '9') digit = true;
    else return false;
  }
  // A lone "." gets through the loop without holding a number.
  if (!digit) return false;
  out = std::strtod(s.c_str(), nullptr);
  return true;
}

// The result is false in every case; the OnOK methods cast it to void so that they can refuse and
// return in one statement.
bool Refuse(CDialog& d, int id, const char* key) {
  d.GotoDlgCtrl(id);
  AfxMessageBox(i18n_string(key), MB_OK | MB_ICONINFORMATION);
  return false;
}

// First of two formatting passes: it fills in the translated word and turns "%%.3f" into "%.3f"
// for the caller's second pass. The translation must therefore hold no percent sign.
WString RangeText(const char16_t* form) { return Format(form, i18n_string("ids_range")); }

}  // namespace

void RegisterExposureDialogs() {
  RegisterDialogTemplate({kDlgExposureTime, "IDD_EXPOSURETIME", u"Exposure Time", [](DialogBuilder& b) {
                            b.Label(kRange, u"Range:");
                            b.Field(u"&Time (ms):", b.Edit(kValue));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgExposureTimeMin, "IDD_EXPOSURETIMEMIN", u"Exposure Time", [](DialogBuilder& b) {
                            b.Label(kRange, u"Range:");
                            b.Field(u"&Minutes:", b.Edit(kMinutes));
                            b.Field(u"&Seconds:", b.Edit(kSeconds));
                            b.Field(u"M&illiseconds:", b.Edit(kMillis));
                            b.Field(u"Mi&croseconds:", b.Edit(kMicros));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgGain, "IDD_GAIN", u"Gain", [](DialogBuilder& b) {
                            b.Label(kRange, u"Range:");
                            b.Field(u"&Gain:", b.Edit(kValue));
                            b.OkCancel();
                          }});
}

CExposureTimeDlg::CExposureTimeDlg(uint32_t lo, uint32_t hi, uint32_t current, QWidget* parent)
    : CDialog(kDlgExposureTime, parent), minimum(lo), maximum(hi), time(current) {}

BOOL CExposureTimeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kRange, Format(RangeText(u"%s: [%%.3f, %%.3f] ms"), minimum / 1000.0, maximum / 1000.0));
  // Three decimals show every microsecond: 12345 becomes "12.345", which OnOK reads back as 12345.
  SetDlgItemText(kValue, Format(u"%.3f", time / 1000.0));
  return TRUE;
}

void CExposureTimeDlg::OnOK() {
  double ms = 0;
  if (!ParseDecimal(GetDlgItemText(kValue), ms)) return (void)Refuse(*this, kValue, "ids_inputv");
  // Rounded, not cut off, since a product such as 12.345 × 1000 may come out just below the whole
  // number.
  const double us = std::round(ms * 1000.0);
  // Compared as doubles, so a number too large for 32 bits is refused before the cast.
  if (us < minimum || us > maximum) return (void)Refuse(*this, kValue, "ids_outofrange");
  time = static_cast<uint32_t>(us);
  CDialog::OnOK();
}

CExposureTimeMinDlg::CExposureTimeMinDlg(uint32_t lo, uint32_t hi, uint32_t current, QWidget* parent)
    : CDialog(kDlgExposureTimeMin, parent), minimum(lo), maximum(hi), time(current) {}

BOOL CExposureTimeMinDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kRange, Format(RangeText(u"%s: [%%.3f, %%.3f] ms"), minimum / 1000.0, maximum / 1000.0));
  // 90500250 µs is split into 1 min, 30 s, 500 ms and 250 µs. The minutes are not wrapped into
  // hours.
  SetDlgItemInt(kMinutes, static_cast<int>(time / 60000000u));
  SetDlgItemInt(kSeconds, static_cast<int>((time / 1000000u) % 60));
  SetDlgItemInt(kMillis, static_cast<int>((time / 1000u) % 1000));
  SetDlgItemInt(kMicros, static_cast<int>(time % 1000));
  return TRUE;
}

void CExposureTimeMinDlg::OnOK() {
  double parts[4] = {0, 0, 0, 0};
  // The order must match the weights in the sum below.
  const int ids[4] = {kMinutes, kSeconds, kMillis, kMicros};
  for (int i = 0; i < 4; ++i)
    if (!ParseDecimal(GetDlgItemText(ids[i]), parts[i])) return (void)Refuse(*this, ids[i], "ids_inputv");
  // Fields have no upper limit of their own and may hold fractions: 0 min 90 s and 1.5 min both
  // give 90000000 µs.
  const double us = std::round(((parts[0] * 60 + parts[1]) * 1000 + parts[2]) * 1000 + parts[3]);
  // The sum is at fault here, not one field, so the focus goes to the first.
  if (us < minimum || us > maximum) return (void)Refuse(*this, kMinutes, "ids_outofrange");
  time = static_cast<uint32_t>(us);
  CDialog::OnOK();
}

CGainDlg::CGainDlg(uint16_t lo, uint16_t hi, uint16_t current, QWidget* parent)
    : CDialog(kDlgGain, parent), minimum(lo), maximum(hi), gain(current) {}

BOOL CGainDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kRange, Format(RangeText(u"%s: [%%hu, %%hu]"), minimum, maximum));
  SetDlgItemInt(kValue, gain);
  return TRUE;
}

void CGainDlg::OnOK() {
  double v = 0;
  const WString t = Trim(GetDlgItemText(kValue));
  // Empty text is refused here because ParseDecimal would take it as gain 0. "12.0" passes, "12.5"
  // does not.
  if (t.empty() || !ParseDecimal(t, v) || v != std::floor(v)) return (void)Refuse(*this, kValue, "ids_inputv");
  if (v < minimum || v > maximum) return (void)Refuse(*this, kValue, "ids_outofrange");
  gain = static_cast<uint16_t>(v);
  CDialog::OnOK();
}

bool AskExposureTime(uint32_t minimum, uint32_t maximum, uint32_t& time, QWidget* parent) {
  // Exactly 60 s still gets the millisecond dialog. The caller's time changes only on IDOK.
  if (maximum <= 60000000u) {
    CExposureTimeDlg d(minimum, maximum, time, parent);
    if (d.DoModal() != IDOK) return false;
    time = d.time;
    return true;
  }
  CExposureTimeMinDlg d(minimum, maximum, time, parent);
  if (d.DoModal() != IDOK) return false;
  time = d.time;
  return true;
}
