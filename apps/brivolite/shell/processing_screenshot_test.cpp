// The real program under Xvfb with an emulated camera, stitching a panning stage and focus-stacking a focus
// sweep from the processing bar. The pictures stay in the build folder: brivolite-stitch-live.png (the growing
// canvas with the live frame, its quality frame and sharpness bar), brivolite-stitch-result.png (the cropped
// stitched image), brivolite-edf-live.png (the fused image with the live inset) and brivolite-edf-result.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "walk_run.h"

namespace {

struct ProcessingRun {
  QString out;
  QTemporaryDir home;
};

// Runs the walk `mode` on the emulated colour camera with the emulator options `scene`; empty when skipped.
bool runProcessing(ProcessingRun& r, int mode, const QStringList& scene, const QString& live, const QString& result) {
  QFile::remove(live);
  QFile::remove(result);
  const WalkRun run = runWalk(QStringList({"--product", "0x6310"}) + scene,
                              {"--walk", QString::number(mode), "--file-shot", live, "--screenshot", result}, r.home);
  if (!run.skipped.isEmpty()) return false;
  EXPECT_TRUE(run.finished) << "BrivoLite did not finish";
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  r.out = run.out;
  return true;
}

QRegularExpressionMatch find(const QString& out, const char* pattern) {
  const QRegularExpressionMatch m = QRegularExpression(pattern).match(out);
  EXPECT_TRUE(m.hasMatch()) << pattern << "\n" << out.toStdString();
  return m;
}

}  // namespace

#ifdef BRIVOLITE_CAMERA_LIB
TEST(ProcessingScreenshot, StitchingAPanningStageGrowsTheCanvasAndEndsInACroppedImage) {
  const QString build = BRIVOLITE_BUILD_DIR;
  ProcessingRun r;
  if (!runProcessing(r, 6, {"--stage", "raster:6"}, build + "/brivolite-stitch-live.png",
                     build + "/brivolite-stitch-result.png"))
    GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
  const QRegularExpressionMatch live =
      find(r.out, "stitch: active (\\d) edf enabled (\\d) canvas (\\d+)x(\\d+) region (\\d+)x(\\d+)");
  EXPECT_EQ(live.captured(1).toInt(), 1);
  EXPECT_EQ(live.captured(2).toInt(), 0) << "focus stacking is off while stitching runs";
  EXPECT_GT(live.captured(5).toInt(), 0);
  const QRegularExpressionMatch done = find(r.out, "stitch: done crop (\\d+)x(\\d+) processing (\\d) edf enabled (\\d)");
  const int cw = done.captured(1).toInt(), ch = done.captured(2).toInt();
  EXPECT_EQ(done.captured(3).toInt(), 0);
  EXPECT_EQ(done.captured(4).toInt(), 1);
  const QRegularExpressionMatch saved = find(r.out, "stitch: saved (\\S+) (\\d+)x(\\d+)");
  EXPECT_EQ(saved.captured(2).toInt(), cw);
  EXPECT_EQ(saved.captured(3).toInt(), ch);
  EXPECT_GT(cw, 0);
  EXPECT_FALSE(QImage(build + "/brivolite-stitch-live.png").isNull());
  EXPECT_FALSE(QImage(build + "/brivolite-stitch-result.png").isNull());
}

TEST(ProcessingScreenshot, FocusStackingASweepShowsTheFusedImageWithTheLiveInset) {
  const QString build = BRIVOLITE_BUILD_DIR;
  ProcessingRun r;
  if (!runProcessing(r, 7, {"--focus", "0:6:30"}, build + "/brivolite-edf-live.png", build + "/brivolite-edf-result.png"))
    GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
  const QRegularExpressionMatch live = find(r.out, "edf: results (\\d+) inset (\\d+)x(\\d+) visible (\\d) stitch enabled (\\d)");
  EXPECT_GT(live.captured(1).toInt(), 0);
  EXPECT_EQ(live.captured(2).toInt(), 300);
  EXPECT_EQ(live.captured(4).toInt(), 1);
  EXPECT_EQ(live.captured(5).toInt(), 0);
  const QRegularExpressionMatch done = find(r.out, "edf: done (\\d+)x(\\d+) inset visible (\\d)");
  EXPECT_EQ(done.captured(3).toInt(), 0);
  const QRegularExpressionMatch saved = find(r.out, "edf: saved (\\S+) (\\d+)x(\\d+)");
  EXPECT_EQ(saved.captured(2), done.captured(1));
  EXPECT_EQ(saved.captured(3), done.captured(2));
  EXPECT_FALSE(QImage(build + "/brivolite-edf-live.png").isNull());
  EXPECT_FALSE(QImage(build + "/brivolite-edf-result.png").isNull());
}
#endif
