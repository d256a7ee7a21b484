/*
 * Checks the pipeline's derived tables and the small routines beside them, mostly through a fake
 * camera. A typical case builds a Camera, takes its 8-bit or 16-bit pipeline, passes settings to a
 * PL_ setter and compares table entries or the settings snapshot with values worked out in the
 * test. The device-side cases read what the fake device recorded instead. Window, Bayer and
 * output-size cases compare with a separate model of the geometry. One case runs a reader thread
 * under the frame lock against a setter to show that tables change as a whole.
 */
#include "pipeline/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "kernels/demosaic.h"
#include "kernels/tone.h"
#include "pipeline/chain.h"
#include "testing/fake_helper.h"

namespace brivo {
namespace {

using pltest::FakeDevice;
using pltest::MakeModel;
using pltest::MakeStore;

// The device gets raw pointers to the model and the store, so both are declared before it: members
// are destroyed in reverse order and the device goes first. The format is assigned between the two
// initialisation calls, because the first sets defaults and the second must already see the wanted
// format.
struct Camera {
  PylvexModel model;
  std::unique_ptr<ConfigStore> store = MakeStore();
  FakeDevice device;
  explicit Camera(uint64_t flags = 0, uint8_t format = 0, int32_t w = 100, int32_t h = 60) : model(MakeModel(flags)) {
    device.InitHelperDefaults(&model, store.get(), 1, w, h, false, 1, 0, false);
    device.format = format;
    device.InitPipeLineStep1(0, w, h, nullptr, 0, 0);
  }
};

// ---------------------------------------------------------------------------
// Colour matrix.

TEST(HsbMatrix, NeutralIsIdentityAndSaturationZeroIsGrey) {
  Camera cam;
  auto pl = cam.device.Pipeline8();
  // The setter does nothing when the three values equal the stored ones, so the matrix is
  // calculated explicitly rather than relying on the setter to do it.
  ASSERT_TRUE(PL_SetHSB(pl.get(), {0, 128, 0}));
  pl->CalcHsbMatrix();
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(pl->hsbMatrix[i], id[i], 1e-12) << i;
    // The combined matrix is fixed point with 16384 for 1.0. The tolerance of one unit leaves room
    // for the conversion from double: -0.3 becomes -4915.2 before it is made an integer.
    EXPECT_NEAR(pl->combinedMatrix[i], id[i] * 16384, 1) << i;
  }
  // A colour matrix passes through a neutral HSB matrix.
  const double cm[9] = {1.5, -0.3, -0.2, -0.1, 1.2, -0.1, 0.0, -0.4, 1.4};
  cam.device.SetColorMatrix(cm);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(pl->combinedMatrix[i], cm[i] * 16384, 1) << i;

  // With no saturation the three rows are the same luma weights, so red, green and blue come out
  // equal. The weights add up to 1, which keeps a grey pixel at its level.
  ASSERT_TRUE(PL_SetHSB(pl.get(), {0, 0, 0}));
  const double grey[3] = {0.299, 0.587, 0.114};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pl->hsbMatrix[3 * r + c], grey[c], 1e-12);
}

TEST(HsbMatrix, ProductTablesFollowTheCombinedMatrix) {
  Camera cam(PYLVEX_FLAG_RAW12, 2);
  auto pl = cam.device.Pipeline16();
  ASSERT_TRUE(pl);
  ASSERT_TRUE(PL_SetHSB(pl.get(), {30, 200, 0}));
  const auto& st = *pl->chain;
  // Nine tables of 4096 products lie one after another, so the product of coefficient i and sample
  // v is at i * 4096 + v. The setter alone has to refresh them, as no Calc call is made here.
  ASSERT_EQ(st.coef.size(), 9u * 4096);
  EXPECT_EQ(st.coefBits, 12);
  for (size_t i = 0; i < 9; ++i) {
    // The key holds the matrix the products were built from. A key that matches with products that
    // don't would leave stale colours, so both are checked.
    EXPECT_EQ(st.coefKey[i], pl->combinedMatrix[i]);
    EXPECT_EQ(st.coef[i * 4096 + 4095], int64_t{4095} * pl->combinedMatrix[i]);
  }
}

