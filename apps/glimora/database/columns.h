// The column model every database part shares: column types with their captions, the column definition, the
// value-list encoding and the integer range checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/status.h"
#include "platform/wstr.h"

// Column types: 16-bit codes borrowed from ODBC's SQL and C type numbers; -1000 is this program's own.
enum DbColumnType : int16_t {
  DbColText = -8,
  DbColSmallInt = 5,
  DbColInt = -16,
  DbColBigInt = -25,
  DbColDouble = 8,
  DbColDecimal = 3,
  DbColFile = -1000,  // a file kept in TBIMGTX; the column holds its key, "*" and the file name
  DbColTimestamp = 11,
  DbColDate = 91,
  DbColBool = -7,
};

// The ten types in the order the type box lists them.
const std::vector<int16_t>& DbColumnTypes();
// The translated caption of a type; unknown codes (0 included) read as text.
WString ColumnTypeCaption(int code);
bool IsIntegerColumn(int code);
// Whether a value list and a default may be given for the type.
bool ColumnTakesValueList(int code);

struct DbColumnDef {
  int16_t type = DbColText;
  WString id;       // column name in TBMAINZY
  WString caption;  // shown name; the id when none is given
  WString def;      // default for new records: "~" the value entered last, empty none
  bool index = false;
  bool visible = true;
  bool enumOnly = false;  // only values of the value list are accepted
  int32_t width = 0;      // list width in millionths of the usable width; 0 shares equally
  bool widthShared = false;  // no width was stored: `width` is the equal share given when the columns were read
  int32_t order = -1;     // display order; -1 not stored yet
  int32_t decimals = 0;   // scale of a decimal column
  WString valueList;      // encoded with JoinValueList
  friend bool operator==(const DbColumnDef&, const DbColumnDef&) = default;
};

// The definition shown in list column c: the first visible one whose order is c; -1 for none or c < 0.
int ConfigIndexOfColumn(const std::vector<DbColumnDef>& defs, int column);

std::vector<WString> SplitValueList(WStringView text);
WString JoinValueList(const std::vector<WString>& items);

// Range of the 16-bit and 32-bit integer types; every value for the others.
bool IntegerInRange(int type, int64_t value);
// The same as a status: "ids_intminmax" with the type's bounds when the value is outside.
DbStatus CheckIntegerRange(int type, int64_t value);
// The refusal of a value outside [min, max].
DbStatus IntRangeRefusal(int64_t min, int64_t max);
