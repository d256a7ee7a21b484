// Automatic counting (the OTSU dark count with the circle approximation: segmentation, labels, the measures of
// every object and the image with the objects drawn) of 20 MP images with 5,000 to 12,000 dark objects, against
// the same work done with plain OpenCV calls: the image turned top row first, grey, OTSU, the holes filled (a
// flood of the background from the border) unless the count keeps them, connected components with statistics
// (area, centroid), the outlines for the perimeters (with holes: every outline, each added to the object whose
// pixel it starts on), the circle radius, the objects drawn filled into a copy that is turned back into a DIB.
// Scenes: separate discs; ellipses of many shapes, some touching; rings, a third with a disc in the hole (with
// and without holes); a net of cell walls around nuclei, one object with thousands of holes. Both sides use
// OpenCV's threads as configured in this one process; every record and the drawn image are compared before any
// figure is printed. Goal: ours within 1.2 times OpenCV's time (a ratio of at least 0.83).
//
// Usage: bench_count [WORD [THREADS]]: only the scenes whose name holds WORD ("" for all); OpenCV's threads,
// for both sides (default: as OpenCV chooses).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/fair.h"
#include "count/segm_library.h"
#include "shell/libraries.h"

namespace {

constexpr int kWidth = 5472, kHeight = 3648;  // 19.96 MP

enum class Kind { Discs, Blobs, Rings, Net };

// Dark objects on a light, slightly noisy ground, on a jittered grid: "discs" of radius 6 to 12, none touching
// (each one object); "blobs", ellipses of other sizes, shapes and angles packed closer, so that some touch and
// join (objects counted by the peer's components); "rings" of radius 10 to 15 around a hole of 4 or more, a
// third with a disc in the hole; a "net" of walls 3 pixels wide around cells of about 60 pixels, most with a
// nucleus. `objects` is what a count with holes finds when nothing touches, `solid` what one without finds.
PackedDib Scene(Kind kind, int& objects, int& solid) {
  PackedDib dib = PackedDib::Create(kWidth, kHeight, 24);
  cv::Mat bgr(kHeight, kWidth, CV_8UC3, dib.bits(), dib.stride());
  std::mt19937 rng(7);
  cv::randu(bgr, cv::Scalar(200, 200, 200), cv::Scalar(240, 240, 240));
  const cv::Scalar dark(30, 30, 30), light(220, 220, 220);
  objects = solid = 0;
  if (kind == Kind::Net) {
    constexpr int kCell = 60;
    std::uniform_int_distribution<int> jitter(-9, 9), nucleus(6, 12), angle(0, 179), chance(0, 9);
    const int columns = kWidth / kCell + 1, rows = kHeight / kCell + 1;
    std::vector<cv::Point> corner(static_cast<size_t>(columns * rows));
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i)
        corner[static_cast<size_t>(j * columns + i)] = cv::Point(i * kCell + 10 + jitter(rng), j * kCell + 10 + jitter(rng));
    auto at = [&](int i, int j) { return corner[static_cast<size_t>(j * columns + i)]; };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        if (i + 1 < columns) cv::line(bgr, at(i, j), at(i + 1, j), dark, 3, cv::LINE_8);
        if (j + 1 < rows) cv::line(bgr, at(i, j), at(i, j + 1), dark, 3, cv::LINE_8);
      }
    objects = solid = 1;
    for (int j = 0; j + 1 < rows; ++j)
      for (int i = 0; i + 1 < columns; ++i) {
        if (chance(rng) < 3) continue;
        const cv::Point c = (at(i, j) + at(i + 1, j + 1)) / 2;
        const int a = nucleus(rng);
        cv::ellipse(bgr, c, cv::Size(a, std::max(4, a * 2 / 3)), angle(rng), 0, 360, dark, cv::FILLED, cv::LINE_8);
        ++objects;
      }
    return dib;
  }
  const int step = kind == Kind::Blobs ? 40 : 44;
  std::uniform_int_distribution<int> jitter(-6, 6), radius(6, 12), axis(4, 20), angle(0, 179), ring(10, 15), third(0, 2);
  for (int y = step / 2; y + step / 2 <= kHeight; y += step)
    for (int x = step / 2; x + step / 2 <= kWidth; x += step) {
      const cv::Point at(x + jitter(rng), y + jitter(rng));
      if (kind == Kind::Blobs) {
        const int a = axis(rng), b = std::max(3, axis(rng) / 2);
        cv::ellipse(bgr, at, cv::Size(a, b), angle(rng), 0, 360, dark, cv::FILLED, cv::LINE_8);
      } else if (kind == Kind::Rings) {
        const int outer = ring(rng), hole = std::uniform_int_distribution<int>(4, outer - 5)(rng);
        cv::circle(bgr, at, outer, dark, cv::FILLED, cv::LINE_8);
        cv::circle(bgr, at, hole, light, cv::FILLED, cv::LINE_8);
        if (third(rng) == 0) {
          cv::circle(bgr, at, hole - 3, dark, cv::FILLED, cv::LINE_8);
          ++objects;
        }
      } else {
        cv::circle(bgr, at, radius(rng), dark, cv::FILLED, cv::LINE_8);
      }
      ++objects;
      ++solid;
    }
  return dib;
}

