// Camera control headless: the exposure scales and texts, the entry dialogs, the saved regions, the anchors,
// the panel variants, and the pane with a synthetic camera of the capture library.
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

#include "camera/camera_module.h"
#include "camera/camera_pane.h"
#include "camera/capture_panel.h"
#include "camera/devices.h"
#include "camera/exposure.h"
#include "camera/exposure_dlg.h"
#include "camera/saved_roi.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/msgbox.h"

// Runs the cube-root slider scale over 0.1 ms to 2 s. Both ends must map exactly, while positions
// between them may come back one step off after rounding.
TEST(ExposureScale, SliderEndsAreTheRangeAndPositionsRoundTripWithinAStep) {
  const uint32_t lo = 100, hi = 2000000;  // 0.1 ms .. 2 s
  const int first = ExposureSliderFirst(lo, hi), last = ExposureSliderLast(hi);
  // The cube root of 4e14 is about 73680, so the first position is 73 + 1 = 74. The last is
  // 2000000 / 1000 = 2000.
  EXPECT_EQ(first, static_cast<int>(std::cbrt(100.0 * 2000000.0 * 2000000.0) / 1000) + 1);
  EXPECT_EQ(last, 2000);
  EXPECT_EQ(SliderPosToExposure(first, lo, hi), lo);
  EXPECT_EQ(SliderPosToExposure(last, lo, hi), hi);
  // Positions before the first are held at the lower limit, so 69 still gives 100 microseconds.
  EXPECT_EQ(SliderPosToExposure(first - 5, lo, hi), lo);
  EXPECT_EQ(ExposureToSliderPos(hi, lo, hi), last);
  EXPECT_EQ(ExposureToSliderPos(lo, lo, hi), first);  // below the first position: held there
  EXPECT_EQ(ExposureToSliderPos(0, lo, hi), first);
  // The walk starts one past the first position, since that one is pinned to the lower limit, and
  // takes every 97th position from 75 on.
  for (int p = first + 1; p < last; p += 97) {
    const uint32_t t = SliderPosToExposure(p, lo, hi);
    EXPECT_GE(t, lo);
    EXPECT_LE(t, hi);
    EXPECT_NEAR(ExposureToSliderPos(t, lo, hi), p, 1) << p;
  }
}

// Both texts switch from plain milliseconds to minutes at exactly 60 s: 59999999 is still written
// in milliseconds and 60000000 becomes 1m. The short text drops zero parts, the long one pads
// them. The largest case, 3723004000, needs an unsigned 32-bit value, as it is past the signed
// maximum.
TEST(ExposureText, PartsByTheRangeWithZerosLeftOut) {
  const struct {
    uint32_t us;
    const char16_t* shortText;
    const char16_t* longText;
  } cases[] = {
      {0, u"0ms", u"0.000ms"},
      {1500, u"1.5ms", u"1.500ms"},
      {2000, u"2ms", u"2.000ms"},
      {123, u"0.123ms", u"0.123ms"},
      {59999999, u"59999.999ms", u"59999.999ms"},
      {60000000, u"1m", u"1m00s000.000ms"},
      {90000000, u"1m30s", u"1m30s000.000ms"},
      {61500000, u"1m1s500ms", u"1m01s500.000ms"},
      {60000500, u"1m0.5ms", u"1m00s000.500ms"},
      {3723004000u, u"1h2m3s4ms", u"1h02m03s004.000ms"},
      {3600000000u, u"1h", u"1h00m00s000.000ms"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatExposureTime(c.us), WString(c.shortText)) << c.us;
    EXPECT_EQ(FormatExposureTimeLong(c.us), WString(c.longText)) << c.us;
  }
}

