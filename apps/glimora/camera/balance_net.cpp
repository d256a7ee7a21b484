/*
 * Translates camera parameters into plain dialog state and user actions back into camera writes,
 * for network cameras and for UVC cameras. Each balance object is primed by OnCameraChanged, which
 * stores the camera access, clears the drag flags and decides which controls are enabled; the
 * other handlers rely on what it stored. Slider moves go straight to the camera and mark a drag.
 * While a drag lasts, OnNotify leaves the dragged value alone, and on release the network paths
 * read back what the camera really holds. UVC cameras go through UvcWbControl and are followed by
 * Poll instead of notifications.
 */
#include "camera/balance_net.h"

#include <algorithm>

#include "camera/camera_types.h"

namespace {

constexpr int kTemp = STRELNET_PARA_TEMP, kTint = STRELNET_PARA_TINT, kAwb = STRELNET_PARA_AWB;
// Indexed by channel, 0 red, 1 green, 2 blue, in step with the gain, range, usable and drag arrays
// of NetGainBalance.
constexpr int kGainCode[3] = {STRELNET_PARA_WBGAIN_R, STRELNET_PARA_WBGAIN_G, STRELNET_PARA_WBGAIN_B};
constexpr int kFallbackTemperature = 6503, kFallbackTint = 1000;

}  // namespace

// On failure value is left untouched, so callers load it with a fallback first and may ignore the
// result. A negative return from the library counts as failure.
bool NetAccess::Read(int code, int& value) const {
  if (!Open() || !Present(code)) return false;
  int v = 0;
  if (get(h, code, &v) < 0) return false;
  value = v;
  return true;
}

// A closed camera or an absent parameter drops the write silently, and the library's result is not
// reported, so callers learn the real value only by reading it back.
void NetAccess::Write(int code, int value) const {
  if (Open() && Present(code)) put(h, code, value);
}

// ---- temperature and tint ----

void NetTempTintBalance::OnCameraChanged(const NetAccess& camera) {
  cam_ = camera;
  dragging_[0] = dragging_[1] = false;
  // An absent automatic parameter whose default is nonzero means the camera is fixed in automatic
  // mode. Manual temperature and tint would have no effect, so the whole dialog counts as
  // unusable. Range dereferences the device record, hence the Open test before it.
  const bool awbForcedOn = cam_.Open() && !cam_.Present(kAwb) && cam_.Range(kAwb).def != 0;
  usable_ = Ours() && cam_.Present(kTemp) && cam_.Present(kTint) && !awbForcedOn;
  const bool on = Ours() && cam_.colour && usable_;
  state.sliders = state.defaults = on;
  const bool awb = on && cam_.Present(kAwb);
  const bool continuousAwb = cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS);
  // The dialog's kind and the camera's flag must agree: the one-push button needs a camera without
  // continuous automatic, the tick box one with it. At most one of the two is offered.
  state.onePush = !continuous_ && awb && !continuousAwb;
  state.autoBox = continuous_ && awb && continuousAwb;
  state.autoTicked = false;
  Refresh();
}

void NetTempTintBalance::Refresh() {
  if (!Ours()) return;
  // A failed temperature read keeps both shown values. If only the tint read fails, the tint shows
  // 1000, because Read leaves n as it was.
  int t = kFallbackTemperature, n = kFallbackTint;
  if (cam_.Read(kTemp, t)) {
    cam_.Read(kTint, n);
    state.temperature = t;
    state.tint = n;
  }
  int a = 0;
  if (continuous_ && cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS) && cam_.Read(kAwb, a)) state.autoTicked = a != 0;
}

// The shown value follows the slider even when no usable camera is open; only the drag mark and
// the write are guarded. which also indexes dragging_, so it must be 0 or 1.
void NetTempTintBalance::OnSlider(int which, int value) {
  (which == 0 ? state.temperature : state.tint) = value;
  if (!Ours() || !usable_ || !cam_.colour) return;
  dragging_[which] = true;
  cam_.Write(which == 0 ? kTemp : kTint, value);
}

