// The setting dialogs' presenters against recording fakes of a library camera and a network camera, and
// against the capture library's synthetic Kfb and Kfc cameras.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include "camera/camera_module.h"
#include "camera/camera_pane.h"
#include "camera/camera_types.h"
#include "camera/devices.h"
#include "camera/setting_dlg.h"
#include "camera/setting_presenters.h"
#include "camera/synthetic_camera.h"
#include "shell/app.h"

namespace {

// Keeps the camera's state in plain maps and logs each write as text in call order, so a test can
// compare the whole sequence at once. The log also shows when a presenter wrote nothing.
struct FakeCamera : ISettingCamera {
  std::map<int, int> options;
  std::set<int> failing;  // options whose reads fail
  std::vector<std::string> writes;
  int mode = 0, speed = 0, maxSpeed = 3;
  bool modeFails = false;
  // The frame-rate maximum (option 44) follows the bandwidth (option 46), as on the cameras.
  bool maxFollowsBandwidth = false;
  int GetOption(int o, int& v) override {
    // An option that was never set fails just like one listed in failing, which is how a test
    // models a camera without that option.
    if (failing.count(o) || !options.count(o)) return -1;
    v = options[o];
    return 0;
  }
  int PutOption(int o, int v) override {
    writes.push_back("option " + std::to_string(o) + " " + std::to_string(v));
    options[o] = v;
    // Bandwidth 40 gives a maximum of 120, that is 12.0 frames a second. It takes effect inside
    // the write, so a presenter sees it only by reading again.
    if (o == 46 && maxFollowsBandwidth) options[44] = 3 * v;
    return 0;
  }
  int GetMode(int& v) override {
    // The value is filled in even when the call reports failure, so a presenter has to go by the
    // result.
    v = mode;
    return modeFails ? -1 : 0;
  }
  int PutMode(int v) override {
    writes.push_back("mode " + std::to_string(v));
    mode = v;
    return 0;
  }
  int GetSpeed(int& v) override {
    v = speed;
    return 0;
  }
  int PutSpeed(int v) override {
    writes.push_back("speed " + std::to_string(v));
    speed = v;
    return 0;
  }
  int MaxSpeed() override { return maxSpeed; }
};

// Records and values are held apart, so a test can offer a parameter that has a range but cannot
// be read.
struct FakeNet : INetSettings {
  std::map<int, int> params;
  std::map<int, StrelnetParamRange> ranges;
  std::vector<uint32_t> codecs;
  bool codecFunction = true;
  std::vector<std::string> writes;
  int Get(int c, int& v) override {
    if (!params.count(c)) return -1;
    v = params[c];
    return 0;
  }
  int Put(int c, int v) override {
    // Logged as "code value", for example "13 1".
    writes.push_back(std::to_string(c) + " " + std::to_string(v));
    params[c] = v;
    return 0;
  }
  const StrelnetParamRange* Range(int c) const override {
    auto it = ranges.find(c);
    return it == ranges.end() || it->second.disabled ? nullptr : &it->second;
  }
  bool Codecs(std::vector<uint32_t>& out) override {
    // The codes are handed over even when the result is false, so it is the result and not an
    // empty list that must disable the codec setting.
    out = codecs;
    return codecFunction;
  }
};

constexpr uint64_t kPrecise = model_flag::kPreciseFrameRate;

// Packs four characters with the first in the lowest byte, the order in which FourCCText unpacks
// them.
uint32_t Code(const char* s) {
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
         static_cast<uint32_t>(s[3]) << 24;
}

// What the dialogs asked of the live frame.
struct LiveRecorder {
  std::vector<int> codecs;
  std::vector<std::pair<int, bool>> binnings;
  // Both callbacks hold this recorder's address, so it has to stay in place for as long as a
  // presenter may call the port. They return true, as a live frame that took the change would.
  LiveSettingPort port{[this](int c) {
                         codecs.push_back(c);
                         return true;
                       },
                       [this](int v, bool force) {
                         binnings.push_back({v, force});
                         return true;
                       }};
};

}  // namespace

