#include "formats/standalone_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/tables.h"

namespace brivo {
namespace {

constexpr uint8_t kUntouched = 0xA5;

uint32_t FourCC(const char* s) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

size_t Pitch(int width, int bytesPerPixel) { return (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3}; }

struct Bgr {
  int b, g, r;
};

// A raw mosaic of a picture, read straight from the FourCC's letters: the
// letter at (y & 1) * 2 + (x & 1) names the filter colour of that sample.
template <typename T>
std::vector<T> Mosaic(const std::string& code, int width, int height, Bgr (*picture)(int x, int y)) {
  std::vector<T> raw(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Bgr c = picture(x, y);
      const char letter = code[static_cast<size_t>((y & 1) * 2 + (x & 1))];
      raw[static_cast<size_t>(y) * width + x] = static_cast<T>(letter == 'R' ? c.r : letter == 'G' ? c.g : c.b);
    }
  }
  return raw;
}

class StandaloneImage : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLumaTables();
    InitYuvToRgbTables();
  }
};

// Three picture rows of one colour on top of a picture of another colour:
// rows 0 and 1 see only the first colour, rows from 4 down only the second.
constexpr Bgr kTop{30, 100, 200};
constexpr Bgr kRest{220, 60, 10};
Bgr TopAndRest(int, int y) { return y < 3 ? kTop : kRest; }

TEST_F(StandaloneImage, EveryFourCCRebuildsTheColoursOfItsMosaicBottomUp) {
  constexpr int kW = 9, kH = 8;
  struct Case {
    const char* fourcc;  // passed to the demosaic
    const char* cell;    // the cell the mosaic is made with
  };
  const Case cases[] = {{"GBRG", "GBRG"}, {"RGGB", "RGGB"}, {"BGGR", "BGGR"}, {"GRBG", "GRBG"}, {"ABCD", "GBRG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    const auto raw = Mosaic<uint8_t>(c.cell, kW, kH, TopAndRest);
    for (int bits : {24, 32}) {
      const int bpp = bits / 8;
      const size_t pitch = Pitch(kW, bpp);
      std::vector<uint8_t> out(pitch * kH, kUntouched);
      DeBayerV2(FourCC(c.fourcc), kW, kH, raw.data(), out.data(), 8, static_cast<uint8_t>(bits));
      for (int mem = 0; mem < kH; ++mem) {
        const int pictureRow = kH - 1 - mem;
        if (pictureRow == 2 || pictureRow == 3) continue;  // mix both colours
        const Bgr want = pictureRow < 2 ? kTop : kRest;
        for (int x = 0; x < kW; ++x) {
          const uint8_t* p = &out[mem * pitch + static_cast<size_t>(x) * bpp];
          ASSERT_EQ(p[0], want.b) << "memory row " << mem << " x " << x;
          ASSERT_EQ(p[1], want.g) << "memory row " << mem << " x " << x;
          ASSERT_EQ(p[2], want.r) << "memory row " << mem << " x " << x;
          if (bpp == 4) {
            ASSERT_EQ(p[3], kUntouched) << "the fourth byte is not written";
          }
        }
        for (size_t pad = static_cast<size_t>(kW) * bpp; pad < pitch; ++pad)
          EXPECT_EQ(out[mem * pitch + pad], kUntouched);
      }
    }
  }
}

TEST_F(StandaloneImage, FlatMosaicOfFourByFourGivesTheValueEverywhere) {
  const std::vector<uint8_t> raw(16, 100);
  std::vector<uint8_t> out(4 * 4 * 4, kUntouched);
  DeBayerV2(FourCC("RGGB"), 4, 4, raw.data(), out.data(), 8, 32);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 4 == 3 ? kUntouched : 100) << i;
}

