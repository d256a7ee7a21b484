/*
 * Shows one page of a database's records as a flat Qt table and keeps the find, sort and paging
 * state behind it. Three numberings meet here: a list column is a position in listed_, which leads
 * to a definition index in the database's columns, while a row is a place in page_ that leads to a
 * record id. Each new page comes through Fill(), which counts first, corrects the page number and
 * then fetches. SetFind(), SetTimeRange() and SortByColumn() only change the state, so Query() has
 * to follow before the rows show it. Edits go from setData() through SaveCell() to the database
 * and reach the page only when saved.
 */
#include "dbview/record_list.h"

#include <i18n/i18n.h>

#include <algorithm>

#include "dbview/db_status.h"

// Fractions of a second are dropped, because the target has no field for them.
SqlTimestamp ToSqlTimestamp(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return {static_cast<int16_t>(d.year()), static_cast<uint16_t>(d.month()), static_cast<uint16_t>(d.day()),
          static_cast<uint16_t>(h.hour()), static_cast<uint16_t>(h.minute()), static_cast<uint16_t>(h.second())};
}

DbRecordList::DbRecordList(QObject* parent) : QAbstractTableModel(parent) {}

void DbRecordList::SetDatabase(CDb* db) {
  beginResetModel();
  // Null detaches the list. The rows per page are kept, since they belong to the view and not to
  // the database, and no records are read until Query() is called.
  db_ = db;
  state_ = DbQueryState{};
  page_ = DbPage{};
  listed_.clear();
  endResetModel();
  SetupColumns();
}

// ---- columns ----

void DbRecordList::SetupColumns() {
  // The old rows are cleared with the columns, so the table is empty until the next page is read.
  // Everything between begin and end must change together, or an attached view would see columns
  // and rows that do not match.
  beginResetModel();
  listed_.clear();
  page_.rows.clear();
  if (db_) {
    std::vector<DbColumnDef>& defs = db_->columns;
    std::vector<int> visible;
    for (size_t i = 0; i < defs.size(); ++i)
      if (defs[i].visible) visible.push_back(static_cast<int>(i));
    // The sort is stable, so columns with the same order number keep the sequence of their
    // definitions.
    std::stable_sort(visible.begin(), visible.end(), [&](int a, int b) { return defs[a].order < defs[b].order; });
    // Closes gaps and resolves equal numbers in the database's own definitions: visible columns
    // with the orders 4, 7 and 7 become 0, 1 and 2. Hidden columns keep theirs.
    for (size_t pos = 0; pos < visible.size(); ++pos) defs[visible[pos]].order = static_cast<int32_t>(pos);
    listed_ = visible;
  }
  endResetModel();
  // Sorting by a column that is no longer shown is dropped, as the user could neither see nor
  // reverse it.
  if (!state_.order.columnId.empty() && SortColumn() < 0) state_.order = DbOrder{};
}

// Gives -1 for a column outside the list; callers rely on this instead of checking the range
// themselves.
int DbRecordList::DefinitionOf(int listColumn) const {
  return listColumn >= 0 && listColumn < static_cast<int>(listed_.size()) ? listed_[static_cast<size_t>(listColumn)] : -1;
}

int DbRecordList::ListColumnOf(int definition) const {
  const auto it = std::find(listed_.begin(), listed_.end(), definition);
  return it == listed_.end() ? -1 : static_cast<int>(it - listed_.begin());
}

// ---- query and pages ----

int64_t DbRecordList::PageCount() const { return ::PageCount(state_.matches, rowsPerPage_); }

void DbRecordList::SetRowsPerPage(int rows) {
  rows = std::max(rows, 0);
  if (rows == rowsPerPage_) return;
  rowsPerPage_ = rows;
  // The number is stored even when nothing can be filled yet, so a size set before the first query
  // is used by it.
  if (rows == 0 || !Ready()) return;
  if (state_.matches <= 0) {
    Fill(0);
    return;
  }
  if (state_.page < PageCount()) Fill(state_.page);
}

bool DbRecordList::Query(bool firstPage) {
  // A busy connection (long steps on a worker) is not used: the list keeps what it shows.
  if (!db_ || db_->busy) return false;
  // False stays on the current page, which Fill() moves back if it no longer exists.
  return Fill(firstPage ? 0 : state_.page);
}

