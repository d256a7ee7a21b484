// Stitching of overlapping images into a panorama with OpenCV's detail pipeline, each of the caller's
// options naming one of its parts, and HDR merging by exposure fusion. Both merge in the images' own depth:
// features, seams and gains come from 8-bit copies at small scales, the panorama or the fusion from the
// images' own samples.
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching/detail/autocalib.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/util.hpp>
#include <opencv2/stitching/detail/warpers.hpp>
#include <opencv2/stitching/warpers.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <cmath>
#include <string>
#include <vector>

#include "blend.h"
#include "phase_peaks.h"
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

// The images, top row first, in their own samples (8-bit grey, 8-bit or 16-bit colour), all of one bit count
// and at least two.
struct Inputs {
  std::vector<cv::Mat> images;
  int bitCount = 24, sampleBits = 8;
  const void* first = nullptr;
  bool grey() const { return bitCount == 8; }
  double top() const { return (1 << sampleBits) - 1; }
};

Inputs inputImages(const void* const* images, int count) {
  if (!images || count < 2 || count > 1000) throw Refused{"at least two images are needed"};
  Inputs in;
  for (int i = 0; i < count; ++i) {
    const DibView v = CheckDib(images[i], kAll);
    if (i > 0 && v.bitCount != in.bitCount) throw Refused{"the images differ in depth"};
    in.bitCount = v.bitCount;
    in.sampleBits = v.SampleBits();
    in.images.push_back(ToTopDown(v));
  }
  in.first = images[0];
  return in;
}

// An 8-bit colour copy of the image resized by `scale`.
cv::Mat smallColour(const cv::Mat& image, double scale, int sampleBits) {
  cv::Mat small;
  if (image.depth() == CV_8U) {
    cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
  } else {
    cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_LINEAR);
    small.convertTo(small, CV_8U, 1.0 / (1 << (sampleBits - 8)));
  }
  if (small.channels() == 1) cv::cvtColor(small, small, cv::COLOR_GRAY2BGR);
  return small;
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

// The seams of each overlapping pair by graph cut. A pair's cut reads and narrows the masks of its two images
// only, so pairs that share no image are cut side by side: the pairs, largest overlap first, go to the first
// round that holds neither of their images yet.
void graphCutSeams(int cost, const std::vector<cv::UMat>& images, const std::vector<cv::Point>& corners,
                   std::vector<cv::UMat>& masks) {
  const size_t n = images.size();
  struct Pair {
    size_t i, j;
    int area;
  };
  std::vector<Pair> overlapping;
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      cv::Rect roi;
      if (cv::detail::overlapRoi(corners[i], corners[j], images[i].size(), images[j].size(), roi))
        overlapping.push_back({i, j, roi.area()});
    }
  std::stable_sort(overlapping.begin(), overlapping.end(), [](const Pair& a, const Pair& b) { return a.area > b.area; });
  std::vector<std::vector<Pair>> rounds;
  std::vector<std::vector<bool>> used;
  for (const Pair& p : overlapping) {
    size_t r = 0;
    while (r < rounds.size() && (used[r][p.i] || used[r][p.j])) ++r;
    if (r == rounds.size()) {
      rounds.emplace_back();
      used.emplace_back(n, false);
    }
    rounds[r].push_back(p);
    used[r][p.i] = used[r][p.j] = true;
  }
  for (const auto& round : rounds)
    cv::parallel_for_(cv::Range(0, static_cast<int>(round.size())), [&](const cv::Range& r) {
      for (int k = r.start; k < r.end; ++k) {
        const Pair& p = round[static_cast<size_t>(k)];
        std::vector<cv::UMat> two = {images[p.i], images[p.j]}, mine = {masks[p.i], masks[p.j]};
        cv::detail::GraphCutSeamFinder(cost).find(two, {corners[p.i], corners[p.j]}, mine);
      }
    });
}

// The affine map of the flat projection from the panorama back onto the image: the map the projection's own
// warp samples by (its forward map, which gives the image's place, takes the transform's scale the other way
// round, and differs by a fraction of a pixel). The warper keeps the camera it was last given: one thread.
cv::Matx23d flatMap(const cv::Ptr<cv::detail::RotationWarper>& warper, const cv::Mat& K, const cv::Mat& R) {
  const cv::Point2f at[3] = {{0, 0}, {1000, 0}, {0, 1000}};
  cv::Point2f from[3];
  for (int k = 0; k < 3; ++k) from[k] = warper->warpPointBackward(at[k], K, R);
  return cv::Matx23d(cv::getAffineTransform(at, from));
}