TEST_F(StandaloneImage, DeepMosaicToBytesIsTheSixteenBitResultShifted) {
  constexpr int kW = 7, kH = 6;  // odd width: both outputs carry row padding
  std::mt19937 rng(7);
  for (int depth : {9, 12, 16}) {
    SCOPED_TRACE(depth);
    std::vector<uint16_t> raw(kW * kH);
    for (auto& v : raw) v = static_cast<uint16_t>(rng() & ((1u << depth) - 1));
    for (int spp : {3, 4}) {
      std::vector<uint16_t> wide(Pitch(kW, spp * 2) / 2 * kH, 0);
      std::vector<uint8_t> narrow(Pitch(kW, spp) * kH, kUntouched);
      DeBayerV2(FourCC("BGGR"), kW, kH, raw.data(), wide.data(), static_cast<uint8_t>(depth),
                static_cast<uint8_t>(spp * 16));
      DeBayerV2(FourCC("BGGR"), kW, kH, raw.data(), narrow.data(), static_cast<uint8_t>(depth),
                static_cast<uint8_t>(spp * 8));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          for (int c = 0; c < 3; ++c) {
            const uint16_t w = wide[y * Pitch(kW, spp * 2) / 2 + static_cast<size_t>(x) * spp + c];
            ASSERT_LT(w, 1u << depth);
            ASSERT_EQ(narrow[y * Pitch(kW, spp) + static_cast<size_t>(x) * spp + c], w >> (depth - 8));
          }
          if (spp == 4) {
            ASSERT_EQ(narrow[y * Pitch(kW, spp) + static_cast<size_t>(x) * spp + 3], kUntouched)
                << "the fourth byte is not written";
          }
        }
      }
    }
  }
}

TEST_F(StandaloneImage, UnsupportedCombinationsWriteNothing) {
  const std::vector<uint16_t> raw(64 * 64, 0x0101);
  struct Case {
    const char* name;
    const char* fourcc;
    int width, height, depth, bits;
    bool nullInput = false, nullOutput = false;
  };
  const Case cases[] = {
      {"mosaic below 8 bits", "RGGB", 8, 8, 7, 24},
      {"mosaic above 16 bits", "RGGB", 8, 8, 17, 48},
      {"8-bit mosaic to 48 bits", "RGGB", 8, 8, 8, 48},
      {"8-bit mosaic to 64 bits", "GRBG", 8, 8, 8, 64},
      {"mosaic below 4 pixels", "RGGB", 3, 8, 8, 24},
      {"deep mosaic below 4 pixels", "RGGB", 8, 3, 12, 24},
      {"output of 16 bits", "RGGB", 8, 8, 8, 16},
      {"grey of 16 bits", "YYYY", 8, 8, 16, 24},
      {"grey of 16 bits, wide", "YYYY", 8, 8, 16, 48},
      {"8-bit grey to 48 bits", "YYYY", 8, 8, 8, 48},
      {"grey to 8 bits", "YYYY", 8, 8, 8, 8},
      {"zero width", "RGGB", 0, 8, 8, 24},
      {"negative height", "YYYY", 8, -2, 8, 24},
      {"null input", "RGGB", 8, 8, 8, 24, true, false},
      {"null output", "YUY2", 8, 8, 8, 24, false, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64 * 64 * 8, kUntouched);
    DeBayerV2(FourCC(c.fourcc), c.width, c.height, c.nullInput ? nullptr : raw.data(),
              c.nullOutput ? nullptr : out.data(), static_cast<uint8_t>(c.depth), static_cast<uint8_t>(c.bits));
    EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), static_cast<std::ptrdiff_t>(out.size())) << c.name;
  }
}

