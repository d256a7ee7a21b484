// The main window's view tabs headless: titles, unsaved marks, one tab per file, triggered images and the
// save dialog.
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "hv_ctrl_panel.h"
#include "hv_tab_widget.h"
#include "hv_view.h"
#include "hv_widget.h"
#include "image_save.h"
#include "hv_widgets.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

// Adds only a suite name to WindowTest; the string map ml used below is inherited.
class ViewWindowTest : public WindowTest {};

// Tabs without a title and tabs of each processing title are numbered separately, each count
// starting at 1. An unsaved view gets a star after its number, while the live tab keeps its title
// as given.
TEST_F(ViewWindowTest, TabTitlesCountUntitledProcessingAndMarkUnsaved) {
  ml.insert("ids_edf", "EDF", false);
  ml.insert("ids_stitch", "Stitch", false);
  MainWindow w;
  EXPECT_EQ(w.zoomBox->itemText(3), "33%");
  w.addViewTab(w.createImageView(true), QString(), 8, 8, 0, false);
  w.addViewTab(w.createImageView(true), QString(), 8, 8, 0, false);
  auto* edf1 = new HvProView(w.viewTabs);
  auto* edf2 = new HvProView(w.viewTabs);
  w.addViewTab(edf1, "EDF", 8, 8, 0, false);
  w.addViewTab(edf2, "EDF", 8, 8, 0, false);
  w.addViewTab(new HvProView(w.viewTabs), "Stitch", 8, 8, 0, false);
  w.addViewTab(w.createVideoView(), "Jv29", 8, 8, 0, true);
  QStringList titles;
  for (int i = 0; i < w.viewTabs->count(); ++i) titles << w.viewTabs->tabText(i);
  EXPECT_EQ(titles, QStringList({"1*", "2*", "EDF1*", "EDF2*", "Stitch1*", "Jv29"}));
  EXPECT_EQ(w.videoView(), w.viewTabs->viewAt(5));
  EXPECT_EQ(w.processingView(), nullptr);
  // processingView finds the view through this flag, so it returns null until one view is marked,
  // and endProcessing clears the mark again.
  edf2->setProcessing(true);
  EXPECT_EQ(w.processingView(), edf2);
  w.endProcessing();
  EXPECT_FALSE(edf2->processing);
  // The live tab in front: the control panel's controls on, save off, quick save on.
  EXPECT_TRUE(w.ctrlPanel->panelsEnabled);
  EXPECT_FALSE(w.saveAction->isEnabled());
  EXPECT_TRUE(w.quickSaveAction->isEnabled());
  // The lookup also brings the tab it finds to the front: the current index moves from the live
  // tab at 5 to 0, and the panel and save states below flip with it.
  EXPECT_TRUE(w.isViewExist("1*"));
  EXPECT_EQ(w.viewTabs->currentIndex(), 0);
  EXPECT_FALSE(w.ctrlPanel->panelsEnabled);
  EXPECT_TRUE(w.saveAction->isEnabled());
  EXPECT_TRUE(w.canvasItem->text().startsWith("8 x 8"));
}

// Tabs are matched by title, which is the file name without its folder, so the two x.png files
// from different folders count as one.
TEST_F(ViewWindowTest, TheSameFileFocusesItsTabAndAnImageKeepsItsPictureWhileLive) {
  QTemporaryDir a, b;
  QImage red(40, 30, QImage::Format_RGB888), blue(40, 30, QImage::Format_RGB888);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  ASSERT_TRUE(red.save(a.filePath("x.png")));
  ASSERT_TRUE(blue.save(b.filePath("x.png")));
  MainWindow w;
  HvVideoView* live = w.createVideoView();
  w.addViewTab(live, "cam", 40, 30, 0, true);
  ASSERT_TRUE(w.openImageFile(a.filePath("x.png")));
  EXPECT_EQ(w.settings().workDir, QFileInfo(a.filePath("x.png")).absolutePath());
  // Going back to the live tab first makes the switch to index 1 visible in the check below.
  w.viewTabs->setCurrentIndex(0);
  EXPECT_FALSE(w.openImageFile(b.filePath("x.png")));  // same title: its tab comes to the front
  EXPECT_EQ(w.viewTabs->count(), 2);
  EXPECT_EQ(w.viewTabs->currentIndex(), 1);
  auto* image = qobject_cast<HvImageView*>(w.currentView);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->saveEnabled());
  EXPECT_EQ(w.viewTabs->tabText(1), "x.png");
  // Red shows that the tab still holds the first file; the blue one was not loaded over it.
  EXPECT_EQ(image->getCurImage().pixelColor(1, 1), QColor(Qt::red));
  EXPECT_TRUE(image->getCanvResInfo().endsWith(tr_key("IDD_CALIBRATE.pm")));
  // False covers both cases, a file that cannot be opened and one whose tab already exists, so it
  // does not by itself mean failure.
  EXPECT_FALSE(w.openImageFile(a.filePath("missing.png")));
}

