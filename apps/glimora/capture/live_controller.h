// The process of a live frame: bringing a source up and down, the per-kind set-up of its camera, the live
// sizes, the timers and the status texts they keep, recording and the batch record, stills, the trigger
// frames and the source's end. It works on the frame's LiveSession through the capture library's adaptor
// (LiveSource) and asks the frame's windows for the rest through ILiveFrame, so it runs headless in tests.
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/auto_capture.h"
#include "capture/grab_image.h"
#include "capture/live_session.h"
#include "capture/live_source.h"
#include "capture/record_naming.h"
#include "capture/record_status.h"

class CScopeApp;
class ICapturePanel;

// What the process asks of the frame's windows, the main frame and the camera pane.
class ILiveFrame {
 public:
  virtual ~ILiveFrame() = default;
  // The windows the capture library posts to.
  virtual HWND FrameWindow() const = 0;
  virtual HWND ViewWindow() const = 0;
  virtual void StartTimer(UINT_PTR id, UINT ms) = 0;
  virtual void StopTimer(UINT_PTR id) = 0;
  virtual void SetTitle(const WString& title) = 0;
  virtual int Dpi() const = 0;
  // ---- the main frame (each does nothing without one) ----
  virtual void SetPaneText(UINT pane, const WString& text) = 0;
  virtual void SetExposurePane(const WString& text, int maximum, int percent) = 0;
  virtual void Lock(bool set, DWORD bit) = 0;
  // The source did not start (the main frame closes the frame and says why).
  virtual void StartFailed(const WString& name, int code) = 0;
  // The source ran, paused or reached its end: the transport buttons follow.
  virtual void TransportChanged() = 0;
  // A source came up or went: the frame's layout and the main frame's tool bars follow.
  virtual void SourceChanged() = 0;
  // The source went away while live: the user is told, the device list read again.
  virtual void SourceGone(const WString& name) = 0;
  // ---- the camera pane and, in the astronomy edition, the astronomy pane ----
  virtual void CameraOpened(const LiveSession& s, HCAPDECK capture, uint32_t familyFlags) = 0;
  virtual void CameraClosed() = 0;
  virtual const ICapturePanel* CapturePanel() const = 0;
  // The trigger panel of the camera pane runs the camera (a trigger sequence is counted against it).
  virtual bool TriggerPanelShown() const = 0;
  virtual void TriggerResult(bool frame) = 0;
  virtual void NetworkParam(int code, int value) = 0;
  // ---- the view ----
  virtual void ViewChanged() = 0;
  virtual void FitMeasurements() = 0;
  virtual void DropMeasurementsForNewSize() = 0;
  virtual void CloseRegionTools() = 0;
  virtual void CloseGreyCalibration() = 0;
  virtual bool FullScreen() const = 0;
  virtual void LeaveFullScreen() = 0;
  virtual void ShowVideoToolBar(bool on) = 0;
  virtual void UpdateVideoSlider() = 0;
  // ---- the captures' outputs ----
  // The live frame (or the still, still true) into a new image window or its RAW save; false without one.
  virtual bool CaptureImage(bool still) = 0;
  // A still of request type 1 to 3 saved (type 3 then opened) at the calibration scale.
  virtual void DeliverStill(PackedDib dib, const CaptureInfo& info, int type, double scale) = 0;
  // The name of the next recording, after the rename dialog when renameAllowed asks.
  virtual std::optional<WString> RenameRecording(const WString& name) = 0;
  virtual void Tell(const char* key, UINT icon) = 0;
};

class LiveController {
 public:
  LiveController(CScopeApp& app, ILiveFrame& frame);
  ~LiveController();
  LiveController(const LiveController&) = delete;
  LiveController& operator=(const LiveController&) = delete;

  LiveSession& Session() { return s_; }
  const LiveSession& Session() const { return s_; }
  LiveVideoState& Geometry() { return s_.geometry; }
  const LiveVideoState& Geometry() const { return s_.geometry; }
  LiveSource* Source() const { return source_.get(); }
  HCAPDECK Capture() const { return source_ ? source_->Handle() : nullptr; }
  IPylvex* NativeCamera() const { return source_ ? s_.Native() : nullptr; }

