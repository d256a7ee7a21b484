/*
 * Puts the list of measured objects and its vertical tool bar into a dockable pane and carries out
 * their commands. Buttons and header menu entries all send a number to RunCommand, which acts on
 * the manager current at that moment and then publishes the columns and refreshes the buttons. The
 * model's signals drive the rest: a reset applies the column widths again, and changes of rows
 * decide whether the exports are offered. Widths dragged by the user live only in the header until
 * SaveColumnWidths copies them into the layout, so that has to happen before the layout is
 * changed.
 */
#include "table/pane.h"

#include <QAction>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "measure/export.h"
#include "measure/manager.h"
#include "shell/mainframe.h"
#include "table/config_dialogs.h"
#include "table/luaruns.h"
#include "table/presets.h"
#include "table/table_ids.h"
#include "widgets/autohide.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

namespace table {

using table_ids::kCmdStopScripts;

namespace {

// The pane built last, null before the first one and after that one is destroyed.
CMeasurementPane* g_pane = nullptr;
std::function<void(int, QWidget*)> g_defaultsSheet;

// The id is stored in the button's action and is what RunCommand and UpdateCommands tell the
// buttons apart by.
struct Command {
  int id;
  const char* tip;
  const char* icon;
  bool checkable;
};
// The tool bar's buttons in order (0: a separator).
const Command kCommands[] = {
    {31565, "ids_exportexcel", "x-office-spreadsheet", false},
    {31566, "ids_exportcsv", "text-csv", false},
    {30327, "ids_toolbarhtml", "text-html", false},
    {0, nullptr, nullptr, false},
    {31567, "ids_csvplus", "media-record", true},
    {0, nullptr, nullptr, false},
    {31584, "ids_showsub", "view-list-tree", true},
    {0, nullptr, nullptr, false},
    {30338, "ids_settings", "preferences-system", false},
    {0, nullptr, nullptr, false},
    {kCmdStopScripts, "ids_luastop", "process-stop", false},
};

// No manager counts as no objects.
bool HasObjects(const CMeasureManager* m) { return m && m->GetShapeCount() > 0; }

}  // namespace

CMeasurementPane::CMeasurementPane(QWidget* parent)
    : CDockablePane(10, Tr("ids_sheet"), parent), hub_(&model_), list_(nullptr), bar_(nullptr) {
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 1, 1);
  row->setSpacing(1);
  bar_ = new QToolBar(body);
  bar_->setOrientation(Qt::Vertical);
  bar_->setMovable(false);
  bar_->setIconSize(QSize(16, 16));
  // Separators carry no id; their data reads as 0 in UpdateCommands, which matches none of the
  // commands there.
  for (const Command& c : kCommands) {
    if (!c.id) {
      bar_->addSeparator();
      continue;
    }
    QAction* a = bar_->addAction(QIcon::fromTheme(c.icon), WToQt(Tr(c.tip)));
    a->setData(c.id);
    a->setCheckable(c.checkable);
    connect(a, &QAction::triggered, this, [this, id = c.id] { RunCommand(id); });
  }
  list_ = new QTableView(body);
  list_->setObjectName("measureList");
  list_->setModel(&model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
  list_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ShowHeaderMenu(p); });
  // The manager is looked up at the click, since the current one may have changed or be gone since
  // the pane was built.
  connect(list_, &QAbstractItemView::clicked, this, [](const QModelIndex& i) {
    if (CMeasureManager* m = CurrentPanesManager(); m && m->currentLayer && i.isValid())
      m->currentLayer->SelectRow(i.row());
  });
  // Connected after setModel: Qt calls slots in the order of connection, so the view and its
  // header have dealt with the reset before the widths are set.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { InitColumns(); });
  // The exports are offered while the list shows objects: the list's rows follow every object drawn or gone.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { UpdateCommands(); });
  connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] { UpdateCommands(); });
  connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { UpdateCommands(); });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateCommands(); });
  hub_.showCurrentObject = [this] { ShowCurrentObject(); };
  // The number passed is ignored, as UpdateCommands asks for the pending runs itself; this call
  // turns the stop button on and off as scripts come and go.
  model_.onScriptsPending = [this](int) { UpdateCommands(); };
  row->addWidget(bar_);
  row->addWidget(list_, 1);
  setWidget(body);
  // The model was attached before the signals were connected, so the first widths and button
  // states are set by hand.
  InitColumns();
  UpdateCommands();
  g_pane = this;
}

