// Every fast body gives the bytes of its plain body: the same result and the same block, on a table of small
// images (an impulse, a step, a ramp, noise, flat; 1 × 1 and odd widths; every bit depth the operation takes
// and some it refuses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imageops/engine.h"
#include "imageops/fast.h"
#include "imageops/reference.h"
#include "imageops/rows.h"
#include "imageops/test_images.h"
#include "imageops/tone.h"

namespace {

using namespace imageops;
using namespace imageops::testing;

struct Size {
  int w, h;
};
const Size kSizes[] = {{1, 1}, {2, 3}, {5, 5}, {7, 3}, {13, 11}, {33, 9}, {16, 17}, {45, 12}};
const Pattern kPatterns[] = {Pattern::Impulse, Pattern::Step, Pattern::Ramp, Pattern::Random, Pattern::Flat};

// Every width from 1 to 70 at one height: each lane count of the vector loops and their tails.
std::vector<Size> EveryWidth(int h) {
  std::vector<Size> v;
  for (int w = 1; w <= 70; ++w) v.push_back({w, h});
  return v;
}

using InPlace = std::function<int(void*)>;
using Replacing = std::function<int(void**)>;

// The fast bodies on this processor's row kernels and on the baseline ones.
std::vector<bool> Paths() { return rows::HasAvx2() ? std::vector<bool>{false, true} : std::vector<bool>{true}; }

// Runs both bodies on copies of every image of the table in the given depths; a failure names the case.
void SameInPlace(const std::string& what, const std::vector<int>& depths, const InPlace& plain, const InPlace& fast,
                 bool colourTables = false, const std::vector<Size>& sizes = {std::begin(kSizes), std::end(kSizes)}) {
  for (bool baseline : Paths()) {
  rows::ForceBaseline(baseline);
  unsigned seed = 1;
  for (int bits : depths)
    for (const Size& s : sizes)
      for (Pattern p : kPatterns) {
        const PackedDib src = Make(s.w, s.h, bits, p, seed++, !colourTables);
        PackedDib a = PackedDib::CopyOf(src.get()), b = PackedDib::CopyOf(src.get());
        const int ra = plain(a.get()), rb = fast(b.get());
        ASSERT_EQ(ra, rb) << what << " " << bits << " bits " << s.w << "x" << s.h << " " << PatternName(p);
        ASSERT_EQ(Bytes(a.get()), Bytes(b.get())) << what << " " << bits << " bits " << s.w << "x" << s.h << " " << PatternName(p)
                                                  << (baseline ? " baseline" : "");
      }
  }
  rows::ForceBaseline(false);
}

void SameReplacing(const std::string& what, const std::vector<int>& depths, const Replacing& plain,
                   const Replacing& fast, const std::vector<Size>& more = {}) {
  std::vector<Size> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.insert(sizes.end(), more.begin(), more.end());
  for (bool baseline : Paths()) {
  rows::ForceBaseline(baseline);
  unsigned seed = 7;
  for (int bits : depths)
    // 8 bits both with a colour table and with the grey ramp (which has paths of its own).
    for (bool grey : bits == 8 ? std::vector<bool>{false, true} : std::vector<bool>{true})
    for (const Size& s : sizes)
      for (Pattern p : kPatterns) {
        const PackedDib src = Make(s.w, s.h, bits, p, seed++, grey);
        void* a = PackedDib::CopyOf(src.get()).release();
        void* b = PackedDib::CopyOf(src.get()).release();
        const int ra = plain(&a), rb = fast(&b);
        const std::vector<uint8_t> ba = Bytes(a), bb = Bytes(b);
        std::free(a);
        std::free(b);
        const std::string name = what + " " + std::to_string(bits) + " bits" + (bits == 8 && grey ? " grey " : " ") +
                                 std::to_string(s.w) + "x" + std::to_string(s.h) + " " + PatternName(p);
        ASSERT_EQ(ra, rb) << name;
        ASSERT_EQ(ba, bb) << name;
      }
  }
  rows::ForceBaseline(false);
}

// The same on one larger picture of shapes: blobs far wider than the distance map's reach, rings and bars
// for the thinning.
void SameOnShapes(const std::string& what, const InPlace& plain, const InPlace& fast) {
  PackedDib d = PackedDib::Create(150, 97, 8);
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 150; ++x) {
      const int dx = x - 50, dy = y - 48, r2 = dx * dx + dy * dy;
      const bool disc = r2 < 44 * 44, ring = r2 > 20 * 20 && r2 < 26 * 26, bar = x > 105 && x < 140 && y > 10 && y < 85;
      At8(d, x, y) = static_cast<uint8_t>((disc && !ring) || bar ? 200 + (x * y) % 50 : (x + y) % 40);
    }
  for (bool baseline : Paths()) {
    rows::ForceBaseline(baseline);
    PackedDib a = PackedDib::CopyOf(d.get()), b = PackedDib::CopyOf(d.get());
    ASSERT_EQ(plain(a.get()), fast(b.get())) << what;
    ASSERT_EQ(Bytes(a.get()), Bytes(b.get())) << what << (baseline ? " baseline" : "");
  }
  rows::ForceBaseline(false);
}

