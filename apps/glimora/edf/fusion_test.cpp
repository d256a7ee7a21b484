#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "edf/edf.h"
#include "edf/testing/recorder.h"
#include "edf/testing/synthetic.h"

namespace edf {
namespace {

using testing::Image;
using testing::Recorder;

EdfParams Defaults(uint32_t method) {
  EdfParams p;
  if (method == EdfMethodDepthMap) {
    p = {3, 5, 250, 750, 5, 30};
  } else {
    p = {100, 100, 100, 0, 0, 30};
  }
  return p;
}

Image Fuse(const testing::Stack& s, uint32_t mode, const EdfParams& p, std::vector<testing::Call>* calls = nullptr) {
  Recorder r;
  Image out;
  out.width = s.truth.width;
  out.height = s.truth.height;
  out.rows.assign(s.truth.rows.size(), 0);
  const auto bits = s.Bits();
  EdfRunFlag = 1;
  EdfRunFrames(bits.data(), bits.size(), out.width, out.height, out.rows.data(), mode, p, &Recorder::Callback,
               r.UserData());
  if (calls) *calls = r.Calls();
  const auto ends = r.Ends();
  EXPECT_EQ(ends.size(), 1u);
  if (!ends.empty()) {
    EXPECT_EQ(ends[0].code, EdfDone);
  }
  return out;
}

TEST(EdfFusionExplore, Quality) {
  for (auto scene : {testing::Scene::Noise, testing::Scene::Edges, testing::Scene::Photo})
    for (auto depth : {testing::Depth::Even, testing::Depth::Ramped}) {
      testing::StackSpec spec;
      spec.scene = scene;
      spec.depth = depth;
      spec.width = 240;
      spec.height = 180;
      spec.frames = 6;
      spec.maxRadius = 6;
      const auto s = testing::MakeStack(spec);
      double best = 0;
      for (const auto& f : s.frames) best = std::max(best, testing::Psnr(f, s.truth, 8));
      {
        testing::Stack same = s;
        for (auto& f : same.frames) f = s.truth;
        for (uint32_t m = 0; m < 4; ++m) {
          if (m == 2) continue;
          const Image out = Fuse(same, EdfModeWord(m, 0), Defaults(m));
          std::printf("identical m%u %.2f  ", m, testing::Psnr(out, s.truth, 8));
        }
      }
      std::printf("%s/%s best frame %.2f", testing::Name(scene).c_str(), testing::Name(depth).c_str(), best);
      for (uint32_t m = 0; m < 4; ++m) {
        if (m == 2) continue;
        const Image out = Fuse(s, EdfModeWord(m, 0), Defaults(m));
        std::printf("  m%u %.2f/%.3f", m, testing::Psnr(out, s.truth, 8), testing::Ssim(out, s.truth, 8));
      }
      std::printf("\n");
    }
}

}  // namespace
}  // namespace edf
namespace edf {
namespace {
TEST(EdfFusionExplore, IdenticalError) {
  testing::StackSpec spec;
  spec.scene = testing::Scene::Photo;
  spec.width = 240;
  spec.height = 180;
  spec.frames = 1;
  auto s = testing::MakeStack(spec);
  s.frames[0] = s.truth;
  const Image out = Fuse(s, 0, Defaults(0));
  double mean = 0; int maxd = 0; long n = 0;
  for (int y = 0; y < 180; ++y) { for (int x = 0; x < 240; ++x) { int d = out.Row(y)[3*x+1] - s.truth.Row(y)[3*x+1]; mean += d; maxd = std::max(maxd, std::abs(d)); ++n; } }
  std::printf("mean %.3f max %d\n", mean / n, maxd);
  for (int y = 0; y < 180; y += 20) { for (int x = 0; x < 240; x += 20) std::printf("%4d", out.Row(y)[3*x+1] - s.truth.Row(y)[3*x+1]); std::printf("\n"); }
}
}
}
