/*
 * Checks the demosaic and mono kernels against a slow per-pixel reference, against each other and
 * against values worked out by hand. A typical test draws a seeded random mosaic, builds the site
 * table, fills the output with a marker, runs a kernel and compares whole buffers, so stray writes
 * to row padding or a fourth sample show as well as wrong colours. Tests that cover several
 * processor paths force one path at a time, skip those that cannot be forced, and run the same
 * comparison on each. The later groups apply this to bands of rows and to streamed stores.
 */
#include "kernels/demosaic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"

namespace brivo {
namespace {

const char* const kCodes[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};

// Colour letter of raw site (x, y) read from the FourCC, row by row.
char Letter(int pattern, int x, int y) { return kCodes[pattern][(y & 1) * 2 + (x & 1)]; }

// Green is channel 1 in either byte order. Red takes 0 in RGB and 2 in BGR, and blue the reverse,
// which is what comparing the two flags yields.
int ChannelOf(char letter, bool bgr) {
  if (letter == 'G') return 1;
  const bool red = letter == 'R';
  return (red != bgr) ? 0 : 2;
}

// A seed repeats the same frame within one build, but uniform_int_distribution may map the
// generator differently in another standard library. Expected values must therefore be computed
// from the frame, not stored.
template <typename T>
std::vector<T> RandomMosaic(int w, int h, int maxValue, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, maxValue);
  std::vector<T> v(static_cast<size_t>(w) * h);
  for (auto& s : v) s = static_cast<T>(d(rng));
  return v;
}

// Slow reference written per pixel from the rules, colours taken from the
// FourCC letters (not from the site table).
template <typename T>
void ReferenceBilinear(int pattern, bool bgr, int w, int h, const T* in, T* out, int bits, int spp, bool upsideDown) {
  if (w < 4 || h < 4) return;
  // The largest value of the declared depth: 6 bits in a byte give 255 >> 2 = 63.
  const int maxValue = sizeof(T) == 1 ? (255 >> (8 - bits)) : (65535 >> (16 - bits));
  // Rows are padded to a multiple of four bytes: five 8-bit pixels of three samples take 15 bytes
  // and get a pitch of 16.
  const size_t pitch = (static_cast<size_t>(w) * spp * sizeof(T) + 3) / 4 * 4;
  auto at = [&](int x, int y) -> unsigned { return in[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    // Without upsideDown the first raw row goes to the last memory row.
    const int memRow = upsideDown ? y : h - 1 - y;
    T* row = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(out) + memRow * pitch);
    for (int x = 0; x < w; ++x) {
      T* p = row + static_cast<size_t>(x) * spp;
      const char own = Letter(pattern, x, y);
      unsigned v[3] = {0, 0, 0};
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      if (border) {
        unsigned sum[3] = {0, 0, 0};
        unsigned cnt[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const char c = Letter(pattern, nx, ny);
            // Neighbours of the site's own colour are left out, because that channel takes the
            // site's own sample. Its count therefore stays zero.
            if (c == own) continue;
            sum[ChannelOf(c, bgr)] += at(nx, ny);
            ++cnt[ChannelOf(c, bgr)];
          }
        }
        for (int c = 0; c < 3; ++c) {
          // The mean is truncated first and limited afterwards. The zero test avoids a division by
          // zero, which the own colour would otherwise cause for every border pixel.
          v[c] = cnt[c] ? std::min<unsigned>(sum[c] / cnt[c], maxValue) : 0;
        }
        // Has to follow the loop above, which has just set this channel to 0. The own sample is
        // not limited to maxValue.
        v[ChannelOf(own, bgr)] = at(x, y);
      } else if (own == 'G') {
        // Interior green sites average with the upper-left green instead of keeping their own
        // value, unlike green sites in the border.
        v[1] = (at(x, y) + at(x - 1, y - 1)) / 2;
        v[ChannelOf(Letter(pattern, x + 1, y), bgr)] = (at(x - 1, y) + at(x + 1, y)) / 2;
        v[ChannelOf(Letter(pattern, x, y + 1), bgr)] = (at(x, y - 1) + at(x, y + 1)) / 2;
      } else {
        v[ChannelOf(own, bgr)] = at(x, y);
        v[1] = (at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y)) / 4;
        // The four diagonal neighbours of a red or blue site all carry the opposite colour, so one
        // letter names the channel for the whole sum.
        v[ChannelOf(Letter(pattern, x + 1, y + 1), bgr)] =
            (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
      }
      for (int c = 0; c < 3; ++c) p[c] = static_cast<T>(v[c]);
    }
  }
}

