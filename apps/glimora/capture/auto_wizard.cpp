/*
 * Builds the time-lapse wizard: step 1 picks images or AVI and the timing, then leads to step 2
 * for file naming or step 3 for the video file. All pages work on the one settings object the
 * sheet is given, so a choice made on one page steers the next. Step 1 stores its values in the
 * profile when it is left, the other two when Finish succeeds. The sheet loads the stored settings
 * before any page fills its controls.
 */
#include "capture/auto_wizard.h"

#include <algorithm>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/naming_controls.h"
#include "capture/save_pages.h"
#include "picfile/picfile.h"
#include "shell/app.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kImage = 1206, kAvi = 1029, kEveryFrame = 1197, kTimeSlot = 1207, kInterval = 1027, kLimit = 1030,
              kTotal = 1034;
// These ids partly repeat those of step 1 (1197 and 1207). They belong to another dialog, so a
// lookup must go through the page that owns the control.
constexpr int kAviFile = 1035, kNone = 1197, kMjpg = 1207, kQuality = 1039, kFrameRate = 1041;

}  // namespace

// The page classes refer to these templates by dialog id, and the same ids serve as the wizard's
// jump targets, so a changed id affects both.
void RegisterAutoWizard() {
  RegisterDialogTemplate({kDlgAutoStep1, "IDD_AUTO", u"Time Lapse", [](DialogBuilder& b) {
                            b.BeginGroup(0, u"Capture");
                            b.Radio(kImage, u"Image", true);
                            b.Radio(kAvi, u"AVI");
                            b.EndGroup();
                            b.BeginGroup(0, u"Interval");
                            BuildIntervalFields(b);
                            b.EndGroup();
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgAutoStep2, "IDD_AUTO", u"Time Lapse", [](DialogBuilder& b) {
                            BuildNamingFields(b, true);
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgAutoStep3, "IDD_AUTO", u"Time Lapse", [](DialogBuilder& b) {
                            b.Field(u"File:", b.Custom(kAviFile, new CMFCEditBrowseCtrlEx));
                            b.BeginGroup(0, u"Compression");
                            b.Radio(kNone, u"None", true);
                            b.Radio(kMjpg, u"MJPG");
                            b.EndGroup();
                            b.Field(u"Quality:", b.Edit(kQuality));
                            b.Field(u"Frame rate:", b.Edit(kFrameRate));
                            b.Stretch();
                          }});
}

// Stored numbers are clamped because the profile may hold anything: an interval of 0 becomes 1 and
// one of 5000 becomes 3600. The fallbacks here, such as 6 seconds and 100 shots, replace the
// defaults of the settings struct. The path is left untouched.
void LoadAutoCaptureSettings(CScopeApp& app, AutoCaptureSettings& s) {
  auto get = [&](const char16_t* key, int def) { return app.GetProfileInt(u"Auto", key, def); };
  s.avi = get(u"Avi", 0) != 0;
  s.compress = get(u"Mjpg", 0) != 0;
  s.sequence = get(u"SeqEnable", 0) != 0;
  s.everyFrame = get(u"CaptureAll", 0) != 0;
  s.limit = get(u"Limit", 1) != 0;
  s.intervalSeconds = std::clamp(get(u"Slot", 6), 1, 3600);
  s.total = std::clamp(get(u"Times", 100), 1, 99999);
  // Undoes the cast to int with which step 2 stores the number.
  s.sequenceStart = static_cast<uint32_t>(get(u"SeqStart", 1));
  s.quality = std::clamp(get(u"Quality", 100), 25, 100);
  s.frameRate = std::clamp(get(u"FrameRate", 5), 1, 30);
}

// ---- step 1 ----

GL_MESSAGE_MAP(CAutoStep1Page, CPropertyPage, [](MessageMapOf<CAutoStep1Page>& m) {
  m.Command(kEveryFrame, &CAutoStep1Page::OnEveryFrame).Command(kTimeSlot, &CAutoStep1Page::OnTimeSlot).Command(kLimit, &CAutoStep1Page::OnLimit);
})

CAutoStep1Page::CAutoStep1Page(CScopeApp& app, AutoCaptureSettings& s)
    : CPropertyPage(kDlgAutoStep1, CaptureKeyText("ids_tl")), app_(app), s_(s) {}

BOOL CAutoStep1Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The two radios' ids run downwards, so each is set by itself.
  CheckDlgButton(kImage, s_.avi ? 0 : 1);
  CheckDlgButton(kAvi, s_.avi ? 1 : 0);
  CheckRadioButton(kEveryFrame, kTimeSlot, s_.everyFrame ? kEveryFrame : kTimeSlot);
  CheckDlgButton(kLimit, s_.limit ? 1 : 0);
  SetDlgItemInt(kInterval, s_.intervalSeconds);
  SetDlgItemInt(kTotal, s_.total);
  GetDlgItem(kInterval).EnableWindow(!s_.everyFrame);
  GetDlgItem(kTotal).EnableWindow(s_.limit);
  return TRUE;
}

BOOL CAutoStep1Page::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_NEXT);
  return TRUE;
}

