/*
 * Shows the trigger controls of an open camera and carries user input to TriggerLogic, while also
 * serving as that logic's ITriggerHost. Input handlers copy control values into the logic's fields
 * or call its handlers; ShowControls turns the logic's state and the lock bits back into texts and
 * enable states. OnCameraChanged does the set-up: it binds the pane's shared trigger state,
 * creates the camera adaptor, loads the ranges before times are shown and starts the watchdog
 * timer. The flag filling_ marks changes made by the code itself, so that they are not taken for
 * user edits. Calls to the surroundings go through the capture library, the main frame or optional
 * hooks.
 */
#include "camera/trigger_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

#include "camera/balance_dlg.h"
#include "camera/camera_ids.h"
#include "camera/capdeck_settings.h"
#include "camera/exposure.h"
#include "camera/setting_dlg.h"
#include "camera/exposure_dlg.h"
#include "i18n/i18n.h"
#include "platform/clock.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kSnap = 1092, kRecord = 1101, kLive = 1147, kSnapList = 1047, kFormat = 1166, kGainSlider = 1142,
              kGainButton = 1157, kVideo = 1162, kAuto = 1129, kTarget = 1132, kTargetText = 1139, kTimeSlider = 1137,
              kTimeButton = 1144, kTrigger = 1461, kSource = 1496, kSingle = 1467, kLoop = 1468, kSequence = 1471,
              kOptions = 1478, kUnitUs = 1490;
using camera_ids::kMsgExposureChanged;
using ids::kMsgSelectResolution;
// Timer ids of this dialog's window; OnTimer tells the two apart by these numbers.
constexpr UINT kTimerWatchdog = 1, kTimerDelay = 2;
constexpr int kTimeFields[] = {kFieldMinutes, kFieldSeconds, kFieldMillis, kFieldMicros};

// Runs as the camera's exposure callback with the dialog's window as its context. It only posts,
// so the reading of the camera and the update of the controls happen later in OnExposureChanged,
// outside the callback.
void PostExposureChanged(void* ctx) { ::PostMessage(static_cast<HWND>(ctx), kMsgExposureChanged, 0, 0); }

// Lists take the pane's width, not their longest entry's; the time and count fields hold a few digits.
QComboBox* NarrowCombo(DialogBuilder& b, int id) {
  QComboBox* c = b.Combo(id);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(6);
  return c;
}

// The typing limit is the full character count, but the width stops at four digits plus 14 pixels.
// A field of 6 characters is therefore four digits wide and scrolls, while the microseconds field
// with 3 is three digits wide.
QLineEdit* DigitsEdit(DialogBuilder& b, int id, int chars) {
  QLineEdit* e = b.Edit(id);
  e->setMaxLength(chars);
  e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0")) * std::min(chars, 4) + 14);
  return e;
}

// One builder serves both templates. Without snapList the kSnapList control does not exist, which
// is why code that looks it up tests for null.
void BuildTriggerTemplate(DialogBuilder& b, bool snapList) {
  b.BeginRow();
  b.Button(kSnap, u"Snap");
  b.Button(kRecord, u"Record");
  b.EndRow();
  b.Field(snapList ? u"Live:" : u"Resolution:", NarrowCombo(b, kLive));
  if (snapList) b.Field(u"Snap:", NarrowCombo(b, kSnapList));
  b.Field(u"Format:", NarrowCombo(b, kFormat));
  b.BeginGroup(1465, u"");
  b.Radio(kVideo, u"Video Mode", true);
  b.Check(kAuto, u"Auto Exposure");
  b.BeginRow();
  b.Label(IDC_STATIC, u"Exposure Target:");
  b.Slider(kTarget, 16, 220);
  b.Label(kTargetText, u"0");
  b.EndRow();
  b.Field(u"Exposure Time:", b.Button(kTimeButton, u""));
  // The range 0 to 1 is a placeholder, as it is for the gain slider; LoadRanges sets the real
  // limits once a camera is open.
  b.Slider(kTimeSlider, 0, 1);
  b.EndGroup();
  b.Field(u"Gain:", b.Button(kGainButton, u""));
  b.Slider(kGainSlider, 0, 1);
  b.BeginGroup(1466, u"");
  b.Radio(kTrigger, u"Trigger Mode");
  b.Field(u"Trigger Source:", NarrowCombo(b, kSource));
  b.BeginRow();
  // Microseconds take three digits, since 1000 of them make a millisecond; the larger units take
  // six, so a time may be typed in one unit alone, such as 90000 ms.
  const struct {
    int edit, label;
    const char16_t* unit;
    int chars;
  } times[] = {{kFieldMinutes, 1484, u"m", 6}, {kFieldSeconds, 1486, u"s", 6}, {kFieldMillis, 1488, u"ms", 6},
               {kFieldMicros, kUnitUs, u"us", 3}};
  for (const auto& t : times) {
    DigitsEdit(b, t.edit, t.chars);
    b.Label(t.label, t.unit);
  }
  b.EndRow();
  b.BeginRow();
  b.Button(kSingle, u"Single");
  b.Button(kLoop, u"Loop");
  b.EndRow();
  b.BeginRow();
  b.Button(kSequence, u"Sequence");
  DigitsEdit(b, kFieldCount, 5);
  b.Button(kOptions, u"Options...");
  b.EndRow();
  b.EndGroup();
}

}  // namespace

