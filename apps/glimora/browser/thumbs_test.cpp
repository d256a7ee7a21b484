// Thumbnails of image files: their sizes, the resampling, every readable format, JPEG files decoded at a
// reduced scale, and files that cannot be read.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fstream>

#include "browser/fixtures.h"
#include "browser/thumbs.h"
#include "image/fits.h"
#include "testing/heap_peak.h"

using namespace browse;

namespace {

std::string tempPath(const QTemporaryDir& d, const char* name) { return (d.path() + "/" + name).toStdString(); }

// The mean absolute difference of two equally sized 24-bit row blocks.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) sum += std::abs(int{a[k]} - int{b[k]});
  return sum / static_cast<double>(a.size());
}

}  // namespace

TEST(ThumbnailSize, FitsTheBoxKeepingTheShape) {
  struct Case {
    int w, h, box, tw, th;
  } cases[] = {
      {200, 200, 96, 96, 96}, {200, 200, 32, 32, 32}, {200, 100, 96, 96, 48}, {200, 100, 32, 32, 16},
      {50, 40, 96, 50, 40},   {50, 40, 32, 32, 25},   {1000, 1, 96, 96, 1},   {1, 5000, 32, 1, 32},
  };
  for (const Case& c : cases) {
    int w, h;
    ThumbnailSize(c.w, c.h, c.box, w, h);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h << " in " << c.box;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h << " in " << c.box;
  }
}

TEST(ResampleRgb24, AveragesWhenShrinkingAndPadsRows) {
  // A 4 × 4 checker of black and white shrunk to 2 × 2 by area: every pixel grey.
  std::vector<uint8_t> src(Stride24(4) * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) src[Stride24(4) * y + 3 * x + c] = (x + y) % 2 ? 255 : 0;
  std::vector<uint8_t> dst(Stride24(2) * 2, 0xAB);
  ResampleRgb24(dst.data(), 2, 2, src.data(), 4, 4);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_NEAR(dst[Stride24(2) * y + x], 128, 1) << x << "," << y;
    for (size_t pad = 6; pad < Stride24(2); ++pad) EXPECT_EQ(dst[Stride24(2) * y + pad], 0);
  }
  // Columns 0, 90, 180 into two: the middle one straddles the boundary at 1.5 and gives half to each side,
  // (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
  std::vector<uint8_t> three(Stride24(3) * 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) three[Stride24(3) * y + 3 * x + c] = static_cast<uint8_t>(90 * x);
  std::vector<uint8_t> two(Stride24(2) * 2);
  ResampleRgb24(two.data(), 2, 2, three.data(), 3, 3);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(two[Stride24(2) * y], 30);
    EXPECT_EQ(two[Stride24(2) * y + 3], 150);
  }
  // Enlarging in one direction is bilinear: a ramp 0, 100 stretched to 3 columns gives 0, 67, 100.
  std::vector<uint8_t> ramp(Stride24(2), 0);
  for (int c = 0; c < 3; ++c) ramp[3 + c] = 100;
  std::vector<uint8_t> wide(Stride24(3));
  ResampleRgb24(wide.data(), 3, 1, ramp.data(), 2, 1);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[3], 67);
  EXPECT_EQ(wide[6], 100);  // the last column holds at the edge
}

TEST(LoadFileThumbnails, EveryReadableFormat) {
  QTemporaryDir dir;
  const QImage pic = browse_fixtures::Picture(200, 100, QColor(40, 120, 200), "T");
  struct Case {
    const char* name;
    QImage image;
    int bits;
    uint16_t flags;
  } cases[] = {
      {"a.png", pic, 24, 0},
      {"b.jpg", pic, 24, 0},
      {"c.bmp", pic.convertToFormat(QImage::Format_Grayscale8), 8, kImageGrey8},
      {"d.tif", pic.convertToFormat(QImage::Format_RGBX64), 48, 0},  // made from its 24-bit copy
      {"e.jpg", pic.convertToFormat(QImage::Format_Grayscale8), 8, kImageGrey8},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath(dir, c.name);
    ASSERT_TRUE(browse_fixtures::Save(path, c.image)) << c.name;
    const Thumbnails t = LoadFileThumbnails(path, ThumbnailOptions{});
    EXPECT_EQ(t.imageWidth, 200) << c.name;
    EXPECT_EQ(t.imageHeight, 100) << c.name;
    EXPECT_EQ(t.imageBitCount, c.bits) << c.name;
    EXPECT_EQ(t.imageFlags, c.flags) << c.name;
    EXPECT_EQ(t.largeWidth, 96) << c.name;
    EXPECT_EQ(t.largeHeight, 48) << c.name;
    EXPECT_EQ(t.smallWidth, 32) << c.name;
    EXPECT_EQ(t.smallHeight, 16) << c.name;
    EXPECT_EQ(t.largeRows.size(), Stride24(96) * 48) << c.name;
    EXPECT_EQ(t.smallRows.size(), Stride24(32) * 16) << c.name;
    // The picture's top-left is its light corner, bottom-right its dark one (rows are bottom-up).
    const uint8_t* top = t.largeRows.data() + Stride24(96) * 47;
    const uint8_t* bottom = t.largeRows.data() + 3 * 95;
    EXPECT_GT(top[0] + top[1] + top[2], bottom[0] + bottom[1] + bottom[2] + 150) << c.name;
  }
}

