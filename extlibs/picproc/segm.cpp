// Object segmentation for counting: a handle keeps a copy of the image, the colour set of the colour-cube
// mode and the objects of the last count. Images are worked on top row first, so that positions are the
// view's pixel coordinates.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dib.h"
#include "internal.h"

namespace picproc {
namespace {

constexpr uint32_t kSegmMagic = 0x5345474Du;

// 256^3 colours, one bit each; the words of the row (red, green) hold the blues.
class ColourSet {
 public:
  ColourSet() : bits_(size_t{256} * 256 * 4, 0) {}
  void Box(const int lo[3], const int hi[3], bool on) {
    for (int r = lo[0]; r <= hi[0]; ++r)
      for (int g = lo[1]; g <= hi[1]; ++g) {
        uint64_t* row = &bits_[(static_cast<size_t>(r) * 256 + static_cast<size_t>(g)) * 4];
        for (int w = 0; w < 4; ++w) {
          const int a = std::max(lo[2], w * 64), b = std::min(hi[2], w * 64 + 63);
          if (a > b) continue;
          const int n = b - a + 1;
          const uint64_t mask = (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << (a - w * 64);
          row[w] = on ? row[w] | mask : row[w] & ~mask;
        }
      }
  }
  bool Has(uint8_t r, uint8_t g, uint8_t b) const {
    return (bits_[(static_cast<size_t>(r) * 256 + g) * 4 + (b >> 6)] >> (b & 63)) & 1u;
  }

 private:
  std::vector<uint64_t> bits_;
};

struct Segmentation {
  uint32_t magic = kSegmMagic;
  int mode = 0;
  cv::Mat bgr;    // the image at the start, top row first
  cv::Mat space;  // the channels the mode selects on (BGR, or hue, saturation, value)
  int32_t xPpm = 0, yPpm = 0;
  ColourSet cube, kept;
  std::vector<IpexSegmResult> results;
};

Segmentation& handleOf(void* handle) {
  auto* s = static_cast<Segmentation*>(handle);
  if (!s || s->magic != kSegmMagic) throw Refused{"not a segmentation handle"};
  return *s;
}

// The DIB a preview paints: 24 bits of the handle's size.
DibView previewTarget(const Segmentation& s, void* dib) {
  const DibView v = CheckDib(dib, kBgr24);
  if (v.width != s.bgr.cols || v.height != s.bgr.rows) throw Refused{"the image is not the segmented one"};
  return v;
}

// Top-down BGR into the bottom-up rows.
void putImage(const DibView& v, const cv::Mat& topDown) {
  cv::Mat rows = v.Rows();
  cv::flip(topDown, rows, 0);
}

// The image with the selected pixels in the preview colour (blue, green, red).
template <typename Selected>
void paintPreview(const Segmentation& s, const DibView& v, const int32_t colour[3], Selected&& selected) {
  cv::Mat out = s.bgr.clone();
  const cv::Vec3b c(cv::saturate_cast<uint8_t>(colour[0]), cv::saturate_cast<uint8_t>(colour[1]),
                    cv::saturate_cast<uint8_t>(colour[2]));
  cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
      const cv::Vec3b* sp = s.space.ptr<cv::Vec3b>(y);
      for (int x = 0; x < out.cols; ++x)
        if (selected(sp[x])) o[x] = c;
    }
  });
  putImage(v, out);
}

// The library's first, second and third channel of a pixel of the mode's space: red, green, blue, or value,
// saturation, hue.
// (The space lies as blue, green, red or as hue, saturation, value: the reverse order either way.)
std::array<int, 3> firstSecondThird(const cv::Vec3b& p) { return {p[2], p[1], p[0]}; }

cv::Mat selectionMask(const Segmentation& s, const IpexSegmParams& p) {
  cv::Mat mask, grey;
  switch (s.mode) {
    case IPEX_SEGM_WATERSHED:
    case IPEX_SEGM_OTSU_DARK:
    case IPEX_SEGM_OTSU_BRIGHT: {
      cv::cvtColor(s.bgr, grey, cv::COLOR_BGR2GRAY);
      cv::Mat bright;
      cv::threshold(grey, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
      bool dark = s.mode == IPEX_SEGM_OTSU_DARK;
      // The watershed counts the smaller class: objects on a background.
      if (s.mode == IPEX_SEGM_WATERSHED) dark = cv::countNonZero(bright) > static_cast<int>(bright.total() / 2);
      if (dark)
        cv::bitwise_not(bright, mask);
      else
        mask = bright;
      break;
    }
    case IPEX_SEGM_RGB:
    case IPEX_SEGM_HSV: {
      // value[0..2]: blue, green, red (hue, saturation, value), as the space's channels lie.
      cv::Scalar lo, hi;
      for (int c = 0; c < 3; ++c) {
        lo[c] = p.value[c];
        hi[c] = static_cast<double>(p.value[c]) + p.span[c];
      }
      cv::inRange(s.space, lo, hi, mask);
      break;
    }
    default: {
      mask.create(s.bgr.size(), CV_8U);
      for (int y = 0; y < mask.rows; ++y) {
        const cv::Vec3b* b = s.bgr.ptr<cv::Vec3b>(y);
        uint8_t* m = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x) m[x] = s.cube.Has(b[x][2], b[x][1], b[x][0]) ? 255 : 0;
      }
    }
  }
  return mask;
}

