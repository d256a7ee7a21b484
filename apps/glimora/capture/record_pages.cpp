/*
 * Builds the two recording pages of the preferences and moves their values between the controls
 * and the application's settings. OnInitDialog loads the controls from app_, the message maps keep
 * the sample and the enabled states in step with edits, and OnApply writes both app_ and the
 * profile section "Record". The record page checks its input before its first write, so a refused
 * apply leaves the stored settings as they were. Both pages edit the same rename flag, so the page
 * applied last decides it.
 */
#include "capture/record_pages.h"

#include <QComboBox>
#include <QLabel>

#include "camera/capdeck_settings.h"
#include "capdeck/capdeck.h"
#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/naming_controls.h"
#include "capture/record_naming.h"
#include "shell/app.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

using namespace naming_id;
constexpr int kRename = 1059, kTimeOn = 1066, kFrameOn = 1172, kTime = 1086, kFrames = 1089, kOption = 1092;
// kQuickOn has the same number as kTimeOn; this works because the two controls sit in different
// dialogs. kRename is used by both pages.
constexpr int kQuickOn = 1066, kTip = 1141, kFileNames = 1478, kFolders = 1589;

}  // namespace

void RegisterRecordPages() {
  RegisterDialogTemplate({kDlgRecord, "IDD_RECORD", u"Record", [](DialogBuilder& b) {
                            BuildNamingFields(b, false);
                            b.Check(kRename, u"Show the rename dialog");
                            CheckedEditRow(b, kTimeOn, u"Time Limit (Second(s)):", kTime);
                            CheckedEditRow(b, kFrameOn, u"Frame Limit:", kFrames);
                            b.Button(kOption, u"Option...");
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgQuickRecord, "IDD_RECORD", u"Quick Record", [](DialogBuilder& b) {
                            b.Check(kQuickOn, u"Enable");
                            b.Check(kRename, u"Show the rename dialog");
                            // Stays empty here; OnInitDialog puts in the translated text.
                            b.Label(kTip, u"");
                            b.BeginRow();
                            b.Button(kFileNames, u"File Name Options...");
                            b.Button(kFolders, u"Directory Options...");
                            b.EndRow();
                            b.Stretch();
                          }});
}

// ---- record page ----

GL_MESSAGE_MAP(CRecordPage, CPropertyPage, [](MessageMapOf<CRecordPage>& m) {
  // The file type goes through OnFileType, which ends in UpdateSample, so a change to any of the
  // five naming controls refreshes the sample.
  m.Notify(kFileType, CBN_SELCHANGE, &CRecordPage::OnFileType)
      .Notify(kNameFormat, CBN_SELCHANGE, &CRecordPage::UpdateSample)
      .Notify(kSub, CBN_SELCHANGE, &CRecordPage::UpdateSample)
      .Notify(kPrefix, EN_CHANGE, &CRecordPage::UpdateSample)
      .Notify(kFolder, EN_CHANGE, &CRecordPage::UpdateSample)
      .Command(kTimeOn, &CRecordPage::OnLimitChecks)
      .Command(kFrameOn, &CRecordPage::OnLimitChecks)
      .Command(kOption, [](CRecordPage& p) {
        // A negative result skips the settings save report.
        if (capdeck_record_options(p.m_hWnd) >= 0) ReportCaptureSettingsSave();
      });
})

CRecordPage::CRecordPage(CScopeApp& app) : CPropertyPage(kDlgRecord, CaptureKeyText("ids_record")), app_(app) {}

BOOL CRecordPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  WString folder;
  GetProfileSavePath(this, folder, u"Record", true);
  NamingState n{folder, app_.recordPrefix, {}, app_.recordFormat, app_.recordSubdir, true, app_.targetName,
                {u"ser", u"avi", u"mp4"}};
  FillNamingControls(*this, n);
  // The list order ser, avi, mp4 matches the file type numbers, so the index is the stored value.
  // The clamp keeps a stray setting on a real entry: 7 selects mp4.
  if (auto* c = ControlAs<QComboBox>(kFileType)) c->setCurrentIndex(std::clamp(app_.recordExt, 0, 2));
  CheckDlgButton(kRename, app_.recordRenameDlg ? 1 : 0);
  CheckDlgButton(kTimeOn, app_.recordLimitTimeOn ? 1 : 0);
  CheckDlgButton(kFrameOn, app_.recordLimitFrameOn ? 1 : 0);
  SetDlgItemInt(kTime, app_.recordLimitTime);
  SetDlgItemInt(kFrames, app_.recordLimitFrame);
  // Called by hand to bring the edit fields and the option button in line with the values just
  // loaded.
  OnLimitChecks();
  OnFileType();
  // Must come last: OnLimitChecks marks the page modified, and the sample update may do so too,
  // although the user has changed nothing yet.
  SetModified(FALSE);
  return TRUE;
}

