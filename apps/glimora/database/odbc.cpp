/*
 * Wraps the ODBC driver manager in objects that own its handles and turns failing calls into
 * DbException with the driver's diagnostics. Connections share one environment; a statement
 * prepares and binds a DbStatement, runs it, and then gives its rows either in bound blocks
 * (BindBlock, FetchBlock, the Block readers) or one at a time (Fetch, the Get readers). Prepared
 * text, parameter buffers and block bindings survive from one run to the next, so repeated queries
 * skip that work. The driver keeps raw addresses into these buffers, which therefore must not move
 * while they are bound.
 */
#include "database/odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

// W() passes char16_t storage to the driver manager by a plain pointer cast, which holds only when
// both types have the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");
// The indicators and row states are kept in fixed-width vectors whose addresses the driver writes
// through as its own types; other sizes would make it write past them.
static_assert(sizeof(SQLLEN) == sizeof(int64_t) && sizeof(SQLULEN) == sizeof(uint64_t) &&
                  sizeof(SQLUSMALLINT) == sizeof(uint16_t),
              "the block buffers hold the driver manager's lengths");

namespace {

// The ODBC prototypes take non-const pointers even for input text, hence the const_cast. The
// pointer is good only while the string lives unchanged.
SQLWCHAR* W(const WString& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str())); }

// Success with information also covers truncated data, so code that reads in pieces has to look at
// the return code itself as well.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Blobs go to the driver in pieces of this size, so that a driver that streams them never needs the whole
// block twice.
constexpr size_t kPutChunk = size_t{4} << 20;
// Texts are read in pieces of this many characters.
constexpr size_t kTextChunk = 4096;
// The first read of a binary field, which learns its length.
constexpr size_t kBinaryProbe = 64 * 1024;
// A text column of a block grows its room to the longest field met while its buffer stays within this.
constexpr size_t kBlockColumnBytes = size_t{4} << 20;
// A declared size up to this many characters is a wide column's first room; a larger one is not taken on trust
// for every field of the block (most texts are short), the room grows instead.
constexpr size_t kDeclaredRoom = 1024;

// The framework's error texts keep the message without its "[vendor][driver]" origin.
WString StripOrigin(const WString& message, WString* origin) {
  // "[vendor][driver]Bad name" is cut after the second bracket: the origin is "[vendor][driver]",
  // the message "Bad name". A bracket that is not closed stays in the message.
  size_t pos = 0;
  while (pos < message.size() && message[pos] == u'[') {
    const size_t end = message.find(u']', pos);
    if (end == WString::npos) break;
    pos = end + 1;
  }
  if (origin) *origin = message.substr(0, pos);
  return message.substr(pos);
}

}  // namespace

DbException::DbException(short rc, std::vector<OdbcDiag> recs) : retCode(rc), records(std::move(recs)) { Compose(); }

// For errors found by this program rather than reported by the driver. There are no records, so
// HasState, HasNative and SaysConnectionLost answer false.
DbException DbException::Own(WStringView text) {
  DbException e;
  e.retCode = SQL_ERROR;
  e.errorText = WString(text);
  e.what_ = WToUtf8(text);
  return e;
}

// Builds one line per record in each of the two texts. Without records what() still says
// something, for example "ODBC error -1" for SQL_ERROR.
void DbException::Compose() {
  errorText.clear();
  stateText.clear();
  for (const OdbcDiag& d : records) {
    WString origin;
    errorText += StripOrigin(d.message, &origin) + u"\n";
    stateText += Format(u"State:%s,Native:%d,Origin:%s\n", Utf8ToW(d.state), d.native, origin);
  }
  what_ = WToUtf8(errorText.empty() ? stateText : errorText);
  if (what_.empty()) what_ = "ODBC error " + std::to_string(retCode);
}

bool DbException::HasState(std::string_view state) const {
  return std::any_of(records.begin(), records.end(), [&](const OdbcDiag& d) { return d.state == state; });
}

bool DbException::HasNative(int32_t native) const {
  return std::any_of(records.begin(), records.end(), [&](const OdbcDiag& d) { return d.native == native; });
}

bool DbException::SaysConnectionLost() const {
  // ODBC's connection class 08 (but 08001, a connection never made, and 08004, refused), PostgreSQL's shut-down
  // states, and MySQL's "server has gone away" and "lost connection" errors.
  return std::any_of(records.begin(), records.end(), [](const OdbcDiag& d) {
    // "08S01", a link that failed while in use, counts as lost; the two excluded states mean that
    // there was no connection to lose.
    const bool connection = d.state.size() == 5 && d.state.compare(0, 2, "08") == 0 && d.state != "08001" &&
                            d.state != "08004";
    return connection || d.state == "57P01" || d.state == "57P02" || d.state == "57P03" || d.native == 2006 ||
           d.native == 2013;
  });
}

