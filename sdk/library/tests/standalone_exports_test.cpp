// The stand-alone image exports as a program sees them: no camera, buffers of
// the caller's, tables built by the library's load step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "brivo/pylvex.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

TEST(StandaloneExports, FlatFourByFourMosaicGivesTheValueInEveryChannel) {
  const std::vector<uint8_t> raw(16, 100);
  std::vector<uint8_t> out(4 * 3 * 4, kUntouched);
  Pylvex_deBayerV2(FourCC("RGGB"), 4, 4, raw.data(), out.data(), 8, 24);
  EXPECT_EQ(std::count(out.begin(), out.end(), 100), 48);
  std::fill(out.begin(), out.end(), kUntouched);
  Pylvex_deBayer(FourCC("RGGB"), 4, 4, raw.data(), out.data(), 8);
  EXPECT_EQ(std::count(out.begin(), out.end(), 100), 48);
}

TEST(StandaloneExports, EachBayerCodeReadsItsCellRowByRow) {
  // A mosaic of a picture that is blue 30, green 100, red 200 everywhere,
  // laid out by the code's letters; an unknown code reads as "GBRG".
  constexpr int kW = 8, kH = 6;
  const struct {
    uint32_t fourcc;
    const char* cell;
  } cases[] = {{FourCC("GBRG"), "GBRG"},
               {FourCC("RGGB"), "RGGB"},
               {FourCC("BGGR"), "BGGR"},
               {FourCC("GRBG"), "GRBG"},
               {FourCC("XXXX"), "GBRG"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> raw(kW * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const char letter = c.cell[(y & 1) * 2 + (x & 1)];
        raw[y * kW + x] = letter == 'R' ? 200 : letter == 'G' ? 100 : 30;
      }
    }
    std::vector<uint8_t> out(kW * 3 * kH, kUntouched);
    Pylvex_deBayerV2(c.fourcc, kW, kH, raw.data(), out.data(), 8, 24);
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_EQ((std::array<uint8_t, 3>{out[i], out[i + 1], out[i + 2]}), (std::array<uint8_t, 3>{30, 100, 200}))
          << c.cell << " pixel " << i / 3;
    }
  }
}

TEST(StandaloneExports, GreyFramesOfSixteenBitsWriteNothingAndTwelveBitsShiftByFour) {
  const std::vector<uint16_t> grey = {0x0FFF, 0x0ABC, 0x0010, 0x0001, 0x0800, 0x0123, 0x0456, 0x0789};  // 4 x 2
  std::vector<uint8_t> out(4 * 3 * 2, kUntouched);
  Pylvex_deBayerV2(FourCC("YYYY"), 4, 2, grey.data(), out.data(), 16, 24);
  EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), 24);
  Pylvex_deBayerV2(FourCC("YYYY"), 4, 2, grey.data(), out.data(), 12, 24);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], grey[i / 3] >> 4) << i;
}

TEST(StandaloneExports, ClarityFactorIsZeroForAFlatImageOrASideBelowFive) {
  std::vector<uint8_t> img(40 * 40 * 3, 90);
  EXPECT_EQ(Pylvex_calc_ClarityFactor(img.data(), 24, 40, 40), 0.0);
  EXPECT_EQ(Pylvex_calc_ClarityFactor(img.data(), 24, 4, 40), 0.0);
  EXPECT_EQ(Pylvex_calc_ClarityFactor(nullptr, 8, 40, 40), 0.0);
  img[(20 * 40 + 20) * 3 + 1] = 0;  // one darker pixel in the centre window
  EXPECT_GT(Pylvex_calc_ClarityFactor(img.data(), 24, 40, 40), 0.0);
}

TEST(StandaloneExports, AwbOnceLeavesGreyAloneAndBalancesAColourCast) {
  // 4 x 2 bitmap, rows of 12 bytes, blue green red.
  std::vector<uint8_t> img(24);
  for (size_t i = 0; i < img.size(); i += 3) {
    img[i] = 60;
    img[i + 1] = 60;
    img[i + 2] = 60;
  }
  const auto grey = img;
  EXPECT_EQ(DllAwbOnce(img.data(), 4, 2, 0, 0, 4, 2, 8), S_FALSE);
  EXPECT_EQ(img, grey);

  // Window mean red 100, green 200, blue 50: gains red 2, green 1, blue 4.
  for (size_t i = 0; i < img.size(); i += 3) {
    img[i] = 50;
    img[i + 1] = 200;
    img[i + 2] = 100;
  }
  img[0] = 10;  // one pixel outside the window (bottom row in memory) changes too
  img[2] = 20;
  EXPECT_EQ(DllAwbOnce(img.data(), 4, 2, 0, 0, 4, 1, 8), S_OK);
  EXPECT_EQ((std::array<uint8_t, 3>{img[12], img[13], img[14]}), (std::array<uint8_t, 3>{200, 200, 200}));
  EXPECT_EQ((std::array<uint8_t, 3>{img[0], img[1], img[2]}), (std::array<uint8_t, 3>{40, 200, 40}));

  EXPECT_EQ(DllAwbOnce(nullptr, 4, 2, 0, 0, 4, 2, 8), E_POINTER);
}

TEST(StandaloneExports, AwbOnceOnDeepSamplesAboveTheDepthStaysInsideItsTables) {
  std::vector<uint16_t> img(2 * 3 * 2, 0);      // 2 x 2, rows of 12 bytes
  const uint16_t window[3] = {250, 1000, 500};  // top picture row: memory row 1
  for (int x = 0; x < 2; ++x) std::copy(window, window + 3, img.begin() + 6 + x * 3);
  img[0] = img[1] = img[2] = 0xFFFF;  // far above 10 bits
  EXPECT_EQ(DllAwbOnce(img.data(), 2, 2, 0, 0, 2, 1, 10), S_OK);
  EXPECT_EQ((std::vector<uint16_t>(img.begin(), img.begin() + 3)), (std::vector<uint16_t>{1023, 1023, 1023}));
  EXPECT_EQ((std::vector<uint16_t>(img.begin() + 6, img.begin() + 9)), (std::vector<uint16_t>{1000, 1000, 1000}));
}

}  // namespace
