// Images for the tests: scenes with detail at every scale, and packed DIBs made from them.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "picfile/dib_layout.h"
#include "picproc/picproc.h"

namespace picproc_test {

// A textured scene (BGR, top row first): smooth shading, blobs of every size, lines and fine noise.
inline cv::Mat Scene(int width, int height, uint64_t seed = 1) {
  cv::RNG rng(seed);
  cv::Mat base(height / 8 + 1, width / 8 + 1, CV_8UC3);
  rng.fill(base, cv::RNG::UNIFORM, 40, 215);
  cv::Mat img;
  cv::resize(base, img, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  // One draw a statement, in a fixed order: the order of a call's arguments is the compiler's, and every
  // compiler is to make the same scene.
  for (int i = 0; i < width * height / 4000 + 20; ++i) {
    const int cy = rng.uniform(0, height), cx = rng.uniform(0, width);
    const cv::Point c(cx, cy);
    const int r = rng.uniform(2, std::max(3, std::min(width, height) / 10));
    const int red = rng.uniform(0, 256), green = rng.uniform(0, 256), blue = rng.uniform(0, 256);
    const cv::Scalar col(blue, green, red);
    if (i % 3 == 0) {
      const int thickness = rng.uniform(1, 4);
      const int dy = rng.uniform(-r * 3, r * 3), dx = rng.uniform(-r * 3, r * 3);
      cv::line(img, c, cv::Point(c.x + dx, c.y + dy), col, thickness, cv::LINE_AA);
    } else
      cv::circle(img, c, r, col, i % 3 == 1 ? -1 : 2, cv::LINE_AA);
  }
  cv::Mat fine(img.size(), CV_16SC3);
  rng.fill(fine, cv::RNG::NORMAL, 0, 6);
  cv::Mat out;
  img.convertTo(out, CV_16SC3);
  out += fine;
  out.convertTo(img, CV_8UC3);
  return img;
}

inline cv::Mat Grey(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

struct FreeDib {
  void operator()(void* p) const { std::free(p); }
};
using Dib = std::unique_ptr<void, FreeDib>;

inline uint32_t StrideOf(int width, int bits) { return static_cast<uint32_t>(dib_layout::Stride(width, static_cast<uint32_t>(bits))); }

// A packed DIB of the bit count with an empty colour table of `colours` entries (grey ramp when grey).
inline Dib MakeDib(int width, int height, int bits, uint32_t colours = 0, bool greyRamp = true) {
  const uint32_t stride = StrideOf(width, bits);
  const size_t size = 40 + 4 * colours + static_cast<size_t>(stride) * height;
  Dib d(std::calloc(1, size));
  auto* h = static_cast<uint8_t*>(d.get());
  auto put32 = [&](int at, uint32_t v) { std::memcpy(h + at, &v, 4); };
  auto put16 = [&](int at, uint16_t v) { std::memcpy(h + at, &v, 2); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  put16(12, 1);
  put16(14, static_cast<uint16_t>(bits));
  put32(20, static_cast<uint32_t>(stride * height));
  put32(32, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t v = greyRamp ? static_cast<uint8_t>(i) : static_cast<uint8_t>(255 - i);
    h[40 + 4 * i] = v;
    h[41 + 4 * i] = greyRamp ? v : static_cast<uint8_t>(i);
    h[42 + 4 * i] = v;
  }
  return d;
}

inline uint8_t* Bits(void* dib) {
  uint32_t colours;
  std::memcpy(&colours, static_cast<uint8_t*>(dib) + 32, 4);
  return static_cast<uint8_t*>(dib) + 40 + 4 * colours;
}
inline int Width(const void* dib) { return static_cast<const int32_t*>(dib)[1]; }
inline int Height(const void* dib) { return static_cast<const int32_t*>(dib)[2]; }
inline int BitCount(const void* dib) {
  uint16_t b;
  std::memcpy(&b, static_cast<const uint8_t*>(dib) + 14, 2);
  return b;
}

// The rows of a DIB as a matrix (bottom row first).
inline cv::Mat RowsOf(void* dib) {
  const int bits = BitCount(dib);
  const int type = bits == 8 ? CV_8UC1 : bits == 24 ? CV_8UC3 : CV_16UC3;
  return cv::Mat(Height(dib), Width(dib), type, Bits(dib), StrideOf(Width(dib), bits));
}

// A DIB of the image (top row first): 8 bits grey (CV_8UC1), 24 bits (CV_8UC3), or `bits` 30..48 with the
// 8-bit samples scaled up (CV_8UC3 in) or taken as they are (CV_16UC3 in).
inline Dib DibOf(const cv::Mat& image, int bits = 0) {
  if (!bits) bits = image.channels() == 1 ? 8 : 24;
  Dib d = MakeDib(image.cols, image.rows, bits, bits == 8 ? 256 : 0);
  cv::Mat rows = RowsOf(d.get()), flipped;
  cv::flip(image, flipped, 0);
  if (bits > 24)
    flipped.convertTo(rows, CV_16UC3, image.depth() == CV_16U ? 1 : 1 << (bits / 3 - 8));
  else
    flipped.copyTo(rows);
  return d;
}

// The DIB's pixels top row first: CV_8UC1, CV_8UC3 or CV_16UC3.
inline cv::Mat ImageOf(void* dib) {
  cv::Mat out;
  cv::flip(RowsOf(dib), out, 0);
  return out;
}

// Bare 24-bit rows (bottom row first, padded to 4) of the image.
inline std::vector<uint8_t> RowsFrom(const cv::Mat& bgr) {
  const size_t stride = StrideOf(bgr.cols, 24);
  std::vector<uint8_t> v(stride * bgr.rows);
  for (int y = 0; y < bgr.rows; ++y)
    std::memcpy(v.data() + (bgr.rows - 1 - y) * stride, bgr.ptr(y), bgr.cols * 3u);
  return v;
}
inline cv::Mat ImageFromRows(std::vector<uint8_t>& rows, int width, int height) {
  cv::Mat out;
  cv::flip(cv::Mat(height, width, CV_8UC3, rows.data(), StrideOf(width, 24)), out, 0);
  return out;
}

inline double Psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// An allocator that gives `budget` bytes in all and then fails, installed while it lives.
class FailingAllocator {
 public:
  explicit FailingAllocator(size_t budget) {
    left() = budget;
    IpexAllocator a{&alloc, &std::free};
    ipex_init(&a, nullptr);
  }
  ~FailingAllocator() { ipex_init(nullptr, nullptr); }

 private:
  static size_t& left() {
    static size_t n = 0;
    return n;
  }
  static void* alloc(size_t bytes) {
    if (bytes > left()) return nullptr;
    left() -= bytes;
    return std::malloc(bytes);
  }
};

}  // namespace picproc_test
