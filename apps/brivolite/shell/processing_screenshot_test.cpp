// The real program under Xvfb with an emulated camera, stitching a panning stage and focus-stacking a focus
// sweep from the processing bar. The pictures stay in the build folder: brivolite-stitch-live.png (the growing
// canvas with the live frame, its quality frame and sharpness bar), brivolite-stitch-result.png (the cropped
// stitched image), brivolite-edf-live.png (the fused image with the live inset) and brivolite-edf-result.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testing/scene.h"
#include "walk_run.h"

namespace {

struct ProcessingRun {
  QString out;
  QTemporaryDir home;
};

// Runs the walk `mode` on the emulated colour camera with the emulator options `scene` (and `more` for the
// walk); false when skipped.
bool runProcessing(ProcessingRun& r, int mode, const QStringList& scene, const QString& live, const QString& result,
                   const QStringList& more = {}, int timeoutMs = 120000) {
  QFile::remove(live);
  QFile::remove(result);
  const WalkRun run =
      runWalk(QStringList({"--product", "0x6310"}) + scene,
              QStringList({"--walk", QString::number(mode), "--file-shot", live, "--screenshot", result}) + more,
              r.home, timeoutMs);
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

// Where the edges of the emulator's chart lie in a stitched image of it, against where the chart puts them with
// its top-left at the image's: for each colour patch and step of the grey ramp, the strongest step of
// brightness across each of its four edges within 12 pixels, on the stretch of the edge the image holds (opaque
// pixels). The signed distances, of the vertical edges (x) and of the horizontal ones (y).
struct ChartEdges {
  std::vector<double> x, y;
};
ChartEdges chartEdges(const QImage& image, QSize chart) {
  using brivo::testing::ChartPatch;
  using brivo::testing::Scene;
  std::vector<ChartPatch> parts = Scene::ChartPatches();
  for (const ChartPatch& p : Scene::GreyRamp()) parts.push_back(p);
  const QImage rgba = image.convertToFormat(QImage::Format_ARGB32);
  auto grey = [&rgba](int x, int y) {
    const QRgb p = rgba.pixel(x, y);
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
  };
  auto opaque = [&rgba](int x, int y) {
    return x >= 0 && y >= 0 && x < rgba.width() && y < rgba.height() && qAlpha(rgba.pixel(x, y)) == 255;
  };
  ChartEdges found;
  constexpr int kReach = 12;
  for (const ChartPatch& p : parts) {
    const double W = chart.width(), H = chart.height();
    const double x0 = double(p.x0) * W, x1 = double(p.x1) * W, y0 = double(p.y0) * H, y1 = double(p.y1) * H;
    for (int e = 0; e < 4; ++e) {
      // Across a vertical edge at x along the middle half of its rows, or a horizontal one likewise.
      const bool vertical = e < 2;
      const double at = e == 0 ? x0 : e == 1 ? x1 : e == 2 ? y0 : y1;
      const double from = vertical ? y0 : x0, to = vertical ? y1 : x1;
      const int a = int(from + (to - from) / 4), b = int(to - (to - from) / 4);
      const long c = std::lround(at);
      std::vector<double> profile(2 * kReach + 1, 0);
      bool whole = b > a;
      for (int k = -kReach; k <= kReach && whole; ++k)
        for (int t = a; t < b && whole; ++t) {
          const int x = vertical ? int(c) + k : t, y = vertical ? t : int(c) + k;
          whole = opaque(x, y);
          if (whole) profile[size_t(k + kReach)] += grey(x, y);
        }
      if (!whole) continue;
      // The step between pixels k - 1 and k lies at k (pixel i spans i to i + 1).
      int best = 0;
      double strongest = 0;
      for (int k = 1; k <= 2 * kReach; ++k) {
        const double d = std::abs(profile[size_t(k)] - profile[size_t(k - 1)]);
        if (d > strongest) {
          strongest = d;
          best = k;
        }
      }
      // A ramp step beside the ground of nearly its brightness has no edge to find.
      if (strongest < 8.0 * (b - a)) continue;
      (vertical ? found.x : found.y).push_back(double(c + best - kReach) - at);
    }
  }
  return found;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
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

// The emulator's raster pan over its chart, stitched at two live sizes for long enough to cover the chart: the
// saved image is one chart (the chart's size at the frames' scale; the field of view is half the chart's
// width) with every edge of its patches and ramp steps at its place, and where no frame was laid it holds
// nothing (transparent), not the canvas's checkerboard. It is saved as PNG: only its transparency tells where
// frames were laid, and a chart's edge is looked for only there (in a JPG the border between the laid frames
// and the empty background would pass for an edge out of place).
TEST(ProcessingScreenshot, StitchingTheRasterPanMakesOneChartInPlace) {
  const QString build = BRIVOLITE_BUILD_DIR;
  for (const QSize live : {QSize(680, 510), QSize(1024, 768)}) {
    const QString size = QString("%1x%2").arg(live.width()).arg(live.height());
    ProcessingRun r;
    if (!runProcessing(r, 6, {"--stage", "raster:6"}, build + "/brivolite-stitch-raster-" + size + "-live.png",
                       build + "/brivolite-stitch-raster-" + size + ".png",
                       {"--preview", size, "--stitch-frames", "460", "--save-type", "png"}, 300000))
      GTEST_SKIP() << "xvfb-run or brivo-emucam is missing";
    const QRegularExpressionMatch saved = find(r.out, "stitch: file (\\S+)");
    const QImage result(saved.captured(1));
    ASSERT_FALSE(result.isNull()) << saved.captured(1).toStdString();
    ASSERT_TRUE(result.hasAlphaChannel()) << saved.captured(1).toStdString();
    const QSize chart(2 * live.width(), 2 * live.width() * 3 / 4);
    EXPECT_NEAR(result.width(), chart.width(), 6) << size.toStdString();
    EXPECT_NEAR(result.height(), chart.height(), 6) << size.toStdString();
    // One chart in place: its edges agree on one position, that of the image's top-left, within a few pixels
    // (a copy of a part, or a row of frames placed off, moves its edges by tens to hundreds). The edges are
    // found to a whole pixel, and the placements drift by up to about three over the raster.
    const ChartEdges edges = chartEdges(result, chart);
    EXPECT_GE(edges.x.size() + edges.y.size(), 40u) << size.toStdString() << ": edges of the chart found";
    const double sx = median(edges.x), sy = median(edges.y);
    EXPECT_LE(std::abs(sx), 4) << size.toStdString();
    EXPECT_LE(std::abs(sy), 4) << size.toStdString();
    int off = 0;
    std::string list;
    for (double d : edges.x) off += std::abs(d - sx) > 4.5, list += " x" + std::to_string(int(d));
    for (double d : edges.y) off += std::abs(d - sy) > 4.5, list += " y" + std::to_string(int(d));
    EXPECT_EQ(off, 0) << size.toStdString() << ": edges out of place:" << list;
    int empty = 0;
    for (int y = 0; y < result.height(); ++y)
      for (int x = 0; x < result.width(); ++x) empty += qAlpha(result.pixel(x, y)) == 0;
    EXPECT_GT(empty, 0) << "the corners the raster never reaches whole stay empty";
  }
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
