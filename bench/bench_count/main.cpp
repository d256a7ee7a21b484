// Automatic counting (the OTSU dark count: segmentation, labels, the measures of every object and the image
// with the objects drawn) of a 20 MP image with about 10,000 dark discs, against a plain OpenCV
// connectedComponentsWithStats on the same thresholded image. Both use OpenCV's threads as configured; the
// object counts are compared before any figure is printed.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <random>

#include "common/fair.h"
#include "count/segm_library.h"
#include "shell/libraries.h"

namespace {

constexpr int kWidth = 5472, kHeight = 3648;  // 19.96 MP

// Discs of radius 6 to 12 on a jittered grid, none touching; dark on a light, slightly noisy ground.
PackedDib Scene(int& objects) {
  PackedDib dib = PackedDib::Create(kWidth, kHeight, 24);
  cv::Mat bgr(kHeight, kWidth, CV_8UC3, dib.bits(), dib.stride());
  std::mt19937 rng(7);
  cv::randu(bgr, cv::Scalar(200, 200, 200), cv::Scalar(240, 240, 240));
  objects = 0;
  const int step = 44;
  std::uniform_int_distribution<int> jitter(-6, 6), radius(6, 12);
  for (int y = step / 2; y + step / 2 <= kHeight; y += step)
    for (int x = step / 2; x + step / 2 <= kWidth; x += step) {
      cv::circle(bgr, cv::Point(x + jitter(rng), y + jitter(rng)), radius(rng), cv::Scalar(30, 30, 30), cv::FILLED,
                 cv::LINE_8);
      ++objects;
    }
  return dib;
}

}  // namespace

int main() {
  ShippedMakerLibraries().IpexInit();
  int drawn = 0;
  const PackedDib scene = Scene(drawn);
  const cv::Mat bgr(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(scene.bits()), scene.stride());
  cv::Mat grey, mask;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);

  count::OutlineSettings outline;
  outline.approximation = 1;
  const IpexSegmParams params = count::MakeSegmParams(outline, count::CountSettings{}, 0);
  size_t ours = 0;
  int theirs = 0;
  cv::Mat labels, stats, centroids;
  fair::Side mine{nullptr, [&] {
                    count::CountRun run = count::CountImage(scene.get(), count::kOtsuDark, params);
                    ours = run.records.size();
                  }};
  fair::Side peer{nullptr, [&] {
                    theirs = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S) - 1;
                  }};
  fair::Rounds rounds;
  rounds.minRounds = 5;
  rounds.maxRounds = 9;
  rounds.budgetMs = 4000;
  const fair::Timing t = fair::Alternate(mine, peer, rounds);
  if (ours != static_cast<size_t>(theirs) || ours != static_cast<size_t>(drawn)) {
    std::printf("object counts differ: ours %zu, OpenCV %d, drawn %d\n", ours, theirs, drawn);
    return 1;
  }
  std::printf("%d x %d, %zu objects; OpenCV threads %d; medians of %zu alternating rounds\n", kWidth, kHeight, ours,
              cv::getNumThreads(), t.oursMs.size());
  std::printf("ours   %8.1f ms  %9.0f objects/s\n", t.Ours(), static_cast<double>(ours) / (t.Ours() / 1e3));
  std::printf("OpenCV %8.1f ms  %9.0f objects/s (connected components with statistics only)\n", t.Peer(),
              static_cast<double>(ours) / (t.Peer() / 1e3));
  std::printf("target count-20MP-10k: %.2f (goal 0.5)\n", t.Ratio());
  return 0;
}
