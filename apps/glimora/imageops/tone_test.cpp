#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "imageops/colorspace.h"
#include "imageops/test_images.h"
#include "imageops/tone.h"

namespace {

using namespace imageops::testing;

PackedDib Pixel(uint8_t r, uint8_t g, uint8_t b) {
  PackedDib d = PackedDib::Create(1, 1, 24);
  d.bits()[0] = b;
  d.bits()[1] = g;
  d.bits()[2] = r;
  return d;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb Of(const PackedDib& d) { return {d.bits()[2], d.bits()[1], d.bits()[0]}; }
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

TEST(ColourSpaces, KnownColoursAndRoundTrips) {
  double h, l, s;
  RgbToHls(255, 0, 0, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0.5);
  EXPECT_EQ(s, 1);
  RgbToHls(0, 0, 255, h, l, s);
  EXPECT_EQ(h, 240);
  RgbToHls(90, 90, 90, h, l, s);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  uint8_t r, g, b;
  HlsToRgb(120, 0.5, 1, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 255, 0}));
  for (Rgb c : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 0}, Rgb{0, 255, 255}, Rgb{255, 0, 255}}) {
    RgbToHls(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), h, l, s);
    HlsToRgb(h, l, s, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), c);
  }
  double i;
  RgbToHsi(255, 0, 0, h, s, i);
  EXPECT_EQ(h, 0);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(i, 1.0 / 3);
  RgbToHsi(7, 7, 7, h, s, i);
  EXPECT_EQ(h, -1);
  for (double hue : {-1.0, 30.0}) {
    HsiToRgb(hue, 0, 0.5, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{128, 128, 128}));
  }
  HsiToRgb(0, 1, 1.0 / 3, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 0, 0}));
  r = g = b = 250;
  ShiftBrightPixel(-20, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{230, 230, 230}));
  r = g = b = 150;
  ShiftBrightPixel(-20, r, g, b);
  EXPECT_EQ(r, 150);
  r = 10, g = 20, b = 30;
  ShiftDarkPixel(30, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{40, 50, 60}));
  r = g = b = 100;
  ShiftDarkPixel(30, r, g, b);
  EXPECT_EQ(r, 100);
}

TEST(Tone, GreyNegativeAndChannels) {
  Slot s(Pixel(200, 100, 50));
  ASSERT_EQ(DibToGrey(&s.p), 1);
  EXPECT_EQ(DibHeader(s.p)->biBitCount, 8);
  EXPECT_EQ(DibBits(s.p)[0], (59 * 100 + 11 * 50 + 30 * 200) / 100);
  EXPECT_EQ(DibIsColor(s.p), 0);
  // Negative of 32 bits keeps the fourth byte; of 36 bits uses the 12-bit range.
  PackedDib d = PackedDib::Create(1, 1, 32);
  d.bits()[0] = 10;
  d.bits()[3] = 77;
  ASSERT_EQ(DibInvert(d.get()), 1);
  EXPECT_EQ(d.bits()[0], 245);
  EXPECT_EQ(d.bits()[3], 77);
  PackedDib deep = PackedDib::Create(1, 1, 36);
  const uint16_t v = 1000;
  std::memcpy(deep.bits(), &v, 2);
  DibInvert(deep.get());
  uint16_t out;
  std::memcpy(&out, deep.bits(), 2);
  EXPECT_EQ(out, 4095 - 1000);
  EXPECT_EQ(DibInvert(PackedDib::Create(1, 1, 16).get()), 0);
  // Extracting green gives an 8-bit image whose table runs from black to pure green.
  Slot e(Pixel(200, 100, 50));
  ASSERT_EQ(DibExtractColor(&e.p, 2), 1);
  EXPECT_EQ(DibBits(e.p)[0], 100);
  EXPECT_EQ(DibColors(e.p)[255].rgbGreen, 255);
  EXPECT_EQ(DibColors(e.p)[255].rgbRed, 0);
  EXPECT_EQ(DibExtractColor(&e.p, 4), 0);
  PackedDib f = Pixel(200, 100, 50);
  ASSERT_EQ(DibFilterColor(f.get(), 1), 1);
  EXPECT_EQ(Of(f), (Rgb{0, 100, 50}));
}

