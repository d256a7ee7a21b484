// Connecting: the login runs off the user-interface thread and ends at its time-out; the application's
// database state through Connect, Disconnect, the automatic connection, Reopen and Drop (on SQLite).
#include <gtest/gtest.h>

#include <i18n/i18n.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include "database/create.h"
#include "database/schema.h"
#include "database/session.h"
#include "database/testing_fixture.h"
#include "database/testing_status.h"
#include "platform/winapp.h"

namespace {

// A server that takes connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(DbConnect, TheLoginWaitsOffTheUserInterfaceThreadAndEndsAtItsTimeOut) {
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  for (const char16_t* driver : {u"PostgreSQL Unicode", u"MariaDB Unicode"}) {
    SCOPED_TRACE(WToUtf8(driver));
    DbConnectParams p{driver, Format(u"127.0.0.1:%d", silent.port()), u"u", u"p", u"DIMAGE", false};
    CDb db;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(db.Open(BuildConnectionString(DbKindFromDriver(driver), p, true).text, 2), DbException);
    const qint64 ms = clock.elapsed();
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 30000);
    // The event loop ran while the login waited.
    EXPECT_GT(ticks, 10);
    EXPECT_FALSE(db.IsOpen());
  }
}

TEST(DbConnect, ExistingDatabasesAreKnownByEachServersOwnCode) {
  auto error = [](const char* state, int native) { return DbException(-1, {{state, native, u"m"}}); };
  EXPECT_TRUE(IsDatabaseExistsError(error("42P04", 7), DbKindPostgreSql));
  EXPECT_TRUE(IsDatabaseExistsError(error("HY000", 1007), DbKindMySql));
  EXPECT_TRUE(IsDatabaseExistsError(error("42000", 1801), DbKindSqlServer));
  // General states say nothing about the database.
  EXPECT_FALSE(IsDatabaseExistsError(error("HY000", 1044), DbKindMySql));
  EXPECT_FALSE(IsDatabaseExistsError(error("37000", 0), DbKindSqlServer));
  EXPECT_FALSE(IsDatabaseExistsError(error("42501", 7), DbKindPostgreSql));
  EXPECT_EQ(CreateDatabaseSql(u"DIMAGE", DbKindOracle), u"");
  EXPECT_EQ(CreateDatabaseSql(u"DIMAGE", DbKindSqlite), u"");
  EXPECT_EQ(CreateDatabaseSql(u"DIMAGE", DbKindSqlServer), u"CREATE DATABASE [DIMAGE]");
}

class DbSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.closeFrame = [this] { ++closed; };
    session.showFrame = [this] { ++shown; };
  }
  void TearDown() override {
    session.Adopt(nullptr);
    session.closeFrame = nullptr;
    session.showFrame = nullptr;
  }
  CWinApp app;
  DbSession& session = DbSession::Instance();
  int closed = 0, shown = 0;
};

TEST_F(DbSessionTest, ConnectDisconnectAutoConnectAndReopen) {
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  const DbConnectParams form = TestServerParams(TestServer::Sqlite, UniqueTestDatabaseName("session"));
  ASSERT_TRUE(DbOk(session.CreateNew(form, defs)));
  EXPECT_TRUE(session.IsOpen());
  EXPECT_EQ(closed, 1);  // a frame of an earlier database goes first
  EXPECT_EQ(shown, 1);
  // While a database is open, Connect only brings the frame up.
  CDb* first = session.Current();
  EXPECT_TRUE(DbOk(session.Connect(TestServerParams(TestServer::Sqlite, u"Other"))));
  EXPECT_EQ(session.Current(), first);
  EXPECT_EQ(shown, 2);
  session.Disconnect();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(session.Current(), nullptr);
  // New left the connection in the profile: the automatic connection opens it without a frame.
  EXPECT_EQ(app.GetProfileString(u"Db", u"Source"), kSqliteDriver);
  EXPECT_TRUE(DbOk(session.AutoConnect()));
  EXPECT_TRUE(session.IsOpen());
  EXPECT_EQ(shown, 2);
  const DbStatus reopened = session.Reopen();
  EXPECT_TRUE(DbOk(reopened));
  EXPECT_FALSE(reopened.HasText());
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(shown, 3);
  // A profile without a database name: nothing is tried, nothing is to be said.
  app.WriteProfileString(u"Db", u"Db", u"");
  const DbStatus none = session.Reopen();
  EXPECT_EQ(none.code(), DbErrc::Silent);
  EXPECT_FALSE(none.HasText());
  EXPECT_EQ(session.Current(), nullptr);
}

TEST_F(DbSessionTest, DropDropsEveryTableItCan) {
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  ASSERT_TRUE(DbOk(session.CreateNew(TestServerParams(TestServer::Sqlite, UniqueTestDatabaseName("drop")), defs)));
  const DbConnectParams p = TestServerParams(TestServer::Sqlite, session.Current()->databaseName);
  session.Current()->Execute({u"DROP TABLE TBMAINZY", {}});
  const DbStatus dropped = session.Drop();
  EXPECT_EQ(session.Current(), nullptr);
  // The missing table is told, the other two went.
  EXPECT_EQ(dropped.code(), DbErrc::Server);
  EXPECT_TRUE(dropped.notes.empty());
  EXPECT_TRUE(dropped.Text().starts_with(i18n_string("ids_dbdropfail")));
  CDb check;
  ASSERT_TRUE(DbOk(ConnectDatabase(check, &p, true)));
  EXPECT_EQ(check.QueryInt({u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TB%'", {}}), 0);
}

}  // namespace
