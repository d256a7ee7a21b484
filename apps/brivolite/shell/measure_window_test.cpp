// A person's measurement session in the real main window: open a saved image, draw with the measurement bar's
// tools on the canvas, read calibrated values in the table, save with the layer, reopen, export the table.
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QDockWidget>
#include <QToolButton>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "hv_tab_widget.h"
#include "hv_view.h"
#include "hv_widget.h"
#include "hv_widgets.h"
#include "identity.h"
#include "lib_loader.h"
#include "hv_set_dlg.h"
#include "main_window.h"
#include "map_loader.h"
#include "measure_controller.h"
#include "measure_manager.h"
#include "measure_tools.h"
#include "shapes.h"

namespace {

// Picks a tool as a click on the bar would, also one that sits in a button's drop-down menu.
bool pickTool(HvMeasureBar* bar, int tool) {
  for (QAction* a : bar->toolGroup()->actions()) {
    auto* h = static_cast<HvAction*>(a);
    if (h->menuGroup()) {
      for (QAction* sub : h->menuGroup()->actions()) {
        if (static_cast<HvAction*>(sub)->tool() != tool) continue;
        sub->trigger();
        return true;
      }
    } else if (h->tool() == tool) {
      a->trigger();
      return true;
    }
  }
  return false;
}

// Widget position of an image pixel: the inverse of the canvas's mapping (which clamps to the image).
QPoint toWidget(const HvPresentWidget* canvas, QPointF image) {
  const QPointF mid((canvas->width() - 1) / 2, (canvas->height() - 1) / 2);
  return (mid + (image - canvas->centerToImageCrood()) * canvas->getScale()).toPoint();
}

void clickAt(HvPresentWidget* canvas, QPointF image) {
  const QPoint w = toWidget(canvas, image);
  QTest::mouseMove(canvas, w);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, w);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, w);
}

HvImageView* currentImageView(MainWindow& w) { return qobject_cast<HvImageView*>(w.viewTabs->currentWidget()); }

class MeasureWindowTest : public WindowTest {
 protected:
  // A plain image file of this size in the test's folder.
  QString plainImage(const char* name, QSize size, QColor fill) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    const QString path = dir.filePath(name);
    return image.save(path) ? path : QString();
  }
  // The window on the screen with the file in its current tab; null when it did not open.
  HvImageView* showWithImage(MainWindow& w, const QString& path) {
    w.resize(1200, 860);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.openImageFile(path)) return nullptr;
    return currentImageView(w);
  }
  QTemporaryDir dir;
};

