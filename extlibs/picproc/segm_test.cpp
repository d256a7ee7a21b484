// Segmentation for counting: every mode counts the objects it should, measures them, filters them, draws
// them and previews selections on the caller's image.
#include <gtest/gtest.h>

#include <cstring>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "test_support.h"

using namespace picproc_test;

namespace {

constexpr double kNoLimit = 3.4028234663852886e38;

IpexSegmParams Params(int style = 2, int holes = 0, int approximation = 0) {
  IpexSegmParams p{};
  p.outlineStyle = style;
  p.withHoles = holes;
  p.approximation = approximation;
  p.outline[0] = 0;
  p.outline[1] = 0;
  p.outline[2] = 255;  // red
  p.areaMax = kNoLimit;
  p.perimeterMax = kNoLimit;
  return p;
}

struct Count {
  std::vector<IpexSegmResult> objects;
  Dib image;
};

Count CountWith(void* handle, const IpexSegmParams& p) {
  Count c;
  // The block as a caller may hold it: 4-aligned only, as its packed layout allows.
  alignas(8) unsigned char storage[sizeof(IpexSegmParams) + 4];
  auto* shifted = reinterpret_cast<IpexSegmParams*>(storage + 4);
  std::memcpy(static_cast<void*>(shifted), &p, sizeof p);
  c.image.reset(ipex_segm_param(handle, shifted));
  IpexSegmResult* r = nullptr;
  const int n = ipex_segm_result(handle, &r);
  EXPECT_GE(n, 0);
  if (n > 0) c.objects.assign(r, r + n);
  std::free(r);
  return c;
}

struct Disc {
  cv::Point centre;
  int radius;
  cv::Scalar colour;
};

// Dark (or coloured) discs on a light background.
cv::Mat Discs(const std::vector<Disc>& discs, cv::Size size = {320, 240}, cv::Scalar background = {230, 230, 230}) {
  cv::Mat img(size, CV_8UC3, background);
  for (const Disc& d : discs) cv::circle(img, d.centre, d.radius, d.colour, cv::FILLED, cv::LINE_8);
  return img;
}

const IpexSegmResult* Near(const std::vector<IpexSegmResult>& objects, cv::Point p, double within = 2) {
  for (const IpexSegmResult& o : objects)
    if (std::hypot(static_cast<double>(o.x) - p.x, static_cast<double>(o.y) - p.y) < within) return &o;
  return nullptr;
}

}  // namespace

// OTSU dark and bright find the discs on the other side of the threshold, with their centres (from the
// top-left), areas and the circle of the same area; numbers run 1.. in reading order.
TEST(PicprocSegm, ThresholdCountsMeasureEachObject) {
  const std::vector<Disc> discs = {{{60, 50}, 20, {40, 40, 40}}, {{200, 60}, 12, {30, 30, 30}}, {{120, 170}, 30, {50, 50, 50}}};
  const cv::Mat img = Discs(discs);
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "bright");
    cv::Mat in = img;
    if (!dark) cv::bitwise_not(img, in);
    Dib dib = DibOf(in);
    void* h = ipex_segm_init(dib.get(), dark ? IPEX_SEGM_OTSU_DARK : IPEX_SEGM_OTSU_BRIGHT);
    ASSERT_NE(h, nullptr) << ipex_last_error();
    const Count c = CountWith(h, Params(2, 0, 1));
    ASSERT_EQ(c.objects.size(), discs.size());
    for (size_t i = 0; i < c.objects.size(); ++i) EXPECT_EQ(c.objects[i].number, static_cast<int>(i + 1));
    EXPECT_LT(c.objects[0].y, c.objects[2].y);  // reading order: the low disc last
    for (const Disc& d : discs) {
      const IpexSegmResult* o = Near(c.objects, d.centre);
      ASSERT_NE(o, nullptr) << d.centre;
      EXPECT_NEAR(o->area, CV_PI * d.radius * d.radius, 0.06 * CV_PI * d.radius * d.radius);
      EXPECT_NEAR(o->axis1, d.radius, 0.6);
      EXPECT_NEAR(o->perimeter, 2 * CV_PI * d.radius, 0.12 * 2 * CV_PI * d.radius);
    }
    // The result image keeps the resolution and the size; with style "none" it is the image itself.
    ASSERT_TRUE(c.image);
    EXPECT_EQ(cv::norm(ImageOf(c.image.get()), in, cv::NORM_INF), 0);
    ipex_segm_fini(h);
  }
}

