/*
 * Checks the preset entry against fixed byte strings, so a change of layout shows even when saving
 * and parsing still agree with each other. Further tests feed in altered, short and overclaiming
 * entries, pass entries through the profile, and try names against a list. The profile test
 * depends on its order of steps, since each load starts from the list the previous one left.
 */
#include "count/manual_presets.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/profile.h"
#include "platform/winapp.h"

namespace count {
namespace {

// Reads two digits per byte; a single digit left at the end is ignored.
std::vector<uint8_t> Hex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// Two presets: "Cells" with a named and an unnamed class, and an unnamed preset without classes. The digest
// was computed apart from the program.
constexpr std::string_view kVersion2 =
    "644241bf90bbba43bc33a19a2b4b3d8f271d145353ec75d4b604c2944e309965"
    "0200000005000000430065006c006c00730002000000ff0000000206010000004100a8c000000700000000000000000000000000";
// Version 1: one preset "Old" with one class "x" of colour 0x123456 and no size or shape bytes.
constexpr std::string_view kVersion1 =
    "0ebed7cb99961e4a9f58f5a19c0598667320d863f49fe33d3d5c320bd38da5df"
    "01000000030000004f006c0064000100000056341200010000007800";
constexpr std::string_view kEmpty = "644241bf90bbba43bc33a19a2b4b3d8ff1d3ff8443297732862df21dc4e5726200000000";

// The initialisers follow the struct's order of name, colour, size and shape, whereas the entry
// stores a class's name last.
std::vector<CountManualPreset> TwoPresets() {
  return {{u"Cells", {{u"A", 0x0000FF, 2, 6}, {u"", 0x00C0A8, 7, 0}}}, {u"", {}}};
}

TEST(ManualPresets, VersionTwoIsWrittenAndReadByteExact) {
  EXPECT_EQ(SaveCountManualPresets(TwoPresets()), Hex(kVersion2));
  const auto bytes = Hex(kVersion2);
  PresetRead how;
  EXPECT_EQ(ParseCountManualPresets(bytes.data(), bytes.size(), &how), TwoPresets());
  EXPECT_EQ(how, PresetRead::kOk);
  EXPECT_EQ(SaveCountManualPresets({}), Hex(kEmpty));
  const auto empty = Hex(kEmpty);
  EXPECT_TRUE(ParseCountManualPresets(empty.data(), empty.size(), &how).empty());
  EXPECT_EQ(how, PresetRead::kOk);
}

TEST(ManualPresets, VersionOneReadsWithSizeThreeAndShapeZeroAndIsSavedAsVersionTwo) {
  const auto bytes = Hex(kVersion1);
  const auto presets = ParseCountManualPresets(bytes.data(), bytes.size());
  const std::vector<CountManualPreset> expected{{u"Old", {{u"x", 0x123456, 3, 0}}}};
  ASSERT_EQ(presets, expected);
  // Saving keeps no trace of the version read, so the filled-in size 3 and shape 0 are now stored
  // bytes and must survive the second parse.
  const auto again = SaveCountManualPresets(presets);
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + 16), Hex("644241bf90bbba43bc33a19a2b4b3d8f"));
  EXPECT_EQ(ParseCountManualPresets(again.data(), again.size()), expected);
}

TEST(ManualPresets, RefusedEntriesGiveNoPresets) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PresetRead how;
  };
  std::vector<uint8_t> changed = Hex(kVersion2);
  // The preset count takes bytes 32 to 35 and the first name's length 36 to 39, so byte 40 is the
  // first one of the name's text.
  changed[40] ^= 1;  // a byte of the first name, digest left as it was
  std::vector<uint8_t> magic = Hex(kVersion2);
  // The digest does not cover the magic and still matches here, so the refusal can come only from
  // the magic.
  magic[0] = 0;
  std::vector<uint8_t> shortEntry = Hex(kEmpty);
  // Leaves 35 bytes, one below the minimum, so the length check answers before the digest is
  // looked at.
  shortEntry.pop_back();
  const Case cases[] = {
      {"digest", changed, PresetRead::kBadDigest},
      {"magic", magic, PresetRead::kBadFormat},
      {"short", shortEntry, PresetRead::kBadFormat},
  };
  for (const Case& c : cases) {
    PresetRead how = PresetRead::kOk;
    EXPECT_TRUE(ParseCountManualPresets(c.bytes.data(), c.bytes.size(), &how).empty()) << c.what;
    EXPECT_EQ(how, c.how) << c.what;
  }
}