TEST(Setters, ClampAndSkipUnchangedValues) {
  Camera cam;
  auto pl = cam.device.Pipeline8();
  ASSERT_TRUE(PL_SetHSB(pl.get(), {200, -5, 70}));
  PLHsb hsb;
  ASSERT_TRUE(PL_GetHSB(pl.get(), &hsb));
  EXPECT_EQ(hsb.hue, 180);
  EXPECT_EQ(hsb.saturation, 0);
  EXPECT_EQ(hsb.brightness, 64);
  // Contrast stops at 100 and gamma at 20 and 180. Out-of-range input still returns true, so the
  // stored value is the way to see the clamping.
  struct Case {
    int32_t contrast, gamma, storedContrast, storedGamma;
  } const cases[] = {{150, 100, 100, 100}, {0, 10, 0, 20}, {0, 200, 0, 180}};
  for (const Case& c : cases) {
    ASSERT_TRUE(PL_SetContrastGamma(pl.get(), c.contrast, c.gamma));
    const PipeLineSettings s = pl->SnapshotSettings();
    EXPECT_EQ(s.contrast, c.storedContrast);
    EXPECT_EQ(s.gamma, c.storedGamma);
  }
  EXPECT_FALSE(PL_SetContrastGamma(nullptr, 0, 100));
  // A monochrome camera keeps its neutral colour.
  Camera mono(PYLVEX_FLAG_MONO);
  // The call succeeds on a monochrome camera although nothing is stored; success doesn't mean that
  // the values were taken.
  ASSERT_TRUE(PL_SetHSB(mono.device.Pipeline().get(), {40, 10, 5}));
  EXPECT_EQ(mono.device.Pipeline()->SnapshotSettings().hue, 0);
}

TEST(ToneTable, NeutralIsIdentityAndAnIspGetsTheDeviceDepth) {
  Camera cam;
  auto pl = cam.device.Pipeline8();
  ASSERT_TRUE(PL_SetContrastGamma(pl.get(), 0, 50));
  // Gamma 50 means an exponent of 0.5. The exact result is about 127.75, and the table cuts the
  // fraction instead of rounding.
  EXPECT_EQ(pl->toneLut[64], 127);  // (64/255)^0.5 * 255
  ASSERT_TRUE(PL_SetContrastGamma(pl.get(), 0, 100));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(pl->toneLut[static_cast<size_t>(i)], i);

  // Copies the table during the call, so the checks don't depend on how long the pipeline keeps
  // it. The length is fixed at 4096 entries of 16 bits, which makes the values at 1024 and 4095
  // the real evidence of the depth.
  struct IspDevice : FakeDevice {
    std::vector<uint16_t> gamma;
    HRESULT PLHlperIspSetGamma(const void* t) override {
      const auto* v = static_cast<const uint16_t*>(t);
      gamma.assign(v, v + 4096);
      return S_OK;
    }
  };
  const PylvexModel model = MakeModel(PYLVEX_FLAG_ISP | PYLVEX_FLAG_RAW12);
  auto store = MakeStore();
  IspDevice d;
  d.ispRect = false;
  d.InitHelperDefaults(&model, store.get(), 1, 100, 60, false, 1, 0, false);
  d.InitPipeLineStep1(0, 100, 60, nullptr, 0, 0);
  ASSERT_TRUE(d.Pipeline8());
  ASSERT_TRUE(PL_SetContrastGamma(d.Pipeline().get(), 0, 50));
  // The 8-bit pipeline of a 12-bit camera hands the device a 4096-entry table.
  ASSERT_EQ(d.gamma.size(), 4096u);
  EXPECT_EQ(d.gamma[4095], 4095);
  // The exact value is about 2047.75, cut to 2047 as in the 8-bit table.
  EXPECT_EQ(d.gamma[1024], static_cast<uint16_t>(std::sqrt(1024.0 / 4095) * 4095));
}

// ---------------------------------------------------------------------------
// Level range.

