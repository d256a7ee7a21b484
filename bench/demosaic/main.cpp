// Demosaic benchmark.
//
// 1. Speed: single-threaded megapixels per second of our VNG, PPG and AHD at
//    8 and 20 MP, 8-bit and 16-bit (12-bit data), with OpenCV's VNG and
//    LibRaw's VNG, PPG and AHD timed on the same frames in the same run.
// 2. Quality: colour PSNR on synthetic scenes mosaiced from known RGB, next to
//    OpenCV's bilinear, VNG and edge-aware results and LibRaw's VNG, PPG and
//    AHD, and the centroid shift of a known spot per method.
// Figures are medians of several runs; the last lines are the targets.
//
// Usage: bench_demosaic [--quick | --quality]
//   --quick: 2 MP and 8 MP, fewer runs; --quality: the quality report only.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libraw/libraw.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kernels/cpu.h"
#include "kernels/demosaic.h"
#include "kernels/demosaic_methods.h"

namespace {

using namespace brivo;

constexpr int kPattern = 1;  // "RGGB": R at (0, 0)
constexpr double kPi = 3.14159265358979323846;

// Times each call of f separately and returns the middle of the sorted times. With an even count
// that is the upper of the two middle values, e.g. the third of four. runs must be at least 1,
// since an empty list has no element to return.
double MedianSeconds(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// ---------------------------------------------------------------------------
// Scenes: RGB in 0..1, sampled with 4x4 supersampling where edges are sharp.

using Scene = std::function<void(double x, double y, double rgb[3])>;

// Samples are interleaved and rows have no padding: channel k of pixel (x, y) is v[(y * w + x) * 3
// + k]. Planar uses the same layout, so Psnr and WorstShift can use one index for both.
struct Rgb {
  int w = 0, h = 0;
  std::vector<double> v;  // w*h*3, 0..1
};

// Averages ss * ss samples spread evenly over each pixel, with pixel centres at whole coordinates.
// For ss = 4 the offsets are -0.375, -0.125, 0.125 and 0.375, so pixel 0 covers -0.5 to 0.5. A
// scene must therefore accept slightly negative coordinates. WorstShift relies on the same
// convention when it weights by x and y.
Rgb Render(const Scene& s, int w, int h, int ss) {
  Rgb img{w, h, std::vector<double>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double acc[3] = {0, 0, 0};
      for (int j = 0; j < ss; ++j) {
        for (int i = 0; i < ss; ++i) {
          double c[3];
          s(x + (i + 0.5) / ss - 0.5, y + (j + 0.5) / ss - 0.5, c);
          for (int k = 0; k < 3; ++k) acc[k] += c[k];
        }
      }
      for (int k = 0; k < 3; ++k) img.v[(static_cast<size_t>(y) * w + x) * 3 + k] = acc[k] / (ss * ss);
    }
  }
  return img;
}

// The phase pi * r * r / w gives a local frequency of r / w cycles per pixel. At w = 512 the rings
// reach 0.5, the finest a pixel grid can hold, at r = 256, the left and right edges; the corners
// go beyond it. Values stay within 0.05 to 0.95, and all channels are equal, so any colour in a
// result comes from the demosaic.
Scene ZonePlate(int w, int h) {
  return [w, h](double x, double y, double c[3]) {
    const double dx = x - w / 2.0, dy = y - h / 2.0;
    const double v = 0.5 + 0.45 * std::cos(kPi * (dx * dx + dy * dy) / w);
    c[0] = c[1] = c[2] = v;
  };
}

// Square wave of two colours across lines at the given angle (degrees).
Scene Edges(double degrees) {
  // The colour depends only on the signed distance d along the normal. Angles 135 and 315 give the
  // same lines with opposite normals, so they differ in which colour lies on which side.
  const double a = degrees * kPi / 180.0;
  const double nx = -std::sin(a), ny = std::cos(a);  // normal of the edge lines
  return [nx, ny](double x, double y, double c[3]) {
    const double d = x * nx + y * ny;
    // The stripes are 12 pixels wide and repeat every 24. fmod keeps the sign of its input, so
    // negative distances need the second wrap: d = -5 becomes 19 and lands in the second half,
    // where a single fmod would leave -5 and pick the wrong colour.
    const bool side = std::fmod(std::fmod(d, 24.0) + 24.0, 24.0) < 12.0;
    const double a1[3] = {0.80, 0.25, 0.15}, b1[3] = {0.12, 0.45, 0.85};
    for (int k = 0; k < 3; ++k) c[k] = side ? a1[k] : b1[k];
  };
}

Scene ColourBars(int w) {
  return [w](double x, double, double c[3]) {
    static const double bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                      {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    int i = static_cast<int>(std::floor(x * 8 / w));
    // Supersampling reaches x = -0.375 in the first column, which floors to bar -1; the clamp puts
    // it back into bar 0.
    i = std::clamp(i, 0, 7);
    for (int k = 0; k < 3; ++k) c[k] = 0.05 + 0.9 * bars[i][k];
  };
}

// Channel of the mosaic site, RGGB.
int SiteChannel(int x, int y) {
  // Returns 0 for red, 1 for green and 2 for blue, the channel order of Rgb. This layout has to
  // agree with kPattern and with the RGGB constants handed to OpenCV and LibRaw, or every method
  // would be fed the wrong colours.
  if ((y & 1) == 0) return (x & 1) == 0 ? 0 : 1;
  return (x & 1) == 0 ? 1 : 2;
}

// Keeps one channel per pixel and scales it to 0..max, rounding halves away from zero: 0.1 at max
// 255 is 25.5 and becomes 26. The image must lie in 0..1 and max must fit T, as nothing is clamped
// here. The raw frame has no row padding.
template <typename T>
std::vector<T> Mosaic(const Rgb& img, int max) {
  std::vector<T> raw(static_cast<size_t>(img.w) * img.h);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const double v = img.v[(static_cast<size_t>(y) * img.w + x) * 3 + SiteChannel(x, y)];
      raw[static_cast<size_t>(y) * img.w + x] = static_cast<T>(std::lround(v * max));
    }
  return raw;
}

// ---------------------------------------------------------------------------
// Our methods

enum Method { kBilinear = 0, kVng = 1, kPpg = 2, kAhd = 3 };
// Indexed by Method. Entries 1 to 3 also match LibRaw's user_qual numbers for VNG, PPG and AHD, so
// loops over LibRaw qualities use the same names and the same slots in the result arrays.
// Reordering the enum would break that pairing.
const char* const kMethodName[4] = {"bilinear", "VNG", "PPG", "AHD"};

// Binds the kernel's parameters, site table and AHD workspace to one frame size and depth, so that
// repeated Run calls reuse them. pl.ahd points at this object's own ws: a copied Ours would still
// point into the one it was copied from.
template <typename T>
struct Ours {
  int w, h, bits;
  uint8_t site[16];
  AhdWorkspace ws;
  DemosaicParams pl;
  Ours(int width, int height, int b) : w(width), h(height), bits(b) {
    BuildBayerSiteTable(false, site);
    pl.bits = b;
    pl.spp = 3;
    pl.bgr = false;
    // FromOurs reads output row y as scene row y without flipping, so this flag and that reader
    // have to be kept in step.
    pl.upsideDown = true;
    pl.ahd = &ws;
  }
  // out needs h rows spaced RowPitch(w, 3, sizeof(T)) bytes apart, which can be more than w * 3
  // samples per row; callers size it that way.
  void Run(int method, const T* in, T* out) { PL_Demosaic<T>(pl, kPattern, site, method, w, h, in, out); }
};

// ---------------------------------------------------------------------------
// LibRaw, fed through open_bayer; every optional processing step off.

class LibRawPeer {
 public:
  // Call once, before Process or Sample. The samples are copied into data_ because LibRaw reads
  // from the buffer it is given, which has to stay alive through unpack. The frame is passed as
  // 16-bit words with the unused high bits declared: 8 for 8-bit data, 4 for 12-bit.
  bool Open(const uint16_t* raw, int w, int h, int bits) {
    data_.assign(raw, raw + static_cast<size_t>(w) * h);
    if (lr_.open_bayer(reinterpret_cast<unsigned char*>(data_.data()), static_cast<unsigned>(data_.size() * 2),
                       static_cast<ushort>(w), static_cast<ushort>(h), 0, 0, 0, 0, 0, LIBRAW_OPENBAYER_RGGB,
                       static_cast<unsigned>(16 - bits), 0, 0) != 0)
      return false;
    if (lr_.unpack() != 0) return false;
    libraw_output_params_t& p = lr_.imgdata.params;
    p.use_camera_wb = 0;
    p.use_auto_wb = 0;
    p.no_auto_bright = 1;
    // Leaves samples on the input scale, which FromLibRaw depends on when it divides by 255.
    p.no_auto_scale = 1;
    p.output_color = 0;  // raw colour: no matrix
    p.output_bps = 16;
    p.half_size = 0;
    p.four_color_rgb = 0;
    p.med_passes = 0;
    p.highlight = 0;
    p.exp_correc = 0;
    p.fbdd_noiserd = 0;
    p.dcb_enhance_fl = 0;
    p.green_matching = 0;
    // Keeps the picture in sensor orientation, so that Sample(x, y) refers to the same pixel as
    // the reference.
    p.user_flip = 0;
    p.use_fuji_rotate = 0;
    p.threshold = 0;
    p.adjust_maximum_thr = 0;
    p.user_black = 0;
    p.aber[0] = p.aber[2] = 1.0;
    return true;
  }
  // qual 1 VNG, 2 PPG, 3 AHD; noInterpolation runs the same steps without it.
  bool Process(int qual, bool noInterpolation) {
    // Both settings are written on every call, since they persist in the LibRaw object between
    // calls. dcraw_process rebuilds its image from the unpacked data each time, so one Open serves
    // any number of runs.
    lr_.imgdata.params.user_qual = qual;
    lr_.imgdata.params.no_interpolation = noInterpolation ? 1 : 0;
    return lr_.dcraw_process() == 0;
  }
  int Sample(int x, int y, int c) const {
    // The row step is LibRaw's own iwidth, and each pixel holds four 16-bit values, of which
    // callers read the first three as R, G and B.
    return lr_.imgdata.image[static_cast<size_t>(y) * lr_.imgdata.sizes.iwidth + x][c];
  }

