// Label texts: the items each shape kind may show, the one-line or multi-line choice, the unit suffixes,
// the name prefixes new objects get, and the samples of line ends and pen styles.
#include "table/labels.h"

#include <gtest/gtest.h>

#include "measure/services.h"
#include "table/table_test_support.h"

namespace table {
namespace {

// Turns a list of item numbers into a mask: {4, 9} gives 0x210. The 64-bit one matters, since an
// int shifted by 32 or more would be undefined.
uint64_t Bits(std::initializer_list<int> bits) {
  uint64_t m = 0;
  for (int b : bits) m |= uint64_t{1} << b;
  return m;
}

TEST(LabelItems, EachKindShowsItsItemsInOrderAndMasksTheRest) {
  struct Case {
    int kind;
    std::vector<int> items;
  } cases[] = {{0, {11, 1}},         {2, {11, 2}},  {9, {11, 2}},           {16, {11, 2}},
               {3, {11, 9, 3, 10, 19}}, {5, {11, 9, 3, 5, 12, 19}},  {26, {11, 9, 3, 19}},
               {8, {11, 4}},         {14, {11, 4}}, {11, {11, 2, 7, 6, 8}}, {13, {11, 4, 19}},
               {19, {11, 14, 13, 15}}, {18, {11}}, {20, {11, 16}},         {23, {11, 18}},
               {25, {11, 21, 22, 20}}, {4, {}},     {7, {}},                {15, {}},
               {24, {}},             {27, {}}};
  // The vector comparison also fixes the order of the items, which a mask cannot express. Passing
  // all 64 bits to MaskLabelMix then shows that exactly the listed items survive, and none for the
  // kinds with an empty list.
  for (const Case& c : cases) {
    EXPECT_EQ(GetLabelMixItems(c.kind), c.items) << c.kind;
    uint64_t allowed = 0;
    for (int b : c.items) allowed |= uint64_t{1} << b;
    EXPECT_EQ(MaskLabelMix(~uint64_t{0}, c.kind), allowed) << c.kind;
  }
  // An empty mask stays empty; no default items are put in.
  EXPECT_EQ(MaskLabelMix(0, 3), 0u);
  // Kind 3 lists item 9 but not item 4, so only bit 9 is left.
  EXPECT_EQ(MaskLabelMix(Bits({4, 9}), 3), Bits({9}));
}

TEST(LabelItems, TwoValuesOrWidthAndHeightBreakTheLine) {
  struct Case {
    // Item 10 breaks the line by itself, and so do items 2 and 3 together. Items 0, 11, 13, 20 and
    // 23 do not break it when they stand beside item 2.
    uint64_t mask;
    bool newLine;
  } cases[] = {{Bits({11}), false},        {Bits({10}), true},      {Bits({2, 3}), true},
               {Bits({11, 2}), false},     {Bits({13, 20, 2}), false}, {Bits({1, 22}), true},
               {Bits({0, 23, 2}), false},  {0, false}};
  for (const Case& c : cases) EXPECT_EQ(IsMultiValueLabel(c.mask), c.newLine) << std::hex << c.mask;
}

TEST(LabelUnits, SuffixesOnlyWithUnitsInLabels) {
  // The settings are shared by the process, so the test starts from the defaults.
  ResetMeasureSettings();
  Settings().drawSizeUnit = false;
  WString t = u"5";
  AppendLengthUnit(t, false);
  AppendAreaUnit(t, true);
  AppendAngleUnit(t);
  // One check covers all three calls, since each would have added to the same text.
  EXPECT_EQ(t, u"5");
  Settings().drawSizeUnit = true;
  AppendLengthUnit(t, false);
  EXPECT_EQ(t, u"5 px");
}

class NamePrefixes : public testing::TableTest {};

TEST_F(NamePrefixes, AChangedPrefixNamesNewObjectsAndTheBuiltinOnesMatch) {
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(::GetNamePrefix(i), BuiltinNamePrefix(i)) << i;
  // The change goes in through SetNamePrefix and is read back through the function outside this
  // namespace, so both must use the same stored prefix.
  ASSERT_TRUE(SetNamePrefix(3, u"Strecke"));
  EXPECT_EQ(::GetNamePrefix(3), u"Strecke");
  // Storing the built-in text again brings back the default "L" for the tests that follow.
  ASSERT_TRUE(SetNamePrefix(3, BuiltinNamePrefix(3)));
  EXPECT_EQ(::GetNamePrefix(3), u"L");
}

// Collects what a sample draws. The list must be declared before the device context, because
// members are built in that order and the context takes the list. The pointers from Of() point
// into the list and last only until it changes or the sample is destroyed.
struct Sample {
  ShapeDrawing list;
  GdiDC dc{list};
  std::vector<const ShapeOp*> Of(ShapeOp::Kind k) const {
    std::vector<const ShapeOp*> out;
    for (const ShapeOp& op : list)
      if (op.kind == k) out.push_back(&op);
    return out;
  }
};

TEST(Samples, LineEndsOnTheBackground) {
  const RECT r{0, 0, 100, 20};  // the line ends at x 96, y 10
  struct Case {
    int style;
    // Counts strokes: one for the line, two for an open head, one for a bar. Style 4 gives 1 + 2 +
    // 1 = 4; a filled head is a polygon, so style 5 gives 2.
    size_t lines;
    bool filledHead;
  } cases[] = {{0, 1, false}, {1, 3, false}, {2, 1, true}, {3, 2, false}, {4, 4, false}, {5, 2, true}, {6, 1, false}};
  for (const Case& c : cases) {
    Sample s;
    DrawArrowSample(s.dc, r, 0x0000FF, 0xFFFFFF, c.style);
    const auto fills = s.Of(ShapeOp::Rectangle);
    ASSERT_EQ(fills.size(), 1u) << c.style;
    EXPECT_TRUE(fills[0]->fill && !fills[0]->stroke);
    EXPECT_EQ(fills[0]->fillColor, 0xFFFFFFu);
    const auto lines = s.Of(ShapeOp::Line);
    ASSERT_EQ(lines.size(), c.lines) << c.style;
    // The main line is drawn before any head or bar, so it is the first one.
    EXPECT_EQ(lines[0]->pts[0], (DPOINT{0, 10}));
    EXPECT_EQ(lines[0]->pts[1], (DPOINT{96, 10}));
    EXPECT_EQ(lines[0]->color, 0x0000FFu);
    const auto heads = s.Of(ShapeOp::Polygon);
    ASSERT_EQ(heads.size(), c.filledHead ? 1u : 0u) << c.style;
    if (c.filledHead) {
      EXPECT_EQ(heads[0]->pts, (std::vector<DPOINT>{{96, 10}, {80, 6}, {80, 14}}));
      EXPECT_EQ(heads[0]->fillColor, 0x0000FFu);
    }
    if (c.style >= 3 && c.style <= 5) {
      // The bar is drawn last, so it is the last line for styles 3 to 5.
      EXPECT_EQ(lines.back()->pts[0], (DPOINT{96, 6}));
      EXPECT_EQ(lines.back()->pts[1], (DPOINT{96, 14}));
    }
  }
}

TEST(Samples, PenStylesDrawTheirPatternAndUnknownStylesNothing) {
  for (int style = 0; style <= 5; ++style) {
    Sample s;
    // Integer division puts the line at y = (0 + 11) / 2 = 5, and it ends at x = 60 - 4 = 56.
    DrawLineStyleSample(s.dc, RECT{10, 0, 60, 11}, 0x00FF00, 0, style);
    if (style == 5) {
      // Not even the background may be painted for an unknown style.
      EXPECT_TRUE(s.list.empty());
      continue;
    }
    const auto lines = s.Of(ShapeOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->style, style);
    EXPECT_EQ(lines[0]->pts[0], (DPOINT{10, 5}));
    EXPECT_EQ(lines[0]->pts[1], (DPOINT{56, 5}));
  }
}

}  // namespace
}  // namespace table
