/*
 * Feeds the measurement list view from the current layer. rows_ is a copy of the layer's row
 * structure, and columns_ maps each view column to its position in the shared Layout(). Events
 * arrive through MeasurePanesHub and end in a reset, a count sync or a redraw. Lua values take a
 * second path: a cell asks, a run is submitted, and its answer is stored and its row redrawn.
 */
#include "table/listmodel.h"

#include <QPointer>

#include <algorithm>

#include "measure/manager.h"
#include "measure/shape.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "table/defaults.h"

namespace table {

namespace {

const CLayer* CurrentLayer() {
  const CMeasureManager* m = CurrentPanesManager();
  return m ? m->currentLayer : nullptr;
}

}  // namespace

namespace {
// The model whose cells ask for Lua values (the newest).
MeasureListModel* g_asking = nullptr;
}  // namespace

MeasureListModel::MeasureListModel(QObject* parent) : QAbstractTableModel(parent) {
  InitColumns();
  Rebuild();
  g_asking = this;
  // The requester holds a bare pointer to this model, so the destructor has to withdraw it.
  SetLuaValueRequester([this](const LuaValueTask& t) { requestLuaValue(t); });
}

MeasureListModel::~MeasureListModel() {
  // An older model must not withdraw the requester that a newer one has installed.
  if (g_asking == this) {
    g_asking = nullptr;
    SetLuaValueRequester(nullptr);
  }
}

// Starts at most one run per owner and value name. The token is recorded with the request and
// returns with the answer, and the run works on a snapshot and copies, not on the live record.
void MeasureListModel::requestLuaValue(const LuaValueTask& t) {
  if (!t.lua) return;
  const void* owner = t.object ? static_cast<const void*>(t.object) : static_cast<const void*>(t.group);
  // Repainting a cell can ask again while its run is pending; the failed insert stops the second
  // request.
  if (!asked_.insert({owner, LuaValueName(t)}).second) return;  // on its way already
  const uint64_t token = ++nextToken_;
  MarkLuaValueAsked(t, token);
  std::shared_ptr<const LuaObjectsSnapshot> objects = SnapshotFor(t, &rows_);
  LuaValueTask task = t;
  task.lua = nullptr;  // the record may change meanwhile: its copy goes with the run
  // The pointer turns null when the model is destroyed, so a late answer is dropped.
  QPointer<MeasureListModel> self(this);
  LuaColumnRuns::Instance().Submit(std::move(objects), t.lua->code, [self, task, token, lua = *t.lua](const LuaRunDone& d) {
    if (self) self->luaValueCame(task, token, lua, d);
  });
  if (onScriptsPending) onScriptsPending(LuaColumnRuns::Instance().Pending());
}

void MeasureListModel::luaValueCame(const LuaValueTask& task, uint64_t token, const LuaobjRecord& lua, const LuaRunDone& done) {
  if (onScriptsPending) onScriptsPending(LuaColumnRuns::Instance().Pending());
  LuaValueTask named = task;
  named.lua = &lua;
  // The key must be built from the same owner and name as in requestLuaValue, or the value could
  // not be asked for again. It is erased before the row check, so an owner that has left the list
  // frees its key too.
  asked_.erase({task.object ? static_cast<const void*>(task.object) : static_cast<const void*>(task.group), LuaValueName(named)});
  // Only an object still listed is looked at: its address is checked against the rows before it is read.
  const int row = task.object ? rows_.RowOf(task.object) : rows_.RowOf(task.group);
  if (row < 0) return;
  LuaResult r = done.result;
  if (!done.ran) r.value = WToNarrow(Tr("ids_luacancelled"));  // kept as a stopped script is, until a change
  if (!StoreLuaValue(task, token, lua, r)) return;
  RedrawRow(row);
  // The statistics rows take the new value too.
  if (rows_.ItemCount() > rows_.RowCount())
    emit dataChanged(index(rows_.RowCount(), 0), index(rows_.ItemCount() - 1, columnCount() - 1));
}

// Sends no model signals, so once a view is attached the caller must wrap it in a reset, as
// ResetItems does.
void MeasureListModel::Rebuild() {
  const CLayer* l = CurrentLayer();
  rows_ = l ? LayerRows(*l, ShowSubobjects()) : LayerRows();
}

// A table has no child rows, so a valid parent gives 0.
int MeasureListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.ItemCount(); }

int MeasureListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Hidden positions are skipped: with columns_ {0, 1, 3}, view column 2 is layout position 3.
// Anything out of range gives -1.
int MeasureListModel::LayoutPosition(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(column)] : -1;
}

QVariant MeasureListModel::data(const QModelIndex& index, int role) const {
  const int position = LayoutPosition(index.column());
  if (!index.isValid() || position < 0) return {};
  if (role == Qt::TextAlignmentRole)
    return static_cast<int>((position == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  const LayoutColumn& c = Layout().columns[static_cast<size_t>(position)];
  return WToQt(CellText(rows_, index.row(), position == 0 ? ColumnKey::Builtin(0) : c.key));
}

QVariant MeasureListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal) return {};
  const int position = LayoutPosition(section);
  if (position < 0) return {};
  const LayoutColumn& c = Layout().columns[static_cast<size_t>(position)];
  if (role == Qt::DisplayRole) return WToQt(c.title);
  return {};
}

// Needed after a change of order or visibility. Titles and keys are read from Layout() on demand,
// but the column mapping is taken only here.
void MeasureListModel::InitColumns() {
  beginResetModel();
  columns_.clear();
  const MeasureListLayout& l = Layout();
  for (int i = 0; i < kLayoutColumns; ++i)
    if (l.Shown(i)) columns_.push_back(i);
  endResetModel();
}

void MeasureListModel::ResetItems() {
  // Makes a sync that is already queued do nothing when its turn comes.
  syncPending_ = false;
  beginResetModel();
  Rebuild();
  endResetModel();
}

// Several calls before the event loop runs again lead to a single sync, because only the first one
// queues it.
void MeasureListModel::ScheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  QMetaObject::invokeMethod(this, [this] {
    if (syncPending_) SyncItemCount();
  }, Qt::QueuedConnection);
}

void MeasureListModel::SyncItemCount() {
  syncPending_ = false;
  const int before = rows_.ItemCount();
  const CLayer* l = CurrentLayer();
  LayerRows next = l ? LayerRows(*l, ShowSubobjects()) : LayerRows();
  const int after = next.ItemCount();
  // Rows are announced at the tail, wherever the object really went: from 5 to 7 items, rows 5 and
  // 6 are inserted. The closing RedrawAll refreshes the cells that shifted. rows_ is replaced
  // between the begin and end calls, where Qt expects the count to change.
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    rows_ = std::move(next);
    endInsertRows();
  } else if (after < before) {
    beginRemoveRows({}, after, before - 1);
    rows_ = std::move(next);
    endRemoveRows();
  } else {
    rows_ = std::move(next);
  }
  RedrawAll();
}

