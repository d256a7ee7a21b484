// The band threads share the passes by rows: whatever their number, every byte of the result is the same.
#include <gtest/gtest.h>

#include <vector>

#include "edf/context.h"
#include "edf/run.h"
#include "edf/testing/synthetic.h"

namespace edf {
namespace {

std::vector<uint8_t> FuseWithThreads(const testing::Stack& s, uint32_t method, uint32_t align, int threads) {
  EdfFusionContext c;
  c.precreateTransforms = method == EdfMethodDepthMap;
  EdfRunFlag = 1;
  const int n = static_cast<int>(s.frames.size());
  EXPECT_TRUE(EdfSetupContext(c, s.truth.width, s.truth.height, n));
  for (int i = 0; i < n; ++i) EXPECT_TRUE(EdfStorePlane(c, i, s.frames[i].rows.data()));
  c.planeCount = n;
  c.bands.Start(threads);
  EXPECT_EQ(c.bands.Threads(), threads);
  const EdfParams p = method == EdfMethodDepthMap ? EdfParams{3, 5, 250, 750, 5, 30} : EdfParams{120, 130, 90, 0, 0, 30};
  EXPECT_EQ(EdfFusePlanes(c, method, align, p), 0);
  std::vector<uint8_t> out(s.truth.rows.size());
  EXPECT_TRUE(EdfWriteResult(c, out.data()));
  EdfTeardown(c);
  return out;
}

TEST(EdfBands, ThreadCountChangesNoByteOfTheResult) {
  testing::StackSpec spec;
  spec.width = 300;
  spec.height = 200;
  spec.frames = 6;  // with 4 threads, three lanes run out of pairs while the last one is measured
  spec.maxRadius = 5;
  spec.shiftPerFrame = 1;
  spec.degreesPerFrame = 0.2;
  const testing::Stack s = testing::MakeStack(spec);
  for (uint32_t method : {EdfMethodPyramidMax, EdfMethodPyramidWeighted, EdfMethodDepthMap}) {
    const uint32_t align = method == EdfMethodPyramidWeighted ? EdfAlignShiftScale : EdfAlignShiftScaleRotate;
    const std::vector<uint8_t> alone = FuseWithThreads(s, method, align, 0);
    EXPECT_EQ(FuseWithThreads(s, method, align, 2), alone) << method;
    EXPECT_EQ(FuseWithThreads(s, method, align, 4), alone) << method;
  }
}

}  // namespace
}  // namespace edf
