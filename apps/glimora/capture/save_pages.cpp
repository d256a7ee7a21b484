/*
 * Two property pages edit the application's capture naming, and one of them also sets the timed
 * astronomy capture. Each page fills its controls from the application object, redraws a sample
 * name on every naming change, and touches the application and the stored profile only once its
 * checks in OnApply have passed. Both pages write the same prefix, name format and file type
 * through SetCaptureNaming, so applying one changes what the other shows next time. Folder and
 * subfolder scheme are kept separately for each page.
 */
#include "capture/save_pages.h"

#include <QLabel>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/naming_controls.h"
#include "shell/app.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

using namespace naming_id;
// The tests reach these controls by their plain numbers, so an id changed here has to change there
// too.
constexpr int kRename = 1059, kTip = 1104;
constexpr int kEveryFrame = 1197, kTimeSlot = 1207, kInterval = 1027, kLimit = 1030, kTotal = 1034;

// The page's folder, prefix and scheme checked; false keeps the page.
bool ReadNaming(CDialog& d, const WString& base, WString& folder, WString& prefix, int& scheme) {
  // The outputs count only when the result is true: a refused prefix returns false with folder and
  // scheme already filled in.
  if (!ValidateFolderControl(d, kFolder, base, folder)) return false;
  scheme = SelectedScheme(d);
  // Trimmed before the check, so blanks around the prefix are neither refused nor stored.
  prefix = Trim(d.GetDlgItemText(kPrefix));
  return IsValidFileNameText(prefix) || RefuseField(d, kPrefix, "ids_filenr");
}

}  // namespace

// Example: type id 0 with the text "fit" replaces captureFileType when app.astronomy is set;
// otherwise the earlier type stays, while prefix and name format change in both cases. An empty
// text leaves the type alone whatever the id.
void SetCaptureNaming(CScopeApp& app, uint32_t typeId, int nameFormat, const WString& typeText, const WString& prefix) {
  app.capturePrefix = prefix;
  app.captureNameFormat = nameFormat;
  if (!typeText.empty() && ((typeId != 0 && typeId != 17) || (app.astronomy && typeId == 0))) app.captureFileType = typeText;
}

// Both templates take their naming controls from BuildNamingFields, which is why the two pages can
// share ReadNaming and the sample helpers. The ids used here are the ones the page constructors
// hand to CPropertyPage.
void RegisterSavePages() {
  RegisterDialogTemplate({kDlgQuickSave, "IDD_BATCHSAVE", u"Quick Save", [](DialogBuilder& b) {
                            BuildNamingFields(b, false);
                            b.Check(kRename, u"Show the rename dialog");
                            b.Label(kTip, u"");
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgAutoastro, "IDD_AUTO", u"Capture", [](DialogBuilder& b) {
                            BuildNamingFields(b, false);
                            BuildIntervalFields(b);
                            b.Stretch();
                          }});
}

// ---- quick save ----

GL_MESSAGE_MAP(CQuickSavePage, CPropertyPage, [](MessageMapOf<CQuickSavePage>& m) {
  // Lists report a new selection and edit fields report typing, so the two groups need different
  // notification codes for the same handler.
  for (int id : {kNameFormat, kFileType, kSub}) m.Notify(id, CBN_SELCHANGE, &CQuickSavePage::UpdateSample);
  for (int id : {kPrefix, kFolder}) m.Notify(id, EN_CHANGE, &CQuickSavePage::UpdateSample);
  // The rename box has no part in the file name, so it marks the page as changed without redrawing
  // the sample.
  m.Command(kRename, [](CQuickSavePage& p) { p.SetModified(TRUE); });
})

CQuickSavePage::CQuickSavePage(CScopeApp& app) : CPropertyPage(kDlgQuickSave, CaptureKeyText("ids_quicksave")), app_(app) {}

BOOL CQuickSavePage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(kTip, TextOr("ids_quicksavetip",
                              u"1. The above settings will be applied to the \"Quick Save\" menu command and the \"Quick "
                              u"Save\" toolbar button; when Quick Save is called, images will be saved quickly according "
                              u"to the above settings in the specified directory.\n"
                              u"2. If RGB48 format is selected, the image will always be saved as a tif file because only "
                              u"tif file could support RGB48 format."));
  // The tip holds long sentences; without word wrap the label would ask for the width of its
  // longest line.
  if (auto* tip = ControlAs<QLabel>(kTip)) tip->setWordWrap(true);
  WString folder;
  GetProfileSavePath(this, folder, u"QuickSave", true);
  NamingState n{folder, app_.capturePrefix, app_.captureFileType, app_.captureNameFormat, app_.captureSubdir, false, {},
                FillCaptureFileTypes(false, app_.GetProfileInt(u"Auto", u"BMP", 0) != 0)};
  FillNamingControls(*this, n);
  CheckDlgButton(kRename, app_.quickSaveRenameDlg ? 1 : 0);
  UpdateSample();
  // Has to come after UpdateSample, which may itself mark the page as changed; a freshly opened
  // page would otherwise look edited.
  SetModified(FALSE);
  return TRUE;
}

