/*
 * Builds the dialogs that edit the table configuration and the property page for the columns and
 * statistics rows of the measurement sheet. The layouts are registered by numeric template id, and
 * the dialog classes find their template and controls through those same ids. The list editors
 * work on a private copy of a configuration list, so Cancel leaves the configuration as it was. On
 * OK, the measurement type and Lua object editors commit the copy themselves, while the column and
 * row type editors leave that to the page that opened them. The page keeps its own model of layout
 * and switches, which reaches the configuration on Apply, and then refreshes the measurement pane
 * as far as the change requires.
 */
#include "table/config_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "measure/services.h"
#include "platform/dpi.h"
#include "table/pane.h"
#include "table/types.h"
#include "table/bundle.h"
#include "table/files.h"
#include "widgets/controls.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace table {

namespace {

// Control ids count only within one dialog, so the templates share them: 1092 and 1101 are Add and
// Delete in the type editors, but Up and Down on the measure list page.
constexpr int kList = 1136, kAdd = 1092, kDelete = 1101, kName = 1039;
constexpr int kLuaColumn = 1152, kLuaObject = 1147, kLuaType = 1143, kLuaCode = 1041;
// The Lua object manager has its two buttons the other way round.
constexpr int kManAdd = 1101, kManDelete = 1092;

// A type without a name gives an empty string, so callers can append or show the result without a
// null check.
WString MeatypeText(MeaType t) {
  const char16_t* n = GetMeatypeName(t);
  return n ? WString(n) : WString();
}

void Inform(QWidget* parent, const WString& text) {
  (void)parent;
  AfxMessageBox(text, MB_ICONINFORMATION);
}

QPushButton* Button(const CDialog& d, int id) { return d.ControlAs<QPushButton>(id); }

// The dialog is the context object of the connection, so the handler is disconnected when the
// dialog is destroyed and may capture the dialog's this. If no such button is found, nothing is
// connected.
void OnClick(CDialog& d, int id, const std::function<void()>& fn) {
  if (QPushButton* b = Button(d, id)) QObject::connect(b, &QPushButton::clicked, &d, fn);
}

QListWidget* ListBox(DialogBuilder& b) {
  auto* l = new QListWidget;
  l->setMinimumSize(260, 160);
  return static_cast<QListWidget*>(b.Custom(kList, l));
}

// The minimum width set here is more than layout: the OnInitDialog of both list views derives
// column widths from it, so changing 620 or 480 in the templates changes the columns too.
CListCtrlCy* ListView(DialogBuilder& b, int width) {
  auto* l = new CListCtrlCy;
  l->setMinimumSize(width, 180);
  l->setRootIsDecorated(false);
  return static_cast<CListCtrlCy*>(b.Custom(kList, l));
}

// The two ids are parameters because the Lua object manager has them swapped; the captions stay in
// the same places.
void AddDeleteRow(DialogBuilder& b, int add, int del) {
  b.BeginRow();
  b.Button(add, u"Add...");
  b.Button(del, u"Delete");
  b.Stretch();
  b.EndRow();
}

// Refreshes the items but keeps the pane's columns; RebuildMeasureList is for changes to the
// columns themselves. Without a measurement pane it does nothing.
void ResetMeasureList() {
  if (CMeasurementPane* p = MeasurementPane()) {
    p->Model().ResetItems();
    p->ShowCurrentObject();
  }
}

}  // namespace

