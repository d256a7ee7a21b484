/*
 * Checks the scale bar through its public methods: labels and lengths in both modes, sizes,
 * drawing order, turned hit areas, records, properties and the length dialogs. The fixture gives
 * each test a 1024 by 1024 image, on which 100 percent means a bar 8 pixels thick and a text
 * height of 16, so the expected coordinates can be worked out by hand. Drawings are recorded as
 * lists of operations and compared by index, and a test that hits a label has to draw the bar
 * first.
 */
#include "measure/scalebar.h"

#include <gtest/gtest.h>

#include "measure/measure_test_support.h"
#include "measure/records.h"

namespace {

class Scalebars : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    manager->SetImageRect(RECT{0, 0, 1024, 1024});
  }
  void TearDown() override {
    // The dialogs live in a static shared by the whole program, and a test may install lambdas
    // that refer to its local variables, so they are removed before the next test runs.
    SetScalebarDialogs({});
    MeasureFixture::TearDown();
  }
  Scalebar* Pixels(int32_t px, POINT at = {500, 500}) { return Add(new Scalebar(at, 0, px)); }
  Scalebar* Metres(double m, POINT at = {500, 500}) { return Add(new Scalebar(at, m, -1)); }
  // Both values are needed for a physical label: a resolution alone, with the pixel unit current,
  // still gives none.
  void Calibrate(double pixelsPerMetre, int unit) {
    manager->resolution = pixelsPerMetre;
    Settings().currentUnit = unit;
  }
};

TEST_F(Scalebars, LabelsAndLengthsFollowTheModeTheResolutionAndTheUnit) {
  WString label;
  double v = 0;
  Scalebar* px = Pixels(100);
  ASSERT_TRUE(px->LabelText(label));
  EXPECT_EQ(label, u"100px");
  ASSERT_TRUE(px->GetLength(v));
  EXPECT_EQ(v, 100);

  Scalebar* m = Metres(0.00005);
  EXPECT_FALSE(m->LabelText(label)) << "no resolution: no physical label";
  EXPECT_EQ(m->PixelLength(), 0);
  EXPECT_FALSE(m->HitTest(POINT{500, 500}));

  // 0.00005 m × 2,000,000 pixels a metre = 100 pixels, and the same length reads 50 in micrometres
  // and 0.05 in millimetres.
  Calibrate(2e6, 2);  // 2 pixels a micrometre, micrometres shown
  ASSERT_TRUE(m->LabelText(label));
  EXPECT_EQ(label, u"50\u00b5m");
  EXPECT_EQ(m->PixelLength(), 100);
  ASSERT_TRUE(m->GetLength(v));
  EXPECT_DOUBLE_EQ(v, 50);
  EXPECT_FALSE(px->GetLength(v)) << "a pixel bar has no value in a physical unit";
  Settings().currentUnit = 3;
  ASSERT_TRUE(m->LabelText(label));
  EXPECT_EQ(label, u"0.05mm");
  Settings().currentUnit = 0;  // pixels shown: the bar without a label, its length in pixels
  EXPECT_FALSE(m->LabelText(label));
  ASSERT_TRUE(m->GetLength(v));
  EXPECT_EQ(v, 100);
}

TEST_F(Scalebars, SmallValuesKeepTheirSignificantDigits) {
  Settings().currentUnit = 5;  // metres
  struct Case {
    double metres;
    int decimals;
    const char16_t* text;
  };
  // The decimals setting counts digits after the first significant one for values below 1:
  // 0.000123456 is scaled to 1.23456, so two decimals keep 123 and four keep 12346, rounded up
  // from 123456.
  for (const Case& c : {Case{0.05, 2, u"0.05"}, Case{0.000123456, 2, u"0.000123"}, Case{0.000123456, 4, u"0.00012346"},
                        Case{12.5, 2, u"12.5"}, Case{100, 2, u"100"}, Case{1, 2, u"1"}, Case{0, 2, u""}}) {
    Settings().decimals = c.decimals;
    EXPECT_EQ(FormatScalebarValue(c.metres), c.text) << c.metres << " with " << c.decimals;
  }
  Settings().currentUnit = 0;
  EXPECT_EQ(FormatScalebarValue(1), u"") << "the pixel unit has no ratio";
}

