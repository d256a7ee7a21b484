// Stitching a panorama cut from one image with known offsets, and HDR merging of brackets made from one image.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <vector>

#include "test_support.h"

using namespace picproc_test;

namespace {

// Tiles of the scene on a grid: origins (x, y) and one tile size.
struct Tiles {
  cv::Mat scene;
  std::vector<Dib> dibs;
  std::vector<const void*> ptrs;
};

Tiles Cut(const cv::Mat& scene, cv::Size tile, const std::vector<cv::Point>& origins, int bits = 0) {
  Tiles t;
  t.scene = scene;
  for (cv::Point o : origins) {
    cv::Mat part = scene(cv::Rect(o, tile)).clone();
    if (bits == 8) part = Grey(part);
    t.dibs.push_back(DibOf(part, bits == 8 ? 0 : bits));
  }
  for (auto& d : t.dibs) t.ptrs.push_back(d.get());
  return t;
}

const std::vector<cv::Point> kGrid = {{0, 0}, {250, 0}, {500, 0}, {0, 240}, {250, 240}, {500, 240}};

struct Options {
  int wrap = 0, feature = 0, seam = 2, exposure = 2, bundle = 0, matchConf = 65, confThresh = 100, blend = 5,
      matchStrength = 25, direction = 2;
};

void* Stitch(const std::vector<const void*>& ptrs, const Options& o, IpexProgressFn progress = nullptr, void* ctx = nullptr,
             const int* cancel = nullptr) {
  return ipex_stitch(o.wrap, o.feature, o.seam, o.exposure, o.bundle, o.matchConf, o.confThresh, o.blend,
                     o.matchStrength, ptrs.data(), static_cast<int>(ptrs.size()), o.direction, progress, ctx,
                     cancel);
}

// Where each tile lies in the panorama against where it was cut (pixels; x, y).
std::vector<cv::Point2d> Placement(void* dib, const std::vector<const void*>& tiles) {
  cv::Mat got = ImageOf(dib);
  if (got.channels() == 3) got = Grey(got);
  std::vector<cv::Point2d> out;
  for (size_t i = 0; i < tiles.size(); ++i) {
    cv::Mat tile = ImageOf(const_cast<void*>(tiles[i]));
    if (tile.channels() == 3) tile = Grey(tile);
    const cv::Point o = kGrid[i];
    const cv::Rect r(o.x + 16, o.y + 16, tile.cols - 32, tile.rows - 32);
    if (r.br().x > got.cols || r.br().y > got.rows) {
      out.push_back({1e9, 1e9});
      continue;
    }
    cv::Mat a, b;
    got(r).convertTo(a, CV_32F);
    tile(cv::Rect(16, 16, r.width, r.height)).convertTo(b, CV_32F);
    out.push_back(-cv::phaseCorrelate(a, b));
  }
  return out;
}

// The tiles lie where they were cut, up to one shift of the whole panorama (OpenCV's warpers place it to
// within a pixel); the panorama shifted back by it against the source, inside a margin.
double ExpectTilesInPlace(void* dib, const std::vector<const void*>& tiles, const cv::Mat& scene, double within = 0.4) {
  const std::vector<cv::Point2d> at = Placement(dib, tiles);
  const cv::Point2d whole = at[0];
  EXPECT_LT(std::hypot(whole.x, whole.y), 2.0) << whole;
  for (size_t i = 1; i < at.size(); ++i)
    EXPECT_LT(std::hypot(at[i].x - whole.x, at[i].y - whole.y), within) << "tile " << i << " at " << at[i] << ", the whole at " << whole;
  cv::Mat got = ImageOf(dib), back;
  if (got.channels() == 1) cv::cvtColor(got, got, cv::COLOR_GRAY2BGR);
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -whole.x, 0, 1, -whole.y);
  cv::warpAffine(got, back, m, got.size(), cv::INTER_CUBIC);
  const cv::Rect inner(8, 8, scene.cols - 16, scene.rows - 16);
  if (back.cols < inner.br().x || back.rows < inner.br().y) return 0;
  return Psnr(back(inner), scene(inner));
}

}  // namespace

