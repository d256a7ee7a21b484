/*
 * Lets the user define a new database in two wizard pages, first the connection and then its
 * columns, with a column dialog and a value-list dialog nested below the second page. Each nested
 * dialog works on its own copy and the caller takes the result only after DoModal returns IDOK, so
 * Cancel at one level drops what was changed there and below. The column page shows the
 * WizardColumns object row by row: a change goes to that object first, and the list is then
 * rebuilt from it. Button states are recomputed from the same data, and the handlers check their
 * row again themselves.
 */
#include "dbview/wizard.h"

#include <i18n/i18n.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include "database/find.h"
#include "database/kinds.h"
#include "dbview/db_status.h"
#include "shell/resources.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlgColumn = 1699, kDlgValue = 1706, kPageStep2 = 1701;
// Ids need to be unique only within one dialog: kDefine and kAdd are both 1092, and kIndex and
// kEnum both 1059, but the members of each pair sit in different dialogs.
constexpr int kId = 1039, kCaption = 1041, kType = 1143, kDefine = 1092, kDecimals = 1050, kDefault = 1147, kIndex = 1059;
constexpr int kList = 1136, kAdd = 1092, kEdit = 1131, kDelete = 1101, kUp = 1097, kDown = 1111, kEnum = 1059;

// The brackets set this entry apart from an ordinary default. OnOK recognises it by comparing
// text, so both places must build it here.
WString LastInputItem() { return Format(u"[%s]", i18n_string("ids_lastinput")); }

// Focus moves before the message, so the user is back at the refused field once the box closes. An
// empty text moves the focus only.
void Warn(CDialog& d, int control, WStringView text) {
  d.GotoDlgCtrl(control);
  if (!text.empty()) AfxMessageBox(text, MB_ICONWARNING);
}

}  // namespace

// ---- column dialog ----

GL_MESSAGE_MAP(CDbColumnDlg, CDialog, [](MessageMapOf<CDbColumnDlg>& m) {
  m.Notify(kType, CBN_SELCHANGE, &CDbColumnDlg::OnChange)
      .Notify(kId, EN_CHANGE, &CDbColumnDlg::OnChange)
      .Notify(kCaption, EN_CHANGE, &CDbColumnDlg::OnChange)
      .Command(kDefine, &CDbColumnDlg::OnDefine);
})

CDbColumnDlg::CDbColumnDlg(const std::vector<DbColumnDef>& defs, int edited, bool idAndType, DbColumnDef d, QWidget* parent)
    : CDialog(kDlgColumn, parent), def(std::move(d)), defs_(defs), edited_(edited), idAndType_(idAndType) {}

// The type code travels as item data, so the order of the combo does not matter. With no selection
// the column counts as text.
int16_t CDbColumnDlg::SelectedType() const {
  auto* c = ControlAs<QComboBox>(kType);
  return c && c->currentIndex() >= 0 ? static_cast<int16_t>(c->currentData().toInt()) : static_cast<int16_t>(DbColText);
}

// The mode follows from edited_: -1 is a new column, 0 to 2 are the first three columns, of which
// only the caption can change, and from 3 on the column is editable, with id and type locked
// unless idAndType_ is set.
BOOL CDbColumnDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* types = ControlAs<QComboBox>(kType);
  for (int16_t t : DbColumnTypes()) types->addItem(WToQt(ColumnTypeCaption(t)), t);
  auto* defaults = ControlAs<QComboBox>(kDefault);
  defaults->addItem(WToQt(LastInputItem()));
  ControlAs<QLineEdit>(kDecimals)->setMaxLength(2);
  if (edited_ < 0) {
    types->setCurrentIndex(0);
    SetDlgItemText(kDecimals, u"2");
    GotoDlgCtrl(kId);
  } else {
    SetDlgItemText(kId, def.id);
    // A caption equal to the id is shown as blank.
    SetDlgItemText(kCaption, def.caption != def.id ? def.caption : WString());
    CheckDlgButton(kIndex, def.index ? 1 : 0);
    if (edited_ > 2) {
      types->setCurrentIndex(types->findData(def.type));
      if (ColumnTakesValueList(def.type)) {
        // A stored default of "~" stands for the last-input entry, which is item 0 of the combo.
        if (def.def == u"~")
          defaults->setCurrentIndex(0);
        else
          defaults->setEditText(WToQt(def.def));
      }
      SetDlgItemText(kDecimals, Format(u"%d", def.decimals));
    }
  }
  OnChange();
  if (edited_ >= 0 && edited_ <= 2)
    for (int id : {kId, kType, kDefault, kIndex, kDefine, kDecimals}) GetDlgItem(id).EnableWindow(FALSE);
  else if (edited_ >= 0 && !idAndType_)
    for (int id : {kId, kType}) GetDlgItem(id).EnableWindow(FALSE);
  return TRUE;
}

