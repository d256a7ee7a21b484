// Stitching of overlapping images into a panorama with OpenCV's detail pipeline, each of the caller's
// options naming one of its parts, and HDR merging by exposure fusion.
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching/detail/autocalib.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/warpers.hpp>
#include <opencv2/stitching/warpers.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "internal.h"

namespace picproc {
namespace {

struct StitchOptions {
  int wrapType, featureMode, seamFinder, exposure, bundleAdjust, matchConf, confThresh, blendStrength, matchStrength,
      direction;
};

void checkOption(const char* what, int v, int lo, int hi) {
  if (v < lo || v > hi)
    throw Refused{std::string(what) + " " + std::to_string(v) + " is not " + std::to_string(lo) + ".." + std::to_string(hi)};
}

// The images, top row first, as 8-bit BGR; whether they were grey. All of one depth and at least two.
std::vector<cv::Mat> inputImages(const void* const* images, int count, bool& grey, const void*& first) {
  if (!images || count < 2 || count > 1000) throw Refused{"at least two images are needed"};
  std::vector<cv::Mat> out;
  int depth = -1;
  for (int i = 0; i < count; ++i) {
    const DibView v = CheckDib(images[i], kAll);
    if (depth >= 0 && static_cast<int>(v.depth) != depth) throw Refused{"the images differ in depth"};
    depth = static_cast<int>(v.depth);
    cv::Mat m = ToTopDown8(v);
    if (m.channels() == 1) cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);
    out.push_back(std::move(m));
  }
  grey = depth == static_cast<int>(Depth::kGrey8);
  first = images[0];
  return out;
}

class Progress {
 public:
  Progress(IpexProgressFn fn, void* context, const int* cancel) : fn_(fn), context_(context), cancel_(cancel) {}
  // Reports the percentage (never backwards) and stops a cancelled run.
  void operator()(int percent) {
    if (IsCancelled(cancel_)) throw Cancelled{};
    percent = std::clamp(percent, 0, 100);
    if (fn_ && percent > last_) fn_(context_, percent);
    last_ = std::max(last_, percent);
  }
  // The end: 100 without a look at the cancel flag (the result exists).
  void Done() {
    if (fn_ && last_ < 100) fn_(context_, 100);
    last_ = 100;
  }