template <typename T>
size_t OutBytes(int w, int h, int spp) {
  return RowPitchOf<T>(w, spp) * static_cast<size_t>(h);
}

// Output buffer pre-filled with a marker so untouched samples show.
template <typename T>
std::vector<T> Marked(int w, int h, int spp) {
  // The cast leaves 0xA5 for bytes and 0xA5A5 for 16-bit samples. The size includes row padding,
  // so writes there are seen too.
  return std::vector<T>(OutBytes<T>(w, h, spp) / sizeof(T), static_cast<T>(0xA5A5));
}

TEST(BayerSiteTable, KeepsTheBytesOfEachPatternAndByteOrder) {
  uint8_t rgb[16];
  uint8_t bgr[16];
  BuildBayerSiteTable(false, rgb);
  BuildBayerSiteTable(true, bgr);
  // Four entries per pattern, row by row. The first four, 1 2 0 1, are GBRG with red as 0 and blue
  // as 2; the BGR table has 0 and 2 exchanged and the ones in place.
  const uint8_t wantRgb[16] = {1, 2, 0, 1, 0, 1, 1, 2, 2, 1, 1, 0, 1, 0, 2, 1};
  const uint8_t wantBgr[16] = {1, 0, 2, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 2, 0, 1};
  EXPECT_EQ(0, std::memcmp(rgb, wantRgb, 16));
  EXPECT_EQ(0, std::memcmp(bgr, wantBgr, 16));
  for (int p = 0; p < 4; ++p) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(rgb[BayerSiteIndex(p, x, y)], ChannelOf(Letter(p, x, y), false));
      }
    }
  }
}

TEST(BayerFourCC, NamesTheCellRowByRow) {
  for (int p = 0; p < 4; ++p) {
    const uint32_t f = BayerFourCC(p);
    // Compares the code's bytes in memory order, so the first letter must sit at the lowest
    // address.
    EXPECT_EQ(0, std::memcmp(&f, kCodes[p], 4));
    EXPECT_EQ(p, BayerPatternOf(f));
  }
  // Pattern numbers repeat after four, so 7 names the same cell as 3. A code that is no Bayer
  // pattern maps to -1.
  EXPECT_EQ(BayerFourCC(3), BayerFourCC(7));
  EXPECT_EQ(-1, BayerPatternOf(kFourCCMono));
}

// A mosaic sampled from a flat colour must come back as that colour in every
// pixel, border included: any exchange of red and blue or of the site
// reading shows.
template <typename T>
void CheckFlatColour(int pattern, bool bgr, int bits) {
  const int w = 9;
  const int h = 7;
  // The shift scales the 8-bit colours to the depth, so bits must be at least 8; at 12 bits red is
  // 200 << 4 = 3200. Means of equal samples are exact, so the checks need no tolerance.
  const unsigned rgb[3] = {static_cast<unsigned>(200 << (bits - 8)), static_cast<unsigned>(100 << (bits - 8)),
                           static_cast<unsigned>(30 << (bits - 8))};
  std::vector<T> raw(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char l = Letter(pattern, x, y);
      raw[static_cast<size_t>(y) * w + x] = static_cast<T>(rgb[l == 'R' ? 0 : l == 'G' ? 1 : 2]);
    }
  }
  uint8_t site[16];
  BuildBayerSiteTable(bgr, site);
  DemosaicParams pl;
  pl.bits = bits;
  pl.bgr = bgr;
  auto out = Marked<T>(w, h, 3);
  PL_Demosaic<T>(pl, pattern, site, 0, w, h, raw.data(), out.data());
  const size_t pitch = RowPitchOf<T>(w, 3) / sizeof(T);
  // Rows are walked in memory order; the picture is flat, so the vertical direction does not
  // matter.
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) {
      const T* p = &out[r * pitch + x * 3];
      ASSERT_EQ(p[0], rgb[bgr ? 2 : 0]) << kCodes[pattern] << " x=" << x << " row=" << r;
      ASSERT_EQ(p[1], rgb[1]);
      ASSERT_EQ(p[2], rgb[bgr ? 0 : 2]);
    }
  }
}

