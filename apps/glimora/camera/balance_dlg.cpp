/*
 * Registers the white-balance and black-balance dialogs and connects their controls to the
 * presenters of balance.h. A group dialog creates one dialog for each kind of camera and shows the
 * first whose test accepts the open one. Within a dialog, a control message goes to the presenter,
 * which changes its state and the camera, and Show then copies the state back into the controls.
 * One-push results arrive on library threads and are posted as window messages, so presenters and
 * controls are touched only in the dialog's own handlers.
 */
#include "camera/balance_dlg.h"

#include "camera/balance_net_dlg.h"
#include "camera/balance_widgets.h"

#include <QLabel>
#include <QLayout>
#include <QSlider>

#include "camera/camera_ids.h"
#include "shell/app.h"
#include "widgets/resource.h"

namespace {

using namespace balance_ids;
using camera_ids::kMsgBlack;
using camera_ids::kMsgGains;
using camera_ids::kMsgTempTint;
constexpr UINT kMsgFormatChanged = camera_ids::kMsgOutputFormatChanged;
// Timer ids of the Kf dialog. kTimerFirstPoll fires once and then hands over to kTimerPoll.
constexpr UINT_PTR kTimerPoll = 1, kTimerFirstPoll = 2;

// The one-push results come on the camera library's threads: only a message to the dialog's window.
void PostTempTint(int32_t t, int32_t n, void* ctx) {
  ::PostMessage(static_cast<HWND>(ctx), kMsgTempTint, static_cast<WPARAM>(t), static_cast<LPARAM>(n));
}
// The gains are not passed on: the message only says that they are ready, and OnResult reads them
// from the camera. PostTempTint can send its result along because two numbers fit into the message
// parameters.
void PostGains(const int32_t*, void* ctx) { ::PostMessage(static_cast<HWND>(ctx), kMsgGains, 0, 0); }
void PostBlack(const uint16_t*, void* ctx) { ::PostMessage(static_cast<HWND>(ctx), kMsgBlack, 0, 0); }

bool ColourNative(const OpenCameraState& s) { return s.kind == kKindNative && s.colour; }
// Library cameras are balanced by gains with "Settings"/"RGBGain" and always in the astronomy edition.
bool RgbGainOn() { return theApp() && (theApp()->rgbGain || theApp()->astronomy); }

}  // namespace