// The option button is enabled for index 2, mp4, alone. The sample is refreshed as well because
// its extension depends on the type.
void CRecordPage::OnFileType() {
  const auto* c = ControlAs<QComboBox>(kFileType);
  GetDlgItem(kOption).EnableWindow(c && c->currentIndex() == 2);
  UpdateSample();
}

void CRecordPage::OnLimitChecks() {
  // Each check box governs its own edit field. The text in a disabled field is kept, but OnApply
  // does not read it.
  GetDlgItem(kTime).EnableWindow(IsDlgButtonChecked(kTimeOn));
  GetDlgItem(kFrames).EnableWindow(IsDlgButtonChecked(kFrameOn));
  SetModified(TRUE);
}

void CRecordPage::UpdateSample() {
  const auto* c = ControlAs<QComboBox>(kFileType);
  // With no selection the index is -1, which RecordExtension would turn into "ser", so the sample
  // is left alone.
  if (!c || c->currentIndex() < 0) return;
  // The page is marked modified only when UpdateNamingSample returns true.
  if (UpdateNamingSample(*this, true, app_.targetName, RecordExtension(c->currentIndex()))) SetModified(TRUE);
}

// Works in two halves: up to the prefix check any bad field returns FALSE, and only after it are
// the profile and app_ written. A new check belongs in the first half, or a refusal would leave
// the settings half stored.
BOOL CRecordPage::OnApply() {
  WString base, folder;
  GetProfileSavePath(this, base, u"Record", true);
  if (!ValidateFolderControl(*this, kFolder, base, folder)) return FALSE;
  const bool timeOn = IsDlgButtonChecked(kTimeOn), frameOn = IsDlgButtonChecked(kFrameOn);
  uint32_t time = 0, frames = 0;
  if (timeOn) {
    // ParseDialogUnsigned accepts an empty text as 0, so the blank case is tested separately. A
    // blank field is thus reported as an invalid integer and a typed 0 as out of range.
    if (!ParseDialogUnsigned(GetDlgItemText(kTime), time) || Trim(GetDlgItemText(kTime)).empty())
      return RefuseField(*this, kTime, "ids_integerinvalid");
    if (time < 1 || time > 36000) return RefuseField(*this, kTime, "ids_outofrange");
  }
  if (frameOn) {
    if (!ParseDialogUnsigned(GetDlgItemText(kFrames), frames) || Trim(GetDlgItemText(kFrames)).empty())
      return RefuseField(*this, kFrames, "ids_integerinvalid");
    // Both ends are allowed: 1 and 1000000 pass, 1000001 is refused.
    if (frames < 1 || frames > 1000000) return RefuseField(*this, kFrames, "ids_outofrange");
  }
  const int scheme = SelectedScheme(*this);
  const WString prefix = Trim(GetDlgItemText(kPrefix));
  if (!IsValidFileNameText(prefix)) return RefuseField(*this, kPrefix, "ids_filenr");
  const int format = SelectedNameFormat(*this);
  const auto* type = ControlAs<QComboBox>(kFileType);
  // No selection, index -1, is stored as 0, which is ser.
  const int ext = type ? std::max(type->currentIndex(), 0) : 0;
  app_.recordRenameDlg = IsDlgButtonChecked(kRename) ? 1 : 0;
  // An empty folder leaves the stored path and app_.recordFolder as they are.
  if (!folder.empty()) app_.WriteProfileString(u"Record", u"Path", folder);
  app_.WriteProfileString(u"Record", u"Title", prefix);
  app_.WriteProfileInt(u"Record", u"ShowRenameDlg", app_.recordRenameDlg);
  app_.WriteProfileInt(u"Record", u"Format", format);
  app_.WriteProfileInt(u"Record", u"Ext", ext);
  // A limit is written only while it is switched on. With the time limit off, 99999 in its field
  // is ignored and an earlier 60 survives for the next time it is switched on. The on/off flags
  // are written in either case.
  if (frameOn) app_.WriteProfileInt(u"Record", u"LimitFrame", static_cast<int>(frames));
  if (timeOn) app_.WriteProfileInt(u"Record", u"LimitTime", static_cast<int>(time));
  app_.WriteProfileInt(u"Record", u"bLimitFrame", frameOn ? 1 : 0);
  app_.WriteProfileInt(u"Record", u"bLimitTime", timeOn ? 1 : 0);
  app_.WriteProfileInt(u"Record", u"Subdir", scheme);
  if (!folder.empty()) app_.recordFolder = folder;
  app_.recordPrefix = prefix;
  app_.recordFormat = format;
  app_.recordExt = ext;
  app_.recordLimitTimeOn = timeOn ? 1 : 0;
  app_.recordLimitFrameOn = frameOn ? 1 : 0;
  if (timeOn) app_.recordLimitTime = static_cast<int>(time);  // off: the last limit stays
  if (frameOn) app_.recordLimitFrame = static_cast<int>(frames);
  app_.recordSubdir = scheme;
  return CPropertyPage::OnApply();
}