 private:
  LibRaw lr_;
  std::vector<uint16_t> data_;
};

// ---------------------------------------------------------------------------
// Quality

struct Planar {
  int w = 0, h = 0;
  std::vector<double> v;  // w*h*3 RGB, 0..1
};

// Colour PSNR over the pixels at least `margin` from the edge.
double Psnr(const Rgb& ref, const Planar& got, int margin) {
  // All three channels go into one mean, with a peak of 1.0: a mean squared error of 0.0001 gives
  // 40 dB. An exact match would need the log of infinity and is reported as 99. Both images must
  // have the same size and be larger than twice the margin each way, otherwise no pixel is
  // counted.
  double se = 0;
  size_t n = 0;
  for (int y = margin; y < ref.h - margin; ++y)
    for (int x = margin; x < ref.w - margin; ++x)
      for (int k = 0; k < 3; ++k) {
        const size_t i = (static_cast<size_t>(y) * ref.w + x) * 3 + k;
        const double d = ref.v[i] - got.v[i];
        se += d * d;
        ++n;
      }
  const double mse = se / static_cast<double>(n);
  return mse <= 0 ? 99.0 : 10.0 * std::log10(1.0 / mse);
}

Planar FromOurs(const std::vector<uint8_t>& out, int w, int h) {
  Planar p{w, h, std::vector<double>(static_cast<size_t>(w) * h * 3)};
  // The pitch is in bytes and may include padding, so rows are stepped by it and not by w * 3.
  const size_t pitch = RowPitch(w, 3, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) p.v[(static_cast<size_t>(y) * w + x) * 3 + k] = out[y * pitch + x * 3 + k] / 255.0;
  return p;
}

Planar FromOpenCv(const cv::Mat& bgr) {
  Planar p{bgr.cols, bgr.rows, std::vector<double>(static_cast<size_t>(bgr.cols) * bgr.rows * 3)};
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b v = bgr.at<cv::Vec3b>(y, x);
      // OpenCV stores blue first; 2 - k turns that into the R, G, B order of the reference.
      for (int k = 0; k < 3; ++k) p.v[(static_cast<size_t>(y) * bgr.cols + x) * 3 + k] = v[2 - k] / 255.0;
    }
  return p;
}