// Each global is cleared only if it still refers to this pane, so destroying an old pane does not
// unhook a newer one.
CMeasurementPane::~CMeasurementPane() {
  if (g_pane == this) g_pane = nullptr;
  if (MeasurePanes() == &hub_) SetMeasurePanes(nullptr);
}

// Column c of the view is not position c in the layout when columns are hidden, hence
// LayoutPosition. The stored width is clamped for display only and the layout keeps its own value.
void CMeasurementPane::InitColumns() {
  if (!list_) return;
  for (int c = 0; c < model_.columnCount(); ++c) {
    const LayoutColumn& col = Layout().columns[static_cast<size_t>(model_.LayoutPosition(c))];
    list_->horizontalHeader()->resizeSection(c, std::min(ClampColumnWidth(col.width), MaxColumnWidth()));
  }
}

void CMeasurementPane::ShowCurrentObject() {
  // A negative row means that there is no row to show, and the list stays where it is.
  if (const int row = model_.CurrentObjectRow(); row >= 0 && list_) list_->scrollTo(model_.index(row, 0));
}

// The reverse of InitColumns. It has to run before the layout changes or the model is reset, as
// the reset sets the sections from the layout and a width just dragged would be lost.
void CMeasurementPane::SaveColumnWidths() {
  for (int c = 0; c < model_.columnCount(); ++c)
    Layout().columns[static_cast<size_t>(model_.LayoutPosition(c))].width = list_->horizontalHeader()->sectionSize(c);
}

// Checked states come from the settings, not from the click. If the file dialog for recording is
// dismissed, the button has already switched itself on, and this switches it back. setChecked does
// not emit triggered, so no command runs again.
void CMeasurementPane::UpdateCommands() {
  const bool any = HasObjects(CurrentPanesManager());
  for (QAction* a : bar_->actions()) {
    const int id = a->data().toInt();
    if (id == 31565 || id == 31566 || id == 30327) a->setEnabled(any);
    if (id == 31567) a->setChecked(Settings().recordMode);
    if (id == 31584) a->setChecked(ShowSubobjects());
    if (id == kCmdStopScripts) a->setEnabled(LuaColumnRuns::Instance().Pending() > 0);
  }
}