// The drag flag is cleared before any early return, otherwise OnNotify would ignore this value
// from then on. If the slider was left at 7000 and the camera reads 6950, 6950 is shown; if the
// read fails, the parameter's default is.
void NetTempTintBalance::OnReleased(int which) {
  dragging_[which] = false;
  if (!Ours() || !usable_) return;
  const int code = which == 0 ? kTemp : kTint;
  int v = cam_.Range(code).def;
  cam_.Read(code, v);
  if (!dragging_[which]) (which == 0 ? state.temperature : state.tint) = v;
}

// Writing 1 only triggers the balance. The state is not changed here; new values come in through
// OnNotify or Refresh.
void NetTempTintBalance::OnWhiteBalance() {
  if (Ours() && cam_.colour && cam_.Present(kAwb) && !cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS)) cam_.Write(kAwb, 1);
}

// The sliders are locked while the camera balances continuously. Without an offered box only the
// tick is remembered and nothing is written.
void NetTempTintBalance::OnAuto(bool ticked) {
  state.autoTicked = ticked;
  if (!state.autoBox) return;
  cam_.Write(kAwb, ticked ? 1 : 0);
  state.sliders = !ticked;
}

void NetTempTintBalance::OnDefaults() {
  if (!Ours() || !usable_ || !cam_.colour) return;
  state.temperature = cam_.Range(kTemp).def;
  state.tint = cam_.Range(kTint).def;
  cam_.Write(kTemp, state.temperature);
  cam_.Write(kTint, state.tint);
}

void NetTempTintBalance::OnNotify(int code, int value) {
  if (!Ours()) return;
  if (code == kTemp && !dragging_[0]) state.temperature = value;
  if (code == kTint && !dragging_[1]) state.tint = value;
}

// ---- the UVC control ----

UvcWbControl UvcWbControl::Of(HCAPDECK handle) {
  // The handle is captured by value and must stay open as long as the control is used. With a null
  // handle each lookup gives null, so Range, Get and Put all return false.
  return UvcWbControl([handle](const PylvexGuid& iid) { return handle ? capdeck_get_interface(handle, &iid) : nullptr; });
}

// The fallback is chosen by whether the first interface exists, not by whether its call succeeds:
// once found, its failure is the final answer. The interface is released right after the call, so
// the callbacks must not keep the pointer.
template <typename OwnFn, typename AmpFn>
bool UvcWbControl::Call(OwnFn own, AmpFn amp) const {
  if (!lookup_) return false;
  if (auto* p = static_cast<IVideoProcAmp*>(lookup_(IID_IVideoProcAmp))) {
    const HRESULT r = own(p);
    p->Release();
    return r >= 0;
  }
  if (auto* p = static_cast<IAMVideoProcAmp*>(lookup_(IID_IAMVideoProcAmp))) {
    const HRESULT r = amp(p);
    p->Release();
    return r >= 0;
  }
  return false;
}

bool UvcWbControl::Range(long& lo, long& hi, long& step, long& def, long& caps) const {
  return Call([&](IVideoProcAmp* p) { return p->getRange_WhiteBalance(&lo, &hi, &step, &def, &caps); },
              [&](IAMVideoProcAmp* p) { return p->GetRange(kVideoProcAmpWhiteBalance, &lo, &hi, &step, &def, &caps); });
}

bool UvcWbControl::Get(long& value, long& flags) const {
  return Call([&](IVideoProcAmp* p) { return p->get_WhiteBalance(&value, &flags); },
              [&](IAMVideoProcAmp* p) { return p->Get(kVideoProcAmpWhiteBalance, &value, &flags); });
}

bool UvcWbControl::Put(long value, long flags) const {
  return Call([&](IVideoProcAmp* p) { return p->put_WhiteBalance(value, flags); },
              [&](IAMVideoProcAmp* p) { return p->Set(kVideoProcAmpWhiteBalance, value, flags); });
}

