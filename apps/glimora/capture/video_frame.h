// The live frame: the child frame that shows the one live source (a camera from the device list) in its
// live view, opens and starts it through the capture library, keeps the live geometry current, captures
// frames and runs the timed capture. The view paints the preview the library keeps (overlays drawn in).
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "camera/camera_types.h"
#include "capture/auto_capture.h"
#include "widgets/mdi.h"
#include "widgets/wnd.h"

class CScopeApp;
class CVideoFrame;

class CLiveView : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CLiveView)
 public:
  explicit CLiveView(CVideoFrame& frame, QWidget* parent);
  const QImage& Picture() const { return picture_; }
  uint64_t FramesShown() const { return frames_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  LRESULT OnFrame(WPARAM, LPARAM);
  LRESULT OnLiveSizeChanged(WPARAM, LPARAM);
  LRESULT OnStill(WPARAM, LPARAM type);
  CVideoFrame& frame_;
  std::vector<uint8_t> buffer_;
  QImage picture_;
  uint64_t frames_ = 0;
};

class CVideoFrame : public CMDIChildWnd {
  GL_DECLARE_MESSAGE_MAP(CVideoFrame)
 public:
  explicit CVideoFrame(CScopeApp& app);
  ~CVideoFrame() override;
  int FrameKind() const override { return 1; }

  HCAPDECK Capture() const { return capture_; }
  CLiveView* View() const { return view_; }
  const DeviceEntry& Source() const { return source_; }
  WString DisplayName() const { return displayName_; }

  // The capture command (30835): the live frame into a new image window; false without an image.
  bool CaptureImage(bool still);
  bool CanCapture() const;
  // Command 30844 with these settings (the auto-capture wizard's result).
  AutoCaptureSettings autoSettings;
  void ToggleAutoCapture();
  AutoCapture& Auto() { return *auto_; }
  // The live sizes read again from the source (start, size change).
  void ReadLiveSizes();

 private:
  LRESULT OnOpenCamera(WPARAM, LPARAM);
  LRESULT OnStartLive(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM id, LPARAM);
  void OnCaptureCommand() { CaptureImage(false); }
  void OnTimedCaptureCommand() { ToggleAutoCapture(); }
  void OnUpdateCapture(CCmdUI* ui);
  void SetLiveSourceActive(bool on);
  void StopSource();
  void UpdateStatus();

  CScopeApp& app_;
  CLiveView* view_ = nullptr;
  DeviceEntry source_;
  HCAPDECK capture_ = nullptr;
  void* camera_ = nullptr;
  WString displayName_;
  bool snapping_ = false;
  std::unique_ptr<AutoCapture> auto_;
};

// The live frame of the main frame, null when there is none.
CVideoFrame* TheVideoFrame();
