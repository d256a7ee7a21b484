// White balance of network cameras (over a recording stand-in of the network-camera library) and of UVC
// cameras (over stand-in white-balance controls and the capture library's synthetic UVC camera), headless.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "camera/balance_net.h"
#include "camera/balance_net_dlg.h"
#include "camera/camera_module.h"
#include "camera/devices.h"
#include "shell/app.h"
#include "testing/fake_net.h"

using glimora_testing::FakeNet;
using glimora_testing::FakeGet;
using glimora_testing::FakePut;
using glimora_testing::InstallFakeNetworkCamera;

namespace {

// The result points into f, so f has to outlive it and whichever balance object it is given to.
NetAccess Access(FakeNet& f, bool colour = true) { return {f.Handle(), &FakeGet, &FakePut, &f.dev, colour}; }

FakeNet TempTintCamera() {
  // Param takes the code, minimum, maximum and default. The defaults 6500 and 1000 are what
  // "Defaults" writes unless a test changes them.
  FakeNet f;
  f.Param(STRELNET_PARA_TEMP, 2000, 15000, 6500).Param(STRELNET_PARA_TINT, 200, 2500, 1000).Param(STRELNET_PARA_AWB, 0, 1, 0);
  return f;
}

using Puts = std::vector<std::pair<int, int>>;

// The white-balance control of a UVC camera in both of its shapes; counts its references.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct Control {
  // caps and flags use the same bits: 1 is automatic, 2 is manual. caps says which modes are
  // offered and flags which one is active, so this control offers both and starts in manual at
  // 5000.
  long lo = 2800, hi = 6500, step = 10, def = 4600, caps = 3, value = 5000, flags = 2;
  // Each write as a value and flag pair, in order.
  std::vector<std::pair<long, long>> puts;
  // The 1 stands for the test's own reference; a count back at 1 shows that each lookup was
  // matched by a Release.
  int refs = 1;
};
// Implements the camera's own interface on top of a Control. The object lives on the stack of the
// test, so Release only counts and never deletes.
struct OwnAmp final : IVideoProcAmp {
  explicit OwnAmp(Control& control) : c(control) {}
  HRESULT QueryInterface(const PylvexGuid&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return static_cast<uint32_t>(++c.refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--c.refs); }
  HRESULT get_WhiteBalance(long* v, long* f) override {
    *v = c.value;
    *f = c.flags;
    return S_OK;
  }
  // Besides recording the write it stores it, so that a later get returns the new value and mode.
  HRESULT put_WhiteBalance(long v, long f) override {
    c.puts.emplace_back(v, f);
    c.value = v;
    c.flags = f;
    return S_OK;
  }
  HRESULT getRange_WhiteBalance(long* lo, long* hi, long* step, long* def, long* caps) override {
    *lo = c.lo;
    *hi = c.hi;
    *step = c.step;
    *def = c.def;
    *caps = c.caps;
    return S_OK;
  }
  Control& c;
};
// The same control behind the general amplifier interface. It forwards to an OwnAmp on the same
// Control, so writes and references are counted in one place whichever interface is used;
// properties other than white balance answer E_NOTIMPL.
struct AmAmp final : IAMVideoProcAmp {
  explicit AmAmp(Control& c) : own(c) {}
  HRESULT QueryInterface(const PylvexGuid&, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return own.AddRef(); }
  uint32_t Release() override { return own.Release(); }
  HRESULT GetRange(long p, long* lo, long* hi, long* step, long* def, long* caps) override {
    return p == kVideoProcAmpWhiteBalance ? own.getRange_WhiteBalance(lo, hi, step, def, caps) : E_NOTIMPL;
  }
  HRESULT Set(long p, long v, long f) override { return p == kVideoProcAmpWhiteBalance ? own.put_WhiteBalance(v, f) : E_NOTIMPL; }
  HRESULT Get(long p, long* v, long* f) override { return p == kVideoProcAmpWhiteBalance ? own.get_WhiteBalance(v, f) : E_NOTIMPL; }
  OwnAmp own;
};
#pragma GCC diagnostic pop

