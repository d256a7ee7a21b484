/*
 * Shows the current manager's layers as rows and turns button clicks, row clicks, the Delete key
 * and context menu choices into layer commands on that manager. The pane keeps no layer data of
 * its own: commands take a row number, where row 0 is the background and layer i is row i + 1, and
 * Reload rebuilds the rows from the manager. Reload ends in UpdateCommands, so the tool bar
 * follows both layer changes and selection changes. The constructor registers the pane and its
 * name question with the layer code, and the destructor withdraws them.
 */
#include "measureview/layer_pane.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "measure/layers.h"
#include "measure/manager.h"
#include "measureview/layer_dialogs.h"
#include "platform/dpi.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/resource.h"

namespace {
// The pane constructed last, null before the first and after its destruction; it is not owned
// here.
CLayerPane* g_pane = nullptr;

struct Command {
  int id;
  const char* tip;
  QStyle::StandardPixmap icon;
  bool separatorAfter;
};
// The order is that of the buttons. A separator follows each row marked true, giving the groups
// new and remove, current and show, rename, and the two clears.
constexpr Command kCommands[] = {
    {kLayerNew, "ids_new", QStyle::SP_FileDialogNewFolder, false},
    {kLayerRemove, "ids_remove", QStyle::SP_TrashIcon, true},
    {kLayerCurrent, "ids_current", QStyle::SP_ArrowRight, false},
    {kLayerShow, "ids_ltoolbarshow", QStyle::SP_DialogApplyButton, true},
    {kLayerRename, "ids_rename", QStyle::SP_FileDialogDetailedView, true},
    {kLayerClearAll, "ids_layercleartip", QStyle::SP_DialogResetButton, false},
    {kLayerClearObjects, "ids_layerclearobjtip", QStyle::SP_DialogDiscardButton, false},
};

constexpr int kMenuLayerList = 510;

// Runs at every right-click, so the static flag keeps the template from being registered twice.
void RegisterLayerMenu() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto item = [](int id, const char16_t* text) { return MenuItem{static_cast<UINT>(id), text, {}}; };
  RegisterMenuTemplate({kMenuLayerList,
                        {MenuItem::Popup(u"Layer", {item(kLayerMenuNew, u"&New..."), item(kLayerMenuRemove, u"&Remove"),
                                                    item(kLayerMenuCurrent, u"&Current"), item(kLayerMenuShow, u"&Show/Hide"),
                                                    item(kLayerMenuRename, u"R&ename...")})}});
}
}  // namespace

// Both controls and the action map must be filled before the closing Reload, which clears the list
// and sets the state of each action.
CLayerPane::CLayerPane(QWidget* parent) : CDockablePane(ids::kPaneLayer, Tr("ids_layer"), parent) {
  auto* body = new QWidget(this);
  auto* box = new QVBoxLayout(body);
  box->setContentsMargins(1, 1, 1, 1);
  box->setSpacing(0);
  bar_ = new QToolBar(body);
  bar_->setIconSize(QSize(ScaleX(16), ScaleX(16)));
  for (const Command& c : kCommands) {
    QAction* a = bar_->addAction(style()->standardIcon(c.icon), WToQt(Tr(c.tip)));
    a->setToolTip(WToQt(Tr(c.tip)));
    // Captured by value, because the click comes long after the loop variable is gone.
    const int id = c.id;
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_[c.id] = a;
    if (c.separatorAfter) bar_->addSeparator();
  }
  list_ = new QTreeWidget(body);
  list_->setRootIsDecorated(false);
  list_->setColumnCount(3);
  list_->setHeaderLabels({WToQt(Tr("ids_layer0")), WToQt(Tr("ids_current")), WToQt(Tr("ids_name"))});
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  const QFontMetrics fm(list_->font());
  // The header text decides the width unless the scaled minimum is larger. With no scaling and a
  // text 30 pixels wide this gives max(16, 30 + 6 + 20) = 56; the 20 is not scaled.
  list_->setColumnWidth(0, std::max(ScaleX(16), fm.horizontalAdvance(WToQt(Tr("ids_layer0"))) + ScaleX(6) + 20));
  list_->setColumnWidth(1, std::max(ScaleX(24), fm.horizontalAdvance(WToQt(Tr("ids_current"))) + ScaleX(6) + 20));
  list_->setColumnWidth(2, ScaleX(128));
  // Lets eventFilter see the Delete key before the list handles it.
  list_->installEventFilter(this);
  connect(list_, &QTreeWidget::itemClicked, this, &CLayerPane::OnClicked);
  // A double click makes the row current whichever column it hits.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (CMeasureManager* m = CurrentPanesManager()) RunLayerCommand(m, kLayerCurrent, list_->indexOfTopLevelItem(item));
  });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CLayerPane::UpdateCommands);
  box->addWidget(bar_);
  box->addWidget(list_);
  setWidget(body);
  // The callback holds this pane, so it must not outlive it; the destructor clears it.
  SetLayerNameDialog([this](WString& name) { return AskLayerName(name, this); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, &CLayerPane::OnContextMenu);
  g_pane = this;
  SetLayerPane(this);
  Reload();
}

// Only the pane still published clears the registrations. If a second pane was made meanwhile,
// destroying the first leaves the second one's in place.
CLayerPane::~CLayerPane() {
  if (g_pane == this) {
    g_pane = nullptr;
    SetLayerPane(nullptr);
    SetLayerNameDialog(nullptr);
  }
}

