/*
 * Lets the user name composite presets and manage the stored ones. The management dialog takes its
 * copy of the stored presets when it is constructed; its buttons change that copy, and OK writes
 * it back to the profile. The tree's rows are kept in the order of the copy, so a row's index is
 * also the preset's index, and the selection handler hands it to the manager for Rename and
 * Remove. RegisterComposeResources has to run before the management dialog is shown, because the
 * controls are looked up by the ids it lays out.
 */
#include "compose/composite_preset_dialogs.h"

#include <QTreeWidget>

#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "shell/helpers.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

using namespace ids;

namespace {
// Each file type is a description and a pattern parted by "|", and the doubled "|" ends the list.
// Import and Export share it.
constexpr char16_t kFilter[] = u"Color Composite Preset Files (*.ccp)|*.ccp|All Files (*.*)|*.*||";

std::vector<CompositePreset> Stored(CWinApp& profile) {
  std::vector<CompositePreset> list;
  LoadCompositePresets(profile, list);
  return list;
}
}  // namespace

void RegisterComposeResources() {
  RegisterDialogTemplate({kDlgPresetMan, "IDD_COMPOSITE_MAN", u"Management", [](DialogBuilder& b) {
                            b.BeginRow();
                            auto* list = new QTreeWidget;
                            list->setRootIsDecorated(false);
                            list->setSelectionMode(QAbstractItemView::SingleSelection);
                            list->setMinimumSize(320, 200);
                            b.Custom(kManList, list);
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kManRename, u"Rename...");
                            b.Button(kManRemove, u"Remove");
                            b.Button(kManImport, u"Import...");
                            b.Button(kManExport, u"Export...");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
}

// The preset list is held by reference, so it must outlive the dialog; the initial name is copied.
CCompositeNameDlg::CCompositeNameDlg(WStringView initial, const std::vector<CompositePreset>& presets, QWidget* parent)
    : CNameDlg(initial, 64, false, parent), initial_(initial), presets_(presets) {}

void CCompositeNameDlg::OnOK() {
  WString accepted;
  // A refusal returns without EndDialog, so the dialog stays open for another try and name keeps
  // its old value.
  if (!AcceptCompositePresetName(GetDlgItemText(1039), initial_, presets_, accepted)) {
    AfxMessageBox(i18n_string("ids_errsamename"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  name = accepted;
  EndDialog(IDOK);
}

GL_MESSAGE_MAP(CCompositeManDlg, CDialog, [](MessageMapOf<CCompositeManDlg>& m) {
  m.Command(kManRename, &CCompositeManDlg::Rename)
      .Command(kManRemove, &CCompositeManDlg::Remove)
      .Command(kManImport, &CCompositeManDlg::Import)
      .Command(kManExport, &CCompositeManDlg::Export);
})

CCompositeManDlg::CCompositeManDlg(CWinApp& profile, QWidget* parent)
    : CDialog(kDlgPresetMan, parent), manager(Stored(profile)), profile_(profile) {}

QTreeWidget* CCompositeManDlg::list() const { return ControlAs<QTreeWidget>(kManList); }

BOOL CCompositeManDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list()->setHeaderLabels({WToQt(i18n_string("ids_index")), WToQt(i18n_string("ids_name"))});
  QObject::connect(list(), &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto items = list()->selectedItems();
    // Selecting the second row gives 1; with no row selected the index is -1, which makes CanEdit
    // false and disables both buttons.
    manager.selected = items.size() == 1 ? list()->indexOfTopLevelItem(items[0]) : -1;
    GetDlgItem(kManRename).EnableWindow(manager.CanEdit());
    GetDlgItem(kManRemove).EnableWindow(manager.CanEdit());
  });
  FillList();
  return TRUE;
}

void CCompositeManDlg::FillList() {
  // Clearing the tree would otherwise run the selection handler in the middle of the refill. With
  // the signals held back, the selection and the buttons have to be reset by hand below.
  const QSignalBlocker quiet(list());
  list()->clear();
  // Shown numbers start at 1 while rows start at 0. Refilling everything renumbers them: removing
  // "1 a" from "1 a, 2 b" leaves "1 b".
  for (size_t i = 0; i < manager.presets.size(); ++i)
    list()->addTopLevelItem(
        new QTreeWidgetItem({WToQt(Format(u"%u", static_cast<unsigned>(i + 1))), WToQt(manager.presets[i].name)}));
  manager.selected = -1;
  GetDlgItem(kManRename).EnableWindow(FALSE);
  GetDlgItem(kManRemove).EnableWindow(FALSE);
  GetDlgItem(kManExport).EnableWindow(manager.CanExport());
}

void CCompositeManDlg::Rename() {
  if (!manager.CanEdit()) return;
  const int row = manager.selected;
  CCompositeNameDlg dlg(manager.presets[static_cast<size_t>(row)].name, manager.presets, this);
  if (dlg.DoModal() != IDOK) return;
  // The name dialog has already checked the name against the list, so it is assigned directly.
  // Order and selection do not change, so updating the text in column 1 is enough and no refill is
  // needed.
  manager.presets[static_cast<size_t>(row)].name = dlg.name;
  list()->topLevelItem(row)->setText(1, WToQt(dlg.name));
}

void CCompositeManDlg::Remove() {
  if (!manager.CanEdit()) return;
  manager.Remove();
  FillList();
}

void CCompositeManDlg::Import() {
  FileDialogRequest r;
  r.filter = kFilter;
  r.defaultExt = u"ccp";
  const std::vector<WString> chosen = FileDialogs().Open(this, r);
  if (chosen.empty()) return;
  switch (manager.ImportFile(chosen.front())) {
    // The file's presets have replaced the list, so the old rows no longer match it and are
    // rebuilt.
    case PresetManager::Import::kTaken: FillList(); break;
    case PresetManager::Import::kNothing: break;
    case PresetManager::Import::kUnreadable:
      AfxMessageBox(i18n_format(i18n_string("ids_ccpunreadable"), {chosen.front()}), MB_OK | MB_ICONWARNING);
      break;
    case PresetManager::Import::kRefused:
      AfxMessageBox(i18n_format(i18n_string("ids_ccprefused"), {chosen.front()}), MB_OK | MB_ICONWARNING);
      break;
  }
}

void CCompositeManDlg::Export() {
  FileDialogRequest r;
  r.filter = kFilter;
  r.defaultExt = u"ccp";
  const std::optional<WString> chosen = FileDialogs().Save(this, r);
  if (!chosen) return;
  // Writes the working copy, including edits not yet confirmed with OK.
  if (!manager.ExportFile(*chosen))
    AfxMessageBox(i18n_format(i18n_string("ids_ccpnotsaved"), {*chosen}), MB_OK | MB_ICONWARNING);
}

void CCompositeManDlg::OnOK() {
  // Comes before the base handler, so the list is handed to the profile before the dialog ends.
  manager.Store(profile_);
  CDialog::OnOK();
}

}  // namespace compose
