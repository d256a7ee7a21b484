// The image database on a real data source: SQLite in every run, PostgreSQL and MariaDB when
// scripts/db-servers.sh has started them (the server test program; without them its tests fail).
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include <algorithm>
#include <set>

#include "database/blob.h"
#include "database/create.h"
#include "database/find.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/testing_fixture.h"
#include "database/testing_status.h"
#include "platform/winapp.h"

namespace {

// Runs every test body once for each server the build instantiates, on a database made for that
// test. Records go in through InsertRecord with values in user column order and come back through
// RunQuery, which fills a query's condition and counts, and FetchPage, which reads one page of it.
// Where stored rows matter, the tests go past these calls and count or change rows directly:
// TBMAINZY holds the records, TBIMGTX the images and files, TBCFGPZ a row for each column and the
// version row. DbSettings() is shared by all tests, so SetUp resets it before each one.
class DbOnServer : public ::testing::TestWithParam<TestServer> {
 protected:
  // A skip in SetUp also keeps the test body from running, so no test reaches Fresh without its
  // server. The settings are set back to their defaults because some tests change decimals or
  // dateFormat and others expect the default texts.
  void SetUp() override {
    if (!TestServerAvailable(GetParam())) GTEST_SKIP() << TestServerName(GetParam()) << " was not started";
    DbSettings() = DbDisplaySettings{};
  }
  // The fixture owns the database, so the reference lasts until the next Fresh or the end of the
  // test. A failed creation throws because GoogleTest's fatal assertions work only in functions
  // that return void; the exception ends the test before a null pointer is used.
  CDb& Fresh(const char* stem, std::vector<DbColumnDef> columns = EveryTypeColumns()) {
    DbStatus made;
    db_ = CreateTestDatabase(GetParam(), columns, stem, &made);
    EXPECT_TRUE(db_) << WToUtf8(made.Text());
    EXPECT_FALSE(made.HasText()) << WToUtf8(made.Text());
    if (!db_) throw std::runtime_error("no database");
    return *db_;
  }
  static DbFieldValue Text(WStringView t) {
    DbFieldValue v;
    v.text = WString(t);
    return v;
  }
  static DbFieldValue Time(SqlTimestamp t) {
    DbFieldValue v;
    v.time = t;
    return v;
  }
  static DbFieldValue Flag(bool f) {
    DbFieldValue v;
    v.flag = f;
    return v;
  }
  // Values in the order of EveryTypeColumns' user columns.
  static std::vector<DbFieldValue> Values(WStringView title, WStringView cells, WStringView items, WStringView big,
                                          WStringView ratio, WStringView weight, SqlTimestamp taken, SqlTimestamp day,
                                          bool valid) {
    // The seventh value is the file field, left empty here; tests that store a file set path and
    // blob of v[6]. Three fixed columns come before the user columns, so value n shows up in cell
    // n + 3: the title v[0] in cells[3], the file v[6] in cells[9], the flag v[9] in cells[12].
    return {Text(title), Text(cells), Text(items), Text(big), Text(ratio), Text(weight), DbFieldValue{},
            Time(taken), Time(day), Flag(valid)};
  }
  // Takes a typed text the whole way: PrepareFindText turns it into a pattern by the column's
  // type, RunQuery builds the condition, FetchPage reads the rows. A refused query gives {-1},
  // which differs from the empty list of a query without matches, and leaves its reason in
  // refused_. One page holds 100 rows, so with fewer matches the list must be as long as the
  // query's own count.
  std::vector<int64_t> Find(CDb& db, WStringView column, WStringView typed) {
    DbQueryState q;
    q.find.columnId = WString(column);
    // An unknown column, such as the empty name that asks for all rows, has no type to look up and
    // passes 0.
    const int index = db.ColumnIndex(column);
    const PreparedFind p = PrepareFindText(typed, index >= 0 ? db.columns[static_cast<size_t>(index)].type : 0, 0);
    q.find.text = p.text;
    q.find.likeEscape = p.likeEscape;
    refused_ = RunQuery(db, q, true);
    if (!refused_) return {-1};
    const DbPage page = FetchPage(db, q.where, q.order, 0, 100);
    EXPECT_FALSE(page.error) << WToUtf8(DbMessageText(page.error.value_or(DbMessage{})));
    std::vector<int64_t> cids;
    for (const DbPageRow& r : page.rows) cids.push_back(r.cid);
    EXPECT_EQ(static_cast<int64_t>(cids.size()), q.matches);
    return cids;
  }

