// Views and canvases headless: zoom steps, fit-to-window, scroll bars, the coordinate mapping, live frames
// painted at the display's pace and region overlays.
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vector>

#include "hv_aux_rect.h"
#include "hv_tab_widget.h"
#include "hv_view.h"
#include "hv_widget.h"
#include "hv_widgets.h"
#include "hvshape.h"
#include "identity.h"
#include "image_files.h"
#include "lib_loader.h"
#include "map_loader.h"
#include "measure_manager.h"
#include "shape_factory.h"
#include "shapes.h"

namespace {

int rowBytes(int width) { return (width * 3 + 3) / 4 * 4; }

// A live view whose canvas has the given size and a frame of the given size.
struct LiveFixture {
  HvVideoView view;
  LiveFixture(QSize widget, QSize frame) {
    view.canvas()->setFixedSize(widget);
    view.resize(widget + QSize(12, 12));
    view.setInitSize(frame.width(), frame.height());
  }
};

TEST(Views, FitWindowChoosesTheLargestStepBelowTheRatioAndNeverEnlarges) {
  struct Case {
    QSize widget, frame;
    int index;  // -1: not fitted
  } cases[] = {
      {{1000, 700}, {1920, 1080}, 4},  // ratio 52: 50 %
      {{1600, 1200}, {640, 480}, 7},   // 200 % is capped to 100 %
      {{640, 480}, {640, 480}, 6},     // an exact fit takes the next smaller step
      {{100, 100}, {2000, 2000}, -1},  // ratio 5: nothing fits
  };
  for (const Case& c : cases) {
    LiveFixture f(c.widget, c.frame);
    QSignalSpy spy(&f.view, &HvView::scaleIndexChanged);
    f.view.fitWindow();
    EXPECT_EQ(f.view.fitted, c.index >= 0) << c.frame.width();
    if (c.index < 0) {
      EXPECT_EQ(spy.count(), 0);
      EXPECT_DOUBLE_EQ(f.view.getScale(), 1.0);
      continue;
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), c.index);
    EXPECT_DOUBLE_EQ(f.view.getScale(), g_zoom[c.index] / 100.0);
  }
}

TEST(Views, ZoomIndexMatchesTheScaleOrFallsBackTo100) {
  LiveFixture f({400, 300}, {400, 300});
  const std::pair<int, int> cases[] = {{33, 3}, {80, 7}, {400, 11}, {10, 0}};
  for (auto [percent, index] : cases) {
    f.view.updateScale(percent);
    EXPECT_EQ(f.view.getScaleIndex(), index) << percent;
  }
  f.view.updateScale(0);  // ignored
  EXPECT_DOUBLE_EQ(f.view.getScale(), 0.1);
}

TEST(Views, ScrollBarsCoverHalfTheHiddenPartTenPixelsAStep) {
  LiveFixture f({1000, 600}, {3000, 500});
  f.view.updateScale(50);
  QScrollBar* h = f.view.horizontalBar();
  EXPECT_FALSE(h->isHidden());
  EXPECT_EQ(h->minimum(), -50);
  EXPECT_EQ(h->maximum(), 50);
  h->setValue(50);
  EXPECT_EQ(f.view.getOffsetPt().x(), 500);
  // 500 rows fit in 1200 visible rows: no vertical bar and no vertical offset.
  f.view.setOffsetY(40);
  f.view.updateScrollBar(0.5);
  EXPECT_TRUE(f.view.verticalBar()->isHidden());
  EXPECT_EQ(f.view.getOffsetPt().y(), 0);
  // Zooming out until all fits removes the bar and the offset.
  f.view.updateScale(25);
  EXPECT_TRUE(h->isHidden());
  EXPECT_EQ(f.view.getOffsetPt().x(), 0);
}

TEST(Canvas, MapsWidgetPositionsToClampedImagePixels) {
  HvPresentWidget canvas(false);
  canvas.resize(801, 600);
  canvas.setInitSize(1920, 1080);
  canvas.setScale(2.0);
  EXPECT_EQ(canvas.imageCentre(), QPoint(959, 539));
  EXPECT_EQ(canvas.mapToImageCoord({500, 299}).x(), 1009);
  EXPECT_EQ(canvas.mapToImageCoord({-5000, 0}).x(), 0);
  EXPECT_EQ(canvas.mapToImageCoord({5000, 0}).x(), 1920);  // the width itself
  canvas.setXOffset(-100);
  EXPECT_EQ(canvas.mapToImageCoord({400, 299}), QPointF(859, 539));
}

