// Glimora's image-processing engine against OpenCV, one thread each, on the same image in the same run:
// every operation at 1, 12 and 20 MP, 8- and 24-bit, kernel sizes 3/5/7/9/11 where a kernel has a size.
// Each side gets a fresh copy of its input before every call (untimed), a warm-up and alternating rounds
// (bench/common/fair.h); figures are medians. Where the two definitions agree (rank 50 and medianBlur, flat
// erosion and erode with the same element, kernels whose weight sum is 0 or 1 and filter2D, flips, LUT
// tables, quarter turns) the outputs are compared, interiors only where borders differ, and a ratio whose
// outputs differ is printed as 0. Peak scratch memory is the most heap above the input and output that a
// call holds. Ends with one "target" line per goal: OpenCV's time over ours at 20 MP (goal 1.0), and the
// 7 × 7 rank filter on a 24-bit 20 MP image (goal 1000 ms).
//
// Usage: bench_imageops [WORD] [SIZES]: only the cases whose name holds WORD; SIZES a list of 1, 12, 20.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../common/fair.h"
#include "heap_peak.h"
#include "imageops/engine.h"
#include "imageops/tone.h"

namespace {

struct Size {
  int w, h;
  const char* name;
};
const Size kSizes[] = {{1280, 800, "1MP"}, {4000, 3000, "12MP"}, {5472, 3648, "20MP"}};

// A picture with the statistics of a micrograph: smooth shading, structures of several scales, noise.
PackedDib Scene(int w, int h, int bits, unsigned seed) {
  PackedDib d = PackedDib::Create(w, h, bits);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0, 6);
  const int bpp = bits / 8;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = d.bits() + static_cast<size_t>(d.stride()) * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y), fc = static_cast<float>(c);
        const float v = 110 + 60 * std::sin(fx * 0.004f + fc) * std::cos(fy * 0.003f) +
                        40 * std::sin(fx * 0.05f + fy * 0.031f + fc) + noise(rng);
        row[bpp * x + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
  }
  return d;
}

cv::Mat MatOf(const PackedDib& d) {
  return cv::Mat(d.height(), d.width(), d.bitCount() == 24 ? CV_8UC3 : CV_8UC1, d.bits(), d.stride());
}

// The OpenCV kernel of a record: its rows follow memory rows (dy up is the next row in the Mat).
cv::Mat CvKernel(const KERNAL& k, cv::Point& anchor, bool mask) {
  cv::Mat m = cv::Mat::zeros(k.height, k.width, mask ? CV_8U : CV_32F);
  const int ay = k.height - 1 - k.yOffset;
  for (int i = 0; i < k.count; ++i) {
    const int r = ay + k.points[static_cast<size_t>(i)].dy, c = k.xOffset + k.points[static_cast<size_t>(i)].dx;
    if (mask) m.at<uint8_t>(r, c) = 1;
    else m.at<float>(r, c) = static_cast<float>(k.weights[static_cast<size_t>(i)]);
  }
  anchor = cv::Point(k.xOffset, ay);
  return m;
}

KERNAL Square(int n) {
  return KernelFromGrid(u"square", n, n, n / 2, n / 2, 0, std::vector<int32_t>(static_cast<size_t>(n * n), 0),
                        std::vector<bool>(static_cast<size_t>(n * n), true));
}
KERNAL Box(int n) {
  return KernelFromGrid(u"box", n, n, n / 2, n / 2, 0, std::vector<int32_t>(static_cast<size_t>(n * n), 1),
                        std::vector<bool>(static_cast<size_t>(n * n), true));
}

struct Figure {
  double oursMs = 0, peerMs = 0, ratio = 0;
  bool compared = false, equal = false;
};
std::map<std::string, Figure> g_figures;

// One case: ours changes (or replaces) the DIB of its slot; the peer writes its own output.
struct Case {
  std::string name;
  int bits;
  std::function<int(void**)> ours;
  std::function<void(const cv::Mat&, cv::Mat&)> peer;
  // Compared: 0 no, else the margin left out around the border (-1: the whole image).
  int margin = 0;
};

bool SamePixels(const void* dib, const cv::Mat& peer, int margin) {
  const int w = DibHeader(dib)->biWidth, h = DibHeader(dib)->biHeight;
  if (peer.cols != w || peer.rows != h) return false;
  const int m = margin < 0 ? 0 : margin;
  const int bpp = DibHeader(dib)->biBitCount / 8;
  const uint32_t stride = DibStride(dib);
  for (int y = m; y < h - m; ++y) {
    const uint8_t* a = DibBits(dib) + static_cast<size_t>(stride) * static_cast<size_t>(y) + static_cast<size_t>(bpp * m);
    const uint8_t* b = peer.ptr<uint8_t>(y) + bpp * m;
    if (std::memcmp(a, b, static_cast<size_t>(bpp) * static_cast<size_t>(w - 2 * m)) != 0) return false;
  }
  return true;
}

