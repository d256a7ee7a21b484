/*
 * Holds the database connection and everything that turns its rows into text for display.
 * ConnectDatabase picks the parameters, OpenWithConnectionString checks them, and CDb::Open logs
 * in, on a worker thread when called from the user-interface thread. Later work goes through
 * RunDbStep, which reconnects after a loss and turns exceptions into a DbStatus; CDb::Failure sets
 * the lost flag that Reconnect acts on. LoadConfig must succeed before the column list can be
 * used. The field readers at the end share the date format and decimals kept in DbSettings.
 */
#include "database/db.h"

#include <exception>

#include <i18n/i18n.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <thread>

#include "database/schema.h"
#include "platform/winapp.h"

// Joins the server's message and its state text, adding a full stop only where the message lacks
// an ending: "No table" becomes "No table." and a new line, while "No table." stays as it is. With
// neither text, the bare return code is shown.
WString DbExceptionText(const DbException& e) {
  if (!e.errorText.empty()) {
    const char16_t last = e.errorText.back();
    const bool ended = last == u'\n' || last == u'.';
    return Format(ended ? u"%s\r\n%s" : u"%s.\r\n%s", e.errorText, e.stateText);
  }
  if (!e.stateText.empty()) return e.stateText;
  return Format(u"ODBC: %hd", e.retCode);
}

// ---- CDb ----

CDb::CDb() = default;
CDb::~CDb() { Close(); }

bool CDb::IsOpen() const { return connection_ && connection_->IsOpen(); }

// The page statement was made on the connection, so it goes first. The connection string and
// time-out stay, which is what lets Reconnect log in again.
void CDb::Close() noexcept {
  pageStatement_.reset();
  connection_.reset();
  lost_ = false;
}

// Made on first use and then reused until Close or Reconnect drops it, so a reference kept by a
// caller does not outlive either of them.
OdbcStatement& CDb::PageStatement() {
  if (!IsOpen()) throw DbException::Own(i18n_string("ids_dbclosed"));
  if (!pageStatement_) pageStatement_ = std::make_unique<OdbcStatement>(*connection_);
  return *pageStatement_;
}

namespace {

// One login attempt, shared by the waiting thread and the worker that runs it: whichever ends last frees it.
struct LoginAttempt {
  std::mutex lock;  // guards done, error, loop
  bool done = false;
  std::exception_ptr error;
  // Null while no thread waits in an event loop; the worker then has nobody to wake.
  QEventLoop* loop = nullptr;
  // The connection is built here and not in the CDb, so a login that was given up can finish
  // without touching a CDb that may be gone or in use again.
  std::unique_ptr<OdbcConnection> connection = std::make_unique<OdbcConnection>();
};

// Drivers that ignore the login time-out (one waits for a silent server's greeting without end) are given up
// this long after it; their worker ends when the driver returns.
constexpr int kLoginGraceSeconds = 5;

}  // namespace

