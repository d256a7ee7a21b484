/*
 * Builds the white-balance dialogs of network and UVC cameras and decides, by camera kind and
 * device flags, which of them serves the open camera. Camera changes, parameter notifications and
 * user input go into a dialog's wb object, which does the reading and writing; Show() then copies
 * wb.state into the controls. While Show() runs, showing_ is set, so that slider movements it
 * causes are not taken for the user's. The network camera is reached through a NetAccess that is
 * built anew on each camera change.
 */
#include "camera/balance_net_dlg.h"

#include <QSlider>

#include "camera/balance_widgets.h"
#include "shell/app.h"

using namespace balance_ids;

namespace {

constexpr int kAutoWb = 1347;
constexpr UINT_PTR kTimerPoll = 1;
// A change of either of these lock bits makes the temperature-only dialog poll the camera at once
// instead of waiting for its timer.
constexpr DWORD kLockFollow = lock_bit::kSizeChange | lock_bit::kDialog0;

// True if at least one bit of flag is set, so a mask of several flags asks for any of them and its
// negation asks for none. Cameras of another kind give false whatever netDevice holds.
bool Net(const OpenCameraState& s, uint32_t flag) { return s.kind == kKindNetwork && (s.netDevice.flag & flag) != 0; }
// The network predicates exclude each other: WB_ROI wins, then WB_TEMP_ONLY, then WB_RGB_GAIN, and
// a camera with none of the three lands here. AWB_CONTINUOUS then chooses between the one-push and
// the check-box dialog. Flags of 0 match with continuous == false.
bool NetTempTint(const OpenCameraState& s, bool continuous) {
  // The kind has to be tested here, because the negated Net() is true for a camera that is not on
  // the network; a UVC camera would otherwise match the one-push dialog.
  return s.kind == kKindNetwork &&
         !Net(s, STRELNET_FLAG_WB_TEMP_ONLY | STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI) &&
         Net(s, STRELNET_FLAG_AWB_CONTINUOUS) == continuous;
}
// Needs no test of the kind, since the first Net() already fails for other cameras.
bool NetGain(const OpenCameraState& s, bool continuous) {
  return Net(s, STRELNET_FLAG_WB_RGB_GAIN) && !Net(s, STRELNET_FLAG_WB_ROI | STRELNET_FLAG_WB_TEMP_ONLY) &&
         Net(s, STRELNET_FLAG_AWB_CONTINUOUS) == continuous;
}
bool UvcTemperature(const OpenCameraState& s) {
  // WB_RGB_GAIN is not looked at: a camera with both flags gets the temperature dialog, and
  // NetGain() turns it down.
  if (s.kind == kKindNetwork) return Net(s, STRELNET_FLAG_WB_TEMP_ONLY) && !Net(s, STRELNET_FLAG_WB_ROI);
  // A directly attached camera qualifies only if it has none of the kOwnFamilies bits and its
  // capture offers a white balance; otherwise no member of this list serves it.
  return s.kind == kKindCamera && (s.familyFlags & family_flag::kOwnFamilies) == 0 && UvcOffersWhiteBalance(s.capture);
}

void TempTintRows(DialogBuilder& b) {
  SliderRow(b, u"Temperature:", kTempSlider, kTempValue, kTemperatureMin, kTemperatureMax);
  SliderRow(b, u"Tint:", kTintSlider, kTintValue, kTintMin, kTintMax);
}

}  // namespace

// Without an open network camera or an application object the result stays default-constructed,
// and the colour pointer is not dereferenced. Callers pass it on to wb either way, which is how wb
// learns that the camera has gone.
NetAccess NetAccessOf(const CCameraBaseDlg& d) {
  NetAccess a;
  CScopeApp* app = theApp();
  if (!d.Net() || !app) return a;
  a.h = d.Net();
  a.get = app->net.Strelnet_get_Para;
  a.put = app->net.Strelnet_put_Para;
  a.device = d.netDevice;
  a.colour = *d.colour;
  return a;
}

