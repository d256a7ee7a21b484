/*
 * Runs the length-unit page, its add-unit dialog and a one-line text dialog. The page edits
 * units_, a table taken from the module's units at construction, and hands it back only in
 * OnApply, so leaving without applying drops the edits. Adding goes through CAddunitDlg, which
 * checks the input before AddUnit stores it; adding or removing then rebuilds the list from
 * units_. List rows and table entries share the same index, and the handlers depend on that.
 */
#include "props/unitpage.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

#include "measure/services.h"
#include "platform/dpi.h"
#include "table/table_module.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace props {

namespace {

constexpr int kUnitList = 1136, kAdd = 1092, kRemove = 1101;
constexpr int kName = 1039, kSymbol = 1050, kRatio = 1041, kAddText = 1141;
constexpr int kTextEdit = 1048;
constexpr int kCurrentRole = Qt::UserRole + 1;

// Column 1 of the unit list: a radio button, on for the page's current unit.
class RadioDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The cell is drawn first with its text cleared, so the selection background still appears
  // beneath the radio button. The button is then centred: a side of 16 in a cell whose centre is
  // at x 35 starts at 27.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, p, w);
    QStyleOptionButton radio;
    radio.rect = option.rect;
    const int side = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w);
    radio.rect = QRect(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
    radio.state = QStyle::State_Enabled | (index.data(kCurrentRole).toBool() ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, p, w);
  }
};

// Checks only that the text is a number, not its range, and sets v to 0 when it is not.
bool RatioOf(WStringView text, double& v) {
  bool ok = false;
  v = WToQt(Trim(text)).toDouble(&ok);
  return ok;
}

// The negated test also catches NaN, so zero, negative and NaN ratios all show the "ids_na" text.
// %g keeps six significant digits: 1234567 appears as 1.23457e+06.
WString RatioText(double ratio) {
  if (!(ratio > 0)) return Tr("ids_na");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", ratio);
  return Utf8ToW(buf);
}

}  // namespace

// The three dialog classes below refer to these templates by id, so registration has to come
// before they are shown. The control ids given here are the ones their handlers look up.
void RegisterUnitTemplates() {
  RegisterDialogTemplate({kDlgUnit, "IDD_UNIT", u"Length Unit", [](DialogBuilder& b) {
                            auto* list = new CListCtrlCy;
                            list->setRootIsDecorated(false);
                            list->setMinimumSize(ScaleX(400), ScaleY(260));
                            b.Custom(kUnitList, list);
                            b.BeginRow();
                            b.Button(kAdd, u"Add...");
                            b.Button(kRemove, u"Remove");
                            b.Stretch();
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgAddUnit, "IDD_ADDUNIT", u"Add Unit", [](DialogBuilder& b) {
                            b.Label(kAddText, u"");
                            b.Field(u"Name:", b.Edit(kName));
                            b.Field(u"Symbol:", b.Edit(kSymbol));
                            b.Field(u"Units per metre:", b.Edit(kRatio));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgText, "IDD_TEXT", u"Text", [](DialogBuilder& b) {
                            b.Edit(kTextEdit)->setMinimumWidth(ScaleX(320));
                            b.OkCancel();
                          }});
}

// ---- the length-unit page ----

GL_MESSAGE_MAP(CUnitPage, CPropertyPage, [](MessageMapOf<CUnitPage>& m) {
  m.Command(kAdd, &CUnitPage::OnAdd).Command(kRemove, &CUnitPage::OnRemove);
})

CUnitPage::CUnitPage() : CPropertyPage(kDlgUnit, Tr("ids_lengthunit")), units_(table::Units()) {}

BOOL CUnitPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  list_ = dynamic_cast<CListCtrlCy*>(Control(kUnitList));
  if (!list_) return TRUE;
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  const char* keys[] = {"ids_lunit0", "ids_lunit1", "ids_lunit2", "ids_type", "ids_lunit4"};
  const int widths[] = {120, 70, 56, 70, 80};
  // Each column at least as wide as its caption, and the list wide enough for all of them.
  int total = 2 * list_->frameWidth();
  for (int c = 0; c < 5; ++c) {
    const WString caption = Tr(keys[c]);
    // With no scaling, a caption 90 pixels wide gives column 1 a width of 104 instead of 70, so a
    // longer translation is not cut off.
    const int width = std::max(ScaleX(widths[c]), list_->header()->fontMetrics().horizontalAdvance(WToQt(caption)) + ScaleX(14));
    list_->InsertColumn(c, caption, width);
    if (c) list_->headerItem()->setTextAlignment(c, Qt::AlignHCenter);
    total += width;
  }
  list_->setMinimumWidth(total);
  list_->setItemDelegateForColumn(1, new RadioDelegate(list_));
  list_->setTextElideMode(Qt::ElideRight);
  // Two separate notions: the selected row is the one Remove acts on, while a click in column 1
  // picks the current unit.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateRemove(); });
  connect(list_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int column) { OnRowClicked(list_->indexOfTopLevelItem(item), column); });
  Fill();
  UpdateRemove();
  return TRUE;
}