// The interval radios are not part of DoDataExchange, so the two click handlers are what keep
// everyFrame current for OnKillActive to store.
void CAutoStep1Page::OnEveryFrame() {
  s_.everyFrame = true;
  GetDlgItem(kInterval).EnableWindow(FALSE);
}
void CAutoStep1Page::OnTimeSlot() {
  s_.everyFrame = false;
  GetDlgItem(kInterval).EnableWindow(TRUE);
}
void CAutoStep1Page::OnLimit() {
  s_.limit = IsDlgButtonChecked(kLimit) != 0;
  GetDlgItem(kTotal).EnableWindow(s_.limit);
}

// Runs in both directions, filling the controls or reading them back. Each range check follows its
// own field's transfer, so that a refusal concerns that field. Both numbers are checked even when
// their field is disabled: an interval of 0 is refused with every-frame capture chosen too.
void CAutoStep1Page::DoDataExchange(CDataExchange* dx) {
  int limit = s_.limit ? 1 : 0;
  DDX_Check(dx, kLimit, limit);
  s_.limit = limit != 0;
  DDX_Text(dx, kInterval, s_.intervalSeconds);
  DDV_MinMaxInt(dx, s_.intervalSeconds, 1, 3600);
  DDX_Text(dx, kTotal, s_.total);
  DDV_MinMaxInt(dx, s_.total, 1, 99999);
}

BOOL CAutoStep1Page::OnKillActive() {
  s_.avi = !IsDlgButtonChecked(kImage);
  // A failed check keeps the page active, and nothing has been written to the profile by then.
  if (!UpdateData(TRUE)) return FALSE;
  app_.WriteProfileInt(u"Auto", u"Avi", s_.avi ? 1 : 0);
  app_.WriteProfileInt(u"Auto", u"CaptureAll", s_.everyFrame ? 1 : 0);
  app_.WriteProfileInt(u"Auto", u"Limit", s_.limit ? 1 : 0);
  app_.WriteProfileInt(u"Auto", u"Slot", s_.intervalSeconds);
  app_.WriteProfileInt(u"Auto", u"Times", s_.total);
  return TRUE;
}

LRESULT CAutoStep1Page::OnWizardNext() {
  // The branch below depends on the avi flag, which OnKillActive brings up to date, so it has to
  // run first. Returning -1 keeps the wizard on this page; otherwise the result is the id of the
  // page to show, which lets the AVI path pass over step 2.
  if (!OnKillActive()) return -1;
  return s_.avi ? kDlgAutoStep3 : kDlgAutoStep2;
}

// ---- step 2 ----

GL_MESSAGE_MAP(CAutoStep2Page, CPropertyPage, [](MessageMapOf<CAutoStep2Page>& m) {
  using namespace naming_id;
  m.Notify(kNameFormat, CBN_SELCHANGE, &CAutoStep2Page::OnNameFormatChange)
      .Notify(kFileType, CBN_SELCHANGE, &CAutoStep2Page::OnFileTypeChange)
      .Notify(kSub, CBN_SELCHANGE, &CAutoStep2Page::UpdateSample)
      .Notify(kPrefix, EN_CHANGE, &CAutoStep2Page::UpdateSample)
      .Notify(kFolder, EN_CHANGE, &CAutoStep2Page::UpdateSample)
      .Notify(kSeqStart, EN_CHANGE, &CAutoStep2Page::UpdateSample)
      .Command(kSeqOn, &CAutoStep2Page::UpdateSample);
})