// The templates are registered before the groups that use them.
void RegisterBalanceDialogs() {
  RegisterDialogTemplate({kDlgWbTempTint, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            SliderRow(b, u"Temperature:", kTempSlider, kTempValue, kTemperatureMin, kTemperatureMax);
                            SliderRow(b, u"Tint:", kTintSlider, kTintValue, kTintMin, kTintMax);
                            Buttons(b, kWhiteBalance, u"White Balance", kTtDefaults);
                            b.Label(kHint, u"Select a white or grey area of the image, then press White Balance.")
                                ->setWordWrap(true);
                          }});
  RegisterDialogTemplate({kDlgWbRgbGain, "IDD_CAMERAWB", u"White Balance", [](DialogBuilder& b) {
                            GainRows(b, true);
                            Buttons(b, kWhiteBalance, u"White Balance", kGainDefaults);
                          }});
  // Kfa and older Kfb share the kDlgWbKfa template, the one built without a green row, which
  // agrees with hasGreen in their state. The kDlgWbKfb template is for newer Kfb and passes 0 for
  // the one-push button, as hasOnePush is false there.
  for (int id : {kDlgWbKfa, kDlgWbKfb, kDlgWbKfc})
    RegisterDialogTemplate({id, "IDD_CAMERAWB", u"White Balance", [id](DialogBuilder& b) {
                              ModeRadios(b);
                              GainRows(b, id != kDlgWbKfa);
                              Buttons(b, id == kDlgWbKfb ? 0 : kWhiteBalance, u"White Balance", kGainDefaults);
                            }});
  RegisterDialogTemplate({kDlgAbbRgb, "IDD_CAMERAABB", u"Black Balance", [](DialogBuilder& b) {
                            // 0 to 255 is only the starting range; Show sets the maximum that fits
                            // the camera's bit depth.
                            SliderRow(b, u"Red:", kRedSlider, kRedValue, 0, 255);
                            SliderRow(b, u"Green:", kGreenSlider, kGreenValue, 0, 255);
                            SliderRow(b, u"Blue:", kBlueSlider, kBlueValue, 0, 255);
                            Buttons(b, kBlackBalance, u"Black Balance", kBbDefaults);
                          }});
  RegisterDialogTemplate({kDlgAbbMono, "IDD_CAMERAABB", u"Black Balance", [](DialogBuilder& b) {
                            // The single slider uses the green ids, so its scroll messages arrive
                            // as channel 1, and Show reads offset[1] for it.
                            SliderRow(b, u"Value:", kGreenSlider, kGreenValue, 0, 255);
                            Buttons(b, kBlackBalance, u"Black Balance", kBbDefaults);
                          }});
  // Empty on purpose: the group fills itself with its member dialogs in OnInitDialog.
  RegisterDialogTemplate({kDlgBalanceGroup, "", u"", [](DialogBuilder&) {}});
  RegisterNetworkBalanceTemplates();
  // One white-balance dialog and one black-balance dialog for the open camera, each group holding the
  // dialogs of every kind of camera and showing the one that serves it.
  using Kinds = std::vector<CCameraBalanceGroupDlg::Member>;
  // The returned functions run after this one has ended, so they hold their own copy of the member
  // table.
  auto make = [](Kinds members) {
    return [members](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraBalanceGroupDlg(p, members); };
  };
  // The group is offered if at least one member serves the camera. This is the same test Shown()
  // uses to choose the dialog, so an offered group has something to show.
  auto shown = [](Kinds members) {
    return [members](const OpenCameraState& s) {
      for (const auto& m : members)
        if (m.serves(s)) return true;
      return false;
    };
  };
  // The order counts, since the first member that accepts the camera wins. The two tests for
  // library cameras exclude each other through RgbGainOn(), which is evaluated anew at each call.
  Kinds white = {
      // A monochrome library camera has no colours to balance: no white-balance group for it.
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBNtvTemptintDlg(p); },
       [](const OpenCameraState& s) { return ColourNative(s) && !RgbGainOn(); }},
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBNtvRgbgainDlg(p); },
       [](const OpenCameraState& s) { return ColourNative(s) && RgbGainOn(); }},
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBKfDlg(p, kDlgWbKfa); },
       [](const OpenCameraState& s) {
         // Kfa wins over the newer Kfb flag: a camera with both bits is taken here, before the
         // next member is asked. KfaKfbBalance::Newer() decides the same way, so dialog and
         // presenter agree on the family.
         return s.kind == kKindCamera && ((s.familyFlags & family_flag::kKfa) ||
                                          ((s.familyFlags & family_flag::kKfb) && !(s.familyFlags & family_flag::kKfbNewer)));
       }},
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBKfDlg(p, kDlgWbKfb); },
       [](const OpenCameraState& s) {
         return s.kind == kKindCamera && (s.familyFlags & family_flag::kKfb) && (s.familyFlags & family_flag::kKfbNewer);
       }},
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraWBKfDlg(p, kDlgWbKfc); },
       [](const OpenCameraState& s) { return s.kind == kKindCamera && (s.familyFlags & family_flag::kKfc); }},
  };
  // Network cameras and plain UVC cameras.
  for (auto& m : NetworkWhiteBalanceMembers()) white.push_back(std::move(m));
  // The two tests divide the library cameras by colour, matching the rgb argument each dialog
  // hands to its BlackBalance.
  const Kinds black = {
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraAbbDlg(p, true); }, ColourNative},
      {[](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraAbbDlg(p, false); },
       [](const OpenCameraState& s) { return s.kind == kKindNative && !s.colour; }},
  };
  // The table is copied at this point, so the network members have to be in it already.
  RegisterCameraGroup({"ids_whitebalance", u"White Balance", "whitebalance", 40, make(white), shown(white)});
  RegisterCameraGroup({"ids_blackbalance", u"Black Balance", "blackbalance", 45, make(black), shown(black)});
}

