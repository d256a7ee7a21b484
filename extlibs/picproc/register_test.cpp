// Registration: the matcher undoes shifts, rotations and small scale changes to a fraction of a pixel, says
// when two images do not match, and the entropy pick finds the sharpest image of a stack.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cmath>

#include "test_support.h"

using namespace picproc_test;

namespace {

// The transform (about the centre) of the scene seen through a shifted, rotated and scaled camera.
cv::Mat Moved(const cv::Mat& scene, double dx, double dy, double degrees, double scale) {
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(scene.cols) / 2, static_cast<float>(scene.rows) / 2), degrees, scale);
  m.at<double>(0, 2) += dx;
  m.at<double>(1, 2) += dy;
  cv::Mat out;
  cv::warpAffine(scene, out, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
  return out;
}

// What is left between two images: shift (pixels, at the centre) and rotation (degrees), measured with ECC
// over the middle of the picture.
void Residual(const cv::Mat& a, const cv::Mat& b, double& pixels, double& degrees) {
  const cv::Rect mid(a.cols / 6, a.rows / 6, a.cols * 2 / 3, a.rows * 2 / 3);
  cv::Mat ga = Grey(a)(mid), gb = Grey(b)(mid);
  cv::Mat warp = cv::Mat::eye(2, 3, CV_32F);
  cv::findTransformECC(ga, gb, warp, cv::MOTION_EUCLIDEAN,
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-7), cv::noArray(), 3);
  const double cx = mid.width / 2.0, cy = mid.height / 2.0;
  cv::Mat w;
  warp.convertTo(w, CV_64F);
  const double x = w.at<double>(0, 0) * cx + w.at<double>(0, 1) * cy + w.at<double>(0, 2) - cx;
  const double y = w.at<double>(1, 0) * cx + w.at<double>(1, 1) * cy + w.at<double>(1, 2) - cy;
  pixels = std::hypot(x, y);
  degrees = std::atan2(w.at<double>(1, 0), w.at<double>(0, 0)) * 180 / CV_PI;
}

}  // namespace

TEST(PicprocMatcher, UndoesShiftRotationAndScale) {
  const cv::Mat scene = Scene(640, 480, 5);
  struct Case {
    double dx, dy, degrees, scale;
  };
  for (const Case& c : {Case{12, -7, 0, 1}, Case{-30.5, 18.25, 0, 1}, Case{4, 3, 2.5, 1}, Case{-10, 6, -6, 1},
                        Case{3, -2, 1, 1.03}, Case{0, 0, 0, 0.97}}) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", " << c.degrees << " deg, x" << c.scale);
    const cv::Mat moved = Moved(scene, c.dx, c.dy, c.degrees, c.scale);
    std::vector<uint8_t> mov = RowsFrom(moved), ref = RowsFrom(scene);
    ASSERT_GE(ipex_matcher(mov.data(), ref.data(), scene.cols, scene.rows), 0) << ipex_last_error();
    double pixels, degrees;
    Residual(scene, ImageFromRows(mov, scene.cols, scene.rows), pixels, degrees);
    EXPECT_LT(pixels, 0.5);
    EXPECT_LT(std::fabs(degrees), 0.1);
  }
}

// Blur does not stop it (a focus stack's frames differ in focus), nor noise (video frames).
TEST(PicprocMatcher, RegistersBlurredAndNoisyFrames) {
  const cv::Mat scene = Scene(640, 480, 9);
  cv::Mat blurred, noisy16, noise(scene.size(), CV_16SC3), noisy;
  cv::GaussianBlur(Moved(scene, 9, -5, 1.5, 1.0), blurred, cv::Size(), 2.5);
  cv::RNG(4).fill(noise, cv::RNG::NORMAL, 0, 15);
  Moved(scene, -6, 11, 0, 1).convertTo(noisy16, CV_16SC3);
  cv::Mat(noisy16 + noise).convertTo(noisy, CV_8UC3);
  for (const cv::Mat& m : {blurred, noisy}) {
    std::vector<uint8_t> mov = RowsFrom(m), ref = RowsFrom(scene);
    ASSERT_GE(ipex_matcher(mov.data(), ref.data(), scene.cols, scene.rows), 0) << ipex_last_error();
    double pixels, degrees;
    Residual(scene, ImageFromRows(mov, scene.cols, scene.rows), pixels, degrees);
    EXPECT_LT(pixels, 0.75);
    EXPECT_LT(std::fabs(degrees), 0.15);
  }
}

// Another scene, or one without structure, cannot be registered: negative, and the rows stay as they were.
TEST(PicprocMatcher, RefusesImagesThatDoNotMatch) {
  const cv::Mat scene = Scene(320, 240, 1);
  cv::Mat noise(scene.size(), CV_8UC3), flat(scene.size(), CV_8UC3, cv::Scalar::all(128));
  cv::RNG(8).fill(noise, cv::RNG::UNIFORM, 0, 256);
  for (const cv::Mat& other : {noise, flat}) {
    std::vector<uint8_t> mov = RowsFrom(other), ref = RowsFrom(scene);
    const std::vector<uint8_t> before = mov;
    EXPECT_LT(ipex_matcher(mov.data(), ref.data(), scene.cols, scene.rows), 0);
    EXPECT_EQ(mov, before);
  }
  std::vector<uint8_t> rows = RowsFrom(scene);
  EXPECT_EQ(ipex_matcher(rows.data(), nullptr, scene.cols, scene.rows), IPEX_REFUSED);
  EXPECT_EQ(ipex_matcher(rows.data(), rows.data(), 0, scene.rows), IPEX_REFUSED);
}

TEST(PicprocEntropy, PicksTheSharpestImage) {
  const cv::Mat scene = Scene(320, 240, 3);
  std::vector<std::vector<uint8_t>> stack;
  for (double sigma : {3.0, 1.8, 0.0, 2.2, 4.0}) {
    cv::Mat b = scene.clone();
    if (sigma > 0) cv::GaussianBlur(scene, b, cv::Size(), sigma);
    stack.push_back(RowsFrom(b));
  }
  std::vector<const uint8_t*> ptrs;
  for (auto& s : stack) ptrs.push_back(s.data());
  EXPECT_EQ(ipex_entropy(ptrs.data(), 5, scene.cols, scene.rows), 2);
  EXPECT_EQ(ipex_entropy(ptrs.data() + 2, 3, scene.cols, scene.rows), 0);
  EXPECT_EQ(ipex_entropy(ptrs.data(), 1, scene.cols, scene.rows), 0);
  ptrs[3] = nullptr;
  EXPECT_EQ(ipex_entropy(ptrs.data(), 5, scene.cols, scene.rows), IPEX_REFUSED);
  EXPECT_EQ(ipex_entropy(nullptr, 5, scene.cols, scene.rows), IPEX_REFUSED);
}
