#include "image/dib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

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

TEST(PackedDib, ColourCountsAndSizesFromOutsideAreBounded) {
  // Colour tables longer than the pixels can name, or with a high half that readers would disagree about.
  struct Table {
    int bits;
    uint32_t clrUsed;
    bool valid;
  } tables[] = {{1, 2, true},  {1, 3, false},       {4, 16, true}, {4, 17, false}, {8, 2, true},
                {8, 256, true}, {8, 257, false},    {24, 256, true}, {24, 0x10002, false}, {8, 0x10000, false}};
  for (const Table& t : tables) {
    BITMAPINFOHEADER hd{40, 3, 2, 1, static_cast<WORD>(t.bits), 0, 0, 0, 0, t.clrUsed, 0};
    std::vector<uint8_t> block(40 + 4 * 256 + 64, 0);
    std::memcpy(block.data(), &hd, 40);
    EXPECT_EQ(DibIsValid(block.data(), block.size()), t.valid) << t.bits << " " << t.clrUsed;
  }
  // Sizes in 64 bits: 65536 × 65536 at 48 bits is 24 GiB of rows, refused whatever the block claims; a row
  // whose 32-bit stride formula would wrap is refused too.
  struct Huge {
    int width, height, bits;
  } huge[] = {{65536, 65536, 48}, {0x7FFFFFFF, 1, 1}, {0x5555556, 1, 48}, {46341, 46341, 8}};
  for (const Huge& g : huge) {
    BITMAPINFOHEADER hd{40, g.width, g.height, 1, static_cast<WORD>(g.bits), 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(DibIsValid(&hd, SIZE_MAX)) << g.width << " " << g.height;
    EXPECT_FALSE(PackedDib::Create(g.width, g.height, g.bits)) << g.width;
  }
  // A header alone in a block too short for it.
  BITMAPINFOHEADER hd{40, 1, 1, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(DibIsValid(&hd, 39));
  EXPECT_TRUE(DibIsValid(&hd, 44));
}

TEST(PackedDib, KnowsItsBlockSize) {
  PackedDib made = PackedDib::Create(5, 3, 24);
  EXPECT_EQ(made.size(), 40u + 16u * 3u);
  // A larger block keeps its size through a clone; the content copy drops the tail.
  void* big = std::calloc(1, made.size() + 100);
  std::memcpy(big, made.get(), made.size());
  PackedDib adopted = PackedDib::Adopt(big, made.size() + 100);
  static_cast<uint8_t*>(adopted.get())[made.size() + 99] = 0xAB;
  const PackedDib clone = adopted.Clone();
  ASSERT_EQ(clone.size(), made.size() + 100);
  EXPECT_EQ(static_cast<const uint8_t*>(clone.get())[made.size() + 99], 0xAB);
  EXPECT_EQ(PackedDib::CopyOf(adopted.get()).size(), made.size());
  // A block adopted before its header is written answers its content size once it is.
  PackedDib late = PackedDib::Adopt(std::calloc(1, 40 + 4));
  BITMAPINFOHEADER hd{40, 1, 1, 1, 24, 0, 0, 0, 0, 0, 0};
  std::memcpy(late.get(), &hd, 40);
  EXPECT_EQ(late.size(), 44u);
  EXPECT_EQ(DibBlockSize(late.get()), 44u);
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