// Drives the real OK handling through a modal answerer, which fills in the field and presses OK in
// place of a user. Each refused entry shows one message box, and these are counted at the end.
TEST(ExposureDialogs, EntriesAreCheckedAgainstTheirRanges) {
  RegisterExposureDialogs();
  ScopedMessageBoxes boxes;
  struct Step {
    const char16_t* text;
    bool accepted;
  };
  // The millisecond dialog: the range text, then what OK takes.
  for (const Step& s : {Step{u"abc", false}, Step{u"0.05", false}, Step{u"2500.001", false}, Step{u"12.5", true}}) {
    // The limits are in microseconds and the field in milliseconds: 0.05 is 50, below 100;
    // 2500.001 is 2500001, one above the maximum; 12.5 is 12500 and is taken.
    CExposureTimeDlg d(100, 2500000, 40000);
    SetModalAnswerer([&](CDialog& dlg) -> INT_PTR {
      EXPECT_EQ(dlg.GetDlgItemText(1141), Format(u"%s: [0.100, 2500.000] ms", i18n_string("ids_range")));
      EXPECT_EQ(dlg.GetDlgItemText(1039), WString(u"40.000"));
      dlg.SetDlgItemText(1039, s.text);
      dlg.OnOK();
      // A refused OK leaves the dialog open, so it is cancelled here to let DoModal return
      // something other than IDOK.
      if (!dlg.Ended()) dlg.EndDialog(IDCANCEL);
      return dlg.ResultCode();
    });
    EXPECT_EQ(d.DoModal() == IDOK, s.accepted) << WToUtf8(s.text);
    if (s.accepted) {
      EXPECT_EQ(d.time, 12500u);
    }
  }
  // The limits are inclusive: 9 and 301 fall just outside 10 to 300, 300 itself is taken, and 5x
  // fails as a number before any range applies.
  for (const Step& s : {Step{u"9", false}, Step{u"5x", false}, Step{u"301", false}, Step{u"300", true}}) {
    CGainDlg d(10, 300, 100);
    SetModalAnswerer([&](CDialog& dlg) -> INT_PTR {
      dlg.SetDlgItemText(1039, s.text);
      dlg.OnOK();
      if (!dlg.Ended()) dlg.EndDialog(IDCANCEL);
      return dlg.ResultCode();
    });
    EXPECT_EQ(d.DoModal() == IDOK, s.accepted) << WToUtf8(s.text);
  }
  // The answerer holds references to loop variables that no longer exist, so it has to be cleared
  // before another dialog could run it.
  SetModalAnswerer(nullptr);
  // Three refused times and three refused gains make six boxes. Index 1 belongs to 0.05, a number
  // out of range, and index 4 to 5x, which is no number.
  ASSERT_EQ(boxes.boxes.shown.size(), 6u);
  EXPECT_EQ(boxes.boxes.shown[1].text, WString(i18n_string("ids_outofrange")));
  EXPECT_EQ(boxes.boxes.shown[4].text, WString(i18n_string("ids_inputv")));
  // Maxima above 60 s take the dialog with minutes and seconds.
  uint32_t t = 5000000;
  SetModalAnswerer([](CDialog& dlg) -> INT_PTR {
    EXPECT_EQ(dlg.TemplateId(), kDlgExposureTimeMin);
    EXPECT_EQ(dlg.GetDlgItemText(1434), WString(u"5"));
    dlg.SetDlgItemText(1433, u"2");
    dlg.SetDlgItemText(1434, u"0");
    dlg.OnOK();
    return dlg.ResultCode();
  });
  // The maximum of one hour selects the other template. The starting 5000000 shows as 5 seconds; 2
  // minutes and 0 seconds come back as 120000000 microseconds.
  ASSERT_TRUE(AskExposureTime(100, 3600000000u, t));
  EXPECT_EQ(t, 120000000u);
  SetModalAnswerer(nullptr);
}