TEST_F(Scalebars, SizesAreShareOfTheImageHeight) {
  Scalebar* b = Pixels(100);
  EXPECT_EQ(b->Thickness(), 8);
  EXPECT_EQ(b->TextHeight(), 16);
  // The two ends of the percentage range: 400 percent of 8 is 32, and 25 percent of 16 is 4.
  b->logpen.lopnWidth.x = 400, b->fontSize = 25;
  EXPECT_EQ(b->Thickness(), 32);
  EXPECT_EQ(b->TextHeight(), 4);
}

TEST_F(Scalebars, DrawingOrderBackgroundAndTicks) {
  Scalebar* b = Pixels(100, POINT{500, 500});
  b->flags = Scalebar::kNormal;  // on a background
  ShapeDrawing gdi;
  GdiDC dc(gdi);
  b->DrawGdi(dc, false);
  // Five operations: the fill, the label, the bar and its two ticks. On a background the label
  // comes before the bar.
  ASSERT_EQ(gdi.size(), 5u);
  EXPECT_EQ(gdi[0].kind, ShapeOp::Rectangle);
  EXPECT_TRUE(gdi[0].fill);
  EXPECT_EQ(gdi[0].fillColor, b->backColor);
  EXPECT_EQ(gdi[1].kind, ShapeOp::Text);
  EXPECT_EQ(gdi[1].text, u"100px");
  EXPECT_EQ(gdi[2].kind, ShapeOp::Line);
  EXPECT_EQ(gdi[2].pts[0], (DPOINT{450, 500}));
  EXPECT_EQ(gdi[2].pts[1], (DPOINT{550, 500}));
  // A labelled bar's ticks stand half the pen width (8 / 2) outside its ends, from y - t to y + t.
  EXPECT_EQ(gdi[3].pts[0], (DPOINT{446, 492}));
  EXPECT_EQ(gdi[3].pts[1], (DPOINT{446, 508}));
  EXPECT_EQ(gdi[4].pts[0].x, 554);
  EXPECT_GT(b->labelWidth, 0);
  EXPECT_GT(b->labelHeight, 0);
  // The label sits centred above the ticks, inside the background.
  EXPECT_EQ(gdi[1].pts[1].y, 492);
  EXPECT_NEAR((gdi[1].pts[0].x + gdi[1].pts[1].x) / 2, 500, 1);
  EXPECT_LE(gdi[0].pts[0].y, gdi[1].pts[0].y);

  // The other order is checked on the other drawing path: without a background the bar comes first
  // and the label goes over it.
  b->flags = Scalebar::kTransparent | Scalebar::kNoTicks;
  ShapeDrawing d2d;
  D2DTarget rt(d2d);
  b->DrawD2D(rt, false);
  ASSERT_EQ(d2d.size(), 2u) << "transparent, no ticks: the bar, then the label";
  EXPECT_EQ(d2d[0].kind, ShapeOp::Line);
  EXPECT_EQ(d2d[0].width, 8);
  EXPECT_EQ(d2d[1].kind, ShapeOp::Text);
}

TEST_F(Scalebars, QuarterTurnsTurnTheDrawingAndTheHitAreasAboutTheAnchor) {
  Scalebar* b = Pixels(100, POINT{500, 500});
  // Transparent, so the hit areas carry no padding for a background that is not painted.
  b->flags = Scalebar::kTransparent;
  ShapeDrawing list;
  D2DTarget rt(list);
  b->DrawD2D(rt, false);
  // The draw above is what fills labelHeight; without it the bar would have no label area to hit.
  // The four points below are the middle of the label in each of its turned positions.
  const int h = b->labelHeight;
  ASSERT_GT(h, 0);
  const POINT above{500, 500 - 8 - h / 2}, below{500, 500 + 8 + h / 2}, right{500 + 8 + h / 2, 500},
      left{500 - 8 - h / 2, 500};
  struct Case {
    int rotation;
    POINT label, none;
  };
  for (const Case& c : {Case{0, above, below}, Case{1, right, left}, Case{2, below, above}, Case{3, left, right}}) {
    b->rotation = c.rotation;
    EXPECT_TRUE(b->HitTest(c.label)) << c.rotation;
    EXPECT_FALSE(b->HitTest(c.none)) << c.rotation;
  }
  b->rotation = 1;  // the bar itself runs down
  // Turned once, the bar's hit area covers 442..558 in y but only 492..508 in x about the anchor,
  // so 45 pixels down hits the bar and 45 pixels across does not.
  EXPECT_TRUE(b->HitTest(POINT{500, 545}));
  EXPECT_FALSE(b->HitTest(POINT{545, 500}));
  EXPECT_TRUE(b->IsInsideRect(RECT{400, 400, 600, 600}));
  // The rectangle starts at 460, below the bar's upper end, so the bar is only partly inside.
  EXPECT_FALSE(b->IsInsideRect(RECT{400, 460, 600, 600}));

  ShapeDrawing turned;
  D2DTarget rt2(turned);
  b->DrawD2D(rt2, false);
  const auto& m = turned[0].transform;  // (x, y) → (-y, x) about (500, 500)
  EXPECT_EQ((std::array<double, 6>{m[0], m[1], m[2], m[3], m[4], m[5]}), (std::array<double, 6>{0, 1, -1, 0, 1000, 0}));
  ShapeDrawing gdi;
  GdiDC dc(gdi);
  b->DrawGdi(dc, false);
  // Both drawing paths must produce the same turn, although one sets a world transform and the
  // other combines it with the target's.
  EXPECT_EQ(gdi[0].transform, m);
}

