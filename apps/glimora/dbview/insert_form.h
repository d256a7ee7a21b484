// The insert dialog's rows without widgets: one per user column with the start value (the column's default or
// the value entered last, kept in the profile section "DbDef"), the choices of its value list, and the check
// of what the user entered into the values of the new record.
#pragma once

#include <QDateTime>

#include <optional>
#include <vector>

#include "database/blob.h"

struct InsertRow {
  int definition = 0;
  int16_t type = DbColText;
  WString caption;
  WString start;                 // text rows and file rows (empty)
  bool flag = true;              // boolean rows
  std::vector<WString> choices;  // from the value list
  bool choicesOnly = false;
};

// The rows of the user columns (hidden ones too), in definition order.
std::vector<InsertRow> InsertRows(const std::vector<DbColumnDef>& defs);

// What a row holds when OK is pressed: the text (a file row: its path), the flag, the time.
struct InsertEntry {
  WString text;
  bool flag = false;
  QDateTime time;
};
struct InsertRefusal {
  int row;
  WString message;  // empty when there is nothing to say (an empty file)
};
// One value per row; none when every row passed (the files of file rows have been read).
std::optional<InsertRefusal> ReadInsertValues(const std::vector<InsertRow>& rows, const std::vector<InsertEntry>& entries,
                                              std::vector<DbFieldValue>& out);
// The entered values of the columns whose default is the last input, into "DbDef".
void RememberInsertValues(const std::vector<DbColumnDef>& defs, const std::vector<DbFieldValue>& values);

// The date editor's format by the date format setting; date-time columns add the time.
QString InsertDateFormat(int dateFormat, bool withTime);