TEST(ExposureDialogs, ShortNumbersReadEmptyAsZeroAndRefuseTrailingCharacters) {
  RegisterExposureDialogs();
  ScopedMessageBoxes boxes;
  CGainDlg d(0, 10, 0);
  // Prepare gives the dialog its controls without a modal loop, so the fields can be set and read
  // directly.
  ASSERT_TRUE(d.Prepare());
  // Starting from 7 shows that a blank field really writes 0 and does not just leave the variable
  // alone.
  uint16_t v = 7;
  d.SetDlgItemText(1039, u"  ");
  EXPECT_TRUE(ReadDialogShort(d, 1039, v));
  EXPECT_EQ(v, 0);
  d.SetDlgItemText(1039, u" 1A ");
  EXPECT_TRUE(ReadDialogShort(d, 1039, v, 16));
  // Surrounding blanks are ignored and base 16 reads 1A as 26. The same kind of letter is refused
  // below in base 10.
  EXPECT_EQ(v, 0x1A);
  d.SetDlgItemText(1039, u"12a");
  EXPECT_FALSE(ReadDialogShort(d, 1039, v));
  // One more than a 16-bit value can hold; it must be refused and not wrap to 0. The same goes for
  // -1, which must not become 65535.
  d.SetDlgItemText(1039, u"65536");
  EXPECT_FALSE(ReadDialogShort(d, 1039, v));
  d.SetDlgItemText(1039, u"-1");
  EXPECT_FALSE(ReadDialogShort(d, 1039, v));
  EXPECT_EQ(boxes.boxes.shown.size(), 3u);
}

TEST(SavedRegions, RoundTripAndDamagedDataReadsAsNone) {
  const std::vector<CapdeckRect> rects = {{0, 0, 640, 480}, {-2, 4, 100, 200}};
  const std::vector<uint8_t> blob = EncodeSavedRois(rects);
  // The blob is an 8-byte header, version then count, followed by 16 bytes for each rectangle: 8 +
  // 2 x 16 = 40.
  ASSERT_EQ(blob.size(), 8u + 32u);
  const auto back = DecodeSavedRois(blob.data(), blob.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].left, -2);
  EXPECT_EQ((*back)[1].bottom, 200);
  // One missing byte makes the length disagree with the count, and the whole blob is refused; the
  // first rectangle is not salvaged.
  EXPECT_FALSE(DecodeSavedRois(blob.data(), blob.size() - 1));
  std::vector<uint8_t> wrong = blob;
  wrong[0] = 2;  // another version
  EXPECT_FALSE(DecodeSavedRois(wrong.data(), wrong.size()));
  // The header claims 0x7FFFFFFF rectangles but no data follows. The count has to be checked
  // against the length before anything is sized by it.
  std::vector<uint8_t> huge = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_FALSE(DecodeSavedRois(huge.data(), huge.size()));
  // An empty list is valid: its 8 bytes decode to a present but empty result, which differs from
  // the no-result of damaged data.
  EXPECT_TRUE(DecodeSavedRois(EncodeSavedRois({}).data(), 8));
}

// The dialog grows by 100, so right-bound edges move by 100 and centred ones by 50: left 10
// becomes 60.
TEST(CameraAnchors, EachKindFollowsTheWidthItsOwnWay) {
  const RECT r{10, 5, 60, 25};  // in a dialog 200 wide, now 300
  EXPECT_EQ(AnchoredRect(kAnchorStretch, r, 200, 300).right, 160);
  EXPECT_EQ(AnchoredRect(kAnchorStretch, r, 200, 300).left, 10);
  EXPECT_EQ(AnchoredRect(kAnchorRight, r, 200, 300).left, 110);
  EXPECT_EQ(AnchoredRect(kAnchorRight, r, 200, 300).right, 160);
  EXPECT_EQ(AnchoredRect(kAnchorMoveRight, r, 200, 300).left, 110);
  EXPECT_EQ(AnchoredRect(kAnchorCentre, r, 200, 300).left, 60);
  EXPECT_EQ(AnchoredRect(kAnchorLeftHalf, r, 200, 300).right, 110);  // 40 from the middle, as before
  const RECT rr{110, 5, 190, 25};
  // The middle moves from 100 to 150 and the left edge stays 10 past it, at 160. The right edge
  // keeps its 10 to the border, 300 - 10 = 290.
  EXPECT_EQ(AnchoredRect(kAnchorRightHalf, rr, 200, 300).left, 160);
  EXPECT_EQ(AnchoredRect(kAnchorRightHalf, rr, 200, 300).right, 290);
  // Shrinking by 100 would put the right edge at -40, left of the left edge, so it is held at 10.
  EXPECT_EQ(AnchoredRect(kAnchorStretch, r, 200, 100).right, 10);  // never narrower than nothing
}