void CQuickSavePage::UpdateSample() {
  if (UpdateNamingSample(*this, false, {})) SetModified(TRUE);
}

// All checks run before the first write, so a refused page leaves both the application and the
// profile as they were.
BOOL CQuickSavePage::OnApply() {
  WString base, folder, prefix;
  int scheme = 0;
  GetProfileSavePath(this, base, u"Auto", true);
  if (!ReadNaming(*this, base, folder, prefix, scheme)) return FALSE;
  // List entries may carry a description after the extension: "fit (FITS)" is cut to "fit", and
  // that short text is what gets looked up and stored.
  const WString type = CutAtFirstBlank(SelectedFileTypeText(*this));
  // An empty folder does not overwrite the stored path.
  if (!folder.empty()) app_.WriteProfileString(u"QuickSave", u"Path", folder);
  app_.WriteProfileInt(u"Auto", u"Subdir", scheme);
  app_.captureSubdir = scheme;
  app_.quickSaveRenameDlg = IsDlgButtonChecked(kRename) ? 1 : 0;
  app_.WriteProfileInt(u"QuickSave", u"ShowRenameDlg", app_.quickSaveRenameDlg);
  SetCaptureNaming(app_, FileTypeIdOf(type), SelectedNameFormat(*this), type, prefix);
  return CPropertyPage::OnApply();
}

// ---- astronomy capture ----

GL_MESSAGE_MAP(CAutoastroPage, CPropertyPage, [](MessageMapOf<CAutoastroPage>& m) {
  for (int id : {kNameFormat, kFileType, kSub}) m.Notify(id, CBN_SELCHANGE, &CAutoastroPage::UpdateSample);
  for (int id : {kPrefix, kFolder}) m.Notify(id, EN_CHANGE, &CAutoastroPage::UpdateSample);
  // The two radio buttons share one handler and differ only in the flag they pass.
  m.Command(kEveryFrame, [](CAutoastroPage& p) { p.OnEveryFrame(true); })
      .Command(kTimeSlot, [](CAutoastroPage& p) { p.OnEveryFrame(false); })
      .Command(kLimit, &CAutoastroPage::OnLimit);
})

CAutoastroPage::CAutoastroPage(CScopeApp& app, int captureFormat)
    : CPropertyPage(kDlgAutoastro, CaptureKeyText("ids_autocapture")), app_(app), format_(captureFormat) {}

