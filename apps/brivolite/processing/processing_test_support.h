// Fixtures of the processors' tests and benchmark: a large textured colour scene, pans over it (crops at
// known offsets with blur and noise), a focus stack (one scene blurred by a known depth map at a series of
// focus positions), and the quality measures PSNR and SSIM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace proc_testing {

// A colour scene with texture at every scale: smooth colour fields, shapes of every size and fine grain.
inline cv::Mat TexturedScene(int width, int height, uint64_t seed = 7) {
  cv::RNG rng(seed);
  cv::Mat coarse(std::max(height / 64, 2), std::max(width / 64, 2), CV_8UC3);
  rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(40), cv::Scalar::all(215));
  cv::Mat scene;
  cv::resize(coarse, scene, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  const int shapes = width * height / 900;
  for (int i = 0; i < shapes; ++i) {
    const cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    const int size = static_cast<int>(std::exp(rng.uniform(std::log(2.0), std::log(40.0))));
    switch (rng.uniform(0, 3)) {
      case 0:
        cv::circle(scene, c, size, colour, rng.uniform(0, 2) ? -1 : 2, cv::LINE_AA);
        break;
      case 1:
        cv::rectangle(scene, c, c + cv::Point(size, size * 2 / 3 + 1), colour, -1, cv::LINE_AA);
        break;
      default:
        cv::line(scene, c, c + cv::Point(rng.uniform(-2 * size, 2 * size), rng.uniform(-2 * size, 2 * size)), colour,
                 rng.uniform(1, 4), cv::LINE_AA);
    }
  }
  cv::Mat grain(height, width, CV_16SC3);
  rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(14));
  cv::GaussianBlur(grain, grain, cv::Size(0, 0), 0.8);
  cv::Mat out;
  cv::add(scene, grain, out, cv::noArray(), CV_8UC3);
  cv::GaussianBlur(out, out, cv::Size(0, 0), 0.6);
  return out;
}

// Adds Gaussian noise of sigma levels (8-bit steps).
inline void AddNoise(cv::Mat& img, double sigma, uint64_t seed) {
  if (sigma <= 0) return;
  cv::RNG rng(seed);
  cv::Mat n(img.size(), CV_16SC(img.channels()));
  rng.fill(n, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
  cv::add(img, n, img, cv::noArray(), img.type());
}

// A frame of size `frame` whose top-left lies at `at` (scene pixels, sub-pixel) of the scene.
inline cv::Mat Crop(const cv::Mat& scene, cv::Point2d at, cv::Size frame, double blur = 0, double noise = 0,
                    uint64_t seed = 1) {
  cv::Mat out;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -at.x, 0, 1, -at.y);
  cv::warpAffine(scene, out, m, frame, cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
  if (blur > 0) cv::GaussianBlur(out, out, cv::Size(0, 0), blur);
  AddNoise(out, noise, seed);
  return out;
}

// The positions of a serpentine pan: rows of frames `step` apart, each row half a frame below the last.
inline std::vector<cv::Point2d> Serpentine(cv::Size scene, cv::Size frame, double step, int maxFrames) {
  std::vector<cv::Point2d> at;
  const double spanX = scene.width - frame.width - 1, spanY = scene.height - frame.height - 1;
  for (double y = 0; y <= spanY && static_cast<int>(at.size()) < maxFrames; y += frame.height / 2.0) {
    std::vector<cv::Point2d> row;
    for (double x = 0; x <= spanX; x += step) row.push_back({x, y});
    if (static_cast<int>(y / (frame.height / 2.0)) % 2 == 1) std::reverse(row.begin(), row.end());
    for (const auto& p : row) {
      if (static_cast<int>(at.size()) >= maxFrames) break;
      at.push_back(p);
    }
  }
  return at;
}

// The frames of a pan.
inline std::vector<cv::Mat> Pan(const cv::Mat& scene, const std::vector<cv::Point2d>& at, cv::Size frame, double blur,
                                double noise) {
  std::vector<cv::Mat> frames;
  uint64_t seed = 11;
  for (const auto& p : at) frames.push_back(Crop(scene, p, frame, blur, noise, seed++));
  return frames;
}

// A depth map in focus units: a tilted plane with a bump, from `near` to `far`.
inline cv::Mat DepthMap(cv::Size size, double nearest, double farthest) {
  cv::Mat d(size, CV_32F);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const double u = static_cast<double>(x) / size.width, v = static_cast<double>(y) / size.height;
      const double bump = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) / 0.03);
      d.at<float>(y, x) =
          static_cast<float>(nearest + (farthest - nearest) * (0.7 * u * 0.5 + 0.3 * v + 0.5 * bump) / 1.1);
    }
  return d;
}

