/*
 * Turns what the user does in a balance dialog into writes to the camera, and the camera's answers
 * into the plain state structs the dialogs draw. In each class OnCameraChanged comes first: it
 * stores the pointer or handle, null when there is nothing to serve, and the later calls test it
 * before touching the camera. A negative return marks a failed read. The results of writes are not
 * checked, so after an action the state holds what was asked for until the next read. There is no
 * locking, so each object has to be used from one thread.
 */
#include "camera/balance.h"

#include <chrono>
#include <thread>

// ---- colour temperature and tint ----

void NativeTempTintBalance::OnCameraChanged(IPylvex* camera, bool colour) {
  cam_ = camera;
  colour_ = colour;
  // A monochrome camera is still stored in cam_, but with every control off. That is why
  // OnWhiteBalance tests colour_ as well as the pointer.
  state.sliders = state.defaults = state.onePush = camera && colour;
  Refresh();
}

void NativeTempTintBalance::Refresh() {
  if (!cam_) return;
  int t = kDefaultTemperature, n = kDefaultTint;
  // The answer goes to locals first, so a failed read leaves the shown values as they were.
  if (cam_->get_TempTint(&t, &n) < 0) return;
  state.temperature = t;
  state.tint = n;
}

void NativeTempTintBalance::OnSlider(int temperature, int tint) {
  state.temperature = temperature;
  state.tint = tint;
  if (cam_) cam_->put_TempTint(temperature, tint);
}

void NativeTempTintBalance::OnWhiteBalance(PylvexTempTintCallback callback, void* ctx) {
  if (cam_ && colour_) cam_->AwbOnce(callback, ctx);
}

// Only takes over the one-push result for display; nothing is written back to the camera.
void NativeTempTintBalance::OnResult(int temperature, int tint) {
  state.temperature = temperature;
  state.tint = tint;
}

void NativeTempTintBalance::OnDefaults() {
  state.temperature = kDefaultTemperature;
  state.tint = kDefaultTint;
  if (cam_) cam_->put_TempTint(kDefaultTemperature, kDefaultTint);
}

// ---- red, green and blue gains ----

void NativeRgbGainBalance::OnCameraChanged(IPylvex* camera, bool colour) {
  // A monochrome camera is stored as null here, so the one pointer test covers both "no camera"
  // and "no colours".
  cam_ = camera && colour ? camera : nullptr;
  state.sliders = state.onePush = state.defaults = cam_ != nullptr;
  Refresh();
}

void NativeRgbGainBalance::Refresh() {
  int g[3] = {0, 0, 0};
  if (cam_ && cam_->get_WhiteBalanceGain(g) >= 0)
    for (int i = 0; i < 3; ++i) state.gain[i] = g[i];
}

void NativeRgbGainBalance::OnSlider(int channel, int value) {
  if (channel < 0 || channel > 2) return;
  state.gain[channel] = value;
  // The camera takes the three gains together, so moving one slider also sends the other two from
  // the state. They have to be current, which Refresh sees to.
  if (cam_) cam_->put_WhiteBalanceGain(state.gain);
}

void NativeRgbGainBalance::OnWhiteBalance(PylvexWhiteBalanceCallback callback, void* ctx) {
  if (cam_) cam_->AwbInit(callback, ctx);
}

void NativeRgbGainBalance::OnDefaults() {
  for (int& g : state.gain) g = 0;
  if (cam_) cam_->put_WhiteBalanceGain(state.gain);
}

// ---- Kfa and Kfb ----

namespace {

// Property numbers. Kfa has no green, and older Kfb carries red and blue in the single property
// kKfbPacked.
constexpr int kKfaMode = 8, kKfaRed = 69, kKfaBlue = 71;
constexpr int kKfbPacked = 14, kKfbMode = 16, kKfbRed = 28, kKfbGreen = 29, kKfbBlue = 30;
constexpr int kKfcMode = 13, kKfcRed = 18, kKfcGreen = 19, kKfcBlue = 20, kKfcOnePush = 3;

int& Gain(KfBalanceState& s, int channel) { return channel == 0 ? s.red : channel == 1 ? s.green : s.blue; }

}  // namespace

// The same property number means different things to the two families, so the calls go through Get
// and Put, which choose by flags_. The caller's value is used only if the result is not negative.
int KfaKfbBalance::Get(int property, int& value) const {
  return Kfa() ? capdeck_get_kfa(h_, property, &value) : capdeck_get_kfb(h_, property, &value);
}
int KfaKfbBalance::Put(int property, int value) const {
  return Kfa() ? capdeck_put_kfa(h_, property, value) : capdeck_put_kfb(h_, property, value);
}