// The dialog constructors pass nothing but a template id, so this has to run before one of these
// dialogs is opened. An id changed in a template must be changed in the handlers that look it up
// as well.
void RegisterTableDialogs() {
  RegisterDialogTemplate({1626, "IDD_LUAOBJ", u"Object", [](DialogBuilder& b) {
                            ListBox(b);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({1632, "IDD_ADDMEATYPE", u"Object", [](DialogBuilder& b) {
                            b.Field(u"Name:", b.Edit(kName));
                            ListBox(b);
                            AddDeleteRow(b, kAdd, kDelete);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({1633, "IDD_MEATYPE", u"Object", [](DialogBuilder& b) {
                            ListView(b, 620);
                            AddDeleteRow(b, kAdd, kDelete);
                            b.OkCancel();
                          }});
  // Both templates have the same controls and differ in id, name and caption, which lets
  // CTypeListDlg serve column and row types with one implementation.
  for (int id : {1635, 1637})
    RegisterDialogTemplate({id, id == 1635 ? "IDD_COLTYPE" : "IDD_ROWTYPE", id == 1635 ? u"Column" : u"Row",
                            [](DialogBuilder& b) {
                              ListBox(b);
                              AddDeleteRow(b, kAdd, kDelete);
                              b.OkCancel();
                            }});
  RegisterDialogTemplate({1625, "IDD_LUA", u"Custom", [](DialogBuilder& b) {
                            b.Field(u"Column:", b.Combo(kLuaColumn), 1153);
                            b.Field(u"Object:", b.Combo(kLuaObject), 1148);
                            b.Field(u"Type:", b.Combo(kLuaType), 1144);
                            auto* code = new CMFCEditBrowseCtrlEx;
                            code->setMinimumWidth(300);
                            b.Field(u"Code:", b.Custom(kLuaCode, code), 1042);
                            b.OkCancel();
                          }});
  // The check box ids here have to match kSwitchBoxes, and the button ids the table in
  // CMeasureListPage::OnInitDialog.
  RegisterDialogTemplate({540, "IDD_MEASURELIST", u"Measurement Sheet", [](DialogBuilder& b) {
                            b.BeginGroup(-1, u"Statistics (Add the following rows to the measurement sheet)");
                            b.BeginRow();
                            b.Check(1059, u"Count");
                            b.Check(1066, u"Mean");
                            b.Check(1172, u"Standard Deviation");
                            b.EndRow();
                            b.BeginRow();
                            b.Check(1064, u"Maximum");
                            b.Check(1067, u"Minimum");
                            b.Check(1076, u"Sample Standard Deviation");
                            b.EndRow();
                            b.EndGroup();
                            b.BeginGroup(-1, u"Define the columns of the measurement sheet");
                            b.BeginRow();
                            ListBox(b)->setMinimumHeight(220);
                            b.EndRow();
                            b.BeginRow();
                            b.Button(1092, u"Up");
                            b.Button(1101, u"Down");
                            b.Button(1131, u"Default");
                            b.Stretch();
                            b.Button(1115, u"Export...");
                            b.Button(1123, u"Import...");
                            b.EndRow();
                            b.BeginRow();
                            b.Button(1111, u"Custom Object...");
                            b.Button(1095, u"Custom Column...");
                            b.Button(1636, u"Custom Row...");
                            b.Button(1093, u"Custom Calculation...");
                            b.EndRow();
                            b.EndGroup();
                          }});
  RegisterDialogTemplate({1634, "IDD_LUAMAN", u"Custom", [](DialogBuilder& b) {
                            ListView(b, 480);
                            AddDeleteRow(b, kManAdd, kManDelete);
                            b.OkCancel();
                          }});
}

// ---- names ------------------------------------------------------------------------------------------------

template <typename Record>
CTypeNameDlg<Record>::CTypeNameDlg(const std::vector<Record>& list, QWidget* parent)
    : CNameDlg({}, 128, false, parent), list_(list) {}

template <typename Record>
void CTypeNameDlg<Record>::OnOK() {
  // The text is checked in a local and reaches name only once accepted, so after a refusal name
  // keeps its old value and the dialog stays open for another try.
  WString n = GetDlgItemText(kName);
  if (!AcceptTypeName(n, list_)) {
    Inform(this, Tr("ids_errsamename"));
    return;
  }
  name = n;
  EndDialog(IDOK);
}
// The template's members are defined in this source file, so other sources can link only against
// the record types instantiated here. A further record type needs its own line.
template class CTypeNameDlg<ColtypeRecord>;
template class CTypeNameDlg<RowtypeRecord>;

// ---- one measurable type ----------------------------------------------------------------------------------

CLuaobjDlg::CLuaobjDlg(QWidget* parent) : CDialog(1626, parent) {}

BOOL CLuaobjDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = ControlAs<QListWidget>(kList);
  for (MeaType t : MeasurableTypes) {
    auto* item = new QListWidgetItem(WToQt(MeatypeText(t)), list);
    // The type code travels with the item, so OnOK reads it from the selection and does not depend
    // on the row number.
    item->setData(Qt::UserRole, t);
  }
  // This is a row number, not a type code: reordering MeasurableTypes would preselect a different
  // type.
  list->setCurrentRow(3);  // LINE
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
  return TRUE;
}

void CLuaobjDlg::OnOK() {
  const QListWidgetItem* item = ControlAs<QListWidget>(kList)->currentItem();
  // With nothing selected the dialog stays open and code is left unchanged.
  if (!item) return;
  code = item->data(Qt::UserRole).toInt();
  EndDialog(IDOK);
}

// ---- a new measurement type -------------------------------------------------------------------------------

CAddMeatypeDlg::CAddMeatypeDlg(QWidget* parent) : CDialog(1632, parent), stored_(Config().meatypes) {}

// List rows and result.members run in parallel: row i shows member i. Add appends to both and
// Delete removes the same index from both; a change to one alone would make a later Delete remove
// the wrong member.
BOOL CAddMeatypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = ControlAs<QListWidget>(kList);
  GetDlgItem(IDOK).EnableWindow(FALSE);
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
    CLuaobjDlg choose(this);
    if (choose.DoModal() != IDOK) return;
    // This handler does not look for repeats, so a type chosen twice is listed twice, as two
    // separate members.
    result.members.push_back(choose.code);
    list_->addItem(WToQt(MeatypeText(choose.code)));
    UpdateOkButton();
  });
  OnClick(*this, kDelete, [this] {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(result.members.size())) return;
    result.members.erase(result.members.begin() + row);
    // takeItem removes the item from the list and hands its ownership to the caller, hence the
    // delete.
    delete list_->takeItem(row);
    // Qt moves the current row to a neighbour when an item is taken out. Clearing it means that
    // another deletion needs a fresh selection.
    list_->setCurrentRow(-1);
    UpdateOkButton();
    GetDlgItem(kDelete).EnableWindow(FALSE);
  });
  connect(list_, &QListWidget::currentRowChanged, this,
          [this](int row) { GetDlgItem(kDelete).EnableWindow(row >= 0); });
  if (auto* edit = ControlAs<QLineEdit>(kName))
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  return TRUE;
}

// Runs after each change to the name or the members. The name is copied from the edit control
// first, because OkEnabled judges what result holds, not what the control shows.
void CAddMeatypeDlg::UpdateOkButton() {
  result.name = GetDlgItemText(kName);
  GetDlgItem(IDOK).EnableWindow(result.OkEnabled());
}

void CAddMeatypeDlg::OnOK() {
  result.name = GetDlgItemText(kName);
  // The condition behind the enabled button is tested again here, so OnOK reached by another way
  // than the button cannot accept an incomplete type.
  if (!result.OkEnabled()) return;
  if (!result.Accept(stored_)) {
    Inform(this, Tr("ids_errsamename"));
    // A refused name puts the focus back on the name field; the members chosen so far are kept.
    GotoDlgCtrl(kName);
    return;
  }
  EndDialog(IDOK);
}

// ---- the measurement types --------------------------------------------------------------------------------

CMeatypeDlg::CMeatypeDlg(std::vector<MeatypeRecord> copy, QWidget* parent)
    : CDialog(1633, parent), copy_(std::move(copy)) {}

BOOL CMeatypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = dynamic_cast<CListCtrlCy*>(Control(kList));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The viewport may not have its final size yet at this point. If it is 100 pixels wide or less,
  // the minimum width less a margin of 8 pixels at 96 DPI is used: 620 - 8 = 612, giving columns
  // of 183 and 428 pixels. At 144 DPI the margin is 12.
  const int width = list_->viewport()->width() > 100 ? list_->viewport()->width() : list_->minimumWidth() - MulDiv(8, ScreenDpiX(), 96);
  list_->InsertColumn(0, Tr("ids_name"), width * 30 / 100);
  list_->InsertColumn(1, Tr("ids_type"), width * 70 / 100);
  FillList();
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
    CAddMeatypeDlg add(this);
    if (add.DoModal() != IDOK) return;
    // The new record gets its own identifier here and exists only in the working copy until OK.
    copy_.push_back({NewGuidString(), Trim(add.result.name), add.result.members});
    FillList();
  });
  OnClick(*this, kDelete, [this] {
    const QList<QTreeWidgetItem*> picked = list_->selectedItems();
    if (picked.isEmpty()) return;
    // Starting one past the last index makes the minimum come out as the topmost selected row.
    // With five records and rows 2 and 4 selected, first goes from 5 to 2, and record 2 is erased.
    // An index of -1 for an unknown item is caught by the range check below.
    int first = static_cast<int>(copy_.size());
    for (QTreeWidgetItem* i : picked) first = std::min(first, list_->indexOfTopLevelItem(i));
    if (first < 0 || first >= static_cast<int>(copy_.size())) return;
    copy_.erase(copy_.begin() + first);
    FillList();
    GetDlgItem(kDelete).EnableWindow(FALSE);
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { GetDlgItem(kDelete).EnableWindow(!list_->selectedItems().isEmpty()); });
  return TRUE;
}