void CDb::Open(WStringView connectionString, int loginTimeoutSeconds) {
  Close();
  auto attempt = std::make_shared<LoginAttempt>();
  // A copy, since the worker may still read it after the caller's string has ended.
  const WString text(connectionString);
  auto run = [attempt, text, loginTimeoutSeconds] {
    std::exception_ptr error;
    try {
      attempt->connection->Open(text, loginTimeoutSeconds);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(attempt->lock);
    attempt->done = true;
    attempt->error = error;
    // Posted under the lock: the loop lives on the waiting thread's stack, and that thread clears
    // the pointer under the same lock before the loop is destroyed. The queued call makes quit run
    // in the loop's own thread.
    if (attempt->loop) QMetaObject::invokeMethod(attempt->loop, "quit", Qt::QueuedConnection);
  };
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or on another thread, no window has to stay alive, so the login runs
  // right here. The grace deadline does not apply then.
  if (!app || QThread::currentThread() != app->thread()) {
    run();
  } else {
    // The login may take its whole time-out: it runs on a worker thread while this thread keeps painting
    // (input waits until the attempt ends). The worker is detached: it owns the attempt with this thread and
    // ends when the driver returns, also after this thread has given up.
    QEventLoop loop;
    {
      std::lock_guard<std::mutex> guard(attempt->lock);
      attempt->loop = &loop;
    }
    std::thread(run).detach();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With a time-out of 2 seconds the wait ends after (2 + 5) * 1000 = 7000 ms at the latest
    // point the timer sets; a negative time-out counts as 0 and gives 5000 ms.
    deadline.start((std::max(loginTimeoutSeconds, 0) + kLoginGraceSeconds) * 1000);
    bool done = false;
    {
      // A worker that is done already makes the wait needless. If it ends between this check and
      // exec, its queued quit is delivered as soon as the loop runs.
      std::lock_guard<std::mutex> guard(attempt->lock);
      done = attempt->done;
    }
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> guard(attempt->lock);
    // From here a late worker finds no loop and only stores its result, which is freed with the
    // attempt.
    attempt->loop = nullptr;
    // The done flag decides, not what ended the loop, so a login that finishes right at the
    // deadline still counts.
    if (!attempt->done) throw DbException::Own(i18n_string("ids_dblogintimeout"));
  }
  if (attempt->error) std::rethrow_exception(attempt->error);
  // Reached only after a successful login: a failed one leaves the earlier string and time-out in
  // place for the next Reconnect.
  connection_ = std::move(attempt->connection);
  connectionString_ = text;
  loginTimeoutSeconds_ = loginTimeoutSeconds;
}

// Does nothing unless Failure has marked the connection as lost, so it can be called before every
// step. The old statement and connection are dropped first, and a new login uses the values of the
// last successful Open.
DbStatus CDb::Reconnect() {
  if (!lost_) return {};
  const WString text = connectionString_;
  pageStatement_.reset();
  connection_.reset();
  try {
    Open(text, loginTimeoutSeconds_);
  } catch (const DbException& e) {
    // Still lost (Open began by closing): the next step tries once more.
    lost_ = true;
    DbMessage m = DbFailureMessage(e, "ids_dbunreachable");
    m.code = DbErrc::Unreachable;
    m.key = "ids_dbunreachable";
    return DbStatus(std::move(m));
  }
  lost_ = false;
  return {};
}

// Takes the exception by value so that it can be marked as lost before the message is made from
// it. The mark on the CDb stays until Close or a successful Reconnect, so every caught database
// error that should lead to a reconnect has to pass through here.
DbStatus CDb::Failure(DbException e, const char* key) {
  if (e.SaysConnectionLost() || (connection_ && connection_->IsDead())) e.lost = true;
  if (e.lost) lost_ = true;
  return DbStatus(DbFailureMessage(e, key));
}

bool CDb::CanTransact() { return IsOpen() && connection_->CanTransact(); }

void CDb::Execute(const DbStatement& statement) {
  if (!IsOpen()) throw DbException::Own(i18n_string("ids_dbclosed"));
  connection_->Execute(statement);
}

// Unlike QueryInt this lets errors through, so a result of 0 means a count of zero, a NULL or no
// row, and not a failed query.
int64_t CDb::QueryCount(const DbStatement& statement) {
  if (!IsOpen()) throw DbException::Own(i18n_string("ids_dbclosed"));
  OdbcStatement s(*connection_);
  s.Execute(statement);
  if (!s.Fetch()) return 0;
  return GetFieldInt(s, 0);
}

// For questions where a failure may count as zero. The exception does not reach Failure, so a
// connection lost here is not marked as lost until a later step fails.
int64_t CDb::QueryInt(const DbStatement& statement) {
  if (!IsOpen()) return 0;
  try {
    OdbcStatement s(*connection_);
    s.Execute(statement);
    if (!s.Fetch()) return 0;
    return GetFieldInt(s, 0);
  } catch (const DbException&) {
    return 0;
  }
}

int CDb::ColumnIndex(WStringView id) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].id == id) return static_cast<int>(i);
  return -1;
}

// The first three names are fixed and the rest follow the order of columns, so from 3 on, field i
// of a row belongs to columns[i]. Reordering columns without running the query again would break
// that match.
WString CDb::SelectColumnsSql() const {
  WString s = u"SELECT CID, CTIME, CIMAGE";
  for (size_t i = 3; i < columns.size(); ++i) s += u", " + QuoteIdentifier(columns[i].id, kind);
  return s + u" FROM TBMAINZY";
}

