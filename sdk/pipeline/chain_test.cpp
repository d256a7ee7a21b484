// The frame chain against per-pixel references of its steps, on small
// synthetic Bayer, mono and YUV frames, for every output format of both
// instances and with 0, 1 and 3 workers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernels/tables.h"
#include "testing/chain_rig.h"
#include "pipeline/balance.h"
#include "pipeline/tables.h"

namespace brivo::chaintest {
namespace {

// Tables the tests install in place of the builders' (any monotone or not:
// the chain only looks them up).
void InstallTables(PipeLineBase& base, bool wide, bool colour) {
  // Holds off frames while the tables change, and is taken before settingsMutex further down;
  // other code that needs both has to keep this order.
  std::lock_guard<std::recursive_mutex> frame(base.frameMutex);
  auto fill = [&](auto& pl) {
    const size_t n = pl.toneLut.size();
    const uint32_t maxv = wide ? 4095 : 255;
    for (size_t i = 0; i < n; ++i) {
      // The table may be longer than the sample range; entries past the maximum repeat the last
      // valid value.
      const uint32_t v = static_cast<uint32_t>(std::min<size_t>(i, maxv));
      // Each colour gets its own curve, so a mixed-up channel shows in the output: 100 becomes 125
      // in table 0, stays 100 in table 1 and becomes 75 in table 2.
      pl.wbLut[0][i] = static_cast<typename std::decay_t<decltype(pl.toneLut)>::value_type>(std::min(maxv, v * 5 / 4));
      pl.wbLut[1][i] = static_cast<typename std::decay_t<decltype(pl.toneLut)>::value_type>(v);
      pl.wbLut[2][i] = static_cast<typename std::decay_t<decltype(pl.toneLut)>::value_type>(v * 3 / 4);
      // A falling curve, 100 giving 255 - 50 = 205 in 8 bits, so applying the tables in another
      // order gives different results.
      pl.toneLut[i] = static_cast<typename std::decay_t<decltype(pl.toneLut)>::value_type>(maxv - v / 2);
      // Four different tables, so using the wrong one is noticed: for 100 they give 40, 67, 94 and
      // 121. The modulo keeps entries in range, as with 250 in the last table, where 271 wraps to
      // 15 in 8 bits.
      for (int k = 0; k < 4; ++k)
        pl.levelLut[k][i] = static_cast<typename std::decay_t<decltype(pl.toneLut)>::value_type>(
            (v * (k + 2) / 5 + 7 * k) % (maxv + 1));
    }
    pl.rawWhiteBalance = colour;
  };
  if (wide)
    fill(static_cast<PipeLine16&>(base));
  else
    fill(static_cast<PipeLine8&>(base));
  std::lock_guard<std::mutex> lock(base.settingsMutex);
  base.settings.contrast = 10;    // the tone table applies
  base.settings.levelLow[0] = 1;  // the level range applies
}

// Borrowed pointers into the pipeline's own tables, so the references use exactly what the chain
// looks up. They hold only as long as no setter resizes or replaces those tables.
template <typename T>
struct Tables {
  const T* wb[3];
  const T* tone;
  const T* level[4];
  const double* luma[3];
};
template <typename T>
Tables<T> TablesOf(PipeLine<T>& pl) {
  return {{pl.wbLut[0].data(), pl.wbLut[1].data(), pl.wbLut[2].data()},
          pl.toneLut.data(),
          {pl.levelLut[0].data(), pl.levelLut[1].data(), pl.levelLut[2].data(), pl.levelLut[3].data()},
          {pl.luma[0].data(), pl.luma[1].data(), pl.luma[2].data()}};
}

// The image the chain must deliver: values per output pixel and channel in
// the instance's samples, before the output stage.
struct Golden {
  int spp;
  std::vector<uint32_t> v;  // w * h * spp, memory row order
};

// demosaicPattern: the pattern the demosaic sees (moved by a region's
// origin); the raw white balance keeps the pipeline's own (c.pattern).
// linear: the application's linear table after the white balance.
template <typename T>
Golden ColourGolden(PipeLine<T>& pl, const RigConfig& c, const std::vector<uint16_t>& raw, int demosaicPattern = -1,
                    const T* linear = nullptr) {
  if (demosaicPattern < 0) demosaicPattern = c.pattern;
  const Tables<T> t = TablesOf(pl);
  const uint32_t maxv = c.wide ? 4095 : 255;
  const int w = c.width, h = c.height;
  std::vector<uint32_t> balanced(raw.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // The table is picked by the colour of the site under the pipeline's own pattern, even when
      // the demosaic is given a shifted one.
      balanced[i] = t.wb[SiteColour(c.pattern, x, y)][raw[i]];
      // The index is capped because the 8-bit linear table has just 256 entries, while balanced is
      // stored in 32 bits.
      if (linear) balanced[i] = linear[std::min(balanced[i], maxv)];
    }
  // The demosaic comes after the white balance and the linear table; interpolating first would mix
  // neighbours that have not been scaled yet and round differently.
  const std::vector<RefRgb> rgb = RefBilinear(balanced, w, h, demosaicPattern, maxv);
  const int spp = kOutputSamples[c.outputFormat];
  Golden g{spp, std::vector<uint32_t>(static_cast<size_t>(w) * h * spp, 0)};
  for (int y = 0; y < h; ++y) {
    // Input row 0 lands in the last output row: with 13 rows, row 0 goes to 12.
    const int row = h - 1 - y;  // bottom-up
    for (int x = 0; x < w; ++x) {
      const RefRgb& p = rgb[static_cast<size_t>(y) * w + x];
      uint32_t* o = &g.v[(static_cast<size_t>(row) * w + x) * spp];
      if (spp == 1) {
        // Grey output of a colour frame: the toned luminance, its level table.
        const double lum = t.luma[0][p.c[0]] + t.luma[1][p.c[1]] + t.luma[2][p.c[2]];
        // The luminance is summed in double precision, truncated once and capped before the tone
        // table. Truncating each term separately could come out lower.
        o[0] = t.level[0][t.tone[std::min<uint32_t>(static_cast<uint32_t>(lum), maxv)]];
      } else {
        for (int colour = 0; colour < 3; ++colour) {
          const int ch = ChannelOf(colour, c.bgr);
          // Tone is looked up by value alone, but the level table follows the output channel, so
          // in BGR output red passes through level table 3. Table 0 is kept for grey.
          o[ch] = t.level[1 + ch][t.tone[p.c[colour]]];
        }
      }
    }
  }
  return g;
}

// Mono frames skip white balance and demosaic: each sample goes through the tone table and level
// table 0 and is then repeated over up to three output samples. The rows are turned over as in the
// colour reference.
template <typename T>
Golden MonoGolden(PipeLine<T>& pl, const RigConfig& c, const std::vector<uint16_t>& raw) {
  const Tables<T> t = TablesOf(pl);
  const int w = c.width, h = c.height;
  const int spp = kOutputSamples[c.outputFormat];
  Golden g{spp, std::vector<uint32_t>(static_cast<size_t>(w) * h * spp, 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t* o = &g.v[(static_cast<size_t>(h - 1 - y) * w + x) * spp];
      const uint32_t v = t.level[0][t.tone[raw[static_cast<size_t>(y) * w + x]]];
      for (int k = 0; k < std::min(spp, 3); ++k) o[k] = v;
      if (spp == 4) o[3] = 0;  // the grey expansion writes 0 there
    }
  return g;
}

// Compares the output buffer with the golden image in the output format's
// samples: 16-bit formats keep the samples, 8-bit ones get them >> (12 - 8).
void ExpectOutput(const Golden& g, const RigConfig& c, const std::vector<uint8_t>& out, const std::string& what) {
  const int spp = g.spp;
  // A colour camera's grey-16 output is delivered in 8-bit samples.
  const bool out16 = c.wide && (c.outputFormat == 1 || c.outputFormat == 5 || (!c.colour && c.outputFormat == 4));
  const size_t pitch = OutputStride(c.width, spp, out16 ? 16 : 8);
  const int checked = c.colour && spp == 4 ? 3 : spp;  // the demosaic leaves a fourth sample alone
  // Limits the output after a systematic error, where otherwise each sample of the frame would
  // report its own failure.
  int bad = 0;
  for (int row = 0; row < c.height && bad < 5; ++row)
    for (int x = 0; x < c.width && bad < 5; ++x)
      for (int k = 0; k < checked; ++k) {
        const uint32_t want = g.v[(static_cast<size_t>(row) * c.width + x) * spp + k];
        uint32_t got;
        if (out16) {
          uint16_t s;
          // The samples lie in a byte buffer, so they are copied out instead of read through a
          // cast pointer, which would break aliasing rules.
          std::memcpy(&s, &out[row * pitch + 2 * (static_cast<size_t>(x) * spp + k)], 2);
          got = s;
        } else {
          got = out[row * pitch + static_cast<size_t>(x) * spp + k];
        }
        // Eight-bit output of a 12-bit instance drops the low four bits: 4095 becomes 255 and 1000
        // becomes 62.
        const uint32_t expect = (!out16 && c.wide) ? ((want >> 4) & 0xFF) : want;
        if (got != expect) {
          ADD_FAILURE() << what << " row " << row << " x " << x << " sample " << k << ": " << got << " != " << expect;
          ++bad;
        }
      }
}

// Puts the whole configuration into the failure text, since the tests loop over many of them
// inside one test case.
std::string Name(const RigConfig& c) {
  return std::string(c.wide ? "16-bit" : "8-bit") + (c.colour ? " colour" : " mono") + " format " +
         std::to_string(c.outputFormat) + (c.bgr ? " BGR" : " RGB") + " pattern " + std::to_string(c.pattern) +
         " workers " + std::to_string(c.workers);
}

// Builds the reference from the installed tables and an untouched copy of the frame, then runs the
// chain and compares. Tables have to be installed before the reference is computed, or the two
// sides would use different ones.
void RunGolden(const RigConfig& c) {
  Rig rig(c);
  // A failed ASSERT leaves just this function; the calling test goes on with its next
  // configuration.
  ASSERT_TRUE(rig.pl) << Name(c);
  InstallTables(*rig.pl, c.wide, c.colour);
  const uint32_t maxv = c.wide ? 4095 : 255;
  const std::vector<uint16_t> frame = Noise(static_cast<size_t>(c.width) * c.height, maxv, 7 + c.pattern);
  Golden g = c.wide ? (c.colour ? ColourGolden(rig.As<uint16_t>(), c, frame) : MonoGolden(rig.As<uint16_t>(), c, frame))
                    : (c.colour ? ColourGolden(rig.As<uint8_t>(), c, frame) : MonoGolden(rig.As<uint8_t>(), c, frame));
  // Two frames: the second runs on kept buffers and must give the same.
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass gets a fresh copy because the chain is handed a writable frame; reusing the buffer
    // could feed it already processed samples.
    std::vector<uint16_t> raw = frame;
    // The filler value makes a pixel that the chain forgot to write stand out, where a zeroed
    // buffer could pass for black.
    std::vector<uint8_t> out(rig.OutBytes() + 64, 0x5A);
    ASSERT_EQ(rig.Frame(raw, out), S_OK) << Name(c);
    ExpectOutput(g, c, out, Name(c) + " pass " + std::to_string(pass));
  }
}

TEST(ChainGolden, ColourFramesInEveryOutputFormatOfBothInstances) {
  for (bool wide : {false, true})
    for (uint8_t fmt = 0; fmt < kOutputFormatCount; ++fmt) {
      // The 8-bit instance delivers 8-bit samples only.
      if (!wide && kOutputSampleBits[fmt] == 16) continue;
      for (bool bgr : {false, true})
        for (int workers : {0, 1, 3}) {
          RigConfig c;
          c.wide = wide;
          c.outputFormat = fmt;
          c.bgr = bgr;
          // Rotates the Bayer pattern along with the format and channel order, so patterns get
          // covered without another loop: format 3 in BGR uses (3 + 2) & 3 = 1.
          c.pattern = (fmt + (bgr ? 2 : 0)) & 3;
          c.workers = workers;
          c.width = 10;  // 30 bytes of RGB: padded rows
          // Thirteen rows do not divide evenly: three workers take 3 rows each and the calling
          // thread takes the last 4.
          c.height = 13;
          RunGolden(c);
        }
    }
}

// There is no loop over workers here because a mono camera is given none, whatever the
// configuration asks for.
TEST(ChainGolden, MonoFramesInEveryOutputFormatOfBothInstances) {
  for (bool wide : {false, true})
    for (uint8_t fmt = 0; fmt < kOutputFormatCount; ++fmt) {
      if (!wide && kOutputSampleBits[fmt] == 16) continue;
      RigConfig c;
      c.wide = wide;
      c.colour = false;
      c.outputFormat = fmt;
      c.width = 7;
      c.height = 5;
      RunGolden(c);
    }
}

TEST(ChainGolden, PatternsAndOddSizes) {
  // Odd widths and heights end in half a Bayer cell, so border handling is checked under each
  // pattern.
  for (int pattern = 0; pattern < 4; ++pattern)
    for (auto [w, h] : {std::pair{5, 5}, std::pair{4, 4}, std::pair{9, 6}, std::pair{11, 7}}) {
      RigConfig c;
      c.pattern = pattern;
      c.width = w;
      c.height = h;
      // One worker puts a band edge inside these small frames; at 5 rows it falls after row 2 and
      // at 7 rows after row 3, in the middle of a cell.
      c.workers = 1;
      RunGolden(c);
    }
}

TEST(ChainGolden, RegionWithAnOddLeftEdgeMovesOnlyTheDemosaicPattern) {
  RigConfig c;
  c.width = 12;
  c.height = 10;
  c.pattern = 1;
  Rig rig(c);
  InstallTables(*rig.pl, false, true);
  const PLRect roi{3, 2, 11, 9};  // 8 x 7 from an odd column
  // The reference is computed for a frame of the region's size, while the pipeline itself stays at
  // 12 x 10.
  RigConfig region = c;
  region.width = 8;
  region.height = 7;
  // The buffer holds just the region's 8 * 7 = 56 samples, not the full frame.
  const std::vector<uint16_t> frame = Noise(56, 255, 21);
  // The demosaic reference uses the pattern moved by the region's origin (3, 2), while the white
  // balance inside it still uses pattern 1 from the configuration.
  const Golden g = ColourGolden(rig.As<uint8_t>(), region, frame, ShiftBayerPattern(1, 3, 2));
  std::vector<uint16_t> raw = frame;
  std::vector<uint8_t> out(OutputStride(8, 3, 8) * 7);
  ASSERT_EQ(rig.Frame(raw, out, nullptr, &roi), S_OK);
  ExpectOutput(g, region, out, "region");
}

// Frames taller than the chunks the demosaic and the colour stage go
// through together, with the white balance the pipeline builds (the SIMD
// bodies follow its gains) and the application's linear table, which then
// ride along into each chunk's raw rows: the same image on any worker count.
TEST(ChainChunks, TallFramesWithWhiteBalanceAndLinearTableMatchTheReference) {
  for (bool wide : {false, true}) {
    for (int workers : {0, 1, 3}) {
      RigConfig c;
      c.wide = wide;
      c.width = 70;
      c.height = 301;  // several chunks a band, the last one short
      c.pattern = 2;
      c.workers = workers;
      Rig rig(c);
      ASSERT_TRUE(rig.pl);
      InstallTables(*rig.pl, wide, true);
      const int32_t gains[3] = {40, 0, 25};
      // This has to follow InstallTables, whose white-balance tables would otherwise replace the
      // ones built from these gains. The reference reads the tables afterwards and so picks up the
      // built ones.
      PL_SetWhiteBalanceGain(rig.pl.get(), gains);
      ASSERT_TRUE(rig.pl->rawWhiteBalance);
      const uint32_t maxv = wide ? 4095 : 255;
      std::vector<uint16_t> linear(65536);
      // A scrambled table instead of a smooth one, so that a skipped or doubled lookup changes the
      // values clearly: in 8 bits, 100 gives 703 % 256 = 191.
      for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<uint16_t>((i * 7 + 3) % (maxv + 1));
      std::vector<uint8_t> linear8(linear.begin(), linear.begin() + 256);
      {
        std::lock_guard<std::mutex> lock(rig.pl->settingsMutex);
        // The table pointers alone are not enough; this flag turns the linear step on.
        rig.pl->settings.processFlags |= kProcessLinear;
      }
      // The pipeline gets bare pointers into these local vectors, so they have to stay alive and
      // unresized until the frame is done.
      rig.pl->linear8 = linear8.data();
      rig.pl->linear16 = linear.data();
      const std::vector<uint16_t> frame = Noise(static_cast<size_t>(c.width) * c.height, maxv, 31);
      const Golden g = wide ? ColourGolden(rig.As<uint16_t>(), c, frame, -1, linear.data())
                            : ColourGolden(rig.As<uint8_t>(), c, frame, -1, linear8.data());
      std::vector<uint16_t> raw = frame;
      std::vector<uint8_t> out(rig.OutBytes(), 0);
      ASSERT_EQ(rig.Frame(raw, out), S_OK);
      ExpectOutput(g, c, out, Name(c));
    }
  }
}

// ---------------------------------------------------------------------------
// YUV frames.

int32_t TruncF(long double v) { return static_cast<int32_t>(std::trunc(v)); }
uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One combination of input format, frame width and output format; the height is fixed at 3 in the
// test.
struct YuvCase {
  uint8_t format;
  int32_t width;
  uint8_t outputFormat;
};

TEST(ChainYuv, FramesAreLaidOutAsTheLaterStepsReadThem) {
  InitLumaTables();
  InitYuvToRgbTables();
  // The factor is a float constant widened to long double, which keeps the float's rounded value.
  // Each term is truncated toward zero on its own before the sum, so merging the terms could shift
  // results by one.
  auto Y = [](int k) { return TruncF(static_cast<long double>(k - 16) * static_cast<long double>(1.164f)); };
  auto C = [](int k, float f) { return TruncF(static_cast<long double>(k - 128) * static_cast<long double>(f)); };
  // With three rows, an odd width gives an odd number of pixels, so pairs straddle rows and the
  // last pixel has no partner.
  for (const YuvCase yc : {YuvCase{6, 6, 0}, YuvCase{6, 5, 0}, YuvCase{11, 6, 0}, YuvCase{11, 10, 2}, YuvCase{6, 4, 3},
                           YuvCase{11, 7, 3}, YuvCase{6, 10, 2}}) {
    RigConfig c;
    c.format = yc.format;
    c.width = yc.width;
    c.height = 3;
    c.outputFormat = yc.outputFormat;
    Rig rig(c);
    ASSERT_TRUE(rig.pl);
    InstallTables(*rig.pl, false, true);
    PipeLine8& pl = rig.As<uint8_t>();
    const int w = c.width, h = c.height;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 2 + 8);
    auto n = Noise(raw.size(), 255, 3);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(n[i]);
    raw[0] = 128, raw[1] = 128, raw[2] = 16, raw[3] = 235;  // white, then black in format 6
    // A last unpaired pixel of an odd pixel count has no blue chroma: neutral.
    for (size_t i = static_cast<size_t>(w) * h * 2; i < raw.size(); ++i) raw[i] = 128;
    const int spp = kOutputSamples[c.outputFormat];
    std::vector<uint8_t> out(OutputStride(w, spp, 8) * h + 16, 0x5A);
    std::vector<uint8_t> copy = raw;
    ASSERT_EQ(rig.dev.ProcessFrameByte(copy.data(), out.data(), nullptr, nullptr, 0, 0), S_OK);
    const size_t pitch = OutputStride(w, spp, 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The frame is one run of pixels in pairs; a pair may straddle rows.
        const size_t i = static_cast<size_t>(y) * w + x;
        // Two pixels share four bytes, so the pair is found by clearing the lowest bit of the
        // pixel index: pixel 5 belongs to the pair at pixel 4, which starts at byte 8.
        const uint8_t* g = &raw[(i & ~size_t{1}) * 2];
        const bool second = (i & 1) != 0;
        int32_t r, gg, b;
        // Format 6 stores blue chroma, red chroma, second luma, first luma. The other branch reads
        // red chroma, first luma, blue chroma, second luma.
        if (yc.format == 6) {
          const int32_t l = Y(second ? g[2] : g[3]);
          r = l + C(g[1], 1.596f);
          gg = l - C(g[0], 0.391f) - C(g[1], 0.813f);
          b = l + C(g[0], 2.018f);
        } else {
          const int32_t l = Y(second ? g[3] : g[1]);
          r = l + C(g[0], 1.596f);
          gg = l - C(g[0], 0.813f) - C(g[2], 0.391f);
          b = l + C(g[2], 2.018f);
        }
        uint8_t rgb[3] = {Clamp8(r), Clamp8(gg), Clamp8(b)};
        if (yc.format == 6 && y == 0 && x < 2) {
          // Checks the formula by hand-set bytes: luma 235 gives 219 * 1.164 = 254.9, cut to 254,
          // and luma 16 gives 0, both with neutral chroma of 128.
          EXPECT_EQ(rgb[0], x == 0 ? 254 : 0);  // the reference itself
        }
        // There is no raw white balance for these formats; the same tables are applied after the
        // conversion to RGB.
        for (int k = 0; k < 3; ++k) rgb[k] = pl.wbLut[k][rgb[k]];  // the white-balance tables
        // Row y of the frame is expected in row y of the output, unlike the Bayer and mono
        // references, which turn the rows over.
        const uint8_t* p = &out[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * spp];
        if (spp == 1) {
          const double lum = pl.luma[0][rgb[0]] + pl.luma[1][rgb[1]] + pl.luma[2][rgb[2]];
          EXPECT_EQ(p[0], pl.levelLut[0][pl.toneLut[static_cast<uint8_t>(lum)]]) << yc.format << " w " << w;
        } else {
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(p[k], pl.levelLut[1 + k][pl.toneLut[rgb[k]]])
                << "format " << int(yc.format) << " width " << w << " x " << x << " y " << y << " k " << k;
        }
      }
  }
}

// ---------------------------------------------------------------------------
// Workers.

TEST(ChainWorkers, OutputAndHistogramAreTheSameWithZeroOneAndThreeWorkers) {
  // Output and histograms of one run, kept so that the runs with different worker counts can be
  // compared once all three are done.
  struct Result {
    std::vector<uint8_t> out;
    std::vector<float> hist;
  };
  for (bool wide : {false, true}) {
    std::vector<Result> results;
    for (int workers : {0, 1, 3}) {
      RigConfig c;
      c.wide = wide;
      c.width = 37;
      c.height = 23;  // 23 rows: bands of 5 and a calling-thread band of 8
      c.workers = workers;
      Rig rig(c);
      ASSERT_TRUE(rig.pl);
      ASSERT_EQ(rig.pl->workerCount, static_cast<uint32_t>(workers));
      InstallTables(*rig.pl, wide, true);
      {
        // Turns on many colour steps at once, along with sharpening, whose results depend on
        // neighbouring rows and would therefore show a fault at a band edge.
        std::lock_guard<std::mutex> lock(rig.pl->settingsMutex);
        rig.pl->settings.vignetEnable = 1;
        rig.pl->settings.vignetAmount = 0.8;
        rig.pl->settings.saturation = 170;
        rig.pl->settings.hue = 20;
        rig.pl->settings.featureFlags |= 0x10 << kFeatureUsmShift;
        static const int32_t m[9] = {15000, 1500, -116, 900, 14000, 1484, -300, 2100, 14584};
        std::copy(m, m + 9, rig.pl->combinedMatrix);
        rig.pl->hsbMatrix[0] = 0.4;
        rig.pl->matrixChanged = true;
      }
      // Sets bits 0 and 1; the check after the frames expects bit 0 to have been consumed and bit
      // 1 to remain.
      rig.pl->histogramRequest = 3;
      Result r;
      // Three different frames run on the same pipeline, so buffers kept from earlier frames are
      // in play. The output is cleared each time, and just the last one is compared.
      for (int frame = 0; frame < 3; ++frame) {
        std::vector<uint16_t> raw = Noise(static_cast<size_t>(c.width) * c.height, wide ? 4095 : 255, 11 + frame);
        r.out.assign(rig.OutBytes(), 0);
        ASSERT_EQ(rig.Frame(raw, r.out), S_OK);
      }
      EXPECT_EQ(rig.pl->histogramRequest.load(), 2u);  // bit 0 served once, the rest stays
      std::lock_guard<std::mutex> lock(rig.pl->histogramMutex);
      for (const float* a : {rig.pl->histY, rig.pl->histR, rig.pl->histG, rig.pl->histB}) {
        // The bins are fractions of the pixel count. A band left out or added twice would usually
        // move the total away from 1.
        double total = 0;
        for (int i = 0; i < 256; ++i) total += static_cast<double>(a[i]);
        EXPECT_NEAR(total, 1.0, 1e-5) << "every band counted once";
        r.hist.insert(r.hist.end(), a, a + 256);
      }
      results.push_back(std::move(r));
    }
    EXPECT_EQ(results[0].out, results[1].out) << "one worker, wide " << wide;
    EXPECT_EQ(results[0].out, results[2].out) << "three workers, wide " << wide;
    // The float histograms are compared exactly, so merging the bands must not let the order in
    // which workers finish affect the rounding.
    EXPECT_EQ(results[0].hist, results[1].hist);
    EXPECT_EQ(results[0].hist, results[2].hist);
  }
}

TEST(ChainWorkers, BandsSplitRowsWithTheRemainderOnTheCallingThread) {
  struct Case {
    int32_t height;
    uint32_t workers;
    BandSplit want;
  };
  // Each thread gets height / (workers + 1) rows. For 1081 rows and 3 workers that is 270, so the
  // calling thread starts at 3 * 270 = 810 and takes the remaining 271. With 7 rows it gets 4
  // against 1 for each worker.
  for (const Case& k : {Case{1080, 1, {540, 540, 540}}, Case{1081, 3, {270, 810, 271}}, Case{7, 3, {1, 3, 4}}}) {
    const BandSplit s = SplitBands(k.height, k.workers);
    EXPECT_EQ(s.rowsPerBand, k.want.rowsPerBand);
    EXPECT_EQ(s.ownFirst, k.want.ownFirst);
    EXPECT_EQ(s.ownRows, k.want.ownRows);
  }
}

TEST(ChainWorkers, NoWorkersOnFewProcessorsOrMonoCameras) {
  // Two separate reasons for having no workers: a colour camera configured with none, and a mono
  // camera that ignores the three it was offered.
  for (auto [colour, workers] : {std::pair{true, 0}, std::pair{false, 3}}) {
    RigConfig c;
    c.colour = colour;
    c.workers = workers;
    Rig rig(c);
    EXPECT_EQ(rig.pl->workerCount, 0u);
    // Both flags must be clear as well, as they are what the settings tell about workers, apart
    // from the count.
    EXPECT_EQ(rig.pl->SnapshotSettings().processFlags & (kProcessWorkersExist | kProcessUseWorkers), 0);
  }
}

// ---------------------------------------------------------------------------
// Sizes, regions, requests.

TEST(ChainSizes, DecimationRoundsDownToEven) {
  EXPECT_EQ(Decimate(1280, 3), 426);
  EXPECT_EQ(Decimate(960, 3), 320);
  EXPECT_EQ(Decimate(1284, 3), 428);
  EXPECT_EQ(Decimate(1281, 3), 426);  // 427 is odd
  // A factor of 1 returns the size unchanged, even when odd; the rounding applies to real
  // decimation alone.
  EXPECT_EQ(Decimate(1281, 1), 1281);
}

TEST(ChainSizes, ShiftedPatternSeesTheColoursOfTheMovedOrigin) {
  // Offsets 0 to 2 cover even and odd moves and the return to the start, and comparing one 2 x 2
  // cell is enough because the pattern repeats with that period.
  for (int p = 0; p < 4; ++p)
    for (int dx = 0; dx < 3; ++dx)
      for (int dy = 0; dy < 3; ++dy) {
        const int q = ShiftBayerPattern(p, dx, dy);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 2; ++x) EXPECT_EQ(SiteColour(q, x, y), SiteColour(p, x + dx, y + dy));
      }
}

