// The trigger capture panel at the top of the camera pane for library cameras that can be triggered (panel
// variants 8 and 13; 13 adds the still-resolution list): Snap and Record, the live and format lists, the
// video-mode exposure controls and the trigger-mode controls. The trigger logic is TriggerLogic
// (trigger.h); this panel shows its state and passes the user's actions.
#pragma once

#include <functional>
#include <memory>

#include "camera/camera_base_dlg.h"
#include "camera/camera_pane.h"
#include "camera/trigger.h"

constexpr int kDlgCameraTrigger = 1381, kDlgCameraTriggerSnap = 1689;

void RegisterTriggerPanel();
// A delivered frame (true) or a failed trigger (false) of the live camera, for the trigger panel in use.
void NotifyTriggerResult(bool frame);

class CCameraTriggerDlg : public CCameraBaseDlg, public ICapturePanel, private ITriggerHost {
  GL_DECLARE_MESSAGE_MAP(CCameraTriggerDlg)
 public:
  CCameraTriggerDlg(CCameraPane& pane, bool noSnapList);
  ~CCameraTriggerDlg() override;

  void OnCameraStopping() override;
  void OnCameraChanged() override;
  void OnLockChanged(BOOL set, DWORD bits) override;
  void Refresh(int flag) override;
  BOOL OnInitDialog() override;

  int CaptureFormat() const override { return captureFormat_; }
  bool AutoExposureTicked() const override;
  // Whether this instance shows the still-resolution list (variant 13).
  bool IsSnapListShown() const { return !noSnapList_ && pane.PanelVariant() == 13; }

  // A delivered trigger frame (true) or the camera's failed trigger (false).
  void OnTriggerResult(bool frame) {
    if (active_) logic.OnTriggerResult(frame);
  }
  void OnSequencerChanged(int steps) { logic.OnSequencerChanged(steps); }

  TriggerLogic logic;
  // What the live frame provides (the exposure progress, the frame-rate text, the sequencer page, the
  // recording); unset: nothing.
  struct Hooks {
    std::function<void(uint32_t tenths, int mode)> startProgress;
    std::function<void()> repeatProgress, frameRateText;
    std::function<int()> sequencerMode;
    std::function<std::vector<TriggerStep>()> sequencerSteps;
    std::function<bool()> startRecording;
    std::function<void()> stopRecording;
    std::function<void(uint32_t wanted, uint32_t done)> liveCounters;
    std::function<void()> sequenceStarted;  // the saved trigger images' running number restarts
    std::function<void(int captureFormat)> options;  // the trigger sheet of the live frame
    std::function<void()> triggerChanged;           // the camera's trigger mode or state was sent
  } hooks;
  // What every panel starts with (the capture area fills it in at start-up).
  static Hooks& DefaultHooks();

  // What the video side shows (tests).
  uint16_t gainMin = 0, gainMax = 0, gainDefault = 0;
  uint32_t sliderTimeMax = 0, timeDefault = 0;

 private:
  // ---- ITriggerHost ----
  void PutTrigger(int mode, int state) override;
  void StartProgress(uint32_t tenths, int mode) override;
  void RepeatProgress() override;
  void FrameRateText() override;
  void ClearTriggerLock() override;
  void PostAutoExposureState() override;
  void PostPreciseFrameRate() override;
  void SetDelayTimer(uint32_t ms) override;
  void Inform(int focusField, const WString& text) override;
  void LiveCounters(uint32_t wanted, uint32_t done) override;
  bool StartRecording() override;
  void StopRecording() override;
  bool Recording() const override;
  void SetRecordingLock(bool on) override;
  void StoreInt(const char16_t* section, const char16_t* key, int value) override;
  int SequencerMode() const override { return hooks.sequencerMode ? hooks.sequencerMode() : 0; }
  std::vector<TriggerStep> SequencerSteps() const override {
    return hooks.sequencerSteps ? hooks.sequencerSteps() : std::vector<TriggerStep>{};
  }
  void ControlsChanged() override { ShowControls(); }
  void SequenceStarted() override;

  // ---- handlers ----
  void OnVideoRadio() { logic.OnVideoMode(); }
  void OnTriggerRadio();
  void OnSource();
  void OnSingle() { logic.OnSingle(); }
  void OnLoop() { logic.OnLoop(); }
  void OnSequence() { logic.StartSequence(true); }
  void OnRecord();
  void OnSnap();
  void OnOptions();
  void OnAuto();
  void OnLive();
  void OnFormat();
  void OnTimeEdit();
  void OnCountEdit();
  LRESULT OnTimer(WPARAM id, LPARAM);
  LRESULT OnScroll(WPARAM id, LPARAM);
  LRESULT OnExposureChanged(WPARAM, LPARAM);

  void LoadRanges();
  void FillLists();
  void ReadVideoSide();
  void ShowControls();
  void ShowFields();
  WString Caption(RunCaption c, int id) const;

  bool noSnapList_;
  bool active_ = false;
  bool filling_ = false;
  bool recordBusy_ = false;
  int captureFormat_ = 0;
  std::unique_ptr<PylvexTriggerCamera> adaptor_;
  WString captions_[3];  // Sequence, Loop, Single as the template (translated) gives them
};