// Must run right after the failing call, because the next call on the same handle replaces its
// records. Records are numbered from 1, and reading stops at the first that cannot be had; the
// limit of 64 ends the loop even if a driver keeps answering.
std::vector<OdbcDiag> OdbcDiagnostics(short handleType, void* handle) {
  std::vector<OdbcDiag> out;
  if (!handle) return out;
  for (SQLSMALLINT i = 1; i <= 64; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // The first call has no text buffer and only learns the message's length; the second reads
    // into a buffer of that length plus the terminator.
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, nullptr, 0, &length);
    if (!Ok(rc)) break;
    std::vector<SQLWCHAR> text(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) + 1, 0);
    rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                        &length);
    if (!Ok(rc)) break;
    OdbcDiag d;
    for (SQLWCHAR c : state)
      if (c) d.state.push_back(static_cast<char>(c));
    d.native = native;
    d.message.assign(reinterpret_cast<const char16_t*>(text.data()));
    out.push_back(std::move(d));
  }
  return out;
}

// SQL_NO_DATA is an error unless the caller says otherwise: in ODBC 3 an UPDATE or DELETE that
// touches no row returns it, which is no failure.
void OdbcCheck(short rc, short handleType, void* handle, bool noDataIsSuccess) {
  if (Ok(rc) || (noDataIsSuccess && rc == SQL_NO_DATA)) return;
  throw DbException(rc, OdbcDiagnostics(handleType, handle));
}

// ---- environment ----

OdbcEnv::OdbcEnv() {
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw DbException::Own(u"The ODBC driver manager could not make an environment.");
  // The version has to be declared before a connection handle can be allocated from this
  // environment.
  const SQLRETURN rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(rc)) {
    // The constructor throws, so no destructor frees the handle: it goes here, after its records are read.
    DbException e(rc, OdbcDiagnostics(SQL_HANDLE_ENV, env));
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw e;
  }
  env_ = env;
}

OdbcEnv::~OdbcEnv() {
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// The static holds only a weak reference, so the environment goes with its last user and a later
// call makes a new one. The lock covers both the look-up and the making; otherwise two threads
// could each make one.
std::shared_ptr<OdbcEnv> OdbcEnv::Shared() {
  static std::mutex lock;  // guards shared
  static std::weak_ptr<OdbcEnv> shared;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<OdbcEnv> env = shared.lock();
  if (!env) {
    env = std::make_shared<OdbcEnv>();
    shared = env;
  }
  return env;
}

std::vector<OdbcDriverEntry> EnumerateOdbcDrivers() {
  // The position of the enumeration is kept in the environment, so a private one stops another
  // user of the shared environment from disturbing it.
  OdbcEnv env;
  std::vector<OdbcDriverEntry> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR description[260] = {};
    // "key=value" pairs, each ended by a zero, the list by a second zero.
    std::vector<SQLWCHAR> attributes(4096, 0);
    SQLSMALLINT length = 0, attributesLength = 0;
    // The size passed is two short of the buffer, so its last two units stay zero and the parsing
    // below finds an end even when the list was truncated.
    const SQLRETURN rc = SQLDriversW(env.handle(), direction, description, 260, &length, attributes.data(),
                                     static_cast<SQLSMALLINT>(attributes.size() - 2), &attributesLength);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      // A failure on the first call is thrown, while "no data" there just means an empty list. A
      // failure later ends the list with the drivers found so far.
      if (direction == SQL_FETCH_FIRST && rc != SQL_NO_DATA) throw DbException(rc, OdbcDiagnostics(SQL_HANDLE_ENV, env.handle()));
      break;
    }
    OdbcDriverEntry entry;
    entry.description.assign(reinterpret_cast<const char16_t*>(description));
    // Steps from pair to pair. "Driver=libx.so" has 14 characters: the library is what follows the
    // first 7, and the position moves on by 15, over the zero. The empty pair at the end stops the
    // loop.
    for (size_t at = 0; at < attributes.size() && attributes[at];) {
      const WString pair(reinterpret_cast<const char16_t*>(attributes.data() + at));
      if (pair.size() > 7 && EqualsNoCase(WStringView(pair).substr(0, 7), u"Driver=")) entry.library = WToUtf8(pair.substr(7));
      at += pair.size() + 1;
    }
    drivers.push_back(std::move(entry));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

bool OdbcDriverLoads(const OdbcDriverEntry& driver) {
  if (driver.library.empty()) return true;  // the driver manager knows where it is; only it can tell
  // Loaded as the driver manager loads it when it connects: a bare file name by the library search path, else
  // from the manager's own driver folder ("odbc" beside the manager's library).
  std::vector<std::string> candidates{driver.library};
  if (driver.library.find('/') == std::string::npos) {
    // Finds the file that the manager's own function was loaded from. With "/usr/lib/libodbc.so"
    // the second candidate is "/usr/lib/odbc/" followed by the driver's file name.
    Dl_info self{};
    void* manager = dlsym(RTLD_DEFAULT, "SQLDriversW");
    if (manager && dladdr(manager, &self) && self.dli_fname) {
      std::string folder(self.dli_fname);
      folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
      candidates.push_back(folder + "/odbc/" + driver.library);
    }
  }
  // A driver that loads stays loaded, as the driver manager keeps it once it has connected: unloading it would
  // take libraries that keep what they set up (Kerberos' key store below psqlODBC) along with their memory.
  for (const std::string& path : candidates)
    if (dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) return true;
  return false;
}

// ---- connection ----

OdbcConnection::OdbcConnection() : env_(OdbcEnv::Shared()) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  OdbcCheck(SQLAllocHandle(SQL_HANDLE_DBC, env_->handle(), &dbc), SQL_HANDLE_ENV, env_->handle());
  dbc_ = dbc;
}