// ---- the groups ----

CCameraBalanceGroupDlg::CCameraBalanceGroupDlg(CCameraPane& p, std::vector<Member> members)
    : CCameraBaseDlg(kDlgBalanceGroup, p), members_(std::move(members)) {}

BOOL CCameraBalanceGroupDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  if (layout()) layout()->setContentsMargins(0, 0, 0, 0);
  for (const Member& m : members_) {
    CCameraBaseDlg* d = m.make(pane);
    // The group becomes the Qt parent and so deletes the member along with itself. The Qt::Widget
    // flag makes the member an embedded panel and not a window of its own.
    d->setParent(this);
    d->setWindowFlags(Qt::Widget);
    d->AdoptParent();
    d->InitPanel();
    // All members stay hidden until OnCameraChanged picks one.
    d->hide();
    if (layout()) layout()->addWidget(d);
    // dialogs_ must keep the order and length of members_, because Shown() uses one index for
    // both.
    dialogs_.push_back(d);
  }
  return TRUE;
}

// Evaluates the tests against the pane's present state at each call, so the answer can change
// between calls. Null means that no member serves the camera, and callers have to check for it.
CCameraBaseDlg* CCameraBalanceGroupDlg::Shown() const {
  for (size_t i = 0; i < dialogs_.size(); ++i)
    if (members_[i].serves(pane.State())) return dialogs_[i];
  return nullptr;
}

void CCameraBalanceGroupDlg::OnCameraChanged() {
  CCameraBaseDlg* shown = Shown();
  // Every member is told, not just the visible one, so a dialog that no longer serves the camera
  // also replaces the pointer or handle it held. OnCameraStopping goes to all for the same reason,
  // while lock changes, refreshes and polls go only to the shown dialog.
  for (CCameraBaseDlg* d : dialogs_) {
    d->setVisible(d == shown);
    d->OnCameraChanged();
  }
}
void CCameraBalanceGroupDlg::OnCameraStopping() {
  for (CCameraBaseDlg* d : dialogs_) d->OnCameraStopping();
}
void CCameraBalanceGroupDlg::OnLockChanged(BOOL set, DWORD bits) {
  if (CCameraBaseDlg* d = Shown()) d->OnLockChanged(set, bits);
}
void CCameraBalanceGroupDlg::Refresh(int flag) {
  if (CCameraBaseDlg* d = Shown()) d->Refresh(flag);
}
void CCameraBalanceGroupDlg::Poll() {
  if (CCameraBaseDlg* d = Shown()) d->Poll();
}
bool CCameraBalanceGroupDlg::RoiTicked() const {
  // A dynamic_cast of null gives null, so both "no dialog shown" and "a dialog without an ROI
  // choice" answer false.
  auto* r = dynamic_cast<IRoiTicked*>(Shown());
  return r && r->RoiTicked();
}

// ---- temperature and tint ----

GL_MESSAGE_MAP(CCameraWBNtvTemptintDlg, CDialog, [](MessageMapOf<CCameraWBNtvTemptintDlg>& m) {
  m.On(WM_HSCROLL, &CCameraWBNtvTemptintDlg::OnScroll);
  m.On(kMsgTempTint, &CCameraWBNtvTemptintDlg::OnResult);
  m.Command(kWhiteBalance, &CCameraWBNtvTemptintDlg::OnWhiteBalance);
  m.Command(kTtDefaults, &CCameraWBNtvTemptintDlg::OnDefaults);
})

