// The image database connection: connecting from the connect form or the profile (the login runs off the
// user-interface thread), the format check of the '@VER' row, the column definitions read back from the
// server, transactions, the readers that turn a field into the list's text, and the date and number formats.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "database/columns.h"
#include "database/kinds.h"
#include "database/odbc.h"
#include "database/status.h"

class QDateTime;

// "%s\r\n%s" of error text and state text (with a full stop added where the error text has no end); the
// state text alone; or "ODBC: %hd" with the return code.
WString DbExceptionText(const DbException& e);

// The login time-out of a connection attempt, in seconds.
constexpr int kDbLoginTimeoutSeconds = 15;

class CDb {
 public:
  CDb();
  ~CDb();
  CDb(const CDb&) = delete;
  CDb& operator=(const CDb&) = delete;

  WString databaseName;
  DbKind kind = DbKindOther;
  // Set (on the user-interface thread) while long steps run on a worker: nothing else may use the connection.
  bool busy = false;
  int configVersion = 0;
  std::vector<DbColumnDef> columns;
  // The server's largest packet (MySQL and MariaDB: a blob must fit in one); 0 when there is no limit.
  uint64_t maxPacket = 0;

  // Opens on the connection string; the login runs on a worker thread while this thread goes on painting.
  // Throws DbException on failure.
  void Open(WStringView connectionString, int loginTimeoutSeconds = kDbLoginTimeoutSeconds);
  void Close() noexcept;
  bool IsOpen() const;
  OdbcConnection& Connection() { return *connection_; }
  bool CanTransact();
  // The statement the list's pages are read with: kept with the connection, so that a page of the same form as
  // the last one runs on its preparation.
  OdbcStatement& PageStatement();

  // The connection went away under a step (the server stopped, the network broke): the next step connects again
  // on the same string, once; Unreachable when that fails (the connection stays lost, the next step tries again).
  bool Lost() const { return lost_; }
  DbStatus Reconnect();
  // The status of a step that failed with the error: the connection is marked lost when the error or the driver
  // says it went away.
  DbStatus Failure(DbException e, const char* key);

  // Runs a statement that gives no rows; throws DbException.
  void Execute(const DbStatement& statement);
  // The first field of the first row as a number (a COUNT); 0 without a row or on any error.
  int64_t QueryInt(const DbStatement& statement);
  // The same, throwing DbException on an error.
  int64_t QueryCount(const DbStatement& statement);

  // Decides whether the data source holds an image database of this format and reads its columns. A column
  // that cannot be used, or a configuration row that cannot be read, is a note of a status that is still ok.
  DbStatus LoadConfig();
  DbStatus CheckVersion();
  DbStatus LoadColumns();
  // "SELECT CID, CTIME, CIMAGE, <user columns> FROM TBMAINZY": the field i of a row is columns[i].
  WString SelectColumnsSql() const;
  // The index of the definition with the id (exact match), or -1.
  int ColumnIndex(WStringView id) const;

 private:
  bool ProbeIndex(const DbColumnDef& def);
  std::unique_ptr<OdbcConnection> connection_;
  std::unique_ptr<OdbcStatement> pageStatement_;  // of connection_, which it must not outlive
  WString connectionString_;
  int loginTimeoutSeconds_ = kDbLoginTimeoutSeconds;
  bool lost_ = false;
};

// A transaction over a CDb for the life of the guard: begun when the driver supports transactions, rolled
// back when the guard is left without Commit. A guard made inside another's transaction joins it.
class DbTransaction {
 public:
  explicit DbTransaction(CDb& db);
  ~DbTransaction();
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;
  void Commit();
  bool Began() const { return open_; }

 private:
  CDb& db_;
  bool open_ = false;
};

// A step the model refuses from inside, thrown by its helpers and returned by RunDbStep as the step's status.
struct DbRefusal {
  DbStatus status;
};

// Runs one step of a command: a lost connection is made again first; a database error becomes the status, led
// by the sentence of `key`; a DbRefusal gives its own status; running out of memory is a status too.
DbStatus RunDbStep(CDb& db, const char* key, const std::function<void()>& steps);
// The same in one transaction: a failure rolls everything back.
DbStatus RunInTransaction(CDb& db, const char* key, const std::function<void()>& steps);

// Long steps (a new database and its schema, a record with its images) go to the runner the application
// sets: it runs them on a worker and keeps the user-interface thread showing their progress until they end.
// What they throw is thrown again here, on the calling thread (the model shows nothing, so they show
// nothing). The connection is busy meanwhile. Without a runner the steps run here.
using DbLongRunner = std::function<void(const std::function<void()>& steps)>;
void SetDbLongRunner(DbLongRunner runner);
void RunDbLong(CDb& db, const std::function<void()>& steps);

// Connects: with a form its values, else the profile's; nothing is tried without a driver, a host (where the
// kind has one) and a database name (Silent). The CDb is open afterwards exactly when the status is ok.
DbStatus ConnectDatabase(CDb& db, const DbConnectParams* form, bool withDatabase);
// Sets kind and name, builds the connection string and opens. An empty user on a server kind is refused.
DbStatus OpenWithConnectionString(CDb& db, const DbConnectParams& params, bool withDatabase);

// ---- display formats ----

// The date format (0-8; 7 and 8 alike) and the number of decimals (0-6) of doubles, read at start-up from
// the profile section "Db" (DateFormat, Decimal) and changed by the options dialog.
struct DbDisplaySettings {
  int dateFormat = 0;
  int decimals = 2;
  WString NumberFormat() const;  // "%.2f" for 2 decimals
};
DbDisplaySettings& DbSettings();
void ReadDbDisplaySettings();
// The forms of the date format setting; empty for a value without a date.
WString FormatDbTimestamp(const std::optional<SqlTimestamp>& value);
WString FormatDbDate(const std::optional<SqlTimestamp>& value);
WString FormatOleDateTime(const QDateTime& value);
WString FormatOleDate(const QDateTime& value);

// ---- field readers (the current row of a statement; fields read in increasing order) ----

WString GetFieldText(OdbcStatement& row, int field, int type);
// The leading decimal integer of the field's text (0 when it has none or is NULL).
int64_t GetFieldInt(OdbcStatement& row, int field);
WString GetTextFieldValue(OdbcStatement& row, int field);
WString GetBitFieldText(OdbcStatement& row, int field);
// The "true" rule of a boolean given as text: its first character is '1' (or t/y of a server that spells it).
bool BitTextIsTrue(WStringView text);
// The leading decimal integer of a text, as the framework's integer reading of a text value.
int64_t LeadingInteger(WStringView text);
int64_t LeadingInteger(std::string_view text);
// A number as the list shows it.
WString DecimalText(int64_t value);
// The list's text of a field of a number or boolean column read as narrow text (never NULL).
WString NarrowFieldText(std::string_view text, int type);
// UTF-8 into UTF-16; false (out unspecified) for anything but well-formed UTF-8 without a zero.
bool StrictUtf8ToW(std::string_view text, WString& out);
// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss" with an optional fraction of a second, each part in its range; nothing
// for any other text.
std::optional<SqlTimestamp> IsoTimestampText(std::string_view text);