void CDbColumnDlg::OnChange() {
  // Typing a caption still leads here for the first three columns. Without this early return the
  // calls below would enable the fields that OnInitDialog locked.
  if (edited_ >= 0 && edited_ <= 2) {
    GetDlgItem(IDOK).EnableWindow(TRUE);
    return;
  }
  const int16_t t = SelectedType();
  // The type decides which fields apply. The id and type controls are left alone here, so their
  // lock outlasts later changes.
  GetDlgItem(kDefine).EnableWindow(ColumnTakesValueList(t));
  GetDlgItem(kDefault).EnableWindow(ColumnTakesValueList(t));
  GetDlgItem(kIndex).EnableWindow(t != DbColFile);
  GetDlgItem(kDecimals).EnableWindow(t == DbColDecimal);
  const WString id = Trim(GetDlgItemText(kId));
  GetDlgItem(IDOK).EnableWindow(!id.empty() && IsValidDbIdentifier(id));
}

// The list is stored as one string and split only for the dialog. The result goes into def at
// once, but reaches the caller only if this column dialog also ends with IDOK.
void CDbColumnDlg::OnDefine() {
  const int16_t t = SelectedType();
  if (!ColumnTakesValueList(t)) return;
  CDbValueDlg dlg(t, SplitValueList(def.valueList), def.enumOnly, this);
  if (dlg.DoModal() != IDOK) return;
  def.valueList = JoinValueList(dlg.items);
  def.enumOnly = dlg.enumOnly;
}

void CDbColumnDlg::OnOK() {
  ColumnInput in;
  in.id = GetDlgItemText(kId);
  if (Trim(in.id).empty()) return;
  in.caption = GetDlgItemText(kCaption);
  // For the first three columns the combo was never set to the column's type, so the type comes
  // from def.
  in.type = edited_ >= 0 && edited_ <= 2 ? def.type : SelectedType();
  in.decimals = GetDlgItemText(kDecimals);
  auto* defaults = ControlAs<QComboBox>(kDefault);
  // The comparison is by text, so typing the bracketed caption by hand counts as choosing the
  // entry.
  in.lastInput = defaults->currentText() == WToQt(LastInputItem());
  in.defaultText = QtToW(defaults->currentText());
  in.index = IsDlgButtonChecked(kIndex) != 0;
  in.valueList = def.valueList;
  in.enumOnly = def.enumOnly;
  DbColumnDef out;
  // The check either names the refused field, which keeps the dialog open and def as it was, or
  // leaves the finished definition in out.
  if (auto refused = CheckColumnInput(defs_, edited_, in, out)) {
    const int control = refused->field == ColumnField::Id        ? kId
                        : refused->field == ColumnField::Caption ? kCaption
                        : refused->field == ColumnField::Decimals ? kDecimals
                                                                  : kDefault;
    Warn(*this, control, refused->message);
    return;
  }
  def = out;
  EndDialog(IDOK);
}

// ---- value list ----

GL_MESSAGE_MAP(CDbValueDlg, CDialog, [](MessageMapOf<CDbValueDlg>& m) {
  m.Command(kAdd, &CDbValueDlg::OnAdd).Command(kDelete, &CDbValueDlg::OnDelete);
})

CDbValueDlg::CDbValueDlg(int type, std::vector<WString> list, bool enumFlag, QWidget* parent)
    : CDialog(kDlgValue, parent), items(std::move(list)), enumOnly(enumFlag), type_(type) {}

BOOL CDbValueDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Refill();
  CheckDlgButton(kEnum, enumOnly ? 1 : 0);
  return TRUE;
}

// Row k of the list shows items[k]; OnDelete relies on this to turn the current row into an index.
void CDbValueDlg::Refill() {
  auto* l = ControlAs<QListWidget>(kList);
  l->clear();
  for (const WString& s : items) l->addItem(WToQt(s));
}

// The value is kept as trimmed text, not as the parsed number, and duplicates are compared in that
// form. Blank input and duplicates are dropped without a message.
void CDbValueDlg::OnAdd() {
  CNameDlg name(u"", 260, true, this);
  if (name.DoModal() != IDOK) return;
  const WString v = Trim(name.name);
  if (v.empty()) return;
  // A value of a number column must be a number the column holds.
  if (IsIntegerColumn(type_)) {
    const std::optional<int64_t> n = ParseWholeInteger(v);
    if (!n) {
      AfxMessageBox(i18n_string("ids_integerinvalid"), MB_ICONWARNING);
      return;
    }
    if (const DbStatus range = CheckIntegerRange(type_, *n); !range) {
      ShowDbStatus(range);
      return;
    }
  } else if ((type_ == DbColDouble || type_ == DbColDecimal) && !ParseWholeDouble(v)) {
    AfxMessageBox(i18n_string("ids_inputv"), MB_ICONWARNING);
    return;
  }
  if (std::find(items.begin(), items.end(), v) != items.end()) return;
  items.push_back(v);
  Refill();
}

