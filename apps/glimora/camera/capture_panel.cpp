/*
 * Shows and changes the open camera's resolution, capture format, exposure and gain. Exposure goes
 * by one of three routes: the camera library, the network library or the numbered Kf properties of
 * the capture library. ReadExposure caches values and limits from the camera and sets the auto
 * box; ShowExposure then brings the other controls in line, so the two run in that order. User
 * changes go back through PutTime, PutGain and OnAuto. While filling_ is set the code itself is
 * altering controls, and their change handlers write nothing to the camera.
 */
#include "camera/capture_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include "camera/camera_ids.h"
#include "camera/exposure.h"
#include "camera/exposure_dlg.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "widgets/resource.h"

namespace {

constexpr int kLive = 1147, kFormat = 1166, kSnap = 1092, kRecord = 1101, kAuto = 1129, kTimeSlider = 1409,
              kGainSlider = 1410, kTimeButton = 1144, kGainButton = 1157;
using camera_ids::kMsgExposureChanged;
using ids::kMsgSelectResolution;

// The exposure callback of the camera library: only a message to the panel's window.
void PostExposureCallbackMessage(void* ctx) { ::PostMessage(static_cast<HWND>(ctx), kMsgExposureChanged, 0, 0); }

// Gives the number of the exposure property and sets the family it belongs to. Flags 0x12, a newer
// Kfb, give 17 and the Kfb family. Flags without an own family, such as those of a UVC camera,
// give 0 for both, which callers must take as no exposure property.
int KfExposureProperty(uint32_t flags, int& family) {
  if (flags & family_flag::kKfa) {
    family = CAPDECK_FAMILY_KFA;
    return 12;
  }
  if (flags & family_flag::kKfb) {
    family = CAPDECK_FAMILY_KFB;
    return 17;
  }
  if (flags & family_flag::kKfc) {
    family = CAPDECK_FAMILY_KFC;
    return 6;
  }
  family = 0;
  return 0;
}

// Whatever is neither Kfa nor Kfb goes to the Kfc call, family 0 included, so check for a nonzero
// property or a known family first.
int GetKf(HCAPDECK h, int family, int p, int* v) {
  return family == CAPDECK_FAMILY_KFA ? capdeck_get_kfa(h, p, v) : family == CAPDECK_FAMILY_KFB ? capdeck_get_kfb(h, p, v)
                                                                                                : capdeck_get_kfc(h, p, v);
}
int PutKf(HCAPDECK h, int family, int p, int v) {
  return family == CAPDECK_FAMILY_KFA ? capdeck_put_kfa(h, p, v) : family == CAPDECK_FAMILY_KFB ? capdeck_put_kfb(h, p, v)
                                                                                                : capdeck_put_kfc(h, p, v);
}

}  // namespace

void RegisterCapturePanelTemplate() {
  RegisterDialogTemplate({kDlgCameraCapture, "IDD_CAMERACAPTURE", u"Capture", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Button(kSnap, u"&Snap");
                            b.Button(kRecord, u"&Record");
                            b.EndRow();
                            b.Field(u"Live:", b.Combo(kLive));
                            b.Field(u"Format:", b.Combo(kFormat));
                            b.Check(kAuto, u"Auto Exposure");
                            b.Field(u"Exposure Time:", b.Button(kTimeButton, u""));
                            // The range 0 to 1 is a placeholder until ShowExposure sets the
                            // camera's own.
                            b.Slider(kTimeSlider, 0, 1);
                            b.Field(u"Gain:", b.Button(kGainButton, u""));
                            b.Slider(kGainSlider, 0, 1);
                          }});
}

GL_MESSAGE_MAP(CCameraCaptureDlg, CDialog, [](MessageMapOf<CCameraCaptureDlg>& m) {
  m.Notify(kLive, CBN_SELCHANGE, &CCameraCaptureDlg::OnLive);
  m.Notify(kFormat, CBN_SELCHANGE, &CCameraCaptureDlg::OnFormat);
  m.Command(kSnap, &CCameraCaptureDlg::OnSnap);
  m.Command(kRecord, &CCameraCaptureDlg::OnRecord);
  m.Command(kAuto, &CCameraCaptureDlg::OnAuto);
  m.Command(kTimeButton, &CCameraCaptureDlg::OnTimeButton);
  m.Command(kGainButton, &CCameraCaptureDlg::OnGainButton);
  m.On(kMsgExposureChanged, &CCameraCaptureDlg::OnExposureChanged);
  m.On(WM_HSCROLL, &CCameraCaptureDlg::OnScroll);
})