TEST(SettingDialogs, SamplingReadsTheModeOrNetworkParameterAndWritesTheChoice) {
  FakeCamera cam;
  SamplingSetting s;
  cam.mode = 1;
  s.OnCameraChanged(&cam, nullptr);
  EXPECT_TRUE(s.enabled && s.skip);
  s.Choose(false);
  EXPECT_EQ(cam.writes, (std::vector<std::string>{"mode 0"}));
  cam.modeFails = true;  // a failed read disables both radios and writes nothing
  s.OnCameraChanged(&cam, nullptr);
  EXPECT_FALSE(s.enabled);
  s.Choose(true);
  // Still the single "mode 0" from before, so the second choice wrote nothing.
  EXPECT_EQ(cam.writes.size(), 1u);

  FakeNet net;
  s.OnCameraChanged(nullptr, &net);  // a network camera without parameter 13
  EXPECT_FALSE(s.enabled);
  // The fields are disabled, minimum, maximum and default, in that order.
  net.ranges[STRELNET_PARA_BINSKIP] = {0, 0, 1, 0};
  net.params[STRELNET_PARA_BINSKIP] = 0;
  s.OnCameraChanged(nullptr, &net);
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.skip);
  s.Choose(true);
  EXPECT_EQ(net.writes, (std::vector<std::string>{"13 1"}));
}

TEST(SettingDialogs, FrameRateLevelAndPreciseFrameRateServeTheirOwnModels) {
  FakeCamera cam;
  cam.speed = 2;
  SpeedSetting speed;
  PreciseFrameRateSetting precise;
  // Flags of 0 lack the precise frame rate, so the level presenter takes the camera and the
  // precise one refuses it.
  speed.OnCameraChanged(&cam, 0);
  precise.OnCameraChanged(&cam, 0);
  EXPECT_TRUE(speed.enabled);
  EXPECT_FALSE(precise.enabled);
  EXPECT_EQ(speed.maximum, 3);
  EXPECT_EQ(speed.position, 2);
  speed.OnSlider(1);
  precise.OnRateSlider(50);  // not this model's dialog
  EXPECT_EQ(cam.writes, (std::vector<std::string>{"speed 1"}));

  // Rates are in tenths: minimum 10, maximum 300 and current 120, with the bandwidth at 100
  // percent.
  cam.options = {{50, 10}, {44, 300}, {45, 120}, {46, 100}};
  cam.writes.clear();
  // The same camera with the flag set has to change sides, which also checks that the level
  // presenter lets go of it.
  speed.OnCameraChanged(&cam, kPrecise);
  precise.OnCameraChanged(&cam, kPrecise);
  EXPECT_FALSE(speed.enabled);
  ASSERT_TRUE(precise.enabled);
  EXPECT_EQ(precise.rangeText, u"[1.0, 30.0]");
  EXPECT_EQ(precise.valueText, u"12.0");
  EXPECT_EQ(precise.bandwidthText, u"100%");
  precise.OnRateSlider(255);
  EXPECT_EQ(precise.valueText, u"25.5");
  // The bandwidth narrows the range: read again after the write.
  cam.maxFollowsBandwidth = true;
  precise.OnBandwidthSlider(40);
  // The range is read again without writing the rate, so exactly these two writes appear.
  EXPECT_EQ(cam.writes, (std::vector<std::string>{"option 45 255", "option 46 40"}));
  EXPECT_EQ(precise.maximum, 120);
  EXPECT_EQ(precise.rangeText, u"[1.0, 12.0]");
  EXPECT_EQ(precise.bandwidthText, u"40%");
  // A failed read leaves what was shown.
  cam.failing = {50, 45};
  // Option 44 is still readable here, but the range needs both of its ends and so stays whole.
  precise.Refresh();
  EXPECT_EQ(precise.rangeText, u"[1.0, 12.0]");
  EXPECT_EQ(precise.valueText, u"25.5");
}

TEST(SettingDialogs, BitRateTextsDividePerNetworkButNotPerKfb) {
  // 5120 appears with both units to show the division by 1024, and zero with both because it skips
  // the formatting.
  const struct {
    int value;
    bool kfb;
    const char16_t* text;
  } cases[] = {{5120, false, u"5.0"}, {5120, true, u"5120"}, {0, false, u"0"}, {0, true, u"0"}, {1536, false, u"1.5"}};
  for (const auto& c : cases) EXPECT_EQ(BitRateText(c.value, c.kfb), c.text) << c.value << " " << c.kfb;
}

