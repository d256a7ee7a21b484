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
#include <optional>
#include <vector>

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

// The ground that the border does not reach (4-connected, as the holes of 8-connected objects are) joins the
// objects: an object without holes holds what lies in them, other objects included.
void fillHoles(cv::Mat& mask) {
  cv::Mat ground;
  cv::copyMakeBorder(mask, ground, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(ground, cv::Point(0, 0), cv::Scalar(255), nullptr, cv::Scalar(), cv::Scalar(), 4);
  cv::Mat holes = ground(cv::Rect(1, 1, mask.cols, mask.rows));
  cv::bitwise_not(holes, holes);
  cv::bitwise_or(mask, holes, mask);
}

// How far the centre of a part must stand above the neck where it meets a higher one to count apart: a pixel,
// and a fifth of its own distance to the ground (the bumps of a ragged edge stay with their object).
bool standsApart(float peak, float neck) { return peak - neck >= std::max(1.0f, 0.2f * peak); }

// The watershed's objects: the mask's parts split at the necks between the centres of the distance to the
// ground. A flood runs from the highest distance down, pixel by pixel (in steps of 1/16 pixel, raster order
// within a step); each pixel joins the part of its highest neighbour flooded before it, and where two parts
// meet they join unless the lower stands apart. Every pixel of the mask goes to one object, so touching
// objects share no line between them and each keeps its edge. Labels 1.. in reading order of the objects'
// first pixels.
cv::Mat watershedLabels(const cv::Mat& mask, int& count) {
  const int w = mask.cols, h = mask.rows;
  cv::Mat dist;
  cv::distanceTransform(mask, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
  CV_Assert(dist.isContinuous());
  const float* d = dist.ptr<float>();
  double highest = 0;
  cv::minMaxLoc(dist, nullptr, &highest);
  constexpr float kSteps = 16;
  const size_t levels = static_cast<size_t>(highest * static_cast<double>(kSteps)) + 1;
  auto bucket = [&](float v) { return levels - 1 - static_cast<size_t>(v * kSteps); };  // 0: the highest
  std::vector<uint32_t> first(levels + 1, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const float* dy = d + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x)
      if (m[x]) ++first[bucket(dy[x]) + 1];
  }
  for (size_t b = 1; b <= levels; ++b) first[b] += first[b - 1];
  std::vector<uint32_t> order(first[levels]);
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x)
      if (m[x]) {
        const size_t at = row + static_cast<size_t>(x);
        order[first[bucket(d[at])]++] = static_cast<uint32_t>(at);
      }
  }
  // Parts as trees of pixels: -1 not flooded (or ground); a root is its part's highest pixel.
  cv::Mat labels(h, w, CV_32S, cv::Scalar(-1));
  int32_t* parent = labels.ptr<int32_t>();
  auto find = [parent](int32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (const uint32_t at : order) {
    const auto i = static_cast<int32_t>(at);
    const int x = static_cast<int>(at % static_cast<uint32_t>(w)), y = static_cast<int>(at / static_cast<uint32_t>(w));
    int32_t around[8];
    int n = 0, steepest = -1;
    for (int dy = -1; dy <= 1; ++dy) {
      if (y + dy < 0 || y + dy >= h) continue;
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dy == 0) || x + dx < 0 || x + dx >= w) continue;
        const int32_t j = i + dy * w + dx;
        if (parent[j] < 0) continue;
        if (steepest < 0 || d[j] > d[around[steepest]]) steepest = n;
        around[n++] = j;
      }
    }
    // The pixel goes uphill, to the part of its highest flooded neighbour; the parts of the others meet it.
    parent[i] = steepest < 0 ? i : find(around[steepest]);
    for (int k = 0; k < n; ++k) {
      const int32_t other = find(around[k]), mine = find(i);
      if (other == mine) continue;
      const bool mineLower = d[mine] < d[other] || (d[mine] == d[other] && mine > other);
      const int32_t lower = mineLower ? mine : other, higher = mineLower ? other : mine;
      if (!standsApart(d[lower], d[i])) parent[lower] = higher;
    }
  }
  // Every pixel straight to its root, then the roots numbered in reading order (the distances' room holds the
  // numbers).
  for (const uint32_t at : order) parent[at] = find(static_cast<int32_t>(at));
  auto* number = reinterpret_cast<int32_t*>(dist.ptr<float>());
  std::fill(number, number + static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  count = 0;
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
    if (parent[i] < 0) {
      parent[i] = 0;
      continue;
    }
    int32_t& k = number[parent[i]];
    if (!k) k = ++count;
    parent[i] = k;
  }
  return labels;
}

