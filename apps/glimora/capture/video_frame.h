// The live frame: the child frame that shows one live source in its live view. It is the thin window side of
// the live area: it routes its messages and commands to its LiveController (the process, over the frame's
// LiveSession and the capture library's LiveSource), gives the controller the windows, panes and dialogs it
// asks for (ILiveFrame), and turns captures into image windows and files. The main frame remembers it as
// its live frame; nothing reaches it through a global.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "capture/live_controller.h"
#include "capture/live_view.h"
#include "capture/net_still.h"
#include "view/live_thumbnail.h"
#include "widgets/mdi.h"
#include "widgets/wnd.h"

class CMainFrame;
class CScopeApp;
class QSlider;
class QToolButton;

class CVideoFrame : public CMDIChildWnd, private ILiveFrame, private ILiveThumbnail {
  GL_DECLARE_MESSAGE_MAP(CVideoFrame)
 public:
  explicit CVideoFrame(CScopeApp& app);
  ~CVideoFrame() override;
  int FrameKind() const override { return 1; }
  // The main frame gives the status bar the live layout while this frame is active.
  UINT ActivationMessage() const override;

  LiveController& Controller() { return controller_; }
  const LiveController& Controller() const { return controller_; }
  LiveSession& Session() { return controller_.Session(); }
  HCAPDECK Capture() const { return controller_.Capture(); }
  CLiveView* View() const { return view_; }
  const DeviceEntry& Source() const { return controller_.Session().source; }
  WString DisplayName() const { return controller_.Session().displayName; }

  // The capture command (30835): the live frame into a new image window; false without an image.
  bool CaptureImage(bool still) override;
  // What a captured image carries of the live view: its measurement objects burnt into the image or
  // attached as data ("Settings"/"CaptureWithMeasurement" 0 or 1), for a live grab outside the astronomy
  // edition; the grid the view shows when "Settings"/"CaptureWithGrid" asks.
  void PrepareCaptureOutput(PackedDib& dib, std::vector<uint8_t>& measureData, bool still);
  // The capture must be a still when the source's still size differs from the live size.
  void CaptureOrSnap();
  // A network camera that takes stills asks its library for one; the copy arrives through the main frame.
  void DeliverNetworkStill(const NetworkStill& still);
  // Command 30844: the auto-capture wizard (or the astronomy settings), then the run; again: the run stops.
  void ToggleAutoCapture();
  // The trigger option sheet (the trigger dialog's options button): options, sequencer, IO lines, UART.
  INT_PTR ShowTriggerSheet(int captureFormat);
  // The position slider of a video file (its scroll codes) and its release.
  void OnSliderScroll(int code, int thumb);
  void OnSliderReleased() { sliderDragging_ = false; }
  QSlider* VideoSlider() const { return slider_; }
  bool QueryClose() override;
  // The view's tool windows closed (a new source, full screen): the grey calibration, and the ST4 window
  // unless it shows its warning.
  void CloseRegionTools() override;
  // The autofocus dialog's "Once": the tick the autofocus began.
  void MarkAutofocusStart();

 private:
  // ---- ILiveFrame ----
  HWND FrameWindow() const override { return m_hWnd; }
  HWND ViewWindow() const override;
  void StartTimer(UINT_PTR id, UINT ms) override { SetTimer(id, ms); }
  void StopTimer(UINT_PTR id) override { KillTimer(id); }
  void SetTitle(const WString& title) override;
  int Dpi() const override { return logicalDpiY(); }
  void SetPaneText(UINT pane, const WString& text) override;
  void SetExposurePane(const WString& text, int maximum, int percent) override;
  void Lock(bool set, DWORD bit) override;
  void StartFailed(const WString& name, int code) override;
  void TransportChanged() override { UpdatePauseButtons(); }
  void SourceChanged() override;
  void SourceGone(const WString& name) override;
  void CameraOpened(const LiveSession& s, HCAPDECK capture, uint32_t familyFlags) override;
  void CameraClosed() override;
  const ICapturePanel* CapturePanel() const override;
  bool TriggerPanelShown() const override;
  void TriggerResult(bool frame) override;
  void NetworkParam(int code, int value) override;
  void ViewChanged() override;
  void FitMeasurements() override;
  void DropMeasurementsForNewSize() override;
  void CloseGreyCalibration() override;
  bool FullScreen() const override;
  void LeaveFullScreen() override;
  void ShowVideoToolBar(bool on) override;
  void UpdateVideoSlider() override;
  void DeliverStill(PackedDib dib, const CaptureInfo& info, int type, double scale) override;
  std::optional<WString> RenameRecording(const WString& name) override;
  void Tell(const char* key, UINT icon) override;

  // ---- ILiveThumbnail: the live video's entry in the thumbnail view ----
  QSize FrameSize() const override;
  QImage Picture() const override;
  WString SourceName() const override { return DisplayName(); }
  CMDIChildWnd* Frame() const override { return const_cast<CVideoFrame*>(this); }
  bool HoldsMouse() const override;

  LRESULT OnOpenCamera(WPARAM, LPARAM);
  LRESULT OnStartLive(WPARAM, LPARAM);
  LRESULT OnOpenFileOrUrl(WPARAM, LPARAM url);
  LRESULT OnOpenBroadcast(WPARAM, LPARAM);
  LRESULT OnCameraNotify(WPARAM value, LPARAM);
  LRESULT OnCalibrationChanged(WPARAM, LPARAM);
  // A file, stream or broadcast named by the message's text becomes the source.
  void openNamedSource(int kind);
  LRESULT OnTimer(WPARAM id, LPARAM);
  void OnCaptureCommand() { CaptureImage(false); }
  void OnTimedCaptureCommand() { ToggleAutoCapture(); }
  void OnUpdateCapture(CCmdUI* ui) { ui->Enable(controller_.CanCapture()); }
  void OnRecordCommand() { controller_.ToggleRecord(); }
  void OnUpdateRecord(CCmdUI* ui);
  void OnBatchRecordCommand() { controller_.ToggleBatchRecord(); }
  void OnUpdateBatchRecord(CCmdUI* ui);
  void OnCaptureOrSnapCommand() { CaptureOrSnap(); }
  void OnWatermark(UINT id);
  void OnUpdateWatermark(CCmdUI* ui);
  void OnUpdateMarkerPane(CCmdUI* ui);
  void OnUpdateExposurePane(CCmdUI*) { controller_.UpdateExposureProgress(); }
  void OnStartPause();
  void OnUpdateStartPause(CCmdUI* ui) { ui->Enable(controller_.CanStartPause()); }
  void UpdatePauseButtons();
  void addMeasurements(PackedDib& dib, std::vector<uint8_t>& measureData);
  CMainFrame* main() const;

  CScopeApp& app_;
  CLiveView* view_ = nullptr;
  QWidget* videoBar_ = nullptr;
  QToolButton* pause_ = nullptr;
  QSlider* slider_ = nullptr;
  bool sliderDragging_ = false;
  LiveController controller_;  // after the widgets it names, before nothing that outlives it
};

// The live frame the main frame remembers (null when there is none).
CVideoFrame* LiveFrameOf(const CMainFrame* main);
// Told on the user-interface thread just before a live frame's capture handle closes, so that whatever hooked
// itself into its frames lets go while the handle is still good.
void AddLiveCaptureClosingListener(std::function<void(HCAPDECK)> listener);
// An item another area adds at the end of the live frame's "&View" pop-up (once per id).
void AddLiveFrameViewItem(UINT id, const char16_t* text);
