// The real program under Xvfb with an emulated camera: it lists the camera, opens it, shows it live, works
// the panels, records and opens the saved snapshot. The pictures stay in the build folder for a person to
// look at: brivolite-live-view.png, brivolite-opened-file.png, brivolite-dock-bar.png and the dialogs
// (brivolite-trigger-options.png, brivolite-io-control.png, brivolite-time-lapse.png).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "walk_run.h"

TEST(LiveScreenshot, TheEmulatedCameraOpensFromTheListAndShowsLive) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString build = BRIVOLITE_BUILD_DIR;
  const QString shot = build + "/brivolite-live-view.png", fileShot = build + "/brivolite-opened-file.png",
                dockShot = build + "/brivolite-dock-bar.png";
  for (const QString& f : {shot, fileShot, dockShot}) QFile::remove(f);
  // Saved images and videos go below the throwaway home.
  QTemporaryDir home;
  const WalkRun run = runWalk({"--product", "0x6310"},
                              {"--walk", "2", "--screenshot", shot, "--file-shot", fileShot, "--dock-shot", dockShot,
                               "--dialog-shots", build + "/brivolite"},
                              home);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

  // The walk through the panels reached the camera: manual exposure, vertical flip, another resolution
  // and a snapshot in a second tab.
  const QString& out = run.out;
  const QRegularExpression walk(
      "walk: auto (\\d+) exposure (\\d+) vflip (\\d+) resolution (\\d+) tabs (\\d+) frame (\\d+)x(\\d+)");
  const QRegularExpressionMatch m = walk.match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  EXPECT_EQ(m.captured(1).toInt(), 0);
  EXPECT_GT(m.captured(2).toInt(), 0);
  EXPECT_EQ(m.captured(3).toInt(), 1);
  EXPECT_NE(m.captured(4).toInt(), 0);
  EXPECT_EQ(m.captured(5).toInt(), 2);
  EXPECT_NE(m.captured(6).toInt(), 1024);

  // A few seconds of video were written, and the saved snapshot opened in a tab named after its file.
  const QRegularExpressionMatch rec = QRegularExpression("record: (\\S+)").match(out);
  ASSERT_TRUE(rec.hasMatch()) << out.toStdString();
  EXPECT_TRUE(rec.captured(1).startsWith(home.path())) << rec.captured(1).toStdString();
  EXPECT_GT(QFileInfo(rec.captured(1)).size(), 10000) << rec.captured(1).toStdString();
  const QRegularExpressionMatch saved = QRegularExpression("saved: (\\S+) opened (\\d) tab (\\S+)").match(out);
  ASSERT_TRUE(saved.hasMatch()) << out.toStdString();
  EXPECT_EQ(saved.captured(2), "1");
  EXPECT_EQ(saved.captured(3), QFileInfo(saved.captured(1)).fileName());
  EXPECT_FALSE(QImage(saved.captured(1)).isNull());
  EXPECT_TRUE(out.contains("screenshot: tabs 3")) << out.toStdString();
  for (const QString& f : {fileShot, dockShot, build + "/brivolite-trigger-options.png",
                           build + "/brivolite-io-control.png", build + "/brivolite-time-lapse.png"})
    EXPECT_FALSE(QImage(f).isNull()) << f.toStdString();

  const QImage picture(shot);
  ASSERT_FALSE(picture.isNull());
  // The test chart's saturated patches show in the live tab, right of the camera column.
  int red = 0, green = 0, blue = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 370; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      green += c.green() > 180 && c.red() < 60 && c.blue() < 60;
      blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
    }
  EXPECT_GT(red + green + blue, 1000);
}

TEST(LiveScreenshot, UnpluggingTheOpenCameraClosesItsLiveTab) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-unplugged.png";
  QTemporaryDir home;
  // The walk asks the emulator to unplug the camera once it is live: a fixed time could pass before it is.
  const WalkRun run = runWalk({"--product", "0x6310"}, {"--walk", "1", "--ask-unplug", "--screenshot", shot}, home);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The camera was live when it went; the picture shows the removal message over an empty tab area.
  EXPECT_TRUE(run.out.contains("walk: live before unplug 1")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("screenshot: tabs 0")) << run.out.toStdString();
}