TEST(ChainRequests, BlackBalanceWindowOutsideTheRegionKeepsTheOffsetsAndStillCompletes) {
  RigConfig c;
  c.width = 20;
  c.height = 20;
  Rig rig(c);
  int completions = 0;
  // The lambda captures nothing, so it reaches the local count through a static pointer.
  static int* counter = nullptr;
  counter = &completions;
  rig.pl->cb.abbOnceDone = [](const uint16_t*, void*) { ++*counter; };
  {
    std::lock_guard<std::mutex> lock(rig.pl->settingsMutex);
    // The window starts at 2, left of the region's edge at 4, so it cannot be placed and nothing
    // is measured. The offset 3 set below serves as a marker that must survive.
    rig.pl->abbRect = PLRect{2, 2, 12, 12};
    rig.pl->settings.blackBalance[0] = 3;
  }
  rig.pl->bbInitRequest = true;
  const PLRect roi{4, 4, 16, 16};  // the window reaches outside it
  std::vector<uint16_t> raw(12 * 12, 50);
  std::vector<uint8_t> out(OutputStride(12, 3, 8) * 12);
  ASSERT_EQ(rig.Frame(raw, out, nullptr, &roi), S_OK);
  EXPECT_EQ(completions, 1);
  // The request is used up even though the measurement failed; otherwise each following frame
  // would try again and report completion again.
  EXPECT_FALSE(rig.pl->bbInitRequest.load());
  EXPECT_EQ(rig.pl->SnapshotSettings().blackBalance[0], 3);

  // Inside the region: the window's averages become the offsets.
  {
    std::lock_guard<std::mutex> lock(rig.pl->settingsMutex);
    // Relative to the region this window is [2, 2, 6, 6]: 16 samples of value 50, so each colour
    // averages 50.
    rig.pl->abbRect = PLRect{6, 6, 10, 10};
  }
  rig.pl->bbInitRequest = true;
  // The first frame may have altered the samples in place, so they are set back before the second
  // measurement.
  raw.assign(12 * 12, 50);
  ASSERT_EQ(rig.Frame(raw, out, nullptr, &roi), S_OK);
  EXPECT_EQ(completions, 2);
  const PipeLineSettings s = rig.pl->SnapshotSettings();
  EXPECT_EQ(s.blackBalance[0], 50);
  EXPECT_EQ(s.blackBalance[1], 50);
  EXPECT_EQ(s.blackBalance[2], 50);
}