CCameraWBNtvTemptintDlg::CCameraWBNtvTemptintDlg(CCameraPane& p) : CCameraBaseDlg(kDlgWbTempTint, p) {}

BOOL CCameraWBNtvTemptintDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kTempSlider, kTintSlider});
  for (int id : {kTempSlider, kTintSlider, kHint}) Anchor(id, kAnchorStretch);
  for (int id : {kTempValue, kTintValue}) Anchor(id, kAnchorRight);
  Anchor(kWhiteBalance, kAnchorLeftHalf);
  Anchor(kTtDefaults, kAnchorRightHalf);
  wb.OnDefaults();  // without a camera: shows 6503 and 1000
  Show();
  return TRUE;
}

void CCameraWBNtvTemptintDlg::Show() {
  // Setting a slider from code can raise a scroll message just as a drag does. While showing_ is
  // true OnScroll ignores it; otherwise merely displaying a value would write it to the camera.
  showing_ = true;
  const TempTintState& s = wb.state;
  SetSlider(*this, kTempSlider, kTempValue, s.temperature, kTemperatureMin, kTemperatureMax, s.sliders);
  SetSlider(*this, kTintSlider, kTintValue, s.tint, kTintMin, kTintMax, s.sliders);
  GetDlgItem(kWhiteBalance).EnableWindow(s.onePush);
  GetDlgItem(kTtDefaults).EnableWindow(s.defaults);
  showing_ = false;
}

void CCameraWBNtvTemptintDlg::OnCameraChanged() {
  // The presenter takes its new state from the camera first, and Show then draws it. Without a
  // camera the last values stay visible with the controls off.
  wb.OnCameraChanged(Native(), *colour);
  Show();
}
void CCameraWBNtvTemptintDlg::Refresh(int) {
  wb.Refresh();
  Show();
}
LRESULT CCameraWBNtvTemptintDlg::OnScroll(WPARAM, LPARAM) {
  if (showing_) return 0;
  // Both sliders are read whichever one moved, because the camera takes temperature and tint in
  // one call.
  wb.OnSlider(ControlAs<QSlider>(kTempSlider)->value(), ControlAs<QSlider>(kTintSlider)->value());
  Show();
  return 0;
}
LRESULT CCameraWBNtvTemptintDlg::OnResult(WPARAM t, LPARAM n) {
  // Runs on the dialog's thread, with the temperature in the first parameter and the tint in the
  // second, as PostTempTint packed them.
  wb.OnResult(static_cast<int>(t), static_cast<int>(n));
  Show();
  return 0;
}
// The window handle is the callback's context, and it is all the library thread needs to send the
// result back here.
void CCameraWBNtvTemptintDlg::OnWhiteBalance() { wb.OnWhiteBalance(&PostTempTint, m_hWnd); }
void CCameraWBNtvTemptintDlg::OnDefaults() {
  wb.OnDefaults();
  Show();
}

// ---- red, green and blue gains ----

GL_MESSAGE_MAP(CCameraWBNtvRgbgainDlg, CDialog, [](MessageMapOf<CCameraWBNtvRgbgainDlg>& m) {
  m.On(WM_HSCROLL, &CCameraWBNtvRgbgainDlg::OnScroll);
  m.On(kMsgGains, &CCameraWBNtvRgbgainDlg::OnResult);
  m.Command(kWhiteBalance, &CCameraWBNtvRgbgainDlg::OnWhiteBalance);
  m.Command(kGainDefaults, &CCameraWBNtvRgbgainDlg::OnDefaults);
})

CCameraWBNtvRgbgainDlg::CCameraWBNtvRgbgainDlg(CCameraPane& p) : CCameraBaseDlg(kDlgWbRgbGain, p) {}

BOOL CCameraWBNtvRgbgainDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kRedSlider, kGreenSlider, kBlueSlider});
  Anchor(kWhiteBalance, kAnchorLeftHalf);
  Anchor(kGainDefaults, kAnchorRightHalf);
  return TRUE;
}

void CCameraWBNtvRgbgainDlg::Show() {
  showing_ = true;
  const RgbGainState& s = wb.state;
  const int sliders[3] = {kRedSlider, kGreenSlider, kBlueSlider}, values[3] = {kRedValue, kGreenValue, kBlueValue};
  // The gains are signed: the sliders run from -127 to 127, and the defaults put them at 0 in the
  // middle.
  for (int i = 0; i < 3; ++i) SetSlider(*this, sliders[i], values[i], s.gain[i], kWbGainMin, kWbGainMax, s.sliders);
  GetDlgItem(kWhiteBalance).EnableWindow(s.onePush);
  GetDlgItem(kGainDefaults).EnableWindow(s.defaults);
  showing_ = false;
}

void CCameraWBNtvRgbgainDlg::OnCameraChanged() {
  wb.OnCameraChanged(Native(), *colour);
  Show();
}
void CCameraWBNtvRgbgainDlg::Refresh(int) {
  wb.Refresh();
  Show();
}
LRESULT CCameraWBNtvRgbgainDlg::OnScroll(WPARAM id, LPARAM) {
  if (showing_) return 0;
  // The channel is the distance from the red slider's id, so the ids must be consecutive in the
  // order red, green, blue.
  wb.OnSlider(static_cast<int>(id) - kRedSlider, ControlAs<QSlider>(static_cast<int>(id))->value());
  Show();
  return 0;
}
LRESULT CCameraWBNtvRgbgainDlg::OnResult(WPARAM, LPARAM) {
  // The message carries no values, so the finished gains are fetched from the camera.
  Refresh(0);
  return 0;
}
void CCameraWBNtvRgbgainDlg::OnWhiteBalance() { wb.OnWhiteBalance(&PostGains, m_hWnd); }
void CCameraWBNtvRgbgainDlg::OnDefaults() {
  wb.OnDefaults();
  Show();
}

// ---- the capture library's families ----

GL_MESSAGE_MAP(CCameraWBKfDlg, CDialog, [](MessageMapOf<CCameraWBKfDlg>& m) {
  m.On(WM_HSCROLL, &CCameraWBKfDlg::OnScroll);
  m.On(WM_TIMER, &CCameraWBKfDlg::OnTimer);
  m.Command(kGlobalAuto, &CCameraWBKfDlg::OnGlobalAuto);
  m.Command(kManual, &CCameraWBKfDlg::OnManual);
  m.Command(kRoi, &CCameraWBKfDlg::OnRoi);
  m.Command(kWhiteBalance, &CCameraWBKfDlg::OnWhiteBalance);
  m.Command(kGainDefaults, &CCameraWBKfDlg::OnDefaults);
})

CCameraWBKfDlg::CCameraWBKfDlg(CCameraPane& p, int templateId) : CCameraBaseDlg(templateId, p) {
  // The presenter's bool is not passed on; the pane is only told that the ROI choice may have
  // changed. The ticked radio button itself can be read through RoiTicked().
  auto post = [this](bool) { pane.PostWhiteBalanceRoiState(); };
  kfab.postRoiState = post;
  kfc.postRoiState = post;
}

BOOL CCameraWBKfDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kRedSlider, kGreenSlider, kBlueSlider});
  // Only Kfa and Kfb have a release step. The template without green has no green slider, hence
  // the null test. With the slider as the context object the connection ends when the slider is
  // destroyed.
  if (!Kfc())
    for (int id : {kRedSlider, kGreenSlider, kBlueSlider})
      if (auto* s = ControlAs<QSlider>(id))
        QObject::connect(s, &QSlider::sliderReleased, s, [this, id] { kfab.OnSliderReleased(id - kRedSlider); });
  Anchor(kWhiteBalance, kAnchorLeftHalf);
  Anchor(kGainDefaults, kAnchorRightHalf);
  // Kfa and Kfb: a first poll soon, then one a second; Kfc one a second.
  SetTimer(Kfc() ? kTimerPoll : kTimerFirstPoll, Kfc() ? 1000 : 250);
  return TRUE;
}

