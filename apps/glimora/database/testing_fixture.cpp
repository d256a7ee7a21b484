/*
 * Gives the tests their databases: connection parameters per server, names that do not collide,
 * column definitions and a finished image database. SQLite needs no environment, while the other
 * servers are described by variables with a prefix for each. CreateTestDatabase draws a new name
 * on every call, so tests do not share data.
 */
#include "database/testing_fixture.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

const char* TestServerName(TestServer s) {
  switch (s) {
    case TestServer::Sqlite: return "SQLite";
    case TestServer::Postgres: return "PostgreSQL";
    case TestServer::MariaDb: return "MariaDB";
  }
  return "?";
}

namespace {

#ifdef GLIMORA_ODBC_DIR
// The drivers of the build's own odbcinst.ini, not what the machine has registered (a test's environment of
// several variables does not reach every discovered test).
const bool g_buildDrivers = [] {
  // Runs during static initialisation, ahead of the tests' own code. A value already in the
  // environment wins over the build's directory.
  if (!std::getenv("ODBCSYSINI")) ::setenv("ODBCSYSINI", GLIMORA_ODBC_DIR, 1);
  if (!std::getenv("ODBCINI")) ::setenv("ODBCINI", GLIMORA_ODBC_DIR "/odbc.ini", 1);
  return true;
}();
#endif

WString Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? Utf8ToW(v) : WString();
}

}  // namespace

DbConnectParams TestServerParams(TestServer s, WStringView database) {
  DbConnectParams p;
  p.database = WString(database);
  if (s == TestServer::Sqlite) {
    p.driver = kSqliteDriver;
    p.host = kDefaultDbHost;
    return p;
  }
  const std::string prefix = s == TestServer::Postgres ? "BRIVO_DB_PG_" : "BRIVO_DB_MARIADB_";
  p.driver = Env(prefix + "DRIVER");
  p.host = Env(prefix + "HOST");
  p.user = Env(prefix + "USER");
  p.password = Env(prefix + "PASSWORD");
  return p;
}

bool TestServerAvailable(TestServer s) {
  if (s == TestServer::Sqlite) return true;
  // Only the driver decides, so the database name is a filler. No connection is tried: a server
  // whose driver variable is set but which is down still counts as available.
  return !TestServerParams(s, u"x").driver.empty();
}

WString UniqueTestDatabaseName(const char* stem) {
  static std::atomic<int> counter{0};
  // The process id separates test processes running side by side, the counter the calls within
  // one. Stem "columns" in process 412 gives "columnsT412N1" first. The letter between the numbers
  // matters: without it, process 41 with count 23 and process 412 with count 3 would both end in
  // 4123.
  return Utf8ToW(std::string(stem) + "T" + std::to_string(::getpid()) + "N" + std::to_string(++counter));
}

#include "database/create.h"
#include "database/schema.h"

DbColumnDef TestColumn(const char16_t* id, int16_t type, bool index, int decimals) {
  DbColumnDef d;
  d.id = id;
  d.caption = id;
  d.type = type;
  d.index = index;
  d.decimals = decimals;
  return d;
}

std::vector<DbColumnDef> EveryTypeColumns() {
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  defs.push_back(TestColumn(u"Title", DbColText, true));
  defs.push_back(TestColumn(u"Cells", DbColSmallInt, true));
  defs.push_back(TestColumn(u"Items", DbColInt));
  defs.push_back(TestColumn(u"Big", DbColBigInt));
  defs.push_back(TestColumn(u"Ratio", DbColDouble));
  defs.push_back(TestColumn(u"Weight", DbColDecimal, true, 4));
  defs.push_back(TestColumn(u"Attachment", DbColFile));
  defs.push_back(TestColumn(u"Taken", DbColTimestamp));
  defs.push_back(TestColumn(u"ShotDay", DbColDate));
  defs.push_back(TestColumn(u"Valid", DbColBool));
  // Index 3 is Title, the first column after the fixed ones. Its quotes, and the semicolon and
  // apostrophe in its list, make tests exercise quoting and list splitting.
  defs[3].caption = u"Ti'tle \"quoted\"";
  defs[3].valueList = JoinValueList({u"a;b", u"O'Neil"});
  return defs;
}

std::unique_ptr<CDb> CreateTestDatabase(TestServer s, const std::vector<DbColumnDef>& columns, const char* stem,
                                        DbStatus* status) {
  DbStatus made;
  std::unique_ptr<CDb> db = CreateImageDatabase(TestServerParams(s, UniqueTestDatabaseName(stem)), columns, made);
  if (status) *status = std::move(made);
  return db;
}

// The table name goes into the statement as it stands, so it must be a plain identifier chosen by
// the test.
int64_t CountRows(CDb& db, WStringView table) { return db.QueryInt({u"SELECT COUNT(*) FROM " + WString(table), {}}); }
