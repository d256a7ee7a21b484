#include "blend.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace picproc {
namespace {

constexpr float kEps = 1e-5f;

template <typename T>
inline T Level(float v) {
  if constexpr (std::is_same_v<T, short>)
    return cv::saturate_cast<short>(v);  // rounds to the nearest
  else
    return v;
}

// The image's level 0, `left` and `top` pixels in from the padded block's corner, its edges reflected into
// the border, each sample scaled by the gain.
template <typename S, typename T>
void FillLevel0(const cv::Mat& image, const cv::Mat& gainMap, float gain, int left, int top, cv::Mat& out) {
  const int c = image.channels();
  std::vector<int> xs(static_cast<size_t>(out.cols));
  for (int x = 0; x < out.cols; ++x) xs[static_cast<size_t>(x)] = cv::borderInterpolate(x - left, image.cols, cv::BORDER_REFLECT);
  cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const int sy = cv::borderInterpolate(r - top, image.rows, cv::BORDER_REFLECT);
      const S* src = image.ptr<S>(sy);
      const float* g = gainMap.empty() ? nullptr : gainMap.ptr<float>(sy);
      T* o = out.ptr<T>(r);
      for (int x = 0; x < out.cols; ++x) {
        const int sx = xs[static_cast<size_t>(x)];
        const float k = g ? g[sx] : gain;
        for (int ch = 0; ch < c; ++ch) o[x * c + ch] = Level<T>(static_cast<float>(src[sx * c + ch]) * k);
      }
    }
  });
}

// Adds level - up (or the level itself at the top), weighted, to the sums, and the weights to theirs.
template <typename T>
void Accumulate(const cv::Mat& level, const cv::Mat& up, const cv::Mat& w, cv::Mat sum, cv::Mat weight) {
  // The sums stay floats: where the weights are small (the panorama's edges at the coarse levels) a rounded sum
  // would lose the level's value in the division.
  const int c = level.channels();
  cv::parallel_for_(cv::Range(0, level.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const T* g = level.ptr<T>(y);
      const T* u = up.empty() ? nullptr : up.ptr<T>(y);
      const float* wr = w.ptr<float>(y);
      float* s = sum.ptr<float>(y);
      float* ws = weight.ptr<float>(y);
      for (int x = 0; x < level.cols; ++x) {
        const float k = wr[x];
        if (k == 0) continue;
        ws[x] += k;
        for (int ch = 0; ch < c; ++ch) {
          const int i = x * c + ch;
          const float l = u ? static_cast<float>(g[i]) - static_cast<float>(u[i]) : static_cast<float>(g[i]);
          s[i] += l * k;
        }
      }
    }
  });
}

// One level of the collapse: up (empty at the top) plus the sums divided by their weights.
template <typename T>
void Normalise(const cv::Mat& sum, const cv::Mat& weight, const cv::Mat& up, cv::Mat& out) {
  out.create(sum.size(), CV_MAKETYPE(cv::DataType<T>::depth, sum.channels()));
  const int c = sum.channels();
  cv::parallel_for_(cv::Range(0, sum.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const float* s = sum.ptr<float>(y);
      const float* w = weight.ptr<float>(y);
      const T* u = up.empty() ? nullptr : up.ptr<T>(y);
      T* o = out.ptr<T>(y);
      for (int x = 0; x < sum.cols; ++x) {
        const float inv = 1.0f / (w[x] + kEps);
        for (int ch = 0; ch < c; ++ch) {
          const int i = x * c + ch;
          const float v = s[i] * inv;
          if constexpr (std::is_same_v<T, short>)
            o[i] = cv::saturate_cast<short>((u ? static_cast<int>(u[i]) : 0) + cvRound(v));
          else
            o[i] = (u ? u[i] : 0.0f) + v;
        }
      }
    }
  });
}

template <typename T, typename D>
void Finish(const cv::Mat& level, const cv::Mat& weight, double top, cv::Mat& out, cv::Mat& covered) {
  out.create(level.size(), CV_MAKETYPE(cv::DataType<D>::depth, level.channels()));
  covered.create(level.size(), CV_8U);
  const int c = level.channels();
  const float most = static_cast<float>(top);
  cv::parallel_for_(cv::Range(0, level.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const T* l = level.ptr<T>(y);
      const float* w = weight.ptr<float>(y);
      D* o = out.ptr<D>(y);
      uchar* m = covered.ptr<uchar>(y);
      for (int x = 0; x < level.cols; ++x) {
        const bool in = w[x] > kEps;
        m[x] = in ? 255 : 0;
        for (int ch = 0; ch < c; ++ch)
          o[x * c + ch] = in ? cv::saturate_cast<D>(std::min(static_cast<float>(l[x * c + ch]), most)) : D(0);
      }
    }
  });
}

}  // namespace

