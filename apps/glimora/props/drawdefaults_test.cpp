// The drawing defaults page's grid: what applying stores (clamped, validated prefixes, automatic colours),
// where a rejected prefix stops, and the built-in values of "Defaults".
#include <gtest/gtest.h>

#include "measure/services.h"
#include "props/drawdefaults.h"
#include "table/defaults.h"
#include "widgets/msgbox.h"

using namespace props;
using grid::PropertyItem;

namespace {

// Holds a grid built over the shape defaults and the name prefixes. Both are reached through free
// functions and outlive a test, so SetUp puts them back to the built-in values before each one.
class DrawDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    table::ResetShapeDefaults();
    for (int i = 1; i <= 24; ++i) table::SetNamePrefix(i, table::BuiltinNamePrefix(i));
    // The grid comes last, so that its items start from the values just restored.
    BuildDrawingDefaults(grid);
  }
  void TearDown() override { table::ResetShapeDefaults(); }
  // An unknown prefix is reported without stopping the test, and group 0 is returned so that the
  // caller still has a valid index.
  size_t GroupIndex(const char* prefix) {
    const auto& g = DrawingDefaultGroups();
    for (size_t i = 0; i < g.size(); ++i)
      if (std::string(g[i].prefix) == prefix) return i;
    ADD_FAILURE() << prefix;
    return 0;
  }
  // The sub-item of a group whose field (or, for fieldless items, form) is given.
  PropertyItem* Item(const char* prefix, const char* field, DefaultForm form = DefaultForm::Number) {
    // The lookup needs sub-item k of a group to belong to entry k of its items table. When a field
    // is given, the form argument plays no part; it serves entries without a field, such as names,
    // fonts and label mixes.
    const size_t g = GroupIndex(prefix);
    const auto& items = DrawingDefaultGroups()[g].items;
    PropertyItem* group = grid.Group(g);
    for (size_t k = 0; group && k < items.size(); ++k)
      if ((field && items[k].field && std::string(items[k].field) == field) || (!field && items[k].form == form))
        if (PropertyItem* i = group->SubItem(k)) return i;
    ADD_FAILURE() << prefix << " " << (field ? field : "");
    // Callers dereference the result at once, so a failed lookup hands out a shared dummy item
    // rather than null.
    static PropertyItem none(grid::ItemClass::Plain, u"", 0, 0);
    return &none;
  }
  int64_t Stored(const char* field) { return table::Defaults().Get(field); }

  grid::PropertyGridItems grid;
  ScopedMessageBoxes boxes;
};

}  // namespace

TEST_F(DrawDefaults, TheGridHasTwentySevenGroupsInTheirOrder) {
  ASSERT_EQ(grid.GroupCount(), 27u);
  std::vector<PropertyItem*> g;
  for (size_t i = 0; i < 27; ++i) {
    g.push_back(grid.Group(i));
    ASSERT_NE(g.back(), nullptr);
    EXPECT_FALSE(g.back()->expanded);
  }
  EXPECT_EQ(g[0]->Name(), Tr("ids_point"));
  EXPECT_EQ(g[3]->Name(), Format(u"%s (%s)", Tr("ids_line"), Tr("ids_multicon")));
  EXPECT_EQ(g[20]->Name(), Tr("ids_scalebar"));
  // The name item comes last in the group, after the label, position and pen items.
  EXPECT_EQ(g[4]->SubItemCount(), 10u);  // labels, position, pen, extension pen, name
}

