// Figures of the image database, each goal printed as "target <name>: <measured> (goal <goal>)":
// - paging 100,000 records, in record order and sorted by an indexed column, at eleven pages from the first to
//   the last, against the plain query of the same page through the server's own client library (sqlite3,
//   libpq) on the same data in the same run, the sides taking turns in rounds, over two passes (first page to
//   last and back) so that a spell of load falls on few rounds of any position; each position prints the
//   middle half of its rounds' ratios beside their median. The plain query makes what the list
//   shows, as ours does: every field becomes the cell's UTF-16 text in the list's form (the date setting's
//   form, the doubles' decimals, the count of image keys). Every cell of every row is compared first, and each
//   position is printed, so that no deep page hides behind a median; the goal is the worst position's time
//   over the plain query's, which prepares its statement for each page. Beside it, for comparison, the same
//   plain query on a statement prepared once (as ours keeps its own) and one that reads every field as the
//   client's text and makes no cell;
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
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/fair.h"
#include "database/blob.h"
#include "database/create.h"
#include "database/db.h"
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

// A page as the list shows it: every record's cells, by column.
using Rows = std::vector<std::vector<WString>>;

// What the plain query reads a page for.
enum class Reading {
  Cells,  // the list's cells, the statement prepared for each page: the goal's peer
  Kept,   // the same on a statement prepared once, as ours keeps its own
  Texts,  // every field as the client's text, made into no cell
};

