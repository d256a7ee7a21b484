// A small RAII layer over unixODBC's wide API: the environment (ODBC 3), a connection, statements with typed
// parameters (blobs sent at execution time in chunks), fields read in chunks, and diagnostics with their
// ODBC-3 states and native codes. Every value reaches the server as a bound parameter; a statement's text is
// made by the statement builders only. Errors throw DbException.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/wstr.h"

// One diagnostic record of a failed call.
struct OdbcDiag {
  std::string state;  // five characters, ODBC 3 ("42P04", "HY000", ...)
  int32_t native = 0;
  WString message;    // as the driver gave it, with its "[vendor][driver]" origin
};

// A failed ODBC call: the driver's diagnostics, and the texts composed from them the way the Windows
// framework's database exception does (error text, one line per record; state text "State:%s,Native:%d,
// Origin:%s", one line per record).
class DbException : public std::exception {
 public:
  DbException() = default;
  DbException(short retCode, std::vector<OdbcDiag> records);
  // An error of this program's own (no driver record), such as a refused identifier.
  static DbException Own(WStringView text);
  const char* what() const noexcept override { return what_.c_str(); }

  short retCode = 0;
  std::vector<OdbcDiag> records;
  WString errorText;
  WString stateText;

  bool HasState(std::string_view state) const;
  bool HasNative(int32_t native) const;
  // Whether the records say that the connection went away (a communication failure, a server shut down).
  bool SaysConnectionLost() const;
  // Set by the connection's owner when the connection was found dead after the error.
  bool lost = false;

 private:
  void Compose();
  std::string what_;
};

// Values of parameters. A text is sent as UTF-16; a decimal as its validated text with its scale; a blob at
// execution time from memory the caller keeps alive until the statement has run.
struct SqlTimestamp {
  int16_t year = 0;
  uint16_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const SqlTimestamp&, const SqlTimestamp&) = default;
};
struct SqlDate {
  int16_t year = 0;
  uint16_t month = 0, day = 0;
  friend bool operator==(const SqlDate&, const SqlDate&) = default;
};
struct SqlDecimal {
  WString text;
  int scale = 0;
  friend bool operator==(const SqlDecimal&, const SqlDecimal&) = default;
};
struct SqlBlob {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  // Sent at execution time in chunks (drivers that stream them never hold the whole block), or bound as
  // one buffer (drivers that would first gather the chunks into a copy of their own).
  bool atExecution = true;
  friend bool operator==(const SqlBlob&, const SqlBlob&) = default;
};
struct SqlNull {
  friend bool operator==(const SqlNull&, const SqlNull&) = default;
};
using SqlValue = std::variant<SqlNull, int32_t, int64_t, double, bool, WString, SqlDecimal, SqlTimestamp, SqlDate,
                              SqlBlob>;

// A statement text with one "?" per parameter, in order.
struct DbStatement {
  WString sql;
  std::vector<SqlValue> params;
  DbStatement& Add(WStringView text) {
    sql += text;
    return *this;
  }
  DbStatement& Add(WStringView text, SqlValue value) {
    sql += text;
    params.push_back(std::move(value));
    return *this;
  }
  DbStatement& Append(const DbStatement& other) {
    sql += other.sql;
    params.insert(params.end(), other.params.begin(), other.params.end());
    return *this;
  }
};

// The process's ODBC environment (ODBC 3 behaviour), made on first use.
class OdbcEnv {
 public:
  static std::shared_ptr<OdbcEnv> Shared();
  OdbcEnv();
  ~OdbcEnv();
  OdbcEnv(const OdbcEnv&) = delete;
  OdbcEnv& operator=(const OdbcEnv&) = delete;
  void* handle() const { return env_; }

 private:
  void* env_ = nullptr;
};

class OdbcConnection {
 public:
  OdbcConnection();
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Opens with the connection string, never letting the driver show a dialog; throws on failure. May run on
  // any thread; the connection is used by one thread at a time.
  void Open(WStringView connectionString, int loginTimeoutSeconds);
  void Close() noexcept;
  bool IsOpen() const { return open_; }
  // Whether the driver knows the connection to be gone (the server went away).
  bool IsDead() const;

  // Transactions: autocommit is on between them.
  bool CanTransact();
  void BeginTrans();
  void CommitTrans();
  void Rollback() noexcept;
  bool InTransaction() const { return inTransaction_; }

  // Runs a statement that returns no rows.
  void Execute(const DbStatement& statement);
  void Execute(WStringView sql) { Execute(DbStatement{WString(sql), {}}); }

  void* handle() const { return dbc_; }

 private:
  std::shared_ptr<OdbcEnv> env_;
  void* dbc_ = nullptr;
  bool open_ = false;
  bool inTransaction_ = false;
  std::optional<bool> canTransact_;
};