// The map for a part of the panorama whose corner lies at `corner`.
cv::Mat fromCorner(const cv::Matx23d& m, cv::Point corner) {
  cv::Matx23d out = m;
  out(0, 2) += m(0, 0) * corner.x + m(0, 1) * corner.y;
  out(1, 2) += m(1, 0) * corner.x + m(1, 1) * corner.y;
  return cv::Mat(out, true);
}

// Flat scans: each image's translation refined on the intensities of its overlaps. The features place the
// images to a few tenths of a pixel, which blurs where two of them blend; the correlation of an overlap's
// pixels (at the features' scale) places a pair to a few hundredths. Each overlapping pair gives the shift
// between its two images there, and the translations that fit all of them best move the images; a pair that
// does not correlate well (too little texture, a repeat) or disagrees by more than a few pixels says nothing.
void refineFlat(const std::vector<cv::Mat>& work, std::vector<cv::detail::CameraParams>& cameras, double scale) {
  const size_t n = work.size();
  cv::Ptr<cv::detail::RotationWarper> warper = cv::makePtr<cv::AffineWarper>()->create(static_cast<float>(scale));
  std::vector<cv::Matx23d> maps(n);
  std::vector<cv::Rect> rois(n);
  for (size_t i = 0; i < n; ++i) {
    cv::Mat K;
    cameras[i].K().convertTo(K, CV_32F);
    rois[i] = warper->warpRoi(work[i].size(), K, cameras[i].R);
    maps[i] = flatMap(warper, K, cameras[i].R);
  }
  struct Pair {
    size_t i, j;
    cv::Rect overlap;
    cv::Point2d shift;  // of j's content against i's
    double weight = 0;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const cv::Rect o = rois[i] & rois[j];
      if (o.width >= 48 && o.height >= 48) pairs.push_back({i, j, o, {}, 0});
    }
  cv::parallel_for_(cv::Range(0, static_cast<int>(pairs.size())), [&](const cv::Range& r) {
    for (int k = r.start; k < r.end; ++k) {
      Pair& p = pairs[static_cast<size_t>(k)];
      auto sample = [&](size_t i, cv::Mat& pixels, cv::Mat& inside) {
        const cv::Mat map = fromCorner(maps[i], p.overlap.tl());
        cv::warpAffine(work[i], pixels, map, p.overlap.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        const cv::Mat full(work[i].size(), CV_8U, cv::Scalar(255));
        cv::warpAffine(full, inside, map, p.overlap.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
      };
      cv::Mat a, b, ina, inb;
      sample(p.i, a, ina);
      sample(p.j, b, inb);
      cv::Mat both = ina & inb;
      cv::erode(both, both, cv::Mat(), cv::Point(-1, -1), 4);
      if (cv::countNonZero(both) < p.overlap.area() / 2) continue;
      cv::Scalar ma, sa, mb, sb;
      cv::meanStdDev(a, ma, sa, both);
      cv::meanStdDev(b, mb, sb, both);
      if (sa[0] < 2 || sb[0] < 2) continue;  // a flat overlap
      cv::Mat fa, fb, warp = cv::Mat::eye(2, 3, CV_32F);
      a.convertTo(fa, CV_32F);
      b.convertTo(fb, CV_32F);
      double fit = 0;
      try {
        fit = cv::findTransformECC(fa, fb, warp, cv::MOTION_TRANSLATION,
                                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 1e-3), both, 3);
      } catch (const cv::Exception&) {
        continue;  // no convergence
      }
      const cv::Point2d d(static_cast<double>(warp.at<float>(0, 2)), static_cast<double>(warp.at<float>(1, 2)));
      if (fit < 0.5 || std::hypot(d.x, d.y) > 3) continue;
      p.shift = d;
      p.weight = fit * fit * std::sqrt(static_cast<double>(cv::countNonZero(both)));
    }
  });
  // The moves t (of each image's content) that make t_j - t_i = -shift for the pairs, by weighted least
  // squares; a slight pull of every move towards none fixes what no pair does (the whole, a lone image).
  cv::Mat A = cv::Mat::zeros(static_cast<int>(n), static_cast<int>(n), CV_64F), bx = cv::Mat::zeros(static_cast<int>(n), 1, CV_64F),
          by = bx.clone();
  double total = 0;
  for (const Pair& p : pairs) {
    if (p.weight <= 0) continue;
    const int i = static_cast<int>(p.i), j = static_cast<int>(p.j);
    const double w = p.weight;
    total += w;
    A.at<double>(i, i) += w;
    A.at<double>(j, j) += w;
    A.at<double>(i, j) -= w;
    A.at<double>(j, i) -= w;
    bx.at<double>(j) -= w * p.shift.x;
    bx.at<double>(i) += w * p.shift.x;
    by.at<double>(j) -= w * p.shift.y;
    by.at<double>(i) += w * p.shift.y;
  }
  if (total <= 0) return;
  A += cv::Mat::eye(A.size(), CV_64F) * (1e-3 * total / static_cast<double>(n));
  cv::Mat tx, ty;
  if (!cv::solve(A, bx, tx, cv::DECOMP_CHOLESKY) || !cv::solve(A, by, ty, cv::DECOMP_CHOLESKY)) return;
  // A move t of an image's content is a change of -(Aᵀ)⁻¹ t / scale of its transform's translation (the
  // projection uses the transform's 2 x 2 part transposed).
  for (size_t i = 0; i < n; ++i) {
    cv::Mat_<float> H = cameras[i].R;
    const cv::Matx22d At(static_cast<double>(H(0, 0)), static_cast<double>(H(1, 0)), static_cast<double>(H(0, 1)),
                         static_cast<double>(H(1, 1)));
    const cv::Vec2d t(tx.at<double>(static_cast<int>(i)), ty.at<double>(static_cast<int>(i)));
    const cv::Vec2d db = -(At.inv() * t) / scale;
    H(0, 2) += static_cast<float>(db[0]);
    H(1, 2) += static_cast<float>(db[1]);
  }
}

// The matches of every pair of images of a flat scene as OpenCV's affine matcher makes them (the two nearest
// neighbours both ways and the ratio test, then a partial affine transform by consensus, seeded by the pair),
// but binary descriptors are matched by brute force: exactly, where the index that matcher builds is
// approximate and draws from the C library's generator, so that its matches hang on whatever drew before.
std::vector<cv::detail::MatchesInfo> matchFlat(const std::vector<cv::detail::ImageFeatures>& features,
                                               float matchConf) {
  const int n = static_cast<int>(features.size());
  std::vector<cv::detail::MatchesInfo> out(static_cast<size_t>(n) * static_cast<size_t>(n));
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (!features[static_cast<size_t>(i)].keypoints.empty() && !features[static_cast<size_t>(j)].keypoints.empty())
        pairs.emplace_back(i, j);
  const cv::RNG entry = cv::theRNG();
  cv::parallel_for_(cv::Range(0, static_cast<int>(pairs.size())), [&](const cv::Range& r) {
    for (int k = r.start; k < r.end; ++k) {
      cv::theRNG() = cv::RNG(entry.state + static_cast<uint64_t>(k));
      const auto [i, j] = pairs[static_cast<size_t>(k)];
      const cv::detail::ImageFeatures& a = features[static_cast<size_t>(i)];
      const cv::detail::ImageFeatures& b = features[static_cast<size_t>(j)];
      cv::detail::MatchesInfo& m = out[static_cast<size_t>(i * n + j)];
      m.src_img_idx = i;
      m.dst_img_idx = j;
      const cv::Mat da = a.descriptors.getMat(cv::ACCESS_READ), db = b.descriptors.getMat(cv::ACCESS_READ);
      cv::Ptr<cv::DescriptorMatcher> matcher =
          da.depth() == CV_8U ? cv::Ptr<cv::DescriptorMatcher>(cv::BFMatcher::create(cv::NORM_HAMMING))
                              : cv::Ptr<cv::DescriptorMatcher>(cv::FlannBasedMatcher::create());
      std::vector<std::vector<cv::DMatch>> knn;
      std::set<std::pair<int, int>> seen;
      matcher->knnMatch(da, db, knn, 2);
      for (const auto& v : knn)
        if (v.size() == 2 && v[0].distance < (1.f - matchConf) * v[1].distance) {
          m.matches.push_back(v[0]);
          seen.insert({v[0].queryIdx, v[0].trainIdx});
        }
      knn.clear();
      matcher->knnMatch(db, da, knn, 2);
      for (const auto& v : knn)
        if (v.size() == 2 && v[0].distance < (1.f - matchConf) * v[1].distance &&
            !seen.count({v[0].trainIdx, v[0].queryIdx}))
          m.matches.emplace_back(v[0].trainIdx, v[0].queryIdx, v[0].distance);
      if (m.matches.size() >= 6) {
        std::vector<cv::Point2f> from, to;
        for (const cv::DMatch& d : m.matches) {
          from.push_back(a.keypoints[static_cast<size_t>(d.queryIdx)].pt);
          to.push_back(b.keypoints[static_cast<size_t>(d.trainIdx)].pt);
        }
        cv::Mat H = cv::estimateAffinePartial2D(from, to, m.inliers_mask);
        // A consensus on points that fall together (one corner found at several scales) has no scale: no match.
        const double scale = H.empty() ? 0 : std::hypot(H.at<double>(0, 0), H.at<double>(1, 0));
        if (scale > 0.25 && scale < 4) {
          m.num_inliers = cv::countNonZero(m.inliers_mask);
          m.confidence = m.num_inliers / (8 + 0.3 * static_cast<double>(m.matches.size()));
          H.push_back(cv::Mat::zeros(1, 3, CV_64F));
          H.at<double>(2, 2) = 1;
          m.H = H;
        }
      }
      cv::detail::MatchesInfo& dual = out[static_cast<size_t>(j * n + i)];
      dual = m;
      dual.src_img_idx = j;
      dual.dst_img_idx = i;
      if (!m.H.empty()) dual.H = m.H.inv();
      for (cv::DMatch& d : dual.matches) std::swap(d.queryIdx, d.trainIdx);
    }
  });
  return out;
}

// The image's detail: less its blur, as floats. Its correlation with another's is the agreement of their
// structure, which the smooth shading of a flat ground or of the light does not feign.
cv::Mat detail(const cv::Mat& grey) {
  cv::Mat f, blur;
  grey.convertTo(f, CV_32F);
  cv::GaussianBlur(f, blur, cv::Size(), 2.0);
  return f - blur;
}

// Normalised correlation of two images of one size (0 when either is flat).
double correlation(const cv::Mat& a, const cv::Mat& b) {
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa);
  cv::meanStdDev(b, mb, sb);
  if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
  cv::Mat fa, fb;
  a.convertTo(fa, CV_32F, 1, -ma[0]);
  b.convertTo(fb, CV_32F, 1, -mb[0]);
  return fa.dot(fb) / (static_cast<double>(fa.total()) * sa[0] * sb[0]);
}