// The order matters: ODBC refuses to free a connection handle that is still connected.
OdbcConnection::~OdbcConnection() {
  Close();
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

// Can be called again on an open connection, which is closed first. If connecting fails, the
// object stays closed and can be tried again.
void OdbcConnection::Open(WStringView connectionString, int loginTimeoutSeconds) {
  Close();
  // The login timeout works only when set before connecting. Its result is not checked, so a
  // driver without this option can still connect. A negative value becomes 0, which in ODBC means
  // waiting without a limit.
  SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(std::max(loginTimeoutSeconds, 0))), 0);
  const WString text(connectionString);
  SQLSMALLINT outLength = 0;
  std::vector<SQLWCHAR> out(1024, 0);
  const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, W(text), SQL_NTS, out.data(),
                                         static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
  OdbcCheck(rc, SQL_HANDLE_DBC, dbc_, false);
  open_ = true;
  // The answer belonged to the previous connection; another server or driver may differ.
  canTransact_.reset();
}

// False means "not known to be dead": it is also the answer for a closed connection and for a
// driver that does not support the attribute.
bool OdbcConnection::IsDead() const {
  if (!open_) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return Ok(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) && dead == SQL_CD_TRUE;
}

void OdbcConnection::Close() noexcept {
  if (!open_) return;
  // ODBC refuses to disconnect while a transaction is open, so it is undone first. Work that was
  // not committed is lost on closing.
  if (inTransaction_) Rollback();
  SQLDisconnect(dbc_);
  open_ = false;
}

// Asked once per connection and then remembered. A driver that cannot answer is taken as having no
// transactions.
bool OdbcConnection::CanTransact() {
  if (!canTransact_) {
    SQLUSMALLINT capable = SQL_TC_NONE;
    const SQLRETURN rc = SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr);
    canTransact_ = Ok(rc) && capable != SQL_TC_NONE;
  }
  return *canTransact_;
}

// ODBC has no call to begin a transaction: with autocommit off, the next statement starts one,
// which lasts until SQLEndTran.
void OdbcConnection::BeginTrans() {
  OdbcCheck(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                               SQL_IS_UINTEGER),
            SQL_HANDLE_DBC, dbc_);
  inTransaction_ = true;
}

void OdbcConnection::CommitTrans() {
  OdbcCheck(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_);
  // Reached only when the commit succeeded. After a failed one the flag stays set, so Rollback or
  // Close still ends the transaction.
  inTransaction_ = false;
  SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

// Does nothing outside a transaction, so it may be called in clean-up code without asking first.
// It reports no errors.
void OdbcConnection::Rollback() noexcept {
  if (!inTransaction_) return;
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  inTransaction_ = false;
  SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
}

void OdbcConnection::Execute(const DbStatement& statement) {
  // The temporary statement takes its cursor and bindings with it at the end, so this suits
  // statements whose rows are not wanted.
  OdbcStatement s(*this);
  s.Execute(statement);
}

// ---- statements ----

OdbcStatement::OdbcStatement(OdbcConnection& connection) {
  // Disconnecting frees the statement handles of a connection, so a statement object has to be
  // destroyed before its connection is closed.
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  OdbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt), SQL_HANDLE_DBC, connection.handle());
  stmt_ = stmt;
}

OdbcStatement::~OdbcStatement() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

// ---- blocks of rows ----

