/*
 * Exercises the bitmap grabs and pixel conversions on small frames built in memory, so no camera
 * is needed. Most grab tests start from a frame whose pixels encode their own coordinates, take
 * the buffer size from GrabBytes, let GrabInto fill it, then read pixels back by picture position
 * through the header just written. A misplaced row or column therefore shows up as a wrong number.
 * The remaining tests cover mosaic colours, in-place row operations and the 32-bit line
 * conversion, which is compared with a plain reference loop.
 */
#include "grab.h"

#include <gtest/gtest.h>

#include <random>

#include "render.h"

using namespace capdeck;

namespace {

// A frame whose every pixel tells its place: blue = x, green = y (picture lines, top-down), red = 7.
Frame Numbered(int w, int h) {
  Frame f;
  f.Allocate(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Line takes a top-down line number although the rows lie bottom-up in memory. Coordinates
      // must stay below 256 to survive the narrowing to a byte.
      uint8_t* p = f.Line(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
    }
  return f;
}

// Turns a top-down position into an offset in the bottom-up bitmap. The 3 * x step limits it to
// 24-bit grabs, and the header must already be filled in because the stride and height come from
// it. For a 5 × 3 bitmap, pixel (4, 0) is at 40 + 16 * 2 + 12 = 84.
const uint8_t* PixelOfDib(const std::vector<uint8_t>& dib, int x, int y) {
  const auto* h = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  const uint32_t stride = StrideOf(h->biWidth, h->biBitCount);
  return dib.data() + sizeof(CapdeckBitmapHeader) + static_cast<size_t>(stride) * (h->biHeight - 1 - y) + 3 * x;
}

}  // namespace

TEST(CapdeckGrab, WritesBottomUpRowsWithPaddedStrideAndTheHeader) {
  const Frame f = Numbered(5, 3);  // 15 bytes a row, padded to 16
  std::vector<uint8_t> dib(GrabBytes(f, CAPDECK_FORMAT_RGB24));
  ASSERT_EQ(dib.size(), 40u + 16u * 3u);
  ASSERT_TRUE(GrabInto(f, CAPDECK_FORMAT_RGB24, dib.data(), dib.size(), 0, 0, 0, 0));
  const auto* h = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 5);
  EXPECT_EQ(h->biHeight, 3);
  EXPECT_EQ(h->biBitCount, 24);
  EXPECT_EQ(h->biSizeImage, 48u);
  // The first row in memory is the picture's bottom line.
  EXPECT_EQ(dib[40 + 1], 2);
  EXPECT_EQ(PixelOfDib(dib, 4, 0)[0], 4);
  EXPECT_EQ(PixelOfDib(dib, 4, 0)[1], 0);
}

TEST(CapdeckGrab, MarginsKeepOnlyTheirLinesAndRefuseWhatLeavesNothingOrReachesOutside) {
  const Frame f = Numbered(8, 6);
  struct Case {
    int left, top, right, bottom;
    bool ok;
  } cases[] = {
      {0, 0, 0, 0, true},  {2, 1, 3, 2, true},  {7, 5, 0, 0, true},   // one pixel kept
      {8, 0, 0, 0, false}, {0, 6, 0, 0, false}, {4, 0, 4, 0, false},  // nothing kept
      {-1, 0, 0, 0, false}, {0, 0, -1, 0, false},
  };
  for (const Case& c : cases) {
    // 0xEE exceeds every value in the frame, so a byte still holding it was not copied.
    std::vector<uint8_t> dib(GrabBytes(f, CAPDECK_FORMAT_RGB24), 0xEE);
    EXPECT_EQ(GrabInto(f, CAPDECK_FORMAT_RGB24, dib.data(), dib.size(), c.left, c.top, c.right, c.bottom), c.ok)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    // A refused grab may leave no header for PixelOfDib to read, and full-height cases have no
    // dropped lines to check.
    if (!c.ok || c.top + c.bottom == 0) continue;
    // Lines above the kept ones stay as they were; kept ones are copied.
    if (c.top > 0) {
      EXPECT_EQ(PixelOfDib(dib, 0, 0)[0], 0xEE);
    }
    EXPECT_EQ(PixelOfDib(dib, c.left, c.top)[1], c.top);
  }
}

TEST(CapdeckGrab, BufferOneByteShortIsRefusedAndNotWritten) {
  const Frame f = Numbered(6, 4);
  // A row of 18 bytes pads to 20, so the grab needs 40 + 20 * 4 = 120 bytes and gets 119.
  std::vector<uint8_t> dib(GrabBytes(f, CAPDECK_FORMAT_RGB24) - 1, 0xAB);
  EXPECT_FALSE(GrabInto(f, CAPDECK_FORMAT_RGB24, dib.data(), dib.size(), 0, 0, 0, 0));
  for (uint8_t b : dib) ASSERT_EQ(b, 0xAB);
}