TEST(Demosaic, FlatColourMosaicComesBackForAllFourCodes) {
  for (int p = 0; p < 4; ++p) {
    for (bool bgr : {false, true}) {
      CheckFlatColour<uint8_t>(p, bgr, 8);
      CheckFlatColour<uint16_t>(p, bgr, 12);
    }
  }
}

struct Geometry {
  int w;
  int h;
};

// dataMax above the depth's maximum: samples beyond it, whose border means
// are limited.
template <typename T>
void CompareWithReference(int bits, CpuPath path, int dataMax = -1) {
  // 4x4 is all border and 5x5 has a single interior pixel. Wider frames such as 33, 101 and 134
  // give vector code both full vectors and leftover columns. The path argument only labels
  // failures; the caller must have forced it.
  const Geometry sizes[] = {{4, 4}, {5, 5}, {6, 4}, {7, 9}, {8, 8}, {33, 6}, {64, 5}, {101, 13}, {134, 7}};
  unsigned seed = 1;
  for (const auto g : sizes) {
    for (int p = 0; p < 4; ++p) {
      for (bool bgr : {false, true}) {
        for (bool ud : {false, true}) {
          for (int spp : {3, 4}) {
            const auto raw = RandomMosaic<T>(g.w, g.h, dataMax < 0 ? MaxSampleValue<T>(bits) : dataMax, seed++);
            uint8_t site[16];
            BuildBayerSiteTable(bgr, site);
            DemosaicParams pl;
            pl.bits = bits;
            pl.spp = spp;
            pl.bgr = bgr;
            pl.upsideDown = ud;
            auto got = Marked<T>(g.w, g.h, spp);
            // Both buffers start with the same marker, so they end equal only if the kernel leaves
            // padding and the fourth sample alone, as the reference does.
            auto want = got;
            PL_Demosaic<T>(pl, p, site, 0, g.w, g.h, raw.data(), got.data());
            ReferenceBilinear<T>(p, bgr, g.w, g.h, raw.data(), want.data(), bits, spp, ud);
            ASSERT_EQ(got, want) << g.w << "x" << g.h << " " << kCodes[p] << " bgr=" << bgr << " ud=" << ud
                                 << " spp=" << spp << " path=" << static_cast<int>(path);
          }
        }
      }
    }
  }
}

TEST(Demosaic, BilinearMatchesPerPixelReferenceOnEveryCpuPath) {
  CpuPathCheck check;
  for (CpuPath path : {CpuPath::Scalar, CpuPath::Sse2, CpuPath::Sse41, CpuPath::Avx2}) {
    if (!check.Force(path)) continue;
    CompareWithReference<uint8_t>(8, path);
    CompareWithReference<uint16_t>(12, path);
    CompareWithReference<uint16_t>(16, path);
    // Samples up to 255 declared as 6 bits make the border means run into the limit of 63; the
    // next call does the same for 10 bits.
    CompareWithReference<uint8_t>(6, path, 255);
    CompareWithReference<uint16_t>(10, path, 65535);
  }
  ClearForcedCpuPath();
}

