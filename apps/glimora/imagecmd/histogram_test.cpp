// The histogram dialog: its counts, the graph's columns, and the readouts of levels and dragged ranges.
#include <QComboBox>

#include "i18n/i18n.h"
#include "imagecmd/histogram_dialog.h"
#include "imagecmd/histogram_model.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/test_support.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

TEST(Histogram, CountsThroughThePaletteAndTheLuminanceFormula) {
  // A black-and-white 1-bit image: every row only at 0 and 255, all four alike.
  PackedDib mono = Make(13, 5, 1, Pattern::Step);
  const LevelCounts m = CountLevels(mono.get());
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(m.counts[r][0] + m.counts[r][255], 65) << r;
    EXPECT_EQ(m.counts[r][0], 30) << r;  // columns 0..5 of a 13-wide step
    EXPECT_EQ(m.cumulative[r][254], 30) << r;
    EXPECT_EQ(m.maxima[r], 35) << r;
  }
  // Grey 107 is luminance 106; 100 stays 100.
  PackedDib grey = Make(4, 2, 8, Pattern::Flat);
  At8(grey, 0, 0) = 107;
  const LevelCounts g = CountLevels(grey.get());
  EXPECT_EQ(g.counts[0][107], 1);
  EXPECT_EQ(g.counts[3][106], 1);
  EXPECT_EQ(g.counts[3][100], 7);
  // 24 bits: blue, green, red in the pixel.
  PackedDib colour = Make(1, 1, 24, Pattern::Flat);
  At24(colour, 0, 0, 0) = 10, At24(colour, 0, 0, 1) = 20, At24(colour, 0, 0, 2) = 200;
  const LevelCounts c = CountLevels(colour.get());
  EXPECT_EQ(c.counts[0][200], 1);
  EXPECT_EQ(c.counts[1][20], 1);
  EXPECT_EQ(c.counts[2][10], 1);
  EXPECT_EQ(c.counts[3][static_cast<int>(0.36 * 200 + 0.53 * 20 + 0.11 * 10)], 1);
  // Depths it does not count: an empty graph.
  PackedDib deep = Make(3, 3, 48, Pattern::Flat);
  EXPECT_EQ(CountLevels(deep.get()).maxima, (std::array<int32_t, 4>{}));
  EXPECT_EQ(BarHeight(0, 100, 0), 0);
}

TEST(Histogram, ColumnsBarsAndStrip) {
  EXPECT_EQ(ColumnLevel(0, 512), 0);
  EXPECT_EQ(ColumnLevel(511, 512), 255);
  EXPECT_EQ(ColumnLevel(255, 256), 255);
  EXPECT_EQ(ColumnLevel(50, 100), 128);
  EXPECT_EQ(BarHeight(5, 100, 10), 50);
  EXPECT_EQ(BarHeight(10, 99, 10), 99);
  EXPECT_EQ(StripLevel(0, 300), 0);
  EXPECT_EQ(StripLevel(299, 300), 255);
  EXPECT_EQ(StripLevel(150, 300), 128);
}

TEST(Histogram, PointerReadsLevelsAndDraggedRanges) {
  LevelCounts c;
  for (int i = 0; i < 256; ++i) c.counts[3][i] = i % 4;
  for (int i = 0, sum = 0; i < 256; ++i) c.cumulative[3][i] = sum += c.counts[3][i];
  HistogramPointer p(c, 1000);
  const int d = 255;  // one column a level
  p.Hover(10, d);
  EXPECT_EQ(p.levelText, u"10");
  EXPECT_EQ(p.countText, u"2");
  EXPECT_EQ(p.percentText, Format(u"%.2f %%", c.cumulative[3][10] * 100.0 / 1000));
  p.Hover(-20, d);
  EXPECT_EQ(p.levelText, u"0");
  // Press at 100, drag to 150, then back to 50: 50...150, every level between counted.
  p.Press(100, d);
  EXPECT_EQ(p.levelText, u"100...100");
  EXPECT_EQ(p.countText, u"0");
  p.Drag(150, d);
  p.Drag(50, d);
  EXPECT_EQ(p.levelText, u"50...150");
  int want = 0;
  for (int i = 50; i <= 150; ++i) want += c.counts[3][i];
  EXPECT_EQ(p.shown, want);
  EXPECT_EQ(p.percentText, Format(u"%.2f %%", want * 100.0 / 1000));
  p.Drag(400, d);  // past the right edge: level 255
  EXPECT_EQ(p.levelText, u"50...255");
  p.Release();
  EXPECT_TRUE(p.levelText.empty() && p.countText.empty() && p.percentText.empty());
  // The red row is another row.
  c.counts[0][7] = 9;
  p.SetChannel(1);
  p.Hover(7, d);
  EXPECT_EQ(p.countText, u"9");
}

TEST_F(ImageCommands, HistogramShowsTheImageAndChangesNothing) {
  CScopeView* v = open(Make(20, 10, 24, Pattern::Ramp));
  const std::vector<uint8_t> before = Bytes(v->Image());
  const size_t steps = states(v);
  EXPECT_TRUE(enabled(v, kCmdHistogram));
  const bool shown = command(v, kCmdHistogram, [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1096), u"200");
    auto* list = d.ControlAs<QComboBox>(1143);
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), WToQt(i18n_string("ids_pdluminosity")));
    list->setCurrentIndex(2);
    EXPECT_EQ(dynamic_cast<CHisDlg&>(d).Channel(), 2);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(Bytes(v->Image()), before);
  EXPECT_EQ(states(v), steps);
}