TEST(FastBodies, TableLookupGivesEveryEntry) {
  std::mt19937 rng(5);
  uint8_t table[256];
  for (uint8_t& t : table) t = static_cast<uint8_t>(rng());
  std::vector<uint8_t> src(301);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i < 256 ? 255 - i : rng());
  for (bool baseline : Paths()) {
    rows::ForceBaseline(baseline);
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{31}, size_t{32}, size_t{33}, size_t{70}, size_t{300}})
      for (bool inPlace : {false, true}) {
        std::vector<uint8_t> out = inPlace ? src : std::vector<uint8_t>(n + 1, 0xAB);
        rows::Active().lookup(out.data(), inPlace ? out.data() : src.data(), table, n);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], table[src[i]]) << n << " " << i << (baseline ? " baseline" : "");
        ASSERT_EQ(out[n], inPlace ? src[n] : 0xAB) << "written past the end, " << n;
      }
  }
  rows::ForceBaseline(false);
}

TEST(FastBodies, HlsAdjustmentMatches) {
  // 16 levels of each channel: every order of the channels, ties for the largest and greys.
  PackedDib grid = PackedDib::Create(64, 64, 24);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      At24(grid, x, y, 0) = static_cast<uint8_t>(17 * (x / 16 + 4 * (y / 16)));
      At24(grid, x, y, 1) = static_cast<uint8_t>(17 * (y % 16));
      At24(grid, x, y, 2) = static_cast<uint8_t>(17 * (x % 16));
    }
  // Hue shifts either way and of whole turns, lightness and saturation down to nothing and far up; the last
  // ones leave the four-at-a-time range.
  const std::array<double, 3> params[] = {{30, 10, 10},    {-30, -50, -50}, {0, 0, 20},      {359.9, 200, -100},
                                          {-360, -150, 150}, {180, 0, 0},   {0.25, -100, 0}, {720, 5, 5},
                                          {-400, 5, -5}};
  for (const std::array<double, 3>& c : params) {
    const double c1 = c[0], c2 = c[1], c3 = c[2];
    const std::string what = "hls " + std::to_string(c1) + "/" + std::to_string(c2) + "/" + std::to_string(c3);
    const InPlace plain = [&](void* d) { return ref::DibAdjustHls(d, c1, c2, c3); };
    const InPlace fast = [&](void* d) { return DibAdjustColor(d, kAdjustHls, c1, c2, c3); };
    SameInPlace(what, {8, 24, 32}, plain, fast, true);
    SameInPlace(what, {24}, plain, fast, false, EveryWidth(2));
    for (bool baseline : Paths()) {
      rows::ForceBaseline(baseline);
      PackedDib a = PackedDib::CopyOf(grid.get()), b = PackedDib::CopyOf(grid.get());
      ASSERT_EQ(plain(a.get()), fast(b.get())) << what;
      ASSERT_EQ(Bytes(a.get()), Bytes(b.get())) << what << " grid" << (baseline ? " baseline" : "");
    }
    rows::ForceBaseline(false);
  }
}

TEST(FastBodies, RankNetworksPlaceTheirElement) {
  std::mt19937 rng(3);
  for (int n : {1, 2, 9, 16, 25, 49, 81, 121})
    for (int p = 0; p < n; p += std::max(1, n / 9)) {
      const std::vector<rows::Comparator>& net = rows::RankNetwork(n, p);
      for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> v(static_cast<size_t>(n));
        for (uint8_t& x : v) x = static_cast<uint8_t>(rng() % (trial % 2 ? 7 : 256));  // many ties, or few
        std::vector<uint8_t> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        for (const rows::Comparator& c : net)
          if (v[c.a] > v[c.b]) std::swap(v[c.a], v[c.b]);
        ASSERT_EQ(v[static_cast<size_t>(p)], sorted[static_cast<size_t>(p)]) << n << " " << p;
      }
    }
}