TEST(Demosaic, FramesBelowFourLeaveTheOutputUntouched) {
  const Geometry sizes[] = {{3, 10}, {10, 3}, {2, 2}, {1, 1}, {3, 3}};
  for (const auto g : sizes) {
    const auto raw = RandomMosaic<uint8_t>(g.w, g.h, 255, 7);
    uint8_t site[16];
    BuildBayerSiteTable(false, site);
    auto out = Marked<uint8_t>(g.w, g.h, 3);
    const auto before = out;
    PL_Demosaic<uint8_t>(DemosaicParams{}, 1, site, 0, g.w, g.h, raw.data(), out.data());
    EXPECT_EQ(out, before) << g.w << "x" << g.h;
    // The border routine is called directly as well, since it has to refuse small frames itself.
    DemosaicBorderByte(1, site, raw.data(), out.data(), g.w, g.h, 8, 3, false);
    EXPECT_EQ(out, before) << g.w << "x" << g.h;
  }
}

TEST(Demosaic, BorderAloneWritesOnlyTheTwoPixelFrame) {
  // 5x5: the border call leaves (2, 2) alone, the full demosaic fills it.
  const auto raw = RandomMosaic<uint8_t>(5, 5, 255, 3);
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  auto out = Marked<uint8_t>(5, 5, 3);
  DemosaicBorderByte(1, site, raw.data(), out.data(), 5, 5, 8, 3, true);
  const size_t pitch = RowPitchOf<uint8_t>(5, 3);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool interior = x == 2 && y == 2;
      // Works in both directions: the centre must still be all marker and every other pixel must
      // not be. Testing all three samples together lets a border pixel hold one value that happens
      // to be 0xA5.
      EXPECT_EQ(interior, out[y * pitch + x * 3] == 0xA5 && out[y * pitch + x * 3 + 1] == 0xA5 &&
                              out[y * pitch + x * 3 + 2] == 0xA5)
          << x << "," << y;
    }
  }
}

TEST(Demosaic, InteriorGreenIsMeanOfSiteAndUpperLeft) {
  // RGGB: (3, 2) is green. Make its own value 100 and upper-left 50.
  std::vector<uint8_t> raw(8 * 8, 0);
  raw[2 * 8 + 3] = 100;
  raw[1 * 8 + 2] = 50;
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  auto out = Marked<uint8_t>(8, 8, 3);
  DemosaicParams pl;
  pl.upsideDown = true;
  PL_Demosaic<uint8_t>(pl, 1, site, 0, 8, 8, raw.data(), out.data());
  // With upsideDown raw row 2 is memory row 2, and the + 1 selects green: (100 + 50) / 2 = 75.
  EXPECT_EQ(out[2 * RowPitchOf<uint8_t>(8, 3) + 3 * 3 + 1], 75);
}

TEST(Demosaic, UnknownMethodsRunBilinear) {
  const auto raw = RandomMosaic<uint16_t>(16, 12, 4095, 11);
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  DemosaicParams pl;
  pl.bits = 12;
  pl.bgr = true;
  auto ref = Marked<uint16_t>(16, 12, 3);
  PL_Demosaic<uint16_t>(pl, 2, site, 0, 16, 12, raw.data(), ref.data());
  // Values outside the known methods, a negative one included, must give the same bytes as method
  // 0.
  for (int method : {4, 255, -1}) {
    auto out = Marked<uint16_t>(16, 12, 3);
    PL_Demosaic<uint16_t>(pl, 2, site, method, 16, 12, raw.data(), out.data());
    EXPECT_EQ(out, ref) << method;
  }
}

TEST(Demosaic, OverRangeSamplesPassInteriorButBorderMeansAreClamped) {
  // 16-bit data declared as 10-bit.
  std::vector<uint16_t> raw(8 * 8, 60000);
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  DemosaicParams pl;
  pl.bits = 10;
  pl.upsideDown = true;
  auto out = Marked<uint16_t>(8, 8, 3);
  PL_Demosaic<uint16_t>(pl, 1, site, 0, 8, 8, raw.data(), out.data());
  const size_t pitch = RowPitchOf<uint16_t>(8, 3) / 2;
  // Interior means pass 60000 through unlimited, whereas in the corner only the own red sample
  // does. The corner's green and blue are means, cut to 1023, the 10-bit maximum.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * pitch + 3 * 3 + c], 60000);  // interior
  EXPECT_EQ(out[0], 60000);                                                  // (0,0) red: own sample
  EXPECT_EQ(out[1], 1023);
  EXPECT_EQ(out[2], 1023);
}

