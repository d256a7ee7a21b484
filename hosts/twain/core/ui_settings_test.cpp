/*
 * Runs the settings functions against a fake registry that each test fills by hand or leaves
 * empty, and checks both what is read and what stays stored. The first test covers the range
 * limits, the second a user without the key and then the first writes.
 */
#include "core/ui_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/fake_win.h"

namespace brivo::twain::testing {
namespace {

TEST(UiSettings, ValuesAreClampedWhenReadAndNeverRewritten) {
  FakeWin win;
  auto& key = win.registry["Software\\Corvell\\twain"];
  key = {{"AePolicy", 7}, {"AeThreshold", 1}, {"AeTime", 1000}, {"AeAgain", 50}};
  uint8_t policy = 0, threshold = 0;
  uint32_t time = 0;
  uint16_t gain = 0;
  ASSERT_TRUE(RegLoadAeSettings(&policy, &threshold, &time, &gain));
  EXPECT_EQ(policy, 3);
  EXPECT_EQ(threshold, 2);
  EXPECT_EQ(time, 10000u);
  EXPECT_EQ(gain, 100);
  // Assigning the whole map drops AePolicy, so this load must replace the 3 left in policy by the
  // default 1.
  key = {{"AeThreshold", 40}, {"AeTime", 9000000}, {"AeAgain", 70000}};
  ASSERT_TRUE(RegLoadAeSettings(&policy, &threshold, &time, &gain));
  EXPECT_EQ(policy, 1) << "missing: the default";
  EXPECT_EQ(threshold, 15);
  EXPECT_EQ(time, 5000000u);
  EXPECT_EQ(gain, 5000);
  EXPECT_EQ(key["AeTime"], 9000000u);

  struct Count {
    uint32_t stored;
    uint32_t read;
  };
  for (const Count& c : std::vector<Count>{{0, 1}, {1, 1}, {99, 99}, {100, 99}, {250, 99}}) {
    key["DfcNum"] = c.stored;
    EXPECT_EQ(RegGetCount("DfcNum"), c.read) << c.stored;
  }
  EXPECT_EQ(RegGetCount("FfcNum"), 5u);
  key["AwbRGB"] = 2;
  EXPECT_TRUE(RegGetBool("AwbRGB", false));
  win.wrongType.insert("AwbRGB");
  EXPECT_FALSE(RegGetBool("AwbRGB", false)) << "another type counts as missing";
}

TEST(UiSettings, AFirstRunWithoutTheKeyKeepsEveryDefault) {
  FakeWin win;
  uint8_t policy = 9, threshold = 9;
  uint32_t time = 9;
  uint16_t gain = 9;
  EXPECT_FALSE(RegLoadAeSettings(&policy, &threshold, &time, &gain));
  EXPECT_EQ(policy, 9) << "outputs untouched";
  EXPECT_EQ(gain, 9);
  EXPECT_TRUE(RegGetBool("IDD_COOL", true));
  EXPECT_FALSE(RegGetBool("IDD_COOLSHOW", false));
  EXPECT_EQ(RegGetCount("DfcNum"), 5u);
  EXPECT_TRUE(win.registry.empty()) << "reading creates nothing";

  // The sum has a bit above the low 16, which the save must mask off to leave 500; likewise 0x101
  // is stored as 1.
  RegSaveAeTimeGain(350000, 0x10000 + 500);
  RegSaveAePolicy(0x101);
  RegSetBool("AwbRGB", 0x100);
  // at() throws for an absent key, so this also shows that saving created it.
  auto& key = win.registry.at("Software\\Corvell\\twain");
  EXPECT_EQ(key["AeTime"], 350000u);
  EXPECT_EQ(key["AeAgain"], 500u);
  EXPECT_EQ(key["AePolicy"], 1u);
  EXPECT_EQ(key["AwbRGB"], 0u) << "the low byte";
}

}  // namespace
}  // namespace brivo::twain::testing
