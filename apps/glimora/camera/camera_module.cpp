/*
 * Registers the camera area's dialogs and hooks it into the main frame. The pane builds its
 * contents from the registered specs, so they must all be in place before the cameraPane hook
 * runs.
 */
#include "camera/camera_module.h"

#include "camera/balance_dlg.h"
#include "camera/camera_pane.h"
#include "camera/capture_panel.h"
#include "camera/engineering.h"
#include "camera/setting_dlg.h"
#include "camera/st4.h"
#include "camera/exposure_dlg.h"
#include "camera/trigger_panel.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

void RegisterCameraArea(CScopeApp& app) {
  RegisterExposureDialogs();
  RegisterCapturePanelTemplate();
  // The ordinary panel serves every variant until another area registers its own (the trigger panel: 8, 13).
  RegisterCapturePanel({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                        [](CCameraPane& p) -> CCameraBaseDlg* { return new CCameraCaptureDlg(p); }});
  RegisterTriggerPanel();
  RegisterBalanceDialogs();
  RegisterSettingDialogs();
  RegisterSt4Dialog();
  RegisterEngineeringDialogs();
  app.hooks.cameraPane = [&app](CMainFrame&) -> QWidget* { return new CCameraPane(&app); };
  // Keeps the hook set by another area and calls it first; assigning without it would silently
  // drop that area's setup.
  auto previous = app.hooks.mainFrameCreated;
  app.hooks.mainFrameCreated = [previous](CMainFrame& frame) {
    if (previous) previous(frame);
    frame.onLockChanged = [](BOOL set, DWORD bits) {
      // The pane is looked up at each lock change and not captured, so the handler does nothing
      // while no pane exists.
      if (CCameraPane* pane = TheCameraPane()) pane->OnLockChanged(set, bits);
    };
  };
  CMainFrame::Map().On(ids::kMsgRebuildDevices, [](CMainFrame&, WPARAM, LPARAM reason) -> LRESULT {
    if (reason == 1)
      if (CCameraPane* pane = TheCameraPane()) pane->RebuildDeviceList();
    return 0;
  });
}