TEST(Demosaic, ByteOrderExchangesChannelsZeroAndTwoOnly) {
  const auto raw = RandomMosaic<uint8_t>(13, 9, 255, 5);
  for (int p = 0; p < 4; ++p) {
    uint8_t rgbSite[16];
    uint8_t bgrSite[16];
    BuildBayerSiteTable(false, rgbSite);
    BuildBayerSiteTable(true, bgrSite);
    DemosaicParams pl;
    pl.spp = 4;
    auto a = Marked<uint8_t>(13, 9, 4);
    auto b = a;
    PL_Demosaic<uint8_t>(pl, p, rgbSite, 0, 13, 9, raw.data(), a.data());
    pl.bgr = true;
    PL_Demosaic<uint8_t>(pl, p, bgrSite, 0, 13, 9, raw.data(), b.data());
    // Thirteen pixels of four bytes make 52, already a multiple of four, so there is no padding
    // and a step of 4 stays on pixel starts.
    for (size_t i = 0; i < a.size(); i += 4) {
      ASSERT_EQ(a[i], b[i + 2]);
      ASSERT_EQ(a[i + 1], b[i + 1]);
      ASSERT_EQ(a[i + 2], b[i]);
      ASSERT_EQ(a[i + 3], 0xA5);  // fourth sample untouched
    }
  }
}

TEST(Demosaic, RowOrderPutsFirstRawRowLastUnlessUpsideDown) {
  const auto raw = RandomMosaic<uint8_t>(8, 6, 255, 9);
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  DemosaicParams pl;
  auto down = Marked<uint8_t>(8, 6, 3);
  auto up = down;
  PL_Demosaic<uint8_t>(pl, 0, site, 0, 8, 6, raw.data(), down.data());
  pl.upsideDown = true;
  PL_Demosaic<uint8_t>(pl, 0, site, 0, 8, 6, raw.data(), up.data());
  const size_t pitch = RowPitchOf<uint8_t>(8, 3);
  for (int r = 0; r < 6; ++r) {
    // Compares full pitches: memory row r of one order is row 5 - r of the other.
    EXPECT_EQ(0, std::memcmp(&up[r * pitch], &down[(5 - r) * pitch], pitch));
  }
  // (0, 0) of GBRG is green: own value in channel 1 of the first memory row.
  EXPECT_EQ(up[1], raw[0]);
  EXPECT_EQ(down[5 * pitch + 1], raw[0]);
}

struct CallbackLog {
  uint32_t fourcc = 0;
  int calls = 0;
  uint8_t bits = 0;
};

// Records its arguments and writes a single byte, so a test can tell the callback's output from
// that of a built-in method.
void FakeDemosaic(uint32_t fourcc, int32_t w, int32_t h, const void*, void* out, uint8_t bits, void* ctx) {
  auto* log = static_cast<CallbackLog*>(ctx);
  log->fourcc = fourcc;
  log->bits = bits;
  ++log->calls;
  static_cast<uint8_t*>(out)[0] = static_cast<uint8_t>(w + h);
}

TEST(Demosaic, CallbackReplacesBuiltInMethodsAndGreyExpansion) {
  const auto raw = RandomMosaic<uint16_t>(8, 8, 4095, 2);
  uint8_t site[16];
  BuildBayerSiteTable(false, site);
  CallbackLog log;
  DemosaicParams pl;
  pl.bits = 12;
  pl.callback = FakeDemosaic;
  pl.callbackContext = &log;
  for (int method : {0, 1, 2, 3}) {
    auto out = Marked<uint16_t>(8, 8, 3);
    auto want = out;
    // The callback stores 8 + 8 = 16 in the first byte. The rest must still be marker, which shows
    // that no built-in method ran as well.
    reinterpret_cast<uint8_t*>(want.data())[0] = 16;
    PL_Demosaic<uint16_t>(pl, 3, site, method, 8, 8, raw.data(), out.data());
    EXPECT_EQ(out, want);
    EXPECT_EQ(0, std::memcmp(&log.fourcc, "GRBG", 4));
    EXPECT_EQ(log.bits, 12);
  }
  auto out = Marked<uint16_t>(8, 8, 3);
  PL_ConvertMono<uint16_t>(pl, 8, 8, raw.data(), out.data());
  EXPECT_EQ(0, std::memcmp(&log.fourcc, "YYYY", 4));
  // Four demosaic methods and one mono conversion, each calling back once.
  EXPECT_EQ(log.calls, 5);
  EXPECT_EQ(out[1], 0xA5A5);
}