TEST_F(StandaloneImage, GreyIsCopiedTopDownIntoEverySample) {
  constexpr int kW = 3, kH = 2;  // 9-byte rows pad to 12
  const uint8_t grey8[kW * kH] = {1, 2, 3, 4, 5, 6};
  const uint16_t grey12[kW * kH] = {0x010, 0x0FF, 0xFFF, 0x800, 0x123, 0x001};

  std::vector<uint8_t> out(Pitch(kW, 3) * kH, kUntouched);
  DeBayerV2(FourCC("YYYY"), kW, kH, grey8, out.data(), 8, 24);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, kUntouched, kUntouched, kUntouched,  //
                                       4, 4, 4, 5, 5, 5, 6, 6, 6, kUntouched, kUntouched, kUntouched}));

  std::vector<uint8_t> out32(kW * 4 * kH, kUntouched);
  DeBayerV2(FourCC("YYYY"), kW, kH, grey12, out32.data(), 12, 32);
  for (int i = 0; i < kW * kH; ++i) {
    const uint8_t v = static_cast<uint8_t>(grey12[i] >> 4);
    EXPECT_EQ((std::array<uint8_t, 4>{out32[i * 4], out32[i * 4 + 1], out32[i * 4 + 2], out32[i * 4 + 3]}),
              (std::array<uint8_t, 4>{v, v, v, 0}))
        << i;
  }

  std::vector<uint16_t> out48(Pitch(kW, 6) / 2 * kH, 0xBEEF);
  DeBayerV2(FourCC("YYYY"), kW, kH, grey12, out48.data(), 12, 48);
  EXPECT_EQ(out48, (std::vector<uint16_t>{0x010, 0x010, 0x010, 0x0FF, 0x0FF, 0x0FF, 0xFFF, 0xFFF, 0xFFF, 0xBEEF,
                                          0x800, 0x800, 0x800, 0x123, 0x123, 0x123, 0x001, 0x001, 0x001, 0xBEEF}));
}

TEST_F(StandaloneImage, PackedYuvIsConvertedWhateverTheDepths) {
  // V = U = 128 carry no colour: luma 235 is white (254 after the studio
  // range), luma 16 black.
  const uint8_t yuv[4] = {128, 235, 128, 16};
  for (const char* code : {"YUY2", "YUYV"}) {
    std::vector<uint8_t> out(8, kUntouched);
    DeBayerV2(FourCC(code), 2, 1, yuv, out.data(), 16, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{254, 254, 254, 0, 0, 0, kUntouched, kUntouched})) << code;
  }
}

TEST_F(StandaloneImage, DeBayerIsTheTwentyFourBitForm) {
  const auto raw = Mosaic<uint8_t>("GRBG", 6, 5, TopAndRest);
  std::vector<uint8_t> a(Pitch(6, 3) * 5, 1), b(Pitch(6, 3) * 5, 1);
  DeBayer(FourCC("GRBG"), 6, 5, raw.data(), a.data(), 8);
  DeBayerV2(FourCC("GRBG"), 6, 5, raw.data(), b.data(), 8, 24);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::count(a.begin(), a.end(), 1), static_cast<std::ptrdiff_t>(a.size()));
}

// ---------------------------------------------------------------------------
// Focus measure.

TEST_F(StandaloneImage, ClarityIsTheVarianceOfTheCentreWindowOnly) {
  // 10 x 10: the window is 2 x 2 at column 4, row 4; everything else is noise.
  std::mt19937 rng(3);
  std::vector<uint8_t> grey(Pitch(10, 1) * 10);
  for (auto& v : grey) v = static_cast<uint8_t>(rng());
  const uint8_t window[4] = {0, 10, 20, 30};  // mean 15, variance 125
  grey[4 * 12 + 4] = window[0];
  grey[4 * 12 + 5] = window[1];
  grey[5 * 12 + 4] = window[2];
  grey[5 * 12 + 5] = window[3];
  EXPECT_DOUBLE_EQ(CalcClarityFactor(grey.data(), 8, 10, 10), 125.0);

  // Colour: red 100 alone is grey 29 (0.299); were blue and red swapped it
  // would be 11. Grey levels 29, 0, 29, 0 have variance 210.25.
  for (int bits : {24, 32}) {
    const int bpp = bits / 8;
    const size_t pitch = Pitch(10, bpp);
    std::vector<uint8_t> img(pitch * 10);
    for (auto& v : img) v = static_cast<uint8_t>(rng());
    for (int y = 4; y < 6; ++y) {
      for (int x = 4; x < 6; ++x) {
        uint8_t* p = &img[y * pitch + static_cast<size_t>(x) * bpp];
        p[0] = p[1] = 0;
        p[2] = (x == y) ? 100 : 0;
      }
    }
    EXPECT_DOUBLE_EQ(CalcClarityFactor(img.data(), bits, 10, 10), 210.25) << bits;
  }
}