// Rebuilds the rows in the order of copy_, so that a row number is also an index into copy_; the
// Delete handler relies on this. It has to run after each change to copy_.
void CMeatypeDlg::FillList() {
  list_->DeleteAllItems();
  for (size_t i = 0; i < copy_.size(); ++i) {
    WString members;
    // The separator goes in front of each member but the first, so two members read "A; B" and a
    // type without members leaves the cell empty.
    for (MeaType t : copy_[i].codes) members += (members.empty() ? u"" : u"; ") + MeatypeText(t);
    const int row = list_->InsertItem(static_cast<int>(i), copy_[i].name);
    list_->SetItemText(row, 1, members);
  }
}

// EndDialog ends the modal loop but does not destroy the dialog, which is a local of the caller,
// so copy_ is still valid below. The commit comes before the refresh so that the pane is redrawn
// from the new types.
void CMeatypeDlg::OnOK() {
  EndDialog(IDOK);
  CommitMeatypes(copy_);
  ResetMeasureList();
}

// ---- column and row types ---------------------------------------------------------------------------------

template <typename Record>
CTypeListDlg<Record>::CTypeListDlg(int templateId, std::vector<Record> copy, QWidget* parent)
    : CDialog(templateId, parent), copy_(std::move(copy)) {}

// As in the measurement type dialog, row i of the list stands for copy_[i], and both are changed
// together.
template <typename Record>
BOOL CTypeListDlg<Record>::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = ControlAs<QListWidget>(kList);
  for (const Record& r : copy_) list_->addItem(WToQt(r.name));
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
    // The name dialog checks against the working copy, so names added since this editor was opened
    // are taken into account before anything is committed.
    CTypeNameDlg<Record> name(copy_, this);
    if (name.DoModal() != IDOK) return;
    Record r;
    r.guid = NewGuidString();
    r.name = name.name;
    copy_.push_back(r);
    list_->addItem(WToQt(r.name));
  });
  OnClick(*this, kDelete, [this] {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(copy_.size())) return;
    copy_.erase(copy_.begin() + row);
    delete list_->takeItem(row);
    list_->setCurrentRow(-1);
    GetDlgItem(kDelete).EnableWindow(FALSE);
  });
  this->connect(list_, &QListWidget::currentRowChanged, this,
                [this](int row) { GetDlgItem(kDelete).EnableWindow(row >= 0); });
  return TRUE;
}

