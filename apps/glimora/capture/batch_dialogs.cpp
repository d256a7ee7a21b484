/*
 * Lets the user set up batch recording on a preferences page and batch saving in a dialog, both
 * backed by the application's profile. Each class loads its controls on initialisation, checks the
 * entries when they are accepted, and writes the profile only after the last check has passed. The
 * save dialog works on public members, which RunBatchSaveDialog fills from the application
 * beforehand and copies back after OK. The naming controls, their sample path and the folder check
 * come from helpers shared with the other capture pages.
 */
#include "capture/batch_dialogs.h"

#include <QCheckBox>
#include <QComboBox>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/naming_controls.h"
#include "capture/save_pages.h"
#include "capture/record_status.h"
#include "picfile/picfile.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kNumber = 1086, kInterval = 1089;
using namespace naming_id;

WString Key(const char* key) { return CaptureKeyText(key); }

// A whole number of a field for the page's checks: nullopt when it is not one.
std::optional<uint32_t> FieldNumber(CDialog& d, int id) {
  // Blanks around the number are dropped, so "0 " reads as 0, while an empty field counts as no
  // number rather than as zero.
  const WString t = Trim(d.GetDlgItemText(id));
  uint32_t v = 0;
  if (t.empty() || !ParseDialogUnsigned(t, v)) return std::nullopt;
  return v;
}

}  // namespace

// The record template has no OK or Cancel because a property page is accepted through its sheet;
// the save dialog stands alone and brings its own buttons.
void RegisterBatchDialogs() {
  RegisterDialogTemplate({kDlgBatchRecord, "IDD_BATCHRECORD", u"Batch Record", [](DialogBuilder& b) {
                            b.Field(u"Number of videos:", b.Edit(kNumber));
                            b.Field(u"Time inteval (Second(s)):", b.Edit(kInterval));
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgBatchSave, "IDD_BATCHSAVE", u"Batch Save", [](DialogBuilder& b) {
                            BuildNamingFields(b, true);
                            b.OkCancel();
                          }});
}

// ---- batch record ----

GL_MESSAGE_MAP(CBatchRecordDlg, CPropertyPage, [](MessageMapOf<CBatchRecordDlg>& m) {
  m.Notify(kNumber, EN_CHANGE, &CBatchRecordDlg::OnChange).Notify(kInterval, EN_CHANGE, &CBatchRecordDlg::OnChange);
})

CBatchRecordDlg::CBatchRecordDlg(CScopeApp& app) : CPropertyPage(kDlgBatchRecord, Key("ids_batchrecord")), app_(app) {
  // Stored values are limited on loading, so a profile holding 1 video and 50000 seconds shows 2
  // and 36000.
  number = ClampBatchNumber(app.GetProfileInt(u"BatchRecord", u"Number", 10));
  interval = ClampBatchInterval(app.GetProfileInt(u"BatchRecord", u"Inteval", 10));
}

BOOL CBatchRecordDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemInt(kNumber, number);
  SetDlgItemInt(kInterval, interval);
  // Filling the edits raises change notifications, which mark the page as modified, so the mark is
  // taken back last.
  SetModified(FALSE);
  return TRUE;
}

// Both fields are checked before either is kept. A good number next to a bad interval therefore
// changes neither the members nor the profile, and the page stays unapplied.
BOOL CBatchRecordDlg::OnApply() {
  const auto n = FieldNumber(*this, kNumber);
  if (!n) return RefuseField(*this, kNumber, "ids_integerinvalid");
  // The bounds themselves are accepted: 2 and 10000 pass, 1 and 10001 do not.
  if (*n < 2 || *n > 10000) return RefuseField(*this, kNumber, "ids_outofrange");
  const auto i = FieldNumber(*this, kInterval);
  if (!i) return RefuseField(*this, kInterval, "ids_integerinvalid");
  // Only the upper bound needs a test, since the parsed value is unsigned and 0 is a valid
  // interval.
  if (*i > 36000) return RefuseField(*this, kInterval, "ids_outofrange");
  number = static_cast<int>(*n);
  interval = static_cast<int>(*i);
  app_.WriteProfileInt(u"BatchRecord", u"Number", number);
  // The key must be spelled exactly as the constructor reads it, or the stored interval would not
  // be found again.
  app_.WriteProfileInt(u"BatchRecord", u"Inteval", interval);
  return CPropertyPage::OnApply();
}

// ---- batch save ----