// Six tiles of a 2 x 3 grid: the flat projection puts them back where they were cut, with both feature
// detectors and every seam finder and exposure compensator; the panorama is the source.
TEST(PicprocStitch, PutsTilesBackWhereTheyWereCut) {
  const Tiles t = Cut(Scene(900, 600, 21), {400, 360}, kGrid);
  struct Case {
    const char* name;
    Options o;
    double within = 0.4;  // pixels between tiles
    double psnr = 27.0;   // dB against the scene
  };
  std::vector<Case> cases = {{"defaults of a scan", {}}};
  Options sift;
  sift.feature = 1;
  sift.matchStrength = 75;
  cases.push_back({"sift", sift});
  Options plain;
  plain.seam = 0;
  plain.exposure = 0;
  plain.bundle = 1;
  plain.blend = 0;
  cases.push_back({"no seams, no compensation, reprojection, no blending", plain, 1.5, 23.0});  // the loosest model: full affine
  Options voronoi;
  voronoi.seam = 1;
  voronoi.exposure = 1;
  voronoi.seam = 3;
  cases.push_back({"colour-gradient seams, gain", voronoi});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dib out(Stitch(t.ptrs, c.o));
    ASSERT_TRUE(out) << ipex_last_error();
    EXPECT_EQ(BitCount(out.get()), 24);
    EXPECT_NEAR(Width(out.get()), 900, 4);
    EXPECT_NEAR(Height(out.get()), 600, 4);
    EXPECT_GT(ExpectTilesInPlace(out.get(), t.ptrs, t.scene, c.within), c.psnr);
  }
}

namespace {

// The share of the samples that an 8-bit sample scaled up to `bits` / 3 bits could not hold.
double FinerThan8Bits(const cv::Mat& deep, int bits) {
  cv::Mat low;
  cv::bitwise_and(deep.reshape(1), cv::Scalar((1 << (bits / 3 - 8)) - 1), low);
  return cv::countNonZero(low) / static_cast<double>(low.total());
}

// A deep copy of the scene at `bits` / 3 bits a sample: the 8-bit scene scaled up, with a smooth ramp of the
// steps in between added across it.
cv::Mat DeepScene(const cv::Mat& scene, int bits) {
  const int extra = bits / 3 - 8;
  cv::Mat deep;
  scene.convertTo(deep, CV_16UC3, 1 << extra);
  for (int x = 0; x < deep.cols; ++x) deep.col(x) += cv::Scalar::all((x * (1 << extra)) / deep.cols);
  return deep;
}

// Checks a 36-bit result: its samples within 12 bits, most of them finer than an 8-bit sample scaled up; the
// result in 8 bits.
cv::Mat ExpectDeep36(void* dib) {
  EXPECT_EQ(BitCount(dib), 36);
  const cv::Mat got = ImageOf(dib);
  double most = 0;
  cv::minMaxLoc(got.reshape(1), nullptr, &most);
  EXPECT_LE(most, 4095);
  EXPECT_GT(FinerThan8Bits(got, 36), 0.5);
  cv::Mat coarse;
  got.convertTo(coarse, CV_8U, 1.0 / 16);
  return coarse;
}

}  // namespace

// Grey tiles give a grey panorama, tiles of 36 bits one of 36 bits that keeps their finer steps.
TEST(PicprocStitch, KeepsGreyAndHighBitTilesInTheirDepth) {
  const cv::Mat scene = Scene(900, 600, 22);
  const Tiles grey = Cut(scene, {400, 360}, kGrid, 8);
  Dib g(Stitch(grey.ptrs, {}));
  ASSERT_TRUE(g) << ipex_last_error();
  EXPECT_EQ(BitCount(g.get()), 8);
  cv::Mat greyScene;
  cv::cvtColor(Grey(scene), greyScene, cv::COLOR_GRAY2BGR);
  EXPECT_GT(ExpectTilesInPlace(g.get(), grey.ptrs, greyScene), 27.0);

  const Tiles deep = Cut(DeepScene(scene, 36), {400, 360}, kGrid, 36);
  Dib d(Stitch(deep.ptrs, {}));
  ASSERT_TRUE(d) << ipex_last_error();
  // Placed like the 8-bit tiles, and as close to the scene.
  Dib as8 = DibOf(ExpectDeep36(d.get()));
  EXPECT_GT(ExpectTilesInPlace(as8.get(), Cut(scene, {400, 360}, kGrid).ptrs, scene), 27.0);
}