// The camera's own interface, or only the processing amplifier's.
UvcWbControl ControlOf(Control& c, bool own, OwnAmp& o, AmAmp& a) {
  // The lambda holds references to c, o and a, which must therefore outlive the returned control.
  return UvcWbControl([&c, own, &o, &a](const PylvexGuid& iid) -> void* {
    // Hands out a counted reference, as an interface lookup does. The cast to the interface type
    // comes before the conversion to void*, because the receiver casts the pointer back to that
    // type.
    if (own && iid == IID_IVideoProcAmp) return ++c.refs, static_cast<IVideoProcAmp*>(&o);
    if (!own && iid == IID_IAMVideoProcAmp) return ++c.refs, static_cast<IAMVideoProcAmp*>(&a);
    return nullptr;
  });
}

}  // namespace

// Opens one camera per row and compares what is enabled; the trial writes at the end must reach
// the camera only if the sliders are usable.
TEST(NetWhiteBalance, TemperatureAndTintAreUsableOnlyWithBothParametersAndNoForcedAutomaticBalance) {
  const struct {
    const char* what;
    bool tint, awb;
    int awbDefault;  // of an absent parameter 12
    uint32_t flags;
    bool colour, continuous;
    bool sliders, onePush, autoBox;
  } cases[] = {
      {"no tint", false, true, 0, 0, true, false, false, false, false},
      {"both: enabled again", true, true, 0, 0, true, false, true, true, false},
      {"automatic balance absent, on by default", true, false, 1, 0, true, false, false, false, false},
      {"automatic balance absent, off by default", true, false, 0, 0, true, false, true, false, false},
      {"monochrome", true, true, 0, 0, false, false, false, false, false},
      {"gains camera", true, true, 0, STRELNET_FLAG_WB_RGB_GAIN, true, false, false, false, false},
      {"continuous, one push dialog", true, true, 0, STRELNET_FLAG_AWB_CONTINUOUS, true, false, true, false, false},
      {"continuous, box dialog", true, true, 0, STRELNET_FLAG_AWB_CONTINUOUS, true, true, true, false, true},
  };
  // Both objects are used again for row after row. The second row thus proves that a camera
  // without tint leaves nothing disabled for the next one.
  NetTempTintBalance once(false), check(true);
  for (const auto& c : cases) {
    FakeNet f = TempTintCamera();
    f.Flags(c.flags);
    if (!c.tint) f.dev.range[STRELNET_PARA_TINT].disabled = 1;
    // The parameter is marked absent but keeps its default, and that default decides: 1 means the
    // balance is forced to automatic and the sliders stay off, 0 leaves them usable.
    if (!c.awb) f.dev.range[STRELNET_PARA_AWB] = StrelnetParamRange{1, 0, 1, c.awbDefault};
    // Differs from the default of 6500, so finding 5100 in the state proves that the camera's
    // value was read.
    f.value[STRELNET_PARA_TEMP] = 5100;
    NetTempTintBalance& wb = c.continuous ? check : once;
    wb.OnCameraChanged(Access(f, c.colour));
    EXPECT_EQ(wb.state.sliders, c.sliders) << c.what;
    EXPECT_EQ(wb.state.defaults, c.sliders) << c.what;
    EXPECT_EQ(wb.state.onePush, c.onePush) << c.what;
    EXPECT_EQ(wb.state.autoBox, c.autoBox) << c.what;
    // The shown temperature is checked only for cameras that have both parameters and are not
    // gains cameras.
    if (c.tint && !(c.flags & STRELNET_FLAG_WB_RGB_GAIN)) {
      EXPECT_EQ(wb.state.temperature, 5100) << c.what;
    }
    // Nothing is written by opening, and an unusable camera takes no writes.
    wb.OnSlider(0, 7000);
    wb.OnDefaults();
    EXPECT_EQ(f.puts.empty(), !c.sliders) << c.what;
  }
}

