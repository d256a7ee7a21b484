/*
 * Tests tone tables from construction to use on pixels. The first group builds tables with
 * CalcToneCurveLut and compares single entries with hand-worked values, including the log output.
 * The next checks the built-in curves and which table GetCurveTable picks. The last runs tiny
 * images through the apply functions, with tables chosen so that a swapped channel, an unclamped
 * index or a touched padding sample changes the result.
 */
#include "kernels/tone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/klog.h"
#include "kernels/layout.h"

namespace brivo {
namespace {

std::vector<uint8_t> Lut8(int con, int bri, int gmm) {
  std::vector<uint8_t> t(256);
  CalcToneCurveLut(t.data(), 8, con, bri, gmm, nullptr);
  return t;
}

// Contrast 0, brightness 0 and gamma 100 must return each index unchanged, so no stage may lose a
// step to rounding, even at 65536 entries.
TEST(CalcToneCurveLut, NeutralIsIdentityAtEveryDepth) {
  for (int bd : {10, 12, 14, 16}) {
    std::vector<uint16_t> t(size_t{1} << bd);
    CalcToneCurveLut(t.data(), bd, 0, 0, 100, nullptr);
    for (size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], i) << bd;
  }
  const auto t8 = Lut8(0, 0, 100);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t8[i], i);
}

// One 8-bit table setting, the entry to read and its expected value.
struct StageCase {
  int con, bri, gmm, index, want;
};

// All but one setting is neutral in each case, so a failure points to one stage. The expected
// values are truncated, not rounded: gamma 50 at entry 64 is 127.7 and gives 127. The cases at 0
// and 255 also reach the clamps.
TEST(CalcToneCurveLut, StagesFollowTheirFormulas) {
  const StageCase cases[] = {
      {50, 0, 100, 0, 0},      {50, 0, 100, 255, 230}, {-50, 0, 100, 0, 25},
      {-50, 0, 100, 255, 255}, {0, 16, 100, 100, 114}, {0, -16, 100, 100, 88},
      {0, 0, 50, 64, 127},     {0, 0, 200, 128, 64},   {0, 64, 100, 200, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lut8(c.con, c.bri, c.gmm)[c.index], c.want)
        << c.con << " " << c.bri << " " << c.gmm << " [" << c.index << "]";
  }
}

// An inverting curve exposes the order. Brightness first takes 100 to 114 and the curve then gives
// 141; curve first would give 155, brightened to 177.
TEST(CalcToneCurveLut, CurveIsAppliedLast) {
  std::vector<uint8_t> curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> t(256);
  CalcToneCurveLut(t.data(), 8, 0, 16, 100, curve.data());
  EXPECT_EQ(t[100], 255 - 114);
}

TEST(CalcToneCurveLut, LogsSettingsAndTablesThroughTheSink) {
  struct Log {
    std::vector<std::string> lines;
    bool tables = false;
  } log;
  KernelLogSink sink;
  sink.traceEnabled = [](void*) { return true; };
  // The captureless lambdas reach the test's state only through the ctx pointer.
  sink.tableLogEnabled = [](void* c) { return static_cast<Log*>(c)->tables; };
  sink.write = [](void* c, const char* l) { static_cast<Log*>(c)->lines.emplace_back(l); };
  sink.ctx = &log;
  SetKernelLogSink(&sink);
  std::vector<uint8_t> t(256);
  CalcToneCurveLut(t.data(), 8, 1, 2, 90, nullptr);
  // Tracing is on but table logging is off, so only the settings line is written.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "CalcToneCurveLut: bitdepth = 8, con = 1, bri = 2, gmm = 90, curve = 0, tmax = 255");
  log.tables = true;
  log.lines.clear();
  CalcToneCurveLut(t.data(), 8, 0, 0, 100, nullptr);
  // One settings line plus four tables of 256 / 8 = 32 lines: contrast, brightness, gamma and
  // final. No curve was passed, so CurveLut is not logged.
  ASSERT_EQ(log.lines.size(), 1u + 4 * 32);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(log.lines[1].rfind("LutContrast: [0] = 0, [1] = 1, ", 0), 0u);
  EXPECT_EQ(log.lines.back(),
            "FinalLut: [248] = 248, [249] = 249, [250] = 250, [251] = 251, [252] = 252, [253] = "
            "253, [254] = 254, [255] = 255");
  // ctx points at the local log, so the sink must be removed before the test returns.
  SetKernelLogSink(nullptr);
}

TEST(BuiltinCurve, MasterRowsAndDeeperTables) {
  const uint8_t* c8 = BuiltinCurve8();
  const int rows[][2] = {{0, 0},     {2, 1},     {4, 3},     {7, 8},     {16, 27},   {64, 115},
                         {128, 194}, {192, 239}, {240, 253}, {248, 254}, {249, 255}, {255, 255}};
  for (const auto& r : rows) EXPECT_EQ(c8[r[0]], r[1]) << r[0];
  // The curve may stay level but must never fall, or a brighter sample could come out darker.
  for (int i = 1; i < 256; ++i) ASSERT_GE(c8[i], c8[i - 1]);
  const uint16_t* c12 = BuiltinCurve16(12);
  EXPECT_EQ(c12[4095], 4095);
  // Entry 1028 falls between entries 64 and 65 of the 8-bit table, so it tests interpolation, not
  // a copied point.
  EXPECT_EQ(c12[1028], 1847);
  EXPECT_EQ(c12[0], 0);
  for (int bd : {10, 14, 16}) {
    const uint16_t* c = BuiltinCurve16(bd);
    const unsigned top = (1u << bd) - 1;
    EXPECT_EQ(c[top], top);
    for (unsigned i = 1; i <= top; ++i) ASSERT_GE(c[i], c[i - 1]);
  }
}