// An object's outlines in image coordinates: the outer one and those of its holes.
struct Outlines {
  std::vector<std::vector<cv::Point>> outer, holes;
};

// The outlines of the connected object drawn in `part` (placed at `at`). Without holes it has the one outline
// the outer search finds. With holes a flat list holds them: a two-level search walks, for every hole, the
// outlines found so far to find its parent, quadratic in the holes, and an object of noise has millions. The
// list has the outer, found first, last, and the holes before it in the two-level order.
Outlines objectOutlines(const cv::Mat& part, cv::Point at, bool withHoles) {
  Outlines o;
  if (!withHoles) {
    cv::findContours(part, o.outer, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, at);
    return o;
  }
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(part, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, at);
  if (contours.empty()) return o;
  o.outer.push_back(std::move(contours.back()));
  contours.pop_back();
  o.holes = std::move(contours);
  return o;
}

// What the count measures of an object: its area (pixels), centroid, second central moments (for the ellipse)
// and perimeter.
struct Measure {
  double area = 0, x = 0, y = 0, mu20 = 0, mu11 = 0, mu02 = 0, perimeter = 0;
};

// The ellipse's moments of the labelled objects: sums over their pixels about their centroids.
void secondMoments(const cv::Mat& labels, std::vector<Measure>& m) {
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (!l[x]) continue;
      Measure& o = m[static_cast<size_t>(l[x])];
      const double ex = x - o.x, ey = y - o.y;
      o.mu20 += ex * ex;
      o.mu11 += ex * ey;
      o.mu02 += ey * ey;
    }
  }
}

