// Database server kinds, recognised from the ODBC driver's name; identifiers checked and quoted the way each
// server wants them; the connection string of each kind with every value braced; the stored password.
#pragma once

#include <string>
#include <vector>

#include "database/status.h"
#include "platform/wstr.h"

enum DbKind : int {
  DbKindOther = 0,
  DbKindSqlServer = 1,
  DbKindMySql = 2,
  DbKindPostgreSql = 3,
  DbKindOracle = 4,
  DbKindDb2 = 5,
  DbKindSqlite = 6,  // the embedded default: a file in the user's data folder, no server
};

// The words of driver names in the order they are tried; the first found decides.
struct DbDriverWord {
  const char16_t* word;
  DbKind kind;
};
const std::vector<DbDriverWord>& DbDriverWords();
DbKind DbKindFromDriver(WStringView driver);
// The driver the embedded default uses.
constexpr const char16_t* kSqliteDriver = u"SQLite3";

// The drivers the connect form lists: a description enters when it holds one of the words, is not exactly
// "SQL Server" and holds no " ANSI".
std::vector<WString> FilterDriverNames(const std::vector<WString>& descriptions);
// The drivers of this machine, filtered, that load (a registered driver whose library is missing is left
// out); a failing enumeration gives its diagnostics and no driver.
DbStatus ListOdbcDrivers(std::vector<WString>& out);

// Letters and digits, not starting with a digit: the rule for database names and column ids.
bool IsValidDbIdentifier(WStringView text);
// The longest identifier the server takes.
size_t MaxIdentifierLength(DbKind kind);
// A word no server takes as a plain name (ASCII case-insensitive).
bool IsReservedSqlWord(WStringView text);
// The full check of a name before it goes into a statement: the rule above, the server's length less
// `reserve` characters (a column id leaves room for its index name), and no reserved word.
bool IsUsableIdentifier(WStringView text, DbKind kind, size_t reserve = 0);
// The room a column id leaves for the prefix of its index name.
constexpr size_t kIndexPrefixLength = 5;

// Connection parameters, as the connect form and the profile section "Db" hold them.
struct DbConnectParams {
  WString driver, host, user, password, database;
  bool autoConnect = false;
};

// The default of Db/Host and of the form's server field.
constexpr const char16_t* kDefaultDbHost = u"localhost";
// The database name the connect form proposes.
constexpr const char16_t* kDefaultDbName = u"DIMAGE";

// A connection-string value: as it is when it holds nothing that could end it, else between braces with each
// "}" doubled, so that no value can add a keyword.
WString BraceConnectionValue(WStringView value);
// The connection string of the kind. A server kind without a user gives nothing (no fallback to a built-in
// superuser account). For SQLite the database is the file's path.
struct DbConnectionString {
  bool ok = false;
  WString text;
};
DbConnectionString BuildConnectionString(DbKind kind, const DbConnectParams& params, bool withDatabase);
// Whether the kind needs a user name.
bool KindNeedsUser(DbKind kind);
// Whether the kind runs on a server (host and port) rather than in a file.
bool KindHasServer(DbKind kind);
// The file of an embedded database: <data>/<company>/<program>/databases/<name>.sqlite (the folder is made).
WString SqliteDatabaseFile(WStringView name);

// The scrambled form of a password (as stored by earlier versions in the profile value Db/Password): its UTF-16LE
// units with the terminating zero, scrambled, as lower-case hexadecimal.
WString EncodeDbPassword(WStringView password);
WString DecodeDbPassword(WStringView text);
void ScrambleBytes(uint8_t* data, size_t length);

// The password lives in a file only the user can read (<config>/<company>/<program>/dbpassword), written
// whole to a temporary file and renamed. Reading moves a value found in the profile into the file.
WString DbPasswordFile();
WString ReadDbPassword();
// 0, or the errno of the step that failed.
int SaveDbPassword(WStringView password);

// The profile section "Db": reading fills driver, host (default kDefaultDbHost), user, password, database
// and the automatic-connection flag; saving writes them (the password to its file, which may fail).
DbConnectParams ReadConnectParamsFromProfile();
DbStatus SaveConnectParamsToProfile(const DbConnectParams& params);
// The form's OK rule: a driver, a host (unless the kind has no server) and a database name that is a usable
// identifier.
bool ConnectParamsComplete(const DbConnectParams& params);
// The driver to select in a list for the stored source: its entry, else the embedded default's entry, else
// the first; -1 for an empty list.
int DefaultDriverIndex(const std::vector<WString>& drivers, WStringView source);