TEST(GetCurveTable, PrecedenceOfTables) {
  std::vector<uint16_t> app16(4096);
  std::vector<uint8_t> app8(256), comp8(256);
  CurveSettings s;
  s.appCurve16 = app16.data();
  s.appCurve8 = app8.data();
  EXPECT_EQ(GetCurveTable(s, 12), nullptr);  // no mode bit: none, even with an app table
  s.processFlags = kCurveBuiltinFlag;
  EXPECT_EQ(GetCurveTable(s, 12), app16.data());
  s.appCurve16 = nullptr;
  EXPECT_EQ(GetCurveTable(s, 12), BuiltinCurve16(12));
  EXPECT_EQ(GetCurveTable(s, 10), BuiltinCurve16(10));
  // Depth 11 has no table of its own and gets the 16-bit one.
  EXPECT_EQ(GetCurveTable(s, 11), BuiltinCurve16(16));
  EXPECT_EQ(GetCurveTable(s, 8), app8.data());
  s.appCurve8 = nullptr;
  EXPECT_EQ(GetCurveTable(s, 8), BuiltinCurve8());
  // Assignment replaces the built-in flag; with both set, the built-in table would win over comp8.
  s.processFlags = kCurveComputedFlag;
  s.computedCurve8 = comp8.data();
  EXPECT_EQ(GetCurveTable(s, 8), comp8.data());
}

TEST(ApplyLuts, ChannelTablesByteOrderAndMono) {
  std::vector<uint8_t> red(256), green(256), blue(256), grey(256);
  for (int i = 0; i < 256; ++i) {
    // red[i] and blue[i] differ for every i, so using the wrong channel order can't pass
    // unnoticed.
    red[i] = static_cast<uint8_t>(i / 2);
    green[i] = static_cast<uint8_t>(255 - i);
    blue[i] = static_cast<uint8_t>(i | 1);
    grey[i] = static_cast<uint8_t>(i + 1);
  }
  const int w = 3;
  std::vector<uint8_t> img(RowPitch(w, 4, 1) * 2);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 9);
  auto rgb = img;
  ApplyChannelLutsRgbByte(false, grey.data(), red.data(), green.data(), blue.data(), w, 2, rgb.data(), 4);
  auto bgr = img;
  ApplyChannelLutsBgrByte(false, grey.data(), red.data(), green.data(), blue.data(), w, 2, bgr.data(), 4);
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(rgb[x * 4], red[img[x * 4]]);
    EXPECT_EQ(rgb[x * 4 + 2], blue[img[x * 4 + 2]]);
    EXPECT_EQ(bgr[x * 4], blue[img[x * 4]]);
    EXPECT_EQ(bgr[x * 4 + 2], red[img[x * 4 + 2]]);
    EXPECT_EQ(rgb[x * 4 + 3], img[x * 4 + 3]);  // fourth sample untouched
  }
  for (bool bgrOrder : {false, true}) {
    auto m = img;
    (bgrOrder ? ApplyChannelLutsBgrByte : ApplyChannelLutsRgbByte)(true, grey.data(), red.data(), green.data(),
                                                                   blue.data(), w, 2, m.data(), 4);
    for (int x = 0; x < w; ++x) {
      // All three samples must come from the original sample 0, whatever the channel order.
      for (int c = 0; c < 3; ++c) EXPECT_EQ(m[x * 4 + c], grey[img[x * 4]]);
    }
  }
}

TEST(ApplyLuts, SixteenBitSamplesAboveDepthUseTopEntry) {
  std::vector<uint16_t> lut(1024);
  for (int i = 0; i < 1024; ++i) lut[i] = static_cast<uint16_t>(1023 - i);
  // 60000 is beyond a 10-bit table, so it must read the last entry, lut[1023] = 0.
  std::vector<uint16_t> img = {0, 1023, 60000, 7, 1, 2};  // width 2, spp 3, pitch 12 bytes
  ApplyLutRgbUshort(lut.data(), 2, 1, img.data(), 3, 10);
  EXPECT_EQ(img[0], 1023);
  EXPECT_EQ(img[1], 0);
  EXPECT_EQ(img[2], 0);
  // The fourth sample is padding. If the kernel ran over it, it would be clamped to index 1023 and
  // become 0.
  std::vector<uint16_t> mono = {5, 6, 7, 0xEEEE};  // width 3, spp 1: pitch 8 bytes
  ApplyLutMonoUshort(lut.data(), 3, 1, mono.data(), 1, 10);
  EXPECT_EQ(mono[0], 1018);
  EXPECT_EQ(mono[2], 1016);
  EXPECT_EQ(mono[3], 0xEEEE);  // padding
}

}  // namespace
}  // namespace brivo
