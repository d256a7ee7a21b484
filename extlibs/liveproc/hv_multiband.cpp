/*
 * Splits both images into detail levels plus a coarse top, mixes each level under an equally
 * reduced mask, and adds the levels up again. The steps build on each other's members and must run
 * in the order blend() gives them.
 */
#include "hv_multiband.h"

#include <opencv2/imgproc.hpp>

CHvMultiBandBlend::CHvMultiBandBlend(const cv::Mat& left, const cv::Mat& right, const cv::Mat& mask, int bands)
    : m_left(left), m_right(right), m_blendMask(mask), m_bands(bands) {}

cv::Mat CHvMultiBandBlend::blend() {
  CV_Assert(m_left.size() == m_right.size());
  CV_Assert(m_left.size() == m_blendMask.size());
  buildPyr();
  blendLapPyrs();
  return reconstructImgFromLapPyr();
}

void CHvMultiBandBlend::buildPyr() {
  buildLaplacianPyr(m_left, m_leftLapPyr, m_leftTop);
  buildLaplacianPyr(m_right, m_rightLapPyr, m_rightTop);
  buildGaussianPyr();
}

void CHvMultiBandBlend::buildLaplacianPyr(const cv::Mat& img, std::vector<cv::Mat>& levels, cv::Mat& top) {
  levels.clear();
  cv::Mat current = img;
  for (int i = 0; i < m_bands; ++i) {
    cv::Mat down, up, level;
    cv::pyrDown(current, down);
    cv::pyrUp(down, up, current.size());
    // Signed 16 bits, because differences run from -255 to 255.
    cv::subtract(current, up, level, cv::noArray(), CV_16S);
    levels.push_back(level);
    current = down;
  }
  current.convertTo(top, CV_16S);
}

void CHvMultiBandBlend::buildGaussianPyr() {
  CV_Assert(m_leftLapPyr.size() > 0);
  m_maskPyr.clear();
  m_maskPyr.push_back(m_blendMask);
  // Yields one mask more than there are levels; the last one belongs to the top.
  for (int i = 1; i <= m_bands; ++i) {
    const cv::Size size = i < static_cast<int>(m_leftLapPyr.size()) ? m_leftLapPyr[i].size() : m_leftTop.size();
    cv::Mat down;
    cv::pyrDown(m_maskPyr.back(), down, size);
    m_maskPyr.push_back(down);
  }
}

void CHvMultiBandBlend::blendLapPyrs() {
  // The top in float weights.
  cv::Mat maskTop;
  cv::cvtColor(m_maskPyr.back(), maskTop, cv::COLOR_GRAY2BGR);
  const double scale = static_cast<double>(1.0f / 255.0f);
  maskTop.convertTo(maskTop, CV_32F, scale);
  // Scales the tops in place, so this step may run only once per buildPyr.
  m_leftTop.convertTo(m_leftTop, CV_32F, scale);
  m_rightTop.convertTo(m_rightTop, CV_32F, scale);
  cv::Mat inverse = cv::Scalar::all(1.0) - maskTop;
  cv::Mat top = m_leftTop.mul(maskTop) + m_rightTop.mul(inverse);
  top.convertTo(m_blendTop, CV_16S, 255);
  // The levels in integer weights.
  m_blendLapPyr.clear();
  for (int i = 0; i < m_bands; ++i) {
    const cv::Mat& L = m_leftLapPyr[i];
    const cv::Mat& R = m_rightLapPyr[i];
    const cv::Mat& M = m_maskPyr[i];
    cv::Mat out = L.clone();
    for (int y = 0; y < M.rows; ++y) {
      const uchar* m = M.ptr<uchar>(y);
      const short* l = L.ptr<short>(y);
      const short* r = R.ptr<short>(y);
      short* o = out.ptr<short>(y);
      for (int x = 0; x < M.cols; ++x) {
        const int w = m[x];
        // The output began as a copy of the left level, so full weight needs no work.
        if (w == 255) continue;
        for (int c = 0; c < 3; ++c) {
          const int k = 3 * x + c;
          // Example: w = 64, l = 100, r = -20 gives (6400 - 3820) / 255 = 10.
          o[k] = w == 0 ? r[k] : static_cast<short>((w * l[k] + (255 - w) * r[k]) / 255);
        }
      }
    }
    m_blendLapPyr.push_back(out);
  }
}

cv::Mat CHvMultiBandBlend::reconstructImgFromLapPyr() {
  cv::Mat result = m_blendTop;
  // Runs from coarse to fine. The level's size is passed because halving rounds up: 135 becomes
  // 68, which would double to 136.
  for (int i = m_bands - 1; i >= 0; --i) {
    cv::Mat up;
    cv::pyrUp(result, up, m_blendLapPyr[i].size());
    cv::add(up, m_blendLapPyr[i], result);
  }
  return result;
}