// Nothing is written to the configuration here: the caller fetches the result through Copy() and
// commits it. Putting the statistics rows in front gives no duplicates, because OnCustomRow takes
// them out before it opens the editor. The test is made at compile time, since AddStatisticRows
// takes a list of row types and would not compile for column types.
template <typename Record>
void CTypeListDlg<Record>::OnOK() {
  // The fixed statistics rows go in front again, by the switches in force.
  if constexpr (std::is_same_v<Record, RowtypeRecord>) AddStatisticRows(copy_, Statistics());
  EndDialog(IDOK);
}
template class CTypeListDlg<ColtypeRecord>;
template class CTypeListDlg<RowtypeRecord>;

// ---- a new Lua object -------------------------------------------------------------------------------------

CLuaDlg::CLuaDlg(const std::vector<LuaobjRecord>& existing, QWidget* parent)
    : CDialog(1625, parent), existing_(existing), presenter_(Config()) {}

BOOL CLuaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* code = dynamic_cast<CMFCEditBrowseCtrlEx*>(Control(kLuaCode));
  code->EnableFileBrowseButton(u"lua", u"Lua Files (*.lua)|*.lua|All Files (*.*)|*.*||");
  auto* columns = ControlAs<QComboBox>(kLuaColumn);
  // The combo boxes are filled in the order of the presenter's lists, so a combo index is handed
  // back to the presenter as it is.
  for (const LuaColumnChoice& c : presenter_.Columns()) columns->addItem(WToQt(c.caption));
  // A QComboBox selects its first item as soon as it is filled. Clearing that forces a deliberate
  // choice of column.
  columns->setCurrentIndex(-1);
  auto* kinds = ControlAs<QComboBox>(kLuaType);
  for (int k = 0; k < kLuaValueKinds; ++k) kinds->addItem(WToQt(Tr(LuaValueKindKey(k))));
  kinds->setCurrentIndex(0);
  auto* objects = ControlAs<QComboBox>(kLuaObject);
  for (const LuaObjectChoice& o : presenter_.Objects()) objects->addItem(WToQt(o.caption));
  objects->setCurrentIndex(3);  // LINE
  // Connected after the filling, so the index changes made above do not reach the presenter as a
  // choice by the user.
  connect(columns, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, kinds](int i) {
    presenter_.ChooseColumn(i);
    // The type combo follows presenter_.kind after each change of column, so a type picked by hand
    // is replaced if the column is changed afterwards.
    kinds->setCurrentIndex(presenter_.kind);
    UpdateOkButton();
  });
  connect(code, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  GetDlgItem(IDOK).EnableWindow(FALSE);
  return TRUE;
}