// An ellipse gives its full axes, the longer first; limits on area and perimeter leave objects out.
TEST(PicprocSegm, EllipsesAndLimits) {
  cv::Mat img(240, 320, CV_8UC3, cv::Scalar::all(230));
  cv::ellipse(img, cv::Point(100, 120), cv::Size(50, 20), 30, 0, 360, cv::Scalar::all(20), cv::FILLED);
  cv::circle(img, cv::Point(250, 60), 6, cv::Scalar::all(20), cv::FILLED);
  cv::circle(img, cv::Point(250, 180), 25, cv::Scalar::all(20), cv::FILLED);
  Dib dib = DibOf(img);
  void* h = ipex_segm_init(dib.get(), IPEX_SEGM_OTSU_DARK);
  Count c = CountWith(h, Params(2, 0, 2));
  ASSERT_EQ(c.objects.size(), 3u);
  const IpexSegmResult* e = Near(c.objects, {100, 120});
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->axis1, 100, 3);
  EXPECT_NEAR(e->axis2, 40, 2);
  IpexSegmParams p = Params();
  p.areaMin = 1000;  // the small disc (113) goes
  p.areaMax = 5000;  // the ellipse (3142) stays, the large disc (1963) too
  EXPECT_EQ(CountWith(h, p).objects.size(), 2u);
  p.areaMin = 0;
  p.areaMax = kNoLimit;
  p.perimeterMin = 200;  // only the ellipse (about 240)
  c = CountWith(h, p);
  ASSERT_EQ(c.objects.size(), 1u);
  EXPECT_EQ(c.objects[0].number, 1);
  ipex_segm_fini(h);
}

// Discs of known radii, alone, touching in pairs (large with small too), in a chain and in a cluster of
// three: the watershed counts every disc once, with an area within 2 % of the disc's own pixels, and a disc
// standing alone keeps every pixel, as the threshold count gives it; the threshold count joins the touching.
TEST(PicprocSegm, WatershedCountsEveryDiscWithItsArea) {
  const cv::Scalar dark(30, 30, 30);
  const std::vector<Disc> alone = {{{50, 60}, 8, dark},   {{110, 60}, 12, dark},  {{180, 60}, 15, dark},
                                   {{270, 60}, 20, dark}, {{370, 60}, 26, dark},  {{480, 60}, 33, dark}};
  const std::vector<std::vector<Disc>> touching = {
      {{{80, 190}, 33, dark}, {{127, 190}, 13, dark}},
      {{{220, 190}, 20, dark}, {{261, 190}, 20, dark}},
      {{{360, 190}, 26, dark}, {{382, 219}, 10, dark}},
      {{{500, 170}, 15, dark}, {{500, 201}, 15, dark}},
      {{{80, 330}, 18, dark}, {{117, 330}, 18, dark}, {{154, 330}, 18, dark}},
      {{{300, 320}, 16, dark}, {{333, 320}, 16, dark}, {{316, 348}, 16, dark}},
      {{{480, 330}, 30, dark}, {{519, 330}, 8, dark}}};
  const cv::Size size(600, 400);
  std::vector<Disc> all = alone;
  for (const auto& group : touching) all.insert(all.end(), group.begin(), group.end());
  const cv::Mat img = Discs(all, size);
  auto pixels = [&](const Disc& d) { return cv::countNonZero(Grey(Discs({d}, size)) < 128); };
  int apart = 0;  // touching, never overlapping: each disc's pixels are its own
  for (const Disc& d : all) apart += pixels(d);
  ASSERT_EQ(apart, cv::countNonZero(Grey(img) < 128));
  Dib dib = DibOf(img);
  void* shed = ipex_segm_init(dib.get(), IPEX_SEGM_WATERSHED);
  void* otsu = ipex_segm_init(dib.get(), IPEX_SEGM_OTSU_DARK);
  ASSERT_NE(shed, nullptr) << ipex_last_error();
  const Count c = CountWith(shed, Params()), t = CountWith(otsu, Params());
  EXPECT_EQ(c.objects.size(), all.size());
  EXPECT_EQ(t.objects.size(), alone.size() + touching.size());
  for (const Disc& d : all) {
    SCOPED_TRACE(::testing::Message() << d.centre << " r " << d.radius);
    const double truth = pixels(d);
    const IpexSegmResult* o = Near(c.objects, d.centre, 3);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(o->area, truth, 0.02 * truth);
    if (std::find_if(alone.begin(), alone.end(), [&](const Disc& a) { return a.centre == d.centre; }) == alone.end())
      continue;
    EXPECT_EQ(o->area, truth);
    const IpexSegmResult* same = Near(t.objects, d.centre, 0.01);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(o->area, same->area);
    EXPECT_EQ(o->perimeter, same->perimeter);
  }
  ipex_segm_fini(otsu);
  ipex_segm_fini(shed);
}

