// The live frame: the child frame that shows the one live source (a camera from the device list) in its
// live view, opens and starts it through the capture library, keeps the live geometry current, captures
// frames and runs the timed capture. The view paints the preview the library keeps (overlays drawn in).
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

#include "camera/camera_types.h"
#include "capture/auto_capture.h"
#include "capture/exposure_progress.h"
#include "capture/live_ops.h"
#include "capture/net_still.h"
#include "capture/record_status.h"
#include "capture/sequencer.h"
#include "view/geometry.h"
#include "view/live_thumbnail.h"
#include "view/measure_hook.h"
#include "view/view_ids.h"
#include "widgets/mdi.h"
#include "widgets/wnd.h"

class CCalibrateDlg;
class CScopeApp;
class CVideoFrame;
class QSlider;
class QToolButton;

class CLiveView : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CLiveView)
 public:
  explicit CLiveView(CVideoFrame& frame, QWidget* parent);
  const QImage& Picture() const { return picture_; }
  uint64_t FramesShown() const { return frames_; }
  // The focus zone the camera shows now (option 38, network parameter 27 or Kfb property 35); none
  // without a camera that has zones.
  std::optional<int> focusZone;
  // Where the picture is shown: the whole frame fitted into the view, centred (empty without a picture).
  QRect PictureRect() const;
  // Full screen (command 30234; one view of the process at a time): the view leaves its frame for the whole
  // monitor of the main window, which hides; the command again, Escape or closing the frame puts it back.
  void OnFullScreen();
  bool IsFullScreen() const;
  // The measurement objects drawn on the video (none without the measurement area), in live frame pixels
  // over the picture as it is shown.
  IMeasureManager* Measurements() const { return measure_.get(); }
  MeasureDrawState MeasureState() const;
  // The objects' image is the live frame, with the preview's calibration.
  void FitMeasurementsToFrame();
  // The video changed its size: outside the astronomy edition the objects drawn on it no longer fit and
  // are deleted, and the user is told when there were any.
  void DropMeasurementsForNewSize();
  // The image view's grid over the video (commands 32705 and 32706): 0 none, 1 at ten ruler steps (in the
  // unit when the preview is calibrated), 2 and 3 from the records; the mode is stored as "Ruler"/"Grid".
  int gridMode = 0;
  std::vector<GridLineRecord> gridLines;
  void SetGridMode(int mode);
  // The grid's lines over an image of that size at the zoom (resolution in pixels per metre, 0 for none).
  GridLines GridLinesFor(int width, int height, ZoomRatio zoom, double resolution) const;
  // The calibration window over the video (command 31002): refused, with a message, unless the source
  // delivers its full size unbinned; asks first when the video is shown below 100 %. Its line lies in live
  // frame pixels, and the mouse moves its ends.
  void OnCalibrate();
  CCalibrateDlg* CalibrationWindow() const { return calibrateDlg_; }
  QPointF calibrationLine[2];
  // Closes the calibration window (a new source, full screen, a new region).
  void CloseCalibration();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  LRESULT OnFrame(WPARAM, LPARAM);
  // A frame of a trigger run: counted, and by the sequence mode the frames queued behind it counted with it
  // or one image taken of it.
  void countTriggerFrame();
  LRESULT OnLiveSizeChanged(WPARAM, LPARAM);
  LRESULT OnStill(WPARAM, LPARAM type);
  LRESULT OnCaptureState(WPARAM byItself, LPARAM);
  LRESULT OnCaptureEvent(WPARAM event, LPARAM value);
  void OnUpdateFullScreen(CCmdUI* ui);
  void OnGrid(UINT id) { SetGridMode(id == vids::kCmdGridNone ? 0 : 1); }
  void OnUpdateGrid(CCmdUI* ui);
  void OnUpdateCalibrate(CCmdUI* ui);
  bool dragCalibrationLine(QMouseEvent* e, bool press);
  CVideoFrame& frame_;
  std::vector<uint8_t> buffer_;
  QImage picture_;
  uint64_t frames_ = 0;
  std::unique_ptr<IMeasureManager> measure_;
  CCalibrateDlg* calibrateDlg_ = nullptr;
  int dragEnd_ = -1;  // the calibration line's end being dragged
  // A mouse or key event for the current measurement tool; false when no tool takes it.
  bool forwardMeasureInput(UINT message, UINT flags, QPoint client);
};

