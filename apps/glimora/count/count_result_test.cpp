/*
 * Checks the result table without any window: the record layout, the cell texts, the sort order
 * and the comparison behind it. Small hand-made records go into a table, and its rows come back
 * either as UTF-8 texts or as a list of object numbers. The sorting test is one chain of clicks on
 * a single table, so each expectation depends on the clicks before it.
 */
#include "count/count_result.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/i18n.h"

namespace count {
namespace {

// Value initialisation zeroes every field that is not set here.
SegmResult R(int number, float x, float y, double area, double perimeter, float a1 = 0, float a2 = 0) {
  SegmResult r{};
  r.x = x;
  r.y = y;
  r.axis1 = a1;
  r.axis2 = a2;
  r.area = area;
  r.perimeter = perimeter;
  r.number = number;
  return r;
}

std::vector<std::vector<std::string>> Cells(const std::vector<ResultTable::Row>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : rows) {
    out.emplace_back();
    for (const auto& c : r.cells) out.back().push_back(WToUtf8(c));
  }
  return out;
}

class CountResult : public ::testing::Test {
 protected:
  // The average row takes its label from the translations, so this entry must be loaded before a
  // test expects "Average".
  void SetUp() override { i18n_load_memory(R"(<language code="en"><string key="ids_avg">Average</string></language>)", ""); }
  void TearDown() override { i18n_load_memory("", ""); }
};

// The size assertion in the header would not notice two fields of equal size changing places; the
// offsets do.
TEST_F(CountResult, RecordIs40BytesAtTheGivenOffsets) {
  EXPECT_EQ(offsetof(SegmResult, axis2), 12u);
  EXPECT_EQ(offsetof(SegmResult, area), 16u);
  EXPECT_EQ(offsetof(SegmResult, perimeter), 24u);
  EXPECT_EQ(offsetof(SegmResult, number), 32u);
}

TEST_F(CountResult, CellsFollowTheApproximationAndTheUnitWithAnAverageRowFromTwoRecords) {
  // 2,000,000 pixels a metre shown in micrometres: f = 0.5.
  ResultTable circle({R(1, 10, 20, 100, 40, 6), R(2, 30, 40, 300, 80, 10)}, 1, 2e6);
  // The averages are (3 + 5) / 2 = 4 for the radius, (25 + 75) / 2 = 50 for the area and (20 + 40)
  // / 2 = 30 for the perimeter.
  EXPECT_EQ(Cells(circle.Rows(1e6, 1)), (std::vector<std::vector<std::string>>{
                                            {"1", "(5.0, 10.0)", "3.0", "25.0", "20.0"},
                                            {"2", "(15.0, 20.0)", "5.0", "75.0", "40.0"},
                                            {"Average", "", "4.0", "50.0", "30.0"}}));
  EXPECT_EQ(circle.Rows(1e6, 1).back().data, -1);

  // No calibration (pixel unit): pixels and square pixels; the ellipse's axes as a pair.
  ResultTable ellipse({R(7, 1.5f, 2, 12.25, 9, 4, 3)}, 2, 2e6);
  // The ratio of -1 alone makes the scale uncalibrated, so the factor is 1 although a resolution
  // is set. A single record gets no average row.
  EXPECT_EQ(Cells(ellipse.Rows(-1, 2)),
            (std::vector<std::vector<std::string>>{{"7", "(1.50, 2.00)", "(4.00, 3.00)", "12.25", "9.00"}}));
  ResultTable none({}, 0, 0);
  EXPECT_TRUE(none.Rows(1e6, 2).empty());
  const std::vector<const char*> keys = ResultColumnKeys(0);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()),
            (std::vector<std::string>{"ids_index", "ids_sheet2", "ids_sheet4", "ids_perimeter"}));
  EXPECT_EQ(ResultColumnKeys(2).size(), 5u);
}

// Reading through DataRows includes the direction in the order and leaves out the average row.
std::vector<int64_t> Order(const ResultTable& t) {
  std::vector<int64_t> out;
  for (const auto& r : t.DataRows(-1, 0)) out.push_back(r.data);
  return out;
}

TEST_F(CountResult, SortingByColumnsWithTiesAndDirections) {
  // Objects 1 and 2 tie on x (5) and on the first axis (2), so y (9 and 3) and the second axis (8
  // and 1) must decide between them.
  ResultTable t({R(1, 5, 9, 30, 1, 2, 8), R(2, 5, 3, 10, 3, 2, 1), R(3, 1, 7, 20, 2, 9, 0)}, 2, 0);
  t.ClickHeader(1);  // position: x, then y
  EXPECT_EQ(Order(t), (std::vector<int64_t>{3, 2, 1}));
  t.ClickHeader(1);  // the same column again turns the direction
  EXPECT_EQ(Order(t), (std::vector<int64_t>{1, 2, 3}));
  t.ClickHeader(2);  // a new column sorts ascending: first axis, then second
  EXPECT_TRUE(t.ascending());
  EXPECT_EQ(Order(t), (std::vector<int64_t>{2, 1, 3}));
  t.ClickHeader(3);
  EXPECT_EQ(Order(t), (std::vector<int64_t>{2, 3, 1}));
  t.ClickHeader(0);  // the number column keeps the given order
  EXPECT_EQ(Order(t), (std::vector<int64_t>{1, 2, 3}));
  t.ClickHeader(0);  // and only reverses it
  EXPECT_EQ(Order(t), (std::vector<int64_t>{3, 2, 1}));

  // New records go back to the given order; the direction holds; only a new approximation rebuilds columns.
  EXPECT_FALSE(t.SetResults({R(4, 0, 0, 1, 1), R(5, 0, 0, 2, 2)}, 2));
  // The last click left the direction descending, so the new records 4 and 5 show as 5, 4 without
  // a sort.
  EXPECT_EQ(Order(t), (std::vector<int64_t>{5, 4}));
  EXPECT_TRUE(t.SetResults({R(4, 0, 0, 1, 1)}, 0));
  EXPECT_EQ(t.approximation(), 0);
}

TEST_F(CountResult, ComparisonByApproximation) {
  // The fields pull in opposite ways: a has the smaller area (1 to 2) but the larger perimeter (9
  // to 8) and first axis (5 to 4). Reading area where perimeter belongs would therefore turn the
  // answer.
  const SegmResult a = R(1, 0, 0, 1, 9, 5, 1), b = R(2, 0, 0, 2, 8, 4, 2);
  struct Case {
    int column, approximation;
    bool aFirst;
  };
  for (const Case& c : {Case{2, 0, true}, Case{3, 0, false}, Case{2, 1, false}, Case{3, 1, true},
                        Case{4, 1, false}, Case{2, 2, false}, Case{4, 2, false}}) {
    EXPECT_EQ(CompareSegmResults(c.column, c.approximation, a, b), c.aFirst) << c.column << "/" << c.approximation;
  }
  EXPECT_FALSE(CompareSegmResults(4, 0, a, b));
}

}  // namespace
}  // namespace count
