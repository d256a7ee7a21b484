#include "capture/batch_dialogs.h"

#include <QCheckBox>
#include <QComboBox>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "capture/record_status.h"
#include "picfile/picfile.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kNumber = 1086, kInterval = 1089;
constexpr int kFolder = 1039, kSub = 1501, kNameFormat = 1143, kPrefix = 1012, kFileType = 1015, kSeqOn = 1059,
              kSeqStart = 1041, kSample = 1068;

WString Key(const char* key) { return CaptureKeyText(key); }

bool Tell(CDialog& d, int id, const char* key) {
  d.GotoDlgCtrl(id);
  AfxMessageBox(Key(key), MB_OK | MB_ICONINFORMATION);
  return false;
}

// A whole number of a field for the page's checks: nullopt when it is not one.
std::optional<uint32_t> FieldNumber(CDialog& d, int id) {
  const WString t = Trim(d.GetDlgItemText(id));
  uint32_t v = 0;
  if (t.empty() || !ParseDialogUnsigned(t, v)) return std::nullopt;
  return v;
}

}  // namespace

void RegisterBatchDialogs() {
  RegisterDialogTemplate({kDlgBatchRecord, "IDD_BATCHRECORD", u"Batch Record", [](DialogBuilder& b) {
                            b.Field(u"Number of videos:", b.Edit(kNumber));
                            b.Field(u"Time inteval (Second(s)):", b.Edit(kInterval));
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgBatchSave, "IDD_BATCHSAVE", u"Batch Save", [](DialogBuilder& b) {
                            b.Field(u"Base:", b.Custom(kFolder, new CMFCEditBrowseCtrlEx));
                            b.Field(u"Sub:", b.Combo(kSub));
                            b.Field(u"Name Format:", b.Combo(kNameFormat));
                            b.Field(u"File Prefix:", b.Edit(kPrefix));
                            b.Field(u"File Type:", b.Combo(kFileType));
                            b.BeginRow();
                            b.Check(kSeqOn, u"The sequence begins with:");
                            b.Edit(kSeqStart);
                            b.EndRow();
                            b.Field(u"Sample:", b.Edit(kSample, true));
                            b.OkCancel();
                          }});
}

// ---- batch record ----

GL_MESSAGE_MAP(CBatchRecordDlg, CPropertyPage, [](MessageMapOf<CBatchRecordDlg>& m) {
  m.Notify(kNumber, EN_CHANGE, &CBatchRecordDlg::OnChange).Notify(kInterval, EN_CHANGE, &CBatchRecordDlg::OnChange);
})

CBatchRecordDlg::CBatchRecordDlg(CScopeApp& app) : CPropertyPage(kDlgBatchRecord, Key("ids_batchrecord")), app_(app) {
  number = ClampBatchNumber(app.GetProfileInt(u"BatchRecord", u"Number", 10));
  interval = ClampBatchInterval(app.GetProfileInt(u"BatchRecord", u"Inteval", 10));
}

BOOL CBatchRecordDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemInt(kNumber, number);
  SetDlgItemInt(kInterval, interval);
  SetModified(FALSE);
  return TRUE;
}

BOOL CBatchRecordDlg::OnApply() {
  const auto n = FieldNumber(*this, kNumber);
  if (!n) return Tell(*this, kNumber, "ids_integerinvalid");
  if (*n < 2 || *n > 10000) return Tell(*this, kNumber, "ids_outofrange");
  const auto i = FieldNumber(*this, kInterval);
  if (!i) return Tell(*this, kInterval, "ids_integerinvalid");
  if (*i > 36000) return Tell(*this, kInterval, "ids_outofrange");
  number = static_cast<int>(*n);
  interval = static_cast<int>(*i);
  app_.WriteProfileInt(u"BatchRecord", u"Number", number);
  app_.WriteProfileInt(u"BatchRecord", u"Inteval", interval);
  return CPropertyPage::OnApply();
}

// ---- batch save ----

GL_MESSAGE_MAP(CBatchSaveDlg, CDialog, [](MessageMapOf<CBatchSaveDlg>& m) {
  m.Notify(kNameFormat, CBN_SELCHANGE, &CBatchSaveDlg::OnNameFormatChange)
      .Notify(kFileType, CBN_SELCHANGE, &CBatchSaveDlg::OnFileTypeChange)
      .Notify(kSub, CBN_SELCHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kPrefix, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kFolder, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Notify(kSeqStart, EN_CHANGE, &CBatchSaveDlg::UpdateSample)
      .Command(kSeqOn, &CBatchSaveDlg::UpdateSample);
})

CBatchSaveDlg::CBatchSaveDlg(CScopeApp& app, QWidget* parent) : CDialog(kDlgBatchSave, parent), app_(app) {}

BOOL CBatchSaveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemInt(kSeqStart, app_.GetProfileInt(u"Auto", u"SeqStart", 1));
  CheckDlgButton(kSeqOn, app_.GetProfileInt(u"Auto", u"SeqEnable", 0) ? 1 : 0);
  if (auto* browse = dynamic_cast<CMFCEditBrowseCtrlEx*>(Control(kFolder))) browse->EnableFolderBrowseButton();
  if (auto* c = ControlAs<QComboBox>(kNameFormat)) {
    for (const WString& f : TimeNameFormats()) c->addItem(WToQt(f));
    c->addItem(WToQt(Key("ids_nameformatnnnn")));
    c->setCurrentIndex(nameFormat);
  }
  SetDlgItemText(kFolder, folder);
  SetDlgItemText(kPrefix, prefix);
  if (auto* c = ControlAs<QComboBox>(kFileType)) {
    int pick = 0;
    for (size_t i = 0; i < fileTypes.size(); ++i) {
      c->addItem(WToQt(fileTypes[i]));
      if (!fileType.empty() && WToQt(fileTypes[i]).startsWith(WToQt(fileType))) pick = static_cast<int>(i);
    }
    c->setCurrentIndex(pick);
    fileType = QtToW(c->currentText());
  }
  if (auto* c = ControlAs<QComboBox>(kSub)) {
    for (const WString& s : SubfolderSchemeLabels(app_.astronomy, Key)) c->addItem(WToQt(s));
    c->setCurrentIndex(scheme);
  }
  fileTypeId = FileTypeIdOf(fileType);
  OnNameFormatChange();
  return TRUE;
}