namespace {

bool IsText(OdbcBlockKind kind) {
  return kind == OdbcBlockKind::Narrow || kind == OdbcBlockKind::Utf8 || kind == OdbcBlockKind::Wide;
}
size_t UnitOf(OdbcBlockKind kind) { return kind == OdbcBlockKind::Wide ? sizeof(SQLWCHAR) : 1; }

// The largest room a text column's buffer of `rows` fields takes.
size_t RoomBound(OdbcBlockKind kind, size_t rows) { return kBlockColumnBytes / rows / UnitOf(kind) - 1; }

// A wide text column's room: the size the server declares for it where that is within the bound (a server that
// keeps to it never truncates, and some drivers refuse a truncated row of a block instead of warning), else the
// guess.
// Narrow rooms keep their guess: drivers may fill the whole room of every narrow field.
size_t DeclaredRoom(SQLHSTMT stmt, size_t column, size_t guess, size_t bound) {
  SQLULEN size = 0;
  SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
  // Only the size is wanted. The name does not fit in one unit, but that gives success with
  // information, which Ok accepts.
  SQLWCHAR name[1];
  const SQLRETURN rc = SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(column + 1), name, 1, &nameLength, &type, &size,
                                       &digits, &nullable);
  // Size 0 means that the driver does not know it. With a guess of 64 and a bound of 1024, a
  // declared 255 gives room 255, while a declared 4000 falls back to 64.
  if (!Ok(rc) || size == 0 || size > bound) return guess;
  return std::max<size_t>(guess, size);
}

}  // namespace

// Gives column c its buffer for blockRows_ rows and tells the driver the address. The fields lie
// b.bytes apart, so row r starts at r * b.bytes, as the Block readers compute it. A column of kind
// None stays unbound.
void OdbcStatement::BindBlockColumn(size_t c) {
  BlockBuffer& b = block_[c];
  SQLSMALLINT type = SQL_C_CHAR;
  switch (b.column.kind) {
    case OdbcBlockKind::None: return;
    case OdbcBlockKind::Timestamp:
      type = SQL_C_TYPE_TIMESTAMP;
      b.bytes = sizeof(SQL_TIMESTAMP_STRUCT);
      break;
    case OdbcBlockKind::Wide: type = SQL_C_WCHAR; [[fallthrough]];
    // One unit more than the room, for the terminating zero that the driver writes after a text.
    default: b.bytes = (b.column.room + 1) * UnitOf(b.column.kind); break;
  }
  b.indicators.assign(blockRows_, 0);
  // This may move the buffer, so the SQLBindCol below has to follow; it replaces the column's
  // earlier binding.
  b.data.assign(b.bytes * blockRows_, 0);
  OdbcCheck(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(c + 1), type, b.data.data(), static_cast<SQLLEN>(b.bytes),
                       reinterpret_cast<SQLLEN*>(b.indicators.data())),
            SQL_HANDLE_STMT, stmt_, false);
}

// Sets up block reading, or keeps the present set-up when columns and row count are the same.
// blockLayout_ holds the columns as they were asked for, not with their grown rooms; that is why a
// repeated request still compares equal.
void OdbcStatement::BindBlock(const std::vector<OdbcBlockColumn>& columns, size_t rows) {
  rows = std::max<size_t>(rows, 1);
  blockError_.reset();
  if (columns == blockLayout_ && rows == blockRows_) {
    // Rooms that the last results overflowed grow now, between results.
    for (size_t c = 0; c < block_.size(); ++c) {
      BlockBuffer& b = block_[c];
      const size_t longest = std::exchange(b.longest, 0);
      // For 100 rows of wide text the bound is 4194304 / 100 / 2 - 1 = 20970 characters.
      const size_t bound = RoomBound(b.column.kind, rows);
      if (longest <= b.column.room || b.column.room >= bound) continue;
      // At least doubles, so that slowly growing texts do not cause a new binding each time. From
      // room 64, a longest text of 100 gives 128 and one of 500 gives 500, within the bound.
      b.column.room = std::min(std::max(longest, b.column.room * 2), bound);
      BindBlockColumn(c);
    }
    return;
  }
  UnbindBlock();
  // Until every column is bound, the statement reads one row at a time.
  try {
    blockRows_ = rows;
    block_.assign(columns.size(), BlockBuffer{});
    for (size_t c = 0; c < columns.size(); ++c) {
      BlockBuffer& b = block_[c];
      b.column = columns[c];
      if (b.column.kind == OdbcBlockKind::Wide)
        b.column.room = DeclaredRoom(stmt_, c, b.column.room, std::min(RoomBound(b.column.kind, rows), kDeclaredRoom));
      BindBlockColumn(c);
    }
    rowStatus_.assign(rows, 0);
    OdbcCheck(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt_, false);
    OdbcCheck(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), SQL_HANDLE_STMT,
              stmt_, false);
    // The driver keeps the addresses of fetched_ and of the row states and writes there on each
    // fetch, so neither may move while the block is bound.
    OdbcCheck(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), SQL_HANDLE_STMT, stmt_, false);
    OdbcCheck(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0), SQL_HANDLE_STMT, stmt_, false);
  } catch (...) {
    UnbindBlock();
    throw;
  }
  // Set last, so a layout that is not empty means a complete binding; FetchBlock relies on this.
  blockLayout_ = columns;
}