CAutoStep2Page::CAutoStep2Page(CScopeApp& app, AutoCaptureSettings& s, int captureFormat)
    : CPropertyPage(kDlgAutoStep2, CaptureKeyText("ids_tl")), app_(app), s_(s), raw_(captureFormat == 1) {
  // The page starts from the naming the application uses now. A raw capture offers DNG as its one
  // file type; other formats get the usual list, with BMP depending on a profile entry.
  prefix_ = app.capturePrefix;
  fileType_ = app.captureFileType;
  nameFormat_ = app.captureNameFormat;
  scheme_ = app.captureSubdir;
  s_.sequenceStart = 1;
  s_.sequence = false;
  s_.aviPath.clear();
  fileTypes = raw_ ? std::vector<WString>{u"dng (DNG)"} : FillCaptureFileTypes(false, app.GetProfileInt(u"Auto", u"BMP", 0) != 0);
}

BOOL CAutoStep2Page::OnInitDialog() {
  using namespace naming_id;
  CPropertyPage::OnInitDialog();
  // The controls show the stored numbering although the settings were reset to 1 and off; the
  // settings take it over only on Finish.
  SetDlgItemInt(kSeqStart, app_.GetProfileInt(u"Auto", u"SeqStart", 1));
  CheckDlgButton(kSeqOn, app_.GetProfileInt(u"Auto", u"SeqEnable", 0) ? 1 : 0);
  WString folder;
  GetProfileSavePath(this, folder, u"Auto", true);
  fileType_ = FillNamingControls(*this, {folder, prefix_, fileType_, nameFormat_, scheme_, false, {}, fileTypes});
  // Filling the controls can raise change notifications, and UpdateSample ignores them until this
  // flag is set. The call that follows then produces the first sample and sets the state of the
  // sequence controls, so it must come after the flag.
  initialised_ = true;
  OnNameFormatChange();
  return TRUE;
}

BOOL CAutoStep2Page::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

LRESULT CAutoStep2Page::OnWizardBack() { return kDlgAutoStep1; }

void CAutoStep2Page::OnNameFormatChange() {
  UpdateSample();
  // Format 6 is the one that uses the sequence controls; OnWizardFinish tests for the same value.
  EnableSequenceControls(*this, SelectedNameFormat(*this) == 6);
}

void CAutoStep2Page::OnFileTypeChange() {
  typeId_ = FileTypeIdOf(SelectedFileTypeText(*this));
  UpdateSample();
}

void CAutoStep2Page::UpdateSample() {
  if (!initialised_) return;
  if (!UpdateNamingSample(*this, false, {})) return;
  // A type the image-file library does not know: the sample is the folder alone.
  if (!PicFile_GetFmtInfo(FileTypeIdOf(SelectedFileTypeText(*this))))
    SetDlgItemText(naming_id::kSample, AppendDateSubfolder(Trim(GetDlgItemText(naming_id::kFolder)), SelectedScheme(*this)));
}

// The folder, the prefix and the sequence start are checked in that order, and this method writes
// to the profile only once they have passed. Returning FALSE keeps the wizard open so the user can
// correct the field.
BOOL CAutoStep2Page::OnWizardFinish() {
  using namespace naming_id;
  WString base;
  GetProfileSavePath(this, base, u"Auto", true);
  WString folder;
  if (!ValidateFolderControl(*this, kFolder, base, folder)) return FALSE;
  const int scheme = SelectedScheme(*this);
  const WString prefix = Trim(GetDlgItemText(kPrefix));
  if (!IsValidFileNameText(prefix)) return RefuseField(*this, kPrefix, "ids_filenr");
  const int format = SelectedNameFormat(*this);
  if (format == 6) {
    s_.sequence = IsDlgButtonChecked(kSeqOn) != 0;
    if (s_.sequence) {
      // Parsing into a local keeps the previous start number in the settings when the text is
      // refused.
      uint32_t start = 1;
      if (!ParseDialogUnsigned(GetDlgItemText(kSeqStart), start)) return RefuseField(*this, kSeqStart, "ids_inputv");
      s_.sequenceStart = start;
      app_.WriteProfileInt(u"Auto", u"SeqStart", static_cast<int>(start));
    }
    app_.WriteProfileInt(u"Auto", u"SeqEnable", s_.sequence ? 1 : 0);
  }
  const WString type = CutAtFirstBlank(SelectedFileTypeText(*this));
  app_.WriteProfileInt(u"Auto", u"Subdir", scheme);
  app_.captureSubdir = scheme;
  s_.aviPath = folder;  // image mode: the base folder
  // An empty folder does not overwrite the path stored earlier.
  if (!folder.empty()) app_.WriteProfileString(u"Auto", u"Path", folder);
  SetCaptureNaming(app_, typeId_, format, type, prefix);
  return TRUE;
}

