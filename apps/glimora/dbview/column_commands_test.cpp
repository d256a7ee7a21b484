// The header's column commands on an SQLite image database: hiding, reordering by a drag, the stored width
// share, and adding, changing and deleting a column with what each leaves in TBCFGPZ and TBMAINZY.
#include <gtest/gtest.h>

#include "database/records.h"
#include "database/schema.h"
#include "database/testing_fixture.h"
#include "dbview/column_commands.h"
#include "widgets/msgbox.h"

namespace {

class ColumnCommandsTest : public ::testing::Test {
 protected:
  // Leaves five shown columns: the three fixed ones at 0 to 2, Title at 3 and Cells at 4. Query
  // runs last, once the list has its database and page size.
  void SetUp() override {
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    defs.push_back(TestColumn(u"Title", DbColText));
    defs.push_back(TestColumn(u"Cells", DbColSmallInt));
    db_ = CreateTestDatabase(TestServer::Sqlite, defs, "columns");
    ASSERT_TRUE(db_);
    list_.SetDatabase(db_.get());
    list_.SetRowsPerPage(10);
    ASSERT_TRUE(list_.Query(true));
  }
  // Reads the stored value with SQL instead of the definitions in memory, so a test can tell a
  // saved change from one made only in CDb.
  int64_t Stored(const char* sql) { return db_->QueryInt({Utf8ToW(sql), {}}); }
  // Looked up at each use, because hiding a column shifts the list positions of those after it.
  int Column(const char16_t* id) const { return list_.ListColumnOf(db_->ColumnIndex(id)); }