bool UvcOffersWhiteBalance(HCAPDECK handle) {
  long lo = 0, hi = 0, step = 0, def = 0, caps = 0;
  // A control that answers the range query but reports neither mode is turned down as well.
  return UvcWbControl::Of(handle).Range(lo, hi, step, def, caps) && (caps & (kVideoProcAmpAuto | kVideoProcAmpManual)) != 0;
}

// ---- temperature alone ----

void UvcWhiteBalance::OnCameraChanged(int kind, uint32_t familyFlags, bool colour, const UvcWbControl* control,
                                      const NetAccess& net) {
  // Own-family cameras are excluded, and net_ is emptied for anything but a network camera, so
  // Uvc() and Net() cannot both hold. The control pointer is borrowed and must stay valid until
  // the next call here.
  uvc_ = kind == kKindCamera && (familyFlags & family_flag::kOwnFamilies) == 0;
  control_ = control;
  colour_ = colour;
  net_ = kind == kKindNetwork ? net : NetAccess{};
  dragging_ = false;
  uvcCaps = 0;
  state = UvcWbState{};
  if (Uvc()) {
    long lo = 0, hi = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    if (control_->Range(lo, hi, step, def, caps)) {
      uvcCaps = static_cast<int>(caps & (kVideoProcAmpAuto | kVideoProcAmpManual));
      state.minimum = static_cast<int>(lo);
      state.maximum = static_cast<int>(hi);
      // std::clamp is undefined when its upper bound is below the lower one, so the upper bound is
      // raised first. With a reported range of 2800 to 0, both bounds become 2800 and so does the
      // value.
      state.value = std::clamp(static_cast<int>(def), state.minimum, std::max(state.minimum, state.maximum));
    }
    if (uvcCaps && control_->Get(value, flags)) {
      state.value = static_cast<int>(value);
      state.autoTicked = (flags & kVideoProcAmpAuto) != 0;
    }
    // The box switches between two modes, so it needs both. Capabilities 3 give box and slider
    // (the slider only while not automatic); 2 gives the slider without a box; 1 gives neither.
    state.autoBox = (uvcCaps & kVideoProcAmpAuto) && (uvcCaps & kVideoProcAmpManual);
    state.slider = !state.autoTicked && (uvcCaps & kVideoProcAmpManual);
    state.defaults = (uvcCaps & kVideoProcAmpManual) != 0;
    if (!uvcCaps) state.autoTicked = false;
  } else if (Net()) {
    const bool temp = net_.Present(STRELNET_PARA_TEMP), awb = net_.Present(STRELNET_PARA_AWB);
    if (temp) {
      state.minimum = net_.Range(STRELNET_PARA_TEMP).min;
      state.maximum = net_.Range(STRELNET_PARA_TEMP).max;
      net_.Read(STRELNET_PARA_TEMP, state.value);
    }
    // Without the automatic parameter the tick merely displays the fixed setting given by its
    // default, and the user cannot change it.
    if (!awb) {
      state.autoBox = false;
      state.autoTicked = net_.Range(STRELNET_PARA_AWB).def != 0;
    } else {
      // Starting at 1 makes a failed read count as automatic, which keeps the slider locked.
      int a = 1;
      net_.Read(STRELNET_PARA_AWB, a);
      state.autoBox = true;
      state.autoTicked = a != 0;
    }
    state.slider = temp && !state.autoTicked;
    state.defaults = temp || awb;
  }
}

// The value is refreshed on each poll, but tick and slider change only when the mode does. Leaving
// automatic requires the manual flag: if the camera reports flags 0, a ticked box stays ticked.
void UvcWhiteBalance::Poll() {
  if (!Uvc() || !colour_ || !uvcCaps) return;
  long value = 0, flags = 0;
  if (!control_->Get(value, flags)) return;
  state.value = static_cast<int>(value);
  const bool autoNow = (flags & kVideoProcAmpAuto) != 0;
  if (autoNow && !state.autoTicked) {
    state.autoTicked = true;
    state.slider = false;
  } else if (!autoNow && state.autoTicked && (flags & kVideoProcAmpManual)) {
    state.autoTicked = false;
    state.slider = (uvcCaps & kVideoProcAmpManual) != 0;
  }
}