// The objects of a mask whose objects never touch: its connected parts, measured over the whole image at
// once, their outlines from one contour search (an outline's pixels are its object's, so its first point
// names it). `drawOutlines` draws an object's outlines.
struct Parts {
  cv::Mat labels;
  std::vector<Measure> measures;  // by label, 1..
  std::vector<std::vector<cv::Point>> contours;
  std::vector<int> outer, firstHole, nextHole;
  Parts(const cv::Mat& mask, bool withHoles, bool ellipse) {
    cv::Mat stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    measures.resize(static_cast<size_t>(n));
    for (int k = 1; k < n; ++k) {
      Measure& m = measures[static_cast<size_t>(k)];
      m.area = stats.at<int>(k, cv::CC_STAT_AREA);
      m.x = centroids.at<double>(k, 0);
      m.y = centroids.at<double>(k, 1);
    }
    if (ellipse) secondMoments(labels, measures);
    cv::findContours(mask, contours, withHoles ? cv::RETR_LIST : cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    outer.assign(static_cast<size_t>(n), -1);
    firstHole.assign(static_cast<size_t>(n), -1);
    nextHole.assign(contours.size(), -1);
    std::vector<int> lastHole(static_cast<size_t>(n), -1);
    for (size_t i = 0; i < contours.size(); ++i) {
      const auto k = static_cast<size_t>(labels.at<int>(contours[i].front()));
      // An outer outline runs the other way round from a hole's: its signed area is never positive.
      if (!withHoles || cv::contourArea(contours[i], true) <= 0) {
        outer[k] = static_cast<int>(i);
      } else {
        (lastHole[k] < 0 ? firstHole[k] : nextHole[static_cast<size_t>(lastHole[k])]) = static_cast<int>(i);
        lastHole[k] = static_cast<int>(i);
      }
    }
    // The outer first, then the holes in the order found, as the object alone gives them.
    for (int k = 1; k < n; ++k) {
      Measure& m = measures[static_cast<size_t>(k)];
      if (const int o = outer[static_cast<size_t>(k)]; o >= 0)
        m.perimeter += cv::arcLength(contours[static_cast<size_t>(o)], true);
      for (int i = firstHole[static_cast<size_t>(k)]; i >= 0; i = nextHole[static_cast<size_t>(i)])
        m.perimeter += cv::arcLength(contours[static_cast<size_t>(i)], true);
    }
  }
  void drawOutlines(cv::Mat& out, int k, const cv::Scalar& colour) const {
    if (outer[static_cast<size_t>(k)] >= 0) cv::drawContours(out, contours, outer[static_cast<size_t>(k)], colour, 1);
    for (int i = firstHole[static_cast<size_t>(k)]; i >= 0; i = nextHole[static_cast<size_t>(i)])
      cv::drawContours(out, contours, i, colour, 1);
  }
};

// The watershed's objects, which touch: each traced and measured in its own box. Without holes an object
// holds what lies in its own holes (the gaps between touching objects are no one's); an object in another's
// hole is part of that one, not an object of its own.
struct Basins {
  cv::Mat labels;
  int count = 0;
  struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  };
  std::vector<Box> boxes;
  std::vector<uint8_t> inside;  // part of another object
  explicit Basins(const cv::Mat& mask) {
    labels = watershedLabels(mask, count);
    boxes.resize(static_cast<size_t>(count) + 1);
    inside.assign(static_cast<size_t>(count) + 1, 0);
    for (int y = 0; y < labels.rows; ++y) {
      const int* l = labels.ptr<int>(y);
      for (int x = 0; x < labels.cols; ++x) {
        if (!l[x]) continue;
        Box& b = boxes[static_cast<size_t>(l[x])];
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = y;
      }
    }
  }
  // Object k (not inside another) in `solid`, a 1-pixel margin around its box; its outlines and measures.
  // Objects are taken in label order, so an object in a hole comes after the one whose hole holds it.
  void trace(int k, bool withHoles, std::vector<uint8_t>& buffer, cv::Mat& solid, cv::Rect& box, Outlines& o,
             Measure& m) {
    const Box& b = boxes[static_cast<size_t>(k)];
    box = cv::Rect(b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
    const cv::Rect padded(box.x - 1, box.y - 1, box.width + 2, box.height + 2);
    buffer.assign(static_cast<size_t>(padded.area()), 0);
    solid = cv::Mat(padded.size(), CV_8U, buffer.data());
    for (int y = 0; y < box.height; ++y) {
      const int* l = labels.ptr<int>(box.y + y) + box.x;
      uint8_t* d = solid.ptr<uint8_t>(y + 1) + 1;
      for (int x = 0; x < box.width; ++x) d[x] = l[x] == k ? 255 : 0;
    }
    o = objectOutlines(solid, padded.tl(), withHoles);
    if (!withHoles) {
      fillHoles(solid);
      for (int y = 0; y < box.height; ++y) {
        const int* l = labels.ptr<int>(box.y + y) + box.x;
        const uint8_t* d = solid.ptr<uint8_t>(y + 1) + 1;
        for (int x = 0; x < box.width; ++x)
          if (d[x] && l[x] && l[x] != k) inside[static_cast<size_t>(l[x])] = 1;
      }
    }
    const cv::Moments mo = cv::moments(solid, true);
    m.area = mo.m00;
    m.x = mo.m10 / mo.m00 + padded.x;
    m.y = mo.m01 / mo.m00 + padded.y;
    m.mu20 = mo.mu20;
    m.mu11 = mo.mu11;
    m.mu02 = mo.mu02;
    for (const auto& c : o.outer) m.perimeter += cv::arcLength(c, true);
    for (const auto& c : o.holes) m.perimeter += cv::arcLength(c, true);
  }
};

}  // namespace