  // ---- sources ----
  // A new source for the frame (messages 1149, 1150, 1158): the old one is closed first, unless it is busy
  // (recording, for example), when it stays and false comes back. Start() then brings the new one up.
  bool Replace(DeviceEntry entry);
  void Start();
  // Everything down: timers, runs, the source (the frame goes).
  void Stop();
  // The capture library says the source failed (message 2138): an unplugged camera or a broken stream
  // ends the live video with a message; nothing is captured from it afterwards.
  void OnSourceError(int code);
  bool Live() const;

  // ---- the geometry ----
  void ReadLiveSizes();
  void UpdateLiveResolution();
  void UpdateLiveScaleBar();
  void UpdateStatus();
  // The size message (1131) or event (32769): the sizes read again; true when they changed.
  bool OnSizeChanged(bool fromMessage);
  bool SetLiveRoi(bool on);
  bool SetLiveBinning(int value, bool force);
  bool SetLiveRotation(int degrees, bool force);
  bool SetLiveCodec(int codec);
  void LoadCameraAuxRects();
  // Message 1152: the camera rectangle `index` (0 exposure, 1 white balance, 2 region, 3 black balance) is
  // shown or hidden over the live video, for the sources that have it.
  void ShowOverlay(int index, bool on);
  // A camera rectangle the user moved over the live video goes to the camera (a library camera's exposure
  // and white-balance rectangles).
  void PutCameraAuxRect(int index);
  double PreviewScale() const;
  double GridResolution(bool still) const;

  // ---- timers and the library's messages ----
  void OnTimer(UINT_PTR id);
  void OnCameraNotify(int value);
  void OnCalibrationChanged() { UpdateLiveResolution(); }
  // A delivered frame (2124), after the view took its picture.
  void OnFrameShown();
  LRESULT OnCaptureEvent(int code, intptr_t value);
  void OnCaptureState(bool byItself, int failure);

  // ---- captures ----
  int CaptureFormat() const;
  bool CanCapture() const;
  PackedDib Grab(bool still, CaptureInfo& info, bool crop = true);
  bool NeedStillCapture() const;
  bool SnapStillImage(int type);
  void OnStillDelivered(int type);
  void EndStill();

  // ---- recording ----
  bool Recording() const;
  bool CanStartRecording() const;
  void ToggleRecord();
  void ToggleBatchRecord();
  BatchRecord& Batch() { return *batch_; }
  void OnRecordEnded(bool byItself);
  void UpdateCaptureStatusText();

  // ---- the timed capture ----
  AutoCaptureSettings autoSettings;
  AutoCapture& Auto() { return *auto_; }
  // Starts the run with autoSettings (the frame asked for them) or stops the running one.
  void ToggleAutoCapture(bool blocked);

  // ---- transport of a file source ----
  bool CanStartPause() const;
  void OnStartPause();
  // A video file reached its end (message 1523).
  void OnPlayed() { frame_.TransportChanged(); }
  // A new size of the live or still stream chosen in a camera dialog (message 1153).
  void SelectResolution(int index, bool still);

  // ---- the trigger panel and the exposure progress ----
  int StartExposureProgress(uint32_t duration, int state);
  void RestartExposureProgress();
  void UpdateExposureProgress();
  void UpdateFrameRateText();
  void TriggerResult(bool frame);
  size_t DrainTriggerFrameMessages();
  // Triggered images to be saved (the sheet's "Save to disk", or RAW): the capture library's frame callback
  // takes every delivered frame while the camera triggers. Called whenever the trigger mode, the image
  // handling or the capture format may have changed.
  void UpdateTriggerSaving();
  // A sequence began: the saved images' numbers start again. The number of the next one (0 unnumbered).
  void OnTriggerSequenceStarted();
  uint32_t NextTriggeredNumber();

 private:
  void release();
  void disarmTriggerSaving();
  void setActive(bool on);
  void startNative(const PylvexModel* model);
  void restoreExposure(IPylvex* cam, const PylvexModel* model);
  void storeExposure();
  void startNetwork();
  uint32_t familyFlags();
  Flips cameraFlips() const;
  LiveGeometryPort geometryPort();
  void countTriggerFrame();
  void updateTemperature();
  std::optional<RecordTarget> nextRecordTarget(bool renameAllowed);

  CScopeApp& app_;
  ILiveFrame& frame_;
  LiveSession s_;
  std::unique_ptr<LiveSource> source_;
  std::unique_ptr<AutoCapture> auto_;
  std::unique_ptr<BatchRecord> batch_;
  bool savingTriggered_ = false;
  uint32_t triggeredNumber_ = 1;
};
