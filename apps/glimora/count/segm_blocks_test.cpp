#include "count/segm_blocks.h"

#include <gtest/gtest.h>

namespace count {
namespace {

TEST(CubeBlocks, APickCarriesTheChannelsTolerancesOperationAndPreview) {
  const IpexSegmParams p = CubePickBlock(0x00302010, {10, 300, 0}, false, 0x00AABBCC);
  EXPECT_EQ(p.value[0], 0x10);
  EXPECT_EQ(p.value[1], 0x20);
  EXPECT_EQ(p.value[2], 0x30);
  EXPECT_EQ(p.span[1], 300);  // as typed; the library keeps to the channel's range
  EXPECT_EQ(p.cubeOperation, -1);
  EXPECT_EQ(p.preview[0], 0xAA);
  EXPECT_EQ(p.preview[2], 0xCC);
  EXPECT_EQ(double{p.areaMax}, 0);  // the pick has no count settings
  const IpexSegmParams end = CubeOperationBlock(0, 0x00AABBCC);
  EXPECT_EQ(end.cubeOperation, 0);
  EXPECT_EQ(end.preview[0], 0);
  EXPECT_EQ(PixelColorText(0x00302010), u"RGB: 16, 32, 48");
  EXPECT_EQ(PixelColorText(0xFF000000u), u"RGB: ");
  EXPECT_EQ(PixelColorText(0x00302010, true), u"HSV: 48, 32, 16");
}

TEST(HistogramBlocks, TypedMarksClampAndExchangeAndTheBlocksTakeTheirOrders) {
  HistogramMarks m;
  m.Apply(0, false, 150);
  m.Apply(0, true, 200);  // above the high mark: the two exchange
  EXPECT_EQ(m.low[0], 150);
  EXPECT_EQ(m.high[0], 200);
  m.Apply(1, true, 300);  // clamped to 255, above 255? equal: no exchange
  EXPECT_EQ(m.low[1], 255);
  EXPECT_EQ(m.high[1], 255);
  m.Apply(2, false, 0);
  m.Apply(2, true, 40);
  EXPECT_EQ(m.low[2], 0);
  EXPECT_EQ(m.high[2], 40);

  const IpexSegmParams preview = HistogramPreviewBlock(m, 0x0000FF00);
  EXPECT_EQ(preview.value[0], 0);    // channel 2 first
  EXPECT_EQ(preview.span[0], 40);
  EXPECT_EQ(preview.value[2], 150);  // channel 0 last
  EXPECT_EQ(preview.span[2], 50);
  EXPECT_EQ(preview.preview[1], 0xFF);

  HistogramMarks reversed;
  reversed.low[0] = 90;
  reversed.high[0] = 10;  // as the graph could leave them
  const IpexSegmParams count = HistogramCountBlock(reversed, OutlineSettings{}, CountSettings{}, 0);
  EXPECT_EQ(count.value[0], 10);
  EXPECT_EQ(count.span[0], 80);
  EXPECT_EQ(count.span[1], 255);
  EXPECT_EQ(double{count.areaMax}, kNoLimit);
}

TEST(HistogramBlocks, ADraggedMarkOrdersThePairAndSpreadsAnEqualOne) {
  struct Case {
    uint16_t low, high;
    bool dragLow;
    unsigned to;
    uint16_t wantLow, wantHigh;
    bool wantDragLow;
  } cases[] = {
      {10, 200, true, 50, 50, 200, true},
      {10, 200, true, 250, 200, 250, false},  // past the high mark: the dragged one is now the high
      {10, 200, false, 400, 10, 255, false},  // clamped
      {10, 200, false, 5, 5, 10, true},
      {10, 200, true, 200, 199, 201, true},   // equal: spread by one
      {0, 200, false, 0, 0, 1, false},        // spread within the range
      {100, 255, true, 255, 254, 255, true},
  };
  for (const Case& k : cases) {
    HistogramMarks m;
    m.low[1] = k.low;
    m.high[1] = k.high;
    const bool low = m.Drag(1, k.dragLow, k.to);
    EXPECT_EQ(m.low[1], k.wantLow) << k.low << "-" << k.high << " to " << k.to;
    EXPECT_EQ(m.high[1], k.wantHigh) << k.low << "-" << k.high << " to " << k.to;
    EXPECT_EQ(low, k.wantDragLow) << k.low << "-" << k.high << " to " << k.to;
    EXPECT_EQ(m.low[0], 0);  // other channels untouched
    EXPECT_EQ(m.high[2], 255);
  }
}

}  // namespace
}  // namespace count
