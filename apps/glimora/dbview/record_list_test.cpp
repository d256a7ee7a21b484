// The record list on an SQLite image database: pages, counts, the page box, finds, the sort by header clicks and
// the in-place cell saves with their input errors.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include "database/records.h"
#include "database/schema.h"
#include "database/testing_fixture.h"
#include "dbview/record_list.h"
#include "widgets/msgbox.h"

namespace {

// Numbers go through here too: the fixture passes the Cells value as decimal text, and every field
// other than the text keeps its default.
DbFieldValue Text(WStringView t) {
  DbFieldValue v;
  v.text = WString(t);
  return v;
}

// Each test starts from 25 records, rec00 to rec24, whose Cells value equals the number in the
// title. At 10 rows a page that makes pages of 10, 10 and 5. The page, count and sort expectations
// below all derive from these figures, so changing the seed changes them too.
class RecordListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DbSettings() returns shared state, so it is put back to its defaults before the list is
    // built; otherwise a setting changed elsewhere in the process would reach this test.
    DbSettings() = DbDisplaySettings{};
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    defs.push_back(TestColumn(u"Title", DbColText, true));
    defs.push_back(TestColumn(u"Cells", DbColSmallInt));
    defs.push_back(TestColumn(u"Valid", DbColBool));
    defs.push_back(TestColumn(u"Attachment", DbColFile));
    db_ = CreateTestDatabase(TestServer::Sqlite, defs, "list");
    ASSERT_TRUE(db_);
    std::vector<DbImageBlob> none;
    for (int i = 0; i < 25; ++i) {
      // One value per user column, in the order the definitions were pushed: Title, Cells, Valid,
      // Attachment. The default columns get none. Zero padding the title makes text order agree
      // with number order, which the descending sort test relies on.
      std::vector<DbFieldValue> v = {Text(Format(u"rec%02d", i)), Text(Format(u"%d", i)), DbFieldValue{}, DbFieldValue{}};
      ASSERT_TRUE(InsertRecord(*db_, v, none));
    }
    list_.SetDatabase(db_.get());
    // The page size starts at 0 in the list, so it is set before the first query fetches a page.
    list_.SetRowsPerPage(10);
    list_.onInputError = [this](int type, bool range) { errors_.emplace_back(type, range); };
    ASSERT_TRUE(list_.Query(true));
  }
  // Goes from column id to definition index to list column, giving -1 for a hidden column. List
  // columns are renumbered by SetupColumns, so a result kept across that call can be stale.
  int Column(const char16_t* id) const { return list_.ListColumnOf(db_->ColumnIndex(id)); }
  WString Stored(const char16_t* id, int64_t cid) {
    return ReadStoredText(*db_, id, cid).value_or(u"<none>");
  }

  ScopedMessageBoxes boxes_;
  // Declared before list_, which keeps a plain pointer to it: members are destroyed in reverse
  // order, so the list goes first.
  std::unique_ptr<CDb> db_;
  DbRecordList list_;
  std::vector<std::pair<int, bool>> errors_;
};

