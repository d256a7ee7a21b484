/*
 * Draws through the GDI and Direct2D facades into one display list, paints it on a white QImage
 * and checks single pixels, which covers inverting, pen strokes, even-odd filling and a focus
 * rectangle that cancels itself.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "measure/draw.h"

TEST(ShapeDrawing, RendersInvertedHandlesExclusiveOrBandsAndPaths) {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  ShapeDrawing list;
  GdiDC dc(list);
  dc.SetROP2(R2_NOT);
  dc.Rectangle(5, 5, 12, 12);  // an inverted handle: white turns black
  dc.SetROP2(R2_COPYPEN);
  dc.SelectPen(GdiPen{false, PS_SOLID, 3, RGB(255, 0, 0)});
  dc.MoveTo(20, 30);
  dc.LineTo(38, 30);
  D2DTarget rt(list);
  rt.SetColor(D2DFromColorRef(RGB(0, 0, 255)));
  D2DPath ring;
  // Both ellipses go into one path, so with the even-odd rule a point inside both counts as
  // outside. (20, 8) is 7 from the centre, between radii 4 and 10, and is filled.
  ring.oddEven = true;
  ring.AddEllipse({20, 15}, 10, 10);
  ring.AddEllipse({20, 15}, 4, 4);
  rt.FillGeometry(ring);
  QPainter p(&img);
  RenderDisplayList(list, p);
  p.end();
  EXPECT_EQ(img.pixelColor(5, 8), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(8, 8), QColor(Qt::white));  // the null brush leaves the inside
  EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(20, 8), QColor(Qt::blue));   // inside the ring
  EXPECT_EQ(img.pixelColor(20, 15), QColor(Qt::white));  // its hole

  // A focus rectangle drawn twice removes itself.
  QImage band(20, 20, QImage::Format_RGB32);
  band.fill(Qt::white);
  ShapeDrawing twice;
  GdiDC bdc(twice);
  bdc.DrawFocusRect(RECT{2, 2, 15, 15});
  bdc.DrawFocusRect(RECT{2, 2, 15, 15});
  auto marked = [&] {
    int n = 0;
    for (int x = 0; x < 20; ++x) n += band.pixelColor(x, 2) != QColor(Qt::white);
    return n;
  };
  QPainter q(&band);
  // The two operations are painted in separate passes, so the marks can be counked after the first
  // and found gone after the second.
  RenderDisplayList({twice[0]}, q);
  q.end();
  EXPECT_GT(marked(), 3);
  QPainter q2(&band);
  RenderDisplayList({twice[1]}, q2);
  q2.end();
  EXPECT_EQ(marked(), 0);
}