// The device has just an 8-bit pipeline, so the 16-bit entry point must return S_FALSE. Both
// buffers hold known values beforehand, so any write to them is noticed.
TEST(ChainRequests, MissingInstanceLeavesFrameAndOutputAlone) {
  RigConfig c;  // an 8-bit camera
  Rig rig(c);
  std::vector<uint16_t> raw(static_cast<size_t>(c.width) * c.height, 9);
  std::vector<uint8_t> out(rig.OutBytes(), 0x11);
  EXPECT_EQ(rig.dev.ProcessFrameUshort(raw.data(), out.data(), nullptr, nullptr, 0, 0), S_FALSE);
  EXPECT_EQ(raw, std::vector<uint16_t>(raw.size(), 9));
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x11));
}

TEST(ChainOutput, CompanionKeepsSixteenBitSamplesWhileTheOutputGetsBytes) {
  RigConfig c;
  c.wide = true;
  c.colour = false;
  c.outputFormat = 0;
  c.width = 8;
  c.height = 4;
  Rig rig(c);
  std::vector<uint16_t> raw(32);
  // The largest value is 31 * 100 = 3100, which stays within the 12-bit range.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint16_t>(i * 100);
  const std::vector<uint16_t> frame = raw;
  // RowPitchOf gives bytes, so dividing by 2 turns the pitch into 16-bit samples; four rows of it
  // are needed.
  std::vector<uint16_t> companion(RowPitchOf<uint16_t>(8, 3) / 2 * 4);
  std::vector<uint8_t> out(OutputStride(8, 3, 8) * 4);
  ASSERT_EQ(rig.Frame(raw, out, companion.data()), S_OK);
  const size_t cp = RowPitchOf<uint16_t>(8, 3) / 2;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint16_t v = frame[static_cast<size_t>(y) * 8 + x];
      // The companion keeps the full sample while the output gets its top eight bits: 3100 stays
      // 3100 here and becomes 193 there. Both images have their rows turned over, hence 3 - y.
      EXPECT_EQ(companion[static_cast<size_t>(3 - y) * cp + 3 * x], v);
      EXPECT_EQ(out[static_cast<size_t>(3 - y) * OutputStride(8, 3, 8) + 3 * x], (v >> 4) & 0xFF);
    }
}

}  // namespace
}  // namespace brivo::chaintest