TEST(Canvas, NewFrameSizeResetsOffsetAndCentreAndTinyScaleChangesAreIgnored) {
  HvPresentWidget canvas(true);
  std::vector<unsigned char> big(rowBytes(1920) * 1080, 10), small(rowBytes(1280) * 720, 200);
  canvas.present(big.data(), 1920, 1080);
  canvas.setXOffset(30);
  canvas.present(small.data(), 1280, 720);
  EXPECT_EQ(canvas.frameSize(), QSize(1280, 720));
  EXPECT_EQ(canvas.imageCentre(), QPoint(639, 359));
  EXPECT_EQ(canvas.getOffsetPt(), QPoint(0, 0));
  EXPECT_EQ(HvAuxRect::m_iMaxW, 1280);
  EXPECT_EQ(HvShape::m_fH, 720.0);
  EXPECT_EQ(qRed(canvas.getImageValue(5, 5)), 200);
  canvas.setScale(1.0000005);
  EXPECT_DOUBLE_EQ(canvas.getScale(), 1.0);
  HvPresentWidget empty(false);
  EXPECT_EQ(empty.getImageValue(0, 0), 0xff000000u);
}

TEST(Canvas, LiveFramesCopyIntoOneBufferAndPaintAtTheDisplaysPace) {
  HvVideoView view;
  view.resize(640, 480);
  view.show();
  std::vector<unsigned char> frame(rowBytes(322) * 240);
  view.present(frame.data(), 322, 240);
  QCoreApplication::processEvents();
  const uchar* buffer = view.canvas()->image().constBits();
  const quint64 paintsBefore = view.canvas()->paintCount;
  for (int i = 0; i < 200; ++i) {
    frame[0] = static_cast<unsigned char>(i);
    view.present(frame.data(), 322, 240);  // returns at once: no paint happens here
  }
  EXPECT_EQ(view.canvas()->paintCount, paintsBefore);
  EXPECT_EQ(view.canvas()->image().constBits(), buffer);  // no frame allocated per frame
  EXPECT_EQ(view.canvas()->image().constBits()[0], 199);
  QCoreApplication::processEvents();
  EXPECT_LE(view.canvas()->paintCount - paintsBefore, 2u);  // many frames, one paint
  EXPECT_EQ(view.canvas()->presentCount, 201u);
}

// Shapes drawn on the live view stay on what they measure when the camera changes its resolution: their points
// (and a scale bar's length in pixels) follow the frame's size, and come back when the size does.
TEST(Canvas, ShapesOnTheLiveViewFollowAResolutionChange) {
  HvVideoView view;
  std::vector<unsigned char> large(rowBytes(640) * 480), small(rowBytes(320) * 240);
  view.present(large.data(), 640, 480);
  HvShape* line = HvShapeFactory::createShape(eArbLine);
  line->setPt(0, QPointF(100, 100));
  line->setPt(1, QPointF(300, 200));
  auto* bar = static_cast<HvScaleBar*>(HvShapeFactory::createShape(eScaleBar));
  bar->setBarLength(200);
  bar->setPt(0, QPointF(320, 240));
  view.getMManager()->addExifShapes({line, bar});
  view.present(small.data(), 320, 240);
  EXPECT_EQ(line->getPt(0), QPointF(50, 50));
  EXPECT_EQ(line->getPt(1), QPointF(150, 100));
  EXPECT_DOUBLE_EQ(bar->getLength(), 100);
  EXPECT_EQ(bar->getPt(0), QPointF(160, 120));
  view.present(small.data(), 320, 240);  // the same size again changes nothing
  EXPECT_EQ(line->getPt(1), QPointF(150, 100));
  view.present(large.data(), 640, 480);
  EXPECT_EQ(line->getPt(1), QPointF(300, 200));
  EXPECT_DOUBLE_EQ(bar->getLength(), 200);
}

TEST(RegionOverlay, HitTestFindsInsideHandlesAndOutside) {
  HvAuxRect r("wb", Qt::red, eAuxRectWB, nullptr);
  const QRect box(QPoint(100, 100), QPoint(199, 199));
  const std::pair<QPointF, int> cases[] = {{{150, 150}, 0}, {{300, 300}, -1}, {{104, 104}, 1}, {{105, 104}, 0},
                                           {{150, 100}, 2}, {{100, 150}, 4},  {{199, 199}, 8}, {{199, 100}, 3},
                                           {{150, 199}, 7}, {{100, 199}, 6},  {{199, 150}, 5}};
  for (auto [p, pos] : cases) EXPECT_EQ(r.getPosType(p, box), pos) << p.x() << "," << p.y();
  r.m_rect = box;
  EXPECT_FALSE(r.hasFocus({150, 150}));  // hidden
  EXPECT_EQ(r.mouseHover({150, 150}), -1);
  r.m_bHidden = false;
  EXPECT_TRUE(r.hasFocus({150, 150}));
}

