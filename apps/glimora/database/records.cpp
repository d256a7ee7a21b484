/*
 * Inserts, changes and deletes rows of TBMAINZY, their blobs in TBIMGTX and the column rows in
 * TBCFGPZ, and alters the table and its indexes. Field values pass through ColumnValue, which
 * turns each into a bound parameter or refuses it. Work that spans several tables runs in
 * RunInTransaction, single updates in RunDbStep. Indexes 0 to 2 of db.columns are fixed columns,
 * so user columns start at 3 throughout. Functions that alter a column change db.columns only
 * after the server has accepted the change, so a failure leaves the list in memory as it was.
 */
#include "database/records.h"

#include <i18n/i18n.h>

#include <algorithm>

#include "database/find.h"
#include "database/schema.h"

namespace {

// Long lists of keys go in pieces, so that no statement carries more parameters than a server takes.
constexpr size_t kKeysPerStatement = 500;

// Runs head once per piece of keys: 1200 keys give three statements with 500, 500 and 200
// parameters. Without keys the loop does not run, so no invalid "IN ()" is sent. The pieces are
// separate statements, so the caller supplies the transaction that holds them together.
template <typename T>
void DeleteIn(CDb& db, WStringView head, const std::vector<T>& keys) {
  for (size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
    const size_t end = std::min(keys.size(), start + kKeysPerStatement);
    DbStatement s{WString(head) + u" IN (", {}};
    // The first placeholder of each piece goes without a comma, hence the comparison with start
    // and not with 0.
    for (size_t i = start; i < end; ++i) s.Add(i == start ? u"?" : u", ?", SqlValue(keys[i]));
    s.Add(u")");
    db.Execute(s);
  }
}

}  // namespace

// The VALUES list is left open after the time expression; BuildRecordInsert appends one ", ?" per
// column and the closing parenthesis. The order here, CIMAGE and then the columns from index 3,
// must match the order in which it adds parameters. CID is named only for servers that are given a
// key expression.
WString RecordInsertHead(const CDb& db) {
  WString columns = u"CIMAGE";
  for (size_t i = 3; i < db.columns.size(); ++i) columns += u", " + QuoteIdentifier(db.columns[i].id, db.kind);
  switch (db.kind) {
    case DbKindSqlServer: return u"INSERT INTO TBMAINZY (CTIME, " + columns + u") VALUES (GETDATE()";
    case DbKindPostgreSql: return u"INSERT INTO TBMAINZY (CID, CTIME, " + columns + u") VALUES (NEXTVAL('SMAINXL'), NOW()";
    case DbKindOracle: return u"INSERT INTO TBMAINZY (CID, CTIME, " + columns + u") VALUES (SMAINXL.NEXTVAL, SYSDATE";
    case DbKindMySql: return u"INSERT INTO TBMAINZY (CID, CTIME, " + columns + u") VALUES (NULL, NOW()";
    case DbKindSqlite:
      // The time in the form the driver gives bound timestamps, so that ranges compare as texts do.
      return u"INSERT INTO TBMAINZY (CID, CTIME, " + columns +
             u") VALUES (NULL, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";
    case DbKindDb2: return u"INSERT INTO TBMAINZY (CTIME, " + columns + u") VALUES (CURRENT TIMESTAMP";
    default: return u"INSERT INTO TBMAINZY (CTIME, " + columns + u") VALUES (CURRENT_TIMESTAMP";
  }
}