const std::vector<int> kEveryDepth = {1, 4, 8, 16, 24, 32, 36, 48};

TEST(FastBodies, RankFilterMatchesSortingEveryWindow) {
  for (int size : {1, 3, 4, 5, 7, 9, 11})
    for (int rank : {0, 13, 50, 87, 100})
      for (int passes : {1, 2}) {
        const std::string what = "rank " + std::to_string(size) + "/" + std::to_string(rank) + "/" + std::to_string(passes);
        SameInPlace(what, kEveryDepth, [&](void* d) { return ref::DibRankFilter(d, size, passes, rank); },
                    [&](void* d) { return fast::DibRankFilter(d, size, passes, rank); });
      }
  // The medians with kernels of their own, at every width.
  for (int size : {3, 5, 7, 9, 11})
    SameInPlace("median " + std::to_string(size), {8, 24}, [&](void* d) { return ref::DibRankFilter(d, size, 1, 50); },
                [&](void* d) { return fast::DibRankFilter(d, size, 1, 50); }, false, EveryWidth(size + 2));
  // 7 × 7, 9 × 9 and 11 × 11 rows go by four, then two, then one: every mix of them up to two fours; two
  // passes.
  for (int size : {7, 9, 11}) {
    std::vector<Size> pairs;
    for (int h = size; h <= size + 10; ++h)
      for (int w : {40, 100}) pairs.push_back({w, h});
    SameInPlace("median " + std::to_string(size) + " row pairs", {8, 24},
                [size](void* d) { return ref::DibRankFilter(d, size, 2, 50); },
                [size](void* d) { return fast::DibRankFilter(d, size, 2, 50); }, false, pairs);
  }
  // 3 × 3 and 5 × 5 rows go by two, and one alone.
  for (int size : {3, 5}) {
    std::vector<Size> pairs;
    for (int h = size; h <= size + 5; ++h)
      for (int w : {7, 40, 100}) pairs.push_back({w, h});
    SameInPlace("median " + std::to_string(size) + " row pairs", {8, 24},
                [size](void* d) { return ref::DibRankFilter(d, size, 2, 50); },
                [size](void* d) { return fast::DibRankFilter(d, size, 2, 50); }, false, pairs);
  }
  // 3 × 3 rows longer than the kernel's stretch of 4096 bytes, ending just past one and mid-way; two passes.
  SameInPlace("median 3 long rows", {8, 24}, [](void* d) { return ref::DibRankFilter(d, 3, 2, 50); },
              [](void* d) { return fast::DibRankFilter(d, 3, 2, 50); }, false, {{4099, 4}, {2900, 3}, {9000, 5}});
  SameInPlace("rank refused", {8}, [](void* d) { return ref::DibRankFilter(d, 3, 1, 101); },
              [](void* d) { return fast::DibRankFilter(d, 3, 1, 101); });
}

TEST(FastBodies, EqualisationMatches) {
  for (auto m : {ref::Mapping::Linear, ref::Mapping::Log, ref::Mapping::Exp, ref::Mapping::BestFit}) {
    const std::string what = "equalise " + std::to_string(static_cast<int>(m));
    SameInPlace(what, {1, 8, 24, 32}, [&](void* d) { return ref::DibEqualize(d, m); },
                [&](void* d) { return fast::DibEqualize(d, m); });
    for (int window : {1, 2, 3, 4, 8, 40})
      SameInPlace(what + " tiles " + std::to_string(window), {8, 24},
                  [&](void* d) { return ref::DibEqualizeLocal(d, window, m); },
                  [&](void* d) { return fast::DibEqualizeLocal(d, window, m); });
  }
  // Colours whose luminance is a whole number (every grey among them), where the double sum may fall just
  // below it.
  PackedDib whole = PackedDib::Create(256, 4, 24);
  std::mt19937 rng(9);
  for (int x = 0; x < 256; ++x) At24(whole, x, 0, 0) = At24(whole, x, 0, 1) = At24(whole, x, 0, 2) = static_cast<uint8_t>(x);
  for (int at = 256; at < 4 * 256;) {
    const int r = static_cast<int>(rng() & 255), g = static_cast<int>(rng() & 255), b = static_cast<int>(rng() & 255);
    if ((299 * r + 587 * g + 114 * b) % 1000) continue;
    At24(whole, at % 256, at / 256, 0) = static_cast<uint8_t>(b);
    At24(whole, at % 256, at / 256, 1) = static_cast<uint8_t>(g);
    At24(whole, at % 256, at / 256, 2) = static_cast<uint8_t>(r);
    ++at;
  }
  PackedDib a = PackedDib::CopyOf(whole.get()), b = PackedDib::CopyOf(whole.get());
  ASSERT_EQ(ref::DibEqualize(a.get(), ref::Mapping::Linear), fast::DibEqualize(b.get(), ref::Mapping::Linear));
  EXPECT_EQ(Bytes(a.get()), Bytes(b.get()));
}