// Rebuilds the rows in table order, which keeps row i equal to entry i. Column 1 gets no text,
// only the flag its delegate reads.
void CUnitPage::Fill() {
  list_->DeleteAllItems();
  for (int i = 0; i < table::DefinedUnitCount(units_); ++i) {
    const table::LengthUnit& u = units_.entries[static_cast<size_t>(i)];
    const int row = list_->InsertItem(i, u.Name());
    list_->SetItemText(row, 2, u.Abbreviation());
    list_->SetItemText(row, 3, Tr(u.builtin ? "ids_sysunit" : "ids_userunit"));
    list_->SetItemText(row, 4, RatioText(u.ratio));
    QTreeWidgetItem* item = list_->topLevelItem(row);
    item->setData(1, kCurrentRole, i == units_.current);
    for (int c = 1; c < 5; ++c) item->setTextAlignment(c, Qt::AlignHCenter);
  }
}

// Remove is enabled only for a selected user unit. The selection is tested as well as the current
// item, because a tree can have a current item with nothing selected.
void CUnitPage::UpdateRemove() {
  const int row = list_ ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  const bool selected = list_ && row >= 0 && !list_->selectedItems().isEmpty();
  const table::LengthUnit* u = selected && row < table::kUnitSlots ? &units_.entries[static_cast<size_t>(row)] : nullptr;
  GetDlgItem(kRemove).EnableWindow(u && u->used && !u->builtin);
}

// A click on the unit that is already current returns early, so it does not mark the page as
// modified. The old row's flag is cleared before units_.current is overwritten, since that index
// is what finds the old row.
void CUnitPage::OnRowClicked(int row, int column) {
  if (column != 1 || row < 0 || row >= table::DefinedUnitCount(units_) || row == units_.current) return;
  if (QTreeWidgetItem* old = list_->topLevelItem(units_.current)) old->setData(1, kCurrentRole, false);
  units_.current = row;
  list_->topLevelItem(row)->setData(1, kCurrentRole, true);
  SetModified();
}

// A full table is reported before the dialog opens, so nobody types a unit that cannot be stored.
// The dialog is given units_, so units added here but not yet applied also count as duplicates.
void CUnitPage::OnAdd() {
  if (table::DefinedUnitCount(units_) >= table::kUnitSlots) {
    AfxMessageBox(Tr("ids_toomanyunit"), MB_ICONINFORMATION);
    return;
  }
  CAddunitDlg dlg(units_, this);
  if (dlg.DoModal() != IDOK || !AddUnit(units_, dlg.name, dlg.symbol, dlg.ratio)) return;
  Fill();
  UpdateRemove();
  SetModified();
}

// With no current item the row is -1, which RemoveUnit refuses, as it does a built-in unit; the
// list and the modified state then stay as they were. The button stays off until UpdateRemove runs
// again, on the next selection change.
void CUnitPage::OnRemove() {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  GetDlgItem(kRemove).EnableWindow(FALSE);
  if (!RemoveUnit(units_, row)) return;
  Fill();
  SetModified();
}