// Reads the radio button and not state.mode, so a new mode is seen here once the button has been
// ticked.
bool CCameraWBKfDlg::RoiTicked() const { return Ticked(*this, kRoi); }

void CCameraWBKfDlg::Show() {
  showing_ = true;
  const KfBalanceState& s = State();
  // CheckRadioButton clears the ids from kGlobalAuto to kRoi and ticks one, so the three ids must
  // lie together with kManual in that span.
  CheckRadioButton(kGlobalAuto, kRoi,
                   s.mode == KfMode::kManual ? kManual : s.mode == KfMode::kRoi ? kRoi : kGlobalAuto);
  for (int id : {kGlobalAuto, kManual, kRoi}) GetDlgItem(id).EnableWindow(s.radios);
  // radios is false without a camera, so combining it with the other flags turns everything off in
  // that case, whatever the mode left in them.
  SetSlider(*this, kRedSlider, kRedValue, s.red, s.redMin, s.redMax, s.radios && s.sliders);
  // Skipped where the template has no green row.
  if (s.hasGreen) SetSlider(*this, kGreenSlider, kGreenValue, s.green, s.greenMin, s.greenMax, s.radios && s.sliders);
  SetSlider(*this, kBlueSlider, kBlueValue, s.blue, s.blueMin, s.blueMax, s.radios && s.sliders);
  GetDlgItem(kWhiteBalance).EnableWindow(s.radios && s.onePush);
  GetDlgItem(kGainDefaults).EnableWindow(s.radios && s.defaults);
  showing_ = false;
}

void CCameraWBKfDlg::OnCameraChanged() {
  // Each dialog holds both presenters, and Kfc() selects the one in use. The other is never given
  // a camera by this dialog.
  if (Kfc())
    kfc.OnCameraChanged(*capture, *kind, *familyFlags);
  else
    kfab.OnCameraChanged(*capture, *kind, *familyFlags);
  Show();
}

void CCameraWBKfDlg::OnMode(KfMode m) {
  if (Kfc())
    kfc.OnMode(m);
  else
    kfab.OnMode(m);
  // A new mode changes which controls are usable, so all of them are drawn again.
  Show();
}

void CCameraWBKfDlg::OnWhiteBalance() {
  if (Kfc())
    kfc.OnWhiteBalance();
  else
    kfab.OnWhiteBalance();
}

void CCameraWBKfDlg::OnDefaults() {
  if (Kfc())
    kfc.OnDefaults();
  else
    kfab.OnDefaults();
  Show();
}

LRESULT CCameraWBKfDlg::OnScroll(WPARAM id, LPARAM) {
  if (showing_) return 0;
  const int channel = static_cast<int>(id) - kRedSlider, v = ControlAs<QSlider>(static_cast<int>(id))->value();
  if (Kfc())
    kfc.OnSlider(channel, v);
  else
    kfab.OnSlider(channel, v);
  // Updates just the number beside the slider, without a full Show. This relies on each value
  // label having the id of its slider plus 3.
  SetDlgItemInt(static_cast<int>(id) + 3, v);
  return 0;
}

void CCameraWBKfDlg::Poll() {
  // Redraws only if the presenter polled. In Manual mode Poll returns false, and the controls are
  // left alone.
  if (Kfc() ? kfc.Poll() : kfab.Poll()) Show();
}

