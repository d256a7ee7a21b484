// The main frame: a tabbed MDI area of child frames, the docking panes (camera, folders, undo, the
// measurement panes, the astronomy pane), the main tool bar with its combo boxes, the status bar with its
// layouts, and the main frame's messages and commands.
#pragma once

#include <functional>
#include <map>

#include "widgets/controls.h"
#include "widgets/mdi.h"
#include "widgets/tooltips.h"
#include "shell/statusbar.h"

class CScopeApp;
class QComboBox;
class QListWidget;

class CMainFrame : public CMDIFrameWnd {
  GL_DECLARE_MESSAGE_MAP(CMainFrame)
 public:
  explicit CMainFrame(CScopeApp& app);
  ~CMainFrame() override;
  // The creation steps: menus, tool bars, status bar, panes, the capture library's messages. False when the
  // measurement panes could not be made.
  bool Create();

  // Makes a child frame of a frame resource (its title and menu; 130 image, 131 browser, 117 thumbnails,
  // 565 database, 184 compare, 407 live video, 556 live focus stacking, 557 live stitching) after cancelling
  // every unfinished measurement object; with notify, posts the kind's message (1134, 1133, 1161, 1167) with
  // wParam 1. Null when make gives nothing.
  CMDIChildWnd* CreateChildFrame(const std::function<CMDIChildWnd*()>& make, int resourceId, bool notify);

  CMFCStatusBar* StatusBar() const { return status_; }
  CMFCToolBarEx* MainToolBar() const { return toolbar_; }
  QComboBox* ImageTypeBox() const { return imageType_; }
  CDockablePane* Pane(int id) const;
  // Shows or hides a pane; false for an unknown id.
  bool ShowPane(int id, bool show = true, bool activate = true);
  // Brings the visible floating panes in front of the main frame.
  void RaiseFloatingPanes();
  // Whether an earlier run left its docking state (false on a first run).
  bool HasSavedDockState() const;

  // The camera lock mask: set or clear bits, then every camera dialog is told.
  DWORD cameraLockMask = 0;
  std::function<void(BOOL set, DWORD bits)> onLockChanged;
  void LockCameraDialogs(BOOL set, DWORD bits);
  // Pane 31263 of the live layout: a progress bar when maximum > 0, else the text alone.
  void SetExposurePaneText(WStringView text, int maximum, int value);
  // The stitching state icon in pane 151 while the stitching layout shows (0 clears).
  void SetStitchStatusIcon(int state);

  // The one live frame (set by the live start, cleared when it is destroyed).
  CMDIChildWnd* liveFrame = nullptr;
  // The live focus-stacking view while one runs (its area sets and clears it): it hears message 1934.
  HWND liveEdfView = nullptr;
  // The astronomy pane's camera (astronomy edition): the live source's camera interface and its kind while
  // one is open, null and 0 otherwise. The pane's contents hear each change through onChanged.
  struct AstronomyPaneCamera {
    void* camera = nullptr;
    int kind = 0;
    std::function<void()> onChanged;
    void SetCamera(void* c, int k) {
      camera = c;
      kind = k;
      if (onChanged) onChanged();
    }
    void Clear() { SetCamera(nullptr, 0); }
  };
  AstronomyPaneCamera astronomyPane;
  // While set, the status bar keeps its layout.
  bool statusLocked = false;
  // The regions remembered per resolution index.
  struct ResolutionRegion {
    RECT rect{};
    bool enabled = false;
  };
  std::map<int, ResolutionRegion> regions;

  // The idle pass: tool-bar buttons and status-bar panes from their update handlers.
  void UpdateCommandUI();
  // The status layout the active child frame asks for.
  void SetStatusLayoutForActive();

 protected:
  void OnChildActivated(CMDIChildWnd* active, CMDIChildWnd* previous) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  LRESULT OnShowPane(WPARAM id, LPARAM);
  LRESULT OnImageFrame(WPARAM activated, LPARAM);
  LRESULT OnStitchFrame(WPARAM activated, LPARAM);
  LRESULT OnEdfFrame(WPARAM activated, LPARAM);
  LRESULT OnBrowseFrame(WPARAM activated, LPARAM);
  LRESULT OnThumbnailFrame(WPARAM activated, LPARAM);
  LRESULT OnDatabaseFrame(WPARAM activated, LPARAM);
  LRESULT OnSpecialFrameGone(WPARAM, LPARAM);
  LRESULT OnLiveFailed(WPARAM, LPARAM code);
  LRESULT OnMarkerChanged(WPARAM, LPARAM);
  LRESULT OnRunCommand(WPARAM cmd, LPARAM);
  LRESULT OnEdfError(WPARAM code, LPARAM);
  LRESULT OnSerPosition(WPARAM index, LPARAM count);
  LRESULT OnMeasureBroadcast(WPARAM, LPARAM) { return 0; }
  void OnExit();
  void OnViewToolbar();
  void OnUpdateViewToolbar(CCmdUI* ui);
  void OnViewStatusBar();
  void OnUpdateViewStatusBar(CCmdUI* ui);
  void OnTogglePane(UINT id);
  void OnUpdateTogglePane(CCmdUI* ui);
  void OnCascade();
  void OnTile();
  void OnTargetChosen();
  void OnUpdateTarget(CCmdUI* ui);

  void makePane(int id, const char* captionKey, const char16_t* english, QWidget* content, Qt::DockWidgetArea area);
  QWidget* makeUndoPane();
  void fillUndoPane(HWND view);

  CScopeApp& app_;
  CMFCStatusBar* status_ = nullptr;
  CMFCToolBarEx* toolbar_ = nullptr;
  QComboBox* imageType_ = nullptr;
  QListWidget* undoList_ = nullptr;
  std::map<int, CDockablePane*> panes_;
  QTimer* idle_ = nullptr;
};