// Panel variant 8 gets the dialog without the snap list and variant 13 the one with it.
// OnCameraChanged compares against the same two numbers, so they must be changed together.
void RegisterTriggerPanel() {
  RegisterDialogTemplate({kDlgCameraTrigger, "IDD_CAMERATRIGGER", u"Trigger", [](DialogBuilder& b) { BuildTriggerTemplate(b, false); }});
  RegisterDialogTemplate(
      {kDlgCameraTriggerSnap, "IDD_CAMERATRIGGER", u"Trigger", [](DialogBuilder& b) { BuildTriggerTemplate(b, true); }});
  RegisterCapturePanel({{8}, [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraTriggerDlg(p, true); }});
  RegisterCapturePanel({{13}, [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraTriggerDlg(p, false); }});
}

// Slider movement arrives as WM_HSCROLL, sent by the connections made in OnInitDialog with the
// control id in place of the scroll code.
GL_MESSAGE_MAP(CCameraTriggerDlg, CDialog, [](MessageMapOf<CCameraTriggerDlg>& m) {
  m.Command(kVideo, &CCameraTriggerDlg::OnVideoRadio);
  m.Command(kTrigger, &CCameraTriggerDlg::OnTriggerRadio);
  m.Notify(kSource, CBN_SELCHANGE, &CCameraTriggerDlg::OnSource);
  m.Notify(kLive, CBN_SELCHANGE, &CCameraTriggerDlg::OnLive);
  m.Notify(kSnapList, CBN_SELCHANGE, &CCameraTriggerDlg::OnLive);
  m.Notify(kFormat, CBN_SELCHANGE, &CCameraTriggerDlg::OnFormat);
  m.Command(kSingle, &CCameraTriggerDlg::OnSingle);
  m.Command(kLoop, &CCameraTriggerDlg::OnLoop);
  m.Command(kSequence, &CCameraTriggerDlg::OnSequence);
  m.Command(kRecord, &CCameraTriggerDlg::OnRecord);
  m.Command(kSnap, &CCameraTriggerDlg::OnSnap);
  m.Command(kOptions, &CCameraTriggerDlg::OnOptions);
  m.Command(kAuto, &CCameraTriggerDlg::OnAuto);
  for (int id : kTimeFields) m.Notify(id, EN_CHANGE, &CCameraTriggerDlg::OnTimeEdit);
  m.Notify(kFieldCount, EN_CHANGE, &CCameraTriggerDlg::OnCountEdit);
  m.On(WM_TIMER, &CCameraTriggerDlg::OnTimer);
  m.On(WM_HSCROLL, &CCameraTriggerDlg::OnScroll);
  m.On(kMsgExposureChanged, &CCameraTriggerDlg::OnExposureChanged);
})

CCameraTriggerDlg::CCameraTriggerDlg(CCameraPane& p, bool noSnapList)
    : CCameraBaseDlg(noSnapList ? kDlgCameraTrigger : kDlgCameraTriggerSnap, p),
      logic(*this, [] { return static_cast<uint32_t>(GetTickCount()); }),
      hooks(DefaultHooks()),
      noSnapList_(noSnapList) {
  // A stored format outside 0 to 2 falls back to 0. FillLists narrows it again to what the open
  // camera offers.
  const int saved = theApp() ? theApp()->GetProfileInt(u"CameraTrigger", u"eCapture", 0) : 0;
  captureFormat_ = saved >= 0 && saved <= 2 ? saved : 0;
}

// The exposure callback holds this dialog's window handle, so it has to be taken off the camera
// before the dialog is gone.
CCameraTriggerDlg::~CCameraTriggerDlg() { OnCameraStopping(); }

BOOL CCameraTriggerDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  SetDlgItemText(kUnitUs, i18n_string("ids_us"));
  // The template's own captions are kept because ShowControls overwrites the buttons with the stop
  // or plan text. The order Sequence, Loop, Single is the index that ShowControls passes to
  // Caption.
  captions_[0] = GetDlgItemText(kSequence);
  captions_[1] = GetDlgItemText(kLoop);
  captions_[2] = GetDlgItemText(kSingle);
  // valueChanged fires for setValue and setRange in code as well as for the user's drag. The
  // message is sent, not posted, so OnScroll runs while filling_ is still set and can ignore such
  // changes; a posted message would arrive after the flag is cleared.
  for (int id : {kTimeSlider, kGainSlider, kTarget})
    if (auto* s = ControlAs<QSlider>(id))
      QObject::connect(s, &QSlider::valueChanged, s, [this, id] { ::SendMessage(m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 0); });
  Anchor(kSnap, kAnchorLeftHalf);
  Anchor(kRecord, kAnchorRightHalf);
  for (int id : {kLive, kSource, kFormat, 1465, 1466, kTarget, kTimeSlider, kGainSlider}) Anchor(id, kAnchorStretch);
  Anchor(kTargetText, kAnchorRight);
  Anchor(kGainButton, kAnchorRight);
  Anchor(kTimeButton, kAnchorMoveRight);
  Anchor(kSingle, kAnchorLeftHalf);
  Anchor(kLoop, kAnchorRightHalf);
  filling_ = true;
  logic.count = Utf8ToW(std::to_string(theApp() ? theApp()->GetProfileInt(u"CameraTrigger", u"SeqNum", 1) : 1));
  ControlAs<QSlider>(kTarget)->setValue(120);
  SetDlgItemInt(kTargetText, 120);
  filling_ = false;
  return TRUE;
}

