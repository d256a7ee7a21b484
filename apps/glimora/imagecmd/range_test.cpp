// The range and threshold dialogs: the plot's arithmetic, the markers' drags, typed levels, and the two
// commands as the view runs them.
#include <QSpinBox>

#include "i18n/i18n.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/level_plot.h"
#include "imagecmd/range_dialogs.h"
#include "imagecmd/test_support.h"
#include "imageops/tone.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

TEST(LevelPlot, LevelsMapToTheInsetPlotAndBack) {
  const LevelPlot p = LevelPlot::Inside(500, 200, 96);
  EXPECT_EQ(p.left, 72);
  EXPECT_EQ(p.top, 6);
  EXPECT_EQ(p.right, 484);
  EXPECT_EQ(p.bottom, 180);
  EXPECT_EQ(p.X(0), 72);
  EXPECT_EQ(p.X(255), 484);
  for (int v : {0, 1, 100, 254}) EXPECT_EQ(p.LevelAt(p.X(v) + 1), v);
  EXPECT_EQ(p.Y(0, 10), 180);
  EXPECT_EQ(p.Y(10, 10), 6);
  EXPECT_EQ(p.Y(5, 0), 180);  // empty histograms lie on the bottom edge
  EXPECT_EQ(LevelPlot::Inside(500, 200, 192).left, 144);
  for (auto [text, want] : {std::pair{u"", -1}, std::pair{u"abc", -1}, std::pair{u"12x", 12}, std::pair{u"300", 300},
                            std::pair{u" 7", 7}})
    EXPECT_EQ(LeadingNumber(text).value_or(-1), want) << WToUtf8(text);
}

TEST(RangeLevels, MarkersSwapWhenTheyCrossAndTheBandStaysInside) {
  const LevelPlot p = LevelPlot::Inside(500, 200, 96);
  RangeLevels r;
  r.low = 50, r.high = 100;
  EXPECT_EQ(r.HitTest(p, p.X(50), 4), RangeLevels::kLow);
  EXPECT_EQ(r.HitTest(p, p.X(75), 4), RangeLevels::kBand);
  EXPECT_EQ(r.HitTest(p, p.X(200), 4), RangeLevels::kNone);
  // The low marker dragged past the high one becomes the high one and the drag goes on with it.
  ASSERT_TRUE(r.Press(p, p.X(50), 4));
  EXPECT_TRUE(r.Move(p, p.X(150) + 1));
  EXPECT_EQ(r.low, 100);
  EXPECT_EQ(r.high, 150);
  EXPECT_EQ(r.drag, RangeLevels::kHigh);
  r.Move(p, p.X(120) + 1);
  EXPECT_EQ(r.high, 120);
  r.Release();
  // Coinciding levels keep two markers.
  r.low = r.high = 80;
  EXPECT_EQ(r.HighMarker(), 81);
  // The band dragged right: high stops at 255, low goes on.
  r.low = 200, r.high = 240;
  ASSERT_TRUE(r.Press(p, p.X(220), 4));
  r.Move(p, p.X(220) + static_cast<int>(30 * p.scale()) + 1);
  EXPECT_EQ(r.high, 255);
  EXPECT_EQ(r.low, 230);
  // Typed levels: 0 typed as the high one while low is 20 swaps them.
  r.Release();
  r.low = 20, r.high = 200;
  EXPECT_TRUE(r.Set(1, 0));
  EXPECT_EQ(r.low, 0);
  EXPECT_EQ(r.high, 20);
  EXPECT_FALSE(r.Set(0, 0));
}

TEST_F(ImageCommands, RangeKeepsOnlyTheStretchOfTheImageAsItWas) {
  CScopeView* v = open(Make(32, 16, 8, Pattern::Ramp));
  const std::vector<uint8_t> before = Bytes(v->Image());
  const size_t base = states(v);
  EXPECT_TRUE(enabled(v, kCmdRange));
  // Cancel after a preview: the image as it was, nothing recorded.
  command(v, kCmdRange, [](CDialog& d) {
    d.SetDlgItemText(1009, u"40");
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), before);
  EXPECT_EQ(states(v), base);
  // Invert previewed, then the levels typed, then OK: the stretch of the original alone.
  command(v, kCmdRange, [](CDialog& d) {
    auto& r = dynamic_cast<CRangeDlg&>(d);
    r.OnInvert();
    d.SetDlgItemText(1009, u"40");
    d.SetDlgItemText(1017, u"300");  // out of range: put back
    EXPECT_EQ(d.GetDlgItemText(1017), u"255");
    d.SetDlgItemText(1017, u"180");
    r.OnInvert();
    d.OnOK();
    return d.ResultCode();
  });
  PackedDib want = PackedDib::CopyOf(before.data());
  int low = 40, high = 180;
  DibStretchRange(want.get(), low, high);
  EXPECT_EQ(Bytes(v->Image()), Bytes(want.get()));
  EXPECT_EQ(states(v), base + 1);
  EXPECT_EQ(lastText(v), Format(u"%s: 40 180", i18n_string("ids_pdrange")));
}

TEST_F(ImageCommands, BinaryOpensOnTheAutomaticLevelAlreadyPreviewed) {
  CScopeView* v = open(Make(32, 16, 24, Pattern::Ramp));
  const PackedDib original = PackedDib::CopyOf(v->Image());
  const int automatic = DibMedianLevel(original.get());
  const size_t base = states(v);
  command(v, kCmdBinary, [&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1009), Format(u"%d", automatic));
    EXPECT_EQ(DibHeader(v->Image())->biBitCount, 1);  // already black and white
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), Bytes(original.get()));  // colour again
  EXPECT_EQ(states(v), base);
  command(v, kCmdBinary, [&](CDialog& d) {
    d.SetDlgItemText(1009, u"90");
    d.OnOK();
    return d.ResultCode();
  });
  void* want = PackedDib::CopyOf(original.get()).release();
  DibThresholdToMono(&want, 90);
  EXPECT_EQ(Bytes(v->Image()), Bytes(want));
  std::free(want);
  EXPECT_EQ(states(v), base + 1);
  EXPECT_EQ(lastText(v), Format(u"%s: 90", i18n_string("ids_pdbinary")));
}