CCameraCaptureDlg::CCameraCaptureDlg(CCameraPane& p) : CCameraBaseDlg(kDlgCameraCapture, p) {}

// The callback carries this window's handle, so it is withdrawn before the window goes away.
CCameraCaptureDlg::~CCameraCaptureDlg() { OnCameraStopping(); }

void CCameraCaptureDlg::OnCameraStopping() {
  if (IPylvex* cam = Native()) cam->put_ExpoCallback(nullptr, nullptr);
}

// A disabled box counts as not ticked, so a camera without auto exposure keeps its manual controls
// usable.
bool CCameraCaptureDlg::AutoExposureTicked() const {
  auto* c = ControlAs<QCheckBox>(kAuto);
  return c && c->isEnabled() && c->isChecked();
}

// Asks the camera afresh, because auto exposure may have moved the values since the last read.
// With auto on, time and gain are returned as 0, since the camera chooses them.
bool CCameraCaptureDlg::ReadCameraExposure(bool& autoOn, uint32_t& t, uint16_t& g) {
  if (!*capture) return false;
  ReadExposure();
  ShowExposure();
  if (!exposureControl) return false;
  autoOn = AutoExposureTicked();
  t = autoOn ? 0 : time;
  g = autoOn ? 0 : gain;
  return true;
}

bool CCameraCaptureDlg::ApplyCameraExposure(bool autoOn, uint32_t t, uint16_t g) {
  if (!*capture || !exposureControl) return false;
  auto* a = ControlAs<QCheckBox>(kAuto);
  if (a->isEnabled() && a->isChecked() != autoOn) {
    // The box is set first and OnAuto called by hand, so that the camera has left automatic mode
    // before time and gain are written.
    a->setChecked(autoOn);
    OnAuto();
  }
  if (autoOn) return true;
  // Uses the limits of the last ReadExposure. A stored 60 s on a Kf camera, whose limit is 10 s,
  // is put back as 10 s.
  PutTime(std::clamp(t, timeMin, timeMax));
  if (gainControl) PutGain(std::clamp(g, gainMin, gainMax));
  ShowExposure();
  return true;
}

void CCameraCaptureDlg::FillLists() {
  filling_ = true;
  auto* live = ControlAs<QComboBox>(kLive);
  auto* fmt = ControlAs<QComboBox>(kFormat);
  if (!live || !fmt) return;
  live->clear();
  fmt->clear();
  if (IPylvex* cam = Native()) {
    unsigned index = 0;
    cam->get_eSize(&index);
    // The row number is the camera's resolution index, which OnLive later sends as it is, so no
    // entry may be skipped or sorted.
    for (uint32_t i = 0; i < model->preview && i < 16; ++i)
      live->addItem(QStringLiteral("%1 x %2").arg(model->res[i].width).arg(model->res[i].height));
    live->setCurrentIndex(static_cast<int>(index));
    // The order matters: the row is used directly as the format code, 0 RGB24, 1 RAW, 2 RGB48.
    fmt->addItem("RGB24");
    fmt->addItem("RAW");
    if (cam->get_MaxBitDepth() > 8) fmt->addItem("RGB48");
    const int saved = theApp() ? theApp()->GetProfileInt(u"CameraCapture", u"eCapture", 0) : 0;
    // The saved format may come from another camera. A saved 2 on an 8-bit camera, which has just
    // two rows, falls back to RGB24.
    format_ = saved >= 0 && saved < fmt->count() ? saved : 0;
    fmt->setCurrentIndex(format_);
  } else if (*capture) {
    CapdeckCapability* caps = nullptr;
    const int n = capdeck_get_capability(*capture, &caps);
    int w = 0, h = 0;
    capdeck_video_size(*capture, &w, &h);
    for (int i = 0; i < n; ++i) {
      live->addItem(QStringLiteral("%1 x %2").arg(caps[i].width).arg(caps[i].height));
      // If no row has the current video size, the first one stays selected, as Qt selects the
      // first item added to an empty list.
      if (caps[i].width == w && caps[i].height == h) live->setCurrentIndex(i);
    }
    capdeck_free_capability(caps);
    fmt->addItem("RGB24");
    format_ = 0;
  }
  live->setEnabled(live->count() > 1);
  fmt->setEnabled(fmt->count() > 1);
  filling_ = false;
}