DbStatus CDb::LoadConfig() {
  DbStatus status = LoadColumns();
  if (!status) return status;
  // The server's settings stay as they are; a blob larger than its packet limit is refused with a message.
  maxPacket = 0;
  // A failed query gives 0. The lower bound of 0 is applied before the cast, as a negative value
  // would turn into a huge unsigned limit.
  if (kind == DbKindMySql) maxPacket = static_cast<uint64_t>(std::max<int64_t>(QueryInt({u"SELECT @@max_allowed_packet", {}}), 0));
  return status;
}

DbStatus CDb::CheckVersion() {
  configVersion = 0;
  WString tag;
  DbStatus status;
  if (!IsOpen()) return DbStatus::Fail(DbErrc::Version, "ids_dbver");
  try {
    OdbcStatement s(Connection());
    s.Execute({u"SELECT CORD, CVLIST FROM TBCFGPZ WHERE CID = ?", {WString(kDbVersionId)}});
    if (s.Fetch()) {
      configVersion = static_cast<int>(GetFieldInt(s, 0));
      tag = GetTextFieldValue(s, 1);
    }
  } catch (const DbException& e) {
    // A data source without the table: the server's words follow the sentence that says what is missing.
    status = Failure(e, "ids_dbver");
    // A plain server error most likely means the table is missing, so it is reported as a version
    // problem. Other codes, such as a lost connection, keep their own meaning for the callers.
    if (status.code() == DbErrc::Server) {
      DbMessage m = status.failure();
      m.code = DbErrc::Version;
      status = DbStatus(std::move(m));
    }
    return status;
  }
  // Both halves must match: the tag with CORD -1 passes, the same tag with CORD 1 fails, and a
  // missing row leaves 0 and an empty tag and fails as well.
  if (configVersion < 0 && tag == kDbFormatTag) return {};
  return DbStatus::Fail(DbErrc::Version, "ids_dbver");
}

namespace {

int16_t ColumnTypeFromSql(int16_t sqlType) {
  switch (sqlType) {
    case -7: return DbColBool;          // SQL_BIT
    case -5: return DbColBigInt;        // SQL_BIGINT
    case 2:                             // SQL_NUMERIC
    case 3: return DbColDecimal;        // SQL_DECIMAL
    case 4: return DbColInt;            // SQL_INTEGER
    case 5: return DbColSmallInt;       // SQL_SMALLINT
    case 6:                             // SQL_FLOAT
    case 7: return DbColDouble;         // SQL_REAL
    case 9:                             // SQL_DATETIME
    case 11:                            // SQL_TIMESTAMP
    case 93: return DbColTimestamp;     // SQL_TYPE_TIMESTAMP
    case 12: return DbColText;          // SQL_VARCHAR
    case 91: return DbColDate;          // SQL_TYPE_DATE
    default: return 0;                  // the configuration row decides
  }
}

}  // namespace