TEST(CameraPanelVariant, ByKindFamilyAndCapability) {
  PylvexModel plain{};
  PylvexModel trigger{};
  trigger.flag = model_flag::kSoftwareTrigger;
  PylvexModel triggerStill = trigger;
  triggerStill.still = 2;
  StrelnetDevice net{};
  EXPECT_EQ(ChoosePanelVariant(kKindNative, 0, &plain, nullptr, 0, false), 0);
  EXPECT_EQ(ChoosePanelVariant(kKindNative, 0, &trigger, nullptr, 0, false), 8);
  EXPECT_EQ(ChoosePanelVariant(kKindNative, 0, &triggerStill, nullptr, 0, false), 13);
  EXPECT_EQ(ChoosePanelVariant(kKindNetwork, 0, nullptr, &net, 0, false), 2);
  net.flag = STRELNET_FLAG_WB_ROI;
  EXPECT_EQ(ChoosePanelVariant(kKindNetwork, 0, nullptr, &net, 0, false), 3);
  net.flag |= STRELNET_FLAG_FOCUS_ZONE;
  EXPECT_EQ(ChoosePanelVariant(kKindNetwork, 0, nullptr, &net, 0, false), 11);
  // Without exposure control the focus zones alone decide: the white-balance flag is still set,
  // yet the result is 7.
  net.range[STRELNET_PARA_EXPOTIME].disabled = 1;
  EXPECT_EQ(ChoosePanelVariant(kKindNetwork, 0, nullptr, &net, 0, false), 7);
  EXPECT_EQ(ChoosePanelVariant(kKindCamera, family_flag::kKfa, nullptr, nullptr, 1, false), 5);
  // 6 contains the Kfb bit 2 but not the newer bit 0x10. In the next case 50 is 0x32, which
  // contains both.
  EXPECT_EQ(ChoosePanelVariant(kKindCamera, 6, nullptr, nullptr, 2, false), 10);
  EXPECT_EQ(ChoosePanelVariant(kKindCamera, 50, nullptr, nullptr, 2, false), 12);
  EXPECT_EQ(ChoosePanelVariant(kKindCamera, family_flag::kKfc, nullptr, nullptr, 3, false), 14);
  EXPECT_EQ(ChoosePanelVariant(kKindCamera, 0, nullptr, nullptr, 0, true), 9);
  EXPECT_EQ(ChoosePanelVariant(kKindFile, 0, nullptr, nullptr, 0, false), -1);
}

namespace {

// A group dialog that records what the pane tells it.
class ProbeDlg : public CCameraBaseDlg {
 public:
  explicit ProbeDlg(CCameraPane& p) : CCameraBaseDlg(kDlgCameraCapture, p) {}
  void OnCameraStopping() override { log.push_back("stopping"); }
  // Reads the handle at the moment of the call, so the log also proves that the pane had updated
  // its state before telling the dialogs.
  void OnCameraChanged() override { log.push_back(*capture ? "changed open" : "changed none"); }
  void OnLockChanged(BOOL set, DWORD bits) override {
    log.push_back("lock " + std::to_string(set) + " " + std::to_string(bits));
  }
  void Refresh(int flag) override { log.push_back("refresh " + std::to_string(flag)); }
  std::vector<std::string> log;
};
ProbeDlg* lastProbe = nullptr;

}  // namespace

