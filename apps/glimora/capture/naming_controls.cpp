/*
 * Builds, fills and reads the naming controls through a dialog's control ids, keeping no state of
 * its own. The build functions lay out the rows first; FillNamingControls then loads lists and
 * texts from a NamingState, and UpdateNamingSample reads the controls back to compose the sample
 * path. The Selected functions tolerate a dialog without their combo.
 */
#include "capture/naming_controls.h"

#include <QComboBox>

#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "picfile/picfile.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace naming_id;

void CheckedEditRow(DialogBuilder& b, int check, WStringView text, int edit, bool radio) {
  b.BeginRow();
  if (radio) b.Radio(check, text);
  else b.Check(check, text);
  b.Edit(edit);
  b.EndRow();
}

void BuildIntervalFields(DialogBuilder& b) {
  b.Radio(1197, u"Capture every frame", true);
  CheckedEditRow(b, 1207, u"Time slot(second)", 1027, true);
  CheckedEditRow(b, 1030, u"Total Images", 1034);
}

void BuildNamingFields(DialogBuilder& b, bool withSequence) {
  b.Field(u"Base:", b.Custom(kFolder, new CMFCEditBrowseCtrlEx));
  b.Field(u"Sub:", b.Combo(kSub));
  b.Field(u"Name Format:", b.Combo(kNameFormat));
  b.Field(u"File Prefix:", b.Edit(kPrefix));
  b.Field(u"File Type:", b.Combo(kFileType));
  if (withSequence) CheckedEditRow(b, kSeqOn, u"The sequence begins with:", kSeqStart);
  b.Field(u"Sample:", b.Edit(kSample, true));
}

WString FillNamingControls(CDialog& d, const NamingState& s) {
  if (auto* browse = dynamic_cast<CMFCEditBrowseCtrlEx*>(d.Control(kFolder))) browse->EnableFolderBrowseButton();
  if (auto* c = d.ControlAs<QComboBox>(kNameFormat)) {
    c->clear();
    for (const WString& f : TimeNameFormats()) c->addItem(WToQt(f));
    c->addItem(WToQt(CaptureKeyText("ids_nameformatnnnn")));
    // The numbered format comes after the time formats, so its index equals their count. The
    // selection has to follow the filling, since clear() drops it.
    c->setCurrentIndex(s.nameFormat);
  }
  d.SetDlgItemText(kFolder, s.folder);
  d.SetDlgItemText(kPrefix, s.prefix);
  WString chosen;
  if (auto* c = d.ControlAs<QComboBox>(kFileType)) {
    c->clear();
    int pick = 0;
    for (size_t i = 0; i < s.fileTypes.size(); ++i) {
      c->addItem(WToQt(s.fileTypes[i]));
      // A later match replaces an earlier one: with the types AB and ABC, a fileType of AB selects
      // index 1. An empty or unmatched fileType leaves index 0.
      if (!s.fileType.empty() && WToQt(s.fileTypes[i]).startsWith(WToQt(s.fileType))) pick = static_cast<int>(i);
    }
    c->setCurrentIndex(pick);
    chosen = QtToW(c->currentText());
  }
  if (auto* c = d.ControlAs<QComboBox>(kSub)) {
    c->clear();
    for (const WString& label : SubfolderSchemeLabels(s.astronomy, CaptureKeyText)) c->addItem(WToQt(label));
    c->setCurrentIndex(s.scheme);
  }
  return chosen;
}

// -1 stands both for no combo and for nothing selected; UpdateNamingSample takes it as no sample
// to show.
int SelectedNameFormat(const CDialog& d) {
  const auto* c = d.ControlAs<QComboBox>(kNameFormat);
  return c ? c->currentIndex() : -1;
}
int SelectedScheme(const CDialog& d) {
  const auto* c = d.ControlAs<QComboBox>(kSub);
  return c ? c->currentIndex() : 0;
}
WString SelectedFileTypeText(const CDialog& d) {
  const auto* c = d.ControlAs<QComboBox>(kFileType);
  return c ? QtToW(c->currentText()) : WString();
}

bool UpdateNamingSample(CDialog& d, bool astronomy, const WString& target, const WString& extension) {
  const int format = SelectedNameFormat(d);
  if (format < 0) return true;
  WString ext = extension;
  if (ext.empty())
    if (const PicFileFmt* info = PicFile_GetFmtInfo(FileTypeIdOf(SelectedFileTypeText(d)))) ext = info->ext;
  if (ext.empty()) return true;
  SampleInput in;
  in.folder = d.GetDlgItemText(kFolder);
  in.scheme = SelectedScheme(d);
  in.astronomy = astronomy;
  in.target = target;
  in.prefix = d.GetDlgItemText(kPrefix);
  in.nameFormat = format;
  uint32_t start = 1;
  // The sequence row may be absent, as BuildNamingFields adds it on request; the number is then 1,
  // as it is for an unchecked box or unreadable text.
  if (d.Control(kSeqOn) && d.IsDlgButtonChecked(kSeqOn) && !ParseDialogUnsigned(d.GetDlgItemText(kSeqStart), start)) start = 1;
  in.number = start;
  in.extension = ext;
  const auto sample = CaptureSamplePath(in);
  if (!sample) {
    // A refused path leaves the previous sample on display; false tells the caller that the user
    // has already been told.
    d.GotoDlgCtrl(kPrefix);
    AfxMessageBox(CaptureKeyText("ids_filenr"), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  d.SetDlgItemText(kSample, *sample);
  return true;
}

void EnableSequenceControls(CDialog& d, bool on) {
  for (int id : {kSeqOn, kSeqStart}) d.GetDlgItem(id).EnableWindow(on);
}