// Works in three passes: the table's real columns after the default ones, then each column's row
// in TBCFGPZ, then the values derived from both. A lost connection ends the load at once; other
// read errors become notes, and the columns gathered so far are kept.
DbStatus CDb::LoadColumns() {
  DbStatus status = CheckVersion();
  if (!status) return status;
  columns.clear();
  DefaultColumns(columns);
  try {
    OdbcStatement s(Connection());
    // No row is fetched; the query serves to describe the table's columns.
    s.Execute({u"SELECT * FROM TBMAINZY WHERE CID = 0", {}});
    const int n = s.ColumnCount();
    std::vector<WString> refused;
    // The first three fields are the fixed columns, which DefaultColumns has supplied already.
    for (int i = 3; i < n; ++i) {
      const OdbcColumnInfo info = s.Describe(i);
      // A name read back goes into statements too: it passes the same check as one the user types.
      if (!IsUsableIdentifier(info.name, kind)) {
        refused.push_back(info.name);
        continue;
      }
      DbColumnDef d;
      d.type = ColumnTypeFromSql(info.sqlType);
      d.id = info.name;
      // Taken before push_back, so it equals the index the column is about to get. A configuration
      // row may replace it below.
      d.order = static_cast<int32_t>(columns.size());
      d.decimals = (info.sqlType == 2 || info.sqlType == 3) ? info.scale : 0;
      columns.push_back(std::move(d));
    }
    for (const WString& name : refused) status.Note(DbStatus::Fail(DbErrc::Input, "ids_dbbadcolumn", {name}).failure());
  } catch (const DbException& e) {
    const DbStatus failed = Failure(e, "ids_dbreadfail");
    if (failed.code() == DbErrc::ConnectionLost) return failed;
    status.Note(failed.failure());
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    DbColumnDef& d = columns[i];
    // The try block is inside the loop, so an unreadable row costs one column its settings and the
    // others are still read.
    try {
      OdbcStatement s(Connection());
      s.Execute({u"SELECT CNAME, CTYPE, CDEF, CVISIBLE, CWIDTH, CVLIST, CBENUM, CORD FROM TBCFGPZ WHERE CID = ?",
                 {ConfigRowId(d.id, kind)}});
      if (!s.Fetch()) continue;
      // All eight fields are read before the column is changed: if one of the reads throws, the
      // column keeps what it had.
      const WString name = GetTextFieldValue(s, 0);
      const int64_t ctype = GetFieldInt(s, 1);
      const WString def = GetTextFieldValue(s, 2);
      const int64_t visible = GetFieldInt(s, 3);
      const int64_t width = GetFieldInt(s, 4);
      const WString list = GetTextFieldValue(s, 5);
      const int64_t enumOnly = GetFieldInt(s, 6);
      const int64_t order = GetFieldInt(s, 7);
      // The fixed columns take a caption only if the row has one, and keep their type, default and
      // value list whatever the row says.
      if (i <= 2) {
        if (!name.empty()) d.caption = name;
      } else {
        // The row's type wins where the server cannot express it: a text column with DbColFile in
        // its row becomes a file column. A text column with DbColInt in its row stays text, except
        // on SQLite, because what the server reports is otherwise taken as right.
        d.caption = name;
        // SQLite keeps only the declared type names, which its driver reports loosely: the row decides there.
        if (d.type == 0 || (kind == DbKindSqlite && ctype != 0))
          d.type = static_cast<int16_t>(ctype);
        else if (ctype == DbColFile || ctype == DbColDate)
          d.type = static_cast<int16_t>(ctype);
        else if (kind == DbKindOracle && d.type == DbColDecimal &&
                 (ctype == DbColBigInt || ctype == DbColBool || ctype == DbColSmallInt)) {
          // Oracle reports every integer column as DECIMAL.
          d.type = static_cast<int16_t>(ctype);
          // The scale came with the reported DECIMAL and has no meaning for an integer type.
          d.decimals = 0;
        }
        d.def = def;
        d.valueList = list;
        d.enumOnly = enumOnly != 0;
      }
      d.visible = visible != 0;
      d.width = static_cast<int32_t>(width);
      d.order = static_cast<int32_t>(order);
    } catch (const DbException& e) {
      const DbStatus failed = Failure(e, "ids_dbreadfail");
      if (failed.code() == DbErrc::ConnectionLost) return failed;
      status.Note(failed.failure());
    }
  }
  const int count = static_cast<int>(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    DbColumnDef& d = columns[i];
    // Remembered before the width is filled in, since afterwards a shared width looks like a
    // configured one. With 5 columns a width of 0 becomes 1000000 / 5 = 200000. The division
    // cannot meet a count of zero, as the loop runs only if there are columns.
    d.widthShared = d.width == 0;
    if (d.width == 0) d.width = 1000000 / count;
    if (d.caption.empty()) d.caption = d.id;
    // Costs one query per column, so the fixed columns and the file columns are left out.
    if (i > 2 && d.type != DbColFile) d.index = ProbeIndex(d);
  }
  if (columns.size() <= 2) status.Add(DbStatus::Fail(DbErrc::Version, "ids_dbver"));
  return status;
}

