#include "table/config_dialogs.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "measure/services.h"
#include "platform/dpi.h"
#include "table/pane.h"
#include "table/types.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace table {

namespace {

constexpr int kList = 1136, kAdd = 1092, kDelete = 1101, kName = 1039;
constexpr int kLuaColumn = 1152, kLuaObject = 1147, kLuaType = 1143, kLuaCode = 1041;
// The Lua object manager has its two buttons the other way round.
constexpr int kManAdd = 1101, kManDelete = 1092;

WString MeatypeText(MeaType t) {
  const char16_t* n = GetMeatypeName(t);
  return n ? WString(n) : WString();
}

void Inform(QWidget* parent, const WString& text) {
  (void)parent;
  AfxMessageBox(text, MB_ICONINFORMATION);
}

QPushButton* Button(const CDialog& d, int id) { return d.ControlAs<QPushButton>(id); }

void OnClick(CDialog& d, int id, const std::function<void()>& fn) {
  if (QPushButton* b = Button(d, id)) QObject::connect(b, &QPushButton::clicked, &d, fn);
}

QListWidget* ListBox(DialogBuilder& b) {
  auto* l = new QListWidget;
  l->setMinimumSize(260, 160);
  return static_cast<QListWidget*>(b.Custom(kList, l));
}

CListCtrlCy* ListView(DialogBuilder& b, int width) {
  auto* l = new CListCtrlCy;
  l->setMinimumSize(width, 180);
  l->setRootIsDecorated(false);
  return static_cast<CListCtrlCy*>(b.Custom(kList, l));
}

void AddDeleteRow(DialogBuilder& b, int add, int del) {
  b.BeginRow();
  b.Button(add, u"Add...");
  b.Button(del, u"Delete");
  b.Stretch();
  b.EndRow();
}

void ResetMeasureList() {
  if (CMeasurementPane* p = MeasurementPane()) {
    p->Model().ResetItems();
    if (const int row = p->Model().CurrentObjectRow(); row >= 0 && p->List())
      p->List()->scrollTo(p->Model().index(row, 0));
  }
}

}  // namespace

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
  WString n = GetDlgItemText(kName);
  if (!AcceptTypeName(n, list_)) {
    Inform(this, Tr("ids_errsamename"));
    return;
  }
  name = n;
  EndDialog(IDOK);
}
template class CTypeNameDlg<ColtypeRecord>;
template class CTypeNameDlg<RowtypeRecord>;

// ---- one measurable type ----------------------------------------------------------------------------------

CLuaobjDlg::CLuaobjDlg(QWidget* parent) : CDialog(1626, parent) {}

BOOL CLuaobjDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = ControlAs<QListWidget>(kList);
  for (MeaType t : MeasurableTypes) {
    auto* item = new QListWidgetItem(WToQt(MeatypeText(t)), list);
    item->setData(Qt::UserRole, t);
  }
  list->setCurrentRow(3);  // LINE
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
  return TRUE;
}

void CLuaobjDlg::OnOK() {
  const QListWidgetItem* item = ControlAs<QListWidget>(kList)->currentItem();
  if (!item) return;
  code = item->data(Qt::UserRole).toInt();
  EndDialog(IDOK);
}

// ---- a new measurement type -------------------------------------------------------------------------------

CAddMeatypeDlg::CAddMeatypeDlg(QWidget* parent) : CDialog(1632, parent), stored_(Config().meatypes) {}