TEST_F(RecordListTest, PagesMoveAndCountAsTheStatusPanesShowThem) {
  EXPECT_EQ(list_.rowCount(), 10);
  EXPECT_EQ(list_.PageText(), Format(u"%s: 1/3", i18n_string("ids_page")));
  EXPECT_EQ(list_.TotalText(), Format(u"%s: 25", i18n_string("ids_total")));
  EXPECT_FALSE(list_.CanMove(DbRecordList::Move::First));
  EXPECT_TRUE(list_.CanMove(DbRecordList::Move::Next));
  EXPECT_TRUE(list_.CanMove(DbRecordList::Move::Last));
  ASSERT_TRUE(list_.MoveTo(DbRecordList::Move::Last));
  // Page() counts from 0 while the page box and the status pane count from 1, so the third page is
  // 2 here and "3" in the box.
  EXPECT_EQ(list_.Page(), 2);
  EXPECT_EQ(list_.rowCount(), 5);
  EXPECT_FALSE(list_.CanMove(DbRecordList::Move::Next));
  EXPECT_FALSE(list_.CanMove(DbRecordList::Move::Last));
  EXPECT_TRUE(list_.CanMove(DbRecordList::Move::Previous));

  // The page box: only a whole number of an existing page other than the current one moves.
  for (const char16_t* refused : {u"0", u"4", u"3", u"x", u"2a", u"", u"-1"}) {
    // "3" is refused because it is the page already shown; "0" and "4" lie just outside 1 to 3,
    // and "2a" shows that a leading number is not enough.
    EXPECT_FALSE(list_.GoToPage(refused)) << WToUtf8(refused);
    EXPECT_EQ(list_.Page(), 2);
  }
  ASSERT_TRUE(list_.GoToPage(u"2"));
  EXPECT_EQ(list_.Page(), 1);
  EXPECT_EQ(list_.CellText(0, Column(u"Title")), u"rec10");

  // A taller list: more rows per page, fewer pages, the same page number.
  list_.SetRowsPerPage(20);
  EXPECT_EQ(list_.Page(), 1);
  // 25 records at 20 a page give pages of 20 and 5, so page 1 still exists and now holds the last
  // five.
  EXPECT_EQ(list_.PageCount(), 2);
  EXPECT_EQ(list_.rowCount(), 5);
}

TEST_F(RecordListTest, AQueryAfterRecordsWentShowsTheLastPageLeftNotRecordsThatAreGone) {
  ASSERT_TRUE(list_.MoveTo(DbRecordList::Move::Last));
  std::vector<int64_t> cids;
  for (int64_t c = 11; c <= 25; ++c) cids.push_back(c);
  // The records go behind the list's back, leaving it on page 2 of a result that now has 10
  // matches and one page. Query(false) must therefore fall back to page 0 instead of reading past
  // the end.
  ASSERT_TRUE(DeleteRecords(*db_, cids, {}));
  ASSERT_TRUE(list_.Query(false));
  EXPECT_EQ(list_.Page(), 0);
  EXPECT_EQ(list_.rowCount(), 10);
  EXPECT_EQ(list_.Cid(9), 10);
}

TEST_F(RecordListTest, TotalsAndPagingFollowWhatAnotherClientAdded) {
  ASSERT_TRUE(list_.MoveTo(DbRecordList::Move::Last));
  EXPECT_FALSE(list_.CanMove(DbRecordList::Move::Next));
  // Another client of the same database stores eleven records.
  CDb other;
  const DbConnectParams p = TestServerParams(TestServer::Sqlite, db_->databaseName);
  ASSERT_TRUE(ConnectDatabase(other, &p, true));
  ASSERT_TRUE(other.LoadConfig());
  std::vector<DbImageBlob> none;
  for (int i = 0; i < 11; ++i) {
    std::vector<DbFieldValue> v = {Text(u"theirs"), Text(u"1"), DbFieldValue{}, DbFieldValue{}};
    ASSERT_TRUE(InsertRecord(other, v, none));
  }
  // The page shown again (as after a resize or a column change) brings the counts and the paging with it.
  ASSERT_TRUE(list_.ShowPage(list_.Page()));
  // The count is now 25 + 11 = 36, so page 2 fills from 5 rows to 10 and a fourth page with 6 rows
  // appears.
  EXPECT_EQ(list_.rowCount(), 10);
  EXPECT_EQ(list_.TotalText(), Format(u"%s: 36", i18n_string("ids_total")));
  EXPECT_EQ(list_.PageText(), Format(u"%s: 3/4", i18n_string("ids_page")));
  EXPECT_TRUE(list_.CanMove(DbRecordList::Move::Next));
  ASSERT_TRUE(list_.MoveTo(DbRecordList::Move::Last));
  EXPECT_EQ(list_.rowCount(), 6);
  EXPECT_EQ(list_.CellText(5, Column(u"Title")), u"theirs");
}

