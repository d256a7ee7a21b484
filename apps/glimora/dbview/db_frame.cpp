#include "dbview/db_frame.h"

#include "dbview/column_commands.h"
#include "dbview/db_status.h"
#include "dbview/options_dlg.h"
#include "dbview/record_commands.h"
#include "dbview/wizard.h"
#include "database/session.h"
#include "widgets/cmdui.h"
#include "widgets/resource.h"

#include <i18n/i18n.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dpi.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "view/view_ids.h"
#include "shell/mainframe.h"
#include "widgets/msgbox.h"

namespace {

CDbFrame* g_frame = nullptr;
std::function<void(CCmdUI&, bool)> g_reportMenuUpdate;

bool CanOpenRecordImages(CDbFrame& f) { return f.SelectedRows().size() == 1 && RecordHasImages(f.Records(), f.contextRow); }

int Units(int n) { return MulDiv(n, ScreenDpiX(), 96); }

// The list's header. A dark style would leave the header's text in the button-text colour, dark on dark: there
// the header paints it in the style's window-text colour; any other style keeps the button-text colour.
class DbHeaderView : public QHeaderView {
 public:
  explicit DbHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { FollowStyle(); }

 protected:
  void changeEvent(QEvent* e) override {
    QHeaderView::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && !following_) FollowStyle();
  }

 private:
  void FollowStyle() {
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    // Only the text role is set here, so every other role still follows the list.
    QPalette own;
    if (inherited.color(QPalette::Window).lightness() < 128)
      own.setColor(QPalette::ButtonText, inherited.color(QPalette::WindowText));
    following_ = true;
    setPalette(own);
    following_ = false;
  }
  bool following_ = false;
};

// The in-place editor of a cell, by its column's type.
class CellEditors : public QStyledItemDelegate {
 public:
  explicit CellEditors(DbRecordList& records, QObject* parent) : QStyledItemDelegate(parent), records_(records) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const DbColumnDef* col = Column(index);
    if (!col) return nullptr;
    if (col->type == DbColTimestamp || col->type == DbColDate) {
      auto* e = new QDateTimeEdit(parent);
      e->setDisplayFormat(col->type == DbColDate ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm:ss");
      return e;
    }
    if (col->type == DbColBool || !col->valueList.empty()) {
      auto* c = new QComboBox(parent);
      c->setEditable(col->type != DbColBool && !col->enumOnly);
      if (col->type == DbColBool)
        c->addItems({WToQt(i18n_string("ids_true")), WToQt(i18n_string("ids_false"))});
      else
        for (const WString& v : SplitValueList(col->valueList)) c->addItem(WToQt(v));
      return c;
    }
    return new QLineEdit(parent);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
      QDateTime t = QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
      if (!t.isValid()) t = QDateTime(QDate::fromString(text, "yyyy-MM-dd"), QTime(0, 0));
      e->setDateTime(t.isValid() ? t : QDateTime::currentDateTime());
    } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
      const int at = c->findText(text);
      if (at >= 0)
        c->setCurrentIndex(at);
      else if (c->isEditable())
        c->setEditText(text);
      else
        c->setCurrentIndex(-1);
    } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
      l->setText(text);
      l->end(false);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const DbColumnDef* col = Column(index);
    if (!col) return;
    if (auto* e = qobject_cast<QDateTimeEdit*>(editor)) {
      model->setData(index, e->dateTime(), Qt::EditRole);
    } else if (auto* c = qobject_cast<QComboBox*>(editor)) {
      if (col->type == DbColBool)
        model->setData(index, c->currentIndex() == 0, Qt::EditRole);
      else
        model->setData(index, c->currentText(), Qt::EditRole);
    } else if (auto* l = qobject_cast<QLineEdit*>(editor)) {
      model->setData(index, l->text(), Qt::EditRole);
    }
  }

 private:
  const DbColumnDef* Column(const QModelIndex& index) const {
    const int def = records_.DefinitionOf(index.column());
    if (!records_.Database() || def < 0) return nullptr;
    return &records_.Database()->columns[static_cast<size_t>(def)];
  }
  DbRecordList& records_;
};

