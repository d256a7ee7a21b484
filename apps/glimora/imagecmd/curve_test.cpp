// The tone curve's tables: the spline through the control points, traced and reduced to a table.
#include <gtest/gtest.h>

#include "imagecmd/curve_model.h"

using namespace imagecmd;

namespace {

std::array<int32_t, 256> Table(std::vector<CurvePoint> points) {
  std::array<int32_t, 256> t{};
  EXPECT_TRUE(CurveTable(points, t.data()));
  return t;
}

}  // namespace

TEST(CurveTable, StraightCurvesAndTheirEnds) {
  const auto identity = Table({{0, 0}, {255, 255}});
  const auto inverse = Table({{0, 255}, {255, 0}});
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity[i], i);
    EXPECT_EQ(inverse[i], 255 - i);
  }
  const auto line = Table({{50, 30}, {200, 220}});
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(line[i], 30) << i;
  EXPECT_EQ(line[51], 31);
  for (int i = 200; i < 256; ++i) EXPECT_EQ(line[i], 220) << i;
  // A last point beyond the grid: the chain is clamped before the table is made.
  const auto past = Table({{0, 0}, {258, 255}});
  EXPECT_EQ(past[254], 251);
  EXPECT_EQ(past[255], 254);
}

TEST(CurveTable, ThreePointsMakeOneParabolaThroughThem) {
  const auto a = Table({{0, 0}, {128, 200}, {255, 255}});
  EXPECT_EQ((std::array<int32_t, 4>{a[0], a[1], a[2], a[3]}), (std::array<int32_t, 4>{1, 3, 5, 7}));
  EXPECT_EQ(a[64], 118);
  EXPECT_EQ(a[128], 200);
  EXPECT_EQ(a[255], 255);
  const auto b = Table({{0, 0}, {64, 128}, {255, 255}});
  EXPECT_EQ((std::array<int32_t, 4>{b[0], b[1], b[2], b[3]}), (std::array<int32_t, 4>{5, 15, 22, 27}));
  EXPECT_EQ(b[64], 128);
  EXPECT_EQ(b[128], 181);
  EXPECT_EQ(b[255], 255);
}

TEST(CurveTable, ManyPointsStayConnectedAndPassThroughTheirPoints) {
  const std::vector<CurvePoint> pts = {{0, 10}, {40, 90}, {90, 60}, {150, 200}, {210, 140}, {255, 250}};
  std::vector<std::array<double, 2>> data;
  for (const CurvePoint& p : pts) data.push_back({double(p.x), 255.0 - p.y});
  std::vector<ChainPoint> chain;
  ASSERT_EQ(TraceCurve(data, chain), TraceResult::kOk);
  for (size_t i = 1; i < chain.size(); ++i) {
    EXPECT_LE(std::abs(chain[i].x - chain[i - 1].x), 1) << i;
    EXPECT_LE(std::abs(chain[i].y - chain[i - 1].y), 1) << i;
  }
  const auto t = Table(pts);
  for (const CurvePoint& p : pts) EXPECT_NEAR(t[p.x], p.y, 1) << p.x;
}

#include "i18n/i18n.h"
#include "imagecmd/curve_dialog.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/test_support.h"
#include "imageops/tone.h"

using namespace imagecmd::testing;
using namespace icids;

TEST(CurveEditor, PointsAreAddedMovedAndDroppedAsTheMouseDoes) {
  CurveDialogContext c = MakeCurveContext(nullptr);
  CurveEditor e(c);
  EXPECT_FALSE(e.AddOrSelect(-1, 10));  // within 4 of the first point in x, not in y: nothing
  EXPECT_TRUE(e.AddOrSelect(-6, 10));   // left of it: moves it
  EXPECT_EQ(e.points().front(), (CurvePoint{-6, 10}));
  EXPECT_EQ(e.selected, -1);
  EXPECT_TRUE(e.AddOrSelect(100, 150));  // between: inserted and selected
  EXPECT_EQ(e.selected, 1);
  EXPECT_EQ(e.points().size(), 3u);
  EXPECT_FALSE(e.AddOrSelect(102, 40));  // near in x, far in y: nothing
  EXPECT_EQ(e.selected, -1);
  EXPECT_FALSE(e.AddOrSelect(103, 152));  // near both: selected
  EXPECT_EQ(e.selected, 1);
  EXPECT_TRUE(e.DragTo(120, 160));
  EXPECT_EQ(e.points()[1], (CurvePoint{120, 160}));
  EXPECT_TRUE(e.DragTo(250, 160));  // within 8 of the last point: dropped
  EXPECT_EQ(e.points().size(), 2u);
  e.selected = 0;
  EXPECT_FALSE(e.DeleteSelected());  // two points stay
  // The pencil fills between its positions.
  c.mode = 1;
  e.pencilX = 10, e.pencilY = 255;  // output 0
  e.Pencil(20, 155);                // output 100
  EXPECT_EQ(c.freehand[0][10], 0);
  EXPECT_EQ(c.freehand[0][15], 50);
  EXPECT_EQ(c.freehand[0][20], 20);  // the end is not written
}

TEST_F(ImageCommands, CurveAppliesFromTheImageAsItWasAndEachConfirmationIsAStep) {
  CScopeView* v = open(Make(32, 16, 24, Pattern::Ramp));
  const PackedDib original = PackedDib::CopyOf(v->Image());
  const size_t base = states(v);
  command(v, kCmdCurve, [](CDialog& d) {
    auto& dlg = dynamic_cast<CCurve3Dlg&>(d);
    dlg.control()->editor.AddOrSelect(128, 200);
    dlg.control()->NotifyEdit();
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), Bytes(original.get()));
  EXPECT_EQ(states(v), base);
  command(v, kCmdCurve, [](CDialog& d) {
    auto& dlg = dynamic_cast<CCurve3Dlg&>(d);
    dlg.control()->editor.AddOrSelect(128, 200);
    dlg.control()->NotifyEdit();
    dlg.OnApply();
    dlg.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(states(v), base + 2);  // Apply and OK
  EXPECT_EQ(lastText(v), i18n_string("ids_pdcurve"));
  int32_t tables[4][256];
  for (auto& t : tables) ASSERT_TRUE(CurveTable({{0, 0}, {255, 255}}, t));
  ASSERT_TRUE(CurveTable({{0, 0}, {128, 200}, {255, 255}}, tables[0]));
  PackedDib want = PackedDib::CopyOf(original.get());
  DibApplyCurves(want.get(), tables);
  EXPECT_EQ(Bytes(v->Image()), Bytes(want.get()));
  // A grey image has one curve: the channel buttons change nothing.
  CScopeView* g = open(Make(16, 16, 8, Pattern::Ramp));
  command(g, kCmdCurve, [](CDialog& d) {
    auto& dlg = dynamic_cast<CCurve3Dlg&>(d);
    dlg.SetChannel(2);
    EXPECT_EQ(dlg.context().channel, 0);
    d.OnCancel();
    return d.ResultCode();
  });
}