Planar FromLibRaw(const LibRawPeer& lr, int w, int h) {
  Planar p{w, h, std::vector<double>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        p.v[(static_cast<size_t>(y) * w + x) * 3 + k] = std::min(lr.Sample(x, y, k), 255) / 255.0;
  return p;
}

// One method under test. run takes an unpadded 8-bit RGGB frame and returns a full-size RGB image,
// so the PSNR table and the centroid test can treat every library alike.
struct Candidate {
  std::string name;
  std::function<Planar(const std::vector<uint8_t>& raw, int w, int h)> run;
};

std::vector<Candidate> Candidates() {
  std::vector<Candidate> c;
  for (int m : {kBilinear, kVng, kPpg, kAhd}) {
    c.push_back({std::string("brivo ") + kMethodName[m], [m](const std::vector<uint8_t>& raw, int w, int h) {
                   Ours<uint8_t> ours(w, h, 8);
                   std::vector<uint8_t> out(RowPitch(w, 3, 1) * h);
                   ours.Run(m, raw.data(), out.data());
                   return FromOurs(out, w, h);
                 }});
  }
  // This array hides the namespace only for the plain name cv; a name before :: is looked up among
  // namespaces and types, so cv::Mat below still resolves.
  const std::pair<const char*, int> cv[] = {{"OpenCV bilinear", cv::COLOR_BayerRGGB2BGR},
                                            {"OpenCV VNG", cv::COLOR_BayerRGGB2BGR_VNG},
                                            {"OpenCV EA", cv::COLOR_BayerRGGB2BGR_EA}};
  for (const auto& [name, code] : cv) {
    // The init capture is needed because C++17 does not let a lambda capture a structured binding
    // directly.
    c.push_back({name, [code = code](const std::vector<uint8_t>& raw, int w, int h) {
                   // The Mat wraps the raw data without copying it. The cast is there because Mat
                   // takes a non-const pointer; cvtColor only reads its source.
                   cv::Mat src(h, w, CV_8UC1, const_cast<uint8_t*>(raw.data()));
                   cv::Mat dst;
                   cv::cvtColor(src, dst, code);
                   return FromOpenCv(dst);
                 }});
  }
  // OpenCV 4.6's VNG hands back its image two rows up; the same result
  // moved back, to separate that from the interpolation itself.
  c.push_back({"OpenCV VNG +2row", [](const std::vector<uint8_t>& raw, int w, int h) {
                 cv::Mat src(h, w, CV_8UC1, const_cast<uint8_t*>(raw.data()));
                 cv::Mat dst;
                 cv::cvtColor(src, dst, cv::COLOR_BayerRGGB2BGR_VNG);
                 Planar p = FromOpenCv(dst);
                 // Starting from a copy leaves rows 0 and 1 with their unmoved values, as nothing
                 // is shifted into them. Psnr's 8-pixel margin keeps them out of the score.
                 Planar moved = p;
                 for (int y = 2; y < h; ++y)
                   std::copy_n(p.v.begin() + static_cast<ptrdiff_t>(y - 2) * w * 3, static_cast<size_t>(w) * 3,
                               moved.v.begin() + static_cast<ptrdiff_t>(y) * w * 3);
                 return moved;
               }});
  for (int q : {1, 2, 3}) {
    c.push_back({std::string("LibRaw ") + kMethodName[q], [q](const std::vector<uint8_t>& raw, int w, int h) {
                   std::vector<uint16_t> wide(raw.begin(), raw.end());
                   LibRawPeer lr;
                   if (!lr.Open(wide.data(), w, h, 8) || !lr.Process(q, false)) {
                     return Planar{w, h, std::vector<double>(static_cast<size_t>(w) * h * 3, 0)};
                   }
                   return FromLibRaw(lr, w, h);
                 }});
  }
  return c;
}

// Worst centroid shift over four spot phases and three channels; max is the
// sample maximum of the run (the background is 0.1 of it, rounded).
double WorstShift(const std::function<Planar(const Rgb&)>& run, int max) {
  const int sw = 64, sh = 64;
  double worst = 0;
  for (int phase = 0; phase < 4; ++phase) {
    // The four centres are (31.3, 30.6), (32.3, 30.6), (31.3, 31.6) and (32.3, 31.6). Their
    // nearest pixels are (31, 31), (32, 31), (31, 32) and (32, 32): one blue, two green and one
    // red site.
    const double cx = 31.0 + (phase & 1) + 0.3, cy = 30.0 + (phase >> 1) + 0.6;
    Scene spot = [cx, cy](double x, double y, double col[3]) {
      const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      const double v = 0.1 + 0.8 * std::exp(-r2 / (2 * 2.5 * 2.5));
      col[0] = col[1] = col[2] = v;
    };
    const Rgb ref = Render(spot, sw, sh, 4);
    const Planar got = run(ref);
    // The flat 0.1 is rounded when mosaiced, to 26/255 = 0.102 at 8 bits. Subtracting plain 0.1
    // would leave a faint floor over the whole window and pull the centroid towards its middle.
    const double background = static_cast<double>(std::lround(0.1 * max)) / max;
    for (int k = 0; k < 3; ++k) {
      double s[2][3] = {{0, 0, 0}, {0, 0, 0}};  // ref, got: sum, sum x, sum y
      // The 8-pixel border drops edge effects of the demosaic. It cuts nothing off the spot, whose
      // sigma is 2.5 and whose centre stays more than 22 pixels from the window's edge.
      for (int y = 8; y < sh - 8; ++y)
        for (int x = 8; x < sw - 8; ++x) {
          const size_t i = (static_cast<size_t>(y) * sw + x) * 3 + k;
          // Each image above its own background.
          const double a = std::max(ref.v[i] - 0.1, 0.0);
          const double b = std::max(got.v[i] - background, 0.0);
          s[0][0] += a;
          s[0][1] += a * x;
          s[0][2] += a * y;
          s[1][0] += b;
          s[1][1] += b * x;
          s[1][2] += b * y;
        }
      // Each centroid is the weighted mean position, sum(v * x) / sum(v). The shift is taken
      // against the rendered reference, not the nominal centre, so sampling affects both sides
      // equally.
      const double dx = s[1][1] / s[1][0] - s[0][1] / s[0][0];
      const double dy = s[1][2] / s[1][0] - s[0][2] / s[0][0];
      worst = std::max(worst, std::hypot(dx, dy));
    }
  }
  return worst;
}

void QualityReport() {
  const int w = 512, h = 384;
  struct Named {
    std::string name;
    Scene scene;
    int ss;
  };
  std::vector<Named> scenes = {{"zone plate", ZonePlate(w, h), 4}};
  for (int a : {0, 45, 90, 135, 315}) scenes.push_back({"edges " + std::to_string(a) + "deg", Edges(a), 4});
  scenes.push_back({"colour bars", ColourBars(w), 4});

  const auto cands = Candidates();
  std::printf("\n== Quality: colour PSNR in dB (8-bit, %dx%d, RGGB, 8-pixel margin excluded)\n", w, h);
  std::printf("%-16s", "method");
  for (const auto& s : scenes) std::printf(" %12s", s.name.c_str());
  std::printf("\n");
  std::vector<Rgb> refs;
  std::vector<std::vector<uint8_t>> raws;
  for (const auto& s : scenes) {
    // Each scene is rendered and mosaiced once, so all candidates work from identical raw data and
    // are scored against the same reference.
    refs.push_back(Render(s.scene, w, h, s.ss));
    raws.push_back(Mosaic<uint8_t>(refs.back(), 255));
  }
  for (const auto& c : cands) {
    std::printf("%-16s", c.name.c_str());
    for (size_t i = 0; i < scenes.size(); ++i) {
      std::printf(" %12.2f", Psnr(refs[i], c.run(raws[i], w, h), 8));
    }
    std::printf("\n");
  }

  // Centroid of a small spot: a method must not move the image. Spots at
  // four sub-pixel phases so every site class is the centre once.
  std::printf("\n== Centroid shift of a Gaussian spot (pixels; worst of 4 phases and 3 channels)\n");
  for (const auto& c : cands) {
    const double worst =
        WorstShift([&c](const Rgb& ref) { return c.run(Mosaic<uint8_t>(ref, 255), ref.w, ref.h); }, 255);
    std::printf("%-16s %.3f%s\n", c.name.c_str(), worst, worst < 0.05 ? "" : "  (shifted)");
  }
  for (int m : {kBilinear, kVng, kPpg, kAhd}) {
    const double worst = WorstShift(
        [m](const Rgb& ref) {
          Ours<uint16_t> ours(ref.w, ref.h, 12);
          // RowPitch counts bytes; halving it gives 16-bit elements. The inner loop below then
          // copies w * 3 samples per row and skips any padding.
          std::vector<uint16_t> out(RowPitch(ref.w, 3, 2) / 2 * ref.h);
          const std::vector<uint16_t> raw = Mosaic<uint16_t>(ref, 4095);
          ours.Run(m, raw.data(), out.data());
          Planar p{ref.w, ref.h, std::vector<double>(out.size())};
          const size_t pitch = RowPitch(ref.w, 3, 2) / 2;
          for (int y = 0; y < ref.h; ++y)
            for (int x = 0; x < ref.w * 3; ++x)
              p.v[static_cast<size_t>(y) * ref.w * 3 + x] = out[y * pitch + x] / 4095.0;
          return p;
        },
        4095);
    std::printf("brivo %-10s %.3f%s  (12-bit)\n", kMethodName[m], worst, worst < 0.05 ? "" : "  (shifted)");
  }
}

// ---------------------------------------------------------------------------
// Speed

// A busy natural-ish scene: smooth colour ramps, a zone plate, sharp edges and
// a little noise, mosaiced straight into the raw frame.
template <typename T>
std::vector<T> SpeedFrame(int w, int h, int max) {
  std::vector<T> raw(static_cast<size_t>(w) * h);
  // A fixed seed and a wrapping 32-bit generator give the same frame on every run, so timings of
  // different runs compare on equal data.
  uint32_t rng = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const double dx = x - w * 0.7, dy = y - h * 0.3;
      double c[3] = {0.3 + 0.5 * u, 0.2 + 0.6 * v, 0.7 - 0.5 * u * v};
      const double zp = std::cos((dx * dx + dy * dy) * 3e-4);
      // A checkerboard of 97 by 61 pixel cells. Both sizes are odd, so successive borders fall on
      // even and odd columns and rows in turn and meet every phase of the Bayer pattern.
      const bool edge = ((x / 97) + (y / 61)) % 2 == 0;
      for (double& k : c) k = k * (edge ? 1.0 : 0.55) * (0.8 + 0.2 * zp);
      rng = rng * 1664525u + 1013904223u;
      // Maps one byte of the generator to -0.02 to +0.02.
      const double noise = ((rng >> 16) & 0xFF) / 255.0 * 0.04 - 0.02;
      const double val = std::clamp(c[SiteChannel(x, y)] + noise, 0.0, 1.0);
      raw[static_cast<size_t>(y) * w + x] = static_cast<T>(std::lround(val * max));
    }
  }
  return raw;
}