TEST_F(MeasureWindowTest, DrawSaveReopenAndExportInTheRealWindow) {
  const QString png = dir.filePath("sample.png"), csv = dir.filePath("rows.csv");
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor(40, 60, 90));
  {
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QPoint(460, 300), 60, 60);
  }
  ASSERT_TRUE(image.save(png));

  MainWindow w;
  w.resize(1200, 860);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Half a micrometre a pixel, shown in micrometres.
  w.measureCtl->setCalibrations({{"10X", 2e6, eUnitUm}});
  ASSERT_TRUE(w.openImageFile(png));
  HvImageView* view = currentImageView(w);
  ASSERT_NE(view, nullptr);
  // The image's resolution is picked from the list by a double click on the status bar's resolution field.
  w.measureCtl->askResolution = [](const QList<Calibration>& list, double, double& chosen) {
    chosen = list.value(0).resolution;
    return true;
  };
  QTest::mouseDClick(w.resolutionItem, Qt::LeftButton);
  w.measureBar->setUnitIndex(eUnitUm);
  ASSERT_DOUBLE_EQ(w.measureCtl->getResolution(), 2e6);
  EXPECT_TRUE(w.measureBar->isEnabled());

  HvPresentWidget* canvas = view->canvas();
  struct Draw {
    int tool;
    QList<QPointF> pts;
  };
  const QList<Draw> draws = {
      {eActLine, {{100, 100}, {300, 100}}},             // 200 px = 100 µm long
      {eActRect, {{100, 200}, {300, 300}}},             // 200 by 100 px = 100 by 50 µm
      {eActCircle, {{460, 300}, {520, 300}}},           // radius 60 px: diameter 60 µm
      {eActAngle, {{500, 120}, {400, 120}, {400, 20}}}  // a right angle at (400, 120)
  };
  for (const Draw& d : draws) {
    ASSERT_TRUE(pickTool(w.measureBar, d.tool)) << d.tool;
    for (const QPointF& p : d.pts) clickAt(canvas, p);
  }
  const QList<tagShapeItem> rows = w.measureInfo->rows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(view->getMManager()->getShapeListRef().size(), 4);
  EXPECT_NEAR(rows[0].length, 100, 1.5);
  EXPECT_NEAR(rows[1].length, 100, 1.5);
  EXPECT_NEAR(rows[1].width, 50, 1.5);
  EXPECT_NEAR(rows[1].area, 5000, 150);
  EXPECT_NEAR(rows[2].diameter, 60, 1.5);
  EXPECT_NEAR(rows[3].angle, 90, 1);

  // Save with the layer, close the tab, open the file again.
  ASSERT_TRUE(w.measureBar->withLayer());
  ASSERT_TRUE(w.saveAction->isEnabled());
  w.saveAction->trigger();
  EXPECT_FALSE(view->saveEnabled());
  int asked = 0;
  w.viewTabs->ask = [&asked](const QString&, unsigned, unsigned) {
    ++asked;
    return static_cast<unsigned>(kMsgNo);
  };
  w.viewTabs->closeWidgetAt(w.viewTabs->currentIndex());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(w.viewTabs->count(), 0);
  EXPECT_TRUE(w.measureInfo->rows().isEmpty());

  ASSERT_TRUE(w.openImageFile(png));
  view = currentImageView(w);
  ASSERT_NE(view, nullptr);
  const QList<tagShapeItem> back = w.measureInfo->rows();
  ASSERT_EQ(back.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].type, rows[i].type);
    EXPECT_EQ(back[i].name, rows[i].name);
    EXPECT_NEAR(back[i].length, rows[i].length, 1e-3);
    EXPECT_NEAR(back[i].area, rows[i].area, 1e-2);
    EXPECT_NEAR(back[i].diameter, rows[i].diameter, 1e-3);
    EXPECT_NEAR(back[i].angle, rows[i].angle, 1e-3);
  }

  // The reopened image keeps its resolution: the unit switch rescales the rows.
  w.measureBar->setUnitIndex(eUnitMm);
  EXPECT_NEAR(w.measureInfo->rows().value(0).length, 0.1, 1e-4);
  w.measureBar->setUnitIndex(eUnitUm);
  EXPECT_NEAR(w.measureInfo->rows().value(0).length, 100, 0.1);

  // The table's dock opens from the status bar's arrow button.
  if (w.bottomDock->isHidden()) QTest::mouseClick(w.infoButton, Qt::LeftButton);
  EXPECT_TRUE(w.bottomDock->isVisible());
  EXPECT_EQ(w.measureInfo->table()->rowCount(), 4);
  QApplication::processEvents();
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-measure-window.png";
  EXPECT_TRUE(w.grab().save(shot));

  // Export the table.
  w.measureCtl->askSaveFile = [&csv](const QString&) { return csv; };
  ASSERT_TRUE(w.measureBar->exportAction()->isEnabled());
  w.measureBar->exportAction()->trigger();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("Type,Name,")) << lines[0].toStdString();
  const QStringList expected = {"Line,L1,", "Rectangle,R1,", "Circle,C1,", "Angle,A1,"};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(lines[i + 1].startsWith(expected[i])) << lines[i + 1].toStdString();
  EXPECT_TRUE(lines[1].contains(",100.00,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[3].contains(",60.00,")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].contains(",90.00,")) << lines[4].toStdString();
}

// Every drawing tool of the bar but text (which asks for its words) on one image, saved and read back whole.
TEST_F(MeasureWindowTest, EveryToolDrawsAndComesBackFromTheFile) {
  const QString png = plainImage("all.png", {1200, 600}, QColor(40, 60, 90));
  MainWindow w;
  HvImageView* view = showWithImage(w, png);
  ASSERT_NE(view, nullptr);
  HvPresentWidget* canvas = view->canvas();
  struct Draw {
    int tool;
    QList<QPointF> pts;
  };
  const QList<Draw> draws = {
      {eActRect, {{20, 60}, {150, 120}}},
      {eActEllipse, {{20, 50}, {170, 120}}},
      {eActPolygon, {{30, 120}, {100, 50}, {170, 110}, {110, 130}}},
      {eActHLine, {{20, 100}, {170, 100}}},
      {eActVLine, {{100, 40}, {100, 130}}},
      {eActLine, {{20, 120}, {170, 50}}},
      {eActArrow, {{20, 120}, {160, 60}}},
      {eActPoint, {{100, 100}}},
      {eActAngle, {{170, 120}, {40, 120}, {130, 50}}},
      {eAct4PtAngle, {{20, 130}, {90, 100}, {20, 50}, {90, 80}}},
      {eActParallel, {{20, 60}, {170, 70}, {20, 120}, {170, 130}}},
      {eActTwoParallels, {{20, 45}, {170, 45}, {20, 65}, {170, 65}, {20, 105}, {170, 105}, {20, 130}, {170, 130}}},
      {eActVertical, {{20, 120}, {170, 120}, {100, 50}}},
      {eAct4PtVertical, {{20, 120}, {170, 120}, {60, 110}, {60, 40}}},
      {eActCircle, {{100, 90}, {140, 90}}},
      {eAct2PtCircle, {{60, 90}, {140, 90}}},
      {eAct3PtCircle, {{60, 90}, {100, 50}, {140, 90}}},
      {eActAnnulus, {{100, 90}, {125, 90}, {145, 90}}},
      {eActTwoCircles, {{55, 95}, {80, 95}, {145, 95}, {170, 95}}},
      {eAct3PtTwoCircles, {{30, 95}, {60, 65}, {90, 95}, {110, 95}, {140, 65}, {170, 95}}},
      {eActArc, {{40, 120}, {100, 60}, {160, 120}}},
  };
  for (int i = 0; i < draws.size(); ++i) {
    const QPointF cell(200.0 * (i % 6), 150.0 * (i / 6));
    ASSERT_TRUE(pickTool(w.measureBar, draws[i].tool)) << draws[i].tool;
    for (const QPointF& p : draws[i].pts) clickAt(canvas, p + cell);
    if (draws[i].tool == eActPolygon) {
      const QPoint at = toWidget(canvas, draws[i].pts.last() + cell);
      QTest::mouseMove(canvas, at);
      QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, at);
      QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, at);
    }
    ASSERT_EQ(w.measureInfo->rows().size(), i + 1) << "tool " << draws[i].tool;
  }
  const QList<tagShapeItem> rows = w.measureInfo->rows();
  w.saveAction->trigger();
  w.viewTabs->closeWidgetAt(w.viewTabs->currentIndex());
  ASSERT_TRUE(w.openImageFile(png));
  const QList<tagShapeItem> back = w.measureInfo->rows();
  ASSERT_EQ(back.size(), rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].type, rows[i].type);
    EXPECT_EQ(back[i].name, rows[i].name);
    EXPECT_NEAR(back[i].length, rows[i].length, 1e-3);
    EXPECT_NEAR(back[i].area, rows[i].area, 1e-2);
    EXPECT_NEAR(back[i].diameter, rows[i].diameter, 1e-3);
    EXPECT_NEAR(back[i].angle, rows[i].angle, 1e-3);
  }
}

