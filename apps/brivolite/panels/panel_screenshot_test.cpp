// The real program under Xvfb with an emulated camera, walking the histogram, dark-field and trigger panels
// as a person would; the pictures stay in the build folder (brivolite-dark-histogram.png, brivolite-trigger.png).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs the program on the emulated `product` with the walk `mode`; returns its output, empty when skipped.
QString runWalk(const char* product, int mode, const QString& picture) {
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  const QString emucam = QFileInfo(BRIVOLITE_EXE).absolutePath() + "/brivo-emucam";
  if (!QFileInfo::exists(BRIVOLITE_WALK)) return {};
  if (xvfb.isEmpty() || !QFileInfo::exists(emucam)) return {};
  QFile::remove(picture);
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.insert("XDG_CONFIG_HOME", home.path());
  env.insert("HOME", home.path());
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(xvfb, {"-a", "-s", "-screen 0 1280x860x24", emucam, "--product", product, "--", BRIVOLITE_WALK, "--walk",
                   QString::number(mode), "--screenshot", picture});
  EXPECT_TRUE(run.waitForFinished(120000)) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
  return QString::fromUtf8(run.readAllStandardOutput());
}

#ifdef BRIVOLITE_CAMERA_LIB
TEST(PanelScreenshot, ADarkFrameCorrectsTheLiveImageAndTheHistogramFollowsIt) {
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-dark-histogram.png";
  const QString out = runWalk("0x6310", 3, shot);
  if (out.isEmpty()) GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
  const QRegularExpressionMatch m =
      QRegularExpression(
          "panels: histogram ([\\d.]+) channel (\\d) dark (\\d) corrected mean ([-\\d.]+) plain mean "
          "([-\\d.]+)")
          .match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  EXPECT_DOUBLE_EQ(m.captured(1).toDouble(), 1.0);  // normalised: the tallest bin reaches the top
  EXPECT_EQ(m.captured(2).toInt(), 3);              // a colour camera shows red, green and blue together
  EXPECT_EQ(m.captured(3).toInt(), 1);
  // The dark frame is of the same chart: subtracting it leaves next to nothing.
  EXPECT_LT(m.captured(4).toDouble(), 10.0);
  EXPECT_GT(m.captured(5).toDouble(), 40.0);
  EXPECT_FALSE(QImage(shot).isNull());
}

TEST(PanelScreenshot, ASoftwareTriggeredSequenceTakesItsCountAndEnds) {
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-trigger.png";
  const QString out = runWalk("0x8309", 4, shot);
  if (out.isEmpty()) GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
  const QRegularExpressionMatch m = QRegularExpression("trigger: mode (\\d) images (\\d+) running (\\d)").match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  EXPECT_EQ(m.captured(1).toInt(), 1);
  EXPECT_EQ(m.captured(2).toInt(), 3);
  EXPECT_EQ(m.captured(3).toInt(), 0);
  EXPECT_FALSE(QImage(shot).isNull());
}
#endif

}  // namespace