 private:
  IpexProgressFn fn_;
  void* context_;
  const int* cancel_;
  int last_ = -1;
};

cv::Ptr<cv::WarperCreator> warperFor(int wrapType) {
  switch (wrapType) {
    case 0: return cv::makePtr<cv::AffineWarper>();
    case 1: return cv::makePtr<cv::CylindricalWarper>();
    case 2: return cv::makePtr<cv::SphericalWarper>();
    case 3: return cv::makePtr<cv::FisheyeWarper>();
    case 4: return cv::makePtr<cv::StereographicWarper>();
    case 5: return cv::makePtr<cv::MercatorWarper>();
    default: return cv::makePtr<cv::TransverseMercatorWarper>();
  }
}

cv::Mat stitch(std::vector<cv::Mat> images, const StitchOptions& o, Progress& progress) {
  const bool flat = o.wrapType == 0;  // a flat scene seen by a moving camera: the affine model
  // The match confidence's default of 65 is the usual confidence of SIFT-like features; ORB features between
  // the tiles of a flat scene register better with ORB's usual 0.3, so there it is scaled to 0.3 at 65.
  const double matchConf = o.matchConf / 100.0 * (flat && o.featureMode == 0 ? 0.3 / 0.65 : 1.0);
  const double confThresh = o.confThresh / 100.0;
  progress(0);

  // Features on copies of about 0.6 megapixels.
  const double area = static_cast<double>(images[0].total());
  const double workScale = std::min(1.0, std::sqrt(0.6e6 / area));
  const double seamScale = std::min(1.0, std::sqrt(0.1e6 / area));
  const double seamWorkAspect = seamScale / workScale;
  // The match strength is the number of features looked for: 500 at its default of 25.
  const int features = std::max(250, 20 * o.matchStrength);
  cv::Ptr<cv::Feature2D> finder = o.featureMode == 0 ? cv::Ptr<cv::Feature2D>(cv::ORB::create(features))
                                                     : cv::Ptr<cv::Feature2D>(cv::SIFT::create(features));
  const size_t n = images.size();
  std::vector<cv::detail::ImageFeatures> found(n);
  std::vector<cv::Mat> seamImages(n);
  for (size_t i = 0; i < n; ++i) {
    cv::Mat work;
    cv::resize(images[i], work, cv::Size(), workScale, workScale, cv::INTER_LINEAR_EXACT);
    cv::detail::computeImageFeatures(finder, work, found[i]);
    found[i].img_idx = static_cast<int>(i);
    cv::resize(images[i], seamImages[i], cv::Size(), seamScale, seamScale, cv::INTER_LINEAR_EXACT);
    progress(static_cast<int>(30 * (i + 1) / n));
  }

  // Pairwise matches; the largest group of images that match with enough confidence.
  std::vector<cv::detail::MatchesInfo> pairs;
  cv::Ptr<cv::detail::FeaturesMatcher> matcher =
      flat ? cv::Ptr<cv::detail::FeaturesMatcher>(cv::makePtr<cv::detail::AffineBestOf2NearestMatcher>(false, false, static_cast<float>(matchConf)))
           : cv::Ptr<cv::detail::FeaturesMatcher>(cv::makePtr<cv::detail::BestOf2NearestMatcher>(false, static_cast<float>(matchConf)));
  (*matcher)(found, pairs);
  matcher->collectGarbage();
  progress(45);
  const std::vector<int> keep = cv::detail::leaveBiggestComponent(found, pairs, static_cast<float>(confThresh));
  if (keep.size() < 2) throw Cannot{"the images do not overlap with enough confidence"};
  {
    std::vector<cv::Mat> kept, keptSeam;
    for (int k : keep) {
      kept.push_back(images[static_cast<size_t>(k)]);
      keptSeam.push_back(seamImages[static_cast<size_t>(k)]);
    }
    images.swap(kept);
    seamImages.swap(keptSeam);
  }
  const size_t m = images.size();

  // Cameras: estimated, then adjusted together.
  std::vector<cv::detail::CameraParams> cameras;
  cv::Ptr<cv::detail::Estimator> estimator =
      flat ? cv::Ptr<cv::detail::Estimator>(cv::makePtr<cv::detail::AffineBasedEstimator>())
           : cv::Ptr<cv::detail::Estimator>(cv::makePtr<cv::detail::HomographyBasedEstimator>());
  if (!(*estimator)(found, pairs, cameras)) throw Cannot{"the camera positions cannot be estimated"};
  for (auto& c : cameras) c.R.convertTo(c.R, CV_32F);
  cv::Ptr<cv::detail::BundleAdjusterBase> adjuster;
  if (flat)
    adjuster = o.bundleAdjust == 0 ? cv::Ptr<cv::detail::BundleAdjusterBase>(cv::makePtr<cv::detail::BundleAdjusterAffinePartial>())
                                   : cv::Ptr<cv::detail::BundleAdjusterBase>(cv::makePtr<cv::detail::BundleAdjusterAffine>());
  else
    adjuster = o.bundleAdjust == 0 ? cv::Ptr<cv::detail::BundleAdjusterBase>(cv::makePtr<cv::detail::BundleAdjusterRay>())
                                   : cv::Ptr<cv::detail::BundleAdjusterBase>(cv::makePtr<cv::detail::BundleAdjusterReproj>());
  adjuster->setConfThresh(confThresh);
  cv::Mat_<uchar> refine(3, 3, static_cast<uchar>(0));
  refine(0, 0) = refine(0, 1) = refine(0, 2) = refine(1, 1) = refine(1, 2) = 1;
  adjuster->setRefinementMask(refine);
  std::vector<cv::detail::CameraParams> adjusted = cameras;
  if ((*adjuster)(found, pairs, adjusted)) cameras.swap(adjusted);  // else the estimate stands
  for (const auto& c : cameras)
    if (!std::isfinite(c.focal) || c.focal <= 0 || cv::countNonZero(c.R != c.R) > 0)
      throw Cannot{"the camera positions cannot be estimated"};
  std::vector<double> focals;
  for (const auto& c : cameras) focals.push_back(c.focal);
  std::sort(focals.begin(), focals.end());
  const double warpedScale = focals.size() % 2 ? focals[focals.size() / 2]
                                               : (focals[focals.size() / 2 - 1] + focals[focals.size() / 2]) / 2;
  if (!flat && o.direction != 2) {
    std::vector<cv::Mat> r;
    for (const auto& c : cameras) r.push_back(c.R.clone());
    cv::detail::waveCorrect(r, o.direction == 0 ? cv::detail::WAVE_CORRECT_HORIZ : cv::detail::WAVE_CORRECT_VERT);
    for (size_t i = 0; i < m; ++i) cameras[i].R = r[i];
  }
  progress(55);

  // Warping at the seam scale, exposure compensation and seams.
  cv::Ptr<cv::WarperCreator> creator = warperFor(o.wrapType);
  cv::Ptr<cv::detail::RotationWarper> warper = creator->create(static_cast<float>(warpedScale * seamWorkAspect));
  std::vector<cv::Point> corners(m);
  std::vector<cv::UMat> warped(m), masks(m), warpedF(m);
  for (size_t i = 0; i < m; ++i) {
    cv::Mat K;
    cameras[i].K().convertTo(K, CV_32F);
    const float swa = static_cast<float>(seamWorkAspect);
    K.at<float>(0, 0) *= swa;
    K.at<float>(0, 2) *= swa;
    K.at<float>(1, 1) *= swa;
    K.at<float>(1, 2) *= swa;
    corners[i] = warper->warp(seamImages[i], K, cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, warped[i]);
    cv::Mat mask(seamImages[i].size(), CV_8U, cv::Scalar(255));
    warper->warp(mask, K, cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, masks[i]);
    warped[i].convertTo(warpedF[i], CV_32F);
  }
  progress(62);
  const int compensatorType = o.exposure == 0   ? cv::detail::ExposureCompensator::NO
                              : o.exposure == 1 ? cv::detail::ExposureCompensator::GAIN
                                                : cv::detail::ExposureCompensator::GAIN_BLOCKS;
  cv::Ptr<cv::detail::ExposureCompensator> compensator = cv::detail::ExposureCompensator::createDefault(compensatorType);
  compensator->feed(corners, warped, masks);
  progress(68);
  cv::Ptr<cv::detail::SeamFinder> seams;
  switch (o.seamFinder) {
    case 0: seams = cv::makePtr<cv::detail::NoSeamFinder>(); break;
    case 1: seams = cv::makePtr<cv::detail::VoronoiSeamFinder>(); break;
    case 2: seams = cv::makePtr<cv::detail::GraphCutSeamFinder>(cv::detail::GraphCutSeamFinderBase::COST_COLOR); break;
    default: seams = cv::makePtr<cv::detail::GraphCutSeamFinder>(cv::detail::GraphCutSeamFinderBase::COST_COLOR_GRAD);
  }
  seams->find(warpedF, corners, masks);
  warped.clear();
  warpedF.clear();
  seamImages.clear();
  progress(78);

  // Composition at full size.
  const double composeWorkAspect = 1.0 / workScale;
  warper = creator->create(static_cast<float>(warpedScale * composeWorkAspect));
  std::vector<cv::Size> sizes(m);
  for (size_t i = 0; i < m; ++i) {
    cameras[i].focal *= composeWorkAspect;
    cameras[i].ppx *= composeWorkAspect;
    cameras[i].ppy *= composeWorkAspect;
    cv::Mat K;
    cameras[i].K().convertTo(K, CV_32F);
    const cv::Rect roi = warper->warpRoi(images[i].size(), K, cameras[i].R);
    corners[i] = roi.tl();
    sizes[i] = roi.size();
  }
  const cv::Rect whole = cv::detail::resultRoi(corners, sizes);
  if (static_cast<double>(whole.width) * whole.height > 400e6 || whole.width > (1 << 20) || whole.height > (1 << 20))
    throw Cannot{"the panorama would be " + std::to_string(whole.width) + " x " + std::to_string(whole.height)};
  cv::Ptr<cv::detail::Blender> blender;
  const double blendWidth = std::sqrt(static_cast<double>(whole.area())) * o.blendStrength / 100.0;
  if (o.blendStrength == 0 || blendWidth < 1) {
    blender = cv::detail::Blender::createDefault(cv::detail::Blender::NO, false);
  } else {
    auto bands = cv::makePtr<cv::detail::MultiBandBlender>(false);
    bands->setNumBands(static_cast<int>(std::ceil(std::log(blendWidth) / std::log(2.0)) - 1.0));
    blender = bands;
  }
  blender->prepare(corners, sizes);
  for (size_t i = 0; i < m; ++i) {
    cv::Mat K;
    cameras[i].K().convertTo(K, CV_32F);
    cv::Mat img, imgS, mask, seamMask, dilated;
    warper->warp(images[i], K, cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, img);
    cv::Mat full(images[i].size(), CV_8U, cv::Scalar(255));
    warper->warp(full, K, cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, mask);
    images[i].release();
    compensator->apply(static_cast<int>(i), corners[i], img, mask);
    img.convertTo(imgS, CV_16S);
    img.release();
    cv::dilate(masks[i], dilated, cv::Mat());
    cv::resize(dilated, seamMask, mask.size(), 0, 0, cv::INTER_LINEAR_EXACT);
    mask = seamMask & mask;
    blender->feed(imgS, mask, corners[i]);
    progress(78 + static_cast<int>(20 * (i + 1) / m));
  }
  cv::Mat result, resultMask;
  blender->blend(result, resultMask);
  cv::Mat out;
  result.convertTo(out, CV_8U);
  out.setTo(cv::Scalar::all(0), resultMask == 0);
  return out;
}

}  // namespace
}  // namespace picproc