// Follows one drag: the write, the notifications that arrive during it, the release and the time
// after.
TEST(NetWhiteBalance, ADraggedSliderIgnoresTheCameraUntilReleasedThenReadsBackOnce) {
  FakeNet f = TempTintCamera();
  NetTempTintBalance wb(false);
  wb.OnCameraChanged(Access(f));
  wb.OnSlider(0, 7000);
  EXPECT_EQ(f.puts, (Puts{{STRELNET_PARA_TEMP, 7000}}));
  // Changed behind the dialog's back; it must not be seen before the release reads it.
  f.value[STRELNET_PARA_TEMP] = 6990;  // the camera's own step
  wb.OnNotify(STRELNET_PARA_TEMP, 4000);
  EXPECT_EQ(wb.state.temperature, 7000);
  wb.OnNotify(STRELNET_PARA_TINT, 1500);  // the other slider is not held
  EXPECT_EQ(wb.state.tint, 1500);
  const int reads = f.reads;
  // The release costs exactly one read, that of the slider let go, and replaces the wanted 7000 by
  // the actual 6990.
  wb.OnReleased(0);
  EXPECT_EQ(f.reads, reads + 1);
  EXPECT_EQ(wb.state.temperature, 6990);
  // With the slider no longer held, notifications count again.
  wb.OnNotify(STRELNET_PARA_TEMP, 4000);
  EXPECT_EQ(wb.state.temperature, 4000);
}

TEST(NetWhiteBalance, OnePushBoxAndDefaultsWriteTheirParameters) {
  FakeNet f = TempTintCamera();
  // Set apart from the current 6500, so that the write of 5500 can only come from the parameter's
  // default.
  f.dev.range[STRELNET_PARA_TEMP].def = 5500;
  NetTempTintBalance once(false);
  once.OnCameraChanged(Access(f));
  once.OnWhiteBalance();
  once.OnDefaults();
  // The one push writes 1 to the automatic balance; "Defaults" then writes temperature before tint
  // and leaves the automatic balance alone.
  EXPECT_EQ(f.puts, (Puts{{STRELNET_PARA_AWB, 1}, {STRELNET_PARA_TEMP, 5500}, {STRELNET_PARA_TINT, 1000}}));
  EXPECT_EQ(once.state.temperature, 5500);

  FakeNet g = TempTintCamera();
  g.Flags(STRELNET_FLAG_AWB_CONTINUOUS).value[STRELNET_PARA_AWB] = 1;
  NetTempTintBalance check(true);
  check.OnCameraChanged(Access(g));
  EXPECT_TRUE(check.state.autoTicked);
  check.OnWhiteBalance();  // a continuous balance has no one push
  EXPECT_TRUE(g.puts.empty());
  // Unticking writes 0 and frees the sliders; ticking writes 1 and takes them away again.
  check.OnAuto(false);
  EXPECT_TRUE(check.state.sliders);
  check.OnAuto(true);
  EXPECT_FALSE(check.state.sliders);
  EXPECT_EQ(g.puts, (Puts{{STRELNET_PARA_AWB, 0}, {STRELNET_PARA_AWB, 1}}));
}

