// What only a real server shows: its login with a password full of connection-string characters, and that
// opening never changes the server's global settings.
#include <gtest/gtest.h>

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

}  // namespace
