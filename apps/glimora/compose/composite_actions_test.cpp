/*
 * Checks the preset functions on two kinds of model: still ones filled with loaded images by
 * Still, and a live one started at 2 by 2 whose channels carry frames. TwoChannels is the preset
 * both apply tests share, so their expectations rest on its unusual values: an overlong dye name,
 * a background stored with a colour other than white, and one channel with automatic exposure.
 * Saving is driven through the member, visible and pending flags, tooltips through a table of
 * cases.
 */
#include "compose/composite_actions.h"

#include <gtest/gtest.h>

namespace compose {
namespace {

// Every source points at the same grey image. It is static because the channels keep the pointer,
// not the pixels, so it has to outlive the model returned here.
CompositeModel Still(int images) {
  CompositeModel m;
  static const PackedDib grey = PackedDib::Create(2, 2, 24);
  std::vector<CompositeSource> sources(static_cast<size_t>(images), CompositeSource{u"a.tif", grey.get(), 1});
  EXPECT_TRUE(m.LoadImages(sources));
  return m;
}

CompositePreset TwoChannels() {
  CompositePreset p{u"DAPI/FITC", 55, 45, 60, 3, -4, {}};
  // The dye name has 300 characters against the 201 a channel holds, so applying the preset has to
  // cut it.
  p.channels.push_back({0x0000FF, 40, 50, 50, 1, 2, 0, 0, 0, 0, WString(300, u'd')});
  p.channels.push_back({0x123456, 50, 50, 50, 0, 0, 1, 1, 0, 0, u""});
  return p;
}

TEST(CompositeActions, SavesTheVisibleMembers) {
  CompositeModel m = Still(3);
  EXPECT_FALSE(PresetFromChannels(m, u"x"));  // no member yet
  EXPECT_FALSE(CanSavePreset(m, 0, false));
  m.channels[0].member = m.channels[2].member = true;
  m.channels[2].colour = 0x00FF00;
  m.channels[2].dyeName = u"FITC";
  m.channels[1].member = true;
  // A hidden member is left out, so the third image becomes the preset's second channel below.
  m.channels[1].visible = false;
  m.offsetY = 9;
  const std::optional<CompositePreset> p = PresetFromChannels(m, u"mine");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, u"mine");
  EXPECT_EQ(p->offsetY, 9);
  ASSERT_EQ(p->channels.size(), 2u);
  EXPECT_EQ(p->channels[1].colour, 0x00FF00);
  EXPECT_EQ(p->channels[1].dyeName, u"FITC");
  // With 31 presets there is still room for the 32nd; with 32 there is none.
  EXPECT_TRUE(CanSavePreset(m, 31, true));
  EXPECT_FALSE(CanSavePreset(m, 32, false));
  m.channels[2].pending = true;  // a live channel not taken yet
  EXPECT_TRUE(CanSavePreset(m, 0, false));
  EXPECT_FALSE(CanSavePreset(m, 0, true));
}

TEST(CompositeActions, AppliesToStillImagesOfTheSameCount) {
  CompositeModel three = Still(3);
  // Three images against two channels: refused before any channel becomes a member.
  EXPECT_FALSE(ApplyPreset(three, TwoChannels(), false));
  EXPECT_FALSE(three.channels[0].member);
  CompositeModel m = Still(2);
  ASSERT_TRUE(ApplyPreset(m, TwoChannels(), false));
  EXPECT_EQ(m.brightness, 55);
  EXPECT_EQ(m.offsetX, 3);
  EXPECT_TRUE(m.channels[0].member && m.channels[0].visible && m.channels[1].member);
  EXPECT_EQ(m.channels[0].colour, 0x0000FFu);
  EXPECT_EQ(m.channels[0].dyeName.size(), kDyeNameLength);
  EXPECT_EQ(m.channels[1].colour, kWhite);  // the background
  EXPECT_TRUE(m.channels[0].image);         // the images stay
}

TEST(CompositeActions, LiveMakesEveryChannelPending) {
  CompositeModel m;
  ASSERT_TRUE(m.StartLive(2, 2));
  for (int i = 0; i < 3; ++i) {
    CompositeChannel c;
    c.member = true;
    c.frame = PackedDib::Create(2, 2, 24);
    m.channels.push_back(std::move(c));
  }
  ASSERT_TRUE(ApplyPreset(m, TwoChannels(), true));
  ASSERT_EQ(m.channels.size(), 2u);
  for (const CompositeChannel& c : m.channels) {
    EXPECT_TRUE(c.pending && c.member && c.visible);
    EXPECT_FALSE(c.frame);
  }
  // A preset of the first version brings no exposure: never restored on the camera.
  EXPECT_FALSE(IsExposureComplete(m.channels[0]));
  EXPECT_TRUE(IsExposureComplete(m.channels[1]));  // automatic
  CompositePreset four = TwoChannels();
  // The two added channels are default ones. Live, the counts need not match, so two channels grow
  // to four.
  four.channels.resize(4);
  ASSERT_TRUE(ApplyPreset(m, four, true));
  EXPECT_EQ(m.channels.size(), 4u);
  EXPECT_TRUE(m.channels[3].pending);
}

TEST(CompositeActions, ChannelTips) {
  const std::map<uint32_t, WString> dyes = {{0x0000FF, u"Texas Red"}};
  const auto text = [](const char* key) { return Utf8ToW(key + 4); };  // "ids_dye" shows as "dye"
  const auto make = [](uint32_t colour, int32_t automatic, int32_t time, int32_t gain, const char16_t* dye) {
    CompositeChannel c;
    c.colour = colour;
    c.autoExposure = automatic;
    c.exposureTime = time;
    c.gain = gain;
    c.dyeName = dye;
    return c;
  };
  // Red gets its dye from the map by colour. Green is not in the map, so of the green channels
  // only `named`, with its stored name, shows a dye.
  const CompositeChannel red = make(0x0000FF, 0, 0, 0, u""), manual = make(0x00FF00, 0, 20000, 3, u"");
  const CompositeChannel automatic = make(0x00FF00, 1, 0, 0, u""), named = make(0x00FF00, 0, 20000, 3, u"FITC");
  struct Case {
    const CompositeChannel* channel;
    bool live, capable;
    const char16_t* tip;
  } cases[] = {
      {&red, false, false, u"color: 255, 0, 0; dye: Texas Red"},
      {&red, true, true, u"color: 255, 0, 0; dye: Texas Red"},  // exposure incomplete
      {&manual, true, true, u"color: 0, 255, 0; expti: 20 ms; gain: 3"},
      {&automatic, true, true, u"color: 0, 255, 0; autoe"},
      {&named, true, true, u"color: 0, 255, 0; dye: FITC; expti: 20 ms; gain: 3"},
      {&manual, true, false, u"color: 0, 255, 0"},
      {&manual, false, true, u"color: 0, 255, 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(WToUtf8(ChannelTip(*c.channel, c.live, c.capable, dyes, text, u"20 ms")), WToUtf8(c.tip));
  CompositeChannel bare;
  bare.colour = 0x010203;
  EXPECT_EQ(ChannelTip(bare, true, true, dyes, text, u""), u"");  // neither a dye nor settings
}

}  // namespace
}  // namespace compose
