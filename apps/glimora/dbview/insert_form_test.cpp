// The insert dialog's rows and checks: start values from the default or the last input, value-list choices,
// numbers checked by their type, files read, and the last inputs kept.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "database/schema.h"
#include "dbview/insert_form.h"
#include "platform/winapp.h"
#include "shell/headless_test_support.h"
#include "widgets/msgbox.h"

namespace {

DbColumnDef Column(const char16_t* id, int16_t type, const char16_t* def = u"~") {
  DbColumnDef d;
  d.id = id;
  d.caption = id;
  d.type = type;
  d.def = def;
  return d;
}

class InsertFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.Start(HeadlessStart(app_)));
    DefaultColumns(defs_);
    defs_.push_back(Column(u"Title", DbColText));
    defs_.push_back(Column(u"Cells", DbColSmallInt, u"7"));
    defs_.push_back(Column(u"Valid", DbColBool));
    DbColumnDef stain = Column(u"Stain", DbColText, u"c");
    stain.valueList = JoinValueList({u"a", u"b"});
    stain.enumOnly = true;
    defs_.push_back(stain);
    defs_.push_back(Column(u"Ratio", DbColDouble, u""));
    defs_.push_back(Column(u"Attachment", DbColFile));
  }
  void TearDown() override { app_.ExitInstance(); }
  CScopeApp app_;
  std::vector<DbColumnDef> defs_;
};

TEST_F(InsertFormTest, RowsStartWithTheDefaultTheLastInputOrTheFirstChoice) {
  app_.WriteProfileString(u"DbDef", u"Title", u"last title");
  app_.WriteProfileString(u"DbDef", u"Valid", u"0");
  const std::vector<InsertRow> rows = InsertRows(defs_);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].start, u"last title");
  EXPECT_EQ(rows[1].start, u"7");
  EXPECT_FALSE(rows[2].flag);
  EXPECT_EQ(rows[3].start, u"a");  // "c" is no choice of an enum list
  EXPECT_TRUE(rows[3].choicesOnly);
  defs_[6].enumOnly = false;
  EXPECT_EQ(InsertRows(defs_)[3].start, u"c");
  EXPECT_EQ(InsertRows(defs_)[3].choices.size(), 2u);
}

TEST_F(InsertFormTest, EntriesAreCheckedByTypeAndTheLastInputsKept) {
  ScopedMessageBoxes boxes;
  const std::vector<InsertRow> rows = InsertRows(defs_);
  auto entries = [](const char16_t* cells, const char16_t* ratio, const WString& file) {
    std::vector<InsertEntry> e(6);
    e[0].text = u"O'Neil";
    e[1].text = cells;
    e[2].flag = true;
    e[3].text = u"b";
    e[4].text = ratio;
    e[5].text = file;
    return e;
  };
  std::vector<DbFieldValue> out;
  struct Case {
    const char16_t* cells;
    const char16_t* ratio;
    WString file;
    int row;
  } refused[] = {{u"70000", u"", {}, 1}, {u"12x", u"", {}, 1}, {u"1", u"1.2.3", {}, 4}, {u"1", u"", u"/no/such/file", 5}};
  for (const Case& c : refused) {
    const auto r = ReadInsertValues(rows, entries(c.cells, c.ratio, c.file), out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->row, c.row);
  }

  QTemporaryDir dir;
  QFile f(dir.filePath("notes.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("abc");
  f.close();
  ASSERT_FALSE(ReadInsertValues(rows, entries(u"", u"", QtToW(f.fileName())), out));
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1].text, u"0");
  EXPECT_EQ(out[4].text, u"0.0");
  EXPECT_EQ(out[5].blob.data.size(), 3u);
  EXPECT_TRUE(out[2].flag);

  RememberInsertValues(defs_, out);
  EXPECT_EQ(app_.GetProfileString(u"DbDef", u"Title"), u"O'Neil");
  EXPECT_EQ(app_.GetProfileString(u"DbDef", u"Valid"), u"1");
  EXPECT_EQ(app_.GetProfileString(u"DbDef", u"Cells", u"none"), u"none");  // has a default of its own
}

TEST(InsertForm, TheDateEditorFollowsTheDateFormatSetting) {
  EXPECT_EQ(InsertDateFormat(4, true), "MM/dd/yyyy HH:mm:ss");
  EXPECT_EQ(InsertDateFormat(8, false), "yy.MM.dd");
  EXPECT_EQ(InsertDateFormat(0, false), "yyyy-MM-dd");
}

}  // namespace