// All five share one resource name and are told apart by id. Controls with the same role have the
// same id in each, so one dialog class can serve a template with a "White Balance" button and one
// with a check box, asking GetDlgItem() which of them exists.
void RegisterNetworkBalanceTemplates() {
  RegisterDialogTemplate({kDlgWbNetOnce, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            TempTintRows(b);
                            Buttons(b, kWhiteBalance, u"White Balance", kTtDefaults);
                          }});
  RegisterDialogTemplate({kDlgWbNetCheck, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            b.Check(kAutoWb, u"Auto White Balance");
                            TempTintRows(b);
                            Buttons(b, 0, nullptr, kTtDefaults);
                          }});
  RegisterDialogTemplate({kDlgWbUvc, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            b.Check(kAutoWb, u"Auto White Balance");
                            // These limits are only the starting ones; Show() of the dialog
                            // replaces them with the camera's own range.
                            SliderRow(b, u"Temperature:", kTempSlider, kTempValue, kTemperatureMin, kTemperatureMax);
                            Buttons(b, 0, nullptr, kTtDefaults);
                          }});
  RegisterDialogTemplate({kDlgWbNetOnceGain, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            GainRows(b, true);
                            Buttons(b, kWhiteBalance, u"White Balance", kTtDefaults);
                          }});
  RegisterDialogTemplate({kDlgWbNetCheckGain, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            b.Check(kAutoWb, u"Auto White Balance");
                            GainRows(b, true);
                            Buttons(b, 0, nullptr, kTtDefaults);
                          }});
  // Template 1607 (modes, three gains, "Defaults" 1460) is the newer Kfb family's, registered with it.
}

std::vector<CCameraBalanceGroupDlg::Member> NetworkWhiteBalanceMembers() {
  using Make = CCameraBaseDlg* (*)(CCameraPane&);
  // Taking a Make parameter turns the lambdas into plain function pointers. That is why each of
  // them spells out CCameraBaseDlg* as its return type: a lambda returning the derived pointer
  // would not convert.
  auto member = [](Make make, std::function<bool(const OpenCameraState&)> serves) {
    return CCameraBalanceGroupDlg::Member{make, std::move(serves)};
  };
  // At most one predicate holds for a camera, so the order of the members does not affect the
  // choice.
  return {
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraNetOnceWBDlg(p); },
             [](const OpenCameraState& s) { return NetTempTint(s, false); }),
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraNetCheckWBDlg(p); },
             [](const OpenCameraState& s) { return NetTempTint(s, true); }),
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBUvcDlg(p); }, UvcTemperature),
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraNetOnceGainWBDlg(p); },
             [](const OpenCameraState& s) { return NetGain(s, false); }),
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraNetCheckGainWBDlg(p); },
             [](const OpenCameraState& s) { return NetGain(s, true); }),
      member([](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraNetKfbWBDlg(p); },
             [](const OpenCameraState& s) { return Net(s, STRELNET_FLAG_WB_ROI); }),
  };
}

// ---- temperature and tint ----

GL_MESSAGE_MAP(CCameraWBBaseDlg, CDialog, [](MessageMapOf<CCameraWBBaseDlg>& m) {
  m.On(WM_HSCROLL, &CCameraWBBaseDlg::OnScroll);
  m.Command(kWhiteBalance, &CCameraWBBaseDlg::OnWhiteBalance);
  m.Command(kAutoWb, &CCameraWBBaseDlg::OnAuto);
  m.Command(kTtDefaults, &CCameraWBBaseDlg::OnDefaults);
})

CCameraWBBaseDlg::CCameraWBBaseDlg(CCameraPane& p, int templateId, bool continuous)
    : CCameraBaseDlg(templateId, p), wb(continuous) {}

