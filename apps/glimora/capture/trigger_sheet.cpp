/*
 * Builds the option sheet for triggered images from two to four pages: image handling and naming,
 * the sequencer, and the IO and UART pages that some cameras call for. Settings flow from the
 * application object and the profile into the options page's controls and go back in OnApply, once
 * folder and prefix have passed their checks. A RAW capture format fixes the handling to saving
 * and leaves the stored choice alone. RegisterTriggerSheet supplies the page's dialog template, so
 * it has to run before a sheet is shown.
 */
#include "capture/trigger_sheet.h"

#include <algorithm>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/naming_controls.h"
#include "capture/save_pages.h"
#include "shell/app.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kVideoWindow = 1638, kNewWindow = 1492, kSaveToDisk = 1495;

}  // namespace

void RegisterTriggerSheet() {
  RegisterSequencerPage();
  RegisterIoPages();
  RegisterDialogTemplate({kDlgSequenceOptions, "IDD_AUTO", u"Options", [](DialogBuilder& b) {
                            b.Radio(kVideoWindow, u"Show in the video window", true);
                            b.Radio(kNewWindow, u"Show in a new window");
                            b.Radio(kSaveToDisk, u"Save to disk");
                            BuildNamingFields(b, true);
                            b.Stretch();
                          }});
}

GL_MESSAGE_MAP(CSequenceOptionsPage, CPropertyPage, [](MessageMapOf<CSequenceOptionsPage>& m) {
  using namespace naming_id;
  m.Command(kVideoWindow, [](CSequenceOptionsPage& p) { p.OnHandling(0); })
      .Command(kNewWindow, [](CSequenceOptionsPage& p) { p.OnHandling(1); })
      .Command(kSaveToDisk, [](CSequenceOptionsPage& p) { p.OnHandling(2); })
      .Notify(kNameFormat, CBN_SELCHANGE, [](CSequenceOptionsPage& p) {
        // A new name format changes more than the sample: format 6 is the one that opens the
        // sequence controls, so they are set again too.
        p.UpdateSample();
        p.EnableControls();
      })
      .Notify(kFileType, CBN_SELCHANGE, &CSequenceOptionsPage::UpdateSample)
      .Notify(kSub, CBN_SELCHANGE, &CSequenceOptionsPage::UpdateSample)
      .Notify(kPrefix, EN_CHANGE, &CSequenceOptionsPage::UpdateSample)
      .Notify(kFolder, EN_CHANGE, &CSequenceOptionsPage::UpdateSample)
      .Notify(kSeqStart, EN_CHANGE, &CSequenceOptionsPage::UpdateSample)
      .Command(kSeqOn, &CSequenceOptionsPage::UpdateSample);
})

CSequenceOptionsPage::CSequenceOptionsPage(CScopeApp& app, int captureFormat)
    : CPropertyPage(kDlgSequenceOptions, CaptureKeyText("ids_options")), app_(app), raw_(captureFormat == 1) {
  handling = app.seqMode;
  if (raw_) fileTypes = {app.astronomy ? WString(u"fit (FITS)") : WString(u"dng (DNG)")};
  else fileTypes = FillCaptureFileTypes(app.astronomy, app.GetProfileInt(u"Auto", u"BMP", 0) != 0);
  prefix_ = app.capturePrefix;
  fileType_ = app.captureFileType;
  nameFormat_ = app.captureNameFormat;
  // In the astronomy edition the folder held by the application wins, and the profile is asked
  // only when that is empty. The other edition reads its folder from the profile each time.
  if (app.astronomy) {
    folder_ = app.astroCaptureFolder;
    if (folder_.empty()) GetProfileSavePath(nullptr, folder_, u"Autoastro", true);
    scheme_ = app.autoastroSubdir;
  } else {
    GetProfileSavePath(nullptr, folder_, u"Auto", true);
    scheme_ = app.captureSubdir;
  }
}

BOOL CSequenceOptionsPage::OnInitDialog() {
  using namespace naming_id;
  CPropertyPage::OnInitDialog();
  SetDlgItemInt(kSeqStart, app_.GetProfileInt(u"Sequence", u"SeqStart", 1));
  CheckDlgButton(kSeqOn, app_.GetProfileInt(u"Sequence", u"SeqEnable", 0) ? 1 : 0);
  // RAW shows the third choice without touching handling, so the user's own choice is there again
  // for the next capture that is not RAW.
  const int shown = raw_ ? 2 : std::clamp(handling, 0, 2);
  CheckDlgButton(kVideoWindow, shown == 0);
  CheckDlgButton(kNewWindow, shown == 1);
  CheckDlgButton(kSaveToDisk, shown == 2);
  for (int id : {kVideoWindow, kNewWindow, kSaveToDisk}) GetDlgItem(id).EnableWindow(!raw_);
  fileType_ = FillNamingControls(*this, {folder_, prefix_, fileType_, nameFormat_, scheme_, app_.astronomy, app_.targetName, fileTypes});
  // Set once the naming controls are filled; UpdateSample ignores change notifications that arrive
  // before, when some fields would still be empty.
  initialised_ = true;
  UpdateSample();
  EnableControls();
  return TRUE;
}

void CSequenceOptionsPage::OnHandling(int h) {
  if (!raw_) handling = h;
  EnableControls();
  SetModified(TRUE);
}