TEST(CameraPane, TellsItsDialogsOfCameraChangesAndShowsGroupsByCapability) {
  CScopeApp app;
  RegisterCameraArea(app);
  // The flatfield role is what lets camera event 9 reach the probe, and the condition shows the
  // group for Kfa cameras alone.
  RegisterCameraGroup({"ids_test_probe", u"Probe", "flatfield", 50,
                       [](CCameraPane& p) -> CCameraBaseDlg* { return lastProbe = new ProbeDlg(p); },
                       [](const OpenCameraState& s) { return s.kind == kKindCamera && (s.familyFlags & family_flag::kKfa); }});
  SetCameraDeviceList({});
  CCameraPane pane(&app);
  ASSERT_TRUE(lastProbe);
  ProbeDlg& probe = *lastProbe;
  CCameraGroup* group = nullptr;
  for (CCameraGroup* g : pane.Groups())
    if (g->spec().key == "ids_test_probe") group = g;
  ASSERT_TRUE(group);
  // isHidden is asked, not isVisible, because the pane itself is not shown and its children would
  // count as invisible in any case.
  EXPECT_TRUE(group->isHidden());  // no camera

  CapdeckDeviceEntry e{u"synthetic:kfa;fps=30;size=320x240", u"Test Kfa", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_KFA, nullptr};
  HCAPDECK h = capdeck_device(nullptr, nullptr, &e);
  ASSERT_TRUE(h);
  pane.SetCamera(h, nullptr, kKindCamera, family_flag::kKfa, nullptr);
  EXPECT_EQ(pane.PanelVariant(), 5);
  EXPECT_FALSE(group->isHidden());
  EXPECT_EQ(probe.log.back(), "changed open");
  pane.OnCameraEvent(9);
  EXPECT_EQ(probe.log.back(), "refresh 9");
  pane.OnLockChanged(TRUE, 4);
  EXPECT_EQ(probe.log.back(), "lock 1 4");

  // The capture panel reads and writes the Kfa camera's exposure property (milliseconds).
  auto* panel = dynamic_cast<CCameraCaptureDlg*>(pane.CapturePanelDialog());
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->exposureControl);
  // The camera reports 40 ms and the panel keeps microseconds, hence 40000.
  EXPECT_EQ(panel->time, 40000u);
  EXPECT_EQ(pane.CaptureFormat(), 0);
  auto* slider = panel->ControlAs<QSlider>(1409);
  // Moving the slider sends WM_HSCROLL synchronously, so the camera already has the new time when
  // it is read back below.
  slider->setValue(slider->maximum());
  int ms = 0;
  ASSERT_GE(capdeck_get_kfa(h, 12, &ms), 0);
  EXPECT_EQ(ms, 5000);  // the slider ends at 5 s
  EXPECT_EQ(panel->GetDlgItemText(1144), WString(u"5000ms"));

  pane.SetCamera(nullptr, nullptr, 0, 0, nullptr);
  ASSERT_GE(probe.log.size(), 2u);
  // The stopping call has to come before the change, while the dialogs can still reach the old
  // camera to release what they hold on it.
  EXPECT_EQ(probe.log[probe.log.size() - 2], "stopping");
  EXPECT_EQ(probe.log.back(), "changed none");
  EXPECT_EQ(pane.PanelVariant(), -1);
  EXPECT_TRUE(group->isHidden());
  // The handle is stopped after the pane has let go of it, since the dialogs use it until then.
  capdeck_stop(h);
  RegisterCameraGroup({"ids_test_probe", u"Probe", "", 50, nullptr, nullptr});
}

TEST(CameraPane, DeviceListShowsTheCaptureLibrarysSources) {
  // The pane reads the device list while it is being constructed, so the synthetic cameras are
  // needed for just that moment. The stored list keeps them until RebuildDeviceList runs.
  capdeck_enable_synthetic(1);
  CCameraPane pane(nullptr);
  capdeck_enable_synthetic(0);
  ASSERT_GE(pane.DeviceListWidget()->count(), 5);
  bool kfc = false;
  for (const DeviceEntry& d : CameraDeviceList()) kfc = kfc || d.family == CAPDECK_FAMILY_KFC;
  EXPECT_TRUE(kfc);
  EXPECT_TRUE(pane.RebuildDeviceList());  // without the synthetic cameras it changed
}