// Column and path are passed on while the user edits; object and type are read from their combos
// in OnOK.
void CLuaDlg::UpdateOkButton() {
  presenter_.column = ControlAs<QComboBox>(kLuaColumn)->currentIndex();
  presenter_.path = GetDlgItemText(kLuaCode);
  GetDlgItem(IDOK).EnableWindow(presenter_.OkEnabled());
}

void CLuaDlg::OnOK() {
  // Clearing first means that a refused attempt leaves no earlier result behind; the manager tests
  // result before it adds a row.
  result.reset();
  presenter_.column = ControlAs<QComboBox>(kLuaColumn)->currentIndex();
  presenter_.object = ControlAs<QComboBox>(kLuaObject)->currentIndex();
  presenter_.kind = ControlAs<QComboBox>(kLuaType)->currentIndex();
  presenter_.path = GetDlgItemText(kLuaCode);
  WString message;
  result = presenter_.Accept(existing_, message);
  if (!result) {
    Inform(this, message);
    // The focus goes to the column combo when no column is chosen, and to the script path in the
    // other cases.
    GotoDlgCtrl(presenter_.column < 0 ? kLuaColumn : kLuaCode);
    return;
  }
  EndDialog(IDOK);
}

// ---- the Lua objects --------------------------------------------------------------------------------------

CLuamanDlg::CLuamanDlg(std::vector<LuaobjRecord> copy, QWidget* parent)
    : CDialog(1634, parent), copy_(std::move(copy)) {}