TEST(RegionOverlay, DragsStayWithinTheFrameAndTheMinimumSize) {
  HvAuxRect::m_iMaxW = 640;
  HvAuxRect::m_iMaxH = 480;
  HvAuxRect::m_fScale = 1.0;
  HvAuxRect r("wb", Qt::red, eAuxRectWB, nullptr);
  r.m_bHidden = false;
  int changes = 0;
  QObject::connect(&r, &HvAuxRect::sizeChanged, [&changes](QRect, eAuxRectType) { ++changes; });
  auto drag = [&r](QRect start, QPointF from, QPointF to) {
    r.m_rect = start;
    EXPECT_TRUE(r.hasFocus(from));
    r.mousePress(from);
    r.mouseMove(to);
    r.mouseRelease();
    return r.m_rect;
  };
  const QRect box(QPoint(5, 20), QPoint(100, 100));
  EXPECT_EQ(drag(box, {5, 20}, {3, 20}), box);  // left below 5
  EXPECT_EQ(drag(box, {5, 20}, {6, 14}), box);  // no room for the label
  EXPECT_EQ(drag(box, {5, 20}, {6, 16}), QRect(QPoint(6, 16), QPoint(100, 100)));
  EXPECT_EQ(changes, 1);
  const QRect wide(QPoint(100, 100), QPoint(200, 200));
  EXPECT_EQ(drag(wide, {200, 150}, {124, 150}), wide);                                       // 24 wide
  EXPECT_EQ(drag(wide, {200, 150}, {125, 150}), QRect(QPoint(100, 100), QPoint(125, 200)));  // 25
  EXPECT_EQ(drag(wide, {150, 150}, {153.6, 147.6}), wide.translated(4, -2));
  EXPECT_EQ(drag(wide, {150, 150}, {150 + 500, 150}), wide);  // past the right margin
  HvAuxRect::m_fScale = 2.0;
  EXPECT_EQ(drag(box, {5, 20}, {6, 10}), QRect(QPoint(6, 10), QPoint(100, 100)));
  HvAuxRect::m_fScale = 1.0;
}

TEST(RegionOverlay, TheLiveCanvasFocusesThenDragsTheWhiteBalanceRegion) {
  HvVideoView view;
  view.canvas()->resize(640, 480);
  view.setInitSize(640, 480);
  view.setAuxRect(eAuxRectWB, QRect(200, 200, 100, 100));
  view.hideAuxRect(eAuxRectWB, false);
  QList<QPair<QRect, eAuxRectType>> spy;
  QObject::connect(&view, &HvVideoView::auxRectChanged, [&spy](QRect r, eAuxRectType t) { spy << qMakePair(r, t); });
  auto send = [&view](QEvent::Type t, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(t, at, Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view.canvas(), &e);
  };
  // Canvas centre (319, 239) shows image (319, 239); the region's inside is under (250, 250).
  send(QEvent::MouseButtonPress, {250, 250}, Qt::LeftButton);  // focuses only
  send(QEvent::MouseButtonRelease, {250, 250}, Qt::NoButton);
  EXPECT_TRUE(spy.isEmpty());
  send(QEvent::MouseButtonPress, {250, 250}, Qt::LeftButton);  // starts the drag
  send(QEvent::MouseMove, {260, 245}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {260, 245}, Qt::NoButton);
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0].first, QRect(210, 195, 100, 100));
  EXPECT_EQ(spy[0].second, eAuxRectWB);
}

// Every file type the save and open dialogs offer has a name and its patterns ("PNG (*.png)"): a bare
// pattern shows as an empty entry once the dialog hides the patterns.
TEST(Views, TheFileDialogsNameEveryFileType) {
  MapLoader ml;
  ml.insert("ids_allsupported", "All supported files", false);
  const QRegularExpression named(R"(^\w[^()]* \((\*\.\w+)( \*\.\w+)*\)$)");
  QStringList filters = HvView::saveFilters();
  filters << openImageFilter();
  for (const QString& f : filters) EXPECT_TRUE(named.match(f).hasMatch()) << f.toStdString();
  EXPECT_TRUE(openImageFilter().contains("*.fits"));
}

// At their default places both regions are the same rectangle: their labels still stand apart at every
// zoom (the labels keep their size on screen, so they grow in image pixels as the view zooms out).
TEST(RegionOverlay, TheTwoLabelsStayApartWhereTheRegionsCoincide) {
  QWidget canvas;
  HvAuxRect wb("White balance", Qt::red, eAuxRectWB, &canvas), ae("Auto exposure", Qt::green, eAuxRectExp, &canvas);
  wb.m_rect = ae.m_rect = QRect(160, 120, 320, 240);
  for (double scale : {2.0, 1.0, 0.67, 0.33}) {
    QFont font;
    font.setPointSizeF(15 / scale);
    const QFontMetricsF metrics(font);
    const QRectF a = wb.labelRect(metrics), b = ae.labelRect(metrics);
    EXPECT_FALSE(a.intersects(b)) << scale << ": " << a.top() << ".." << a.bottom() << " and " << b.top() << ".."
                                  << b.bottom();
  }
}

}  // namespace