void CBatchSaveDlg::OnNameFormatChange() {
  UpdateSample();
  const auto* c = ControlAs<QComboBox>(kNameFormat);
  const bool numbered = c && c->currentIndex() == 6;
  for (int id : {kSeqOn, kSeqStart}) GetDlgItem(id).EnableWindow(numbered);
}

void CBatchSaveDlg::OnFileTypeChange() {
  const auto* c = ControlAs<QComboBox>(kFileType);
  fileTypeId = c ? FileTypeIdOf(QtToW(c->currentText())) : 0;
  UpdateSample();
}

void CBatchSaveDlg::UpdateSample() {
  const auto* type = ControlAs<QComboBox>(kFileType);
  const auto* format = ControlAs<QComboBox>(kNameFormat);
  const auto* sub = ControlAs<QComboBox>(kSub);
  if (!type || !format || !sub) return;
  const uint32_t id = FileTypeIdOf(QtToW(type->currentText()));
  const PicFileFmt* info = PicFile_GetFmtInfo(id);
  if (!info || format->currentIndex() < 0) return;
  SampleInput in;
  in.folder = GetDlgItemText(kFolder);
  in.scheme = sub->currentIndex();
  in.astronomy = app_.astronomy;
  in.target = app_.targetName;
  in.prefix = GetDlgItemText(kPrefix);
  in.nameFormat = format->currentIndex();
  uint32_t start = 1;
  if (IsDlgButtonChecked(kSeqOn) && !ParseDialogUnsigned(GetDlgItemText(kSeqStart), start)) start = 1;
  in.number = start;
  in.extension = info->ext;
  const auto sample = CaptureSamplePath(in);
  if (!sample) {
    Tell(*this, kPrefix, "ids_filenr");
    return;
  }
  SetDlgItemText(kSample, *sample);
}

void CBatchSaveDlg::OnOK() {
  WString chosen;
  WString base;
  GetProfileSavePath(this, base, app_.astronomy ? u"Autoastro" : u"Auto", true);
  if (!ValidateFolderControl(*this, kFolder, base, chosen)) return;
  const auto* sub = ControlAs<QComboBox>(kSub);
  scheme = sub ? sub->currentIndex() : 0;
  const WString p = Trim(GetDlgItemText(kPrefix));
  if (!IsValidFileNameText(p)) return (void)Tell(*this, kPrefix, "ids_filenr");
  const auto* format = ControlAs<QComboBox>(kNameFormat);
  nameFormat = format ? format->currentIndex() : 4;
  if (nameFormat == 6) {
    sequence = IsDlgButtonChecked(kSeqOn) != 0;
    if (sequence) {
      uint32_t start = 1;
      if (!ParseDialogUnsigned(GetDlgItemText(kSeqStart), start)) return (void)Tell(*this, kSeqStart, "ids_inputv");
      sequenceStart = start;
      app_.WriteProfileInt(u"Auto", u"SeqStart", static_cast<int>(start));
    }
    app_.WriteProfileInt(u"Auto", u"SeqEnable", sequence ? 1 : 0);
  }
  const auto* type = ControlAs<QComboBox>(kFileType);
  fileType = CutAtFirstBlank(type ? QtToW(type->currentText()).substr(0, 256) : WString());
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
  if (dlg.DoModal() != IDOK) return false;
  // The capture naming: the prefix and name format always, the type unless it has no identifier (or DNG).
  app.capturePrefix = dlg.prefix;
  app.captureNameFormat = dlg.nameFormat;
  if (!dlg.fileType.empty() && ((dlg.fileTypeId != 0 && dlg.fileTypeId != PICFILE_DNG) || (app.astronomy && dlg.fileTypeId == 0)))
    app.captureFileType = dlg.fileType;
  if (app.astronomy) {
    if (!dlg.folder.empty()) app.astroCaptureFolder = dlg.folder;
    app.autoastroSubdir = dlg.scheme;
  } else {
    app.captureSubdir = dlg.scheme;
  }
  return true;
}