// The tick counts only while the box is enabled and the camera is in video mode; a box that is
// ticked but greyed out reads as off.
bool CCameraTriggerDlg::AutoExposureTicked() const {
  auto* c = ControlAs<QCheckBox>(kAuto);
  return c && c->isEnabled() && c->isChecked() && logic.Shared().mode == 0;
}

// Only an active panel has registered the callback. The test keeps a panel that does not serve the
// camera from removing the callback of the one that does.
void CCameraTriggerDlg::OnCameraStopping() {
  if (active_)
    if (IPylvex* cam = Native()) cam->put_ExpoCallback(nullptr, nullptr);
}

WString CCameraTriggerDlg::Caption(RunCaption c, int index) const {
  if (c == RunCaption::kStop) return i18n_string("ids_stop");
  if (c == RunCaption::kPlan) return i18n_string("ids_plan");
  return captions_[index];
}

// Called for a camera that arrives as well as for one that goes. The panel serves the camera only
// when the pane's variant is its own; otherwise it takes the same path as with no camera at all.
void CCameraTriggerDlg::OnCameraChanged() {
  if (!m_hWnd) return;
  const int mine = noSnapList_ ? 8 : 13;
  IPylvex* cam = pane.PanelVariant() == mine ? Native() : nullptr;
  const bool was = active_;
  active_ = cam != nullptr;
  recordBusy_ = false;
  // Bound before SetCamera, so that the logic works on the open camera's state from the start.
  // Null puts it back on its own idle state.
  logic.BindShared(active_ ? pane.State().trigger : nullptr);
  if (!active_) {
    adaptor_.reset();
    logic.SetCamera(nullptr, 0, 0, 0);
    // Only the instance that served the camera resets the shared trigger state.
    if (!was) logic.controls = TriggerControls{};
    KillTimer(kTimerWatchdog);
    KillTimer(kTimerDelay);
    // Clearing a list changes its selection, which must not look like a choice by the user.
    filling_ = true;
    ControlAs<QComboBox>(kLive)->clear();
    if (auto* s = ControlAs<QComboBox>(kSnapList)) s->clear();
    filling_ = false;
    ShowControls();
    return;
  }
  // The dialog owns the adaptor and the logic borrows the pointer, so each new adaptor must be
  // handed over through SetCamera.
  adaptor_ = std::make_unique<PylvexTriggerCamera>(cam, model->flag);
  logic.engineering = theApp() && theApp()->engineering;
  logic.triggerMixSetting = theApp() && theApp()->triggerMix != 0;
  // Cameras with I/O lines keep their source under another key, with default 5 instead of 0,
  // because their source list has other entries and an index from one list means nothing in the
  // other.
  const int stored = theApp() ? theApp()->GetProfileInt(u"CameraTrigger", model->ioctrol ? u"IoSource" : u"Source",
                                                        model->ioctrol ? 5 : 0)
                              : 0;
  logic.SetCamera(adaptor_.get(), model->flag, model->ioctrol, stored);
  filling_ = true;
  auto* source = ControlAs<QComboBox>(kSource);
  source->clear();
  for (const char* key : logic.SourceEntries()) source->addItem(WToQt(i18n_string(key)));
  source->setCurrentIndex(logic.sourceIndex);
  filling_ = false;
  LoadRanges();
  // Starts as the default that LoadRanges has just read and is then replaced by the stored time of
  // trigger mode, so LoadRanges has to come first.
  uint32_t t = timeDefault;
  adaptor_->GetModeTime(1, t);
  logic.ShowTriggerTime(t);
  logic.Shared().mix = false;
  FillLists();
  // From here on exposure changes are posted to this window; OnCameraStopping ends it.
  cam->put_ExpoCallback(&PostExposureChanged, m_hWnd);
  ReadVideoSide();
  logic.ApplyModeToControls();
  if (logic.ExternalCapable()) logic.ApplySequenceCount(true);
  // Fires every 500 ms for as long as the panel serves a camera; whether there is anything to
  // watch is left to the logic.
  SetTimer(kTimerWatchdog, 500);
  // The camera can already be in a trigger mode when the panel takes it over. The time in the
  // fields is then sent as the trigger time, provided it is in range; 0 stands for invalid fields
  // and is not sent.
  if (logic.Shared().mode != 0) {
    const uint32_t tt = logic.ReadTriggerTime(false);
    if (tt && tt >= logic.timeMin && tt <= logic.timeMax) {
      adaptor_->PutModeTime(1, tt);
      logic.triggerTime = tt;
    }
  }
  ShowControls();
}