TEST(LevelRange, TablesOfBothInstances) {
  {
    Camera cam;
    auto pl = cam.device.Pipeline8();
    // Entries 0 and 3 carry the narrow range that the grey and red tables are expected to show.
    // Entry 1 is out of order (100 to 50) and entry 2 is already full, so the other two colours
    // stay unchanged.
    const uint8_t low[4] = {16, 100, 0, 16};
    const uint8_t high[4] = {235, 50, 255, 235};
    PL_SetLevelRange(pl.get(), low, high);
    const PipeLineSettings s = pl->SnapshotSettings();
    EXPECT_EQ(s.levelLow[1], 0);  // low >= high: the full range
    EXPECT_EQ(s.levelHigh[1], 255);
    for (int x = 0; x < 256; ++x) {
      // Integer arithmetic with the fraction cut: x = 126 gives 110 * 255 / 219 = 128. At 235 the
      // result reaches 255, and the minimum holds it there for higher inputs.
      const int expect = x <= 16 ? 0 : std::min(255, (x - 16) * 255 / 219);
      ASSERT_EQ(pl->levelLut[0][static_cast<size_t>(x)], expect) << x;  // grey
      ASSERT_EQ(pl->levelLut[1][static_cast<size_t>(x)], expect) << x;  // red
      ASSERT_EQ(pl->levelLut[2][static_cast<size_t>(x)], x) << x;       // green
    }
    // BGR output: the colour tables follow the byte order.
    PL_SetByteOrder(pl.get(), true);
    // The tables are rebuilt explicitly after the byte order changes. Red then sits in table 3,
    // where 100 maps to 97, and table 1 holds a full-range colour, where 100 stays 100.
    pl->CalcLevelRangeLut();
    EXPECT_EQ(pl->levelLut[3][100], (100 - 16) * 255 / 219);
    EXPECT_EQ(pl->levelLut[1][100], 100);
  }
  {
    Camera cam(PYLVEX_FLAG_RAW16, 4);
    auto pl = cam.device.Pipeline16();
    ASSERT_TRUE(pl);
    pl->CalcLevelRangeLut();
    // A step of 257 lands on both ends of the 16-bit range, as 255 * 257 = 65535.
    for (size_t x = 0; x < 65536; x += 257) ASSERT_EQ(pl->levelLut[0][x], x);
  }
  {
    // 12 bits: the slope is 255 / (H - L) of the wide value.
    Camera cam(PYLVEX_FLAG_RAW12, 2);
    auto pl = cam.device.Pipeline16();
    // The limits are 8-bit values and are scaled by 16 for 12-bit data: 10 becomes 160 and 200
    // becomes 3200. Input 1160 therefore gives 1000 * 255 / 190 = 1342, and 4095 would exceed the
    // depth and is held at 4095.
    const uint8_t low[4] = {10, 10, 10, 10};
    const uint8_t high[4] = {200, 200, 200, 200};
    PL_SetLevelRange(pl.get(), low, high);
    EXPECT_EQ(pl->levelLut[0][160], 0);
    EXPECT_EQ(pl->levelLut[0][1160], 1000 * 255 / 190);
    EXPECT_EQ(pl->levelLut[0][4095], 4095);
    EXPECT_EQ(pl->levelLut[0][65535], 4095);  // beyond the depth: the top
  }
}

TEST(LevelRangeAuto, CutsAtTheRunningShareOfPixels) {
  Camera cam;
  auto pl = cam.device.Pipeline8();
  // No histogram yet: the full range.
  ASSERT_EQ(cam.device.CalcLevelRangeAuto(), S_OK);
  EXPECT_EQ(pl->SnapshotSettings().levelLow[0], 0);
  EXPECT_EQ(pl->SnapshotSettings().levelHigh[0], 255);
  {
    // The histograms are shared state, so they are filled under their own mutex, which must be
    // released before the automatic range is calculated. Red has its whole share at 30, inside the
    // 20 to 200 span of the others, so its limits must lose on both sides.
    std::lock_guard<std::mutex> lock(pl->histogramMutex);
    for (float* h : {pl->histY, pl->histG, pl->histB}) {
      std::fill(h, h + 256, 0.0f);
      h[20] = 0.5f;
      h[200] = 0.5f;
    }
    std::fill(pl->histR, pl->histR + 256, 0.0f);
    pl->histR[30] = 1.0f;
  }
  ASSERT_EQ(cam.device.CalcLevelRangeAuto(), S_OK);
  const PipeLineSettings s = pl->SnapshotSettings();
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s.levelLow[c], 20) << c;    // the smallest low of the four
    EXPECT_EQ(s.levelHigh[c], 200) << c;  // the largest high
  }
}

