#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measure/line2.h"
#include "measure/measure_test_support.h"
#include "measure/msm.h"

namespace {

class Lines2 : public MeasureFixture {
 protected:
  Line2* Make(int32_t kind, std::vector<POINT> pts) {
    auto* l = Add(new Line2(kind, pts[0]));
    if (kind == PARALLELANY) {
      l->anyPoints = pts;
    } else {
      for (size_t i = 0; i < pts.size(); ++i) l->P(static_cast<int>(i)) = pts[i];
      l->count = static_cast<int32_t>(pts.size());
    }
    return l;
  }
  // Clicks through the line tool of a measurement type.
  Line2* Clicks(int meaType, std::initializer_list<POINT> pts, UINT flags = 0) {
    CTool::CurrentMeaType() = meaType;
    CTool& t = CTool::FindTool();
    for (POINT p : pts) {
      t.OnMouseMove(FakeView(), flags, p);
      t.OnLButtonDown(FakeView(), flags, p);
    }
    return static_cast<Line2*>(layer->objects.back().get());
  }
};

TEST_F(Lines2, DistancesLengthsAndAnglesByKind) {
  double v = 0;
  // Both lines horizontal, then both vertical; a sloped pair uses only the second line's first point.
  EXPECT_TRUE(Make(PARALLEL2, {{0, 10}, {50, 10}, {5, 40}, {45, 40}})->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 30);
  EXPECT_TRUE(Make(PARALLEL2, {{10, 0}, {10, 50}, {34, 5}, {34, 45}})->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 24);
  EXPECT_TRUE(Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}, {70, 40}})->GetDistance(v));
  EXPECT_NEAR(v, 32, 1e-9);  // 40 × 4/5
  auto* degenerate = Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}, {40, 0}});
  EXPECT_FALSE(degenerate->GetDistance(v));
  auto* three = Make(PARALLEL2, {{0, 0}, {30, 40}, {40, 0}});
  EXPECT_TRUE(three->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 50);
  EXPECT_FALSE(three->GetSecondLength(v));

  // PARALLEL4: with 7 points nothing; with 8 and B drawn the other way the midlines still pair the ends.
  auto* four = Make(PARALLEL4, {{0, 0}, {100, 0}, {100, 10}, {0, 10}, {0, 50}, {100, 50}, {0, 70}, {100, 70}});
  ASSERT_TRUE(four->GetDistance(v));
  EXPECT_DOUBLE_EQ(v, 55);  // midlines at y 5 and y 60
  DPOINT mids[8];
  ASSERT_EQ(four->GetUnitPoints(mids), 4);
  EXPECT_EQ(mids[0].y, 5);
  EXPECT_EQ(mids[1].y, 5);
  four->count = 7;
  EXPECT_FALSE(four->GetDistance(v));
  EXPECT_EQ(four->GetUnitPoints(mids), 0);

  // VERTICAL3 with p2 on line A: the foot is p2 and the length 0.
  auto* v3 = Make(VERTICAL3, {{0, 0}, {40, 20}, {20, 10}, {0, 0}});
  v3->UpdateFoot();
  EXPECT_EQ(v3->P(3), (POINT{20, 10}));
  ASSERT_TRUE(v3->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 0);
  auto* v3b = Make(VERTICAL3, {{0, 0}, {40, 0}, {15, 30}, {0, 0}});
  v3b->UpdateFoot();
  EXPECT_EQ(v3b->P(3), (POINT{15, 0}));

  // VERTICAL4 with 2 points is complete but has no second values.
  auto* v4 = Make(VERTICAL4, {{0, 0}, {40, 0}});
  EXPECT_TRUE(v4->HasValues());
  EXPECT_FALSE(v4->GetSecondLength(v));
  EXPECT_FALSE(v4->GetSecondAngle(v));
  DPOINT foot;
  EXPECT_FALSE(v4->GetPerpendicularFoot(foot));

  // Inclinations: 0 and π/2 exactly; down to the right (y growing) above π/2.
  EXPECT_EQ(LineInclination({0, 0}, {10, 0}), 0);
  EXPECT_EQ(LineInclination({0, 0}, {0, 10}), std::numbers::pi / 2);
  EXPECT_GT(LineInclination({0, 0}, {10, 10}), std::numbers::pi / 2);

  // PARALLELANY: one segment has no mean; cumulative segments all measure from the base line.
  auto* any = Make(PARALLELANY, {{0, 0}, {100, 0}, {50, 10}});
  EXPECT_EQ(any->GetSegmentCount(), 1);
  EXPECT_FALSE(any->GetMeanSegmentLength(v));
  any->anyPoints = {{0, 0}, {100, 0}, {50, 10}, {50, 25}};
  ASSERT_TRUE(any->GetSegmentLength(1, v));
  EXPECT_DOUBLE_EQ(v, 15);
  any->optionBits = 1;
  ASSERT_TRUE(any->GetSegmentLength(1, v));
  double total = 0;
  ASSERT_TRUE(any->GetDistance(total));
  EXPECT_DOUBLE_EQ(v, total);
  EXPECT_DOUBLE_EQ(total, 25);

  // Profile degree and flatness ratio from the two lengths.
  auto* pd = Make(PROFILEDEGREE, {{0, 0}, {40, 0}, {0, 10}, {30, 10}});
  WString t;
  ASSERT_TRUE(pd->FormatProfileDegree(t));
  EXPECT_EQ(t, u"25.00");
}

