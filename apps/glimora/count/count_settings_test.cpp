/*
 * Pins three behaviours of the count settings: how options pass through the profile, how outline
 * and filter settings are packed into one parameter block, and how typed limit texts become limits
 * in pixels. The profile test first clears the shared store, so earlier entries cannot influence
 * its defaults. The remaining tests work on local values only.
 */
#include "count/count_settings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/profile.h"
#include "platform/winapp.h"

namespace count {
namespace {

TEST(CountOptions, ProfileEntriesAreReadWithDefaultsAndClampedAndLimitsAreNotStored) {
  ProfileStore::Instance().Clear();
  CWinApp profile;
  OutlineSettings o;
  CountSettings s;
  // Set before the first read, so a read that reset the limits would be noticed.
  s.areaMin = 7;
  ReadCountOptions(profile, o, s);
  EXPECT_EQ(o, OutlineSettings{});  // style 1, no holes, no approximation, outline colour 255
  EXPECT_EQ(s.labelColor, 255u);
  EXPECT_EQ(s.areaMin, 7);  // limits stay as they were
  // Each value lies outside its entry's range and comes back as the nearest bound: 9, 3 and 5
  // become 2, and -4 becomes 0.
  for (auto [entry, value] : {std::pair{u"os", 9}, {u"shape", -4}, {u"label", 3}, {u"labeltype", 5}})
    profile.WriteProfileInt(u"CountOptions", entry, value);
  profile.WriteProfileInt(u"CountOptions", u"withholes", 7);  // taken as read
  ReadCountOptions(profile, o, s);
  EXPECT_EQ(o.style, 2);
  EXPECT_EQ(o.approximation, 0);
  EXPECT_EQ(s.labelMethod, 2);
  EXPECT_EQ(s.labelType, 2);
  EXPECT_EQ(o.withHoles, 7);

  s.areaOn = 1;
  s.areaMax = 99;
  WriteCountOptions(profile, o, s);
  // The 7 still held in the settings is stored as 1: writing reduces it to a flag, reading does
  // not.
  EXPECT_EQ(profile.GetProfileInt(u"CountOptions", u"withholes", -1), 1);
  EXPECT_EQ(profile.GetProfileInt(u"CountOptions", u"area", -1), 1);
  CountSettings fresh;
  ReadCountOptions(profile, o, fresh);
  EXPECT_EQ(fresh.areaOn, 1);
  EXPECT_EQ(fresh.areaMax, kNoLimit);
}

TEST(SegmParams, BlockIs96BytesAtTheGivenOffsetsWithFiltersOrdered) {
  static_assert(sizeof(IpexSegmParams) == 96);
  EXPECT_EQ(offsetof(IpexSegmParams, outlineStyle), 24u);
  EXPECT_EQ(offsetof(IpexSegmParams, cubeOperation), 36u);
  EXPECT_EQ(offsetof(IpexSegmParams, outline), 40u);
  EXPECT_EQ(offsetof(IpexSegmParams, preview), 52u);
  EXPECT_EQ(offsetof(IpexSegmParams, areaMax), 64u);
  EXPECT_EQ(offsetof(IpexSegmParams, areaMin), 72u);
  EXPECT_EQ(offsetof(IpexSegmParams, perimeterMax), 80u);
  EXPECT_EQ(offsetof(IpexSegmParams, perimeterMin), 88u);

  OutlineSettings o{0, 1, 2, 0x00112233};
  CountSettings s;
  s.areaOn = 1;
  s.areaMin = 50;  // above the maximum: accepted, the block gets them in order
  s.areaMax = 10;
  s.perimeterMin = 4;  // filter off: no limits whatever is kept
  const IpexSegmParams p = MakeSegmParams(o, s, 0x00AABBCC);
  // Going through a byte copy checks the layout as a reader of the raw block sees it, without
  // casting the pointer to other types.
  uint8_t raw[96];
  std::memcpy(raw, &p, 96);
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, raw + at, 4);
    return v;
  };
  auto f64 = [&](size_t at) {
    double v;
    std::memcpy(&v, raw + at, 8);
    return v;
  };
  for (size_t at : {0u, 4u, 8u, 12u, 16u, 20u, 36u}) EXPECT_EQ(i32(at), 0) << at;
  EXPECT_EQ(i32(24), 0);
  EXPECT_EQ(i32(28), 1);
  EXPECT_EQ(i32(32), 2);
  // Each of the three low colour bytes gets an int of its own, the highest first: 0x00112233 gives
  // 0x11, 0x22, 0x33.
  EXPECT_EQ(i32(40), 0x11);
  EXPECT_EQ(i32(44), 0x22);
  EXPECT_EQ(i32(48), 0x33);
  EXPECT_EQ(i32(52), 0xAA);
  EXPECT_EQ(i32(56), 0xBB);
  EXPECT_EQ(i32(60), 0xCC);
  // The maximum sits at 64 and the minimum at 72, so the 50 and 10 set above have changed places.
  EXPECT_EQ(f64(64), 50);
  EXPECT_EQ(f64(72), 10);
  EXPECT_EQ(f64(80), kNoLimit);
  EXPECT_EQ(f64(88), 0);
}