// User kernels the built-in set lacks: an off-centre anchor, a negative weight sum with a boost, weights large
// enough to leave the float-exact range, no element at all, a sparse ring.
std::vector<KERNAL> UserKernels() {
  std::vector<KERNAL> v;
  v.push_back(KernelFromGrid(u"corner", 3, 2, 0, 1, 0, {1, 2, 3, 4, 5, 6}, std::vector<bool>(6, true)));
  v.push_back(KernelFromGrid(u"negative", 3, 3, 2, 0, 50, {-3, 1, 0, 0, -2, 1, -1, 0, -4},
                             {true, true, false, false, true, true, true, false, true}));
  v.push_back(KernelFromGrid(u"large", 2, 2, 1, 1, -7, {30000, -29999, 12345, 7}, std::vector<bool>(4, true)));
  v.push_back(KernelFromGrid(u"empty", 3, 3, 1, 1, 40, {}, {}));
  v.push_back(KernelFromGrid(u"wide", 9, 1, 4, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, std::vector<bool>(9, true)));
  v.push_back(KernelFromGrid(u"tall", 1, 7, 0, 3, 3, {1, 2, 3, 4, 3, 2, 1}, std::vector<bool>(7, true)));
  // Separable with a column of zeros at each side, and a negative row factor.
  v.push_back(KernelFromGrid(u"zero columns", 4, 3, 1, 1, 9, {0, 1, 2, 0, 0, -2, -4, 0, 0, 1, 2, 0}, std::vector<bool>(12, true)));
  // Separable, summed in 16 bits, with sums of both signs divided by a weight sum of 8 and a boost.
  v.push_back(KernelFromGrid(u"signed rows", 3, 3, 1, 1, 20, {-1, -2, -1, 4, 8, 4, -1, -2, -1}, std::vector<bool>(9, true)));
  // Too wide for 16-bit sums, not separable: 80 points of one weight (summed sixteen at a time) and one other.
  std::vector<int32_t> ring(81, 3);
  ring[40] = 200;
  v.push_back(KernelFromGrid(u"ring of threes", 9, 9, 4, 4, 0, ring, std::vector<bool>(81, true)));
  // Boxes of ones, odd and even, up to and past the widest summed from column pairs.
  for (int w : {10, 15, 16, 17})
    v.push_back(KernelFromGrid(u"box", w, 2, w / 2, 1, 0, std::vector<int32_t>(static_cast<size_t>(2 * w), 1),
                               std::vector<bool>(static_cast<size_t>(2 * w), true)));
  return v;
}

TEST(FastBodies, ConvolutionMatchesForEveryKernel) {
  std::vector<const KERNAL*> kernels;
  for (int i = 0; i < kBuiltinKernelCount; ++i) kernels.push_back(BuiltinKernel(i));
  for (int i = 0; i < 3; ++i) kernels.push_back(GaussKernel(i));
  const std::vector<KERNAL> user = UserKernels();
  for (const KERNAL& k : user) kernels.push_back(&k);
  for (const KERNAL* k : kernels) {
    const std::string what = "convolve " + WToUtf8(k->name);
    SameInPlace(what, {1, 8, 24}, [&](void* d) { return ref::DibConvolve(d, k, 1, 10); },
                [&](void* d) { return fast::DibConvolve(d, k, 1, 10); });
  }
  // Strength blends and several passes on a few kernels.
  for (const KERNAL* k : {GaussKernel(1), BuiltinKernel(35), BuiltinKernel(27), &user[1], &user[7]})
    for (int strength : {0, 3, 10, 20, -10})
      for (int passes : {0, 2}) {
        const std::string what = "convolve " + WToUtf8(k->name) + " " + std::to_string(strength) + "/" + std::to_string(passes);
        SameInPlace(what, {8, 24}, [&](void* d) { return ref::DibConvolve(d, k, passes, strength); },
                    [&](void* d) { return fast::DibConvolve(d, k, passes, strength); });
      }
}

