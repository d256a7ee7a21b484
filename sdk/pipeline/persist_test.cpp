// The pipeline settings in the settings store: what a stop writes and what the
// next start reads back, with the defaults and limits of reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/fake_helper.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"

namespace brivo {
namespace {

using pltest::FakeDevice;
using pltest::MakeModel;
using pltest::MakeStore;
using pltest::StartCamera;

// A missing key reads as a marker that no expected number matches, so a failed check prints it
// instead of the test using an empty optional.
std::string Text(const ConfigStore& s, const char* key) { return s.GetText(key).value_or("<missing>"); }

// Goes through a complete camera start with the given store text and returns a copy of the record,
// so the result stays valid after the device, store and model are gone.
PipeLineSettings Loaded(uint64_t flags, const std::string& ini, bool tempTint = true) {
  const PylvexModel model = MakeModel(flags);
  auto store = MakeStore(ini, tempTint);
  FakeDevice d;
  StartCamera(d, &model, store.get());
  return d.Pipeline()->SnapshotSettings();
}

// Each row starts its own camera with a single key, so rows cannot influence each other. They
// cover values below and above the range, a missing key and text that is no number, which gives
// the default and not 0 or the lower limit.
TEST(LoadSettings, DefaultsAndLimitsOfEachKey) {
  struct Case {
    const char* ini;
    size_t offset;  // field in the record
    int64_t expected;
    int width;  // bytes
  } cases[] = {
      {"AutoExposureTarget=250", offsetof(PipeLineSettings, aeTarget), 220, 1},
      {"AutoExposureTarget=5", offsetof(PipeLineSettings, aeTarget), 16, 1},
      {"AutoExposureEnable=7", offsetof(PipeLineSettings, autoExposure), 1, 4},
      {"", offsetof(PipeLineSettings, gamma), 100, 4},
      {"Gamma=10", offsetof(PipeLineSettings, gamma), 20, 4},
      {"Gamma=abc", offsetof(PipeLineSettings, gamma), 100, 4},
      {"ExposureTime=2", offsetof(PipeLineSettings, exposureTime), 13, 4},
      {"ExposureTime=99999999", offsetof(PipeLineSettings, exposureTime), 15000000, 4},
      {"ExposureAGain=7", offsetof(PipeLineSettings, aeGain), 100, 2},
      {"WhiteBalanceTemp=100", offsetof(PipeLineSettings, wbFirst), 2000, 4},
      {"WhiteBalanceTint=9000", offsetof(PipeLineSettings, wbSecond), 2500, 4},
      {"Hue=-999", offsetof(PipeLineSettings, hue), -180, 4},
      {"MonochromeEnable=-4", offsetof(PipeLineSettings, chrome), 0, 4},
      {"MirrorDirection=9", offsetof(PipeLineSettings, flip), 3, 4},
      {"AePolicy=9", offsetof(PipeLineSettings, aePolicy), 3, 1},
      {"AeThreshold=1", offsetof(PipeLineSettings, aeThreshold), 2, 4},
      {"AeThreshold=40", offsetof(PipeLineSettings, aeThreshold), 15, 4},
      {"HZ50=5", offsetof(PipeLineSettings, lightFrequency), 2, 4},
      {"HZ50=0", offsetof(PipeLineSettings, lightFrequency), 0, 4},
      {"AERectLeft=-5", offsetof(PipeLineSettings, aeRect), 0, 4},
      {"ABBRectBottom=20000000", offsetof(PipeLineSettings, abbRect) + 12, 10000000, 4},
  };
  for (const Case& c : cases) {
    const PipeLineSettings s = Loaded(0, std::string(c.ini) + "\n");
    // Fields differ in type, so a row names its field by byte offset and width. For a window side
    // the offset is that of the rectangle plus the side: 12 skips left, top and right, four bytes
    // each, and reaches bottom.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&s) + c.offset;
    int64_t got = 0;
    if (c.width == 1) got = bytes[0];
    // Puts the low byte first, which matches the memory of a little-endian host.
    if (c.width == 2) got = static_cast<int64_t>(bytes[0] | (bytes[1] << 8));
    if (c.width == 4) {
      int32_t v;
      // Copying the bytes avoids reading the record through a pointer of another type.
      std::memcpy(&v, bytes, 4);
      got = v;
    }
    EXPECT_EQ(got, c.expected) << c.ini;
  }
}

// Compares only the bits under each row's mask, so the other default flags do not matter. In the
// curve rows 0x80 is the builtin bit and 0x100 the computed one.
TEST(LoadSettings, FeatureFlagsOnTopOfTheDefaults) {
  struct Case {
    const char* ini;
    uint32_t mask;
    uint32_t expected;
  } cases[] = {
      {"Rotate=45", kFeatureRotateMask, 0},
      {"Rotate=180", kFeatureRotateMask, kFeatureRotate180},
      {"Rotate=270", kFeatureRotateMask, kFeatureRotate270},
      {"ToneMapping=7", 0x180, 0x100},
      {"ToneMapping=1", 0x180, 0x180},  // the default's 0x100 stays
      {"ToneMapping=0", 0x180, 0},
      {"", 0x180, 0x100},
      {"Negative=3", kFeatureNegative, kFeatureNegative},
      {"USM=900", kFeatureUsmMask, 500u << 20},
      {"USM=123", kFeatureUsmMask, 123u << 20},
      {"LowNoise=5", kFeatureLowNoise, kFeatureLowNoise},
      {"CG=2", kFeatureCG1 | kFeatureCG2, kFeatureCG2},
      {"CG=9", kFeatureCG1 | kFeatureCG2, kFeatureCG2},  // limited to 2
      {"", kFeatureCG1 | kFeatureCG2, kFeatureCG1},      // the helper's default 1
  };
  for (const Case& c : cases) {
    // The model has both features because CG and LowNoise are read only then. USM=900 shows the
    // limit and the position together: it becomes 500, placed from bit 20 upwards.
    const PipeLineSettings s = Loaded(PYLVEX_FLAG_CG | PYLVEX_FLAG_LOW_NOISE, std::string(c.ini) + "\n");
    EXPECT_EQ(s.featureFlags & c.mask, c.expected) << c.ini;
  }
  // Without the model feature the key is not read.
  EXPECT_EQ(Loaded(0, "CG=2\nLowNoise=1\n").featureFlags & (kFeatureCG2 | kFeatureLowNoise), 0u);
}

// Covers the three cases where the camera or the mode decides which keys are read: gains instead
// of temperature and tint, a mono camera, and exposure kept per resolution.
TEST(LoadSettings, GainModeAndMonoCameras) {
  const PylvexModel model = MakeModel(0);
  auto store = MakeStore("WBGainR=-200\nWBGainG=10\nWBGainB=500\nWhiteBalanceTemp=3000\n", false);
  FakeDevice d;
  StartCamera(d, &model, store.get());
  const auto pl = d.Pipeline();
  EXPECT_EQ(pl->gain[0], 1);  // -127 + 128
  EXPECT_EQ(pl->gain[1], 138);
  EXPECT_EQ(pl->gain[2], 255);

  // A mono camera: neutral colour and one black-balance value of its format.
  const PipeLineSettings m = Loaded(PYLVEX_FLAG_MONO, "Hue=50\nSaturation=3\nBBG0=400\nBBR0=9\n");
  EXPECT_EQ(m.hue, 0);
  EXPECT_EQ(m.saturation, 128);
  EXPECT_EQ(m.chrome, 1);
  EXPECT_EQ(m.wbFirst, 6503u);
  // Format 0 is 8 bits wide here, so 400 is limited to 255. The last channel has the same value
  // because BBG0 fills all three, and BBR0=9 is not used.
  EXPECT_EQ(m.blackBalance[0], 255);
  EXPECT_EQ(m.blackBalance[2], 255);

  // Per-resolution exposure keys.
  FakeDevice per;
  // Both keys are present with different values, so the result shows which one was read.
  auto perStore = MakeStore("ExposureTime=111\nExposureTime2=222\n");
  per.InitHelperDefaults(&model, perStore.get(), 1, 1000, 500, false, 3, 0, true);
  // The limits are set before the pipeline is created, since its settings are loaded against them;
  // 222 lies inside and comes back unchanged.
  per.timeMin = 13;
  per.timeMax = 15000000;
  per.timeDef = 10000;
  // The first argument is the resolution index, and it becomes the number in ExposureTime2.
  per.InitPipeLineStep1(2, 1000, 500, nullptr, 0, 0);
  EXPECT_EQ(per.Pipeline()->settings.exposureTime, 222u);
}

// Changes the settings, saves them, checks some of the stored text and then starts a second camera
// on the same store. Every value set here lies inside its range, so limits do not alter it on the
// way.
TEST(SaveSettings, WhatAStopWritesReadsBackTheSame) {
  const PylvexModel model = MakeModel(PYLVEX_FLAG_CG | PYLVEX_FLAG_LOW_NOISE);
  auto store = MakeStore();
  FakeDevice d;
  StartCamera(d, &model, store.get());
  auto pl = d.Pipeline();
  PipeLineSettings s;
  PL_GetSettings(pl.get(), &s);
  s.aeTarget = 90;
  s.autoExposure = 0;
  s.exposureTime = 4321;
  s.aeGain = 777;
  s.wbFirst = 4000;
  s.wbSecond = 1200;
  s.hue = -10;
  s.saturation = 200;
  s.brightness = 12;
  s.contrast = -30;
  s.gamma = 140;
  s.chrome = 1;
  s.flip = 2;
  s.aePolicy = 2;
  s.aeThreshold = 9;
  s.aeRect = {1000000, 2000000, 3000000, 4000000};
  s.awbRect = {0, 0, 5000000, 5000000};
  s.abbRect = {2000000, 2000000, 8000000, 8000000};
  s.lightFrequency = 1;
  // Both curve bits are set on purpose. They are stored as 1, and loading 1 adds the builtin bit
  // to the default computed bit; with the builtin bit alone the record read back would differ.
  s.featureFlags = kFeatureNegative | kFeatureRotate180 | kFeatureCurveBuiltin | kFeatureCurveComputed | kFeatureCG2 |
                   kFeatureLowNoise | (321u << kFeatureUsmShift);
  PL_PutSettings(pl.get(), &s);
  PL_SaveSettings(pl.get());

  EXPECT_EQ(Text(*store, "Rotate"), "180");
  EXPECT_EQ(Text(*store, "ToneMapping"), "1");
  EXPECT_EQ(Text(*store, "CG"), "2");
  EXPECT_EQ(Text(*store, "USM"), "321");
  EXPECT_EQ(Text(*store, "AERectRight"), "3000000");
  EXPECT_EQ(Text(*store, "HZ50"), "1");

  // A new camera on the same store starts where this one stopped.
  FakeDevice next;
  StartCamera(next, &model, store.get());
  PipeLineSettings back;
  PL_GetSettings(next.Pipeline().get(), &back);
  // The expected record is also taken through PL_GetSettings. Both sides have then been through
  // the same conversion from pixel windows to fractions, so rounding there cannot make them
  // differ.
  PipeLineSettings want;
  PL_GetSettings(pl.get(), &want);
  // Compares the whole record, so a field that is changed above but not written to the store makes
  // the test fail.
  EXPECT_EQ(std::memcmp(&back, &want, sizeof want), 0);
}

// Runs the same save on a colour and a mono camera and expects the colour keys on the first only.
// BBG0 and Contrast have to be there for both.
TEST(SaveSettings, MonoCamerasWriteNoColourKeys) {
  for (bool mono : {false, true}) {
    const PylvexModel model = MakeModel(mono ? PYLVEX_FLAG_MONO : 0);
    auto store = MakeStore();
    FakeDevice d;
    StartCamera(d, &model, store.get());
    PL_SaveSettings(d.Pipeline().get());
    // PL_SaveSettings does not write the black balance, so the BBR, BBG and BBB keys depend on
    // this separate call.
    SaveCurrentBlackBalance(&d, 0);
    for (const char* key : {"WhiteBalanceTemp", "WhiteBalanceTint", "Hue", "Saturation", "Brightness",
                            "MonochromeEnable", "BBR0", "BBB0"})
      EXPECT_EQ(store->GetText(key).has_value(), !mono) << key;
    EXPECT_TRUE(store->GetText("BBG0").has_value());
    EXPECT_TRUE(store->GetText("Contrast").has_value());
    EXPECT_FALSE(store->GetText("CG").has_value());  // no conversion gain on this model
    EXPECT_FALSE(store->GetText("LowNoise").has_value());
  }
  // Gain mode writes the gains less 128.
  const PylvexModel model = MakeModel(0);
  auto store = MakeStore("WBGainR=-20\n", false);
  FakeDevice d;
  StartCamera(d, &model, store.get());
  PL_SaveSettings(d.Pipeline().get());
  // -20 was loaded as 108 and is written as 108 - 128. Green had no key, stayed at the neutral 128
  // and is written as 0.
  EXPECT_EQ(Text(*store, "WBGainR"), "-20");
  EXPECT_EQ(Text(*store, "WBGainG"), "0");
  EXPECT_FALSE(store->GetText("WhiteBalanceTemp").has_value());
}

// First checks the packing by itself, then when the device writes its automatic result: not
// outside the automatic mode, not at the first result after a reset, and once after that.
TEST(LevelRange, PackedRangesAndTheSettledSave) {
  auto store = MakeStore();
  const uint16_t low[4] = {1, 2, 3, 0x104};  // only the low 8 bits count
  const uint16_t high[4] = {255, 255, 255, 255};
  PutLevelRangeConfig(store.get(), low, high);
  // 0x104 is cut to 4 and lands in the top byte. The high word has all bits set, which reads as -1
  // because the store keeps signed numbers.
  EXPECT_EQ(Text(*store, "LevelRangeLow"), std::to_string(0x04030201));
  EXPECT_EQ(Text(*store, "LevelRangeHigh"), "-1");

  // The automatic mode that saves its result is the device's level range.
  const PylvexModel model = MakeModel(PYLVEX_FLAG_LEVEL_RANGE_HARDWARE);
  FakeDevice d;
  StartCamera(d, &model, store.get());
  const uint8_t l[4] = {5, 6, 7, 8};
  const uint8_t h[4] = {200, 201, 202, 203};
  d.levelRangeMode = 0;
  d.SaveLevelRange(l, h);  // only in the automatic mode
  EXPECT_FALSE(store->GetText("LevelRange").has_value());
  d.SetLevelRangeV2(1, nullptr, nullptr, nullptr);
  d.SaveLevelRange(l, h);
  EXPECT_FALSE(store->GetText("LevelRange").has_value());
  d.SaveLevelRange(l, h);  // the second frame result after the reset
  EXPECT_EQ(Text(*store, "LevelRange"), "0");
  EXPECT_EQ(Text(*store, "LevelRangeLow"), std::to_string(0x08070605));
  // Overwriting the key makes a further save visible: if the next call wrote again, the text would
  // no longer be 0.
  store->PutInt("LevelRangeLow", 0);
  d.SaveLevelRange(l, h);  // once only
  EXPECT_EQ(Text(*store, "LevelRangeLow"), "0");
}

// The first block uses a device that sharpens by itself, the second one without that ability,
// where the strength ends up in the pipeline's flags.
TEST(Sharpening, HardwareAndSoftwarePaths) {
  const PylvexModel model = MakeModel(0);
  {
    auto store = MakeStore();
    FakeDevice d;
    d.hwUsmCapable = true;
    StartCamera(d, &model, store.get());
    EXPECT_EQ(d.SetUsm(501), E_INVALIDARG);
    EXPECT_EQ(d.SetUsm(100 | (11u << 16)), E_INVALIDARG);
    // Refused values must not reach the device at all, so its list of calls is still empty.
    EXPECT_TRUE(d.hwUsm.empty());
    const uint32_t packed = 100 | (0u << 16) | (7u << 24);
    EXPECT_EQ(d.SetUsm(packed), S_OK);
    EXPECT_EQ(d.usmRadius, 2);  // radius 0 means 2
    // The same word again counts as unchanged although it carries radius 0 and the device holds 2,
    // and the count of device calls stays at one.
    EXPECT_EQ(d.SetUsm(packed), S_FALSE);
    EXPECT_EQ(d.hwUsm.size(), 1u);
    EXPECT_EQ(Text(*store, "UsmStrength"), "100");
    EXPECT_EQ(Text(*store, "UsmRadius"), "2");
    EXPECT_EQ(Text(*store, "UsmThreshold"), "7");

    d.usmResult = E_FAIL;  // a device failure is reported and nothing is written
    EXPECT_EQ(d.SetUsm(200), E_FAIL);
    EXPECT_EQ(Text(*store, "UsmStrength"), "100");
  }
  {
    FakeDevice d;
    // No store is passed, which shows that the software path works without one.
    StartCamera(d, &model, nullptr);
    EXPECT_EQ(d.SetUsm(600), E_INVALIDARG);
    EXPECT_EQ(d.SetUsm(300 | (0u << 16) | (9u << 24)), S_OK);
    const auto pl = d.Pipeline();
    EXPECT_EQ(pl->settings.featureFlags & kFeatureUsmMask, 300u << kFeatureUsmShift);
    EXPECT_EQ(pl->usmRadius, 2);
    EXPECT_EQ(pl->usmThreshold, 9);
    // A size of zero leaves the device without a pipeline, so the software path has nowhere to put
    // the strength.
    d.InitPipeLineStep1(0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(d.SetUsm(300), E_UNEXPECTED);
  }
}

TEST(LoadSettings, StoreOffGivesTheDefaults) {
  const PylvexModel model = MakeModel(0);
  ConfigStoreParams p;  // no kind: the store is off
  // Set to off so that the result differs from a camera with automatic exposure on by default,
  // which makes the origin of the value visible.
  p.aeDefault = false;
  ConfigStore off(p);
  FakeDevice d;
  StartCamera(d, &model, &off);
  const PipeLineSettings s = d.Pipeline()->SnapshotSettings();
  EXPECT_EQ(s.autoExposure, 0);  // the open parameters still count
  EXPECT_EQ(s.exposureTime, 10000u);
  EXPECT_EQ(s.aeTarget, 120);
  EXPECT_EQ(s.featureFlags, kFeatureCurveComputed);
  PL_SaveSettings(d.Pipeline().get());  // dropped
  EXPECT_FALSE(off.GetText("Gamma").has_value());
}

}  // namespace
}  // namespace brivo
