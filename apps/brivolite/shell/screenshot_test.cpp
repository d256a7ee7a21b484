// The real program under Xvfb with an image tab; the picture stays in the build folder for a person to look
// at (brivolite-main-window.png).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "walk_run.h"

TEST(Screenshot, MainWindowWithDocksAndAnImageTab) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString build = BRIVOLITE_BUILD_DIR;
  const QString sample = build + "/brivolite-sample.png";
  const QString shot = build + "/brivolite-main-window.png";
  QFile::remove(shot);
  QImage image(640, 480, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 640, 480);
  g.setColorAt(0, QColor(20, 40, 90));
  g.setColorAt(1, QColor(230, 180, 60));
  p.fillRect(image.rect(), g);
  p.setPen(QPen(Qt::white, 4));
  p.drawEllipse(QPoint(320, 240), 150, 150);
  p.drawLine(170, 240, 470, 240);
  p.end();
  ASSERT_TRUE(image.save(sample));

  QTemporaryDir home;
  const WalkRun run = runWalk({}, {"--screenshot", shot, sample}, home, 60000);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

  // Closing the window stored the settings where the next run reads them.
  QSettings stored(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat);
  EXPECT_EQ(stored.value("PanelWidth").toInt(), 360);
  EXPECT_EQ(stored.value("SaveRules_Image").toInt(), 4);
  EXPECT_EQ(stored.value("DefaultWorkDir").toString(), QFileInfo(sample).absolutePath());

  const QImage picture(shot);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(1280, 860));
  // The sample's dark blue corner shows in the image tab: far more of it than the blue of the icons.
  int sampleBlue = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      sampleBlue += c.blue() > c.red() + 40 && c.red() < 80;
    }
  EXPECT_GT(sampleBlue, 5000);
}

// The window in German on a live emulated camera, for a person to read (brivolite-german.png).
TEST(Screenshot, TheWindowInGermanOnALiveCamera) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-german.png";
  QFile::remove(shot);
  QTemporaryDir home;
  QSettings(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat).setValue("SettingLang", "de");
  const WalkRun run = runWalk({"--product", "0x6310"}, {"--walk", "1", "--screenshot", shot}, home);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("screenshot: tabs 1")) << run.out.toStdString();
  EXPECT_EQ(QImage(shot).size(), QSize(1280, 860));
  EXPECT_EQ(QSettings(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat).value("SettingLang"), "de");
}

// Qt's own texts in German: the save dialog and its question whether to replace a file, pictured for a person
// to read (brivolite-qt-texts-save-dialog.png, brivolite-qt-texts-replace.png); the file stays as it was.
TEST(Screenshot, QtsOwnSaveDialogAndReplaceQuestionSpeakGerman) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  QTemporaryDir home;
  const QString sample = home.filePath("sample.png");
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 160));
  ASSERT_TRUE(image.save(sample));
  QFile original(sample);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  QSettings(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat).setValue("SettingLang", "de");
  const QString prefix = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-qt-texts";
  const WalkRun run = runWalk({}, {"--qt-texts", prefix, "--screenshot", prefix + ".png", sample}, home, 60000);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("qt texts: save dialog")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("überschrieben")) << run.out.toStdString();
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
}
