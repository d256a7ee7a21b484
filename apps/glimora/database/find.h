// Finding and paging records of TBMAINZY: typed dates turned into date ranges, the find text checked against
// the column's type and turned into a WHERE clause whose values are all parameters, the counts, and one
// page of records read with the server's LIMIT/OFFSET form into the list's texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "database/db.h"

// A typed date, month or year as 0, 1 or 2 texts "YYYY-MM-DD" (from, to). Three parts are month, day, year
// when the date format is 4 or 5.
std::vector<WString> ParseDateRange(WStringView text);
// The same for a date (type 91) or date-time column: 0, 1 or 2 values, dates for type 91, timestamps
// otherwise; none means the text is no date.
std::vector<SqlValue> ParseDateTimeRange(WStringView text, int type);
// "YYYY-MM-DD hh:mm:ss" and "YYYY-MM-DD" as values (month and day are not range-checked: the server refuses an
// impossible date).
std::optional<SqlTimestamp> ParseTimestampText(WStringView text);
std::optional<SqlDate> ParseDateText(WStringView text);

// Whole numbers as the find and the editors accept them: an optional sign and decimal digits (64 bits), and a
// decimal floating-point number (no "nan", "inf" or hexadecimal form).
std::optional<int64_t> ParseWholeInteger(WStringView text);
std::optional<double> ParseWholeDouble(WStringView text);

// The records' time range of a find.
struct DbTimeRange {
  SqlTimestamp from, to;
  friend bool operator==(const DbTimeRange&, const DbTimeRange&) = default;
};
// What the frame searches for.
struct DbFind {
  WString columnId;  // empty: no find
  WString text;      // as PrepareFindText made it
  bool likeEscape = false;
  std::optional<DbTimeRange> time;  // none: every record, whatever its time
};
// The typed find text of a column: for a text column with search mode 0 a LIKE pattern ("*" any text; "%",
// "_", "[" and the escape "/" themselves escaped with "/"), otherwise the text as typed.
struct PreparedFind {
  WString text;
  bool likeEscape = false;
};
PreparedFind PrepareFindText(WStringView typed, int columnType, int searchMode);

// The sort of the list: a column id (empty for the record number) and its direction.
struct DbOrder {
  WString columnId;
  bool ascending = true;
  friend bool operator==(const DbOrder&, const DbOrder&) = default;
};

// " WHERE [CTIME BETWEEN ? AND ?] [AND <find>]" with only the conditions the find asks for (nothing when it asks
// for none). Refused (Input, with the sentence that says why) when the find text does not fit the column's type.
DbStatus BuildFindWhere(const CDb& db, const DbFind& find, DbStatement& where);
// " ORDER BY <column> ASC|DESC, CID ASC|DESC" (the record number alone when the column is not one to sort by).
WString BuildOrderBy(const CDb& db, const DbOrder& order);

// The query of the frame: counts, and the WHERE clause the pages are read with.
struct DbQueryState {
  DbFind find;
  DbOrder order;
  int64_t total = -1, matches = -1;
  int64_t page = 0;
  DbStatement where;
  bool ready = false;
};
// Counts and builds the clause; firstPage resets the page. When the find text is refused or the counts cannot
// be read, the state keeps its counts and clause.
DbStatus RunQuery(CDb& db, DbQueryState& state, bool firstPage);
int64_t PageCount(int64_t matches, int rowsPerPage);

// One page of records as the list shows them.
struct DbPageRow {
  int64_t cid = 0;
  std::vector<WString> cells;  // by column index; empty for hidden columns
};
struct DbPage {
  std::vector<DbPageRow> rows;
  // "<column id><CID>" -> the stored text behind a cell: the image keys of CIMAGE, a file column's key.
  std::map<WString, WString> stored;
  // The database error that stopped the fill (the rows read before it stay).
  std::optional<DbMessage> error;
};
WString StoredValueKey(WStringView columnId, int64_t cid);
// Reads page `page` of `rowsPerPage` records (at least one record is read, as a list too low for one row
// still shows the first).
DbPage FetchPage(CDb& db, const DbStatement& where, const DbOrder& order, int64_t page, int rowsPerPage);
