/*
 * Builds and registers the camera pane's groups for sampling, frame rate, bit rate, codec, black
 * level, sharpening, noise reduction and digital binning. Each dialog owns a presenter:
 * OnCameraChanged gives it the open camera, user input reaches it through the message map, and
 * Show copies its state back into the controls. In the slider and list dialogs showing_ is set
 * while controls are filled, so that these changes are not taken for user input.
 * RegisterSettingDialogs registers the templates first, then each group with a factory and a test
 * that decides whether the open camera gets it.
 */
#include "camera/setting_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "camera/balance_dlg.h"
#include "camera/trigger.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/resource.h"

namespace {

// Some numbers occur twice, such as 1141 for kRateValue and kMinimumLabel or 1143 for kList and
// kMethod. This works because no template uses both, so an id has to be unique only within its
// dialog.
constexpr int kBin = 1394, kSkip = 1395, kSlider = 1409, kHigh = 1314, kHint = 1104, kRateValue = 1141,
              kRateRange = 1182, kBandwidthSlider = 1646, kBandwidthValue = 1177, kFullBandwidth = 1145,
              kBpsMinimum = 1337, kBpsMaximum = 1341, kBpsCurrent = 1576, kBpsDefaults = 1344, kList = 1143,
              kCodecDefaults = 1352, kValue = 1552, kMaximum = 1698, kMinimumLabel = 1141, kMethod = 1143,
              kNumber = 1147;
constexpr int kOptionBlackLevel = 21, kOptionSharpen = 30, kOptionDenoise = 53, kOptionBinning = 23;

// A slider with its value text at the right.
void SliderRow(DialogBuilder& b, int slider, int value, int lo, int hi) {
  b.BeginRow();
  b.Slider(slider, lo, hi);
  // The width is reserved for "0000.0", so the slider does not change length as the number gains
  // digits.
  b.Label(value, u"0")->setMinimumWidth(b.root()->fontMetrics().horizontalAdvance(QStringLiteral("0000.0")));
  b.EndRow();
}

// The texts under a slider: at its left, in the middle and at its right.
void EndsRow(DialogBuilder& b, int left, const char16_t* leftText, int middle, int right, const char16_t* rightText) {
  b.BeginRow();
  b.Label(left, leftText);
  b.Stretch();
  // Id 0 means no middle text; a single stretch then pushes the two outer labels apart.
  if (middle) {
    b.Label(middle, u"0");
    b.Stretch();
  }
  b.Label(right, rightText);
  b.EndRow();
}

void CentredButton(DialogBuilder& b, int id) {
  b.BeginRow();
  // Equal stretches on both sides keep the button in the middle at any width.
  b.Stretch();
  b.Button(id, u"Defaults");
  b.Stretch();
  b.EndRow();
}

void Hint(DialogBuilder& b, const char16_t* text) { b.Label(kHint, text)->setWordWrap(true); }

void BuildTemplates() {
  RegisterDialogTemplate({kDlgCameraSample, "IDD_CAMERASAMPLE", u"Sampling", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Radio(kBin, u"Bin", true);
                            b.Radio(kSkip, u"Skip");
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgCameraSpeed, "IDD_CAMERASPEED", u"Frame Rate", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"Low");
                            // The range 0 to 1 only fills the template; Show sets the real one
                            // from the presenter.
                            b.Slider(kSlider, 0, 1);
                            b.Label(kHigh, u"High");
                            b.EndRow();
                            Hint(b, u"A lower level eases a slow USB connection.");
                          }});
  RegisterDialogTemplate({kDlgCameraPrecise, "IDD_CAMERASPEED", u"Frame Rate", [](DialogBuilder& b) {
                            b.Label(IDC_STATIC, u"Frame Rate:");
                            SliderRow(b, kSlider, kRateValue, 0, 1);
                            b.Label(kRateRange, u"");
                            b.Label(IDC_STATIC, u"Bandwidth:");
                            b.BeginRow();
                            b.Slider(kBandwidthSlider, 1, 100);
                            b.Label(kBandwidthValue, u"0");
                            b.Label(kFullBandwidth, u"100%");
                            b.EndRow();
                            Hint(b, u"The frame-rate range depends on the bandwidth.");
                          }});
  RegisterDialogTemplate({kDlgCameraBps, "IDD_CAMERASPEED", u"Bit Rate", [](DialogBuilder& b) {
                            b.Slider(kSlider, 0, 1);
                            EndsRow(b, kBpsMinimum, u"0", kBpsCurrent, kBpsMaximum, u"0");
                            CentredButton(b, kBpsDefaults);
                          }});
  RegisterDialogTemplate({kDlgCameraCodec, "IDD_CAMERACODEC", u"Codec", [](DialogBuilder& b) {
                            b.Combo(kList);
                            CentredButton(b, kCodecDefaults);
                          }});
  RegisterDialogTemplate({kDlgCameraBlackLevel, "IDD_CAMERABLACKLEVEL", u"Black Level", [](DialogBuilder& b) {
                            SliderRow(b, kSlider, kValue, 0, 31);
                            EndsRow(b, IDC_STATIC, u"0", 0, kMaximum, u"31");
                          }});
  // Both dialogs share one layout. The builder captures nothing and so cannot tell them apart;
  // CCameraUsmDlg::OnInitDialog fills in the texts that differ.
  for (int id : {kDlgCameraUsm, kDlgCameraNr})
    RegisterDialogTemplate({id, id == kDlgCameraUsm ? "IDD_CAMERAUSM" : "IDD_CAMERANR",
                            id == kDlgCameraUsm ? u"Sharpening" : u"Noise Reduction", [](DialogBuilder& b) {
                              SliderRow(b, kSlider, kValue, 0, 1);
                              EndsRow(b, kMinimumLabel, u"0", 0, kMaximum, u"0");
                            }});
  RegisterDialogTemplate({kDlgCameraBinning, "IDD_CAMERABINNING", u"Digital Binning", [](DialogBuilder& b) {
                            b.Field(u"Method:", b.Combo(kMethod));
                            b.Field(u"Number:", b.Combo(kNumber));
                          }});
}