TEST_F(StandaloneImage, ClarityIsZeroForFlatImagesAndInvalidArguments) {
  const std::vector<uint8_t> flat(64 * 64 * 4, 77);
  EXPECT_EQ(CalcClarityFactor(flat.data(), 24, 50, 40), 0.0);
  EXPECT_EQ(CalcClarityFactor(flat.data(), 8, 4, 40), 0.0);
  EXPECT_EQ(CalcClarityFactor(flat.data(), 8, 40, 4), 0.0);
  EXPECT_EQ(CalcClarityFactor(flat.data(), 16, 40, 40), 0.0);
  EXPECT_EQ(CalcClarityFactor(nullptr, 8, 40, 40), 0.0);
  EXPECT_EQ(CalcClarityFactor(flat.data(), 32, -40, 40), 0.0);
}

// ---------------------------------------------------------------------------
// One-shot white balance.

template <typename T>
struct Bitmap {
  int width, height;
  size_t pitch;  // in samples
  std::vector<T> data;
  Bitmap(int w, int h, Bgr fill) : width(w), height(h), pitch(Pitch(w, 3 * sizeof(T)) / sizeof(T)) {
    data.assign(pitch * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, fill);
  }
  // (x, y) of the picture, y from the top: the bitmap stores it bottom-up.
  T* At(int x, int y) { return &data[static_cast<size_t>(height - 1 - y) * pitch + static_cast<size_t>(x) * 3]; }
  void Set(int x, int y, Bgr c) {
    T* p = At(x, y);
    p[0] = static_cast<T>(c.b);
    p[1] = static_cast<T>(c.g);
    p[2] = static_cast<T>(c.r);
  }
  std::array<int, 3> Get(int x, int y) {
    T* p = At(x, y);
    return {p[0], p[1], p[2]};
  }
};

TEST_F(StandaloneImage, AwbScalesTheWholeImageByTheWindowsGreyWorldGains) {
  // Window mean red 100, green 200, blue 50: kr 512, kb 1024, so gains red 2,
  // green 1, blue 4, applied to every pixel with saturation.
  Bitmap<uint8_t> img(6, 4, {10, 20, 30});
  img.Set(1, 1, {50, 200, 100});
  img.Set(2, 1, {50, 200, 100});
  img.Set(0, 0, {70, 255, 130});
  img.data[18] = img.data[19] = 7;  // row padding is not a sample
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 6, 4, 1, 1, 3, 2, 8), S_OK);
  EXPECT_EQ(img.Get(1, 1), (std::array<int, 3>{200, 200, 200}));
  EXPECT_EQ(img.Get(5, 3), (std::array<int, 3>{40, 20, 60}));
  EXPECT_EQ(img.Get(0, 0), (std::array<int, 3>{255, 255, 255})) << "saturated";
  EXPECT_EQ(img.data[18], 7);
  EXPECT_EQ(img.data[19], 7);

  // The same gains on a 16-bit image of 12 bits; samples above 4095 read as 4095.
  Bitmap<uint16_t> deep(4, 2, {0, 0, 0});
  deep.Set(0, 0, {500, 2000, 1000});
  deep.Set(1, 0, {0xFFFF, 0xFFFF, 0x1000});
  EXPECT_EQ(AwbOnceStandalone(deep.data.data(), 4, 2, 0, 0, 1, 1, 12), S_OK);
  EXPECT_EQ(deep.Get(0, 0), (std::array<int, 3>{2000, 2000, 2000}));
  EXPECT_EQ(deep.Get(1, 0), (std::array<int, 3>{4095, 4095, 4095}));
}