void CCameraCaptureDlg::OnCameraChanged() {
  const bool open = *capture != nullptr;
  // Everything is switched on first; FillLists, ReadExposure and ShowExposure then switch off what
  // this camera lacks. Done after them, this loop would undo that.
  for (int id : {kLive, kFormat, kSnap, kRecord, kAuto, kTimeSlider, kGainSlider, kTimeButton, kGainButton})
    GetDlgItem(id).EnableWindow(open);
  if (!open) return;
  FillLists();
  // The callback is in place before the first read, so a change that follows the read still brings
  // a message and another read.
  if (IPylvex* cam = Native()) cam->put_ExpoCallback(&PostExposureCallbackMessage, m_hWnd);
  ReadExposure();
  ShowExposure();
}

void CCameraCaptureDlg::OnLockChanged(BOOL, DWORD) {
  if (!*capture) return;
  // The arguments are ignored and the whole lock mask is asked, because clearing one bit must not
  // free the lists while another still holds them. A list with a single entry stays disabled even
  // when unlocked.
  const bool busy = Locked(lock_bit::kRecording | lock_bit::kSizeChange | lock_bit::kStill | lock_bit::kAutoCapture);
  GetDlgItem(kLive).EnableWindow(!busy && ControlAs<QComboBox>(kLive)->count() > 1);
  GetDlgItem(kFormat).EnableWindow(!busy && ControlAs<QComboBox>(kFormat)->count() > 1);
}

void CCameraCaptureDlg::Refresh(int) {
  if (!*capture) return;
  ReadExposure();
  ShowExposure();
}

// Runs when the window handles the posted message, not inside the camera library's callback.
LRESULT CCameraCaptureDlg::OnExposureChanged(WPARAM, LPARAM) {
  Refresh(0);
  return 0;
}

void CCameraCaptureDlg::ReadExposure() {
  // Starting from no control means that a failed read disables the sliders, while the old limits
  // stay cached unused.
  exposureControl = gainControl = false;
  bool autoOn = false, autoAvailable = false;
  if (IPylvex* cam = Native()) {
    unsigned lo = 0, hi = 0, def = 0, t = 0;
    if (cam->get_ExpTimeRange(&lo, &hi, &def) >= 0 && cam->get_ExpoTime(&t) >= 0) {
      timeMin = lo;
      timeMax = hi;
      time = t;
      // A range with equal ends leaves nothing to adjust and counts as no control.
      exposureControl = hi > lo;
    }
    unsigned short glo = 0, ghi = 0, gdef = 0, g = 0;
    if (cam->get_ExpoAGainRange(&glo, &ghi, &gdef) >= 0 && cam->get_ExpoAGain(&g) >= 0) {
      gainMin = glo;
      gainMax = ghi;
      gain = g;
      gainControl = ghi > glo;
    }
    int a = 0;
    autoAvailable = cam->get_AutoExpoEnable(&a) >= 0;
    autoOn = a != 0;
  } else if (HStrelnet net = Net()) {
    const StrelnetParamRange& er = netDevice->range[STRELNET_PARA_EXPOTIME];
    const StrelnetParamRange& gr = netDevice->range[STRELNET_PARA_AGAIN];
    CScopeApp* app = theApp();
    int v = 0;
    if (app && app->net.Strelnet_get_Para) {
      if (!er.disabled && app->net.Strelnet_get_Para(net, STRELNET_PARA_EXPOTIME, &v) >= 0) {
        // The lower limit is kept at 1 or more: a device range of 0 to 33000 becomes 1 to 33000.
        timeMin = static_cast<uint32_t>(std::max(er.min, 1));
        timeMax = static_cast<uint32_t>(std::max(er.max, er.min + 1));
        time = static_cast<uint32_t>(v);
        exposureControl = true;
      }
      if (!gr.disabled && app->net.Strelnet_get_Para(net, STRELNET_PARA_AGAIN, &v) >= 0) {
        gainMin = static_cast<uint16_t>(gr.min);
        gainMax = static_cast<uint16_t>(gr.max);
        gain = static_cast<uint16_t>(v);
        gainControl = gr.max > gr.min;
      }
      if (app->net.Strelnet_get_Para(net, STRELNET_PARA_AEXPO, &v) >= 0) {
        autoAvailable = true;
        autoOn = v != 0;
      }
    }
  } else if (*kind == kKindCamera) {
    int family = 0;
    const int prop = KfExposureProperty(*familyFlags, family);
    int ms = 0;
    if (prop && GetKf(*capture, family, prop, &ms) >= 0) {
      // These limits are fixed here, 1 ms to 10 s, not asked from the camera. The property is in
      // milliseconds, so 40 is cached as 40000.
      timeMin = 1000;
      timeMax = 10000000;
      time = static_cast<uint32_t>(ms) * 1000u;
      exposureControl = true;
    }
    int g = 0;
    // Gain is offered for Kfc alone, through property 5 with fixed limits of 1 to 64.
    if (family == CAPDECK_FAMILY_KFC && capdeck_get_kfc(*capture, 5, &g) >= 0) {
      gainMin = 1;
      gainMax = 64;
      gain = static_cast<uint16_t>(g);
      gainControl = true;
    }
  }
  auto* a = ControlAs<QCheckBox>(kAuto);
  a->setEnabled(autoAvailable);
  a->setChecked(autoOn);
}