// The library camera's option reads (the groups are shown only for cameras that have the option).
bool Reads(const OpenCameraState& s, int option) {
  // The value read is dropped; a non-negative result is what counts as having the option.
  int v = 0;
  IPylvex* cam = s.Native();
  return cam && cam->get_Option(option, &v) >= 0;
}
// Net() is tested first, so the range table is consulted only with a network device open.
bool NetHas(const OpenCameraState& s, int code) { return s.Net() && !s.netDevice.range[code].disabled; }
bool NewerKfb(const OpenCameraState& s) {
  return s.kind == kKindCamera && (s.familyFlags & family_flag::kKfb) && (s.familyFlags & family_flag::kKfbNewer);
}
bool Kfc(const OpenCameraState& s) { return s.kind == kKindCamera && (s.familyFlags & family_flag::kKfc); }
bool PreciseModel(const OpenCameraState& s) { return s.Native() && (s.model.flag & model_flag::kPreciseFrameRate); }
// Two routes lead to sampling: a library camera whose mode can be read, or a network device whose
// bin/skip parameter is not disabled.
bool SamplingShown(const OpenCameraState& s) {
  int v = 0;
  return (s.Native() && s.Native()->get_Mode(&v) >= 0) || NetHas(s, STRELNET_PARA_BINSKIP);
}
// The newer Kfb cameras offer the bit rate when the library gives its range.
bool KfbBitRate(const OpenCameraState& s) {
  int lo = 0, hi = 0, d = 0;
  // The family flags and the capture handle are checked before the library is asked. The range
  // itself is dropped here; this only answers whether there is one.
  return NewerKfb(s) && s.capture && capdeck_range_kfb(s.capture, 50, &lo, &hi, &d) >= 0;
}

QComboBox* Combo(CDialog& d, int id) { return d.ControlAs<QComboBox>(id); }

}  // namespace

// Created on the first call and then shared: the codec and binning dialogs point at this same
// object, so whatever is set on it acts on both.
LiveSettingPort& SettingLivePort() {
  static LiveSettingPort port;
  return port;
}