TEST(FastBodies, SobelMatches) {
  SameInPlace("sobel", {4, 8, 24}, [](void* d) { return ref::DibSobel(d); }, [](void* d) { return fast::DibSobel(d); });
  SameInPlace("sobel widths", {8, 24}, [](void* d) { return ref::DibSobel(d); }, [](void* d) { return fast::DibSobel(d); },
              false, EveryWidth(4));
}

TEST(FastBodies, FlatMorphologyMatchesForEveryElement) {
  std::vector<std::vector<KernelPoint>> elements;
  for (const char16_t* name : {u"Square 2x2", u"Row 3x1", u"Colomn 1x3", u"Cross 3x3", u"Circle 5x5", u"Circle 7x7",
                               u"Circle 11x11", u"Ring 5x5", u"Square 3x3"})
    elements.push_back(BuiltinKernelNamed(name)->points);
  // Points given in no order, some repeated, far outside small images.
  elements.push_back({{2, -1}, {-3, 0}, {2, -1}, {0, 4}, {-1, -1}, {40, 0}});
  // Rectangles: centred ones taller than a block of rows fits the image, ones off the output row, ones
  // wholly above or below it, and one with a row missing.
  auto rectangle = [](int x0, int x1, int y0, int y1, int skipRow = 1000) {
    std::vector<KernelPoint> e;
    for (int dy = y1; dy >= y0; --dy)
      for (int dx = x0; dx <= x1; ++dx)
        if (dy != skipRow) e.push_back({dx, dy});
    return e;
  };
  for (int n : {5, 7, 11}) elements.push_back(rectangle(-n / 2, n / 2, -n / 2, n / 2));
  for (auto [x0, x1, y0, y1] : {std::array{-1, 2, -2, 0}, {0, 3, 0, 4}, {-2, 2, -5, -1}, {1, 1, 2, 6}, {-3, 3, -1, 8}})
    elements.push_back(rectangle(x0, x1, y0, y1));
  elements.push_back(rectangle(-2, 2, -2, 2, 1));
  for (const auto& e : elements)
    for (bool dilate : {false, true})
      for (int passes : {1, 2})
        for (int bpp : {1, 3}) {
          const std::string what = std::string(dilate ? "dilate " : "erode ") + std::to_string(e.size()) + " points";
          const int n = static_cast<int>(e.size());
          SameInPlace(what, {8, 24}, [&](void* d) { return ref::DibMorphFlat(d, e.data(), n, passes, dilate, bpp); },
                      [&](void* d) { return fast::DibMorphFlat(d, e.data(), n, passes, dilate, bpp); });
        }
  // Every width, for rectangles whose rows go straight from the image row: both ends of each row one sample
  // at a time, the middle in vectors, with and without the centre.
  for (auto [x0, x1, y0, y1] : {std::array{-1, 1, -1, 1}, {-2, 2, -2, 2}, {-4, 4, -4, 4}, {-3, 0, -1, 2}, {1, 3, 2, 6},
                                {-6, -2, 0, 0}})
    for (bool dilate : {false, true})
      for (int bpp : {1, 3}) {
        const auto e = rectangle(x0, x1, y0, y1);
        const int n = static_cast<int>(e.size());
        const std::string what = std::string(dilate ? "dilate " : "erode ") + "rectangle " + std::to_string(x0) + ".." +
                                 std::to_string(x1) + " x " + std::to_string(y0) + ".." + std::to_string(y1);
        SameInPlace(what, {8, 24}, [&](void* d) { return ref::DibMorphFlat(d, e.data(), n, 1, dilate, bpp); },
                    [&](void* d) { return fast::DibMorphFlat(d, e.data(), n, 1, dilate, bpp); }, false, EveryWidth(9));
      }
}