CLayerPane* LayerPane() { return g_pane; }

// The selection is kept by row number, not by layer: if the selected row 1 is removed, the layer
// that moves up into row 1 is selected next. While reloading_ is set, the selection signals from
// clearing and refilling the list do not reach the commands; one update follows at the end.
void CLayerPane::Reload() {
  reloading_ = true;
  const int keep = SelectedRow();
  list_->clear();
  const CMeasureManager* m = CurrentPanesManager();
  const int rows = LayerRowCount(m);
  for (int r = 0; r < rows; ++r) {
    auto* item = new QTreeWidgetItem(list_);
    item->setCheckState(0, LayerRowVisible(m, r) ? Qt::Checked : Qt::Unchecked);
    item->setCheckState(1, LayerRowCurrent(m, r) ? Qt::Checked : Qt::Unchecked);
    item->setText(2, WToQt(LayerRowText(m, r)));
    // Without the user-checkable flag Qt does not flip a box by itself. OnClicked runs the command
    // and the rebuilt row shows what the manager really holds.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  // A kept row past the new end is dropped: row 3 with 3 rows left selects nothing.
  if (keep >= 0 && keep < rows) list_->setCurrentItem(list_->topLevelItem(keep));
  reloading_ = false;
  UpdateCommands();
}

// Events 0, 2 and 30 reload whichever manager sends them; 5 to 8 and 23 count only for the manager
// on show.
void CLayerPane::OnMeasureEvent(CMeasureManager* manager, int event, const void*) {
  if (event == 0 || event == 2 || event == 30 ||
      (manager == CurrentPanesManager() && (event == 5 || event == 6 || event == 7 || event == 8 || event == 23)))
    Reload();
}

int CLayerPane::SelectedRow() const {
  const auto sel = list_->selectedItems();
  return sel.size() == 1 ? list_->indexOfTopLevelItem(sel.front()) : -1;
}

// The enabling rule takes a list of rows, here empty or holding the one selected row.
void CLayerPane::UpdateCommands() {
  if (reloading_) return;
  const CMeasureManager* m = CurrentPanesManager();
  std::vector<int> rows;
  if (SelectedRow() >= 0) rows.push_back(SelectedRow());
  for (auto& [id, a] : actions_) a->setEnabled(LayerCommandEnabled(m, id, rows));
}

// Checks the enabling rule again, since callers can reach this without going through a button that
// may be disabled.
void CLayerPane::RunCommand(int command) {
  CMeasureManager* m = CurrentPanesManager();
  if (!m || !LayerCommandEnabled(m, command, SelectedRow() >= 0 ? std::vector<int>{SelectedRow()} : std::vector<int>{})) return;
  RunLayerCommand(m, command, SelectedRow());
  Reload();
}

// Column 0 switches visibility, except on the background row; column 1 makes the row current,
// background included; the name column only selects. The row number is taken first because a
// reload deletes the item.
void CLayerPane::OnClicked(QTreeWidgetItem* item, int column) {
  CMeasureManager* m = CurrentPanesManager();
  const int r = list_->indexOfTopLevelItem(item);
  if (!m || r < 0) return;
  if (column == 0 && r >= 1) RunLayerCommand(m, kLayerShow, r);
  if (column == 1) RunLayerCommand(m, kLayerCurrent, r);
  Reload();
}

// Delete is consumed even without a manager, so the list never acts on it. Shift is passed on as a
// flag.
bool CLayerPane::eventFilter(QObject* watched, QEvent* e) {
  if (watched == list_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
    if (CMeasureManager* m = CurrentPanesManager())
      DeleteLayerRow(m, SelectedRow(), static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier);
    Reload();
    return true;
  }
  return CDockablePane::eventFilter(watched, e);
}

// The menu acts on the row under the pointer, not on the selection; a click below the rows gives
// -1.
void CLayerPane::OnContextMenu(const QPoint& at) {
  RegisterLayerMenu();
  const QModelIndex index = list_->indexAt(at);
  menuRow_ = index.isValid() ? index.row() : -1;
  QMenu menu(this);
  BuildMenu(&menu, FindMenuTemplate(kMenuLayerList)->popups.front().children, nullptr, [this](UINT id) {
    RunLayerMenuCommand(CurrentPanesManager(), static_cast<int>(id), menuRow_);
    Reload();
  });
  const CMeasureManager* m = CurrentPanesManager();
  for (QAction* a : menu.actions())
    a->setEnabled(LayerMenuCommandEnabled(m, a->property("cmdId").toInt(), menuRow_));
  // The menu lives on the stack and exec returns when it closes, so the pointer is valid only in
  // between and is reset before the menu goes.
  contextMenu_ = &menu;
  menu.exec(list_->viewport()->mapToGlobal(at));
  contextMenu_ = nullptr;
}

// The frame is the Qt parent and so owns the pane. It is docked on the right first, then joined to
// the undo pane's tabs if that pane exists.
CLayerPane* CreateLayerPane(CMainFrame& frame) {
  auto* pane = new CLayerPane(&frame);
  QMainWindow* main = &frame;
  main->addDockWidget(Qt::RightDockWidgetArea, pane);
  // A tab beside the undo history, shown in front.
  if (CDockablePane* undo = frame.Pane(ids::kPaneUndo)) pane->AttachToTabWnd(undo, main, true);
  pane->show();
  pane->raise();
  return pane;
}