  ScopedMessageBoxes boxes_;
  // Declared before list_, which holds a plain pointer to this database. Members are destroyed in
  // reverse order, so the list goes first.
  std::unique_ptr<CDb> db_;
  DbRecordList list_;
};

TEST_F(ColumnCommandsTest, HidingTheSortColumnClearsTheSortAndTwoShownColumnsStay) {
  ASSERT_TRUE(list_.SortByColumn(Column(u"Cells")));
  bool sortCleared = false;
  // Title is not the sort column, so hiding it leaves the sort by Cells alone.
  ASSERT_TRUE(HideColumn(list_, Column(u"Title"), sortCleared));
  EXPECT_FALSE(sortCleared);
  EXPECT_EQ(Stored("SELECT CVISIBLE FROM TBCFGPZ WHERE CID = 'Title'"), 0);
  ASSERT_TRUE(HideColumn(list_, Column(u"Cells"), sortCleared));
  EXPECT_TRUE(sortCleared);
  EXPECT_TRUE(list_.Order().columnId.empty());
  // Title and Cells are gone, which leaves the three fixed columns. Hiding one more reaches the
  // minimum of two, and the next attempt is refused.
  ASSERT_TRUE(HideColumn(list_, 0, sortCleared));
  EXPECT_EQ(list_.columnCount(), 2);
  EXPECT_FALSE(CanHideColumn(list_, 0));
  EXPECT_FALSE(HideColumn(list_, 0, sortCleared));
}

TEST_F(ColumnCommandsTest, ADragStoresEveryOrderAndADragInPlaceNothing) {
  // In place: nothing moved.
  EXPECT_FALSE(ApplyColumnOrder(list_, {0, 1, 2, 3, 4}));
  // Hidden columns keep their order and are written too.
  bool sortCleared = false;
  // Hiding CIMAGE makes list positions and definition indexes differ: Title is definition 3 but
  // list column 2.
  ASSERT_TRUE(HideColumn(list_, Column(u"CIMAGE"), sortCleared));
  ASSERT_EQ(list_.columnCount(), 4);  // CID, CTIME, Title, Cells
  // List column 3, Cells, goes to the front and the others move back by one: CID to 1, CTIME to 2,
  // Title to 3.
  ASSERT_TRUE(ApplyColumnOrder(list_, {3, 0, 1, 2}));
  EXPECT_EQ(list_.DefinitionOf(0), db_->ColumnIndex(u"Cells"));
  EXPECT_EQ(list_.DefinitionOf(1), 0);
  EXPECT_EQ(Stored("SELECT CORD FROM TBCFGPZ WHERE CID = 'Cells'"), 0);
  EXPECT_EQ(Stored("SELECT CORD FROM TBCFGPZ WHERE CID = 'Title'"), 3);
  // The hidden column is not part of the drag, so its stored order is compared with the one in
  // memory, not with a position.
  EXPECT_EQ(Stored("SELECT CORD FROM TBCFGPZ WHERE CID = 'CIMAGE'"), db_->columns[2].order);
}

TEST_F(ColumnCommandsTest, AResizedColumnStoresItsShareAndTheListKeepsItsLayout) {
  const int title = Column(u"Title");
  const int32_t before = db_->columns[static_cast<size_t>(db_->ColumnIndex(u"Title"))].width;
  // 400 * 1000000 / 800 is 500000. The definition in memory must keep its old width, as the open
  // list does not change its layout.
  ASSERT_TRUE(StoreColumnWidth(list_, title, 400, 800));
  EXPECT_EQ(Stored("SELECT CWIDTH FROM TBCFGPZ WHERE CID = 'Title'"), 500000);
  EXPECT_EQ(db_->columns[static_cast<size_t>(db_->ColumnIndex(u"Title"))].width, before);
  // A usable width of zero is refused before the division.
  EXPECT_FALSE(StoreColumnWidth(list_, title, 400, 0));
}

TEST_F(ColumnCommandsTest, ChangesTouchOnlyWhatChangedAndAddAndDeleteChangeTheSchema) {
  const int cells = db_->ColumnIndex(u"Cells");
  // Only the index: one index statement, the texts stay, the frame is kept.
  DbColumnDef changed = db_->columns[static_cast<size_t>(cells)];
  changed.index = true;
  EXPECT_EQ(ModifyColumn(*db_, cells, changed), ColumnChange::Kept);
  EXPECT_TRUE(db_->columns[static_cast<size_t>(cells)].index);
  // A fixed column: only its caption.
  DbColumnDef time = db_->columns[1];
  time.caption = u"Taken at";
  // The changed default must be ignored for a fixed column. That is also why the second call with
  // the same input returns None: its caption now matches and nothing else counts.
  time.def = u"x";
  EXPECT_EQ(ModifyColumn(*db_, 1, time), ColumnChange::Kept);
  EXPECT_EQ(db_->columns[1].caption, u"Taken at");
  EXPECT_NE(db_->columns[1].def, u"x");
  EXPECT_EQ(ModifyColumn(*db_, 1, time), ColumnChange::None);

  DbColumnDef weight = TestColumn(u"Weight", DbColDecimal, true, 3);
  EXPECT_EQ(AddColumnToDatabase(*db_, weight), ColumnChange::Reopen);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM TBCFGPZ WHERE CID = 'Weight'"), 1);

  // The message box is answered from this list. After No the column must still be in the
  // configuration table.
  boxes_.boxes.answers = {IDNO};
  EXPECT_EQ(DeleteColumnFromDatabase(*db_, cells), ColumnChange::None);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM TBCFGPZ WHERE CID = 'Cells'"), 1);
  // In a Yes/No box the second button is No, so this checks that No is the default.
  EXPECT_EQ(boxes_.boxes.shown.back().type & MB_DEFBUTTON2, static_cast<UINT>(MB_DEFBUTTON2));
  boxes_.boxes.answers = {IDYES};
  EXPECT_EQ(DeleteColumnFromDatabase(*db_, cells), ColumnChange::Reopen);
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM TBCFGPZ WHERE CID = 'Cells'"), 0);
  EXPECT_EQ(DeleteColumnFromDatabase(*db_, 2), ColumnChange::None);  // the fixed columns stay
}

}  // namespace