TEST_F(Lines2, TheToolPlacesEachKindWithItsPresses) {
  struct Case {
    int meaType, presses;
  };
  for (const Case& c : {Case{10, 4}, Case{11, 4}, Case{18, 3}, Case{23, 8}, Case{35, 4}, Case{38, 4}}) {
    const std::vector<POINT> pts = {{10, 10}, {60, 12}, {15, 40}, {55, 45}, {12, 60}, {58, 62}, {14, 80}, {50, 85}};
    CTool::CurrentMeaType() = c.meaType;
    CTool& t = CTool::FindTool();
    for (int i = 0; i < c.presses; ++i) {
      EXPECT_NE(t.object == nullptr, i > 0) << c.meaType << " press " << i;
      t.OnMouseMove(FakeView(), 0, pts[static_cast<size_t>(i)]);
      t.OnLButtonDown(FakeView(), 0, pts[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(t.object, nullptr) << c.meaType;
    auto* l = static_cast<Line2*>(layer->objects.back().get());
    EXPECT_EQ(l->GetMeaType(), c.meaType);
    EXPECT_TRUE(l->HasValues()) << c.meaType;
  }
  // The second line of a PARALLEL2 runs parallel to the first; PARALLEL4's last line too.
  auto* p2 = static_cast<Line2*>(layer->objects[0].get());
  EXPECT_NEAR((p2->P(3).y - p2->P(2).y) * 50.0, (p2->P(1).y - p2->P(0).y) * double(p2->P(3).x - p2->P(2).x), 50);
  // Ctrl holds the first line horizontal while it is placed.
  Line2* flat = Clicks(10, {{5, 5}, {40, 30}}, MK_CONTROL);
  EXPECT_EQ(flat->P(1).y, 5);
  CTool::CancelAll(manager.get());
}

TEST_F(Lines2, RecordsOfEveryVersionAndTheMeasurementFile) {
  auto* p2 = Make(PARALLEL2, {{0, 10}, {50, 10}, {5, 40}, {45, 40}});
  p2->showExtensionLines = 1;
  p2->extensionPen.lopnColor = 0x123456;
  p2->secondLabelOffset = {3, -4};
  auto* any = Make(PARALLELANY, {{0, 0}, {100, 0}, {50, 10}, {50, 25}});
  any->optionBits = 1;
  for (Line2* l : {p2, any}) {
    const auto bytes = RecordBytes(*l);
    EXPECT_EQ(bytes.size(), l->GetRecordSize());
    auto back = ReadBack(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(RecordBytes(*back), bytes);
  }
  // A kind outside 0..6 fails the object; a version-1 record has no second half.
  auto bad = RecordBytes(*p2);
  bad[206] = 7;
  EXPECT_FALSE(ReadBack(bad));
  std::vector<uint8_t> v1(60);
  RecordWriter w(v1);
  v1.clear();
  v1.resize(60);
  const uint32_t size = 60 + 4 + 4 + 32;
  for (int i = 0; i < 4; ++i) v1[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  v1[4] = 8;
  w.i32(PARALLEL2);
  w.i32(4);
  for (POINT p : {POINT{0, 10}, POINT{50, 10}, POINT{5, 40}, POINT{45, 40}}) w.point(p);
  auto old = ReadBack(v1, 1);
  ASSERT_TRUE(old);
  double d = 0;
  ASSERT_TRUE(old->GetDistance(d));
  EXPECT_DOUBLE_EQ(d, 30);

  // The whole image round-trips byte for byte.
  const auto image = manager->SaveImage();
  CMeasureManager again(FakeView(0x66), nullptr);
  ASSERT_TRUE(again.LoadData(image.data(), image.size()));
  EXPECT_EQ(again.SaveImage(), image);
}

}  // namespace
