// A network camera's still: the copy the library's callback makes and the bitmap made of it.
#include <gtest/gtest.h>

#include <cstring>

#include "capture/net_still.h"
#include "image/imagefile.h"
#include "picfile/picfile.h"

namespace {

StrelnetBitmapHeader Header(int w, int h, uint32_t compression = 0, uint32_t sizeImage = 0) {
  StrelnetBitmapHeader hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 24;
  hd.biCompression = compression;
  hd.biSizeImage = sizeImage;
  return hd;
}

}  // namespace

TEST(NetworkStill, TheCopyTakesTheCallbacksSizeOrTheHeaders) {
  std::vector<uint8_t> rows(4 * 12 * 3 + 64, 0x5A);  // rows of 5 pixels: 16 bytes each, and more behind them
  const StrelnetBitmapHeader hd = Header(5, 3);
  auto given = CopyNetworkStill(rows.data(), 20, &hd, 2);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->data.size(), 20u);
  EXPECT_EQ(given->type, 2);
  auto sized = CopyNetworkStill(rows.data(), 0, &hd, 0);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->data.size(), 48u);  // 3 rows of 16 bytes, not whatever block holds them
  const StrelnetBitmapHeader jpeg = Header(5, 3, 0x4745504A, 30);
  EXPECT_EQ(CopyNetworkStill(rows.data(), 0, &jpeg, 0)->data.size(), 30u);
  const StrelnetBitmapHeader unsized = Header(5, 3, 0x4745504A);
  EXPECT_FALSE(CopyNetworkStill(rows.data(), 0, &unsized, 0));
  EXPECT_FALSE(CopyNetworkStill(nullptr, 20, &hd, 0));
  EXPECT_FALSE(CopyNetworkStill(rows.data(), 20, nullptr, 0));
}

TEST(NetworkStill, PlainAndJpegStillsBecomeBitmapsOthersAreDropped) {
  NetworkStill plain;
  plain.header = Header(5, 3);
  for (int i = 0; i < 48; ++i) plain.data.push_back(static_cast<uint8_t>(i));
  PackedDib dib = NetworkStillDib(plain);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib.width(), 5);
  EXPECT_EQ(std::memcmp(dib.bits(), plain.data.data(), 48), 0);
  plain.data.resize(47);  // a row short
  EXPECT_FALSE(NetworkStillDib(plain));

  // A JPEG still made by the image-file library from a 16 x 8 bitmap.
  PackedDib source = PackedDib::Create(16, 8, 24);
  std::memset(source.bits(), 0x80, 16 * 3 * 8);
  PicFileInfo info{};
  uint64_t size = 0;
  void* block = PicFile_SaveMemory(source.get(), PICFILE_JPEG, &info, &size);
  ASSERT_NE(block, nullptr);
  NetworkStill jpeg;
  jpeg.header = Header(16, 8, 0x4745504A, static_cast<uint32_t>(size));
  jpeg.data.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  PicFile_Free(block);
  PackedDib decoded = NetworkStillDib(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.width(), 16);
  EXPECT_EQ(decoded.header()->biHeight, 8);
  jpeg.header.biCompression = 0x34363248;  // "H264": dropped
  EXPECT_FALSE(NetworkStillDib(jpeg));
}
