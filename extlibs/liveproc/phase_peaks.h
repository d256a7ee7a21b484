// The peaks of the phase correlation of two images, for a search over offsets of up to most of an image: each
// peak read as the four offsets it stands for (the correlation wraps around). Shared by the live stitcher's
// wide search and the panorama stitcher's joining of images its features leave apart.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace liveproc {

// Offsets d at which b(p + d) shows a(p), from the `peaks` strongest peaks (four each, largest peak first); a and
// b: single-channel float images (their detail, say: shading correlates wherever the images lie).
std::vector<cv::Point> PhasePeaks(const cv::Mat& a, const cv::Mat& b, int peaks);

}  // namespace liveproc