// A query that fails leaves the earlier limits in place. The time and gain limits are also used by
// the checks and conversions elsewhere, not just by the sliders.
void CCameraTriggerDlg::LoadRanges() {
  IPylvex* cam = Native();
  if (!cam) return;
  unsigned short glo = 0, ghi = 0, gdef = 0;
  if (cam->get_ExpoAGainRange(&glo, &ghi, &gdef) >= 0) {
    gainMin = glo;
    gainMax = ghi;
    gainDefault = gdef;
  }
  unsigned lo = 0, hi = 0, def = 0;
  if (cam->get_ExpTimeRange(&lo, &hi, &def) >= 0) {
    logic.timeMin = lo;
    logic.timeMax = hi;
    timeDefault = def;
  }
  // The slider ends at 5,000,000 µs, that is 5 s, even if the camera can go further. With a
  // maximum of 15 s, the trigger fields still accept up to 15 s while the slider stops at 5 s.
  sliderTimeMax = std::min<uint32_t>(logic.timeMax, 5000000u);
  filling_ = true;
  // A new range may force the slider's value to move, which would reach OnScroll and set the
  // camera's exposure if filling_ were not set.
  ControlAs<QSlider>(kTimeSlider)->setRange(ExposureSliderFirst(logic.timeMin, sliderTimeMax), ExposureSliderLast(sliderTimeMax));
  ControlAs<QSlider>(kGainSlider)->setRange(gainMin, gainMax);
  filling_ = false;
}

// Rebuilds the size and format lists from the camera and passes the resulting format on to the
// capture library. As filling_ is set throughout, no selection made here starts a resolution
// change or is stored.
void CCameraTriggerDlg::FillLists() {
  IPylvex* cam = Native();
  if (!cam) return;
  filling_ = true;
  auto* live = ControlAs<QComboBox>(kLive);
  live->clear();
  const int n = cam->get_ResolutionNumber();
  for (int i = 0; i < n; ++i) {
    int w = 0, h = 0;
    if (cam->get_Resolution(static_cast<unsigned>(i), &w, &h) >= 0)
      live->addItem(WToQt(Format(u"%d %s %d", w, i18n_string("ids_mul"), h)));
  }
  unsigned index = 0;
  if (cam->get_eSize(&index) >= 0) live->setCurrentIndex(static_cast<int>(index));
  logic.hasLiveEntries = live->count() > 0;
  if (auto* snap = ControlAs<QComboBox>(kSnapList)) {
    snap->clear();
    void* p = nullptr;
    // QueryInterface hands out a counted reference, which the Release after the loop gives back. A
    // camera without still images leaves the list empty and therefore disabled.
    if (IsSnapListShown() && cam->QueryInterface(IID_IPylvexStillImage, &p) >= 0) {
      auto* still = static_cast<IPylvexStillImage*>(p);
      for (int i = 0; i < still->get_StillResolutionNumber(); ++i) {
        int w = 0, h = 0;
        if (still->get_StillResolution(static_cast<unsigned>(i), &w, &h) >= 0)
          snap->addItem(WToQt(Format(u"%d %s %d", w, i18n_string("ids_mul"), h)));
      }
      unsigned si = 0;
      if (still->get_eStillSize(&si) >= 0) snap->setCurrentIndex(static_cast<int>(si));
      still->Release();
    }
    snap->setEnabled(snap->count() > 0);
  }
  auto* fmt = ControlAs<QComboBox>(kFormat);
  fmt->clear();
  fmt->addItem("RGB24");
  uint32_t fourcc = 0, bits = 0;
  if (cam->get_RawFormat(&fourcc, &bits) >= 0) {
    // Packs four characters with the first in the lowest byte: "RGGB" becomes 0x42474752.
    const auto code = [](const char* s) { return static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16 | s[3] << 24); };
    bool raw = false;
    for (const char* c : {"RGGB", "GRBG", "GBRG", "BGGR", "YYYY"}) raw |= fourcc == code(c);
    if (raw) {
      fmt->addItem("RAW");
      // RGB48 is offered for raw data deeper than 8 bits. A 12-bit raw camera gets RGB24, RAW,
      // RGB48 at positions 0, 1, 2; an 8-bit one only the first two. The position is the format
      // number given to the capture library, so the order of the entries matters.
      if (bits >= 9) fmt->addItem("RGB48");
    }
  }
  // A remembered 2 on a camera with two entries becomes 0 here. The stored setting is left as it
  // is, since OnFormat does not run while filling_ is set.
  if (captureFormat_ >= fmt->count()) captureFormat_ = 0;
  fmt->setCurrentIndex(captureFormat_);
  fmt->setEnabled(true);
  capdeck_put_capture(*capture, captureFormat_);
  filling_ = false;
}

