// The ordinary capture panel at the top of the camera pane (panel variant 0, and every variant no other
// panel takes): the live resolution and capture format, Snap and Record, auto exposure, exposure time and
// gain on cube-root and linear sliders, for each kind of camera through its own interface.
#pragma once

#include <cstdint>

#include "camera/camera_base_dlg.h"
#include "camera/camera_pane.h"

constexpr int kDlgCameraCapture = 1380;

void RegisterCapturePanelTemplate();

class CCameraCaptureDlg : public CCameraBaseDlg, public ICapturePanel {
  GL_DECLARE_MESSAGE_MAP(CCameraCaptureDlg)
 public:
  explicit CCameraCaptureDlg(CCameraPane& pane);
  ~CCameraCaptureDlg() override;

  void OnCameraStopping() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  void Refresh(int flag) override;

  int CaptureFormat() const override { return format_; }
  bool AutoExposureTicked() const override;
  bool ReadCameraExposure(bool& autoOn, uint32_t& time, uint16_t& gain) override;
  bool ApplyCameraExposure(bool autoOn, uint32_t time, uint16_t gain) override;

  BOOL OnInitDialog() override;

  // What the panel shows (tests).
  uint32_t timeMin = 0, timeMax = 0, time = 0;
  uint16_t gainMin = 0, gainMax = 0, gain = 0;
  bool exposureControl = false, gainControl = false;

 private:
  void OnLive();
  void OnFormat();
  void OnSnap();
  void OnRecord();
  void OnAuto();
  void OnHScroll(WPARAM, LPARAM);
  void OnTimeButton();
  void OnGainButton();
  LRESULT OnExposureChanged(WPARAM, LPARAM);
  LRESULT OnScroll(WPARAM w, LPARAM l) {
    OnHScroll(w, l);
    return 0;
  }

  void ReadExposure();
  void ShowExposure();
  void PutTime(uint32_t t);
  void PutGain(uint16_t g);
  void FillLists();

  int format_ = 0;
  bool filling_ = false;
};
