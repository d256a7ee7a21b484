// White and black balance of the open camera, one presenter per kind of camera: what the dialog shows (slider
// positions and ranges, enable states, ticked mode) and what a user action sends. The dialogs
// (balance_dlg.h) only show this state and pass the user's intent; one-push results reach them as posted
// messages and come back here.
#pragma once

#include <cstdint>
#include <functional>

#include "brivo/pylvex.hpp"
#include "capdeck/capdeck.h"

// ---- library cameras: colour temperature and tint ----
struct TempTintState {
  int temperature = 6503, tint = 1000;
  bool sliders = false, defaults = false, onePush = false;
};
constexpr int kTemperatureMin = 2000, kTemperatureMax = 15000, kTintMin = 200, kTintMax = 2500;
constexpr int kDefaultTemperature = 6503, kDefaultTint = 1000;

class NativeTempTintBalance {
 public:
  TempTintState state;
  void OnCameraChanged(IPylvex* camera, bool colour);
  void Refresh();
  void OnSlider(int temperature, int tint);
  // One push: the camera calls back on its own thread with the result.
  void OnWhiteBalance(PylvexTempTintCallback callback, void* ctx);
  void OnResult(int temperature, int tint);
  void OnDefaults();

 private:
  IPylvex* cam_ = nullptr;
  bool colour_ = false;
};

// ---- library cameras: red, green and blue gains ----
struct RgbGainState {
  int gain[3] = {0, 0, 0};
  bool sliders = false, onePush = false, defaults = false;
};
constexpr int kWbGainMin = -127, kWbGainMax = 127;

class NativeRgbGainBalance {
 public:
  RgbGainState state;
  void OnCameraChanged(IPylvex* camera, bool colour);
  void Refresh();
  void OnSlider(int channel, int value);
  void OnWhiteBalance(PylvexWhiteBalanceCallback callback, void* ctx);
  void OnDefaults();

 private:
  IPylvex* cam_ = nullptr;
};

// ---- the capture library's families Kfa, Kfb (older and newer) and Kfc ----
enum class KfMode { kManual = 0, kGlobalAuto = 1, kRoi = 2 };

struct KfBalanceState {
  int red = 18, green = 18, blue = 18;
  int redMin = 0, redMax = 0, greenMin = 0, greenMax = 0, blueMin = 0, blueMax = 0;
  KfMode mode = KfMode::kGlobalAuto;
  bool radios = false, sliders = false, onePush = false, defaults = false;
  bool hasGreen = false, hasOnePush = false;  // the dialog's template has these controls
};

// Kfa, older Kfb (gains packed red low, blue high in property 14) and newer Kfb (family flag 0x10).
// `pollAllowed` answers false while the autofocus dialog holds the poll of Kfb cameras in "Global Auto".
class KfaKfbBalance {
 public:
  KfBalanceState state;
  std::function<bool()> pollAllowed;
  std::function<void(bool roi)> postRoiState;
  // familyFlags: the pane's kind-3 family flags (1 Kfa, 2 Kfb, 0x10 newer Kfb); 0 or another kind: none.
  void OnCameraChanged(HCAPDECK handle, int kind, uint32_t familyFlags);
  void OnMode(KfMode mode);
  void OnWhiteBalance();
  void OnSlider(int channel, int value);  // 0 red, 1 green, 2 blue
  void OnSliderReleased(int channel);
  void OnDefaults();
  void OnFrame() { ++framesSinceRoi_; }
  // One tick of the one-second poll; true when the gains were read.
  bool Poll();

 private:
  bool Kfa() const { return (flags_ & 1) != 0; }
  bool Newer() const { return !Kfa() && (flags_ & 0x10) != 0; }
  bool Ours() const { return h_ && (flags_ & 3) != 0; }
  int Get(int property, int& value) const;
  int Put(int property, int value) const;
  void WriteGain(int channel);
  void EnableByMode();
  HCAPDECK h_ = nullptr;
  uint32_t flags_ = 0;
  KfMode defaultMode_ = KfMode::kGlobalAuto;
  int defaults_[3] = {18, 18, 20};
  int framesSinceRoi_ = 0, roiPolls_ = 0;
};

class KfcBalance {
 public:
  KfBalanceState state;
  std::function<void(bool roi)> postRoiState;
  KfcBalance() {
    state.red = 128;
    state.green = 64;
    state.blue = 128;
    state.hasGreen = state.hasOnePush = true;
  }
  void OnCameraChanged(HCAPDECK handle, int kind, uint32_t familyFlags);
  void OnMode(KfMode mode);
  void OnWhiteBalance();
  void OnSlider(int channel, int value);
  void OnDefaults();
  bool Poll();

 private:
  void EnableByMode();
  HCAPDECK h_ = nullptr;
};

// ---- black balance of library cameras ----
struct BlackBalanceState {
  int offset[3] = {0, 0, 0};
  int maximum = 255;
  bool enabled = false;
};

class BlackBalance {
 public:
  explicit BlackBalance(bool rgb) : rgb_(rgb) {}
  BlackBalanceState state;
  bool Rgb() const { return rgb_; }
  void OnCameraChanged(IPylvex* camera, bool colour);
  // The output format changed (1129): only the dialog that serves the camera re-reads.
  void OnFormatChanged(bool colour);
  void OnBlackBalance(PylvexBlackBalanceCallback callback, void* ctx);
  void OnResult();
  void OnDefaults();
  void OnSlider(int channel, int value);

 private:
  void Read();
  IPylvex* cam_ = nullptr;
  bool rgb_;
};
// The slider maximum of a camera's output depth.
int BlackBalanceMaximum(IPylvex* camera);