bool DbRecordList::Fill(int64_t page) {
  // A busy connection (long steps on a worker) is not used: the list keeps what it shows.
  if (!db_ || db_->busy) return false;
  // The counts are read with every page, so that the totals and the paging follow what other clients added or
  // deleted; a refused find text or a failed count keeps the list as it is.
  DbQueryState counted = state_;
  if (!RunDbCommand([&] { return RunQuery(*db_, counted, false); })) return false;
  state_.total = counted.total;
  state_.matches = counted.matches;
  state_.where = std::move(counted.where);
  state_.ready = true;
  // The current page after records went: the last one left (never a page of records that are gone).
  const int64_t pages = PageCount();
  // Pages count from 0: with 4 pages left, a wish for page 4 becomes page 3, the last one.
  if (page > 0 && pages > 0 && page >= pages) page = pages - 1;
  // Without matches there is nothing to fetch; the emptied page counts as page 0 and as a success.
  if (state_.matches == 0) {
    beginResetModel();
    page_ = DbPage{};
    state_.page = 0;
    endResetModel();
    return true;
  }
  DbPage p;
  const DbStatus read = RunDbCommand([&] {
    // FetchPage() returns its error inside the page, so it is turned into a status for
    // RunDbCommand() to handle. The page is read into a local first, so a failure leaves the rows
    // on the screen.
    p = FetchPage(*db_, state_.where, state_.order, page, rowsPerPage_);
    return p.error ? DbStatus(*p.error) : DbStatus();
  });
  if (!read) return false;
  beginResetModel();
  page_ = std::move(p);
  state_.page = page;
  endResetModel();
  return true;
}

bool DbRecordList::ShowPage(int64_t n) {
  if (!Ready()) return false;
  if (state_.matches == 0) return Fill(0);
  // The first page may be asked for even when the rows per page are 0; other pages need a page
  // size to exist.
  if (n == 0) return Fill(0);
  if (rowsPerPage_ <= 0 || n < 0 || n >= PageCount()) return false;
  return Fill(n);
}

bool DbRecordList::CanMove(Move m) const {
  if (!Ready() || state_.matches <= 0) return false;
  switch (m) {
    case Move::First:
    case Move::Previous: return state_.page > 0;
    case Move::Next:
    // With 3 pages, the last one has the number 2, and 2 + 1 < 3 is false, so Next and Last are
    // both off there.
    case Move::Last: return rowsPerPage_ > 0 && state_.page + 1 < PageCount();
  }
  return false;
}

bool DbRecordList::MoveTo(Move m) {
  if (!CanMove(m)) return false;
  switch (m) {
    case Move::First: return Fill(0);
    case Move::Previous: return Fill(state_.page - 1);
    case Move::Next: return Fill(state_.page + 1);
    // This count comes from the last read. Fill() counts again and moves the page back if records
    // have gone since.
    case Move::Last: return Fill(PageCount() - 1);
  }
  return false;
}

bool DbRecordList::GoToPage(WStringView text) {
  const std::optional<int64_t> p = ParseWholeInteger(text);
  // The user types page numbers from 1: "3" leads to ShowPage(2). Text that is no whole number, a
  // page out of range and the page already shown all give false without a read.
  if (!p || *p < 1 || *p > PageCount() || *p == state_.page + 1) return false;
  return ShowPage(*p - 1);
}

WString DbRecordList::TotalText() const {
  // Negative counts mean that nothing has been counted, and the text stays empty. With 12 matches
  // among 40 records it ends in "12/40", and without a narrowing find in just "40".
  if (!Ready() || state_.matches < 0 || state_.total < 0) return {};
  if (state_.matches == state_.total) return Format(u"%s: %lld", i18n_string("ids_total"), state_.matches);
  return Format(u"%s: %lld/%lld", i18n_string("ids_total"), state_.matches, state_.total);
}

WString DbRecordList::PageText() const {
  if (rowsPerPage_ <= 0 || !Ready() || state_.matches < 0) return {};
  // No match is still one empty page on the screen: "1/1" rather than "1/0".
  return Format(u"%s: %lld/%lld", i18n_string("ids_page"), state_.page + 1, std::max<int64_t>(PageCount(), 1));
}

