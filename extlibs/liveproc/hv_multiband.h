// Multi-band blending of two equally sized 8-bit RGB images under a mask: coarse structure mixes over a wide
// transition and fine detail over a narrow one, so the seam between old canvas content and a new frame
// disappears without ghosting.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

class CHvMultiBandBlend {
 public:
  // left, right: 8-bit three-channel images of one size; mask: 8-bit, the left image's weight in 255ths
  // (255 left only, 0 right only); bands: Laplacian levels, at least 1. The images are shared, not copied.
  CHvMultiBandBlend(const cv::Mat& left, const cv::Mat& right, const cv::Mat& mask, int bands);
  // The blended image, 16-bit signed three channels of the inputs' size; called once.
  cv::Mat blend();

  void buildPyr();  // both Laplacian pyramids and the mask pyramid

 private:
  void buildLaplacianPyr(const cv::Mat& img, std::vector<cv::Mat>& levels, cv::Mat& top);
  void buildGaussianPyr();
  void blendLapPyrs();
  cv::Mat reconstructImgFromLapPyr();

  cv::Mat m_left, m_right, m_blendMask;
  std::vector<cv::Mat> m_leftLapPyr, m_rightLapPyr, m_blendLapPyr;
  cv::Mat m_leftTop, m_rightTop, m_blendTop;
  std::vector<cv::Mat> m_maskPyr;
  int m_bands;
};
