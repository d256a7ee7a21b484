// Fixtures of the processors' tests and benchmarks: a large textured colour scene, a sparse one, pans over it (crops at
// known offsets with blur and noise), the camera emulator's test chart under its raster stage, a focus stack
// (one scene blurred by a known depth map at a series of focus positions), and the quality measures PSNR and
// SSIM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "testing/scene.h"

namespace proc_testing {

// A colour scene with texture at every scale: smooth colour fields, shapes of every size and fine grain.
inline cv::Mat TexturedScene(int width, int height, uint64_t seed = 7) {
  cv::RNG rng(seed);
  cv::Mat coarse(std::max(height / 64, 2), std::max(width / 64, 2), CV_8UC3);
  rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(40), cv::Scalar::all(215));
  cv::Mat scene;
  cv::resize(coarse, scene, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  const int shapes = width * height / 900;
  // Each draw is a statement of its own, in a fixed order, so that every compiler makes the same scene (the
  // order in which a call's arguments are evaluated is the compiler's choice).
  for (int i = 0; i < shapes; ++i) {
    const int cy = rng.uniform(0, height), cx = rng.uniform(0, width);
    const cv::Point c(cx, cy);
    const int red = rng.uniform(0, 256), green = rng.uniform(0, 256), blue = rng.uniform(0, 256);
    const cv::Scalar colour(blue, green, red);
    const int size = static_cast<int>(std::exp(rng.uniform(std::log(2.0), std::log(40.0))));
    switch (rng.uniform(0, 3)) {
      case 0:
        cv::circle(scene, c, size, colour, rng.uniform(0, 2) ? -1 : 2, cv::LINE_AA);
        break;
      case 1:
        cv::rectangle(scene, c, c + cv::Point(size, size * 2 / 3 + 1), colour, -1, cv::LINE_AA);
        break;
      default: {
        const int thickness = rng.uniform(1, 4);
        const int dy = rng.uniform(-2 * size, 2 * size), dx = rng.uniform(-2 * size, 2 * size);
        cv::line(scene, c, c + cv::Point(dx, dy), colour, thickness, cv::LINE_AA);
      }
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

// A sparse specimen: a flat, faintly shaded ground with a little grain and `perMegapixel` small cells scattered
// over it.
inline cv::Mat SparseScene(int width, int height, uint64_t seed, double perMegapixel = 50) {
  cv::RNG rng(seed);
  cv::Mat shade(4, 4, CV_8UC3), img;
  rng.fill(shade, cv::RNG::UNIFORM, 180, 215);
  cv::resize(shade, img, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  const int cells = static_cast<int>(width * static_cast<double>(height) * perMegapixel / 1e6) + 8;
  for (int i = 0; i < cells; ++i) {  // one draw a statement, as in TexturedScene
    const int cy = rng.uniform(0, height), cx = rng.uniform(0, width);
    const cv::Point c(cx, cy);
    const int ay = rng.uniform(6, 30), ax = rng.uniform(6, 30);
    const cv::Size axes(ax, ay);
    const int red = rng.uniform(60, 160), green = rng.uniform(30, 120), blue = rng.uniform(40, 140);
    const cv::Scalar col(blue, green, red);
    cv::ellipse(img, c, axes, rng.uniform(0, 180), 0, 360, col, -1, cv::LINE_AA);
    cv::circle(img, c, std::max(2, axes.width / 4), col * 0.5, -1, cv::LINE_AA);
  }
  cv::Mat grain(img.size(), CV_16SC3);
  rng.fill(grain, cv::RNG::NORMAL, 0, 3);
  cv::Mat out;
  cv::add(img, grain, out, cv::noArray(), CV_8UC3);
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

// The positions of a serpentine pan: rows of frames `step` apart, each row `rowStep` below the last (half a
// frame when 0).
inline std::vector<cv::Point2d> Serpentine(cv::Size scene, cv::Size frame, double step, int maxFrames,
                                           double rowStep = 0) {
  std::vector<cv::Point2d> at;
  const double spanX = scene.width - frame.width - 1, spanY = scene.height - frame.height - 1;
  if (rowStep <= 0) rowStep = frame.height / 2.0;
  int rows = 0;
  for (double y = 0; y <= spanY && static_cast<int>(at.size()) < maxFrames; y += rowStep, ++rows) {
    std::vector<cv::Point2d> row;
    for (double x = 0; x <= spanX; x += step) row.push_back({x, y});
    if (rows % 2 == 1) std::reverse(row.begin(), row.end());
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

// The emulator's test chart (without its moving disc) as 8-bit sRGB, RGB order.
inline cv::Mat ChartImage(int width = 1600, int height = 1200) {
  const brivo::testing::Scene chart =
      brivo::testing::Scene::TestChart(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  cv::Mat out(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float* l = chart.At(x, y);
      cv::Vec3b& o = out.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c)
        o[c] = static_cast<uchar>(std::lround(brivo::testing::Scene::LinearToSrgb(l[c]) * 255.0f));
    }
  return out;
}

// The chart's raster pan as `brivo-emucam --stage raster:SPEED` moves it: the field of view is half the chart's
// width, it runs `speed` chart pixels a frame along serpentine rows half a field apart and starts over at the
// top; frame n is sampled at `frame` pixels, with the chart's disc at its place for frame n. `truth` gets each
// frame's top-left in frame pixels.
inline std::vector<cv::Mat> ChartPan(const cv::Mat& chart, cv::Size frame, double speed, int frames,
                                     std::vector<cv::Point2d>* truth) {
  const double k = chart.cols * 0.5 / frame.width;  // chart pixels a frame pixel
  const double spanX = chart.cols - frame.width * k, spanY = std::max(0.0, chart.rows - frame.height * k);
  const double rowStep = std::max(1.0, frame.height * k / 2);
  const int rows = static_cast<int>(spanY / rowStep) + 1;
  std::vector<cv::Mat> out;
  for (int n = 0; n < frames; ++n) {
    const double d = speed * n;
    const int row = static_cast<int>(d / spanX) % rows;
    const double within = std::fmod(d, spanX);
    const double x = row % 2 == 0 ? within : spanX - within, y = std::min(row * rowStep, spanY);
    cv::Mat f;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << k, 0, x + 0.5 * k - 0.5, 0, k, y + 0.5 * k - 0.5);
    cv::warpAffine(chart, f, m, frame, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    float cx = 0, cy = 0, r = 0;
    brivo::testing::Scene::MovingDisc(static_cast<uint32_t>(n), &cx, &cy, &r);
    const double W = chart.cols, H = chart.rows;
    const cv::Point2d c((static_cast<double>(cx) * W - x) / k, (static_cast<double>(cy) * H - y) / k);
    cv::circle(f, cv::Point(static_cast<int>(c.x * 16), static_cast<int>(c.y * 16)),
               static_cast<int>(static_cast<double>(r) * H / k * 16), cv::Scalar::all(255), -1, cv::LINE_AA, 4);
    out.push_back(f);
    if (truth) truth->push_back({x / k, y / k});
  }
  return out;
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

// Scenes and depths of focus stacks with a known sharp truth.
// Noise texture: colour 1/f noise (the same amplitude at every scale, as natural images have).
inline cv::Mat NoiseTexture(cv::Size size, uint64_t seed) {
  cv::RNG rng(seed);
  std::vector<cv::Mat> ch(3);
  for (cv::Mat& c : ch) {
    cv::Mat n(size, CV_32F), F;
    rng.fill(n, cv::RNG::NORMAL, 0, 1);
    cv::dft(n, F, cv::DFT_COMPLEX_OUTPUT);
    for (int y = 0; y < F.rows; ++y)
      for (int x = 0; x < F.cols; ++x) {
        const double fy = std::min(y, F.rows - y) / static_cast<double>(F.rows);
        const double fx = std::min(x, F.cols - x) / static_cast<double>(F.cols);
        const double f = std::sqrt(fx * fx + fy * fy);
        F.at<cv::Vec2f>(y, x) *= static_cast<float>(f > 0 ? 1 / std::max(f, 0.002) : 0);
      }
    cv::idft(F, c, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    cv::Scalar m, sd;
    cv::meanStdDev(c, m, sd);
    c = (c - m[0]) / sd[0];
  }
  // Mostly one luminance, some colour.
  cv::Mat out(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const float l = ch[0].at<float>(y, x), u = ch[1].at<float>(y, x), v = ch[2].at<float>(y, x);
      out.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uchar>(128 + 45 * l + 15 * u), cv::saturate_cast<uchar>(128 + 45 * l - 15 * v),
                    cv::saturate_cast<uchar>(128 + 45 * l + 15 * v));
    }
  return out;
}

// Step edges: flat rectangles and quadrilaterals of random colours over a flat ground.
inline cv::Mat StepEdgeScene(cv::Size size, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat out(size, CV_8UC3, cv::Scalar(120, 130, 140));
  for (int i = 0; i < size.area() / 4000; ++i) {
    const int cy = rng.uniform(0, size.height), cx = rng.uniform(0, size.width);  // as in TexturedScene
    const cv::Point c(cx, cy);
    const int red = rng.uniform(20, 236), green = rng.uniform(20, 236), blue = rng.uniform(20, 236);
    const cv::Scalar colour(blue, green, red);
    const int w = rng.uniform(10, 160), h = rng.uniform(10, 160);
    if (rng.uniform(0, 2)) {
      cv::rectangle(out, cv::Rect(c.x, c.y, w, h), colour, -1);
    } else {
      std::vector<cv::Point> quad;
      for (int k = 0; k < 4; ++k) {
        const int dy = rng.uniform(-h, h), dx = rng.uniform(-w, w);
        quad.push_back(c + cv::Point(dx, dy));
      }
      cv::fillConvexPoly(out, quad, colour);
    }
  }
  return out;
}

// Even depth: plateaus (the cells around random seeds), each at a whole focus position 0 .. levels - 1.
inline cv::Mat PlateauDepth(cv::Size size, int levels, uint64_t seed) {
  cv::RNG rng(seed);
  std::vector<cv::Point> seeds;
  std::vector<float> depth;
  for (int i = 0; i < 40; ++i) {
    const int y = rng.uniform(0, size.height), x = rng.uniform(0, size.width);
    seeds.emplace_back(x, y);
    depth.push_back(static_cast<float>(rng.uniform(0, levels)));
  }
  cv::Mat d(size, CV_32F);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      double best = 1e300;
      for (size_t i = 0; i < seeds.size(); ++i) {
        const double dx = seeds[i].x - x, dy = seeds[i].y - y, dd = dx * dx + dy * dy;
        if (dd < best) {
          best = dd;
          d.at<float>(y, x) = depth[i];
        }
      }
    }
  return d;
}

// Ramped depth: a plane rising from `from` to `to` across the frame, mostly along x.
inline cv::Mat RampDepth(cv::Size size, double from, double to) {
  cv::Mat d(size, CV_32F);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      d.at<float>(y, x) = static_cast<float>(from + (to - from) * (0.75 * x / size.width + 0.25 * y / size.height));
  return d;
}

// A lens's defocus: an image blurred by a disc (pillbox) of radius r, its edge pixels weighted by coverage.
inline cv::Mat Pillbox(const cv::Mat& image, double r) {
  if (r < 0.25) return image.clone();
  const int R = static_cast<int>(std::ceil(r));
  cv::Mat k(2 * R + 1, 2 * R + 1, CV_32F, cv::Scalar(0));
  for (int y = -R; y <= R; ++y)
    for (int x = -R; x <= R; ++x) {
      int in = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x - 0.375 + sx * 0.25, py = y - 0.375 + sy * 0.25;
          in += px * px + py * py <= r * r;
        }
      k.at<float>(y + R, x + R) = static_cast<float>(in) / 16;
    }
  k /= cv::sum(k)[0];
  cv::Mat out;
  cv::filter2D(image, out, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
  return out;
}

// A focus stack: the scene seen with the focus at each of `focus`, every pixel blurred by a disc of radius
// |depth - focus| x radiusPerUnit (interpolated between radii half a pixel apart), with sensor noise.
inline std::vector<cv::Mat> PillboxStack(const cv::Mat& sharp, const cv::Mat& depth, const std::vector<double>& focus,
                                         double radiusPerUnit, double noise, uint64_t seed) {
  double lo = 0, hi = 0;
  cv::minMaxLoc(depth, &lo, &hi);
  double maxR = 0;
  for (double f : focus) maxR = std::max({maxR, std::abs(lo - f) * radiusPerUnit, std::abs(hi - f) * radiusPerUnit});
  const int levels = static_cast<int>(std::ceil(maxR / 0.5)) + 1;
  std::vector<cv::Mat> blurred;
  for (int i = 0; i <= levels; ++i) blurred.push_back(Pillbox(sharp, 0.5 * i));
  std::vector<cv::Mat> frames;
  for (double f : focus) {
    cv::Mat out(sharp.size(), CV_8UC3);
    for (int y = 0; y < sharp.rows; ++y)
      for (int x = 0; x < sharp.cols; ++x) {
        const double s = std::abs(static_cast<double>(depth.at<float>(y, x)) - f) * radiusPerUnit / 0.5;
        const int i = std::min(static_cast<int>(s), levels - 1);
        const double t = std::min(s - i, 1.0);
        const cv::Vec3b a = blurred[static_cast<size_t>(i)].at<cv::Vec3b>(y, x);
        const cv::Vec3b b = blurred[static_cast<size_t>(i) + 1].at<cv::Vec3b>(y, x);
        cv::Vec3b& o = out.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c) o[c] = cv::saturate_cast<uchar>(a[c] * (1 - t) + b[c] * t);
      }
    AddNoise(out, noise, seed++);
    frames.push_back(out);
  }
  return frames;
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