TEST(CountLimits, TypedTextsAreTrimmedCheckedInOrderAndConvertedByTheCalibration) {
  // The factor is 0.5 units per pixel. Areas are divided by its square and lengths by it once: an
  // area of 3 becomes 12 pixels, a perimeter of 3 becomes 6.
  const UnitScale micrometres{2'000'000, 1'000'000};
  // bad is the index of the first refused text, in the order of the four limits, or -1 when all
  // pass. The limits are compared only in accepted cases.
  struct Case {
    LimitTexts texts;
    int bad;
    double areaMin, areaMax, perimeterMin, perimeterMax;
  };
  const Case cases[] = {
      {{u"", u"", u"", u""}, -1, 0, kNoLimit, 0, kNoLimit},
      {{u" 3 ", u"1e1", u"3", u"\t2.5"}, -1, 12, 40, 6, 5},
      {{u"3", u"12abc", u"x", u""}, 1, 0, 0, 0, 0},  // the area maximum is the first bad one
      {{u"3", u"4", u"", u"nan"}, 3, 0, 0, 0, 0},
      {{u"-", u"", u"", u""}, 0, 0, 0, 0, 0},
      {{u"1e999", u"", u"", u""}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CountSettings s;
    s.areaMinText = u"kept";
    const CountSettings before = s;
    EXPECT_EQ(ApplyLimits(s, true, true, c.texts, micrometres), c.bad) << WToUtf8(c.texts.areaMax);
    if (c.bad >= 0) {
      EXPECT_EQ(s, before);  // nothing taken from a refused OK
      continue;
    }
    EXPECT_EQ(s.areaMin, c.areaMin);
    EXPECT_EQ(s.areaMax, c.areaMax);
    EXPECT_EQ(s.perimeterMin, c.perimeterMin);
    EXPECT_EQ(s.perimeterMax, c.perimeterMax);
    EXPECT_EQ(s.areaMinText, Trim(c.texts.areaMin));
  }
}

TEST(CountLimits, AFilterThatIsOffKeepsItsLimitsAndAMissingCalibrationMeansPixels) {
  CountSettings s;
  s.perimeterMin = 8;
  s.perimeterMinText = u"8";
  s.perimeterOn = 1;
  // The perimeter filter is passed as off, so its two bad texts are not checked and the call
  // succeeds.
  ASSERT_EQ(ApplyLimits(s, true, false, {u"3", u"", u"bad", u"bad"}, UnitScale{0, 1'000'000}), -1);
  EXPECT_EQ(s.areaMin, 3);  // resolution 0: typed values are pixels, nothing is divided by it
  EXPECT_EQ(s.perimeterOn, 0);
  EXPECT_EQ(s.perimeterMin, 8);
  EXPECT_EQ(s.perimeterMinText, u"8");

  // Each scale lacks a finite positive number on one side, so the factor falls back to 1 and 3
  // stays 3.
  for (UnitScale u : {UnitScale{0, 1e6}, UnitScale{-5, 1e6}, UnitScale{2e6, -1}, UnitScale{2e6, 0},
                      UnitScale{std::numeric_limits<double>::infinity(), 1e6}}) {
    EXPECT_FALSE(u.Calibrated());
    EXPECT_EQ(u.Factor(), 1);
    EXPECT_EQ(u.AreaToPixels(3), 3);
  }
  EXPECT_DOUBLE_EQ((UnitScale{2e6, 1e6}.Factor()), 0.5);
}

}  // namespace
}  // namespace count