cv::Mat RowsOf(const PackedDib& dib) {
  return cv::Mat(dib.height(), dib.width(), CV_8UC3, const_cast<uint8_t*>(dib.bits()), dib.stride());
}

// The OpenCV side: the records (numbered in label order, as ours) and the drawn DIB.
struct PeerCount {
  std::vector<count::SegmResult> records;
  PackedDib image;
};

PeerCount OpenCvCount(const PackedDib& scene, const IpexSegmParams& p) {
  cv::Mat bgr, grey, mask, labels, stats, centroids;
  cv::flip(RowsOf(scene), bgr, 0);
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  if (!p.withHoles) {
    // Objects without their holes: the background that the border does not reach (4-connected, as the holes
    // of 8-connected objects are) joins the objects.
    cv::Mat ground;
    cv::copyMakeBorder(mask, ground, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::floodFill(ground, cv::Point(0, 0), cv::Scalar(255), nullptr, cv::Scalar(), cv::Scalar(), 4);
    mask |= ~ground(cv::Rect(1, 1, mask.cols, mask.rows));
  }
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, p.withHoles ? cv::RETR_LIST : cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<double> perimeter(static_cast<size_t>(std::max(n, 1)), 0.0);
  for (const auto& c : contours)
    if (!c.empty()) perimeter[static_cast<size_t>(labels.at<int>(c[0]))] += cv::arcLength(c, true);
  PeerCount out;
  cv::Mat drawn = bgr.clone();
  const cv::Scalar colour(p.outline[0], p.outline[1], p.outline[2]);
  for (int k = 1; k < n; ++k) {
    count::SegmResult r{};
    r.area = stats.at<int>(k, cv::CC_STAT_AREA);
    r.x = static_cast<float>(centroids.at<double>(k, 0));
    r.y = static_cast<float>(centroids.at<double>(k, 1));
    r.axis1 = static_cast<float>(std::sqrt(r.area / CV_PI));
    r.perimeter = perimeter[static_cast<size_t>(k)];
    r.number = k;
    out.records.push_back(r);
    cv::circle(drawn, cv::Point(cvRound(r.x), cvRound(r.y)), std::max(1, cvRound(r.axis1)), colour, cv::FILLED);
  }
  out.image = PackedDib::Create(kWidth, kHeight, 24);
  cv::Mat rows = RowsOf(out.image);
  cv::flip(drawn, rows, 0);
  return out;
}

// The first difference between the two counts, or empty.
std::string Difference(const count::CountRun& ours, const PeerCount& peer) {
  char what[400];
  if (ours.records.size() != peer.records.size()) {
    std::snprintf(what, sizeof what, "%zu objects against %zu", ours.records.size(), peer.records.size());
    return what;
  }
  for (size_t i = 0; i < ours.records.size(); ++i) {
    const count::SegmResult &a = ours.records[i], &b = peer.records[i];
    if (a.number != b.number || a.area != b.area || std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y - b.y) > 1e-3f ||
        std::fabs(a.axis1 - b.axis1) > 1e-4f || std::fabs(a.perimeter - b.perimeter) > 1e-9 * b.perimeter) {
      std::snprintf(what, sizeof what, "object %zu: (%g, %g) r %g area %g perimeter %g against (%g, %g) r %g area %g perimeter %g",
                    i + 1, double(a.x), double(a.y), double(a.axis1), double(a.area), double(a.perimeter), double(b.x),
                    double(b.y), double(b.axis1), double(b.area), double(b.perimeter));
      return what;
    }
  }
  const cv::Mat mine = RowsOf(ours.image), theirs = RowsOf(peer.image);
  if (mine.size() != theirs.size() || cv::norm(mine, theirs, cv::NORM_INF) != 0) return "the drawn images differ";
  return {};
}