GL_MESSAGE_MAP(CBatchSaveDlg, CDialog, [](MessageMapOf<CBatchSaveDlg>& m) {
  // Whatever feeds the sample path leads to UpdateSample, directly or through the two handlers
  // that have something more to do. A new naming control needs an entry here too, or the sample
  // goes stale.
  m.Notify(kNameFormat, CBN_SELCHANGE, &CBatchSaveDlg::OnNameFormatChange)
      .Notify(kFileType, CBN_SELCHANGE, &CBatchSaveDlg::OnFileTypeChange)
      .Notify(kSub, CBN_SELCHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kPrefix, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kFolder, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kSeqStart, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Command(kSeqOn, &CBatchSaveDlg::UpdateSample);
})

CBatchSaveDlg::CBatchSaveDlg(CScopeApp& app, QWidget* parent) : CDialog(kDlgBatchSave, parent), app_(app) {}

// The sequence controls are filled before OnNameFormatChange runs, because the sample takes its
// number from them.
BOOL CBatchSaveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemInt(kSeqStart, app_.GetProfileInt(u"Auto", u"SeqStart", 1));
  CheckDlgButton(kSeqOn, app_.GetProfileInt(u"Auto", u"SeqEnable", 0) ? 1 : 0);
  NamingState n{folder, prefix, fileType, nameFormat, scheme, app_.astronomy, app_.targetName, fileTypes};
  // The type handed back by the controls replaces the caller's, so the identifier derived next
  // belongs to what is really selected.
  fileType = FillNamingControls(*this, n);
  fileTypeId = FileTypeIdOf(fileType);
  OnNameFormatChange();
  return TRUE;
}

void CBatchSaveDlg::OnNameFormatChange() {
  UpdateSample();
  // Format 6 is the numbered one, following the six time patterns 0 to 5; only there do the
  // sequence controls have a use.
  EnableSequenceControls(*this, SelectedNameFormat(*this) == 6);
}

void CBatchSaveDlg::OnFileTypeChange() {
  fileTypeId = FileTypeIdOf(SelectedFileTypeText(*this));
  UpdateSample();
}

void CBatchSaveDlg::UpdateSample() { UpdateNamingSample(*this, app_.astronomy, app_.targetName); }

// Every refusal returns before EndDialog, which keeps the dialog open on the field at fault. Some
// members are already set by then, so a caller should read them only after IDOK.
void CBatchSaveDlg::OnOK() {
  WString chosen;
  WString base;
  // The automatic-saving path is the base for a relative entry: "sub/folder" ends up below it.
  GetProfileSavePath(this, base, app_.astronomy ? u"Autoastro" : u"Auto", true);
  if (!ValidateFolderControl(*this, kFolder, base, chosen)) return;
  scheme = SelectedScheme(*this);
  const WString p = Trim(GetDlgItemText(kPrefix));
  if (!IsValidFileNameText(p)) return (void)RefuseField(*this, kPrefix, "ids_filenr");
  nameFormat = SelectedNameFormat(*this);
  // With a time pattern the stored sequence settings are left alone and return when the numbered
  // format is chosen again.
  if (nameFormat == 6) {
    sequence = IsDlgButtonChecked(kSeqOn) != 0;
    if (sequence) {
      // The start number is parsed and stored only while the box is ticked; with the box off, an
      // unreadable entry does not hold up OK.
      uint32_t start = 1;
      if (!ParseDialogUnsigned(GetDlgItemText(kSeqStart), start)) return (void)RefuseField(*this, kSeqStart, "ids_inputv");
      sequenceStart = start;
      app_.WriteProfileInt(u"Auto", u"SeqStart", static_cast<int>(start));
    }
    app_.WriteProfileInt(u"Auto", u"SeqEnable", sequence ? 1 : 0);
  }
  // The combo's text reads like "png (PNG)"; cutting it at the first blank leaves "png", which
  // serves as the file extension.
  fileType = CutAtFirstBlank(SelectedFileTypeText(*this).substr(0, 256));
  fileTypeId = FileTypeIdOf(fileType);
  folder = chosen;
  prefix = p;
  app_.WriteProfileInt(u"Auto", u"Subdir", scheme);
  app_.WriteProfileString(u"Auto", u"Path", folder);
  EndDialog(IDOK);
}

bool RunBatchSaveDialog(CScopeApp& app, QWidget* parent) {
  CBatchSaveDlg dlg(app, parent);
  if (app.astronomy) dlg.folder = app.astroCaptureFolder;
  else GetProfileSavePath(nullptr, dlg.folder, u"Auto", true);
  dlg.fileTypes = FillCaptureFileTypes(app.astronomy, app.GetProfileInt(u"Auto", u"BMP", 0) != 0);
  dlg.fileType = app.captureFileType;
  dlg.prefix = app.capturePrefix;
  dlg.nameFormat = app.captureNameFormat;
  dlg.scheme = app.astronomy ? app.autoastroSubdir : app.captureSubdir;
  // On cancel the application's naming stays as it was, because the dialog has worked on its own
  // copies. After OK the sequence settings need no copying, as OnOK has put them into the profile.
  if (dlg.DoModal() != IDOK) return false;
  SetCaptureNaming(app, dlg.fileTypeId, dlg.nameFormat, dlg.fileType, dlg.prefix);
  if (app.astronomy) {
    if (!dlg.folder.empty()) app.astroCaptureFolder = dlg.folder;
    app.autoastroSubdir = dlg.scheme;
  } else {
    app.captureSubdir = dlg.scheme;
  }
  return true;
}