// Looks for the index by the name IndexName gives it, except on MySQL, where any index that
// contains the column counts. A failed query reads as "no index", because QueryInt returns 0 then.
bool CDb::ProbeIndex(const DbColumnDef& def) {
  const WString name = IndexName(def.id, kind);
  DbStatement q;
  switch (kind) {
    case DbKindSqlServer:
      // Index names in SQL Server are unique within a table only, hence the second condition.
      q = {u"SELECT COUNT(*) FROM sys.indexes WHERE name = ? AND object_id = OBJECT_ID('TBMAINZY')", {name}};
      break;
    case DbKindMySql:
      q = {u"SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = 'TBMAINZY' "
           u"AND COLUMN_NAME = ?",
           {databaseName, def.id}};
      break;
    case DbKindPostgreSql:
      // PostgreSQL folds unquoted names to lower case, so the catalogue holds the table as
      // tbmainzy.
      q = {u"SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'tbmainzy' AND indexname = ?", {name}};
      break;
    case DbKindOracle: q = {u"SELECT COUNT(*) FROM USER_INDEXES WHERE INDEX_NAME = ?", {name}}; break;
    case DbKindSqlite:
      q = {u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'TBMAINZY' AND name = ? "
           u"COLLATE NOCASE",
           {name}};
      break;
    default: return false;
  }
  return QueryInt(q) > 0;
}

// ---- transactions ----

DbTransaction::DbTransaction(CDb& db) : db_(db) {
  // Inside another guard's transaction this one is part of it: the outer guard commits or rolls back.
  if (db_.CanTransact() && !db_.Connection().InTransaction()) {
    db_.Connection().BeginTrans();
    // Set after BeginTrans has returned. A guard that did not begin a transaction, being nested or
    // on a connection without them, leaves this false, and its Commit and destructor do nothing.
    open_ = true;
  }
}

// Undoes the work when the scope is left without a Commit, above all when a step throws.
DbTransaction::~DbTransaction() {
  if (open_) db_.Connection().Rollback();
}

void DbTransaction::Commit() {
  if (!open_) return;
  db_.Connection().CommitTrans();
  // Cleared after the commit: if CommitTrans throws, the destructor still rolls back.
  open_ = false;
}

// The common frame for database work. If the connection is lost and cannot be restored, the steps
// do not run and the reconnect's status is returned. Steps may throw DbRefusal to stop with a
// status of their own; exceptions of other types than the three caught here pass on to the caller.
DbStatus RunDbStep(CDb& db, const char* key, const std::function<void()>& steps) {
  if (db.Lost()) {
    DbStatus again = db.Reconnect();
    if (!again) return again;
  }
  try {
    steps();
    return {};
  } catch (const DbRefusal& r) {
    return r.status;
  } catch (const DbException& e) {
    return db.Failure(e, key);
  } catch (const std::bad_alloc&) {
    return DbStatus::Fail(DbErrc::Memory, "ids_memory");
  }
}

// The guard is made inside the step, after a possible reconnect, so the transaction begins on the
// new connection. When a step throws, the rollback happens during unwinding, before RunDbStep
// hands the error to Failure.
DbStatus RunInTransaction(CDb& db, const char* key, const std::function<void()>& steps) {
  return RunDbStep(db, key, [&] {
    DbTransaction transaction(db);
    steps();
    transaction.Commit();
  });
}

namespace {
DbLongRunner& longRunner() {
  // A local static exists from its first use on, so the runner can be set during static
  // initialisation too.
  static DbLongRunner r;
  return r;
}
}  // namespace

void SetDbLongRunner(DbLongRunner runner) { longRunner() = std::move(runner); }