// Holes: kept out of the object with "with holes", filled in without; the drawing follows the style.
TEST(PicprocSegm, HolesAndOutlineStyles) {
  cv::Mat img(200, 200, CV_8UC3, cv::Scalar::all(230));
  cv::circle(img, cv::Point(100, 100), 60, cv::Scalar::all(20), cv::FILLED);
  cv::circle(img, cv::Point(100, 100), 30, cv::Scalar::all(230), cv::FILLED);
  Dib dib = DibOf(img);
  void* h = ipex_segm_init(dib.get(), IPEX_SEGM_OTSU_DARK);
  const double ring = CV_PI * (60 * 60 - 30 * 30), full = CV_PI * 60 * 60;
  Count filled = CountWith(h, Params(1, 0)), holed = CountWith(h, Params(1, 1));
  ASSERT_EQ(filled.objects.size(), 1u);
  ASSERT_EQ(holed.objects.size(), 1u);
  EXPECT_NEAR(filled.objects[0].area, full, 0.03 * full);
  EXPECT_NEAR(holed.objects[0].area, ring, 0.03 * ring);
  const cv::Vec3b red(0, 0, 255);
  auto at = [](const Count& c, int x, int y) { return ImageOf(c.image.get()).at<cv::Vec3b>(y, x); };
  EXPECT_EQ(at(filled, 100, 100), red);                            // the hole is part of the filled object
  EXPECT_EQ(at(holed, 100, 100), cv::Vec3b(230, 230, 230));        // the hole shows the image
  EXPECT_EQ(at(holed, 100, 55), red);                              // the ring is filled
  const Count outline = CountWith(h, Params(0, 1));
  EXPECT_EQ(at(outline, 100, 55), cv::Vec3b(20, 20, 20));          // inside the ring: the image
  EXPECT_EQ(at(outline, 100, 40), red);                            // its outer edge
  EXPECT_EQ(at(outline, 100, 69), red);                            // the hole's edge
  // The area limits take the ring's area with holes, the whole disc's without.
  for (int holes : {0, 1}) {
    IpexSegmParams p = Params(1, holes);
    p.areaMin = 1.1 * ring;
    EXPECT_EQ(CountWith(h, p).objects.size(), holes ? 0u : 1u) << holes;
    p.areaMin = 0.9 * ring;
    p.areaMax = 1.1 * ring;
    EXPECT_EQ(CountWith(h, p).objects.size(), holes ? 1u : 0u) << holes;
  }
  ipex_segm_fini(h);
}