struct SceneCase {
  const char* name;
  Kind kind;
  bool holes;
};

int Run(const SceneCase& c) {
  int objects = 0, solid = 0;
  const PackedDib scene = Scene(c.kind, objects, solid);

  count::OutlineSettings outline;
  outline.approximation = 1;
  outline.withHoles = c.holes;
  const IpexSegmParams params = count::MakeSegmParams(outline, count::CountSettings{}, 0);
  count::CountRun ours;
  PeerCount theirs;
  fair::Side mine{[&] { ours = {}; }, [&] { ours = count::CountImage(scene.get(), count::kOtsuDark, params); }};
  fair::Side peer{[&] { theirs = {}; }, [&] { theirs = OpenCvCount(scene, params); }};
  fair::Rounds rounds;
  rounds.minRounds = 5;
  rounds.maxRounds = 9;
  rounds.budgetMs = 4000;
  const fair::Timing t = fair::Alternate(mine, peer, rounds);
  const int expected = c.holes ? objects : solid;
  if (c.kind != Kind::Blobs && ours.records.size() != static_cast<size_t>(expected)) {
    std::printf("%s: counted %zu objects of %d drawn\n", c.name, ours.records.size(), expected);
    return 1;
  }
  if (const std::string d = Difference(ours, theirs); !d.empty()) {
    std::printf("%s: the counts differ: %s\n", c.name, d.c_str());
    return 1;
  }
  const double n = static_cast<double>(ours.records.size());
  std::printf("%s: %d x %d, %zu objects (%d drawn), records and drawn images equal; OpenCV threads %d; medians of "
              "%zu alternating rounds\n",
              c.name, kWidth, kHeight, ours.records.size(), objects, cv::getNumThreads(), t.oursMs.size());
  std::printf("ours   %8.1f ms  %9.0f objects/s\n", t.Ours(), n / (t.Ours() / 1e3));
  std::printf("OpenCV %8.1f ms  %9.0f objects/s (the same steps in plain OpenCV calls)\n", t.Peer(), n / (t.Peer() / 1e3));
  std::printf("target count-20MP-%s: %.2f (goal 0.83)\n", c.name, t.Ratio());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (argc > 2) cv::setNumThreads(std::atoi(argv[2]));
  ShippedMakerLibraries().IpexInit();
  const SceneCase scenes[] = {{"discs", Kind::Discs, false},
                              {"blobs", Kind::Blobs, false},
                              {"rings", Kind::Rings, false},
                              {"rings-holes", Kind::Rings, true},
                              {"net-holes", Kind::Net, true}};
  int failed = 0;
  for (const SceneCase& c : scenes) {
    if (only.empty() || std::string(c.name).find(only) != std::string::npos)
      failed |= Run(c);
    else
      std::printf("%s: skipped (not asked for)\n", c.name);
  }
  return failed;
}