// Labels of the objects: connected parts of the mask; the watershed splits touching ones at their necks.
cv::Mat objectLabels(const Segmentation& s, const cv::Mat& mask, int& count) {
  cv::Mat labels;
  count = cv::connectedComponents(mask, labels, 8, CV_32S) - 1;
  if (s.mode != IPEX_SEGM_WATERSHED || count <= 0) return labels;
  cv::Mat dist;
  cv::distanceTransform(mask, dist, cv::DIST_L2, 5);
  std::vector<float> peak(static_cast<size_t>(count) + 1, 0.f);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const float* d = dist.ptr<float>(y);
    for (int x = 0; x < labels.cols; ++x) peak[l[x]] = std::max(peak[l[x]], d[x]);
  }
  // Cores: more than 0.6 of the object's largest inner distance away from its edge.
  cv::Mat core(mask.size(), CV_8U, cv::Scalar(0));
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const float* d = dist.ptr<float>(y);
    uint8_t* c = core.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] && d[x] > 0.6f * peak[l[x]]) c[x] = 255;
  }
  cv::Mat markers;
  const int cores = cv::connectedComponents(core, markers, 8, CV_32S) - 1;
  // Background 1, cores 2.., the rest of the objects 0 (to be flooded).
  for (int y = 0; y < markers.rows; ++y) {
    int* mk = markers.ptr<int>(y);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < markers.cols; ++x) mk[x] = mk[x] ? mk[x] + 1 : (m[x] ? 0 : 1);
  }
  // The flood keeps a queue as large as the image: what it does not need goes first.
  dist.release();
  core.release();
  labels.release();
  cv::watershed(s.bgr, markers);
  labels.create(mask.size(), CV_32S);
  for (int y = 0; y < markers.rows; ++y) {
    const int* mk = markers.ptr<int>(y);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    int* l = labels.ptr<int>(y);
    for (int x = 0; x < markers.cols; ++x) l[x] = (mk[x] >= 2 && m[x]) ? mk[x] - 1 : 0;
  }
  count = cores;
  return labels;
}

// An object's outlines in image coordinates: the outer ones and those of its holes, as a two-level
// contour search gives them.
struct Outlines {
  std::vector<std::vector<cv::Point>> outer, holes;
};

// The outlines of the object drawn in `part` (placed at `at`), as a two-level search gives them. That search
// walks, for every hole, the outlines found so far to find its parent: quadratic in the holes, and an object
// of noise has millions. Without holes, a connected object (every mode but the watershed labels connected
// parts) has the one outline the outer search finds. Otherwise a flat list holds the same outlines: the
// outer, found first, last, and the holes before it in the two-level order. An outer runs the other way
// round from a hole (its signed area is never positive), so a second outer shows, and only then is the
// two-level search asked.
Outlines objectOutlines(const cv::Mat& part, cv::Point at, bool withHoles, bool connected) {
  Outlines o;
  std::vector<std::vector<cv::Point>> contours;
  if (!withHoles && connected) {
    cv::findContours(part, o.outer, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, at);
    return o;
  }
  cv::findContours(part, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, at);
  const bool oneOuter = !contours.empty() && std::all_of(contours.begin(), contours.end() - 1, [](const auto& c) {
    return cv::contourArea(c, true) > 0;
  });
  if (oneOuter) {
    o.outer.push_back(std::move(contours.back()));
    contours.pop_back();
    if (withHoles) o.holes = std::move(contours);
    return o;
  }
  std::vector<cv::Vec4i> tree;
  cv::findContours(part, contours, tree, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE, at);
  for (size_t i = 0; i < contours.size(); ++i)
    if (tree[i][3] < 0 || withHoles) (tree[i][3] < 0 ? o.outer : o.holes).push_back(std::move(contours[i]));
  return o;
}

}  // namespace

