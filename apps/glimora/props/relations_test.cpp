// The relation values of two objects: the pair table against its handler groups, every pair of kinds, and
// the values of each handler against geometry worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "measure/point.h"
#include "measure/rect.h"
#include "measure/services.h"
#include "props/relations.h"

using namespace props;

namespace {

// An object of any kind with the accessors the handlers read, each present or missing.
class Fake final : public Shape {
 public:
  // The kind is kept here too and handed back by GetObjectKind, so a fake can claim a kind such as
  // 15 that no table entry has.
  explicit Fake(int kind) : Shape(kind), kind_(kind) {}
  int GetObjectKind() const override { return kind_; }
  // Pair measuring calls none of the type, drawing, cloning and record methods, so stubs are
  // enough.
  int GetMeaType() const override { return 0; }
  void DrawD2D(D2DTarget&, bool) override {}
  void DrawGdi(GdiDC&, bool) override {}
  Shape* Clone(CLayer*) const override { return nullptr; }
  uint32_t GetRecordSize() const override { return 0; }
  // Returns the count even when it is 0, which the line handlers take as a missing line.
  int GetUnitPoints(DPOINT* out) const override {
    for (size_t i = 0; i < pts.size(); ++i) out[i] = pts[i];
    return static_cast<int>(pts.size());
  }
  // The comma expression stores the value and yields true; an unset optional leaves c as it was
  // and yields false.
  bool GetCenter(DPOINT& c) const override { return centre ? (c = *centre, true) : false; }
  bool GetTwoCenters(DPOINT& a, DPOINT& b) const override {
    // Anything but exactly two centres counts as missing.
    if (centres.size() != 2) return false;
    a = centres[0], b = centres[1];
    return true;
  }
  bool GetArea(double& v) const override { return area ? (v = *area, true) : false; }
  bool GetLength(double& v) const override { return length ? (v = *length, true) : false; }
  bool GetAngle(double& v) const override { return angle ? (v = *angle, true) : false; }

