// Figures of the image database, each printed as "target <name>: <measured> (goal <goal>)": one page of
// 100,000 records read, a LIKE find over them, and a 100 MB blob written and read with the growth of the heap
// (the blob itself held by the caller before and after). SQLite always; PostgreSQL and MariaDB when
// scripts/db-servers.sh has started them.
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/fair.h"
#include "database/blob.h"
#include "database/create.h"
#include "database/find.h"
#include "database/schema.h"
#include "platform/winapp.h"
#include "testing/heap_peak.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

constexpr int kRecords = 100000;
constexpr int kRowsPerPage = 40;

struct Server {
  const char* name;
  std::string env;  // prefix of the variables db-servers.sh sets; empty for SQLite
};

WString Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? Utf8ToW(v) : WString();
}

DbConnectParams Params(const Server& s, WStringView database) {
  DbConnectParams p;
  p.database = WString(database);
  if (s.env.empty()) {
    p.driver = kSqliteDriver;
    p.host = kDefaultDbHost;
    return p;
  }
  p.driver = Env(s.env + "DRIVER");
  p.host = Env(s.env + "HOST");
  p.user = Env(s.env + "USER");
  p.password = Env(s.env + "PASSWORD");
  return p;
}

DbColumnDef Column(const char16_t* id, int16_t type, bool index) {
  DbColumnDef d;
  d.id = id;
  d.caption = id;
  d.type = type;
  d.index = index;
  return d;
}

// 100,000 records in statements of 500 rows, one transaction.
bool Seed(CDb& db) {
  DbTransaction transaction(db);
  for (int start = 0; start < kRecords; start += 500) {
    DbStatement s;
    // PostgreSQL numbers records from its sequence; the others by themselves.
    const bool sequence = db.kind == DbKindPostgreSql;
    s.sql = WString(u"INSERT INTO TBMAINZY (") + (sequence ? u"CID, " : u"") + u"CTIME, CIMAGE, " +
            QuoteIdentifier(u"Title", db.kind) + u", " + QuoteIdentifier(u"Items", db.kind) + u", " +
            QuoteIdentifier(u"Ratio", db.kind) + u") VALUES ";
    for (int i = start; i < start + 500; ++i) {
      if (i > start) s.sql += u", ";
      s.sql += sequence ? u"(NEXTVAL('SMAINXL'), ?, ?, ?, ?, ?)" : u"(?, ?, ?, ?, ?)";
      s.params.emplace_back(SqlTimestamp{int16_t{2024}, static_cast<uint16_t>(1 + i % 12),
                                         static_cast<uint16_t>(1 + i % 28), static_cast<uint16_t>(i % 24),
                                         static_cast<uint16_t>(i % 60), uint16_t{0}});
      s.params.emplace_back(std::in_place_type<WString>);
      s.params.emplace_back(std::in_place_type<WString>,
                            Format(i % 100 == 7 ? u"sample %d with a needle" : u"sample %d of the series", i));
      s.params.emplace_back(std::in_place_type<int64_t>, i % 1000);
      s.params.emplace_back(std::in_place_type<double>, i * 0.25);
    }
    db.Execute(s);
  }
  transaction.Commit();
  return true;
}