TEST(LevelRangeV2, ModesOnTheHostAndOnADeviceRange) {
  // The limit 300 is too wide for 8 bits on purpose. Its low byte, 44, is still below the upper
  // limit of 200, so the pair is kept and not replaced by the full range.
  const uint16_t low[4] = {300, 10, 10, 10};
  const uint16_t high[4] = {200, 200, 200, 200};
  {
    Camera cam;
    // Mode 3 is rejected, and mode 2 is rejected on this camera though the hardware-range camera
    // below accepts it. Mode 0 needs both limit arrays, while modes 1 and 2 are called with null
    // ones.
    EXPECT_EQ(cam.device.SetLevelRangeV2(3, nullptr, low, high), E_INVALIDARG);
    EXPECT_EQ(cam.device.SetLevelRangeV2(2, nullptr, low, high), E_INVALIDARG);
    EXPECT_EQ(cam.device.SetLevelRangeV2(0, nullptr, nullptr, high), E_POINTER);
    ASSERT_EQ(cam.device.SetLevelRangeV2(0, nullptr, low, high), S_OK);
    EXPECT_EQ(cam.device.Pipeline()->SnapshotSettings().levelLow[0], 44);       // 300's low 8 bits
    ASSERT_EQ(cam.device.SetLevelRangeV2(1, nullptr, nullptr, nullptr), S_OK);  // at once
    EXPECT_EQ(cam.device.Pipeline()->SnapshotSettings().levelLow[0], 0);
    EXPECT_TRUE(cam.device.levelRangeModes.empty());
  }
  {
    Camera cam(PYLVEX_FLAG_LEVEL_RANGE_HARDWARE);
    // The right edge 101 is one past the 100-pixel image. An edge equal to the size, as in the
    // next rectangle, is accepted.
    const PylvexRect outside = {0, 0, 101, 60};
    EXPECT_EQ(cam.device.SetLevelRangeV2(0, &outside, low, high), E_INVALIDARG);
    const PylvexRect inside = {10, 10, 100, 60};
    ASSERT_EQ(cam.device.SetLevelRangeV2(0xFFFE, &inside, low, high), S_OK);
    EXPECT_EQ(cam.device.levelRangeMode, 0xFFFE);
    EXPECT_EQ(cam.device.levelRangeRect.left, 10);
    EXPECT_EQ(cam.device.levelRangeModes.back(), 0);  // the device stays neutral in mode 0
    EXPECT_EQ(cam.store->GetText("LevelRange").value_or(""), "65534");
    ASSERT_EQ(cam.device.SetLevelRangeV2(2, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(cam.store->GetText("LevelRange").value_or(""), "2");
    ASSERT_EQ(cam.device.SetLevelRangeV2(0xFFFF, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(cam.device.levelRangeMode, 2);  // 0xFFFF is not kept
    EXPECT_EQ(cam.device.levelRangeModes.back(), 0xFFFF);
  }
}

// A frame holds the frame lock while it reads the tables; a setter on
// another thread swaps whole tables in, so a frame sees one version.
TEST(LevelRange, FramesSeeWholeTablesWhileASetterRebuilds) {
  Camera cam(PYLVEX_FLAG_RAW16, 4);
  auto pl = cam.device.Pipeline16();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> frames{0};
  std::thread frame([&] {
    while (!stop.load()) {
      // The lock is held over the whole scan, as a frame would hold it. The version is decided
      // once from entry 25600, so a table mixed from both versions would fail at some later entry.
      std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
      const std::vector<uint16_t>& t = pl->levelLut[0];
      // Version A: low 0; version B: low 100 (entry 25600 is 0).
      const bool a = t[25600] == 25600;
      for (size_t x = 25600; x < 65536; x += 64) {
        const size_t b = std::min<size_t>(65535, (x - 25600) * 255 / 155);
        if (t[x] != (a ? x : b)) torn.fetch_add(1);
      }
      frames.fetch_add(1);
    }
  });
  const uint8_t high[4] = {255, 255, 255, 255};
  // Runs at least 40 swaps and goes on until the reader has finished 20 scans, so a reader thread
  // that starts late still overlaps with swaps.
  for (int i = 0; i < 40 || frames.load() < 20; ++i) {
    const uint8_t low[4] = {static_cast<uint8_t>(i % 2 ? 100 : 0), 0, 0, static_cast<uint8_t>(i % 2 ? 100 : 0)};
    PL_SetLevelRange(pl.get(), low, high);
  }
  stop.store(true);
  frame.join();
  EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------
// Windows, Bayer origin, output size.

TEST(Windows, FractionsRoundTrip) {
  Camera cam(0, 0, 1000, 500);
  auto pl = cam.device.Pipeline();
  PLRect px;
  // The full fraction maps to the last pixel, 999 of 1000, not to the width.
  FractionToRect(pl.get(), &px, PLRect{0, 0, kFractionOne, kFractionOne});
  EXPECT_EQ(px.left, 0);
  EXPECT_EQ(px.right, 999);
  EXPECT_EQ(px.bottom, 499);
  // Out of order edges are swapped.
  FractionToRect(pl.get(), &px, PLRect{6000000, 6000000, 4000000, 4000000});
  EXPECT_EQ(px.left, 400);
  EXPECT_EQ(px.right, 600);
  // One pixel is 10,000 fraction units across and 20,000 down at this size, so the conversion to
  // fractions has enough resolution to return the same pixel.
  for (const PLRect r : {PLRect{400, 200, 600, 300}, PLRect{1, 1, 998, 498}, PLRect{123, 77, 457, 301}}) {
    PLRect f;
    RectToFraction(&f, pl.get(), r);
    PLRect back;
    FractionToRect(pl.get(), &back, f);
    EXPECT_EQ(back.left, r.left);
    EXPECT_EQ(back.top, r.top);
    EXPECT_EQ(back.right, r.right);
    EXPECT_EQ(back.bottom, r.bottom);
  }
}

// Every pattern and phase against the mosaic itself: the colour seen at
// (x, y) from a moved origin is the colour at (x + dx, y + dy).
TEST(ShiftBayerPattern, MatchesAShiftedMosaic) {
  for (int p = 0; p < 4; ++p)
    for (int dx = 0; dx < 4; ++dx)
      for (int dy = 0; dy < 4; ++dy) {
        const int q = ShiftBayerPattern(p, dx, dy);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 2; ++x)
            ASSERT_EQ(BayerColorAt(q, x, y), BayerColorAt(p, x + dx, y + dy))
                << "pattern " << p << " moved by " << dx << ", " << dy;
      }
  EXPECT_EQ(ShiftBayerPattern(0, 1, 0), 2);  // GBRG one column on: BGGR
  EXPECT_EQ(ShiftBayerPattern(0, 0, 1), 1);  // one row on: RGGB
  EXPECT_EQ(ShiftBayerPattern(1, 1, 0), 3);
  EXPECT_EQ(ShiftBayerPattern(2, 1, 1), 1);
}

// Fills the buffer with 0xEE first, so a read from row padding or beyond the image shows up as a
// wrong value. Columns differ by 10 and rows by 1, which tells a wrong column from a wrong row.
std::vector<uint8_t> Image(int32_t w, int32_t h, int bpp, size_t capacity) {
  std::vector<uint8_t> v(capacity, 0xEE);
  const size_t stride = (static_cast<size_t>(w) * bpp + 3) & ~size_t{3};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c)
        v[y * stride + static_cast<size_t>(x) * bpp + c] = static_cast<uint8_t>(x * 10 + y + c);
  return v;
}

uint8_t At(const uint8_t* img, int32_t w, int bpp, int32_t x, int32_t y, int c) {
  const size_t stride = (static_cast<size_t>(w) * bpp + 3) & ~size_t{3};
  return img[y * stride + static_cast<size_t>(x) * bpp + c];
}

TEST(FitOutputSize, ShrinksPadsStretchesAndCuts) {
  const int bpp = 3;
  const size_t cap = 64 * 64 * 4;
  std::vector<uint8_t> first(cap);
  // The result ends in either buffer depending on the shape, so a caller has to use the returned
  // pointer. The field inFirst pins down which one it is.
  struct Case {
    int32_t ow, oh, pw, ph;
    bool inFirst;
  } const cases[] = {
      {8, 4, 8, 4, false}, {4, 2, 8, 4, false},  {4, 4, 8, 4, true},  {4, 8, 8, 4, true},  {8, 2, 8, 4, false},
      {8, 8, 8, 4, true},  {12, 2, 8, 4, false}, {12, 4, 8, 4, true}, {12, 8, 8, 4, true}, {3, 4, 8, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh) + " from " + std::to_string(c.pw) + "x" +
                 std::to_string(c.ph));
    std::vector<uint8_t> second = Image(c.pw, c.ph, bpp, cap);
    uint8_t* r = FitOutputSize(c.ow, c.oh, c.pw, c.ph, first.data(), second.data(), bpp);
    EXPECT_EQ(r, c.inFirst ? first.data() : second.data());
    const int32_t f = c.pw / c.ow;
    // Columns left over by the integer factor are split between the sides. From 8 to 3 the factor
    // is 2 and the start is 1, so columns 1 to 6 are averaged in pairs and columns 0 and 7 are
    // dropped.
    const int32_t start = c.ow < c.pw ? (c.pw % c.ow) / 2 : 0;
    for (int32_t y = 0; y < c.oh; ++y) {
      // Source row of output row y, and whether it is a blend with the next.
      const int32_t k = c.oh > c.ph ? c.oh / c.ph : 1;
      const int32_t sy = std::min(y / k, c.ph - 1);
      // From 4 to 8 rows, output row 1 is the mean of source rows 0 and 1. Row 7 has no next
      // source row, so it repeats row 3.
      const bool blend = c.oh > c.ph && y % k != 0 && sy + 1 < c.ph;
      for (int32_t x = 0; x < c.ow; ++x) {
        int expect;
        if (c.ow > c.pw && x >= c.pw) {
          expect = 0;
        } else {
          auto src = [&](int32_t row) {
            if (c.ow >= c.pw) return x * 10 + row;
            int sum = 0;
            for (int32_t i = 0; i < f; ++i) sum += (start + x * f + i) * 10 + row;
            return sum / f;
          };
          expect = blend ? (src(sy) + src(sy + 1)) / 2 : src(sy);
        }
        ASSERT_EQ(At(r, c.ow, bpp, x, y, 0), expect) << x << ", " << y;
      }
    }
  }
}

TEST(NormalizeHistogram, FractionsOfTheImageAndZeroForNoImage) {
  uint64_t counts[256] = {};
  counts[3] = 50;
  counts[200] = 150;
  float y[256], r[256], g[256], b[256];
  NormalizeHistogram(counts, 20, 10, y, r, g, b);
  EXPECT_FLOAT_EQ(y[3], 0.25f);
  EXPECT_FLOAT_EQ(b[200], 0.75f);
  // The arrays still hold the fractions of the first call, so the zero below shows that they are
  // overwritten and that no division by the empty size takes place.
  NormalizeHistogram(counts, 0, 10, y, r, g, b);
  EXPECT_EQ(g[3], 0.0f);
}

TEST(ComputedCurve, SrgbEncodingAndTheCurvesOfAPipeline) {
  EXPECT_DOUBLE_EQ(LinearToSrgb(0.001), 0.01292);
  EXPECT_NEAR(LinearToSrgb(0.5), 0.7354, 1e-4);
  EXPECT_DOUBLE_EQ(LinearToSrgb(2.0), 1.0);
  EXPECT_DOUBLE_EQ(LinearToSrgb(-1.0), 0.0);
  PipeLine16 pl;
  // The raw depth is set before the build, as it decides the length of the wide curve: 2^12 = 4096
  // entries.
  pl.rawBits = 12;
  PL_BuildComputedCurves(pl);
  ASSERT_EQ(pl.curve8.size(), 256u);
  ASSERT_EQ(pl.curveWide.size(), 4096u);
  EXPECT_EQ(pl.curve8[255], 255);
  EXPECT_EQ(pl.curveWide[4095], 4095);
  // Equal neighbours are allowed, as rounding to integers can make flat steps; a falling step
  // would invert tones.
  for (size_t i = 1; i < 4096; ++i) ASSERT_GE(pl.curveWide[i], pl.curveWide[i - 1]) << i;
}

}  // namespace
}  // namespace brivo