void KfaKfbBalance::EnableByMode() {
  state.sliders = state.mode == KfMode::kManual;
  state.onePush = state.hasOnePush && state.mode == KfMode::kRoi;
}

void KfaKfbBalance::OnCameraChanged(HCAPDECK handle, int kind, uint32_t familyFlags) {
  h_ = kind == CAPDECK_KIND_CAMERA && (familyFlags & 3) ? handle : nullptr;
  // Must be set before anything below: Kfa(), Newer(), Get and Put all decide by flags_. With no
  // handle it is 0, so Ours() is false and the user actions do nothing.
  flags_ = h_ ? familyFlags : 0;
  state.hasGreen = Newer();
  state.hasOnePush = !Newer();
  if (!h_) {
    state.radios = state.sliders = state.onePush = state.defaults = false;
    return;
  }
  // The mode starts at 1, so if its read fails the dialog shows Global Auto.
  int mode = 1, v = 0;
  if (Kfa()) {
    if (Get(kKfaRed, v) >= 0) state.red = v;
    if (Get(kKfaBlue, v) >= 0) state.blue = v;
    Get(kKfaMode, mode);
    // Kfa gets a fixed range of 0 to 63, while both kinds of Kfb are asked for theirs.
    state.redMin = state.blueMin = 0;
    state.redMax = state.blueMax = 63;
    defaults_[0] = 18;
    defaults_[2] = 20;
  } else if (Newer()) {
    int lo = 0, hi = 0, def = 0;
    if (capdeck_range_kfb(h_, kKfbMode, &lo, &hi, &def) >= 0) defaultMode_ = static_cast<KfMode>(def);
    const int props[3] = {kKfbRed, kKfbGreen, kKfbBlue};
    int* mins[3] = {&state.redMin, &state.greenMin, &state.blueMin};
    int* maxs[3] = {&state.redMax, &state.greenMax, &state.blueMax};
    for (int c = 0; c < 3; ++c) {
      // Range and current value are read separately, so a channel whose range call fails keeps its
      // previous range and default but can still get its gain.
      if (capdeck_range_kfb(h_, props[c], &lo, &hi, &def) >= 0) {
        *mins[c] = lo;
        *maxs[c] = hi;
        defaults_[c] = def;
      }
      if (Get(props[c], v) >= 0) Gain(state, c) = v;
    }
    Get(kKfbMode, mode);
  } else {
    int lo = 0, hi = 0, def = 0;
    if (capdeck_range_kfb(h_, kKfbPacked, &lo, &hi, &def) >= 0) {
      // Red is the low byte and blue the next one, in the limits and the default as in the value.
      // For example 5138 is 20 * 256 + 18, so red is 18 and blue is 20.
      state.redMin = lo & 0xFF;
      state.blueMin = lo >> 8 & 0xFF;
      state.redMax = hi & 0xFF;
      state.blueMax = hi >> 8 & 0xFF;
      defaults_[0] = def & 0xFF;
      defaults_[2] = def >> 8 & 0xFF;
    }
    if (Get(kKfbPacked, v) >= 0) {
      state.red = v & 0xFF;
      state.blue = v >> 8 & 0xFF;
    }
    Get(kKfbMode, mode);
  }
  // Any value other than 0 and 2 counts as Global Auto.
  state.mode = mode == 0 ? KfMode::kManual : mode == 2 ? KfMode::kRoi : KfMode::kGlobalAuto;
  state.radios = state.defaults = true;
  EnableByMode();
  if (postRoiState) postRoiState(state.mode == KfMode::kRoi);
  framesSinceRoi_ = roiPolls_ = 0;
}

void KfaKfbBalance::OnMode(KfMode mode) {
  if (!Ours()) return;
  // The KfMode values are the numbers the camera expects, so the cast is the whole translation.
  // Renumbering the enum would change what is sent.
  Put(Kfa() ? kKfaMode : kKfbMode, static_cast<int>(mode));
  state.mode = mode;
  EnableByMode();
  if (mode == KfMode::kRoi && !Kfa()) framesSinceRoi_ = roiPolls_ = 0;
  if (postRoiState) postRoiState(mode == KfMode::kRoi);
}

void KfaKfbBalance::OnWhiteBalance() {
  // Newer Kfb has hasOnePush false and stops here.
  if (!Ours() || !state.hasOnePush || state.mode != KfMode::kRoi) return;
  if (Kfa()) {
    // The camera is already in mode 2; writing the same mode again is how the one push is sent.
    Put(kKfaMode, 2);
  } else {
    // Restarts the polling window, so that Poll reads the gains again after this push.
    framesSinceRoi_ = roiPolls_ = 0;
    Put(kKfbMode, 2);
  }
}