// The count: objects of the mask, measured, filtered and drawn into a copy of the image.
cv::Mat CountObjects(Segmentation& s, const IpexSegmParams& p) {
  int count = 0;
  const cv::Mat mask = selectionMask(s, p);
  const cv::Mat labels = objectLabels(s, mask, count);
  struct Extent {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    int64_t pixels = 0;
  };
  std::vector<Extent> extents(static_cast<size_t>(count) + 1);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      const int k = l[x];
      if (!k) continue;
      Extent& e = extents[static_cast<size_t>(k)];
      e.x0 = std::min(e.x0, x);
      e.x1 = std::max(e.x1, x);
      e.y0 = std::min(e.y0, y);
      e.y1 = y;
      ++e.pixels;
    }
  }
  // The block's doubles lie 4-aligned in the packed layout: read by value, never bound to a reference.
  const double areaMin = p.areaMin, areaMax = p.areaMax, perimeterMin = p.perimeterMin, perimeterMax = p.perimeterMax;
  const double areaLo = std::min(areaMin, areaMax), areaHi = std::max(areaMin, areaMax);
  const double perLo = std::min(perimeterMin, perimeterMax), perHi = std::max(perimeterMin, perimeterMax);
  // Drawing in the outline colour (blue, green, red), each object as soon as it is measured.
  cv::Mat out = s.bgr.clone();
  const cv::Scalar colour(p.outline[0], p.outline[1], p.outline[2]);
  const int fill = p.outlineStyle == 1 ? cv::FILLED : 1;
  const bool drawn = p.outlineStyle == 0 || p.outlineStyle == 1;
  cv::Mat holes;  // filled objects keep their holes as the image shows them
  std::vector<IpexSegmResult> results;
  std::vector<uint8_t> partBuffer, solidBuffer;
  for (int k = 1; k <= count; ++k) {
    const Extent& e = extents[static_cast<size_t>(k)];
    if (!e.pixels) continue;
    // With holes the area is the object's pixel count: an object that area drops is not traced.
    if (p.withHoles && (static_cast<double>(e.pixels) < areaLo || static_cast<double>(e.pixels) > areaHi)) continue;
    const cv::Rect box(e.x0, e.y0, e.x1 - e.x0 + 1, e.y1 - e.y0 + 1);
    const cv::Rect padded(box.x - 1, box.y - 1, box.width + 2, box.height + 2);
    partBuffer.assign(static_cast<size_t>(padded.area()), 0);
    cv::Mat part(padded.size(), CV_8U, partBuffer.data());
    for (int y = 0; y < box.height; ++y) {
      const int* l = labels.ptr<int>(box.y + y) + box.x;
      uint8_t* d = part.ptr<uint8_t>(y + 1) + 1;
      for (int x = 0; x < box.width; ++x) d[x] = l[x] == k ? 255 : 0;
    }
    Outlines o = objectOutlines(part, padded.tl(), p.withHoles, s.mode != IPEX_SEGM_WATERSHED);
    // The object's pixels: with holes, as found; without, the outlines filled.
    cv::Mat solid = part;
    if (!p.withHoles) {
      solidBuffer.assign(static_cast<size_t>(padded.area()), 0);
      solid = cv::Mat(padded.size(), CV_8U, solidBuffer.data());
      cv::drawContours(solid, o.outer, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                       -padded.tl());
    }
    const cv::Moments m = cv::moments(solid, true);
    if (m.m00 <= 0) continue;
    double perimeter = 0;
    for (const auto& c : o.outer) perimeter += cv::arcLength(c, true);
    if (p.withHoles)
      for (const auto& c : o.holes) perimeter += cv::arcLength(c, true);
    const double area = m.m00;
    if (area < areaLo || area > areaHi || perimeter < perLo || perimeter > perHi) continue;
    IpexSegmResult r{};
    r.x = static_cast<float>(m.m10 / m.m00 + padded.x);
    r.y = static_cast<float>(m.m01 / m.m00 + padded.y);
    r.area = area;
    r.perimeter = perimeter;
    r.number = static_cast<int32_t>(results.size() + 1);
    // The ellipse of the same second moments (full axes, the longer first).
    const double a = m.mu20 / m.m00, b = m.mu11 / m.m00, c = m.mu02 / m.m00;
    const double root = std::sqrt(std::max(0.0, (a - c) * (a - c) / 4 + b * b));
    const double l1 = (a + c) / 2 + root, l2 = std::max(0.0, (a + c) / 2 - root);
    if (p.approximation == 1) {
      r.axis1 = static_cast<float>(std::sqrt(area / CV_PI));
    } else if (p.approximation == 2) {
      r.axis1 = static_cast<float>(4 * std::sqrt(l1));
      r.axis2 = static_cast<float>(4 * std::sqrt(l2));
    }
    results.push_back(r);
    if (!drawn) continue;
    if (p.approximation == 1) {
      cv::circle(out, cv::Point(cvRound(r.x), cvRound(r.y)), std::max(1, cvRound(r.axis1)), colour, fill);
    } else if (p.approximation == 2) {
      const double angle = 0.5 * std::atan2(2 * b, a - c) * 180 / CV_PI;
      const cv::RotatedRect ellipse(cv::Point2f(r.x, r.y), cv::Size2f(static_cast<float>(4 * std::sqrt(l1)),
                                                                       static_cast<float>(4 * std::sqrt(l2))),
                                    static_cast<float>(angle));
      cv::ellipse(out, ellipse, colour, fill);
    } else {
      cv::drawContours(out, o.outer, -1, colour, fill);
      if (o.holes.empty()) continue;
      if (p.outlineStyle == 0) {
        cv::drawContours(out, o.holes, -1, colour, 1);
      } else {
        if (holes.empty()) holes = cv::Mat::zeros(out.size(), CV_8U);
        // The same fill as drawing the outlines filled, which grows with the square of their number.
        cv::fillPoly(holes, o.holes, cv::Scalar(255));
      }
    }
  }
  if (!holes.empty()) s.bgr.copyTo(out, holes);
  s.results = std::move(results);
  return out;
}

}  // namespace picproc