TEST(ConvertMono, ExpandsBySamplesPerPixelAndWritesZeroFourth) {
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6};  // 3 x 2
  DemosaicParams pl;
  for (int spp : {1, 3, 4}) {
    pl.spp = spp;
    auto out = Marked<uint8_t>(3, 2, spp);
    PL_ConvertMono<uint8_t>(pl, 3, 2, raw.data(), out.data());
    const size_t pitch = RowPitchOf<uint8_t>(3, spp);
    for (int y = 0; y < 2; ++y) {
      const uint8_t* row = &out[(1 - y) * pitch];  // bottom-up
      for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < std::min(spp, 3); ++c) EXPECT_EQ(row[x * spp + c], raw[y * 3 + x]);
        if (spp == 4) {
          EXPECT_EQ(row[x * 4 + 3], 0);
        }
      }
      // Padding must keep the marker: one byte a row for one sample per pixel, three for three
      // samples, none for four.
      for (size_t pad = 3 * spp; pad < pitch; ++pad) EXPECT_EQ(row[pad], 0xA5);
    }
  }
}

TEST(DeBayerV2Ushort, IsBottomUpBilinearWithTheGivenTable) {
  const auto raw = RandomMosaic<uint16_t>(10, 8, 1023, 4);
  uint8_t site[16];
  BuildBayerSiteTable(true, site);
  auto got = Marked<uint16_t>(10, 8, 4);
  auto want = got;
  DeBayerV2Ushort(1, site, 10, 8, raw.data(), got.data(), 10, 4);
  // The tested call takes neither a byte order nor a row order. The first comes from the table,
  // built as BGR, and the second is expected to be bottom-up, hence the false.
  ReferenceBilinear<uint16_t>(1, true, 10, 8, raw.data(), want.data(), 10, 4, false);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace brivo

namespace brivo {
namespace {

// Bands of memory rows, in any split, write what the whole-frame bilinear
// writes, on every processor path.
template <typename T>
void ExpectBandsSameAsWhole(int w, int h, int spp, bool upsideDown, int bits, unsigned seed) {
  const auto raw = RandomMosaic<T>(w, h, (1 << bits) - 1, seed);
  uint8_t site[16];
  // The seed also picks byte order and pattern: even patterns run with a BGR table, odd ones with
  // RGB.
  BuildBayerSiteTable(seed % 2 == 0, site);
  const int pattern = static_cast<int>(seed % 4);
  const size_t n = RowPitch(w, spp, sizeof(T)) * static_cast<size_t>(h) / sizeof(T);
  const std::vector<T> blank(n, static_cast<T>(7));
  for (CpuPath path : {CpuPath::Scalar, CpuPath::Sse41, CpuPath::Avx2}) {
    if (!ForceCpuPath(path)) continue;
    auto whole = blank;
    auto banded = blank;
    if constexpr (sizeof(T) == 1) {
      DemosaicBilinearByte(pattern, site, w, h, raw.data(), whole.data(), bits, spp, upsideDown);
    } else {
      DemosaicBilinearUshort(pattern, site, w, h, raw.data(), whole.data(), bits, spp, upsideDown);
    }
    // Uneven bands: 1 row, a third, the rest.
    const int cuts[4] = {0, 1, 1 + h / 3, h};
    // Each band gets the whole raw frame and the whole output plus its first row and row count.
    // The three join without gap or overlap: height 9 is cut into 1, 3 and 5 rows.
    for (int b = 0; b < 3; ++b) {
      const int first = cuts[b];
      const int rows = cuts[b + 1] - cuts[b];
      if constexpr (sizeof(T) == 1) {
        DemosaicBilinearBandByte(pattern, site, w, h, raw.data(), banded.data(), bits, spp, upsideDown, first, rows);
      } else {
        DemosaicBilinearBandUshort(pattern, site, w, h, raw.data(), banded.data(), bits, spp, upsideDown, first, rows);
      }
    }
    ASSERT_EQ(banded, whole) << "path " << static_cast<int>(path) << " " << w << "x" << h << " spp " << spp
                             << " upside down " << upsideDown;
  }
  ClearForcedCpuPath();
}

TEST(DemosaicBands, BandsTogetherWriteTheWholeFrame) {
  DetectCpuFeatures();
  unsigned seed = 1;
  // The seed rises with each call, so content, pattern and byte order change along with the size.
  for (auto [w, h] : {std::pair{4, 4}, std::pair{5, 6}, std::pair{37, 9}, std::pair{130, 17}}) {
    for (int spp : {3, 4}) {
      for (bool ud : {false, true}) {
        ExpectBandsSameAsWhole<uint8_t>(w, h, spp, ud, 8, seed++);
        ExpectBandsSameAsWhole<uint16_t>(w, h, spp, ud, 12, seed++);
      }
    }
  }
}

}  // namespace
}  // namespace brivo

#include "kernels/demosaic_bilinear.h"

namespace brivo {
namespace {

// Output that goes past the caches (whole frames beyond them) starts its
// aligned stores where the row allows and leaves the same bytes, whatever
// the buffer's alignment.
TEST(DemosaicBands, StoresPastTheCachesWriteTheSameBytes) {
  CpuPathCheck check({CpuPath::Scalar, CpuPath::Sse41, CpuPath::Avx2});
  for (CpuPath path : {CpuPath::Scalar, CpuPath::Sse41, CpuPath::Avx2}) {
    if (!check.Force(path)) continue;
    for (const auto& size : {std::pair{101, 9}, std::pair{134, 6}}) {
      const int w = size.first, h = size.second;
      const auto raw8 = RandomMosaic<uint8_t>(w, h, 255, 11);
      const auto raw16 = RandomMosaic<uint16_t>(w, h, 4095, 12);
      uint8_t site[16];
      BuildBayerSiteTable(true, site);
      // Shifts are in bytes and multiples of four, so 16-bit samples stay aligned to their own
      // size while the buffer's start moves relative to a vector boundary.
      for (size_t shift : {size_t{0}, size_t{4}, size_t{12}, size_t{28}}) {
        // The sample argument only carries the type; its value is not used.
        auto run = [&](auto sample, const auto& raw, int bits, bool stream) {
          using T = decltype(sample);
          const size_t n = OutBytes<T>(w, h, 3) / sizeof(T);
          // The 64 spare elements leave room for the largest shift, 28 bytes, even when an element
          // is one byte.
          std::vector<T> buf(n + 64, static_cast<T>(3));
          T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(buf.data()) + shift);
          const auto in = RawRows<T>::Frame(raw.data(), w);
          // Border and interior together cover the frame. Only stream differs between two compared
          // runs, so a mismatch comes from the way the interior is stored.
          BilinearBorder<T>(2, site, in, out, w, h, bits, 3, false, 0, h);
          BilinearInterior<T>(2, site, w, h, in, out, 3, false, 0, h, stream);
          return std::vector<T>(out, out + n);
        };
        ASSERT_EQ(run(uint8_t{}, raw8, 8, true), run(uint8_t{}, raw8, 8, false)) << w << "x" << h << " +" << shift;
        ASSERT_EQ(run(uint16_t{}, raw16, 12, true), run(uint16_t{}, raw16, 12, false))
            << w << "x" << h << " +" << shift;
      }
    }
  }
}

}  // namespace
}  // namespace brivo
