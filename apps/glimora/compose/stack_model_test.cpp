#include "compose/stack_model.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

BITMAPINFOHEADER Header(int w, int h, int bits = 24) {
  BITMAPINFOHEADER hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = static_cast<uint16_t>(bits);
  hd.biXPelsPerMeter = hd.biYPelsPerMeter = 3780;
  return hd;
}

TEST(FrameStack, AveragesAlignedFramesAndKeeps255) {
  const BITMAPINFOHEADER h = Header(3, 2);  // stride 12, 3 padding bytes a row
  std::vector<uint8_t> a(24, 10), b(24, 20), c(24, 255);
  a[0] = b[0] = 255;
  FrameStack s([](uint8_t*, const uint8_t*, int, int) { return 0; });
  EXPECT_EQ(s.Add(h, a.data()), FrameStack::Take::kAdded);
  EXPECT_EQ(s.Add(h, b.data()), FrameStack::Take::kAdded);
  PackedDib r = s.Result();
  ASSERT_TRUE(r);
  EXPECT_EQ(r.bits()[0], 255);  // 255 + 255 over two stays 255
  EXPECT_EQ(r.bits()[1], 15);
  EXPECT_EQ(r.header()->biXPelsPerMeter, 0);
  EXPECT_EQ(r.header()->biYPelsPerMeter, 0);
  EXPECT_EQ(r.header()->biWidth, 3);
  // The sums run in 32 bits: many saturated frames still average to 255.
  for (int i = 0; i < 300; ++i) s.Add(h, c.data());
  EXPECT_EQ(s.Result().bits()[12 + 5], 253);  // (10 + 20 + 300 x 255) / 302, row 1
}

TEST(FrameStack, FramesThatCannotBeAlignedOrDoNotFitAreNotAdded) {
  const BITMAPINFOHEADER h = Header(4, 4);
  std::vector<uint8_t> f(48, 100);
  int calls = 0;
  FrameStack s([&](uint8_t*, const uint8_t*, int w, int hh) {
    ++calls;
    EXPECT_EQ(w, 4);
    EXPECT_EQ(hh, 4);
    return -1;
  });
  EXPECT_EQ(s.Add(h, f.data()), FrameStack::Take::kAdded);
  EXPECT_EQ(s.Add(h, f.data()), FrameStack::Take::kSkipped);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(calls, 1);
  // Another size or depth is refused before it is read (a larger frame would overrun the buffer).
  std::vector<uint8_t> big(8 * 8 * 4, 1);
  EXPECT_EQ(s.Add(Header(8, 8), big.data()), FrameStack::Take::kRefused);
  EXPECT_EQ(s.Add(Header(4, 4, 32), big.data()), FrameStack::Take::kRefused);
  EXPECT_EQ(calls, 1);
  FrameStack grey(nullptr);
  EXPECT_EQ(grey.Add(Header(4, 4, 8), f.data()), FrameStack::Take::kRefused);
  EXPECT_FALSE(grey.Result());
}

}  // namespace
}  // namespace compose
