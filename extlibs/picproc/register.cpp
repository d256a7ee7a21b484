// Registration of one image onto another (focus stacks, video stacking) and the pick of a focus stack's
// reference.
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "internal.h"
#include "register.h"

namespace picproc {
namespace {

// The grey working copy, its longer side at most `side` pixels; its scale to the original.
cv::Mat smallGrey(const cv::Mat& bgr, int side, double& scale) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  scale = std::min(1.0, static_cast<double>(side) / std::max(bgr.cols, bgr.rows));
  if (scale < 1.0) cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
  return grey;
}

// Normalised cross-correlation of the two over the pixels the warp fills.
double overlapCorrelation(const cv::Mat& ref, const cv::Mat& moving, const cv::Mat& warp) {
  cv::Mat warped, mask, ones(moving.size(), CV_8U, cv::Scalar(255));
  cv::warpAffine(moving, warped, warp, ref.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  cv::warpAffine(ones, mask, warp, ref.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
  if (static_cast<size_t>(cv::countNonZero(mask)) < ref.total() / 4) return 0;
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(ref, ma, sa, mask);
  cv::meanStdDev(warped, mb, sb, mask);
  if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
  cv::Mat a, b;
  ref.convertTo(a, CV_32F, 1, -ma[0]);
  warped.convertTo(b, CV_32F, 1, -mb[0]);
  return cv::mean(a.mul(b), mask)[0] / (sa[0] * sb[0]);
}

// A similarity (moving = warp(reference point)) from matched features; empty when there is none.
cv::Mat featureEstimate(const cv::Mat& ref, const cv::Mat& moving) {
  cv::Ptr<cv::ORB> orb = cv::ORB::create(3000);
  std::vector<cv::KeyPoint> ka, kb;
  cv::Mat da, db;
  orb->detectAndCompute(ref, cv::noArray(), ka, da);
  orb->detectAndCompute(moving, cv::noArray(), kb, db);
  if (ka.size() < 8 || kb.size() < 8) return {};
  cv::BFMatcher matcher(cv::NORM_HAMMING, true);
  std::vector<cv::DMatch> matches;
  matcher.match(da, db, matches);
  if (matches.size() < 8) return {};
  std::vector<cv::Point2f> pa, pb;
  for (const cv::DMatch& m : matches) {
    pa.push_back(ka[m.queryIdx].pt);
    pb.push_back(kb[m.trainIdx].pt);
  }
  std::vector<uchar> inliers;
  cv::Mat warp = cv::estimateAffinePartial2D(pa, pb, inliers, cv::RANSAC, 3.0);
  if (warp.empty() || cv::countNonZero(inliers) < 12) return {};
  const double s = std::hypot(warp.at<double>(0, 0), warp.at<double>(1, 0));
  if (s < 0.7 || s > 1.4) return {};
  warp.convertTo(warp, CV_32F);
  return warp;
}

// A shift from the phase of the two spectra; empty when it is not clear.
cv::Mat phaseEstimate(const cv::Mat& ref, const cv::Mat& moving) {
  cv::Mat a, b, window;
  ref.convertTo(a, CV_32F);
  moving.convertTo(b, CV_32F);
  cv::createHanningWindow(window, a.size(), CV_32F);
  double response = 0;
  const cv::Point2d shift = cv::phaseCorrelate(a, b, window, &response);
  if (response < 0.05) return {};
  return (cv::Mat_<float>(2, 3) << 1, 0, static_cast<float>(shift.x), 0, 1, static_cast<float>(shift.y));
}

// How far apart the two warps (2 x 3, float) take the corners of a w x h image, in its pixels.
double CornerDistance(const cv::Mat& a, const cv::Mat& b, int w, int h) {
  double worst = 0;
  for (const cv::Point2f p : {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(w), 0),
                              cv::Point2f(0, static_cast<float>(h)), cv::Point2f(static_cast<float>(w), static_cast<float>(h))}) {
    const double dx = static_cast<double>((a.at<float>(0, 0) - b.at<float>(0, 0)) * p.x +
                                          (a.at<float>(0, 1) - b.at<float>(0, 1)) * p.y + a.at<float>(0, 2) - b.at<float>(0, 2));
    const double dy = static_cast<double>((a.at<float>(1, 0) - b.at<float>(1, 0)) * p.x +
                                          (a.at<float>(1, 1) - b.at<float>(1, 1)) * p.y + a.at<float>(1, 2) - b.at<float>(1, 2));
    worst = std::max(worst, std::hypot(dx, dy));
  }
  return worst;
}

}  // namespace

bool RegisterOnto(const cv::Mat& reference, cv::Mat& moving) {
  double scale = 1;
  const cv::Mat ref = smallGrey(reference, 1000, scale);
  const cv::Mat mov = smallGrey(moving, 1000, scale);
  cv::Mat warp = featureEstimate(ref, mov);
  if (warp.empty()) warp = phaseEstimate(ref, mov);
  if (warp.empty()) return false;
  // The estimate refined on the intensities, to a small fraction of a pixel. It stands unless it ran off
  // from the estimate and matches worse: the correlation of the resampled images cannot judge between warps
  // that close, since it favours positions near whole pixels (a fractional one is smoothed by the
  // interpolation), and on fine texture it preferred estimates half a pixel off.
  cv::Mat refined = warp.clone();
  try {
    cv::findTransformECC(ref, mov, refined, cv::MOTION_AFFINE,
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 60, 1e-5), cv::noArray(), 5);
    const double reach = 0.03 * std::max(ref.cols, ref.rows);
    if (CornerDistance(refined, warp, ref.cols, ref.rows) <= reach ||
        overlapCorrelation(ref, mov, refined) >= overlapCorrelation(ref, mov, warp))
      warp = refined;
  } catch (const cv::Exception&) {
    // ECC did not converge: the first estimate stays.
  }
  if (overlapCorrelation(ref, mov, warp) < 0.3) return false;
  cv::Mat full = warp.clone();
  full.at<float>(0, 2) = static_cast<float>(static_cast<double>(full.at<float>(0, 2)) / scale);
  full.at<float>(1, 2) = static_cast<float>(static_cast<double>(full.at<float>(1, 2)) / scale);
  // What moves no pixel by a twentieth is the measurement's noise, not a move: resampling it would only
  // soften the image.
  if (CornerDistance(full, cv::Mat::eye(2, 3, CV_32F), moving.cols, moving.rows) < 0.05) return true;
  Work out(moving.rows, moving.cols, moving.type());
  cv::warpAffine(moving, out.mat, full, moving.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  out.mat.copyTo(moving);
  return true;
}

double DetailEntropy(const cv::Mat& bgr) {
  cv::Mat grey, lap, mag;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (std::max(grey.cols, grey.rows) > 2048) cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::Laplacian(grey, lap, CV_16S, 3);
  cv::convertScaleAbs(lap, mag);
  int hist[256] = {};
  for (int y = 0; y < mag.rows; ++y) {
    const uint8_t* p = mag.ptr<uint8_t>(y);
    for (int x = 0; x < mag.cols; ++x) ++hist[p[x]];
  }
  const double total = static_cast<double>(mag.total());
  double e = 0;
  for (int v : hist)
    if (v) e -= v / total * std::log2(v / total);
  return e;
}

}  // namespace picproc

using namespace picproc;

extern "C" {

PICPROC_API int ipex_entropy(const uint8_t* const* images, int count, int width, int height) {
  return Guarded("ipex_entropy", [&] {
    if (!images || count <= 0 || count > 100000) throw Refused{"no images"};
    int best = 0;
    double bestEntropy = -1;
    for (int i = 0; i < count; ++i) {
      CheckRows(images[i], width, height);
      const cv::Mat rows(height, width, CV_8UC3, const_cast<uint8_t*>(images[i]), RowStride(width));
      const double e = DetailEntropy(rows);
      if (e > bestEntropy) {
        bestEntropy = e;
        best = i;
      }
    }
    return best;
  });
}

PICPROC_API int ipex_matcher(uint8_t* moving, const uint8_t* reference, int width, int height) {
  return Guarded("ipex_matcher", [&] {
    CheckRows(moving, width, height);
    CheckRows(reference, width, height);
    cv::Mat mov(height, width, CV_8UC3, moving, RowStride(width));
    const cv::Mat ref(height, width, CV_8UC3, const_cast<uint8_t*>(reference), RowStride(width));
    if (!RegisterOnto(ref, mov)) throw Cannot{"the images cannot be registered"};
    return IPEX_OK;
  });
}

}  // extern "C"