using namespace picproc;

extern "C" {

PICPROC_API void* ipex_segm_init(const void* dib, int mode) {
  return GuardedPointer("ipex_segm_init", [&]() -> void* {
    const DibView v = CheckDib(dib, kBgr24);
    if (mode < IPEX_SEGM_WATERSHED || mode > IPEX_SEGM_CUBE) throw Refused{"mode " + std::to_string(mode)};
    auto s = std::make_unique<Segmentation>();
    s->mode = mode;
    cv::flip(v.Rows(), s->bgr, 0);
    if (mode == IPEX_SEGM_HSV)
      cv::cvtColor(s->bgr, s->space, cv::COLOR_BGR2HSV_FULL);
    else
      s->space = s->bgr;
    s->xPpm = DibHeader(dib)->biXPelsPerMeter;
    s->yPpm = DibHeader(dib)->biYPelsPerMeter;
    return s.release();
  });
}

PICPROC_API void ipex_segm_fini(void* handle) {
  auto* s = static_cast<Segmentation*>(handle);
  if (!s || s->magic != kSegmMagic) return;
  s->magic = 0;
  delete s;
}

PICPROC_API int ipex_segm_cube(void* handle, const IpexSegmParams* params, void* dib) {
  return Guarded("ipex_segm_cube", [&] {
    Segmentation& s = handleOf(handle);
    if (!params) throw Refused{"no parameters"};
    if (s.mode != IPEX_SEGM_CUBE) throw Refused{"not a colour-cube segmentation"};
    const IpexSegmParams& p = *params;
    switch (p.cubeOperation) {
      case 3:
        s.kept = s.cube;
        return IPEX_OK;
      case 4:
        s.cube = s.kept;
        return IPEX_OK;
      case 0:
        putImage(previewTarget(s, dib), s.bgr);
        return IPEX_OK;
      case 1:
      case -1: {
        int lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
          const int v = std::clamp(p.value[c], 0, 255), t = std::clamp(p.span[c], 0, 255);
          lo[c] = std::max(0, v - t);
          hi[c] = std::min(255, v + t);
        }
        s.cube.Box(lo, hi, p.cubeOperation == 1);
        [[fallthrough]];
      }
      case 2: {
        const DibView v = previewTarget(s, dib);
        paintPreview(s, v, p.preview, [&](const cv::Vec3b& b) { return s.cube.Has(b[2], b[1], b[0]); });
        return IPEX_OK;
      }
      default:
        throw Refused{"colour-cube operation " + std::to_string(p.cubeOperation)};
    }
  });
}