TEST_F(StandaloneImage, AwbWindowRowsCountFromTheTopOfThePicture) {
  // Only the top picture row has colour; it is the last row in memory.
  Bitmap<uint8_t> img(4, 4, {100, 100, 100});
  for (int x = 0; x < 4; ++x) img.Set(x, 0, {50, 200, 100});
  auto grey = img;
  EXPECT_EQ(AwbOnceStandalone(grey.data.data(), 4, 4, 0, 3, 4, 4, 8), S_FALSE) << "bottom row is grey";
  EXPECT_EQ(grey.data, img.data);
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 4, 4, -5, -5, 40, 1, 8), S_OK) << "clamped to the top row";
  EXPECT_EQ(img.Get(3, 0), (std::array<int, 3>{200, 200, 200}));
}

TEST_F(StandaloneImage, AwbLeavesTheImageAloneWhenThereIsNothingToCorrect) {
  struct Case {
    const char* name;
    Bgr fill;
    int left, top, right, bottom;
    HRESULT want;
  };
  const Case cases[] = {
      {"already grey", {90, 90, 90}, 0, 0, 8, 8, S_FALSE},
      {"no red", {90, 90, 0}, 0, 0, 8, 8, S_FALSE},
      {"no blue", {0, 90, 90}, 0, 0, 8, 8, S_FALSE},
      {"no green: gains not positive", {90, 0, 90}, 0, 0, 8, 8, S_FALSE},
      {"empty window", {10, 90, 20}, 3, 3, 3, 6, S_FALSE},
      {"window right of the image", {10, 90, 20}, 9, 0, 12, 8, S_FALSE},
      {"window below the image", {10, 90, 20}, 0, 8, 8, 12, S_FALSE},
  };
  for (const Case& c : cases) {
    Bitmap<uint8_t> img(8, 8, c.fill);
    const auto before = img.data;
    EXPECT_EQ(AwbOnceStandalone(img.data.data(), 8, 8, c.left, c.top, c.right, c.bottom, 8), c.want) << c.name;
    EXPECT_EQ(img.data, before) << c.name;
  }
}

TEST_F(StandaloneImage, AwbRefusesAQuotientBeyondThirtyTwoBits) {
  // One faint red sample among 256: red mean 1/256, so green x 256 / red is
  // about 4.3e9 and does not fit a signed 32-bit gain.
  Bitmap<uint16_t> img(16, 16, {65535, 65535, 0});
  img.Set(7, 7, {65535, 65535, 1});
  const auto before = img.data;
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 16, 16, 0, 0, 16, 16, 16), S_FALSE);
  EXPECT_EQ(img.data, before);
}

TEST_F(StandaloneImage, AwbOnSixteenBitsUsesFullTables) {
  Bitmap<uint16_t> img(3, 3, {16000, 64000, 32000});  // gains 4, 1, 2
  img.Set(2, 2, {20000, 1, 40000});
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 3, 3, 0, 0, 1, 1, 16), S_OK);
  EXPECT_EQ(img.Get(0, 0), (std::array<int, 3>{64000, 64000, 64000}));
  EXPECT_EQ(img.Get(2, 2), (std::array<int, 3>{65535, 1, 65535}));
}

TEST_F(StandaloneImage, AwbRejectsBadArguments) {
  Bitmap<uint16_t> img(2, 2, {10, 20, 30});
  const auto before = img.data;
  EXPECT_EQ(AwbOnceStandalone(nullptr, 2, 2, 0, 0, 2, 2, 8), E_POINTER);
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 2, 2, 0, 0, 2, 2, 17), E_INVALIDARG);
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 0, 2, 0, 0, 2, 2, 12), S_FALSE);
  EXPECT_EQ(AwbOnceStandalone(img.data.data(), 2, -1, 0, 0, 2, 2, 12), S_FALSE);
  EXPECT_EQ(img.data, before);
}

}  // namespace
}  // namespace brivo