TEST_F(DrawDefaults, ApplyingClampsNumbersAndShowsTheStoredValue) {
  struct Case {
    const char* prefix;
    const char* field;
    int typed, stored;
  };
  // Going below a range does not simply give its lower limit. For SCALEBAR_fontsizePercent a typed
  // 10 becomes 25, but a typed -5 becomes 400.
  const Case cases[] = {
      {"LINE", "LINE_logpen.lopnWidth.x", 12, 8},
      {"RECTANGLE", "RECTANGLE_logpen.lopnWidth.x", -3, 0},
      {"PARALLEL", "PARALLEL_logpenx.lopnWidth.x", 6, 6},
      {"POINT", "POINT_len", 1, 2},
      {"POINT", "POINT_len", 40, 16},
      {"SCALEBAR", "SCALEBAR_logpen.lopnWidth.x.Percent", -5, 25},
      {"SCALEBAR", "SCALEBAR_fontsizePercent", -5, 400},
      {"SCALEBAR", "SCALEBAR_fontsizePercent", 10, 25},
  };
  for (const Case& c : cases) {
    Item(c.prefix, c.field)->SetValue(c.typed);
    ASSERT_TRUE(ApplyDrawingDefaults(grid));
    EXPECT_EQ(Stored(c.field), c.stored) << c.field << " " << c.typed;
    EXPECT_EQ(Item(c.prefix, c.field)->Int(), c.stored) << c.field;
  }
  // Every group's width.
  for (size_t g = 0; g < 27; ++g)
    for (size_t k = 0; k < DrawingDefaultGroups()[g].items.size(); ++k)
      if (PropertyItem* i = grid.Group(g) ? grid.Group(g)->SubItem(k) : nullptr; i && DrawingDefaultGroups()[g].items[k].kind == 1)
        i->SetValue(12);
  // A kind 1 field stops at 8, so 12 must come back as 8 in each of them. POINT_len, which may
  // reach 16, shows why the kind is checked first.
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  for (const auto& g : DrawingDefaultGroups())
    for (const auto& d : g.items)
      if (d.kind == 1) {
        EXPECT_EQ(Stored(d.field), 8) << d.field;
      }
}

TEST_F(DrawDefaults, AutomaticColoursInvertedSwitchAndChoices) {
  // The automatic choice is a flag beside the colour value; applying must turn it into a real
  // colour in the store.
  PropertyItem* colour = Item("LINEMULTI", "LINEMULTI_logpen.lopnColor");
  colour->automaticChosen = true;
  PropertyItem* ticks = Item("SCALEBAR", "SCALEBAR_nohstyle");
  EXPECT_TRUE(ticks->Bool());  // a stored 0 shows true
  // The switch is inverted in both directions: the stored 0 shows as true, and false is written
  // back as 1.
  ticks->SetValue(false);
  Item("SCALEBAR", "SCALEBAR_rotate")->SetValue(3);
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  EXPECT_EQ(Stored("LINEMULTI_logpen.lopnColor"), 0x0000FF);
  EXPECT_EQ(Stored("SCALEBAR_nohstyle"), 1);
  EXPECT_EQ(Stored("SCALEBAR_rotate"), 3);
}