namespace {

// The outcome of ColumnValue. SaveCellValue maps it to a CellSave, BuildRecordInsert to a DbStatus
// through ValueRefusal.
enum class ValueCheck { Ok, NotANumber, OutOfRange, NotEditable };

// The parameter of a column's value; the number types take the validated text (empty = 0).
ValueCheck ColumnValue(const DbColumnDef& col, const DbFieldValue& v, bool forCell, SqlValue& out) {
  // The text is judged by column type: blank text is a zero for number types, while a date or
  // timestamp without a time becomes NULL. forCell marks an edit in a cell, where file columns and
  // unknown types are refused; a new record takes their text as it is. When the result is not Ok,
  // out keeps its old value.
  const int type = col.type;
  if (IsIntegerColumn(type)) {
    if (Trim(v.text).empty()) return out = int64_t{0}, ValueCheck::Ok;
    const std::optional<int64_t> n = ParseWholeInteger(v.text);
    if (!n) return ValueCheck::NotANumber;
    // Parsing and range are told apart so that the user can be given the limits instead of a plain
    // "not a number".
    if (!IntegerInRange(type, *n)) return ValueCheck::OutOfRange;
    out = *n;
    return ValueCheck::Ok;
  }
  if (type == DbColDouble || type == DbColDecimal) {
    const WString t = Trim(v.text);
    if (t.empty()) {
      out = type == DbColDouble ? SqlValue(0.0) : SqlValue(SqlDecimal{u"0", col.decimals});
      return ValueCheck::Ok;
    }
    // For a decimal the parsed double only proves that the text is a number. The trimmed text
    // itself is bound, because a double holds about 15 to 17 significant digits and would lose the
    // rest of a long decimal.
    const std::optional<double> d = ParseWholeDouble(t);
    if (!d) return ValueCheck::NotANumber;
    out = type == DbColDouble ? SqlValue(*d) : SqlValue(SqlDecimal{t, col.decimals});
    return ValueCheck::Ok;
  }
  switch (type) {
    case DbColTimestamp: out = v.time ? SqlValue(*v.time) : SqlValue(SqlNull{}); return ValueCheck::Ok;
    case DbColDate:
      out = v.time ? SqlValue(SqlDate{v.time->year, v.time->month, v.time->day}) : SqlValue(SqlNull{});
      return ValueCheck::Ok;
    case DbColBool: out = v.flag; return ValueCheck::Ok;
    case DbColFile:
      if (forCell) return ValueCheck::NotEditable;
      out = v.text;
      return ValueCheck::Ok;
    case DbColText: out = v.text; return ValueCheck::Ok;
    default:
      if (forCell) return ValueCheck::NotEditable;
      out = v.text;
      return ValueCheck::Ok;
  }
}

DbStatus ValueRefusal(ValueCheck c, const DbColumnDef& col, const DbFieldValue& v) {
  // OutOfRange is given only after the text has parsed, so parsing it again yields the number that
  // CheckIntegerRange needs for its message.
  if (c == ValueCheck::OutOfRange) return CheckIntegerRange(col.type, ParseWholeInteger(v.text).value_or(0));
  return DbStatus::Fail(DbErrc::Input, "ids_dbvalue", {col.caption});
}

}  // namespace

// Builds into a local statement and moves it to out at the end, so a refusal leaves out untouched.
// The first value that does not fit ends the work.
DbStatus BuildRecordInsert(const CDb& db, const std::vector<WString>& imageKeys, const std::vector<DbFieldValue>& values,
                           DbStatement& out) {
  DbStatement s{RecordInsertHead(db), {}};
  WString keys;
  // Keys "a" and "b" become "a;b"; without images an empty text is bound, so the parameter count
  // stays the same.
  for (const WString& k : imageKeys) keys += (keys.empty() ? u"" : u";") + k;
  s.Add(u", ?", keys);
  for (size_t i = 3; i < db.columns.size(); ++i) {
    const DbColumnDef& col = db.columns[i];
    static const DbFieldValue empty;
    // Values may be fewer than the user columns: with 6 columns and 2 values, columns 3 and 4 take
    // values[0] and values[1], and column 5 takes the empty field.
    const DbFieldValue& v = i - 3 < values.size() ? values[i - 3] : empty;
    SqlValue p;
    const ValueCheck c = ColumnValue(col, v, false, p);
    if (c != ValueCheck::Ok) return ValueRefusal(c, col, v);
    s.Add(u", ?", std::move(p));
  }
  s.Add(u")");
  out = std::move(s);
  return {};
}

