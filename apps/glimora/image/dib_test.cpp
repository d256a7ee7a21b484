#include "image/dib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/dib_convert.h"

namespace {

PackedDib raw(int w, int h, int bits, uint32_t clrUsed) {
  BITMAPINFOHEADER hd{40, w, h, 1, static_cast<WORD>(bits), 0, 0, 0, 0, clrUsed, 0};
  const size_t n = DibContentSize(&hd) + 64;  // a block larger than its content
  void* b = std::calloc(1, n);
  std::memcpy(b, &hd, 40);
  return PackedDib::Adopt(b);
}

TEST(PackedDib, PixelOffsetsStridesAndColourCounts) {
  struct Case {
    int bits;
    uint32_t clrUsed;
    int width;
    size_t offset;
    uint32_t stride;
    uint16_t colours;
  } cases[] = {{1, 0, 9, 8, 4, 2},     {4, 0, 9, 64, 8, 16},   {8, 0, 5, 1024, 8, 256}, {24, 0, 1, 0, 4, 0},
               {24, 0, 3, 0, 12, 0},   {24, 0, 5, 0, 16, 0},   {8, 2, 3, 8, 4, 2},      {36, 0, 10, 0, 60, 0},
               {48, 0, 10, 0, 60, 0},  {32, 0, 3, 0, 12, 0},   {8, 0x10000, 3, 0, 4, 0}};
  for (const Case& c : cases) {
    PackedDib d = raw(c.width, 2, c.bits, c.clrUsed);
    EXPECT_EQ(DibStride(d.get()), c.stride) << c.bits << " " << c.width;
    EXPECT_EQ(DibColorCount(d.get()), c.colours) << c.bits;
    EXPECT_EQ(static_cast<size_t>(DibBits(d.get()) - static_cast<uint8_t*>(d.get())), 40 + c.offset) << c.bits << " " << c.clrUsed;
  }
}

TEST(PackedDib, ColourTestsAndPalettes) {
  PackedDib grey = PackedDib::Create(4, 4, 8);
  EXPECT_EQ(DibIsColor(grey.get()), 0);
  EXPECT_TRUE(DibIsGrey8(grey.get()));
  DibColors(grey.get())[77].rgbRed ^= 1;
  EXPECT_EQ(DibIsColor(grey.get()), 1);
  EXPECT_EQ(DibIsColor(PackedDib::Create(2, 2, 24).get()), 1);
  EXPECT_EQ(DibIsColor(nullptr), 0);
  // A two-entry table is all that is examined.
  PackedDib two = raw(3, 1, 8, 2);
  EXPECT_EQ(DibIsColor(two.get()), 0);
  EXPECT_EQ(DibCreatePalette(two.get())->entries.size(), 256u);
  EXPECT_EQ(DibCreatePalette(PackedDib::Create(2, 2, 4).get())->entries.size(), 16u);
  EXPECT_EQ(DibCreatePalette(PackedDib::Create(2, 2, 1).get())->entries.size(), 2u);
  EXPECT_FALSE(DibCreatePalette(PackedDib::Create(2, 2, 24).get()));
  EXPECT_TRUE(DibIsHighBitRgb(PackedDib::Create(2, 2, 42).get()));
  EXPECT_FALSE(DibIsHighBitRgb(PackedDib::Create(2, 2, 32).get()));
}

TEST(PackedDib, HeadersThatLieAreNotValid) {
  PackedDib d = PackedDib::Create(10, 10, 24);
  const size_t n = d.contentSize();
  EXPECT_TRUE(DibIsValid(d.get(), n));
  EXPECT_FALSE(DibIsValid(d.get(), n - 1));  // holds less than it says
  struct Change {
    size_t offset;
    uint32_t value;
  } changes[] = {{0, 12}, {4, 0}, {8, 0xFFFFFFFF}, {12, 2}, {14, 7}, {16, 1}, {4, 0x7FFFFFFF}};
  for (const Change& c : changes) {
    PackedDib bad = PackedDib::CopyOf(d.get());
    if (c.offset == 12 || c.offset == 14) std::memcpy(static_cast<uint8_t*>(bad.get()) + c.offset, &c.value, 2);
    else std::memcpy(static_cast<uint8_t*>(bad.get()) + c.offset, &c.value, 4);
    EXPECT_FALSE(DibIsValid(bad.get(), n)) << c.offset << " " << c.value;
  }
  EXPECT_FALSE(PackedDib::FromBytes(static_cast<uint8_t*>(d.get()), n - 1));
  EXPECT_FALSE(PackedDib::Create(0, 5, 24));
  EXPECT_FALSE(PackedDib::Create(5, 5, 12));
}

TEST(PackedDib, FlipsComeBackAfterTwoAndTouchTheWholeBlock) {
  for (int bits : {1, 4, 8, 24, 32, 48}) {
    PackedDib d = PackedDib::Create(7, 3, bits);
    for (size_t i = 0; i < static_cast<size_t>(d.stride()) * 3; ++i) d.bits()[i] = static_cast<uint8_t>(i * 37 + 11);
    const PackedDib before = PackedDib::CopyOf(d.get());
    ASSERT_EQ(DibFlipHorizontal(d.get()), 1) << bits;
    EXPECT_NE(std::memcmp(d.get(), before.get(), d.contentSize()), 0) << bits;
    DibFlipHorizontal(d.get());
    // Padding is not a pixel: compare the pixels only.
    const int rowBytes = (7 * (bits == 48 ? 48 : bits) + 7) / 8;
    for (int y = 0; y < 3; ++y) {
      const int full = bits < 8 ? rowBytes - 1 : rowBytes;  // the last byte of 1 and 4 bits holds padding bits
      EXPECT_EQ(std::memcmp(d.bits() + y * d.stride(), before.bits() + y * before.stride(), static_cast<size_t>(full)), 0) << bits;
    }
    DibFlipVertical(d.get());
    EXPECT_EQ(std::memcmp(d.bits(), before.bits() + 2 * before.stride(), static_cast<size_t>(rowBytes) - (bits < 8 ? 1 : 0)), 0) << bits;
  }
  // A 48-bit image flips six bytes a pixel.
  PackedDib deep = PackedDib::Create(2, 1, 48);
  for (int i = 0; i < 12; ++i) deep.bits()[i] = static_cast<uint8_t>(i);
  DibFlipHorizontal(deep.get());
  EXPECT_EQ(deep.bits()[0], 6);
  EXPECT_EQ(deep.bits()[6], 0);
  EXPECT_EQ(DibFlipHorizontal(PackedDib::Create(2, 2, 16).get()), 0);
  EXPECT_EQ(DibFlipVertical(PackedDib::Create(2, 2, 16).get()), 1);
  EXPECT_EQ(DibFlipHorizontal(nullptr), 0);
}

TEST(PackedDib, QImagesBothWaysUprightWithTrueColours) {
  // 24 bits: red at the top left of the picture, which is the last memory row's first pixel.
  PackedDib d = PackedDib::Create(2, 2, 24);
  uint8_t* top = d.bits() + d.stride();
  top[2] = 255;      // red
  d.bits()[4] = 255;  // bottom right: green
  const QImage img = DibToQImage(d.get());
  EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(1, 1), qRgb(0, 255, 0));
  PackedDib back = QImageToDib(img);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back.bits(), d.bits(), d.stride() * 2u), 0);
  // 36 bits: 12 significant bits a sample; deep keeps them.
  PackedDib deep = PackedDib::Create(1, 1, 36);
  const uint16_t blue = 4095;
  std::memcpy(deep.bits(), &blue, 2);
  EXPECT_EQ(DibToQImage(deep.get()).pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(DibToQImage(deep.get(), true).pixelColor(0, 0).rgba64().blue(), 65520);
  // Grey and palettes.
  PackedDib grey = PackedDib::Create(3, 1, 8);
  grey.bits()[1] = 200;
  const QImage g = DibToQImage(grey.get());
  EXPECT_EQ(g.pixel(1, 0), qRgb(200, 200, 200));
  PackedDib gb = QImageToDib(g);
  EXPECT_EQ(gb.bitCount(), 8);
  EXPECT_EQ(gb.bits()[1], 200);
  QImage wide(1, 1, QImage::Format_RGBX64);
  wide.setPixelColor(0, 0, QColor::fromRgba64(1000, 2000, 3000));
  PackedDib w = QImageToDib(wide);
  EXPECT_EQ(w.bitCount(), 48);
  uint16_t r = 0;
  std::memcpy(&r, w.bits() + 4, 2);
  EXPECT_EQ(r, 1000);
}

}  // namespace