struct TipKey {
  UINT id;
  const char* key;
};
constexpr TipKey kTips[] = {{dbids::kCmdFirstPage, "ids_firp"},  {dbids::kCmdPreviousPage, "ids_prevp"},
                            {dbids::kCmdNextPage, "ids_nextp"},  {dbids::kCmdLastPage, "ids_lasp"},
                            {dbids::kCmdGoToLabel, "ids_goto"},     {dbids::kCmdPageBox, "ids_goto"},
                            {dbids::kCmdFindText, "ids_find"},      {dbids::kCmdFindLabel, "ids_find"},
                            {dbids::kCmdFindField, "ids_find"},     {dbids::kCmdTimeLabel, "ids_timer"},
                            {dbids::kCmdTimeFrom, "ids_timer"},     {dbids::kCmdTimeTo, "ids_timer"},
                            {dbids::kCmdDbOptions, "ids_options"}};

}  // namespace

GL_MESSAGE_MAP(CDbFrame, CMDIChildWnd, [](MessageMapOf<CDbFrame>& m) {
  m.On(dbids::kMsgQuery, &CDbFrame::OnQuery)
      .On(dbids::kMsgInputError, &CDbFrame::OnInputError)
      .On(dbids::kMsgColumnOrder, &CDbFrame::OnColumnOrderChanged)
      .Command(dbids::kCmdColumnHide, &CDbFrame::OnHideColumn)
      .Update(dbids::kCmdColumnHide, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CanHideColumn(f.Records(), f.contextColumn)); })
      .Command(dbids::kCmdColumnSelect, &CDbFrame::OnSelectColumns)
      .Update(dbids::kCmdColumnSelect, [](CDbFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(dbids::kCmdDbOptions, [](CDbFrame&) { RunDbOptions(); })
      .Update(dbids::kCmdDbOptions, [](CDbFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(dbids::kCmdColumnAdd, &CDbFrame::OnAddColumn)
      .Update(dbids::kCmdColumnAdd, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().Database() != nullptr); })
      .Command(dbids::kCmdColumnModify, &CDbFrame::OnModifyColumn)
      .Update(dbids::kCmdColumnModify,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().Database() && f.Records().DefinitionOf(f.contextColumn) >= 0); })
      .Command(dbids::kCmdColumnDelete, &CDbFrame::OnDeleteColumn)
      .Update(dbids::kCmdColumnDelete,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().Database() && f.Records().DefinitionOf(f.contextColumn) > 2); })
      .Command(dbids::kCmdFirstPage, [](CDbFrame& f) { f.Move(DbRecordList::Move::First); })
      .Command(dbids::kCmdPreviousPage, [](CDbFrame& f) { f.Move(DbRecordList::Move::Previous); })
      .Command(dbids::kCmdNextPage, [](CDbFrame& f) { f.Move(DbRecordList::Move::Next); })
      .Command(dbids::kCmdLastPage, [](CDbFrame& f) { f.Move(DbRecordList::Move::Last); })
      .Update(dbids::kCmdFirstPage, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().CanMove(DbRecordList::Move::First)); })
      .Update(dbids::kCmdPreviousPage,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().CanMove(DbRecordList::Move::Previous)); })
      .Update(dbids::kCmdNextPage, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().CanMove(DbRecordList::Move::Next)); })
      .Update(dbids::kCmdLastPage, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().CanMove(DbRecordList::Move::Last)); })
      .Command(dbids::kCmdGoToLabel, &CDbFrame::OnGoToPage)
      .Command(dbids::kCmdPageBox, &CDbFrame::OnGoToPage)
      .Command(dbids::kCmdFindLabel, &CDbFrame::OnFind)
      .Command(dbids::kCmdFindField, &CDbFrame::OnFind)
      .Command(dbids::kCmdFindText, &CDbFrame::OnFind)
      .Notify(dbids::kCmdFindField, 9 /* CBN_SELENDOK */, &CDbFrame::OnFind)
      .Notify(dbids::kCmdFindText, 9 /* CBN_SELENDOK */, &CDbFrame::OnFind)
      .Command(dbids::kCmdTimeLabel, &CDbFrame::OnDateRange)
      .Command(dbids::kCmdTimeFrom, &CDbFrame::OnDateRange)
      .Command(dbids::kCmdTimeTo, &CDbFrame::OnDateRange)
      .Command(dbids::kCmdRefresh, [](CDbFrame& f) { f.PostMessage(dbids::kMsgQuery, 1, 0); })
      .Update(dbids::kCmdRefresh, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(f.Records().Database() != nullptr); })
      .Command(ids::kCmdSelectAll, [](CDbFrame& f) { f.List()->selectAll(); })
      .Update(ids::kCmdSelectAll, [](CDbFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(vids::kCmdSelectNone, [](CDbFrame& f) { f.List()->clearSelection(); })
      .Update(vids::kCmdSelectNone, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(!f.SelectedRows().empty()); })
      .Command(ids::kCmdEditClear, &CDbFrame::OnDeleteRecords)
      .Update(ids::kCmdEditClear, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(!f.SelectedRows().empty()); })
      .Command(ids::kCmdEditCopy, [](CDbFrame&) {})
      .Update(ids::kCmdEditCopy, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(!f.SelectedRows().empty()); })
      .Command(dbids::kCmdOpenImage, [](CDbFrame& f) { OpenRecordImages(f.Records(), f.contextRow); })
      .Update(dbids::kCmdOpenImage, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CanOpenRecordImages(f)); })
      .Command(dbids::kCmdStoredFileOpen, [](CDbFrame& f) { OpenStoredFile(f.Records(), f.contextRow, f.contextColumn); })
      .Update(dbids::kCmdStoredFileOpen,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CellHasStoredFile(f.Records(), f.contextRow, f.contextColumn)); })
      .Command(dbids::kCmdStoredFileSaveAs, [](CDbFrame& f) { SaveStoredFileAs(f.Records(), f.contextRow, f.contextColumn, &f); })
      .Update(dbids::kCmdStoredFileSaveAs,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CellHasStoredFile(f.Records(), f.contextRow, f.contextColumn)); })
      .Command(dbids::kCmdStoredFileDelete, [](CDbFrame& f) { DeleteStoredFileOfCell(f.Records(), f.contextRow, f.contextColumn); })
      .Update(dbids::kCmdStoredFileDelete,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CellHasStoredFile(f.Records(), f.contextRow, f.contextColumn)); })
      .Command(dbids::kCmdStoredFileModify,
               [](CDbFrame& f) { ReplaceStoredFileOfCell(f.Records(), f.contextRow, f.contextColumn, &f); })
      .Update(dbids::kCmdStoredFileModify,
              [](CDbFrame& f, CCmdUI& ui) { ui.Enable(IsFileCell(f.Records(), f.contextRow, f.contextColumn)); })
      .Update(ids::kStatusDbSecond, [](CDbFrame& f, CCmdUI& ui) { ui.SetText(f.Records().TotalText()); })
      .Update(ids::kStatusDbFirst, [](CDbFrame& f, CCmdUI& ui) { ui.SetText(f.Records().PageText()); });
  // The report commands are there as in every window with records, enabled as Open Image, and do nothing here.
  for (UINT id = vids::kCmdReportFirst; id < vids::kCmdReportFirst + dbids::kReportMenuItems; ++id)
    m.Command(id, [](CDbFrame&) {}).Update(id, [](CDbFrame& f, CCmdUI& ui) {
      const bool on = CanOpenRecordImages(f);
      if (g_reportMenuUpdate) g_reportMenuUpdate(ui, on);
      else ui.Enable(FALSE);
    });
  m.Command(vids::kCmdCurrentReport, [](CDbFrame&) {})
      .Update(vids::kCmdCurrentReport, [](CDbFrame& f, CCmdUI& ui) { ui.Enable(CanOpenRecordImages(f)); });
})