TEST(SettingDialogs, NetworkBitRateFollowsTheCameraExceptWhileDragged) {
  FakeNet net;
  BitRateSetting bps;
  // A network camera was passed but has no bit-rate record, so the setting is disabled and its
  // texts go back to "0".
  bps.OnCameraChanged(&net, nullptr);  // no parameter 15
  EXPECT_FALSE(bps.enabled);
  EXPECT_EQ(bps.minimumText, u"0");
  net.ranges[STRELNET_PARA_BITRATE] = {0, 1024, 10240, 4096};
  // 5120 / 1024 is 5.0. It differs from the default of 4096, so the text shows that the value was
  // read.
  net.params[STRELNET_PARA_BITRATE] = 5120;
  bps.OnCameraChanged(&net, nullptr);
  ASSERT_TRUE(bps.enabled);
  EXPECT_EQ(bps.minimumText, u"1.0");
  EXPECT_EQ(bps.maximumText, u"10.0");
  EXPECT_EQ(bps.currentText, u"5.0");
  bps.OnSlider(2048);
  EXPECT_TRUE(bps.dragging);
  bps.OnNetworkParam(7168);  // the camera's report does not move a dragged slider
  EXPECT_EQ(bps.current, 2048);
  net.params[STRELNET_PARA_BITRATE] = 3072;  // the camera settled elsewhere
  // Ending the drag reads the parameter again: 3072 / 1024 is 3.0, not the 2.0 the slider was left
  // at.
  bps.OnDragEnded();
  EXPECT_FALSE(bps.dragging);
  EXPECT_EQ(bps.currentText, u"3.0");
  // The same report that was ignored during the drag is now taken.
  bps.OnNetworkParam(7168);
  EXPECT_EQ(bps.current, 7168);
  bps.OnDefaults();
  EXPECT_EQ(bps.current, 4096);
  // Only the slider and the defaults button write; reports and the read after the drag do not.
  EXPECT_EQ(net.writes, (std::vector<std::string>{"15 2048", "15 4096"}));
}

TEST(SettingDialogs, KfbBitRateIsPropertyFiftyOfTheSyntheticCamera) {
  Synthetic cam(u"synthetic:kfb:40;size=64x48", CAPDECK_FAMILY_KFB);
  ASSERT_TRUE(cam.h);
  int lo = 0, hi = 0, def = 0, v = 0;
  // The limits come from the library itself, so the expectations hold whatever range the synthetic
  // camera has.
  ASSERT_GE(capdeck_range_kfb(cam.h, 50, &lo, &hi, &def), 0);
  BitRateSetting bps;
  bps.OnCameraChanged(nullptr, cam.h);
  ASSERT_TRUE(bps.enabled);
  EXPECT_EQ(bps.minimum, lo);
  EXPECT_EQ(bps.maximum, hi);
  EXPECT_EQ(bps.maximumText, BitRateText(hi, true));
  // One below the maximum, to be told apart from a slider stuck at its end.
  bps.OnSlider(hi - 1);
  ASSERT_GE(capdeck_get_kfb(cam.h, 50, &v), 0);
  EXPECT_EQ(v, hi - 1);
  bps.OnDefaults();
  // Read back through the library, so the check covers the property and not just the presenter's
  // own state.
  ASSERT_GE(capdeck_get_kfb(cam.h, 50, &v), 0);
  EXPECT_EQ(v, def);
  EXPECT_EQ(bps.currentText, BitRateText(def, true));
}

TEST(SettingDialogs, CodecListsNamesTheFourCCsOnceAscendingAndZeroAsRgb) {
  CapdeckCapability caps[3] = {};
  // One code appears twice with a zero between: the duplicate must vanish and the zero must sort
  // first.
  caps[0].fourcc = Code("MJPG");
  caps[1].fourcc = 0;
  caps[2].fourcc = Code("MJPG");
  const std::vector<uint32_t> codes = DistinctFourCCs(caps, 3);
  ASSERT_EQ(codes, (std::vector<uint32_t>{0, Code("MJPG")}));
  EXPECT_EQ(FourCCText(codes[0]), u"RGB");
  EXPECT_EQ(FourCCText(codes[1]), u"MJPG");
  // A null list has to win over a count of 5, or the loop would read through it.
  EXPECT_TRUE(DistinctFourCCs(nullptr, 5).empty());
}

