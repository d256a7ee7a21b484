/*
 * Carries out the header's column commands by changing the definitions in CDb, storing them, and
 * having the list rebuild its columns where the layout changes. List positions and definition
 * indexes are different numbers, and DefinitionOf translates the first into the second. Steps run
 * through RunDbCommand, and the ColumnChange result tells the caller whether the open frame can
 * stay or the database has to be reopened.
 */
#include "dbview/column_commands.h"

#include <i18n/i18n.h>

#include "database/records.h"
#include "dbview/db_status.h"
#include "widgets/msgbox.h"

bool CanHideColumn(const DbRecordList& list, int listColumn) {
  // Three shown columns are the minimum, so that two remain after one is hidden.
  return list.Database() && list.columnCount() >= 3 && listColumn >= 0 && listColumn < list.columnCount();
}

bool HideColumn(DbRecordList& list, int listColumn, bool& sortCleared) {
  sortCleared = false;
  if (!CanHideColumn(list, listColumn)) return false;
  CDb& db = *list.Database();
  const int def = list.DefinitionOf(listColumn);
  if (def < 0 || !db.columns[static_cast<size_t>(def)].visible) return false;
  db.columns[static_cast<size_t>(def)].visible = false;
  RunDbCommand([&] { return SaveColumnVisibility(db, db.columns[static_cast<size_t>(def)]); });
  // Taken before SetupColumns, which drops the sort when its column is no longer shown. Comparing
  // the two orders afterwards is how the caller learns that the query must run again.
  const DbOrder before = list.Order();
  list.SetupColumns();
  sortCleared = !(before == list.Order());
  return true;
}

bool ApplyColumnOrder(DbRecordList& list, const std::vector<int>& shown) {
  CDb* db = list.Database();
  if (!db) return false;
  // Collected first and applied after the loop, so an order that changes nothing returns before
  // the list is rebuilt or anything is stored. With five columns in place, {0, 1, 2, 3, 4} leaves
  // this empty.
  std::vector<std::pair<int, int32_t>> moves;  // definition, new order
  for (size_t p = 0; p < shown.size(); ++p) {
    const int v = shown[p];
    if (v < 0 || v == static_cast<int>(p)) continue;
    const int def = list.DefinitionOf(v);
    if (def >= 0 && db->columns[static_cast<size_t>(def)].order != static_cast<int32_t>(p))
      moves.emplace_back(def, static_cast<int32_t>(p));
  }
  if (moves.empty()) return false;
  for (const auto& [def, order] : moves) db->columns[static_cast<size_t>(def)].order = order;
  list.SetupColumns();
  // A failure stops at the first order not stored, without a message; the open list keeps the new order.
  SaveColumnOrder(*db);
  return true;
}

bool StoreColumnWidth(DbRecordList& list, int listColumn, int pixels, int usable) {
  CDb* db = list.Database();
  const int def = list.DefinitionOf(listColumn);
  if (!db || def < 0 || usable <= 0 || pixels < 0) return false;
  // The share is in millionths of the usable width: 400 of 800 pixels gives 500000. The product is
  // formed in 64 bits because 3000 pixels already make 3000000000, more than an int32_t holds, and
  // the quotient is capped before it is narrowed.
  const int64_t share = static_cast<int64_t>(pixels) * 1000000 / usable;
  const int32_t width = static_cast<int32_t>(std::min<int64_t>(share, INT32_MAX));
  return RunDbCommand([&] { return SaveColumnWidth(*db, db->columns[static_cast<size_t>(def)], width); }).ok();
}

ColumnChange AddColumnToDatabase(CDb& db, const DbColumnDef& def) {
  DbColumnDef d = def;
  d.index = false;  // an index comes with a change of the column, not with its creation
  // Puts the new column behind the present ones: with five definitions it gets order 5.
  d.order = static_cast<int32_t>(db.columns.size());
  return RunDbCommand([&] { return AddColumn(db, d); }) ? ColumnChange::Reopen : ColumnChange::None;
}

ColumnChange ModifyColumn(CDb& db, int definition, const DbColumnDef& changed) {
  if (definition < 0 || definition >= static_cast<int>(db.columns.size())) return ColumnChange::None;
  DbColumnDef& d = db.columns[static_cast<size_t>(definition)];
  ColumnChange result = ColumnChange::None;
  // Definitions 0 to 2 are the fixed columns, of which only the caption can change. Other
  // differences in the input are ignored.
  if (definition <= 2) {
    if (changed.caption == d.caption) return result;
    DbColumnDef next = d;
    next.caption = changed.caption;
    if (RunDbCommand([&] { return SaveColumnTexts(db, next); })) {
      d.caption = next.caption;
      result = ColumnChange::Kept;
    }
    return result;
  }
  if (changed.valueList != d.valueList || changed.enumOnly != d.enumOnly || changed.caption != d.caption ||
      changed.def != d.def) {
    // The texts are changed in a copy and taken over after the save succeeded, so a failed save
    // leaves the definition in memory as it was.
    DbColumnDef next = d;
    next.valueList = changed.valueList;
    next.enumOnly = changed.enumOnly;
    next.caption = changed.caption;
    next.def = changed.def;
    if (RunDbCommand([&] { return SaveColumnTexts(db, next); })) {
      d = next;
      result = ColumnChange::Kept;
    }
  }
  // The text, decimals and index steps are independent: a failure in one does not keep the next
  // from running, and the result reflects those that succeeded.
  if (d.type == DbColDecimal && changed.decimals != d.decimals &&
      RunDbCommand([&] { return AlterColumnDecimals(db, definition, changed.decimals); }))
    result = ColumnChange::Reopen;
  // The test of result must stay last in this chain. Placed before SetColumnIndex, it would skip
  // the index whenever an earlier step had succeeded. A Reopen from the decimals step is not
  // lowered to Kept.
  if (d.type != DbColFile && changed.index != d.index &&
      RunDbCommand([&] { return SetColumnIndex(db, definition, changed.index); }) && result == ColumnChange::None)
    result = ColumnChange::Kept;
  return result;
}

ColumnChange DeleteColumnFromDatabase(CDb& db, int definition) {
  // The range check precedes the question, so a fixed column is turned down without a message box.
  if (definition <= 2 || definition >= static_cast<int>(db.columns.size())) return ColumnChange::None;
  if (AfxMessageBox(i18n_string("ids_dbdelc"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return ColumnChange::None;
  return RunDbCommand([&] { return DeleteColumn(db, definition); }) ? ColumnChange::Reopen : ColumnChange::None;
}
