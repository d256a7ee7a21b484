// The camera pane: the device list, the capture panel of the open camera's panel variant and the
// collapsible groups of camera dialogs that its kind and capabilities call for. It holds the open camera
// (SetCamera) and tells every dialog of a change; the dialogs read the camera through their pointers
// (camera_base_dlg.h).
//
// Panel variants (the capture panel shown at the top):
//   0  a camera of the camera library without triggering (the ordinary capture panel)
//   8  a trigger camera of the camera library without still resolutions, 13 with them
//   1  a UVC camera, 9 one with still sizes
//   2  a network camera with exposure control, 3 with a white-balance rectangle (device flag 0x800),
//   6  with focus zones (0x100), 11 with both; 4 a network camera without exposure control, 7 with zones
//   5  Kfa, 10 Kfb, 12 newer Kfb (family flag 0x10), 14 Kfc
// Areas add dialogs with RegisterCameraGroup and capture panels with RegisterCapturePanel at start-up.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_base_dlg.h"
#include "camera/camera_types.h"
#include "widgets/wnd.h"

class CScopeApp;
class QListWidget;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class CCameraPane;

// The capture panel's face that the rest of the application reads.
class ICapturePanel {
 public:
  virtual ~ICapturePanel() = default;
  virtual int CaptureFormat() const = 0;       // 0 RGB24, 1 RAW, 2 RGB48
  virtual bool AutoExposureTicked() const = 0;
  // The camera's exposure as the panel reads it now (time in microseconds): automatic or not, time, gain;
  // false when the panel has no exposure control for this camera.
  virtual bool ReadCameraExposure(bool& autoOn, uint32_t& time, uint16_t& gain) {
    (void)autoOn, (void)time, (void)gain;
    return false;
  }
  // Puts a stored exposure back as the user would: the panel's auto check box to match, and in manual mode
  // time and gain within the panel's limits, its sliders moved.
  virtual bool ApplyCameraExposure(bool autoOn, uint32_t time, uint16_t gain) {
    (void)autoOn, (void)time, (void)gain;
    return false;
  }
};

// A white-balance dialog that edits a rectangle: whether its "ROI" is ticked.
class IRoiTicked {
 public:
  virtual ~IRoiTicked() = default;
  virtual bool RoiTicked() const = 0;
};

int ChoosePanelVariant(int kind, uint32_t familyFlags, const PylvexModel* model, const StrelnetDevice* netDevice,
                       int family, bool stillSizes);

struct CameraGroupSpec {
  std::string key;       // translation key of the title ("ids_whitebalance")
  WString english;       // the title's English text
  std::string role;      // the name the pane finds the dialog by ("exposure", "flatfield", ...); may be empty
  int order = 100;       // groups are shown in this order
  std::function<CCameraBaseDlg*(CCameraPane&)> make;
  // Whether the group is shown for the open camera (it is hidden without one).
  std::function<bool(const OpenCameraState&)> shown;
};
void RegisterCameraGroup(CameraGroupSpec spec);

struct CapturePanelSpec {
  std::vector<int> variants;
  std::function<CCameraBaseDlg*(CCameraPane&)> make;  // the dialog must also be an ICapturePanel
};
void RegisterCapturePanel(CapturePanelSpec spec);

// One collapsible group: its title button and its dialog.
class CCameraGroup : public QWidget {
 public:
  CCameraGroup(const CameraGroupSpec& spec, CCameraBaseDlg* dialog, QWidget* parent);
  CCameraBaseDlg* dialog() const { return dialog_; }
  const CameraGroupSpec& spec() const { return spec_; }
  bool collapsed() const { return collapsed_; }
  void SetCollapsed(bool on);
  void Retitle();

 private:
  CameraGroupSpec spec_;
  CCameraBaseDlg* dialog_;
  QToolButton* title_;
  bool collapsed_ = false;
};

class CCameraPane : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CCameraPane)
 public:
  explicit CCameraPane(CScopeApp* app, QWidget* parent = nullptr);
  ~CCameraPane() override;

  OpenCameraState& State() { return state_; }
  const OpenCameraState& State() const { return state_; }
  // The main frame's camera lock mask (the pane's own while there is no main frame).
  const DWORD* LockMask() const;

  // Takes the opened camera and tells every dialog; all zero: no camera is open. The trigger state is the
  // live frame's for that camera; it must outlive the camera's time in the pane.
  void SetCamera(HCAPDECK capture, void* camera, int kind, uint32_t familyFlags, const PylvexModel* model,
                 TriggerShared* trigger = nullptr);
  // The open camera's trigger state (an idle one while none is open).
  TriggerShared& Trigger() { return state_.trigger ? *state_.trigger : idleTrigger_; }
  int PanelVariant() const { return state_.panelVariant; }

  // The device list, read again (message 1426 with lParam 1, or the refresh button).
  bool RebuildDeviceList();
  QListWidget* DeviceListWidget() const { return devices_; }

  // Dispatches a camera event to its dialogs (network parameter codes).
  void OnNetworkParam(int code, int value);
  void PostAutoExposureState();
  // Message 1152 (lParam 1) to the main frame: whether the live video shows the white-balance rectangle (the
  // white-balance group open for a colour library camera, "ROI" ticked for the cameras that have it).
  void PostWhiteBalanceRoiState();
  // Events 9 (flat field), 10 (dark field), 11 (exposure), 12 (histogram level range).
  void OnCameraEvent(int event);
  void OnLockChanged(BOOL set, DWORD bits);

  // The dialog of a role, the capture panel in use, and its capture format (GetTriggerCaptureFormat).
  CCameraBaseDlg* Role(std::string_view role) const;
  CCameraBaseDlg* CapturePanelDialog() const { return panel_; }
  ICapturePanel* CapturePanel() const;
  int CaptureFormat() const;
  const std::vector<CCameraGroup*>& Groups() const { return groups_; }
  std::vector<CCameraBaseDlg*> Dialogs() const;

  // Set by the capture area: the live codec change of network parameter 24.
  std::function<void(int codec)> setLiveCodec;
  // Each dialog that listens to a network parameter code.
  void ListenNetworkParam(int code, CCameraBaseDlg* dialog, std::function<void(int value)> fn);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  LRESULT OnRebuildDevices(WPARAM, LPARAM reason);
  void ShowPanelFor(int variant);
  void UpdateGroups();

  CScopeApp* app_;
  OpenCameraState state_;
  TriggerShared idleTrigger_;
  DWORD ownLock_ = 0;
  QVBoxLayout* column_ = nullptr;
  QListWidget* devices_ = nullptr;
  QWidget* panelHost_ = nullptr;
  CCameraBaseDlg* panel_ = nullptr;
  std::vector<std::pair<std::vector<int>, CCameraBaseDlg*>> panels_;
  std::vector<CCameraGroup*> groups_;
  struct Listener {
    int code;
    CCameraBaseDlg* dialog;
    std::function<void(int)> fn;
  };
  std::vector<Listener> listeners_;
  int lastCodec_ = -1;
};

// The pane of the main frame (null before it is made).
CCameraPane* TheCameraPane();