void RegisterSettingDialogs() {
  // Comes before the groups because the dialogs their factories create refer to these templates by
  // id.
  BuildTemplates();
  // Takes the factory and the test as generic parameters, so that both lambdas and plain functions
  // such as SamplingShown fit.
  auto group = [](const char* key, const char16_t* english, const char* role, int order, auto make, auto shown) {
    RegisterCameraGroup({key, english, role, order, make, shown});
  };
  group("ids_sampling", u"Sampling", "sampling", 20,
        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraSampleDlg(p); }, SamplingShown);
  // One frame-rate group: the level for most library cameras, the precise rate for those that have it.
  group("ids_framerate", u"Frame Rate", "framerate", 21,
        [](CCameraPane& p) -> CCameraBaseDlg* {
          // The two tests exclude each other and together cover every camera with a native
          // interface, which is just the condition of the group below. A third variant would have
          // to narrow one of them.
          return new CCameraBalanceGroupDlg(
              p, {{[](CCameraPane& q) -> CCameraBaseDlg* { return new CCameraSpeedDlg(q); },
                   [](const OpenCameraState& s) { return s.Native() && !PreciseModel(s); }},
                  {[](CCameraPane& q) -> CCameraBaseDlg* { return new CCameraPreciseDlg(q); }, PreciseModel}});
        },
        [](const OpenCameraState& s) { return s.Native() != nullptr; });
  group("ids_bpsmb", u"Bit Rate", "bitrate", 23, [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraBpsDlg(p); },
        [](const OpenCameraState& s) { return NetHas(s, STRELNET_PARA_BITRATE) || KfbBitRate(s); });
  group("ids_codec", u"Codec", "codec", 24, [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraCodecDlg(p); },
        [](const OpenCameraState& s) { return NetHas(s, STRELNET_PARA_CODEC) || Kfc(s); });
  // This group and the three after it are offered when a trial read of their option succeeds, not
  // by a model flag.
  group("ids_digbin", u"Digital Binning", "binning", 25,
        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraBinningDlg(p); },
        [](const OpenCameraState& s) { return Reads(s, kOptionBinning); });
  group("ids_bl", u"Black Level", "blacklevel", 46,
        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraBlackLevelDlg(p); },
        [](const OpenCameraState& s) { return Reads(s, kOptionBlackLevel); });
  group("ids_sharpen", u"Sharpening", "sharpen", 47,
        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraUsmDlg(p, false); },
        [](const OpenCameraState& s) { return Reads(s, kOptionSharpen); });
  group("ids_den", u"Noise Reduction", "denoise", 48,
        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraUsmDlg(p, true); },
        [](const OpenCameraState& s) { return Reads(s, kOptionDenoise); });
}

// ---- the base ----

ISettingCamera* CCameraSettingDlg::SettingCamera() {
  IPylvex* cam = Native();
  if (!cam) return nullptr;
  if (!native_ || for_ != cam) {
    native_ = std::make_unique<PylvexSettingCamera>(cam);
    for_ = cam;
  }
  return native_.get();
}

INetSettings* CCameraSettingDlg::NetSettings() {
  HStrelnet net = Net();
  // The wrapper is built on the application's net object, so without an application there is none
  // to give.
  if (!net || !theApp()) return nullptr;
  // for_ is shared with SettingCamera, so it names the source of whichever wrapper was built last.
  if (!net_ || for_ != net) {
    net_ = std::make_unique<StrelnetSettings>(theApp()->net, net, *netDevice);
    for_ = net;
  }
  return net_.get();
}

// Turns a Qt slider's valueChanged into WM_HSCROLL for the message map. wParam carries the control
// id, not a scroll code and position as in Win32, so handlers read the value from the slider
// itself. Ids without a slider are skipped.
void CCameraSettingDlg::ForwardSliders(std::initializer_list<int> ids) {
  for (int id : ids)
    if (auto* s = ControlAs<QSlider>(id))
      QObject::connect(s, &QSlider::valueChanged, s, [this, id] {
        // Without this test, each setValue in Show would come back as a user's move and be written
        // to the camera.
        if (!showing_) ::SendMessage(m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 0);
      });
}

void CCameraSettingDlg::ShowSlider(int id, int lo, int hi, int position, bool enabled) {
  if (auto* s = ControlAs<QSlider>(id)) {
    // The range goes first because setValue clamps to the range in force: with 0 to 1 still set,
    // position 40 would end up as 1. Both calls can emit valueChanged, so callers set showing_
    // around this.
    s->setRange(lo, hi);
    s->setValue(position);
    s->setEnabled(enabled);
  }
}

// ---- sampling ----

GL_MESSAGE_MAP(CCameraSampleDlg, CDialog, [](MessageMapOf<CCameraSampleDlg>& m) {
  m.Command(kBin, &CCameraSampleDlg::OnBin);
  m.Command(kSkip, &CCameraSampleDlg::OnSkip);
})