// ---- quick record ----

GL_MESSAGE_MAP(CQuickRecordPage, CPropertyPage, [](MessageMapOf<CQuickRecordPage>& m) {
  m.Command(kQuickOn, &CQuickRecordPage::OnEnable)
      .Command(kRename, [](CQuickRecordPage& p) { p.SetModified(TRUE); })
      .Command(kFileNames, [](CQuickRecordPage& p) {
        if (capdeck_record_file_options(p.m_hWnd) >= 0) ReportCaptureSettingsSave();
      })
      .Command(kFolders, [](CQuickRecordPage& p) {
        if (capdeck_record_dir_options(p.m_hWnd) >= 0) ReportCaptureSettingsSave();
      });
})

CQuickRecordPage::CQuickRecordPage(CScopeApp& app) : CPropertyPage(kDlgQuickRecord, CaptureKeyText("ids_quickrecord")), app_(app) {}

BOOL CQuickRecordPage::OnInitDialog() {
  SetDlgItemText(kTip, u"");
  CPropertyPage::OnInitDialog();
  SetDlgItemText(kTip, TextOr("ids_quickrecordtip",
                              u"When Quick Record is enabled, the record wizard will not be shown. When start quick "
                              u"recording:\n"
                              u"1. The file name and directory will be auto generated according to \"File Name "
                              u"Options\" and \"Directory Options\";\n"
                              u"2. The bitrate is equal to the default bitrate (calculated based on video width, height, "
                              u"and frame rate) multiplied by the bitrate scaling percentage used for the last "
                              u"recording;\n"
                              u"3. The others (such as the codec, time-lapse, etc) will be the same with the last used."));
  // The tip has long lines, which wrap to the label's width.
  if (auto* tip = ControlAs<QLabel>(kTip)) tip->setWordWrap(true);
  CheckDlgButton(kRename, app_.recordRenameDlg ? 1 : 0);
  CheckDlgButton(kQuickOn, app_.quickRecord ? 1 : 0);
  // Uses the stored flag at start; OnEnable follows the check box from then on.
  GetDlgItem(kRename).EnableWindow(app_.quickRecord != 0);
  return TRUE;
}

void CQuickRecordPage::OnEnable() {
  SetModified(TRUE);
  GetDlgItem(kRename).EnableWindow(IsDlgButtonChecked(kQuickOn));
}

// There is no input to refuse here, so both flags are stored directly. The rename check is stored
// even while its box is disabled, so switching quick recording off does not clear it.
BOOL CQuickRecordPage::OnApply() {
  app_.recordRenameDlg = IsDlgButtonChecked(kRename) ? 1 : 0;
  app_.WriteProfileInt(u"Record", u"ShowRenameDlg", app_.recordRenameDlg);
  app_.quickRecord = IsDlgButtonChecked(kQuickOn) ? 1 : 0;
  app_.WriteProfileInt(u"Record", u"QuickRecord", app_.quickRecord);
  return CPropertyPage::OnApply();
}