TEST(SettingDialogs, KfcCodecSelectsTheCurrentFourCCAndDefaultsToTheFirst) {
  Synthetic cam(u"synthetic:kfc;size=64x48", CAPDECK_FAMILY_KFC);
  ASSERT_TRUE(cam.h);
  LiveRecorder live;
  std::vector<int>& sent = live.codecs;
  CodecSetting codec;
  codec.live = &live.port;
  codec.OnCameraChanged(nullptr, cam.h);
  ASSERT_TRUE(codec.enabled);
  ASSERT_FALSE(codec.entries.empty());
  ASSERT_GE(codec.selection, 0);
  // Compares texts and not indexes, because the entries are sorted and need not follow the
  // library's order.
  EXPECT_EQ(codec.entries[static_cast<size_t>(codec.selection)], FourCCText(capdeck_get_fourcc(cam.h)));
  // Kfc cameras have no stored default, so this sends the first entry's FourCC code. The recorder
  // does not change the camera, so the selection is still whatever the library reports.
  codec.OnDefaults();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(FourCCText(static_cast<uint32_t>(sent[0])), codec.entries[0]);
  EXPECT_GE(codec.selection, 0);  // the library's code chosen again, whatever the frame took
  // With neither camera the old entries have to go too, not only the enabled state.
  codec.OnCameraChanged(nullptr, nullptr);
  EXPECT_FALSE(codec.enabled);
  EXPECT_TRUE(codec.entries.empty());
}

TEST(SettingDialogs, NetworkCodecSelectsParameterTwentyFourAndPassesTheIndex) {
  FakeNet net;
  LiveRecorder live;
  std::vector<int>& sent = live.codecs;
  CodecSetting codec;
  codec.live = &live.port;
  net.codecs = {Code("H264"), Code("MJPG")};
  codec.OnCameraChanged(&net, nullptr);  // no parameter 24
  EXPECT_FALSE(codec.enabled);
  // Index 0 is the default, and no value is set for the parameter, so reading it fails.
  net.ranges[STRELNET_PARA_CODEC] = {0, 0, 1, 0};
  net.codecFunction = false;  // an older library
  codec.OnCameraChanged(&net, nullptr);
  EXPECT_FALSE(codec.enabled);
  net.codecFunction = true;
  codec.OnCameraChanged(&net, nullptr);  // parameter unreadable: its default
  ASSERT_TRUE(codec.enabled);
  EXPECT_EQ(codec.entries, (std::vector<WString>{u"H264", u"MJPG"}));
  EXPECT_EQ(codec.selection, 0);
  codec.OnDefaults();  // already the default: nothing
  codec.OnSelect(1);
  codec.OnDefaults();
  // The first call to OnDefaults found the default already selected and sent nothing. What follows
  // is index 1 from the choice and index 0 from the return to the default; these are indexes, not
  // FourCC codes.
  EXPECT_EQ(sent, (std::vector<int>{1, 0}));
  EXPECT_EQ(codec.selection, 0);
  EXPECT_TRUE(net.writes.empty());  // the live frame changes the codec
}

TEST(SettingDialogs, BinningWritesTheFactorWithAveragingOnlyAboveOne) {
  FakeCamera cam;
  LiveRecorder live;
  std::vector<std::pair<int, bool>>& sent = live.binnings;
  BinningSetting bin;
  bin.live = &live.port;
  bin.OnCameraChanged(&cam);  // option 23 unreadable
  EXPECT_FALSE(bin.enabled);
  // 0x80 is averaging and the low four bits hold factor 3, so the entry is 2.
  cam.options[23] = 0x83;
  bin.OnCameraChanged(&cam);
  ASSERT_TRUE(bin.enabled);
  EXPECT_TRUE(bin.average);
  EXPECT_EQ(bin.number, 2);
  bin.OnListChanged(true, 0);   // factor 1 averaging: 1
  bin.OnListChanged(true, 3);   // factor 4 averaging: 0x84
  bin.OnListChanged(false, 3);  // skipping: 4
  bin.OnListChanged(true, -1);  // no number selected: nothing
  cam.options[23] = 0x8C;       // a factor above 8 is read as 1
  // Refresh sends the value it read with force set, which gives the {1, true} at the end of the
  // list below. Averaging is on, but factor 1 drops the bit.
  bin.Refresh();
  EXPECT_EQ(bin.number, 0);
  // Four requests from five calls: the one without a number sent nothing.
  EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{1, false}, {0x84, false}, {4, false}, {1, true}}));
  // "Number:" is locked while triggering or while the live size is held.
  const struct {
    // The rows run in order on one presenter, so a row's result can depend on the one before. The
    // last row has a locking bit in its mask, but its changed bit is not followed, so the list
    // stays enabled from the fourth row.
    uint32_t changed, mask;
    int state;
    bool enabled;
  } locks[] = {{0x80, 0x80, 0, true}, {0x10, 0x10, 0, false}, {0x80, 0, 4, false}, {0x04, 0, 0, true},
               {0x100, 0x10, 0, true}};  // 0x100 is not a bit it follows: unchanged
  for (const auto& l : locks) {
    bin.OnLockChanged(l.changed, l.mask, l.state);
    EXPECT_EQ(bin.numberEnabled, l.enabled) << l.changed << " " << l.mask << " " << l.state;
  }
}

