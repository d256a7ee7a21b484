// What only a real server shows: its login with a password full of connection-string characters, and that
// opening never changes the server's global settings.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include <cstdlib>

#include "database/records.h"
#include "database/testing_fixture.h"
#include "database/testing_status.h"
#include "platform/winapp.h"

namespace {

TEST(DbServerLogin, APasswordThatLooksLikeKeywordsStaysAPassword) {
  CWinApp app;
  for (TestServer s : {TestServer::Postgres, TestServer::MariaDb}) {
    if (!TestServerAvailable(s)) GTEST_SKIP() << TestServerName(s) << " was not started";
    SCOPED_TRACE(TestServerName(s));
    DbConnectParams p = TestServerParams(s, u"mysql");
    ASSERT_NE(p.password.find(u';'), WString::npos);
    CDb good;
    EXPECT_TRUE(DbOk(ConnectDatabase(good, &p, false)));
    // Were the text after ";" read as keywords, this would log in with the right password.
    const WString right = p.password;
    p.password = u"wrong;PWD=" + right;
    CDb bad;
    const DbStatus refused = ConnectDatabase(bad, &p, false);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.failure().detail.empty());
  }
}

TEST(DbServerLogin, OpeningLeavesTheServersGlobalSettingsAlone) {
  CWinApp app;
  if (!TestServerAvailable(TestServer::MariaDb)) GTEST_SKIP() << "MariaDB was not started";
  std::unique_ptr<CDb> db = CreateTestDatabase(TestServer::MariaDb, EveryTypeColumns(), "global");
  ASSERT_TRUE(db);
  const int64_t before = db->QueryInt({u"SELECT @@GLOBAL.max_allowed_packet", {}});
  ASSERT_TRUE(DbOk(db->LoadConfig()));
  EXPECT_EQ(db->QueryInt({u"SELECT @@GLOBAL.max_allowed_packet", {}}), before);
  EXPECT_EQ(static_cast<int64_t>(db->maxPacket), before);
}

// The server goes away under an open session and comes back: the loss is told as a loss, the next step tries to
// connect again once (and says when it cannot), and once the server is back the next step works by itself.
TEST(DbServerLoss, AStoppedServerIsToldAndTheNextStepConnectsAgain) {
  CWinApp app;
  if (!TestServerAvailable(TestServer::Postgres)) GTEST_SKIP() << "PostgreSQL was not started";
  const char* stop = std::getenv("BRIVO_DB_PG_STOP");
  const char* start = std::getenv("BRIVO_DB_PG_START");
  ASSERT_TRUE(stop && start) << "db-servers.sh gives the commands that stop and start the server";
  std::unique_ptr<CDb> db = CreateTestDatabase(TestServer::Postgres, EveryTypeColumns(), "lost");
  ASSERT_TRUE(db);
  std::vector<DbFieldValue> values(db->columns.size() - 3u);
  values[0].text = u"before";
  std::vector<DbImageBlob> none;
  ASSERT_TRUE(DbOk(InsertRecord(*db, values, none)));

  // The server stops; whatever happens below, it runs again for the tests after this one.
  ASSERT_EQ(std::system(stop), 0);
  struct Restart {
    const char* command;
    bool done = false;
    ~Restart() {
      if (!done && std::system(command) != 0) ADD_FAILURE() << "the server did not start again";
    }
  } restart{start};
  values[0].text = u"while down";
  const DbStatus lost = InsertRecord(*db, values, none);
  EXPECT_EQ(lost.code(), DbErrc::ConnectionLost) << WToUtf8(lost.Text());
  EXPECT_TRUE(lost.Text().starts_with(i18n_string("ids_dblost"))) << WToUtf8(lost.Text());
  EXPECT_TRUE(db->Lost());
  const DbStatus down = InsertRecord(*db, values, none);
  EXPECT_EQ(down.code(), DbErrc::Unreachable) << WToUtf8(down.Text());
  EXPECT_TRUE(db->Lost());

  ASSERT_EQ(std::system(start), 0);
  restart.done = true;
  values[0].text = u"after";
  ASSERT_TRUE(DbOk(InsertRecord(*db, values, none)));
  EXPECT_FALSE(db->Lost());
  EXPECT_EQ(CountRows(*db, u"TBMAINZY"), 2);
}

}  // namespace
