/*
 * Runs a view's layer commands: add, rename, show or hide, remove and make current.
 * RunLayerViewCommand() checks that the command is enabled, then opens a modal dialog for it. The
 * rename and show/hide dialogs apply their result in their own OnOK(); the others only hand back a
 * name or a layer index, which the caller acts on after IDOK. Row numbers given to LayerRowText()
 * are one above the layer index, row 0 standing for no layer.
 */
#include "measureview/layer_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>

#include "measure/layers.h"
#include "measure/manager.h"
#include "platform/dpi.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlgLayerName = 473, kDlgLayerDelete = 537, kDlgLayerCurrent = 538, kDlgLayerManage = 539;
constexpr int kGroupName = 1141, kEditName = 1412, kComboLayer = 1143, kListLayers = 1136;

void RegisterTemplates() {
  // The dialog constructors call this through a comma operator while computing the template id for
  // CDialog, so the templates are registered before the base class needs them. The flag makes
  // later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogTemplate({kDlgLayerName, "IDD_LAYERNAME", u"Layer", [](DialogBuilder& b) {
                            b.BeginGroup(kGroupName, u"Name");
                            b.Edit(kEditName)->setMinimumWidth(ScaleX(220));
                            b.EndGroup();
                            b.OkCancel();
                          }});
  const auto pick = [](DialogBuilder& b) {
    b.Combo(kComboLayer)->setMinimumWidth(ScaleX(220));
    b.OkCancel();
  };
  RegisterDialogTemplate({kDlgLayerDelete, "IDD_LAYER_DELETE", u"Remove Layer", pick});
  RegisterDialogTemplate({kDlgLayerCurrent, "IDD_LAYER_CURRENT", u"Current Layer", pick});
  RegisterDialogTemplate({kDlgLayerManage, "IDD_LAYER_MANAGE", u"Show/Hide Layer", [](DialogBuilder& b) {
                            auto* list = new QTreeWidget(b.root());
                            list->setMinimumSize(ScaleX(300), ScaleY(180));
                            b.Custom(kListLayers, list);
                            b.OkCancel();
                          }});
}

int LayerCount(const CMeasureManager* m) { return m ? static_cast<int>(m->layers.size()) : 0; }

// The larger of the least width and the title's width with a margin, at the screen's DPI.
int ColumnWidth(const QWidget* w, const char* key, int least) {
  // At a scale of 1 with a least width of 24, a title 40 pixels wide gives 46 and one 10 pixels
  // wide gives 24.
  return std::max(ScaleX(least), w->fontMetrics().horizontalAdvance(WToQt(Tr(key))) + ScaleX(6));
}

// Every change a dialog made to the manager's layers is drawn and kept.
void Changed(CMeasureManager* m) {
  m->Invalidate();
  m->redrawPending = true;
  m->CallModified();
}

}  // namespace

// ---- the name ----------------------------------------------------------------------------------------------

CLayerNameDlg::CLayerNameDlg(int m, CMeasureManager* mgr, CLayer* l, QWidget* parent)
    : CDialog((RegisterTemplates(), kDlgLayerName), parent), mode(m), manager(mgr), layer(l) {}

BOOL CLayerNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Mode 0 only collects a name: OnOK() stores it and touches no layer.
  if (mode == 0) {
    SetWindowText(Tr("ids_name"));
    // The frame of the edit goes; the edit stays.
    if (auto* g = ControlAs<QGroupBox>(kGroupName)) g->setTitle(QString()), g->setFlat(true);
  }
  ControlAs<QLineEdit>(kEditName)->setMaxLength(62);
  SetDlgItemText(kEditName, mode != 0 && layer ? layer->Name() : name);
  return TRUE;
}

void CLayerNameDlg::OnOK() {
  // Stored in the member before the dialog ends, so a caller can read it after DoModal(). The cut
  // keeps the same limit of 62 as the edit.
  name = GetDlgItemText(kEditName).substr(0, 62);
  EndDialog(IDOK);
  // With no layer or manager, as from AskLayerName(), the stored name is the whole result. An
  // unchanged name causes no rename, and neither does a layer the manager does not hold, whose
  // index is negative.
  if (mode == 0 || !layer || !manager || layer->Name() == name) return;
  const int index = manager->LayerIndexOf(layer);
  if (index >= 0) RenameLayer(manager, index, name);
}

bool AskLayerName(WString& name, QWidget* parent) {
  // The null layer makes the edit start with d.name and keeps OnOK() from renaming anything.
  CLayerNameDlg d(1, nullptr, nullptr, parent);
  d.name = name;
  if (d.DoModal() != IDOK) return false;
  name = d.name;
  return true;
}

// ---- shown and hidden layers -------------------------------------------------------------------------------

CLayerManageDlg::CLayerManageDlg(CMeasureManager* m, QWidget* parent)
    : CDialog((RegisterTemplates(), kDlgLayerManage), parent), manager(m) {
  // The ticks work on this copy, indexed like the layers, so cancelling leaves the layers as they
  // were.
  for (int i = 0; i < LayerCount(m); ++i) visible.push_back(m->layers[static_cast<size_t>(i)]->visible);
}