// Also cleans up after a BindBlock that failed half-way, when block_ is filled but the layout is
// still empty. The driver's addresses are withdrawn before the vectors are cleared, and the row
// count returns to 1 for Fetch.
void OdbcStatement::UnbindBlock() noexcept {
  if (blockLayout_.empty() && block_.empty()) return;
  SQLFreeStmt(stmt_, SQL_UNBIND);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  blockLayout_.clear();
  block_.clear();
  blockRows_ = 0;
  blockError_.reset();
}

size_t OdbcStatement::FetchBlock() {
  // A row error met by the previous call, held back so that the rows before it could be delivered
  // first.
  if (blockError_) {
    DbException e = std::move(*blockError_);
    blockError_.reset();
    throw e;
  }
  if (blockLayout_.empty()) throw DbException::Own(u"No block of rows is bound.");
  fetched_ = 0;
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return 0;
  OdbcCheck(rc, SQL_HANDLE_STMT, stmt_, false);
  size_t rows = std::min<size_t>(fetched_, blockRows_);
  for (size_t r = 0; r < rows; ++r) {
    if (rowStatus_[r] != SQL_ROW_ERROR) continue;
    // The diagnostics are read now, since the next call on the statement would replace them. The
    // block is cut at this row, which also ends the loop.
    blockError_ = DbException(SQL_ERROR, OdbcDiagnostics(SQL_HANDLE_STMT, stmt_));
    rows = r;
  }
  // The longest text of each column, for its room of the next result.
  for (BlockBuffer& b : block_) {
    if (!IsText(b.column.kind)) continue;
    const size_t unit = UnitOf(b.column.kind);
    for (size_t r = 0; r < rows; ++r) {
      const int64_t n = b.indicators[r];
      // The length is unknown but exceeds the room, so one more than the room is noted; that is
      // enough for BindBlock to grow the column.
      if (n == SQL_NO_TOTAL) b.longest = std::max(b.longest, b.column.room + 1);
      else if (n > 0) b.longest = std::max(b.longest, static_cast<size_t>(n) / unit);
    }
  }
  return rows;
}

// Returns false for NULL and then leaves both outputs alone. The view points into the block's
// buffer and is valid until the next fetch or binding. With room 10 and a field of 14 bytes, whole
// is false and the text holds the first 10.
bool OdbcStatement::BlockNarrow(size_t row, int column, std::string_view& text, bool& whole) const {
  const BlockBuffer& b = block_[static_cast<size_t>(column)];
  const int64_t n = b.indicators[row];
  if (n == SQL_NULL_DATA) return false;
  const size_t room = b.column.room;
  whole = n != SQL_NO_TOTAL && n >= 0 && static_cast<size_t>(n) <= room;
  text = std::string_view(b.data.data() + row * b.bytes, whole ? static_cast<size_t>(n) : room);
  return true;
}

bool OdbcStatement::BlockWide(size_t row, int column, WStringView& text, bool& whole) const {
  const BlockBuffer& b = block_[static_cast<size_t>(column)];
  const int64_t n = b.indicators[row];
  if (n == SQL_NULL_DATA) return false;
  const size_t room = b.column.room;
  // Indicators count bytes even for wide text: 24 means 12 characters. A negative one gives room +
  // 1, which fails the test for a whole text.
  const size_t chars = n >= 0 ? static_cast<size_t>(n) / sizeof(SQLWCHAR) : room + 1;
  whole = n != SQL_NO_TOTAL && chars <= room;
  text = WStringView(reinterpret_cast<const char16_t*>(b.data.data() + row * b.bytes), whole ? chars : room);
  return true;
}

std::optional<SqlTimestamp> OdbcStatement::BlockTimestamp(size_t row, int column) const {
  const BlockBuffer& b = block_[static_cast<size_t>(column)];
  if (b.indicators[row] == SQL_NULL_DATA) return std::nullopt;
  SQL_TIMESTAMP_STRUCT ts;
  // The buffer is a plain byte array, so the structure is copied out instead of being read in
  // place. Fractions of a second are dropped.
  std::memcpy(&ts, b.data.data() + row * b.bytes, sizeof ts);
  return SqlTimestamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
}

