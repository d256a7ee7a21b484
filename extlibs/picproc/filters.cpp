// The filters in place on the caller's DIB, over OpenCV's bodies. 8-bit images go through the 8-bit body;
// images of 30 to 48 bits go through a float body in 8-bit units where OpenCV has one, otherwise through the
// 8-bit body with its change added to their own samples, so that their extra bits survive.
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "bm3d.h"
#include "internal.h"

namespace picproc {
namespace {

void requireRange(const char* what, double v, double lo, double hi) {
  if (!(v >= lo && v <= hi))
    throw Refused{std::string(what) + " " + std::to_string(v) + " lies outside " + std::to_string(lo) + ".." +
                  std::to_string(hi)};
}

// OpenCV fills its Lab tables on the first Lab conversion without a lock: two threads converting at once for
// the first time both fill them (one copy lost, the other read while it is written). They are filled once here.
void labTablesReady() {
  static const bool ready = [] {
    for (int type : {CV_8UC3, CV_32FC3}) {
      cv::Mat bgr(1, 1, type, cv::Scalar::all(0)), lab;
      cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
      cv::cvtColor(lab, bgr, cv::COLOR_Lab2BGR);
    }
    return true;
  }();
  (void)ready;
}

double sampleScale(const DibView& v) { return static_cast<double>(1 << (v.SampleBits() - 8)); }

// A copy of the rows in float, 8-bit units.
Work toFloat(const DibView& v) {
  Work f(v.height, v.width, CV_32FC(v.Channels()));
  v.Rows().convertTo(f.mat, f.mat.type(), 1.0 / sampleScale(v));
  return f;
}

// Float rows in 8-bit units back into the DIB, rounded and clamped to its samples.
void fromFloat(const DibView& v, const cv::Mat& f) {
  cv::Mat rows = v.Rows();
  f.convertTo(rows, rows.type(), sampleScale(v));  // saturating: 0 .. 65535
  if (v.depth == Depth::kBgr48 && v.SampleBits() < 16) {
    const double top = (1 << v.SampleBits()) - 1;
    cv::min(rows, cv::Scalar::all(top), rows);
  }
}

// Runs an 8-bit body (in, out of the same size and type).
template <typename Body>
void apply8(const DibView& v, Body&& body) {
  cv::Mat rows = v.Rows();
  if (v.depth != Depth::kBgr48) {
    Work out(v.height, v.width, rows.type());
    body(rows, out.mat);
    out.mat.copyTo(rows);
    return;
  }
  // 16-bit samples: the 8-bit body's change, scaled up, is added to each sample.
  Work in8(v.height, v.width, CV_8UC3), out8(v.height, v.width, CV_8UC3);
  const double scale = sampleScale(v);
  rows.convertTo(in8.mat, CV_8U, 1.0 / scale);
  body(in8.mat, out8.mat);
  const int top = (1 << v.SampleBits()) - 1;
  cv::parallel_for_(cv::Range(0, v.height), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      auto* s = rows.ptr<uint16_t>(y);
      const uint8_t* a = in8.mat.ptr<uint8_t>(y);
      const uint8_t* b = out8.mat.ptr<uint8_t>(y);
      for (int i = 0; i < v.width * 3; ++i) {
        const double d = (static_cast<int>(b[i]) - static_cast<int>(a[i])) * scale;
        s[i] = static_cast<uint16_t>(std::clamp(static_cast<int>(std::lround(s[i] + d)), 0, top));
      }
    }
  });
}

// Runs a float body (8-bit units, the channels of the image).
template <typename Body>
void applyFloat(const DibView& v, Body&& body) {
  Work in = toFloat(v);
  Work out(v.height, v.width, in.mat.type());
  body(in.mat, out.mat);
  fromFloat(v, out.mat);
}