void Run(const Case& c, const Size& s, const PackedDib& input) {
  const std::string name = c.name + "/" + std::to_string(c.bits) + "bit/" + s.name;
  // Ours: a fresh copy of the input in the slot before every call.
  void* slot = nullptr;
  const size_t bytes = input.contentSize();
  void* spare = std::malloc(bytes);
  fair::PreTouch(spare, bytes);
  // Replacing operations leave a block of another size in the slot: the input gets a block of its own.
  auto prepare = [&] {
    if (!slot || DibContentSize(slot) != bytes) {
      std::free(slot);
      slot = std::malloc(bytes);
    }
    std::memcpy(slot, input.get(), bytes);
  };
  auto ours = [&] { c.ours(&slot); };
  const cv::Mat in = MatOf(input);
  cv::Mat out;
  bool peerRan = false;
  fair::Side mine{prepare, ours};
  fair::Timing t;
  if (c.peer) {
    c.peer(in, out);  // allocates and touches the output once
    fair::PreTouch(out.data, out.total() * out.elemSize());
    fair::Side theirs{nullptr, [&] { c.peer(in, out); }};
    fair::Rounds rounds;
    rounds.minRounds = 5;
    rounds.maxRounds = 15;
    t = fair::Alternate(mine, theirs, rounds);
    peerRan = true;
  } else {
    fair::Rounds rounds;
    rounds.minRounds = 5;
    rounds.maxRounds = 15;
    t.oursMs.push_back(fair::Alone(mine, rounds));
  }
  // Peak scratch of one more call of each side.
  prepare();
  int64_t oursPeak = 0, peerPeak = 0;
  {
    brivo::testing::HeapPeakScope scope;
    ours();
    oursPeak = scope.Peak();
  }
  if (peerRan) {
    brivo::testing::HeapPeakScope scope;
    c.peer(in, out);
    peerPeak = scope.Peak();
  }
  Figure f;
  f.oursMs = t.Ours();
  f.peerMs = peerRan ? t.Peer() : 0;
  f.ratio = peerRan ? t.Ratio() : 0;
  if (peerRan && c.margin != 0) {
    prepare();
    ours();
    f.compared = true;
    f.equal = SamePixels(slot, out, c.margin);
    if (!f.equal) f.ratio = 0;
  }
  const double mpix = static_cast<double>(s.w) * s.h / 1e6;
  std::printf("%-34s ours %9.2f ms %7.1f MPix/s scratch %7.1f MB", name.c_str(), f.oursMs, mpix / (f.oursMs / 1e3),
              static_cast<double>(oursPeak) / 1e6);
  if (peerRan)
    std::printf(" | OpenCV %9.2f ms scratch %7.1f MB | ratio %5.2f%s", f.peerMs, static_cast<double>(peerPeak) / 1e6,
                f.ratio, f.compared ? (f.equal ? " (same pixels)" : " (PIXELS DIFFER)") : "");
  std::printf("\n");
  std::fflush(stdout);
  g_figures[name] = f;
  std::free(slot);
  std::free(spare);
}