BOOL CAddMeatypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = ControlAs<QListWidget>(kList);
  GetDlgItem(IDOK).EnableWindow(FALSE);
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
    CLuaobjDlg choose(this);
    if (choose.DoModal() != IDOK) return;
    result.members.push_back(choose.code);
    list_->addItem(WToQt(MeatypeText(choose.code)));
    UpdateOkButton();
  });
  OnClick(*this, kDelete, [this] {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(result.members.size())) return;
    result.members.erase(result.members.begin() + row);
    delete list_->takeItem(row);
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

void CAddMeatypeDlg::UpdateOkButton() {
  result.name = GetDlgItemText(kName);
  GetDlgItem(IDOK).EnableWindow(result.OkEnabled());
}

void CAddMeatypeDlg::OnOK() {
  result.name = GetDlgItemText(kName);
  if (!result.OkEnabled()) return;
  if (!result.Accept(stored_)) {
    Inform(this, Tr("ids_errsamename"));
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
  const int width = list_->viewport()->width() > 100 ? list_->viewport()->width() : list_->minimumWidth() - MulDiv(8, ScreenDpiX(), 96);
  list_->InsertColumn(0, Tr("ids_name"), width * 30 / 100);
  list_->InsertColumn(1, Tr("ids_type"), width * 70 / 100);
  FillList();
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
    CAddMeatypeDlg add(this);
    if (add.DoModal() != IDOK) return;
    copy_.push_back({NewGuidString(), Trim(add.result.name), add.result.members});
    FillList();
  });
  OnClick(*this, kDelete, [this] {
    const QList<QTreeWidgetItem*> picked = list_->selectedItems();
    if (picked.isEmpty()) return;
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

void CMeatypeDlg::FillList() {
  list_->DeleteAllItems();
  for (size_t i = 0; i < copy_.size(); ++i) {
    WString members;
    for (MeaType t : copy_[i].codes) members += (members.empty() ? u"" : u"; ") + MeatypeText(t);
    const int row = list_->InsertItem(static_cast<int>(i), copy_[i].name);
    list_->SetItemText(row, 1, members);
  }
}

void CMeatypeDlg::OnOK() {
  EndDialog(IDOK);
  CommitMeatypes(copy_);
  ResetMeasureList();
}

// ---- column and row types ---------------------------------------------------------------------------------

template <typename Record>
CTypeListDlg<Record>::CTypeListDlg(int templateId, std::vector<Record> copy, QWidget* parent)
    : CDialog(templateId, parent), copy_(std::move(copy)) {}

template <typename Record>
BOOL CTypeListDlg<Record>::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = ControlAs<QListWidget>(kList);
  for (const Record& r : copy_) list_->addItem(WToQt(r.name));
  GetDlgItem(kDelete).EnableWindow(FALSE);
  OnClick(*this, kAdd, [this] {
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
  for (const LuaColumnChoice& c : presenter_.Columns()) columns->addItem(WToQt(c.caption));
  columns->setCurrentIndex(-1);
  auto* kinds = ControlAs<QComboBox>(kLuaType);
  for (int k = 0; k < kLuaValueKinds; ++k) kinds->addItem(WToQt(Tr(LuaValueKindKey(k))));
  kinds->setCurrentIndex(0);
  auto* objects = ControlAs<QComboBox>(kLuaObject);
  for (const LuaObjectChoice& o : presenter_.Objects()) objects->addItem(WToQt(o.caption));
  objects->setCurrentIndex(3);  // LINE
  connect(columns, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, kinds](int i) {
    presenter_.ChooseColumn(i);
    kinds->setCurrentIndex(presenter_.kind);
    UpdateOkButton();
  });
  connect(code, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  GetDlgItem(IDOK).EnableWindow(FALSE);
  return TRUE;
}

void CLuaDlg::UpdateOkButton() {
  presenter_.column = ControlAs<QComboBox>(kLuaColumn)->currentIndex();
  presenter_.path = GetDlgItemText(kLuaCode);
  GetDlgItem(IDOK).EnableWindow(presenter_.OkEnabled());
}

void CLuaDlg::OnOK() {
  result.reset();
  presenter_.column = ControlAs<QComboBox>(kLuaColumn)->currentIndex();
  presenter_.object = ControlAs<QComboBox>(kLuaObject)->currentIndex();
  presenter_.kind = ControlAs<QComboBox>(kLuaType)->currentIndex();
  presenter_.path = GetDlgItemText(kLuaCode);
  WString message;
  result = presenter_.Accept(existing_, message);
  if (!result) {
    Inform(this, message);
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
    const std::string guid = picked.front()->data(0, Qt::UserRole).toString().toStdString();
    std::erase_if(copy_, [&](const LuaobjRecord& r) { return r.guid == guid; });
    delete picked.front();
    GetDlgItem(kManDelete).EnableWindow(!list_->selectedItems().isEmpty());
  });
  return TRUE;
}

void CLuamanDlg::AddRow(const LuaobjRecord& r) {
  const TableConfiguration& c = Config();
  WString column = BuiltinColumnTitle(r.column), object;
  if (const ColtypeRecord* t = r.columnType.empty() ? nullptr : c.FindColtype(r.columnType)) column = t->name;
  if (const MeatypeRecord* m = r.meaType.empty() ? nullptr : c.FindMeatype(r.meaType)) object = m->name;
  else if (const RowtypeRecord* w = r.rowType.empty() ? nullptr : c.FindRowtype(r.rowType)) object = w->name;
  else object = MeatypeText(r.type);
  const int kind = r.kind >= 1 && r.kind < kLuaValueKinds ? r.kind : 0;
  const int row = list_->InsertItem(list_->GetItemCount(), column);
  list_->SetItemText(row, 1, object);
  list_->SetItemText(row, 2, Tr(LuaValueKindKey(kind)));
  list_->topLevelItem(row)->setData(0, Qt::UserRole, QString::fromStdString(r.guid));
  for (int col : {1, 2}) list_->topLevelItem(row)->setTextAlignment(col, Qt::AlignHCenter);
}

void CLuamanDlg::OnOK() {
  EndDialog(IDOK);
  Config().luaobjs = copy_;
  SaveLuaobjs();
  ResetMeasureList();
}

}  // namespace table