// Goes through the real pane, its groups and its Qt controls, so it also covers the wiring between
// the dialogs and the presenters.
TEST(SettingDialogs, ThePaneShowsTheBitRateOfNewerKfbAndTheCodecOfKfcCameras) {
  CScopeApp app;
  RegisterCameraArea(app);
  SetCameraDeviceList({});
  LiveRecorder live;
  std::vector<int>& sent = live.codecs;
  // The dialogs reach the live frame through this shared port. The copied callbacks still point at
  // the local recorder.
  SettingLivePort() = live.port;
  CCameraPane pane(&app);
  // Finds a group by its role, or gives null when the pane has none, which the checks below turn
  // into a failure.
  auto group = [&](const char* role) -> CCameraGroup* {
    for (CCameraGroup* g : pane.Groups())
      if (g->spec().role == role) return g;
    return nullptr;
  };
  CCameraGroup *bps = group("bitrate"), *codec = group("codec");
  ASSERT_NE(bps, nullptr);
  ASSERT_NE(codec, nullptr);
  // The library cameras' groups, hidden for these.
  std::vector<CCameraGroup*> native;
  for (const char* role : {"framerate", "binning", "sampling", "blacklevel", "sharpen", "denoise"})
    if (CCameraGroup* g = group(role)) native.push_back(g);
  // Without this count a missing group would be skipped in silence and the hidden checks would
  // prove less than they seem to.
  ASSERT_EQ(native.size(), 6u);
  {
    Synthetic kfb(u"synthetic:kfb:40;size=64x48", CAPDECK_FAMILY_KFB);
    ASSERT_TRUE(kfb.h);
    pane.SetCamera(kfb.h, nullptr, kKindCamera, 0x12, nullptr);
    EXPECT_FALSE(bps->isHidden());
    EXPECT_TRUE(codec->isHidden());
    for (CCameraGroup* g : native) EXPECT_TRUE(g->isHidden()) << g->spec().role;
    auto* slider = bps->dialog()->ControlAs<QSlider>(1409);
    ASSERT_TRUE(slider && slider->isEnabled());
    // Moving the Qt slider runs the whole path: the dialog's scroll handler, the presenter, then
    // the camera's property.
    slider->setValue(slider->minimum() + 3);
    int v = -1;
    ASSERT_GE(capdeck_get_kfb(kfb.h, 50, &v), 0);
    EXPECT_EQ(v, slider->minimum() + 3);
    // The text beside the slider must follow the same move, in the undivided Kfb form.
    EXPECT_EQ(bps->dialog()->GetDlgItemText(1576), BitRateText(v, true));
    // The pane lets go of the handle before the synthetic camera leaves its scope.
    pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  {
    Synthetic kfc(u"synthetic:kfc;size=64x48", CAPDECK_FAMILY_KFC);
    ASSERT_TRUE(kfc.h);
    pane.SetCamera(kfc.h, nullptr, kKindCamera, 8, nullptr);
    EXPECT_TRUE(bps->isHidden());
    ASSERT_FALSE(codec->isHidden());
    auto* list = codec->dialog()->ControlAs<QComboBox>(1143);
    ASSERT_TRUE(list && list->isEnabled());
    ASSERT_GE(list->count(), 1);
    EXPECT_EQ(list->currentText(), WToQt(FourCCText(capdeck_get_fourcc(kfc.h))));
    // The defaults button has to send exactly one codec, the code behind the first entry of the
    // list.
    codec->dialog()->ControlAs<QPushButton>(1352)->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(WToQt(FourCCText(static_cast<uint32_t>(sent[0]))), list->itemText(0));
    pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  // Clears the shared port, which outlives this test, so that nothing later calls into the
  // recorder once it is gone.
  SettingLivePort() = {};
}