// Where the content of `a` lies in `b` (b(p + shift) shows a(p)) when the two overlap by a part of each, from
// the peaks of their phase correlation, each read as the four shifts it stands for (the correlation wraps
// around), and the one whose overlap's detail correlates best; that correlation (0 when none overlaps fairly).
// a, b: the images' detail.
double overlapShift(const cv::Mat& a, const cv::Mat& b, cv::Point& shift) {
  double best = 0;
  for (const cv::Point& d : liveproc::PhasePeaks(a, b, 5)) {
    const cv::Rect inA = cv::Rect(0, 0, a.cols, a.rows) & cv::Rect(-d.x, -d.y, b.cols, b.rows);
    if (inA.width < std::max(16, a.cols / 20) || inA.height < std::max(16, a.rows / 20)) continue;
    const double ncc = correlation(a(inA), b(inA + d));
    if (ncc > best) {
      best = ncc;
      shift = d;
    }
  }
  return best;
}

// Flat scans whose features do not join every image (a sparse specimen: a few cells on a flat ground gives
// few corners): the pairs between images the features left apart are placed by the correlation of their
// pixels, and each pair placed with a clear correlation gets matches of its own (a grid of points over its
// overlap, moved by its shift), as the features' would be, for the estimate and the adjustment.
void linkFlat(const std::vector<cv::Mat>& work, std::vector<cv::detail::ImageFeatures>& features,
              std::vector<cv::detail::MatchesInfo>& pairs, double confThresh) {
  const int n = static_cast<int>(work.size());
  std::vector<int> group(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) group[static_cast<size_t>(i)] = i;
  std::function<int(int)> root = [&](int i) {
    while (group[static_cast<size_t>(i)] != i) i = group[static_cast<size_t>(i)] = group[static_cast<size_t>(group[static_cast<size_t>(i)])];
    return i;
  };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (pairs[static_cast<size_t>(i * n + j)].confidence >= confThresh) group[static_cast<size_t>(root(i))] = root(j);
  std::vector<std::pair<int, int>> apart;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (root(i) != root(j)) apart.emplace_back(i, j);
  if (apart.empty()) return;
  // The search at a quarter of the features' area, each answer then settled at their scale.
  const double coarse = 0.5;
  std::vector<cv::Mat> small(static_cast<size_t>(n)), fine(static_cast<size_t>(n));
  cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& r) {
    for (int i = r.start; i < r.end; ++i) {
      cv::Mat s;
      cv::resize(work[static_cast<size_t>(i)], s, cv::Size(), coarse, coarse, cv::INTER_AREA);
      small[static_cast<size_t>(i)] = detail(s);
      fine[static_cast<size_t>(i)] = detail(work[static_cast<size_t>(i)]);
    }
  });
  struct Link {
    cv::Point2d shift;
    double ncc = 0;
    cv::Rect overlap;  // in the first image
  };
  std::vector<Link> links(apart.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(apart.size())), [&](const cv::Range& r) {
    for (int k = r.start; k < r.end; ++k) {
      const auto [i, j] = apart[static_cast<size_t>(k)];
      cv::Point d;
      if (overlapShift(small[static_cast<size_t>(i)], small[static_cast<size_t>(j)], d) < 0.5) continue;
      const cv::Mat& a = fine[static_cast<size_t>(i)];
      const cv::Mat& b = fine[static_cast<size_t>(j)];
      const cv::Point full(static_cast<int>(std::lround(d.x / coarse)), static_cast<int>(std::lround(d.y / coarse)));
      constexpr int reach = 4;
      const cv::Rect inA = (cv::Rect(0, 0, a.cols, a.rows) & cv::Rect(-full.x, -full.y, b.cols, b.rows)) -
                           cv::Size(2 * reach, 2 * reach) + cv::Point(reach, reach);
      if (inA.width < 16 || inA.height < 16) continue;
      const cv::Rect inB = cv::Rect(inA.tl() + full - cv::Point(reach, reach), inA.size() + cv::Size(2 * reach, 2 * reach)) &
                           cv::Rect(0, 0, b.cols, b.rows);
      if (inB.width < inA.width || inB.height < inA.height) continue;
      cv::Mat R;
      cv::matchTemplate(b(inB), a(inA), R, cv::TM_CCOEFF_NORMED);
      double peak = 0;
      cv::Point at;
      cv::minMaxLoc(R, nullptr, &peak, nullptr, &at);
      if (peak < 0.5) continue;
      // The peak to a fraction of a pixel by a parabola along each axis.
      auto vertex = [](float l, float c, float rr) {
        const float den = l - 2 * c + rr;
        return static_cast<double>(den < 0 ? std::clamp(0.5f * (l - rr) / den, -0.5f, 0.5f) : 0.0f);
      };
      double fx = 0, fy = 0;
      if (at.x > 0 && at.x + 1 < R.cols) fx = vertex(R.at<float>(at.y, at.x - 1), R.at<float>(at), R.at<float>(at.y, at.x + 1));
      if (at.y > 0 && at.y + 1 < R.rows) fy = vertex(R.at<float>(at.y - 1, at.x), R.at<float>(at), R.at<float>(at.y + 1, at.x));
      Link& l = links[static_cast<size_t>(k)];
      l.shift = cv::Point2d(inB.x + at.x + fx - inA.x, inB.y + at.y + fy - inA.y);
      l.ncc = peak;
      l.overlap = inA;
    }
  });
  for (size_t k = 0; k < apart.size(); ++k) {
    const Link& l = links[k];
    if (l.ncc <= 0) continue;
    const auto [i, j] = apart[k];
    cv::detail::ImageFeatures& fa = features[static_cast<size_t>(i)];
    cv::detail::ImageFeatures& fb = features[static_cast<size_t>(j)];
    cv::detail::MatchesInfo m;
    m.src_img_idx = i;
    m.dst_img_idx = j;
    constexpr int grid = 5;
    for (int gy = 0; gy < grid; ++gy)
      for (int gx = 0; gx < grid; ++gx) {
        const cv::Point2f p(static_cast<float>(l.overlap.x + (gx + 0.5) * l.overlap.width / grid),
                            static_cast<float>(l.overlap.y + (gy + 0.5) * l.overlap.height / grid));
        m.matches.emplace_back(static_cast<int>(fa.keypoints.size()), static_cast<int>(fb.keypoints.size()), 0.f);
        fa.keypoints.emplace_back(p, 1.f);
        fb.keypoints.emplace_back(p + cv::Point2f(l.shift), 1.f);
      }
    m.inliers_mask.assign(m.matches.size(), 1);
    m.num_inliers = static_cast<int>(m.matches.size());
    m.confidence = std::max(confThresh, m.num_inliers / (8 + 0.3 * static_cast<double>(m.matches.size())));
    m.H = (cv::Mat_<double>(3, 3) << 1, 0, l.shift.x, 0, 1, l.shift.y, 0, 0, 1);
    cv::detail::MatchesInfo dual = m;
    dual.src_img_idx = j;
    dual.dst_img_idx = i;
    dual.H = m.H.inv();
    for (cv::DMatch& d : dual.matches) std::swap(d.queryIdx, d.trainIdx);
    pairs[static_cast<size_t>(i * n + j)] = m;
    pairs[static_cast<size_t>(j * n + i)] = dual;
  }
}