// Each repetition times every contender once, back to back, so that a ratio
// is taken from runs made at nearly the same moment; the figures are medians
// over the repetitions, of the times and of the per-repetition ratios.
struct Timing {
  // Ratios are peer time over ours, so 2.0 means we take half as long. They can differ from the
  // ratio of the medians: ours 10, 20, 10 against 20, 40, 30 gives ratios 2, 2, 3 and a median of
  // 2, while the medians give 30 / 10 = 3. Fields that were not measured stay 0.
  double ours[4] = {0, 0, 0, 0};          // seconds, by method
  double opencvVng = 0;                   // 8-bit only
  double libraw[4] = {0, 0, 0, 0};        // [0] = all steps without interpolation
  double vsOpencv = 0;                    // OpenCV VNG time / our VNG time
  double vsLibraw[4] = {0, 0, 0, 0};      // LibRaw interpolation alone / ours
  double vsLibrawFull[4] = {0, 0, 0, 0};  // LibRaw's whole call / ours
};

// Takes a copy, so sorting leaves the caller's list alone. The list must not be empty; TimeAt
// checks that OpenCV and LibRaw were timed before asking for their medians.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Seconds(const std::function<void()>& f) { return MedianSeconds(1, f); }

// Buffers, widening and LibRaw's open and unpack are done before the repetitions, so the timed
// calls hold only the processing. runs must be at least 1.
template <typename T>
Timing TimeAt(int w, int h, int bits, int runs) {
  const std::vector<T> raw = SpeedFrame<T>(w, h, (1 << bits) - 1);
  std::vector<T> out(RowPitch(w, 3, sizeof(T)) / sizeof(T) * h);
  Ours<T> ours(w, h, bits);
  cv::Mat src(h, w, CV_8UC1, const_cast<T*>(raw.data()));
  // Already has the size and type cvtColor produces, so the call reuses this memory instead of
  // allocating inside the timing.
  cv::Mat dst(h, w, CV_8UC3);
  std::vector<uint16_t> wide(raw.begin(), raw.end());
  LibRawPeer lr;
  const bool haveLibraw = lr.Open(wide.data(), w, h, bits);
  std::vector<double> tOurs[4], tCv, tLr[4], rCv, rLr[4], rLrFull[4];
  for (int rep = 0; rep < runs; ++rep) {
    double o[4];
    for (int m : {kBilinear, kVng, kPpg, kAhd}) {
      o[m] = Seconds([&] { ours.Run(m, raw.data(), out.data()); });
      tOurs[m].push_back(o[m]);
    }
    // Compiled for 8-bit samples only. In the 16-bit case tCv stays empty, which is what the check
    // after the loop tests.
    if constexpr (sizeof(T) == 1) {
      const double c = Seconds([&] { cv::cvtColor(src, dst, cv::COLOR_BayerRGGB2BGR_VNG); });
      tCv.push_back(c);
      rCv.push_back(c / o[kVng]);
    }
    if (haveLibraw) {
      const double none = Seconds([&] { lr.Process(1, true); });
      tLr[0].push_back(none);
      for (int q : {1, 2, 3}) {
        const double full = Seconds([&] { lr.Process(q, false); });
        tLr[q].push_back(full);
        // Interpolation alone is the full call minus the bare one of the same repetition: 500 ms
        // less 120 ms is 380 ms, and against 190 ms of ours that is 2.0. Noise could make the
        // difference negative, hence the floor at 0.
        rLr[q].push_back(std::max(full - none, 0.0) / o[q]);
        rLrFull[q].push_back(full / o[q]);
      }
    }
  }
  Timing t;
  for (int m = 0; m < 4; ++m) t.ours[m] = Median(tOurs[m]);
  if (!tCv.empty()) {
    t.opencvVng = Median(tCv);
    t.vsOpencv = Median(rCv);
  }
  if (haveLibraw) {
    t.libraw[0] = Median(tLr[0]);
    for (int q : {1, 2, 3}) {
      t.libraw[q] = Median(tLr[q]);
      t.vsLibraw[q] = Median(rLr[q]);
      t.vsLibrawFull[q] = Median(rLrFull[q]);
    }
  }
  return t;
}