CCameraSampleDlg::CCameraSampleDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraSample, p) {}

BOOL CCameraSampleDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  // A value arriving from the network device goes to the presenter first and then to the buttons,
  // just as a user's choice does.
  pane.ListenNetworkParam(STRELNET_PARA_BINSKIP, this, [this](int v) {
    sampling.OnNetworkParam(v);
    Show();
  });
  return TRUE;
}

void CCameraSampleDlg::OnCameraChanged() {
  ISettingCamera* cam = SettingCamera();
  // A library camera takes precedence; the network settings are looked up only without one. With
  // neither, the presenter gets two null pointers.
  sampling.OnCameraChanged(cam, cam ? nullptr : NetSettings());
  Show();
}

void CCameraSampleDlg::Show() {
  GetDlgItem(kBin).EnableWindow(sampling.enabled);
  GetDlgItem(kSkip).EnableWindow(sampling.enabled);
  // While disabled, the two buttons keep their last marks.
  if (!sampling.enabled) return;
  CheckDlgButton(kBin, sampling.skip ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(kSkip, sampling.skip ? BST_CHECKED : BST_UNCHECKED);
}

void CCameraSampleDlg::Pick(bool skip) {
  // Show then marks the buttons by sampling.skip and not by the argument, so they follow what the
  // presenter holds after the choice.
  sampling.Choose(skip);
  Show();
}

// ---- frame-rate level ----

GL_MESSAGE_MAP(CCameraSpeedDlg, CDialog, [](MessageMapOf<CCameraSpeedDlg>& m) {
  m.On(WM_HSCROLL, &CCameraSpeedDlg::OnScroll);
})

CCameraSpeedDlg::CCameraSpeedDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraSpeed, p) {}

BOOL CCameraSpeedDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  // Connected after the base class has set the dialog up, since ForwardSliders needs the slider to
  // exist.
  ForwardSliders({kSlider});
  Anchor(kSlider, kAnchorStretch);
  Anchor(kHigh, kAnchorRight);
  Anchor(kHint, kAnchorStretch);
  return TRUE;
}

void CCameraSpeedDlg::OnCameraChanged() {
  speed.OnCameraChanged(SettingCamera(), ModelFlags());
  Show();
}

void CCameraSpeedDlg::Refresh(int) {
  speed.Refresh();
  Show();
}

void CCameraSpeedDlg::Show() {
  showing_ = true;
  ShowSlider(kSlider, 0, speed.maximum, speed.position, speed.enabled);
  showing_ = false;
}

LRESULT CCameraSpeedDlg::OnScroll(WPARAM, LPARAM) {
  // No Show follows: the slider is the one control that displays the level, and it already stands
  // where the user put it.
  speed.OnSlider(ControlAs<QSlider>(kSlider)->value());
  return 0;
}

// ---- precise frame rate ----

GL_MESSAGE_MAP(CCameraPreciseDlg, CDialog, [](MessageMapOf<CCameraPreciseDlg>& m) {
  m.On(WM_HSCROLL, &CCameraPreciseDlg::OnScroll);
  m.On(kMsgPreciseRefresh, &CCameraPreciseDlg::OnRefresh);
})

CCameraPreciseDlg::CCameraPreciseDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraPrecise, p) {}

BOOL CCameraPreciseDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  ForwardSliders({kSlider, kBandwidthSlider});
  // The rate and bandwidth numbers below are centred, while these controls grow with the pane.
  for (int id : {kSlider, kBandwidthSlider, kHint, kRateRange}) Anchor(id, kAnchorStretch);
  Anchor(kRateValue, kAnchorCentre);
  Anchor(kBandwidthValue, kAnchorCentre);
  return TRUE;
}

void CCameraPreciseDlg::OnCameraChanged() {
  precise.OnCameraChanged(SettingCamera(), ModelFlags());
  Show();
}

void CCameraPreciseDlg::Refresh(int) {
  precise.Refresh();
  Show();
}

void CCameraPreciseDlg::OnLockChanged(BOOL, DWORD bits) {
  // Only the size-change bit leads to a new reading; other lock changes leave the frame rate as
  // shown.
  if (bits & lock_bit::kSizeChange) Refresh(0);
}

LRESULT CCameraPreciseDlg::OnRefresh(WPARAM, LPARAM) {
  Refresh(0);
  return 0;
}