void SetDbReportMenuUpdate(std::function<void(CCmdUI&, bool enabled)> update) { g_reportMenuUpdate = std::move(update); }

CDbFrame::CDbFrame(CDb& db, QWidget* parent) : CMDIChildWnd(ids::kResDbFrame, parent) {
  setObjectName("dbframe");
  if (CScopeApp* app = theApp())
    if (CMainFrame* main = app->MainFrame()) mainFrame_ = main->GetSafeHwnd();
  setWindowTitle(WToQt(i18n_string("ids_db")));
  records_ = new DbRecordList(this);
  records_->onInputError = [this](int type, bool outOfRange) {
    PostMessage(dbids::kMsgInputError, static_cast<WPARAM>(static_cast<uint16_t>(type)), outOfRange ? 1 : 0);
  };

  list_ = new QTableView(this);
  list_->setObjectName("dblist");
  SetControlId(list_, dbids::kList);
  list_->setModel(records_);
  list_->setItemDelegate(new CellEditors(*records_, list_));
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const QModelIndex at = list_->indexAt(p);
    if (at.isValid()) ShowContextMenu(at.row(), at.column(), list_->viewport()->mapToGlobal(p));
  });
  connect(list_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& at) { OnCellDoubleClick(at.row(), at.column()); });
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + Units(6));
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalHeader(new DbHeaderView(list_));
  QHeaderView* header = list_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSortIndicatorShown(false);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& p) {
    ShowHeaderMenu(header->logicalIndexAt(p), header->mapToGlobal(p));
  });
  connect(header, &QHeaderView::sectionMoved, this, [this] { PostMessage(dbids::kMsgColumnOrder, 0, 0); });
  // A width is kept when the user lets go of the divider (the header reports every step of the drag).
  auto* widthTimer = new QTimer(this);
  widthTimer->setSingleShot(true);
  widthTimer->setInterval(400);
  connect(header, &QHeaderView::sectionResized, this, [this, widthTimer](int logical, int, int) {
    if (settingWidths_ || QApplication::mouseButtons() == Qt::NoButton) return;
    resizedColumn_ = logical;
    widthTimer->start();
  });
  connect(widthTimer, &QTimer::timeout, this, [this, widthTimer] {
    if (QApplication::mouseButtons() != Qt::NoButton) {
      widthTimer->start();
      return;
    }
    if (resizedColumn_ >= 0)
      StoreColumnWidth(*records_, resizedColumn_, list_->columnWidth(resizedColumn_), UsableWidth());
    resizedColumn_ = -1;
  });
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    if (records_->SortByColumn(logical)) PostMessage(dbids::kMsgQuery, 0, 0);
  });

  for (const TipKey& t : kTips) {
    const WString text = i18n_string(t.key);
    if (!text.empty()) ToolTipTextMap::Add(t.id, text);
  }
  bar_ = new CMFCToolBarEx(dbids::kFindBar, WToQt(i18n_string("ids_find")), this);
  bar_->setObjectName("dbfindbar");
  bar_->setMovable(false);
  bar_->setFloatable(false);
  bar_->setIconSize(QSize(Units(16), Units(16)));
  HWND self = m_hWnd;
  auto command = [self](UINT id) { ::SendMessage(self, WM_COMMAND, id, 0); };  // forwards
  bar_->LoadButtons({{dbids::kCmdFirstPage, u"First", {}},
                     {dbids::kCmdPreviousPage, u"Previous", {}},
                     {dbids::kCmdNextPage, u"Next", {}},
                     {dbids::kCmdLastPage, u"Last", {}},
                     {0, {}, {}}},
                    command);
  const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                          QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
  const UINT pageButtons[] = {dbids::kCmdFirstPage, dbids::kCmdPreviousPage, dbids::kCmdNextPage, dbids::kCmdLastPage};
  for (size_t i = 0; i < 4; ++i) bar_->ButtonAction(pageButtons[i])->setIcon(style()->standardIcon(icons[i]));

  auto label = [this](UINT id, const WString& text) {
    auto* l = new QLabel(WToQt(text), bar_);
    SetControlId(l, static_cast<int>(id));
    l->setContentsMargins(Units(4), 0, Units(4), 0);
    if (const WString* tip = ToolTipTextMap::Find(id)) l->setToolTip(WToQt(*tip));
    bar_->addWidget(l);
  };
  label(dbids::kCmdGoToLabel, i18n_string("ids_goto"));
  pageBox_ = new QLineEdit(bar_);
  SetControlId(pageBox_, static_cast<int>(dbids::kCmdPageBox));
  pageBox_->setValidator(new QIntValidator(0, 999999999, pageBox_));
  pageBox_->setFixedWidth(Units(64));
  connect(pageBox_, &QLineEdit::returnPressed, this, [command] { command(dbids::kCmdPageBox); });
  bar_->addWidget(pageBox_);
  bar_->addSeparator();

  label(dbids::kCmdFindLabel, i18n_string("ids_find"));
  findField_ = bar_->AddCombo(dbids::kCmdFindField, Units(128), this);
  findText_ = bar_->AddCombo(dbids::kCmdFindText, Units(192), this, true);
  findText_->setInsertPolicy(QComboBox::NoInsert);
  connect(findText_->lineEdit(), &QLineEdit::returnPressed, this, [command] { command(dbids::kCmdFindText); });
  bar_->addSeparator();

  label(dbids::kCmdTimeLabel, Format(u"%s:", i18n_string("ids_timer")));
  const TimeControlFormat format = TimeControlFormatOf(DbSettings().dateFormat);
  const int timeWidth = QFontMetrics(QApplication::font()).horizontalAdvance(format.sample) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent) + Units(2);
  const auto range = InitialTimeRange();
  for (QDateTimeEdit** e : {&from_, &to_}) {
    *e = new QDateTimeEdit(bar_);
    (*e)->setDisplayFormat(format.display);
    (*e)->setCalendarPopup(true);
    (*e)->setMinimumWidth(timeWidth);
    SetControlId(*e, static_cast<int>(*e == from_ ? dbids::kCmdTimeFrom : dbids::kCmdTimeTo));
    bar_->addWidget(*e);
    connect(*e, &QDateTimeEdit::editingFinished, this, [this] { OnDateRange(); });
  }
  from_->setDateTime(range.first);
  to_->setDateTime(range.second);
  bar_->addSeparator();
  bar_->LoadButtons({{dbids::kCmdDbOptions, u"&Options...", {}}}, command);
  bar_->ButtonAction(dbids::kCmdDbOptions)->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  for (QAction* a : bar_->actions())
    if (QWidget* w = bar_->widgetForAction(a); w && a->property("cmdId").isValid())
      if (const WString* tip = ToolTipTextMap::Find(a->property("cmdId").toUInt())) w->setToolTip(WToQt(*tip));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(list_, 1);
  layout->addWidget(bar_);
  SetActiveView(nullptr);

  records_->SetDatabase(&db);
  records_->SetTimeRange(from_->dateTime(), to_->dateTime());
  SetupColumns();
  FillFindFields();
  history_.Load();
  for (const WString& s : history_.Items()) findText_->addItem(WToQt(s));
  findText_->setEditText(WToQt(history_.editText));
  resize(Units(800), Units(480));
  g_frame = this;
  PostMessage(dbids::kMsgQuery, 0, 0);
}

