/*
 * Pins the lookup tables, the path selection, the row stride and the conversion functions to
 * values that can be checked by hand. Sources are filled with simple patterns, so the expected
 * sample follows from its position. Tests that read the YUV tables fill them first, which lets
 * them run alone or in any order. The forced processor path is shared by the whole process, so the
 * test that sets it also clears it.
 */
#include "kernels/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/layout.h"
#include "kernels/tables.h"

namespace brivo {
namespace {

TEST(Tables, LoadTimeValues) {
  InitLumaTables();
  InitYuvToRgbTables();
  // 1.164 * (0 - 16) = -18.6 is cut toward zero to -18, not rounded down to -19; at 255 the
  // product 278.2 becomes 278.
  EXPECT_EQ(YuvLuma[0], -18);
  EXPECT_EQ(YuvLuma[16], 0);
  EXPECT_EQ(YuvLuma[233], 252);
  EXPECT_EQ(YuvLuma[255], 278);
  EXPECT_EQ(YuvChroma2018[0], -258);
  EXPECT_EQ(YuvChroma2018[255], 256);
  EXPECT_EQ(YuvChroma1596[0], -204);  // -204.288 toward zero
  EXPECT_DOUBLE_EQ(LumaR[255], 255 * 0.299);
  // Each integer entry is truncated separately, so the three shares of white add up to 254 rather
  // than 255.
  EXPECT_EQ(LumaRInt[255], 76);
  EXPECT_EQ(LumaGInt[255], 149);
  EXPECT_EQ(LumaBInt[255], 29);
}

TEST(Cpu, DetectionAndForcing) {
  EXPECT_TRUE(CpuSupports(CpuPath::Scalar));
  EXPECT_EQ(CpuSupports(CpuPath::Avx2), CpuHasAvx2());
  EXPECT_TRUE(ForceCpuPath(CpuPath::Scalar));
  EXPECT_EQ(ActiveCpuPath(), CpuPath::Scalar);
  // The forced path has to go before the automatic choice can be observed, and leaving it set
  // would carry over into later tests.
  ClearForcedCpuPath();
  if (CpuHasAvx2()) {
    EXPECT_EQ(ActiveCpuPath(), CpuPath::Avx2);
  }
}

TEST(Layout, RowPitchRoundsToFourBytes) {
  EXPECT_EQ(RowPitch(3, 3, 2), 20u);
  EXPECT_EQ(RowPitch(3, 3, 1), 12u);
  EXPECT_EQ(RowPitch(4, 3, 1), 12u);
  EXPECT_EQ(RowPitch(5, 1, 1), 8u);
}

TEST(ConvertUshortToByte, ShiftsByDepthInAndOutOfPlace) {
  const int w = 5;
  const int h = 3;
  const int n = 3;
  // RowPitch counts bytes; half of it is the stride in 16-bit samples. Here 30 bytes are padded to
  // 32, which gives 16 samples.
  const size_t pitch16 = RowPitch(w, n, 2) / 2;
  std::vector<uint16_t> src(pitch16 * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * n; ++i) src[y * pitch16 + i] = static_cast<uint16_t>((y * 977 + i * 131) % 4096);
  }
  // Both ends of the shift by 4: 4095 gives 255, while 15 loses all its bits and gives 0.
  src[0] = 4095;
  src[1] = 15;
  std::vector<uint8_t> out(RowPitch(w, n, 1) * h, 0xEE);
  ConvertUshortToByte(src.data(), out.data(), w, h, n, 12);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  const size_t pitch8 = RowPitch(w, n, 1);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * n; ++i) ASSERT_EQ(out[y * pitch8 + i], src[y * pitch16 + i] >> 4);
  }
  // The 8-bit rows end up in the front part of the same buffer with their own 16-byte stride. Only
  // 15 bytes per row are compared, as the last one is padding.
  auto inplace = src;
  ConvertUshortToByte(inplace.data(), reinterpret_cast<uint8_t*>(inplace.data()), w, h, n, 12);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t*>(inplace.data()) + y * pitch8, out.data() + y * pitch8, w * n));
  }
  // Depth 8 keeps the low byte.
  std::vector<uint16_t> v8 = {0x1234, 0x00AB, 0x00FF, 0};
  std::vector<uint8_t> o8(4);
  ConvertUshortToByte(v8.data(), o8.data(), 3, 1, 1, 8);
  EXPECT_EQ(o8[0], 0x34);
  EXPECT_EQ(o8[1], 0xAB);
  EXPECT_EQ(o8[2], 0xFF);
}