  int kind_;
  // Unset until a test fills them, so a case can leave out a single value and see what the handler
  // does without it.
  std::optional<DPOINT> centre;
  std::vector<DPOINT> centres, pts;
  std::optional<double> area, length, angle;
};

// Everything present: the centre (1, 1), centres (0, 0) and (4, 0), lines y = 0 and y = 2 from x 0 to 4.
void MakeFull(Fake& f) {
  // Kinds 8, 9 and 14 are the ones the handlers read as two lines, so they need four points; other
  // kinds get two. Kind 9 gets parallel lines as well, which does not matter where just the row
  // names are compared.
  const int kind = f.kind_;
  f.centre = DPOINT{1, 1};
  f.centres = {{0, 0}, {4, 0}};
  const bool pair = kind == 8 || kind == 9 || kind == 14;
  f.pts = pair ? std::vector<DPOINT>{{0, 0}, {4, 0}, {0, 2}, {4, 2}} : std::vector<DPOINT>{{0, 0}, {4, 0}};
  f.area = 2, f.length = 4, f.angle = 0.5;
}

struct Row {
  std::u16string name, text;
  int kind;
  // Compares name, text and kind, so two lists of rows can be checked with one EXPECT_EQ.
  friend bool operator==(const Row&, const Row&) = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where UTF-8
// reads better than a dump of 16-bit units.
void PrintTo(const Row& r, std::ostream* os) {
  *os << '{' << WToUtf8(r.name) << ", " << WToUtf8(r.text) << ", " << r.kind << '}';
}
// Keeps the order in which the handler added the rows, since that order is part of what is
// checked.
std::vector<Row> Rows(const ShapeProperties& p) {
  std::vector<Row> r;
  for (const auto& v : p.values) r.push_back({v.name, v.text, v.kind});
  return r;
}
// Index 0 means the plain name, matching how the handlers name an unnumbered row.
std::u16string N(const char* key, int i = 0) { return i ? Format(u"%s.%d", Tr(key), i) : Tr(key); }
// Expected numbers go through the same formatter as the handlers' values, so the tests check the
// arithmetic and not how the digits are written.
std::u16string V(double v) { return FormatSingle(v); }

class Relations : public ::testing::Test {
 protected:
  // The angle unit comes from process-wide settings; the expected angles below rest on degrees
  // being the unit after a reset.
  void SetUp() override { ResetMeasureSettings(); }
  void TearDown() override { ResetMeasureSettings(); }
};

}  // namespace

// The table in its search order, each entry with the handler of its group.
TEST_F(Relations, TableHoldsTheSeventyNineEntriesInOrderWithTheirHandlers) {
  // The expected table is written twice, by handler here and by position below, so a wrong handler
  // and a wrong order show up as separate failures.
  const std::map<std::string, std::vector<std::pair<int, int>>> groups = {
      {"PairCentreDistance", {{0, 0}, {0, 3}, {0, 5}, {0, 6}, {0, 10}, {0, 11}, {0, 12}, {3, 11}, {3, 12}, {5, 11}, {5, 12}, {6, 11}, {6, 12}, {10, 11}, {10, 12}, {12, 12}}},
      {"PairPointLineDistance", {{0, 2}}},
      {"PairPointLinesDistances", {{0, 8}, {0, 9}, {0, 14}, {3, 8}, {3, 9}, {3, 14}, {5, 8}, {5, 9}, {5, 14}, {6, 8}, {6, 9}, {6, 14}, {10, 14}, {11, 14}, {12, 14}}},
      {"PairPointCentresDistances", {{0, 13}, {3, 13}, {5, 13}, {6, 13}, {10, 13}, {11, 13}, {12, 13}}},
      {"PairAngles", {{1, 1}, {1, 11}, {11, 11}, {11, 12}}},
      {"PairLines", {{2, 2}}},
      {"PairLinePointDistance", {{2, 3}, {2, 5}, {2, 6}, {2, 10}, {2, 11}, {2, 12}}},
      {"PairLineParallelAngle", {{2, 8}, {2, 14}}},
      {"PairLinePerpendicularAngles", {{2, 9}}},
      {"PairLineCentresDistances", {{2, 13}}},
      {"PairCentreDistanceAndAreas", {{3, 3}, {3, 5}, {3, 6}, {3, 10}, {5, 5}, {5, 6}, {5, 10}, {6, 6}, {6, 10}}},
      {"PairParallelAngle", {{8, 8}, {8, 14}, {14, 14}}},
      {"PairParallelPerpendicularAngles", {{8, 9}, {9, 14}}},
      {"PairLinesPointDistances", {{8, 10}, {8, 11}, {8, 12}, {9, 10}, {9, 11}, {9, 12}}},
      {"PairLinesCentresDistances", {{8, 13}, {9, 13}}},
      {"PairCircles", {{10, 10}}},
      {"PairTwoCircles", {{13, 13}}},
      {"PairCentresLinesDistances", {{13, 14}}},
  };
  const std::vector<std::pair<int, int>> order = {
      {0, 0}, {0, 2}, {0, 3}, {0, 5}, {0, 6}, {0, 8}, {0, 9}, {0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}, {1, 1}, {1, 11},
      {2, 2}, {2, 3}, {2, 5}, {2, 6}, {2, 8}, {2, 9}, {2, 10}, {2, 11}, {2, 12}, {2, 13}, {2, 14}, {3, 3}, {3, 5}, {3, 6},
      {3, 8}, {3, 9}, {3, 10}, {3, 11}, {3, 12}, {3, 13}, {3, 14}, {5, 5}, {5, 6}, {5, 10}, {5, 8}, {5, 9}, {5, 11}, {5, 12},
      {5, 13}, {5, 14}, {6, 6}, {6, 10}, {6, 8}, {6, 9}, {6, 11}, {6, 12}, {6, 13}, {6, 14}, {8, 8}, {8, 9}, {8, 10}, {8, 11},
      {8, 12}, {8, 13}, {8, 14}, {9, 10}, {9, 11}, {9, 12}, {9, 13}, {9, 14}, {10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14},
      {11, 11}, {11, 12}, {11, 13}, {11, 14}, {12, 12}, {12, 13}, {12, 14}, {13, 13}, {13, 14}, {14, 14}};
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(PairTable().size(), order.size());
  ASSERT_EQ(order.size(), 79u);
  std::map<std::pair<int, int>, std::string> handlerOf;
  for (const auto& [name, entries] : groups)
    for (const auto& e : entries) handlerOf[e] = name;
  for (size_t i = 0; i < order.size(); ++i) {
    const PairEntry& e = PairTable()[i];
    EXPECT_EQ(std::make_pair(e.first, e.second), order[i]) << "entry " << i;
    // Names are compared because the handlers are local to their source file. A pair missing from
    // the groups yields an empty name through operator[] and so fails here.
    EXPECT_EQ(e.name, handlerOf[order[i]]) << e.first << "-" << e.second;
  }
}

// Every pair of kinds 0-14 in both orders: a listed pair runs its handler with the rows its group names,
// any other pair gives nothing.
TEST_F(Relations, EveryPairOfKindsGivesItsHandlersRowsOrNothing) {
  const auto d = [](int i = 0) { return N("ids_sheet9", i); };
  const auto a = [](int i = 0) { return i ? N("ids_angle", i) : Tr("ids_angle"); };
  // Row names by handler, in the order they are written. An angle has one row here because listing
  // every unit is off after the reset.
  const std::map<std::string, std::vector<std::u16string>> names = {
      {"PairCentreDistance", {d()}},
      {"PairPointLineDistance", {d()}},
      {"PairPointLinesDistances", {d(1), d(2)}},
      {"PairPointCentresDistances", {d(1), d(2)}},
      {"PairAngles", {a(1), a(2), Tr("ids_avg"), Tr("ids_ratio")}},
      {"PairLines", {a(), N("ids_sheet5", 1), N("ids_sheet5", 2), Tr("ids_avg"), Tr("ids_ratio"), Tr("ids_intersection")}},
      {"PairLinePointDistance", {d()}},
      {"PairLineParallelAngle", {a()}},
      {"PairLinePerpendicularAngles", {a(1), a(2)}},
      {"PairLineCentresDistances", {d(1), d(2)}},
      {"PairCentreDistanceAndAreas", {d(), N("ids_sheet4", 1), N("ids_sheet4", 2), Tr("ids_avg"), Tr("ids_ratio")}},
      {"PairParallelAngle", {a()}},
      {"PairParallelPerpendicularAngles", {a(1), a(2)}},
      {"PairLinesPointDistances", {d(1), d(2)}},
      {"PairLinesCentresDistances", {d(1), d(2), d(3), d(4)}},
      {"PairCircles", {d(), N("ids_sheet4", 1), N("ids_sheet4", 2), Tr("ids_avg"), Tr("ids_ratio")}},
      {"PairTwoCircles", {d(1), d(2)}},
      {"PairCentresLinesDistances", {d(1), d(2), d(3), d(4)}},
  };
  std::map<std::pair<int, int>, std::string> listed;
  for (const PairEntry& e : PairTable()) listed[{e.first, e.second}] = e.name;
  int ran = 0;
  // Kind 15 lies past the last one in the table, so an unknown kind is tried as well: 16 * 16 =
  // 256 calls in all.
  for (int ka = 0; ka <= 15; ++ka)
    for (int kb = 0; kb <= 15; ++kb) {
      Fake x(ka), y(kb);
      MakeFull(x), MakeFull(y);
      ShapeProperties p(kCollectValues);
      const bool ok = MeasureShapePair(p, x, y);
      // Looks the pair up in both orders, as MeasureShapePair does, so 2-0 is expected to give the
      // rows of 0-2.
      auto it = listed.find({ka, kb});
      if (it == listed.end()) it = listed.find({kb, ka});
      if (it == listed.end()) {
        // An unlisted pair must leave the record without rows as well as return false.
        EXPECT_FALSE(ok) << ka << "-" << kb;
        EXPECT_TRUE(p.values.empty()) << ka << "-" << kb;
        continue;
      }
      ++ran;
      EXPECT_TRUE(ok) << ka << "-" << kb;
      std::vector<std::u16string> got;
      for (const auto& v : p.values) got.push_back(v.name);
      // A handler name without an entry in names makes at() throw, so a newly added handler cannot
      // slip by unchecked.
      EXPECT_EQ(got, names.at(it->second)) << ka << "-" << kb << " " << it->second;
      EXPECT_TRUE(p.items.empty() && p.points.empty() && !p.hasStats);
    }
  // The 67 entries of unlike kinds are met in both orders, which makes 134; the equal ones bring
  // it to 146.
  EXPECT_EQ(ran, 79 * 2 - 12);  // the twelve pairs of equal kinds meet once
}

// Each handler's values against the geometry worked out by hand; the objects are given in both orders.
struct HandlerCase {
  const char* what;
  // The first argument is the fake of kind ka, the second that of kind kb; both start empty.
  std::function<void(Fake&, Fake&)> setup;
  int ka, kb;
  std::vector<Row> rows;  // empty: the pair fails
};

TEST_F(Relations, HandlersComputeDistancesAnglesAreasAndCrossings) {
  const auto line = [](Fake& f, DPOINT p, DPOINT q) { f.pts = {p, q}; };
  // Lengths are set by hand and need not fit the points: in the crossing case 5.66 and 4 give the
  // average 4.83 and the ratio 1.415. The 30 degree case ends its line at (sqrt(3), 1), whose
  // slope 1 / sqrt(3) is the tangent of 30 degrees.
  const std::vector<HandlerCase> cases = {
      {"centre distance of a 3-4-5 triangle",
       [](Fake& a, Fake& b) { a.centre = DPOINT{1, 2}, b.centre = DPOINT{4, 6}; }, 0, 10,
       {{N("ids_sheet9"), V(5), 10}}},
      {"point above a slanted line: |3x - 4y + 0| / 5 at (5, 0) is 3",
       [&](Fake& a, Fake& b) { a.centre = DPOINT{5, 0}, line(b, {0, 0}, {4, 3}); }, 0, 2,
       {{N("ids_sheet9"), V(3), 10}}},
      {"point between the lines of a pair",
       [](Fake& a, Fake& b) { a.centre = DPOINT{2, 1}, b.pts = {{0, 0}, {4, 0}, {0, 5}, {4, 5}}; }, 3, 8,
       {{N("ids_sheet9", 1), V(1), 10}, {N("ids_sheet9", 2), V(4), 10}}},
      {"point to two circles' centres",
       [](Fake& a, Fake& b) { a.centre = DPOINT{0, 0}, b.centres = {{3, 4}, {0, -2}}; }, 0, 13,
       {{N("ids_sheet9", 1), V(5), 10}, {N("ids_sheet9", 2), V(2), 10}}},
      {"two angles in degrees: 30 and 60",
       [](Fake& a, Fake& b) { a.angle = kPi / 6, b.angle = kPi / 3; }, 1, 11,
       {{N("ids_angle", 1), V(30), 2}, {N("ids_angle", 2), V(60), 2}, {Tr("ids_avg"), V(45), 2}, {Tr("ids_ratio"), V(0.5), 23}}},
      {"crossing lines: a diagonal and a horizontal meet at (2, 2), 45 degrees",
       [&](Fake& a, Fake& b) { line(a, {0, 0}, {4, 4}), a.length = 5.66, line(b, {0, 2}, {4, 2}), b.length = 4; }, 2, 2,
       {{Tr("ids_angle"), V(45), 2}, {N("ids_sheet5", 1), V(5.66), 0}, {N("ids_sheet5", 2), V(4), 0},
        {Tr("ids_avg"), V(4.83), 17}, {Tr("ids_ratio"), V(1.415), 23}, {Tr("ids_intersection"), FormatPoint(2, 2), 13}}},
      {"lines crossing outside one segment: no intersection, angle and lengths still",
       [&](Fake& a, Fake& b) { line(a, {0, 0}, {1, 1}), a.length = 1, line(b, {0, 2}, {4, 2}), b.length = 2; }, 2, 2,
       {{Tr("ids_angle"), V(45), 2}, {N("ids_sheet5", 1), V(1), 0}, {N("ids_sheet5", 2), V(2), 0},
        {Tr("ids_avg"), V(1.5), 17}, {Tr("ids_ratio"), V(0.5), 23}, {Tr("ids_intersection"), Tr("ids_na"), 13}}},
      {"parallel lines without lengths: angle 0, no intersection",
       [&](Fake& a, Fake& b) { line(a, {0, 0}, {4, 0}), line(b, {0, 3}, {4, 3}); }, 2, 2,
       {{Tr("ids_angle"), V(0), 2}, {Tr("ids_intersection"), Tr("ids_na"), 13}}},
      {"line and the lines of a perpendicular",
       [&](Fake& a, Fake& b) { line(a, {0, 0}, {4, 4}), b.pts = {{0, 0}, {4, 0}, {0, 0}, {0, 4}}; }, 2, 9,
       {{N("ids_angle", 1), V(45), 2}, {N("ids_angle", 2), V(45), 2}}},
      {"line to both centres of two circles",
       [&](Fake& a, Fake& b) { line(a, {0, 0}, {10, 0}), b.centres = {{2, 3}, {5, -7}}; }, 2, 13,
       {{N("ids_sheet9", 1), V(3), 10}, {N("ids_sheet9", 2), V(7), 10}}},
      {"two rectangles: centre distance and their areas",
       [](Fake& a, Fake& b) { a.centre = DPOINT{0, 0}, a.area = 6, b.centre = DPOINT{0, 7}, b.area = 2; }, 3, 3,
       {{N("ids_sheet9"), V(7), 10}, {N("ids_sheet4", 1), V(6), 1}, {N("ids_sheet4", 2), V(2), 1},
        {Tr("ids_avg"), V(4), 19}, {Tr("ids_ratio"), V(3), 23}}},
      {"a rectangle without an area: the pair fails", [](Fake& a, Fake& b) { a.centre = b.centre = DPOINT{0, 0}, a.area = 1; },
       3, 6, {}},
      {"two circles' centres pairwise",
       [](Fake& a, Fake& b) { a.centres = {{0, 0}, {1, 0}}, b.centres = {{0, 3}, {1, 9}}; }, 13, 13,
       {{N("ids_sheet9", 1), V(3), 10}, {N("ids_sheet9", 2), V(9), 10}}},
      {"two circles' centres to a double line pair",
       [](Fake& a, Fake& b) { a.centres = {{0, 1}, {0, 6}}, b.pts = {{-1, 0}, {1, 0}, {-1, 4}, {1, 4}}; }, 13, 14,
       {{N("ids_sheet9", 1), V(1), 10}, {N("ids_sheet9", 2), V(3), 10}, {N("ids_sheet9", 3), V(6), 10}, {N("ids_sheet9", 4), V(2), 10}}},
      {"line pairs at 30 degrees",
       [](Fake& a, Fake& b) { a.pts = {{0, 0}, {2, 0}, {0, 1}, {2, 1}}, b.pts = {{0, 0}, {std::sqrt(3.0), 1}, {0, 5}, {1, 5}}; },
       8, 8, {{Tr("ids_angle"), V(30), 2}}},
      {"a line without points: the pair fails", [](Fake& a, Fake& b) { b.centre = DPOINT{0, 0}, (void)a; }, 2, 10, {}},
  };
  for (const auto& c : cases) {
    // Swapping the arguments must give the very same rows, numbering and ratio included, because
    // the table entry and not the caller decides which object is first.
    for (bool swapped : {false, true}) {
      if (swapped && c.ka == c.kb) continue;  // equal kinds: the selection order decides which is first
      Fake a(c.ka), b(c.kb);
      c.setup(a, b);
      ShapeProperties p(kCollectValues);
      const bool ok = swapped ? MeasureShapePair(p, b, a) : MeasureShapePair(p, a, b);
      EXPECT_EQ(ok, !c.rows.empty()) << c.what;
      // A failing handler may have written a row already: the 3-6 case without a second area
      // leaves its distance row behind. So the rows are not compared on failure.
      if (c.rows.empty()) continue;
      EXPECT_EQ(Rows(p), c.rows) << c.what << (swapped ? " (swapped)" : "");
    }
  }
}

TEST_F(Relations, ShowAllAnglesListsEachAngleInEveryUnit) {
  Settings().showAllAngle = true;
  Fake a(1), b(1);
  a.angle = kPi / 2, b.angle = kPi / 4;
  ShapeProperties p(kCollectValues);
  ASSERT_TRUE(MeasureShapePair(p, a, b));
  // Two angles and their average in three units each make nine rows; the ratio, which has no unit,
  // is the tenth.
  ASSERT_EQ(p.values.size(), 10u);
  const char* units[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
  for (int u = 0; u < 3; ++u) {
    // Rows 0 to 2 hold the first angle, 3 to 5 the second and 6 to 8 the average.
    EXPECT_EQ(p.values[static_cast<size_t>(u)].name, Format(u"%s (%s)", N("ids_angle", 1), Tr(units[u])));
    EXPECT_EQ(p.values[static_cast<size_t>(6 + u)].name, Format(u"%s (%s)", Tr("ids_avg"), Tr(units[u])));
  }
  // The angle pi / 2 is written as it is in radians, as 90 in degrees and as 0.5 in multiples of
  // pi; the ratio is pi / 2 over pi / 4, which is 2.
  EXPECT_EQ(p.values[0].text, V(kPi / 2));
  EXPECT_EQ(p.values[1].text, V(90));
  EXPECT_EQ(p.values[2].text, V(0.5));
  EXPECT_EQ(p.values[9].text, V(2));
}

// The real objects: a point and a line in either order give the perpendicular distance.
TEST_F(Relations, PointAndLineObjectsGiveThePerpendicularDistance) {
  Point pt(POINT{10, 7});
  Rect line(3, POINT{0, 3});
  // The constructor takes just the first end, so the second is set here. The line is y = 3 from x
  // 0 to 20 and the point is (10, 7), so the distance is 7 - 3 = 4.
  line.pt2 = POINT{20, 3};
  for (bool swapped : {false, true}) {
    ShapeProperties p(kCollectValues);
    ASSERT_TRUE(swapped ? MeasureShapePair(p, line, pt) : MeasureShapePair(p, pt, line));
    EXPECT_EQ(Rows(p), (std::vector<Row>{{N("ids_sheet9"), V(4), 10}}));
  }
}