void CCameraPreciseDlg::Show() {
  showing_ = true;
  ShowSlider(kSlider, precise.minimum, precise.maximum, precise.current, precise.enabled);
  // The bandwidth scale is fixed, unlike the rate slider, whose limits come from the presenter and
  // can change with each call.
  ShowSlider(kBandwidthSlider, 1, 100, precise.bandwidth, precise.enabled);
  SetDlgItemText(kRateRange, precise.rangeText);
  SetDlgItemText(kRateValue, precise.valueText);
  SetDlgItemText(kBandwidthValue, precise.bandwidthText);
  showing_ = false;
}

LRESULT CCameraPreciseDlg::OnScroll(WPARAM id, LPARAM) {
  // Both sliders arrive through the same message; the id that ForwardSliders put into wParam tells
  // which one moved.
  const int v = ControlAs<QSlider>(static_cast<int>(id))->value();
  if (static_cast<int>(id) == kSlider) precise.OnRateSlider(v);
  else precise.OnBandwidthSlider(v);
  // A bandwidth move can shift the limits of the rate slider, so the whole dialog is shown again
  // and not just the moved control.
  Show();
  return 0;
}

// ---- bit rate ----

GL_MESSAGE_MAP(CCameraBpsDlg, CDialog, [](MessageMapOf<CCameraBpsDlg>& m) {
  m.On(WM_HSCROLL, &CCameraBpsDlg::OnScroll);
  m.Command(kBpsDefaults, &CCameraBpsDlg::OnDefaults);
})

CCameraBpsDlg::CCameraBpsDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraBps, p) {}

BOOL CCameraBpsDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  ForwardSliders({kSlider});
  // A drag reports many values but ends once. Release is connected separately so that the
  // presenter learns when the drag is over.
  if (auto* s = ControlAs<QSlider>(kSlider))
    QObject::connect(s, &QSlider::sliderReleased, s, [this] {
      bitRate.OnDragEnded();
      Show();
    });
  pane.ListenNetworkParam(STRELNET_PARA_BITRATE, this, [this](int v) {
    bitRate.OnNetworkParam(v);
    Show();
  });
  Anchor(kSlider, kAnchorStretch);
  Anchor(kBpsMaximum, kAnchorRight);
  Anchor(kBpsDefaults, kAnchorCentre);
  return TRUE;
}

void CCameraBpsDlg::OnCameraChanged() {
  INetSettings* net = NetSettings();
  // A network device comes first. The capture handle is passed only when there is none and the
  // camera reports a bit-rate range; otherwise both arguments are null.
  bitRate.OnCameraChanged(net, !net && KfbBitRate(pane.State()) ? *capture : nullptr);
  Show();
}

void CCameraBpsDlg::Show() {
  showing_ = true;
  ShowSlider(kSlider, bitRate.minimum, bitRate.maximum, bitRate.current, bitRate.enabled);
  SetDlgItemText(kBpsMinimum, bitRate.minimumText);
  SetDlgItemText(kBpsMaximum, bitRate.maximumText);
  SetDlgItemText(kBpsCurrent, bitRate.currentText);
  GetDlgItem(kBpsDefaults).EnableWindow(bitRate.enabled);
  showing_ = false;
}

LRESULT CCameraBpsDlg::OnScroll(WPARAM, LPARAM) {
  auto* s = ControlAs<QSlider>(kSlider);
  // Show moves the slider to bitRate.current, so the presenter has to take in the new value first,
  // or the handle would jump back during a drag.
  bitRate.OnSlider(s->value());
  // A click or a key moves without a drag: it ends at once.
  if (!s->isSliderDown()) bitRate.OnDragEnded();
  Show();
  return 0;
}

void CCameraBpsDlg::OnDefaults() {
  bitRate.OnDefaults();
  Show();
}

// ---- codec ----

GL_MESSAGE_MAP(CCameraCodecDlg, CDialog, [](MessageMapOf<CCameraCodecDlg>& m) {
  m.Notify(kList, CBN_SELCHANGE, &CCameraCodecDlg::OnList);
  m.Command(kCodecDefaults, &CCameraCodecDlg::OnDefaults);
})

CCameraCodecDlg::CCameraCodecDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraCodec, p) {
  // Set in the constructor, so it is in place before the first OnCameraChanged.
  codec.live = &SettingLivePort();
}