TEST_F(Scalebars, RecordsRoundTripAndOldSizesBecomePercentages) {
  Scalebar* b = Metres(0.001);
  b->rotation = 3, b->fontSize = 150, b->textColor = 0x123456, b->backColor = 0x654321;
  b->flags = Scalebar::kBold | Scalebar::kNoTicks;
  const std::vector<uint8_t> data = RecordBytes(*b);
  ASSERT_EQ(data.size(), 238u);
  std::unique_ptr<Shape> back = ReadBack(data);
  auto* s = dynamic_cast<Scalebar*>(back.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMeaType(), 41);
  EXPECT_EQ(s->length, 0.001);
  EXPECT_EQ(s->pixelLength, -1);
  EXPECT_EQ(s->rotation, 3);
  EXPECT_EQ(s->fontSize, 150);
  EXPECT_EQ(s->textColor, 0x123456u);
  EXPECT_EQ(s->backColor, 0x654321u);
  EXPECT_EQ(s->flags, Scalebar::kBold | Scalebar::kNoTicks);

  // A version-7 record: the shorter header (no label position, no 64-bit label mix), sizes absolute.
  std::vector<uint8_t> old(data.begin(), data.begin() + 197);
  // Leaves out the nine bytes 197..205, so the scale bar's own fields, which start at 206 in the
  // current layout, start at 197 in the old one.
  old.insert(old.end(), data.begin() + 206, data.end());
  auto put = [&](size_t at, int32_t v) {
    // Writes the value lowest byte first, the byte order of the record.
    for (size_t i = 0; i < 4; ++i) old[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  // The record begins with its own size, which has to follow the removed bytes.
  put(0, static_cast<int32_t>(old.size()));
  put(32, 16);   // the pen width
  put(197, 16);  // the font size
  // With a height of 1024 the old sizes can be converted; with 0 there is nothing to relate them
  // to, so both fall back to 100.
  for (LONG height : {1024, 0}) {
    manager->imageRect = RECT{0, 0, height, height};  // an empty rectangle is never set, only read
    std::unique_ptr<Shape> v7 = ReadBack(old, 7);
    auto* s7 = dynamic_cast<Scalebar*>(v7.get());
    ASSERT_NE(s7, nullptr);
    EXPECT_EQ(s7->fontSize, 100) << height;  // MulDiv(16, 102400, 16 × 1024)
    EXPECT_EQ(s7->logpen.lopnWidth.x, height ? 200 : 100) << height;  // MulDiv(16, 102400, 8 × 1024)
  }
}

TEST_F(Scalebars, PropertiesSetFlagsAndSizes) {
  Scalebar* b = Pixels(100);
  ShapeProperties props(kCollectItems | kCollectPoints);
  b->FillProperties(props, false);
  std::vector<int> kinds;
  for (const auto& i : props.items) kinds.push_back(i.kind);
  // The order matters as well as the kinds, since the whole sequence is compared.
  EXPECT_EQ(kinds, (std::vector<int>{27, 2, 18, 22, 9, 21, 20, 26, 32, 19}));
  EXPECT_EQ(props.Item(19)->text, u"100px");
  ASSERT_EQ(props.points.size(), 1u);

  struct Case {
    int kind;
    int64_t value;
    uint32_t flags;
  };
  b->flags = Scalebar::kNormal;
  // Each case starts from the flags the one before it left, so the list also shows that changing
  // the transparency or the ticks keeps the weight. Kind 32 works the other way round from its
  // flag: 0 sets kNoTicks.
  for (const Case& c : {Case{22, 1, Scalebar::kBold}, Case{22, 2, Scalebar::kHeavy}, Case{22, 0, Scalebar::kNormal},
                        Case{21, 1, Scalebar::kNormal | Scalebar::kTransparent}, Case{32, 0, Scalebar::kNormal | Scalebar::kTransparent | Scalebar::kNoTicks},
                        Case{32, 1, Scalebar::kNormal | Scalebar::kTransparent}}) {
    PropertyItem item;
    item.kind = c.kind, item.value = c.value;
    EXPECT_TRUE(b->ApplyProperty(item));
    EXPECT_EQ(b->flags, c.flags) << c.kind << " = " << c.value;
  }
  // Drops the events sent by the flag changes above, so that what follows counts the width change
  // alone.
  panes.events.clear();
  PropertyItem width;
  width.kind = 27, width.value = 200;
  EXPECT_TRUE(b->ApplyProperty(width));
  EXPECT_EQ(b->Thickness(), 16);
  EXPECT_EQ(panes.Codes(), (std::vector<int>{13}));
  EXPECT_TRUE(b->ApplyProperty(width));
  EXPECT_EQ(panes.Codes(), (std::vector<int>{13})) << "an unchanged value sends nothing";
}

TEST_F(Scalebars, LengthDialogsAcceptOnlyTheirRanges) {
  int32_t px = 0;
  // 9 and 10001 lie just outside the accepted range; the others fail as empty text, a sign and a
  // trailing letter.
  for (const char16_t* bad : {u"9", u"10001", u"", u"-10", u"12a"}) EXPECT_FALSE(ParseScalebarPixels(bad, px)) << WToUtf8(bad);
  for (auto [text, value] : {std::pair{u"10", 10}, {u"10000", 10000}, {u" 250 ", 250}}) {
    ASSERT_TRUE(ParseScalebarPixels(text, px));
    EXPECT_EQ(px, value);
  }
  double m = 0;
  EXPECT_FALSE(ParseScalebarLength(u"5mm", 3, m));
  EXPECT_FALSE(ParseScalebarLength(u"0", 3, m));
  EXPECT_FALSE(ParseScalebarLength(u"5", 0, m)) << "no unit selected (the pixel unit is not offered)";
  ASSERT_TRUE(ParseScalebarLength(u"2.5", 3, m));
  // Unit 3 is the millimetre, so 2.5 is divided by 1000 to give metres.
  EXPECT_DOUBLE_EQ(m, 0.0025);
}

TEST_F(Scalebars, TheAddCommandAsksPixelsWithoutCalibrationAndALengthWithIt) {
  std::vector<int32_t> asked;
  SetScalebarDialogs({[](double& metres) {
                        metres = 0.0001;
                        return true;
                      },
                      [&](int32_t& pixels) {
                        // Keeps the value the dialog was opened with, which shows that the command
                        // proposes 100 pixels.
                        asked.push_back(pixels);
                        pixels = 250;
                        return true;
                      }});
  Scalebar* px = AddScalebar(*manager, POINT{300, 300});
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(asked, (std::vector<int32_t>{100}));
  EXPECT_EQ(px->pixelLength, 250);
  EXPECT_EQ(px->flags, Scalebar::kTransparent | Scalebar::kNormal) << "the built-in defaults";
  // From here the same command takes the physical way: 0.0001 m × 1,000,000 pixels a metre = 100
  // pixels, with pixelLength left at -1.
  Calibrate(1e6, 3);
  Scalebar* m = AddScalebar(*manager, POINT{300, 300});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pixelLength, -1);
  EXPECT_EQ(m->PixelLength(), 100);
  EXPECT_EQ(layer->objects.size(), 2u);

  SetScalebarDialogs({});
  EXPECT_EQ(AddScalebar(*manager, POINT{300, 300}), nullptr) << "cancelled";
  // Still the two bars added before: a cancelled command puts nothing on the layer.
  EXPECT_EQ(layer->objects.size(), 2u);
}

}  // namespace
