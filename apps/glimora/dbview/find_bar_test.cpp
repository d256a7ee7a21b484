// The find tool bar's parts without widgets: the history's order, the column widths from their shares, the
// find field's columns and the time controls' formats.
#include <gtest/gtest.h>

#include "database/schema.h"
#include "dbview/find_bar.h"

namespace {

TEST(FindHistory, AddingKeepsTheNewestOnTopIgnoresCaseAndCutsTypedFindsToTen) {
  FindHistory h;
  // "c" comes first and sets the edit text, which later texts leave alone; "A" matches "a" and
  // adds nothing.
  for (const char16_t* s : {u"c", u"b", u"a", u"A"}) h.AddItem(s);
  EXPECT_EQ(h.Items(), (std::vector<WString>{u"a", u"b", u"c"}));
  EXPECT_EQ(h.editText, u"c");
  // Three entries and twelve new ones would make fifteen; the cut drops the oldest, so a, b, c, t0
  // and t1 are gone.
  for (int i = 0; i < 12; ++i) h.Remember(Format(u"t%d", i));
  ASSERT_EQ(h.Items().size(), 10u);
  EXPECT_EQ(h.Items().front(), u"t11");
  EXPECT_EQ(h.Items().back(), u"t2");
}

TEST(FindBar, ColumnWidthsComeFromTheirShareOfTheUsableWidth) {
  EXPECT_EQ(ColumnWidthFromShare(800, 250000), 200);
  EXPECT_EQ(ColumnWidthFromShare(4000, 1000000), 4000);
  // 3 * 333333 / 1000000 is just under 1, and the integer division drops the fraction.
  EXPECT_EQ(ColumnWidthFromShare(3, 333333), 0);
  // 100000 & 0xFFFF is 34464, which as a signed 16-bit number is -31072.
  EXPECT_EQ(ColumnWidthFromShare(100000, 1000000), static_cast<int16_t>(100000 & 0xFFFF));  // cut to 16 bits
}

TEST(FindBar, TheFindFieldOffersSearchableVisibleColumnsAndSelectsTheStoredOne) {
  std::vector<DbColumnDef> defs;
  // The default columns take indexes 0 to 2, so the added ones start at 3 and Weight is 6.
  DefaultColumns(defs);
  auto add = [&](const char16_t* id, int16_t type, bool visible = true) {
    DbColumnDef d;
    d.id = id;
    d.caption = WString(u"Caption ") + id;
    d.type = type;
    d.visible = visible;
    defs.push_back(d);
  };
  add(u"Flag", DbColBool);
  add(u"File", DbColFile);
  add(u"Hidden", DbColText, false);
  add(u"Weight", DbColDecimal);
  const auto entries = FindFieldEntries(defs);
  std::vector<int> defsListed;
  for (const auto& e : entries) defsListed.push_back(e.second);
  EXPECT_EQ(defsListed, (std::vector<int>{0, 1, 6}));
  EXPECT_EQ(entries[2].first, u"Caption Weight");
  // The result is the position among the entries, 2, not the definition index 6.
  EXPECT_EQ(FindFieldSelection(defs, entries, u"WEIGHT"), 2);
  EXPECT_EQ(FindFieldSelection(defs, entries, u"gone"), 0);
  EXPECT_EQ(FindFieldSelection(defs, {}, u"gone"), -1);
}

TEST(FindBar, TheDateFormatSettingGivesTheTimeControlsFormatAndSample) {
  EXPECT_EQ(TimeControlFormatOf(4).display, "MM/dd/yyyy HH:mm");
  EXPECT_EQ(TimeControlFormatOf(4).sample, "34-56-78 12:34:56");
  EXPECT_EQ(TimeControlFormatOf(8).display, TimeControlFormatOf(7).display);
  // 0 has no case of its own and takes the default format.
  EXPECT_EQ(TimeControlFormatOf(0).display, "yyyy-MM-dd HH:mm");
}

}  // namespace