// A camera turning on its axis: the cylindrical projection with wave correction gives one panorama strip.
TEST(PicprocStitch, RotationProjectionsMakeAPanorama) {
  const Tiles t = Cut(Scene(1100, 400, 23), {450, 380}, {{0, 10}, {320, 0}, {640, 12}});
  for (int wrap : {1, 2}) {
    SCOPED_TRACE(wrap);
    Options o;
    o.wrap = wrap;
    o.direction = 0;
    Dib out(Stitch(t.ptrs, o));
    ASSERT_TRUE(out) << ipex_last_error();
    EXPECT_GT(Width(out.get()), 900);
    EXPECT_LT(Height(out.get()), 600);
  }
}

// Progress rises to 100; a cancel flag set at the first report ends the stitch without a result.
TEST(PicprocStitch, ReportsProgressAndHonoursTheCancelFlag) {
  const Tiles t = Cut(Scene(900, 600, 24), {400, 360}, kGrid);
  struct Seen {
    std::vector<int> values;
    int* cancelAt = nullptr;
  } seen;
  auto report = [](void* ctx, int percent) {
    auto* s = static_cast<Seen*>(ctx);
    s->values.push_back(percent);
    if (s->cancelAt) *s->cancelAt = 1;
  };
  Dib out(Stitch(t.ptrs, {}, report, &seen));
  ASSERT_TRUE(out);
  ASSERT_FALSE(seen.values.empty());
  EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end()));
  EXPECT_EQ(seen.values.back(), 100);
  int cancel = 0;
  seen = {};
  seen.cancelAt = &cancel;
  EXPECT_EQ(Stitch(t.ptrs, {}, report, &seen, &cancel), nullptr);
  EXPECT_LE(seen.values.size(), 2u);
  EXPECT_NE(std::string(ipex_last_error()).find("cancelled"), std::string::npos);
  int already = 1;
  EXPECT_EQ(Stitch(t.ptrs, {}, nullptr, nullptr, &already), nullptr);
}

// What cannot be stitched gives null with the reason: too few images, mixed depths, images that do not
// overlap, options outside their lists, palette images.
TEST(PicprocStitch, RefusesWhatItCannotStitch) {
  const cv::Mat scene = Scene(900, 600, 25);
  Tiles t = Cut(scene, {400, 360}, {{0, 0}, {250, 0}});
  std::vector<const void*> one = t.ptrs;
  one.resize(1);
  EXPECT_EQ(Stitch(one, {}), nullptr);
  Dib grey = DibOf(Grey(scene(cv::Rect(250, 0, 400, 360))));
  std::vector<const void*> mixed = t.ptrs;
  mixed[1] = grey.get();
  EXPECT_EQ(Stitch(mixed, {}), nullptr);
  cv::Mat noise(360, 400, CV_8UC3);
  cv::RNG(2).fill(noise, cv::RNG::UNIFORM, 0, 256);
  Dib other = DibOf(noise);
  std::vector<const void*> apart = t.ptrs;
  apart[1] = other.get();
  EXPECT_EQ(Stitch(apart, {}), nullptr);
  EXPECT_STRNE(ipex_last_error(), "");
  Dib palette = MakeDib(400, 360, 8, 256, false);
  std::vector<const void*> pal = t.ptrs;
  pal[1] = palette.get();
  EXPECT_EQ(Stitch(pal, {}), nullptr);
  Options bad;
  bad.wrap = 7;
  EXPECT_EQ(Stitch(t.ptrs, bad), nullptr);
  bad = {};
  bad.matchConf = 0;
  EXPECT_EQ(Stitch(t.ptrs, bad), nullptr);
}