CDbFrame::~CDbFrame() {
  // The stored files opened from the frame go with it.
  RemoveOpenedStoredFiles();
  SavedTimeRange() = std::make_pair(from_->dateTime(), to_->dateTime());
  FindHistory h;
  for (int i = 0; i < findText_->count(); ++i) h.Remember(QtToW(findText_->itemText(findText_->count() - 1 - i)));
  h.Save();
  if (g_frame == this) g_frame = nullptr;
  // By handle: while the program ends the main frame may be half destroyed around this frame.
  if (IsWindow(mainFrame_)) ::PostMessage(mainFrame_, ids::kMsgSpecialFrameGone, 0, 0);
}

UINT CDbFrame::ActivationMessage() const { return ids::kMsgDatabaseFrame; }

CDbFrame* TheDbFrame() { return g_frame; }

void CDbFrame::SetupColumns() {
  records_->SetupColumns();
  // The list shows its columns in definition order again: a header drag has been taken into the orders.
  QHeaderView* header = list_->horizontalHeader();
  const QSignalBlocker quiet(header);
  for (int c = 0; c < header->count(); ++c)
    if (header->visualIndex(c) != c) header->moveSection(header->visualIndex(c), c);
  UpdateColumnWidths();
  AfterFill();
}

int CDbFrame::UsableWidth() const {
  return list_->viewport()->width() - Units(8) - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void CDbFrame::Detach() {
  records_->SetDatabase(nullptr);
  if (g_frame == this) g_frame = nullptr;  // a new frame may be made before this one is gone
}

int CDbFrame::TextWidth(int column) const {
  const QFontMetrics fm(list_->font()), header(list_->horizontalHeader()->font());
  int widest = header.horizontalAdvance(records_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) + Units(16);
  for (int r = 0; r < records_->rowCount(); ++r)
    widest = std::max(widest, fm.horizontalAdvance(WToQt(records_->CellText(r, column))) + Units(10));
  return widest;
}

void CDbFrame::UpdateColumnWidths() {
  if (!records_->Database()) return;
  const std::vector<DbColumnDef>& defs = records_->Database()->columns;
  const int usable = UsableWidth();
  const int columns = records_->columnCount();
  int unshared = 0, shared = 0;
  for (int c = 0; c < columns; ++c) {
    const int def = records_->DefinitionOf(c);
    if (def < 0) continue;
    const int32_t w = defs[static_cast<size_t>(def)].width;
    if (w > 0)
      shared += w;
    else
      ++unshared;
  }
  for (int c = 0; c < columns; ++c) {
    const int def = records_->DefinitionOf(c);
    if (def < 0) continue;
    const DbColumnDef& d = defs[static_cast<size_t>(def)];
    const int32_t w = d.width;
    // Columns without a share of their own (none stored: the equal share, or 0) are not narrower than their
    // texts, so that many columns do not cut their captions; a width the user stored is kept as it is.
    int width = 0;
    if (w > 0 && !d.widthShared)
      width = ColumnWidthFromShare(usable, w);
    else
      width = std::max({Units(40), TextWidth(c),
                        ColumnWidthFromShare(usable, w > 0 ? w : std::max(0, 1000000 - shared) / std::max(1, unshared))});
    settingWidths_ = true;
    list_->setColumnWidth(c, width);
    settingWidths_ = false;
  }
}

void CDbFrame::RecalcLayout() {
  UpdateColumnWidths();
  const int rowHeight = std::max(1, list_->verticalHeader()->defaultSectionSize());
  const int height = list_->viewport()->height();
  records_->SetRowsPerPage(height > 0 ? height / rowHeight : 0);
  AfterFill();
}

void CDbFrame::resizeEvent(QResizeEvent* e) {
  CMDIChildWnd::resizeEvent(e);
  RecalcLayout();
}

void CDbFrame::showEvent(QShowEvent* e) {
  CMDIChildWnd::showEvent(e);
  RecalcLayout();
}

void CDbFrame::FillFindFields() {
  if (!records_->Database()) return;
  const std::vector<DbColumnDef>& defs = records_->Database()->columns;
  const int remembered = findField_->currentIndex();
  const bool first = findField_->count() == 0;
  findField_->clear();
  const auto entries = FindFieldEntries(defs);
  for (const auto& [caption, def] : entries) findField_->addItem(WToQt(caption), def);
  int select = remembered;
  if (first) {
    const WString findId = AfxGetApp() ? AfxGetApp()->GetProfileString(u"Db", u"Findid") : WString();
    select = FindFieldSelection(defs, entries, findId);
    if (select >= 0) records_->SetFind(entries[static_cast<size_t>(select)].second, {}, 0);
  }
  findField_->setCurrentIndex(select < findField_->count() ? select : findField_->count() - 1);
}

void CDbFrame::AfterFill() {
  pageBox_->setText(records_->Ready() ? QString::number(records_->Page() + 1) : QString());
  QHeaderView* header = list_->horizontalHeader();
  const int sort = records_->SortColumn();
  header->setSortIndicatorShown(sort >= 0);
  if (sort >= 0) header->setSortIndicator(sort, records_->Order().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  for (UINT id : {dbids::kCmdFirstPage, dbids::kCmdPreviousPage, dbids::kCmdNextPage, dbids::kCmdLastPage}) {
    CCmdUI ui(id);
    if (OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) bar_->ButtonAction(id)->setEnabled(ui.enabled.value_or(true));
  }
}

void CDbFrame::Move(DbRecordList::Move m) {
  records_->MoveTo(m);
  AfterFill();
}

void CDbFrame::PostQuery() { PostMessage(dbids::kMsgQuery, 0, 0); }

LRESULT CDbFrame::OnQuery(WPARAM page, LPARAM) {
  list_->setCurrentIndex({});
  RecalcLayout();
  records_->Query(page == 0);
  UpdateColumnWidths();
  AfterFill();
  return 0;
}

LRESULT CDbFrame::OnInputError(WPARAM type, LPARAM outOfRange) {
  const int t = static_cast<int16_t>(type);
  if (outOfRange && (t == DbColSmallInt || t == DbColInt)) {
    ShowDbStatus(IntRangeRefusal(t == DbColSmallInt ? -32768 : -2147483648LL, t == DbColSmallInt ? 32767 : 2147483647));
  } else if (IsIntegerColumn(t)) {
    AfxMessageBox(i18n_string("ids_integerinvalid"), MB_ICONWARNING);
  } else {
    AfxMessageBox(i18n_string("ids_inputv"), MB_ICONWARNING);
  }
  return 0;
}

void CDbFrame::OnGoToPage() {
  records_->GoToPage(QtToW(pageBox_->text()));
  AfterFill();
}

void CDbFrame::OnFind() {
  const int at = findField_->currentIndex();
  if (at < 0) return;
  const int def = findField_->itemData(at).toInt();
  const QString typed = findText_->currentText();
  if (findText_->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
    findText_->insertItem(0, typed);
    if (findText_->count() > 10) findText_->removeItem(findText_->count() - 1);
    findText_->setCurrentIndex(0);
  }
  const int searchMode = AfxGetApp() ? AfxGetApp()->GetProfileInt(u"Db", u"Search", 0) : 0;
  const DbRecordList::FindChange change = records_->SetFind(def, QtToW(typed), searchMode);
  if (change == DbRecordList::FindChange::None) return;
  if (AfxGetApp()) AfxGetApp()->WriteProfileString(u"Db", u"Findid", records_->Find().columnId);
  if (change == DbRecordList::FindChange::Query) PostQuery();
}

void CDbFrame::OnDateRange() {
  if (from_->hasFocus() || to_->hasFocus()) list_->setFocus();
  if (records_->SetTimeRange(from_->dateTime(), to_->dateTime())) PostQuery();
}

std::vector<int> CDbFrame::SelectedRows() const {
  std::vector<int> rows;
  if (!list_->selectionModel()) return rows;
  for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CDbFrame::OnDeleteRecords() {
  if (DeleteSelectedRecords(*records_, SelectedRows())) PostMessage(dbids::kMsgQuery, 1, 0);
}

void CDbFrame::OnCellDoubleClick(int row, int column) {
  if (row < 0) return;
  contextRow = row;
  contextColumn = column;
  if (IsFileCell(*records_, row, column))
    OpenStoredFile(*records_, row, column);
  else
    OpenRecordImages(*records_, row);
}

void CDbFrame::ShowContextMenu(int row, int column, const QPoint& global) {
  if (row < 0 || records_->DefinitionOf(column) < 0) return;
  contextRow = row;
  contextColumn = column;
  const MenuTemplate* t = FindMenuTemplate(IsFileCell(*records_, row, column) ? dbids::kMenuFile : dbids::kMenuRecord);
  if (!t || t->popups.empty()) return;
  QMenu menu(this);
  HWND self = m_hWnd;
  BuildMenu(&menu, t->popups.front().children, nullptr, [self](UINT id) { ::SendMessage(self, WM_COMMAND, id, 0); });  // forwards
  i18n_menu(&menu);
  UpdateMenuOnShow(&menu, [this]() -> CCmdTarget* { return this; });
  menu.exec(global);
}

void CDbFrame::ShowHeaderMenu(int column, const QPoint& global) {
  contextColumn = column;
  const MenuTemplate* t = FindMenuTemplate(dbids::kMenuColumn);
  if (!t || t->popups.empty()) return;
  QMenu menu(this);
  HWND self = m_hWnd;
  BuildMenu(&menu, t->popups.front().children, nullptr, [self](UINT id) { ::SendMessage(self, WM_COMMAND, id, 0); });  // forwards
  i18n_menu(&menu);
  UpdateMenuOnShow(&menu, [this]() -> CCmdTarget* { return this; });
  menu.exec(global);
}

void CDbFrame::AfterColumnChange(int change) {
  if (change == static_cast<int>(ColumnChange::Reopen)) {
    ShowDbStatus(DbSession::Instance().Reopen());  // closes this frame and makes a new one
    return;
  }
  if (change == static_cast<int>(ColumnChange::Kept)) {
    SetupColumns();
    FillFindFields();
    PostMessage(dbids::kMsgQuery, 1, 0);
  }
}

void CDbFrame::OnHideColumn() {
  bool sortCleared = false;
  if (!HideColumn(*records_, contextColumn, sortCleared)) return;
  UpdateColumnWidths();
  AfterFill();
  if (sortCleared)
    PostMessage(dbids::kMsgQuery, 1, 0);
  else
    records_->ShowPage(records_->Page());
}

void CDbFrame::OnSelectColumns() {
  CDb* db = records_->Database();
  if (!db) return;
  CDbShowDlg dlg(*db, this);
  if (dlg.DoModal() != IDOK || !dlg.changed) return;
  const DbOrder before = records_->Order();
  SetupColumns();
  UpdateColumnWidths();
  if (!(before == records_->Order()))
    PostMessage(dbids::kMsgQuery, 1, 0);
  else
    records_->ShowPage(records_->Page());
}

void CDbFrame::OnAddColumn() {
  CDb* db = records_->Database();
  if (!db) return;
  CDbColumnDlg dlg(db->columns, -1, true, DbColumnDef{}, this);
  if (dlg.DoModal() != IDOK) return;
  AfterColumnChange(static_cast<int>(AddColumnToDatabase(*db, dlg.def)));
}

void CDbFrame::OnModifyColumn() {
  CDb* db = records_->Database();
  const int def = records_->DefinitionOf(contextColumn);
  if (!db || def < 0) return;
  CDbColumnDlg dlg(db->columns, def, false, db->columns[static_cast<size_t>(def)], this);
  if (dlg.DoModal() != IDOK) return;
  AfterColumnChange(static_cast<int>(ModifyColumn(*db, def, dlg.def)));
}

void CDbFrame::OnDeleteColumn() {
  CDb* db = records_->Database();
  const int def = records_->DefinitionOf(contextColumn);
  if (!db || def <= 2) return;
  AfterColumnChange(static_cast<int>(DeleteColumnFromDatabase(*db, def)));
}

LRESULT CDbFrame::OnColumnOrderChanged(WPARAM, LPARAM) {
  QHeaderView* header = list_->horizontalHeader();
  std::vector<int> shown;
  for (int p = 0; p < header->count(); ++p) shown.push_back(header->logicalIndex(p));
  if (ApplyColumnOrder(*records_, shown)) {
    SetupColumns();
    records_->ShowPage(records_->Page());
    UpdateColumnWidths();
  }
  return 0;
}