TEST(CapdeckGrab, FormatsComeOnlyFromFramesThatHoldThem) {
  Frame rgb = Numbered(4, 2);
  Frame wide;
  wide.Allocate(4, 2, 48);
  Frame raw;
  raw.Allocate(4, 2, 16, 0x42474752);  // "RGGB"
  EXPECT_EQ(GrabBits(rgb, CAPDECK_FORMAT_RGB24), 24);
  EXPECT_EQ(GrabBits(rgb, CAPDECK_FORMAT_RGB48), 0);
  EXPECT_EQ(GrabBits(rgb, CAPDECK_FORMAT_RAW), 0);
  EXPECT_EQ(GrabBits(wide, CAPDECK_FORMAT_RGB48), 48);
  EXPECT_EQ(GrabBits(wide, CAPDECK_FORMAT_RGB24), 24);  // by conversion
  EXPECT_EQ(GrabBits(raw, CAPDECK_FORMAT_RAW), 16);
  EXPECT_EQ(GrabBits(raw, CAPDECK_FORMAT_RGB24), 24);
  std::vector<uint8_t> dib(GrabBytes(raw, CAPDECK_FORMAT_RAW));
  ASSERT_TRUE(GrabInto(raw, CAPDECK_FORMAT_RAW, dib.data(), dib.size(), 0, 0, 0, 0));
  EXPECT_EQ(reinterpret_cast<const CapdeckBitmapHeader*>(dib.data())->biCompression, 0x42474752u);
}

TEST(CapdeckGrab, RawCellsBecomeTheirColoursInTheTwentyFourBitPicture) {
  // "RGGB": red at (0, 0) of the top line, blue at (1, 1).
  Frame raw;
  // The first letter goes into the lowest byte, the order BayerColour must read it in.
  raw.Allocate(2, 2, 8, 'R' | 'G' << 8 | 'G' << 16 | 'B' << 24);
  raw.Line(0)[0] = 200;
  raw.Line(0)[1] = 100;
  raw.Line(1)[0] = 100;
  raw.Line(1)[1] = 50;
  Frame out;
  ToRgb24(raw, out);
  const uint8_t* p = out.Line(0);
  EXPECT_EQ(p[0], 50);   // blue
  EXPECT_EQ(p[1], 100);  // green
  EXPECT_EQ(p[2], 200);  // red
  EXPECT_EQ(BayerColour(raw.fourcc, 0, 0), 2);
  EXPECT_EQ(BayerColour(raw.fourcc, 1, 1), 0);
}

TEST(CapdeckPixels, GreyNegativeAndFlipsActInPlace) {
  Frame f = Numbered(3, 2);
  // The steps accumulate on one buffer, so each expectation depends on those before it: the mirror
  // brings blue 2 to the left edge, the vertical flip brings green 1 to the top, and the negative
  // turns red 7 into 255 - 7 = 248.
  FlipRows(f.rows.data(), 3, 2, 3, 1);
  EXPECT_EQ(f.Line(0)[0], 2);
  FlipRows(f.rows.data(), 3, 2, 3, 2);
  EXPECT_EQ(f.Line(0)[1], 1);
  NegativeRows(f.rows.data(), 3, 2, 3);
  EXPECT_EQ(f.Line(0)[2], 248);
  GreyRows(f.rows.data(), 3, 2, 3);
  EXPECT_EQ(f.Line(0)[0], f.Line(0)[2]);
  const CapdeckRect r{0, 0, 3, 2};
  Frame white;
  white.Allocate(3, 2, 24);
  std::fill(white.rows.begin(), white.rows.end(), 255);
  EXPECT_NEAR(MeanGrey(white.rows.data(), 24, 3, 2, r, nullptr), 255.0, 1e-9);
  // Left equals right, so the rectangle holds no pixels and the mean must be 0 instead of a
  // division by zero.
  EXPECT_EQ(MeanGrey(white.rows.data(), 24, 3, 2, CapdeckRect{2, 0, 2, 2}, nullptr), 0.0);
}

// The UVC source's 32-bit lines (blue, green, red, unused, top line first) into 24-bit bottom-up rows: the
// same bytes as a pixel-by-pixel copy for widths around the 16-pixel steps, zeros in each row's padding, in a
// new frame and in one reused from a larger, dirty frame.
TEST(CapdeckGrab, BgraLinesBecomeTheRowsAPixelByPixelCopyGives) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const int width : {1, 2, 3, 5, 15, 16, 17, 31, 32, 33, 47, 318, 1921}) {
    for (const int height : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height);
      std::vector<uint8_t> lines(static_cast<size_t>(width) * 4 * height);
      for (uint8_t& b : lines) b = static_cast<uint8_t>(random());
      const uint32_t stride = StrideOf(width, 24);
      // Starting from zeros makes the padding part of the comparison: at width 1921 a row has 5763
      // bytes of pixels and one of padding.
      std::vector<uint8_t> expected(static_cast<size_t>(stride) * height, 0);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c)
            expected[static_cast<size_t>(stride) * (height - 1 - y) + 3 * x + c] = lines[(static_cast<size_t>(y) * width + x) * 4 + c];
      Frame fresh;
      BgraLinesToRgb24(lines.data(), width, height, fresh);
      EXPECT_EQ(fresh.width, width);
      EXPECT_EQ(fresh.height, height);
      EXPECT_EQ(fresh.bits, 24);
      EXPECT_EQ(fresh.rows, expected);
      Frame reused;
      reused.Allocate(width + 5, height + 2, 24);
      std::fill(reused.rows.begin(), reused.rows.end(), uint8_t{0xA5});
      const uint8_t* buffer = reused.rows.data();
      BgraLinesToRgb24(lines.data(), width, height, reused);
      // Comparing whole vectors also checks the length, so rows must shrink to the smaller
      // picture, with no 0xA5 left in the padding.
      EXPECT_EQ(reused.rows, expected);
      // An unchanged address shows that the larger buffer was reused, not reallocated.
      EXPECT_EQ(reused.rows.data(), buffer);
    }
  }
}