// Hands the steps to the installed runner, or runs them directly if there is none. The lambda
// refers to locals of this call, so a runner must have finished with it when it returns.
void RunDbLong(CDb& db, const std::function<void()>& steps) {
  const DbLongRunner& runner = longRunner();
  if (!runner) {
    steps();
    return;
  }
  std::exception_ptr failure;
  db.busy = true;
  runner([&] {
    try {
      steps();
    } catch (...) {
      // Kept and thrown again below, so that the exception does not have to travel through the
      // runner and busy is cleared first.
      failure = std::current_exception();
    }
  });
  db.busy = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- connecting ----

DbStatus OpenWithConnectionString(CDb& db, const DbConnectParams& params, bool withDatabase) {
  // Kind and database name are set before anything can fail, and stay set after a failure.
  // Quoting, ProbeIndex and the schema depend on them.
  db.kind = DbKindFromDriver(params.driver);
  db.databaseName = params.database;
  const DbConnectionString cs = BuildConnectionString(db.kind, params, withDatabase);
  if (!cs.ok) return DbStatus::Fail(DbErrc::Input, "ids_dbnouser");
  if (!IsUsableIdentifier(params.database, db.kind)) return DbStatus::Fail(DbErrc::Input, "ids_dbname");
  try {
    db.Open(cs.text);
  } catch (const DbException& e) {
    DbMessage m = DbFailureMessage(e, "ids_dbconnectfail");
    m.code = DbErrc::Unreachable;
    m.key = "ids_dbconnectfail";
    return DbStatus(std::move(m));
  }
  if (!db.IsOpen()) return DbStatus::Fail(DbErrc::Unreachable, "ids_dbconnectfail");
  return {};
}

// A null form means the connection saved in the profile. Missing details give Silent before any
// login is tried: a server kind with an empty host stops here, while a kind without a server needs
// only driver and database.
DbStatus ConnectDatabase(CDb& db, const DbConnectParams* form, bool withDatabase) {
  DbConnectParams p;
  if (form) {
    p = *form;
  } else {
    p = ReadConnectParamsFromProfile();
  }
  const DbKind kind = DbKindFromDriver(p.driver);
  if (p.driver.empty() || p.database.empty() || (KindHasServer(kind) && p.host.empty()))
    return DbStatus::Fail(DbErrc::Silent, "");
  return OpenWithConnectionString(db, p, withDatabase);
}

// ---- display formats ----

WString DbDisplaySettings::NumberFormat() const { return Format(u"%%.%df", std::clamp(decimals, 0, 6)); }

// One instance for the whole program. The formatting functions read it for each value, so a change
// shows from the next formatted value on.
DbDisplaySettings& DbSettings() {
  static DbDisplaySettings settings;
  return settings;
}

void ReadDbDisplaySettings() {
  const CWinApp* app = AfxGetApp();
  if (!app) return;
  // Values outside the range are pulled to its edge: a stored Decimal of 9 becomes 6, a DateFormat
  // of -1 becomes 0. The limits match the formats that FormatParts knows.
  DbSettings().dateFormat = std::clamp(app->GetProfileInt(u"Db", u"DateFormat", 0), 0, 8);
  DbSettings().decimals = std::clamp(app->GetProfileInt(u"Db", u"Decimal", 2), 0, 6);
}

namespace {

// Digits written straight into a buffer: a page formats one date for every record it shows.
char16_t* Digits(char16_t* out, int value, int width) {
  // The digits come out lowest first and are copied back in reverse. The width is a minimum: 7 at
  // width 2 gives "07", -5 gives "-05", and 123 keeps its three digits.
  char16_t buffer[12];
  int n = 0;
  unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    buffer[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v && n < 11);
  if (value < 0) *out++ = u'-';
  for (int pad = n; pad < width; ++pad) *out++ = u'0';
  while (n) *out++ = buffer[--n];
  return out;
}

WString FormatParts(int year, int month, int day, int hour, int minute, int second, bool withTime) {
  const int f = DbSettings().dateFormat;
  const int yy = year % 100;
  // Each part takes at most 12 characters.
  char16_t text[6 * 12 + 5];
  char16_t* at = text;
  auto put = [&at](int a, int wa, char16_t s1, int b, char16_t s2, int c, int wc) {
    at = Digits(at, a, wa);
    *at++ = s1;
    at = Digits(at, b, 2);
    *at++ = s2;
    at = Digits(at, c, wc);
  };
  // For 5 March 2024, format 1 gives 2024/03/05, 4 gives 03/05/2024, 5 gives 03/05/24, 7 and 8
  // both give 24.03.05, and 0 falls to the default, 2024-03-05.
  switch (f) {
    case 1: put(year, 4, u'/', month, u'/', day, 2); break;
    case 2: put(yy, 2, u'-', month, u'-', day, 2); break;
    case 3: put(yy, 2, u'/', month, u'/', day, 2); break;
    case 4: put(month, 2, u'/', day, u'/', year, 4); break;
    case 5: put(month, 2, u'/', day, u'/', yy, 2); break;
    case 6: put(year, 4, u'.', month, u'.', day, 2); break;
    case 7:
    case 8: put(yy, 2, u'.', month, u'.', day, 2); break;
    default: put(year, 4, u'-', month, u'-', day, 2); break;
  }
  if (withTime) {
    *at++ = u' ';
    at = Digits(at, hour, 2);
    *at++ = u':';
    at = Digits(at, minute, 2);
    *at++ = u':';
    at = Digits(at, second, 2);
  }
  return WString(text, at);
}

}  // namespace

WString FormatDbTimestamp(const std::optional<SqlTimestamp>& v) {
  if (!v) return {};
  return FormatParts(v->year, v->month, v->day, v->hour, v->minute, v->second, true);
}

WString FormatDbDate(const std::optional<SqlTimestamp>& v) {
  if (!v) return {};
  return FormatParts(v->year, v->month, v->day, 0, 0, 0, false);
}

// Shows the date and time as the value holds them, with no change of time zone; an invalid value
// gives an empty text.
WString FormatOleDateTime(const QDateTime& v) {
  if (!v.isValid()) return {};
  const QDate d = v.date();
  const QTime t = v.time();
  return FormatParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), true);
}