BOOL CCameraWBBaseDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kTempSlider, kTintSlider}, true);
  for (int id : {kTempSlider, kTintSlider}) Anchor(id, kAnchorStretch);
  for (int id : {kTempValue, kTintValue}) Anchor(id, kAnchorRight);
  // Only the one-push template has this button. There the two buttons share the row; with the
  // check box, "Defaults" stands alone in the middle.
  if (GetDlgItem(kWhiteBalance)) {
    Anchor(kWhiteBalance, kAnchorLeftHalf);
    Anchor(kTtDefaults, kAnchorRightHalf);
  } else {
    Anchor(kTtDefaults, kAnchorCentre);
  }
  // Each listener captures its own copy of code, since the callback receives just the value.
  for (int code : {STRELNET_PARA_TEMP, STRELNET_PARA_TINT})
    pane.ListenNetworkParam(code, this, [this, code](int v) {
      wb.OnNotify(code, v);
      Show();
    });
  Show();
  return TRUE;
}

void CCameraWBBaseDlg::Show() {
  // Setting a slider can come back as WM_HSCROLL. Without this guard OnScroll would write the
  // displayed value to the camera as if the user had chosen it.
  showing_ = true;
  const NetTempTintState& s = wb.state;
  SetSlider(*this, kTempSlider, kTempValue, s.temperature, kTemperatureMin, kTemperatureMax, s.sliders);
  SetSlider(*this, kTintSlider, kTintValue, s.tint, kTintMin, kTintMax, s.sliders);
  if (GetDlgItem(kWhiteBalance)) GetDlgItem(kWhiteBalance).EnableWindow(s.onePush);
  if (GetDlgItem(kAutoWb)) {
    GetDlgItem(kAutoWb).EnableWindow(s.autoBox);
    CheckDlgButton(kAutoWb, s.autoTicked ? BST_CHECKED : BST_UNCHECKED);
  }
  GetDlgItem(kTtDefaults).EnableWindow(s.defaults);
  showing_ = false;
}

void CCameraWBBaseDlg::OnCameraChanged() {
  wb.OnCameraChanged(NetAccessOf(*this));
  Show();
}
void CCameraWBBaseDlg::Refresh(int) {
  wb.Refresh();
  Show();
}
// A nonzero end means the slider was let go. Moves write the slider's value; the release reads the
// camera back, so that after a drag to 7000 the dialog may settle on the 6990 the camera really
// took.
LRESULT CCameraWBBaseDlg::OnScroll(WPARAM id, LPARAM end) {
  if (showing_) return 0;
  // 0 is temperature and 1 is tint, the numbering wb uses.
  const int which = static_cast<int>(id) == kTempSlider ? 0 : 1;
  if (end)
    wb.OnReleased(which);
  else
    wb.OnSlider(which, ControlAs<QSlider>(static_cast<int>(id))->value());
  Show();
  return 0;
}
// Nothing is redrawn here; new temperature and tint values show up through the listeners set in
// OnInitDialog.
void CCameraWBBaseDlg::OnWhiteBalance() { wb.OnWhiteBalance(); }
void CCameraWBBaseDlg::OnAuto() {
  wb.OnAuto(Ticked(*this, kAutoWb));
  Show();
}
void CCameraWBBaseDlg::OnDefaults() {
  wb.OnDefaults();
  Show();
}

// ---- temperature alone ----

GL_MESSAGE_MAP(CCameraWBUvcDlg, CDialog, [](MessageMapOf<CCameraWBUvcDlg>& m) {
  m.On(WM_HSCROLL, &CCameraWBUvcDlg::OnScroll);
  m.On(WM_TIMER, &CCameraWBUvcDlg::OnTimer);
  m.Command(kAutoWb, &CCameraWBUvcDlg::OnAuto);
  m.Command(kTtDefaults, &CCameraWBUvcDlg::OnDefaults);
})

CCameraWBUvcDlg::CCameraWBUvcDlg(CCameraPane& p) : CCameraBaseDlg(kDlgWbUvc, p), control_(UvcWbControl::Of(nullptr)) {}

BOOL CCameraWBUvcDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kTempSlider}, true);
  Anchor(kTempSlider, kAnchorStretch);
  Anchor(kTempValue, kAnchorRight);
  Anchor(kTtDefaults, kAnchorCentre);
  // Serves network cameras; a UVC camera sends no such parameter and is followed by the timer
  // below.
  pane.ListenNetworkParam(STRELNET_PARA_TEMP, this, [this](int v) {
    wb.OnNotify(STRELNET_PARA_TEMP, v);
    Show();
  });
  // Runs from the dialog's creation on, whichever camera is open.
  SetTimer(kTimerPoll, 1000);
  Show();
  return TRUE;
}