// An object in another's hole: without holes it is part of the filled object, with holes an object of its
// own that the ring's area leaves out; either way every pixel counts once in the total, and a filled drawing
// paints it. The watershed counts it the same way.
TEST(PicprocSegm, AnObjectInAHoleCountsOnce) {
  cv::Mat img(200, 300, CV_8UC3, cv::Scalar::all(230));
  cv::circle(img, cv::Point(100, 100), 60, cv::Scalar::all(20), cv::FILLED);
  cv::circle(img, cv::Point(100, 100), 35, cv::Scalar::all(230), cv::FILLED);
  cv::circle(img, cv::Point(95, 105), 12, cv::Scalar::all(20), cv::FILLED);
  cv::circle(img, cv::Point(240, 60), 20, cv::Scalar::all(20), cv::FILLED);
  const cv::Mat dark = Grey(img) < 128;
  cv::Mat solid = dark.clone();
  cv::circle(solid, cv::Point(100, 100), 35, cv::Scalar(255), cv::FILLED);  // the hole filled
  Dib dib = DibOf(img);
  for (int mode : {IPEX_SEGM_OTSU_DARK, IPEX_SEGM_WATERSHED})
    for (int holes : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " holes " << holes);
      void* h = ipex_segm_init(dib.get(), mode);
      const Count c = CountWith(h, Params(1, holes));
      ASSERT_EQ(c.objects.size(), holes ? 3u : 2u);
      double total = 0;
      for (const IpexSegmResult& o : c.objects) total += o.area;
      EXPECT_EQ(total, cv::countNonZero(holes ? dark : solid));
      const IpexSegmResult* centre = holes ? Near(c.objects, {95, 105}, 0.5) : Near(c.objects, {100, 100}, 0.5);
      ASSERT_NE(centre, nullptr);
      EXPECT_NEAR(centre->area, holes ? CV_PI * 12 * 12 : CV_PI * 60 * 60, 0.03 * centre->area);
      const cv::Mat drawn = ImageOf(c.image.get());
      EXPECT_EQ(drawn.at<cv::Vec3b>(100, 100), cv::Vec3b(0, 0, 255));  // the inner disc is painted
      EXPECT_EQ(drawn.at<cv::Vec3b>(100, 75), holes ? cv::Vec3b(230, 230, 230) : cv::Vec3b(0, 0, 255));
      ipex_segm_fini(h);
    }
}

