#include "database/find.h"

#include <i18n/i18n.h>

#include <algorithm>
#include <cmath>

#include "database/schema.h"

namespace {

std::vector<WString> SplitAny(WStringView text, WStringView separators) {
  std::vector<WString> parts(1);
  for (char16_t c : text) {
    if (separators.find(c) != WStringView::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// A date part: decimal digits only, the empty part reading as 0.
std::optional<int> DatePart(WStringView s) {
  if (s.size() > 9) return std::nullopt;
  int v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  return v;
}

int LastDay(int year, int month) {
  if (month == 2) return ((year % 400 == 0) || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
  if (month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 || month == 12) return 31;
  return 30;
}

// The find text does not fit its column: the step stops with the sentence of the key.
[[noreturn]] void Refuse(const char* key) { throw DbRefusal{DbStatus::Fail(DbErrc::Input, key)}; }

}  // namespace

std::vector<WString> ParseDateRange(WStringView text) {
  const std::vector<WString> parts = SplitAny(text, u"-/.");
  if (parts.empty() || parts.size() > 3) return {};
  std::vector<int> v;
  for (const WString& p : parts) {
    const std::optional<int> n = DatePart(p);
    if (!n) return {};
    v.push_back(*n);
  }
  int year = v[0], month = 1, day = 1;
  if (v.size() == 2) month = v[1];
  if (v.size() == 3) {
    const int f = DbSettings().dateFormat;
    if (f == 4 || f == 5) {
      month = v[0];
      day = v[1];
      year = v[2];
    } else {
      month = v[1];
      day = v[2];
    }
  }
  if (year < 100) year += 2000;
  auto text3 = [](int y, int m, int d) { return Format(u"%04d-%02d-%02d", y, m, d); };
  if (v.size() == 3) return {text3(year, month, day)};
  if (v.size() == 1) return {text3(year, 1, 1), text3(year, 12, 31)};
  return {text3(year, month, 1), text3(year, month, LastDay(year, month))};
}

std::optional<SqlDate> ParseDateText(WStringView text) {
  const std::vector<WString> parts = SplitAny(text, u"-");
  if (parts.size() != 3) return std::nullopt;
  const std::optional<int> y = DatePart(parts[0]), m = DatePart(parts[1]), d = DatePart(parts[2]);
  if (!y || !m || !d || *y > 32767 || *m > 65535 || *d > 65535) return std::nullopt;
  return SqlDate{static_cast<int16_t>(*y), static_cast<uint16_t>(*m), static_cast<uint16_t>(*d)};
}

std::optional<SqlTimestamp> ParseTimestampText(WStringView text) {
  const size_t space = text.find(u' ');
  const std::optional<SqlDate> date = ParseDateText(text.substr(0, space));
  if (!date) return std::nullopt;
  SqlTimestamp ts{date->year, date->month, date->day, 0, 0, 0};
  if (space == WStringView::npos) return ts;
  const std::vector<WString> t = SplitAny(text.substr(space + 1), u":");
  if (t.size() != 3) return std::nullopt;
  const std::optional<int> h = DatePart(t[0]), mi = DatePart(t[1]), s = DatePart(t[2]);
  if (!h || !mi || !s || *h > 65535 || *mi > 65535 || *s > 65535) return std::nullopt;
  ts.hour = static_cast<uint16_t>(*h);
  ts.minute = static_cast<uint16_t>(*mi);
  ts.second = static_cast<uint16_t>(*s);
  return ts;
}

std::vector<SqlValue> ParseDateTimeRange(WStringView text, int type) {
  std::vector<WString> texts;
  if (type == DbColDate) {
    texts = ParseDateRange(text);
    std::vector<SqlValue> out;
    for (const WString& t : texts) {
      const std::optional<SqlDate> d = ParseDateText(t);
      if (!d) return {};
      out.push_back(*d);
    }
    return out;
  }
  const std::vector<WString> parts = SplitAny(text, u" ");
  if (parts.empty()) return {};
  const std::vector<WString> dates = ParseDateRange(parts[0]);
  if (dates.empty()) return {};
  std::vector<WString> time;
  if (parts.size() >= 2) time = SplitAny(parts[1], u":");
  if (dates.size() == 1) {
    if (!time.empty()) {
      std::vector<int> t;
      for (const WString& p : time) {
        const std::optional<int> n = DatePart(p);
        if (!n) return {};
        t.push_back(*n);
      }
      auto at = [&](int h, int m, int s) { return dates[0] + Format(u" %02d:%02d:%02d", h, m, s); };
      if (t.size() == 3)
        texts = {at(t[0], t[1], t[2])};
      else if (t.size() == 2)
        texts = {at(t[0], t[1], 0), at(t[0], t[1], 59)};
      else if (t.size() == 1)
        texts = {at(t[0], 0, 0), at(t[0], 59, 59)};
      else
        texts = {dates[0]};
    } else {
      texts = {dates[0] + u" 00:00:00", dates[0] + u" 23:59:59"};
    }
  } else {
    if (!time.empty()) return {};
    texts = {dates[0] + u" 00:00:00", dates[1] + u" 23:59:59"};
  }
  std::vector<SqlValue> out;
  for (const WString& t : texts) {
    const std::optional<SqlTimestamp> ts = ParseTimestampText(t);
    if (!ts) return {};
    out.push_back(*ts);
  }
  return out;
}

std::optional<int64_t> ParseWholeInteger(WStringView text) {
  const WString t = Trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (t[0] == u'+' || t[0] == u'-') {
    negative = t[0] == u'-';
    ++i;
  }
  if (i == t.size()) return std::nullopt;
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(t[i] - u'0');
    if (v > (limit - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  if (negative) return v == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

std::optional<double> ParseWholeDouble(WStringView text) {
  const WString t = Trim(text);
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
    return i - start;
  };
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
  size_t mantissa = digits();
  if (i < t.size() && t[i] == u'.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  const double v = std::strtod(WToUtf8(t).c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

PreparedFind PrepareFindText(WStringView typed, int columnType, int searchMode) {
  PreparedFind out;
  if (columnType != DbColText || searchMode != 0) {
    out.text = WString(typed);
    return out;
  }
  for (char16_t c : typed) {
    if (c == u'%' || c == u'_' || c == u'[') out.likeEscape = true;
  }
  for (char16_t c : typed) {
    if (out.likeEscape && (c == u'/' || c == u'%' || c == u'_' || c == u'[')) {
      out.text += u'/';
      out.text += c;
    } else if (c == u'*') {
      out.text += u'%';
    } else {
      out.text += c;
    }
  }
  return out;
}

namespace {

// A number of the column's type as a parameter; refused with the sentence named when it does not fit.
SqlValue NumberValue(int type, WStringView text, const char* invalidKey) {
  if (IsIntegerColumn(type)) {
    const std::optional<int64_t> v = ParseWholeInteger(text);
    if (!v) Refuse(invalidKey);
    if (DbStatus range = CheckIntegerRange(type, *v); !range) throw DbRefusal{std::move(range)};
    return SqlValue(*v);
  }
  const std::optional<double> v = ParseWholeDouble(text);
  if (!v) Refuse("ids_inputv");
  // A decimal column compares exactly with the typed digits (a double would be rounded first).
  if (type == DbColDecimal) {
    const WString t = Trim(text);
    const size_t dot = t.find(u'.');
    if (t.find_first_of(u"eE") == WString::npos && t.size() <= 40)
      return SqlValue(SqlDecimal{t, dot == WString::npos ? 0 : static_cast<int>(t.size() - dot - 1)});
  }
  return SqlValue(*v);
}

double AsDouble(const SqlValue& v) {
  if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const SqlDecimal* t = std::get_if<SqlDecimal>(&v)) return ParseWholeDouble(t->text).value_or(0);
  return 0;
}

bool HasAny(WStringView text, WStringView chars) { return text.find_first_of(chars) != WStringView::npos; }

// "<op> value" with spaces allowed around the operator.
struct Comparison {
  WString op;
  WString value;
};
std::optional<Comparison> SplitComparison(WStringView part) {
  const WString t = Trim(part);
  for (const char16_t* op : {u"<=", u">=", u"<>", u"<", u">"}) {
    const WStringView o(op);
    if (t.size() >= o.size() && WStringView(t).substr(0, o.size()) == o) return Comparison{WString(o), Trim(WStringView(t).substr(o.size()))};
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The clause of the find; refuses (DbRefusal) a text that does not fit its column.
DbStatement FindWhere(const CDb& db, const DbFind& find) {
  DbStatement w;
  // Only the conditions asked for: a clause that takes in every record would keep the server from reading the
  // sort's index in order and stopping at the page.
  auto condition = [&w]() -> DbStatement& { return w.Add(w.sql.empty() ? u" WHERE " : u" AND "); };
  if (find.time) {
    // SQLite cannot tell how much of the table a bound range takes and would read every match through the time
    // index and sort it; a range usually takes most of it, so there the sort's index goes first.
    condition().Add(db.kind == DbKindSqlite ? u"+CTIME BETWEEN ?" : u"CTIME BETWEEN ?", find.time->from).Add(u" AND ?", find.time->to);
  }
  const int index = find.columnId.empty() || find.text.empty() ? -1 : db.ColumnIndex(find.columnId);
  if (index < 0) return w;
  const DbColumnDef& col = db.columns[static_cast<size_t>(index)];
  const int type = col.type;
  const WString c = QuoteIdentifier(col.id, db.kind);
  const WString& t = find.text;
  const bool dateType = type == DbColDate || type == DbColTimestamp;
  auto equal = [&](SqlValue v) { condition().Add(c + u" = ?", std::move(v)); };
  auto between = [&](SqlValue a, SqlValue b) { condition().Add(c + u" BETWEEN ?", std::move(a)).Add(u" AND ?", std::move(b)); };
  auto range = [&](SqlValue a, SqlValue b) {
    condition().Add(c + u" >= ?", std::move(a)).Add(u" AND " + c + u" <= ?", std::move(b));
  };
  auto comparisons = [&](const std::vector<WString>& parts) {
    if (dateType) Refuse("ids_inputv");
    for (const WString& p : parts) {
      const std::optional<Comparison> cmp = SplitComparison(p);
      if (!cmp || cmp->value.empty() || HasAny(cmp->value, u"<>")) Refuse("ids_inputv");
      const SqlValue v = NumberValue(type, cmp->value, "ids_inputv");
      condition().Add(c + u" " + cmp->op + u" ?", v);
    }
  };

  if (type == DbColText) {
    condition().Add(c + u" LIKE ?", t);
    if (find.likeEscape) w.Add(u" ESCAPE '/'");
  } else if (!HasAny(t, u";,")) {
    if (HasAny(t, u"<>")) {
      comparisons({t});
    } else if (dateType) {
      const std::vector<SqlValue> v = ParseDateTimeRange(t, type);
      if (v.empty()) Refuse("ids_inputv");
      if (v.size() == 1)
        equal(v[0]);
      else
        between(v[0], v[1]);
    } else {
      equal(NumberValue(type, t, "ids_inputv"));
    }
  } else {
    std::vector<WString> parts = SplitAny(t, u";,");
    // Empty parts in the middle count too: "1;;2" is three parts.
    const size_t cuts = static_cast<size_t>(std::count_if(t.begin(), t.end(), [](char16_t ch) { return ch == u';' || ch == u','; }));
    const bool two = cuts == 1 && parts.size() == 2 && !parts[0].empty() && !parts[1].empty();
    if (!two) Refuse("ids_inputv");
    if (HasAny(t, u"<>")) {
      comparisons(parts);
    } else if (dateType) {
      const std::vector<SqlValue> a = ParseDateTimeRange(parts[0], type), b = ParseDateTimeRange(parts[1], type);
      if (a.empty() || b.empty()) Refuse("ids_inputv");
      between(a.front(), b.back());
    } else if (IsIntegerColumn(type)) {
      const SqlValue a = NumberValue(type, parts[0], "ids_integerinvalid");
      const SqlValue b = NumberValue(type, parts[1], "ids_integerinvalid");
      const int64_t x = std::get<int64_t>(a), y = std::get<int64_t>(b);
      if (x == y)
        equal(a);
      else
        range(std::min(x, y), std::max(x, y));
    } else {
      SqlValue a = NumberValue(type, parts[0], "ids_inputv");
      SqlValue b = NumberValue(type, parts[1], "ids_inputv");
      if (AsDouble(b) < AsDouble(a)) std::swap(a, b);
      range(a, b);
    }
  }
  return w;
}

}  // namespace

DbStatus BuildFindWhere(const CDb& db, const DbFind& find, DbStatement& where) {
  try {
    where = FindWhere(db, find);
    return {};
  } catch (const DbRefusal& r) {
    return r.status;
  }
}

WString BuildOrderBy(const CDb& db, const DbOrder& order) {
  const int index = order.columnId.empty() ? -1 : db.ColumnIndex(order.columnId);
  if (index < 0 || index == 2 || db.columns[static_cast<size_t>(index)].type == DbColFile) return u" ORDER BY CID ASC";
  const WString c = QuoteIdentifier(db.columns[static_cast<size_t>(index)].id, db.kind);
  const char16_t* direction = order.ascending ? u"ASC" : u"DESC";
  if (index == 0) return Format(u" ORDER BY CID %s", direction);
  // Ties in the record number's order of the same direction: one index read backwards serves both.
  return Format(u" ORDER BY %s %s, CID %s", c, direction, direction);
}

DbStatus RunQuery(CDb& db, DbQueryState& state, bool firstPage) {
  DbStatement where;
  if (DbStatus refused = BuildFindWhere(db, state.find, where); !refused) return refused;
  int64_t total = 0, matches = 0;
  DbStatus status = RunDbStep(db, "ids_dbreadfail", [&] {
    total = db.QueryCount({u"SELECT COUNT(CID) FROM TBMAINZY", {}});
    if (where.sql.empty()) {
      matches = total;
      return;
    }
    DbStatement count{u"SELECT COUNT(CID) FROM TBMAINZY", {}};
    count.Append(where);
    matches = db.QueryCount(count);
  });
  if (!status) return status;
  state.total = total;
  state.matches = matches;
  state.where = std::move(where);
  state.ready = true;
  if (firstPage) state.page = 0;
  return {};
}

int64_t PageCount(int64_t matches, int rowsPerPage) {
  if (rowsPerPage <= 0 || matches <= 0) return 0;
  return (matches + rowsPerPage - 1) / rowsPerPage;
}

WString StoredValueKey(WStringView columnId, int64_t cid) { return Format(u"%s%lld", columnId, cid); }

namespace {

void AppendPaging(DbStatement& s, DbKind kind, int64_t offset, int64_t count) {
  if (kind == DbKindSqlite || kind == DbKindPostgreSql || kind == DbKindMySql) {
    s.Add(u" LIMIT ?", count).Add(u" OFFSET ?", offset);
  } else {
    s.Add(u" OFFSET ?", offset).Add(u" ROWS FETCH NEXT ?", count).Add(u" ROWS ONLY");
  }
}

}  // namespace

namespace {

// A page reads its rows in blocks of bound columns; a field longer than its room is read again by its record
// number once the page's cursor is closed.
constexpr size_t kPageBlockRows = 256;
constexpr size_t kNumberRoom = 64;
constexpr size_t kTextRoom = 256;

// How the page reads texts and times of a server. The SQLite driver gives narrow text as the UTF-8 it keeps
// (elsewhere than on Windows, where it would convert to the code page), without a wide copy of its own; these
// servers give times as ISO text, read here without the driver's parse. Whatever is not of that form is read
// again as the driver converts it.
struct PageForms {
  OdbcBlockKind text = OdbcBlockKind::Wide;
  OdbcBlockKind time = OdbcBlockKind::Timestamp;
};
PageForms FormsOf(DbKind kind) {
  PageForms f;
#ifndef _WIN32
  if (kind == DbKindSqlite) f.text = OdbcBlockKind::Utf8;
#endif
  if (kind == DbKindSqlite || kind == DbKindPostgreSql || kind == DbKindMySql) f.time = OdbcBlockKind::Narrow;
  return f;
}

// How the page reads column i: the record number and the image keys always, other hidden columns never.
OdbcBlockColumn PageColumn(const DbColumnDef& col, size_t i, const PageForms& forms) {
  if (i == 0) return {OdbcBlockKind::Narrow, kNumberRoom};
  if (i == 2) return {forms.text, kTextRoom};
  if (!col.visible) return {};
  switch (col.type) {
    case DbColText:
    case DbColFile: return {forms.text, kTextRoom};
    case DbColDecimal:
    case DbColBigInt:
    case DbColInt:
    case DbColSmallInt:
    case DbColDouble:
    case DbColBool: return {OdbcBlockKind::Narrow, kNumberRoom};
    case DbColTimestamp:
    case DbColDate: return {forms.time, kNumberRoom};
    default: return {};
  }
}

// The columns of a page from the records it reads. psqlODBC parses every time and checks every double for
// its special values before it hands either over as text, which costs more than the server's query on a short
// page; these come as the server's own text instead (ISO times, the DateStyle psqlODBC sets; shortest exact
// doubles), read as the driver's would be. The casts name their columns apart from every column ("_1" is no
// identifier of ours), or the ORDER BY would sort by the text; they go round the page's own query, or the
// server would cast every record the offset passes over.
WString PageCellsSql(const CDb& db) {
  WString s = u"SELECT CID, CAST(CTIME AS VARCHAR) AS \"_1\", CIMAGE";
  for (size_t i = 3; i < db.columns.size(); ++i) {
    const DbColumnDef& col = db.columns[i];
    const WString name = QuoteIdentifier(col.id, db.kind);
    if (col.visible && (col.type == DbColTimestamp || col.type == DbColDate || col.type == DbColDouble))
      s += u", CAST(" + name + u" AS VARCHAR) AS \"_" + DecimalText(static_cast<int64_t>(i)) + u"\"";
    else
      s += u", " + name;
  }
  return s;
}

// The cell of a text field (the image keys' count; a file column's name, its key stored apart).
void SetTextCell(const CDb& db, DbPage& out, DbPageRow& row, size_t i, WStringView text) {
  const DbColumnDef& col = db.columns[i];
  if (i == 2) {
    int64_t images = 0;
    if (!text.empty()) {
      images = std::count(text.begin(), text.end(), u';') + 1;
      out.stored[StoredValueKey(u"CIMAGE", row.cid)] = WString(text);
    }
    if (col.visible) row.cells[2] = DecimalText(images);
    return;
  }
  if (col.type == DbColFile) {
    const size_t star = text.find(u'*');
    if (star != WStringView::npos && text.find(u'*', star + 1) == WStringView::npos) {
      out.stored[StoredValueKey(col.id, row.cid)] = WString(text.substr(0, star));
      row.cells[i] = WString(text.substr(star + 1));
    } else {
      row.cells[i].clear();
    }
    return;
  }
  row.cells[i] = WString(text);
}

}  // namespace

DbPage FetchPage(CDb& db, const DbStatement& where, const DbOrder& order, int64_t page, int rowsPerPage) {
  DbPage out;
  const size_t rows = static_cast<size_t>(std::max(rowsPerPage, 1));
  const WString orderBy = BuildOrderBy(db, order);
  DbStatement q{db.SelectColumnsSql(), {}};
  q.Append(where);
  q.Add(orderBy);
  AppendPaging(q, db.kind, std::max<int64_t>(page, 0) * static_cast<int64_t>(rows), static_cast<int64_t>(rows));
  // The page's order again outside: the server keeps the inner one, without a sort of its own.
  if (db.kind == DbKindPostgreSql) q.sql = PageCellsSql(db) + u" FROM (" + q.sql + u") AS P" + orderBy;
  const DbStatus status = RunDbStep(db, "ids_dbreadfail", [&] {
    const size_t columns = db.columns.size();
    std::vector<OdbcBlockColumn> layout(columns);
    const PageForms forms = FormsOf(db.kind);
    for (size_t i = 0; i < columns; ++i) layout[i] = PageColumn(db.columns[i], i, forms);
    OdbcStatement& s = db.PageStatement();
    s.Execute(q);
    s.BindBlock(layout, std::min(rows, kPageBlockRows));
    // Fields longer than their room or not of the form read here: (row, column), read again below.
    std::vector<std::pair<size_t, size_t>> again;
    WString decoded;
    out.rows.reserve(rows);
    while (out.rows.size() < rows) {
      const size_t n = s.FetchBlock();
      if (n == 0) break;
      for (size_t r = 0; r < n && out.rows.size() < rows; ++r) {
        DbPageRow& row = out.rows.emplace_back();
        row.cells.resize(columns);
        std::string_view narrow;
        WStringView wide;
        bool whole = true;
        if (s.BlockNarrow(r, 0, narrow, whole)) row.cid = LeadingInteger(narrow);
        if (db.columns[0].visible) row.cells[0] = DecimalText(row.cid);
        for (size_t i = 1; i < columns; ++i) {
          const int c = static_cast<int>(i);
          const DbColumnDef& col = db.columns[i];
          const bool time = col.type == DbColTimestamp || col.type == DbColDate;
          switch (layout[i].kind) {
            case OdbcBlockKind::None: break;
            case OdbcBlockKind::Timestamp:
              row.cells[i] = col.type == DbColDate ? FormatDbDate(s.BlockTimestamp(r, c)) : FormatDbTimestamp(s.BlockTimestamp(r, c));
              break;
            case OdbcBlockKind::Narrow:
              if (!s.BlockNarrow(r, c, narrow, whole)) break;
              if (!whole) {
                again.emplace_back(out.rows.size() - 1, i);
              } else if (!time) {
                row.cells[i] = NarrowFieldText(narrow, col.type);
              } else if (const std::optional<SqlTimestamp> t = IsoTimestampText(narrow)) {
                row.cells[i] = col.type == DbColDate ? FormatDbDate(t) : FormatDbTimestamp(t);
              } else {
                again.emplace_back(out.rows.size() - 1, i);
              }
              break;
            case OdbcBlockKind::Utf8: {
              s.BlockNarrow(r, c, narrow, whole);  // NULL: an empty text
              // A plain text goes straight into its cell; the others are made from it.
              const bool plain = i != 2 && col.type != DbColFile;
              WString& into = plain ? row.cells[i] : decoded;
              if (!whole || !StrictUtf8ToW(narrow, into)) {
                into.clear();
                again.emplace_back(out.rows.size() - 1, i);
              } else if (!plain) {
                SetTextCell(db, out, row, i, decoded);
              }
              break;
            }
            case OdbcBlockKind::Wide:
              s.BlockWide(r, c, wide, whole);  // NULL: an empty text
              if (whole) SetTextCell(db, out, row, i, wide);
              else again.emplace_back(out.rows.size() - 1, i);
              break;
          }
        }
      }
    }
    s.CloseCursor();
    if (again.empty()) return;
    OdbcStatement one(db.Connection());
    for (const auto& [r, i] : again) {
      DbPageRow& row = out.rows[r];
      const DbColumnDef& col = db.columns[i];
      // The fixed columns go unquoted, as the page's own statement names them.
      const WString name = i <= 2 ? col.id : QuoteIdentifier(col.id, db.kind);
      one.Execute({u"SELECT " + name + u" FROM TBMAINZY WHERE CID = ?", {row.cid}});
      if (!one.Fetch()) continue;  // gone meanwhile
      if (layout[i].kind == OdbcBlockKind::Wide || layout[i].kind == OdbcBlockKind::Utf8)
        SetTextCell(db, out, row, i, GetTextFieldValue(one, 0));
      else
        row.cells[i] = GetFieldText(one, 0, col.type);
      one.CloseCursor();
    }
  });
  if (!status) out.error = status.failure();
  return out;
}
