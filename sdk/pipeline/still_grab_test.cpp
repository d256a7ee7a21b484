// The still grab, the GMCY conversion and the computed curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

#include "pipeline/frame_node.h"
#include "testing/chain_rig.h"
#include "pipeline/tables.h"

namespace brivo::chaintest {
namespace {

// A device whose frame reader answers from a script and fills the frame.
class StillDevice : public pltest::FakeDevice {
 public:
  std::deque<int32_t> answers;  // statuses, in order; then 1 forever
  std::vector<uint8_t> frame;
  int reads = 0;
  int32_t PLHlperReadFrame(FrameNode* node, uint32_t, uint32_t, const PLRect*, const std::atomic<int32_t>*,
                           uint8_t) override {
    ++reads;
    int32_t r = 1;
    if (!answers.empty()) {
      r = answers.front();
      answers.pop_front();
    }
    if (r == 1) {
      std::memcpy(node->image, frame.data(), frame.size());
      node->seq = 77;
      node->flag = 3;
    }
    return r;
  }
};

struct StillRig {
  explicit StillRig(uint64_t flags, bool withPipeline, uint8_t outputFormat = 0) {
    model = pltest::MakeModel(flags);
    store = pltest::MakeStore();
    dev.InitHelperDefaults(&model, store.get(), 1, 8, 6, false, 1, 8 * 6 * 2, false);
    dev.outputFormat = outputFormat;
    if (flags & PYLVEX_FLAG_RAW12) dev.format = kFormatRaw12;
    if (withPipeline) dev.InitPipeLineStep1(0, 8, 6, nullptr, 0, 0);
  }
  PylvexModel model;
  std::unique_ptr<ConfigStore> store;
  StillDevice dev;
};

TEST(StillGrab, RawStillCopiesTheFrameEvenWithoutAPipeline) {
  StillRig r(0, false);
  r.dev.frame.resize(48);
  for (size_t i = 0; i < 48; ++i) r.dev.frame[i] = static_cast<uint8_t>(3 * i);
  r.dev.answers = {0, 0, 1};  // two empty reads, then a frame
  std::atomic<uint8_t> wait{1};
  std::vector<uint8_t> out(64, 0xEE);
  PLGrabPullResult res;
  r.dev.PLGrabPull(&res, out.data(), nullptr, 0, &wait, 8, 6, 8, 6, 0, 4);
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.pixelFormat, 0u);
  EXPECT_EQ(res.seq, 77u);
  EXPECT_EQ(r.dev.reads, 3);
  EXPECT_TRUE(std::equal(r.dev.frame.begin(), r.dev.frame.end(), out.begin()));
  EXPECT_EQ(out[48], 0xEE);

