#include "compose/composite_presets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/md5.h"

namespace compose {
namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(COMPOSE_TESTDATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the fixtures hold: v3.ccp all of it, v2.ccp without the dye names, v1.ccp also without exposure.
std::vector<CompositePreset> FixturePresets(int version) {
  CompositePreset a{u"R&D \u00C4", 52, 64, 50, -3, 7, {}};
  a.channels.push_back({0x0000FF, 50, 50, 50, 0, 0, 0, 0, 20000, 3, u"Alexa Fluor 568"});
  a.channels.push_back({0xFFFFFF, 40, 60, 55, -2, 1, 1, 1, 0, 0, u""});
  for (CompositePresetChannel& c : a.channels) {
    if (version < 3) c.dyeName.clear();
    if (version < 2) c.autoExposure = c.exposureTime = c.gain = 0;
  }
  return {a, CompositePreset{u"", 50, 50, 50, 0, 0, {}}};
}

TEST(CompositePresets, WritesVersionThreeByteExact) {
  EXPECT_EQ(WriteCompositePresets(FixturePresets(3)), Fixture("v3.ccp"));
  // An empty list: the magic, the digest of four zero bytes, N = 0.
  const std::vector<uint8_t> empty = WriteCompositePresets({});
  ASSERT_EQ(empty.size(), 36u);
  const std::vector<uint8_t> digest = {0xf1, 0xd3, 0xff, 0x84, 0x43, 0x29, 0x77, 0x32,
                                       0x86, 0x2d, 0xf2, 0x1d, 0xc4, 0xe5, 0x72, 0x62};
  EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 16, empty.begin() + 32), digest);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 32, empty.end()), std::vector<uint8_t>(4, 0));
}

TEST(CompositePresets, ReadsEveryVersion) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> bytes = Fixture(("v" + std::to_string(version) + ".ccp").c_str());
    ASSERT_FALSE(bytes.empty());
    PresetBytes how = PresetBytes::kBadFormat;
    EXPECT_EQ(ReadCompositePresets(bytes.data(), bytes.size(), &how), FixturePresets(version));
    EXPECT_EQ(how, PresetBytes::kOk);
  }
}

TEST(CompositePresets, RefusesDamagedBytes) {
  std::vector<uint8_t> bytes = Fixture("v3.ccp");
  PresetBytes how = PresetBytes::kOk;
  std::vector<uint8_t> badMagic = bytes;
  badMagic[3] ^= 1;
  EXPECT_TRUE(ReadCompositePresets(badMagic.data(), badMagic.size(), &how).empty());
  EXPECT_EQ(how, PresetBytes::kBadFormat);
  std::vector<uint8_t> badData = bytes;
  badData.back() ^= 1;
  EXPECT_TRUE(ReadCompositePresets(badData.data(), badData.size(), &how).empty());
  EXPECT_EQ(how, PresetBytes::kBadDigest);
  EXPECT_TRUE(ReadCompositePresets(bytes.data(), 35, &how).empty());
  EXPECT_EQ(how, PresetBytes::kBadFormat);
  EXPECT_TRUE(ReadCompositePresets(nullptr, 0, &how).empty());
}

// Re-signs bytes whose body was changed, as a hand-made file would be.
void Sign(std::vector<uint8_t>& bytes) { brivo::Md5(bytes.data() + 32, bytes.size() - 32, bytes.data() + 16); }

TEST(CompositePresets, CutsShortDataAndBoundsCounts) {
  // Version 3 cut inside the first preset's second channel's dye name: what was read, defaults after.
  std::vector<uint8_t> v3 = Fixture("v3.ccp");
  v3.resize(v3.size() - 30);
  Sign(v3);
  PresetBytes how = PresetBytes::kOk;
  std::vector<CompositePreset> got = ReadCompositePresets(v3.data(), v3.size(), &how);
  EXPECT_EQ(how, PresetBytes::kTruncated);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].channels.size(), 2u);
  EXPECT_EQ(got[0].channels[0], FixturePresets(3)[0].channels[0]);
  EXPECT_EQ(got[1], CompositePreset{});

  // Version 1 channels come as one block: a block that does not fit reads no channel at all.
  std::vector<uint8_t> v1 = Fixture("v1.ccp");
  v1.resize(36 + 4 + 10 + 20 + 4 + 30);  // into the second channel
  Sign(v1);
  got = ReadCompositePresets(v1.data(), v1.size(), &how);
  EXPECT_EQ(how, PresetBytes::kTruncated);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].name, u"R&D \u00C4");
  for (const CompositePresetChannel& c : got[0].channels) EXPECT_EQ(c, CompositePresetChannel{});

  // Counts of four billion in a valid value: the lists stay within what the bytes could hold.
  for (size_t at : {size_t{32}, size_t{36 + 4 + 10 + 20}}) {
    std::vector<uint8_t> huge = Fixture("v3.ccp");
    for (int i = 0; i < 4; ++i) huge[at + i] = 0xFF;
    Sign(huge);
    got = ReadCompositePresets(huge.data(), huge.size(), &how);
    EXPECT_EQ(how, PresetBytes::kTruncated);
    EXPECT_LE(got.size(), huge.size());
    for (const CompositePreset& p : got) EXPECT_LE(p.channels.size(), huge.size());
  }
  // A name length beyond the data stops before allocating.
  std::vector<uint8_t> longName = Fixture("v3.ccp");
  longName[36] = longName[37] = longName[38] = 0x7F;
  Sign(longName);
  got = ReadCompositePresets(longName.data(), longName.size(), &how);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], CompositePreset{});
}

TEST(CompositePresets, NamesAndMenuTexts) {
  const std::vector<CompositePreset> list = FixturePresets(3);
  struct Case {
    const char16_t* text;
    const char16_t* initial;
    bool accepted;
    size_t length;
  } cases[] = {
      {u"  DAPI  ", u"", true, 4},
      {u"R&D \u00C4", u"R&D \u00C4", true, 5},  // its own name
      {u"R&D \u00C4", u"Other", false, 5},      // another preset's
      {u"", u"", false, 0},                     // the second preset is unnamed
  };
  for (const Case& c : cases) {
    WString name;
    EXPECT_EQ(AcceptCompositePresetName(c.text, c.initial, list, name), c.accepted) << WToUtf8(c.text);
    EXPECT_EQ(name.size(), c.length);
  }
  WString name;
  EXPECT_TRUE(AcceptCompositePresetName(WString(70, u'x'), u"", {}, name));
  EXPECT_EQ(name, WString(63, u'x'));
  EXPECT_EQ(PresetMenuText(u"R&D && more"), u"R&&D &&&& more");
}

}  // namespace
}  // namespace compose