  CWinApp app;
  std::unique_ptr<CDb> db_;
  DbStatus refused_;  // of the last Find
};

TEST_P(DbOnServer, NewDatabaseOpensWithItsColumnsTypesAndIndexes) {
  CDb& db = Fresh("open");
  const std::vector<DbColumnDef> want = EveryTypeColumns();
  ASSERT_EQ(db.columns.size(), want.size());
  EXPECT_EQ(db.configVersion, -1);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(WToUtf8(want[i].id));
    EXPECT_TRUE(EqualsNoCase(db.columns[i].id, want[i].id));
    EXPECT_EQ(db.columns[i].type, want[i].type);
    EXPECT_EQ(db.columns[i].caption, want[i].caption);
    EXPECT_EQ(db.columns[i].valueList, want[i].valueList);
    // The width is an equal share of 1000000, rounded down: 13 columns would get 76923 each.
    EXPECT_EQ(db.columns[i].width, 1000000 / static_cast<int>(want.size()));
    // The index flag is compared only for the user columns, which start at position 3.
    if (i > 2) {
      EXPECT_EQ(db.columns[i].index, want[i].index);
    }
  }
  // A second New on the same name finds the database made already and goes on.
  if (GetParam() != TestServer::Sqlite) {
    DbConnectParams again = TestServerParams(GetParam(), db.databaseName);
    EXPECT_TRUE(DbOk(CreateDatabaseOnServer(again)));
  }
}