  // A 24-bit still without a pipeline leaves the output alone.
  std::vector<uint8_t> untouched(out.size(), 0x42);
  r.dev.PLGrabPull(&res, untouched.data(), nullptr, 24, &wait, 8, 6, 8, 6, 0, 4);
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(untouched, std::vector<uint8_t>(out.size(), 0x42));
}

TEST(StillGrab, ClearedWaitFlagAndReadErrorsEndTheGrab) {
  StillRig r(0, true);
  r.dev.frame.assign(48, 1);
  std::atomic<uint8_t> wait{0};
  std::vector<uint8_t> out(256);
  PLGrabPullResult res;
  r.dev.answers = {0};
  r.dev.PLGrabPull(&res, out.data(), nullptr, 24, &wait, 8, 6, 8, 6, 0, 4);
  EXPECT_EQ(res.status, -2);
  wait = 1;
  r.dev.answers = {0, -3};
  r.dev.PLGrabPull(&res, out.data(), nullptr, 24, &wait, 8, 6, 8, 6, 0, 4);
  EXPECT_EQ(res.status, -3);
}

TEST(StillGrab, ColourStillMatchesTheVideoChainOnTheSameFrame) {
  // Without the steps only video frames have (corrections, requests) a still
  // and a video frame of the same raw data come out alike.
  for (bool wide : {false, true}) {
    StillRig r(wide ? PYLVEX_FLAG_RAW12 : 0, true);
    const size_t bytes = wide ? 2 : 1;
    const std::vector<uint16_t> raw = Noise(48, wide ? 4095 : 255, 5);
    r.dev.frame.resize(48 * bytes);
    for (size_t i = 0; i < 48; ++i) {
      if (wide)
        std::memcpy(&r.dev.frame[2 * i], &raw[i], 2);
      else
        r.dev.frame[i] = static_cast<uint8_t>(raw[i]);
    }
    std::atomic<uint8_t> wait{1};
    std::vector<uint8_t> still(OutputStride(8, 3, 8) * 6), copy(48 * bytes);
    PLGrabPullResult res;
    r.dev.PLGrabPull(&res, still.data(), copy.data(), 24, &wait, 8, 6, 8, 6, 0, 4);
    ASSERT_EQ(res.status, 1);
    EXPECT_EQ(copy, r.dev.frame) << "the raw copy comes before any step";

    std::vector<uint8_t> video(still.size());
    std::vector<uint16_t> v = raw;
    std::vector<uint8_t> v8(48);
    for (size_t i = 0; i < 48; ++i) v8[i] = static_cast<uint8_t>(raw[i]);
    const HRESULT hr = wide ? r.dev.ProcessFrameUshort(v.data(), video.data(), nullptr, nullptr, 0, 1)
                            : r.dev.ProcessFrameByte(v8.data(), video.data(), nullptr, nullptr, 0, 1);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(still, video) << "wide " << wide;
  }
}

// ---------------------------------------------------------------------------
// GMCY.

TEST(Gmcy, ModelWithoutTheFormatOrAFrameLargerThanTheScratchLeavesTheFrame) {
  StillRig plain(0, true);
  std::vector<uint8_t> f(48, 9);
  plain.dev.ConvertGmcyFrame(f.data(), 8, 6, kFormatGmcy8);
  EXPECT_EQ(f, std::vector<uint8_t>(48, 9));
  // The scratch was made for 8 x 6; a 10 x 6 frame would overrun it.
  StillRig gmcy(PYLVEX_FLAG_GMCY8, true);
  std::vector<uint8_t> big(60);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = big;
  gmcy.dev.ConvertGmcyFrame(big.data(), 10, 6, kFormatGmcy8);
  EXPECT_EQ(big, before);
}

TEST(Gmcy, InteriorFollowsTheFormulaAndTheBorderRepeatsInward) {
  StillRig r(PYLVEX_FLAG_GMCY8, true);
  const int w = 8, h = 6;  // the scratch buffer made at set-up holds 8 x 6
  std::vector<uint8_t> in(48);
  for (size_t i = 0; i < 48; ++i) in[i] = static_cast<uint8_t>((i * 37 + 11) % 200);
  std::vector<uint8_t> f = in;
  r.dev.ConvertGmcyFrame(f.data(), w, h, kFormatGmcy8);
  auto P = [&](int row, int col) { return static_cast<int>(in[static_cast<size_t>(row) * w + col]); };
  auto Q = [&](int row, int col) { return static_cast<int>(f[static_cast<size_t>(row) * w + col]); };
  auto expectAt = [&](int i, int j) {
    const int y = (P(i, j) + P(i, j + 1) + P(i + 2, j) + P(i + 2, j + 1)) >> 2;
    int g = ((P(i, j + 1) + P(i, j - 1)) >> 1) - P(i, j);
    int fv = ((P(i + 2, j + 1) + P(i + 2, j - 1)) >> 1) - P(i + 2, j);
    if (i % 4 == 1 || i % 4 == 2) std::swap(fv, g);
    if (j % 2) fv = -fv, g = -g;
    const int q0 = y + 2 * fv + (g >> 1), q1 = 2 * y + g - fv, q2 = y - (fv >> 1) - 2 * g;
    const int q = (i % 2 == 0 && j % 2 == 0) ? q0 : ((i % 2 && j % 2) ? q2 : q1);
    return std::clamp(q, 0, 255);
  };
  for (int i = 2; i <= h - 3; ++i)
    for (int j = 1; j <= w - 2; ++j) EXPECT_EQ(Q(i, j), expectAt(i, j)) << i << "," << j;
  for (int i = 0; i < h; ++i) {
    EXPECT_EQ(Q(i, 0), Q(i, 2));
    EXPECT_EQ(Q(i, w - 1), Q(i, w - 3));
  }
  for (int j = 0; j < w; ++j) {
    EXPECT_EQ(Q(0, j), Q(2, j));
    EXPECT_EQ(Q(1, j), Q(3, j));
    EXPECT_EQ(Q(h - 2, j), Q(h - 4, j));
    EXPECT_EQ(Q(h - 1, j), Q(h - 3, j));
  }
}

TEST(Gmcy, TwelveBitValuesSaturateAt4095) {
  StillRig r(PYLVEX_FLAG_GMCY12, false);
  r.dev.gmcyBuffer.Allocate(8 * 6 * 2);
  std::vector<uint16_t> f(48);
  for (size_t i = 0; i < 48; ++i) f[i] = (i % 2) ? 4095 : 0;
  r.dev.ConvertGmcyFrame(f.data(), 8, 6, kFormatGmcy12);
  for (uint16_t v : f) EXPECT_LE(v, 4095);
  EXPECT_NE(f, std::vector<uint16_t>(48, 0));
}

// ---------------------------------------------------------------------------
// Computed curves.

TEST(ComputedCurve, EndsAreWhiteAndTheEncodedBlackPoint) {
  const double W = 0.5, S = 1.0, B = 1.0;
  uint8_t t8[256];
  PL_CalcComputedCurve8(t8, W, S, B);
  EXPECT_EQ(t8[255], 255);
  const double t0 = std::pow(10.0, S * -3.5178026940930205);
  const double e0 = t0 <= 0.0031308 ? 12.92 * t0 : 1.055 * std::pow(t0, 1 / 2.4) - 0.055;
  EXPECT_EQ(t8[0], static_cast<uint8_t>(std::trunc(255 * e0)));
  for (int i = 1; i < 256; ++i) EXPECT_GE(t8[i], t8[i - 1]);
  std::vector<uint16_t> t12(4096);
  PL_CalcComputedCurveWide(12, t12.data(), W, S, B);
  EXPECT_EQ(t12[4095], 4095);
  EXPECT_EQ(t12[0], static_cast<uint16_t>(std::trunc(4095 * e0)));
}

}  // namespace
}  // namespace brivo::chaintest
