// The real program under Xvfb with an emulated camera, walking the histogram, dark-field and trigger panels
// as a person would, and picturing every panel; the pictures stay in the build folder (brivolite-dark-histogram.png,
// brivolite-trigger.png, brivolite-panels-*.png).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "walk_run.h"

namespace {

// Runs the program on the emulated `product` with the walk `mode`; returns its output, empty when skipped.
QString runPanelWalk(const char* product, int mode, const QString& picture) {
  QFile::remove(picture);
  QTemporaryDir home;
  const WalkRun run = runWalk({"--product", product}, {"--walk", QString::number(mode), "--screenshot", picture}, home);
  if (!run.skipped.isEmpty()) return {};
  EXPECT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  return run.out;
}

#ifdef BRIVOLITE_CAMERA_LIB
TEST(PanelScreenshot, ADarkFrameCorrectsTheLiveImageAndTheHistogramFollowsIt) {
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-dark-histogram.png";
  const QString out = runPanelWalk("0x6310", 3, shot);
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
  const QString out = runPanelWalk("0x8309", 4, shot);
  if (out.isEmpty()) GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
  const QRegularExpressionMatch m = QRegularExpression("trigger: mode (\\d) images (\\d+) running (\\d)").match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  EXPECT_EQ(m.captured(1).toInt(), 1);
  EXPECT_EQ(m.captured(2).toInt(), 3);
  EXPECT_EQ(m.captured(3).toInt(), 0);
  EXPECT_FALSE(QImage(shot).isNull());
}
// Every panel a colour camera and a triggered monochrome one show, a few at a time, in pictures to look at:
// brivolite-panels-0x6310-panels-N.png and brivolite-panels-0x8309-panels-N.png.
TEST(PanelScreenshot, EveryPanelOfAColourAndATriggeredCameraIsPictured) {
  for (const char* product : {"0x6310", "0x8309"}) {
    SCOPED_TRACE(product);
    const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-panels-" + product + ".png";
    const QString out = runPanelWalk(product, 5, shot);
    if (out.isEmpty()) GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
    const QRegularExpressionMatch m = QRegularExpression("panels: (\\d+) pictures").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const int pictures = m.captured(1).toInt();
    EXPECT_GE(pictures, 3);
    for (int i = 1; i <= pictures; ++i)
      EXPECT_FALSE(QImage(QString(BRIVOLITE_BUILD_DIR) + "/brivolite-panels-" + product + "-panels-" +
                          QString::number(i) + ".png")
                       .isNull())
          << i;
  }
}
#endif

}  // namespace
