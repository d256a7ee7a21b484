// The record list of the database frame: one page of TBMAINZY records at a time, read through the database
// model as the list asks for it, with the query's counts, the page moves, the find, the sort and the in-place
// cell saves. No widgets: the frame shows it in a table view and tests drive it headless.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>

#include <functional>
#include <map>
#include <vector>

#include "database/find.h"
#include "database/records.h"

class DbRecordList : public QAbstractTableModel {
 public:
  explicit DbRecordList(QObject* parent = nullptr);

  // The database whose records are listed (null: none). Rebuilds the columns and empties the list.
  void SetDatabase(CDb* db);
  CDb* Database() const { return db_; }

  // ---- columns ----
  // Numbers the visible definitions 0, 1, 2, ... in their display order (hidden ones keep theirs) and lists
  // them in that order; a sort by a column that is no longer listed is dropped.
  void SetupColumns();
  // The definition shown in list column c, or -1.
  int DefinitionOf(int listColumn) const;
  // The list column of a definition, or -1 when it is hidden.
  int ListColumnOf(int definition) const;

  // ---- query and pages ----
  // Rows per page follow the list's height; a change refetches the current page when it still exists.
  void SetRowsPerPage(int rows);
  int RowsPerPage() const { return rowsPerPage_; }
  // Counts and shows the first page (firstPage) or the current one again. False when the find text does not
  // fit its column or the database fails (the message has been shown; the list stays). Every page shown is
  // counted again with it.
  bool Query(bool firstPage);
  // Shows page n of the current result; false (nothing changed) when it does not exist or the read failed.
  bool ShowPage(int64_t n);
  int64_t Page() const { return state_.page; }
  int64_t PageCount() const;
  int64_t Matches() const { return state_.matches; }
  int64_t Total() const { return state_.total; }
  bool Ready() const { return db_ && state_.ready; }
  enum class Move { First, Previous, Next, Last };
  bool CanMove(Move m) const;
  bool MoveTo(Move m);
  // The page box's text: a whole number 1 ... page count other than the current page shows that page.
  bool GoToPage(WStringView text);
  // Status panes: "Total: n" or "Total: n/m"; "Page: p/q"; empty while there is nothing to count.
  WString TotalText() const;
  WString PageText() const;

  // ---- find ----
  enum class FindChange { None, FieldOnly, Query };
  // The find field's definition and the typed text (search mode: profile Db/Search). The new state is taken
  // when it differs; the query is due only when the old or the new text is not empty.
  FindChange SetFind(int definition, WStringView typed, int searchMode);
  const DbFind& Find() const { return state_.find; }
  // The time range of the records: an end at 23:59:59 reaches to the next day's start. True when it changed.
  bool SetTimeRange(const QDateTime& from, const QDateTime& to);

  // ---- sort ----
  // A click on a list column's header: the first sorts ascending, a second on the same one flips. CIMAGE and
  // file columns do not sort. True when the order changed (the query then runs again from its first page).
  bool SortByColumn(int listColumn);
  const DbOrder& Order() const { return state_.order; }
  // The list column of the sort and its direction; -1 when no listed column sorts.
  int SortColumn() const;

  // ---- rows and cells ----
  int64_t Cid(int row) const;
  const std::vector<int64_t> Cids(const std::vector<int>& rows) const;
  std::map<WString, WString>& Stored() { return page_.stored; }
  // The stored key behind a cell (CIMAGE keys, a file column's key); empty when there is none.
  WString StoredValue(int row, int definition) const;
  WString CellText(int row, int listColumn) const;
  // Replaces the cell's shown text after its value was stored.
  void SetCellText(int row, int listColumn, WStringView text);
  // Stores a cell's new value; input errors go to onInputError (column type, out of range), database errors
  // are shown. True when the database changed.
  bool SaveCell(int row, int listColumn, const DbFieldValue& value);
  std::function<void(int type, bool outOfRange)> onInputError;
  // Whether a cell opens an editor: a user column other than a file column.
  bool CellEditable(int listColumn) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  bool Fill(int64_t page);
  CDb* db_ = nullptr;
  std::vector<int> listed_;  // definition of each list column
  int rowsPerPage_ = 0;
  DbQueryState state_;
  DbPage page_;
};

// The time range's bound as the query reads it.
SqlTimestamp ToSqlTimestamp(const QDateTime& t);
