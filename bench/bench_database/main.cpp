// Figures of the image database, each goal printed as "target <name>: <measured> (goal <goal>)":
// - paging 100,000 records, in record order and sorted by an indexed column, at eleven pages from the first to
//   the last, against the plain query of the same page through the server's own client library (sqlite3,
//   libpq) on the same data in the same run, the two alternating; each page's rows are compared first, and each
//   position is printed, so that no deep page hides behind a median; the goal is the worst position's time
//   over the plain query's;
// - a LIKE find over them; a 100 MB blob written and read with the growth of the heap (the blob itself held by
//   the caller before and after).
// SQLite always; PostgreSQL and MariaDB when scripts/db-servers.sh has started them
// (`scripts/db-servers.sh build/main/bin/bench_database [sqlite|postgresql|mariadb]`). MariaDB has no plain
// client here: its pages are timed alone.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
constexpr double kPageGoal = 1.5;

struct Server {
  const char* name;
  std::string env;  // prefix of the variables db-servers.sh sets; empty for SQLite
};

std::string EnvText(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

DbConnectParams Params(const Server& s, WStringView database) {
  DbConnectParams p;
  p.database = WString(database);
  if (s.env.empty()) {
    p.driver = kSqliteDriver;
    p.host = kDefaultDbHost;
    return p;
  }
  p.driver = Utf8ToW(EnvText(s.env + "DRIVER"));
  p.host = Utf8ToW(EnvText(s.env + "HOST"));
  p.user = Utf8ToW(EnvText(s.env + "USER"));
  p.password = Utf8ToW(EnvText(s.env + "PASSWORD"));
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

// The values of record i, which no sort leaves in record order: titles in a scrambled order with a needle in
// one of a hundred, numbers spread over the range with many ties.
uint32_t Scramble(uint32_t i) {
  i ^= i >> 16;
  i *= 0x7feb352dU;
  i ^= i >> 15;
  i *= 0x846ca68bU;
  return i ^ (i >> 16);
}

// 100,000 records in statements of 500 rows, one transaction.
void Seed(CDb& db) {
  DbTransaction transaction(db);
  for (int start = 0; start < kRecords; start += 500) {
    DbStatement s;
    // PostgreSQL numbers records from its sequence; the others by themselves.
    const bool sequence = db.kind == DbKindPostgreSql;
    s.sql = WString(u"INSERT INTO TBMAINZY (") + (sequence ? u"CID, " : u"") + u"CTIME, CIMAGE, " +
            QuoteIdentifier(u"Title", db.kind) + u", " + QuoteIdentifier(u"Items", db.kind) + u", " +
            QuoteIdentifier(u"Ratio", db.kind) + u") VALUES ";
    for (int i = start; i < start + 500; ++i) {
      const uint32_t h = Scramble(static_cast<uint32_t>(i));
      if (i > start) s.sql += u", ";
      s.sql += sequence ? u"(NEXTVAL('SMAINXL'), ?, ?, ?, ?, ?)" : u"(?, ?, ?, ?, ?)";
      s.params.emplace_back(SqlTimestamp{int16_t{2024}, static_cast<uint16_t>(1 + h % 12), static_cast<uint16_t>(1 + h % 28),
                                         static_cast<uint16_t>(h % 24), static_cast<uint16_t>(h % 60), uint16_t{0}});
      s.params.emplace_back(std::in_place_type<WString>);
      s.params.emplace_back(std::in_place_type<WString>,
                            Format(h % 100 == 7 ? u"sample %08x with a needle" : u"sample %08x of the series", h));
      s.params.emplace_back(std::in_place_type<int64_t>, static_cast<int64_t>(h % 1000));
      s.params.emplace_back(std::in_place_type<double>, (h % 100000) * 0.25);
    }
    db.Execute(s);
  }
  transaction.Commit();
}

// What both sides read of a page and the comparison looks at: record number, title, number.
using Row = std::array<std::string, 3>;
using Rows = std::vector<Row>;

// The plain query of a page through the server's own client, every field read as text as the list reads it.
class Plain {
 public:
  virtual ~Plain() = default;
  virtual bool Ok() const = 0;
  virtual Rows Page(const std::string& orderBy, int64_t offset) = 0;
  static std::string Sql(const std::string& orderBy) {
    return "SELECT CID, CTIME, CIMAGE, \"Title\", \"Items\", \"Ratio\" FROM TBMAINZY ORDER BY " + orderBy +
           " LIMIT " + std::to_string(kRowsPerPage) + " OFFSET ";
  }
};

class PlainSqlite final : public Plain {
 public:
  explicit PlainSqlite(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~PlainSqlite() override { sqlite3_close(db_); }
  bool Ok() const override { return db_ != nullptr; }
  Rows Page(const std::string& orderBy, int64_t offset) override {
    Rows rows;
    sqlite3_stmt* s = nullptr;
    // Prepared for each page, as each page's statement is on the other side.
    const std::string sql = Sql(orderBy) + "?";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return rows;
    sqlite3_bind_int64(s, 1, offset);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Row r;
      std::string all;
      for (int c = 0; c < 6; ++c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        all = t ? reinterpret_cast<const char*>(t) : "";
        if (c == 0) r[0] = all;
        if (c == 3) r[1] = all;
        if (c == 4) r[2] = all;
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

class PlainPostgres final : public Plain {
 public:
  PlainPostgres(const DbConnectParams& p) {
    const std::string host = WToUtf8(p.host);
    const size_t colon = host.rfind(':');
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const std::string values[] = {host.substr(0, colon), colon == std::string::npos ? "5432" : host.substr(colon + 1),
                                  WToUtf8(p.user), WToUtf8(p.password), WToUtf8(p.database)};
    const char* v[] = {values[0].c_str(), values[1].c_str(), values[2].c_str(), values[3].c_str(), values[4].c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, v, 0);
    if (PQstatus(conn_) != CONNECTION_OK) std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn_));
  }
  ~PlainPostgres() override { PQfinish(conn_); }
  bool Ok() const override { return PQstatus(conn_) == CONNECTION_OK; }
  Rows Page(const std::string& orderBy, int64_t offset) override {
    Rows rows;
    const std::string sql = Sql(orderBy) + "$1";
    const std::string at = std::to_string(offset);
    const char* params[] = {at.c_str()};
    PGresult* r = PQexecParams(conn_, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0, n = PQntuples(r); i < n; ++i) {
        Row row;
        std::string all;
        for (int c = 0; c < 6; ++c) {
          all = PQgetvalue(r, i, c);
          if (c == 0) row[0] = all;
          if (c == 3) row[1] = all;
          if (c == 4) row[2] = all;
        }
        rows.push_back(std::move(row));
      }
    }
    PQclear(r);
    return rows;
  }

 private:
  PGconn* conn_ = nullptr;
};

Rows OursRows(const DbPage& page) {
  Rows rows;
  for (const DbPageRow& r : page.rows) rows.push_back({std::to_string(r.cid), WToUtf8(r.cells[3]), WToUtf8(r.cells[4])});
  return rows;
}

// Pages from the first to the last, each position against the plain query. False when a page differs.
bool Paging(const Server& server, CDb& db, Plain* plain) {
  DbQueryState q;
  if (!RunQuery(db, q, true) || q.matches != kRecords) {
    std::printf("%s: query failed (%lld matches)\n", server.name, static_cast<long long>(q.matches));
    return false;
  }
  std::printf("paging %s: the clause sent with no find and no time range: \"%s\"\n", server.name, WToUtf8(q.where.sql).c_str());
  const int64_t pages = PageCount(q.matches, kRowsPerPage);
  struct Order {
    const char* name;
    DbOrder order;
    std::string sql;
  } orders[] = {{"record_order", DbOrder{}, "CID ASC"}, {"sorted", DbOrder{u"Items", false}, "\"Items\" DESC, CID DESC"}};
  bool same = true;
  for (const Order& o : orders) {
    double worst = 0;
    int64_t worstPage = 0;
    for (int step = 0; step <= 10; ++step) {
      const int64_t page = (pages - 1) * step / 10;
      const int64_t offset = page * kRowsPerPage;
      DbPage ours;
      Rows theirs;
      fair::Side us{nullptr, [&] { ours = FetchPage(db, q.where, o.order, page, kRowsPerPage); }};
      fair::Side them{nullptr, [&] { theirs = plain->Page(o.sql, offset); }};
      if (!plain) {
        const double ms = fair::Alone(us);
        if (ours.error || ours.rows.size() != static_cast<size_t>(kRowsPerPage)) {
          std::printf("%s: page %lld gave %zu rows\n", server.name, static_cast<long long>(page), ours.rows.size());
          return false;
        }
        std::printf("page_%s_%s page %lld/%lld: %.2f ms (no plain client here)\n", server.name, o.name,
                    static_cast<long long>(page + 1), static_cast<long long>(pages), ms);
        continue;
      }
      // The rows first: both sides read the same records in the same order.
      us.run();
      them.run();
      if (ours.error || OursRows(ours) != theirs || theirs.size() != static_cast<size_t>(kRowsPerPage)) {
        std::printf("page_%s_%s page %lld: DIFFERENT from the plain query (%zu against %zu rows)\n", server.name, o.name,
                    static_cast<long long>(page + 1), ours.rows.size(), theirs.size());
        same = false;
        continue;
      }
      const fair::Timing t = fair::Alternate(us, them);
      const double over = t.Ratio() > 0 ? 1 / t.Ratio() : 0;  // our time over the plain query's
      std::printf("page_%s_%s page %lld/%lld: %.3f ms, plain query %.3f ms, %.2fx its time\n", server.name, o.name,
                  static_cast<long long>(page + 1), static_cast<long long>(pages), t.Ours(), t.Peer(), over);
      if (over > worst) {
        worst = over;
        worstPage = page;
      }
    }
    if (plain && same)
      std::printf("target page_%s_%s_worst_over_plain: %.2f at page %lld (goal %.1f)\n", server.name, o.name, worst,
                  static_cast<long long>(worstPage + 1), kPageGoal);
  }
  return same;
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
  if (db->kind == DbKindSqlite) db->Execute({u"ANALYZE", {}});

  std::unique_ptr<Plain> plain;
  if (db->kind == DbKindSqlite) plain = std::make_unique<PlainSqlite>(WToUtf8(SqliteDatabaseFile(p.database)));
  if (db->kind == DbKindPostgreSql) plain = std::make_unique<PlainPostgres>(p);
  if (plain && !plain->Ok()) {
    std::printf("%s: the plain client could not open the database\n", server.name);
    return;
  }
  if (!Paging(server, *db, plain.get())) return;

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
    if (argc > 1 && std::string(argv[1]) != s.name) continue;
    if (!s.env.empty() && EnvText(s.env + "DRIVER").empty()) {
      std::printf("%s: not started (run under scripts/db-servers.sh)\n", s.name);
      continue;
    }
    Run(s);
  }
  return 0;
}