class CVideoFrame : public CMDIChildWnd, private ILiveThumbnail {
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
  // What a captured image carries of the live view: its measurement objects burnt into the image or
  // attached as data ("Settings"/"CaptureWithMeasurement" 0 or 1), for a live grab outside the astronomy
  // edition.
  void PrepareCaptureOutput(PackedDib& dib, std::vector<uint8_t>& measureData, bool still);
  // The camera interface of a native camera (null for other sources).
  IPylvex* NativeCamera() const;
  // The calibration of the preview size (pixels per metre; 0 without one).
  double PreviewScale() const;
  // The calibration a grid uses over the preview or a still: none in the astronomy edition, without the four
  // live sizes or without a calibrated live resolution.
  double GridResolution(bool still) const;
  bool CanCapture() const;
  // A still image from the camera (request type 0 new window, 1 save as, 2 quick save, 3 quick save and
  // open); it arrives as the view's message 2125. Refused while something else is pending.
  bool SnapStillImage(int type);
  // The capture must be a still: no trigger, a still size known and different from the live size.
  bool NeedStillCapture() const;
  void CaptureOrSnap();
  // The still of a request has arrived: handled by its type, then the request is over.
  void OnStillDelivered(int type);
  // A network camera that takes stills asks its library for one; the copy arrives through the main frame.
  bool netStillCapable = false;
  void DeliverNetworkStill(const NetworkStill& still);
  bool Snapping() const { return snapping_; }
  // The path the last quick save of a still wrote (empty when it failed).
  const WString& LastQuickSave() const { return lastQuickSave_; }

  // Recording (30823), the batch record (31452) and the library's end of a recording.
  void ToggleRecord();
  void ToggleBatchRecord();
  BatchRecord& Batch() { return *batch_; }
  void OnRecordEnded(bool byItself);
  bool Recording() const;
  // The capture status pane (140), once a second.
  void UpdateCaptureStatusText();
  // The scale bar and ticks of the live video after a change of sizes, calibration or unit.
  void UpdateLiveScaleBar();

  // The live geometry the camera dialogs change: the region (from the view's selection), binning, rotation
  // and the codec of a network or DirectShow source. Each keeps the live state, the library's output size,
  // the camera and the overlays consistent.
  bool SetLiveRoi(bool on);
  bool SetLiveBinning(int value, bool force);
  bool SetLiveRotation(int degrees, bool force);
  bool SetLiveCodec(int codec);
  // The camera's exposure and white-balance rectangles and the region into the overlays (display
  // orientation, relative to the region; the region covers the whole frame after every load).
  void LoadCameraAuxRects();
  // The overlay rectangles: 0 exposure, 1 white balance, 2 region selection, 3 black balance, 4 grey
  // calibration; shown while their flag is set.
  FRect overlays[5];
  bool showOverlay[5] = {false, false, false, false, false};
  // The exposure progress the trigger dialog starts (duration in tenths of a second).
  int StartExposureProgress(uint32_t duration, int state);
  // A delivered frame begins the next single exposure.
  void FrameDelivered();
  void RestartExposureProgress();
  void UpdateExposureProgress();
  const ExposureProgress& Progress() const { return progress_; }
  // The frame-rate status pane (each second, and as a trigger sequence counts its frames).
  void UpdateFrameRateText();
  // A delivered frame or the camera's failed trigger, for the trigger panel and the white balance.
  void TriggerResult(bool frame);

  // The trigger option sheet (the trigger dialog's options button): options, sequencer, IO lines, UART.
  INT_PTR ShowTriggerSheet(int captureFormat);
  // The exposure sequencer of a native camera: its use (0 off, 1 plan, 2 the camera's), the steps in force
  // (restored for the model at start), the UART settings of the advanced page.
  bool sequencerSupported = false;
  int sequencerMode = 0;
  SequencerRecord sequencer;
  bool uartEnable = false, uartLineMode = false;
  uint8_t uartBaudRate = 0;

  // Start/Pause (31246, and 31597 of the video tool bar): a running source pauses, a paused one (a video
  // file also when stopped) runs again.
  void OnStartPause();
  bool CanStartPause() const;
  // The position slider of a video file (its scroll codes) and its release.
  void OnSliderScroll(int code, int thumb);
  void OnSliderReleased() { sliderDragging_ = false; }
  void UpdateVideoSlider();
  QSlider* VideoSlider() const { return slider_; }
  bool QueryClose() override;

