#include "blend.h"

#include "internal.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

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

// The image's level 0, `left` and `top` pixels in from the block's corner, its edges reflected into the
// border, each sample scaled by its gain (the map's, else `gain`).
template <typename S, typename T>
void FillLevel0(const cv::Mat& image, const cv::Mat& gainMap, float gain, int left, int top, cv::Mat& out) {
  const int c = image.channels();
  std::vector<int> xs(static_cast<size_t>(out.cols));
  for (int x = 0; x < out.cols; ++x) xs[static_cast<size_t>(x)] = cv::borderInterpolate(x - left, image.cols, cv::BORDER_REFLECT);
  const int inside = std::min(image.cols, out.cols - left);
  cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const int sy = cv::borderInterpolate(r - top, image.rows, cv::BORDER_REFLECT);
      const S* src = image.ptr<S>(sy);
      const float* g = gainMap.empty() ? nullptr : gainMap.ptr<float>(sy);
      T* o = out.ptr<T>(r);
      auto one = [&](int x) {
        const int sx = xs[static_cast<size_t>(x)];
        const float k = g ? g[sx] : gain;
        for (int ch = 0; ch < c; ++ch) o[x * c + ch] = Level<T>(static_cast<float>(src[sx * c + ch]) * k);
      };
      for (int x = 0; x < left; ++x) one(x);
      T* mid = o + static_cast<ptrdiff_t>(left) * c;
      if (g) {
        for (int x = 0; x < inside; ++x)
          for (int ch = 0; ch < c; ++ch) mid[x * c + ch] = Level<T>(static_cast<float>(src[x * c + ch]) * g[x]);
      } else {
        for (int i = 0; i < inside * c; ++i) mid[i] = Level<T>(static_cast<float>(src[i]) * gain);
      }
      for (int x = left + inside; x < out.cols; ++x) one(x);
    }
  });
}

// Adds (level - up), or the level itself at the top, weighted, to the sums, and the weights to theirs. The sums
// stay floats: where the weights are small (the panorama's edges at the coarse levels) a rounded sum would lose
// the level's value in the division.
template <typename T>
void Accumulate(const cv::Mat& level, const cv::Mat& up, const cv::Mat& w, cv::Mat sum, cv::Mat weight) {
  const int c = level.channels();
  cv::parallel_for_(cv::Range(0, level.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const T* g = level.ptr<T>(y);
      const T* u = up.empty() ? nullptr : up.ptr<T>(y);
      const float* wr = w.ptr<float>(y);
      float* s = sum.ptr<float>(y);
      float* ws = weight.ptr<float>(y);
      for (int x = 0; x < level.cols; ++x) ws[x] += wr[x];
      if (c == 3) {
        for (int x = 0; x < level.cols; ++x) {
          const float k = wr[x];
          for (int ch = 0; ch < 3; ++ch) {
            const int i = 3 * x + ch;
            s[i] += (static_cast<float>(g[i]) - (u ? static_cast<float>(u[i]) : 0.0f)) * k;
          }
        }
      } else {
        for (int x = 0; x < level.cols; ++x)
          s[x] += (static_cast<float>(g[x]) - (u ? static_cast<float>(u[x]) : 0.0f)) * wr[x];
      }
    }
  });
}

// One level of the collapse: up (empty at the top) plus the sums divided by their weights, into `out` (which
// may lie over the sums: each row is read before it is written, and a T is no larger than a float).
template <typename T>
void Normalise(const cv::Mat& sum, const cv::Mat& weight, const cv::Mat& up, cv::Mat& out) {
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

// The last level of the collapse into the panorama's samples: rounded, at most `top`, black where no image lay;
// row y of the panorama goes to row y of `out`, or row (rows - 1 - y) when it is bottom up.
template <typename T, typename D>
void Finish(const cv::Mat& sum, const cv::Mat& weight, const cv::Mat& up, double top, bool bottomUp, cv::Mat& out) {
  const int c = sum.channels();
  const float most = static_cast<float>(top);
  cv::parallel_for_(cv::Range(0, sum.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const float* s = sum.ptr<float>(y);
      const float* w = weight.ptr<float>(y);
      const T* u = up.empty() ? nullptr : up.ptr<T>(y);
      D* o = out.ptr<D>(bottomUp ? sum.rows - 1 - y : y);
      for (int x = 0; x < sum.cols; ++x) {
        const bool in = w[x] > kEps;
        const float inv = 1.0f / (w[x] + kEps);
        for (int ch = 0; ch < c; ++ch) {
          const int i = x * c + ch;
          float v;
          if constexpr (std::is_same_v<T, short>)
            v = static_cast<float>((u ? static_cast<int>(u[i]) : 0) + cvRound(s[i] * inv));
          else
            v = (u ? u[i] : 0.0f) + s[i] * inv;
          o[i] = in ? cv::saturate_cast<D>(std::min(v, most)) : D(0);
        }
      }
    }
  });
}