namespace {

// Brackets of one scene of a wide range: the radiance falls from right to left a thousandfold.
std::vector<cv::Mat> Brackets(const cv::Mat& scene, const std::vector<double>& exposures) {
  cv::Mat radiance;
  scene.convertTo(radiance, CV_32FC3, 1.0 / 255);
  for (int x = 0; x < radiance.cols; ++x)
    radiance.col(x) *= std::pow(1000.0, static_cast<double>(x) / radiance.cols - 1.0);
  std::vector<cv::Mat> out;
  for (double e : exposures) {
    cv::Mat v;
    cv::pow(radiance * e, 1 / 2.2, v);
    v.convertTo(v, CV_8UC3, 255);
    out.push_back(v);
  }
  return out;
}

// How well the region follows the scene's fine structure (correlation of the grey levels' detail).
double Follows(const cv::Mat& bgr, const cv::Mat& scene, const cv::Rect& r) {
  cv::Mat a, b, blurA, blurB;
  Grey(bgr)(r).convertTo(a, CV_64F);
  Grey(scene)(r).convertTo(b, CV_64F);
  cv::GaussianBlur(a, blurA, cv::Size(), 3);
  cv::GaussianBlur(b, blurB, cv::Size(), 3);
  a -= blurA;
  b -= blurB;
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa);
  cv::meanStdDev(b, mb, sb);
  if (sa[0] < 1e-9 || sb[0] < 1e-9) return 0;
  return cv::mean((a - ma[0]).mul(b - mb[0]))[0] / (sa[0] * sb[0]);
}

}  // namespace

// The merge follows the scene at the dark end (where the long exposure saw it) and at the bright end (where
// the short one did), each better than the bracket that lost it.
TEST(PicprocHdr, MergesBracketsOfOneScene) {
  const cv::Mat scene = Scene(400, 300, 31);
  const std::vector<cv::Mat> brackets = Brackets(scene, {1, 10, 100});
  std::vector<Dib> dibs;
  std::vector<const void*> ptrs;
  for (const cv::Mat& b : brackets) dibs.push_back(DibOf(b));
  for (auto& d : dibs) ptrs.push_back(d.get());
  Dib out(ipex_hdr(ptrs.data(), 3));
  ASSERT_TRUE(out) << ipex_last_error();
  EXPECT_EQ(BitCount(out.get()), 24);
  const cv::Mat merged = ImageOf(out.get());
  ASSERT_EQ(merged.size(), scene.size());
  const cv::Rect dark(0, 0, 60, 300), bright(340, 0, 60, 300);
  EXPECT_GT(Follows(merged, scene, dark), 0.9);
  EXPECT_GT(Follows(merged, scene, dark), Follows(brackets[0], scene, dark) + 0.1);
  EXPECT_GT(Follows(merged, scene, bright), 0.6);
  EXPECT_GT(Follows(merged, scene, bright), Follows(brackets[2], scene, bright) + 0.3);
  // Grey brackets are taken too; one image, sizes or depths that differ are not.
  std::vector<Dib> grey;
  std::vector<const void*> greyPtrs;
  for (const cv::Mat& b : brackets) grey.push_back(DibOf(Grey(b)));
  for (auto& d : grey) greyPtrs.push_back(d.get());
  EXPECT_EQ(ipex_hdr(ptrs.data(), 1), nullptr);
  Dib small = DibOf(brackets[1](cv::Rect(0, 0, 200, 150)).clone());
  const void* sizes[] = {ptrs[0], small.get()};
  EXPECT_EQ(ipex_hdr(sizes, 2), nullptr);
  const void* depths[] = {ptrs[0], greyPtrs[1]};
  EXPECT_EQ(ipex_hdr(depths, 2), nullptr);
  {
    FailingAllocator none(0);
    EXPECT_EQ(ipex_hdr(ptrs.data(), 3), nullptr);
    EXPECT_NE(std::string(ipex_last_error()).find("memory"), std::string::npos);
  }
}