TEST_F(RecordListTest, FindsTakeTheFieldAndTextAndQueryOnlyWhenAText) {
  const int title = db_->ColumnIndex(u"Title");
  const int cells = db_->ColumnIndex(u"Cells");
  // Another field while both texts are empty: taken without a query.
  EXPECT_EQ(list_.SetFind(cells, u"", 0), DbRecordList::FindChange::FieldOnly);
  EXPECT_EQ(list_.Find().columnId, u"Cells");
  EXPECT_EQ(list_.SetFind(cells, u"", 0), DbRecordList::FindChange::None);

  EXPECT_EQ(list_.SetFind(title, u"50%", 0), DbRecordList::FindChange::Query);
  // A typed percent sign is meant literally, so it is escaped with a slash and likeEscape is set.
  // The asterisk further down is the user's wildcard and becomes an unescaped percent sign.
  EXPECT_EQ(list_.Find().text, u"50/%");
  EXPECT_TRUE(list_.Find().likeEscape);
  ASSERT_TRUE(list_.Query(true));
  EXPECT_EQ(list_.rowCount(), 0);
  EXPECT_EQ(list_.TotalText(), Format(u"%s: 0/25", i18n_string("ids_total")));
  // An empty result is still shown as its one (empty) page, not as page 1 of none.
  EXPECT_EQ(list_.PageText(), Format(u"%s: 1/1", i18n_string("ids_page")));
  EXPECT_TRUE(list_.ShowPage(0));
  EXPECT_EQ(list_.rowCount(), 0);
  EXPECT_FALSE(list_.CanMove(DbRecordList::Move::Next));

  EXPECT_EQ(list_.SetFind(title, u"rec1*", 0), DbRecordList::FindChange::Query);
  EXPECT_EQ(list_.Find().text, u"rec1%");
  EXPECT_FALSE(list_.Find().likeEscape);
  ASSERT_TRUE(list_.Query(true));
  // rec10 to rec19 match.
  EXPECT_EQ(list_.Matches(), 10);

  // A number column checks the text as a number: refused with a warning, the list stays.
  EXPECT_EQ(list_.SetFind(cells, u"abc", 0), DbRecordList::FindChange::Query);
  EXPECT_FALSE(list_.Query(true));
  EXPECT_FALSE(boxes_.boxes.shown.empty());
  EXPECT_EQ(list_.rowCount(), 10);
}

TEST_F(RecordListTest, AnEndAtTheDaysLastSecondReachesTheNextDay) {
  const QDate d(2026, 3, 9);
  EXPECT_TRUE(list_.SetTimeRange(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59))));
  EXPECT_EQ(list_.Find().time->to, (SqlTimestamp{2026, 3, 10, 0, 0, 0}));
  // The same range again counts as unchanged even though the stored end was moved to the next day:
  // the comparison has to be made after that adjustment, or each repeat would look new.
  EXPECT_FALSE(list_.SetTimeRange(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59))));
  EXPECT_TRUE(list_.SetTimeRange(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 58))));
  // One second earlier, the end is kept exactly as given; only 23:59:59 is extended.
  EXPECT_EQ(list_.Find().time->to, (SqlTimestamp{2026, 3, 9, 23, 59, 58}));
  ASSERT_TRUE(list_.Query(true));
  EXPECT_EQ(list_.Matches(), 0);  // the records were made today
}

