// The focus-stacking and stitching tabs headless: the live inset's size and its drag between corners, the
// stitching canvas's visible region, grade colour and sharpness, track mode, and the cropped image at the end
// of a real stitch.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <chrono>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "hv_pro_views.h"
#include "hv_processor.h"
#include "processing_test_support.h"

namespace {

int rowBytes(int width) { return (width * 3 + 3) / 4 * 4; }

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST(EdfView, TheInsetKeepsTheFrameShapeAndDragsToTheCornerUnderThePointer) {
  HvEdfView view(nullptr, ePosBottomLeft);
  view.resize(1000, 700);
  view.show();
  view.setProcessing(true);
  std::vector<unsigned char> frame(rowBytes(1280) * 960, 90);
  view.present(frame.data(), 1280, 960);
  QCoreApplication::processEvents();
  HvEdfWidget* canvas = view.canvas();
  HvAdditionWidget* inset = canvas->inset();
  EXPECT_EQ(inset->size(), QSize(300, 225));
  EXPECT_TRUE(inset->isVisible());
  EXPECT_EQ(qRed(inset->image().pixel(5, 5)), 90);
  // A click without a move keeps it where it is.
  std::vector<int> did;
  QObject::connect(inset, &HvAdditionWidget::regionDidChange, [&did](ePOS p) { did.push_back(p); });
  mouse(inset, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  mouse(inset, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
  EXPECT_EQ(did, std::vector<int>({ePosBottomLeft}));
  // Dragged to the top-right: that corner lights up, the release puts the inset there.
  const QPoint topRight = inset->mapFromParent(QPoint(canvas->width() - 20, 20));
  mouse(inset, QEvent::MouseMove, topRight, Qt::LeftButton);
  EXPECT_EQ(canvas->highlightRect(), QRect(QPoint(canvas->width() - 300, 0), QPoint(canvas->width() - 1, 224)));
  // Over the middle no corner is pointed at.
  mouse(inset, QEvent::MouseMove, inset->mapFromParent(canvas->rect().center()), Qt::LeftButton);
  EXPECT_EQ(inset->position(), ePosNone);
  mouse(inset, QEvent::MouseMove, topRight, Qt::LeftButton);
  mouse(inset, QEvent::MouseButtonRelease, topRight, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(canvas->highlightRect().isValid());
  EXPECT_EQ(inset->geometry().topRight(), QPoint(canvas->width() - 1, 0));
  view.setProcessing(false);
  EXPECT_FALSE(inset->isVisible());
}

TEST(StitchView, TheVisibleRegionFollowsTheFrameWithinTheCanvas) {
  HvStitchView view;
  view.resize(812, 612);
  view.setInitSize(8 * 1280, 8 * 960);
  view.setProcessing(true);
  EXPECT_EQ(view.getFrameSize(), QSize(2560, 1920)) << "fit-to-window fits a quarter while stitching";
  HvStitchWidget* c = view.canvas();
  c->resize(800, 600);
  EXPECT_TRUE(c->isTracking());
  EXPECT_FALSE(view.verticalBar()->isEnabled());
  // A canvas narrower than the visible width but taller than its height: x from 0, y within [0, H - vh].
  c->setInitSize(500, 2000);
  c->calcRoiRect(100, 1900, 200, 100);
  EXPECT_EQ(c->regionRect(), QRect(QPoint(0, 1400), QPoint(499, 1999)));
  c->calcRoiRect(100, 10, 200, 100);
  EXPECT_EQ(c->regionRect().top(), 0);
  // A double click the measurements do not use turns tracking off, and the scroll bars on.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(c, &dbl);
  EXPECT_FALSE(c->isTracking());
  EXPECT_TRUE(view.verticalBar()->isEnabled());
}

// A short pan through the real processor, its updates shown as the camera shows them.
TEST(StitchView, UpdatesShowGradeAndSharpnessAndTheEndCropsTheCanvas) {
  constexpr int kW = 320, kH = 240;
  const cv::Mat scene = proc_testing::TexturedScene(900, 600, 5);
  const std::vector<cv::Point2d> at = proc_testing::Serpentine(scene.size(), {kW, kH}, 30, 24);
  const std::vector<cv::Mat> frames = proc_testing::Pan(scene, at, {kW, kH}, 0.3, 1.0);
  CHvProcessor p(kW, kH, 8 * kW, 8 * kH, nullptr, nullptr, nullptr);
  p.startProcess(false);
  for (const cv::Mat& f : frames) {
    p.pushBack(f.data, f.cols, f.rows, 24, static_cast<int>(f.step));
    p.processNext();
  }
  for (int i = 0; i < 6000 && p.blender().queued() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  HvStitchView view;
  view.resize(812, 612);
  view.setInitSize(8 * kW, 8 * kH);
  view.setProcessing(true);
  view.installProcessor(&p);
  HvStitchWidget* c = view.canvas();
  std::vector<unsigned char> live(rowBytes(kW) * kH, 60);
  view.present(live.data(), kW, kH);  // before the first update: dropped
  int token = 0;
  view.present(nullptr, 8 * kW, 8 * kH, kW, kH, 900, 700, 1, 0.5f, true, false);
  EXPECT_FALSE(c->isActive()) << "an update without an image changes nothing";
  view.present(&token, 8 * kW, 8 * kH, kW, kH, 900, 700, 2, 0.005f, true, false);
  EXPECT_TRUE(c->isActive());
  EXPECT_EQ(c->frameColour(), QColor(255, 255, 0));
  EXPECT_EQ(c->sharpnessValue(), 0.0f);
  EXPECT_FALSE(c->regionImage().isNull());
  view.present(&token, 8 * kW, 8 * kH, kW, kH, 900, 700, 4, 0.5f, false, false);
  EXPECT_EQ(c->frameColour(), QColor(255, 128, 0)) << "a frame that failed to register is not framed as good";
  view.present(&token, 8 * kW, 8 * kH, kW, kH, 900, 700, 1, 0.5f, false, false);
  EXPECT_EQ(c->frameColour(), QColor(0, 255, 0));
  view.present(&token, 8 * kW, 8 * kH, kW, kH, 900, 700, 3, 0.5f, false, false);
  EXPECT_EQ(c->frameColour(), QColor(255, 0, 0));
  EXPECT_FLOAT_EQ(c->sharpnessValue(), 0.5f);
  int x, y, w, h;
  p.getCropParams(x, y, w, h);
  const cv::Mat crop = p.blender().canvas()(cv::Rect(x, y, w, h)).clone();
  const cv::Mat painted = p.blender().canvasMask()(cv::Rect(x, y, w, h)).clone();
  view.setProcessing(false);
  EXPECT_FALSE(c->isActive());
  EXPECT_TRUE(view.verticalBar()->isEnabled());
  ASSERT_EQ(c->image().size(), QSize(w, h));
  EXPECT_EQ(view.getFrameSize(), QSize(w, h));
  // Every painted pixel keeps its colours, whatever the crop's byte alignment; the rest is transparent, over
  // the views' grey (no checkerboard), so a file without transparency shows that grey.
  const QImage result = c->image();
  ASSERT_TRUE(result.hasAlphaChannel());
  int empty = 0, wrong = 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const QRgb px = result.pixel(j, i);
      const cv::Vec3b want = crop.at<cv::Vec3b>(i, j);
      if (painted.at<uchar>(i, j)) {
        wrong += px != qRgb(want[0], want[1], want[2]);
      } else {
        ++empty;
        wrong += px != qRgba(171, 171, 171, 0);
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(empty, 0) << "a serpentine pan leaves corners of its crop empty";
}

}  // namespace