// Brackets of 36 bits merge into 36 bits that keep their finer steps, and follow the scene as the 8-bit merge
// does; grey brackets merge into grey, weighed by contrast and exposure (not averaged, as colour copies of
// them, without saturation, would be).
TEST(PicprocHdr, KeepsTheDepthOfItsBrackets) {
  const cv::Mat scene = Scene(400, 300, 33);
  const std::vector<cv::Mat> brackets = Brackets(scene, {1, 10, 100});
  auto merge = [](const std::vector<cv::Mat>& images, int bits) {
    std::vector<Dib> dibs;
    std::vector<const void*> ptrs;
    for (const cv::Mat& m : images) dibs.push_back(DibOf(m, bits));
    for (auto& d : dibs) ptrs.push_back(d.get());
    return Dib(ipex_hdr(ptrs.data(), static_cast<int>(ptrs.size())));
  };
  std::vector<cv::Mat> deep;
  for (const cv::Mat& b : brackets) deep.push_back(DeepScene(b, 36));
  Dib d = merge(deep, 36);
  ASSERT_TRUE(d) << ipex_last_error();
  const cv::Mat coarse = ExpectDeep36(d.get());
  const cv::Rect dark(0, 0, 60, 300), bright(340, 0, 60, 300);
  EXPECT_GT(Follows(coarse, scene, dark), 0.9);
  EXPECT_GT(Follows(coarse, scene, bright), 0.6);

  std::vector<cv::Mat> grey;
  for (const cv::Mat& b : brackets) grey.push_back(Grey(b));
  Dib g = merge(grey, 8);
  ASSERT_TRUE(g) << ipex_last_error();
  EXPECT_EQ(BitCount(g.get()), 8);
  cv::Mat average = cv::Mat::zeros(scene.size(), CV_32F);
  for (const cv::Mat& b : grey) cv::accumulate(b, average);
  average.convertTo(average, CV_8U, 1.0 / 3);
  const cv::Mat merged = ImageOf(g.get());
  EXPECT_LT(Psnr(merged, average), 30.0);
  cv::Mat colour;
  cv::cvtColor(merged, colour, cv::COLOR_GRAY2BGR);
  EXPECT_GT(Follows(colour, scene, dark), 0.9);
}

// A bracket moved by a few pixels (a hand-held camera) is moved back before the merge; tiny brackets merge too.
TEST(PicprocHdr, AlignsBracketsMovedByAFewPixels) {
  const cv::Mat scene = Scene(400, 300, 32);
  std::vector<cv::Mat> brackets;
  for (double e : {0.5, 1.0, 1.8}) {
    cv::Mat b;
    scene.convertTo(b, CV_8UC3, e);
    brackets.push_back(b);
  }
  auto merge = [](const std::vector<cv::Mat>& images) {
    std::vector<Dib> dibs;
    std::vector<const void*> ptrs;
    for (const cv::Mat& m : images) dibs.push_back(DibOf(m));
    for (auto& d : dibs) ptrs.push_back(d.get());
    Dib out(ipex_hdr(ptrs.data(), static_cast<int>(ptrs.size())));
    return out ? ImageOf(out.get()) : cv::Mat();
  };
  const cv::Mat still = merge(brackets);
  std::vector<cv::Mat> moved = brackets;
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 3, 0, 1, -2);
  cv::warpAffine(brackets[0], moved[0], shift, scene.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  const cv::Mat merged = merge(moved);
  ASSERT_FALSE(still.empty());
  ASSERT_FALSE(merged.empty());
  const cv::Rect inner(10, 10, 380, 280);
  EXPECT_GT(Psnr(merged(inner), still(inner)), 35.0);
  std::vector<cv::Mat> tiny;
  for (const cv::Mat& b : brackets) tiny.push_back(b(cv::Rect(0, 0, 32, 24)).clone());
  EXPECT_FALSE(merge(tiny).empty()) << ipex_last_error();
}