TEST_F(RecordListTest, HeaderClicksSortAscendingThenDescendingAndSkipImagesAndFiles) {
  const int title = Column(u"Title");
  // SortByColumn only records the order. The rows stay as they were until the query runs, which is
  // why the cell text is checked after Query(true).
  ASSERT_TRUE(list_.SortByColumn(title));
  EXPECT_TRUE(list_.Order().ascending);
  ASSERT_TRUE(list_.SortByColumn(title));
  EXPECT_FALSE(list_.Order().ascending);
  ASSERT_TRUE(list_.Query(true));
  EXPECT_EQ(list_.CellText(0, title), u"rec24");
  EXPECT_EQ(list_.SortColumn(), title);
  EXPECT_FALSE(list_.SortByColumn(Column(u"CIMAGE")));
  EXPECT_FALSE(list_.SortByColumn(Column(u"Attachment")));
  // A refused click leaves the earlier sort untouched instead of clearing it.
  EXPECT_EQ(list_.Order().columnId, u"Title");

  // The sort column hidden: the order goes when the columns are rebuilt.
  db_->columns[static_cast<size_t>(db_->ColumnIndex(u"Title"))].visible = false;
  // Changing the visible flag alone does not reach the list; its column numbering and sort are
  // brought up to date here.
  list_.SetupColumns();
  EXPECT_TRUE(list_.Order().columnId.empty());
  EXPECT_EQ(list_.SortColumn(), -1);
}

TEST_F(RecordListTest, CellsOfUserColumnsSaveCheckedValuesAndRefuseTheRest) {
  const int cells = Column(u"Cells"), title = Column(u"Title"), valid = Column(u"Valid");
  for (const char16_t* fixed : {u"CID", u"CTIME", u"CIMAGE", u"Attachment"})
    EXPECT_FALSE(list_.flags(list_.index(0, Column(fixed))) & Qt::ItemIsEditable) << WToUtf8(fixed);
  EXPECT_TRUE(list_.flags(list_.index(0, cells)) & Qt::ItemIsEditable);
  const int64_t cid = list_.Cid(0);

  // The cases run in order on the same cell, so each stored value also depends on the one before.
  // 70000 exceeds the 16-bit maximum of 32767 and reports out of range (true); "12x" is not a
  // number and reports false; both leave the seeded 0. -32768 is the lowest value accepted, and
  // empty text then stores 0 over it.
  struct Case {
    const char* typed;
    std::vector<std::pair<int, bool>> errors;
    const char16_t* stored;
  } cases[] = {{"70000", {{DbColSmallInt, true}}, u"0"},
               {"12x", {{DbColSmallInt, false}}, u"0"},
               {"-32768", {}, u"-32768"},
               {"", {}, u"0"}};
  for (const Case& c : cases) {
    errors_.clear();
    // The result is not checked because refused cases share this loop; the reported errors and the
    // stored text tell them apart.
    list_.setData(list_.index(0, cells), QString(c.typed), Qt::EditRole);
    EXPECT_EQ(errors_, c.errors) << c.typed;
    EXPECT_EQ(Stored(u"Cells", cid), c.stored) << c.typed;
  }
  EXPECT_EQ(list_.CellText(0, cells), u"0");

  // Quotes and a semicolon have meaning in SQL, so they must reach the column as plain data and
  // come back unchanged.
  ASSERT_TRUE(list_.setData(list_.index(0, title), QString("O'Neil; \"x\""), Qt::EditRole));
  EXPECT_EQ(Stored(u"Title", cid), u"O'Neil; \"x\"");
  EXPECT_EQ(list_.CellText(0, title), u"O'Neil; \"x\"");
  // The same text again runs nothing.
  EXPECT_FALSE(list_.setData(list_.index(0, title), QString("O'Neil; \"x\""), Qt::EditRole));

  // A boolean: the choice is stored as a flag and shown translated.
  ASSERT_TRUE(list_.setData(list_.index(0, valid), true, Qt::EditRole));
  EXPECT_EQ(list_.CellText(0, valid), i18n_string("ids_true"));
  // The stored text is interpreted by BitTextIsTrue instead of being compared with a literal, and
  // it differs from the translated word the cell shows.
  EXPECT_TRUE(BitTextIsTrue(Stored(u"Valid", cid)));
  ASSERT_TRUE(list_.setData(list_.index(0, valid), false, Qt::EditRole));
  EXPECT_EQ(list_.CellText(0, valid), i18n_string("ids_false"));
  EXPECT_FALSE(BitTextIsTrue(Stored(u"Valid", cid)));
}

}  // namespace
