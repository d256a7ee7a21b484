/*
 * Recognises a server kind by searching the driver's name for known words, checks names against
 * that kind's limits and the reserved words, composes the connection string, and keeps the
 * connection parameters between runs. The word table feeds both the recognition and the driver
 * list, so the two agree on which drivers are known. The parameters go to the profile section
 * "Db", except the password, which is scrambled into a file of its own. Nothing is cached here but
 * the constant word tables: each read goes back to the profile and the file.
 */
#include "database/kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <i18n/i18n.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "database/odbc.h"
#include "platform/winapp.h"
#include "safefile/safefile.h"

// A new word takes effect in two places, DbKindFromDriver and FilterDriverNames. Where a name
// holds several words, the earlier entry wins, so the order is part of the meaning.
const std::vector<DbDriverWord>& DbDriverWords() {
  static const std::vector<DbDriverWord> words = {
      {u"Sql Server", DbKindSqlServer}, {u"Azure Cosmos", DbKindSqlServer}, {u"MySql", DbKindMySql},
      {u"MariaDB", DbKindMySql},        {u"Aurora", DbKindMySql},           {u"PolarDB", DbKindMySql},
      {u"Postgre", DbKindPostgreSql},   {u"Oracle", DbKindOracle},          {u"DB2", DbKindDb2},
      {u"SQLite", DbKindSqlite},
  };
  return words;
}

namespace {

// Tries the word at each start position, so "MySql" is found in "MySQL ODBC Unicode Driver". The
// loop bound is a sum, not a difference, because the sizes are unsigned.
bool ContainsNoCase(WStringView text, WStringView word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
  return false;
}

// Plain arithmetic, so the result does not depend on the locale: "q" (113) becomes "Q" (81), and
// any unit outside a to z comes back unchanged.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

// An unknown name gives DbKindOther, which is still usable: it counts as a server kind, but needs
// no user name and gets no options of its own in the connection string.
DbKind DbKindFromDriver(WStringView driver) {
  for (const DbDriverWord& w : DbDriverWords())
    if (ContainsNoCase(driver, w.word)) return w.kind;
  return DbKindOther;
}

std::vector<WString> FilterDriverNames(const std::vector<WString>& descriptions) {
  std::vector<WString> out;
  for (const WString& d : descriptions) {
    const bool known = std::any_of(DbDriverWords().begin(), DbDriverWords().end(),
                                   [&](const DbDriverWord& w) { return ContainsNoCase(d, w.word); });
    // The "SQL Server" test is exact and case-sensitive on purpose: longer names such as "ODBC
    // Driver for SQL Server" hold the same words and must stay in the list.
    if (known && d != u"SQL Server" && !ContainsNoCase(d, u" ANSI")) out.push_back(d);
  }
  return out;
}

DbStatus ListOdbcDrivers(std::vector<WString>& out) {
  out.clear();
  std::vector<OdbcDriverEntry> drivers;
  try {
    drivers = EnumerateOdbcDrivers();
  } catch (const DbException& e) {
    // -2 is ODBC's SQL_INVALID_HANDLE: there is no handle to read diagnostics from, so the general
    // sentence is given.
    if (e.retCode == -2) return DbStatus::Fail(DbErrc::Server, "ids_odbchandle");
    DbStatus status;
    // State 01004 only reports a truncated string, so it is left out of the messages. If nothing
    // remains, or the exception came without records (as DbException::Own makes it), the status is
    // still ok here and the general sentence below takes its place.
    for (const OdbcDiag& d : e.records)
      if (d.state != "01004")
        status.Add(DbStatus::Fail(DbErrc::Server, "", {}, Format(u"odbc: [%s] %s (%d)", Utf8ToW(d.state), d.message, d.native)));
    if (status.ok()) status = DbStatus::Fail(DbErrc::Server, "ids_odbchandle");
    return status;
  }
  std::vector<WString> names;
  for (const OdbcDriverEntry& d : drivers) names.push_back(d.description);
  // The names were copied from the driver entries, so the search below finds an entry for each and
  // its result can be dereferenced without a check.
  for (const WString& name : FilterDriverNames(names)) {
    // A driver that is registered but whose library is missing would fail only when connecting.
    const auto entry = std::find_if(drivers.begin(), drivers.end(), [&](const OdbcDriverEntry& d) { return d.description == name; });
    if (OdbcDriverLoads(*entry)) out.push_back(name);
  }
  return {};
}

// ---- identifiers ----

bool IsValidDbIdentifier(WStringView text) {
  // The empty text needs its own test, as all_of is true for it. "DB2024" passes; "2024DB" and
  // "MY_DB" do not, since the underscore is not among the accepted characters.
  if (text.empty() || (text[0] >= u'0' && text[0] <= u'9')) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  });
}