void Run(const Server& server) {
  const DbConnectParams p = Params(server, Utf8ToW("bench" + std::to_string(::getpid())));
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  defs.push_back(Column(u"Title", DbColText, true));
  defs.push_back(Column(u"Items", DbColInt, true));
  defs.push_back(Column(u"Ratio", DbColDouble, false));
  DbStatus made;
  std::unique_ptr<CDb> db = CreateImageDatabase(p, defs, made);
  if (!db) {
    std::fprintf(stderr, "%s\n", WToUtf8(made.Text()).c_str());
    std::printf("%s: no database\n", server.name);
    return;
  }
  // Records are made with their own times: the find's time range takes in every one.
  try {
    const auto t0 = Clock::now();
    Seed(*db);
    std::printf("%s: %d records stored in %.0f ms\n", server.name, kRecords, Ms(t0, Clock::now()));
  } catch (const DbException& e) {
    std::printf("%s: seeding failed: %s\n", server.name, e.what());
    return;
  }
  if (db->kind == DbKindPostgreSql) db->Execute({u"ANALYZE TBMAINZY", {}});

  DbQueryState q;
  if (!RunQuery(*db, q, true) || q.matches != kRecords) {
    std::printf("%s: query failed (%lld matches)\n", server.name, static_cast<long long>(q.matches));
    return;
  }
  const int64_t pages = PageCount(q.matches, kRowsPerPage);
  // The list as it opens (in record order), then sorted by a column with an index, each over its first,
  // middle and last page.
  for (const DbOrder& order : {DbOrder{}, DbOrder{u"Items", false}}) {
    std::vector<double> fill;
    for (int round = 0; round < 7; ++round) {
      for (int64_t page : {int64_t{0}, pages / 2, pages - 1}) {
        const auto t0 = Clock::now();
        const DbPage got = FetchPage(*db, q.where, order, page, kRowsPerPage);
        fill.push_back(Ms(t0, Clock::now()));
        if (got.rows.size() != static_cast<size_t>(kRowsPerPage) || got.error) {
          std::printf("%s: page %lld gave %zu rows\n", server.name, static_cast<long long>(page), got.rows.size());
          return;
        }
      }
    }
    if (order.columnId.empty())
      std::printf("target page_fill_%s_ms: %.2f (goal 20)\n", server.name, fair::Median(fill));
    else
      std::printf("page_fill_sorted_%s: %.2f ms a page, sorted by an indexed column\n", server.name, fair::Median(fill));
  }

  std::vector<double> find;
  int64_t found = 0;
  for (int round = 0; round < 5; ++round) {
    DbQueryState f;
    const PreparedFind typed = PrepareFindText(u"*needle*", DbColText, 0);
    f.find.columnId = u"Title";
    f.find.text = typed.text;
    f.find.likeEscape = typed.likeEscape;
    const auto t0 = Clock::now();
    if (!RunQuery(*db, f, true)) return;
    const DbPage got = FetchPage(*db, f.where, f.order, 0, kRowsPerPage);
    find.push_back(Ms(t0, Clock::now()));
    found = f.matches;
    if (got.rows.empty()) return;
  }
  std::printf("find_like: %lld of %d records match\n", static_cast<long long>(found), kRecords);
  std::printf("target find_like_%s_ms: %.1f (goal 250)\n", server.name, fair::Median(find));

  DbImageBlob blob;
  blob.fileName = u"big.tif";
  blob.data.resize(size_t{100} << 20);
  for (size_t i = 0; i < blob.data.size(); ++i) blob.data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  double writeGrowth = 0, readGrowth = 0, writeMs = 0, readMs = 0;
  {
    brivo::testing::HeapPeakScope scope;
    const auto t0 = Clock::now();
    try {
      InsertImageBlob(*db, blob);
    } catch (const DbException& e) {
      std::printf("%s: blob write failed: %s\n", server.name, e.what());
      return;
    }
    writeMs = Ms(t0, Clock::now());
    writeGrowth = static_cast<double>(scope.Peak()) / static_cast<double>(blob.data.size());
  }
  DbImageBlob back;
  back.key = blob.key;
  {
    brivo::testing::HeapPeakScope scope;
    const auto t0 = Clock::now();
    if (!ReadImageBlob(*db, back)) return;
    readMs = Ms(t0, Clock::now());
    readGrowth = static_cast<double>(scope.Peak()) / static_cast<double>(blob.data.size());
  }
  std::printf("blob_%s: 100 MB written in %.0f ms, read in %.0f ms, %s\n", server.name, writeMs, readMs,
              back.data == blob.data ? "identical" : "DIFFERENT");
  if (BRIVO_HEAP_PEAK) {
    std::printf("target blob_write_memory_%s: %.2fx (goal 1.5)\n", server.name, writeGrowth);
    std::printf("target blob_read_memory_%s: %.2fx (goal 1.5)\n", server.name, readGrowth);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("ODBCSYSINI")) setenv("ODBCSYSINI", GLIMORA_ODBC_DIR, 1);
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CWinApp winApp;
  std::vector<Server> servers = {{"sqlite", ""}, {"postgresql", "BRIVO_DB_PG_"}, {"mariadb", "BRIVO_DB_MARIADB_"}};
  for (const Server& s : servers) {
    if (!s.env.empty() && Env(s.env + "DRIVER").empty()) {
      std::printf("%s: not started (run under scripts/db-servers.sh)\n", s.name);
      continue;
    }
    if (argc > 1 && std::string(argv[1]) != s.name) continue;
    Run(s);
  }
  return 0;
}