BOOL CLuamanDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = dynamic_cast<CListCtrlCy*>(Control(kList));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Three equal columns from the minimum width: (480 - 6) / 3 = 158 pixels.
  const int width = (list_->minimumWidth() - 6) / 3;
  list_->InsertColumn(0, Tr("ids_column"), width);
  list_->InsertColumn(1, Tr("ids_object"), width);
  list_->InsertColumn(2, Tr("ids_type"), width);
  list_->headerItem()->setTextAlignment(1, Qt::AlignHCenter);
  list_->headerItem()->setTextAlignment(2, Qt::AlignHCenter);
  for (const LuaobjRecord& r : copy_) AddRow(r);
  GetDlgItem(kManDelete).EnableWindow(FALSE);
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { GetDlgItem(kManDelete).EnableWindow(!list_->selectedItems().isEmpty()); });
  OnClick(*this, kManAdd, [this] {
    CLuaDlg add(copy_, this);
    if (add.DoModal() != IDOK || !add.result) return;
    copy_.push_back(*add.result);
    AddRow(copy_.back());
  });
  OnClick(*this, kManDelete, [this] {
    const QList<QTreeWidgetItem*> picked = list_->selectedItems();
    if (picked.isEmpty()) return;
    if (AfxMessageBox(Tr("ids_deleteitem"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // The record is found by the identifier stored in the row, not by row number. The text is
    // copied out before the item is deleted, since the item owns it.
    const std::string guid = picked.front()->data(0, Qt::UserRole).toString().toStdString();
    std::erase_if(copy_, [&](const LuaobjRecord& r) { return r.guid == guid; });
    // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
    delete picked.front();
    GetDlgItem(kManDelete).EnableWindow(!list_->selectedItems().isEmpty());
  });
  return TRUE;
}

// The configuration is consulted for names, and a reference that names no record falls through to
// the next choice. The column shows the column type's name if that is found, else the built-in
// title. The object shows the measurement type, else the row type, else the name of the type code.
void CLuamanDlg::AddRow(const LuaobjRecord& r) {
  const TableConfiguration& c = Config();
  WString column = BuiltinColumnTitle(r.column), object;
  if (const ColtypeRecord* t = r.columnType.empty() ? nullptr : c.FindColtype(r.columnType)) column = t->name;
  if (const MeatypeRecord* m = r.meaType.empty() ? nullptr : c.FindMeatype(r.meaType)) object = m->name;
  else if (const RowtypeRecord* w = r.rowType.empty() ? nullptr : c.FindRowtype(r.rowType)) object = w->name;
  else object = MeatypeText(r.type);
  // A kind outside 1 to kLuaValueKinds - 1 is shown as kind 0, so the key lookup below stays in
  // range. The record itself is not changed.
  const int kind = r.kind >= 1 && r.kind < kLuaValueKinds ? r.kind : 0;
  const int row = list_->InsertItem(list_->GetItemCount(), column);
  list_->SetItemText(row, 1, object);
  list_->SetItemText(row, 2, Tr(LuaValueKindKey(kind)));
  // The Delete handler reads this identifier back, so a row without it could not be matched to its
  // record.
  list_->topLevelItem(row)->setData(0, Qt::UserRole, QString::fromStdString(r.guid));
  for (int col : {1, 2}) list_->topLevelItem(row)->setTextAlignment(col, Qt::AlignHCenter);
}

// Stores and saves the list itself, which is why OnCustomCalculation can ignore the result of
// DoModal.
void CLuamanDlg::OnOK() {
  EndDialog(IDOK);
  Config().luaobjs = copy_;
  SaveLuaobjs();
  ResetMeasureList();
}

// ---- the measure list page ---------------------------------------------------------------------------------

namespace {

// Ties a check box to its switch through a member pointer, so that OnInitDialog and OnApply run
// over one table and cannot pair them differently. For example, 1172 stands for population and
// 1076 for sample.
struct SwitchBox {
  int id;
  bool StatisticsSwitches::*field;
};
constexpr SwitchBox kSwitchBoxes[] = {{1059, &StatisticsSwitches::count},      {1066, &StatisticsSwitches::mean},
                                      {1172, &StatisticsSwitches::population}, {1064, &StatisticsSwitches::max},
                                      {1067, &StatisticsSwitches::min},        {1076, &StatisticsSwitches::sample}};

// Called before the pane's columns are rebuilt, while it still has the widths the user set.
void SaveListWidths() {
  if (CMeasurementPane* p = MeasurementPane()) p->SaveColumnWidths();
}
void RebuildMeasureList() {
  if (CMeasurementPane* p = MeasurementPane()) {
    p->Model().InitColumns();
    p->Model().ResetItems();
  }
}

constexpr const char16_t* kBundleFilter = u"Measure Table Files (*.jmt)|*.jmt|All Files (*.*)|*.*||";

}  // namespace

CMeasureListPage::CMeasureListPage() : CPropertyPage(540, Tr("ids_measurelistpage")) {}

BOOL CMeasureListPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const SwitchBox& b : kSwitchBoxes) {
    // The box is set before its signal is connected, so loading the page does not mark it as
    // modified.
    CheckDlgButton(b.id, model_.switches.*b.field ? 1 : 0);
    if (auto* c = ControlAs<QCheckBox>(b.id)) connect(c, &QCheckBox::toggled, this, [this] { SetModified(); });
  }
  list_ = ControlAs<QListWidget>(kList);
  connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateMoveButtons(); });
  connect(list_, &QListWidget::itemChanged, this, [this] { SetModified(); });
  const std::pair<int, void (CMeasureListPage::*)()> buttons[] = {
      {1092, &CMeasureListPage::OnUp},           {1101, &CMeasureListPage::OnDown},
      {1131, &CMeasureListPage::OnDefault},      {1115, &CMeasureListPage::OnExport},
      {1123, &CMeasureListPage::OnImport},       {1111, &CMeasureListPage::OnCustomObject},
      {1095, &CMeasureListPage::OnCustomColumn}, {1636, &CMeasureListPage::OnCustomRow},
      {1093, &CMeasureListPage::OnCustomCalculation}};
  // The member pointer is copied into the handler, because buttons is a local array that is gone
  // by the time a click arrives.
  for (const auto& [id, fn] : buttons) OnClick(*this, id, [this, fn = fn] { (this->*fn)(); });
  FillColumnList(nullptr, true);
  return TRUE;
}

