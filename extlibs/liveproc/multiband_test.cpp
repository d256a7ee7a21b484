/*
 * Checks CHvMultiBandBlend from outside: a uniform mask must return one input unchanged, a split
 * mask must blend only near its edge, and bad arguments must throw cv::Exception from construction
 * or blend().
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "hv_multiband.h"
#include "processing_test_support.h"

namespace {

cv::Mat To8(const cv::Mat& m) {
  cv::Mat o;
  m.convertTo(o, CV_8UC3);
  return o;
}

TEST(MultiBand, AFullMaskGivesOneSideExactly) {
  // Neither odd dimension halves evenly, so exact equality at 4 bands also covers rounding of
  // sizes.
  const cv::Mat left = proc_testing::TexturedScene(301, 203, 1), right = proc_testing::TexturedScene(301, 203, 2);
  for (int bands : {1, 4}) {
    const cv::Mat all = cv::Mat(left.size(), CV_8UC1, cv::Scalar(255)), none = cv::Mat::zeros(left.size(), CV_8UC1);
    EXPECT_EQ(cv::norm(To8(CHvMultiBandBlend(left, right, all, bands).blend()), left, cv::NORM_INF), 0) << bands;
    EXPECT_EQ(cv::norm(To8(CHvMultiBandBlend(left, right, none, bands).blend()), right, cv::NORM_INF), 0) << bands;
  }
}

TEST(MultiBand, AHalfMaskKeepsEachSideAwayFromTheSeamAndMixesAtIt) {
  const cv::Mat left(256, 256, CV_8UC3, cv::Scalar(200, 40, 90)), right(256, 256, CV_8UC3, cv::Scalar(20, 220, 60));
  cv::Mat mask = cv::Mat::zeros(left.size(), CV_8UC1);
  mask.colRange(0, 128).setTo(255);
  const cv::Mat out = To8(CHvMultiBandBlend(left, right, mask, 5).blend());
  ASSERT_EQ(out.size(), left.size());
  // Columns 0-39 and 216-255 both stay at least 88 columns from the mask edge at 128; 2 levels of
  // error are tolerated there.
  EXPECT_LE(cv::norm(out.colRange(0, 40), left.colRange(0, 40), cv::NORM_INF), 2);
  EXPECT_LE(cv::norm(out.colRange(216, 256), right.colRange(216, 256), cv::NORM_INF), 2);
  const cv::Vec3b seam = out.at<cv::Vec3b>(128, 128);
  // Channel 0 is 200 left and 20 right; column 128 has mask 0, so a hard cut would give 20 and
  // fail.
  EXPECT_GT(seam[0], 40);
  EXPECT_LT(seam[0], 180) << "the seam is a transition, not a step";
}

TEST(MultiBand, InputsOfDifferentSizesAreRefused) {
  const cv::Mat a(64, 64, CV_8UC3, cv::Scalar::all(1)), b(64, 65, CV_8UC3, cv::Scalar::all(1));
  EXPECT_THROW(CHvMultiBandBlend(a, b, cv::Mat::zeros(64, 64, CV_8UC1), 2).blend(), cv::Exception);
  // Sizes match here, so only the zero band count can cause the throw.
  EXPECT_THROW(CHvMultiBandBlend(a, a, cv::Mat::zeros(64, 64, CV_8UC1), 0).blend(), cv::Exception);
}

}  // namespace