TEST_P(DbOnServer, OpeningRefusesAWrongOrMissingVersionRow) {
  CDb& db = Fresh("version");
  const DbConnectParams p = TestServerParams(GetParam(), db.databaseName);
  // The cases run in order on one row, each on what the last one left. The third sets CORD back to
  // -1 so that only the tag is wrong, and the delete must come last, since an UPDATE after it
  // would match no row.
  struct Case {
    const char* what;
    DbStatement change;
  } cases[] = {
      {"order 0", {u"UPDATE TBCFGPZ SET CORD = 0 WHERE CID = ?", {WString(kDbVersionId)}}},
      {"positive order", {u"UPDATE TBCFGPZ SET CORD = 3 WHERE CID = ?", {WString(kDbVersionId)}}},
      {"tag in another case",
       {u"UPDATE TBCFGPZ SET CORD = -1, CVLIST = ? WHERE CID = ?",
        {WString(u"{C4F30363-DF7B-4727-ADD9-238454D9BB41}"), WString(kDbVersionId)}}},
      {"no row", {u"DELETE FROM TBCFGPZ WHERE CID = ?", {WString(kDbVersionId)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.Execute(c.change);
    // A second connection loads the configuration afresh, while db stays open to make the next
    // change.
    CDb other;
    ASSERT_TRUE(DbOk(ConnectDatabase(other, &p, true)));
    const DbStatus opened = other.LoadConfig();
    EXPECT_EQ(opened.code(), DbErrc::Version);
    EXPECT_EQ(opened.Text(), i18n_string("ids_dbver"));
  }
}

TEST_P(DbOnServer, FindsGiveTheSameRowsOnEveryServer) {
  CDb& db = Fresh("find");
  std::vector<DbImageBlob> none;
  // A failed ASSERT in here leaves only the lambda, not the test; the check for four rows further
  // down stops the test in that case.
  auto insert = [&](std::vector<DbFieldValue> v) { ASSERT_TRUE(DbOk(InsertRecord(db, v, none))); };
  insert(Values(u"O'Neil", u"12", u"10", u"5000000000", u"2.5", u"1.2345", {2024, 3, 5, 10, 20, 30}, {2024, 3, 5, 0, 0, 0}, true));
  insert(Values(u"50% done", u"5", u"5", u"", u"1", u"2", {2024, 2, 29, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}, false));
  insert(Values(u"axb", u"", u"11", u"", u"3", u"", {2024, 3, 5, 11, 0, 0}, {2024, 3, 6, 0, 0, 0}, false));
  insert(Values(u"a_b", u"", u"7", u"", u"", u"", {2023, 12, 31, 8, 0, 0}, {2024, 1, 15, 0, 0, 0}, true));
  // No column and no text means no condition, so this gives the ids of all records in the order
  // they were inserted. The cases name records by these ids and don't assume which numbers a
  // server hands out.
  const std::vector<int64_t> all = Find(db, u"", u"");
  ASSERT_EQ(all.size(), 4u);
  const int64_t r1 = all[0], r2 = all[1], r3 = all[2], r4 = all[3];
  // A semicolon between two plain values makes a range with both ends in it, in either order:
  // Items "10;5" finds 10, 5 and also 7, but not 11. With comparison signs both conditions must
  // hold, so ">= 7;<11" finds 10 and 7. A shortened date stands for its whole span: "2024-03"
  // covers the 5th and the 6th, and "2024-03-05 10" takes in 10:20:30 but not 11:00:00.
  struct Case {
    const char16_t* column;
    // In titles only the star is a wildcard. Percent and underscore stand for themselves, so "a_*"
    // finds a_b and not axb, while "a*b" finds both.
    const char16_t* text;
    std::vector<int64_t> cids;
  } cases[] = {
      {u"ShotDay", u"24-3-5", {r1}},
      {u"ShotDay", u"2024-2", {r2}},
      {u"ShotDay", u"2024-03", {r1, r3}},
      {u"ShotDay", u"2024-01;2024-02", {r2, r4}},
      {u"Taken", u"2024-03-05", {r1, r3}},
      {u"Taken", u"2024-03-05 10", {r1}},
      {u"Taken", u"2024-03-05 10:20:30", {r1}},
      {u"Taken", u"2024-02-29 23:59", {r2}},
      {u"Items", u"10;5", {r1, r2, r4}},
      {u"Items", u">10", {r3}},
      {u"Items", u">= 7;<11", {r1, r4}},
      {u"Cells", u"12", {r1}},
      {u"Big", u"5000000000", {r1}},
      {u"Ratio", u"2.5;1", {r1, r2}},
      {u"Weight", u"1.2345", {r1}},
      {u"Title", u"O'Neil", {r1}},
      {u"Title", u"50%*", {r2}},
      {u"Title", u"*%*", {r2}},
      {u"Title", u"a_*", {r4}},
      {u"Title", u"a*b", {r3, r4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WToUtf8(c.column) + " " + WToUtf8(c.text));
    EXPECT_EQ(Find(db, c.column, c.text), c.cids);
  }
  // Refused before any statement runs: the range, then the invalid input.
  EXPECT_EQ(Find(db, u"Cells", u"70000"), std::vector<int64_t>{-1});
  // refused_ is overwritten by each Find, so it has to be checked before the next one.
  EXPECT_EQ(refused_.code(), DbErrc::Input);
  EXPECT_EQ(refused_.Text(), i18n_format(i18n_string("ids_intminmax"), {u"-32768", u"32767"}));
  EXPECT_EQ(Find(db, u"Items", u">abc"), std::vector<int64_t>{-1});
  EXPECT_EQ(refused_.Text(), i18n_string("ids_inputv"));
}

TEST_P(DbOnServer, PagesFollowTheSortAndShowEveryTypesText) {
  CDb& db = Fresh("page");
  DbSettings().decimals = 6;
  DbSettings().dateFormat = 4;
  std::vector<DbImageBlob> none;
  for (int i = 0; i < 5; ++i) {
    // Items gets 0, 3, 1, 4, 2 in turn, so the order of insertion is neither the ascending nor the
    // descending order, and a page that ignored the sort would fail.
    std::vector<DbFieldValue> v = Values(u"t", u"1", Format(u"%d", (i * 3) % 5).c_str(), u"-9", u"2.5", u"3.25",
                                         {2024, 3, 5, 7, 8, 9}, {2024, 3, 5, 0, 0, 0}, i % 2 == 0);
    ASSERT_TRUE(DbOk(InsertRecord(db, v, none)));
  }
  DbQueryState q;
  q.order = {u"Items", false};
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  EXPECT_EQ(q.total, 5);
  EXPECT_EQ(q.matches, 5);
  EXPECT_EQ(PageCount(q.matches, 2), 3);
  std::vector<WString> items;
  // Five rows in pages of two come as 2, 2 and 1; joined together they must give the whole
  // descending list without a gap or a repeat.
  for (int64_t page = 0; page < 3; ++page)
    for (const DbPageRow& r : FetchPage(db, q.where, q.order, page, 2).rows) items.push_back(r.cells[5]);
  EXPECT_EQ(items, (std::vector<WString>{u"4", u"3", u"2", u"1", u"0"}));
  const DbPageRow row = FetchPage(db, q.where, DbOrder{}, 0, 0).rows.at(0);  // a list too low for one row still shows one
  // This is the first record inserted (i = 0): no images, Items 0 and the flag set.
  EXPECT_EQ(row.cells[2], u"0");
  EXPECT_EQ(row.cells[4], u"1");
  EXPECT_EQ(row.cells[6], u"-9");
  EXPECT_EQ(row.cells[7], u"2.500000");
  // Only the start is compared, which leaves room for zeros after the stored digits.
  EXPECT_TRUE(row.cells[8].starts_with(u"3.25")) << WToUtf8(row.cells[8]);
  // Date format 4 puts the month first: 5 March 2024 shows as 03/05/2024.
  EXPECT_EQ(row.cells[10], u"03/05/2024 07:08:09");
  EXPECT_EQ(row.cells[11], u"03/05/2024");
  EXPECT_EQ(row.cells[12], i18n_string("ids_true"));
}

// Where a page reads a field as the server's text, the sort still goes by the value: values whose texts would
// sort otherwise.
TEST_P(DbOnServer, PagesSortDoublesAndTimesByTheirValues) {
  CDb& db = Fresh("byvalue");
  DbSettings().decimals = 3;
  struct Record {
    const char16_t* ratio;
    SqlTimestamp taken, day;
  };
  // Sorted as texts, the ratios would run -3.000, 0.125, 10.250, 100.000, 9.500; by value 9.5
  // comes before 10.25. The records are inserted in none of the expected orders.
  const Record records[] = {{u"9.5", {2024, 3, 5, 7, 8, 9}, {2024, 3, 5, 0, 0, 0}},
                            {u"10.25", {2023, 12, 31, 23, 59, 59}, {2023, 12, 31, 0, 0, 0}},
                            {u"-3", {2024, 3, 5, 7, 8, 10}, {2024, 11, 2, 0, 0, 0}},
                            {u"100", {2024, 11, 2, 0, 0, 0}, {2024, 2, 29, 0, 0, 0}},
                            {u"0.125", {2024, 2, 29, 12, 0, 0}, {1999, 1, 9, 0, 0, 0}}};
  std::vector<DbImageBlob> none;
  for (const Record& r : records) {
    std::vector<DbFieldValue> v = Values(u"t", u"1", u"2", u"3", r.ratio, u"5", r.taken, r.day, true);
    ASSERT_TRUE(DbOk(InsertRecord(db, v, none)));
  }
  struct Case {
    DbOrder order;
    size_t cell;
    std::vector<WString> shown;
  };
  const Case cases[] = {
      {{u"Ratio", true}, 7, {u"-3.000", u"0.125", u"9.500", u"10.250", u"100.000"}},
      {{u"Ratio", false}, 7, {u"100.000", u"10.250", u"9.500", u"0.125", u"-3.000"}},
      {{u"Taken", false}, 10,
       {u"2024-11-02 00:00:00", u"2024-03-05 07:08:10", u"2024-03-05 07:08:09", u"2024-02-29 12:00:00", u"2023-12-31 23:59:59"}},
      {{u"ShotDay", true}, 11, {u"1999-01-09", u"2023-12-31", u"2024-02-29", u"2024-03-05", u"2024-11-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WToUtf8(c.order.columnId) + (c.order.ascending ? " ascending" : " descending"));
    DbQueryState q;
    q.order = c.order;
    ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
    std::vector<WString> shown;
    // The five rows are read over three pages, so the order must also hold from one page to the
    // next.
    for (int64_t page = 0; page < 3; ++page) {
      const DbPage got = FetchPage(db, q.where, q.order, page, 2);
      ASSERT_FALSE(got.error) << WToUtf8(got.error->detail);
      for (const DbPageRow& r : got.rows) shown.push_back(r.cells[c.cell]);
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_P(DbOnServer, TextsLongerThanAPagesFirstGuessComeBackWhole) {
  CDb& db = Fresh("long");
  // Cycles through three characters that take two, three and one bytes in UTF-8 but one UTF-16
  // unit each. A text of 300 units is therefore 600 bytes in UTF-8, and a buffer sized by the
  // count of characters would be too small for it.
  auto text = [](size_t length) {
    WString t;
    for (size_t i = 0; t.size() < length; ++i) t += i % 3 == 0 ? u'\u00e4' : i % 3 == 1 ? u'\u6f22' : static_cast<char16_t>(u'a' + i % 26);
    return t;
  };
  // SQLite keeps a text longer than its column's declared size; the servers refuse it.
  const std::vector<WString> titles{text(300), u"short", text(GetParam() == TestServer::Sqlite ? 9000 : 700)};
  for (size_t r = 0; r < titles.size(); ++r) {
    std::vector<DbFieldValue> v = Values(titles[r], u"1", u"2", u"3", u"4", u"5", {2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, true);
    // Enough images that the record's list of keys is long too.
    std::vector<DbImageBlob> images(r == 0 ? 9 : 0);
    for (DbImageBlob& image : images) image.data = {1, 2, 3};
    ASSERT_TRUE(DbOk(InsertRecord(db, v, images)));
  }
  DbQueryState q;
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  // The first page reads the long fields again; the next one holds them in the rooms they grew to.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const DbPage page = FetchPage(db, q.where, q.order, 0, 10);
    ASSERT_FALSE(page.error) << WToUtf8(page.error->detail);
    ASSERT_EQ(page.rows.size(), titles.size());
    for (size_t r = 0; r < titles.size(); ++r) {
      // The short title stands between two long ones, so text left in a buffer from the row before
      // would show up here.
      EXPECT_EQ(page.rows[r].cells[3], titles[r]) << r;
      EXPECT_EQ(page.rows[r].cells[4], u"1");
    }
    EXPECT_EQ(page.rows[0].cells[2], u"9");
    const WString keys = page.stored.at(StoredValueKey(u"CIMAGE", page.rows[0].cid));
    // Nine keys of 36 characters with eight single separators between them: 324 + 8 = 332.
    EXPECT_EQ(keys.size(), 9 * 36u + 8);
    // The list of keys is read again by a statement of its own, so the page's stored value is
    // compared with what the table really holds.
    OdbcStatement read(db.Connection());
    read.Execute({u"SELECT CIMAGE FROM TBMAINZY WHERE CID = ?", {page.rows[0].cid}});
    ASSERT_TRUE(read.Fetch());
    EXPECT_EQ(read.GetText(0), keys);
  }
}

TEST_P(DbOnServer, PagesShowEveryFieldAsItsDriverReadsIt) {
  CDb& db = Fresh("forms");
  const bool sqlite = GetParam() == TestServer::Sqlite;
  // MariaDB's NVARCHAR keeps no character outside the first plane.
  const WString title = GetParam() == TestServer::MariaDb ? u"\u00e4\u6f22 x" : u"\u00e4\u6f22 \U0001F600 x";
  std::vector<DbImageBlob> none;
  // Three equal records: the first stays as inserted for the exact checks, the second and third
  // get the unusual values.
  for (int r = 0; r < 3; ++r) {
    std::vector<DbFieldValue> v = Values(title, u"1", u"2", u"3", u"4", u"5", {2024, 3, 5, 7, 8, 9}, {2024, 3, 6, 0, 0, 0}, true);
    ASSERT_TRUE(DbOk(InsertRecord(db, v, none)));
  }
  DbQueryState q;
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  std::vector<int64_t> cids;
  for (const DbPageRow& r : FetchPage(db, q.where, q.order, 0, 10).rows) cids.push_back(r.cid);
  ASSERT_EQ(cids.size(), 3u);
  // Column names can't be bound as parameters, so they go into the statement's text, quoted in the
  // way of the server.
  const WString taken = QuoteIdentifier(u"Taken", db.kind), name = QuoteIdentifier(u"Title", db.kind);
  // A time with a fraction of a second; on SQLite a time in another form and a text that is no UTF-8.
  db.Execute({u"UPDATE TBMAINZY SET " + taken + u" = '2024-03-05 07:08:09.5' WHERE CID = ?", {cids[1]}});
  if (sqlite) {
    db.Execute({u"UPDATE TBMAINZY SET " + taken + u" = '2024-03-05T07:08:09' WHERE CID = ?", {cids[2]}});
    db.Execute({u"UPDATE TBMAINZY SET " + name + u" = CAST(X'61FF62C3' AS TEXT) WHERE CID = ?", {cids[2]}});
  }
  const DbPage page = FetchPage(db, q.where, q.order, 0, 10);
  ASSERT_FALSE(page.error) << WToUtf8(page.error->detail);
  ASSERT_EQ(page.rows.size(), 3u);
  EXPECT_EQ(page.rows[0].cells[3], title);
  EXPECT_EQ(page.rows[0].cells[10], u"2024-03-05 07:08:09");
  EXPECT_EQ(page.rows[0].cells[11], u"2024-03-06");
  for (const DbPageRow& row : page.rows) {
    for (int i : {3, 10, 11}) {
      SCOPED_TRACE(testing::Message() << row.cid << " " << i);
      // The expected text comes from reading the one field by itself through GetFieldText. For the
      // unusual values the test thus asks only that the page and the single read agree, not for a
      // certain text.
      OdbcStatement one(db.Connection());
      one.Execute({u"SELECT " + QuoteIdentifier(db.columns[static_cast<size_t>(i)].id, db.kind) + u" FROM TBMAINZY WHERE CID = ?", {row.cid}});
      ASSERT_TRUE(one.Fetch());
      EXPECT_EQ(row.cells[static_cast<size_t>(i)], GetFieldText(one, 0, db.columns[static_cast<size_t>(i)].type));
    }
  }
}

TEST_P(DbOnServer, HostileTextsInEveryFieldAreStoredAsText) {
  // Holds what could end a string, a quoted name or a statement, start a comment, or act as a
  // wildcard or an escape in a pattern.
  const WString hostile = u"x'); DROP TABLE TBMAINZY; -- \" ` ] } ; % _ \\";
  std::vector<DbColumnDef> columns = EveryTypeColumns();
  // Caption and default value are kept in the column's configuration row, so writing and loading
  // the configuration meets the text as well.
  columns[4].caption = hostile;
  columns[4].def = hostile;
  CDb& db = Fresh("hostile", columns);
  EXPECT_EQ(db.columns[4].caption, hostile);
  EXPECT_EQ(db.columns[4].def, hostile);
  std::vector<DbFieldValue> v = Values(hostile, u"1", u"2", u"3", u"4", u"5", {2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, false);
  // Stored as the blob's key, a star and the file name; the page shows only the name, which is
  // what follows the last slash.
  v[6].path = u"/data/it's; DROP TABLE TBIMGTX.tif";
  v[6].blob.data = {1, 2, 3};
  DbImageBlob image;
  image.fileName = hostile;
  image.data = {9, 8, 7};
  std::vector<DbImageBlob> images{image};
  ASSERT_TRUE(DbOk(InsertRecord(db, v, images)));
  DbQueryState q;
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  DbPage page = FetchPage(db, q.where, q.order, 0, 10);
  ASSERT_EQ(page.rows.size(), 1u);
  const int64_t cid = page.rows[0].cid;
  EXPECT_EQ(page.rows[0].cells[3], hostile);
  EXPECT_EQ(page.rows[0].cells[9], u"it's; DROP TABLE TBIMGTX.tif");
  // The hostile text found by itself, as a pattern of plain characters.
  q.find = {u"Title", PrepareFindText(hostile, DbColText, 0).text, PrepareFindText(hostile, DbColText, 0).likeEscape, {}};
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  EXPECT_EQ(q.matches, 1);
  // Cells and stored files take such texts too.
  WString shown;
  DbStatus saved;
  EXPECT_EQ(SaveCellValue(db, 3, cid, Text(hostile + u"2"), shown, saved), CellSave::Saved) << WToUtf8(saved.Text());
  EXPECT_EQ(ReadStoredText(db, u"Title", cid), hostile + u"2");
  DbImageBlob back;
  // With a single image the stored list is just its key, so it can be used as one without
  // splitting.
  back.key = page.stored.at(StoredValueKey(u"CIMAGE", cid));
  ASSERT_TRUE(DbOk(ReadImageBlob(db, back)));
  EXPECT_EQ(back.fileName, hostile);
  EXPECT_EQ(CountRows(db, u"TBMAINZY"), 1);
  // One row for the image and one for the file field.
  EXPECT_EQ(CountRows(db, u"TBIMGTX"), 2);
}

TEST_P(DbOnServer, BlobsComeBackByteForByte) {
  CDb& db = Fresh("blob", {});
  // The sizes lie on both sides of the 16 MiB piece in which PostgreSQL gets a blob: 10 MiB goes
  // in with the INSERT alone, 100 MiB takes the INSERT and six appending UPDATEs, the last with 4
  // MiB. Reading takes 25 pieces of 4 MiB there, 13 pieces of up to 8 MiB on MariaDB and 100 of 1
  // MiB from the SQLite file.
  for (size_t size : {size_t{10} << 20, size_t{100} << 20}) {
    SCOPED_TRACE(size);
    DbImageBlob blob;
    blob.fileName = u"cell 1's.tif";
    blob.data.resize(size);
    // The pattern has zero bytes in it, the first one at index 0, which would cut short a value
    // handled as a C string.
    for (size_t i = 0; i < size; ++i) blob.data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    ASSERT_NO_THROW(InsertImageBlob(db, blob));
    EXPECT_EQ(blob.key.size(), 36u);
    DbImageBlob back;
    back.key = blob.key;
    ASSERT_TRUE(DbOk(ReadImageBlob(db, back)));
    EXPECT_EQ(back.fileName, blob.fileName);
    EXPECT_TRUE(back.data == blob.data);
  }
  // A key without a row and a NULL value read as nothing; replacing the bytes of a missing key changes nothing.
  DbImageBlob missing;
  missing.key = u"00000000-0000-0000-0000-000000000000";
  EXPECT_TRUE(DbOk(ReadImageBlob(db, missing)));
  EXPECT_TRUE(missing.data.empty());
  EXPECT_TRUE(DbOk(UpdateImageBlob(db, missing)));
  // The row exists, so its file name must still come back although there are no bytes to read.
  db.Execute({u"INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, NULL)", {WString(u"nullkey"), WString(u"n")}});
  DbImageBlob null;
  null.key = u"nullkey";
  EXPECT_TRUE(DbOk(ReadImageBlob(db, null)));
  EXPECT_TRUE(null.data.empty());
  EXPECT_EQ(null.fileName, u"n");
}

TEST_P(DbOnServer, AFailedInsertLeavesNoRecordAndNoStoredImage) {
  CDb& db = Fresh("rollback");
  auto values = [] {
    return Values(u"t", u"1", u"2", u"3", u"4", u"5", {2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, true);
  };
  std::vector<DbImageBlob> images(2);
  images[0].data.assign(100, 1);
  images[1].data.assign(50000, 2);
  std::vector<DbFieldValue> stored = values();
  ASSERT_TRUE(DbOk(InsertRecord(db, stored, images)));
  // InsertRecord writes the new keys into the caller's images.
  EXPECT_EQ(images[1].key.size(), 36u);
  // Both tables are emptied so that the counts after the failed inserts must be zero.
  db.Execute({u"DELETE FROM TBMAINZY", {}});
  db.Execute({u"DELETE FROM TBIMGTX", {}});
  // The second image is larger than the server takes: the first one goes again with the record.
  db.maxPacket = 20000;
  std::vector<DbFieldValue> v = values();
  v[6].path = u"/tmp/notes.txt";
  v[6].blob.data = {1, 2, 3};
  EXPECT_FALSE(InsertRecord(db, v, images));
  EXPECT_EQ(CountRows(db, u"TBMAINZY"), 0);
  EXPECT_EQ(CountRows(db, u"TBIMGTX"), 0);
  // Zero turns the size check off, so the next failure comes from the server itself.
  db.maxPacket = 0;
  // The record's own INSERT fails (a column went behind the program's back): its images go with it.
  db.Execute({u"ALTER TABLE TBMAINZY DROP COLUMN " + QuoteIdentifier(db.columns.back().id, db.kind), {}});
  // Built anew because the insert takes the values by reference and may have changed them, as
  // StoreFileValue does when it writes the key into the text.
  v = values();
  // Told as a sentence in the user's language, the server's own words after it.
  const DbStatus failed = InsertRecord(db, v, images);
  EXPECT_EQ(failed.code(), DbErrc::Server);
  EXPECT_TRUE(failed.Text().starts_with(WString(i18n_string("ids_dbinsertfail")) + u"\r\n\r\n")) << WToUtf8(failed.Text());
  EXPECT_FALSE(failed.failure().detail.empty());
  EXPECT_EQ(CountRows(db, u"TBMAINZY"), 0);
  EXPECT_EQ(CountRows(db, u"TBIMGTX"), 0);
}

TEST_P(DbOnServer, DeletingRecordsTakesTheirImagesInOneTransaction) {
  CDb& db = Fresh("delete");
  std::vector<int64_t> cids;
  for (int i = 0; i < 3; ++i) {
    std::vector<DbFieldValue> v(db.columns.size() - 3);
    v[6].path = u"/x/file.bin";
    v[6].blob.data = {1};
    // Record i gets i images besides its file: 0 + 1 + 2 images and 3 files make the six rows
    // counted below.
    std::vector<DbImageBlob> images(i);
    for (DbImageBlob& b : images) b.data = {2};
    ASSERT_TRUE(DbOk(InsertRecord(db, v, images)));
  }
  DbQueryState q;
  ASSERT_TRUE(DbOk(RunQuery(db, q, true)));
  DbPage page = FetchPage(db, q.where, q.order, 0, 10);
  for (const DbPageRow& r : page.rows) cids.push_back(r.cid);
  ASSERT_EQ(cids.size(), 3u);
  EXPECT_EQ(CountRows(db, u"TBIMGTX"), 6);
  const std::vector<int64_t> gone{cids[0], cids[2]};
  const std::vector<WString> keys = CollectImageKeys(db, page.stored, gone);
  EXPECT_EQ(keys.size(), 4u);  // record 0: its file; record 2: two images and its file
  ASSERT_TRUE(DbOk(DeleteRecords(db, gone, keys)));
  EXPECT_EQ(CountRows(db, u"TBMAINZY"), 1);
  // What stays is the middle record's image and its file.
  EXPECT_EQ(CountRows(db, u"TBIMGTX"), 2);
  // A failing image delete keeps the records too.
  if (db.CanTransact()) {
    // Without the table the images can't be deleted, so the whole call must fail and the record
    // must still be there.
    db.Execute({u"DROP TABLE TBIMGTX", {}});
    EXPECT_FALSE(DeleteRecords(db, {cids[1]}, {u"k"}));
    EXPECT_EQ(CountRows(db, u"TBMAINZY"), 1);
  }
}

TEST_P(DbOnServer, ColumnChangesLeaveNoConfigurationRowWithoutAColumn) {
  CDb& db = Fresh("columns", [] {
    std::vector<DbColumnDef> d;
    DefaultColumns(d);
    return d;
  }());
  DbColumnDef weight = TestColumn(u"Weight", DbColDecimal, false, 2);
  ASSERT_TRUE(DbOk(AddColumn(db, weight)));
  // Position 3 is the new Weight column, the first after the three default ones.
  ASSERT_TRUE(DbOk(SetColumnIndex(db, 3, true)));
  // Loading again fills db.columns from the stored configuration, so the checks see what was
  // written and not what the earlier calls left in memory.
  ASSERT_TRUE(DbOk(db.LoadConfig()));
  ASSERT_EQ(db.columns.size(), 4u);
  EXPECT_TRUE(db.columns[3].index);
  EXPECT_EQ(db.columns[3].type, DbColDecimal);
  // The configuration row cannot be written (one with that id is there already): the new column goes again.
  db.Execute(ConfigRowInsert(TestColumn(u"Extra", DbColInt), 9, db.kind));
  const DbStatus refused = AddColumn(db, TestColumn(u"Extra", DbColInt));
  EXPECT_EQ(refused.code(), DbErrc::Server);
  EXPECT_TRUE(refused.notes.empty()) << WToUtf8(refused.Text());  // the column went again
  EXPECT_EQ(db.QueryInt({u"SELECT COUNT(*) FROM TBCFGPZ", {}}), 6) << "four columns, the version row and the stray row";
  ASSERT_TRUE(DbOk(db.LoadConfig()));
  EXPECT_EQ(db.columns.size(), 4u);
  // Refused names never reach the server.
  EXPECT_FALSE(AddColumn(db, TestColumn(u"Select", DbColInt)));
  EXPECT_FALSE(AddColumn(db, TestColumn(u"weight", DbColInt)));
  EXPECT_FALSE(AddColumn(db, TestColumn(u"x\"y", DbColInt)));
  ASSERT_TRUE(DbOk(DeleteColumn(db, 3)));
  ASSERT_TRUE(DbOk(db.LoadConfig()));
  EXPECT_EQ(db.columns.size(), 3u);
  EXPECT_EQ(db.QueryInt({u"SELECT COUNT(*) FROM TBCFGPZ WHERE CID = ?", {ConfigRowId(u"Weight", db.kind)}}), 0);
}

#ifdef GLIMORA_DB_SERVERS
// The last argument puts the server's name into the test's name; GoogleTest allows only letters,
// digits and underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Servers, DbOnServer, ::testing::Values(TestServer::Postgres, TestServer::MariaDb),
                         [](const auto& p) { return std::string(TestServerName(p.param)); });
#else
INSTANTIATE_TEST_SUITE_P(Embedded, DbOnServer, ::testing::Values(TestServer::Sqlite),
                         [](const auto& p) { return std::string(TestServerName(p.param)); });
#endif

}  // namespace
