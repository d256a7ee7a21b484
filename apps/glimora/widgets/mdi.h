// The multiple-document frame: a main window whose client is a tabbed MDI area of child frames. Commands go
// to the active child frame (its view first, then the frame), then to the main frame, then to the
// application. The menu bar shows the menu of the active child's resource (the frame's own without one).
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>
#include <map>
#include <vector>

#include "platform/accel.h"
#include "widgets/wnd.h"

class CMDIFrameWnd;

class CMDIChildWnd : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CMDIChildWnd)
 public:
  explicit CMDIChildWnd(int resourceId, QWidget* parent = nullptr);
  int ResourceId() const { return resourceId_; }
  // 0 image, 1 live video, 2 playback, 3 SER, 4 stitching, 5 focus stacking; -1 a frame of another kind.
  virtual int FrameKind() const { return -1; }
  // The message the frame sends the main frame when it is activated or deactivated (wParam 1 or 0); 0: none.
  virtual UINT ActivationMessage() const { return 0; }
  // Whether the frame may close now (asks to save, refuses while locked...).
  virtual bool QueryClose() { return true; }

  CWnd* GetActiveView() const { return view_; }
  void SetActiveView(CWnd* view) { view_ = view; }
  CMDIFrameWnd* MainFrame() const;
  QMdiSubWindow* SubWindow() const;
  // Brings the frame to the front of its MDI area.
  void MDIActivate();
  // Closes the frame (QueryClose may refuse); force skips the question.
  bool CloseFrame(bool force = false);

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  // Destroys the frame with its MDI window, without the close question.
  BOOL DestroyWindow() override;

 protected:
  LRESULT OnMdiActivate(WPARAM activated, LPARAM);

 private:
  friend class CMDIFrameWnd;
  int resourceId_;
  CWnd* view_ = nullptr;
  bool forceClose_ = false;
};

class CMDIFrameWnd : public QtWnd<QMainWindow> {
  GL_DECLARE_MESSAGE_MAP(CMDIFrameWnd)
 public:
  explicit CMDIFrameWnd(int resourceId, QWidget* parent = nullptr);
  ~CMDIFrameWnd() override;

  QMdiArea* MdiArea() const { return mdi_; }
  CMDIChildWnd* MDIGetActive() const;
  std::vector<CMDIChildWnd*> Children() const;
  // Puts a child frame (made by the caller) into the MDI area and shows it; activate makes it the active one.
  void AddChild(CMDIChildWnd* child, const QString& title, bool activate = true);
  // Closes every child but the one given (each may refuse).
  void CloseOtherChildren(CMDIChildWnd* keep);

  // Active child (view, frame), then this frame, then the application.
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
  // Routes a command from a menu, button or accelerator.
  void RouteCommand(UINT id);

  AcceleratorTable& Accelerators() { return accel_; }
  // Key presses in this window (the input filter calls it): true when an accelerator took the key.
  bool TranslateAccelerator(WORD vk, BYTE modifiers);
  // Shows the menu of the active child's resource (or the frame's own); translated.
  void UpdateMenu();
  int MenuResource() const { return menuId_; }

 protected:
  // The active child changed (either may be null).
  virtual void OnChildActivated(CMDIChildWnd* active, CMDIChildWnd* previous);

 private:
  int resourceId_;
  int menuId_ = 0;
  QMdiArea* mdi_;
  AcceleratorTable accel_;
  CMDIChildWnd* active_ = nullptr;
};