// Reads the camera's values into the video controls. Without filling_, each setValue would go
// through OnScroll and be written straight back to the camera.
void CCameraTriggerDlg::ReadVideoSide() {
  IPylvex* cam = Native();
  if (!cam) return;
  filling_ = true;
  int autoOn = 0;
  if (cam->get_AutoExpoEnable(&autoOn) >= 0) ControlAs<QCheckBox>(kAuto)->setChecked(autoOn != 0);
  unsigned short target = 120;
  if (cam->get_AutoExpoTarget(&target) >= 0) {
    ControlAs<QSlider>(kTarget)->setValue(target);
    SetDlgItemInt(kTargetText, target);
  }
  unsigned t = 0;
  uint32_t video = 0;
  // In a trigger mode the camera's real exposure is the trigger time, so the video time comes from
  // the stored mode times. The real exposure is read in video mode, or when the stored time cannot
  // be had.
  if (logic.Shared().mode != 0 && adaptor_ && adaptor_->GetModeTime(0, video) >= 0) {
    logic.videoTime = video;
  } else if (cam->get_RealExpoTime(&t) >= 0) {
    logic.videoTime = t;
  }
  // The slider position is capped at the slider's end, but the button beside it shows the full
  // time.
  ControlAs<QSlider>(kTimeSlider)->setValue(ExposureToSliderPos(std::min(logic.videoTime, sliderTimeMax), logic.timeMin, sliderTimeMax));
  SetDlgItemText(kTimeButton, FormatExposureTime(logic.videoTime));
  unsigned short g = 0;
  if (cam->get_ExpoAGain(&g) >= 0) {
    ControlAs<QSlider>(kGainSlider)->setValue(g);
    logic.gainPosition = g;
    // Gain is shown relative to the camera's minimum: 250 with a minimum of 100 gives 250%. A
    // minimum of 0 would divide by zero, so the plain value is shown instead.
    SetDlgItemText(kGainButton, gainMin ? Format(u"%u%%", static_cast<unsigned>(g) * 100u / gainMin) : Format(u"%u%%", static_cast<unsigned>(g)));
  }
  filling_ = false;
}

// Writes the logic's texts to the fields. A field that already holds its text is left alone, so a
// refresh during typing does not disturb the cursor; filling_ keeps the writes from coming back
// through the edit handlers.
void CCameraTriggerDlg::ShowFields() {
  const WString* texts[] = {&logic.minutes, &logic.seconds, &logic.millis, &logic.micros, &logic.count};
  const int ids[] = {kFieldMinutes, kFieldSeconds, kFieldMillis, kFieldMicros, kFieldCount};
  filling_ = true;
  for (size_t i = 0; i < 5; ++i)
    if (GetDlgItemText(ids[i]) != *texts[i]) SetDlgItemText(ids[i], *texts[i]);
  filling_ = false;
}

// Derives every enable state afresh from the camera, the mode, the locks and logic.controls, so it
// can be called after any change and in any order with other calls. It sends nothing to the
// camera.
void CCameraTriggerDlg::ShowControls() {
  const TriggerControls& c = logic.controls;
  const TriggerShared& g = logic.Shared();
  const bool on = active_;
  const bool video = g.mode == 0;
  ShowFields();
  CheckDlgButton(kVideo, video ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kTrigger, video ? BST_UNCHECKED : BST_CHECKED);
  // Both radios follow the locks, but Trigger Mode also needs a camera capable of software or
  // external triggers.
  const bool radios = on && !Locked(0xE1D);
  GetDlgItem(kVideo).EnableWindow(radios);
  GetDlgItem(kTrigger).EnableWindow(radios && (logic.SoftwareCapable() || logic.ExternalCapable()));
  GetDlgItem(kSnap).EnableWindow(on && !Locked(lock_bit::kAutoCapture));
  GetDlgItem(kRecord).EnableWindow(on && c.record);
  // The video side; in a trigger mode the camera's exposure is the trigger time.
  const bool autoOn = ControlAs<QCheckBox>(kAuto)->isChecked();
  const bool videoSide = on && video && c.exposureControls;
  GetDlgItem(kAuto).EnableWindow(videoSide);
  GetDlgItem(kTarget).EnableWindow(videoSide && autoOn);
  GetDlgItem(kTimeSlider).EnableWindow(videoSide && !autoOn);
  GetDlgItem(kTimeButton).EnableWindow(videoSide && !autoOn);
  // In video mode the gain belongs to the user only while auto exposure is off; in a trigger mode
  // the logic decides, whatever the auto box shows.
  const bool gain = on && (video ? !autoOn : c.gain);
  GetDlgItem(kGainSlider).EnableWindow(gain);
  GetDlgItem(kGainButton).EnableWindow(gain);
  // The trigger side.
  GetDlgItem(kFieldMinutes).EnableWindow(on && !video && c.minutes);
  for (int id : {kFieldSeconds, kFieldMillis, kFieldMicros}) GetDlgItem(id).EnableWindow(on && !video && c.times);
  GetDlgItem(kFieldCount).EnableWindow(on && !video && c.count);
  GetDlgItem(kOptions).EnableWindow(on && !video && c.options);
  GetDlgItem(kSource).EnableWindow(on && logic.ExternalCapable() && c.source);
  // The logic may have moved to another source by itself. The list follows without calling
  // OnSource, and an index beyond the list is ignored.
  if (auto* s = ControlAs<QComboBox>(kSource))
    if (s->currentIndex() != logic.sourceIndex && logic.sourceIndex < s->count()) {
      filling_ = true;
      s->setCurrentIndex(logic.sourceIndex);
      filling_ = false;
    }
  GetDlgItem(kSingle).EnableWindow(on && c.single);
  GetDlgItem(kLoop).EnableWindow(on && c.loop);
  GetDlgItem(kSequence).EnableWindow(on && c.sequence);
  SetDlgItemText(kSequence, Caption(c.sequenceCaption, 0));
  SetDlgItemText(kLoop, Caption(c.loopCaption, 1));
  SetDlgItemText(kSingle, Caption(c.singleCaption, 2));
  // In video mode the list needs only entries, in a trigger mode the logic's consent; the locks
  // apply to both.
  GetDlgItem(kLive).EnableWindow(on && (video ? logic.hasLiveEntries : c.liveList) && !Locked(0xE11 | lock_bit::kAutoCapture));
  GetDlgItem(kFormat).EnableWindow(on && !Locked(lock_bit::kAutoCapture));
}