std::vector<Case> Cases(int bits) {
  std::vector<Case> v;
  auto inPlace = [](std::function<int(void*)> f) { return [f](void** s) { return f(*s); }; };
  const int type = bits == 24 ? CV_8UC3 : CV_8UC1;
  // Convolution: kernels whose weights sum to 1 or 0 agree with filter2D; the others are timed only.
  struct Conv {
    const char* label;
    KERNAL kernel;
    int margin;
    int separable;  // 0: filter2D; 1: sepFilter2D of the Gauss taps; 2: blur (box)
  };
  std::vector<Conv> convs = {
      {"convolve-hipass3", *BuiltinKernelNamed(u"hipass 3x3"), 1, 0},
      {"convolve-hipass5", *BuiltinKernelNamed(u"hipass 5x5"), 2, 0},
      {"convolve-hipass7", *BuiltinKernelNamed(u"hipass 7x7"), 3, 0},
      {"convolve-higauss9", *BuiltinKernelNamed(u"higauss 9x9"), 0, 0},
      {"convolve-laplace7", *BuiltinKernelNamed(u"laplace 7x7"), 3, 0},
      {"convolve-gauss3", *GaussKernel(0), 0, 1},
      {"convolve-lopass5", *BuiltinKernelNamed(u"lopass 5x5"), 0, 2},
      {"convolve-lopass7", *BuiltinKernelNamed(u"lopass 7x7"), 0, 2},
      {"convolve-box9", Box(9), 0, 2},
      {"convolve-box11", Box(11), 0, 2},
  };
  for (const Conv& cv_ : convs) {
    auto kernel = std::make_shared<KERNAL>(cv_.kernel);
    cv::Point anchor;
    const cv::Mat k = CvKernel(*kernel, anchor, false);
    std::function<void(const cv::Mat&, cv::Mat&)> peer;
    if (cv_.separable == 0) {
      peer = [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::filter2D(in, out, -1, k, anchor, 0, cv::BORDER_REPLICATE); };
    } else if (cv_.separable == 1) {
      const cv::Mat taps = (cv::Mat_<float>(1, 3) << 0.25f, 0.5f, 0.25f);
      peer = [taps](const cv::Mat& in, cv::Mat& out) { cv::sepFilter2D(in, out, -1, taps, taps); };
    } else {
      const int n = kernel->width;
      peer = [n](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(n, n)); };
    }
    v.push_back({cv_.label, bits, inPlace([kernel](void* d) { return DibConvolve(d, kernel.get(), 1, 10); }), peer, cv_.margin});
  }
  // Median (rank 50) and medianBlur choose the same element.
  for (int n : {3, 5, 7, 9, 11})
    v.push_back({"median" + std::to_string(n), bits, inPlace([n](void* d) { return DibRankFilter(d, n, 1, 50); }),
                 [n](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, n); }, n / 2});
  v.push_back({"rank7-p25", bits, inPlace([](void* d) { return DibRankFilter(d, 7, 1, 25); }), nullptr, 0});
  // Flat erosion and dilation with the same element as erode and dilate.
  for (int n : {3, 5, 7, 9, 11}) {
    auto square = std::make_shared<KERNAL>(Square(n));
    cv::Point anchor;
    const cv::Mat k = CvKernel(*square, anchor, true);
    v.push_back({"erode-square" + std::to_string(n), bits,
                 inPlace([square](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibErodeGrey : DibErodeColor)(d, square->points.data(), square->count, 1); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, k, anchor); }, -1});
    v.push_back({"dilate-square" + std::to_string(n), bits,
                 inPlace([square](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibDilateGrey : DibDilateColor)(d, square->points.data(), square->count, 1); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::dilate(in, out, k, anchor); }, -1});
  }
  for (const char16_t* e : {u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"}) {
    const KERNAL* circle = BuiltinKernelNamed(e);
    cv::Point anchor;
    const cv::Mat k = CvKernel(*circle, anchor, true);
    const std::string label = "erode-circle" + std::to_string(circle->width);
    v.push_back({label, bits,
                 inPlace([circle](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibErodeGrey : DibErodeColor)(d, circle->points.data(), circle->count, 1); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, k, anchor); }, -1});
  }
  if (bits == 8) {
    v.push_back({"distance", bits, inPlace([](void* d) { return DibDistance(d, 50); }),
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::Mat bin, dist;
                   cv::threshold(in, bin, 127, 255, cv::THRESH_BINARY);
                   cv::distanceTransform(bin, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
                   dist.convertTo(out, CV_8U, 10);
                 },
                 0});
    v.push_back({"thinning", bits, inPlace([](void* d) { return DibThin(d, 50); }),
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::Mat bin;
                   cv::threshold(in, bin, 127, 255, cv::THRESH_BINARY);
                   cv::ximgproc::thinning(bin, out, cv::ximgproc::THINNING_ZHANGSUEN);
                 },
                 0});
    v.push_back({"equalise", bits, inPlace(DibEqualizeLinear),
                 [](const cv::Mat& in, cv::Mat& out) { cv::equalizeHist(in, out); }, 0});
  } else {
    v.push_back({"equalise", bits, inPlace(DibEqualizeLinear), nullptr, 0});
  }
  v.push_back({"sobel", bits, inPlace(DibSobel), [type](const cv::Mat& in, cv::Mat& out) {
                 cv::Mat gx, gy, fx, fy, mag;
                 cv::Sobel(in, gx, CV_16S, 1, 0);
                 cv::Sobel(in, gy, CV_16S, 0, 1);
                 gx.convertTo(fx, CV_32F);
                 gy.convertTo(fy, CV_32F);
                 cv::magnitude(fx.reshape(1), fy.reshape(1), mag);
                 mag.reshape(CV_MAT_CN(type)).convertTo(out, CV_8U);
               },
               0});
  v.push_back({"flip-horizontal", bits, inPlace(DibFlipHorizontal), [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 1); }, -1});
  v.push_back({"flip-vertical", bits, inPlace(DibFlipVertical), [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 0); }, -1});
  // A quarter turn clockwise on the screen is counter-clockwise in the bottom-up rows OpenCV sees.
  v.push_back({"rotate90", bits, DibRotate90, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); }, -1});
  for (int q : {0, 3}) {
    v.push_back({q ? "rotate30-bicubic" : "rotate30-bilinear", bits, [q](void** s) { return DibRotate(s, 30, q); },
                 [q](const cv::Mat& in, cv::Mat& out) {
                   const cv::Point2f centre(static_cast<float>(in.cols) / 2, static_cast<float>(in.rows) / 2);
                   cv::Mat m = cv::getRotationMatrix2D(centre, -30, 1.0);
                   const cv::Rect box = cv::RotatedRect(centre, in.size(), -30).boundingRect();
                   m.at<double>(0, 2) += box.width / 2.0 - static_cast<double>(centre.x);
                   m.at<double>(1, 2) += box.height / 2.0 - static_cast<double>(centre.y);
                   cv::warpAffine(in, out, m, box.size(), q ? cv::INTER_CUBIC : cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                                  cv::Scalar::all(255));
                 },
                 0});
    v.push_back({q ? "resize70-bicubic" : "resize70-bilinear", bits,
                 [q](void** s) { return DibResize(s, DibHeader(*s)->biWidth * 7 / 10, DibHeader(*s)->biHeight * 7 / 10, q ? 2 : 1); },
                 [q](const cv::Mat& in, cv::Mat& out) {
                   cv::resize(in, out, cv::Size(in.cols * 7 / 10, in.rows * 7 / 10), 0, 0, q ? cv::INTER_CUBIC : cv::INTER_LINEAR);
                 },
                 0});
  }
  // Tone tables: the same table through cv::LUT gives the same pixels.
  auto table = [](std::function<void(void*)> f) {
    PackedDib ramp = PackedDib::Create(256, 1, 24);
    for (int i = 0; i < 256; ++i) ramp.bits()[3 * i] = ramp.bits()[3 * i + 1] = ramp.bits()[3 * i + 2] = static_cast<uint8_t>(i);
    f(ramp.get());
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = ramp.bits()[3 * i];
    return lut;
  };
  const cv::Mat bright = table([](void* d) { DibBrightness(d, 40); });
  v.push_back({"lut-brightness", bits, inPlace([](void* d) { DibBrightness(d, 40); return 1; }),
               [bright](const cv::Mat& in, cv::Mat& out) { cv::LUT(in, bright, out); }, bits == 24 ? -1 : 0});
  const cv::Mat gamma = table([](void* d) { DibGamma(d, 0.6); });
  v.push_back({"lut-gamma", bits, inPlace([](void* d) { return DibGamma(d, 0.6); }),
               [gamma](const cv::Mat& in, cv::Mat& out) { cv::LUT(in, gamma, out); }, bits == 24 ? -1 : 0});
  if (bits == 24)
    v.push_back({"colour-hls", bits, inPlace([](void* d) { return DibAdjustColor(d, kAdjustHls, 30, 10, 10); }),
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::Mat hls;
                   cv::cvtColor(in, hls, cv::COLOR_BGR2HLS_FULL);
                   cv::add(hls, cv::Scalar(21, 12, 25), hls);
                   cv::cvtColor(hls, out, cv::COLOR_HLS2BGR_FULL);
                 },
                 0});
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const std::string sizes = argc > 2 ? argv[2] : "1,12,20";
  cv::setNumThreads(1);
  std::printf("single thread each; medians of alternating rounds; ratio = OpenCV's time / ours\n");
  for (const Size& s : kSizes) {
    const std::string mp = std::string(s.name).substr(0, std::string(s.name).size() - 2);
    if (("," + sizes + ",").find("," + mp + ",") == std::string::npos) continue;
    for (int bits : {8, 24}) {
      const PackedDib input = Scene(s.w, s.h, bits, 11);
      for (const Case& c : Cases(bits))
        if (only.empty() || c.name.find(only) != std::string::npos) Run(c, s, input);
    }
  }
  std::printf("\n");
  // One target per operation with a counterpart at 20 MP: the worse of its two depths.
  std::map<std::string, double> worst;
  for (const auto& [name, f] : g_figures) {
    if (name.find("/20MP") == std::string::npos || f.peerMs == 0) continue;
    const std::string op = name.substr(0, name.find('/'));
    auto it = worst.find(op);
    if (it == worst.end() || f.ratio < it->second) worst[op] = f.ratio;
  }
  for (const auto& [op, ratio] : worst) std::printf("target %s-20MP: %.2f (goal 1.0)\n", op.c_str(), ratio);
  if (auto it = g_figures.find("rank7-p25/24bit/20MP"); it != g_figures.end())
    std::printf("target rank7x7-24bit-20MP: %.0f ms (goal 1000 ms)\n", it->second.oursMs);
  if (auto it = g_figures.find("median7/24bit/20MP"); it != g_figures.end())
    std::printf("target median7x7-24bit-20MP: %.0f ms (goal 1000 ms)\n", it->second.oursMs);
  return 0;
}
