// Method 2 with a stand-in for the image-processing library's registration, so each case decides what
// registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "edf/context.h"
#include "edf/edf.h"
#include "edf/matcher.h"
#include "edf/spatial.h"
#include "edf/testing/recorder.h"
#include "edf/testing/synthetic.h"

namespace edf {
namespace {

using testing::Call;
using testing::Image;
using testing::Recorder;

class StandIn final : public ImageMatcher {
 public:
  int entropy = 0;
  std::vector<int> refuse;  // indices of moving images (by pointer order of the list) that cannot register
  std::vector<const uint8_t*> references, moving;
  const uint8_t* const* list = nullptr;
  int Entropy(const uint8_t* const*, int, int, int) override { return entropy; }
  int Match(uint8_t* m, const uint8_t* reference, int, int) override {
    references.push_back(reference);
    moving.push_back(m);
    const int index = static_cast<int>(moving.size());  // the j-th image after the reference
    for (int r : refuse)
      if (r == index) return -1;
    return 0;
  }
};

class EdfSpatial : public ::testing::Test {
 protected:
  void SetUp() override { SetImageMatcher(&standIn_); }
  void TearDown() override { SetImageMatcher(nullptr); }
  std::vector<Call> Run(const std::vector<const uint8_t*>& bits, int w, int h, std::vector<uint8_t>& out,
                        const EdfParams& p = {}) {
    Recorder r;
    out.assign(((static_cast<size_t>(w) * 24 + 31) >> 3 & ~size_t{3}) * h, 0);
    EdfRunFlag = 1;
    EdfRunFrames(bits.data(), bits.size(), w, h, out.data(), EdfModeWord(EdfMethodSpatialWeighted, 0), p,
                 &Recorder::Callback, r.UserData());
    return r.Calls();
  }
  Image Uniform(int w, int h, uint8_t v) {
    Image img;
    img.width = w;
    img.height = h;
    img.rows.assign(img.Stride() * h, v);
    return img;
  }
  StandIn standIn_;
};

TEST_F(EdfSpatial, ReportsProgressOverTheRunAndPassesBackTheOutput) {
  const Image a = Uniform(40, 30, 100);
  std::vector<uint8_t> out;
  const auto calls = Run({a.rows.data(), a.rows.data()}, 40, 30, out);
  // T = 300 n + 400 = 1000 for two images: 100 after setup; per image 200, 300, 400 (+ 300 j); 100 at the end.
  std::vector<int32_t> codes;
  for (const Call& c : calls) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 100, 0}));
  EXPECT_EQ(calls.back().first, reinterpret_cast<uint64_t>(out.data()));
}

TEST_F(EdfSpatial, NeedsOneRegisteredImageBesidesTheReference) {
  const Image a = Uniform(40, 30, 100);
  std::vector<uint8_t> out;
  std::vector<Call> calls = Run({a.rows.data()}, 40, 30, out);
  EXPECT_EQ(calls.back().code, EdfNothingRegistered);
  standIn_.refuse = {1};
  calls = Run({a.rows.data(), a.rows.data()}, 40, 30, out);
  EXPECT_EQ(calls.back().code, EdfNothingRegistered);
  // Three images of which the second does not register: the third still counts.
  standIn_.moving.clear();
  calls = Run({a.rows.data(), a.rows.data(), a.rows.data()}, 40, 30, out);
  EXPECT_EQ(calls.back().code, EdfDone);
}

// Highlights keep their level (compressed above 191, white came back as 247).
TEST_F(EdfSpatial, HighlightsKeepTheirLevel) {
  const Image white = Uniform(32, 24, 255), mid = Uniform(32, 24, 150);
  std::vector<uint8_t> out;
  Run({white.rows.data(), white.rows.data()}, 32, 24, out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[3 * 16 + 2], 255);
  Run({mid.rows.data(), mid.rows.data()}, 32, 24, out);
  EXPECT_EQ(out[5], 150);
}