namespace {

// What one parameter is bound from; the storage lives until the statement has run.
struct ParamBuffer {
  SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT digits = 0;
  // One member is in use at a time, and value points to it. A buffer therefore must not be moved
  // or copied once it is filled.
  union {
    SQLINTEGER i32;
    SQLBIGINT i64;
    double f64;
    unsigned char bit;
    SQL_TIMESTAMP_STRUCT ts;
    SQL_DATE_STRUCT date;
  } scalar{};
  WString text;
  SQLLEN indicator = 0;
  SQLPOINTER value = nullptr;
  SQLLEN bufferLength = 0;
};

// Sets types, sizes and the value's address for one parameter. Numbers, dates and texts are copied
// into the buffer, but a blob is not: its memory must stay in place until the statement has run.
// The index is needed only for blobs sent at execution time.
void Fill(ParamBuffer& b, const SqlValue& v, size_t index) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, SqlNull>) {
          b.cType = SQL_C_CHAR;
          b.sqlType = SQL_VARCHAR;
          b.columnSize = 1;
          b.indicator = SQL_NULL_DATA;
        } else if constexpr (std::is_same_v<T, int32_t>) {
          b.cType = SQL_C_SLONG;
          b.sqlType = SQL_INTEGER;
          b.scalar.i32 = x;
          b.value = &b.scalar.i32;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          b.cType = SQL_C_SBIGINT;
          b.sqlType = SQL_BIGINT;
          b.columnSize = 19;
          b.scalar.i64 = x;
          b.value = &b.scalar.i64;
        } else if constexpr (std::is_same_v<T, double>) {
          b.cType = SQL_C_DOUBLE;
          b.sqlType = SQL_DOUBLE;
          b.columnSize = 15;
          b.scalar.f64 = x;
          b.value = &b.scalar.f64;
        } else if constexpr (std::is_same_v<T, bool>) {
          b.cType = SQL_C_BIT;
          b.sqlType = SQL_BIT;
          b.columnSize = 1;
          b.scalar.bit = x ? 1 : 0;
          b.value = &b.scalar.bit;
        } else if constexpr (std::is_same_v<T, WString>) {
          b.cType = SQL_C_WCHAR;
          b.sqlType = SQL_WVARCHAR;
          b.text = x;
          // The column size counts characters and is kept at 1 or more, even for an empty text;
          // the indicator below counts bytes.
          b.columnSize = std::max<SQLULEN>(b.text.size(), 1);
          b.value = b.text.data();
          b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
          b.bufferLength = b.indicator;
        } else if constexpr (std::is_same_v<T, SqlDecimal>) {
          // A decimal travels as text with its own scale, so its digits do not pass through a
          // binary floating-point number.
          b.cType = SQL_C_WCHAR;
          b.sqlType = SQL_DECIMAL;
          b.text = x.text;
          b.columnSize = 38;
          b.digits = static_cast<SQLSMALLINT>(x.scale);
          b.value = b.text.data();
          b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
          b.bufferLength = b.indicator;
        } else if constexpr (std::is_same_v<T, SqlTimestamp>) {
          b.cType = SQL_C_TYPE_TIMESTAMP;
          b.sqlType = SQL_TYPE_TIMESTAMP;
          // 19 is the length of "YYYY-MM-DD hh:mm:ss"; the fraction passed below is 0 to match.
          b.columnSize = 19;
          b.scalar.ts = SQL_TIMESTAMP_STRUCT{x.year, x.month, x.day, x.hour, x.minute, x.second, 0};
          b.value = &b.scalar.ts;
        } else if constexpr (std::is_same_v<T, SqlDate>) {
          b.cType = SQL_C_TYPE_DATE;
          b.sqlType = SQL_TYPE_DATE;
          b.columnSize = 10;
          b.scalar.date = SQL_DATE_STRUCT{x.year, x.month, x.day};
          b.value = &b.scalar.date;
        } else if constexpr (std::is_same_v<T, SqlBlob>) {
          b.cType = SQL_C_BINARY;
          b.sqlType = SQL_LONGVARBINARY;
          b.columnSize = static_cast<SQLULEN>(x.size);
          // Instead of an address the driver gets a token, and the indicator carries the size in
          // coded form: 1000 bytes give -1100. SendAtExecution then delivers the bytes.
          if (x.atExecution) {
            // The token that SQLParamData hands back: the parameter's position.
            b.value = reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(index + 1));
            b.indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(x.size));
          } else {
            // An empty blob still points somewhere: drivers refuse a null buffer.
            b.value = x.size ? const_cast<uint8_t*>(x.data) : static_cast<void*>(&b.scalar.bit);
            b.bufferLength = static_cast<SQLLEN>(x.size);
            b.indicator = static_cast<SQLLEN>(x.size);
          }
        }
      },
      v);
}

}  // namespace

// The parameters bound last, with the kind of each value: the same statement run again with values of the
// same fixed-size kinds takes its new values in the same buffers, without binding them again.
struct OdbcStatement::Params {
  std::vector<ParamBuffer> buffers;
  std::vector<size_t> kinds;  // the values' alternatives
};