DbStatus InsertRecord(CDb& db, std::vector<DbFieldValue>& values, std::vector<DbImageBlob>& images) {
  DbStatement probe;
  // A trial build without image keys finds a bad value before the transaction starts and before
  // large blobs are sent. Its statement is thrown away, since the keys are not known yet.
  if (DbStatus refused = BuildRecordInsert(db, {}, values, probe); !refused) return refused;
  // What a failed attempt stored is rolled back; a second attempt gives every file and image a new key again.
  return RunInTransaction(db, "ids_dbinsertfail", [&] {
    // The files and images may be large: they go in on a worker.
    std::vector<WString> keys;
    // keys is declared inside the transaction body, so a repeated attempt starts with an empty
    // list and does not carry over keys that were rolled back.
    RunDbLong(db, [&] {
      for (size_t i = 3; i < db.columns.size() && i - 3 < values.size(); ++i) {
        DbFieldValue& v = values[i - 3];
        // A file column without a path has nothing to store; its text goes into the record as it
        // stands.
        if (db.columns[i].type != DbColFile || v.path.empty()) continue;
        if (v.blob.fileName.empty()) v.blob.fileName = FileNameOfPath(v.path);
        StoreFileValue(db, v);
      }
      for (DbImageBlob& image : images) {
        InsertImageBlob(db, image);
        keys.push_back(image.key);
      }
    });
    DbStatement insert;
    // The statement is built again now that the blobs have keys. A refusal has to be thrown here:
    // a plain return would end the body as if it had succeeded.
    if (DbStatus refused = BuildRecordInsert(db, keys, values, insert); !refused) throw DbRefusal{std::move(refused)};
    db.Execute(insert);
  });
}

// An absent map entry just adds no keys. Empty parts of a CIMAGE list are skipped, so "a;;b" gives
// "a" and "b".
std::vector<WString> CollectImageKeys(const CDb& db, std::map<WString, WString>& stored, const std::vector<int64_t>& cids) {
  std::vector<WString> keys;
  for (int64_t cid : cids) {
    const auto images = stored.find(StoredValueKey(u"CIMAGE", cid));
    if (images != stored.end()) {
      for (const WString& k : SplitValueList(images->second))
        if (!k.empty()) keys.push_back(k);
      // Erased after the loop, which still reads the list from this entry. File entries stay in
      // the map.
      stored.erase(images);
    }
    for (size_t i = 3; i < db.columns.size(); ++i) {
      if (db.columns[i].type != DbColFile) continue;
      const auto file = stored.find(StoredValueKey(db.columns[i].id, cid));
      if (file != stored.end() && !file->second.empty()) keys.push_back(file->second);
    }
  }
  return keys;
}

// Without records nothing is deleted, even when imageKeys has entries. CID is the record number in
// TBMAINZY but the blob's text key in TBIMGTX, hence the two key types.
DbStatus DeleteRecords(CDb& db, const std::vector<int64_t>& cids, const std::vector<WString>& imageKeys) {
  if (cids.empty()) return {};
  return RunInTransaction(db, "ids_dbdeletefail", [&] {
    DeleteIn(db, u"DELETE FROM TBMAINZY WHERE CID", cids);
    DeleteIn(db, u"DELETE FROM TBIMGTX WHERE CID", imageKeys);
  });
}

namespace {

const DbColumnDef* FileColumn(const CDb& db, WStringView columnId) {
  const int i = db.ColumnIndex(columnId);
  // The single test covers an unknown id, which gives a negative index, as well as the fixed
  // columns, and comes before the cast to size_t. The pointer returned goes into db.columns and
  // holds only until that vector changes.
  if (i < 3 || db.columns[static_cast<size_t>(i)].type != DbColFile) return nullptr;
  return &db.columns[static_cast<size_t>(i)];
}

}  // namespace

DbStatus DeleteStoredFile(CDb& db, WStringView columnId, int64_t cid, WStringView key) {
  const DbColumnDef* col = FileColumn(db, columnId);
  if (!col) return DbStatus::Fail(DbErrc::Silent, "");
  return RunInTransaction(db, "ids_dbsavefail", [&] {
    db.Execute({u"DELETE FROM TBIMGTX WHERE CID = ?", {WString(key)}});
    // The cell gets an empty text, not NULL. The row and its blob change together, so the cell
    // does not go on naming a deleted blob.
    db.Execute({u"UPDATE TBMAINZY SET " + QuoteIdentifier(col->id, db.kind) + u" = ? WHERE CID = ?", {WString(), cid}});
  });
}