// The count: objects of the mask, measured, filtered and drawn into a copy of the image. The objects are the
// connected parts of the mask (its holes filled unless the count keeps them), or the watershed's parts of it.
// An object's area is its pixels, its position their centroid, its perimeter the length of its outlines (the
// holes' too when it keeps them).
cv::Mat CountObjects(Segmentation& s, const IpexSegmParams& p) {
  cv::Mat mask = selectionMask(s, p);
  const bool shed = s.mode == IPEX_SEGM_WATERSHED;
  if (!p.withHoles && !shed) fillHoles(mask);
  std::optional<Parts> parts;
  std::optional<Basins> basins;
  if (shed) {
    basins.emplace(mask);
  } else {
    parts.emplace(mask, p.withHoles != 0, p.approximation == 2);
  }
  mask.release();
  const int count = shed ? basins->count : static_cast<int>(parts->measures.size()) - 1;
  const cv::Mat& labels = shed ? basins->labels : parts->labels;
  // The block's doubles lie 4-aligned in the packed layout: read by value, never bound to a reference.
  const double areaMin = p.areaMin, areaMax = p.areaMax, perimeterMin = p.perimeterMin, perimeterMax = p.perimeterMax;
  const double areaLo = std::min(areaMin, areaMax), areaHi = std::max(areaMin, areaMax);
  const double perLo = std::min(perimeterMin, perimeterMax), perHi = std::max(perimeterMin, perimeterMax);
  // Drawing in the outline colour (blue, green, red), each object as soon as it is measured; filled objects
  // without an approximation are painted pixel by pixel, those that do not touch after the others.
  cv::Mat out = s.bgr.clone();
  const cv::Scalar colour(p.outline[0], p.outline[1], p.outline[2]);
  const int fill = p.outlineStyle == 1 ? cv::FILLED : 1;
  const bool drawn = p.outlineStyle == 0 || p.outlineStyle == 1;
  const bool painted = p.outlineStyle == 1 && p.approximation == 0;
  std::vector<uint8_t> paint(painted && !shed ? static_cast<size_t>(count) + 1 : 0, 0);
  std::vector<IpexSegmResult> results;
  std::vector<uint8_t> buffer;
  for (int k = 1; k <= count; ++k) {
    Measure m;
    cv::Mat solid;
    cv::Rect box;
    Outlines own;
    if (shed) {
      if (basins->inside[static_cast<size_t>(k)]) continue;
      basins->trace(k, p.withHoles != 0, buffer, solid, box, own, m);
    } else {
      m = parts->measures[static_cast<size_t>(k)];
    }
    if (m.area <= 0 || m.area < areaLo || m.area > areaHi || m.perimeter < perLo || m.perimeter > perHi) continue;
    IpexSegmResult r{};
    r.x = static_cast<float>(m.x);
    r.y = static_cast<float>(m.y);
    r.area = m.area;
    r.perimeter = m.perimeter;
    r.number = static_cast<int32_t>(results.size() + 1);
    // The ellipse of the same second moments (full axes, the longer first).
    const double a = m.mu20 / m.area, b = m.mu11 / m.area, c = m.mu02 / m.area;
    const double root = std::sqrt(std::max(0.0, (a - c) * (a - c) / 4 + b * b));
    const double l1 = (a + c) / 2 + root, l2 = std::max(0.0, (a + c) / 2 - root);
    if (p.approximation == 1) {
      r.axis1 = static_cast<float>(std::sqrt(m.area / CV_PI));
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
    } else if (painted && shed) {
      out(box).setTo(colour, solid(cv::Rect(1, 1, box.width, box.height)));
    } else if (painted) {
      paint[static_cast<size_t>(k)] = 1;
    } else if (shed) {
      cv::drawContours(out, own.outer, -1, colour, 1);
      cv::drawContours(out, own.holes, -1, colour, 1);
    } else {
      parts->drawOutlines(out, k, colour);
    }
  }
  if (!paint.empty() && !results.empty()) {
    const cv::Vec3b c(cv::saturate_cast<uint8_t>(p.outline[0]), cv::saturate_cast<uint8_t>(p.outline[1]),
                      cv::saturate_cast<uint8_t>(p.outline[2]));
    cv::parallel_for_(cv::Range(0, out.rows), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        const int* l = labels.ptr<int>(y);
        cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < out.cols; ++x)
          if (paint[static_cast<size_t>(l[x])]) o[x] = c;
      }
    });
  }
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
    s->xPpm = v.xPpm;
    s->yPpm = v.yPpm;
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
    return MakeDib(out, s.xPpm, s.yPpm);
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
