/*
 * Finds candidate shifts between two images by normalising their cross-spectrum to pure phase,
 * transforming back and taking the strongest peaks in turn.
 */
#include "phase_peaks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace liveproc {

std::vector<cv::Point> PhasePeaks(const cv::Mat& a, const cv::Mat& b, int peaks) {
  const cv::Size size(cv::getOptimalDFTSize(std::max(a.cols, b.cols)), cv::getOptimalDFTSize(std::max(a.rows, b.rows)));
  auto spectrum = [&](const cv::Mat& m) {
    cv::Mat f = cv::Mat::zeros(size, CV_32F), out;
    m.convertTo(f(cv::Rect(0, 0, m.cols, m.rows)), CV_32F);
    // Subtracting the mean over the image area only keeps the zero padding from forming a step at
    // its border.
    f(cv::Rect(0, 0, m.cols, m.rows)) -= cv::mean(m)[0];
    cv::dft(f, out, cv::DFT_COMPLEX_OUTPUT);
    return out;
  };
  cv::Mat cross, surface;
  cv::mulSpectrums(spectrum(b), spectrum(a), cross, 0, true);
  std::vector<cv::Mat> parts;
  cv::split(cross, parts);
  cv::Mat magnitude;
  cv::magnitude(parts[0], parts[1], magnitude);
  // Keeps empty frequency bins from dividing by zero.
  magnitude += cv::Scalar(1e-9);
  parts[0] /= magnitude;
  parts[1] /= magnitude;
  cv::merge(parts, cross);
  cv::idft(cross, surface, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
  std::vector<cv::Point> out;
  for (int k = 0; k < peaks; ++k) {
    cv::Point at;
    cv::minMaxLoc(surface, nullptr, nullptr, nullptr, &at);
    // Blanks the peak's surroundings so the next pass finds a different one.
    cv::circle(surface, at, 3, cv::Scalar(-1e9), -1);
    // With width 300, a peak at x = 290 yields both 290 and -10.
    for (int wx = 0; wx < 2; ++wx)
      for (int wy = 0; wy < 2; ++wy) out.emplace_back(at.x - wx * size.width, at.y - wy * size.height);
  }
  return out;
}

}  // namespace liveproc