TEST_F(EdfSpatial, ReferenceIsTheFirstImageUnlessAutoRefPicksAnother) {
  testing::StackSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.frames = 3;
  const testing::Stack s = testing::MakeStack(spec);
  const auto bits = s.Bits();
  std::vector<uint8_t> out;
  standIn_.entropy = 2;
  Run(bits, 64, 48, out);
  ASSERT_EQ(standIn_.references.size(), 2u);
  for (const uint8_t* r : standIn_.references) EXPECT_EQ(r, bits[0]);
  standIn_.references.clear();
  EdfParams autoRef;
  autoRef.param0 = 1;
  Run(bits, 64, 48, out, autoRef);
  ASSERT_EQ(standIn_.references.size(), 2u);
  for (const uint8_t* r : standIn_.references) EXPECT_EQ(r, bits[2]);
}

// The library's own registration, each registered copy kept.
class Keeping final : public ImageMatcher {
 public:
  std::vector<std::vector<uint8_t>> registered;
  int Entropy(const uint8_t* const* bits, int count, int width, int height) override {
    return PicprocMatcher().Entropy(bits, count, width, height);
  }
  int Match(uint8_t* m, const uint8_t* reference, int width, int height) override {
    const int r = PicprocMatcher().Match(m, reference, width, height);
    registered.emplace_back(m, m + RowStride(width) * height);
    return r;
  }
};

// Frame e of a stack through the inverse of its pose and the reference frame's: the picture of it that lies
// on the reference, sampled bilinearly (edges clamped).
Image OnReference(const testing::Stack& s, int e, int reference) {
  const Image& f = s.frames[e];
  const testing::Pose &a = s.poses[reference], &b = s.poses[e];
  const int w = f.width, h = f.height;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  Image out = f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The scene point of the reference's pixel (about the centre), then where frame e shows it.
      const double ca = std::cos(a.angle) * a.scale, sa = std::sin(a.angle) * a.scale;
      const double px = x - cx, py = y - cy;
      const double qx = ca * px - sa * py + a.dx - b.dx, qy = sa * px + ca * py + a.dy - b.dy;
      const double cb = std::cos(-b.angle) / b.scale, sb = std::sin(-b.angle) / b.scale;
      const double u = std::clamp(cb * qx - sb * qy + cx, 0.0, w - 1.001);
      const double v = std::clamp(sb * qx + cb * qy + cy, 0.0, h - 1.001);
      const int iu = static_cast<int>(u), iv = static_cast<int>(v);
      const double fu = u - iu, fv = v - iv;
      for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int xx, int yy) { return static_cast<double>(f.Row(yy)[3 * xx + ch]); };
        const double top = at(iu, iv) * (1 - fu) + at(iu + 1, iv) * fu;
        const double bottom = at(iu, iv + 1) * (1 - fu) + at(iu + 1, iv + 1) * fu;
        out.Row(y)[3 * x + ch] = static_cast<uint8_t>(std::clamp(top * (1 - fv) + bottom * fv + 0.5, 0.0, 255.0));
      }
    }
  return out;
}

// Frames drifting by fractions of a pixel, scale and turn, each differently in focus: method 2 puts every
// frame where its true pose says it lies on the reference, to a small fraction of a pixel, on fine texture as
// on a photo-like scene.
TEST(EdfSpatialRegistration, PutsDriftingFramesOnTheReference) {
  for (testing::Scene scene : {testing::Scene::Noise, testing::Scene::Photo}) {
    testing::StackSpec spec;
    spec.scene = scene;
    spec.width = 480;
    spec.height = 360;
    spec.frames = 6;
    spec.maxRadius = 4;
    spec.shiftPerFrame = 0.45;
    spec.scalePerFrame = 0.0006;
    spec.degreesPerFrame = 0.03;
    const testing::Stack s = testing::MakeStack(spec);
    const int w = spec.width, h = spec.height, n = spec.frames;
    Keeping keeping;
    SetImageMatcher(&keeping);
    Image out = s.truth;
    EdfRunFlag = 1;
    const auto bits = s.Bits();
    EXPECT_TRUE(EdfSpatialFuse(bits.data(), n, w, h, out.rows.data(), nullptr, 0, 100));
    SetImageMatcher(nullptr);
    ASSERT_EQ(keeping.registered.size(), static_cast<size_t>(n - 1));
    for (int e = 1; e < n; ++e) {
      Image registered = s.frames[e];
      registered.rows = keeping.registered[e - 1];
      // Half a pixel off on the noise: 38 dB.
      EXPECT_GT(testing::Psnr(registered, OnReference(s, e, 0), 16), 50) << testing::Name(scene) << " frame " << e;
    }
  }
}

}  // namespace
}  // namespace edf