BOOL CCameraCodecDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  pane.ListenNetworkParam(STRELNET_PARA_CODEC, this, [this](int v) {
    codec.OnNetworkParam(v);
    Show();
  });
  Anchor(kList, kAnchorStretch);
  Anchor(kCodecDefaults, kAnchorCentre);
  return TRUE;
}

void CCameraCodecDlg::OnCameraChanged() {
  INetSettings* net = NetSettings();
  // Follows the same order as the bit rate: network settings if there are any, else the capture
  // handle for a Kfc camera, else nothing.
  codec.OnCameraChanged(net, !net && Kfc(pane.State()) ? *capture : nullptr);
  Show();
}

void CCameraCodecDlg::Show() {
  showing_ = true;
  QComboBox* list = Combo(*this, kList);
  // The list is rebuilt on each call because the entries can differ between cameras. Clearing and
  // adding move the current index, hence showing_ around it; the selection is set after the
  // entries exist, and -1 leaves none chosen.
  list->clear();
  for (const WString& e : codec.entries) list->addItem(WToQt(e));
  list->setCurrentIndex(codec.selection);
  list->setEnabled(codec.enabled);
  GetDlgItem(kCodecDefaults).EnableWindow(codec.enabled);
  showing_ = false;
}

void CCameraCodecDlg::OnList() {
  // Index changes from the rebuild in Show are not choices; passed on, they could select a codec
  // nobody picked.
  if (showing_) return;
  codec.OnSelect(Combo(*this, kList)->currentIndex());
  Show();
}

void CCameraCodecDlg::OnDefaults() {
  codec.OnDefaults();
  Show();
}

// ---- black level ----

GL_MESSAGE_MAP(CCameraBlackLevelDlg, CDialog, [](MessageMapOf<CCameraBlackLevelDlg>& m) {
  m.On(WM_HSCROLL, &CCameraBlackLevelDlg::OnScroll);
  m.On(kMsgOutputFormatChanged, &CCameraBlackLevelDlg::OnFormatChanged);
})

CCameraBlackLevelDlg::CCameraBlackLevelDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraBlackLevel, p) {}

BOOL CCameraBlackLevelDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  ForwardSliders({kSlider});
  Anchor(kSlider, kAnchorStretch);
  Anchor(kValue, kAnchorRight);
  Anchor(kMaximum, kAnchorRight);
  return TRUE;
}

void CCameraBlackLevelDlg::OnCameraChanged() {
  // Takes the native interface directly, not the wrapper of SettingCamera, because
  // BlackLevelSetting reads and writes the option itself.
  black.OnCameraChanged(Native(), ModelFlags());
  Show();
}

LRESULT CCameraBlackLevelDlg::OnFormatChanged(WPARAM, LPARAM) {
  // A changed bit depth changes the maximum, so everything is read again: for a model with flag
  // 0x1000 the limit goes from 31 to 124 once the depth option reads non-zero.
  OnCameraChanged();
  return 0;
}

void CCameraBlackLevelDlg::Show() {
  showing_ = true;
  const OptionSliderState& s = black.state;
  // When the read fails, the presenter leaves its old limits in place, so the disabled slider
  // falls back to 31 and the two numbers are not touched.
  ShowSlider(kSlider, 0, s.enabled ? s.maximum : 31, s.value, s.enabled);
  if (s.enabled) {
    SetDlgItemInt(kValue, s.value);
    SetDlgItemInt(kMaximum, s.maximum);
  }
  showing_ = false;
}

LRESULT CCameraBlackLevelDlg::OnScroll(WPARAM, LPARAM) {
  black.OnSlider(ControlAs<QSlider>(kSlider)->value());
  // Shows the value the presenter kept after clamping, which updates the number beside the slider.
  Show();
  return 0;
}

// ---- sharpening and noise reduction ----

GL_MESSAGE_MAP(CCameraUsmDlg, CDialog, [](MessageMapOf<CCameraUsmDlg>& m) {
  m.On(WM_HSCROLL, &CCameraUsmDlg::OnScroll);
})

CCameraUsmDlg::CCameraUsmDlg(CCameraPane& p, bool nr)
    : CCameraSettingDlg(nr ? kDlgCameraNr : kDlgCameraUsm, p), setting(nr) {}