using namespace picproc;

extern "C" {

PICPROC_API void* ipex_stitch(int wrapType, int featureMode, int seamFinder, int exposureCompensation, int bundleAdjust,
                              int matchConf, int confThresh, int blendStrength, int matchStrength,
                              const void* const* images, int count, int direction, IpexProgressFn progress,
                              void* progressContext, const int* cancel) {
  return GuardedPointer("ipex_stitch", [&]() -> void* {
    const StitchOptions o{wrapType,  featureMode, seamFinder,    exposureCompensation, bundleAdjust,
                          matchConf, confThresh,  blendStrength, matchStrength,        direction};
    checkOption("projection", wrapType, 0, 6);
    checkOption("feature mode", featureMode, 0, 1);
    checkOption("seam finder", seamFinder, 0, 3);
    checkOption("exposure compensation", exposureCompensation, 0, 2);
    checkOption("bundle adjustment", bundleAdjust, 0, 1);
    checkOption("match confidence", matchConf, 1, 100);
    checkOption("panorama confidence", confThresh, 1, 100);
    checkOption("blend strength", blendStrength, 0, 100);
    checkOption("match strength", matchStrength, 0, 100);
    checkOption("direction", direction, 0, 2);
    bool grey = false;
    const void* first = nullptr;
    std::vector<cv::Mat> in = inputImages(images, count, grey, first);
    Progress report(progress, progressContext, cancel);
    cv::Mat out = stitch(std::move(in), o, report);
    if (grey) cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
    report(99);
    void* dib = MakeDib(out, first);
    report.Done();
    return dib;
  });
}

PICPROC_API void* ipex_hdr(const void* const* images, int count) {
  return GuardedPointer("ipex_hdr", [&]() -> void* {
    bool grey = false;
    const void* first = nullptr;
    std::vector<cv::Mat> in = inputImages(images, count, grey, first);
    for (const cv::Mat& m : in)
      if (m.size() != in[0].size()) throw Refused{"the images differ in size"};
    // Brackets shot by hand move a little: small shifts found on their median thresholds are undone (a large
    // one is a false match on the brightness itself, and is ignored).
    const size_t mid = in.size() / 2;
    cv::Mat ref;
    cv::cvtColor(in[mid], ref, cv::COLOR_BGR2GRAY);
    const int most = std::max(4, std::min(ref.cols, ref.rows) / 100);
    // The search's pyramid: levels enough for the largest shift, and no level below 16 pixels.
    int levels = 0;
    while ((1 << levels) < most && (std::min(ref.cols, ref.rows) >> (levels + 1)) >= 16) ++levels;
    cv::Ptr<cv::AlignMTB> mtb = cv::createAlignMTB(levels);
    for (size_t i = 0; levels > 0 && i < in.size(); ++i) {
      if (i == mid) continue;
      cv::Mat other;
      cv::cvtColor(in[i], other, cv::COLOR_BGR2GRAY);
      const cv::Point shift = mtb->calculateShift(ref, other);
      if ((shift.x || shift.y) && std::abs(shift.x) <= most && std::abs(shift.y) <= most) {
        const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, shift.x, 0, 1, shift.y);
        cv::warpAffine(in[i], in[i], m, in[i].size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
      }
    }
    cv::Mat fused, out;
    cv::createMergeMertens()->process(in, fused);
    fused.convertTo(out, CV_8UC3, 255.0);
    return MakeDib(out, first);
  });
}

}  // extern "C"