TEST(CropImageInPlace, MovesRectangleAndTrailer) {
  const int fw = 6;
  const int fh = 4;
  std::vector<uint8_t> buf(fw * fh * 2 + 5);
  // Every byte holds its own index, from 0 to 52, so a misplaced byte is noticed at once. The
  // image takes 48 bytes and the trailer 5.
  std::iota(buf.begin(), buf.end(), 0);
  const auto orig = buf;
  CropImageInPlace(buf.data(), fw, fh, 2, 3, 3, 1, 2, 5);
  for (int y = 0; y < 3; ++y) {
    for (int b = 0; b < 4; ++b) EXPECT_EQ(buf[y * 4 + b], orig[(1 + y) * fw * 2 + 3 * 2 + b]);
  }
  // Three rows of two 2-byte pixels take 12 bytes, so the trailer has to start at byte 12.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[12 + i], orig[fw * fh * 2 + i]);
  // Full size at (0, 0): unchanged, trailer onto itself.
  buf = orig;
  CropImageInPlace(buf.data(), fw, fh, fw, fh, 0, 0, 2, 5);
  EXPECT_EQ(buf, orig);
  // A rectangle outside the frame changes nothing.
  CropImageInPlace(buf.data(), fw, fh, 4, 4, 3, 1, 2, 5);
  // Left 3 plus width 4 is 7, beyond the full width of 6, so the call must return before it moves
  // anything.
  EXPECT_EQ(buf, orig);
}

TEST(StretchImageHeight, CopiesAndAveragesRows) {
  const int w = 3;
  const size_t pitch = RowPitch(w, 3, 1);
  std::vector<uint8_t> src(pitch * 100, 0);
  for (int r = 0; r < 100; ++r) {
    // The largest value is 99 * 2 + 8 = 206, so nothing wraps, and neighbouring rows differ by 2,
    // which makes their mean exact.
    for (size_t i = 0; i < w * 3; ++i) src[r * pitch + i] = static_cast<uint8_t>(r * 2 + i);
  }
  std::vector<uint8_t> dst(pitch * 200, 0xEE);
  StretchImageHeight(100, 200, w, dst.data(), src.data(), 3);
  for (int i = 0; i < 200; ++i) {
    const int q = i / 2;
    for (size_t b = 0; b < w * 3; ++b) {
      const int want =
          (i % 2 == 0) ? src[q * pitch + b] : (src[q * pitch + b] + src[std::min(q + 1, 99) * pitch + b]) / 2;
      ASSERT_EQ(dst[i * pitch + b], want) << i;
    }
  }
  // 100 -> 250: rows beyond 200 use the last source row, nothing read past it.
  std::vector<uint8_t> big(pitch * 250, 0);
  StretchImageHeight(100, 250, w, big.data(), src.data(), 3);
  // Here k is 2 and 249 / 2 = 124 is held at row 99. The row after it is held there too, so the
  // mean is row 99 itself.
  EXPECT_EQ(big[249 * pitch], src[99 * pitch]);
}

TEST(ShrinkImageWidth, AveragesKPixelsFromCentredStart) {
  std::vector<uint8_t> src(RowPitch(1030, 3, 1) * 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> dst(RowPitch(512, 3, 1) * 2);
  ShrinkImageWidth(1030, 512, 2, dst.data(), src.data());
  const size_t sp = RowPitch(1030, 3, 1);
  const size_t dp = RowPitch(512, 3, 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 512; ++x) {
      for (int c = 0; c < 3; ++c) {
        // The factor is 2 and (1030 - 1024) / 2 = 3, so output pixel x averages source pixels 3 +
        // 2x and 4 + 2x.
        const int a = src[y * sp + (3 + 2 * x) * 3 + c];
        const int b = src[y * sp + (3 + 2 * x + 1) * 3 + c];
        ASSERT_EQ(dst[y * dp + x * 3 + c], (a + b) / 2);
      }
    }
  }
}

TEST(ConvertYuv422ToRgb24, TableValuesClampedAndPairsShareChroma) {
  InitYuvToRgbTables();
  // b0 red chroma, b1 luma 1, b2 blue chroma, b3 luma 2.
  const uint8_t src[8] = {128, 16, 128, 235, 255, 233, 0, 16};
  uint8_t dst[12];
  ConvertYuv422ToRgb24(src, dst, 2, 2);
  // Chroma 128 is neutral and luma 16 is black, so all three channels are 0.
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 0);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], 254);  // trunc(1.164 * 219) = 254
  EXPECT_EQ(dst[4], 254);
  EXPECT_EQ(dst[5], 254);
  // Y 252, V +127, U -128: R = 252 + 202 clamps to 255; B = 252 - 258 clamps to 0.
  EXPECT_EQ(dst[6], 255);
  // Green takes 103 from V and -50 from U, each already truncated in its table.
  EXPECT_EQ(dst[7], 199);  // 252 - (103 - 50)
  EXPECT_EQ(dst[8], 0);
  EXPECT_EQ(dst[11], 0);  // Y 0 + (-258)
  uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
  ConvertYuv422ToRgb24(src, untouched, 1, 1);  // width * height / 2 == 0
  EXPECT_EQ(untouched[0], 1);
}

}  // namespace
}  // namespace brivo
