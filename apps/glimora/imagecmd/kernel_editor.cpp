/*
 * Edits a copy of one kernel as a grid of text cells and hands the result to the page's
 * KernelLists only on OK. The cells lie in cells_ row by row from the top-left, and the size is
 * read back from the two spin boxes whenever it is needed. A size change or a fill rebuilds the
 * cells with BuildGrid and then marks the anchor with SetAnchorCell, in that order. StoreKernel
 * checks the input, asks before it replaces a changed kernel and turns the cells into a kernel.
 */
#include "imagecmd/kernel_editor.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "i18n/i18n.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/settings.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kName = 1039, kWidth = 1317, kHeight = 1323, kXOffset = 1243, kYOffset = 1246, kBoost = 1532, kBoostLabel = 1533,
              kFill = 1236, kGrid = 1600, kFillValue = 1412;

// An empty cell or one that is not a whole number counts as 0, which means no element at that
// place.
int CellValue(const QLineEdit* e) {
  bool ok = false;
  const int v = e ? e->text().trimmed().toInt(&ok) : 0;
  return ok ? v : 0;
}

}  // namespace

GL_MESSAGE_MAP(CKerStructDlg, CDialog, [](MessageMapOf<CKerStructDlg>& m) {
  m.Command(kFill, &CKerStructDlg::OnFill)
      .Notify(kWidth, EN_CHANGE, &CKerStructDlg::sizeChanged)
      .Notify(kHeight, EN_CHANGE, &CKerStructDlg::sizeChanged)
      .Notify(kXOffset, EN_CHANGE, &CKerStructDlg::offsetChanged)
      .Notify(kYOffset, EN_CHANGE, &CKerStructDlg::offsetChanged)
      .Notify(kName, EN_CHANGE, std::function<void(CKerStructDlg&)>([](CKerStructDlg& d) { d.modified = true; }));
})

CKerStructDlg::CKerStructDlg(KernelLists& lists, int kind, const KERNAL* kernel, QWidget* parent)
    : CDialog(icids::kDlgKerStruct, parent), lists_(lists), kind_(kind), editing_(kernel != nullptr) {
  // The kernel is copied, so the dialog does not depend on the caller's pointer after this;
  // StoreKernel changes the list that pointer may lead into.
  if (kernel) {
    start_ = *kernel;
  } else {
    start_.width = start_.height = 3;
    start_.xOffset = start_.yOffset = 1;
  }
}

// While building_ is set, sizeChanged and offsetChanged ignore the values put into the spin boxes
// here. Without it each setValue could rebuild the grid and move the anchor before the dialog is
// filled.
BOOL CKerStructDlg::OnInitDialog() {
  building_ = true;
  CDialog::OnInitDialog();
  grid_ = Control(kGrid) ? qobject_cast<QGridLayout*>(Control(kGrid)->layout()) : nullptr;
  SetDlgItemText(kName, start_.name);
  // The boost is kept as it is: the editor does not offer it.
  for (int id : {kBoostLabel, kBoost})
    if (QWidget* w = Control(id)) w->hide();
  const int w = std::clamp(start_.width, 1, 9), h = std::clamp(start_.height, 1, 9);
  if (auto* s = ControlAs<QSpinBox>(kWidth)) s->setValue(w);
  if (auto* s = ControlAs<QSpinBox>(kHeight)) s->setValue(h);
  BuildGrid(w, h, 0);
  SetAnchorCell(start_.xOffset, start_.yOffset);
  // KernelCells clamps the size to 1..9 just as above and uses the same row order, so value i
  // belongs to cell i.
  if (editing_) {
    const std::vector<int> values = KernelCells(start_);
    for (size_t i = 0; i < values.size() && i < cells_.size(); ++i) cells_[i]->setText(QString::number(values[i]));
  }
  // Cleared last, because the name box's handler sets it without looking at building_.
  modified = false;
  building_ = false;
  return TRUE;
}