  // Command 30844 with these settings (the auto-capture wizard's result).
  AutoCaptureSettings autoSettings;
  void ToggleAutoCapture();
  AutoCapture& Auto() { return *auto_; }
  // The live sizes read again from the source (start, size change).
  void ReadLiveSizes();
  // The live resolution from the current calibration (start, message 1138), and the scale bar with it.
  void UpdateLiveResolution();
  // The frames of a trigger run the view counted, and the total the trigger panel asks for.
  uint32_t triggerFrames = 0, triggerTotal = 0;
  // Every queued frame message of the view taken and counted; how many there were.
  size_t DrainTriggerFrameMessages();
  // The view's tool windows closed (a new source, full screen): the grey calibration, and the ST4 window
  // unless it shows its warning.
  void CloseRegionTools();
  // The autofocus dialog's "Once": the tick the autofocus began.
  void MarkAutofocusStart();
  uint32_t AutofocusStart() const { return autofocusStart_; }

  // What the start read of the camera: a Kfb camera's sub-model (0 unknown) and focus-zone grid, the
  // focus-motor parameters of a native camera, the device record of a network camera.
  uint8_t KfbModelCode() const { return kfbModelCode_; }
  int32_t focusZoneColumns = 0, focusZoneRows = 0;
  std::optional<PylvexAfParam> afParam;
  StrelnetDevice netDevice{};

 private:
  // The live video's entry in the thumbnail view.
  QSize FrameSize() const override;
  QImage Picture() const override;
  WString SourceName() const override { return displayName_; }
  CMDIChildWnd* Frame() const override { return const_cast<CVideoFrame*>(this); }
  bool HoldsMouse() const override;

  LRESULT OnOpenCamera(WPARAM, LPARAM);
  LRESULT OnStartLive(WPARAM, LPARAM);
  LRESULT OnOpenFileOrUrl(WPARAM, LPARAM url);
  LRESULT OnOpenBroadcast(WPARAM, LPARAM);
  LRESULT OnCameraNotify(WPARAM value, LPARAM);
  LRESULT OnCalibrationChanged(WPARAM, LPARAM);
  void startSource();
  // The open source given up for a new one (its handle passes to the new source); false while it is busy
  // (recording, for example), when it stays.
  bool releaseSource();
  void tellCameraClosed();
  // A file, stream or broadcast named by the message's text becomes the source.
  void openNamedSource(int kind);
  LRESULT OnTimer(WPARAM id, LPARAM);
  void OnCaptureCommand() { CaptureImage(false); }
  void OnTimedCaptureCommand() { ToggleAutoCapture(); }
  void OnUpdateCapture(CCmdUI* ui);
  void OnRecordCommand() { ToggleRecord(); }
  void OnUpdateRecord(CCmdUI* ui);
  void OnBatchRecordCommand() { ToggleBatchRecord(); }
  void OnUpdateBatchRecord(CCmdUI* ui);
  void OnCaptureOrSnapCommand() { CaptureOrSnap(); }
  void OnWatermark(UINT id);
  void OnUpdateWatermark(CCmdUI* ui);
  void OnUpdateMarkerPane(CCmdUI* ui);
  void OnUpdateExposurePane(CCmdUI*) { UpdateExposureProgress(); }
  void OnUpdateStartPause(CCmdUI* ui) { ui->Enable(CanStartPause()); }
  void UpdatePauseButtons();
  void showVideoToolBar(bool on);
  bool canStartRecording() const;
  std::optional<RecordTarget> nextRecordTarget(bool renameAllowed);
  PackedDib grab(bool still, CaptureInfo& info);
  void addMeasurements(PackedDib& dib, std::vector<uint8_t>& measureData);
  void deliverStill(PackedDib dib, const CaptureInfo& info, int type, double scale);
  void endStill();
  void updateTemperature();
  Flips cameraFlips() const;
  LiveGeometryPort geometryPort();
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
  std::unique_ptr<BatchRecord> batch_;
  int freeSpaceMB_ = -1;
  int freeSpaceToggle_ = 0;
  WString lastQuickSave_;
  ExposureProgress progress_;
  QWidget* videoBar_ = nullptr;
  QToolButton* pause_ = nullptr;
  QSlider* slider_ = nullptr;
  bool sliderDragging_ = false;
  uint8_t kfbModelCode_ = 0;
  uint32_t autofocusStart_ = 0;
};

// The live frame of the main frame, null when there is none.
CVideoFrame* TheVideoFrame();