void CSequenceOptionsPage::EnableControls() {
  using namespace naming_id;
  if (raw_) return;  // everything stays open: RAW images are always saved
  const bool save = handling == 2;
  for (int id : {kNameFormat, kFolder, kFileType, kPrefix, kSub}) GetDlgItem(id).EnableWindow(save);
  // The sequence fields need both conditions: with format 6 chosen but images shown in a window
  // they stay closed.
  EnableSequenceControls(*this, save && SelectedNameFormat(*this) == 6);
}

void CSequenceOptionsPage::UpdateSample() {
  if (!initialised_) return;
  WString ext;
  // The extension is forced in two cases, RAW and the astronomy edition's file type 0. Otherwise
  // the text passed on is empty.
  if (raw_) ext = app_.astronomy ? u"fit" : u"dng";
  else if (app_.astronomy && FileTypeIdOf(SelectedFileTypeText(*this)) == 0) ext = u"fit";
  UpdateNamingSample(*this, app_.astronomy, app_.targetName, ext);
  SetModified(TRUE);
}

BOOL CSequenceOptionsPage::OnApply() {
  using namespace naming_id;
  WString base;
  GetProfileSavePath(this, base, app_.astronomy ? u"Autoastro" : u"Auto", true);
  WString folder;
  // Folder and prefix are checked before the first setting is written, so a refused page leaves
  // the stored settings as they were. The check runs even when the images are only shown and the
  // fields are disabled.
  if (!ValidateFolderControl(*this, kFolder, base, folder)) return FALSE;
  const int scheme = SelectedScheme(*this);
  const WString prefix = Trim(GetDlgItemText(kPrefix));
  if (!IsValidFileNameText(prefix)) {
    GotoDlgCtrl(kPrefix);
    AfxMessageBox(CaptureKeyText("ids_filenr"), MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  const int format = SelectedNameFormat(*this);
  if (format == 6) {
    app_.seqEnable = IsDlgButtonChecked(kSeqOn) ? 1 : 0;
    // The start number is stored only while numbering is on, and text that is not a number counts
    // as 1. The on/off state itself is stored whenever format 6 is chosen.
    if (app_.seqEnable) {
      uint32_t start = 1;
      if (!ParseDialogUnsigned(GetDlgItemText(kSeqStart), start)) start = 1;
      app_.seqStart = static_cast<int>(start);
      app_.WriteProfileInt(u"Sequence", u"SeqStart", app_.seqStart);
    }
    app_.WriteProfileInt(u"Sequence", u"SeqEnable", app_.seqEnable);
  }
  // The list shows a type with its description; the part before the blank is what gets stored, so
  // "dng (DNG)" becomes "dng".
  const WString type = CutAtFirstBlank(SelectedFileTypeText(*this));
  if (!raw_) {
    app_.seqMode = handling;
    app_.WriteProfileInt(u"Auto", u"seqmode", handling);
  }
  // Naming is stored only when images go to disk. With handling 0 an edited prefix is checked
  // above and then dropped.
  if (raw_ || handling == 2) {
    const char16_t* section = app_.astronomy ? u"Autoastro" : u"Auto";
    app_.WriteProfileInt(section, u"Subdir", scheme);
    // An empty folder leaves the stored path in place.
    if (!folder.empty()) app_.WriteProfileString(section, u"Path", folder);
    SetCaptureNaming(app_, FileTypeIdOf(type), format, type, prefix);
    if (app_.astronomy) {
      if (!folder.empty()) app_.astroCaptureFolder = folder;
      app_.autoastroSubdir = scheme;
    } else {
      app_.captureSubdir = scheme;
    }
  }
  if (CPropertySheet* s = Sheet()) app_.WriteProfileInt(u"IoControl", u"Page", s->GetActiveIndex());
  return CPropertyPage::OnApply();
}

TriggerSheetPages::TriggerSheetPages(CScopeApp& app, const TriggerSheetInput& in) {
  // The fallbacks are static so that a page which binds a reference to one does not outlive it.
  // They are shared by all sheets made without the matching pointer.
  static int noMode = 0;
  static SequencerRecord noRecord;
  static bool noEnable = false, noLineMode = false;
  static uint8_t noBaud = 0;
  options = std::make_unique<CSequenceOptionsPage>(app, in.captureFormat);
  sequencer = std::make_unique<CSequencerPage>(app, SequencerCameraOf(in.camera, in.sequencerSupported),
                                               in.sequencerMode ? *in.sequencerMode : noMode,
                                               in.record ? *in.record : noRecord, in.model);
  if (in.ioLines) io = std::make_unique<CIoControlPage>(IoPortOf(app, in.camera), in.ioLines);
  if (in.sequencerSupported)
    advanced = std::make_unique<CIoAdvancedPage>(app, IoPortOf(app, in.camera), in.uartEnable ? *in.uartEnable : noEnable,
                                                 in.uartBaud ? *in.uartBaud : noBaud,
                                                 in.uartLineMode ? *in.uartLineMode : noLineMode);
}

// The start page is limited to 0 and 1 because only the options and sequencer pages exist for
// every camera. OnApply may have stored 3 for the UART page, and the next sheet then opens on page
// 1.
CTriggerSheet::CTriggerSheet(CScopeApp& app, const TriggerSheetInput& in, QWidget* parent)
    : TriggerSheetPages(app, in),
      CPropertySheet(CaptureKeyText("ids_options"), parent, std::clamp(app.GetProfileInt(u"IoControl", u"Page", 0), 0, 1)) {
  AddPage(options.get());
  AddPage(sequencer.get());
  if (io) AddPage(io.get());
  if (advanced) AddPage(advanced.get());
}