// Magnification calibration as a person makes it: in an image tab at 50 % the zoom question is asked with
// Yes and No and answered Yes; the calibration line lies across the middle of what the view shows; one end
// is dragged, the true length typed, OK: the new calibration is the line's pixels over that length.
TEST_F(MeasureWindowTest, CalibratingByDraggingTheLineGivesTheResolution) {
  MainWindow w;
  HvImageView* view = showWithImage(w, plainImage("stage.png", {1600, 1200}, QColor(90, 90, 90)));
  ASSERT_NE(view, nullptr);
  w.zoomBox->setCurrentIndex(w.zoomBox->findText("50%"));
  ASSERT_DOUBLE_EQ(view->getScale(), 0.5);

  QStringList offered;
  QTimer::singleShot(0, [&offered] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* plain = qobject_cast<QMessageBox*>(modal)) {  // not the program's box: note it and close it
      for (QAbstractButton* b : plain->buttons()) offered << b->text();
      plain->reject();
      return;
    }
    auto* box = qobject_cast<HvMessageBox*>(modal);
    if (!box) return;
    HvMessageButton* yes = nullptr;
    for (HvMessageButton* b : box->buttons()) {
      offered << b->text();
      if (b->code() == kMsgYes) yes = b;
    }
    if (yes)
      yes->click();
    else
      box->reject();
  });
  HvCalibrationDlg* dlg = nullptr;
  w.measureCtl->showCalibration = [&dlg](HvCalibrationDlg* d) {
    dlg = d;
    d->show();
  };
  w.measureBar->calibrationAction()->trigger();
  EXPECT_EQ(offered, QStringList({tr_key("ids_yes"), tr_key("ids_no")}));
  ASSERT_NE(dlg, nullptr);
  HvShape* line = view->getMManager()->calibrationShape();
  ASSERT_NE(line, nullptr);
  // Across 60 % of the visible width, through the centre of what shows.
  const QPointF centre = view->getCenter2Image();
  const double visible = view->getWidth2Image();
  EXPECT_GT(visible, 0);
  EXPECT_NEAR(line->getPt(0).x(), centre.x() - std::trunc(0.3 * visible), 1);
  EXPECT_NEAR(line->getPt(1).x(), centre.x() + std::trunc(0.3 * visible), 1);
  EXPECT_NEAR(line->getPt(0).y(), centre.y(), 1);

  // Its right end dragged to 400 image pixels from the left one.
  HvPresentWidget* canvas = view->canvas();
  canvas->repaint();  // as it shows: its handles are where it was painted
  const QPointF left = line->getPt(0), right = line->getPt(1), target(left.x() + 400, left.y());
  const auto send = [canvas](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, toWidget(canvas, at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &e);
  };
  send(QEvent::MouseMove, right, Qt::NoButton);
  send(QEvent::MouseButtonPress, right, Qt::LeftButton);
  send(QEvent::MouseMove, (right + target) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, target, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, target, Qt::NoButton);
  EXPECT_NEAR(line->getLength(), 400, 2.5);
  canvas->repaint();  // the dialog follows the line as it is painted
  EXPECT_NEAR(dlg->pixelEdit()->text().toDouble(), line->getLength(), 0.01);

  dlg->magnificationBox()->setEditText("20X");
  dlg->unitBox()->setCurrentIndex(1);  // micrometres
  dlg->lengthEdit()->setText("100");
  ASSERT_TRUE(dlg->okButton()->isEnabled());
  const double pixels = dlg->pixelEdit()->text().toDouble();  // as the dialog shows the line
  dlg->okButton()->click();
  const Calibration c = w.measureCtl->getCurCalibration();
  EXPECT_EQ(c.magnification, "20X");
  EXPECT_NEAR(c.resolution, pixels / 100e-6, 1);  // pixels a metre
  EXPECT_EQ(view->getMManager()->calibrationShape(), nullptr);

  // It lasts: the options list it, OK there without a change keeps it, and the next start has it.
  QList<Calibration> listed;
  w.runDialog = [&listed](QDialog& d) {
    if (auto* options = dynamic_cast<HvSetDlg*>(&d)) listed = options->calibPanel->calibrations;
    return int(QDialog::Accepted);
  };
  w.optionAction->trigger();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].magnification, "20X");
  ASSERT_EQ(w.measureCtl->calibrations().size(), 1);
  w.viewTabs->ask = [](const QString&, unsigned, unsigned) { return 1u; };
  w.close();
  MainWindow next;
  ASSERT_EQ(next.measureCtl->calibrations().size(), 1);
  EXPECT_EQ(next.measureCtl->calibrations()[0].magnification, "20X");
  EXPECT_NEAR(next.measureCtl->calibrations()[0].resolution, c.resolution, 1e-6);
}

}  // namespace