void KfaKfbBalance::WriteGain(int channel) {
  if (Kfa()) {
    if (channel != 1) Put(channel == 0 ? kKfaRed : kKfaBlue, Gain(state, channel));
  } else if (Newer()) {
    Put(channel == 0 ? kKfbRed : channel == 1 ? kKfbGreen : kKfbBlue, Gain(state, channel));
  } else if (channel != 1) {
    // One property holds both gains, so either slider sends the pair: red 18 and blue 20 go out as
    // 5138.
    Put(kKfbPacked, state.blue * 256 + state.red);
  }
}

void KfaKfbBalance::OnSlider(int channel, int value) {
  if (!Ours() || channel < 0 || channel > 2 || (channel == 1 && !state.hasGreen)) return;
  Gain(state, channel) = value;
  WriteGain(channel);
}

// Sends the Kfb gain once more when the slider is let go, after the writes OnSlider made during
// the drag. Kfa gets only those of the drag.
void KfaKfbBalance::OnSliderReleased(int channel) {
  if (!Ours() || Kfa() || channel < 0 || channel > 2 || (channel == 1 && !state.hasGreen)) return;
  WriteGain(channel);
}

void KfaKfbBalance::OnDefaults() {
  if (!Ours()) return;
  state.red = defaults_[0];
  state.blue = defaults_[2];
  if (Kfa()) {
    Put(kKfaRed, state.red);
    Put(kKfaBlue, state.blue);
  } else if (Newer()) {
    state.green = defaults_[1];
    // The mode goes out before the gains, and OnMode also updates the enable states and reports
    // the ROI state. The other two kinds keep their mode and get only the gains.
    OnMode(defaultMode_);
    Put(kKfbRed, state.red);
    Put(kKfbGreen, state.green);
    Put(kKfbBlue, state.blue);
  } else {
    Put(kKfbPacked, state.blue * 256 + state.red);
  }
}

bool KfaKfbBalance::Poll() {
  if (!Ours()) return false;
  if (state.mode == KfMode::kGlobalAuto) {
    if (!Kfa() && pollAllowed && !pollAllowed()) return false;
  } else if (state.mode == KfMode::kRoi) {
    // After a push the gains are read until at least five frames have come and four polls were
    // made, whichever is later. With fast frames polls 1 to 4 read, and the fifth finds roiPolls_
    // at 4 and stops.
    if (framesSinceRoi_ >= 5 && roiPolls_ > 3) return false;
    ++roiPolls_;
  } else {
    return false;
  }
  int v = 0;
  if (Kfa()) {
    if (Get(kKfaRed, v) >= 0) state.red = v;
    if (Get(kKfaBlue, v) >= 0) state.blue = v;
  } else if (Newer()) {
    // The camera answers the gains one at a time.
    if (Get(kKfbRed, v) >= 0) state.red = v;
    // The pauses block the calling thread for at least 2 ms per poll in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Get(kKfbBlue, v) >= 0) state.blue = v;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Get(kKfbGreen, v) >= 0) state.green = v;
  } else if (Get(kKfbPacked, v) >= 0) {
    state.red = v & 0xFF;
    state.blue = v >> 8 & 0xFF;
  }
  return true;
}

// ---- Kfc ----

void KfcBalance::EnableByMode() {
  state.sliders = state.mode == KfMode::kManual;
  state.onePush = state.mode == KfMode::kRoi;
  // Unlike Kfa and Kfb, the defaults button is off in ROI mode.
  state.defaults = state.mode != KfMode::kRoi;
}

void KfcBalance::OnCameraChanged(HCAPDECK handle, int kind, uint32_t familyFlags) {
  h_ = kind == CAPDECK_KIND_CAMERA && (familyFlags & 8) ? handle : nullptr;
  if (!h_) {
    state.radios = state.sliders = state.onePush = state.defaults = false;
    return;
  }
  int v = 0, mode = 1;
  if (capdeck_get_kfc(h_, kKfcRed, &v) >= 0) state.red = v;
  if (capdeck_get_kfc(h_, kKfcGreen, &v) >= 0) state.green = v;
  if (capdeck_get_kfc(h_, kKfcBlue, &v) >= 0) state.blue = v;
  capdeck_get_kfc(h_, kKfcMode, &mode);
  // The range is fixed and starts at 1, so no slider can send 0.
  state.redMin = state.greenMin = state.blueMin = 1;
  state.redMax = state.greenMax = state.blueMax = 255;
  state.mode = mode == 0 ? KfMode::kManual : mode == 2 ? KfMode::kRoi : KfMode::kGlobalAuto;
  state.radios = true;
  EnableByMode();
  if (postRoiState) postRoiState(state.mode == KfMode::kRoi);
}

