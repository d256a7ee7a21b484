// The white-balance and black-balance dialogs of the camera pane: thin views over the presenters of
// balance.h, one per kind of camera (the pane shows the one whose camera is open).
#pragma once

#include <functional>
#include <vector>

#include "camera/balance.h"
#include "camera/camera_base_dlg.h"
#include "camera/camera_pane.h"

// Their templates and groups, once at start-up.
void RegisterBalanceDialogs();

constexpr int kDlgBalanceGroup = 9124, kDlgWbTempTint = 124, kDlgWbRgbGain = 1357, kDlgWbKfa = 1373, kDlgWbKfb = 1607, kDlgWbKfc = 1647,
              kDlgAbbRgb = 549, kDlgAbbMono = 550;

// A group's dialog: holds the dialogs of every kind of camera and shows the one that serves the open camera.
class CCameraBalanceGroupDlg : public CCameraBaseDlg, public IRoiTicked {
 public:
  struct Member {
    std::function<CCameraBaseDlg*(CCameraPane&)> make;
    std::function<bool(const OpenCameraState&)> serves;
  };
  CCameraBalanceGroupDlg(CCameraPane& pane, std::vector<Member> members);
  BOOL OnInitDialog() override;
  void OnCameraStopping() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  void Refresh(int flag) override;
  void Poll() override;
  bool RoiTicked() const override;
  // The dialog shown for the open camera (null: none).
  CCameraBaseDlg* Shown() const;

 private:
  std::vector<Member> members_;
  std::vector<CCameraBaseDlg*> dialogs_;
};

// Colour temperature and tint of a library camera.
class CCameraWBNtvTemptintDlg : public CCameraBaseDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraWBNtvTemptintDlg)
 public:
  explicit CCameraWBNtvTemptintDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override;
  NativeTempTintBalance wb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnResult(WPARAM temperature, LPARAM tint);
  void OnWhiteBalance();
  void OnDefaults();
  bool showing_ = false;
};

// Red, green and blue gains of a library camera ("Settings"/"RGBGain").
class CCameraWBNtvRgbgainDlg : public CCameraBaseDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraWBNtvRgbgainDlg)
 public:
  explicit CCameraWBNtvRgbgainDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override;
  NativeRgbGainBalance wb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnResult(WPARAM, LPARAM);
  void OnWhiteBalance();
  void OnDefaults();
  bool showing_ = false;
};

// Kfa and Kfb (template 1373 for Kfa and older Kfb, 1607 for newer Kfb) and Kfc (1647): modes, gains, one push.
class CCameraWBKfDlg : public CCameraBaseDlg, public IRoiTicked {
  GL_DECLARE_MESSAGE_MAP(CCameraWBKfDlg)
 public:
  CCameraWBKfDlg(CCameraPane& pane, int templateId);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Poll() override;
  bool RoiTicked() const override;
  // A delivered frame of a Kfb camera (followed for a ROI balance).
  void OnFrame() { kfab.OnFrame(); }
  KfaKfbBalance kfab;
  KfcBalance kfc;

 private:
  bool Kfc() const { return TemplateId() == kDlgWbKfc; }
  const KfBalanceState& State() const { return Kfc() ? kfc.state : kfab.state; }
  void Show();
  void OnMode(KfMode m);
  void OnGlobalAuto() { OnMode(KfMode::kGlobalAuto); }
  void OnManual() { OnMode(KfMode::kManual); }
  void OnRoi() { OnMode(KfMode::kRoi); }
  void OnWhiteBalance();
  void OnDefaults();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  bool showing_ = false;
};

// Black balance of a library camera: three offsets (549) or one for monochrome cameras (550).
class CCameraAbbDlg : public CCameraBaseDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraAbbDlg)
 public:
  CCameraAbbDlg(CCameraPane& pane, bool rgb);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override { OnCameraChanged(); }
  BlackBalance bb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM, LPARAM);
  LRESULT OnResult(WPARAM, LPARAM);
  LRESULT OnFormatChanged(WPARAM, LPARAM);
  void OnBlackBalance();
  void OnDefaults();
  bool showing_ = false;
};