static int segmHistogram(const char* call, void* handle, uint32_t* rows, int* first, int* second, int* third) {
  return Guarded(call, [&] {
    Segmentation& s = handleOf(handle);
    if (!rows) throw Refused{"no histogram rows"};
    std::fill(rows, rows + 3 * 256, 0u);
    for (int y = 0; y < s.space.rows; ++y) {
      const cv::Vec3b* p = s.space.ptr<cv::Vec3b>(y);
      for (int x = 0; x < s.space.cols; ++x) {
        const std::array<int, 3> c = firstSecondThird(p[x]);
        ++rows[c[0]];
        ++rows[256 + c[1]];
        ++rows[512 + c[2]];
      }
    }
    // A threshold of each channel between its two classes.
    std::vector<cv::Mat> planes;
    cv::split(s.space, planes);
    int* out[3] = {first, second, third};
    const int plane[3] = {2, 1, 0};
    for (int c = 0; c < 3; ++c) {
      cv::Mat ignored;
      if (out[c]) *out[c] = static_cast<int>(cv::threshold(planes[plane[c]], ignored, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
    }
    return IPEX_OK;
  });
}

PICPROC_API int ipex_segm_histogram_rgb(void* handle, uint32_t* rows, int* first, int* second, int* third) {
  return segmHistogram("ipex_segm_histogram_rgb", handle, rows, first, second, third);
}

PICPROC_API int ipex_segm_histogram_hsv(void* handle, uint32_t* rows, int* first, int* second, int* third) {
  return segmHistogram("ipex_segm_histogram_hsv", handle, rows, first, second, third);
}

PICPROC_API int ipex_segm_binary(void* handle, const IpexSegmParams* params, void* dib) {
  return Guarded("ipex_segm_binary", [&] {
    Segmentation& s = handleOf(handle);
    if (!params) throw Refused{"no parameters"};
    const DibView v = previewTarget(s, dib);
    // value[0..2]: first, second, third channel.
    int lo[3], hi[3];
    bool all = true;
    for (int c = 0; c < 3; ++c) {
      lo[c] = params->value[c];
      hi[c] = params->value[c] + params->span[c];
      all = all && lo[c] <= 0 && hi[c] >= 255;
    }
    if (all) {
      putImage(v, s.bgr);  // everything selected: nothing to show
      return IPEX_OK;
    }
    paintPreview(s, v, params->preview, [&](const cv::Vec3b& px) {
      const std::array<int, 3> c = firstSecondThird(px);
      for (int i = 0; i < 3; ++i)
        if (c[i] < lo[i] || c[i] > hi[i]) return false;
      return true;
    });
    return IPEX_OK;
  });
}

PICPROC_API int ipex_segm_pos(void* handle, int x, int y, int neighbourhood, int* first, int* second, int* third) {
  int* out[3] = {first, second, third};
  for (int* o : out)
    if (o) *o = -1;
  return Guarded("ipex_segm_pos", [&] {
    Segmentation& s = handleOf(handle);
    if (neighbourhood < 0 || neighbourhood > 2) throw Refused{"neighbourhood " + std::to_string(neighbourhood)};
    if (x < 0 || y < 0 || x >= s.space.cols || y >= s.space.rows) throw Refused{"outside the image"};
    int sum[3] = {}, n = 0;
    for (int dy = -neighbourhood; dy <= neighbourhood; ++dy)
      for (int dx = -neighbourhood; dx <= neighbourhood; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= s.space.cols || yy >= s.space.rows) continue;
        const std::array<int, 3> c = firstSecondThird(s.space.at<cv::Vec3b>(yy, xx));
        for (int i = 0; i < 3; ++i) sum[i] += c[i];
        ++n;
      }
    for (int i = 0; i < 3; ++i)
      if (out[i]) *out[i] = (sum[i] + n / 2) / n;
    return IPEX_OK;
  });
}

PICPROC_API void* ipex_segm_param(void* handle, const IpexSegmParams* params) {
  return GuardedPointer("ipex_segm_param", [&]() -> void* {
    Segmentation& s = handleOf(handle);
    if (!params) throw Refused{"no parameters"};
    const cv::Mat out = CountObjects(s, *params);
    void* dib = MakeDib(out);
    DibHeader(dib)->biXPelsPerMeter = s.xPpm;
    DibHeader(dib)->biYPelsPerMeter = s.yPpm;
    return dib;
  });
}

PICPROC_API int ipex_segm_result(void* handle, IpexSegmResult** results) {
  return Guarded("ipex_segm_result", [&] {
    Segmentation& s = handleOf(handle);
    if (!results) throw Refused{"nowhere to put the results"};
    *results = nullptr;
    if (s.results.empty()) return 0;
    auto* a = static_cast<IpexSegmResult*>(std::malloc(s.results.size() * sizeof(IpexSegmResult)));
    if (!a) throw std::bad_alloc();
    std::memcpy(a, s.results.data(), s.results.size() * sizeof(IpexSegmResult));
    *results = a;
    return static_cast<int>(s.results.size());
  });
}

}  // extern "C"