TEST_F(DrawDefaults, NamePrefixesAreTrimmedAndCheckedAndARejectionStopsTheRest) {
  PropertyItem* line = Item("LINE", nullptr, DefaultForm::Name);
  line->SetValue(WString(u" Ln "));
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  EXPECT_EQ(table::GetNamePrefix(3), u"Ln");
  EXPECT_EQ(line->Text(), u" Ln ");  // the item keeps the text as typed

  // A rejected prefix in the polygon group (16): groups before it stored, groups after it untouched.
  Item("RECTANGLE", "RECTANGLE_logpen.lopnWidth.x")->SetValue(5);
  Item("POLY", "POLY_logpen.lopnWidth.x")->SetValue(6);
  // Three blanks are trimmed to nothing, so this is refused as an empty name and not as an odd
  // one.
  Item("POLY", nullptr, DefaultForm::Name)->SetValue(WString(u"   "));
  Item("ARC", "ARC_logpen.lopnWidth.x")->SetValue(4);   // group 12, before
  Item("CURVE1", "CURVE1_logpen.lopnWidth.x")->SetValue(7);  // group 18, after
  // Read after the items were edited: SetValue changes the item alone, so this is still the old
  // stored width.
  const int64_t curveBefore = Stored("CURVE1_logpen.lopnWidth.x");
  EXPECT_FALSE(ApplyDrawingDefaults(grid));
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_errnullname"));
  EXPECT_EQ(Stored("RECTANGLE_logpen.lopnWidth.x"), 5);
  EXPECT_EQ(Stored("ARC_logpen.lopnWidth.x"), 4);
  // The polygon's own width is stored although its name is refused, because the name is checked
  // after the fields of the same group.
  EXPECT_EQ(Stored("POLY_logpen.lopnWidth.x"), 6);
  EXPECT_EQ(Stored("CURVE1_logpen.lopnWidth.x"), curveBefore);

  // Nine characters are too many. The first box is still in the list, hence back() for the newest
  // one.
  Item("POLY", nullptr, DefaultForm::Name)->SetValue(WString(u"Ninechars"));
  EXPECT_FALSE(ApplyDrawingDefaults(grid));
  EXPECT_EQ(boxes.boxes.shown.back().text, Tr("ids_nametolong"));
}

TEST_F(DrawDefaults, UnchangedPrefixesRefreshNothing) {
  std::vector<int> events;
  SetMeasureEventCallback([&](int e, HWND, const void*) { events.push_back(e); });
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  EXPECT_TRUE(events.empty());
  Item("POINT", nullptr, DefaultForm::Name)->SetValue(WString(u"Pq"));
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  // One changed prefix gives a single event 16, the same event that a renamed object sends.
  EXPECT_EQ(events, std::vector<int>{16});
  // The callback refers to the local vector, so it must be removed before the vector goes out of
  // scope.
  SetMeasureEventCallback(nullptr);
}

TEST_F(DrawDefaults, DefaultsFillTheItemsAndLeaveTheStoreUntilApplied) {
  Item("ELLIPSE", "ELLIPSE_logpen.lopnWidth.x")->SetValue(7);
  // Unchecks the labels in the item, so that the later 0x200 can only come from the reset.
  SetLabelMixChecks(*Item("ELLIPSE", nullptr, DefaultForm::Labels), 5, 0);
  Item("SCALEBAR", "SCALEBAR_fnWeight")->SetValue(2);
  // The stored mask is taken before the reset, so the comparison shows whether the reset wrote to
  // the store.
  const int64_t mask = Stored("ELLIPSE_labelMix");
  ResetDrawingDefaults(grid);
  EXPECT_EQ(Stored("ELLIPSE_labelMix"), mask);  // "Defaults" then Cancel changes nothing
  EXPECT_EQ(ReadLabelMix(*Item("ELLIPSE", nullptr, DefaultForm::Labels), 5), 0x200u);
  EXPECT_EQ(Item("ELLIPSE", "ELLIPSE_logpen.lopnWidth.x")->Int(), 0);
  EXPECT_EQ(Item("SCALEBAR", "SCALEBAR_fnWeight")->GetOptionIndex(), 0);
  EXPECT_EQ(Item("TEXT", "TEXT_format", DefaultForm::Choice)->GetOptionIndex(), 1);
  EXPECT_EQ(Item("PARALLEL", "PARALLEL_logpenx.lopnStyle")->Int(), 2);
  EXPECT_TRUE(Item("PARALLEL", "PARALLEL_blogpenx")->Bool());
  EXPECT_EQ(Item("POINT", "POINT_len")->Int(), 8);
  PropertyItem* font = Item("TEXT", nullptr, DefaultForm::Font);
  EXPECT_EQ(font->font.lfWeight, 400);
  ASSERT_TRUE(ApplyDrawingDefaults(grid));
  // 0x200 is bit 9 alone; it reaches the store with the apply, not with the reset.
  EXPECT_EQ(Stored("ELLIPSE_labelMix"), 0x200);
}