LRESULT CCameraWBKfDlg::OnTimer(WPARAM id, LPARAM) {
  // The first tick comes after 250 ms and replaces the short timer with the one-second one, so the
  // polls fall at about 250, 1250 and 2250 ms. Without KillTimer the short timer would go on
  // firing beside it. Kfc starts with kTimerPoll and skips this.
  if (id == kTimerFirstPoll) {
    KillTimer(kTimerFirstPoll);
    SetTimer(kTimerPoll, 1000);
  }
  Poll();
  return 0;
}

// ---- black balance ----

GL_MESSAGE_MAP(CCameraAbbDlg, CDialog, [](MessageMapOf<CCameraAbbDlg>& m) {
  m.On(WM_HSCROLL, &CCameraAbbDlg::OnScroll);
  m.On(kMsgBlack, &CCameraAbbDlg::OnResult);
  m.On(kMsgFormatChanged, &CCameraAbbDlg::OnFormatChanged);
  m.Command(kBlackBalance, &CCameraAbbDlg::OnBlackBalance);
  m.Command(kBbDefaults, &CCameraAbbDlg::OnDefaults);
})

CCameraAbbDlg::CCameraAbbDlg(CCameraPane& p, bool rgb) : CCameraBaseDlg(rgb ? kDlgAbbRgb : kDlgAbbMono, p), bb(rgb) {}

BOOL CCameraAbbDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  ForwardSliders(*this, {kRedSlider, kGreenSlider, kBlueSlider});
  Anchor(kBlackBalance, kAnchorLeftHalf);
  Anchor(kBbDefaults, kAnchorRightHalf);
  return TRUE;
}

void CCameraAbbDlg::Show() {
  // Here too showing_ keeps the scroll messages caused by SetSlider from being sent to the camera
  // as new offsets.
  showing_ = true;
  const BlackBalanceState& s = bb.state;
  if (bb.Rgb()) {
    const int sliders[3] = {kRedSlider, kGreenSlider, kBlueSlider}, values[3] = {kRedValue, kGreenValue, kBlueValue};
    for (int i = 0; i < 3; ++i) SetSlider(*this, sliders[i], values[i], s.offset[i], 0, s.maximum, s.enabled);
  } else {
    // Any of the three offsets would do after a slider move, which makes them equal; the green one
    // is shown because the slider has the green ids.
    SetSlider(*this, kGreenSlider, kGreenValue, s.offset[1], 0, s.maximum, s.enabled);
  }
  GetDlgItem(kBlackBalance).EnableWindow(s.enabled);
  GetDlgItem(kBbDefaults).EnableWindow(s.enabled);
  showing_ = false;
}

void CCameraAbbDlg::OnCameraChanged() {
  bb.OnCameraChanged(Native(), *colour);
  Show();
}
LRESULT CCameraAbbDlg::OnScroll(WPARAM id, LPARAM) {
  if (showing_) return 0;
  // For a monochrome camera this gives channel 1, and the presenter then copies the value to all
  // three offsets.
  bb.OnSlider(static_cast<int>(id) - kRedSlider, ControlAs<QSlider>(static_cast<int>(id))->value());
  Show();
  return 0;
}
LRESULT CCameraAbbDlg::OnResult(WPARAM, LPARAM) {
  // The posted message is only a signal; the presenter reads the new offsets from the camera
  // before they are drawn.
  bb.OnResult();
  Show();
  return 0;
}
LRESULT CCameraAbbDlg::OnFormatChanged(WPARAM, LPARAM) {
  // The presenter ignores the change unless it serves the camera. If it does, the slider maximum
  // may move, for example from 255 to 4095 on a switch from 8 to 12 bits, and Show applies it.
  bb.OnFormatChanged(*colour);
  Show();
  return 0;
}
void CCameraAbbDlg::OnBlackBalance() { bb.OnBlackBalance(&PostBlack, m_hWnd); }
void CCameraAbbDlg::OnDefaults() {
  // The presenter does nothing without a camera, and Show then just draws the unchanged state.
  bb.OnDefaults();
  Show();
}
