/*
 * Checks the colour step on images of a few pixels against results worked out by hand, and the BGR
 * entry point against the RGB one. A small fixture owns the luminance, tone and coefficient tables
 * and hands out a parameter block that points into them, so it has to outlive the calls made with
 * that block. Each test sets the switches it is about, runs the step in place and compares
 * samples. The tone table is an inversion, which makes it plain in the output whether tone was
 * applied.
 */
#include "kernels/color.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/layout.h"

namespace brivo {
namespace {

// Pipeline tables for a test: luminance, tone and the nine coefficient tables.
template <typename T>
struct Tables {
  int max;
  std::vector<double> lr, lg, lb;
  std::vector<T> tone;
  std::vector<ColorCoef<T>> coef[9];
  double hsb[3] = {0.299, 0.587, 0.114};
  // Tables hold max + 1 entries so that the largest sample is still a valid index: 256 entries for
  // 8 bits, 4096 for 12.
  explicit Tables(int bits) : max((1 << bits) - 1) {
    lr.resize(max + 1);
    lg.resize(max + 1);
    lb.resize(max + 1);
    tone.resize(max + 1);
    for (int v = 0; v <= max; ++v) {
      lr[v] = 0.299 * v;
      lg[v] = 0.587 * v;
      lb[v] = 0.114 * v;
      tone[v] = static_cast<T>(max - v);
    }
    // A coefficient of 16384 stands for 1.0, so the fixture starts out with the identity matrix.
    SetMatrix({16384, 0, 0, 0, 16384, 0, 0, 0, 16384});
  }
  void SetMatrix(std::initializer_list<int32_t> k) {
    int i = 0;
    for (int32_t v : k) {
      coef[i].resize(max + 1);
      BuildColorCoefTable(v, max, coef[i].data());
      ++i;
    }
  }
  ColorStepParams<T> Params(int bits) {
    ColorStepParams<T> p;
    p.lumR = lr.data();
    p.lumG = lg.data();
    p.lumB = lb.data();
    p.hsbRow = hsb;
    p.tone = tone.data();
    for (int i = 0; i < 9; ++i) p.coef[i] = coef[i].data();
    p.bits = bits;
    return p;
  }
};

std::vector<uint8_t> Image8(int w, int h, int spp, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(RowPitch(w, spp, 1) * h);
  for (auto& s : v) s = static_cast<uint8_t>(rng());
  return v;
}

TEST(ApplyColor, CaseTable) {
  Tables<uint8_t> t(8);
  // One pure red pixel and one grey, 4 samples per pixel.
  const std::vector<uint8_t> img = {255, 0, 0, 9, 100, 100, 100, 9};
  struct Case {
    bool isp, leaves, chrome, matrixFlag;
    int gamma, sat;
    std::vector<uint8_t> want;
  };
  // Red has Y = 0.299 * 255 = 76.2, kept as 76, and the tone table turns that into 255 - 76 = 179;
  // grey 100 becomes 155. The 9 is the fourth sample of each pixel and must come through unchanged
  // in every case.
  const Case cases[] = {
      {true, true, true, false, 100, 128, {179, 179, 179, 9, 155, 155, 155, 9}},    // 1: T[Y]
      {true, true, false, false, 100, 128, {0, 255, 255, 9, 155, 155, 155, 9}},     // 2
      {true, false, true, true, 100, 100, {76, 76, 76, 9, 100, 100, 100, 9}},       // 3: plain Y
      {true, false, false, true, 90, 60, img},                                      // 4
      {false, false, true, false, 100, 128, {179, 179, 179, 9, 155, 155, 155, 9}},  // 6
      {false, false, false, false, 100, 128, img},                                  // 7
      {false, false, false, false, 90, 128, {0, 255, 255, 9, 155, 155, 155, 9}},    // 8
      {false, false, false, true, 100, 128, img},                                   // 9, identity
      {false, false, false, true, 90, 128, {0, 255, 255, 9, 155, 155, 155, 9}},     // 10
  };
  for (const auto& c : cases) {
    auto p = t.Params(8);
    p.spp = 4;
    p.ispPresent = c.isp;
    p.ispLeavesGamma = c.leaves;
    p.chrome = c.chrome;
    p.colorMatrix = c.matrixFlag;
    p.gamma = c.gamma;
    p.saturation = c.sat;
    auto out = img;
    ApplyColorRgbByte(p, 2, 1, out.data());
    EXPECT_EQ(out, c.want) << c.isp << c.leaves << c.chrome << c.matrixFlag << " " << c.gamma;
  }
}

TEST(ApplyColor, TintedGreyUsesHsbRow) {
  Tables<uint8_t> t(8);
  t.hsb[0] = 0.5;
  t.hsb[1] = 0.5;
  t.hsb[2] = 0.5;  // y' = 1.5 y
  auto p = t.Params(8);
  p.chrome = true;
  p.hue = 10;
  std::vector<uint8_t> img = {100, 100, 100, 200, 200, 200};
  // Two 3-byte pixels fill 6 bytes, but rows are padded to a multiple of four, so the buffer needs
  // 8.
  img.resize(8);
  ApplyColorRgbByte(p, 2, 1, img.data());
  EXPECT_EQ(img[0], 255 - 150);
  EXPECT_EQ(img[3], 0);  // 300 clamps to max: T[255] = 0
}

TEST(ApplyColor, MatrixClampsBySignAndShiftedValue) {
  Tables<uint16_t> t(12);
  // Red out = 2 R - 1.5 G; green out = 3 G (overflows); blue = B.
  t.SetMatrix({32768, -24576, 0, 0, 49152, 0, 0, 0, 16384});
  auto p = t.Params(12);
  p.colorMatrix = true;
  std::vector<uint16_t> img = {1000, 2000, 4095, 4095, 1000, 7, 0, 0};  // width 2, pitch 12 bytes
  ApplyColorRgbUshort(p, 2, 1, img.data());
  EXPECT_EQ(img[0], 0);     // 2000 - 3000 < 0
  EXPECT_EQ(img[1], 4095);  // 6000 > max
  EXPECT_EQ(img[2], 4095);
  // 2 * 4095 - 1500 = 6690 is above the 12-bit maximum, so the expected value is 4095.
  EXPECT_EQ(img[3], 4095 * 2 - 1500 > 4095 ? 4095 : 0);
  EXPECT_EQ(img[4], 3000);
  EXPECT_EQ(img[5], 7);
}

TEST(ApplyColor, BgrMirrorsRgb) {
  Tables<uint8_t> t(8);
  // The entries differ from row to row so that a mixed-up channel shows; the identity matrix would
  // give equal results either way.
  t.SetMatrix({14000, 3000, -600, -1200, 18000, 500, 200, -3000, 19000});
  for (bool chrome : {false, true}) {
    auto p = t.Params(8);
    p.colorMatrix = true;
    p.gamma = 80;
    p.chrome = chrome;
    p.hue = 20;
    auto a = Image8(7, 3, 3, 4);
    auto b = a;
    const size_t pitch = RowPitch(7, 3, 1);
    // Exchanges red and blue in the copy. Only the 21 sample bytes of each 24-byte row are
    // touched, and the comparison below skips the padding too.
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x) std::swap(b[y * pitch + x * 3], b[y * pitch + x * 3 + 2]);
    }
    ApplyColorRgbByte(p, 7, 3, a.data());
    ApplyColorBgrByte(p, 7, 3, b.data());
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 7; ++x) {
        const size_t i = y * pitch + x * 3;
        ASSERT_EQ(a[i], b[i + 2]);
        ASSERT_EQ(a[i + 1], b[i + 1]);
        ASSERT_EQ(a[i + 2], b[i]);
      }
    }
  }
}

}  // namespace
}  // namespace brivo