namespace {

// NULL, texts, decimals and blobs are left out because their sizes, indicators or addresses were
// given at binding and can change with the value.
bool FixedSize(const SqlValue& v) {
  return std::holds_alternative<int32_t>(v) || std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<bool>(v) || std::holds_alternative<SqlTimestamp>(v) || std::holds_alternative<SqlDate>(v);
}

}  // namespace

void OdbcStatement::Execute(const DbStatement& statement) {
  // Ends the previous result but keeps the prepared text, the parameters and the bound columns,
  // which the steps below and BindBlock may reuse.
  SQLFreeStmt(stmt_, SQL_CLOSE);
  const size_t n = statement.params.size();
  bool again = params_ && !prepared_.empty() && statement.sql == prepared_ && params_->kinds.size() == n;
  for (size_t i = 0; again && i < n; ++i)
    again = FixedSize(statement.params[i]) && params_->kinds[i] == statement.params[i].index();
  if (again) {
    for (size_t i = 0; i < n; ++i) Fill(params_->buffers[i], statement.params[i], i);
  } else {
    // From here until the new set is complete params_ is empty, so if a step throws, the next run
    // binds afresh.
    params_.reset();
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    if (statement.sql != prepared_ || prepared_.empty()) {
      // Cleared before preparing, so that a failed prepare is not mistaken for a prepared
      // statement when the same text comes again.
      prepared_.clear();
      OdbcCheck(SQLPrepareW(stmt_, W(statement.sql), SQL_NTS), SQL_HANDLE_STMT, stmt_, false);
      prepared_ = statement.sql;
    }
    auto bound = std::make_unique<Params>();
    // Sized once before the first binding: growing the vector later would move buffers whose
    // addresses the driver already has.
    bound->buffers.resize(n);
    for (size_t i = 0; i < n; ++i) {
      ParamBuffer& b = bound->buffers[i];
      Fill(b, statement.params[i], i);
      OdbcCheck(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, b.cType, b.sqlType,
                                 b.columnSize, b.digits, b.value, b.bufferLength, &b.indicator),
                SQL_HANDLE_STMT, stmt_, false);
      bound->kinds.push_back(statement.params[i].index());
    }
    params_ = std::move(bound);
  }
  const SQLRETURN rc = SQLExecute(stmt_);
  if (rc == SQL_NEED_DATA) {
    try {
      SendAtExecution(statement);
    } catch (...) {
      // Takes the statement out of its waiting state; otherwise ODBC would refuse further calls on
      // it as out of sequence.
      SQLCancel(stmt_);
      throw;
    }
    return;
  }
  OdbcCheck(rc, SQL_HANDLE_STMT, stmt_);
}

// SQLParamData names the next parameter wanted, and its bytes follow in pieces. When it asks for
// no more, the statement has run, and that last return code is its result.
void OdbcStatement::SendAtExecution(const DbStatement& statement) {
  for (;;) {
    SQLPOINTER token = nullptr;
    const SQLRETURN rc = SQLParamData(stmt_, &token);
    if (rc != SQL_NEED_DATA) {
      OdbcCheck(rc, SQL_HANDLE_STMT, stmt_);
      return;
    }
    // The token is the position from 1, as Fill set it. A token of 0 wraps to the largest index
    // and fails the range check below.
    const size_t index = reinterpret_cast<uintptr_t>(token) - 1;
    if (index >= statement.params.size() || !std::holds_alternative<SqlBlob>(statement.params[index]))
      throw DbException::Own(u"The driver asked for a parameter that is not sent at execution time.");
    const SqlBlob& blob = std::get<SqlBlob>(statement.params[index]);
    uint64_t sent = 0;
    // The body runs at least once, so an empty blob still gets its one call, with length 0. A blob
    // of 10 MiB goes as 4, 4 and 2 MiB.
    do {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(blob.size - sent, kPutChunk));
      const SQLRETURN put = SQLPutData(stmt_, const_cast<uint8_t*>(blob.data) + sent, static_cast<SQLLEN>(piece));
      OdbcCheck(put, SQL_HANDLE_STMT, stmt_, false);
      sent += piece;
    } while (sent < blob.size);
  }
}

bool OdbcStatement::Fetch() {
  // A block left bound would make SQLFetch advance by several rows at once, so reading row by row
  // needs it gone.
  UnbindBlock();
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  OdbcCheck(rc, SQL_HANDLE_STMT, stmt_, false);
  return true;
}

int OdbcStatement::ColumnCount() {
  SQLSMALLINT n = 0;
  OdbcCheck(SQLNumResultCols(stmt_, &n), SQL_HANDLE_STMT, stmt_);
  return n;
}

