// The record's bookkeeping: comparing item lists and value rows, exchanging parts, statistics texts, and
// the kinds' names and number formats.
#include <gtest/gtest.h>

#include "measure/services.h"
#include "props/collection.h"

using namespace props;

namespace {

ShapeProperties Items(std::initializer_list<std::pair<int, int64_t>> items) {
  ShapeProperties p(kCollectItems);
  for (auto [kind, v] : items) p.AddRangeProperty(kind, u"", v, 0, 8);
  return p;
}

}  // namespace

TEST(PropertyCollection, CompareItemsTellsRebuildFromUpdateFromNothing) {
  EXPECT_EQ(CompareItems(ShapeProperties{}, ShapeProperties{}), 1);  // nothing to update
  EXPECT_EQ(CompareItems(Items({{1, 2}, {3, 0}}), Items({{1, 2}, {3, 0}})), 1);
  EXPECT_EQ(CompareItems(Items({{1, 2}, {3, 0}}), Items({{1, 5}, {3, 0}})), 0);
  EXPECT_EQ(CompareItems(Items({{1, 2}}), Items({{1, 2}, {3, 0}})), -1);
  EXPECT_EQ(CompareItems(Items({{1, 2}, {3, 0}}), Items({{1, 2}, {15, 0}})), -1);
  // A changed range is a changed value.
  ShapeProperties a = Items({{1, 2}}), b = Items({{1, 2}});
  b.items[0].maximum = 9;
  EXPECT_EQ(CompareItems(a, b), 0);
}

TEST(PropertyCollection, ItemEqualityFollowsTheKindsForm) {
  ShapeProperties a(kCollectItems), b(kCollectItems);
  // A colour whose default changed but whose colour did not is equal; a switch compares on/off.
  a.AddColorProperty(2, u"", 0x0000FF, 0x00FF00);
  b.AddColorProperty(2, u"", 0x0000FF, 0xFFFFFF);
  a.AddProperty(4, u"", 1);
  b.AddProperty(4, u"", 5);
  EXPECT_EQ(CompareItems(a, b), 1);
  // The name (and the other texts, the label mix and the label position) always count as changed, so
  // the grid writes them in place and never rebuilds for them.
  for (int kind : {16, 17, 19, 23, 28}) {
    ShapeProperties x(kCollectItems), y(kCollectItems);
    x.AddTextProperty(kind, u"", u"same");
    y.AddTextProperty(kind, u"", u"same");
    EXPECT_EQ(CompareItems(x, y), 0) << kind;
  }
  ShapeProperties f1(kCollectItems), f2(kCollectItems);
  f1.AddProperty(8, u"", 0).font.lfHeight = 12;
  f2.AddProperty(8, u"", 0).font.lfHeight = 13;
  EXPECT_EQ(CompareItems(f1, f2), 0);
}

TEST(PropertyCollection, CompareValueRowsLooksAtCountsAndKinds) {
  ShapeProperties a(kCollectValues), b(kCollectValues);
  a.AddValue(u"Length", u"1.00", 0);
  b.AddValue(u"Length", u"7.00", 0);
  EXPECT_EQ(CompareValueRows(a, b), 0);
  b.values[0].kind = 1;
  EXPECT_EQ(CompareValueRows(a, b), -1);
  b.values[0].kind = 0;
  b.AddValue(u"Area", u"2", 1);
  EXPECT_EQ(CompareValueRows(a, b), -1);
}

TEST(PropertyCollection, TakePartsExchangesOnlyTheListsTheNewRecordCollected) {
  ShapeProperties kept;
  kept.AddProperty(1, u"", 3);
  kept.AddPoint(u"P", POINT{1, 2});
  kept.AddValue(u"old", u"1", 0);
  kept.hasStats = true;
  kept.stats[0] = u"old";
  ShapeProperties next(kCollectValues);
  next.AddValue(u"new", u"2", 0);
  next.AddProperty(7, u"", 0);  // not collected: stays with next
  TakeParts(kept, next);
  ASSERT_EQ(kept.values.size(), 1u);
  EXPECT_EQ(kept.values[0].name, u"new");
  EXPECT_FALSE(kept.hasStats);
  EXPECT_TRUE(kept.stats[0].empty());
  ASSERT_EQ(kept.items.size(), 1u);
  EXPECT_EQ(kept.items[0].kind, 1);
  EXPECT_EQ(kept.points.size(), 1u);
  EXPECT_EQ(next.values[0].name, u"old");
  EXPECT_EQ(next.stats[0], u"old");
  EXPECT_EQ(next.items[0].kind, 7);
  TakeParts(kept, kept);
  EXPECT_EQ(kept.values.size(), 1u);
}

TEST(PropertyCollection, StatisticsTextsUseIntegersAndTheNumberFormat) {
  ResetMeasureSettings();
  Settings().decimals = 3;
  ShapeProperties p(kCollectValues);
  // Pixels 1 and 3: population deviation 1, sample deviation sqrt(2) is larger.
  SetStatistics(p, PixelStats{2, 1, 3, 2.0, 1.0, std::sqrt(2.0)});
  EXPECT_TRUE(p.hasStats);
  EXPECT_EQ(std::u16string(p.stats[0]), u"2");
  EXPECT_EQ(std::u16string(p.stats[1]), u"2.000");
  EXPECT_EQ(std::u16string(p.stats[2]), u"1");
  EXPECT_EQ(std::u16string(p.stats[3]), u"3");
  EXPECT_EQ(std::u16string(p.stats[4]), u"1.000");
  EXPECT_EQ(std::u16string(p.stats[5]), u"1.414");
  ResetMeasureSettings();
}

TEST(PropertyCollection, KindNamesFormatsAndGridItems) {
  EXPECT_EQ(GetPropertyItemName(1), Tr("ids_linewidth"));
  EXPECT_EQ(GetPropertyItemName(6), Tr("ids_arrow") + u"1");
  EXPECT_EQ(GetPropertyItemName(7), Tr("ids_arrow") + u"2");
  EXPECT_EQ(GetPropertyItemName(18), Tr("ids_fontsize") + u"(%)");
  EXPECT_EQ(GetPropertyItemName(27), Tr("ids_linewidth") + u"(%)");
  EXPECT_TRUE(GetPropertyItemName(35).empty());
  EXPECT_EQ(ItemKind(24)->variant, 1);
  EXPECT_EQ(ItemKind(25)->variant, 2);
  EXPECT_EQ(ItemKind(23)->grid, GridClass::EditName);
  EXPECT_EQ(ItemKind(28)->form, ItemForm::LabelPos);
  EXPECT_EQ(ItemKind(35), nullptr);
  EXPECT_EQ(std::u16string(DecimalFormat(0, DecimalForm::Number)), u"%.0f");
  EXPECT_EQ(std::u16string(DecimalFormat(4, DecimalForm::Point)), u"(%.4f, %.4f)");
  EXPECT_EQ(std::u16string(DecimalFormat(6, DecimalForm::ListElement)), u"%.6f, ");
  EXPECT_EQ(std::u16string(DecimalFormat(9, DecimalForm::Pair)), u"%.6f, %.6f");
}