void KfcBalance::OnMode(KfMode mode) {
  if (!h_) return;
  capdeck_put_kfc(h_, kKfcMode, static_cast<int>(mode));
  state.mode = mode;
  EnableByMode();
  if (postRoiState) postRoiState(mode == KfMode::kRoi);
}

void KfcBalance::OnWhiteBalance() {
  // The push is a fourth value of the mode property. state.mode stays kRoi, so the button remains
  // usable.
  if (h_ && state.mode == KfMode::kRoi) capdeck_put_kfc(h_, kKfcMode, kKfcOnePush);
}

void KfcBalance::OnSlider(int channel, int value) {
  if (!h_ || channel < 0 || channel > 2) return;
  Gain(state, channel) = value;
  capdeck_put_kfc(h_, channel == 0 ? kKfcRed : channel == 1 ? kKfcGreen : kKfcBlue, value);
}

void KfcBalance::OnDefaults() {
  if (!h_) return;
  state.red = 128;
  state.green = 64;
  state.blue = 128;
  capdeck_put_kfc(h_, kKfcRed, 128);
  capdeck_put_kfc(h_, kKfcGreen, 64);
  capdeck_put_kfc(h_, kKfcBlue, 128);
}

bool KfcBalance::Poll() {
  // Only Global Auto is polled; after a one push in ROI mode the gains shown are not read back
  // here.
  if (!h_ || state.mode != KfMode::kGlobalAuto) return false;
  int v = 0;
  if (capdeck_get_kfc(h_, kKfcRed, &v) >= 0) state.red = v;
  if (capdeck_get_kfc(h_, kKfcBlue, &v) >= 0) state.blue = v;
  if (capdeck_get_kfc(h_, kKfcGreen, &v) >= 0) state.green = v;
  return true;
}

// ---- black balance ----

int BlackBalanceMaximum(IPylvex* camera) {
  int wide = 0;
  // Without a camera, or when the depth flag cannot be read or is 0, the range is that of 8 bits.
  // Otherwise it is 2^depth - 1, for example 4095 for 12 bits.
  if (!camera || camera->get_BitDepth(&wide) < 0 || !wide) return 255;
  switch (camera->get_MaxBitDepth()) {
    case 10: return 1023;
    case 12: return 4095;
    case 14: return 16383;
    case 16: return 65535;
    default: return 255;
  }
}

void BlackBalance::OnCameraChanged(IPylvex* camera, bool colour) {
  // An object serves either colour or monochrome cameras, as rgb_ says, and treats the other kind
  // as no camera.
  cam_ = camera && colour == rgb_ ? camera : nullptr;
  state.enabled = cam_ != nullptr;
  state.maximum = BlackBalanceMaximum(cam_);
  // Cleared before the read, so a failed read shows zeros and not the offsets of the previous
  // camera.
  for (int& o : state.offset) o = 0;
  Read();
}

void BlackBalance::OnFormatChanged(bool colour) {
  // Runs the whole camera change again because a new format can bring another bit depth, and with
  // it another slider maximum.
  if (cam_ && colour == rgb_) OnCameraChanged(cam_, colour);
}

void BlackBalance::Read() {
  unsigned short sub[3] = {0, 0, 0};
  if (!cam_ || cam_->get_BlackBalance(sub) < 0) return;
  for (int i = 0; i < 3; ++i) state.offset[i] = sub[i];
}

void BlackBalance::OnBlackBalance(PylvexBlackBalanceCallback callback, void* ctx) {
  if (cam_) cam_->AbbOnce(callback, ctx);
}

// The result is read from the camera, so the callback need not hand over the offsets.
void BlackBalance::OnResult() { Read(); }

void BlackBalance::OnDefaults() {
  if (!cam_) return;
  unsigned short zero[3] = {0, 0, 0};
  cam_->put_BlackBalance(zero);
  for (int& o : state.offset) o = 0;
}

void BlackBalance::OnSlider(int channel, int value) {
  if (!cam_ || channel < 0 || channel > 2) return;
  if (rgb_) {
    state.offset[channel] = value;
  } else {
    // The single slider of a monochrome camera sets all three offsets, whatever the channel: a
    // value of 40 is sent as 40, 40, 40.
    for (int& o : state.offset) o = value;
  }
  unsigned short sub[3];
  for (int i = 0; i < 3; ++i) sub[i] = static_cast<unsigned short>(state.offset[i]);
  cam_->put_BlackBalance(sub);
}