DbStatus ReplaceStoredFile(CDb& db, WStringView columnId, int64_t cid, WStringView oldKey, DbFieldValue& file) {
  const DbColumnDef* col = FileColumn(db, columnId);
  // Without data the replacement is refused before the old file is touched.
  if (!col || file.blob.data.empty()) return DbStatus::Fail(DbErrc::Silent, "");
  if (file.blob.fileName.empty()) file.blob.fileName = FileNameOfPath(file.path);
  return RunInTransaction(db, "ids_dbsavefail", [&] {
    // Storing comes first because it sets file.text, which the UPDATE below binds.
    StoreFileValue(db, file);
    // An empty oldKey means that the cell had no file, so there is no row to delete.
    if (!oldKey.empty()) db.Execute({u"DELETE FROM TBIMGTX WHERE CID = ?", {WString(oldKey)}});
    db.Execute({u"UPDATE TBMAINZY SET " + QuoteIdentifier(col->id, db.kind) + u" = ? WHERE CID = ?", {file.text, cid}});
  });
}

// Errors are swallowed on purpose of the optional result: a closed database, an absent row and a
// failed query all give nothing, and SaveCellValue then falls back to the typed text.
std::optional<WString> ReadStoredText(CDb& db, WStringView columnId, int64_t cid) {
  if (!db.IsOpen()) return std::nullopt;
  try {
    OdbcStatement s(db.Connection());
    s.Execute({u"SELECT " + QuoteIdentifier(columnId, db.kind) + u" FROM TBMAINZY WHERE CID = ?", {cid}});
    if (!s.Fetch()) return std::nullopt;
    return GetTextFieldValue(s, 0);
  } catch (const DbException&) {
    return std::nullopt;
  }
}

// Checks the value, updates the one cell, then works out the text the list shows. status is set
// only once the UPDATE has been tried, and out only for Saved; the refusals before that leave both
// alone.
CellSave SaveCellValue(CDb& db, int columnIndex, int64_t cid, const DbFieldValue& value, WString& out, DbStatus& status) {
  if (columnIndex <= 2 || columnIndex >= static_cast<int>(db.columns.size())) return CellSave::NotEditable;
  const DbColumnDef& col = db.columns[static_cast<size_t>(columnIndex)];
  SqlValue p;
  switch (ColumnValue(col, value, true, p)) {
    case ValueCheck::NotANumber: return CellSave::NotANumber;
    case ValueCheck::OutOfRange: return CellSave::OutOfRange;
    case ValueCheck::NotEditable: return CellSave::NotEditable;
    case ValueCheck::Ok: break;
  }
  status = RunDbStep(db, "ids_dbsavefail", [&] {
    db.Execute({u"UPDATE TBMAINZY SET " + QuoteIdentifier(col.id, db.kind) + u" = ? WHERE CID = ?", {p, cid}});
  });
  if (!status) return CellSave::Failed;
  // The shown text has to match what was stored: a blank number was bound as zero, so it shows
  // "0". A decimal is read back, since the server may fit it to the column's scale.
  const bool number = IsIntegerColumn(col.type) || col.type == DbColDouble || col.type == DbColDecimal;
  if (col.type == DbColBool)
    out = i18n_string(value.flag ? "ids_true" : "ids_false");
  else if (col.type == DbColTimestamp)
    out = FormatDbTimestamp(value.time);
  else if (col.type == DbColDate)
    out = FormatDbDate(value.time);
  else if (number && Trim(value.text).empty())
    out = u"0";
  else if (col.type == DbColDecimal)
    out = ReadStoredText(db, col.id, cid).value_or(value.text);
  else
    out = value.text;
  return CellSave::Saved;
}

// ---- columns ----