void UvcWhiteBalance::OnAuto(bool ticked) {
  state.autoTicked = ticked;
  if (Uvc()) {
    if (!colour_ || !(uvcCaps & kVideoProcAmpAuto)) return;
    long lo = 0, hi = 0, step = 0, def = 0, caps = 0;
    // Either mode is set together with the control's default value, not the one on display.
    // state.value catches up at the next Poll.
    if (control_->Range(lo, hi, step, def, caps)) control_->Put(def, ticked ? kVideoProcAmpAuto : kVideoProcAmpManual);
    state.slider = !ticked && (uvcCaps & kVideoProcAmpManual);
  } else if (Net()) {
    if (!net_.colour || !net_.Present(STRELNET_PARA_AWB)) return;
    net_.Write(STRELNET_PARA_AWB, ticked ? 1 : 0);
    state.slider = !ticked && net_.Present(STRELNET_PARA_TEMP);
  }
}

void UvcWhiteBalance::OnSlider(int value) {
  if (Uvc()) {
    if (!colour_ || !(uvcCaps & kVideoProcAmpManual)) return;
    state.value = value;
    control_->Put(value, kVideoProcAmpManual);
  } else if (Net()) {
    if (!net_.colour || !net_.Present(STRELNET_PARA_AWB)) return;
    state.value = value;
    dragging_ = true;
    net_.Write(STRELNET_PARA_TEMP, value);
  }
}

// A UVC camera needs no read-back here, as Poll already follows its value.
void UvcWhiteBalance::OnReleased() {
  dragging_ = false;
  if (!Net()) return;
  int v = net_.Range(STRELNET_PARA_TEMP).def;
  net_.Read(STRELNET_PARA_TEMP, v);
  if (!dragging_) state.value = v;
}

void UvcWhiteBalance::OnDefaults() {
  if (Uvc()) {
    if (!colour_ || !(uvcCaps & kVideoProcAmpManual)) return;
    long lo = 0, hi = 0, step = 0, def = 0, caps = 0;
    if (!control_->Range(lo, hi, step, def, caps)) return;
    // A default outside the control's own range is not sent. With a range of 2000 to 15000 and a
    // default of 0, 6503 is used.
    const long value = def < lo || def > hi ? kFallbackTemperature : def;
    // A control without an automatic mode keeps manual: it would refuse the automatic flag.
    const bool automatic = (uvcCaps & kVideoProcAmpAuto) != 0;
    control_->Put(value, automatic ? kVideoProcAmpAuto : kVideoProcAmpManual);
    state.value = static_cast<int>(value);
    state.autoTicked = automatic;
    state.slider = !automatic;
  } else if (Net()) {
    if (!net_.colour) return;
    if (net_.Present(STRELNET_PARA_AWB)) {
      const int a = net_.Range(STRELNET_PARA_AWB).def;
      net_.Write(STRELNET_PARA_AWB, a);
      state.autoTicked = a != 0;
    }
    if (net_.Present(STRELNET_PARA_TEMP)) {
      state.value = net_.Range(STRELNET_PARA_TEMP).def;
      net_.Write(STRELNET_PARA_TEMP, state.value);
    }
    if (net_.Range(STRELNET_PARA_AWB).def != 0) state.slider = false;
  }
}

void UvcWhiteBalance::OnNotify(int code, int value) {
  if (Net() && code == STRELNET_PARA_TEMP && !dragging_) state.value = value;
}

// ---- gains ----

