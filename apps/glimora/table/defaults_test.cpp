/*
 * Plants values in the profile store, runs InitMeasureDefaults and checks what Defaults(),
 * Layout(), Statistics() and GetNamePrefix() then give. Because the start-up does the reading, a
 * test stores its values first and calls it afterwards, often a second time within one test. The
 * save test goes the other way: it edits the map in DefaultsState, saves, and looks at the type
 * and content of what was written.
 */
#include "table/defaults.h"

#include <gtest/gtest.h>

#include "table/table_test_support.h"

namespace table {
namespace {

class DefaultsStore : public testing::TableTest {
 protected:
  // The profile store is addressed with the root's name in front, while DefaultsKeyPath() is
  // relative to that root.
  WString Key() const { return u"HKEY_CURRENT_USER\\" + DefaultsKeyPath(); }
  // Writes straight to the store, past the setters and load rules, so a test can plant wrong types
  // and out-of-range numbers.
  void Store(const char* name, RegValue v) { ProfileStore::Instance().Set(Key(), Utf8ToW(name), std::move(v)); }
  void Dword(const char* name, uint32_t v) { Store(name, RegValue::Dword(v)); }
  // An empty optional means the value is not there; the tests use this to show that something was
  // not written or was removed.
  std::optional<RegValue> Stored(const char* name) { return ProfileStore::Instance().Get(Key(), Utf8ToW(name)); }
};

TEST_F(DefaultsStore, AnEmptyKeyGivesTheTablesDefaults) {
  ASSERT_TRUE(InitMeasureDefaults());
  const DefaultsState& d = Defaults();
  EXPECT_EQ(d.Get("POINT_len"), 8);
  EXPECT_EQ(d.Get("POINT_logpen.lopnColor"), 0xFF3E00);
  EXPECT_EQ(d.Get("PARALLEL_logpenx.lopnStyle"), 2);
  EXPECT_EQ(d.Get("PARALLEL_blogpenx"), 1);
  EXPECT_EQ(d.Get("CURVE1_bConnectionPoint"), 1);
  EXPECT_EQ(d.Get("CIRCLE_bDiameter"), 1);
  EXPECT_EQ(d.Get("RECTANGLE_logbrush.lbColor"), 0xC0C0C0);
  EXPECT_EQ(d.Get("LINEMULTI_labelMix"), 0x2000);
  EXPECT_EQ(d.Get("Decimal"), 2);
  EXPECT_EQ(d.Get("ShowSubobj"), 1);
  EXPECT_FALSE(d.textFace.empty());
  // Without column types: columns 0..6 and 9..12 shown, 7 and 8 hidden, 96 pixels wide.
  const MeasureListLayout& l = Layout();
  // Columns 13..25 are expected hidden as well: the condition holds only for 0..6 and 9..12.
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(l.columns[static_cast<size_t>(i)].visible, i <= 12 && i != 7 && i != 8) << i;
    EXPECT_EQ(l.columns[static_cast<size_t>(i)].width, DefaultColumnWidth());
    EXPECT_EQ(l.columns[static_cast<size_t>(i)].title, BuiltinColumnTitle(i));
  }
}

// One row: the value as stored and the number Get must return after the start-up.
struct LoadCase {
  const char* name;
  RegValue stored;
  int64_t expected;
};

TEST_F(DefaultsStore, EachValueFollowsItsLoadRule) {
  // The rules differ by value. Some limit to the nearest bound: Cursor 4 gives 3, and a height of
  // -300 gives -144, so the DWORD is read as signed. Others replace a bad number: a RECTANGLE pen
  // width of 8 stays, but 9 gives 0, not 8. A RECTANGLE label mix keeps its permitted bits, so
  // 0x4A01 becomes 0xA00, while a stored 0 stays 0.
  const LoadCase cases[] = {
      {"LINE_arrow1", RegValue::Dword(9), 5},
      {"LINE_arrow2", RegValue::Dword(3), 3},
      {"LINE3P_arrow", RegValue::Dword(7), 2},
      {"ARROW_arrow", RegValue::Dword(3), 1},
      {"ANGLE4P_arrow", RegValue::Dword(100), 2},
      {"SCALEBAR_logpen.lopnWidth.x.Percent", RegValue::Dword(20), 100},
      {"SCALEBAR_fontsizePercent", RegValue::Dword(20), 25},
      {"SCALEBAR_fnWeight", RegValue::Dword(3), 2},
      {"SCALEBAR_rotate", RegValue::Dword(9), 3},
      {"TEXT_logfont.lfWeight", RegValue::Dword(600), 400},
      {"TEXT_logfont.lfWeight", RegValue::Dword(700), 700},
      {"TEXT_logfont.lfHeight", RegValue::Dword(2), -4},
      {"TEXT_logfont.lfHeight", RegValue::Dword(static_cast<uint32_t>(-300)), -144},
      {"TEXT_logfont.lfHeight", RegValue::Dword(static_cast<uint32_t>(-20)), -20},
      {"TEXT_logfont.lfItalic", RegValue::Dword(0x1FF), 0xFF},
      {"TEXT_format", RegValue::Dword(3), 1},
      {"CURVE2_labelMix", RegValue::Qword(2), 0x4000},
      {"LINEMULTI_labelMix", RegValue::Qword(2), 0x4000},
      {"PARALLELANY_labelMix", RegValue::Qword(4), 0x200000},
      {"RECTANGLE_labelMix", RegValue::Qword(0x200 | 0x800 | 0x1 | 0x4000), 0x200 | 0x800},
      {"RECTANGLE_labelMix", RegValue::Qword(0), 0},
      {"RECTANGLE_labelMix", RegValue::Dword(0x800), 0x200},  // a labelMix counts only as REG_QWORD
      {"RECTANGLE_logpen.lopnStyle", RegValue::Dword(5), 0},
      {"PARALLEL_logpenx.lopnStyle", RegValue::Dword(5), 2},
      {"RECTANGLE_logpen.lopnWidth.x", RegValue::Dword(9), 0},
      {"RECTANGLE_logpen.lopnWidth.x", RegValue::Dword(8), 8},
      {"RECTANGLE_logpen.lopnColor", RegValue::Qword(5), 0x805000},  // wrong type: the default
      {"LINE_labelpos", RegValue::Dword(2), 0},
      {"POINT_len", RegValue::Dword(0xFFFF), 0xFFFF},
      {"RECTANGLE_bBrush", RegValue::Dword(7), 1},
      {"Decimal", RegValue::Dword(9), 6},
      {"Cursor", RegValue::Dword(4), 3},
      {"Label_FontSize", RegValue::Dword(2), 4},
      {"StaMean", RegValue::Dword(5), 1},
  };
  for (const LoadCase& c : cases) {
    // Runs the fixture's set-up again for each row, since names such as TEXT_logfont.lfWeight
    // occur in several rows and each is meant to be tested by itself.
    SetUp();
    Store(c.name, c.stored);
    ASSERT_TRUE(InitMeasureDefaults());
    EXPECT_EQ(Defaults().Get(c.name), c.expected) << c.name;
  }
  // Looks at the state left by the last row, StaMean, to check that the loaded number also reaches
  // the statistics switch. A row added after that one would change what is tested here.
  EXPECT_TRUE(Statistics().mean);
}

TEST_F(DefaultsStore, SavingAtExitWritesTheExitValuesAndLeavesTheImmediateOnes) {
  ASSERT_TRUE(InitMeasureDefaults());
  // Changes the map directly, so nothing is written until SaveShapeDefaults runs.
  Defaults().values["Decimal"] = 4;
  Defaults().values["HideMoving"] = 1;
  Defaults().values["POINT_labelMix"] = 0x800;
  SaveShapeDefaults();
  EXPECT_EQ(Stored("Decimal"), RegValue::Dword(4));
  // A label mix must be saved as REG_QWORD, because the load rule ignores it in any other type.
  EXPECT_EQ(Stored("POINT_labelMix"), RegValue::Qword(0x800));
  // HideMoving was changed above and still must not appear: the save at exit leaves it out, as it
  // does StaCount, which has its own immediate write.
  EXPECT_FALSE(Stored("HideMoving"));
  EXPECT_FALSE(Stored("StaCount"));
  EXPECT_TRUE(Stored("scalebar_nohstyle"));
  EXPECT_EQ(Stored("TEXT_logfont.lfFaceName"), RegValue::String(Defaults().textFace));
  EXPECT_EQ(Stored("MeasureListOrder")->data.size(), 512u);
  // What was saved loads back.
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(Defaults().Get("Decimal"), 4);
  EXPECT_EQ(Defaults().Get("POINT_labelMix"), 0x800);
}

TEST_F(DefaultsStore, NamePrefixesOfUpTo17CharactersSurviveAndTheBuiltinOneRemovesTheValue) {
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(GetNamePrefix(1), u"Pt");
  EXPECT_TRUE(SetNamePrefix(1, u"Punkt123"));
  // Setting the text that is already current reports no change, hence false.
  EXPECT_FALSE(SetNamePrefix(1, u"Punkt123"));
  EXPECT_EQ(Stored("NamePrefix1"), RegValue::String(u"Punkt123"));
  Store("NamePrefix2", RegValue::String(u"ABCDEFGHIJKLMNOPQR"));  // 18 characters do not fit
  // An empty stored text is not taken as a prefix either: index 3 still gives "L" below.
  Store("NamePrefix3", RegValue::String(u""));
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(GetNamePrefix(1), u"Punkt123");
  EXPECT_EQ(GetNamePrefix(2), u"A");
  EXPECT_EQ(GetNamePrefix(3), u"L");
  // Going back to the built-in text counts as a change and deletes the stored value instead of
  // storing "Pt".
  EXPECT_TRUE(SetNamePrefix(1, u"Pt"));
  EXPECT_FALSE(Stored("NamePrefix1"));
  EXPECT_EQ(GetNamePrefix(0), u"");
}

TEST_F(DefaultsStore, StoredLayoutsOfOlderSizesAreTakenAndBadOnesDroppedWhole) {
  ASSERT_TRUE(InitMeasureDefaults());
  // 26 entries of an older version, with a width of 4 and of 0.
  std::vector<int32_t> order(26), widths(26, 50), visible(26, 1);
  for (int i = 0; i < 26; ++i) order[static_cast<size_t>(i)] = i;
  // Position 2 now holds key 5 and position 5 holds key 2, so an accepted layout can be told from
  // the built-in order.
  std::swap(order[2], order[5]);
  widths[3] = 4;
  widths[4] = 0;
  // 104 bytes are 26 entries of 4 bytes, compared with the 512 bytes that a save writes.
  Store("MeasureListOrder", RegValue::Binary(order.data(), 104));
  Store("MeasureListWidth", RegValue::Binary(widths.data(), 104));
  Store("MeasureListVisible", RegValue::Binary(visible.data(), 104));
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(Layout().columns[2].key.code, 5);
  EXPECT_EQ(Layout().columns[2].title, BuiltinColumnTitle(5));
  // A width that is too small is raised to 16, but 0 is replaced by the default width; neither
  // makes the layout invalid.
  EXPECT_EQ(Layout().columns[3].width, 16);
  EXPECT_EQ(Layout().columns[4].width, DefaultColumnWidth());
  EXPECT_EQ(Layout().columns[20].visible, 1);
  // Key 3 now occurs twice and key 7 is missing.
  order[7] = 3;  // a duplicate key
  Store("MeasureListOrder", RegValue::Binary(order.data(), 104));
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(Layout().columns[2].key.code, 2);
  // The stored visible array still holds 1 here, so the 0 shows that widths and visibility are
  // dropped along with the bad order.
  EXPECT_EQ(Layout().columns[20].visible, 0);
  // A stored layout that lacks an existing column type is dropped; the type is appended shown.
  order[7] = 7;
  // Makes the order valid again, so that only the new column type can be the reason for dropping
  // the layout.
  Store("MeasureListOrder", RegValue::Binary(order.data(), 104));
  Config().coltypes.push_back({"c1", u"Eigen"});
  // The column type has to be saved before the start-up, which reads the table configuration files
  // ahead of the layout.
  SaveColtypes();
  ASSERT_TRUE(InitMeasureDefaults());
  EXPECT_EQ(Layout().columns[2].key.code, 2);
  // The built-in columns take positions 0..25, so the first column type lands at 26.
  EXPECT_EQ(Layout().columns[26].key, ColumnKey::Coltype("c1"));
  EXPECT_EQ(Layout().columns[26].title, u"Eigen");
  EXPECT_EQ(Layout().columns[26].visible, 1);
}

}  // namespace
}  // namespace table