void CCameraWBUvcDlg::Show() {
  showing_ = true;
  const UvcWbState& s = wb.state;
  // std::max keeps the range from being inverted: a minimum of 2800 with a maximum of 0 becomes
  // 2800 to 2800.
  SetSlider(*this, kTempSlider, kTempValue, s.value, s.minimum, std::max(s.minimum, s.maximum), s.slider);
  GetDlgItem(kAutoWb).EnableWindow(s.autoBox);
  CheckDlgButton(kAutoWb, s.autoTicked ? BST_CHECKED : BST_UNCHECKED);
  GetDlgItem(kTtDefaults).EnableWindow(s.defaults);
  showing_ = false;
}

void CCameraWBUvcDlg::OnCameraChanged() {
  // Must come before the next call, which hands wb the address of control_. It is a member, so
  // that address stays the same for the dialog's lifetime.
  control_ = UvcWbControl::Of(*capture);
  wb.OnCameraChanged(*kind, *familyFlags, *colour, &control_, NetAccessOf(*this));
  Show();
}
// The BOOL is ignored, so setting and clearing a followed bit both lead to a poll.
void CCameraWBUvcDlg::OnLockChanged(BOOL, DWORD bits) {
  if (!(bits & kLockFollow)) return;
  wb.Poll();
  Show();
}
// The id is not checked, as this dialog sets a single timer. The poll picks up a mode or value the
// camera changed by itself.
LRESULT CCameraWBUvcDlg::OnTimer(WPARAM, LPARAM) {
  wb.Poll();
  Show();
  return 0;
}
LRESULT CCameraWBUvcDlg::OnScroll(WPARAM, LPARAM end) {
  if (showing_) return 0;
  if (end)
    wb.OnReleased();
  else
    wb.OnSlider(ControlAs<QSlider>(kTempSlider)->value());
  Show();
  return 0;
}
void CCameraWBUvcDlg::OnAuto() {
  wb.OnAuto(Ticked(*this, kAutoWb));
  Show();
}
void CCameraWBUvcDlg::OnDefaults() {
  wb.OnDefaults();
  Show();
}

// ---- gains ----

GL_MESSAGE_MAP(CCameraNetGainWBDlg, CDialog, [](MessageMapOf<CCameraNetGainWBDlg>& m) {
  m.On(WM_HSCROLL, &CCameraNetGainWBDlg::OnScroll);
  m.Command(kWhiteBalance, &CCameraNetGainWBDlg::OnWhiteBalance);
  m.Command(kAutoWb, &CCameraNetGainWBDlg::OnAuto);
  m.Command(kGlobalAuto, &CCameraNetGainWBDlg::OnGlobalAuto);
  m.Command(kManual, &CCameraNetGainWBDlg::OnManual);
  m.Command(kRoi, &CCameraNetGainWBDlg::OnRoi);
  // Both "Defaults" buttons: 1164 of the twin dialogs, 1460 of the modes' template.
  m.Command(kTtDefaults, &CCameraNetGainWBDlg::OnDefaults);
  m.Command(kGainDefaults, &CCameraNetGainWBDlg::OnDefaults);
})

CCameraNetGainWBDlg::CCameraNetGainWBDlg(CCameraPane& p, int templateId, NetGainStyle style)
    : CCameraBaseDlg(templateId, p), wb(style) {
  // Lets wb announce a changed region-of-interest state without knowing the pane.
  wb.postRoiState = [this] { pane.PostWhiteBalanceRoiState(); };
}