// The show mode is switched on one window, so each part builds on the tabs left by the one before.
TEST_F(ViewWindowTest, TriggeredImagesGoToTheLiveViewNewTabsOrFreeFileNames) {
  MainWindow w;
  HvVideoView* live = w.createVideoView();
  w.addViewTab(live, "cam", 16, 16, 0, true);
  w.addViewTab(w.createImageView(true), QString(), 16, 16, 0, false);  // a snapshot takes "1"
  QImage shot(16, 16, QImage::Format_RGB888);
  shot.fill(QColor(10, 200, 30));

  w.setTriggerShowMode(eTriggerShowLive);
  w.onMultiTrigger(shot);
  // The live view itself takes the picture. No tab is added, which is why the next mode starts at
  // index 2.
  EXPECT_EQ(live->canvas()->getImageValue(3, 3), QColor(10, 200, 30).rgb());

  w.setTriggerShowMode(eTriggerShowTab);
  w.onMultiTrigger(shot);
  w.onMultiTrigger(shot);
  // Triggered images share the numbering of untitled snapshots: "1" is taken, so two shots become
  // 2 and 3, and the last one ends up in front.
  EXPECT_EQ(w.viewTabs->tabText(2), "2*");
  EXPECT_EQ(w.viewTabs->tabText(3), "3*");
  EXPECT_EQ(w.viewTabs->currentIndex(), 3);

  QTemporaryDir dir;
  const QString name = dir.filePath("t.png");
  EXPECT_EQ(MainWindow::freeFileName(name), name);
  // Opening for writing creates an empty file, and the temporary closes it at once; the name being
  // taken is what counts. The free name gets a counter before the extension, starting at 0: t.png,
  // then t(0).png, then t(1).png.
  QFile(name).open(QIODevice::WriteOnly);
  EXPECT_EQ(MainWindow::freeFileName(name), dir.filePath("t(0).png"));
  QFile(dir.filePath("t(0).png")).open(QIODevice::WriteOnly);
  EXPECT_EQ(MainWindow::freeFileName(name), dir.filePath("t(1).png"));
}

// One save request runs the dialog twice: a.bmp is refused and raises the format question, whose
// answer leads back to the dialog, and b.png is then written.
TEST_F(ViewWindowTest, DialogSaveAsksAgainForAnUnsupportedTypeAndRenamesTheTab) {
  QTemporaryDir dir;
  MainWindow w;
  HvImageView* view = w.createImageView(true);
  w.addViewTab(view, QString(), 20, 20, 0, true);
  // Each dialog call takes one answer off the list, so it must hold exactly as many as the dialog
  // is expected to open.
  QStringList answers = {dir.filePath("a.bmp"), dir.filePath("b.png")};
  int asked = 0;
  // Both hooks are static and shared by all views, so the old ones are put back right after the
  // save, before any check can leave the test.
  const auto oldDialog = HvView::saveDialog;
  const auto oldQuestion = HvView::formatQuestion;
  HvView::saveDialog = [&](QWidget*, const QString&) { return answers.takeFirst(); };
  HvView::formatQuestion = [&](QWidget*) { return ++asked, 32u; };  // choose again
  w.onSaveImage();
  HvView::saveDialog = oldDialog;
  HvView::formatQuestion = oldQuestion;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("b.png")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.bmp")));
  // A successful save gives the tab the file's name without the star, clears the unsaved flag and
  // makes the file's folder the work folder.
  EXPECT_EQ(w.viewTabs->tabText(0), "b.png");
  EXPECT_FALSE(w.saveAction->isEnabled());
  EXPECT_FALSE(view->unsaved);
  EXPECT_EQ(view->filePath, dir.filePath("b.png"));
  EXPECT_EQ(w.settings().workDir, QDir(dir.path()).absolutePath());
  // Saving again overwrites the file it came from without a dialog.
  EXPECT_EQ(view->getSavePath(), dir.filePath("b.png"));
  // Only the path changes and no such file is written, so the answer follows from the name alone.
  view->filePath = dir.filePath("c.fits");
  EXPECT_FALSE(view->supportMeasure());
}

// Files named on the command line (or chosen to open) that cannot be read are named in one message with
// the reason; the others open, a FITS file among them.
TEST_F(ViewWindowTest, FilesThatCannotBeOpenedAreNamedWithTheReason) {
  // The two bad files fail differently: missing.png does not exist, while notes.png exists under
  // an image name but holds plain text.
  QTemporaryDir dir;
  QImage picture(16, 12, QImage::Format_RGB888);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(writeFitsImage(dir.filePath("frame.fits"), picture));
  QFile notes(dir.filePath("notes.png"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not an image");
  notes.close();
  MainWindow w;
  QStringList shown;
  // Collects the texts instead of showing them. The hook belongs to this window, so it needs no
  // restoring.
  w.showMessage = [&shown](const QString& text) { shown << text; };
  w.show();
  w.openImageFiles({dir.filePath("frame.fits"), dir.filePath("missing.png"), dir.filePath("notes.png")});
  ASSERT_EQ(w.viewTabs->count(), 1);
  EXPECT_EQ(w.viewTabs->tabText(0), "frame.fits");
  auto* view = qobject_cast<HvImageView*>(w.viewTabs->viewAt(0));
  ASSERT_NE(view, nullptr);
  // Images are compared in one pixel format, since the FITS reader may deliver another than the
  // one written.
  EXPECT_EQ(view->getCurImage().convertToFormat(QImage::Format_RGB888), picture);
  // Two failures still give a single message.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("missing.png: " + tr_key("ids_filemissing"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("notes.png: ")) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("frame.fits")) << shown[0].toStdString();
}

}  // namespace