BOOL CAutoastroPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The profile is asked only while the application holds no folder; after that the folder in
  // memory wins.
  if (app_.astroCaptureFolder.empty()) GetProfileSavePath(this, app_.astroCaptureFolder, u"Autoastro", true);
  const std::vector<WString> types =
      format_ == 1 ? std::vector<WString>{u"fit (FITS)"} : FillCaptureFileTypes(true, false);
  FillNamingControls(*this, {app_.astroCaptureFolder, app_.capturePrefix, app_.captureFileType, app_.captureNameFormat,
                             app_.autoastroSubdir, true, app_.targetName, types});
  SetDlgItemInt(kInterval, app_.autoastroInterval);
  SetDlgItemInt(kTotal, app_.autoastroTimes);
  // The call clears the whole id range from kEveryFrame to kTimeSlot before checking one button,
  // so no unrelated button may take an id between 1197 and 1207.
  CheckRadioButton(kEveryFrame, kTimeSlot, app_.autoastroAll ? kEveryFrame : kTimeSlot);
  CheckDlgButton(kLimit, app_.autoastroLimitOn ? 1 : 0);
  // The interval matters only in time slot mode and the total only with the limit on; the handlers
  // below keep the same rule as the user clicks.
  GetDlgItem(kInterval).EnableWindow(!app_.autoastroAll);
  GetDlgItem(kTotal).EnableWindow(app_.autoastroLimitOn != 0);
  UpdateSample();
  SetModified(FALSE);
  return TRUE;
}

void CAutoastroPage::UpdateSample() {
  // RGB48 is always FITS; a type the library does not know too.
  WString ext;
  if (format_ == 2 || FileTypeIdOf(SelectedFileTypeText(*this)) == 0) ext = u"fit";
  if (UpdateNamingSample(*this, true, app_.targetName, ext)) SetModified(TRUE);
}

void CAutoastroPage::OnEveryFrame(bool on) {
  GetDlgItem(kInterval).EnableWindow(!on);
  SetModified(TRUE);
}

void CAutoastroPage::OnLimit() {
  GetDlgItem(kTotal).EnableWindow(IsDlgButtonChecked(kLimit));
  SetModified(TRUE);
}

// Only fields in use are checked, and nothing is stored until the last check has passed.
BOOL CAutoastroPage::OnApply() {
  WString base, folder, prefix;
  int scheme = 0;
  GetProfileSavePath(this, base, u"Autoastro", true);
  if (!ValidateFolderControl(*this, kFolder, base, folder)) return FALSE;
  const bool everyFrame = IsDlgButtonChecked(kEveryFrame) != 0, limit = IsDlgButtonChecked(kLimit) != 0;
  // Each optional stays empty when its field is not in use, which later tells the store step to
  // keep the old number.
  std::optional<int> interval, total;
  // The assignment inside the condition is intended: an empty result means the field was refused,
  // so 0 or 3601 keeps the page open while 1 and 3600 pass.
  if (!everyFrame && !(interval = RangedField(*this, kInterval, 1, 3600))) return FALSE;
  if (limit && !(total = RangedField(*this, kTotal, 1, 99999))) return FALSE;
  if (!ReadNaming(*this, base, folder, prefix, scheme)) return FALSE;
  const WString type = CutAtFirstBlank(SelectedFileTypeText(*this));
  if (!folder.empty()) app_.WriteProfileString(u"Autoastro", u"Path", folder);
  app_.WriteProfileInt(u"Autoastro", u"Subdir", scheme);
  SetCaptureNaming(app_, FileTypeIdOf(type), SelectedNameFormat(*this), type, prefix);
  // The folder in memory must follow the profile, since OnInitDialog prefers it and would
  // otherwise show the old folder again.
  if (!folder.empty()) app_.astroCaptureFolder = folder;
  app_.autoastroSubdir = scheme;
  app_.autoastroAll = everyFrame ? 1 : 0;
  app_.autoastroLimitOn = limit ? 1 : 0;
  if (total) app_.autoastroTimes = *total;        // otherwise the previous values stay
  if (interval) app_.autoastroInterval = *interval;
  // Written from the application's fields rather than from the controls, so an unused interval or
  // total is stored again with its kept value.
  app_.WriteProfileInt(u"Autoastro", u"AutoastroAll", app_.autoastroAll);
  app_.WriteProfileInt(u"Autoastro", u"bAutoastroTimes", app_.autoastroLimitOn);
  app_.WriteProfileInt(u"Autoastro", u"AutoastroTimes", app_.autoastroTimes);
  // The key's spelling is part of the stored settings: altering it would lose the intervals users
  // have already saved.
  app_.WriteProfileInt(u"Autoastro", u"AutoastroInteval", app_.autoastroInterval);
  return CPropertyPage::OnApply();
}
