// Method 2 with a stand-in for the image-processing library's registration, so each case decides what
// registers.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace edf