// ---- find ----

DbRecordList::FindChange DbRecordList::SetFind(int definition, WStringView typed, int searchMode) {
  if (!db_ || definition < 0 || definition >= static_cast<int>(db_->columns.size())) return FindChange::None;
  const DbColumnDef& col = db_->columns[static_cast<size_t>(definition)];
  const PreparedFind p = PrepareFindText(typed, col.type, searchMode);
  DbFind& f = state_.find;
  // The prepared text is compared, not the typed one, so different typing that prepares to the
  // same condition causes no new query.
  if (f.columnId == col.id && f.text == p.text && f.likeEscape == p.likeEscape) return FindChange::None;
  f.columnId = col.id;
  // With no find text before or after, another column selects the same records, and the caller can
  // skip the query. Clearing a text still gives Query, because the old one was not empty.
  if (f.text.empty() && p.text.empty()) return FindChange::FieldOnly;
  f.text = p.text;
  f.likeEscape = p.likeEscape;
  return FindChange::Query;
}

bool DbRecordList::SetTimeRange(const QDateTime& from, const QDateTime& to) {
  QDateTime end = to;
  // An end at the last second of a day becomes the next midnight: 31 March 23:59:59 turns into 1
  // April 00:00:00. A record from within that last second then lies before the end.
  if (end.time() == QTime(23, 59, 59)) end = QDateTime(end.date().addDays(1), QTime(0, 0, 0));
  const DbTimeRange range{ToSqlTimestamp(from), ToSqlTimestamp(end)};
  if (state_.find.time == range) return false;
  state_.find.time = range;
  return true;
}

// ---- sort ----

bool DbRecordList::SortByColumn(int listColumn) {
  if (!db_ || !db_->IsOpen()) return false;
  const int def = DefinitionOf(listColumn);
  // The column with definition 2, which holds the image keys, and file columns cannot be sorted
  // by.
  if (def < 0 || def == 2 || db_->columns[static_cast<size_t>(def)].type == DbColFile) return false;
  DbOrder next{db_->columns[static_cast<size_t>(def)].id, true};
  // A new column starts ascending; choosing the same one again turns the direction round.
  if (state_.order.columnId == next.columnId) next.ascending = !state_.order.ascending;
  if (next == state_.order) return false;
  state_.order = next;
  return true;
}

int DbRecordList::SortColumn() const {
  if (!db_ || state_.order.columnId.empty()) return -1;
  return ListColumnOf(db_->ColumnIndex(state_.order.columnId));
}

// ---- rows and cells ----

int64_t DbRecordList::Cid(int row) const {
  // -1 stands for a row that is not on the page; Cids(), StoredValue() and SaveCell() test for it.
  return row >= 0 && row < static_cast<int>(page_.rows.size()) ? page_.rows[static_cast<size_t>(row)].cid : -1;
}

const std::vector<int64_t> DbRecordList::Cids(const std::vector<int>& rows) const {
  std::vector<int64_t> out;
  for (int r : rows)
    if (Cid(r) >= 0) out.push_back(Cid(r));
  return out;
}

WString DbRecordList::StoredValue(int row, int definition) const {
  if (!db_ || definition < 0 || definition >= static_cast<int>(db_->columns.size()) || Cid(row) < 0) return {};
  // The map is keyed by column id and record id together, so one map serves every cell of the
  // page. A missing entry reads as an empty value.
  const auto it = page_.stored.find(StoredValueKey(db_->columns[static_cast<size_t>(definition)].id, Cid(row)));
  return it == page_.stored.end() ? WString() : it->second;
}

WString DbRecordList::CellText(int row, int listColumn) const {
  const int def = DefinitionOf(listColumn);
  if (def < 0 || row < 0 || row >= static_cast<int>(page_.rows.size())) return {};
  // A row's cells are indexed by definition, not by list column, so moving or hiding columns does
  // not shift them.
  const auto& cells = page_.rows[static_cast<size_t>(row)].cells;
  return def < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(def)] : WString();
}