// Replaces every cell, so what was typed and the anchor's outline are gone afterwards. Follow it
// with SetAnchorCell, which also brings the stored anchor inside the new size.
void CKerStructDlg::BuildGrid(int width, int height, int fill) {
  width = std::clamp(width, 1, 9);
  height = std::clamp(height, 1, 9);
  // Deleting a widget also takes it out of its layout, which leaves the rows and columns free for
  // the new cells.
  for (QLineEdit* e : cells_) delete e;
  cells_.clear();
  if (auto* s = ControlAs<QSpinBox>(kXOffset)) {
    // A narrower range can change the box's value. Unblocked, that would run offsetChanged while
    // cells_ is empty and lose the anchor row.
    const QSignalBlocker quiet(s);
    s->setRange(0, width - 1);
  }
  if (auto* s = ControlAs<QSpinBox>(kYOffset)) {
    const QSignalBlocker quiet(s);
    s->setRange(0, height - 1);
  }
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      auto* e = new QLineEdit(QString::number(fill));
      e->setFixedWidth(36);
      e->setAlignment(Qt::AlignCenter);
      // textEdited fires for typing only, not for setText, so filling the cells from code does not
      // mark the kernel as modified.
      connect(e, &QLineEdit::textEdited, this, [this] { modified = true; });
      if (grid_) grid_->addWidget(e, r, c);
      cells_.push_back(e);
    }
}

// The row count comes from the cells, so the grid must already be built at the width in the box:
// 15 cells at width 5 give 3 rows. The outlined cell is y * width + x, so anchor (1, 1) at width 3
// is cell 4.
void CKerStructDlg::SetAnchorCell(int x, int y) {
  const int w = std::max(GetDlgItemInt(kWidth), 1), h = static_cast<int>(cells_.size()) / w;
  anchorX_ = std::clamp(x, 0, w - 1);
  anchorY_ = std::clamp(y, 0, std::max(h - 1, 0));
  for (size_t i = 0; i < cells_.size(); ++i)
    cells_[i]->setStyleSheet(static_cast<int>(i) == anchorY_ * w + anchorX_ ? "border: 2px solid black;" : "");
  for (auto [id, v] : {std::pair{kXOffset, anchorX_}, std::pair{kYOffset, anchorY_}})
    if (auto* s = ControlAs<QSpinBox>(id)) {
      // Blocked so that writing the clamped value back does not call offsetChanged, and through it
      // this method, again.
      const QSignalBlocker quiet(s);
      s->setValue(v);
    }
}

// Every cell goes back to 0. With the anchor at 1, going from width 3 to 5 moves it to (5 - 1) / 2
// = 2, and going to width 1 moves it to 0.
void CKerStructDlg::sizeChanged() {
  if (building_) return;
  modified = true;
  const int w = GetDlgItemInt(kWidth), h = GetDlgItemInt(kHeight);
  BuildGrid(w, h, 0);
  // An anchor that still fits is centred; one that does not goes to 0.
  const int x = anchorX_ < w ? (w - 1) / 2 : 0, y = anchorY_ < h ? (h - 1) / 2 : 0;
  SetAnchorCell(x, y);
}

void CKerStructDlg::offsetChanged() {
  if (building_) return;
  modified = true;
  SetAnchorCell(GetDlgItemInt(kXOffset), GetDlgItemInt(kYOffset));
}

void CKerStructDlg::OnFill() {
  CFillDialog fill(this);
  if (fill.DoModal() != IDOK) return;
  BuildGrid(GetDlgItemInt(kWidth), GetDlgItemInt(kHeight), fill.Value);
  // The size is unchanged, so the anchor keeps its place; the call is needed to outline its new
  // cell.
  SetAnchorCell(anchorX_, anchorY_);
  modified = true;
}

std::vector<int> CKerStructDlg::Cells() const {
  std::vector<int> v;
  for (const QLineEdit* e : cells_) v.push_back(CellValue(e));
  return v;
}

