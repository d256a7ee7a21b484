#include <gtest/gtest.h>

#include <cstdlib>

#include "imageops/engine.h"
#include "imageops/test_images.h"

namespace {

using namespace imageops::testing;

TEST(Geometry, ExactRotations) {
  // 100 × 50 by 90: 50 × 100, stride 152; the new top-left pixel on the screen is the old bottom-left.
  PackedDib src = Make(100, 50, 24, Pattern::Random);
  const uint8_t bottomLeft[3] = {At24(src, 0, 0, 0), At24(src, 0, 0, 1), At24(src, 0, 0, 2)};
  Slot s(PackedDib::CopyOf(src.get()));
  ASSERT_EQ(DibRotate90(&s.p), 1);
  EXPECT_EQ(s.width(), 50);
  EXPECT_EQ(s.height(), 100);
  EXPECT_EQ(s.stride(), 152u);
  const uint8_t* topLeft = s.pixels() + static_cast<size_t>(s.stride()) * 99;
  EXPECT_EQ(std::memcmp(topLeft, bottomLeft, 3), 0);
  // Four quarter turns and two half turns give the pixels back, in every depth taken.
  for (int bits : {1, 4, 8, 24}) {
    PackedDib orig = Make(13, 7, bits, Pattern::Random, 3, false);
    Slot q(PackedDib::CopyOf(orig.get()));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(DibRotate90(&q.p), 1);
    DibRotate180(&q.p);
    DibRotate180(&q.p);
    DibRotate270(&q.p);
    DibRotate90(&q.p);
    const int rowBytes = (13 * bits) / 8;  // whole bytes of pixels; the last byte of 1 and 4 bits holds padding
    for (int y = 0; y < 7; ++y)
      EXPECT_EQ(std::memcmp(q.pixels() + q.stride() * y, orig.bits() + orig.stride() * y, static_cast<size_t>(rowBytes)), 0) << bits;
  }
  Slot deep(Make(4, 4, 48, Pattern::Ramp));
  EXPECT_EQ(DibRotate90(&deep.p), 0);
}

TEST(Geometry, ArbitraryAngles) {
  Slot s(Make(100, 50, 24, Pattern::Ramp));
  ASSERT_EQ(DibRotate(&s.p, 450, 3), 1);  // the exact 90 path
  EXPECT_EQ(s.width(), 50);
  Slot n(Make(100, 50, 24, Pattern::Ramp));
  ASSERT_EQ(DibRotate(&n.p, -90, 0), 1);  // sampled
  EXPECT_EQ(n.width(), 50);
  EXPECT_EQ(n.height(), 100);
  void* before = n.p;
  EXPECT_EQ(DibRotate(&n.p, 360, 0), 0);
  EXPECT_EQ(DibRotate(&n.p, 0.005f, 0), 0);
  EXPECT_EQ(n.p, before);
  // 45 degrees of a 100 × 100 image: 141 × 141 with white corners.
  Slot d(Make(100, 100, 24, Pattern::Flat));
  ASSERT_EQ(DibRotate(&d.p, 45, 0), 1);
  EXPECT_EQ(d.width(), 141);
  EXPECT_EQ(d.height(), 141);
  EXPECT_EQ(d.pixels()[0], 0xFF);
  const uint8_t* centre = d.pixels() + static_cast<size_t>(d.stride()) * 70 + 3 * 70;
  EXPECT_NEAR(centre[0], 100, 1);
  // Indexed images interpolate their colours and keep their depth; other depths are refused, untouched.
  Slot p(Make(20, 20, 4, Pattern::Ramp, 1, false));
  ASSERT_EQ(DibRotate(&p.p, 30, 1), 1);
  EXPECT_EQ(DibHeader(p.p)->biBitCount, 4);
  Slot deep(Make(10, 10, 32, Pattern::Ramp));
  const auto bytes = Bytes(deep.p);
  EXPECT_EQ(DibRotate(&deep.p, 30, 1), 0);
  EXPECT_EQ(Bytes(deep.p), bytes);
  EXPECT_EQ(DibRotate(nullptr, 30, 1), 0);
}

TEST(Geometry, Resizing) {
  // Halving bilinearly samples even source columns only.
  PackedDib src = PackedDib::Create(8, 2, 8);
  for (int x = 0; x < 8; ++x) At8(src, x, 0) = At8(src, x, 1) = static_cast<uint8_t>(x % 2 ? 255 : 10 * x);
  Slot s(PackedDib::CopyOf(src.get()));
  ASSERT_EQ(DibResize(&s.p, 4, 1, 1), 1);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(s.pixels()[j], 20 * j);
  // The resolution follows the size; the same size, an unknown method or depth is refused untouched.
  PackedDib res = Make(10, 10, 24, Pattern::Ramp);
  res.header()->biXPelsPerMeter = 1000;
  Slot r(std::move(res));
  ASSERT_EQ(DibResize(&r.p, 20, 5, 2), 1);
  EXPECT_EQ(DibHeader(r.p)->biXPelsPerMeter, 2000);
  EXPECT_EQ(DibHeader(r.p)->biSizeImage, DibStride(r.p) * 5u);
  void* was = r.p;
  EXPECT_EQ(DibResize(&r.p, 20, 5, 1), 0);
  EXPECT_EQ(DibResize(&r.p, 30, 5, 3), 0);
  EXPECT_EQ(DibResize(&r.p, 0, 5, 1), 0);
  EXPECT_EQ(r.p, was);
  Slot deep(Make(4, 4, 48, Pattern::Ramp));
  EXPECT_EQ(DibResize(&deep.p, 8, 8, 1), 0);
  // A 4-bit image twice as large keeps 4 bits.
  Slot four(Make(6, 6, 4, Pattern::Ramp, 1, false));
  ASSERT_EQ(DibResize(&four.p, 12, 12, 2), 1);
  EXPECT_EQ(DibHeader(four.p)->biBitCount, 4);
  EXPECT_EQ(four.width(), 12);
}

int g_libraryCalls = 0;
int g_libraryResult = 0;
int FakeLibrary(const void*, void* dst, int flags) {
  ++g_libraryCalls;
  if (g_libraryResult >= 0) std::memset(DibBits(dst), 0x42, DibStride(dst) * static_cast<size_t>(DibHeader(dst)->biHeight));
  return flags == 0 ? g_libraryResult : -5;
}

TEST(Geometry, ResizingGoesToTheLibraryFirst) {
  SetResizeLibrary(FakeLibrary);
  g_libraryResult = 0;
  Slot a(Make(10, 10, 24, Pattern::Ramp));
  ASSERT_EQ(DibResize(&a.p, 5, 5, 1), 1);
  EXPECT_EQ(g_libraryCalls, 1);
  EXPECT_EQ(a.pixels()[0], 0x42);
  // A library failure still resizes.
  g_libraryResult = -1;
  Slot b(Make(10, 10, 24, Pattern::Flat));
  ASSERT_EQ(DibResize(&b.p, 5, 5, 1), 1);
  EXPECT_EQ(g_libraryCalls, 2);
  EXPECT_EQ(b.pixels()[0], 100);
  SetResizeLibrary(nullptr);
}

TEST(Geometry, Cropping) {
  PackedDib src = Make(9, 7, 1, Pattern::Random);
  Slot whole(PackedDib::CopyOf(src.get()));
  ASSERT_EQ(DibCrop(&whole.p, RECT{0, 0, 8, 6}), 1);
  EXPECT_EQ(Bytes(whole.p), Bytes(src.get()));
  void* was = whole.p;
  EXPECT_EQ(DibCrop(&whole.p, RECT{0, 0, 9, 6}), 0);  // one pixel beyond the right edge
  EXPECT_EQ(DibCrop(&whole.p, RECT{-1, 0, 3, 3}), 0);
  EXPECT_EQ(DibCrop(&whole.p, RECT{3, 0, 2, 3}), 0);
  EXPECT_EQ(whole.p, was);
  // Rows from the top of the picture: the top row is the last memory row.
  PackedDib g = Make(5, 4, 8, Pattern::Random);
  Slot part(PackedDib::CopyOf(g.get()));
  ASSERT_EQ(DibCrop(&part.p, RECT{1, 0, 3, 1}), 1);
  EXPECT_EQ(part.width(), 3);
  EXPECT_EQ(part.height(), 2);
  EXPECT_EQ(part.pixels()[part.stride()], At8(g, 1, 3));
  EXPECT_EQ(part.pixels()[0], At8(g, 1, 2));
  Slot deep(Make(4, 4, 32, Pattern::Ramp));
  EXPECT_EQ(DibCrop(&deep.p, RECT{0, 0, 1, 1}), 0);
}

TEST(Geometry, FlipsAndCubicWeights) {
  // A 48-bit image flips six bytes a pixel, vertically row by row.
  PackedDib d = Make(3, 2, 48, Pattern::Random);
  PackedDib e = PackedDib::CopyOf(d.get());
  ASSERT_EQ(DibFlipHorizontal(e.get()), 1);
  EXPECT_EQ(std::memcmp(e.bits(), d.bits() + 12, 6), 0);
  ASSERT_EQ(DibFlipVertical(e.get()), 1);
  EXPECT_EQ(std::memcmp(e.bits() + e.stride(), d.bits() + 12, 6), 0);
  EXPECT_FLOAT_EQ(CubicWeight(0), 1);
  EXPECT_FLOAT_EQ(CubicWeight(1), 0);
  EXPECT_FLOAT_EQ(CubicWeight(-1.5f), 4 - 12 + 11.25f - 3.375f);
  EXPECT_FLOAT_EQ(CubicWeight(2), 0);
}

}  // namespace