// Changes the page and tells the views; it writes nothing to the database, so callers save first.
void DbRecordList::SetCellText(int row, int listColumn, WStringView text) {
  const int def = DefinitionOf(listColumn);
  if (def < 0 || row < 0 || row >= static_cast<int>(page_.rows.size())) return;
  auto& cells = page_.rows[static_cast<size_t>(row)].cells;
  if (def >= static_cast<int>(cells.size())) cells.resize(static_cast<size_t>(def) + 1);
  cells[static_cast<size_t>(def)] = WString(text);
  emit dataChanged(index(row, listColumn), index(row, listColumn));
}

bool DbRecordList::CellEditable(int listColumn) const {
  const int def = DefinitionOf(listColumn);
  // The first three definitions cannot be edited in place, nor can file columns, whose contents
  // are changed by commands of their own.
  return db_ && def > 2 && db_->columns[static_cast<size_t>(def)].type != DbColFile;
}

bool DbRecordList::SaveCell(int row, int listColumn, const DbFieldValue& value) {
  if (!db_ || !CellEditable(listColumn) || Cid(row) < 0) return false;
  const int def = DefinitionOf(listColumn);
  WString shown;
  DbStatus status;
  // The lambda limits the wait cursor to the save, so it is gone before ShowDbStatus() reports a
  // failure.
  const CellSave saved = [&] {
    DbWaitCursor wait;
    return SaveCellValue(*db_, def, Cid(row), value, shown, status);
  }();
  if (saved == CellSave::Failed) ShowDbStatus(status);
  switch (saved) {
    // The cell takes the text that SaveCellValue() returned, not the one typed. In every other
    // case it keeps its old text.
    case CellSave::Saved: SetCellText(row, listColumn, shown); return true;
    case CellSave::NotANumber:
      // The flag tells the handler which message fits: false for text that is no number, true for
      // a number out of range. The handler may be unset.
      if (onInputError) onInputError(db_->columns[static_cast<size_t>(def)].type, false);
      return false;
    case CellSave::OutOfRange:
      if (onInputError) onInputError(db_->columns[static_cast<size_t>(def)].type, true);
      return false;
    case CellSave::NotEditable:
    case CellSave::Failed: return false;
  }
  return false;
}

int DbRecordList::rowCount(const QModelIndex& parent) const {
  // A table has no rows below a cell, so a valid parent has none; Qt expects this of flat models.
  return parent.isValid() ? 0 : static_cast<int>(page_.rows.size());
}

int DbRecordList::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(listed_.size());
}

QVariant DbRecordList::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
    return WToQt(CellText(index.row(), index.column()));
  // The record id can be read from any cell of the row through this role.
  if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(Cid(index.row()));
  return {};
}

QVariant DbRecordList::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !db_) return {};
  const int def = DefinitionOf(section);
  return def < 0 ? QVariant() : QVariant(WToQt(db_->columns[static_cast<size_t>(def)].caption));
}

Qt::ItemFlags DbRecordList::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (CellEditable(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool DbRecordList::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !CellEditable(index.column())) return false;
  // CellEditable() has just made sure that the database is there and the column is listed, so
  // neither is tested again.
  const DbColumnDef& col = db_->columns[static_cast<size_t>(DefinitionOf(index.column()))];
  const WString cell = CellText(index.row(), index.column());
  DbFieldValue v;
  WString shown;
  if (col.type == DbColBool) {
    // The value may be a real bool or the displayed word; any text other than the word for true
    // counts as false.
    v.flag = value.userType() == QMetaType::Bool ? value.toBool() : QtToW(value.toString()) == i18n_string("ids_true");
    shown = i18n_string(v.flag ? "ids_true" : "ids_false");
  } else if (col.type == DbColTimestamp || col.type == DbColDate) {
    const QDateTime t = value.toDateTime();
    // A date that cannot be read is refused here, before its parts would be converted.
    if (!t.isValid()) return false;
    v.time = ToSqlTimestamp(t);
    // Formatted for the comparison below; after saving, the cell takes the text from SaveCell().
    shown = col.type == DbColDate ? FormatOleDate(t) : FormatOleDateTime(t);
  } else {
    v.text = QtToW(value.toString());
    shown = v.text;
  }
  // A value equal to the cell's text runs no statement.
  if (shown == cell) return false;
  return SaveCell(index.row(), index.column(), v);
}