BOOL CLayerManageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list_ = ControlAs<QTreeWidget>(kListLayers);
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setColumnCount(3);
  list_->setHeaderLabels({WToQt(Tr("ids_index")), WToQt(Tr("ids_layer0")), WToQt(Tr("ids_name"))});
  list_->setColumnWidth(0, ColumnWidth(list_, "ids_index", 24));
  list_->setColumnWidth(1, ColumnWidth(list_, "ids_layer0", 24) + ScaleX(16));
  // The name column takes the space left over, but at least ScaleX(128). At a scale of 1, a
  // viewport of 300 with columns of 30 and 50 leaves 216; a viewport of 200 leaves 116, which is
  // raised to 128.
  const int rest = list_->viewport()->width() - list_->columnWidth(0) - list_->columnWidth(1) - 4;
  list_->setColumnWidth(2, rest < 0 ? ScaleX(128) : std::max(rest, ScaleX(128)));
  for (int i = 0; i < LayerCount(manager); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::number(i + 1));
    item->setText(2, WToQt(LayerRowText(manager, i + 1)));
    item->setTextAlignment(1, Qt::AlignCenter);
    // Without Qt::ItemIsUserCheckable Qt does not flip the tick itself, so changes go through
    // Toggle(), which can refuse them.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ShowRow(i);
  }
  QObject::connect(list_, &QTreeWidget::itemClicked, list_, [this](QTreeWidgetItem* item, int column) {
    if (column == 1) Toggle(list_->indexOfTopLevelItem(item));
  });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, list_, [this](QTreeWidgetItem* item, int column) {
    // Column 1 is left out because the first click of a double click has already toggled it, and a
    // second toggle would undo that.
    if (column != 1) Toggle(list_->indexOfTopLevelItem(item));
  });
  return TRUE;
}

void CLayerManageDlg::ShowRow(int row) {
  if (QTreeWidgetItem* item = list_ ? list_->topLevelItem(row) : nullptr)
    item->setCheckState(1, visible[static_cast<size_t>(row)] ? Qt::Checked : Qt::Unchecked);
}

void CLayerManageDlg::Toggle(int row) {
  // The current layer's row cannot be changed here. A negative row, which indexOfTopLevelItem()
  // gives for an unknown item, is refused too.
  if (row < 0 || row >= static_cast<int>(visible.size()) || !manager || row == manager->currentIndex) return;
  visible[static_cast<size_t>(row)] = visible[static_cast<size_t>(row)] ? 0 : 1;
  ShowRow(row);
}

void CLayerManageDlg::OnOK() {
  EndDialog(IDOK);
  if (!manager) return;
  // The smaller count keeps both arrays in range if the number of layers changed since the
  // constructor copied the flags.
  for (int i = 0; i < std::min(LayerCount(manager), static_cast<int>(visible.size())); ++i) {
    if (i == manager->currentIndex) continue;
    manager->layers[static_cast<size_t>(i)]->visible = visible[static_cast<size_t>(i)];
    Changed(manager);
    // Event 7 goes out for each layer written, whether or not its flag changed: with three layers
    // and index 1 current, it is sent for 0 and 2. The handler gets the address of a copy, so it
    // cannot disturb the loop counter.
    int32_t index = i;
    NotifyMeasureEvent(manager, 7, &index);
  }
}

// ---- the current layer and the layer to remove --------------------------------------------------------------

CLayerPickDlg::CLayerPickDlg(Kind k, CMeasureManager* m, QWidget* parent)
    : CDialog((RegisterTemplates(), k == Current ? kDlgLayerCurrent : kDlgLayerDelete), parent), kind(k), manager(m) {}

BOOL CLayerPickDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* box = ControlAs<QComboBox>(kComboLayer);
  // The combo for the current layer includes row 0, the choice of no layer; the one for removal
  // starts at the first real layer.
  const int first = kind == Current ? 0 : 1;
  for (int r = first; r < LayerRowCount(manager); ++r) box->addItem(WToQt(LayerRowText(manager, r)));
  // A current index of -1 selects position 0, and index 2 selects position 3.
  box->setCurrentIndex(kind == Current && manager ? manager->currentIndex + 1 : 0);
  return TRUE;
}

void CLayerPickDlg::OnOK() {
  const int position = ControlAs<QComboBox>(kComboLayer)->currentIndex();
  // Reverses the offset of the list: position 3 gives layer 2 for the current layer, while
  // position 0 gives layer 0 for removal.
  chosen = kind == Current ? position - 1 : position;
  EndDialog(IDOK);
}

// ---- the view's commands -------------------------------------------------------------------------------------

bool LayerViewCommandEnabled(const CMeasureManager* m, unsigned id) {
  if (!m) return false;
  switch (id) {
    case kCmdLayerNewView: return true;
    case kCmdLayerRenameView: return m->currentLayer != nullptr;
    case kCmdLayerShowHide:
    case kCmdLayerRemoveView:
    case kCmdLayerCurrentView: return !m->layers.empty();
    default: return false;
  }
}

void RunLayerViewCommand(CMeasureManager* m, unsigned id, QWidget* parent) {
  // Past this check the manager is not null, and the layer that renaming needs, or the non-empty
  // list the other dialogs need, is there.
  if (!LayerViewCommandEnabled(m, id)) return;
  switch (id) {
    case kCmdLayerNewView: {
      WString name;
      if (AskLayerName(name, parent)) NewNamedLayer(m, name);
      break;
    }
    case kCmdLayerRenameView: {
      CLayerNameDlg d(1, m, m->currentLayer, parent);
      // The result is ignored because the dialog's OnOK() has already renamed the layer.
      d.DoModal();
      break;
    }
    case kCmdLayerShowHide: {
      CLayerManageDlg d(m, parent);
      d.DoModal();
      break;
    }
    case kCmdLayerRemoveView: {
      CLayerDeleteDlg d(m, parent);
      // An empty combo box reports position -1, which must not reach DeleteLayer().
      if (d.DoModal() == IDOK && d.chosen >= 0) m->DeleteLayer(d.chosen, true);
      break;
    }
    case kCmdLayerCurrentView: {
      CLayerCurrentDlg d(m, parent);
      // Here -1 is a valid choice and leaves no layer current.
      if (d.DoModal() == IDOK) m->SetCurrentLayer(d.chosen);
      break;
    }
    default: break;
  }
}
