// The column display and database options: two shown columns at least, visibility stored only where it
// changed, the options read clamped and written with what changed.
#include <gtest/gtest.h>

#include "database/schema.h"
#include "database/testing_fixture.h"
#include "dbview/options_dlg.h"
#include "shell/headless_test_support.h"
#include "widgets/msgbox.h"

namespace {

// The list of test columns comes after what DefaultColumns() adds, so "Title" is the fourth
// column, index 3, and each visibility vector below has four entries.
class DbOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.Start(HeadlessStart(app_)));
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    defs.push_back(TestColumn(u"Title", DbColText));
    db_ = CreateTestDatabase(TestServer::Sqlite, defs, "options");
    ASSERT_TRUE(db_);
  }
  void TearDown() override {
    db_.reset();
    // DbSettings() is shared by the whole process and outlives the fixture; without this reset the
    // decimals or date format set by one test would reach the next.
    DbSettings() = DbDisplaySettings{};
    app_.ExitInstance();
  }
  ScopedMessageBoxes boxes_;
  CScopeApp app_;
  std::unique_ptr<CDb> db_;
};

TEST_F(DbOptionsTest, ColumnVisibilityIsStoredWhereItChanged) {
  EXPECT_FALSE(CanShowColumns({true, false, false, false}));
  EXPECT_TRUE(CanShowColumns({true, false, false, true}));
  // All four columns are already visible in a new database, so this call changes nothing and
  // returns false.
  EXPECT_FALSE(ApplyColumnVisibility(*db_, {true, true, true, true}));
  ASSERT_TRUE(ApplyColumnVisibility(*db_, {true, true, false, true}));
  EXPECT_FALSE(db_->columns[2].visible);
  EXPECT_EQ(db_->QueryInt({u"SELECT CVISIBLE FROM TBCFGPZ WHERE CID = 'CIMAGE'", {}}), 0);
  EXPECT_EQ(db_->QueryInt({u"SELECT CVISIBLE FROM TBCFGPZ WHERE CID = 'Title'", {}}), 1);
}

TEST_F(DbOptionsTest, OptionsAreReadClampedAndTheirChangesReported) {
  app_.WriteProfileInt(u"Db", u"Decimal", 9);
  app_.WriteProfileInt(u"Db", u"DateFormat", -3);
  // 9 decimals are read as 6 and a date format of -3 as 0; the profile itself is not corrected by
  // reading.
  EXPECT_EQ(ReadDbOptions().decimals, 6);
  EXPECT_EQ(ReadDbOptions().dateFormat, 0);

  DbOptions o = ReadDbOptions();
  o.decimals = 3;
  const DbOptionsChange c = WriteDbOptions(o, false);
  EXPECT_TRUE(c.decimals);
  EXPECT_FALSE(c.search);
  EXPECT_FALSE(c.dateFormat);
  EXPECT_EQ(DbSettings().NumberFormat(), u"%.3f");

  // Decimals were already written as 3, so the second write reports only the two options set here.
  // The search mode 5 is stored as 1.
  o.dateFormat = 4;
  o.search = 5;
  const DbOptionsChange d = WriteDbOptions(o, false);
  EXPECT_TRUE(d.dateFormat && d.search && !d.decimals);
  EXPECT_EQ(app_.GetProfileInt(u"Db", u"Search", -1), 1);
  // Without a frame the date format waits for the next start.
  EXPECT_EQ(DbSettings().dateFormat, 0);
  WriteDbOptions(o, true);
  EXPECT_EQ(DbSettings().dateFormat, 4);
}

}  // namespace