BOOL CCameraUsmDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  // Asked of the presenter and not stored again, so texts and option cannot disagree.
  const bool nr = setting.Option() == kOptionDenoise;
  // These limits repeat the ones in SharpenSetting::OnCameraChanged; a change there has to be made
  // here too.
  SetDlgItemText(kMaximum, nr ? u"100" : u"500");
  // The lower end also carries the "ids_dis" text in brackets after the zero.
  SetDlgItemText(kMinimumLabel, Format(u"%u (%s)", 0u, i18n_string("ids_dis")));
  ForwardSliders({kSlider});
  Anchor(kSlider, kAnchorStretch);
  Anchor(kValue, kAnchorRight);
  Anchor(kMaximum, kAnchorRight);
  return TRUE;
}

void CCameraUsmDlg::OnCameraChanged() {
  setting.OnCameraChanged(Native());
  Show();
}

void CCameraUsmDlg::Show() {
  showing_ = true;
  const OptionSliderState& s = setting.state;
  // The maximum is valid without a camera as well, since SharpenSetting sets its limits before it
  // looks at the read; the value is then 0.
  ShowSlider(kSlider, 0, s.maximum, s.value, s.enabled);
  SetDlgItemInt(kValue, s.value);
  showing_ = false;
}

LRESULT CCameraUsmDlg::OnScroll(WPARAM, LPARAM) {
  setting.OnSlider(ControlAs<QSlider>(kSlider)->value());
  Show();
  return 0;
}

// ---- digital binning ----

GL_MESSAGE_MAP(CCameraBinningDlg, CDialog, [](MessageMapOf<CCameraBinningDlg>& m) {
  m.Notify(kMethod, CBN_SELCHANGE, &CCameraBinningDlg::OnList);
  m.Notify(kNumber, CBN_SELCHANGE, &CCameraBinningDlg::OnList);
})

CCameraBinningDlg::CCameraBinningDlg(CCameraPane& p) : CCameraSettingDlg(kDlgCameraBinning, p) {
  binning.live = &SettingLivePort();
}

BOOL CCameraBinningDlg::OnInitDialog() {
  CCameraSettingDlg::OnInitDialog();
  // Adding the first item to an empty list selects it, which would otherwise reach OnList as a
  // choice before any camera is known.
  showing_ = true;
  QComboBox* number = Combo(*this, kNumber);
  // The position in the list is one less than the factor: position 0 stands for 1 and position 7
  // for 8. binning.number holds the position.
  for (unsigned n = 1; n <= 8; ++n) number->addItem(WToQt(Format(u"%u%s%u", n, i18n_string("ids_mul"), n)));
  QComboBox* method = Combo(*this, kMethod);
  // The order is fixed by Show and OnList, which both take position 1 as averaging.
  method->addItem(WToQt(i18n_string("ids_sk")));
  method->addItem(WToQt(i18n_string("ids_avg")));
  number->setCurrentIndex(0);
  method->setCurrentIndex(0);
  showing_ = false;
  Anchor(kMethod, kAnchorStretch);
  Anchor(kNumber, kAnchorStretch);
  return TRUE;
}

void CCameraBinningDlg::OnCameraChanged() {
  binning.OnCameraChanged(SettingCamera());
  Show();
}

void CCameraBinningDlg::Refresh(int) {
  binning.Refresh();
  Show();
}

void CCameraBinningDlg::OnLockChanged(BOOL, DWORD bits) {
  // Hands over the bits of this change, the mask as it stands now and the trigger state as a plain
  // number; the presenter decides from the three what stays enabled.
  binning.OnLockChanged(bits, *lockMask, static_cast<int>(pane.Trigger().state));
  Show();
}

void CCameraBinningDlg::Show() {
  showing_ = true;
  Combo(*this, kMethod)->setCurrentIndex(binning.average ? 1 : 0);
  Combo(*this, kNumber)->setCurrentIndex(binning.number);
  GetDlgItem(kMethod).EnableWindow(binning.enabled);
  // The number needs both flags, so it can be locked while the method stays open to change.
  GetDlgItem(kNumber).EnableWindow(binning.enabled && binning.numberEnabled);
  showing_ = false;
}

void CCameraBinningDlg::OnList() {
  // Show sets both lists, so without this a refresh would be written back as a new setting.
  if (showing_) return;
  // Both lists share this handler and are passed on together, so it does not matter which of them
  // changed.
  binning.OnListChanged(Combo(*this, kMethod)->currentIndex() == 1, Combo(*this, kNumber)->currentIndex());
  Show();
}
