// The white-balance dialogs of network cameras and of plain UVC cameras: thin views over balance_net.h.
#pragma once

#include <vector>

#include "camera/balance_dlg.h"
#include "camera/balance_net.h"

constexpr int kDlgWbNetOnce = 1295, kDlgWbNetCheck = 1299, kDlgWbUvc = 1277, kDlgWbNetOnceGain = 1375,
              kDlgWbNetCheckGain = 1376, kDlgWbNetKfb = 1607;

// Their templates, and the members of the white-balance group that serve these cameras.
void RegisterNetworkBalanceTemplates();
std::vector<CCameraBalanceGroupDlg::Member> NetworkWhiteBalanceMembers();

// The open network camera of the pane, reached through the loaded network-camera library.
NetAccess NetAccessOf(const CCameraBaseDlg& d);

// Temperature and tint of a network camera; the members differ in "White Balance" or "Auto White Balance".
class CCameraWBBaseDlg : public CCameraBaseDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraWBBaseDlg)
 public:
  CCameraWBBaseDlg(CCameraPane& pane, int templateId, bool continuous);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void Refresh(int) override;
  NetTempTintBalance wb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM id, LPARAM end);
  void OnWhiteBalance();
  void OnAuto();
  void OnDefaults();
  bool showing_ = false;
};

class CCameraNetOnceWBDlg : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetOnceWBDlg(CCameraPane& p) : CCameraWBBaseDlg(p, kDlgWbNetOnce, false) {}
};
class CCameraNetCheckWBDlg : public CCameraWBBaseDlg {
 public:
  explicit CCameraNetCheckWBDlg(CCameraPane& p) : CCameraWBBaseDlg(p, kDlgWbNetCheck, true) {}
};

// Colour temperature alone: UVC cameras and network cameras with device flag 0x20; polled every second.
class CCameraWBUvcDlg : public CCameraBaseDlg {
  GL_DECLARE_MESSAGE_MAP(CCameraWBUvcDlg)
 public:
  explicit CCameraWBUvcDlg(CCameraPane& pane);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  UvcWhiteBalance wb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM id, LPARAM end);
  LRESULT OnTimer(WPARAM, LPARAM);
  void OnAuto();
  void OnDefaults();
  UvcWbControl control_;
  bool showing_ = false;
};

// Red, green and blue gains of a network camera (device flag 0x40).
class CCameraNetGainWBDlg : public CCameraBaseDlg, public IRoiTicked {
  GL_DECLARE_MESSAGE_MAP(CCameraNetGainWBDlg)
 public:
  CCameraNetGainWBDlg(CCameraPane& pane, int templateId, NetGainStyle style);
  BOOL OnInitDialog() override;
  void OnCameraChanged() override;
  bool RoiTicked() const override;
  NetGainBalance wb;

 private:
  void Show();
  LRESULT OnScroll(WPARAM id, LPARAM end);
  void OnWhiteBalance();
  void OnAuto();
  void OnGlobalAuto() { OnMode(NetWbMode::kGlobalAuto); }
  void OnManual() { OnMode(NetWbMode::kManual); }
  void OnRoi() { OnMode(NetWbMode::kRoi); }
  void OnMode(NetWbMode m);
  void OnDefaults();
  bool showing_ = false;
};

class CCameraNetOnceGainWBDlg : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetOnceGainWBDlg(CCameraPane& p) : CCameraNetGainWBDlg(p, kDlgWbNetOnceGain, NetGainStyle::kOnce) {}
};
class CCameraNetCheckGainWBDlg : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetCheckGainWBDlg(CCameraPane& p) : CCameraNetGainWBDlg(p, kDlgWbNetCheckGain, NetGainStyle::kCheck) {}
};
class CCameraNetKfbWBDlg : public CCameraNetGainWBDlg {
 public:
  explicit CCameraNetKfbWBDlg(CCameraPane& p) : CCameraNetGainWBDlg(p, kDlgWbNetKfb, NetGainStyle::kModes) {}
};