// The scene seen with the focus at `focus`: every pixel blurred by sigma = |depth - focus| x blurPerUnit,
// interpolated between blurs at half-pixel steps of sigma.
inline cv::Mat Defocus(const cv::Mat& sharp, const cv::Mat& depth, double focus, double blurPerUnit) {
  double maxSigma = 0;
  for (int y = 0; y < depth.rows; ++y)
    for (int x = 0; x < depth.cols; ++x)
      maxSigma = std::max(maxSigma, std::abs(static_cast<double>(depth.at<float>(y, x)) - focus) * blurPerUnit);
  const int levels = static_cast<int>(std::ceil(maxSigma / 0.5)) + 1;
  std::vector<cv::Mat> blurred;
  for (int i = 0; i <= levels; ++i) {
    cv::Mat b;
    if (i == 0)
      b = sharp.clone();
    else
      cv::GaussianBlur(sharp, b, cv::Size(0, 0), 0.5 * i);
    blurred.push_back(b);
  }
  cv::Mat out(sharp.size(), CV_8UC3);
  for (int y = 0; y < sharp.rows; ++y)
    for (int x = 0; x < sharp.cols; ++x) {
      const double s = std::abs(static_cast<double>(depth.at<float>(y, x)) - focus) * blurPerUnit / 0.5;
      const int i = std::min(static_cast<int>(s), levels - 1);
      const double t = std::min(s - i, 1.0);
      const cv::Vec3b a = blurred[static_cast<size_t>(i)].at<cv::Vec3b>(y, x);
      const cv::Vec3b b = blurred[static_cast<size_t>(i) + 1].at<cv::Vec3b>(y, x);
      cv::Vec3b& o = out.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) o[c] = cv::saturate_cast<uchar>(a[c] * (1 - t) + b[c] * t);
    }
  return out;
}

inline double Psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// Mean SSIM over the grey images (Gaussian window 11, sigma 1.5).
inline double Ssim(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat x, y;
  cv::cvtColor(a, x, cv::COLOR_RGB2GRAY);
  cv::cvtColor(b, y, cv::COLOR_RGB2GRAY);
  x.convertTo(x, CV_32F);
  y.convertTo(y, CV_32F);
  const double c1 = 6.5025, c2 = 58.5225;
  auto blur = [](const cv::Mat& m) {
    cv::Mat o;
    cv::GaussianBlur(m, o, cv::Size(11, 11), 1.5);
    return o;
  };
  const cv::Mat mx = blur(x), my = blur(y);
  const cv::Mat sxx = blur(x.mul(x)) - mx.mul(mx), syy = blur(y.mul(y)) - my.mul(my), sxy = blur(x.mul(y)) - mx.mul(my);
  const cv::Mat num = (2 * mx.mul(my) + c1).mul(2 * sxy + c2);
  const cv::Mat den = (mx.mul(mx) + my.mul(my) + c1).mul(sxx + syy + c2);
  cv::Mat q;
  cv::divide(num, den, q);
  return cv::mean(q)[0];
}

}  // namespace proc_testing