void CCameraCaptureDlg::ShowExposure() {
  // Setting a range or value makes the sliders report a change. Without this flag OnHScroll would
  // write the rounded or capped position back to the camera as a new exposure.
  filling_ = true;
  const bool manual = !AutoExposureTicked();
  auto* ts = ControlAs<QSlider>(kTimeSlider);
  auto* gs = ControlAs<QSlider>(kGainSlider);
  if (exposureControl) {
    // The slider ends at 5 s even if the camera goes further. A time of 8 s leaves it at its end,
    // while the button still shows the full 8000ms.
    const uint32_t sliderMax = std::min<uint32_t>(timeMax, 5000000u);
    ts->setRange(ExposureSliderFirst(timeMin, sliderMax), ExposureSliderLast(sliderMax));
    ts->setValue(ExposureToSliderPos(std::min(time, sliderMax), timeMin, sliderMax));
    SetDlgItemText(kTimeButton, FormatExposureTime(time));
  } else {
    SetDlgItemText(kTimeButton, u"");
  }
  if (gainControl) {
    gs->setRange(gainMin, gainMax);
    gs->setValue(gain);
    SetDlgItemInt(kGainButton, gain);
  } else {
    SetDlgItemText(kGainButton, u"");
  }
  ts->setEnabled(exposureControl && manual);
  GetDlgItem(kTimeButton).EnableWindow(exposureControl && manual);
  gs->setEnabled(gainControl && manual);
  GetDlgItem(kGainButton).EnableWindow(gainControl && manual);
  filling_ = false;
}

BOOL CCameraCaptureDlg::OnInitDialog() {
  CCameraBaseDlg::OnInitDialog();
  // Each value change becomes a WM_HSCROLL with the slider's id, sent synchronously. It fires for
  // changes made by code too, which is why OnHScroll checks filling_.
  for (int id : {kTimeSlider, kGainSlider})
    if (auto* s = ControlAs<QSlider>(id))
      QObject::connect(s, &QSlider::valueChanged, s, [this, id] { ::SendMessage(m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 0); });
  Anchor(kTimeSlider, kAnchorStretch);
  Anchor(kGainSlider, kAnchorStretch);
  return TRUE;
}

void CCameraCaptureDlg::OnHScroll(WPARAM id, LPARAM) {
  if (filling_ || !*capture) return;
  if (static_cast<int>(id) == kTimeSlider && exposureControl) {
    // Must be the same cap as in ShowExposure, or a position would stand for a different time than
    // the one it was drawn from.
    const uint32_t sliderMax = std::min<uint32_t>(timeMax, 5000000u);
    PutTime(SliderPosToExposure(ControlAs<QSlider>(kTimeSlider)->value(), timeMin, sliderMax));
  } else if (static_cast<int>(id) == kGainSlider && gainControl) {
    PutGain(static_cast<uint16_t>(ControlAs<QSlider>(kGainSlider)->value()));
  }
}