// A Gaussian blur of a large sigma on a reduced copy (as good to the eye, a fraction of the time).
void wideBlur(const cv::Mat& in, cv::Mat& out, double sigma) {
  const double f = std::max(1.0, sigma / 6.0);
  if (f <= 1.0) {
    cv::GaussianBlur(in, out, cv::Size(), sigma);
    return;
  }
  cv::Mat small;
  cv::resize(in, small, cv::Size(std::max(1, cvRound(in.cols / f)), std::max(1, cvRound(in.rows / f))), 0, 0,
             cv::INTER_AREA);
  cv::GaussianBlur(small, small, cv::Size(), sigma / f);
  cv::resize(small, out, in.size(), 0, 0, cv::INTER_LINEAR);
}

}  // namespace
}  // namespace picproc

using namespace picproc;

extern "C" {

PICPROC_API int ipex_nlm(void* dib, float strength, float colorStrength, int templateWindow, int searchWindow) {
  return Guarded("ipex_nlm", [&] {
    const DibView v = CheckDib(dib, kGrey8 | kBgr24);
    requireRange("strength", static_cast<double>(strength), 0.1, 100);
    requireRange("colour strength", static_cast<double>(colorStrength), 0.1, 100);
    requireRange("template window", templateWindow, 1, 99);
    requireRange("search window", searchWindow, 1, 199);
    if (templateWindow % 2 == 0 || searchWindow % 2 == 0) throw Refused{"windows must be odd"};
    apply8(v, [&](const cv::Mat& in, cv::Mat& out) {
      if (v.depth == Depth::kGrey8)
        cv::fastNlMeansDenoising(in, out, strength, templateWindow, searchWindow);
      else
        cv::fastNlMeansDenoisingColored(in, out, strength, colorStrength, templateWindow, searchWindow);
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_bm3d(void* dib, float strength, int templateWindow, int searchWindow) {
  return Guarded("ipex_bm3d", [&] {
    const DibView v = CheckDib(dib, kGrey8 | kBgr24);
    requireRange("strength", static_cast<double>(strength), 0.1, 20);
    if (templateWindow < 2 || templateWindow > 32 || (templateWindow & (templateWindow - 1)))
      throw Refused{"the template window must be a power of two from 2 to 32"};
    if (searchWindow <= templateWindow || searchWindow > 128) throw Refused{"the search window must exceed the template"};
    cv::Mat rows = v.Rows();
    // Noise of strength 1 is 5 grey levels.
    const float sigma = strength * 5.0f;
    if (v.depth == Depth::kGrey8) {
      Work out(v.height, v.width, CV_8UC1);
      Bm3dDenoise(rows, out.mat, sigma, templateWindow, searchWindow);
      out.mat.copyTo(rows);
    } else {
      // Colour: luma and chroma apart, where the noise of the three channels separates.
      Work ycc(v.height, v.width, CV_8UC3);
      cv::cvtColor(rows, ycc.mat, cv::COLOR_BGR2YCrCb);
      Work plane(v.height, v.width, CV_8UC1), clean(v.height, v.width, CV_8UC1);
      for (int c = 0; c < 3; ++c) {
        cv::extractChannel(ycc.mat, plane.mat, c);
        Bm3dDenoise(plane.mat, clean.mat, sigma, templateWindow, searchWindow);
        cv::insertChannel(clean.mat, ycc.mat, c);
      }
      cv::cvtColor(ycc.mat, rows, cv::COLOR_YCrCb2BGR);
    }
    return IPEX_OK;
  });
}

PICPROC_API int ipex_bilateral(void* dib, int valueDomain, int spaceDomain) {
  return Guarded("ipex_bilateral", [&] {
    const DibView v = CheckDib(dib, kAll);
    requireRange("value domain", valueDomain, 1, 10);
    requireRange("space domain", spaceDomain, 1, 100);
    const double sigmaColour = valueDomain * 10.0, sigmaSpace = spaceDomain / 4.0;
    auto body = [&](const cv::Mat& in, cv::Mat& out) { cv::bilateralFilter(in, out, -1, sigmaColour, sigmaSpace); };
    if (v.depth == Depth::kBgr48)
      applyFloat(v, body);
    else
      apply8(v, body);
    return IPEX_OK;
  });
}

PICPROC_API int ipex_clahe(void* dib, int strength) {
  return Guarded("ipex_clahe", [&] {
    const DibView v = CheckDib(dib, kGrey8 | kBgr24);
    requireRange("strength", strength, 1, 200);
    labTablesReady();
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(strength / 5.0, cv::Size(8, 8));
    cv::Mat rows = v.Rows();
    if (v.depth == Depth::kGrey8) {
      Work out(v.height, v.width, CV_8UC1);
      clahe->apply(rows, out.mat);
      out.mat.copyTo(rows);
    } else {
      Work lab(v.height, v.width, CV_8UC3), l(v.height, v.width, CV_8UC1), eq(v.height, v.width, CV_8UC1);
      cv::cvtColor(rows, lab.mat, cv::COLOR_BGR2Lab);
      cv::extractChannel(lab.mat, l.mat, 0);
      clahe->apply(l.mat, eq.mat);
      cv::insertChannel(eq.mat, lab.mat, 0);
      cv::cvtColor(lab.mat, rows, cv::COLOR_Lab2BGR);
    }
    return IPEX_OK;
  });
}

PICPROC_API int ipex_unsharp_mask(void* dib, int radius, int threshold, int amount) {
  return Guarded("ipex_unsharp_mask", [&] {
    const DibView v = CheckDib(dib, kAll);
    requireRange("radius", radius, 1, 5);
    requireRange("threshold", threshold, 0, 255);
    requireRange("amount", amount, 1, 255);
    applyFloat(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::Mat blur;
      cv::GaussianBlur(in, blur, cv::Size(), radius);
      const int n = in.cols * in.channels();
      const float t = static_cast<float>(threshold), a = static_cast<float>(amount);
      cv::parallel_for_(cv::Range(0, in.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
          const float* s = in.ptr<float>(y);
          const float* b = blur.ptr<float>(y);
          float* o = out.ptr<float>(y);
          for (int i = 0; i < n; ++i) {
            const float d = s[i] - b[i];
            o[i] = std::fabs(d) >= t ? s[i] + a * d : s[i];
          }
        }
      });
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_llc(void* dib, int level) {
  return Guarded("ipex_llc", [&] {
    const DibView v = CheckDib(dib, kGrey8 | kBgr24);
    requireRange("level", level, 1, 100);
    cv::Mat rows = v.Rows();
    // Moroney's local colour correction: each pixel gets a gamma from the blurred, inverted brightness
    // around it, so that shadows open and highlights close; the level weakens the exponent.
    Work grey(v.height, v.width, CV_8UC1), mask(v.height, v.width, CV_8UC1);
    if (v.depth == Depth::kGrey8)
      rows.copyTo(grey.mat);
    else
      cv::cvtColor(rows, grey.mat, cv::COLOR_BGR2GRAY);
    wideBlur(grey.mat, mask.mat, std::max(2.0, std::max(v.width, v.height) / 60.0));
    const double strength = (101 - level) / 100.0;
    std::vector<uint8_t> lut(256 * 256);
    for (int m = 0; m < 256; ++m) {
      const double e = std::pow(2.0, (128.0 - (255 - m)) / 128.0 * strength);
      for (int i = 0; i < 256; ++i)
        lut[m * 256 + i] = cv::saturate_cast<uint8_t>(255.0 * std::pow(i / 255.0, e));
    }
    const int channels = v.Channels();
    cv::parallel_for_(cv::Range(0, v.height), [&](const cv::Range& r) {
      for (int y = r.start; y < r.end; ++y) {
        uint8_t* p = rows.ptr<uint8_t>(y);
        const uint8_t* m = mask.mat.ptr<uint8_t>(y);
        for (int x = 0; x < v.width; ++x)
          for (int c = 0; c < channels; ++c) p[x * channels + c] = lut[m[x] * 256 + p[x * channels + c]];
      }
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_edgepreservingsmooth(void* dib, int kind, int spatialSigma, int rangeSigma) {
  return Guarded("ipex_edgepreservingsmooth", [&] {
    const DibView v = CheckDib(dib, kBgr24 | kBgr48);
    if (kind != 1 && kind != 2) throw Refused{"the filter kind is 1 or 2"};
    requireRange("spatial sigma", spatialSigma, 0, 200);
    requireRange("range sigma", rangeSigma, 0, 100);
    if (spatialSigma == 0 || rangeSigma == 0) return IPEX_OK;  // nothing to smooth over
    apply8(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::edgePreservingFilter(in, out, kind == 1 ? cv::RECURS_FILTER : cv::NORMCONV_FILTER,
                               static_cast<float>(spatialSigma), static_cast<float>(rangeSigma) / 100.0f);
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_detailenhance(void* dib, int spatialSigma, int rangeSigma) {
  return Guarded("ipex_detailenhance", [&] {
    const DibView v = CheckDib(dib, kBgr24 | kBgr48);
    requireRange("spatial sigma", spatialSigma, 0, 200);
    requireRange("range sigma", rangeSigma, 0, 100);
    if (spatialSigma == 0 || rangeSigma == 0) return IPEX_OK;
    labTablesReady();
    apply8(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::detailEnhance(in, out, static_cast<float>(spatialSigma), static_cast<float>(rangeSigma) / 100.0f);
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_awf(void* dib) {
  return Guarded("ipex_awf", [&] {
    const DibView v = CheckDib(dib, kAll);
    // Each sample moves towards its local mean by how little its neighbourhood varies beyond the noise,
    // the noise being the mean local variance of the channel.
    applyFloat(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::Mat mean, sq, var;
      cv::blur(in, mean, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT);
      cv::blur(in.mul(in), sq, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT);
      var = sq - mean.mul(mean);
      const cv::Scalar noise = cv::mean(var);
      const int ch = in.channels(), n = in.cols * ch;
      cv::parallel_for_(cv::Range(0, in.rows), [&](const cv::Range& r) {
        for (int y = r.start; y < r.end; ++y) {
          const float* s = in.ptr<float>(y);
          const float* m = mean.ptr<float>(y);
          const float* q = var.ptr<float>(y);
          float* o = out.ptr<float>(y);
          for (int i = 0; i < n; ++i) {
            const float nv = static_cast<float>(noise[i % ch]);
            const float lv = std::max(q[i], nv);
            o[i] = lv > 0 ? m[i] + (lv - nv) / lv * (s[i] - m[i]) : s[i];
          }
        }
      });
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_laplaciansharp(void* dib) {
  return Guarded("ipex_laplaciansharp", [&] {
    const DibView v = CheckDib(dib, kAll);
    applyFloat(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::Mat lap;
      cv::Laplacian(in, lap, CV_32F, 1, 1.0, 0.0, cv::BORDER_REFLECT);
      cv::subtract(in, lap, out);
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_amsr(void* dib) {
  return Guarded("ipex_amsr", [&] {
    const DibView v = CheckDib(dib, kAll);
    // Multi-scale retinex of the brightness: its logarithm less most of how the logarithm of three surrounds
    // (scaled to the image) departs from its mean, so that uneven lighting evens out and the overall level
    // stays; the result is stretched between its 0.5th and 99.5th percentile, and colours keep their ratios.
    applyFloat(v, [&](const cv::Mat& in, cv::Mat& out) {
      cv::Mat light;
      if (in.channels() == 3)
        cv::cvtColor(in, light, cv::COLOR_BGR2GRAY);
      else
        light = in.clone();
      light += 1.0;
      cv::Mat logL, surround = cv::Mat::zeros(light.size(), CV_32F);
      cv::log(light, logL);
      const double base = std::max(in.cols, in.rows) / 1000.0;
      for (double s : {15.0, 80.0, 250.0}) {
        cv::Mat blurred, logS;
        wideBlur(light, blurred, std::max(1.0, s * base));
        cv::log(blurred, logS);
        surround += logS / 3.0;
      }
      const float level = static_cast<float>(cv::mean(surround)[0]);
      cv::Mat retinex;
      cv::exp(logL - static_cast<double>(0.8f) * (surround - static_cast<double>(level)), retinex);
      double lo, hi;
      cv::minMaxLoc(retinex, &lo, &hi);
      constexpr int kBins = 4096;
      std::vector<double> hist(kBins, 0);
      if (hi > lo)
        for (int y = 0; y < retinex.rows; ++y) {
          const float* p = retinex.ptr<float>(y);
          for (int x = 0; x < retinex.cols; ++x)
            ++hist[std::clamp(static_cast<int>((static_cast<double>(p[x]) - lo) / (hi - lo) * (kBins - 1)), 0, kBins - 1)];
        }
      const double total = static_cast<double>(retinex.total());
      auto at = [&](double q) {
        double acc = 0;
        for (int b = 0; b < kBins; ++b) {
          acc += hist[b];
          if (acc >= q * total) return lo + (hi - lo) * b / (kBins - 1);
        }
        return hi;
      };
      const double a = at(0.005), b = at(0.995);
      if (!(b > a)) {
        in.copyTo(out);
        return;
      }
      cv::Mat stretched;
      retinex.convertTo(stretched, CV_32F, 255.0 / (b - a), -a * 255.0 / (b - a));
      cv::min(cv::max(stretched, 0.0), 255.0, stretched);
      if (in.channels() == 1) {
        stretched.copyTo(out);
        return;
      }
      cv::Mat gain = (stretched + 1.0) / light, gain3;
      cv::merge(std::vector<cv::Mat>{gain, gain, gain}, gain3);
      cv::multiply(in, gain3, out);
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_deinterlace(void* dib) {
  return Guarded("ipex_deinterlace", [&] {
    const DibView v = CheckDib(dib, kAll);
    cv::Mat rows = v.Rows();
    const size_t bytes = static_cast<size_t>(v.width) * rows.elemSize();
    const bool wide = v.depth == Depth::kBgr48;
    // Counted from the top: every odd line becomes the mean of the lines above and below it.
    for (int t = 1; t < v.height; t += 2) {
      const int y = v.height - 1 - t;  // its row in the bottom-up storage
      const uint8_t* above = rows.ptr(y + 1);
      uint8_t* line = rows.ptr(y);
      if (t + 1 >= v.height) {
        std::memcpy(line, above, bytes);
        continue;
      }
      const uint8_t* below = rows.ptr(y - 1);
      if (wide) {
        auto* l = reinterpret_cast<uint16_t*>(line);
        const auto* a = reinterpret_cast<const uint16_t*>(above);
        const auto* b = reinterpret_cast<const uint16_t*>(below);
        for (size_t i = 0; i < bytes / 2; ++i) l[i] = static_cast<uint16_t>((a[i] + b[i] + 1) / 2);
      } else {
        for (size_t i = 0; i < bytes; ++i) line[i] = static_cast<uint8_t>((above[i] + below[i] + 1) / 2);
      }
    }
    return IPEX_OK;
  });
}

PICPROC_API int picproc_resize(const void* source, void* destination, int mode) {
  return Guarded("picproc_resize", [&] {
    const DibView s = CheckDib(source, kBgr24);
    const DibView d = CheckDib(destination, kBgr24);
    if (mode != 0) throw Refused{"mode " + std::to_string(mode) + " is not known"};
    cv::Mat out = d.Rows();
    const bool shrink = d.width < s.width || d.height < s.height;
    cv::resize(s.Rows(), out, out.size(), 0, 0, shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
    return IPEX_OK;
  });
}

}  // extern "C"