TEST(Tone, BrightnessContrastGamma) {
  struct Case {
    void (*f)(void*, int);
    int amount, in, out;
  } cases[] = {{DibBrightness, 150, 100, 242}, {DibBrightness, -150, 100, 42}, {DibContrast, 150, 0, 0},
               {DibContrast, 150, 255, 255},   {DibContrast, 150, 128, 128},   {DibBrightness, 0, 100, 100}};
  for (const Case& c : cases) {
    PackedDib d = Pixel(static_cast<uint8_t>(c.in), static_cast<uint8_t>(c.in), static_cast<uint8_t>(c.in));
    c.f(d.get(), c.amount);
    EXPECT_EQ(d.bits()[0], c.out) << c.amount << " " << c.in;
  }
  PackedDib g = Pixel(128, 128, 128);
  EXPECT_EQ(DibGamma(g.get(), 1.0), 0);
  EXPECT_EQ(DibGamma(g.get(), 2.0), 1);
  EXPECT_EQ(g.bits()[0], 64);
  // A grey palette image with a non-ramp table: curves map entry k by its index.
  PackedDib p = PackedDib::Create(2, 1, 8);
  for (int k = 0; k < 256; ++k) DibColors(p.get())[k] = RGBQUAD{static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k), 9};
  int32_t tables[4][256];
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) tables[t][i] = t == 0 ? (i / 2) | 0x100 : i;
  ASSERT_EQ(DibApplyCurves(p.get(), tables), 1);
  EXPECT_EQ(DibColors(p.get())[10].rgbRed, 5);
  EXPECT_EQ(DibColors(p.get())[10].rgbReserved, 0);
}

TEST(Tone, ColourAdjustment) {
  // All three values 0: success and the same bytes in every mode.
  for (int mode = 0; mode < 4; ++mode) {
    PackedDib d = Make(5, 3, 24, Pattern::Random);
    const auto before = Bytes(d.get());
    EXPECT_EQ(DibAdjustColor(d.get(), mode, 0, 0, 0), 1);
    EXPECT_EQ(Bytes(d.get()), before);
  }
  EXPECT_EQ(DibAdjustColor(Pixel(1, 2, 3).get(), 4, 1, 0, 0), 0);
  // CMYK: cyan 50 takes red 20 to 0, not around.
  PackedDib c = Pixel(20, 100, 100);
  DibAdjustColor(c.get(), kAdjustCmyk, 50, 0, 0);
  EXPECT_EQ(Of(c).r, 0);
  // HLS: a hue shift of 350 takes magenta (300) to 290.
  PackedDib m = Pixel(255, 0, 255);
  DibAdjustColor(m.get(), kAdjustHls, 350, 0, 0);
  double h, l, s;
  RgbToHls(static_cast<uint8_t>(Of(m).r), static_cast<uint8_t>(Of(m).g), static_cast<uint8_t>(Of(m).b), h, l, s);
  EXPECT_NEAR(h, 290, 0.5);
  // HSI with saturation -100: the grey of the intensity, whatever the hue shift.
  PackedDib g = Pixel(200, 50, 20);
  DibAdjustColor(g.get(), kAdjustHsi, 45, -100, 0);
  const int grey = static_cast<int>((200 + 50 + 20) / 3.0 / 255 * 255 + 0.5);
  EXPECT_EQ(Of(g), (Rgb{grey, grey, grey}));
}

TEST(Tone, HighlightsAndShadows) {
  PackedDib d = Pixel(250, 250, 200);
  ASSERT_EQ(DibAdjustHms(d.get(), 10, 0, 0), 1);
  EXPECT_EQ(Of(d), (Rgb{255, 255, 210}));
  PackedDib mid = Pixel(100, 100, 100);
  DibAdjustHms(mid.get(), 10, 10, 10);
  EXPECT_EQ(Of(mid), (Rgb{100, 100, 100}));
  EXPECT_EQ(DibAdjustHms(mid.get(), 0, 0, 0), 0);
}