// Lengths are in characters, which equal bytes for names that passed IsValidDbIdentifier, since
// those are ASCII. An unknown kind gets 30, the smallest limit of the list.
size_t MaxIdentifierLength(DbKind kind) {
  switch (kind) {
    case DbKindSqlServer: return 128;
    case DbKindMySql: return 64;
    case DbKindPostgreSql: return 63;
    case DbKindOracle: return 30;
    case DbKindDb2: return 128;
    case DbKindSqlite: return 128;
    default: return 30;
  }
}

// The look-up compares upper-case text, so a word added to the set must be written in upper case
// or it will not be found.
bool IsReservedSqlWord(WStringView text) {
  // Reserved words of the servers this program talks to (the SQL standard's core and each server's own).
  static const std::set<std::string> words = {
      "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "ANALYZE", "AND", "ANY", "ARE", "ARRAY", "AS", "ASC",
      "ASENSITIVE", "ASSERTION", "ASYMMETRIC", "AT", "AUTHORIZATION", "AUTOINCREMENT", "AUTO_INCREMENT", "AVG",
      "BACKUP", "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BIT", "BLOB", "BOOLEAN", "BOTH", "BREAK", "BROWSE", "BULK",
      "BY", "CALL", "CASCADE", "CASE", "CAST", "CHAR", "CHARACTER", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTER",
      "CLUSTERED", "COLLATE", "COLUMN", "COMMENT", "COMMIT", "COMPUTE", "CONNECT", "CONSTRAINT", "CONTAINS",
      "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CUBE", "CURRENT", "CURRENT_DATE",
      "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DATABASES", "DATE", "DAY",
      "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DELETE", "DENY", "DESC", "DESCRIBE",
      "DISTINCT", "DISTRIBUTED", "DO", "DOUBLE", "DROP", "DUAL", "DUMP", "EACH", "ELSE", "ELSEIF", "END", "ESCAPE",
      "EXCEPT", "EXCLUSIVE", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FILE", "FLOAT",
      "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "FUNCTION", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP",
      "HAVING", "HOLDLOCK", "HOUR", "IDENTITY", "IF", "ILIKE", "IMMEDIATE", "IN", "INDEX", "INNER", "INOUT",
      "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "JOIN", "KEY", "KEYS", "KILL",
      "LATERAL", "LEADING", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCAL", "LOCK", "LONG", "LOOP", "MATCH", "MAX", "MERGE",
      "MIN", "MINUS", "MINUTE", "MODE", "MODIFY", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NOCHECK", "NOT",
      "NOTNULL", "NOWAIT", "NULL", "NULLIF", "NUMBER", "NUMERIC", "OF", "OFF", "OFFSET", "ON", "ONLY", "OPEN",
      "OPTION", "OR", "ORDER", "OUT", "OUTER", "OVER", "OVERLAPS", "PARTITION", "PERCENT", "PLACING", "PLAN",
      "PRECISION", "PRIMARY", "PRINT", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "RAISERROR", "RANGE", "RAW",
      "READ", "REAL", "RECURSIVE", "REFERENCES", "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "RESTRICT",
      "RETURN", "RETURNING", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWID", "ROWNUM", "ROWS", "RULE", "SAVE",
      "SCHEMA", "SECOND", "SELECT", "SESSION", "SESSION_USER", "SET", "SETUSER", "SHARE", "SHOW", "SHUTDOWN",
      "SIMILAR", "SIZE", "SMALLINT", "SOME", "SQL", "START", "STATISTICS", "SUM", "SYMMETRIC", "SYSDATE",
      "SYSTEM_USER", "TABLE", "TABLESAMPLE", "THEN", "TIME", "TIMESTAMP", "TO", "TOP", "TRAILING", "TRAN",
      "TRANSACTION", "TRIGGER", "TRUE", "TRUNCATE", "UID", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE",
      "USE", "USER", "USING", "VACUUM", "VALUE", "VALUES", "VARBINARY", "VARCHAR", "VARCHAR2", "VARIADIC", "VARYING",
      "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WRITE", "XOR", "YEAR", "ZONE"};
  std::string upper;
  for (char16_t c : text) {
    // The set holds ASCII words alone, so a wider character settles the answer; it also keeps the
    // cast to char below from cutting a value.
    if (c > 0x7F) return false;
    upper.push_back(static_cast<char>(AsciiUpper(c)));
  }
  return words.count(upper) != 0;
}