struct Target {
  std::string name;
  double measured;
  double goal;
};

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at, and anything else runs the full benchmark. The quick run
  // still prints the quality report.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const bool qualityOnly = argc > 1 && std::strcmp(argv[1], "--quality") == 0;
  DetectCpuFeatures();     // the library's load step does this
  cv::setNumThreads(0);    // OpenCV sequential
  omp_set_num_threads(1);  // LibRaw's OpenMP loops on one thread

  std::printf("Demosaic benchmark, single-threaded. Times are medians; MP/s = megapixels per second.\n");
  std::printf(
      "LibRaw %s via open_bayer + dcraw_process with every optional step off (no white balance,\n"
      "no scaling, no auto-brightness, raw colour, no median/noise/highlight/aberration/flip);\n"
      "\"interp\" = full dcraw_process minus the same call with no_interpolation=1.\n",
      LibRaw::version());
  std::printf("brivo kernels on the %s path.\n", ActiveCpuPath() == CpuPath::Avx2 ? "AVX2" : "scalar");
  std::printf("OpenCV %s cvtColor COLOR_BayerRGGB2BGR_VNG (8-bit only: OpenCV has no 16-bit VNG).\n", CV_VERSION);

  QualityReport();
  if (qualityOnly) return 0;

  struct Size {
    const char* name;
    int w, h, runs;
  };
  std::vector<Size> sizes;
  if (quick) {
    sizes = {{"2MP", 1632, 1224, 3}, {"8MP", 3264, 2448, 3}};
  } else {
    sizes = {{"8MP", 3264, 2448, 7}, {"20MP", 5472, 3648, 5}};
  }
  std::vector<Target> targets;
  for (const Size& s : sizes) {
    for (int depth : {8, 16}) {
      // The depth is the sample's storage width; the 16-bit runs carry 12-bit data, so their
      // maximum is 4095.
      const int bits = depth == 8 ? 8 : 12;
      const Timing t = depth == 8 ? TimeAt<uint8_t>(s.w, s.h, bits, s.runs) : TimeAt<uint16_t>(s.w, s.h, bits, s.runs);
      const double mp = s.w * static_cast<double>(s.h) / 1e6;
      std::printf("\n== Speed %s (%dx%d), %s samples%s, %d repetitions\n", s.name, s.w, s.h,
                  depth == 8 ? "8-bit" : "16-bit", depth == 8 ? "" : " (12-bit data)", s.runs);
      std::printf("%-24s %10s %10s\n", "", "ms", "MP/s");
      for (int m : {kBilinear, kVng, kPpg, kAhd})
        std::printf("brivo %-18s %10.1f %10.1f\n", kMethodName[m], t.ours[m] * 1e3, mp / t.ours[m]);
      if (depth == 8) std::printf("%-24s %10.1f %10.1f\n", "OpenCV VNG", t.opencvVng * 1e3, mp / t.opencvVng);
      std::printf("%-24s %10.1f %10s\n", "LibRaw no interpolation", t.libraw[0] * 1e3, "");
      double interp[4] = {0, 0, 0, 0};
      for (int q : {1, 2, 3}) {
        // The small floor keeps the MP/s division below finite. This column is a difference of
        // medians, while the ratios line uses medians of per-repetition ratios, so the two need
        // not agree exactly.
        interp[q] = std::max(t.libraw[q] - t.libraw[0], 1e-9);
        std::printf("LibRaw %-17s %10.1f %10.1f   interp %8.1f ms %8.1f MP/s\n", kMethodName[q], t.libraw[q] * 1e3,
                    mp / t.libraw[q], interp[q] * 1e3, mp / interp[q]);
      }
      std::printf("ratios (our speed / peer speed, median of per-repetition ratios):");
      if (depth == 8) std::printf(" VNG/OpenCV-VNG %.2f", t.vsOpencv);
      for (int q : {1, 2, 3})
        std::printf(" %s/LibRaw %.2f (full call %.2f)", kMethodName[q], t.vsLibraw[q], t.vsLibrawFull[q]);
      std::printf("\n");
      const std::string tag = std::string(depth == 8 ? "8bit-" : "16bit-") + s.name;
      std::string lower = tag;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // A goal of 1.0 asks for parity with OpenCV, 2.0 for twice LibRaw's interpolation speed. An
      // 8-bit run adds three targets and a 16-bit run two, so two sizes give ten lines.
      if (depth == 8) targets.push_back({"vng-" + lower + "-vs-opencv-vng", t.vsOpencv, 1.0});
      targets.push_back({"ppg-" + lower + "-vs-libraw-ppg", t.vsLibraw[kPpg], 2.0});
      targets.push_back({"ahd-" + lower + "-vs-libraw-ahd", t.vsLibraw[kAhd], 2.0});
    }
  }
  std::printf("\n");
  // Missed goals are only printed; the exit code is 0 either way, so a script has to compare the
  // two numbers itself.
  for (const Target& t : targets) std::printf("target %s: %.2f (goal %.1f)\n", t.name.c_str(), t.measured, t.goal);
  return 0;
}