void NetGainBalance::OnCameraChanged(const NetAccess& camera) {
  cam_ = camera;
  for (bool& d : dragging_) d = false;
  state = NetGainState{};
  if (Ours()) {
    for (int c = 0; c < 3; ++c) {
      // Absent channels are skipped and keep the state's initial gain of 0 and range of -127 to
      // 127, with their slider disabled.
      state.usable[c] = cam_.Present(kGainCode[c]);
      if (!state.usable[c]) continue;
      state.minimum[c] = cam_.Range(kGainCode[c]).min;
      state.maximum[c] = cam_.Range(kGainCode[c]).max;
      cam_.Read(kGainCode[c], state.gain[c]);
    }
    int a = 0;
    // Automatic values other than 1 and 2 count as manual, and so does a failed read, since the
    // fresh state starts in manual mode.
    if (style_ == NetGainStyle::kModes && cam_.Has(STRELNET_FLAG_WB_ROI) && cam_.Read(kAwb, a))
      state.mode = a == 1 ? NetWbMode::kGlobalAuto : a == 2 ? NetWbMode::kRoi : NetWbMode::kManual;
    // The box shows the camera's setting (read once here; clicks write it).
    if (style_ == NetGainStyle::kCheck && cam_.Read(kAwb, a)) state.autoTicked = a != 0;
  }
  const bool awb = Ours() && cam_.Present(kAwb) && AnyUsable();
  const bool continuous = cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS);
  state.onePush = style_ == NetGainStyle::kOnce && awb && !continuous;
  state.autoBox = style_ == NetGainStyle::kCheck && awb && continuous;
  state.radios = style_ == NetGainStyle::kModes && cam_.Open() && cam_.Has(STRELNET_FLAG_WB_ROI);
  // Must come last, as it depends on the usable channels and the mode set above.
  EnableSliders();
}

// Only a three-mode dialog on a camera with the ROI flag can lock the sliders; in the other cases
// each usable channel stays adjustable.
void NetGainBalance::EnableSliders() {
  const bool modes = style_ == NetGainStyle::kModes && cam_.Has(STRELNET_FLAG_WB_ROI);
  const bool manual = !modes || state.mode == NetWbMode::kManual;
  for (int c = 0; c < 3; ++c) state.slider[c] = state.usable[c] && manual;
  state.defaults = AnyUsable() && manual;
}

// channel is not checked and must be 0 to 2. Drags are tracked per channel, so notifications for
// the other two gains still get through.
void NetGainBalance::OnSlider(int channel, int value) {
  if (!Ours() || !state.usable[channel]) return;
  dragging_[channel] = true;
  state.gain[channel] = value;
  cam_.Write(kGainCode[channel], value);
}

void NetGainBalance::OnReleased(int channel) {
  dragging_[channel] = false;
  if (!Ours() || !state.usable[channel]) return;
  int v = cam_.Range(kGainCode[channel]).def;
  cam_.Read(kGainCode[channel], v);
  if (!dragging_[channel]) state.gain[channel] = v;
}

void NetGainBalance::OnWhiteBalance() {
  if (style_ == NetGainStyle::kOnce && Ours() && !cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS)) cam_.Write(kAwb, 1);
}

void NetGainBalance::OnAuto(bool ticked) {
  state.autoTicked = ticked;
  if (style_ == NetGainStyle::kCheck && Ours() && cam_.Has(STRELNET_FLAG_AWB_CONTINUOUS)) cam_.Write(kAwb, ticked ? 1 : 0);
}

void NetGainBalance::OnMode(NetWbMode mode) {
  if (!state.radios) return;
  state.mode = mode;
  // The enum's numbers are what the camera receives, 2 for ROI for example, and OnCameraChanged
  // maps them back, so they must not be renumbered.
  cam_.Write(kAwb, static_cast<int>(mode));
  EnableSliders();
  // Called after the mode is written and the sliders are set, so the callback sees the finished
  // state. It may be left empty.
  if (postRoiState) postRoiState();
}

// The mode is not checked here; state.defaults is what withholds this action outside manual mode.
void NetGainBalance::OnDefaults() {
  if (!Ours()) return;
  for (int c = 0; c < 3; ++c) {
    if (!state.usable[c]) continue;
    state.gain[c] = cam_.Range(kGainCode[c]).def;
    cam_.Write(kGainCode[c], state.gain[c]);
  }
}

void NetGainBalance::OnNotify(int code, int value) {
  if (!Ours()) return;
  for (int c = 0; c < 3; ++c)
    if (code == kGainCode[c] && !dragging_[c]) state.gain[c] = value;
}