void* stitch(Inputs& in, const StitchOptions& o, Progress& progress) {
  std::vector<cv::Mat>& images = in.images;
  const bool flat = o.wrapType == 0;  // a flat scene seen by a moving camera: the affine model
  // The match confidence's default of 65 is the usual confidence of SIFT-like features; ORB features between
  // the tiles of a flat scene register better with ORB's usual 0.3, so there it is scaled to 0.3 at 65.
  const double matchConf = o.matchConf / 100.0 * (flat && o.featureMode == 0 ? 0.3 / 0.65 : 1.0);
  const double confThresh = o.confThresh / 100.0;
  progress(0);

  // Features on copies of about 0.6 megapixels, as many images at once as there are threads.
  const double area = static_cast<double>(images[0].total());
  const double workScale = std::min(1.0, std::sqrt(0.6e6 / area));
  const double seamScale = std::min(1.0, std::sqrt(0.1e6 / area));
  const double seamWorkAspect = seamScale / workScale;
  // The match strength is the number of features looked for: 500 at its default of 25.
  const int features = std::max(250, 20 * o.matchStrength);
  const size_t n = images.size();
  std::vector<cv::detail::ImageFeatures> found(n);
  std::vector<cv::Mat> seamImages(n), workImages(n);
  const size_t batch = static_cast<size_t>(std::max(1, cv::getNumThreads()));
  for (size_t start = 0; start < n; start += batch) {
    const size_t end = std::min(n, start + batch);
    cv::parallel_for_(cv::Range(static_cast<int>(start), static_cast<int>(end)), [&](const cv::Range& r) {
      for (int k = r.start; k < r.end; ++k) {
        const size_t i = static_cast<size_t>(k);
        cv::Ptr<cv::Feature2D> finder = o.featureMode == 0 ? cv::Ptr<cv::Feature2D>(cv::ORB::create(features))
                                                           : cv::Ptr<cv::Feature2D>(cv::SIFT::create(features));
        cv::Mat work = smallColour(images[i], workScale, in.sampleBits);
        cv::detail::computeImageFeatures(finder, work, found[i]);
        found[i].img_idx = k;
        if (flat) cv::cvtColor(work, workImages[i], cv::COLOR_BGR2GRAY);
        seamImages[i] = smallColour(images[i], seamScale, in.sampleBits);
      }
    });
    progress(static_cast<int>(30 * end / n));
  }

  // Pairwise matches; the largest group of images that match with enough confidence.
  std::vector<cv::detail::MatchesInfo> pairs;
  if (flat) {
    pairs = matchFlat(found, static_cast<float>(matchConf));
    linkFlat(workImages, found, pairs, confThresh);
  } else {
    cv::detail::BestOf2NearestMatcher matcher(false, static_cast<float>(matchConf));
    matcher(found, pairs);
  }
  progress(45);
  const std::vector<int> keep = cv::detail::leaveBiggestComponent(found, pairs, static_cast<float>(confThresh));
  if (keep.size() < 2) throw Cannot{"the images do not overlap with enough confidence"};
  {
    std::vector<cv::Mat> kept, keptSeam, keptWork;
    for (int k : keep) {
      kept.push_back(images[static_cast<size_t>(k)]);
      keptSeam.push_back(seamImages[static_cast<size_t>(k)]);
      keptWork.push_back(workImages[static_cast<size_t>(k)]);
    }
    images.swap(kept);
    seamImages.swap(keptSeam);
    workImages.swap(keptWork);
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
  if (flat) refineFlat(workImages, cameras, warpedScale);
  workImages.clear();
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
  std::vector<cv::Mat> gains;
  compensator->getMatGains(gains);
  progress(68);
  switch (o.seamFinder) {
    case 0: break;
    case 1: cv::makePtr<cv::detail::VoronoiSeamFinder>()->find(warpedF, corners, masks); break;
    case 2: graphCutSeams(cv::detail::GraphCutSeamFinderBase::COST_COLOR, warpedF, corners, masks); break;
    default: graphCutSeams(cv::detail::GraphCutSeamFinderBase::COST_COLOR_GRAD, warpedF, corners, masks);
  }
  warped.clear();
  warpedF.clear();
  seamImages.clear();
  progress(78);

  // Composition at full size, in the images' own samples.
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
  // The blend's levels (float sums and weights, a third more for the coarse ones) and the room of one image:
  // within a budget, refused with the reason beyond it.
  const double channels = images[0].channels();
  const double need = static_cast<double>(whole.area()) * (4 * channels + 4) * 4 / 3 +
                      static_cast<double>(images[0].total()) * 64;
  constexpr double kBudget = 8.0 * (1ull << 30);
  if (need > kBudget)
    throw Cannot{"the panorama of " + std::to_string(whole.width) + " x " + std::to_string(whole.height) + " would need " +
                 std::to_string(static_cast<int>(std::ceil(need / (1ull << 30)))) + " GB to blend, more than " +
                 std::to_string(static_cast<int>(kBudget / (1ull << 30))) + " GB"};
  const double blendWidth = std::sqrt(static_cast<double>(whole.area())) * o.blendStrength / 100.0;
  const int bands = o.blendStrength == 0 || blendWidth < 1 ? 0 : static_cast<int>(std::ceil(std::log2(blendWidth)) - 1.0);
  BandBlender blender(corners, sizes, std::max(bands, 0), images[0].depth(), images[0].channels());
  // Room for the largest warped image, its mask and its seam, used by every image in turn.
  cv::Size largest(0, 0);
  for (const cv::Size& z : sizes) largest = cv::Size(std::max(largest.width, z.width), std::max(largest.height, z.height));
  const cv::Mat imgRoom = LargeZeros(largest, images[0].type()), maskRoom = LargeZeros(largest, CV_8U),
                seamRoom = LargeZeros(largest, CV_8U);
  for (size_t i = 0; i < m; ++i) {
    cv::Mat K;
    cameras[i].K().convertTo(K, CV_32F);
    const cv::Rect part(0, 0, sizes[i].width, sizes[i].height);
    cv::Mat img = imgRoom(part), mask = maskRoom(part), seamMask = seamRoom(part), dilated;
    const cv::Mat full(images[i].size(), CV_8U, cv::Scalar(255));
    if (flat) {
      // The flat projection is affine: one warp each, without the projection's maps.
      const cv::Mat map = fromCorner(flatMap(warper, K, cameras[i].R), corners[i]);
      cv::warpAffine(images[i], img, map, sizes[i], cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
      cv::warpAffine(full, mask, map, sizes[i], cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
    } else {
      warper->warp(images[i], K, cameras[i].R, cv::INTER_LINEAR, cv::BORDER_REFLECT, img);
      warper->warp(full, K, cameras[i].R, cv::INTER_NEAREST, cv::BORDER_CONSTANT, mask);
    }
    images[i].release();
    cv::dilate(masks[i], dilated, cv::Mat());
    cv::resize(dilated, seamMask, mask.size(), 0, 0, cv::INTER_LINEAR_EXACT);
    cv::bitwise_and(seamMask, mask, mask);
    blender.Feed(img, mask, corners[i], i < gains.size() ? gains[i] : cv::Mat());
    progress(78 + static_cast<int>(20 * (i + 1) / m));
  }
  progress(99);
  // The panorama straight into the rows of its DIB.
  cv::Mat rows;
  void* dib = NewDib(blender.Size().width, blender.Size().height, in.bitCount, in.first, rows);
  try {
    blender.Blend(rows, in.top(), true);
  } catch (...) {
    Release(dib);
    throw;
  }
  return dib;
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
    Inputs in = inputImages(images, count);
    Progress report(progress, progressContext, cancel);
    // The matcher's consensus draws from OpenCV's generator of this thread: seeded alike for every call, the
    // same images give the same panorama whatever ran before; the caller's generator is left as it was.
    struct Seeded {
      cv::RNG saved = cv::theRNG();
      Seeded() { cv::theRNG() = cv::RNG(); }
      ~Seeded() { cv::theRNG() = saved; }
    } seeded;
    void* dib = stitch(in, o, report);
    report.Done();
    return dib;
  });
}

PICPROC_API void* ipex_hdr(const void* const* images, int count) {
  return GuardedPointer("ipex_hdr", [&]() -> void* {
    Inputs in = inputImages(images, count);
    std::vector<cv::Mat>& all = in.images;
    for (const cv::Mat& m : all)
      if (m.size() != all[0].size()) throw Refused{"the images differ in size"};
    const double unit = static_cast<double>(1 << (in.sampleBits - 8));  // a sample's steps in one 8-bit step
    auto grey8 = [&](const cv::Mat& m) {
      cv::Mat g = m;
      if (m.channels() == 3) cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
      if (g.depth() != CV_8U) g.convertTo(g, CV_8U, 1 / unit);
      return g;
    };
    // Brackets shot by hand move a little: small shifts found on their median thresholds are undone (a large
    // one is a false match on the brightness itself, and is ignored).
    const size_t mid = all.size() / 2;
    const cv::Mat ref = grey8(all[mid]);
    const int most = std::max(4, std::min(ref.cols, ref.rows) / 100);
    // The search's pyramid: levels enough for the largest shift, and no level below 16 pixels.
    int levels = 0;
    while ((1 << levels) < most && (std::min(ref.cols, ref.rows) >> (levels + 1)) >= 16) ++levels;
    cv::Ptr<cv::AlignMTB> mtb = cv::createAlignMTB(levels);
    for (size_t i = 0; levels > 0 && i < all.size(); ++i) {
      if (i == mid) continue;
      const cv::Point shift = mtb->calculateShift(ref, grey8(all[i]));
      if ((shift.x || shift.y) && std::abs(shift.x) <= most && std::abs(shift.y) <= most) {
        const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, shift.x, 0, 1, shift.y);
        cv::warpAffine(all[i], all[i], m, all[i].size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
      }
    }
    // The fusion reads its samples in 8-bit steps: deeper ones go in as floats of those steps, fractions and all.
    // Grey images stay grey (their colour copies would have no saturation, which the fusion weighs by).
    if (in.sampleBits > 8)
      for (cv::Mat& m : all) m.convertTo(m, CV_32F, 1 / unit);
    cv::Mat fused, out;
    cv::createMergeMertens()->process(all, fused);
    all.clear();
    if (in.sampleBits > 8) {
      fused.convertTo(out, CV_16U, 255.0 * unit);
      cv::min(out, cv::Scalar::all(in.top()), out);
    } else {
      fused.convertTo(out, CV_8U, 255.0);
    }
    return MakeDib(out, in.first, in.bitCount);
  });
}

}  // extern "C"