// Row i of the list stands for layout.columns[i], so this must run before entries change places in
// the layout. The bounds keep it within both the list and the fixed number of layout columns.
// Before the list control exists it does nothing and the model keeps its values.
void CMeasureListPage::ReadChecks() {
  if (!list_) return;
  for (int i = 0; i < list_->count() && i < kLayoutColumns; ++i)
    model_.layout.columns[static_cast<size_t>(i)].visible = list_->item(i)->checkState() == Qt::Checked ? 1 : 0;
}

// With keepChecks true the model is taken as up to date and the check marks on screen are
// discarded; with false they are read into the model first. A key selects the first entry that
// carries it, and a null key leaves no row selected.
void CMeasureListPage::FillColumnList(const ColumnKey* key, bool keepChecks) {
  if (!keepChecks) ReadChecks();
  // Clearing and refilling would otherwise raise itemChanged and currentRowChanged and mark the
  // page as modified. Since the row signal is blocked too, the move buttons are updated by hand at
  // the end.
  const QSignalBlocker quiet(list_);
  list_->clear();
  int select = -1;
  for (int i = 0; i < model_.EntryCount(); ++i) {
    const LayoutColumn& c = model_.layout.columns[static_cast<size_t>(i)];
    auto* item = new QListWidgetItem(WToQt(c.title), list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
    if (key && select < 0 && c.key == *key) select = i;
  }
  list_->setCurrentRow(select);
  UpdateMoveButtons();
}

void CMeasureListPage::UpdateMoveButtons() {
  // Without a selection the model is asked about row -1.
  const int s = list_ ? list_->currentRow() : -1;
  GetDlgItem(1092).EnableWindow(model_.UpEnabled(s));
  GetDlgItem(1101).EnableWindow(model_.DownEnabled(s));
}

// The check marks are read before the step, while rows and layout still match, and the refill must
// then keep the model's values, because the list on screen shows the old order. The entry at the
// returned position is selected again by its key. A negative position is raised to 0 so that the
// array is not indexed out of range.
void CMeasureListPage::Move(int (MeasureListPageModel::*step)(int)) {
  ReadChecks();
  const int to = (model_.*step)(list_->currentRow());
  const ColumnKey key = model_.layout.columns[static_cast<size_t>(std::max(0, to))].key;
  FillColumnList(&key, true);
  SetModified();
}

void CMeasureListPage::OnUp() { Move(&MeasureListPageModel::Up); }
void CMeasureListPage::OnDown() { Move(&MeasureListPageModel::Down); }

void CMeasureListPage::OnDefault() {
  model_.Default();
  // The check marks are not read back here, as those of the old list would overwrite the default
  // visibility.
  FillColumnList(nullptr, true);
  SetModified();
}

BOOL CMeasureListPage::OnApply() {
  for (const SwitchBox& b : kSwitchBoxes) model_.switches.*b.field = IsDlgButtonChecked(b.id) != 0;
  ReadChecks();
  // The comparison and the saving come before Apply, while Layout() and the pane still have the
  // old columns.
  if (!(model_.layout == Layout())) SaveListWidths();
  const MeasureListPageModel::Applied a = model_.Apply();
  // A rebuild resets the items as well, so it also covers switches changed at the same time. If
  // neither changed, the pane is left alone.
  if (a.layout) RebuildMeasureList();
  else if (a.switches) ResetMeasureList();
  return CPropertyPage::OnApply();
}

// The editor's own OnOK has already committed the types and refreshed the pane. The second refresh
// comes after the two calls that follow up on the changed types.
void CMeasureListPage::OnCustomObject() {
  CMeatypeDlg editor(Config().meatypes, this);
  if (editor.DoModal() != IDOK) return;
  PublishTableColumns();
  DropCombinedObjectsOfGoneTypes();
  ResetMeasureList();
}

void CMeasureListPage::OnCustomColumn() {
  CColtypeDlg editor(1635, Config().coltypes, this);
  if (editor.DoModal() != IDOK) return;
  SaveListWidths();
  // If the commit returns false, the page's list and the pane stay as they are.
  if (!CommitColtypes(editor.Copy(), model_.layout)) return;
  FillColumnList(nullptr, false);
  RebuildMeasureList();
}

void CMeasureListPage::OnCustomRow() {
  std::vector<RowtypeRecord> copy = Config().rowtypes;
  // The statistics rows are governed by the check boxes, so they are hidden from the editor, where
  // they could be deleted; its OnOK puts the enabled ones back.
  std::erase_if(copy, [](const RowtypeRecord& r) { return IsFixedRowType(r.guid); });
  CRowtypeDlg editor(1637, std::move(copy), this);
  if (editor.DoModal() != IDOK) return;
  if (CommitRowtypes(editor.Copy())) ResetMeasureList();
}

void CMeasureListPage::OnCustomCalculation() {
  CLuamanDlg manager(Config().luaobjs, this);
  manager.DoModal();
}

void CMeasureListPage::OnImport() {
  FileDialogRequest r;
  r.filter = kBundleFilter;
  r.defaultExt = u"jmt";
  const std::vector<WString> files = FileDialogs().Open(this, r);
  // A cancelled file dialog gives an empty list, and nothing has been touched by then.
  if (files.empty()) return;
  SaveListWidths();
  ImportBundleAsked(WToUtf8(files.front()));
  // The page takes over the layout in force after the import, so column changes not yet applied
  // are lost. The refill keeps the model's values, or the old check marks would overwrite the
  // imported visibility.
  model_.layout = Layout();
  FillColumnList(nullptr, true);
  RebuildMeasureList();
}

void CMeasureListPage::OnExport() {
  FileDialogRequest r;
  r.filter = kBundleFilter;
  r.defaultExt = u"jmt";
  r.initialPath = TableProgramName();
  // The export uses the page's own layout, so moves and check marks not yet applied go into the
  // file.
  ReadChecks();
  if (const auto path = FileDialogs().Save(this, r)) ExportTableBundle(model_.layout, WToUtf8(*path));
}

}  // namespace table