// Columns count from 0 here and from 1 in ODBC, as in the other readers. A name longer than 255
// units is cut.
OdbcColumnInfo OdbcStatement::Describe(int column) {
  SQLWCHAR name[256] = {};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  OdbcCheck(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(column + 1), name, 256, &nameLength, &type, &size, &digits,
                            &nullable),
            SQL_HANDLE_STMT, stmt_);
  OdbcColumnInfo info;
  info.name.assign(reinterpret_cast<const char16_t*>(name));
  info.sqlType = type;
  info.scale = digits;
  return info;
}

// Reads the field piece by piece into a buffer kept between calls. A text of 10000 characters
// arrives as 4096, 4096 and 1808. NULL gives no value, while an empty text gives an empty string.
std::optional<WString> OdbcStatement::GetText(int column) {
  WString out;
  if (textBuffer_.empty()) textBuffer_.resize(kTextChunk + 1);
  SQLWCHAR* buffer = reinterpret_cast<SQLWCHAR*>(textBuffer_.data());
  const SQLLEN bufferBytes = static_cast<SQLLEN>(textBuffer_.size() * sizeof(SQLWCHAR));
  for (bool first = true;; first = false) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR, buffer, bufferBytes, &indicator);
    if (rc == SQL_NO_DATA) break;
    OdbcCheck(rc, SQL_HANDLE_STMT, stmt_, false);
    if (indicator == SQL_NULL_DATA) {
      if (first) return std::nullopt;
      break;
    }
    // The driver ends each piece with a zero, which takes the last unit. An indicator above this
    // room, or an unknown total, means the piece is full.
    const SQLLEN room = bufferBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR));
    const SQLLEN bytes = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
    out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(bytes) / sizeof(SQLWCHAR));
    // Plain success marks the last piece; a truncated one comes as success with information, and
    // the loop goes on.
    if (rc == SQL_SUCCESS) break;
  }
  return out;
}

std::optional<SqlTimestamp> OdbcStatement::GetTimestamp(int column) {
  SQL_TIMESTAMP_STRUCT ts{};
  SQLLEN indicator = 0;
  OdbcCheck(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator),
            SQL_HANDLE_STMT, stmt_, false);
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  return SqlTimestamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
}

// Replaces the contents of out and returns false for NULL. Longer values arrive in pieces of 127
// bytes, as the last byte of the buffer is for the terminator.
bool OdbcStatement::GetAscii(int column, std::string& out) {
  // Numbers and dates are ASCII in every client encoding: no wide text between the driver and the reader.
  char buffer[128];
  SQLLEN indicator = 0;
  out.clear();
  for (;;) {
    const SQLRETURN rc =
        SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    OdbcCheck(rc, SQL_HANDLE_STMT, stmt_, false);
    if (indicator == SQL_NULL_DATA) return false;
    const SQLLEN room = static_cast<SQLLEN>(sizeof buffer) - 1;
    out.append(buffer, static_cast<size_t>(indicator == SQL_NO_TOTAL || indicator > room ? room : indicator));
    if (rc == SQL_SUCCESS) break;
  }
  return true;
}

// Appends to out and keeps what was there before. A NULL field returns false and leaves the
// earlier contents as they were; an empty field returns true and adds nothing.
bool OdbcStatement::GetBinary(int column, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.resize(start + kBinaryProbe);
  size_t have = start;
  for (bool first = true;; first = false) {
    SQLLEN indicator = 0;
    const size_t room = out.size() - have;
    const SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_BINARY, out.data() + have,
                                    static_cast<SQLLEN>(room), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!Ok(rc)) {
      // Drops the unused room before the exception leaves, so out holds only bytes that were read.
      out.resize(have);
      OdbcCheck(rc, SQL_HANDLE_STMT, stmt_, false);
    }
    if (indicator == SQL_NULL_DATA) {
      out.resize(start);
      return !first;
    }
    if (rc == SQL_SUCCESS) {
      have += static_cast<size_t>(std::min<SQLLEN>(indicator, static_cast<SQLLEN>(room)));
      break;
    }
    // Truncated: the buffer is full; the indicator tells what was left before this read.
    have += room;
    // Grows to exactly what is left, so a known length takes two reads. Starting from an empty
    // out, a field of 200000 bytes gives 65536 first, then the other 134464 in one go. Without a
    // known total the room is extended by at least another probe.
    if (indicator != SQL_NO_TOTAL && indicator > static_cast<SQLLEN>(room))
      out.resize(have + static_cast<size_t>(indicator) - room);
    else
      out.resize(have + std::max(room, kBinaryProbe));
  }
  out.resize(have);
  return true;
}

// -1 stands for "not known": either the call failed or the driver itself reports no count.
int64_t OdbcStatement::RowCount() {
  SQLLEN n = -1;
  if (!Ok(SQLRowCount(stmt_, &n))) return -1;
  return n;
}

// The statement stays prepared and bound, so it can be executed again.
void OdbcStatement::CloseCursor() noexcept { SQLFreeStmt(stmt_, SQL_CLOSE); }
