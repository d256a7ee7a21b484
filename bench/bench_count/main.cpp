// Automatic counting (the OTSU dark count with the circle approximation: segmentation, labels, the measures of
// every object and the image with the objects drawn) of 20 MP images with about 10,000 dark objects (separate
// discs; ellipses of many shapes, some touching), against the same work done with plain OpenCV calls: the image
// turned top row first, grey, OTSU, the holes filled (a flood of the background from the border), connected
// components with statistics (area, centroid), the outlines for the perimeters, the circle radius, the objects
// drawn filled into a copy that is turned back into a DIB. Both sides use OpenCV's threads as configured in this
// one process; every record and the drawn image are compared before any figure is printed.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/fair.h"
#include "count/segm_library.h"
#include "shell/libraries.h"

namespace {

constexpr int kWidth = 5472, kHeight = 3648;  // 19.96 MP

// Dark objects on a light, slightly noisy ground, on a jittered grid: "discs" of radius 6 to 12, none touching
// (each one object); or "blobs", ellipses of other sizes, shapes and angles packed closer, so that some touch
// and join (objects counted by the peer's components).
PackedDib Scene(bool blobs, int& objects) {
  PackedDib dib = PackedDib::Create(kWidth, kHeight, 24);
  cv::Mat bgr(kHeight, kWidth, CV_8UC3, dib.bits(), dib.stride());
  std::mt19937 rng(7);
  cv::randu(bgr, cv::Scalar(200, 200, 200), cv::Scalar(240, 240, 240));
  objects = 0;
  const int step = blobs ? 40 : 44;
  std::uniform_int_distribution<int> jitter(-6, 6), radius(6, 12), axis(4, 20), angle(0, 179);
  for (int y = step / 2; y + step / 2 <= kHeight; y += step)
    for (int x = step / 2; x + step / 2 <= kWidth; x += step) {
      const cv::Point at(x + jitter(rng), y + jitter(rng));
      if (blobs) {
        const int a = axis(rng), b = std::max(3, axis(rng) / 2);
        cv::ellipse(bgr, at, cv::Size(a, b), angle(rng), 0, 360, cv::Scalar(30, 30, 30), cv::FILLED, cv::LINE_8);
      } else {
        cv::circle(bgr, at, radius(rng), cv::Scalar(30, 30, 30), cv::FILLED, cv::LINE_8);
      }
      ++objects;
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
  // Objects without their holes: the background that the border does not reach (4-connected, as the holes of
  // 8-connected objects are) joins the objects.
  cv::Mat ground;
  cv::copyMakeBorder(mask, ground, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(ground, cv::Point(0, 0), cv::Scalar(255), nullptr, cv::Scalar(), cv::Scalar(), 4);
  cv::Mat solid = mask | ~ground(cv::Rect(1, 1, mask.cols, mask.rows));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(solid, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  const int n = cv::connectedComponentsWithStats(solid, labels, stats, centroids, 8, CV_32S);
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
        std::fabs(a.axis1 - b.axis1) > 1e-4f || std::fabs(a.perimeter - b.perimeter) > 1e-6) {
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

int Run(bool blobs) {
  int drawn = 0;
  const PackedDib scene = Scene(blobs, drawn);

  count::OutlineSettings outline;
  outline.approximation = 1;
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
  if (!blobs && ours.records.size() != static_cast<size_t>(drawn)) {
    std::printf("counted %zu objects of %d drawn\n", ours.records.size(), drawn);
    return 1;
  }
  if (const std::string d = Difference(ours, theirs); !d.empty()) {
    std::printf("the counts differ: %s\n", d.c_str());
    return 1;
  }
  const double n = static_cast<double>(ours.records.size());
  std::printf("%s: %d x %d, %zu objects (%d drawn), records and drawn images equal; OpenCV threads %d; medians of %zu "
              "alternating rounds\n",
              blobs ? "blobs" : "discs", kWidth, kHeight, ours.records.size(), drawn, cv::getNumThreads(), t.oursMs.size());
  std::printf("ours   %8.1f ms  %9.0f objects/s\n", t.Ours(), n / (t.Ours() / 1e3));
  std::printf("OpenCV %8.1f ms  %9.0f objects/s (the same steps in plain OpenCV calls)\n", t.Peer(), n / (t.Peer() / 1e3));
  std::printf("target count-20MP-10k%s: %.2f (goal 0.5)\n", blobs ? "-blobs" : "", t.Ratio());
  return 0;
}

}  // namespace

int main() {
  ShippedMakerLibraries().IpexInit();
  const int discs = Run(false);
  const int blobs = Run(true);
  return discs != 0 ? discs : blobs;
}