// The list's texts made from the client's values, each in the plain way a reader of that client would write.
namespace cells {

WString Number(int64_t v) {
  char digits[24];
  return WString(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

WString Ascii(const char* text) { return text ? WString(text, text + std::strlen(text)) : WString(); }

WString Fixed(double v) {
  char shown[400];
  const auto end = std::to_chars(shown, shown + sizeof shown, v, std::chars_format::fixed, DbSettings().decimals);
  return WString(shown, end.ptr);
}

// "YYYY-MM-DD hh:mm:ss" and what follows it, in the form of the date setting.
WString Time(const char* text) {
  if (!text || std::strlen(text) < 19) return {};
  auto at = [text](int from, int digits) {
    int v = 0;
    for (int i = from; i < from + digits; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  return FormatDbTimestamp(SqlTimestamp{static_cast<int16_t>(at(0, 4)), static_cast<uint16_t>(at(5, 2)),
                                        static_cast<uint16_t>(at(8, 2)), static_cast<uint16_t>(at(11, 2)),
                                        static_cast<uint16_t>(at(14, 2)), static_cast<uint16_t>(at(17, 2))});
}

WString Images(const char* keys) {
  if (!keys || !*keys) return u"0";
  return Number(std::count(keys, keys + std::strlen(keys), ';') + 1);
}

// UTF-8 (as the server sends it) to UTF-16.
WString Utf16(const char* text) {
  WString out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (more) c &= 0x3F >> more;
    ++i;
    for (; more && i < n; --more, ++i) c = (c << 6) | (s[i] & 0x3F);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace cells

// The plain query of a page through the server's own client, on the same data.
class Plain {
 public:
  virtual ~Plain() = default;
  virtual bool Ok() const = 0;
  // The page's rows as the reading makes them (texts: as many empty rows as it read).
  virtual Rows Page(const std::string& orderBy, int64_t offset, Reading reading) = 0;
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
  ~PlainSqlite() override {
    for (auto& k : kept_) sqlite3_finalize(k.second);
    sqlite3_close(db_);
  }
  bool Ok() const override { return db_ != nullptr; }
  Rows Page(const std::string& orderBy, int64_t offset, Reading reading) override {
    Rows rows;
    sqlite3_stmt* s = nullptr;
    const std::string sql = Sql(orderBy) + "?";
    if (reading == Reading::Kept) {
      sqlite3_stmt*& kept = kept_[sql];
      if (!kept && sqlite3_prepare_v2(db_, sql.c_str(), -1, &kept, nullptr) != SQLITE_OK) return rows;
      s = kept;
    } else if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      return rows;
    }
    sqlite3_bind_int64(s, 1, offset);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<WString>& r = rows.emplace_back();
      if (reading == Reading::Texts) {
        for (int c = 0; c < 6; ++c) sqlite3_column_text(s, c);
        continue;
      }
      auto text = [s](int c) { return reinterpret_cast<const char*>(sqlite3_column_text(s, c)); };
      r.resize(6);
      r[0] = cells::Number(sqlite3_column_int64(s, 0));
      r[1] = cells::Time(text(1));
      r[2] = cells::Images(text(2));
      const void* title = sqlite3_column_text16(s, 3);
      if (title) r[3].assign(static_cast<const char16_t*>(title), static_cast<size_t>(sqlite3_column_bytes16(s, 3)) / 2);
      r[4] = cells::Number(sqlite3_column_int64(s, 4));
      r[5] = cells::Fixed(sqlite3_column_double(s, 5));
    }
    if (reading == Reading::Kept)
      sqlite3_reset(s);
    else
      sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> kept_;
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
  Rows Page(const std::string& orderBy, int64_t offset, Reading reading) override {
    Rows rows;
    const std::string sql = Sql(orderBy) + "$1";
    const std::string at = std::to_string(offset);
    const char* params[] = {at.c_str()};
    PGresult* r = nullptr;
    if (reading == Reading::Kept) {
      auto kept = kept_.find(sql);
      if (kept == kept_.end()) {
        const std::string name = "page" + std::to_string(kept_.size());
        PGresult* made = PQprepare(conn_, name.c_str(), sql.c_str(), 1, nullptr);
        const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
        PQclear(made);
        if (!ok) return rows;
        kept = kept_.emplace(sql, name).first;
      }
      r = PQexecPrepared(conn_, kept->second.c_str(), 1, params, nullptr, nullptr, 0);
    } else {
      r = PQexecParams(conn_, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0);
    }
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      for (int i = 0, n = PQntuples(r); i < n; ++i) {
        std::vector<WString>& row = rows.emplace_back();
        if (reading == Reading::Texts) {
          for (int c = 0; c < 6; ++c) PQgetvalue(r, i, c);
          continue;
        }
        auto text = [r, i](int c) { return PQgetisnull(r, i, c) ? nullptr : PQgetvalue(r, i, c); };
        row.resize(6);
        row[0] = cells::Ascii(text(0));
        row[1] = cells::Time(text(1));
        row[2] = cells::Images(text(2));
        row[3] = cells::Utf16(text(3));
        row[4] = cells::Ascii(text(4));
        double ratio = 0;
        const char* shown = text(5);
        std::from_chars(shown, shown + std::strlen(shown), ratio);
        row[5] = cells::Fixed(ratio);
      }
    }
    PQclear(r);
    return rows;
  }

 private:
  PGconn* conn_ = nullptr;
  std::map<std::string, std::string> kept_;  // statement text -> prepared name
};

Rows OursRows(const DbPage& page) {
  Rows rows;
  for (const DbPageRow& r : page.rows) rows.push_back(r.cells);
  return rows;
}

// Rounds in which ours and each reading of the plain query run in a turning order, so that a burst of load
// hits each side of a round alike; appended to what earlier passes gathered. Per side: its times and its
// ratios to ours, round by round.
struct Turns {
  std::vector<double> ms[4], over[4];
};
void Rotate(const std::vector<fair::Side>& sides, const fair::Rounds& rounds, Turns& t) {
  for (const fair::Side& s : sides) fair::TimeMs(s);
  double spent = 0;
  for (int round = 0; rounds.More(round, spent); ++round) {
    double ms[4] = {};
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t i = (k + static_cast<size_t>(round)) % sides.size();
      ms[i] = fair::TimeMs(sides[i]);
      spent += ms[i];
    }
    for (size_t i = 0; i < sides.size(); ++i) {
      t.ms[i].push_back(ms[i]);
      if (i > 0) t.over[i].push_back(ms[i] > 0 ? ms[0] / ms[i] : 0);
    }
  }
}

// The q-quantile of a sample (nearest rank), for the spread of a position's ratios.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The machine's load over the last minute, as uptime shows it.
double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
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
  // Each position's sides, with room for what they read; the sides hold on to it.
  struct Position {
    int64_t page = 0;
    DbPage ours;
    Rows theirs, kept, texts;
    std::vector<fair::Side> sides;
    Turns turns;
  };
  bool same = true;
  for (const Order& o : orders) {
    std::array<Position, 11> at;
    for (int step = 0; step <= 10; ++step) {
      Position& p = at[static_cast<size_t>(step)];
      p.page = (pages - 1) * step / 10;
      const int64_t offset = p.page * kRowsPerPage;
      p.sides = {{nullptr, [&db, &q, &o, &p] { p.ours = FetchPage(db, q.where, o.order, p.page, kRowsPerPage); }}};
      if (!plain) continue;
      p.sides.push_back({nullptr, [plain, &o, &p, offset] { p.theirs = plain->Page(o.sql, offset, Reading::Cells); }});
      p.sides.push_back({nullptr, [plain, &o, &p, offset] { p.kept = plain->Page(o.sql, offset, Reading::Kept); }});
      p.sides.push_back({nullptr, [plain, &o, &p, offset] { p.texts = plain->Page(o.sql, offset, Reading::Texts); }});
    }
    if (!plain) {
      for (Position& p : at) {
        const double ms = fair::Alone(p.sides[0]);
        if (p.ours.error || p.ours.rows.size() != static_cast<size_t>(kRowsPerPage)) {
          std::printf("%s: page %lld gave %zu rows\n", server.name, static_cast<long long>(p.page), p.ours.rows.size());
          return false;
        }
        std::printf("page_%s_%s page %lld/%lld: %.2f ms (no plain client here)\n", server.name, o.name,
                    static_cast<long long>(p.page + 1), static_cast<long long>(pages), ms);
      }
      continue;
    }
    // The rows first: both sides show the same cells of the same records in the same order.
    bool orderSame = true;
    for (Position& p : at) {
      for (size_t i = 0; i < 3; ++i) p.sides[i].run();
      if (p.ours.error || OursRows(p.ours) != p.theirs || p.kept != p.theirs ||
          p.theirs.size() != static_cast<size_t>(kRowsPerPage)) {
        std::printf("page_%s_%s page %lld: DIFFERENT from the plain query (%zu against %zu rows)\n", server.name, o.name,
                    static_cast<long long>(p.page + 1), p.ours.rows.size(), p.theirs.size());
        orderSame = false;
      }
    }
    if (!orderSame) {
      same = false;
      continue;
    }
    // Two passes, first to last and back, so that a spell of load or the server's own work (a checkpoint)
    // falls on few rounds of any one position. Short pages take many rounds and deep ones a longer budget, so
    // that each median spans more than a burst of load.
    fair::Rounds rounds;
    rounds.minRounds = 8;
    rounds.maxRounds = 201;
    rounds.budgetMs = 1000;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t k = 0; k < at.size(); ++k) {
        Position& p = at[pass == 0 ? k : at.size() - 1 - k];
        Rotate(p.sides, rounds, p.turns);
      }
    double worst = 0;
    int64_t worstPage = 0;
    for (const Position& p : at) {
      const Turns& t = p.turns;
      const double over = fair::Median(t.over[1]);  // our time over the plain query's
      std::printf("page_%s_%s page %lld/%lld: %.3f ms, plain query %.3f ms, %.2fx its time (middle half of the "
                  "%zu rounds %.2f-%.2f; statement kept %.3f ms, %.2fx; texts only %.3f ms, %.2fx)\n",
                  server.name, o.name, static_cast<long long>(p.page + 1), static_cast<long long>(pages),
                  fair::Median(t.ms[0]), fair::Median(t.ms[1]), over, t.over[1].size(), Quantile(t.over[1], 0.25),
                  Quantile(t.over[1], 0.75), fair::Median(t.ms[2]), fair::Median(t.over[2]), fair::Median(t.ms[3]),
                  fair::Median(t.over[3]));
      if (over > worst) {
        worst = over;
        worstPage = p.page;
      }
    }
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
  // Vacuumed as well: the server's own vacuum of the new records would otherwise fall on some of the pages'
  // rounds, and the first reader of a page would write its hint bits.
  if (db->kind == DbKindPostgreSql) db->Execute({u"VACUUM ANALYZE TBMAINZY", {}});
  if (db->kind == DbKindSqlite) db->Execute({u"ANALYZE", {}});

  std::unique_ptr<Plain> plain;
  if (db->kind == DbKindSqlite) plain = std::make_unique<PlainSqlite>(WToUtf8(SqliteDatabaseFile(p.database)));
  if (db->kind == DbKindPostgreSql) plain = std::make_unique<PlainPostgres>(p);
  if (plain && !plain->Ok()) {
    std::printf("%s: the plain client could not open the database\n", server.name);
    return;
  }
  std::printf("%s: load average %.2f before paging\n", server.name, LoadAverage());
  const bool paged = Paging(server, *db, plain.get());
  std::printf("%s: load average %.2f after paging\n", server.name, LoadAverage());
  if (!paged) return;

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
