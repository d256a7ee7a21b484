// The presenters of the camera pane's one-property setting dialogs: sampling, frame-rate level, precise frame
// rate with bandwidth, bit rate, codec and digital binning (black level, sharpening and noise reduction are in
// option_settings.h). Each reads the open camera on a camera change, shows a state and writes on input.
// Library cameras are reached through ISettingCamera, network cameras through INetSettings, the capture
// library's Kfb and Kfc cameras through its properties.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "brinet/strelnet.h"
#include "brivo/pylvex.hpp"
#include "capdeck/capdeck.h"
#include "platform/wstr.h"

struct NetLibrary;

// What the setting dialogs use of a library camera (results below 0 are failures).
class ISettingCamera {
 public:
  virtual ~ISettingCamera() = default;
  virtual int GetOption(int option, int& value) = 0;
  virtual int PutOption(int option, int value) = 0;
  virtual int GetMode(int& skip) = 0;
  virtual int PutMode(int skip) = 0;
  virtual int GetSpeed(int& speed) = 0;
  virtual int PutSpeed(int speed) = 0;
  virtual int MaxSpeed() = 0;
};

class PylvexSettingCamera : public ISettingCamera {
 public:
  explicit PylvexSettingCamera(IPylvex* camera) : cam_(camera) {}
  int GetOption(int option, int& value) override { return cam_->get_Option(option, &value); }
  int PutOption(int option, int value) override { return cam_->put_Option(option, value); }
  int GetMode(int& skip) override { return cam_->get_Mode(&skip); }
  int PutMode(int skip) override { return cam_->put_Mode(skip); }
  int GetSpeed(int& speed) override;
  int PutSpeed(int speed) override { return cam_->put_Speed(static_cast<unsigned short>(speed & 0xFF)); }
  int MaxSpeed() override { return cam_->get_MaxSpeed(); }

 private:
  IPylvex* cam_;
};

// What they use of a network camera: its parameters, their records and its codec codes.
class INetSettings {
 public:
  virtual ~INetSettings() = default;
  virtual int Get(int code, int& value) = 0;
  virtual int Put(int code, int value) = 0;
  // The record of a parameter the camera has; null when it lacks it.
  virtual const StrelnetParamRange* Range(int code) const = 0;
  // The codec codes (at most 64); false when the library has no codec function.
  virtual bool Codecs(std::vector<uint32_t>& codes) = 0;
};

class StrelnetSettings : public INetSettings {
 public:
  StrelnetSettings(const NetLibrary& lib, HStrelnet camera, const StrelnetDevice& device)
      : lib_(lib), cam_(camera), dev_(device) {}
  int Get(int code, int& value) override;
  int Put(int code, int value) override;
  const StrelnetParamRange* Range(int code) const override;
  bool Codecs(std::vector<uint32_t>& codes) override;

 private:
  const NetLibrary& lib_;
  HStrelnet cam_;
  const StrelnetDevice& dev_;
};

// The live frame's codec and binning changes (unset or false: no live frame took it).
struct LiveSettingPort {
  std::function<bool(int codec)> setCodec;
  std::function<bool(int value, bool force)> setBinning;
};

// ---- sampling: "Bin" (0) or "Skip" (1) ----
class SamplingSetting {
 public:
  bool enabled = false, skip = false;
  void OnCameraChanged(ISettingCamera* camera, INetSettings* net);
  void Choose(bool skipping);
  // Network parameter 13 reported by the camera.
  void OnNetworkParam(int value) { skip = value != 0; }

 private:
  ISettingCamera* cam_ = nullptr;
  INetSettings* net_ = nullptr;
};

// ---- frame-rate level of library cameras without the precise frame rate ----
class SpeedSetting {
 public:
  bool enabled = false;
  int maximum = 0, position = 0;
  void OnCameraChanged(ISettingCamera* camera, uint64_t modelFlags);
  void Refresh();
  void OnSlider(int position);

 private:
  ISettingCamera* cam_ = nullptr;
};

// ---- precise frame rate (tenths of frames a second) and USB bandwidth (percent) ----
class PreciseFrameRateSetting {
 public:
  bool enabled = false;
  int minimum = 0, maximum = 0, current = 0, bandwidth = 0;
  WString rangeText, valueText, bandwidthText;
  void OnCameraChanged(ISettingCamera* camera, uint64_t modelFlags);
  // Also after a video/trigger switch (1130) and a changed live size.
  void Refresh();
  void OnRateSlider(int position);
  // The frame-rate range follows the bandwidth: read again.
  void OnBandwidthSlider(int position);

 private:
  ISettingCamera* cam_ = nullptr;
};

// ---- bit rate: network parameter 15 (shown in units of 1024) or property 50 of newer Kfb cameras ----
WString BitRateText(int value, bool kfb);
class BitRateSetting {
 public:
  bool enabled = false, dragging = false;
  int minimum = 0, maximum = 0, def = 0, current = 0;
  WString minimumText = u"0", maximumText = u"0", currentText = u"0";
  // net: a network camera; kfb: a newer Kfb camera the pane offers the bit rate for.
  void OnCameraChanged(INetSettings* net, HCAPDECK kfb);
  void OnSlider(int position);
  void OnDragEnded();
  void OnDefaults();
  // Network parameter 15 reported by the camera: shown unless the slider is being dragged.
  void OnNetworkParam(int value);

 private:
  void Show(int value);
  INetSettings* net_ = nullptr;
  HCAPDECK kfb_ = nullptr;
};

// ---- codec: network codec codes (parameter 24) or the FourCC codes of a Kfc camera's capabilities ----
// The distinct FourCC codes of capability records, ascending.
std::vector<uint32_t> DistinctFourCCs(const CapdeckCapability* list, int count);
// Four characters, lowest byte first; 0 is "RGB".
WString FourCCText(uint32_t code);
class CodecSetting {
 public:
  bool enabled = false;
  std::vector<WString> entries;
  int selection = -1;
  LiveSettingPort* live = nullptr;
  void OnCameraChanged(INetSettings* net, HCAPDECK kfc);
  void OnSelect(int index);
  void OnDefaults();
  // Network parameter 24 reported by the camera.
  void OnNetworkParam(int value) { selection = value; }

 private:
  void SelectCurrentKfc();
  INetSettings* net_ = nullptr;
  HCAPDECK kfc_ = nullptr;
  std::vector<uint32_t> codes_;
};

// ---- digital binning: option 23, factor 1..8 in bits 0..3, 0x80 averaging ----
class BinningSetting {
 public:
  bool enabled = false, numberEnabled = false;
  bool average = false;
  int number = 0;  // entry: factor - 1
  LiveSettingPort* live = nullptr;
  void OnCameraChanged(ISettingCamera* camera);
  void Refresh();
  // Either list changed (number: -1 when none is selected).
  void OnListChanged(bool averaging, int numberEntry);
  // The "Number:" list follows the lock mask and the trigger state.
  void OnLockChanged(uint32_t changedBits, uint32_t lockMask, int triggerState);
  // The option value of a factor and method.
  static int Value(int factor, bool averaging) { return factor > 1 && averaging ? factor | 0x80 : factor; }

 private:
  ISettingCamera* cam_ = nullptr;
};