void CDbValueDlg::OnDelete() {
  const int row = ControlAs<QListWidget>(kList)->currentRow();
  // currentRow is -1 when no row is current.
  if (row < 0 || row >= static_cast<int>(items.size())) return;
  items.erase(items.begin() + row);
  Refill();
}

void CDbValueDlg::OnOK() {
  enumOnly = IsDlgButtonChecked(kEnum) != 0;
  // With the flag set and no items the column could accept no value, so the dialog stays open.
  if (enumOnly && items.empty()) return;
  EndDialog(IDOK);
}

// ---- wizard ----

GL_MESSAGE_MAP(CDbStep1Page, CPropertyPage, [](MessageMapOf<CDbStep1Page>& m) {
  m.Notify(dbids::kDriver, CBN_SELCHANGE, &CDbStep1Page::OnChange);
  for (int id : {dbids::kHost, dbids::kUser, dbids::kPassword, dbids::kDatabase}) m.Notify(id, EN_CHANGE, &CDbStep1Page::OnChange);
})

CDbStep1Page::CDbStep1Page() : CPropertyPage(dbids::kPageStep1, i18n_string("ids_dbstep1")) {}

BOOL CDbStep1Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  form_.InitControls();
  return TRUE;
}

void CDbStep1Page::OnChange() {
  if (Sheet()) Sheet()->SetWizardButtons(form_.UpdateOkState() ? PSWIZB_NEXT : 0);
}

// Coming back from the column page, the sheet still has that page's Back and Finish buttons, so
// they are set anew.
BOOL CDbStep1Page::OnSetActive() {
  OnChange();
  return TRUE;
}

// The controls are read into form first, so completeness is judged on what is on screen now.
// OnWizardNext calls this too and turns FALSE into -1, which holds the wizard on the page.
BOOL CDbStep1Page::OnKillActive() { return form_.ReadControls(form) && ConnectParamsComplete(form); }

GL_MESSAGE_MAP(CDbStep2Page, CPropertyPage, [](MessageMapOf<CDbStep2Page>& m) {
  m.Command(kAdd, &CDbStep2Page::OnAdd)
      .Command(kEdit, &CDbStep2Page::OnEdit)
      .Command(kDelete, &CDbStep2Page::OnDelete)
      .Command(kUp, &CDbStep2Page::OnUp)
      .Command(kDown, &CDbStep2Page::OnDown);
})

CDbStep2Page::CDbStep2Page() : CPropertyPage(kPageStep2, i18n_string("ids_dbstep2")) {}

BOOL CDbStep2Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  list_ = ControlAs<QTreeWidget>(kList);
  list_->setHeaderLabels({"ID", WToQt(i18n_string("ids_name")), WToQt(i18n_string("ids_type"))});
  list_->setRootIsDecorated(false);
  list_->header()->setSectionResizeMode(QHeaderView::Stretch);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Using list_ as the context object ends both connections when the list is destroyed.
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, list_, [this] { UpdateButtons(); });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, list_, [this] { OnEdit(); });
  Refill();
  return TRUE;
}

// Rebuilding discards the selection, so callers that want a row selected call Select afterwards.
// Row k matches columns.Defs()[k].
void CDbStep2Page::Refill() {
  if (!list_) return;
  list_->clear();
  for (const DbColumnDef& d : columns.Defs())
    list_->addTopLevelItem(new QTreeWidgetItem({WToQt(d.id), WToQt(d.caption), WToQt(ColumnTypeCaption(d.type))}));
  UpdateButtons();
}

// Gives -1 without a single selected row; the handlers pass that on to the WizardColumns checks as
// it is.
int CDbStep2Page::Selected() const {
  if (!list_) return -1;
  const auto sel = list_->selectedItems();
  return sel.size() == 1 ? list_->indexOfTopLevelItem(sel.front()) : -1;
}

void CDbStep2Page::Select(int row) {
  // topLevelItem gives null for a row out of range; the selection then stays and only the buttons
  // are refreshed.
  if (QTreeWidgetItem* i = list_ ? list_->topLevelItem(row) : nullptr) {
    list_->clearSelection();
    i->setSelected(true);
    list_->setCurrentItem(i);
  }
  UpdateButtons();
}