QLineEdit* CKerStructDlg::Cell(int index) const {
  return index >= 0 && static_cast<size_t>(index) < cells_.size() ? cells_[static_cast<size_t>(index)] : nullptr;
}

// Runs its checks before it touches the list, so a false return leaves the list as it was and the
// dialog open.
bool CKerStructDlg::StoreKernel() {
  const WString name = GetDlgItemText(kName);
  if (name.empty()) {
    AfxMessageBox(i18n_string("ids_pdmustname"), MB_OK | MB_ICONWARNING);
    return false;
  }
  const int w = GetDlgItemInt(kWidth), h = GetDlgItemInt(kHeight);
  if (w * h == 0 || static_cast<int>(cells_.size()) != w * h) {
    AfxMessageBox(i18n_string("ids_pdkernelsize"), MB_OK | MB_ICONWARNING);
    return false;
  }
  const std::vector<int> cells = Cells();
  // A kernel of zeros only would have no elements, since KernelOfCells skips zero cells.
  if (std::count_if(cells.begin(), cells.end(), [](int v) { return v != 0; }) == 0) {
    AfxMessageBox(i18n_string("ids_pdinputvalue"), MB_OK | MB_ICONWARNING);
    return false;
  }
  // The match is by name, not by the entry being edited: a kernel saved under a new name is added,
  // and the old entry stays.
  const int existing = lists_.Find(kind_, name);
  if (existing >= 0) {
    if (!modified) return true;
    if (AfxMessageBox(i18n_string("ids_pdoverwrite"), MB_YESNO | MB_ICONINFORMATION) != IDYES) return false;
    // Removing first keeps the name single in the list. Remove moves the selection to the first
    // entry, and Insert then moves it to the stored kernel.
    lists_.Remove(kind_, existing);
  }
  lists_.Insert(kind_, KernelOfCells(name.substr(0, 48), w, h, anchorX_, anchorY_, start_.boost, cells));
  return true;
}

void CKerStructDlg::OnOK() {
  if (StoreKernel()) EndDialog(IDOK);
}

CFillDialog::CFillDialog(QWidget* parent) : CDialog(icids::kDlgFill, parent) {}

void CFillDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kFillValue, Value);
  DDV_MinMaxInt(dx, Value, 0, 100);
}

void RegisterKernelEditorTemplates() {
  RegisterDialogTemplate({icids::kDlgKerStruct, "IDD_KERSTRUCT", u"Edit Kernel", [](DialogBuilder& b) {
                            LabeledRow(b, u"Name", [&] { b.Edit(kName)->setMaxLength(48); }, -1, 80);
                            b.BeginRow();
                            b.Label(-1, u"Kernel Size")->setMinimumWidth(80);
                            b.Spin(kWidth, 1, 9);
                            b.Label(-1, u"X");
                            b.Spin(kHeight, 1, 9);
                            b.Stretch();
                            b.EndRow();
                            auto* grid = new QWidget;
                            // OnInitDialog looks this layout up through kGrid and needs a
                            // QGridLayout; with another kind grid_ would be null and no cell would
                            // be placed.
                            grid->setLayout(new QGridLayout);
                            grid->layout()->setSpacing(4);
                            b.Custom(kGrid, grid);
                            b.BeginRow();
                            b.Label(-1, u"X Offset");
                            // The offset ranges here fit the largest grid; BuildGrid narrows them
                            // to the current size.
                            b.Spin(kXOffset, 0, 8);
                            b.Label(-1, u"Y Offset");
                            b.Spin(kYOffset, 0, 8);
                            b.Label(kBoostLabel, u"Boost");
                            b.Spin(kBoost, -255, 255);
                            b.Stretch();
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kFill, u"Fill");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({icids::kDlgFill, "IDD_FILLDIALOG", u"Fill Value", [](DialogBuilder& b) {
                            LabeledRow(b, u"Value", [&] { b.Spin(kFillValue, 0, 100); }, -1, 60);
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