BOOL CCameraNetGainWBDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kRedSlider, kGreenSlider, kBlueSlider}, true);
  for (int id : {kRedSlider, kGreenSlider, kBlueSlider}) Anchor(id, kAnchorStretch);
  for (int id : {kRedValue, kGreenValue, kBlueValue}) Anchor(id, kAnchorRight);
  // The modes' template has its own "Defaults" id; the twin templates use kTtDefaults. Show()
  // makes the same choice.
  const int defaults = GetDlgItem(kGainDefaults) ? kGainDefaults : kTtDefaults;
  if (GetDlgItem(kWhiteBalance)) {
    Anchor(kWhiteBalance, kAnchorLeftHalf);
    Anchor(defaults, kAnchorRightHalf);
  } else {
    Anchor(defaults, kAnchorCentre);
  }
  for (int code : {STRELNET_PARA_WBGAIN_R, STRELNET_PARA_WBGAIN_G, STRELNET_PARA_WBGAIN_B})
    pane.ListenNetworkParam(code, this, [this, code](int v) {
      wb.OnNotify(code, v);
      Show();
    });
  Show();
  return TRUE;
}

// The templates without the radio button count as not ticked.
bool CCameraNetGainWBDlg::RoiTicked() const { return GetDlgItem(kRoi) && Ticked(*this, kRoi); }

void CCameraNetGainWBDlg::Show() {
  showing_ = true;
  const NetGainState& s = wb.state;
  // The array order red, green, blue matches the channel indices 0 to 2 of wb.
  const int sliders[3] = {kRedSlider, kGreenSlider, kBlueSlider}, values[3] = {kRedValue, kGreenValue, kBlueValue};
  // Each channel has its own range and enabled state, because a camera may lack one of the gains.
  for (int c = 0; c < 3; ++c)
    SetSlider(*this, sliders[c], values[c], s.gain[c], s.minimum[c], std::max(s.minimum[c], s.maximum[c]), s.slider[c]);
  if (GetDlgItem(kWhiteBalance)) GetDlgItem(kWhiteBalance).EnableWindow(s.onePush);
  if (GetDlgItem(kAutoWb)) {
    GetDlgItem(kAutoWb).EnableWindow(s.autoBox);
    CheckDlgButton(kAutoWb, s.autoTicked ? BST_CHECKED : BST_UNCHECKED);
  }
  if (GetDlgItem(kGlobalAuto)) {
    // Exactly one radio button is ticked; a mode that is neither manual nor ROI is shown as global
    // auto.
    CheckRadioButton(kGlobalAuto, kRoi,
                     s.mode == NetWbMode::kManual ? kManual : s.mode == NetWbMode::kRoi ? kRoi : kGlobalAuto);
    for (int id : {kGlobalAuto, kManual, kRoi}) GetDlgItem(id).EnableWindow(s.radios);
  }
  GetDlgItem(GetDlgItem(kGainDefaults) ? kGainDefaults : kTtDefaults).EnableWindow(s.defaults);
  showing_ = false;
}

void CCameraNetGainWBDlg::OnCameraChanged() {
  wb.OnCameraChanged(NetAccessOf(*this));
  Show();
}
LRESULT CCameraNetGainWBDlg::OnScroll(WPARAM id, LPARAM end) {
  if (showing_) return 0;
  // Relies on the red, green and blue slider ids being consecutive: with red at 1451, id 1453
  // gives channel 2.
  const int channel = static_cast<int>(id) - kRedSlider;
  if (end)
    wb.OnReleased(channel);
  else
    wb.OnSlider(channel, ControlAs<QSlider>(static_cast<int>(id))->value());
  Show();
  return 0;
}
void CCameraNetGainWBDlg::OnWhiteBalance() { wb.OnWhiteBalance(); }
void CCameraNetGainWBDlg::OnAuto() {
  wb.OnAuto(Ticked(*this, kAutoWb));
  Show();
}
// The three radio handlers end here. Show() is needed after a change of mode because the sliders
// and "Defaults" are enabled or disabled with it.
void CCameraNetGainWBDlg::OnMode(NetWbMode m) {
  wb.OnMode(m);
  Show();
}
void CCameraNetGainWBDlg::OnDefaults() {
  wb.OnDefaults();
  Show();
}