namespace {

// Also carries the DDL of SetColumnIndex and AlterColumnDecimals, so these failures share one
// message.
DbStatus RunConfigUpdate(CDb& db, const DbStatement& s) {
  return RunDbStep(db, "ids_dbcolumnfail", [&] { db.Execute(s); });
}

// By the field list (SQLite would read a quoted name that is no column as a text).
bool ColumnExists(CDb& db, WStringView id) {
  try {
    OdbcStatement s(db.Connection());
    // The condition is never true, so no rows come back, yet the result still describes the
    // columns. An error counts as "not there", and AddColumn then attempts no drop.
    s.Execute({u"SELECT * FROM TBMAINZY WHERE 1 = 0", {}});
    for (int i = 0, n = s.ColumnCount(); i < n; ++i)
      if (EqualsNoCase(s.Describe(i).name, id)) return true;
  } catch (const DbException&) {
  }
  return false;
}

}  // namespace

DbStatus SaveColumnVisibility(CDb& db, const DbColumnDef& def) {
  return RunConfigUpdate(db, {u"UPDATE TBCFGPZ SET CVISIBLE = ? WHERE CID = ?",
                              {int32_t{def.visible ? 1 : 0}, ConfigRowId(def.id, db.kind)}});
}

// The width comes from the argument; def only names the row and keeps its own width.
DbStatus SaveColumnWidth(CDb& db, const DbColumnDef& def, int32_t width) {
  return RunConfigUpdate(db, {u"UPDATE TBCFGPZ SET CWIDTH = ? WHERE CID = ?", {width, ConfigRowId(def.id, db.kind)}});
}

// Each definition is a step of its own and no transaction spans them, so rows written before a
// failure keep their new order.
DbStatus SaveColumnOrder(CDb& db) {
  for (const DbColumnDef& def : db.columns)
    if (DbStatus s = RunConfigUpdate(db, {u"UPDATE TBCFGPZ SET CORD = ? WHERE CID = ?", {def.order, ConfigRowId(def.id, db.kind)}}); !s)
      return s;
  return {};
}

// The position in db.columns decides which fields are written, but the values come from def, which
// may be an edited copy.
DbStatus SaveColumnTexts(CDb& db, const DbColumnDef& def) {
  const int i = db.ColumnIndex(def.id);
  if (i < 0) return DbStatus::Fail(DbErrc::Silent, "");
  if (i <= 2)
    return RunConfigUpdate(db, {u"UPDATE TBCFGPZ SET CNAME = ? WHERE CID = ?", {def.caption, ConfigRowId(def.id, db.kind)}});
  return RunConfigUpdate(db, {u"UPDATE TBCFGPZ SET CVLIST = ?, CBENUM = ?, CNAME = ?, CDEF = ? WHERE CID = ?",
                              {def.valueList, int32_t{def.enumOnly ? 1 : 0}, def.caption, def.def,
                               ConfigRowId(def.id, db.kind)}});
}

DbStatus AddColumn(CDb& db, DbColumnDef def) {
  // Ids are compared without case, so "Price" is refused beside "PRICE". The index prefix length
  // goes into the check because IndexName puts a prefix before the id.
  const bool taken = std::any_of(db.columns.begin(), db.columns.end(),
                                 [&](const DbColumnDef& c) { return EqualsNoCase(c.id, def.id); });
  if (taken || !IsUsableIdentifier(def.id, db.kind, kIndexPrefixLength))
    return DbStatus::Fail(DbErrc::Input, "ids_dbcolumnid", {def.id});
  // The new column goes last: with 5 definitions it gets order 5.
  const int order = static_cast<int>(db.columns.size());
  bool altered = false;
  DbStatus status = RunInTransaction(db, "ids_dbcolumnfail", [&] {
    db.Execute({u"ALTER TABLE TBMAINZY ADD " + QuoteIdentifier(def.id, db.kind) + u" " + ColumnSqlType(def, db.kind), {}});
    // Tells a failure of the configuration row, after which the column may remain, from a failure
    // of the ALTER itself.
    altered = true;
    db.Execute(ConfigRowInsert(def, order, db.kind));
  });
  if (!status) {
    // A server whose DDL is not part of the transaction keeps the new column: it goes again.
    if (altered && status.code() == DbErrc::Server && ColumnExists(db, def.id))
      status.Add(RunDbStep(db, "ids_dbcolumnfail",
                           [&] { db.Execute({u"ALTER TABLE TBMAINZY DROP COLUMN " + QuoteIdentifier(def.id, db.kind), {}}); }));
    return status;
  }
  def.order = order;
  db.columns.push_back(std::move(def));
  return status;
}