// Noise: one object holds most of the image and hundreds of holes, among many specks. Each object's area,
// position and perimeter and the drawn image are those of its own pixels and outlines (outer, then holes in the
// order a two-level contour search of the object alone finds them), for either outline style; without holes
// the objects are the connected parts of the mask with its holes filled, specks in them included.
TEST(PicprocSegm, NoiseCountsEachObjectByItsOwnOutlines) {
  cv::Mat img(150, 200, CV_8UC3);
  cv::RNG(3).fill(img, cv::RNG::UNIFORM, 0, 256);
  cv::Mat grey, mask;
  cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  Dib dib = DibOf(img);
  void* h = ipex_segm_init(dib.get(), IPEX_SEGM_OTSU_DARK);
  const cv::Scalar red(0, 0, 255);
  size_t mostHoles = 0;
  for (int holes : {0, 1}) {
    cv::Mat objects = mask.clone(), labels;
    if (!holes) {
      cv::Mat ground;
      cv::copyMakeBorder(mask, ground, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
      cv::floodFill(ground, cv::Point(0, 0), cv::Scalar(255), nullptr, cv::Scalar(), cv::Scalar(), 4);
      objects |= ~ground(cv::Rect(1, 1, mask.cols, mask.rows));
    }
    const int n = cv::connectedComponents(objects, labels, 8, CV_32S);
    for (int style : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "holes " << holes << " style " << style);
      const Count c = CountWith(h, Params(style, holes));
      cv::Mat drawn = img.clone();
      std::vector<IpexSegmResult> want;
      for (int k = 1; k < n; ++k) {
        const cv::Mat part = labels == k;
        std::vector<std::vector<cv::Point>> contours, outer, inner;
        std::vector<cv::Vec4i> tree;
        cv::findContours(part, contours, tree, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        for (size_t i = 0; i < contours.size(); ++i) (tree[i][3] < 0 ? outer : inner).push_back(contours[i]);
        mostHoles = std::max(mostHoles, inner.size());
        const cv::Moments m = cv::moments(part, true);
        IpexSegmResult r{};
        r.area = m.m00;
        r.x = static_cast<float>(m.m10 / m.m00);
        r.y = static_cast<float>(m.m01 / m.m00);
        for (const auto& o : outer) r.perimeter += cv::arcLength(o, true);
        for (const auto& o : inner) r.perimeter += cv::arcLength(o, true);
        want.push_back(r);
        if (style == 1) {
          drawn.setTo(red, part);
        } else {
          cv::drawContours(drawn, outer, -1, red, 1);
          cv::drawContours(drawn, inner, -1, red, 1);
        }
      }
      ASSERT_EQ(c.objects.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(c.objects[i].area, want[i].area);
        EXPECT_EQ(c.objects[i].perimeter, want[i].perimeter);  // the holes summed in the same order
        EXPECT_NEAR(c.objects[i].x, want[i].x, 1e-3);
        EXPECT_NEAR(c.objects[i].y, want[i].y, 1e-3);
      }
      EXPECT_EQ(cv::norm(ImageOf(c.image.get()), drawn, cv::NORM_INF), 0);
    }
  }
  EXPECT_GT(mostHoles, 100u);
  ipex_segm_fini(h);
}

// RGB and HSV ranges: the preview paints the pixels in range (first, second, third channel: red, green,
// blue or value, saturation, hue) and a full range puts the image back; the count takes its ranges as blue,
// green, red (hue, saturation, value).
TEST(PicprocSegm, HistogramRangesPreviewAndCount) {
  const cv::Mat img = Discs({{{60, 60}, 20, {20, 20, 220}}, {{160, 60}, 20, {20, 20, 220}}, {{260, 60}, 20, {220, 30, 30}},
                             {{160, 170}, 30, {30, 200, 30}}});
  Dib dib = DibOf(img);
  void* rgb = ipex_segm_init(dib.get(), IPEX_SEGM_RGB);
  uint32_t rows[3 * 256];
  int t[3];
  ASSERT_EQ(ipex_segm_histogram_rgb(rgb, rows, &t[0], &t[1], &t[2]), 0);
  for (int c = 0; c < 3; ++c) {
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i) sum += rows[c * 256 + i];
    EXPECT_EQ(sum, img.total());
  }
  EXPECT_GT(rows[0 * 256 + 220], 0u);  // red of the red discs in the first row
  EXPECT_GT(rows[2 * 256 + 220], 0u);  // blue of the blue disc in the third
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(t[c] > 20 && t[c] < 230) << t[c];

  // Preview of "red above 150, green and blue below 100" in magenta.
  IpexSegmParams p{};
  p.value[0] = 150;
  p.span[0] = 105;
  p.span[1] = 100;
  p.span[2] = 100;
  p.preview[0] = 255;
  p.preview[1] = 0;
  p.preview[2] = 255;
  Dib view = DibOf(img);
  ASSERT_EQ(ipex_segm_binary(rgb, &p, view.get()), 0);
  cv::Mat shown = ImageOf(view.get());
  EXPECT_EQ(shown.at<cv::Vec3b>(60, 60), cv::Vec3b(255, 0, 255));
  EXPECT_EQ(shown.at<cv::Vec3b>(60, 260), cv::Vec3b(220, 30, 30));
  IpexSegmParams all{};
  for (int c = 0; c < 3; ++c) all.span[c] = 255;
  ASSERT_EQ(ipex_segm_binary(rgb, &all, view.get()), 0);
  EXPECT_EQ(cv::norm(ImageOf(view.get()), img, cv::NORM_INF), 0);

  // The count of the same range, blue, green, red.
  IpexSegmParams q = Params();
  q.span[0] = 100;
  q.span[1] = 100;
  q.value[2] = 150;
  q.span[2] = 105;
  EXPECT_EQ(CountWith(rgb, q).objects.size(), 2u);
  ipex_segm_fini(rgb);

  // HSV: the green disc by its hue (green is a third of the way round: 85 of 256).
  void* hsv = ipex_segm_init(dib.get(), IPEX_SEGM_HSV);
  IpexSegmParams g = Params();
  g.value[0] = 75;  // hue
  g.span[0] = 20;
  g.value[1] = 100;  // saturation
  g.span[1] = 155;
  g.span[2] = 255;  // any value
  const Count c = CountWith(hsv, g);
  ASSERT_EQ(c.objects.size(), 1u);
  EXPECT_NEAR(c.objects[0].x, 160, 1);
  int v, s, hue;
  ASSERT_EQ(ipex_segm_pos(hsv, 160, 170, 1, &v, &s, &hue), 0);
  EXPECT_EQ(v, 200);
  EXPECT_NEAR(hue, 85, 2);
  ipex_segm_fini(hsv);
}