void CDbStep2Page::UpdateButtons() {
  const int s = Selected();
  GetDlgItem(kEdit).EnableWindow(columns.CanEdit(s));
  GetDlgItem(kDelete).EnableWindow(columns.CanDelete(s));
  GetDlgItem(kUp).EnableWindow(columns.CanMoveUp(s));
  GetDlgItem(kDown).EnableWindow(columns.CanMoveDown(s));
}

// Whether the wizard can finish is asked again after an add or a delete, and whenever the page
// becomes active.
void CDbStep2Page::UpdateFinish() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | (columns.CanFinish() ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
}

BOOL CDbStep2Page::OnSetActive() {
  UpdateFinish();
  return TRUE;
}

void CDbStep2Page::OnAdd() {
  CDbColumnDlg dlg(columns.Defs(), -1, true, DbColumnDef{}, this);
  if (dlg.DoModal() != IDOK) return;
  columns.Add(dlg.def);
  Refill();
  // Selects the last row, which relies on Add appending: with five columns afterwards, that is row
  // 4.
  Select(static_cast<int>(columns.Defs().size()) - 1);
  UpdateFinish();
}

void CDbStep2Page::OnEdit() {
  const int s = Selected();
  // A double click gets here even when the Edit button is disabled. The indexing below relies on
  // CanEdit refusing -1.
  if (!columns.CanEdit(s)) return;
  // The dialog keeps a reference to the definitions for its checks, so the list is changed only
  // after DoModal returns.
  CDbColumnDlg dlg(columns.Defs(), s, true, columns.Defs()[static_cast<size_t>(s)], this);
  if (dlg.DoModal() != IDOK) return;
  columns.Defs()[static_cast<size_t>(s)] = dlg.def;
  Refill();
  Select(s);
}

void CDbStep2Page::OnDelete() {
  if (!columns.Delete(Selected())) return;
  Refill();
  UpdateFinish();
}

void CDbStep2Page::OnUp() {
  // The result is the column's new row, or negative when nothing moved. Selecting that row lets
  // repeated clicks carry the same column further.
  const int to = columns.MoveUp(Selected());
  if (to < 0) return;
  Refill();
  Select(to);
}

void CDbStep2Page::OnDown() {
  const int to = columns.MoveDown(Selected());
  if (to < 0) return;
  Refill();
  Select(to);
}

CDbSheet::CDbSheet(QWidget* parent) : CPropertySheet(i18n_string("ids_db"), parent) {
  SetWizardMode();
  AddPage(&step1);
  AddPage(&step2);
}

// Ties the dialog numbers used by the constructors to the functions that create the controls. Ids
// and widget types must match what the handlers ask ControlAs for.
void RegisterWizardDialogs() {
  RegisterDialogTemplate({kDlgColumn, "IDD_DBCOLUMN", u"Column", [](DialogBuilder& b) {
                            b.Field(u"&ID:", b.Edit(kId));
                            b.Field(u"Display &name:", b.Edit(kCaption));
                            b.Field(u"&Type:", b.Combo(kType));
                            b.Field(u"D&ecimals:", b.Edit(kDecimals));
                            b.Field(u"De&fault:", b.Combo(kDefault, true));
                            b.BeginRow();
                            b.Button(kDefine, u"&Define...");
                            b.Check(kIndex, u"Create an &index");
                            b.EndRow();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgValue, "IDD_DBVALUE", u"Value List", [](DialogBuilder& b) {
                            // kList is a QListWidget here but a QTreeWidget on the column page.
                            b.Custom(kList, new QListWidget);
                            b.BeginRow();
                            b.Button(kAdd, u"&Add...");
                            b.Button(kDelete, u"&Delete");
                            b.EndRow();
                            b.Check(kEnum, u"&Enum type");
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({dbids::kPageStep1, "IDD_DBSTEP1", u"Connection", [](DialogBuilder& b) { BuildConnectForm(b, true); }});
  RegisterDialogTemplate({kPageStep2, "IDD_DBSTEP2", u"Columns", [](DialogBuilder& b) {
                            auto* list = new QTreeWidget;
                            // Three columns, to match the header labels and the cells that
                            // CDbStep2Page fills in.
                            list->setColumnCount(3);
                            list->setMinimumSize(420, 220);
                            b.Custom(kList, list);
                            b.BeginRow();
                            b.Button(kAdd, u"&Add...");
                            b.Button(kEdit, u"&Edit...");
                            b.Button(kDelete, u"&Delete");
                            b.Button(kUp, u"&Up");
                            b.Button(kDown, u"Do&wn");
                            b.EndRow();
                          }});
}