// The bits tell which locks changed; their present state is read with Locked. The logic's copies
// are brought up to date first, because the calls below work from them.
void CCameraTriggerDlg::OnLockChanged(BOOL, DWORD bits) {
  if (!active_) return;
  logic.lockRecording = Locked(lock_bit::kRecording);
  logic.lockBusy = Locked(lock_bit::kStill | lock_bit::kAutoCapture | lock_bit::kBroadcast);
  if (bits & lock_bit::kSizeChange) {
    // The exposure limits can differ between sizes, so they are read again before the logic adapts
    // to the new size.
    LoadRanges();
    logic.AfterSizeChange();
  }
  if (bits & lock_bit::kLiveFrame) {
    // The times of both modes are stored before Reset, while the state they belong to is still
    // there.
    logic.StoreModeTimes();
    logic.Reset();
    logic.ApplyModeToControls();
  }
  // Any change of the recording lock, whether start or stop, answers the pending record command
  // and lets the button work again.
  if (bits & lock_bit::kRecording) recordBusy_ = false;
  logic.UpdateRunButtons();
  ShowControls();
}

// A non-zero flag ends trigger mode and rebuilds the lists; zero only re-reads the values.
void CCameraTriggerDlg::Refresh(int flag) {
  if (!active_) return;
  if (flag) {
    // The resolution changed: back to video mode with the RGB format.
    captureFormat_ = 0;
    capdeck_put_capture(*capture, 0);
    StoreInt(u"CameraTrigger", u"eCapture", 0);
    logic.Reset();
    PutTrigger(0, 0);
    uint32_t t = 0;
    if (adaptor_->GetModeTime(1, t) >= 0) logic.triggerTime = t;
    FillLists();
    logic.ApplyModeToControls();
    logic.ShowTriggerTime(logic.triggerTime);
  } else if (logic.Shared().state == trigger_state::kIdle || logic.Shared().mode == 0) {
    uint32_t t = 0;
    if (adaptor_->GetModeTime(1, t) >= 0) logic.ShowTriggerTime(t);
  }
  ReadVideoSide();
  ShowControls();
}

LRESULT CCameraTriggerDlg::OnExposureChanged(WPARAM, LPARAM) {
  // The message was queued, so the camera may have gone or the mode changed since. In a trigger
  // mode the reported exposure is not the video time and is ignored.
  if (active_ && logic.Shared().mode == 0) {
    ReadVideoSide();
    ShowControls();
  }
  return 0;
}

void CCameraTriggerDlg::OnTriggerRadio() {
  logic.OnTriggerMode();
  ShowControls();
}

void CCameraTriggerDlg::OnSource() {
  if (filling_ || !active_) return;
  logic.OnSourceChange(ControlAs<QComboBox>(kSource)->currentIndex());
}

// In a trigger mode the logic records. In video mode the main window gets the ordinary record
// command, and recordBusy_ drops further clicks until the recording lock changes or
// OnCameraChanged runs.
void CCameraTriggerDlg::OnRecord() {
  if (!active_) return;
  if (logic.Shared().mode != 0) return logic.OnRecord();
  if (recordBusy_) return;
  recordBusy_ = true;
  logic.StoreModeTimes();
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ids::kCmdRecord);
}

