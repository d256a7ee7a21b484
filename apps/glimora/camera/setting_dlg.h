// The camera pane's one-property setting dialogs, each in its own group: sampling, frame-rate level,
// precise frame rate and bandwidth, bit rate, codec, black level, sharpening, noise reduction and digital
// binning. Thin views over setting_presenters.h and option_settings.h.
#pragma once

#include <memory>

#include "camera/camera_base_dlg.h"
#include "camera/camera_ids.h"
#include "camera/camera_pane.h"
#include "camera/option_settings.h"
#include "camera/setting_presenters.h"

constexpr int kDlgCameraSample = 446, kDlgCameraSpeed = 126, kDlgCameraPrecise = 1645, kDlgCameraBps = 1269,
              kDlgCameraCodec = 1591, kDlgCameraBlackLevel = 1553, kDlgCameraUsm = 1579, kDlgCameraNr = 1695,
              kDlgCameraBinning = 104;
// Posted to the precise-frame-rate dialog after a video/trigger switch; to the black-level dialog after the
// output format changed.
using camera_ids::kMsgOutputFormatChanged;
using camera_ids::kMsgPreciseRefresh;

// Their templates and groups, once at start-up.
void RegisterSettingDialogs();
// The live frame's codec and binning changes (set by the capture area).
LiveSettingPort& SettingLivePort();

// The open camera as the presenters reach it (recreated on every camera change).
class CCameraSettingDlg : public CCameraBaseDlg {
 public:
  using CCameraBaseDlg::CCameraBaseDlg;

 protected:
  // The library camera (null for other kinds) and the network camera (null for other kinds).
  ISettingCamera* SettingCamera();
  INetSettings* NetSettings();
  uint64_t ModelFlags() const { return Native() ? model->flag : 0; }
  // Sliders send WM_HSCROLL with their id.
  void ForwardSliders(std::initializer_list<int> ids);
  void ShowSlider(int id, int lo, int hi, int position, bool enabled);
  bool showing_ = false;

 private:
  void* for_ = nullptr;
  std::unique_ptr<PylvexSettingCamera> native_;
  std::unique_ptr<StrelnetSettings> net_;
};

class CCameraSampleDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraSampleDlg)
 public:
  explicit CCameraSampleDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override { OnCameraChanged(); }
  SamplingSetting sampling;

 private:
  void Show();
  void OnBin() { Pick(false); }
  void OnSkip() { Pick(true); }
  void Pick(bool skip);
};

class CCameraSpeedDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraSpeedDlg)
 public:
  explicit CCameraSpeedDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override;
  SpeedSetting speed;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
};

class CCameraPreciseDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraPreciseDlg)
 public:
  explicit CCameraPreciseDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  void Refresh(int) override;
  PreciseFrameRateSetting precise;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnRefresh(WPARAM, LPARAM);
};

class CCameraBpsDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraBpsDlg)
 public:
  explicit CCameraBpsDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  BitRateSetting bitRate;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  void OnDefaults();
};

class CCameraCodecDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraCodecDlg)
 public:
  explicit CCameraCodecDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  CodecSetting codec;

 private:
  void Show();
  void OnList();
  void OnDefaults();
};

class CCameraBlackLevelDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraBlackLevelDlg)
 public:
  explicit CCameraBlackLevelDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override { OnCameraChanged(); }
  BlackLevelSetting black;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnFormatChanged(WPARAM, LPARAM);
};

// Sharpening (template 1579) and noise reduction (1695).
class CCameraUsmDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraUsmDlg)
 public:
  CCameraUsmDlg(CCameraPane& pane, bool noiseReduction);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override { OnCameraChanged(); }
  SharpenSetting setting;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
};

class CCameraBinningDlg : public CCameraSettingDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraBinningDlg)
 public:
  explicit CCameraBinningDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  void Refresh(int) override;
  BinningSetting binning;

 private:
  void Show();
  void OnList();
};
