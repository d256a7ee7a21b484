// The measurement list as a Qt table model: the items of the current layer of the panes' current manager
// (object rows, user-defined object rows, then the statistics rows), one column per shown column of the list
// layout. Cells are made when the view asks for them (only the visible ones), so a layer of 10,000 objects
// scrolls without building every row; the model follows the measurement events.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measure/services.h"
#include "table/luaruns.h"
#include "table/rows.h"

namespace table {

class MeasureListModel : public QAbstractTableModel {
 public:
  explicit MeasureListModel(QObject* parent = nullptr);
  ~MeasureListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // The shown columns of the layout, again (after the layout changed).
  void InitColumns();
  // The layout position of a shown column.
  int LayoutPosition(int column) const;
  // Every item anew.
  void ResetItems();
  // Items appended or removed at the end to match the rows, then everything redrawn.
  void SyncItemCount();
  // The same once the events queued now are handled: a paste of many objects costs one pass. (A deletion
  // syncs at once, since the rows must not name a deleted object.)
  void ScheduleSync();
  void RedrawAll();
  void RedrawRow(int row);
  // The row of the last selected object, or -1 (what the view scrolls to and marks).
  int CurrentObjectRow() const;
  int HotRow() const { return hot_; }

  // The list's part of a measurement event.
  void OnMeasureEvent(CMeasureManager* manager, int event, const void* info);
  // A changed object's row; unless only its look changed, its group's row and the statistics rows too.
  void OnShapeChanged(Shape& s, bool light);

  // While the tool of user-defined objects runs, additions and changes wait for its own event.
  bool userObjectToolActive = false;

  const LayerRows& Rows() const { return rows_; }

  // Lua values are made off the window's thread (LuaColumnRuns): each is asked for once while its cell is
  // shown and its row drawn again when it comes. Told how many are on their way.
  std::function<void(int pending)> onScriptsPending;

 private:
  void Rebuild();
  void requestLuaValue(const LuaValueTask& task);
  void luaValueCame(const LuaValueTask& task, uint64_t token, const LuaobjRecord& lua, const LuaRunDone& done);
  uint64_t nextToken_ = 0;
  // The values on their way, by the object's address and the value's name: each is asked for once.
  std::set<std::pair<const void*, std::string>> asked_;

  LayerRows rows_;
  std::vector<int> columns_;  // layout positions of the shown columns
  bool syncPending_ = false;
  int hot_ = -1;
};

// The three panes' receiver of the measurement events: the list model (the layer list and the property
// grid hang on the same hub when they exist).
class MeasurePanesHub : public IMeasurePanes {
 public:
  explicit MeasurePanesHub(MeasureListModel* list) : list_(list) {}
  void OnMeasureEvent(CMeasureManager* manager, int event, const void* info) override;
  void OnShapeChanged(Shape& shape, bool light) override;
  // The items anew and the current object shown, then the property grid.
  void OnCurrentManagerChanged() override;
  void OnPaneColors(COLORREF text, COLORREF background, COLORREF line) override;
  // Scrolls the list to the current object (the pane's view).
  std::function<void()> showCurrentObject;
  // The property grid's receiver, served after the list.
  void SetPropertyPanes(IMeasurePanes* p) { props_ = p; }
  IMeasurePanes* PropertyPanes() const { return props_; }

 private:
  MeasureListModel* list_;
  IMeasurePanes* props_ = nullptr;
};

// Flips the show sub-objects switch, stores it and resets the list (event 28).
void ToggleShowSubobjects();

}  // namespace table