void CCameraTriggerDlg::OnSnap() {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ids::kCmdCaptureImage);
}

void CCameraTriggerDlg::OnAuto() {
  IPylvex* cam = Native();
  if (!active_ || !cam || logic.Shared().mode != 0) return;
  cam->put_AutoExpoEnable(ControlAs<QCheckBox>(kAuto)->isChecked() ? 1 : 0);
  pane.PostAutoExposureState();
  ::PostMessage(m_hWnd, kMsgExposureChanged, 0, 0);
  ShowControls();
}

// Asks the main window for the new size by a posted message and changes nothing itself. Choosing
// the current size does nothing, and the mode times are stored first so they survive the change.
void CCameraTriggerDlg::OnLive() {
  if (filling_ || !active_) return;
  IPylvex* cam = Native();
  const int i = ControlAs<QComboBox>(kLive)->currentIndex();
  unsigned now = 0;
  if (i < 0 || !cam || cam->get_eSize(&now) < 0 || static_cast<unsigned>(i) == now) return;
  logic.StoreModeTimes();
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgSelectResolution, static_cast<WPARAM>(i), 0);
}

// Here the list position is the format number itself, for the capture library as well as for the
// stored setting.
void CCameraTriggerDlg::OnFormat() {
  if (filling_ || !active_) return;
  const int f = ControlAs<QComboBox>(kFormat)->currentIndex();
  if (f < 0 || f > 2) {
    captureFormat_ = 0;
    return;
  }
  captureFormat_ = f;
  capdeck_put_capture(*capture, f);
  StoreInt(u"CameraTrigger", u"eCapture", f);
}

// The four texts are taken over even without a camera, but the logic reacts only when one is open.
void CCameraTriggerDlg::OnTimeEdit() {
  if (filling_) return;
  logic.minutes = GetDlgItemText(kFieldMinutes);
  logic.seconds = GetDlgItemText(kFieldSeconds);
  logic.millis = GetDlgItemText(kFieldMillis);
  logic.micros = GetDlgItemText(kFieldMicros);
  if (active_) logic.OnTimeEdited();
}

void CCameraTriggerDlg::OnCountEdit() {
  if (filling_) return;
  logic.count = GetDlgItemText(kFieldCount);
  // In external mode a new count goes to the camera at once; otherwise it is just kept in the
  // logic until it is needed.
  if (active_ && logic.Shared().mode == 2) logic.ApplySequenceCount(false);
}

LRESULT CCameraTriggerDlg::OnTimer(WPARAM id, LPARAM) {
  // The logic is told whether this is the panel on show, since the timer keeps running while
  // another panel is in front.
  if (id == kTimerWatchdog) logic.OnWatchdog(active_ && pane.CapturePanelDialog() == this);
  else if (id == kTimerDelay) logic.OnDelayTimer();
  return 0;
}

// Receives the slider's control id in wParam and reads the value from the slider. Target and time
// act in video mode only, gain in every mode.
LRESULT CCameraTriggerDlg::OnScroll(WPARAM id, LPARAM) {
  IPylvex* cam = Native();
  if (filling_ || !active_ || !cam) return 0;
  const bool video = logic.Shared().mode == 0;
  const int v = ControlAs<QSlider>(static_cast<int>(id))->value();
  if (static_cast<int>(id) == kTarget && video) {
    SetDlgItemInt(kTargetText, v);
    // The slider runs from 16 to 220, so the mask to one byte loses nothing.
    cam->put_AutoExpoTarget(static_cast<unsigned short>(v & 0xFF));
  } else if (static_cast<int>(id) == kTimeSlider && video) {
    logic.videoTime = SliderPosToExposure(v, logic.timeMin, sliderTimeMax);
    adaptor_->PutModeTime(0, logic.videoTime);
    SetDlgItemText(kTimeButton, FormatExposureTime(logic.videoTime));
  } else if (static_cast<int>(id) == kGainSlider) {
    logic.gainPosition = static_cast<uint16_t>(v);
    SetDlgItemText(kGainButton, gainMin ? Format(u"%u%%", static_cast<unsigned>(v) * 100u / gainMin) : Format(u"%d%%", v));
    // In software-trigger mode the gain goes with each trigger.
    if (logic.Shared().mode != 1) cam->put_ExpoAGain(static_cast<unsigned short>(v));
  }
  return 0;
}

// ---- ITriggerHost ----

