// The real program under Xvfb with emulated UVC cameras: a camera of the register-mailbox family (listed as
// TARVO2P) and an extension-unit camera open from the list and show live with their families' panels;
// unplugging closes the live tab. The pictures stay in the build folder for a person to look at:
// brivolite-uvc-live-view.png, brivolite-uvc-xu-live-view.png, brivolite-uvc-unplugged.png.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include "walk_run.h"

namespace {

// Saturated chart colours right of the camera column: the live image is there, in true colours.
int chartPixels(const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 370; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      n += (c.red() > 170 && c.green() < 80 && c.blue() < 80) + (c.green() > 140 && c.red() < 80 && c.blue() < 80) +
           (c.blue() > 170 && c.red() < 80 && c.green() < 90);
    }
  return n;
}

}  // namespace

TEST(UvcLiveScreenshot, EachUvcFamilyOpensFromTheListAndShowsLive) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  for (const auto& [id, file] : {std::pair{"50010547", "brivolite-uvc-live-view.png"},
                                 std::pair{"aa47510b", "brivolite-uvc-xu-live-view.png"}}) {
    const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/" + file;
    QFile::remove(shot);
    QTemporaryDir home;
    const WalkRun run = runWalk({"--uvc", id}, {"--walk", "1", "--screenshot", shot}, home);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << id;
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("screenshot: tabs 1")) << run.out.toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << id;
    EXPECT_GT(chartPixels(picture), 1000) << id;
  }
}

// Unplugged while live, the camera closes with its live tab; plugged back, it is listed and opens and streams
// again, also the second time round.
TEST(UvcLiveScreenshot, UnpluggedWhileLiveItClosesAndOpensAgainOncePluggedBack) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-uvc-replugged.png";
  QTemporaryDir home;
  const WalkRun run = runWalk({"--uvc", "0547abcd"}, {"--walk", "1", "--replug-uvc", "--screenshot", shot}, home);
  if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("walk: live before unplug 1")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("walk: live after replug 1: 1")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("walk: live after replug 2: 1")) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains("screenshot: tabs 1")) << run.out.toStdString();
  const QImage picture(shot);
  ASSERT_FALSE(picture.isNull());
  EXPECT_GT(chartPixels(picture), 1000);
}