BOOL CUnitPage::OnApply() {
  table::ApplyUnitTable(units_);
  return CPropertyPage::OnApply();
}

// ---- adding a unit ----

GL_MESSAGE_MAP(CAddunitDlg, CDialog, [](MessageMapOf<CAddunitDlg>& m) {
  m.Notify(kName, EN_CHANGE, &CAddunitDlg::OnEdited)
      .Notify(kSymbol, EN_CHANGE, &CAddunitDlg::OnEdited)
      .Notify(kRatio, EN_CHANGE, &CAddunitDlg::OnEdited);
})

CAddunitDlg::CAddunitDlg(const table::UnitTable& units, QWidget* parent) : CDialog(kDlgAddUnit, parent), units_(units) {}

BOOL CAddunitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kAddText, Tr("ids_addunit"));
  // Both limits are one above the accepted lengths of 63 and 15, so an overlong entry can be typed
  // and then disables OK instead of being cut silently.
  if (auto* e = ControlAs<QLineEdit>(kName)) e->setMaxLength(64);
  if (auto* e = ControlAs<QLineEdit>(kSymbol)) e->setMaxLength(16);
  SetDlgItemText(kName, name);
  SetDlgItemText(kSymbol, symbol);
  SetDlgItemText(kRatio, QtToW(QString::number(ratio, 'g', 15)));
  OnEdited();
  return TRUE;
}

// Duplicates are not tested while typing; a name already in use leaves OK enabled and is reported
// by OnOK.
void CAddunitDlg::OnEdited() {
  GetDlgItem(IDOK).EnableWindow(UnitInputComplete(GetDlgItemText(kName), GetDlgItemText(kSymbol), GetDlgItemText(kRatio)));
}

// A failed check leaves the dialog open, with the name and symbol trimmed, the ratio as typed and
// the focus on the field at fault. The members are set only on success, so callers read them after
// IDOK.
void CAddunitDlg::OnOK() {
  const WString n = GetDlgItemText(kName), s = GetDlgItemText(kSymbol), r = GetDlgItemText(kRatio);
  const UnitCheck check = CheckNewUnit(units_, n, s, r);
  if (check.messageKey) {
    AfxMessageBox(Tr(check.messageKey), MB_ICONINFORMATION);
    SetDlgItemText(kName, Trim(n));
    SetDlgItemText(kSymbol, Trim(s));
    GotoDlgCtrl(check.focus == UnitField::Name ? kName : check.focus == UnitField::Symbol ? kSymbol : kRatio);
    return;
  }
  name = Trim(n), symbol = Trim(s);
  // The result can be ignored because CheckNewUnit has already parsed this same text.
  RatioOf(r, ratio);
  EndDialog(IDOK);
}

// ---- the text dialog ----

CTextDlg::CTextDlg(QWidget* parent) : CDialog(kDlgText, parent) {}

BOOL CTextDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* e = ControlAs<QLineEdit>(kTextEdit)) e->setFocus();
  CaretToEnd();
  return FALSE;  // the focus is set
}

void CTextDlg::CaretToEnd() {
  if (auto* e = ControlAs<QLineEdit>(kTextEdit)) {
    e->deselect();
    e->end(false);
  }
}

// Showing a dialog can send its focused edit a focus event that selects the whole text, and the
// first key typed would then replace it. The caret is therefore placed again after the base call.
void CTextDlg::setVisible(bool visible) {
  CDialog::setVisible(visible);
  if (visible) CaretToEnd();
}

// Runs in both directions: text fills the edit when the dialog opens and is read back from it on
// OK.
void CTextDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kTextEdit, text); }

// The caller's text is both the starting value and the result; it is written only after OK, so
// Cancel leaves it unchanged.
bool RunTextDialog(HWND view, WString& text) {
  RegisterUnitTemplates();
  CTextDlg dlg(WidgetOfWnd(CWnd::FromHandle(view)));
  dlg.text = text;
  if (dlg.DoModal() != IDOK) return false;
  text = dlg.text;
  return true;
}

}  // namespace props