// The box needs both modes, and the slider needs manual to be both offered and active. "Defaults"
// prefers automatic (flag 1) where it is offered and otherwise writes the default with flag 2.
// With neither mode, nothing is enabled and nothing is written.
TEST(UvcWhiteBalance, TheControlsFollowTheModesTheControlOffers) {
  const struct {
    const char* what;
    bool own;  // the camera's interface, else the processing amplifier's
    long caps, flags, def;
    bool box, ticked, slider, defaults;
    long defaultsValue, defaultsFlag;
  } cases[] = {
      {"auto and manual, in auto", true, 3, 1, 4600, true, true, false, true, 4600, 1},
      {"auto and manual, in manual", false, 3, 2, 4600, true, false, true, true, 4600, 1},
      {"manual only", true, 2, 2, 4600, false, false, true, true, 4600, 2},
      {"default outside the range", false, 3, 2, 9000, true, false, true, true, 6503, 1},
      {"neither", true, 0, 1, 4600, false, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    Control ctl;
    ctl.caps = c.caps;
    ctl.flags = c.flags;
    // One row sets 9000 against a range of 2800 to 6500; "Defaults" must then write 6503 rather
    // than the control's own default.
    ctl.def = c.def;
    OwnAmp own(ctl);
    AmAmp am(ctl);
    const UvcWbControl control = ControlOf(ctl, c.own, own, am);
    UvcWhiteBalance wb;
    // The empty NetAccess at the end is enough, since a camera of this kind is driven through the
    // control alone.
    wb.OnCameraChanged(kKindCamera, 0, true, &control, {});
    EXPECT_EQ(wb.uvcCaps, c.caps) << c.what;
    EXPECT_EQ(wb.state.autoBox, c.box) << c.what;
    EXPECT_EQ(wb.state.autoTicked, c.ticked) << c.what;
    EXPECT_EQ(wb.state.slider, c.slider) << c.what;
    EXPECT_EQ(wb.state.defaults, c.defaults) << c.what;
    // The value is compared only if the control offers a mode; the minimum below is read in every
    // case.
    if (c.caps) {
      EXPECT_EQ(wb.state.value, 5000) << c.what;
    }
    EXPECT_EQ(wb.state.minimum, 2800) << c.what;
    wb.OnDefaults();
    if (c.defaults) {
      ASSERT_EQ(ctl.puts.size(), 1u) << c.what;
      EXPECT_EQ(ctl.puts[0], std::make_pair(c.defaultsValue, c.defaultsFlag)) << c.what;
      // The state follows the write at once, without a poll in between.
      EXPECT_EQ(wb.state.value, c.defaultsValue) << c.what;
      EXPECT_EQ(wb.state.autoTicked, c.defaultsFlag == 1) << c.what;
      EXPECT_EQ(wb.state.slider, c.defaultsFlag == 2) << c.what;
    } else {
      EXPECT_TRUE(ctl.puts.empty()) << c.what;
    }
    EXPECT_EQ(ctl.refs, 1) << c.what;  // every interface looked up is released
  }
}

// Uses one control all the way through, so each step starts from the mode and value the step
// before left in it.
TEST(UvcWhiteBalance, ThePollAndTheBoxFollowAndSetTheCamerasMode) {
  Control ctl;
  OwnAmp own(ctl);
  AmAmp am(ctl);
  const UvcWbControl control = ControlOf(ctl, true, own, am);
  UvcWhiteBalance wb;
  wb.OnCameraChanged(kKindCamera, 0, true, &control, {});
  ASSERT_TRUE(wb.state.slider);
  // The slider writes its value together with flag 2, which keeps the camera in manual.
  wb.OnSlider(3000);
  EXPECT_EQ(ctl.puts.back(), std::make_pair(3000L, 2L));
  ctl.flags = 1;  // the camera turned to auto by itself
  ctl.value = 4100;
  wb.Poll();
  EXPECT_TRUE(wb.state.autoTicked);
  EXPECT_FALSE(wb.state.slider);
  EXPECT_EQ(wb.state.value, 4100);
  // The value written is the default 4600, not the 4100 the automatic balance had reached.
  wb.OnAuto(false);  // back to manual: the control takes its default value
  EXPECT_EQ(ctl.puts.back(), std::make_pair(4600L, 2L));
  EXPECT_TRUE(wb.state.slider);
  // Monochrome: the poll and the slider leave the camera alone.
  wb.OnCameraChanged(kKindCamera, 0, false, &control, {});
  const size_t before = ctl.puts.size();
  ctl.flags = 1;
  wb.Poll();
  wb.OnSlider(3500);
  EXPECT_EQ(ctl.puts.size(), before);
}

TEST(UvcWhiteBalance, ANetworkCameraWithTemperatureAloneUsesItsParameters) {
  FakeNet f;
  f.Flags(STRELNET_FLAG_WB_TEMP_ONLY).Param(STRELNET_PARA_TEMP, 2500, 9000, 5000).Param(STRELNET_PARA_AWB, 0, 1, 1);
  // Both current values differ from their defaults, so the checks below tell a value read from the
  // camera apart from a default.
  f.value[STRELNET_PARA_AWB] = 0;
  f.value[STRELNET_PARA_TEMP] = 7000;
  UvcWhiteBalance wb;
  // A network camera has no control object; null is passed and everything goes through Access(f).
  wb.OnCameraChanged(kKindNetwork, 0, true, nullptr, Access(f));
  EXPECT_EQ(wb.state.minimum, 2500);
  EXPECT_EQ(wb.state.maximum, 9000);
  EXPECT_EQ(wb.state.value, 7000);
  EXPECT_TRUE(wb.state.autoBox && wb.state.slider && wb.state.defaults);
  EXPECT_FALSE(wb.state.autoTicked);
  wb.OnSlider(8000);
  wb.OnNotify(STRELNET_PARA_TEMP, 3000);  // held
  EXPECT_EQ(wb.state.value, 8000);
  wb.OnReleased();
  wb.OnDefaults();  // automatic on by default: the slider goes off
  // The 3000 notified during the drag appears nowhere. "Defaults" writes the automatic balance
  // first and the temperature after it.
  EXPECT_EQ(f.puts, (Puts{{STRELNET_PARA_TEMP, 8000}, {STRELNET_PARA_AWB, 1}, {STRELNET_PARA_TEMP, 5000}}));
  EXPECT_TRUE(wb.state.autoTicked);
  EXPECT_FALSE(wb.state.slider);
  // Without parameter 12 the box shows its default and cannot be changed.
  f.dev.range[STRELNET_PARA_AWB].disabled = 1;
  // The camera has to be announced again for the changed range to take effect. "Defaults" stays
  // usable because the temperature parameter is still there.
  wb.OnCameraChanged(kKindNetwork, 0, true, nullptr, Access(f));
  EXPECT_FALSE(wb.state.autoBox || wb.state.slider);
  EXPECT_TRUE(wb.state.autoTicked && wb.state.defaults);
}

TEST(NetGainWhiteBalance, ModesHoldTheGainsOutsideManualAndDefaultsRestoreOnlyUsableChannels) {
  FakeNet f;
  // Green is left out on purpose, so channel 1 has no usable parameter.
  f.Flags(STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI)
      .Param(STRELNET_PARA_WBGAIN_R, -50, 60, 5)
      .Param(STRELNET_PARA_WBGAIN_B, -127, 127, -3)
      .Param(STRELNET_PARA_AWB, 0, 2, 1);
  f.value[STRELNET_PARA_WBGAIN_R] = 20;
  NetGainBalance wb(NetGainStyle::kModes);
  int roiPosts = 0;
  // Counts the announcements that the dialog would pass on to the pane.
  wb.postRoiState = [&] { ++roiPosts; };
  wb.OnCameraChanged(Access(f));
  // The parameter's value selects the mode: 0 is manual, 1 global auto and 2 ROI, as the writes at
  // the end confirm.
  EXPECT_EQ(wb.state.mode, NetWbMode::kGlobalAuto);
  EXPECT_TRUE(wb.state.radios);
  EXPECT_EQ(wb.state.gain[0], 20);
  EXPECT_EQ(wb.state.minimum[0], -50);
  EXPECT_EQ(wb.state.maximum[0], 60);
  // Outside manual the gains are displayed, here 20 for red, but cannot be changed.
  EXPECT_FALSE(wb.state.slider[0] || wb.state.slider[2] || wb.state.defaults);
  wb.OnMode(NetWbMode::kManual);
  EXPECT_TRUE(wb.state.slider[0] && wb.state.slider[2] && wb.state.defaults);
  EXPECT_FALSE(wb.state.slider[1]);  // the camera has no green gain
  // Must write nothing, as the channel is unusable; no green entry is in the list of writes.
  wb.OnSlider(1, 9);
  wb.OnSlider(0, 30);
  wb.OnDefaults();
  wb.OnMode(NetWbMode::kRoi);
  EXPECT_FALSE(wb.state.slider[0]);
  EXPECT_EQ(roiPosts, 2);
  // In order: manual, the slider's 30, the defaults 5 and -3 of the two usable channels, then ROI.
  EXPECT_EQ(f.puts, (Puts{{STRELNET_PARA_AWB, 0},
                          {STRELNET_PARA_WBGAIN_R, 30},
                          {STRELNET_PARA_WBGAIN_R, 5},
                          {STRELNET_PARA_WBGAIN_B, -3},
                          {STRELNET_PARA_AWB, 2}}));

  // One push and the continuous box.
  FakeNet g;
  g.Flags(STRELNET_FLAG_WB_RGB_GAIN).Param(STRELNET_PARA_WBGAIN_G, -127, 127, 0).Param(STRELNET_PARA_AWB, 0, 1, 0);
  NetGainBalance once(NetGainStyle::kOnce);
  once.OnCameraChanged(Access(g));
  EXPECT_TRUE(once.state.onePush && once.state.slider[1] && once.state.defaults);
  once.OnWhiteBalance();
  EXPECT_EQ(g.puts, (Puts{{STRELNET_PARA_AWB, 1}}));
  g.Flags(STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_AWB_CONTINUOUS);
  NetGainBalance check(NetGainStyle::kCheck);
  // The one push above left the automatic balance at 1. That is why the box starts ticked here
  // although the default is 0.
  check.OnCameraChanged(Access(g));
  EXPECT_TRUE(check.state.autoBox && check.state.autoTicked);
  EXPECT_FALSE(check.state.onePush);
  check.OnAuto(false);
  EXPECT_EQ(g.puts.back(), std::make_pair(STRELNET_PARA_AWB, 0));
}

// Runs the whole path, from the pane's choice of a dialog by flags through real widgets to the
// camera, and ends with the case where the group is hidden.
TEST(BalanceGroups, NetworkAndUvcCamerasGetTheDialogOfTheirWhiteBalance) {
  CScopeApp app;
  InstallFakeNetworkCamera(app);
  RegisterCameraArea(app);
  // An empty device list, so the cameras are only those the test sets.
  SetCameraDeviceList({});
  CCameraPane pane(&app);
  CCameraGroup* white = nullptr;
  for (CCameraGroup* g : pane.Groups())
    if (g->spec().role == "whitebalance") white = g;
  ASSERT_TRUE(white);
  auto* holder = dynamic_cast<CCameraBalanceGroupDlg*>(white->dialog());
  ASSERT_TRUE(holder);
  // Any capture handle stands for the open network camera.
  CapdeckDeviceEntry e{u"synthetic:uvc;size=64x48;fps=0", u"Test", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  HCAPDECK uvc = capdeck_device(nullptr, nullptr, &e);
  ASSERT_TRUE(uvc);
  const struct {
    uint32_t flags;
    int templateId;
  } cameras[] = {
      {0, kDlgWbNetOnce},
      {STRELNET_FLAG_AWB_CONTINUOUS, kDlgWbNetCheck},
      {STRELNET_FLAG_WB_TEMP_ONLY, kDlgWbUvc},
      {STRELNET_FLAG_WB_RGB_GAIN, kDlgWbNetOnceGain},
      {STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_AWB_CONTINUOUS, kDlgWbNetCheckGain},
      {STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI, kDlgWbNetKfb},
  };
  for (const auto& c : cameras) {
    FakeNet f = TempTintCamera();
    f.Flags(c.flags);
    // Every camera gets temperature, tint and gain parameters, so the dialog can only have been
    // chosen by the flags.
    for (int code : {STRELNET_PARA_WBGAIN_R, STRELNET_PARA_WBGAIN_G, STRELNET_PARA_WBGAIN_B}) f.Param(code, -127, 127, 0);
    pane.SetCamera(uvc, f.Handle(), kKindNetwork, 0, nullptr);
    EXPECT_FALSE(white->isHidden()) << c.flags;
    CCameraBaseDlg* shown = holder->Shown();
    ASSERT_TRUE(shown) << c.flags;
    EXPECT_EQ(shown->TemplateId(), c.templateId) << c.flags;
    // A camera notification reaches the shown dialog's slider.
    const bool gains = c.flags & STRELNET_FLAG_WB_RGB_GAIN;
    // Both values lie inside their ranges, so the slider can show them unchanged: 17 within -127
    // to 127, and 4321 within 2000 to 15000.
    pane.OnNetworkParam(gains ? STRELNET_PARA_WBGAIN_R : STRELNET_PARA_TEMP, gains ? 17 : 4321);
    auto* slider = shown->ControlAs<QSlider>(gains ? 1451 : 1170);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value(), gains ? 17 : 4321) << c.flags;
    if (c.templateId == kDlgWbNetKfb) {
      // "Defaults" (1460) of the modes' template restores the gains.
      shown->ControlAs<QRadioButton>(1461)->click();
      shown->ControlAs<QPushButton>(1460)->click();
      // The channels are restored in the order red, green, blue, which makes blue the last write.
      // The red slider drops from 17 to 0.
      EXPECT_EQ(f.puts.back(), std::make_pair(STRELNET_PARA_WBGAIN_B, 0));
      EXPECT_EQ(slider->value(), 0);
    }
    // Has to happen before f goes out of scope at the end of this round, because the pane still
    // holds its handle.
    pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  // The synthetic UVC camera: its processing amplifier's white balance, through the capture library.
  pane.SetCamera(uvc, nullptr, kKindCamera, 0, nullptr);
  CCameraBaseDlg* shown = holder->Shown();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->TemplateId(), kDlgWbUvc);
  auto* box = shown->ControlAs<QCheckBox>(1347);
  auto* slider = shown->ControlAs<QSlider>(1170);
  // The synthetic camera starts in automatic, so the slider is locked until the box is unticked.
  EXPECT_TRUE(box->isEnabled() && box->isChecked());
  EXPECT_FALSE(slider->isEnabled());
  box->click();
  EXPECT_TRUE(slider->isEnabled());
  // Setting the value in code takes the same route as a user's move and reaches the camera.
  slider->setValue(3000);
  // Asks the capture library directly, so the result does not depend on what the dialog believes.
  // The interface comes with a reference that is given back by Release() below.
  auto* amp = static_cast<IAMVideoProcAmp*>(capdeck_get_interface(uvc, &IID_IAMVideoProcAmp));
  ASSERT_TRUE(amp);
  long value = 0, flags = 0;
  amp->Get(kVideoProcAmpWhiteBalance, &value, &flags);
  EXPECT_EQ(value, 3000);
  EXPECT_EQ(flags, kVideoProcAmpManual);
  // The control offers automatic, so "Defaults" returns to it: the box is ticked and the slider
  // locked again.
  shown->ControlAs<QPushButton>(1164)->click();
  amp->Get(kVideoProcAmpWhiteBalance, &value, &flags);
  EXPECT_EQ(flags, kVideoProcAmpAuto);
  EXPECT_TRUE(box->isChecked());
  EXPECT_FALSE(slider->isEnabled());
  amp->Release();
  // The pane lets go of the capture before it is stopped.
  pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  capdeck_stop(uvc);
  // A UVC camera without a white-balance control has no white-balance group.
  CapdeckDeviceEntry none{u"synthetic:uvc;size=64x48;fps=0;wb=none", u"Test", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  HCAPDECK bare = capdeck_device(nullptr, nullptr, &none);
  pane.SetCamera(bare, nullptr, kKindCamera, 0, nullptr);
  // Neither the network predicates nor UvcTemperature() accept this camera, so the group has no
  // dialog to show.
  EXPECT_TRUE(white->isHidden());
  pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  capdeck_stop(bare);
}