// With a reserve of 5 an Oracle name may have 25 characters (25 + 5 = 30); one of 26 is refused.
// The reserve is added to the text's size rather than taken from the limit, so a reserve above the
// limit cannot wrap around.
bool IsUsableIdentifier(WStringView text, DbKind kind, size_t reserve) {
  const size_t max = MaxIdentifierLength(kind);
  return IsValidDbIdentifier(text) && text.size() + reserve <= max && !IsReservedSqlWord(text);
}

// ---- connection strings ----

WString BraceConnectionValue(WStringView value) {
  // Plain values go as they are (some drivers read braces only where a value needs them); any other value
  // between braces, so that it cannot end early and add a keyword.
  const bool plain = !value.empty() && value.find_first_of(u"[]{}(),;?*=!@") == WStringView::npos &&
                     value.front() != u' ' && value.back() != u' ';
  if (plain) return WString(value);
  // The value a}b;c becomes {a}}b;c}: the doubled brace reads as one character of the value, and
  // the semicolon no longer separates. An empty value is not plain either and becomes {}.
  WString out = u"{";
  for (char16_t c : value) {
    out += c;
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

namespace {

// The driver manager reads the driver's name between braces always.
WString DriverValue(WStringView driver) {
  WString out = u"DRIVER={";
  for (char16_t c : driver) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

}  // namespace

// DbKindOther is let through without a user because nothing is known of its driver's login;
// BuildConnectionString then leaves UID out.
bool KindNeedsUser(DbKind kind) { return kind != DbKindOther && kind != DbKindSqlite; }
bool KindHasServer(DbKind kind) { return kind != DbKindSqlite; }

namespace {

// Asking for the folder also makes it, with its missing parents, so the callers can open files
// there straight away. The company level is left out when the key is empty, and without an
// application object the program level is "Glimora".
QString AppDataFolder(QStandardPaths::StandardLocation where, const QString& leaf) {
  const CWinApp* app = AfxGetApp();
  const QString company = app ? WToQt(app->RegistryKey()) : QString();
  const QString program = app ? WToQt(app->ProfileName()) : QStringLiteral("Glimora");
  QString folder = QStandardPaths::writableLocation(where);
  if (!company.isEmpty()) folder += "/" + company;
  folder += "/" + program;
  if (!leaf.isEmpty()) folder += "/" + leaf;
  QDir().mkpath(folder);
  return folder;
}

}  // namespace

// SQLite makes a missing database file but not its folder, so the folder has to exist before the
// driver opens this path.
WString SqliteDatabaseFile(WStringView name) {
  return QtToW(AppDataFolder(QStandardPaths::GenericDataLocation, QStringLiteral("databases"))) + u"/" +
         WString(name) + u".sqlite";
}

// On refusal ok stays false and the text empty, so the caller must look at ok before connecting.
// The user name is trimmed; the password is taken exactly as typed, since blanks can belong to it.
DbConnectionString BuildConnectionString(DbKind kind, const DbConnectParams& p, bool withDatabase) {
  DbConnectionString out;
  const WString user = Trim(p.user);
  if (KindNeedsUser(kind) && user.empty()) return out;
  WString& s = out.text;
  if (kind == DbKindSqlite) {
    // The file is the database: with or without one, it is opened (SQLite makes it when missing). The SQLite
    // driver takes values without braces, so a path that could end the value is refused.
    const WString file = SqliteDatabaseFile(p.database);
    if (file.find_first_of(u";{}") != WString::npos) return out;
    s = DriverValue(p.driver) + u";DATABASE=" + file;
    out.ok = true;
    return out;
  }
  // Host and database travel together in Dbq, so withDatabase has no effect for this kind. A port
  // stays inside the host part: "ora1:1521" with "ORCL" gives Dbq=ora1:1521/ORCL.
  if (kind == DbKindOracle) {
    s = DriverValue(p.driver) + u";Dbq=" + BraceConnectionValue(p.host + u"/" + p.database) +
        u";UID=" + BraceConnectionValue(user);
    if (!p.password.empty()) s += u";PWD=" + BraceConnectionValue(p.password);
    s += u";FWC=T";
    out.ok = true;
    return out;
  }
  // The host is split at its colon only when there is exactly one, with text on both sides.
  // "db1:3307" gives SERVER=db1 and PORT=3307; "db1:" and an IPv6 address such as "::1" stay whole
  // in SERVER.
  const size_t colon = p.host.find(u':');
  const bool split = colon != WString::npos && p.host.find(u':', colon + 1) == WString::npos && colon > 0 &&
                     colon + 1 < p.host.size();
  s = DriverValue(p.driver);
  if (split)
    s += u";SERVER=" + BraceConnectionValue(p.host.substr(0, colon)) + u";PORT=" +
         BraceConnectionValue(p.host.substr(colon + 1));
  else
    s += u";SERVER=" + BraceConnectionValue(p.host);
  if (!user.empty()) s += u";UID=" + BraceConnectionValue(user);
  if (!p.password.empty()) s += u";PWD=" + BraceConnectionValue(p.password);
  if (kind == DbKindMySql) s += u";DYNAMIC_CURSOR=1";
  // Long binaries are bytea here, not large objects; booleans are bits, not texts.
  if (kind == DbKindPostgreSql) s += u";ByteaAsLongVarBinary=1;BoolsAsChar=0";
  if (withDatabase) s += u";DATABASE=" + BraceConnectionValue(p.database);
  // Without a database PostgreSQL would look for one named after the user: the maintenance database is there.
  else if (kind == DbKindPostgreSql) s += u";DATABASE=postgres";
  out.ok = true;
  return out;
}

// ---- passwords ----

void ScrambleBytes(uint8_t* data, size_t length) {
  // XOR with a mask that depends on the byte's position alone, so running it twice gives the input
  // back, and encoding and decoding share it. The position counts from the start of the buffer, so
  // data must be passed whole, not in pieces. Changing the table or the factors makes stored
  // passwords unreadable.
  static constexpr std::array<uint8_t, 16> table = {0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x6b, 0xf0, 0x38,
                                                    0xa4, 0x0d, 0x7f, 0xe2, 0x46, 0xb9, 0x1c, 0x85};
  for (size_t i = 0; i < length; ++i)
    data[i] ^= static_cast<uint8_t>(table[i % table.size()] ^ static_cast<uint8_t>(i * 37u + 11u));
}

// Each UTF-16 unit gives two bytes, low byte first, and each byte two hexadecimal digits. With the
// terminator, a password of 8 units becomes (8 * 2 + 2) * 2 = 36 digits.
WString EncodeDbPassword(WStringView password) {
  std::vector<uint8_t> bytes;
  bytes.reserve(password.size() * 2 + 2);
  for (char16_t c : password) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  ScrambleBytes(bytes.data(), bytes.size());
  static constexpr char16_t digits[] = u"0123456789abcdef";
  WString out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reverses EncodeDbPassword in the opposite order: digits to bytes, unscramble, then bytes to
// units. There is no error result: a character that is no lower-case hexadecimal digit counts as
// 0, and an odd last digit is ignored.
WString DecodeDbPassword(WStringView text) {
  auto value = [](char16_t c) -> uint8_t {
    if (c >= u'0' && c <= u'9') return static_cast<uint8_t>(c - u'0');
    if (c >= u'a' && c <= u'f') return static_cast<uint8_t>(c - u'a' + 10);
    return 0;
  };
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>((value(text[i]) << 4) | value(text[i + 1])));
  ScrambleBytes(bytes.data(), bytes.size());
  WString out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    // The stored terminator ends the password; text without one is taken up to its last whole
    // unit.
    if (c == 0) break;
    out += c;
  }
  return out;
}

// Computing the path makes the configuration folder as well, through AppDataFolder.
WString DbPasswordFile() {
  return QtToW(AppDataFolder(QStandardPaths::GenericConfigLocation, {})) + u"/dbpassword";
}

namespace {

// Only the user reads it, from the first byte on.
int WritePrivateFile(const std::string& path, const std::string& content) {
  safefile::Options o;
  o.mode = S_IRUSR | S_IWUSR;
  return safefile::WriteFile(path, content, o).error;
}

}  // namespace

int SaveDbPassword(WStringView password) {
  const std::string path = WToUtf8(DbPasswordFile());
  // ReadDbPassword prefers a value in the profile to the file, so an old one left there would
  // override the password saved now.
  if (CWinApp* app = AfxGetApp()) {
    if (!app->GetProfileString(u"Db", u"Password").empty()) app->WriteProfileString(u"Db", u"Password", u"");
  }
  // No password means no file. One that is already gone (ENOENT) counts as success, so clearing
  // twice is no error.
  if (password.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  return WritePrivateFile(path, WToUtf8(EncodeDbPassword(password)) + "\n");
}

WString ReadDbPassword() {
  CWinApp* app = AfxGetApp();
  const WString old = app ? app->GetProfileString(u"Db", u"Password") : WString();
  if (!old.empty()) {
    // Written by an earlier version into the profile: move it into the file.
    const WString password = DecodeDbPassword(old);
    SaveDbPassword(password);
    return password;
  }
  // A missing or unreadable file gives an empty password, the same as none stored. The trim below
  // takes off the line end that SaveDbPassword adds.
  QFile file(WToQt(DbPasswordFile()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The encoded form of a password of a few thousand characters at most.
  const QByteArray text = file.read(1 << 20).trimmed();
  return DecodeDbPassword(Utf8ToW(std::string_view(text.constData(), static_cast<size_t>(text.size()))));
}

// ---- the profile ----

DbConnectParams ReadConnectParamsFromProfile() {
  DbConnectParams p;
  const CWinApp* app = AfxGetApp();
  if (!app) return p;
  p.driver = app->GetProfileString(u"Db", u"Source");
  p.host = app->GetProfileString(u"Db", u"Host", kDefaultDbHost);
  p.user = app->GetProfileString(u"Db", u"User");
  p.database = app->GetProfileString(u"Db", u"Db");
  p.autoConnect = app->GetProfileInt(u"Db", u"AutoConnect", 0) != 0;
  // This read can also write: ReadDbPassword moves a password found in the profile into its file.
  p.password = ReadDbPassword();
  return p;
}

DbStatus SaveConnectParamsToProfile(const DbConnectParams& p) {
  CWinApp* app = AfxGetApp();
  if (!app) return {};
  app->WriteProfileString(u"Db", u"Source", p.driver);
  app->WriteProfileString(u"Db", u"Host", p.host);
  app->WriteProfileString(u"Db", u"User", p.user);
  app->WriteProfileString(u"Db", u"Db", p.database);
  app->WriteProfileInt(u"Db", u"AutoConnect", p.autoConnect ? 1 : 0);
  // The password goes last because it is the step that can report a failure; by then the other
  // fields are already written to the profile.
  if (const int error = SaveDbPassword(p.password))
    return DbStatus::Fail(DbErrc::File, "ids_dbpasswordfile", {DbPasswordFile()}, Utf8ToW(std::strerror(error)));
  return {};
}

// The user name is not looked at here; BuildConnectionString is what refuses a server kind without
// one. The kind decides the name's length limit, so it has to be found first. "DIMAGE" passes as a
// database name, while "TABLE" fails as a reserved word.
bool ConnectParamsComplete(const DbConnectParams& p) {
  if (p.driver.empty()) return false;
  const DbKind kind = DbKindFromDriver(p.driver);
  if (KindHasServer(kind) && Trim(p.host).empty()) return false;
  const WString name = Trim(p.database);
  return IsUsableIdentifier(name, kind);
}

// Entries are compared exactly, including case. With no stored source the first loop is skipped,
// so a first start selects the SQLite entry where the list has one.
int DefaultDriverIndex(const std::vector<WString>& drivers, WStringView source) {
  if (drivers.empty()) return -1;
  if (!source.empty())
    for (size_t i = 0; i < drivers.size(); ++i)
      if (drivers[i] == source) return static_cast<int>(i);
  for (size_t i = 0; i < drivers.size(); ++i)
    if (drivers[i] == kSqliteDriver) return static_cast<int>(i);
  return 0;
}
