// The length-unit page's edits: the checks of a new unit in their order, adding and removing user units.
#include <gtest/gtest.h>

#include <QString>

#include "props/unitedit.h"

using namespace props;

namespace {
table::UnitTable Builtin() {
  table::UnitTable t;
  table::ResetUnits(t);
  return t;
}
}  // namespace

TEST(UnitEdit, TheChecksOfANewUnitInTheirOrder) {
  const table::UnitTable t = Builtin();
  const WString existing = t.entries[1].Name(), existingSymbol = t.entries[1].Abbreviation();
  ASSERT_FALSE(existing.empty());
  struct Case {
    WString name, symbol, ratio;
    const char* key;
    UnitField focus;
  };
  const WString upper = QtToW(WToQt(existing).toUpper());
  const std::vector<Case> cases = {
      {u"  ", u"x", u"1", "ids_errnullname", UnitField::Name},
      {WString(64, u'n'), u"x", u"1", "ids_nametolong", UnitField::Name},
      {u"Furlong", u"", u"1", "ids_unitsymbol", UnitField::Symbol},
      {u"Furlong", WString(16, u's'), u"1", "ids_symboltolong", UnitField::Symbol},
      {u"Furlong", u"fur", u"1x", "ids_invalidratio", UnitField::Ratio},
      {u"Furlong", u"fur", u"1e36", "ids_invalidratio", UnitField::Ratio},
      {upper, u"fur", u"1", "ids_sameunit", UnitField::Name},
      {u"Furlong", existingSymbol, u"1", "ids_samesymbol", UnitField::Symbol},
      {u" Furlong ", WString(15, u's'), u"0.004971", nullptr, UnitField::None},
  };
  for (const auto& c : cases) {
    const UnitCheck r = CheckNewUnit(t, c.name, c.symbol, c.ratio);
    EXPECT_EQ(r.messageKey ? std::string(r.messageKey) : std::string(), c.key ? std::string(c.key) : std::string())
        << WToUtf8(c.name) << " / " << WToUtf8(c.symbol) << " / " << WToUtf8(c.ratio);
    EXPECT_EQ(r.focus, c.focus);
  }
  EXPECT_TRUE(UnitInputComplete(u"Furlong", u"fur", u"0.004971"));
  EXPECT_FALSE(UnitInputComplete(u"Furlong", u"fur", u"abc"));
}

TEST(UnitEdit, RemovingAUnitKeepsTheCurrentUnitInStep) {
  table::UnitTable t = Builtin();
  const int first = table::DefinedUnitCount(t);
  ASSERT_TRUE(AddUnit(t, u"Furlong", u"fur", 0.004971));
  ASSERT_TRUE(AddUnit(t, u"Chain", u"ch", 0.0497));
  EXPECT_EQ(t.entries[static_cast<size_t>(first)].Name(), u"Furlong");
  EXPECT_EQ(t.entries[static_cast<size_t>(first)].Code(), u"fur");
  // Removing a unit before the current one: the same unit stays current one index lower.
  t.current = first + 1;
  ASSERT_TRUE(RemoveUnit(t, first));
  EXPECT_EQ(t.current, first);
  EXPECT_EQ(t.entries[static_cast<size_t>(first)].Name(), u"Chain");
  EXPECT_FALSE(t.entries[static_cast<size_t>(first + 1)].used);
  // Removing the current unit makes the pixel unit current; built-in units stay.
  ASSERT_TRUE(RemoveUnit(t, first));
  EXPECT_EQ(t.current, 0);
  EXPECT_FALSE(RemoveUnit(t, 1));
  // A full table takes no more units.
  while (AddUnit(t, u"u", u"u", 1)) {
  }
  EXPECT_EQ(table::DefinedUnitCount(t), table::kUnitSlots);
}
