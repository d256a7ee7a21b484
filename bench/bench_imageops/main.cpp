// Glimora's image-processing engine against OpenCV, one thread each, on the same textured image in the same
// run: every operation at 1, 12 and 20 MP, 8- and 24-bit, kernel sizes 3/5/7/9/11 where a kernel has a size.
// Each side gets a fresh copy of its input before every call (untimed), a warm-up and alternating rounds
// (bench/common/fair.h); figures are medians. The peer is the same operation as a user of OpenCV writes it,
// keeping its output and working buffers from call to call. Every case's outputs are compared before its ratio
// prints: where the two definitions agree the pixels must be equal (interiors only where the borders differ);
// where they differ by their arithmetic (OpenCV rounds where the engine truncates, fixed-point weights,
// another cubic, a float luminance, pixel centres) a sample may differ by a stated amount and all of them by a
// stated mean; a ratio whose outputs do not compare prints as 0. A case whose peer computes something else
// is timed alone and says why. Peak scratch memory is the most heap above the input and output that a call
// holds. Ends with one "target" line per goal: OpenCV's time over ours at 20 MP (goal 1.0), and the 7 × 7
// rank filter on a 24-bit 20 MP image (goal 1000 ms).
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
#include <memory>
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

// A textured picture, as a micrograph of stained tissue shows: uneven shading, cells and fibres of every size
// with sharp and soft edges, grain at the pixel scale and sensor noise.
PackedDib Scene(int w, int h, int bits, unsigned seed) {
  cv::RNG rng(seed);
  cv::Mat base(h / 16 + 1, w / 16 + 1, CV_8UC3);
  rng.fill(base, cv::RNG::UNIFORM, 60, 200);
  cv::Mat img;
  cv::resize(base, img, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  const int shapes = w * h / 900;
  for (int i = 0; i < shapes; ++i) {
    const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
    const int r = rng.uniform(1, std::max(2, std::min(w, h) / (i % 7 == 0 ? 12 : 60)));
    const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    switch (i % 4) {
      case 0: cv::circle(img, c, r, colour, cv::FILLED, i % 8 ? cv::LINE_8 : cv::LINE_AA); break;
      case 1: cv::ellipse(img, c, cv::Size(r, r / 2 + 1), rng.uniform(0, 180), 0, 360, colour, 1 + r / 8, cv::LINE_AA); break;
      case 2:
        cv::line(img, c, cv::Point(c.x + rng.uniform(-4 * r, 4 * r), c.y + rng.uniform(-4 * r, 4 * r)), colour,
                 rng.uniform(1, 4), cv::LINE_8);
        break;
      default: cv::rectangle(img, cv::Rect(c.x, c.y, r, r), colour, cv::FILLED); break;
    }
  }
  cv::Mat grain(img.size(), CV_16SC3);
  rng.fill(grain, cv::RNG::NORMAL, 0, 14);
  cv::Mat sum;
  img.convertTo(sum, CV_16SC3);
  sum += grain;
  sum.convertTo(img, CV_8UC3);
  PackedDib d = PackedDib::Create(w, h, bits);
  cv::Mat rows(h, w, bits == 24 ? CV_8UC3 : CV_8UC1, d.bits(), d.stride());
  if (bits == 24)
    img.copyTo(rows);
  else
    cv::cvtColor(img, rows, cv::COLOR_BGR2GRAY);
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

// How a case's outputs are compared.
struct Check {
  enum Kind { kNone, kExact, kNear } kind = kNone;
  int margin = 0;      // columns and rows left out around the border
  int maxDiff = 0;     // kNear: the largest difference of a sample
  double mean = 0;     // kNear: the largest mean difference
  bool shown = false;  // 8 bits: ours compared through its colour table (the operation changes the table)
  // Where to compare (a mask of the output's size), when not the whole image within the margin.
  std::function<cv::Mat(int w, int h)> region;
  const char* why = "";  // what differs (kNear) or why the peer is not compared (kNone)
};
Check Exact(int margin = 0) { return {Check::kExact, margin, 0, 0, false, nullptr, ""}; }
Check Near(int margin, int maxDiff, double mean, const char* why) {
  return {Check::kNear, margin, maxDiff, mean, false, nullptr, why};
}
Check NotCompared(const char* why) { return {Check::kNone, 0, 0, 0, false, nullptr, why}; }

struct Figure {
  double oursMs = 0, peerMs = 0, ratio = 0;
  bool peer = false, compared = false, equal = false;
};
std::map<std::string, Figure> g_figures;

// One case: ours changes (or replaces) the DIB of its slot; the peer writes its own output.
struct Case {
  std::string name;
  int bits;
  std::function<int(void**)> ours;
  std::function<void(const cv::Mat&, cv::Mat&)> peer;
  Check check;
};

struct Comparison {
  bool sameSize = false;
  int maxDiff = 0;
  double share = 0, mean = 0;
  cv::Point worst;  // in memory rows, from the bottom
};

// Ours' pixels (bottom row first, as the DIB holds them) against the peer's output in the same rows.
Comparison Compare(const void* dib, const cv::Mat& peer, const Check& c) {
  Comparison out;
  const int w = DibHeader(dib)->biWidth, h = DibHeader(dib)->biHeight, bits = DibHeader(dib)->biBitCount;
  if (peer.cols != w || peer.rows != h || peer.channels() != bits / 8) return out;
  out.sameSize = true;
  cv::Mat mine(h, w, bits == 24 ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(DibBits(dib)), DibStride(dib));
  cv::Mat shown;
  if (c.shown && bits == 8) {
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) table.at<uint8_t>(i) = DibColors(dib)[i].rgbRed;
    cv::LUT(mine, table, shown);
    mine = shown;
  }
  const cv::Rect inner(c.margin, c.margin, w - 2 * c.margin, h - 2 * c.margin);
  cv::Mat diff;
  cv::absdiff(mine(inner), peer(inner), diff);
  diff = diff.reshape(1);
  cv::Mat where;
  if (c.region) where = c.region(w, h)(inner);
  if (!where.empty() && peer.channels() == 3) {
    cv::Mat three;
    cv::merge(std::vector<cv::Mat>{where, where, where}, three);
    where = three.reshape(1);
  }
  double maxv = 0;
  cv::Point at;
  cv::minMaxLoc(diff, nullptr, &maxv, nullptr, &at, where);
  out.worst = cv::Point(at.x / peer.channels() + c.margin, at.y + c.margin);
  const double samples = where.empty() ? static_cast<double>(diff.total()) : cv::countNonZero(where);
  out.maxDiff = static_cast<int>(maxv);
  cv::Mat differing = diff > 0;
  if (!where.empty()) differing &= where;
  out.share = samples > 0 ? cv::countNonZero(differing) / samples : 0;
  out.mean = samples > 0 ? cv::sum(where.empty() ? diff : diff & where)[0] / samples : 0;
  return out;
}

void Run(const Case& c, const Size& s, const PackedDib& input) {
  const std::string name = c.name + "/" + std::to_string(c.bits) + "bit/" + s.name;
  // Ours: a fresh copy of the input in the slot before every call.
  void* slot = nullptr;
  const size_t bytes = input.contentSize();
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
  // A peer that computes something else is not timed.
  const bool withPeer = c.peer != nullptr && c.check.kind != Check::kNone;
  fair::Side mine{prepare, ours};
  fair::Timing t;
  fair::Rounds rounds;
  rounds.minRounds = 5;
  rounds.maxRounds = 15;
  if (withPeer) {
    c.peer(in, out);  // allocates and touches the output and the peer's own buffers once
    fair::PreTouch(out.data, out.total() * out.elemSize());
    fair::Side theirs{nullptr, [&] { c.peer(in, out); }};
    t = fair::Alternate(mine, theirs, rounds);
  } else {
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
  if (withPeer) {
    brivo::testing::HeapPeakScope scope;
    c.peer(in, out);
    peerPeak = scope.Peak();
  }
  Figure f;
  f.oursMs = t.Ours();
  f.peer = withPeer;
  f.peerMs = withPeer ? t.Peer() : 0;
  std::string verdict;
  if (f.peer) {
    prepare();
    ours();
    const Comparison cmp = Compare(slot, out, c.check);
    f.compared = true;
    char text[200];
    if (!cmp.sameSize) {
      f.equal = false;
      std::snprintf(text, sizeof text, " (SIZES DIFFER)");
    } else if (c.check.kind == Check::kExact) {
      f.equal = cmp.maxDiff == 0;
      if (f.equal)
        std::snprintf(text, sizeof text, " (same pixels)");
      else
        std::snprintf(text, sizeof text, " (PIXELS DIFFER by up to %d, at column %d of memory row %d)", cmp.maxDiff,
                      cmp.worst.x, cmp.worst.y);
    } else {
      f.equal = cmp.maxDiff <= c.check.maxDiff && cmp.mean <= c.check.mean;
      std::snprintf(text, sizeof text, " (%s: %.3f %% of samples differ, by up to %d, mean %.4f%s)",
                    c.check.why, 100 * cmp.share, cmp.maxDiff, cmp.mean, f.equal ? "" : "; BEYOND THE BOUND");
    }
    verdict = text;
    f.ratio = f.equal ? t.Ratio() : 0;
  }
  const double mpix = static_cast<double>(s.w) * s.h / 1e6;
  std::printf("%-34s ours %9.2f ms %7.1f MPix/s scratch %7.1f MB", name.c_str(), f.oursMs, mpix / (f.oursMs / 1e3),
              static_cast<double>(oursPeak) / 1e6);
  if (f.peer)
    std::printf(" | OpenCV %9.2f ms scratch %7.1f MB | ratio %5.2f%s", f.peerMs, static_cast<double>(peerPeak) / 1e6,
                f.ratio, verdict.c_str());
  else if (*c.check.why)
    std::printf(" | no ratio: %s", c.check.why);
  std::printf("\n");
  std::fflush(stdout);
  g_figures[name] = f;
  std::free(slot);
}

// The peer's buffers, kept from call to call as a user of OpenCV keeps them.
struct Buffers {
  cv::Mat a, b, c, d, e;
};

// Where a rotation by `degrees` clockwise on the screen reads the source at least two pixels inside it: the
// samples the engine computes (it leaves the ground where the source ends) and OpenCV computes from the same
// pixels.
cv::Mat RotationInterior(int w, int h, int sw, int sh, float degrees) {
  const double rad = static_cast<double>(degrees) * CV_PI / 180;
  const auto c = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
  const auto halfW = static_cast<float>(sw / 2), halfH = static_cast<float>(sh / 2);
  cv::Mat m(h, w, CV_8U);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto dx = static_cast<float>(x - w / 2), dy = static_cast<float>(h / 2 - y);
      const float sx = dx * c + dy * sn + halfW, sy = halfH - (dy * c - dx * sn);
      m.at<uint8_t>(y, x) = sx >= 2 && sy >= 2 && sx <= static_cast<float>(sw - 3) && sy <= static_cast<float>(sh - 3) ? 255 : 0;
    }
  return m;
}

std::vector<Case> Cases(int bits, int width, int height) {
  std::vector<Case> v;
  auto inPlace = [](std::function<int(void*)> f) { return [f](void** s) { return f(*s); }; };
  const int type = bits == 24 ? CV_8UC3 : CV_8UC1;
  // Convolution: kernels whose weights sum to 1 or 0 give filter2D's pixels; the others divide by their
  // sum, which the engine truncates and OpenCV rounds.
  struct Conv {
    const char* label;
    KERNAL kernel;
    int separable;  // 0: filter2D; 1: sepFilter2D of the Gauss taps; 2: blur (box)
  };
  std::vector<Conv> convs = {
      {"convolve-hipass3", *BuiltinKernelNamed(u"hipass 3x3"), 0},
      {"convolve-hipass5", *BuiltinKernelNamed(u"hipass 5x5"), 0},
      {"convolve-hipass7", *BuiltinKernelNamed(u"hipass 7x7"), 0},
      {"convolve-higauss9", *BuiltinKernelNamed(u"higauss 9x9"), 0},
      {"convolve-laplace7", *BuiltinKernelNamed(u"laplace 7x7"), 0},
      {"convolve-gauss3", *GaussKernel(0), 1},
      {"convolve-lopass5", *BuiltinKernelNamed(u"lopass 5x5"), 2},
      {"convolve-lopass7", *BuiltinKernelNamed(u"lopass 7x7"), 2},
      {"convolve-box9", Box(9), 2},
      {"convolve-box11", Box(11), 2},
  };
  for (const Conv& cv_ : convs) {
    auto kernel = std::make_shared<KERNAL>(cv_.kernel);
    cv::Point anchor;
    cv::Mat k = CvKernel(*kernel, anchor, false);
    int wsum = 0;
    for (int32_t w : kernel->weights) wsum += w;
    const int margin = std::max(kernel->width, kernel->height) / 2;
    std::function<void(const cv::Mat&, cv::Mat&)> peer;
    if (cv_.separable == 0) {
      if (wsum != 0) k /= wsum;
      peer = [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::filter2D(in, out, -1, k, anchor, 0, cv::BORDER_REPLICATE); };
    } else if (cv_.separable == 1) {
      const cv::Mat taps = (cv::Mat_<float>(1, 3) << 0.25f, 0.5f, 0.25f);
      peer = [taps](const cv::Mat& in, cv::Mat& out) { cv::sepFilter2D(in, out, -1, taps, taps); };
    } else {
      const int n = kernel->width;
      peer = [n](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(n, n)); };
    }
    const Check check = wsum == 0 || wsum == 1 ? Exact(margin) : Near(margin, 1, 0.6, "OpenCV rounds the division");
    v.push_back({cv_.label, bits, inPlace([kernel](void* d) { return DibConvolve(d, kernel.get(), 1, 10); }), peer, check});
  }
  // Median (rank 50) and medianBlur choose the same element.
  for (int n : {3, 5, 7, 9, 11})
    v.push_back({"median" + std::to_string(n), bits, inPlace([n](void* d) { return DibRankFilter(d, n, 1, 50); }),
                 [n](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, n); }, Exact(n / 2)});
  v.push_back({"rank7-p25", bits, inPlace([](void* d) { return DibRankFilter(d, 7, 1, 25); }), nullptr,
               NotCompared("OpenCV has no rank filter")});
  // Flat erosion and dilation with the same element as erode and dilate.
  for (int n : {3, 5, 7, 9, 11}) {
    auto square = std::make_shared<KERNAL>(Square(n));
    cv::Point anchor;
    const cv::Mat k = CvKernel(*square, anchor, true);
    v.push_back({"erode-square" + std::to_string(n), bits,
                 inPlace([square](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibErodeGrey : DibErodeColor)(d, square->points.data(), square->count, 1, Border::kInside); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, k, anchor); }, Exact()});
    v.push_back({"dilate-square" + std::to_string(n), bits,
                 inPlace([square](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibDilateGrey : DibDilateColor)(d, square->points.data(), square->count, 1, Border::kInside); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::dilate(in, out, k, anchor); }, Exact()});
  }
  for (const char16_t* e : {u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"}) {
    const KERNAL* circle = BuiltinKernelNamed(e);
    cv::Point anchor;
    const cv::Mat k = CvKernel(*circle, anchor, true);
    const std::string label = "erode-circle" + std::to_string(circle->width);
    v.push_back({label, bits,
                 inPlace([circle](void* d) { return (DibHeader(d)->biBitCount == 8 ? DibErodeGrey : DibErodeColor)(d, circle->points.data(), circle->count, 1, Border::kInside); }),
                 [k, anchor](const cv::Mat& in, cv::Mat& out) { cv::erode(in, out, k, anchor); }, Exact()});
  }
  if (bits == 8) {
    // The distance to the nearest dark pixel (the threshold's), whole pixels times 10. OpenCV 4.6's exact
    // distance gives dark pixels beyond column 4097 a distance of 1: only the columns whose nearest dark
    // pixel within the 26 pixels that count lies before are compared.
    auto b = std::make_shared<Buffers>();
    Check distance = Exact(1);  // the outermost rows: OpenCV's rule at the border is not the engine's
    distance.region = [](int w, int h) {
      cv::Mat m(h, w, CV_8U, cv::Scalar(0));
      m.colRange(0, std::min(w, 4097 - 26)).setTo(255);
      return m;
    };
    v.push_back({"distance", bits, inPlace([](void* d) { return DibDistance(d, 50); }),
                 [b](const cv::Mat& in, cv::Mat& out) {
                   cv::threshold(in, b->a, 127, 255, cv::THRESH_BINARY);
                   cv::distanceTransform(b->a, b->b, cv::DIST_L2, cv::DIST_MASK_PRECISE);
                   b->b.convertTo(b->c, CV_8U, 1, -0.4999);  // whole pixels
                   b->c.convertTo(out, CV_8U, 10);
                 },
                 distance});
    v.push_back({"thinning", bits, inPlace([](void* d) { return DibThin(d, 50); }),
                 [](const cv::Mat& in, cv::Mat& out) {
                   cv::Mat bin;
                   cv::threshold(in, bin, 127, 255, cv::THRESH_BINARY);
                   cv::ximgproc::thinning(bin, out, cv::ximgproc::THINNING_ZHANGSUEN);
                 },
                 NotCompared("the engine's thinning and Zhang-Suen's make other skeletons")});
    v.push_back({"threshold", bits, inPlace([](void* d) { return DibBinarize(d, 50); }),
                 [](const cv::Mat& in, cv::Mat& out) { cv::threshold(in, out, 127, 255, cv::THRESH_BINARY); }, Exact()});
  }
  // Equalisation, the linear mapping 255 C[v] of the cumulative histogram C, built from OpenCV's calls: the
  // histogram (of the luminance 0.299 red + 0.587 green + 0.114 blue for 24 bits, whose channels all go
  // through the table), the table, the lookup.
  {
    auto b = std::make_shared<Buffers>();
    v.push_back({"equalise", bits, inPlace(DibEqualizeLinear),
                 [b](const cv::Mat& in, cv::Mat& out) {
                   const int channels[] = {0}, bins[] = {256};
                   const float range[] = {0, 256};
                   const float* ranges[] = {range};
                   if (in.channels() == 3) {
                     in.convertTo(b->d, CV_32F);
                     cv::transform(b->d, b->a, cv::Matx13f(0.114f, 0.587f, 0.299f));
                     cv::calcHist(&b->a, 1, channels, cv::Mat(), b->b, 1, bins, ranges);
                   } else {
                     cv::calcHist(&in, 1, channels, cv::Mat(), b->b, 1, bins, ranges);
                   }
                   b->c.create(1, 256, CV_8U);
                   double sum = 0;
                   for (int i = 0; i < 256; ++i) {
                     sum += static_cast<double>(b->b.at<float>(i));
                     b->c.at<uint8_t>(i) = static_cast<uint8_t>(std::min(255.0, 255.0 * (sum / in.rows / in.cols)));
                   }
                   cv::LUT(in, b->c, out);
                 },
                 bits == 24 ? Near(0, 1, 0.01, "OpenCV's luminance in single precision") : Exact()});
  }
  // Sobel: the magnitude of the two 3 × 3 gradients per channel, truncated; OpenCV's borders reflect.
  {
    auto b = std::make_shared<Buffers>();
    v.push_back({"sobel", bits, inPlace([](void* d) { return DibSobel(d); }), [b, type](const cv::Mat& in, cv::Mat& out) {
                   cv::Sobel(in, b->a, CV_16S, 1, 0);
                   cv::Sobel(in, b->b, CV_16S, 0, 1);
                   b->a.convertTo(b->c, CV_32F);
                   b->b.convertTo(b->d, CV_32F);
                   cv::magnitude(b->c.reshape(1), b->d.reshape(1), b->e);
                   b->e.reshape(CV_MAT_CN(type)).convertTo(out, CV_8U, 1, -0.4999);  // truncated
                 },
                 Exact(1)});
  }
  v.push_back({"flip-horizontal", bits, inPlace(DibFlipHorizontal), [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 1); }, Exact()});
  v.push_back({"flip-vertical", bits, inPlace(DibFlipVertical), [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 0); }, Exact()});
  // A quarter turn clockwise on the screen is counter-clockwise in the bottom-up rows OpenCV sees.
  v.push_back({"rotate90", bits, DibRotate90, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE); }, Exact()});
  for (int q : {0, 3}) {
    // 30 degrees clockwise on the screen: counter-clockwise (a positive angle) in the bottom-up rows, about
    // the engine's centre, sampling the same source points (the inverse map of the engine's).
    const float degrees = 30;
    const double rad = static_cast<double>(degrees) * CV_PI / 180;
    const double c = std::cos(rad), sn = std::sin(rad);
    const int nw = static_cast<int>(std::lround(width * c + height * sn)), nh = static_cast<int>(std::lround(width * sn + height * c));
    Check check = Near(0, q ? 32 : 8, q ? 1.5 : 1.0,
                       q ? "OpenCV's cubic has a = -0.75, the engine's -1" : "OpenCV's weights in 1/32 pixel");
    check.region = [=](int w, int h) { return RotationInterior(w, h, width, height, degrees); };
    v.push_back({q ? "rotate30-bicubic" : "rotate30-bilinear", bits, [q](void** s) { return DibRotate(s, 30, q); },
                 [=](const cv::Mat& in, cv::Mat& out) {
                   const double halfW = in.cols / 2, halfH = in.rows / 2;
                   const cv::Matx23d m(c, -sn, -c * (nw / 2) + sn * (nh / 2) + halfW,  //
                                       sn, c, halfH - c * (nh / 2) - sn * (nw / 2));
                   cv::warpAffine(in, out, m, cv::Size(nw, nh), (q ? cv::INTER_CUBIC : cv::INTER_LINEAR) | cv::WARP_INVERSE_MAP,
                                  cv::BORDER_CONSTANT, cv::Scalar::all(255));
                 },
                 check});
    v.push_back({q ? "resize70-bicubic" : "resize70-bilinear", bits,
                 [q](void** s) { return DibResize(s, DibHeader(*s)->biWidth * 7 / 10, DibHeader(*s)->biHeight * 7 / 10, q ? 2 : 1); },
                 [q](const cv::Mat& in, cv::Mat& out) {
                   cv::resize(in, out, cv::Size(in.cols * 7 / 10, in.rows * 7 / 10), 0, 0, q ? cv::INTER_CUBIC : cv::INTER_LINEAR);
                 },
                 Near(0, 255, 8.0, "OpenCV samples pixel centres, the engine pixel corners")});
  }
  // Tone tables: the same table through cv::LUT gives the same pixels (8 bits: the engine changes the
  // colour table, so the image as it shows is compared).
  auto table = [](std::function<void(void*)> f) {
    PackedDib ramp = PackedDib::Create(256, 1, 24);
    for (int i = 0; i < 256; ++i) ramp.bits()[3 * i] = ramp.bits()[3 * i + 1] = ramp.bits()[3 * i + 2] = static_cast<uint8_t>(i);
    f(ramp.get());
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = ramp.bits()[3 * i];
    return lut;
  };
  Check shown = Exact();
  shown.shown = true;
  const cv::Mat bright = table([](void* d) { DibBrightness(d, 40); });
  v.push_back({"lut-brightness", bits, inPlace([](void* d) { DibBrightness(d, 40); return 1; }),
               [bright](const cv::Mat& in, cv::Mat& out) { cv::LUT(in, bright, out); }, shown});
  const cv::Mat gamma = table([](void* d) { DibGamma(d, 0.6); });
  v.push_back({"lut-gamma", bits, inPlace([](void* d) { return DibGamma(d, 0.6); }),
               [gamma](const cv::Mat& in, cv::Mat& out) { cv::LUT(in, gamma, out); }, shown});
  if (bits == 24) {
    auto b = std::make_shared<Buffers>();
    v.push_back({"colour-hls", bits, inPlace([](void* d) { return DibAdjustColor(d, kAdjustHls, 30, 10, 10); }),
                 [b](const cv::Mat& in, cv::Mat& out) {
                   cv::cvtColor(in, b->a, cv::COLOR_BGR2HLS_FULL);
                   cv::add(b->a, cv::Scalar(21, 12, 25), b->a);
                   cv::cvtColor(b->a, out, cv::COLOR_HLS2BGR_FULL);
                 },
                 NotCompared("OpenCV's HLS works in whole bytes and adds, the engine's in doubles and scales")});
  }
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
      for (const Case& c : Cases(bits, s.w, s.h))
        if (only.empty() || c.name.find(only) != std::string::npos) Run(c, s, input);
    }
  }
  std::printf("\n");
  // One target per operation with a compared counterpart at 20 MP: the worse of its two depths.
  std::map<std::string, double> worst;
  for (const auto& [name, f] : g_figures) {
    if (name.find("/20MP") == std::string::npos || !f.peer) continue;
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