TEST(Tone, Stretches) {
  // Auto level of one grey above 0: low v, high v - 1, the image becomes white; black stays black.
  PackedDib d = Make(4, 4, 24, Pattern::Flat);
  for (int i = 0; i < 48; ++i) d.bits()[i] = 90;
  ASSERT_EQ(DibAutoLevel(d.get(), 0.005, 0.995), 1);
  EXPECT_EQ(Of(d), (Rgb{255, 255, 255}));
  PackedDib black = PackedDib::Create(4, 4, 24);
  DibAutoLevel(black.get(), 0.005, 0.995);
  EXPECT_EQ(Of(black), (Rgb{0, 0, 0}));
  // Auto contrast whose lows and highs collapse (half the pixels at 50, half at 51, the high clip at half):
  // refused, unchanged.
  PackedDib one = PackedDib::Create(4, 4, 24);
  for (int i = 0; i < 48; ++i) one.bits()[i] = i < 24 ? 50 : 51;
  const auto before = Bytes(one.get());
  EXPECT_EQ(DibAutoContrast(one.get(), 0, 0.5), 0);
  EXPECT_EQ(Bytes(one.get()), before);
  // Auto range on a palette image counts table entries: a 256-entry grey ramp gives lo 1 and hi 253.
  PackedDib pal = Make(3, 3, 8, Pattern::Flat);
  int lo = -1, hi = -1;
  ASSERT_EQ(DibAutoRange(pal.get(), lo, hi), 1);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 253);
  // Low equal to high: the range is raised by one and written back, as auto level and range do.
  PackedDib r = Pixel(50, 60, 70);
  int l2 = 60, h2 = 60;
  ASSERT_EQ(DibStretchRange(r.get(), l2, h2), 1);
  EXPECT_EQ(h2, 61);
  EXPECT_EQ(Of(r), (Rgb{0, 0, 255}));
  // Auto level whose channel low and high coincide on a level that samples hold: the high is raised by one.
  PackedDib level = PackedDib::Create(4, 4, 24);
  for (int i = 0; i < 48; ++i) level.bits()[i] = i < 24 ? 50 : 51;
  ASSERT_EQ(DibAutoLevel(level.get(), 0, 0.5), 1);
  EXPECT_EQ(level.bits()[0], 0);
  EXPECT_EQ(level.bits()[47], 255);
  // Auto range whose low and high coincide (half at 50, half at 51): no division by zero, the high level
  // raised to 51 and written back.
  PackedDib two = PackedDib::Create(10, 20, 24);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) two.bits()[two.stride() * y + x] = y < 10 ? 50 : 51;
  int l3, h3;
  ASSERT_EQ(DibAutoRange(two.get(), l3, h3), 1);
  EXPECT_EQ(l3, 50);
  EXPECT_EQ(h3, 51);
  EXPECT_EQ(two.bits()[0], 0);
  EXPECT_EQ(two.bits()[two.stride() * 19], 255);
  EXPECT_EQ(DibStretchRange(PackedDib::Create(1, 1, 32).get(), l2, h2), 0);
}

TEST(Tone, BlackAndWhiteHistogramsAndMedian) {
  // Luminance exactly 128 at threshold 128: black for 24 bits; a 1-bit table entry of that grey is white.
  Slot s(Pixel(128, 128, 128));
  ASSERT_EQ(DibThresholdToMono(&s.p, 128), 1);
  EXPECT_EQ(DibHeader(s.p)->biBitCount, 1);
  EXPECT_EQ(DibBits(s.p)[0] & 0x80, 0);
  PackedDib mono = PackedDib::Create(1, 1, 1);
  DibColors(mono.get())[1] = RGBQUAD{128, 128, 128, 0};
  mono.bits()[0] = 0x80;
  Slot m(std::move(mono));
  ASSERT_EQ(DibThresholdToMono(&m.p, 128), 1);
  EXPECT_EQ(DibColors(m.p)[1].rgbRed, 255);
  EXPECT_EQ(DibBits(m.p)[0], 0x80);
  // The histogram reads only: luminance then red differ and the image stays.
  PackedDib c = Make(6, 6, 24, Pattern::Random);
  const auto before = Bytes(c.get());
  int32_t lum[256], red[256];
  ASSERT_EQ(DibHistogram(c.get(), lum, 4), 1);
  ASSERT_EQ(DibHistogram(c.get(), red, 1), 1);
  EXPECT_NE(std::memcmp(lum, red, sizeof lum), 0);
  EXPECT_EQ(Bytes(c.get()), before);
  EXPECT_EQ(DibHistogram(c.get(), red, 5), 0);
  // Median level: half 0, half 255 gives 254; more than half 0 and none at 1 gives 1 (24 bits), 0 (palette).
  PackedDib half = PackedDib::Create(2, 1, 24);
  for (int i = 3; i < 6; ++i) half.bits()[i] = 255;
  EXPECT_EQ(DibMedianLevel(half.get()), 254);
  PackedDib most = PackedDib::Create(3, 1, 24);
  for (int i = 6; i < 9; ++i) most.bits()[i] = 200;
  EXPECT_EQ(DibMedianLevel(most.get()), 1);
  PackedDib mostPal = PackedDib::Create(3, 1, 8);
  mostPal.bits()[2] = 200;
  EXPECT_EQ(DibMedianLevel(mostPal.get()), 0);
}

TEST(Tone, HslRecord) {
  HslColor c;
  c.color = RGB(255, 0, 0);
  c.Compute();
  EXPECT_TRUE(c.computed);
  EXPECT_FLOAT_EQ(c.hue, 360);  // 60 × 6, not above 360
  EXPECT_FLOAT_EQ(c.saturation, 1);
  EXPECT_FLOAT_EQ(c.lightness, 0.5f);
  HslColor b;
  b.color = RGB(0, 0, 255);
  b.Compute();
  EXPECT_FLOAT_EQ(b.hue, 240);
  EXPECT_EQ(HslChannelValue(0, 1, 120), 255);
  EXPECT_EQ(HslChannelValue(0, 1, 30), 127);
}

}  // namespace
