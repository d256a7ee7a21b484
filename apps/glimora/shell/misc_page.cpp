/*
 * Builds the options page and moves its values between the controls and the application's profile.
 * The constructor registers the dialog template, OnInitDialog fills the controls from the stored
 * keys or their defaults, and a change in a control merely marks the page as modified. Nothing is
 * stored until OnApply writes all the values back. The scroll mode is also held in the application
 * object, and the page remembers the corner picture's size so that a running live focus stacking
 * is told of real changes only.
 */
#include "shell/misc_page.h"

#include <QComboBox>

#include <algorithm>

#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/resource.h"

using namespace misc_page;

namespace {

// The corner picture's width by "EDF"/"Size": 0 is 40 % of the view, each step 5 % less, 6 is 10 %.
constexpr int kInsetSteps = 7;

// The translation when the key has one, otherwise the English text given with the call.
QString text(const char* key, const char16_t* english) { return WToQt(i18n_has(key) ? i18n_string(key) : english); }

void tick(CDialog& d, int id, bool on) { d.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
// Any state other than BST_CHECKED counts as 0, so the profile gets nothing but 0 or 1.
int ticked(const CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0; }

}  // namespace

void misc_page::RegisterMiscPageTemplate() {
  RegisterDialogTemplate({kDlgMisc, "IDD_MISC", u"Options", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Live focus stacking");
                            b.Field(u"&Method:", b.Combo(kMethod));
                            b.Field(u"&Live picture in the corner:", b.Combo(kInsetSize));
                            b.Check(kEdfCalibrate, u"&Calibrate the result as the live video");
                            b.Check(kEdfNoAutoExposure, u"Turn &auto exposure off while it runs");
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Live stitching");
                            b.Check(kAutoCrop, u"C&rop the mosaic to its picture");
                            b.Check(kStitchCalibrate, u"Ca&librate the result as the live video");
                            b.Check(kStitchNoAutoExposure, u"Turn auto e&xposure off while it runs");
                            b.Check(kCentred, u"&Keep the live frame in the middle of the window");
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Export");
                            b.Check(kExportOptions, u"Ask for the label &font when exporting with measurements");
                            b.EndGroup();
                            b.Stretch();
                          }});
}

// Check boxes report by command and combo boxes by CBN_SELCHANGE. A new control has to be added to
// one of these lists, or changing it would not mark the page as modified.
GL_MESSAGE_MAP(CMiscPage, CPropertyPage, [](MessageMapOf<CMiscPage>& m) {
  for (int id : {kEdfCalibrate, kEdfNoAutoExposure, kAutoCrop, kStitchCalibrate, kStitchNoAutoExposure, kCentred, kExportOptions})
    m.Command(static_cast<UINT>(id), &CMiscPage::OnChange);
  for (int id : {kMethod, kInsetSize}) m.Notify(static_cast<UINT>(id), CBN_SELCHANGE, &CMiscPage::OnChange);
})

CMiscPage::CMiscPage(CScopeApp& app) : CPropertyPage(kDlgMisc, i18n_has("ids_miscpage") ? i18n_string("ids_miscpage") : u"Options"), app_(app) {
  RegisterMiscPageTemplate();
}

BOOL CMiscPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  auto* method = ControlAs<QComboBox>(kMethod);
  // The position of an entry is the number stored under "Method", so reordering the entries would
  // change what stored profiles mean.
  method->addItem(text("ids_edfc", u"Pyramid, sharpest detail"));
  method->addItem(text("ids_edfw", u"Pyramid, weighted detail"));
  method->addItem(text("ids_edff", u"Weighted average"));
  // A stored value out of range goes to the nearest end: 7 selects entry 2, -1 selects entry 0.
  method->setCurrentIndex(std::clamp(static_cast<int>(app_.GetProfileInt(u"EDF", u"Method", 0)), 0, 2));
  auto* inset = ControlAs<QComboBox>(kInsetSize);
  // Step 3, the default, reads 40 - 15 = 25 %.
  for (int i = 0; i < kInsetSteps; ++i) inset->addItem(QString("%1 %").arg(40 - 5 * i));
  const int size = static_cast<int>(app_.GetProfileInt(u"EDF", u"Size", 3));
  // Unlike the method, a size out of range falls back to the default: 9 gives step 3, not 6.
  insetSize_ = size >= 0 && size < kInsetSteps ? size : 3;
  inset->setCurrentIndex(insetSize_);
  tick(*this, kEdfCalibrate, app_.GetProfileInt(u"EDF", u"Res", 1) != 0);
  tick(*this, kEdfNoAutoExposure, app_.GetProfileInt(u"EDF", u"DisableAutoExpo", 1) != 0);
  tick(*this, kAutoCrop, app_.GetProfileInt(u"Stitch", u"AutoCrop", 1) != 0);
  tick(*this, kStitchCalibrate, app_.GetProfileInt(u"Stitch", u"Res", 1) != 0);
  tick(*this, kStitchNoAutoExposure, app_.GetProfileInt(u"Stitch", u"DisableAutoExpo", 1) != 0);
  // Read from the application object, not from the profile; OnApply keeps the two equal.
  tick(*this, kCentred, app_.scrollMode != 0);
  tick(*this, kExportOptions, app_.GetProfileInt(u"ExportOptions", u"ShowDlg", 1) != 0);
  return TRUE;
}

BOOL CMiscPage::OnApply() {
  // A combo box without a selection has the index -1, which is stored as 0.
  const int size = std::max(0, ControlAs<QComboBox>(kInsetSize)->currentIndex());
  app_.WriteProfileInt(u"EDF", u"Method", std::max(0, ControlAs<QComboBox>(kMethod)->currentIndex()));
  app_.WriteProfileInt(u"EDF", u"Size", size);
  app_.WriteProfileInt(u"EDF", u"Res", ticked(*this, kEdfCalibrate));
  app_.WriteProfileInt(u"EDF", u"DisableAutoExpo", ticked(*this, kEdfNoAutoExposure));
  app_.WriteProfileInt(u"Stitch", u"AutoCrop", ticked(*this, kAutoCrop));
  app_.WriteProfileInt(u"Stitch", u"DisableAutoExpo", ticked(*this, kStitchNoAutoExposure));
  app_.WriteProfileInt(u"Stitch", u"Res", ticked(*this, kStitchCalibrate));
  app_.scrollMode = ticked(*this, kCentred);
  app_.WriteProfileInt(u"Stitch", u"ScrollMode", app_.scrollMode);
  app_.WriteProfileInt(u"ExportOptions", u"ShowDlg", ticked(*this, kExportOptions));
  // The live focus-stacking view takes the new corner picture's size at once.
  if (size != insetSize_) {
    // Remembered so that applying again without a new choice posts nothing.
    insetSize_ = size;
    // The message carries no size, so the key has to be written before it is posted. The handle is
    // null while no view runs, and IsWindow keeps the message from going to such a handle.
    if (CMainFrame* f = app_.MainFrame(); f && IsWindow(f->liveEdfView)) ::PostMessage(f->liveEdfView, ids::kMsgEdfInsetSize, 0, 0);
  }
  return CPropertyPage::OnApply();
}