// How a column of a block of rows is read: not at all, as narrow text (numbers and dates as text are ASCII in
// every client encoding), as narrow text that the driver gives as UTF-8, as UTF-16 text, or as a timestamp.
// `room` is the characters (of narrow text: bytes) one field holds at least.
enum class OdbcBlockKind : uint8_t { None, Narrow, Utf8, Wide, Timestamp };
struct OdbcBlockColumn {
  OdbcBlockKind kind = OdbcBlockKind::None;
  size_t room = 0;
  friend bool operator==(const OdbcBlockColumn&, const OdbcBlockColumn&) = default;
};

struct OdbcColumnInfo {
  WString name;
  int16_t sqlType = 0;
  int16_t scale = 0;
};

class OdbcStatement {
 public:
  explicit OdbcStatement(OdbcConnection& connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  // Prepares, binds every parameter with its type and executes; blobs go in chunks at execution time. A
  // statement of the same text as the last one runs again on its preparation, with the new parameters.
  void Execute(const DbStatement& statement);
  // Moves to the next row of the result; false past the last one.
  bool Fetch();
  int ColumnCount();
  OdbcColumnInfo Describe(int column);  // 0-based
  // Fields of the current row, 0-based, each read once and in order; nothing for NULL.
  std::optional<WString> GetText(int column);
  std::optional<SqlTimestamp> GetTimestamp(int column);
  // A field as narrow text, for numbers (false for NULL): a page reads one for every record it shows, and the
  // drivers give these without a wide copy.
  bool GetAscii(int column, std::string& out);
  // Appends the field's bytes to out (false for NULL); the first read learns the length where the driver tells
  // it, so the rest goes into one block sized once.
  bool GetBinary(int column, std::vector<uint8_t>& out);
  // Rows read in blocks into bound columns, one fetch for many rows instead of a call for every field. The
  // binding stays for the results to come (a layout like the last one is not bound again); Fetch goes back to
  // one row at a time. A text column's room grows to the longest field it has met, up to a bound of memory.
  void BindBlock(const std::vector<OdbcBlockColumn>& columns, size_t rows);
  // Fetches the next block: the number of its rows, 0 past the end. A row the driver could not read ends the
  // block before it, and the next call throws its error.
  size_t FetchBlock();
  // Fields of the block's row (below the count), columns 0-based; false for NULL. `whole` is false for a field
  // longer than its room: the text is its first part. Narrow and UTF-8 columns give bytes.
  bool BlockNarrow(size_t row, int column, std::string_view& text, bool& whole) const;
  bool BlockWide(size_t row, int column, WStringView& text, bool& whole) const;
  std::optional<SqlTimestamp> BlockTimestamp(size_t row, int column) const;
  // Rows changed by the last statement (-1 when the driver cannot tell).
  int64_t RowCount();
  void CloseCursor() noexcept;
  void* handle() const { return stmt_; }

 private:
  void SendAtExecution(const DbStatement& statement);
  void UnbindBlock() noexcept;
  void BindBlockColumn(size_t column);
  struct Params;
  std::unique_ptr<Params> params_;  // bound last, while their statement is the prepared one
  struct BlockBuffer {
    OdbcBlockColumn column;  // the room the buffer holds
    size_t bytes = 0;        // of one field, its terminator included
    std::vector<char> data;
    std::vector<int64_t> indicators;  // SQLLEN
    size_t longest = 0;               // characters of the longest text met since the room was bound
  };
  void* stmt_ = nullptr;
  std::vector<OdbcBlockColumn> blockLayout_;  // as asked for; empty when no block is bound
  std::vector<BlockBuffer> block_;
  size_t blockRows_ = 0;
  uint64_t fetched_ = 0;                   // SQLULEN, set by the driver
  std::vector<uint16_t> rowStatus_;        // SQLUSMALLINT, set by the driver
  std::optional<DbException> blockError_;  // of a row that ended the last block
  WString prepared_;                   // the text of the statement prepared last
  std::vector<char16_t> textBuffer_;  // one piece of a text field, kept from field to field
};

// Throws DbException with the handle's diagnostics unless rc is a success (or no-data when allowed).
void OdbcCheck(short rc, short handleType, void* handle, bool noDataIsSuccess = true);
// The diagnostic records of a handle.
std::vector<OdbcDiag> OdbcDiagnostics(short handleType, void* handle);

// The drivers the driver manager lists, in its order, each with the library its "Driver" attribute names
// (empty when it names none); throws with the environment's records when the first fetch fails.
struct OdbcDriverEntry {
  WString description;
  std::string library;
};
std::vector<OdbcDriverEntry> EnumerateOdbcDrivers();
// Whether the driver's library can be loaded (a driver registered but not installed cannot).
bool OdbcDriverLoads(const OdbcDriverEntry& driver);