// The colour cube: picks add and remove colour boxes, the preview shows them, keeping and going back
// restore the set, and operation 0 puts the image back.
TEST(PicprocSegm, ColourCubePicksPreviewAndCount) {
  const cv::Mat img = Discs({{{60, 60}, 20, {20, 20, 220}}, {{160, 60}, 20, {20, 20, 210}}, {{260, 60}, 20, {220, 30, 30}},
                             {{160, 170}, 30, {30, 200, 30}}});
  Dib dib = DibOf(img), view = DibOf(img);
  void* h = ipex_segm_init(dib.get(), IPEX_SEGM_CUBE);
  int r, g, b;
  ASSERT_EQ(ipex_segm_pos(h, 60, 60, 2, &r, &g, &b), 0);
  EXPECT_EQ(r, 220);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 20);
  EXPECT_LT(ipex_segm_pos(h, 320, 10, 0, &r, &g, &b), 0);
  EXPECT_EQ(r, -1);

  auto pick = [&](int op, int red, int green, int blue, int tol) {
    IpexSegmParams p{};
    p.cubeOperation = op;
    p.value[0] = red;
    p.value[1] = green;
    p.value[2] = blue;
    p.span[0] = p.span[1] = p.span[2] = tol;
    p.preview[1] = 255;  // green preview
    return ipex_segm_cube(h, &p, view.get());
  };
  auto count = [&] { return CountWith(h, Params()).objects.size(); };
  ASSERT_EQ(pick(1, 220, 20, 20, 15), 0);  // both reds
  EXPECT_EQ(ImageOf(view.get()).at<cv::Vec3b>(60, 160), cv::Vec3b(0, 255, 0));
  EXPECT_EQ(count(), 2u);
  ASSERT_EQ(pick(-1, 210, 20, 20, 3), 0);  // the darker red out again
  EXPECT_EQ(ImageOf(view.get()).at<cv::Vec3b>(60, 160), cv::Vec3b(20, 20, 210));
  EXPECT_EQ(count(), 1u);
  IpexSegmParams keep{};
  keep.cubeOperation = 3;
  ASSERT_EQ(ipex_segm_cube(h, &keep, nullptr), 0);
  ASSERT_EQ(pick(1, 30, 200, 30, 10), 0);
  EXPECT_EQ(count(), 2u);
  keep.cubeOperation = 4;
  ASSERT_EQ(ipex_segm_cube(h, &keep, nullptr), 0);
  EXPECT_EQ(count(), 1u);
  IpexSegmParams end{};
  ASSERT_EQ(ipex_segm_cube(h, &end, view.get()), 0);
  EXPECT_EQ(cv::norm(ImageOf(view.get()), img, cv::NORM_INF), 0);
  ipex_segm_fini(h);
}

// What a segmentation does not take: other depths, unknown modes, images of another size, cube operations
// on another mode, a handle that is not one.
TEST(PicprocSegm, RefusesWhatItDoesNotTake) {
  const cv::Mat img = Discs({{{60, 60}, 20, {20, 20, 220}}});
  Dib grey = DibOf(Grey(img)), deep = DibOf(img, 48), dib = DibOf(img), small = DibOf(Discs({}, {100, 100}));
  EXPECT_EQ(ipex_segm_init(grey.get(), IPEX_SEGM_OTSU_DARK), nullptr);
  EXPECT_EQ(ipex_segm_init(deep.get(), IPEX_SEGM_OTSU_DARK), nullptr);
  EXPECT_EQ(ipex_segm_init(dib.get(), 6), nullptr);
  EXPECT_EQ(ipex_segm_init(nullptr, 1), nullptr);
  void* otsu = ipex_segm_init(dib.get(), IPEX_SEGM_OTSU_DARK);
  void* cube = ipex_segm_init(dib.get(), IPEX_SEGM_CUBE);
  IpexSegmParams p{};
  p.cubeOperation = 2;
  EXPECT_EQ(ipex_segm_cube(otsu, &p, dib.get()), IPEX_REFUSED);
  EXPECT_EQ(ipex_segm_cube(cube, &p, small.get()), IPEX_REFUSED);
  EXPECT_EQ(ipex_segm_cube(cube, &p, grey.get()), IPEX_REFUSED);
  p.cubeOperation = 7;
  EXPECT_EQ(ipex_segm_cube(cube, &p, dib.get()), IPEX_REFUSED);
  EXPECT_EQ(ipex_segm_binary(otsu, nullptr, dib.get()), IPEX_REFUSED);
  int x = 0;
  EXPECT_EQ(ipex_segm_cube(&x, &p, dib.get()), IPEX_REFUSED);
  IpexSegmResult* r = reinterpret_cast<IpexSegmResult*>(&x);
  EXPECT_EQ(ipex_segm_result(otsu, &r), 0);  // nothing counted yet
  EXPECT_EQ(r, nullptr);
  ipex_segm_fini(otsu);
  ipex_segm_fini(cube);
  ipex_segm_fini(nullptr);
}
