/*
 * Runs the helpers against tables of expected values and small buffers, edge cases included. The
 * exposure functions tested here come in through utilities.h from uvc_exposure.h. The settings
 * test writes to the store that cfgWrite opens, under a group of its own that it removes at the
 * end.
 */
#include "utilities.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <vector>

#include "identity.h"

TEST(Utilities, SaveSupportFormat) {
  const struct {
    const char* name;
    // Suffixes are compared with case, and only the text after the last dot counts.
    bool ok;
  } cases[] = {{"a.JPG", false}, {".png", false},     {"b.tiff", true},    {"noext", false},
               {"x.jpeg", true}, {"d/e.f.tif", true}, {"img.fits", false}, {"a.", false}};
  for (const auto& c : cases) EXPECT_EQ(saveSupportFormat(c.name), c.ok) << c.name;
}

TEST(Utilities, FormatTimeSplitsMicroseconds) {
  unsigned h, m, s, ms, us;
  // 3600 s + 120 s + 3 s + 4 ms + 5 µs, so each field gets a different value.
  formatTime(3723004005ULL, h, m, s, ms, us);
  EXPECT_EQ(std::vector<unsigned>({h, m, s, ms, us}), std::vector<unsigned>({1, 2, 3, 4, 5}));
  formatTime(0, h, m, s, ms, us);
  EXPECT_EQ(h + m + s + ms + us, 0u);
}

TEST(Utilities, ExposureSliderMathsAndItsExtremes) {
  const struct {
    // The time doubles with each step: 125061 / 1024 is about 122.13, cut to 122 at step 0. Step
    // 1000 gives the time of step 31.
    long long step, time;
  } pow[] = {{0, 122}, {10, 125061}, {31, 262272062530LL}, {1000, 262272062530LL}, {-1000, 0}};
  for (const auto& c : pow) {
    long long v = c.step;
    powExpTime(v);
    EXPECT_EQ(v, c.time) << c.step;
  }
  // 125061 is step 10's own time: it sets step 10 again (its logarithm alone falls just short of 10).
  const struct { long long time, step; } log[] = {{125061, 10}, {125060, 9}, {122, 0}, {100, 0}, {1000000, 12},
                                                  {1, -6}, {0, -31}, {-5, -31}};
  // Fractions are cut toward zero: time 1 lies about 6.93 steps below step 0 and gives -6. Zero
  // and negative times give -31.
  for (const auto& c : log) {
    long long v = c.time;
    logExpTime(v);
    EXPECT_EQ(v, c.step) << c.time;
  }
}

TEST(Utilities, CfgReadIsBounded) {
  cfgWrite("UtilTest", "v", 5);
  EXPECT_EQ(cfgRead("UtilTest", "v", 0, 0, 1), 1);
  cfgWrite("UtilTest", "v", -3);
  EXPECT_EQ(cfgRead("UtilTest", "v", 0, 0, 1), 0);
  // The default is bounded like a stored value.
  EXPECT_EQ(cfgRead("UtilTest", "missing", 7, 0, 5), 5);
  // Too large for 32 bits, so a narrower type on the way would change it.
  cfgWrite("UtilTest", "big", 1LL << 40);
  EXPECT_EQ(cfgRead("UtilTest", "big", 0, 0, 1LL << 50), 1LL << 40);
  QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).remove("UtilTest");
}

TEST(Utilities, PixelOperations) {
  unsigned char b[7] = {1, 2, 3, 4, 5, 6, 7};
  bgr2rgb(b, 7);
  // The seventh byte belongs to no complete group and keeps its place.
  EXPECT_EQ(std::vector<unsigned char>(b, b + 7), std::vector<unsigned char>({3, 2, 1, 6, 5, 4, 7}));
  unsigned char two[2] = {1, 2};
  bgr2rgb(two, 2);
  EXPECT_EQ(two[0], 1);

  // Width 1: rows of 3 bytes padded to 4.
  unsigned char img[12] = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
  // With three rows the outer two change places and the middle one stays.
  vFlipData(img, 1, 3);
  EXPECT_EQ(std::vector<unsigned char>(img, img + 12),
            std::vector<unsigned char>({3, 3, 3, 0, 2, 2, 2, 0, 1, 1, 1, 0}));
}

TEST(Utilities, SingleByteCharSet) {
  EXPECT_EQ(singleByteCharSet(QString::fromUtf8("１２．５")), "12.5");
  EXPECT_EQ(singleByteCharSet(QString::fromUtf8("a\u3000b")), "a b");
  EXPECT_EQ(singleByteCharSet("plain 1.5"), "plain 1.5");
  // These characters take three bytes as well but lie outside the converted ranges, so they must
  // come back unchanged.
  EXPECT_EQ(singleByteCharSet(QString::fromUtf8("中文")), QString::fromUtf8("中文"));
}