void MeasureListModel::RedrawAll() {
  // Objects may have changed places (z-order): the rows are taken again at the same count.
  const CLayer* l = CurrentLayer();
  LayerRows next = l ? LayerRows(*l, ShowSubobjects()) : LayerRows();
  // dataChanged cannot express a new count, so a difference found here becomes a full reset.
  if (next.ItemCount() != rows_.ItemCount()) {
    ResetItems();
    return;
  }
  rows_ = std::move(next);
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void MeasureListModel::RedrawRow(int row) {
  // Callers may pass a row that was not found; it is ignored here.
  if (row < 0 || row >= rowCount() || columnCount() == 0) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Takes the last selected shape, and gives -1 without a manager, with selection off or empty, or
// when the shape belongs to a layer other than the listed one.
int MeasureListModel::CurrentObjectRow() const {
  const CMeasureManager* m = CurrentPanesManager();
  if (!m || !m->view.selectionEnabled || m->view.selection.empty()) return -1;
  const Shape* s = m->view.selection.back();
  return s->owner == rows_.Layer() ? rows_.ObjectRow(s->IndexInLayer()) : -1;
}

void MeasureListModel::OnMeasureEvent(CMeasureManager* manager, int event, const void* info) {
  // These events count whichever manager sent them, even null, as ToggleShowSubobjects does with
  // 28. Those further down are ignored unless they come from the current panes' manager.
  switch (event) {
    case 16: case 17: case 18: case 19: case 20: case 22: RedrawAll(); return;
    case 0: case 2: case 8: case 28: case 30: ResetItems(); return;
    default: break;
  }
  if (!manager || manager != CurrentPanesManager()) return;
  switch (event) {
    case 10:
      if (!userObjectToolActive) ScheduleSync();
      return;
    case 11: case 27: SyncItemCount(); return;
    case 3: case 9: case 24: RedrawAll(); return;
    case 12:
    case 25: {
      if (userObjectToolActive || !info) return;
      const auto* rows = static_cast<const MeasureEventRows*>(info);
      // Without a list of rows there is no telling what changed, so everything is redrawn.
      if (!rows->rows || rows->count <= 0) {
        RedrawAll();
        return;
      }
      // An added object has no item yet; the rows are taken again when the count moved.
      if (LayerRows(*rows_.Layer(), ShowSubobjects()).ItemCount() != rows_.ItemCount()) {
        SyncItemCount();
        return;
      }
      for (int i = 0; i < rows->count; ++i) {
        RedrawRow(rows_.ObjectRow(rows->rows[i]));
        // While a change is in progress only the object's own row follows; group and statistics
        // rows wait for the final event.
        if (!rows->inProgress) RedrawRow(rows_.GroupRow(rows->rows[i]));
      }
      if (!rows->inProgress && rowCount() > rows_.RowCount())
        emit dataChanged(index(rows_.RowCount(), 0), index(rowCount() - 1, columnCount() - 1));
      return;
    }
    case 14: hot_ = CurrentObjectRow(); return;
    default: return;
  }
}

void MeasureListModel::OnShapeChanged(Shape& s, bool light) {
  if (s.owner != rows_.Layer()) return;
  const int position = s.IndexInLayer();
  RedrawRow(rows_.ObjectRow(position));
  // A light change stops at the object's row, like an event in progress.
  if (light) return;
  RedrawRow(rows_.GroupRow(position));
  if (rowCount() > rows_.RowCount() && columnCount() > 0)
    emit dataChanged(index(rows_.RowCount(), 0), index(rowCount() - 1, columnCount() - 1));
}

void MeasurePanesHub::OnMeasureEvent(CMeasureManager* manager, int event, const void* info) {
  if (list_) list_->OnMeasureEvent(manager, event, info);
  if (props_) props_->OnMeasureEvent(manager, event, info);
}
void MeasurePanesHub::OnShapeChanged(Shape& shape, bool light) {
  if (list_) list_->OnShapeChanged(shape, light);
  if (props_) props_->OnShapeChanged(shape, light);
}

void MeasurePanesHub::OnCurrentManagerChanged() {
  // The list takes the new manager's rows before showCurrentObject runs, so that callback does not
  // meet the old ones.
  if (list_) list_->ResetItems();
  if (showCurrentObject) showCurrentObject();
  if (props_) props_->OnCurrentManagerChanged();
}

void MeasurePanesHub::OnPaneColors(COLORREF text, COLORREF background, COLORREF line) {
  if (props_) props_->OnPaneColors(text, background, line);
}

void ToggleShowSubobjects() {
  SetShowSubobjects(!ShowSubobjects());
  WriteShowSubobj(ShowSubobjects());
  // The flag must be set before this, since the reset that event 28 triggers reads it to build the
  // rows.
  NotifyMeasureEvent(nullptr, 28, nullptr);
}

}  // namespace table
