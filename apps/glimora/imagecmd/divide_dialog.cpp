/*
 * Asks how the image should be divided and turns the answer into the view's grid. DivideImage sets
 * the dialog's mode flags, runs it and builds one grid record from its result. Inside the dialog,
 * OnOK picks a count or a spacing from the chosen unit and lets ParseDivide judge the text. A
 * rejected text keeps the dialog open, so the result fields are filled only for an accepted
 * answer.
 */
#include "imagecmd/divide_dialog.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>

#include <cfloat>
#include <cmath>

#include "i18n/i18n.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "measure/services.h"
#include "shell/app.h"
#include "view/geometry.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kNumber = 1039, kUnit = 1143;

}  // namespace

DivideAnswer ParseDivide(WStringView text, bool byCount, double ratio) {
  DivideAnswer a;
  const QString t = WToQt(Trim(WString(text)));
  // Blank or unreadable text returns early with the verdict still at its default, kInput.
  if (t.isEmpty()) return a;
  bool ok = false;
  if (byCount) {
    const long long v = t.toLongLong(&ok);
    if (!ok) return a;
    a.verdict = v >= 2 && v <= 32767 ? DivideAnswer::kOk : DivideAnswer::kRange;
    // The clamp keeps the narrowing to int in range even for a refused number: 40000 gives kRange
    // with parts 32767. Digits too long for a long long fail the conversion and give kInput
    // instead.
    a.parts = static_cast<int>(std::clamp<long long>(v, 0, 32767));
    return a;
  }
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return a;
  // A ratio of 0 yields spacing 0, which the next test refuses as kRange, so there is no division
  // by zero. With ratio 1e6, 2.5 becomes 2.5e-6.
  a.spacing = ratio != 0 ? v / ratio : 0;
  a.verdict = a.spacing > static_cast<double>(FLT_MIN) && a.spacing < static_cast<double>(FLT_MAX) ? DivideAnswer::kOk : DivideAnswer::kRange;
  return a;
}

GL_MESSAGE_MAP(CDivideDlg, CDialog, [](MessageMapOf<CDivideDlg>& m) { m.Notify(kNumber, EN_CHANGE, &CDivideDlg::textChanged); })

CDivideDlg::CDivideDlg(QWidget* parent) : CDialog(icids::kDlgDivide, parent) {}

BOOL CDivideDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* edit = ControlAs<QLineEdit>(kNumber);
  // The edit is the validator's parent and deletes it. The validator admits up to 999999, so the
  // limit on parts is still enforced by ParseDivide.
  if (edit && (CountOnly || astronomy)) edit->setValidator(new QIntValidator(0, 999999, edit));
  if (auto* units = ControlAs<QComboBox>(kUnit)) {
    const QSignalBlocker quiet(units);
    units->clear();
    if (astronomy) {
      units->hide();
    } else {
      // Entries are added in the order of LengthUnits, because OnOK uses the combo's index to look
      // up the unit. Entry 0 stands for a number of parts, so a count-only dialog stops after it.
      for (const LengthUnit& u : LengthUnits()) {
        units->addItem(WToQt(Format(u"%s (%s)", u.name, u.abbreviation)));
        if (CountOnly) break;
      }
      // The inner max keeps the upper bound at 0 or more, which std::clamp needs when the list is
      // empty.
      units->setCurrentIndex(CountOnly ? 0 : std::clamp(Settings().currentUnit, 0, std::max(units->count() - 1, 0)));
    }
  }
  // Sets the OK button for the initial text, before any edit has sent a change.
  textChanged();
  return TRUE;
}

// Text of spaces alone counts as blank and disables OK.
void CDivideDlg::textChanged() { GetDlgItem(IDOK).EnableWindow(!Trim(GetDlgItemText(kNumber)).empty()); }

void CDivideDlg::OnOK() {
  double ratio = 1;
  if (!CountOnly && !astronomy) {
    auto* units = ControlAs<QComboBox>(kUnit);
    const int i = units ? units->currentIndex() : -1;
    // Without a usable unit there is no ratio to convert with, so OK is disabled and the dialog
    // stays open.
    if (i < 0 || static_cast<size_t>(i) >= LengthUnits().size()) {
      GetDlgItem(IDOK).EnableWindow(FALSE);
      return;
    }
    ByCount = i == 0;
    ratio = LengthUnits()[static_cast<size_t>(i)].ratio;
  } else {
    ByCount = true;
  }
  const DivideAnswer a = ParseDivide(GetDlgItemText(kNumber), ByCount, ratio);
  if (a.verdict != DivideAnswer::kOk) {
    AfxMessageBox(i18n_string(a.verdict == DivideAnswer::kInput ? "ids_inputv" : "ids_outofrange"), MB_OK | MB_ICONERROR);
    GotoDlgCtrl(kNumber);
    return;
  }
  // The field that does not apply is set to 0, so Parts and Spacing never both carry a value.
  Parts = ByCount ? a.parts : 0;
  Spacing = ByCount ? 0 : a.spacing;
  EndDialog(IDOK);
}

void DivideImage(CScopeView& view) {
  CScopeApp* app = theApp();
  CDivideDlg dlg(view.window());
  dlg.astronomy = app && app->astronomy;
  // Must be set before DoModal, since OnInitDialog reads both flags. A resolution of practically
  // zero means the image has no calibration to measure a length with.
  dlg.CountOnly = dlg.astronomy || view.resolution() <= 2.220446049250313e-16;
  if (dlg.DoModal() != IDOK) return;
  GridLineRecord r;
  // Bit 2 is set in both cases and bit 4 marks a spacing: 4 parts give flags 2 and count 4, a
  // length gives flags 6 and count 0.
  r.flags = 2 | (dlg.ByCount ? 0 : 4);
  r.count = dlg.ByCount ? static_cast<uint32_t>(dlg.Parts) : 0;
  r.spacing = dlg.ByCount ? 0 : dlg.Spacing;
  // Replaces the whole list, so earlier grid records are dropped. The profile bytes below are made
  // from this new list.
  view.gridLines = {r};
  if (app) {
    const std::vector<uint8_t> bytes = GridRecordsToBytes(view.gridLines);
    app->WriteProfileBinary(u"Ruler", u"GridLineV2", bytes.data(), bytes.size());
  }
  view.SetGridMode(3);
}

void RegisterDivideTemplate() {
  RegisterDialogTemplate({icids::kDlgDivide, "IDD_DIVIDE", u"Divide", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Edit(kNumber);
                            b.Combo(kUnit);
                            b.EndRow();
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
