#include "view/grid_draw.h"

#include <gtest/gtest.h>

#include "image/dib_convert.h"

namespace {

PackedDib Grey(int bits) {
  PackedDib d = PackedDib::Create(250, 120, bits);
  if (d) std::fill(d.bits(), d.bits() + d.stride() * 120, uint8_t{0x80});
  return d;
}

}  // namespace

// A capture gets the lines at 1:1 in the pen's colour and keeps its resolution; a DIB whose samples drawing
// would reduce, or a compressed one, is refused rather than changed.
TEST(GridIntoDib, LinesAtOneToOneAndDepthsKept) {
  const GridLines lines{{100, 200}, {50}};
  const GridPen pen{RGB(255, 0, 0), 0, 1};
  const struct {
    int bits;
    uint32_t compression;
    bool drawn;
  } cases[] = {{8, 0, true}, {24, 0, true}, {48, 0, false}, {16, 0, false}, {24, 0x47474952, false}};
  for (const auto& c : cases) {
    PackedDib d = Grey(c.bits);
    ASSERT_TRUE(d) << c.bits;
    d.header()->biXPelsPerMeter = 3000;
    d.header()->biYPelsPerMeter = 4000;
    d.header()->biCompression = c.compression;
    PackedDib out = DrawGridIntoDib(d.get(), lines, pen);
    ASSERT_EQ(static_cast<bool>(out), c.drawn) << c.bits << " bits, compression " << c.compression;
    if (!out) continue;
    EXPECT_EQ(out.bitCount(), 24);
    EXPECT_EQ(out.header()->biXPelsPerMeter, 3000);
    EXPECT_EQ(out.header()->biYPelsPerMeter, 4000);
    const QImage img = DibToQImage(out.get());
    ASSERT_EQ(img.size(), QSize(250, 120));
    EXPECT_EQ(img.pixel(100, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(200, 110), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(10, 50), qRgb(255, 0, 0));  // rows counted from the top
    EXPECT_EQ(img.pixel(150, 90), qRgb(128, 128, 128)) << c.bits;
  }
}