void CCameraTriggerDlg::PutTrigger(int mode, int state) {
  // The capture library learns the new mode and state before the hook runs, so the hook sees them
  // already in force.
  capdeck_put_trigger(*capture, mode, state);
  if (hooks.triggerChanged) hooks.triggerChanged();
}
// Hooks are optional; one that is not set makes the call do nothing.
void CCameraTriggerDlg::StartProgress(uint32_t tenths, int mode) {
  if (hooks.startProgress) hooks.startProgress(tenths, mode);
}
void CCameraTriggerDlg::RepeatProgress() {
  if (hooks.repeatProgress) hooks.repeatProgress();
}
void CCameraTriggerDlg::FrameRateText() {
  if (hooks.frameRateText) hooks.frameRateText();
}
void CCameraTriggerDlg::ClearTriggerLock() {
  if (CMainFrame* main = theApp() ? theApp()->MainFrame() : nullptr) main->LockCameraDialogs(FALSE, lock_bit::kTrigger);
}
void CCameraTriggerDlg::PostAutoExposureState() { pane.PostAutoExposureState(); }
void CCameraTriggerDlg::PostPreciseFrameRate() {
  // The refresh is posted only if the precise-frame-rate dialog is the one its group shows at the
  // moment; otherwise there is nothing to update.
  if (auto* group = dynamic_cast<CCameraBalanceGroupDlg*>(pane.Role("framerate")))
    if (CCameraBaseDlg* d = group->Shown(); d && d->TemplateId() == kDlgCameraPrecise)
      ::PostMessage(d->m_hWnd, kMsgPreciseRefresh, 0, 0);
}
// Setting the timer while it runs restarts it with the new delay, so at most one delay is pending.
void CCameraTriggerDlg::SetDelayTimer(uint32_t ms) {
  if (ms) SetTimer(kTimerDelay, ms);
  else KillTimer(kTimerDelay);
}
void CCameraTriggerDlg::Inform(int field, const WString& text) {
  // The focus moves before the modal box opens, so the user is back in the field to correct once
  // the box is closed.
  GotoDlgCtrl(field);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}
void CCameraTriggerDlg::LiveCounters(uint32_t wanted, uint32_t done) {
  if (hooks.liveCounters) hooks.liveCounters(wanted, done);
}
// A start hook replaces the library call entirely. Otherwise showRename goes in as the current
// setting and comes back as the user left it, and it is stored only if it changed.
bool CCameraTriggerDlg::StartRecording() {
  if (hooks.startRecording) return hooks.startRecording();
  int showRename = theApp() ? theApp()->recordRenameDlg : 0;
  const int before = showRename;
  if (capdeck_start_capture_micro(*capture, theApp() ? theApp()->quickRecord : 0, &showRename) >= 0)
    ReportCaptureSettingsSave();  // the library's record counter
  if (theApp() && showRename != before) {
    theApp()->recordRenameDlg = showRename;
    theApp()->WriteProfileInt(u"Record", u"ShowRenameDlg", showRename);
  }
  // The answer comes from the library's recording state rather than from the start call's result,
  // so it says whether frames are really being recorded.
  return capdeck_fcapturing(*capture) != 0;
}
void CCameraTriggerDlg::StopRecording() {
  if (hooks.stopRecording) return hooks.stopRecording();
  capdeck_stop_capture(*capture);
}
bool CCameraTriggerDlg::Recording() const { return capdeck_fcapturing(*capture) != 0; }
void CCameraTriggerDlg::SetRecordingLock(bool on) {
  if (CMainFrame* main = theApp() ? theApp()->MainFrame() : nullptr) main->LockCameraDialogs(on, lock_bit::kRecording);
}
void CCameraTriggerDlg::StoreInt(const char16_t* section, const char16_t* key, int value) {
  if (theApp()) theApp()->WriteProfileInt(section, key, value);
}
void CCameraTriggerDlg::SequenceStarted() {
  if (hooks.sequenceStarted) hooks.sequenceStarted();
}

// A single shared set, created on first use, from which the constructor initialises a panel's
// hooks.
CCameraTriggerDlg::Hooks& CCameraTriggerDlg::DefaultHooks() {
  static Hooks hooks;
  return hooks;
}

void CCameraTriggerDlg::OnOptions() {
  const TriggerShared& g = logic.Shared();
  // Options stay closed in video mode and during a software-trigger run; in external mode they
  // open whatever the run state.
  if (!active_ || g.mode == 0 || (g.mode == 1 && g.state != trigger_state::kIdle)) return;
  if (hooks.options) hooks.options(captureFormat_);
}

// Entry point for a trigger's outcome, where frame is false for a failed trigger. It does nothing
// without a camera pane, and the cast skips the trigger part when another kind of capture panel is
// shown.
void NotifyTriggerResult(bool frame) {
  CCameraPane* pane = TheCameraPane();
  if (!pane) return;
  if (auto* panel = dynamic_cast<CCameraTriggerDlg*>(pane->CapturePanelDialog())) panel->OnTriggerResult(frame);
  // A Kfa or Kfb camera's white balance follows its frames for a ROI balance.
  const OpenCameraState& s = pane->State();
  if (s.kind != kKindCamera || !(s.familyFlags & (family_flag::kKfb | family_flag::kKfbNewer))) return;
  if (auto* group = dynamic_cast<CCameraBalanceGroupDlg*>(pane->Role("whitebalance")))
    if (auto* wb = dynamic_cast<CCameraWBKfDlg*>(group->Shown())) wb->OnFrame();
}
