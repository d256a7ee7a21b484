// The commands of the record list's header: hide a column, reorder the columns by a header drag, keep a
// resized column's width, and add, change or delete a column (those that change the schema reopen the
// database, which gives the frame its new columns).
#pragma once

#include <vector>

#include "dbview/record_list.h"

// Hides the list column; false when it cannot be hidden (fewer than three shown). sortCleared tells whether the
// sort went with it (the query then runs again).
bool HideColumn(DbRecordList& list, int listColumn, bool& sortCleared);
bool CanHideColumn(const DbRecordList& list, int listColumn);
// The header's order after a drag: shown[p] is the list column now at position p. The definitions take the new
// orders, the list its new columns, and every order is stored. False when nothing moved.
bool ApplyColumnOrder(DbRecordList& list, const std::vector<int>& shown);
// The share of the usable width a resized column keeps (stored only; the open list keeps its layout).
bool StoreColumnWidth(DbRecordList& list, int listColumn, int pixels, int usable);
// The new or changed definition from the column dialog. Add, a change of decimals and Delete reopen the
// database (the frame is made again); the others keep the frame.
enum class ColumnChange { None, Kept, Reopen };
ColumnChange AddColumnToDatabase(CDb& db, const DbColumnDef& def);
ColumnChange ModifyColumn(CDb& db, int definition, const DbColumnDef& changed);
// After a question (No is the default).
ColumnChange DeleteColumnFromDatabase(CDb& db, int definition);
