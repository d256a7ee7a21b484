/*
 * Asks for the scale bar's length, either as a number in a length unit or as a count of pixels.
 * Both dialogs start from the caller's value, leave the parsing to the scale bar code and change
 * their result only when the text is accepted. InstallScalebarDialogs wraps them in callbacks,
 * through which the scale bar code opens them when it needs a length.
 */
#include "measureview/scalebar_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cfloat>

#include "i18n/i18n.h"
#include "measure/scalebar.h"
#include "measure/services.h"
#include "platform/dpi.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlgScalebarLength = 547, kDlgScalebarPixels = 1361;
constexpr int kComboUnit = 1143, kEditValue = 1039, kSpinValue = 1149;
// These bound the up-down control and fill the refusal text. The typed number is judged by
// ParseScalebarPixels, so its limits and these must agree.
constexpr int kPixelsMin = 10, kPixelsMax = 10000;

// Both constructors call this before handing the template number to the base class, so the
// template exists by then; the flag makes later calls do nothing.
void RegisterTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogTemplate({kDlgScalebarLength, "IDD_SCALEBARLEN", u"Scale Bar Length", [](DialogBuilder& b) {
                            b.Field(u"&Unit:", b.Combo(kComboUnit));
                            b.Field(u"&Length:", b.Edit(kEditValue));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgScalebarPixels, "IDD_SCALEBARPX", u"Scale Bar Length", [](DialogBuilder& b) {
                            b.BeginRow();
                            QLineEdit* edit = b.Edit(kEditValue);
                            edit->setMinimumWidth(ScaleX(90));
                            b.Custom(kSpinValue, UpDownControl(b.root(), edit, kPixelsMin, kPixelsMax));
                            b.Label(-1, u"pixels");
                            b.EndRow();
                            b.OkCancel();
                          }});
}

// Focus moves to the edit before the box opens, so the user is back at the number afterwards. The
// dialog is not ended.
void Refuse(CDialog& d, const WString& text) {
  d.GotoDlgCtrl(kEditValue);
  AfxMessageBox(text, MB_ICONWARNING);
}

}  // namespace

// ---- a physical length --------------------------------------------------------------------------------------

GL_MESSAGE_MAP(CScalebarlenDlg, CDialog, [](MessageMapOf<CScalebarlenDlg>& m) {
  // A change of either the unit or the number can make OK available or not, so both lead to the
  // same handler.
  m.Notify(kComboUnit, CBN_SELCHANGE, &CScalebarlenDlg::OnChange).Notify(kEditValue, EN_CHANGE, &CScalebarlenDlg::OnChange);
})

CScalebarlenDlg::CScalebarlenDlg(double metres, QWidget* parent)
    : CDialog((RegisterTemplates(), kDlgScalebarLength), parent), length(metres) {}

// Unit 0 is left out, so list position p stands for unit p + 1.
BOOL CScalebarlenDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* box = ControlAs<QComboBox>(kComboUnit);
  const auto& units = LengthUnits();
  for (size_t u = 1; u < units.size() && u <= 23; ++u)
    box->addItem(WToQt(Format(u"%s (%s)", units[u].name, units[u].abbreviation)));
  // Qt selects the first entry added to an empty combo box; this undoes it, so that no unit looks
  // chosen when the setting names none.
  box->setCurrentIndex(-1);
  const int current = Settings().currentUnit;
  // Unit 3 selects position 2. A unit beyond the list leaves it without a choice and the edit
  // without a value.
  if (current > 0 && current <= box->count()) {
    box->setCurrentIndex(current - 1);
    if (length > 0) SetDlgItemText(kEditValue, FormatScalebarValue(length));
  }
  // A value is filled in only together with a unit, so testing the text is enough here.
  GetDlgItem(IDOK).EnableWindow(!GetDlgItemText(kEditValue).empty());
  return TRUE;
}

void CScalebarlenDlg::OnChange() {
  GetDlgItem(IDOK).EnableWindow(ControlAs<QComboBox>(kComboUnit)->currentIndex() >= 0 &&
                                !GetDlgItemText(kEditValue).empty());
}

// Without a unit it returns silently. Otherwise position + 1 restores the unit's index, and "50"
// in micrometres becomes 50e-6 metres; a refused text leaves the old length in place.
void CScalebarlenDlg::OnOK() {
  const int unit = ControlAs<QComboBox>(kComboUnit)->currentIndex();
  if (unit < 0) return;
  double metres = 0;
  if (!ParseScalebarLength(GetDlgItemText(kEditValue), unit + 1, metres)) return Refuse(*this, Tr("ids_inputv"));
  length = metres;
  EndDialog(IDOK);
}

// ---- a length in pixels ---------------------------------------------------------------------------------------

CScalebarpxdlg::CScalebarpxdlg(int32_t px, QWidget* parent)
    : CDialog((RegisterTemplates(), kDlgScalebarPixels), parent), pixels(px) {}

BOOL CScalebarpxdlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kEditValue, Format(u"%d", pixels));
  return TRUE;
}

// Parses into a local, so a refused text leaves the pixel count as it was. The message names both
// limits, 10 and 10000.
void CScalebarpxdlg::OnOK() {
  int32_t v = 0;
  if (!ParseScalebarPixels(GetDlgItemText(kEditValue), v))
    return Refuse(*this, i18n_format(Tr("ids_intminmax"), {Format(u"%d", kPixelsMin), Format(u"%d", kPixelsMax)}));
  pixels = v;
  EndDialog(IDOK);
}

// Each callback takes its value in and out: it is the dialog's starting value and is overwritten
// only after OK, while cancel returns false. The parent window is looked up when the dialog opens,
// not at installation.
void InstallScalebarDialogs() {
  ScalebarDialogs d;
  d.length = [](double& metres) {
    CScalebarlenDlg dlg(metres, QApplication::activeWindow());
    if (dlg.DoModal() != IDOK) return false;
    metres = dlg.length;
    return true;
  };
  d.pixels = [](int32_t& pixels) {
    CScalebarpxdlg dlg(pixels, QApplication::activeWindow());
    if (dlg.DoModal() != IDOK) return false;
    pixels = dlg.pixels;
    return true;
  };
  SetScalebarDialogs(std::move(d));
}
