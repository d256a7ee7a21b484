/*
 * Checks both drawing facades, partly by comparing dumped ops and partly by rendering to small
 * images and reading pixels. The tests build their own display lists; the screen DPI is the
 * process-wide setting they change, and it is put back to 96.
 */
#include "platform/d2d.h"
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/dpi.h"

namespace {

// The handle square of an overlay, half-size h, at (x, y), as both renderers draw it.
void gdiHandle(CDC& dc, int x, int y, int h) { dc.Rectangle(x - h, y - h, x + h + 1, y + h + 1); }

TEST(Drawing, GdiRecordsIntegerCoordinatesFromItsViewportOrigin) {
  DisplayList list;
  CDC dc(&list, 96, 96);
  dc.SetViewportOrg(100, 50);
  dc.SelectPen(PS_SOLID, 1, RGB(255, 0, 0));
  dc.MoveTo(0, 0);
  dc.LineTo(10, 0);
  dc.SelectNullBrush();
  dc.SetROP2(R2_NOT);
  // The square spans (7, -3) to (14, 4); the viewport origin (100, 50) moves it to (107, 47) and
  // (114, 54).
  gdiHandle(dc, 10, 0, 3);
  dc.SetROP2(R2_COPYPEN);
  dc.SetTextColor(RGB(0, 0, 255));
  dc.SetBkMode(TRANSPARENT);
  RECT r{0, -20, 40, 0};
  // A text op carries the text colour in its pen field, hence pen=ff0000 for blue, as the dump
  // prints 0x00BBGGRR.
  dc.DrawText(u"caption", r, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
  EXPECT_EQ(list.Dump(), (std::vector<std::string>{"line 100,50 110,50 pen=0000ff w=1 s=0 rop=13",
                                                   "rect 107,47 114,54 pen=0000ff w=1 s=0 rop=6",
                                                   "text 100,30 140,50 pen=ff0000 w=1 s=0 rop=13 \"caption\""}));
  EXPECT_FALSE(list.ops[2].textOpaque);
  EXPECT_EQ(list.ops[2].textFlags, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
}

TEST(Drawing, AnInvertedGdiHandleDrawnTwiceVanishesADirect2DOneStays) {
  DisplayList gdi, d2d;
  CDC dc(&gdi, 96, 96);
  dc.SelectNullBrush();
  dc.SetROP2(R2_NOT);
  gdiHandle(dc, 10, 10, 3);
  gdiHandle(dc, 10, 10, 3);
  RenderTarget rt(&d2d);
  SolidColorBrush red(D2DColorOf(RGB(255, 0, 0)));
  // The same bounds as gdiHandle gives for centre 10 and half-size 3: 10 - 3 = 7 and 10 + 3 + 1 =
  // 14.
  for (int i = 0; i < 2; ++i) rt.DrawRectangle({7, 7, 14, 14}, red, 1);
  const QImage a = gdi.RenderToImage(24, 24, 0xFFFFFFFF);
  const QImage b = d2d.RenderToImage(24, 24, 0xFFFFFFFF);
  // Once inverted the edge is black; twice, white again.
  DisplayList once;
  CDC dc1(&once, 96, 96);
  dc1.SelectNullBrush();
  dc1.SetROP2(R2_NOT);
  gdiHandle(dc1, 10, 10, 3);
  EXPECT_EQ(once.RenderToImage(24, 24, 0xFFFFFFFF).pixel(7, 7) & 0xFFFFFF, 0u);
  EXPECT_EQ(a.pixel(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(a.pixel(13, 10), 0xFFFFFFFFu);
  EXPECT_NE(b.pixel(7, 10) & 0xFFFFFF, 0xFFFFFFu);  // the Direct2D outline stays
  // The GDI outline covers 7..13 and leaves the right and bottom edge (14) alone.
  EXPECT_EQ(once.RenderToImage(24, 24, 0xFFFFFFFF).pixel(14, 10), 0xFFFFFFFFu);
  EXPECT_EQ(once.RenderToImage(24, 24, 0xFFFFFFFF).pixel(13, 10) & 0xFFFFFF, 0u);
}

TEST(Drawing, Direct2DColoursStrokesTransformsAndTextFormats) {
  const D2D1_COLOR_F c = D2DColorOf(RGB(255, 128, 0));
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_TRUE(PenStrokeStyle(2)->roundDashCaps);
  EXPECT_FALSE(PenStrokeStyle(1)->roundDashCaps);
  EXPECT_EQ(PenStrokeStyle(9)->penStyle, PS_SOLID);
  DisplayList list;
  RenderTarget rt(&list);
  // The scale acts first and the shift second, so x = 1 becomes 1 * 2 + 0.5 = 2.5 and x = 3
  // becomes 6.5.
  rt.SetTransform(QTransform::fromTranslate(0.5, 0.5).scale(2, 2));
  SolidColorBrush b(c);
  b.SetOpacity(0.5f);
  rt.DrawLine({1, 1}, {3, 1}, b, 1.5f, PenStrokeStyle(PS_DASHDOT));
  EXPECT_EQ(list.Dump()[0], "line 2.5,2.5 6.5,2.5 pen=0080ff w=1.5 s=3 rop=13");
  EXPECT_FLOAT_EQ(list.ops[0].opacity, 0.5f);
  SetScreenDpi(120, 120);
  auto dip = MakeTextFormat("DejaVu Sans", -12, 400);
  auto points = MakeTextFormat("DejaVu Sans", 9, 700);
  // Reset before the assertions, so that a failing one cannot leave 120 DPI to other tests; the
  // sizes were fixed when the formats were made.
  SetScreenDpi(96, 96);
  ASSERT_TRUE(dip && points);
  EXPECT_FLOAT_EQ(dip->size, 12.0f);
  EXPECT_FLOAT_EQ(points->size, 15.0f);  // 9 points at 120 DPI
  EXPECT_FALSE(MakeTextFormat("", 9, 400));
  const SIZE s = MeasureTextLayout(u"0.25 mm", dip.get());
  EXPECT_GT(s.cx, 20);
  EXPECT_GT(s.cy, 8);
  EXPECT_EQ(MeasureTextLayout(u"x", nullptr).cx, 0);
}

TEST(Drawing, ImagesAndClipsRender) {
  QImage src(2, 2, QImage::Format_RGB32);
  src.fill(qRgb(10, 200, 30));
  DisplayList list;
  RenderTarget rt(&list);
  // The picture is stretched to 8 by 8 and the clip keeps columns 0 to 3, so column 1 shows it and
  // column 6 keeps the background.
  rt.PushAxisAlignedClip({0, 0, 4, 8});
  rt.DrawBitmap(src, {0, 0, 8, 8}, 1, false, {0, 0, 2, 2});
  rt.PopAxisAlignedClip();
  const QImage out = list.RenderToImage(8, 8, 0xFFFFFFFF);
  EXPECT_EQ(out.pixel(1, 1), qRgb(10, 200, 30));
  EXPECT_EQ(out.pixel(6, 1), 0xFFFFFFFFu);  // outside the clip
}

}  // namespace