TEST(FastBodies, BinarisationDistanceAndThinningMatch) {
  for (int t : {-20, 0, 30, 50, 99, 100, 150})
    SameInPlace("binarise " + std::to_string(t), {8, 24}, [&](void* d) { return ref::DibBinarize(d, t); },
                [&](void* d) { return fast::DibBinarize(d, t); }, false, EveryWidth(3));
  for (int t : {0, 30, 50, 100}) {
    SameInPlace("distance", {8, 24}, [&](void* d) { return ref::DibDistance(d, t); },
                [&](void* d) { return fast::DibDistance(d, t); });
    SameInPlace("thin", {8, 24}, [&](void* d) { return ref::DibThin(d, t); }, [&](void* d) { return fast::DibThin(d, t); });
  }
  for (int t : {20, 50, 90}) {
    SameOnShapes("distance shapes", [&](void* d) { return ref::DibDistance(d, t); }, [&](void* d) { return fast::DibDistance(d, t); });
    SameOnShapes("thin shapes", [&](void* d) { return ref::DibThin(d, t); }, [&](void* d) { return fast::DibThin(d, t); });
  }
  SameOnShapes("rank shapes", [](void* d) { return ref::DibRankFilter(d, 11, 1, 30); },
               [](void* d) { return fast::DibRankFilter(d, 11, 1, 30); });
  // A table shorter than 256 entries goes through the palette.
  SameInPlace("thin palette", {8}, [](void* d) { DibHeader(d)->biClrUsed = 16; return ref::DibThin(d, 50); },
              [](void* d) { DibHeader(d)->biClrUsed = 16; return fast::DibThin(d, 50); }, true);
  SameInPlace("binarise palette", {8}, [](void* d) { DibHeader(d)->biClrUsed = 16; return ref::DibBinarize(d, 50); },
              [](void* d) { DibHeader(d)->biClrUsed = 16; return fast::DibBinarize(d, 50); }, true);
}

TEST(FastBodies, GeometryMatches) {
  for (int deg : {90, 180, 270})
    // Also sizes over several tiles, rows without padding on either side.
    SameReplacing("rotate " + std::to_string(deg), kEveryDepth, [&](void** p) { return ref::DibRotateExact(p, deg); },
                  [&](void** p) { return fast::DibRotateExact(p, deg); }, {{130, 67}, {68, 129}, {64, 64}, {1, 70}, {70, 1}});
  // Sizes wide enough for blocks of eight pixels inside the source, none of whose neighbours is clamped.
  for (float angle : {45.0f, -30.0f, 10.5f, 200.0f, -450.0f, 0.005f, 359.999f})
    for (int quality : {0, 3})
      SameReplacing("rotate " + std::to_string(angle), {1, 4, 8, 24, 32},
                    [&](void** p) { return ref::DibRotate(p, angle, quality); },
                    [&](void** p) { return fast::DibRotate(p, angle, quality); }, {{70, 9}, {41, 40}, {130, 21}});
  // Every width, for the run of each new row that lies inside the source, in each quadrant of the turn.
  for (float angle : {30.0f, 120.0f, -150.0f, -80.0f, 0.3f})
    SameReplacing("rotate every width " + std::to_string(angle), {8, 24},
                  [&](void** p) { return ref::DibRotate(p, angle, 0); },
                  [&](void** p) { return fast::DibRotate(p, angle, 0); }, EveryWidth(6));
  struct Target {
    int dw, dh;  // added to the size; 0 halves it
  };
  // Rows long enough for the vector paths, and every width for their blocks of eight samples.
  const std::vector<Size> longer = {{70, 9}, {130, 21}, {301, 4}};
  std::vector<Size> widths = EveryWidth(3);
  widths.insert(widths.end(), longer.begin(), longer.end());
  for (int method : {1, 2, 7})
    for (Target t : {Target{5, 6}, Target{0, 0}, Target{3, -1}, Target{1, 0}, Target{-1, 0}}) {
      SameReplacing("resize", {1, 4, 8, 24, 32},
                    [&](void** p) {
                      const int w = DibHeader(*p)->biWidth, h = DibHeader(*p)->biHeight;
                      return ref::DibResize(p, t.dw ? w + t.dw : std::max(w / 2, 1), t.dh ? std::max(h + t.dh, 1) : std::max(h / 2, 1), method);
                    },
                    [&](void** p) {
                      const int w = DibHeader(*p)->biWidth, h = DibHeader(*p)->biHeight;
                      return fast::DibResize(p, t.dw ? w + t.dw : std::max(w / 2, 1), t.dh ? std::max(h + t.dh, 1) : std::max(h / 2, 1), method);
                    },
                    method == 7 ? longer : widths);
    }
  SameInPlace("flip", kEveryDepth, [](void* d) { return ref::DibFlipHorizontal(d); },
              [](void* d) { return DibFlipHorizontal(d); });
  SameInPlace("flip", {24}, [](void* d) { return ref::DibFlipHorizontal(d); },
              [](void* d) { return DibFlipHorizontal(d); }, false, EveryWidth(2));
}

}  // namespace
