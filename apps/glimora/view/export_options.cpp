/*
 * Derives the label font of an export from the image height and two profile values, and runs the
 * dialog that edits them. The dialog works on its own ExportFontOptions: slider and Defaults
 * button change that object first and the fields follow, while the weight box is read only on OK.
 * The profile is read when the options are built and written only by Accept, so after a cancel the
 * options object may have changed but the profile has not.
 */
#include "view/export_options.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>

#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "widgets/resource.h"

using namespace export_options;

namespace {

constexpr const char16_t* kSection = u"ExportOptions";
// The order matters: the position is the combo box index, the stored "fontweight" and the argument
// of FontWeightOf.
constexpr const char* kWeightKeys[] = {"ids_fontweightnormal", "ids_fontweightbold", "ids_fontweightheavy"};

// Both profile values and control values pass through these clamps, so a stored zoom of 10 becomes
// 25 and one of 999 becomes 400.
int ClampZoom(int z) { return std::clamp(z, kZoomMin, kZoomMax); }
int ClampWeight(int w) { return std::clamp(w, 0, 2); }

}  // namespace

int export_options::FontWeightOf(int choice) { return choice <= 0 ? 400 : choice == 1 ? 700 : 900; }

void export_options::RegisterExportOptionsResources() {
  RegisterDialogTemplate({kDlgExportOptions, "IDD_EXPORTOPTIONS", u"Export Options", [](DialogBuilder& b) {
                            b.Field(u"Default font size:", b.Label(kBaseSize, u"0"));
                            b.Field(u"Font Size:", b.Label(kFontSize, u"0"));
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"25%");
                            QSlider* s = b.Slider(kZoom, kZoomMin, kZoomMax);
                            s->setTickInterval(25);
                            s->setTickPosition(QSlider::TicksBelow);
                            s->setMinimumWidth(240);
                            b.Label(IDC_STATIC, u"400%");
                            b.EndRow();
                            b.Field(u"Font Weight:", b.Combo(kWeight));
                            b.BeginRow();
                            b.Button(kDefaults, u"Defaults");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
}

// ---- the values ----

ExportFontOptions::ExportFontOptions(int imageHeight, const CWinApp& profile)
    : baseFontSize(imageHeight * 16 / 1024),
      weight(ClampWeight(profile.GetProfileInt(kSection, u"fontweight", kWeightDefault))),
      zoom(ClampZoom(profile.GetProfileInt(kSection, u"fontzoom", kZoomDefault))) {
  // Integer division drops the fraction: a height of 1000 gives a base of 15, and at 50 percent a
  // size of 7.
  fontSize = zoom * baseFontSize / 100;
}

void ExportFontOptions::SetZoom(int percent) {
  zoom = ClampZoom(percent);
  fontSize = baseFontSize * zoom / 100;
}

void ExportFontOptions::Defaults() {
  SetZoom(kZoomDefault);
  weight = kWeightDefault;
}

void ExportFontOptions::Accept(int weightChoice, int zoomPercent, CWinApp& profile) {
  // A combo box without a selection reports -1; the weight then stays as it was.
  if (weightChoice >= 0) weight = ClampWeight(weightChoice);
  SetZoom(zoomPercent);
  profile.WriteProfileInt(kSection, u"fontzoom", zoom);
  profile.WriteProfileInt(kSection, u"fontweight", weight);
}

// ---- the dialog ----

GL_MESSAGE_MAP(CExportOptionsDlg, CDialog, [](MessageMapOf<CExportOptionsDlg>& m) {
  m.On(WM_HSCROLL, &CExportOptionsDlg::OnScroll).Command(kDefaults, &CExportOptionsDlg::OnDefaults);
})

CExportOptionsDlg::CExportOptionsDlg(int imageHeight, CWinApp& profile, QWidget* parent)
    : CDialog(kDlgExportOptions, parent), options(imageHeight, profile), profile_(profile) {}

BOOL CExportOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* box = ControlAs<QComboBox>(kWeight)) {
    // Clearing and filling move the current index, which the box would otherwise signal before
    // show() sets the real choice.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const char* key : kWeightKeys) box->addItem(WToQt(i18n_string(key)));
  }
  show();
  // The slider's signal becomes the WM_HSCROLL of the message map. SendMessage waits for the
  // handler, so the size field is already right when setValue returns.
  if (auto* s = ControlAs<QSlider>(kZoom))
    QObject::connect(s, &QSlider::valueChanged, s, [this] { ::SendMessage(m_hWnd, WM_HSCROLL, static_cast<WPARAM>(kZoom), 0); });
  return TRUE;
}

void CExportOptionsDlg::show() {
  SetDlgItemInt(kBaseSize, options.baseFontSize);
  SetDlgItemInt(kFontSize, options.fontSize);
  if (auto* s = ControlAs<QSlider>(kZoom)) {
    // After Defaults the slider is connected; unblocked, setValue would call OnScroll while the
    // fields are still being filled.
    const QSignalBlocker quiet(s);
    s->setRange(kZoomMin, kZoomMax);
    s->setValue(options.zoom);
  }
  if (auto* box = ControlAs<QComboBox>(kWeight)) box->setCurrentIndex(options.weight);
}

LRESULT CExportOptionsDlg::OnScroll(WPARAM, LPARAM) {
  if (auto* s = ControlAs<QSlider>(kZoom)) options.SetZoom(s->value());
  SetDlgItemInt(kFontSize, options.fontSize);
  return 0;
}

void CExportOptionsDlg::OnDefaults() {
  options.Defaults();
  // OnOK reads the controls, not the options, so without this the old slider position would be
  // stored.
  show();
}

void CExportOptionsDlg::OnOK() {
  const auto* box = ControlAs<QComboBox>(kWeight);
  const auto* s = ControlAs<QSlider>(kZoom);
  // The weight box has no handler, so a new choice reaches the options only here.
  options.Accept(box ? box->currentIndex() : options.weight, s ? s->value() : options.zoom, profile_);
  CDialog::OnOK();
}

bool ConfirmExportOptions(CExportOptionsDlg& dlg, const CWinApp& profile, bool hasObjects) {
  // When the dialog is skipped, dlg.options still holds the values it was built with, and the
  // caller exports with those.
  if (!hasObjects || profile.GetProfileInt(u"ExportOptions", u"ShowDlg", 1) == 0) return true;
  return dlg.DoModal() == IDOK;
}