DbStatus DeleteColumn(CDb& db, int columnIndex) {
  if (columnIndex <= 2 || columnIndex >= static_cast<int>(db.columns.size())) return DbStatus::Fail(DbErrc::Silent, "");
  const DbColumnDef def = db.columns[static_cast<size_t>(columnIndex)];
  DbStatus done = RunInTransaction(db, "ids_dbcolumnfail", [&] {
    // The row goes first: where DDL commits on its own, a failure later leaves a column without a row (read
    // with its driver's type), never a row without a column.
    db.Execute({u"DELETE FROM TBCFGPZ WHERE CID = ?", {ConfigRowId(def.id, db.kind)}});
    // The index goes before the column it is built on, as some servers refuse to drop a column
    // that is still indexed.
    if (def.index) db.Execute({DropIndexSql(def.id, db.kind), {}});
    db.Execute({u"ALTER TABLE TBMAINZY DROP COLUMN " + QuoteIdentifier(def.id, db.kind), {}});
  });
  if (!done) return done;
  // Later columns move down by one: after erasing index 4, the former 5 is at 4, so indexes held
  // elsewhere must be read again.
  db.columns.erase(db.columns.begin() + columnIndex);
  return done;
}

DbStatus SetColumnIndex(CDb& db, int columnIndex, bool on) {
  if (columnIndex <= 2 || columnIndex >= static_cast<int>(db.columns.size())) return DbStatus::Fail(DbErrc::Silent, "");
  DbColumnDef& def = db.columns[static_cast<size_t>(columnIndex)];
  if (def.type == DbColFile) return DbStatus::Fail(DbErrc::Silent, "");
  if (DbStatus s = RunConfigUpdate(db, {on ? CreateIndexSql(def.id, db.kind) : DropIndexSql(def.id, db.kind), {}}); !s) return s;
  // Set after the server has agreed, so the flag does not claim an index that was not made.
  def.index = on;
  return {};
}

DbStatus AlterColumnDecimals(CDb& db, int columnIndex, int decimals) {
  if (columnIndex <= 2 || columnIndex >= static_cast<int>(db.columns.size())) return DbStatus::Fail(DbErrc::Silent, "");
  DbColumnDef& def = db.columns[static_cast<size_t>(columnIndex)];
  if (def.type != DbColDecimal) return DbStatus::Fail(DbErrc::Silent, "");
  // The new type is worked out from a copy, so def keeps its old decimals if the server refuses.
  // The count is held between 0 and 20: 25 becomes 20 and -1 becomes 0.
  DbColumnDef changed = def;
  changed.decimals = std::clamp(decimals, 0, 20);
  const WString c = QuoteIdentifier(def.id, db.kind), type = ColumnSqlType(changed, db.kind);
  WString sql;
  switch (db.kind) {
    case DbKindSqlServer: sql = u"ALTER TABLE TBMAINZY ALTER COLUMN " + c + u" " + type; break;
    case DbKindMySql: sql = u"ALTER TABLE TBMAINZY MODIFY " + c + u" " + type; break;
    case DbKindPostgreSql: sql = u"ALTER TABLE TBMAINZY ALTER COLUMN " + c + u" TYPE " + type; break;
    case DbKindOracle: sql = u"ALTER TABLE TBMAINZY MODIFY (" + c + u" " + type + u")"; break;
    case DbKindDb2: sql = u"ALTER TABLE TBMAINZY ALTER COLUMN " + c + u" SET DATA TYPE " + type; break;
    default: break;  // SQLite keeps no scale: nothing to change on the server
  }
  // An empty statement means that only the definition in memory changes.
  if (!sql.empty())
    if (DbStatus s = RunConfigUpdate(db, {sql, {}}); !s) return s;
  def.decimals = changed.decimals;
  return {};
}