TEST(ManualPresets, CountsBeyondTheBytesLeftAreCappedAndWhatWasReadStays) {
  // A million presets are claimed; the first claims half a million classes and holds one class whose name
  // length is missing. The digest matches these truncated bytes.
  const auto bytes = Hex(
      "644241bf90bbba43bc33a19a2b4b3d8f7d169b7e536b96cc3b959e71d0d677a5"
      "40420f0001000000500020a10700010000000101");
  PresetRead how;
  // The body is 20 bytes. After the class count 6 are left, fewer than the 10 of a whole class,
  // yet one class is made and keeps the colour, size and shape read before its name length fails.
  const auto presets = ParseCountManualPresets(bytes.data(), bytes.size(), &how);
  EXPECT_EQ(how, PresetRead::kTruncated);
  // A loose upper bound: 52 bytes in all give at most 6 presets, far from the million claimed.
  ASSERT_LE(presets.size(), bytes.size() / 8);
  ASSERT_FALSE(presets.empty());
  EXPECT_EQ(presets[0].name, u"P");
  ASSERT_EQ(presets[0].classes.size(), 1u);
  EXPECT_EQ(presets[0].classes[0].color, 1u);
  EXPECT_EQ(presets[0].classes[0].size, 1);
  EXPECT_EQ(presets[0].classes[0].shape, 1);
  for (size_t i = 1; i < presets.size(); ++i) EXPECT_EQ(presets[i], CountManualPreset{}) << i;
}

TEST(ManualPresets, LoadingReplacesOnlyForEntriesLongerThan32Bytes) {
  // The store is a shared instance, so an entry left by another test would break the "no entry"
  // step below.
  ProfileStore::Instance().Clear();
  CWinApp profile;
  const std::vector<CountManualPreset> mine{{u"mine", {{u"c", 5, 3, 1}}}};
  std::vector<CountManualPreset> list = mine;
  EXPECT_EQ(LoadCountManualPresets(profile, list), PresetRead::kOk);  // no entry
  EXPECT_EQ(list, mine);
  const auto bytes = Hex(kVersion2);
  // Exactly 32 bytes is the longest entry that still counts as nothing to read and leaves the list
  // alone.
  profile.WriteProfileBinary(u"CountManual", u"save", bytes.data(), 32);
  LoadCountManualPresets(profile, list);
  EXPECT_EQ(list, mine);
  auto bad = bytes;
  // The length is unchanged and only the digest fails, which shows that a refused entry empties
  // the list instead of keeping the old one.
  bad[bad.size() - 1] ^= 0xFF;
  profile.WriteProfileBinary(u"CountManual", u"save", bad.data(), bad.size());
  EXPECT_EQ(LoadCountManualPresets(profile, list), PresetRead::kBadDigest);
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(StoreCountManualPresets(profile, TwoPresets()));
  EXPECT_EQ(profile.GetProfileBinary(u"CountManual", u"save"), Hex(kVersion2));
  EXPECT_EQ(LoadCountManualPresets(profile, list), PresetRead::kOk);
  EXPECT_EQ(list, TwoPresets());
}

}  // namespace
}  // namespace count

namespace count {
namespace {

TEST(ManualPresetNames, DuplicatesAreRefusedExceptTheUnchangedOwnName) {
  const std::vector<CountManualPreset> list{{u"Cells", {}}, {u"", {}}};
  WString name;
  // Trimming comes before the comparison, so the spaces do not make this a new name.
  EXPECT_FALSE(AcceptPresetName(u" Cells ", u"", list, name));
  EXPECT_TRUE(AcceptPresetName(u"Cells", u"Cells", list, name));  // renaming to its own name
  EXPECT_FALSE(AcceptPresetName(u"  ", u"", list, name));         // a second empty name
  EXPECT_TRUE(AcceptPresetName(u"cells", u"", list, name));       // case counts
  // Long input is shortened, not refused: 70 characters become 63.
  EXPECT_TRUE(AcceptPresetName(WString(70, u'x'), u"", list, name));
  EXPECT_EQ(name.size(), 63u);
}

}  // namespace
}  // namespace count