// Does no range check, so callers must pass a time within timeMin and timeMax. It updates the
// cache and the button but not the slider.
void CCameraCaptureDlg::PutTime(uint32_t t) {
  time = t;
  if (IPylvex* cam = Native()) {
    cam->put_ExpoTime(t);
  } else if (HStrelnet net = Net()) {
    if (theApp() && theApp()->net.Strelnet_put_Para) theApp()->net.Strelnet_put_Para(net, STRELNET_PARA_EXPOTIME, static_cast<int>(t));
  } else {
    int family = 0;
    // Kf cameras take whole milliseconds: 12500 microseconds is sent as 12, and anything under
    // 1000 as 1, so that 0 is not sent. The cached time keeps the finer value until the next read.
    if (const int prop = KfExposureProperty(*familyFlags, family)) PutKf(*capture, family, prop, static_cast<int>(std::max(1u, t / 1000)));
  }
  SetDlgItemText(kTimeButton, FormatExposureTime(t));
}

void CCameraCaptureDlg::PutGain(uint16_t g) {
  gain = g;
  if (IPylvex* cam = Native()) {
    cam->put_ExpoAGain(g);
  } else if (HStrelnet net = Net()) {
    if (theApp() && theApp()->net.Strelnet_put_Para) theApp()->net.Strelnet_put_Para(net, STRELNET_PARA_AGAIN, g);
  } else if (*familyFlags & family_flag::kKfc) {
    capdeck_put_kfc(*capture, 5, g);
  }
  SetDlgItemInt(kGainButton, g);
}

void CCameraCaptureDlg::OnTimeButton() {
  if (!exposureControl) return;
  uint32_t t = time;
  // The dialog offers the camera's full range, so times beyond the slider's 5 s can be entered
  // here. Cancelling leaves camera and cache as they were.
  if (!AskExposureTime(timeMin, timeMax, t, this)) return;
  PutTime(t);
  // PutTime leaves the slider where it was, so it is moved here.
  ShowExposure();
}

void CCameraCaptureDlg::OnGainButton() {
  if (!gainControl) return;
  CGainDlg d(gainMin, gainMax, gain, this);
  if (d.DoModal() != IDOK) return;
  PutGain(d.gain);
  ShowExposure();
}

void CCameraCaptureDlg::OnAuto() {
  const bool on = ControlAs<QCheckBox>(kAuto)->isChecked();
  if (IPylvex* cam = Native()) cam->put_AutoExpoEnable(on ? 1 : 0);
  else if (HStrelnet net = Net())
    if (theApp() && theApp()->net.Strelnet_put_Para) theApp()->net.Strelnet_put_Para(net, STRELNET_PARA_AEXPO, on ? 1 : 0);
  // Locks or frees the manual controls to match the new mode, before the pane is told.
  ShowExposure();
  pane.PostAutoExposureState();
}

void CCameraCaptureDlg::OnLive() {
  if (filling_) return;
  const int i = ControlAs<QComboBox>(kLive)->currentIndex();
  if (i < 0) return;
  // The resolution is not changed here; the main window gets the row number and does it.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgSelectResolution, static_cast<WPARAM>(i), 0);
}

void CCameraCaptureDlg::OnFormat() {
  if (filling_) return;
  format_ = std::max(0, ControlAs<QComboBox>(kFormat)->currentIndex());
  // When the camera refuses the format, list and cache go back to RGB24, with filling_ set so that
  // this handler does not run again for that change.
  if (capdeck_put_capture(*capture, format_) < 0) {
    format_ = 0;
    filling_ = true;
    ControlAs<QComboBox>(kFormat)->setCurrentIndex(0);
    filling_ = false;
  }
  // Saved after the fallback, so a refused format is not remembered for the next camera.
  if (theApp()) theApp()->WriteProfileInt(u"CameraCapture", u"eCapture", format_);
}

void CCameraCaptureDlg::OnSnap() {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ids::kCmdCaptureImage);
}

void CCameraCaptureDlg::OnRecord() {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ids::kCmdRecord);
}