BandBlender::BandBlender(const std::vector<cv::Point>& corners, const std::vector<cv::Size>& sizes, int bands,
                         int depth, int channels)
    : depth_(depth), channels_(channels) {
  CV_Assert(!corners.empty() && corners.size() == sizes.size() && (depth == CV_8U || depth == CV_16U));
  cv::Rect r(corners[0], sizes[0]);
  for (size_t i = 1; i < corners.size(); ++i) r |= cv::Rect(corners[i], sizes[i]);
  final_ = r;
  const double longest = std::max(r.width, r.height);
  bands_ = std::clamp(std::min(bands, static_cast<int>(std::ceil(std::log2(longest)))), 0, 30);
  const int unit = 1 << bands_;
  r.width += (unit - r.width % unit) % unit;
  r.height += (unit - r.height % unit) % unit;
  roi_ = r;
  levelType_ = CV_MAKETYPE(depth == CV_8U ? CV_16S : CV_32F, channels);
  cv::Size s = r.size();
  for (int k = 0; k <= bands_; ++k) {
    sum_.push_back(cv::Mat::zeros(s, CV_32FC(channels)));
    weight_.push_back(cv::Mat::zeros(s, CV_32F));
    s = cv::Size((s.width + 1) / 2, (s.height + 1) / 2);
  }
}

void BandBlender::Feed(const cv::Mat& image, const cv::Mat& mask, cv::Point tl, const cv::Mat& gain) {
  CV_Assert(image.depth() == depth_ && image.channels() == channels_ && mask.type() == CV_8U &&
            mask.size() == image.size());
  // The image's block: the image with a border that the coarsest level needs, on the levels' grid.
  const int unit = 1 << bands_, gap = 3 * unit;
  cv::Point a(std::max(roi_.x, tl.x - gap), std::max(roi_.y, tl.y - gap));
  const cv::Point b(std::min(roi_.br().x, tl.x + image.cols + gap), std::min(roi_.br().y, tl.y + image.rows + gap));
  a.x = roi_.x + ((a.x - roi_.x) >> bands_ << bands_);
  a.y = roi_.y + ((a.y - roi_.y) >> bands_ << bands_);
  int w = b.x - a.x, h = b.y - a.y;
  w += (unit - w % unit) % unit;
  h += (unit - h % unit) % unit;
  const int left = tl.x - a.x, top = tl.y - a.y;

  cv::Mat gainMap;
  float scalar = 1;
  if (gain.total() == 1) {
    scalar = static_cast<float>(gain.channels() == 1 ? cv::Mat_<double>(gain)(0) : 1.0);
  } else if (!gain.empty()) {
    cv::Mat g;
    gain.convertTo(g, CV_32F);
    if (g.channels() > 1) cv::extractChannel(g, g, 0);
    cv::resize(g, gainMap, image.size(), 0, 0, cv::INTER_LINEAR);
  }
  cv::Mat level(h, w, levelType_), wts = cv::Mat::zeros(h, w, CV_32F);
  if (depth_ == CV_8U) {
    FillLevel0<uchar, short>(image, gainMap, scalar, left, top, level);
  } else {
    FillLevel0<ushort, float>(image, gainMap, scalar, left, top, level);
  }
  mask.convertTo(wts(cv::Rect(left, top, image.cols, image.rows)), CV_32F, 1.0 / 255);

  cv::Point at((a.x - roi_.x), (a.y - roi_.y));
  for (int k = 0; k <= bands_; ++k) {
    cv::Mat next, nextW, up;
    if (k < bands_) {
      cv::pyrDown(level, next);
      cv::pyrDown(wts, nextW);
      cv::pyrUp(next, up, level.size());
    }
    const cv::Rect rc(at.x >> k, at.y >> k, level.cols, level.rows);
    if (depth_ == CV_8U)
      Accumulate<short>(level, up, wts, sum_[static_cast<size_t>(k)](rc), weight_[static_cast<size_t>(k)](rc));
    else
      Accumulate<float>(level, up, wts, sum_[static_cast<size_t>(k)](rc), weight_[static_cast<size_t>(k)](rc));
    level = next;
    wts = nextW;
  }
}

void BandBlender::Blend(cv::Mat& out, cv::Mat& covered, double top) {
  cv::Mat cur;
  for (int k = bands_; k >= 0; --k) {
    const size_t i = static_cast<size_t>(k);
    cv::Mat up, next;
    if (k < bands_) cv::pyrUp(cur, up, sum_[i].size());
    if (depth_ == CV_8U)
      Normalise<short>(sum_[i], weight_[i], up, next);
    else
      Normalise<float>(sum_[i], weight_[i], up, next);
    cur = next;
    sum_[i].release();
    if (k > 0) weight_[i].release();
  }
  const cv::Rect crop(final_.tl() - roi_.tl(), final_.size());
  if (depth_ == CV_8U)
    Finish<short, uchar>(cur(crop), weight_[0](crop), top, out, covered);
  else
    Finish<float, ushort>(cur(crop), weight_[0](crop), top, out, covered);
  weight_.clear();
  sum_.clear();
}

}  // namespace picproc