WString FormatOleDate(const QDateTime& v) {
  if (!v.isValid()) return {};
  const QDate d = v.date();
  return FormatParts(d.year(), d.month(), d.day(), 0, 0, 0, false);
}

// ---- field readers ----

namespace {

// Reads blanks, one sign and then digits, and stops at the first other character: " -12.7" gives
// -12, while "" and "abc" give 0.
template <typename Char>
int64_t LeadingIntegerOf(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. With 922337203685477580
    // read so far, a 7 still fits and gives exactly INT64_MAX, while an 8 ends at the limit; with
    // a minus sign that is INT64_MIN, which is the right value.
    if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The first character alone decides: "1", "true" and "Yes" are true; "0", "f", "-1" and a text
// with a leading blank are false.
template <typename Char>
bool BitTextIsTrueOf(std::basic_string_view<Char> text) {
  if (text.empty()) return false;
  const Char c = text[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// A whole floating-point number (no "nan", no "inf"), read alike in every locale.
std::optional<double> WholeDouble(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole text, so "1.5x" is refused. from_chars also accepts "nan" and
  // "inf", which isfinite turns away, and it takes no leading plus sign.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Makes one UTF-16 unit of each byte, which is right for ASCII text only.
WString Widened(std::string_view text) { return WString(text.begin(), text.end()); }

}  // namespace

int64_t LeadingInteger(WStringView text) { return LeadingIntegerOf(text); }
int64_t LeadingInteger(std::string_view text) { return LeadingIntegerOf(text); }

bool BitTextIsTrue(WStringView text) { return BitTextIsTrueOf(text); }

WString DecimalText(int64_t value) {
  char digits[24];
  // The longest value, INT64_MIN, takes 20 characters, so the conversion cannot run out of room.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return WString(digits, end);
}

// Turns a field's ASCII text into what is shown. With two decimals a double of "3.14159" becomes
// "3.14"; text that is not a whole number in this sense is shown as it came, not hidden. An empty
// boolean stays empty and does not become false.
WString NarrowFieldText(std::string_view text, int type) {
  switch (type) {
    case DbColDouble:
      if (const std::optional<double> v = WholeDouble(text)) {
        // As NumberFormat() gives it ("%.2f"), without making and reading the format for every field.
        char shown[400];
        // The largest double has 309 digits before the point; with a sign, the point and six
        // decimals that is 317 characters, which fits.
        const auto end = std::to_chars(shown, shown + sizeof shown, *v, std::chars_format::fixed,
                                       std::clamp(DbSettings().decimals, 0, 6));
        if (end.ec == std::errc()) return WString(shown, end.ptr);
      }
      return Widened(text);
    case DbColBool:
      if (text.empty()) return {};
      return i18n_string(BitTextIsTrueOf(text) ? "ids_true" : "ids_false");
    default: return Widened(text);
  }
}

// Returns false at the first malformed sequence or zero byte. The output then holds unfinished
// text, so callers must not use it without checking the result.
bool StrictUtf8ToW(std::string_view text, WString& out) {
  // Never more UTF-16 units than bytes: the text is written in place and cut to its length.
  out.resize(text.size());
  char16_t* to = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x80) {
      if (c == 0) return false;
      *to++ = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    // The lead byte tells how many bytes follow. C0 and C1 could only start overlong forms, F5 and
    // above lie past U+10FFFF, and a stray continuation byte also gives 0.
    const size_t more = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    if (more == 0 || n - i <= more) return false;
    // The mask keeps the lead byte's payload: 1F, 0F or 07 for one, two or three more bytes. For
    // E2 82 AC, v goes from 2 to 82 to 20AC, all in hex.
    uint32_t v = c & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      v = (v << 6) | (s[i + k] & 0x3F);
    }
    // No longer form than the shortest, no surrogate, nothing past U+10FFFF.
    if ((more == 2 && v < 0x800) || (more == 3 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v < 0xE000))
      return false;
    // Values past FFFF need a surrogate pair: for U+1F600 the rest is F600, whose upper bits give
    // D83D and lower ten bits DE00.
    if (v >= 0x10000) {
      *to++ = static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(v);
    }
    i += more + 1;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return true;
}

// Accepts "2024-03-05", "2024-03-05 06:07:08" and the latter with a fraction. Other forms, such as
// a "T" between date and time, give no value.
std::optional<SqlTimestamp> IsoTimestampText(std::string_view text) {
  auto digits = [&text](size_t from, size_t count, int& out) {
    if (from + count > text.size()) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // The length is tested before the separators are indexed; the digits helper checks its own
  // bounds.
  if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d))
    return std::nullopt;
  if (text.size() > 10) {
    if (text.size() < 19 || text[10] != ' ' || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi) ||
        text[16] != ':' || !digits(17, 2, sec))
      return std::nullopt;
    if (text.size() > 19) {
      // A fraction of a second, which the list does not show.
      if (text[19] != '.' || text.size() == 20) return std::nullopt;
      for (size_t i = 20; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
  }
  // The day is held against 31 for every month, and a leap second of 60 is refused.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return SqlTimestamp{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                      static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(sec)};
}

WString GetTextFieldValue(OdbcStatement& row, int field) { return row.GetText(field).value_or(WString()); }

// NULL and unreadable text both give 0, so a caller cannot tell them from a stored zero.
int64_t GetFieldInt(OdbcStatement& row, int field) {
  std::string text;
  if (!row.GetAscii(field, text)) return 0;
  return LeadingInteger(std::string_view(text));
}

WString GetBitFieldText(OdbcStatement& row, int field) {
  const std::optional<WString> text = row.GetText(field);
  if (!text || text->empty()) return {};
  return i18n_string(BitTextIsTrue(*text) ? "ids_true" : "ids_false");
}

// Picks the reader by column type. Decimals keep the server's own text, while doubles are rounded
// to the configured number of places. A type of 0, left when neither the driver nor the
// configuration row gave one, shows as empty.
WString GetFieldText(OdbcStatement& row, int field, int type) {
  switch (type) {
    case DbColText:
    case DbColFile:
    case DbColDecimal: return GetTextFieldValue(row, field);
    case DbColBigInt:
    case DbColInt:
    case DbColSmallInt:
    case DbColDouble: {
      std::string text;
      return row.GetAscii(field, text) ? NarrowFieldText(text, type) : WString();
    }
    case DbColTimestamp: return FormatDbTimestamp(row.GetTimestamp(field));
    case DbColDate: return FormatDbDate(row.GetTimestamp(field));
    case DbColBool: return GetBitFieldText(row, field);
    default: return {};
  }
}
