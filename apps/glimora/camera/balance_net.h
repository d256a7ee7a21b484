// White balance of network cameras (through the network-camera library's numbered parameters) and of plain
// UVC cameras of the capture library (their processing amplifier's white-balance control): what the
// dialogs show and what a user action or a camera notification changes. The dialogs (balance_net_dlg.h)
// only show this state and pass the user's intent.
#pragma once

#include <cstdint>
#include <functional>

#include "brinet/strelnet.h"
#include "capdeck/capdeck.h"
#include "capdeck/videoprocamp.hpp"

// The open network camera as the dialogs reach it; an empty one (no handle) for every other camera.
struct NetAccess {
  HStrelnet h = nullptr;
  decltype(&Strelnet_get_Para) get = nullptr;
  decltype(&Strelnet_put_Para) put = nullptr;
  const StrelnetDevice* device = nullptr;
  bool colour = true;

  bool Open() const { return h && get && put && device; }
  uint32_t Flags() const { return device ? device->flag : 0; }
  bool Has(uint32_t flag) const { return (Flags() & flag) != 0; }
  // The parameter exists on the camera (its record is not marked absent).
  bool Present(int code) const { return device && !device->range[code].disabled; }
  const StrelnetParamRange& Range(int code) const { return device->range[code]; }
  bool Read(int code, int& value) const;
  void Write(int code, int value) const;
};

// ---- colour temperature and tint: one push (CCameraNetOnceWBDlg) or a continuous automatic setting
// (CCameraNetCheckWBDlg, device flag 0x10) ----
struct NetTempTintState {
  int temperature = 6503, tint = 1000;
  bool sliders = false, defaults = false, onePush = false;
  bool autoBox = false, autoTicked = false;
};

class NetTempTintBalance {
 public:
  explicit NetTempTintBalance(bool continuous) : continuous_(continuous) {}
  NetTempTintState state;
  void OnCameraChanged(const NetAccess& camera);
  void Refresh();
  // which: 0 temperature, 1 tint. A drag writes at once; the release reads the camera's value back.
  void OnSlider(int which, int value);
  void OnReleased(int which);
  void OnWhiteBalance();
  void OnAuto(bool ticked);
  void OnDefaults();
  // A parameter notification of the camera (codes 4 and 5).
  void OnNotify(int code, int value);
  bool Usable() const { return usable_; }

 private:
  bool Ours() const { return cam_.Open() && !cam_.Has(STRELNET_FLAG_WB_RGB_GAIN); }
  bool continuous_;
  NetAccess cam_;
  bool usable_ = true;
  bool dragging_[2] = {false, false};
};

// ---- colour temperature alone: UVC cameras (kind 3, family 0) and network cameras with device flag 0x20 ----
struct UvcWbState {
  int value = 6503, minimum = 2000, maximum = 15000;
  bool slider = false, autoBox = false, autoTicked = false, defaults = false;
};

// The white-balance control of a UVC camera: the camera's own interface first, the processing amplifier's
// as the fallback. `lookup` gives an interface by identifier (the capture library's by default), which the
// control releases.
class UvcWbControl {
 public:
  using Lookup = std::function<void*(const PylvexGuid& iid)>;
  explicit UvcWbControl(Lookup lookup) : lookup_(std::move(lookup)) {}
  static UvcWbControl Of(HCAPDECK handle);
  bool Range(long& minimum, long& maximum, long& step, long& def, long& caps) const;
  bool Get(long& value, long& flags) const;
  bool Put(long value, long flags) const;

 private:
  template <typename OwnFn, typename AmpFn>
  bool Call(OwnFn own, AmpFn amp) const;
  Lookup lookup_;
};

class UvcWhiteBalance {
 public:
  UvcWbState state;
  int uvcCaps = 0;  // 1 auto, 2 manual; 0 until read
  // kind 3 (family flags without an own family) reads the control, kind 2 with flag 0x20 the parameters.
  void OnCameraChanged(int kind, uint32_t familyFlags, bool colour, const UvcWbControl* control, const NetAccess& net);
  // The one-second poll and a lock change with bits 2 or 32: the slider and the box follow the camera.
  void Poll();
  void OnAuto(bool ticked);
  void OnSlider(int value);
  void OnReleased();
  void OnDefaults();
  void OnNotify(int code, int value);

 private:
  bool Uvc() const { return uvc_ && control_; }
  bool Net() const { return net_.Open() && net_.Has(STRELNET_FLAG_WB_TEMP_ONLY); }
  bool uvc_ = false, colour_ = false;
  const UvcWbControl* control_ = nullptr;
  NetAccess net_;
  bool dragging_ = false;
};

// Whether a UVC camera's white-balance control offers auto or manual (the dialog serves it then).
bool UvcOffersWhiteBalance(HCAPDECK handle);

// ---- red, green and blue gains of network cameras with device flag 0x40: one push (CCameraNetOnceGainWBDlg),
// a continuous automatic setting (CCameraNetCheckGainWBDlg, 0x10) or three modes (CCameraNetKfbWBDlg, 0x800) ----
enum class NetGainStyle { kOnce, kCheck, kModes };
enum class NetWbMode { kManual = 0, kGlobalAuto = 1, kRoi = 2 };

struct NetGainState {
  int gain[3] = {0, 0, 0}, minimum[3] = {-127, -127, -127}, maximum[3] = {127, 127, 127};
  bool usable[3] = {false, false, false}, slider[3] = {false, false, false};
  bool onePush = false, autoBox = false, autoTicked = false, radios = false, defaults = false;
  NetWbMode mode = NetWbMode::kManual;
};

class NetGainBalance {
 public:
  explicit NetGainBalance(NetGainStyle style) : style_(style) {}
  NetGainState state;
  std::function<void()> postRoiState;
  void OnCameraChanged(const NetAccess& camera);
  void OnSlider(int channel, int value);  // 0 red, 1 green, 2 blue
  void OnReleased(int channel);
  void OnWhiteBalance();
  void OnAuto(bool ticked);
  void OnMode(NetWbMode mode);
  void OnDefaults();
  void OnNotify(int code, int value);

 private:
  bool Ours() const { return cam_.Open() && cam_.Has(STRELNET_FLAG_WB_RGB_GAIN); }
  bool AnyUsable() const { return state.usable[0] || state.usable[1] || state.usable[2]; }
  void EnableSliders();
  NetGainStyle style_;
  NetAccess cam_;
  bool dragging_[3] = {false, false, false};
};