// Every case leaves by break, so the columns are published and the buttons refreshed even when a
// dialog was dismissed or a preset refused.
void CMeasurementPane::RunCommand(int id) {
  CMeasureManager* m = CurrentPanesManager();
  switch (id) {
    case kCmdStopScripts:
      // The values on their way show "ids_luacancelled" until their object or its script changes.
      LuaColumnRuns::Instance().Cancel();
      break;
    case 30327:
      if (m) ExportHtml(m);
      break;
    case 31565:
      if (m) ExportLayerToExcel(m);
      break;
    case 31566:
      if (m) ExportCsv(m);
      break;
    case 31567: {
      // Switching off needs no questions; switching on happens only once a file has been chosen.
      if (Settings().recordMode) {
        Settings().recordMode = false;
        break;
      }
      FileDialogRequest r;
      r.filter = u"CSV File (*.csv)|*.csv|All Files (*.*)|*.*||";
      r.defaultExt = u"csv";
      // An existing file can be picked without a question about replacing it.
      r.overwritePrompt = false;
      if (const auto path = FileDialogs().Save(this, r)) {
        Settings().recordFile = WToUtf8(*path);
        Settings().recordMode = true;
      }
      break;
    }
    case 31584: ToggleShowSubobjects(); break;
    case 30338: {
      // A sheet registered through SetMeasureDefaultsSheet takes the place of the one with a
      // single page built below.
      if (g_defaultsSheet) {
        g_defaultsSheet(3, this);
        break;
      }
      CPropertySheet sheet(Tr("ids_settings"), this);
      CMeasureListPage page;
      sheet.AddPage(&page);
      sheet.DoModal();
      break;
    }
    case 31575:
      SaveColumnWidths();
      // Works on the column that ShowHeaderMenu stored, because a command carries only its number.
      // The model is rebuilt only if a column was in fact hidden.
      if (HideShownColumn(Layout(), rightClickedColumn)) model_.InitColumns();
      break;
    default:
      // With three presets, 31602 gives index 2 and 31603 is out of range and does nothing.
      if (id >= 31600 && id - 31600 < static_cast<int>(Config().presets.size())) {
        SaveColumnWidths();
        const auto l = LayoutFromPreset(Config().presets[static_cast<size_t>(id - 31600)], Config());
        // The current layout is replaced only after the preset has been turned into a valid one,
        // so a refused preset leaves the columns as they were.
        if (!l) {
          AfxMessageBox(Tr("ids_inputv"), MB_ICONWARNING);
          break;
        }
        Layout() = *l;
        model_.InitColumns();
      }
      break;
  }
  PublishTableColumns();
  UpdateCommands();
}

// Every preset gets its own command, however many there are (31600 + i).
void CMeasurementPane::ShowHeaderMenu(const QPoint& at) {
  QHeaderView* h = list_->horizontalHeader();
  // Gives -1 for a click beyond the last column, and then the hide entry is disabled.
  rightClickedColumn = h->logicalIndexAt(at);
  QMenu menu(this);
  QAction* hide = menu.addAction(WToQt(Tr("ids_hide")));
  hide->setEnabled(rightClickedColumn >= 0 && rightClickedColumn < h->count());
  connect(hide, &QAction::triggered, this, [this] { RunCommand(31575); });
  QMenu* presets = menu.addMenu(WToQt(Tr("ids_preset")));
  if (Config().presets.empty()) presets->addAction(WToQt(Tr("ids_none")))->setEnabled(false);
  // The index is captured by value, since each entry needs its own and the loop has ended by the
  // time one is chosen.
  for (size_t i = 0; i < Config().presets.size(); ++i)
    connect(presets->addAction(WToQt(Config().presets[i].name)), &QAction::triggered, this,
            [this, i] { RunCommand(31600 + static_cast<int>(i)); });
  menu.exec(h->mapToGlobal(at));
}

bool CMeasurementPane::OnShowControlBarMenu(QMenu& menu) {
  LocalizePaneMenu(menu);
  return true;
}

CMeasurementPane* MeasurementPane() { return g_pane; }
void SetMeasureDefaultsSheet(std::function<void(int, QWidget*)> sheet) { g_defaultsSheet = std::move(sheet); }

// The pane is docked before it is split off from tabHost or hidden, because both start from its
// place in the window. The hub is registered before the columns are published.
bool CreateMeasurePanes(CMainFrame& frame, CDockablePane* tabHost, int width) {
  QMainWindow* main = &frame;
  auto* pane = new CMeasurementPane(main);
  pane->resize(width, 640);
  main->addDockWidget(Qt::BottomDockWidgetArea, pane);
  if (tabHost) main->splitDockWidget(tabHost, pane, Qt::Vertical);
  // On a first run the pane waits auto-hidden at the edge where it is docked.
  if (!frame.HasSavedDockState()) CAutoHideManager::Of(frame).SetAutoHide(*pane, true);
  SetMeasurePanes(&pane->Hub());
  PublishTableColumns();
  return true;
}

}  // namespace table
