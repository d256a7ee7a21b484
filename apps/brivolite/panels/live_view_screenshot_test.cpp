// The real program under Xvfb with an emulated camera: it lists the camera, opens it and shows it live. The
// picture stays in the build folder for a person to look at (brivolite-live-view.png).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

TEST(LiveScreenshot, TheEmulatedCameraOpensFromTheListAndShowsLive) {
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString bin = QFileInfo(BRIVOLITE_EXE).absolutePath();
  const QString emucam = bin + "/brivo-emucam";
  if (!QFileInfo::exists(emucam)) GTEST_SKIP() << "brivo-emucam is not built";
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-live-view.png";
  QFile::remove(shot);

  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.insert("XDG_CONFIG_HOME", home.path());
  env.insert("BRIVOLITE_SCREENSHOT", shot);
  env.insert("BRIVOLITE_OPEN_CAMERA", "2");
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(xvfb, {"-a", "-s", "-screen 0 1280x860x24", emucam, "--product", "0x6310", "--", BRIVOLITE_EXE});
  ASSERT_TRUE(run.waitForFinished(90000)) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();

  // The walk through the panels reached the camera: manual exposure, vertical flip, another resolution
  // and a snapshot in a second tab.
  const QString out = run.readAllStandardOutput();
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
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString emucam = QFileInfo(BRIVOLITE_EXE).absolutePath() + "/brivo-emucam";
  if (!QFileInfo::exists(emucam)) GTEST_SKIP() << "brivo-emucam is not built";
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-unplugged.png";
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.insert("XDG_CONFIG_HOME", home.path());
  env.insert("BRIVOLITE_SCREENSHOT", shot);
  env.insert("BRIVOLITE_OPEN_CAMERA", "1");
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(xvfb, {"-a", "-s", "-screen 0 1280x860x24", emucam, "--product", "0x6310", "--unplug-after", "2", "--",
                   BRIVOLITE_EXE});
  ASSERT_TRUE(run.waitForFinished(90000)) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
  // The picture shows the removal message over an empty tab area.
  EXPECT_TRUE(QString(run.readAllStandardOutput()).contains("screenshot: tabs 0"));
}
