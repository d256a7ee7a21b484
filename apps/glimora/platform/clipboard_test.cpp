/*
 * Runs the system clipboard through round trips and through raw Qt MIME data, so both directions
 * are checked: what this program stores and what other programs offer or see. Small packed DIBs
 * are built byte by byte, stored or converted, then compared at fixed offsets. The tests share the
 * one real clipboard, and each successful set replaces what an earlier step left there.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <array>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "picfile/picfile.h"

namespace {

// A packed DIB of one 8-byte row: header and the row's first six bytes.
std::vector<uint8_t> OneRowDib(uint8_t width, uint8_t bits, const std::array<uint8_t, 6>& row) {
  // The single row holds six bytes of pixels in both uses (2 pixels of 3 bytes, or 1 pixel of 6),
  // and DIB rows are padded to a multiple of four, hence 8 bytes after the 40-byte header.
  std::vector<uint8_t> dib(40 + 8, 0);
  dib[0] = 40;
  dib[4] = width;
  dib[8] = 1;
  dib[12] = 1;
  dib[14] = bits;
  std::copy(row.begin(), row.end(), dib.begin() + 40);
  return dib;
}

TEST(SystemClipboard, BitmapsTextsFilesAndRegisteredFormats) {
  IClipboard& c = Clipboard();
  // 2 x 1, 24 bits (blue, green, red): red, blue.
  const std::vector<uint8_t> dib = OneRowDib(2, 24, {0, 0, 255, 255, 0, 0});
  ASSERT_TRUE(c.SetDib(dib));
  EXPECT_TRUE(c.HasDib());
  auto back = c.GetDib();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dib);
  ASSERT_TRUE(c.SetText(u"r\u00E9sum\u00E9\t1\r\n"));
  // Setting text must have dropped the picture, since each set replaces the whole content.
  EXPECT_FALSE(c.HasDib());
  EXPECT_EQ(c.GetText(), u"r\u00E9sum\u00E9\t1\r\n");
  ASSERT_TRUE(c.SetFiles({u"/tmp/a b.png", u"/tmp/c.tif"}, true));
  auto files = c.GetFiles();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->first, (std::vector<WString>{u"/tmp/a b.png", u"/tmp/c.tif"}));
  EXPECT_TRUE(files->second);
  const std::string format = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
  ASSERT_TRUE(c.SetData(format, {1, 2, 0, 3}));
  EXPECT_TRUE(c.HasFormat(format));
  EXPECT_EQ(c.GetData(format), (std::vector<uint8_t>{1, 2, 0, 3}));
  EXPECT_FALSE(c.GetFiles());
  EXPECT_EQ(ClipboardMimeType(format), "application/x-glimora-" + format);
}

// Reads a little-endian 32-bit value byte by byte, so alignment does not matter; the caller
// guarantees four bytes from that offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(SystemClipboard, ADeepPictureComesBackWholeAndOtherProgramsGetAPlainBitmapFile) {
  // 1 x 1, 48 bits: blue, green, red of 16 bits each.
  const std::vector<uint8_t> dib = OneRowDib(1, 48, {0x00, 0x10, 0x00, 0x80, 0xFF, 0xFF});
  ASSERT_TRUE(Clipboard().SetDib(dib));
  EXPECT_EQ(Clipboard().GetDib(), dib);
  const QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data("image/bmp");
  PicFileInfo info{};
  void* read = PicFile_OpenMemory(bmp.constData(), static_cast<uint64_t>(bmp.size()), &info);
  ASSERT_TRUE(read);
  const auto* h = static_cast<const uint8_t*>(read);
  // The offered file is reduced to 8 bits a channel: red 0xFFFF becomes 0xFF and green 0x8000
  // becomes 0x80, the high bytes.
  EXPECT_EQ(h[14], 24);
  EXPECT_EQ(h[40 + 2], 0xFF);  // red
  EXPECT_EQ(h[40 + 1], 0x80);  // green
  PicFile_Free(read);
  // A block shorter than its header claims is not offered.
  EXPECT_FALSE(Clipboard().SetDib(std::vector<uint8_t>(dib.begin(), dib.end() - 4)));
}

TEST(SystemClipboard, PicturesOfOtherProgramsArriveAsBottomUpDibs) {
  // A bitmap file stored top row first: 1 x 2, red above blue.
  QByteArray topDown(14 + 40 + 8, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) topDown[at + i] = static_cast<char>(v >> (8 * i));
  };
  topDown[0] = 'B';
  topDown[1] = 'M';
  put32(2, static_cast<uint32_t>(topDown.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 1);
  // A negative height marks rows stored top first; the converted block must come back with height
  // +2 and the rows swapped.
  put32(22, static_cast<uint32_t>(-2));
  topDown[26] = 1;
  topDown[28] = 24;
  topDown[54 + 2] = static_cast<char>(255);  // top: red
  topDown[58] = static_cast<char>(255);      // bottom: blue
  struct Case {
    const char* what;
    QMimeData* data;
  };
  auto* file = new QMimeData();
  file->setData("image/bmp", topDown);
  QImage picture(1, 2, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(0, 1, qRgb(0, 0, 255));
  auto* image = new QMimeData();
  image->setImageData(picture);
  for (const Case& c : {Case{"bitmap file", file}, Case{"image", image}}) {
    // The Qt clipboard takes ownership of the QMimeData, so the test never deletes it.
    QGuiApplication::clipboard()->setMimeData(c.data);
    ASSERT_TRUE(Clipboard().HasDib()) << c.what;
    const auto dib = Clipboard().GetDib();
    ASSERT_TRUE(dib) << c.what;
    ASSERT_GE(dib->size(), 40u) << c.what;
    EXPECT_EQ(U32(*dib, 0), 40u) << c.what;
    EXPECT_EQ(static_cast<int32_t>(U32(*dib, 8)), 2) << c.what;
    // The result may have 24 or 32 bits: 3 bytes round up to a stride of 4, and 4 bytes stay 4.
    const size_t bytes = dib->at(14) / 8u, stride = (bytes + 3) / 4 * 4;
    ASSERT_EQ(dib->size(), 40 + 2 * stride) << c.what;
    EXPECT_EQ(dib->at(40), 255) << c.what << ": the bottom row is blue";
    EXPECT_EQ(dib->at(40 + stride + 2), 255) << c.what << ": the top row is red";
  }
}

}  // namespace