TEST(LoadFileThumbnails, JpegIsDecodedAtTheScaleTheThumbnailNeeds) {
  QTemporaryDir dir;
  const std::string path = tempPath(dir, "big.jpg");
  const QImage pic = browse_fixtures::Picture(2000, 1500, QColor(200, 120, 40), "Scale");
  ASSERT_TRUE(browse_fixtures::Save(path, pic));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  int w = 0, h = 0;
  // 96 × 72 is covered by an eighth (250 × 188); 400 × 300 needs two eighths (500 × 375).
  PackedDib d = DecodeJpegScaled(bytes.data(), bytes.size(), 96, w, h);
  ASSERT_TRUE(d);
  EXPECT_EQ(w, 2000);
  EXPECT_EQ(h, 1500);
  EXPECT_EQ(d.width(), 250);
  EXPECT_EQ(d.height(), 188);
  d = DecodeJpegScaled(bytes.data(), bytes.size(), 400, w, h);
  ASSERT_TRUE(d);
  EXPECT_EQ(d.width(), 500);
  EXPECT_EQ(d.height(), 375);

  // The thumbnail from the reduced decode matches one made from the whole image.
  const Thumbnails t = LoadFileThumbnails(path, ThumbnailOptions{});
  EXPECT_EQ(t.imageWidth, 2000);
  ASSERT_EQ(t.largeWidth, 96);
  ASSERT_EQ(t.largeHeight, 72);
  ImageFile full;
  ASSERT_TRUE(OpenImageFile(Utf8ToW(path), full));
  EXPECT_LT(meanDifference(t.largeRows, MakeThumbnailBits(full.dib.get(), 96, 72)), 3.0);
}

TEST(LoadFileThumbnails, DamagedAndMissingFilesGiveNone) {
  QTemporaryDir dir;
  const std::string good = tempPath(dir, "good.jpg");
  ASSERT_TRUE(browse_fixtures::Save(good, browse_fixtures::Picture(300, 200, Qt::red)));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(good, bytes));
  auto write = [&](const char* name, const std::vector<uint8_t>& b) {
    const std::string p = tempPath(dir, name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return p;
  };
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  // A JPEG header that claims 60000 × 60000 pixels in a few bytes.
  std::vector<uint8_t> liar = bytes;
  for (size_t k = 0; k + 8 < liar.size(); ++k)
    if (liar[k] == 0xFF && liar[k + 1] == 0xC0) {
      liar[k + 5] = 0xEA, liar[k + 6] = 0x60, liar[k + 7] = 0xEA, liar[k + 8] = 0x60;
      break;
    }
  liar.resize(600);
  for (const std::string& p : {write("cut.jpg", cut), write("liar.jpg", liar), write("noise.png", {1, 2, 3, 4, 5}),
                               write("empty.tif", {}), tempPath(dir, "missing.png"), std::string(dir.path().toStdString())}) {
    const Thumbnails t = LoadFileThumbnails(p, ThumbnailOptions{});
    EXPECT_FALSE(t.HasAny()) << p;
    EXPECT_EQ(t.imageFlags, 0) << p;
  }
}

// An image far larger than a thumbnail needs, in the formats read row by row (a 36 MB grey PNG, a 36 MB FITS
// file of 16-bit samples): its thumbnails come from a reduced picture, with a few megabytes, not from the
// whole image and its 24-bit copy.
TEST(LoadFileThumbnails, AHugeImageIsReducedAsItIsReadWithLittleMemory) {
  QTemporaryDir dir;
  QImage grey(6000, 6000, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.height(); ++y) std::memset(grey.scanLine(y), y < 3000 ? 220 : 30, 6000);
  const std::string png = tempPath(dir, "huge.png");
  ASSERT_TRUE(browse_fixtures::Save(png, grey));
  PackedDib deep = PackedDib::Create(3000, 2000, 48);
  for (int y = 0; y < 2000; ++y)
    for (size_t x = 0; x < 6 * 3000; x += 2) deep.bits()[deep.stride() * static_cast<size_t>(y) + x + 1] = y < 1000 ? 20 : 200;
  const std::string fits = tempPath(dir, "huge.fits");
  ASSERT_EQ(WriteFitsImage(Utf8ToW(fits), deep.get(), FitsKeywords{}), 0);
  deep = PackedDib();
  struct Case {
    std::string path;
    int w, h, bits;
    uint16_t flags;
  } cases[] = {{png, 6000, 6000, 8, kImageGrey8}, {fits, 3000, 2000, 48, 0}};
  ThumbnailOptions o;
  o.astronomy = true;
  for (const Case& c : cases) {
    brivo::testing::HeapPeakScope heap;
    const Thumbnails t = LoadFileThumbnails(c.path, o);
    if (BRIVO_HEAP_PEAK) {
      EXPECT_LT(heap.Peak(), 12 << 20) << c.path;
    }
    EXPECT_EQ(t.imageWidth, c.w) << c.path;
    EXPECT_EQ(t.imageHeight, c.h) << c.path;
    EXPECT_EQ(t.imageBitCount, c.bits) << c.path;
    EXPECT_EQ(t.imageFlags, c.flags) << c.path;
    ASSERT_EQ(t.largeRows.size(), Stride24(t.largeWidth) * static_cast<size_t>(t.largeHeight)) << c.path;
    EXPECT_EQ(t.largeWidth, 96) << c.path;
    // The light half above, the dark one below (rows bottom-up).
    const uint8_t top = t.largeRows[Stride24(96) * static_cast<size_t>(t.largeHeight - 1)], bottom = t.largeRows[0];
    EXPECT_GT(top, bottom) << c.path;
  }
}