// ---- step 3 ----

GL_MESSAGE_MAP(CAutoStep3Page, CPropertyPage, [](MessageMapOf<CAutoStep3Page>& m) {
  m.Command(kNone, [](CAutoStep3Page& p) { p.OnCompression(false); }).Command(kMjpg, [](CAutoStep3Page& p) {
    p.OnCompression(true);
  });
})

CAutoStep3Page::CAutoStep3Page(CScopeApp& app, AutoCaptureSettings& s)
    : CPropertyPage(kDlgAutoStep3, CaptureKeyText("ids_tl")), app_(app), s_(s) {}

BOOL CAutoStep3Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The cast yields null if the control is of another class, and the browse button is then left
  // out.
  if (auto* browse = dynamic_cast<CMFCEditBrowseCtrlEx*>(Control(kAviFile)))
    browse->EnableFileBrowseButton(u".avi", u"Avi Files (*.avi)|*.avi|All Files (*.*)|*.*||");
  CheckRadioButton(kNone, kMjpg, s_.compress ? kMjpg : kNone);
  SetDlgItemInt(kQuality, s_.quality);
  SetDlgItemInt(kFrameRate, s_.frameRate);
  GetDlgItem(kQuality).EnableWindow(s_.compress);
  return TRUE;
}

BOOL CAutoStep3Page::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

// Step 2 was added just before this page but is not part of the AVI path, so Back names step 1
// explicitly.
LRESULT CAutoStep3Page::OnWizardBack() { return kDlgAutoStep1; }

// The choice is recorded at the click, and OnWizardFinish stores it without asking the radios
// again.
void CAutoStep3Page::OnCompression(bool on) {
  s_.compress = on;
  GetDlgItem(kQuality).EnableWindow(on);
}

BOOL CAutoStep3Page::OnWizardFinish() {
  WString base;
  GetProfileSavePath(this, base, u"Auto", true);
  WString path;
  // Path, quality and frame rate are held in locals until all three pass, so a refused quality of
  // 20 leaves the settings' path as it was. Quality is checked even without compression, when its
  // field is disabled.
  if (!ValidateAviPath(*this, kAviFile, base, path)) return FALSE;
  const auto quality = RangedField(*this, kQuality, 25, 100);
  if (!quality) return FALSE;
  const auto rate = RangedField(*this, kFrameRate, 1, 30);
  if (!rate) return FALSE;
  s_.aviPath = path;
  s_.quality = *quality;
  s_.frameRate = *rate;
  app_.WriteProfileInt(u"Auto", u"Mjpg", s_.compress ? 1 : 0);
  app_.WriteProfileInt(u"Auto", u"Quality", s_.quality);
  app_.WriteProfileInt(u"Auto", u"FrameRate", s_.frameRate);
  return TRUE;
}

// ---- the sheet ----

CAutoSheet::CAutoSheet(CScopeApp& app, int captureFormat, AutoCaptureSettings& s, QWidget* parent)
    : AutoWizardPages(app, captureFormat, s), CPropertySheet(CaptureKeyText("ids_tl"), parent) {
  // The pages already exist when this body runs, and step 2's constructor has cleared the sequence
  // fields and the path. Loading brings the stored sequence values back, which is why they are
  // reset again afterwards.
  LoadAutoCaptureSettings(app, s);
  // The image page numbers from 1 unless it is told otherwise, and the path is chosen anew.
  s.sequenceStart = 1;
  s.sequence = false;
  s.aviPath.clear();
  SetWizardMode();
  // The first page added is the one the wizard opens with; from there the pages' own return values
  // choose the route, not this order.
  AddPage(&step1);
  AddPage(&step2);
  AddPage(&step3);
}