// An image's block: the image with the border that the coarsest level needs, on the levels' grid.
cv::Rect Block(const cv::Rect& roi, int bands, cv::Point tl, cv::Size size) {
  const int unit = 1 << bands, gap = 3 * unit;
  cv::Point a(std::max(roi.x, tl.x - gap), std::max(roi.y, tl.y - gap));
  const cv::Point b(std::min(roi.br().x, tl.x + size.width + gap), std::min(roi.br().y, tl.y + size.height + gap));
  a.x = roi.x + ((a.x - roi.x) >> bands << bands);
  a.y = roi.y + ((a.y - roi.y) >> bands << bands);
  int w = b.x - a.x, h = b.y - a.y;
  w += (unit - w % unit) % unit;
  h += (unit - h % unit) % unit;
  return cv::Rect(a.x, a.y, w, h);
}

cv::Size Half(cv::Size s) { return cv::Size((s.width + 1) / 2, (s.height + 1) / 2); }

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
    sum_.push_back(LargeZeros(s, CV_32FC(channels)));
    weight_.push_back(LargeZeros(s, CV_32F));
    s = Half(s);
  }
  // Room for the largest image's block and its levels, used by every feed in turn.
  cv::Size most(0, 0);
  for (size_t i = 0; i < corners.size(); ++i) {
    const cv::Rect b = Block(roi_, bands_, corners[i], sizes[i]);
    most = cv::Size(std::max(most.width, b.width), std::max(most.height, b.height));
  }
  s = most;
  for (int k = 0; k <= bands_; ++k) {
    level_.push_back(LargeZeros(s, levelType_));
    levelWeight_.push_back(LargeZeros(s, CV_32F));
    s = Half(s);
  }
  up_ = LargeZeros(most, levelType_);
}

void BandBlender::Feed(const cv::Mat& image, const cv::Mat& mask, cv::Point tl, const cv::Mat& gain) {
  CV_Assert(image.depth() == depth_ && image.channels() == channels_ && mask.type() == CV_8U &&
            mask.size() == image.size());
  const cv::Rect block = Block(roi_, bands_, tl, image.size());
  const int left = tl.x - block.x, top = tl.y - block.y;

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
  cv::Size s = block.size();
  std::vector<cv::Mat> level, wts;
  for (int k = 0; k <= bands_; ++k) {
    level.push_back(level_[static_cast<size_t>(k)](cv::Rect(0, 0, s.width, s.height)));
    wts.push_back(levelWeight_[static_cast<size_t>(k)](cv::Rect(0, 0, s.width, s.height)));
    s = Half(s);
  }
  if (depth_ == CV_8U)
    FillLevel0<uchar, short>(image, gainMap, scalar, left, top, level[0]);
  else
    FillLevel0<ushort, float>(image, gainMap, scalar, left, top, level[0]);
  wts[0].setTo(0);
  mask.convertTo(wts[0](cv::Rect(left, top, image.cols, image.rows)), CV_32F, 1.0 / 255);

  const cv::Point at = block.tl() - roi_.tl();
  for (int k = 0; k <= bands_; ++k) {
    const size_t i = static_cast<size_t>(k);
    cv::Mat up;
    if (k < bands_) {
      cv::pyrDown(level[i], level[i + 1], level[i + 1].size());
      cv::pyrDown(wts[i], wts[i + 1], wts[i + 1].size());
      up = up_(cv::Rect(0, 0, level[i].cols, level[i].rows));
      cv::pyrUp(level[i + 1], up, level[i].size());
    }
    const cv::Rect rc(at.x >> k, at.y >> k, level[i].cols, level[i].rows);
    if (depth_ == CV_8U)
      Accumulate<short>(level[i], up, wts[i], sum_[i](rc), weight_[i](rc));
    else
      Accumulate<float>(level[i], up, wts[i], sum_[i](rc), weight_[i](rc));
  }
}

void BandBlender::Blend(cv::Mat& out, double top, bool bottomUp) {
  level_.clear();
  levelWeight_.clear();
  const int outType = CV_MAKETYPE(depth_, channels_);
  if (out.size() != final_.size() || out.type() != outType) out.create(final_.size(), outType);
  up_ = LargeZeros(roi_.size(), levelType_);
  const cv::Rect crop(final_.tl() - roi_.tl(), final_.size());
  cv::Mat cur;  // the collapse so far, over the sums of its level
  for (int k = bands_; k >= 0; --k) {
    const size_t i = static_cast<size_t>(k);
    cv::Mat up;
    if (k < bands_) {
      up = up_(cv::Rect(0, 0, sum_[i].cols, sum_[i].rows));
      cv::pyrUp(cur, up, sum_[i].size());
    }
    if (k > 0) {
      cv::Mat next(sum_[i].size(), levelType_, sum_[i].data, sum_[i].step);
      if (depth_ == CV_8U)
        Normalise<short>(sum_[i], weight_[i], up, next);
      else
        Normalise<float>(sum_[i], weight_[i], up, next);
      if (k + 1 <= bands_) sum_[i + 1].release();
      weight_[i].release();
      cur = next;
      continue;
    }
    const cv::Mat u = up.empty() ? up : up(crop);
    if (depth_ == CV_8U)
      Finish<short, uchar>(sum_[0](crop), weight_[0](crop), u, top, bottomUp, out);
    else
      Finish<float, ushort>(sum_[0](crop), weight_[0](crop), u, top, bottomUp, out);
  }
  up_.release();
  sum_.clear();
  weight_.clear();
}

}  // namespace picproc
