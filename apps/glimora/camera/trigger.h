// Triggering of a camera of the camera library: video, software and external modes; Single, Loop, trigger
// recording and counted sequences, with the software plan of exposure, gain and delay steps or the
// camera's own sequencer; the re-trigger on a failed trigger and the watchdog for a silent camera.
//
// The logic knows no widget. It talks to the camera through one adaptor (ITriggerCamera) and to its
// surroundings (the capture library, the exposure progress, the panel's controls and boxes) through
// ITriggerHost; the panel (trigger_panel.h) is a thin view over it. Everything runs on the user-interface
// thread; frame results arrive as posted messages.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wstr.h"

struct IPylvex;
struct IPylvexInternal;

// The trigger state of a live camera: the live frame owns it, the camera pane lends it to its dialogs while
// that camera is open.
struct TriggerShared {
  uint8_t mode = 0;        // 0 video, 1 software trigger, 2 external trigger
  bool mix = false;        // in external mode software triggers are accepted as well
  uint32_t state = 0;      // 0 idle, 1 Single, 2 Loop, 3 trigger recording, 4 Sequence
  uint32_t lastTick = 0;   // ms tick of the last software trigger
  bool sequencerSupported = false;  // the camera answers the sequencer option
};
namespace trigger_state {
constexpr uint32_t kIdle = 0, kSingle = 1, kLoop = 2, kRecord = 3, kSequence = 4;
}

// One step of the exposure sequencer: 0 means "not set" (inherited from an earlier step).
struct TriggerStep {
  uint32_t exposure = 0;  // µs
  uint16_t gain = 0;
  uint32_t delay = 0;     // ms before the step
};

// The one place that talks to the camera.
class ITriggerCamera {
 public:
  virtual ~ITriggerCamera() = default;
  virtual int PutOption(int option, int value) = 0;
  virtual int Trigger(uint16_t count) = 0;  // 1 one frame, 0xFFFF continuous, 0 cancel
  virtual int PutGain(uint16_t gain) = 0;
  virtual int IoControl(unsigned line, unsigned code, int value) = 0;
  // Percentage of the exposure, fixed ms and minimum margin ms of the watchdog (preset 102, 4000, 8000).
  virtual void TriggerTimeout(int& percentage, int& base, int& margin) = 0;
  // Non-zero when every frame needs its own software trigger.
  virtual int OneShot() = 0;
  virtual int PutModeTime(int trigger, uint32_t time) = 0;
  virtual int GetModeTime(int trigger, uint32_t& time) = 0;
};

// The camera library's camera as ITriggerCamera. The library has no watchdog numbers of its own (the
// presets answer) and cannot repeat software triggers on one-frame-per-trigger models.
class PylvexTriggerCamera final : public ITriggerCamera {
 public:
  PylvexTriggerCamera(IPylvex* camera, uint64_t modelFlags);
  ~PylvexTriggerCamera() override;
  int PutOption(int option, int value) override;
  int Trigger(uint16_t count) override;
  int PutGain(uint16_t gain) override;
  int IoControl(unsigned line, unsigned code, int value) override;
  void TriggerTimeout(int& percentage, int& base, int& margin) override;
  int OneShot() override;
  int PutModeTime(int trigger, uint32_t time) override;
  int GetModeTime(int trigger, uint32_t& time) override;

 private:
  IPylvex* cam_;
  IPylvexInternal* internal_ = nullptr;
  uint64_t flags_;
};

// The caption a run button shows.
enum class RunCaption { kTemplate, kStop, kPlan };

// The time and count fields of the panel.
enum TriggerField : int { kFieldMinutes = 1433, kFieldSeconds = 1434, kFieldMillis = 1480, kFieldMicros = 1435,
                          kFieldCount = 1474 };

// What the logic asks of its surroundings.
class ITriggerHost {
 public:
  virtual ~ITriggerHost() = default;
  virtual void PutTrigger(int mode, int state) = 0;          // the capture library
  virtual void StartProgress(uint32_t tenths, int mode) = 0;  // 0, 0 stops it
  virtual void RepeatProgress() = 0;
  virtual void FrameRateText() = 0;
  virtual void ClearTriggerLock() = 0;                        // lock bit 128
  virtual void PostAutoExposureState() = 0;
  virtual void PostPreciseFrameRate() = 0;                    // 1130 to the precise-frame-rate dialog
  virtual void SetDelayTimer(uint32_t ms) = 0;                // timer 2; 0 kills it
  virtual void Inform(int focusField, const WString& text) = 0;
  virtual void LiveCounters(uint32_t wanted, uint32_t done) = 0;
  // Trigger recording through the capture library: start (true when it records), stop, whether it records.
  virtual bool StartRecording() = 0;
  virtual void StopRecording() = 0;
  virtual bool Recording() const = 0;
  virtual void SetRecordingLock(bool on) = 0;                 // lock bit 1
  virtual void StoreInt(const char16_t* section, const char16_t* key, int value) = 0;
  virtual int SequencerMode() const = 0;                      // 0 off, 1 software plan, 2 camera sequencer
  virtual std::vector<TriggerStep> SequencerSteps() const = 0;
  virtual void ControlsChanged() = 0;                         // the view re-reads the enable states
  virtual void SequenceStarted() = 0;                         // the saved images' running number restarts
};

// The enable states and texts of the trigger side of the panel.
struct TriggerControls {
  bool minutes = false, times = false, count = false, options = false, gain = false, source = false;
  bool liveList = false, single = false, loop = false, sequence = false, record = false;
  bool exposureControls = true;  // auto exposure, target, exposure slider and button (video side)
  RunCaption singleCaption = RunCaption::kTemplate, loopCaption = RunCaption::kTemplate,
             sequenceCaption = RunCaption::kTemplate;
};

class TriggerLogic {
 public:
  TriggerLogic(ITriggerHost& host, std::function<uint32_t()> tick);
  TriggerLogic(const TriggerLogic&) = delete;
  TriggerLogic& operator=(const TriggerLogic&) = delete;

  // The trigger state worked on: the open camera's, or (null) the logic's own idle one.
  void BindShared(TriggerShared* shared) { shared_ = shared ? shared : &idle_; }
  TriggerShared& Shared() { return *shared_; }
  const TriggerShared& Shared() const { return *shared_; }

  // A camera arrived (null: it went away). ioLines decides the trigger-source list.
  void SetCamera(ITriggerCamera* camera, uint64_t modelFlags, uint32_t ioLines, int storedSource);

  // ---- what the panel holds ----
  WString minutes, seconds, millis, micros, count = u"1";
  uint32_t timeMin = 0, timeMax = 0, triggerTime = 0, videoTime = 0;
  uint16_t sequenceDone = 0, sequenceTotal = 2;
  uint16_t gainPosition = 0;
  int sourceIndex = 0;
  bool lockRecording = false, lockBusy = false;  // lock bits 1 and 4|8|16 of the main frame
  bool hasLiveEntries = false;
  bool engineering = false;
  bool triggerMixSetting = false;  // "Settings"/"TriggerMix"
  TriggerControls controls;

  // The trigger-source list: translation keys of its entries.
  std::vector<const char*> SourceEntries() const;
  bool ExternalCapable() const { return (flags_ & kExternal) != 0; }
  bool SoftwareCapable() const { return (flags_ & kSoftware) != 0; }
  bool OneFramePerTrigger() const { return (flags_ & kSingleFrame) != 0; }

  // ---- the fields ----
  // The time of the fields in µs (0 when invalid or out of range; see the messages).
  uint32_t ReadTriggerTime(bool quiet);
  void ShowTriggerTime(uint32_t t);
  // Stores the times of both modes (before a resolution change or a video-mode record).
  void StoreModeTimes();

  // ---- handlers ----
  void ApplyToCamera();
  void OnVideoMode();
  void OnTriggerMode();
  void OnSourceChange(int index);
  void OnSingle();
  void OnLoop();
  void OnRecord();
  void StartSequence(bool start);
  void OnTriggerResult(bool frame);
  void OnWatchdog(bool paneShowsThisPanel);  // timer 1
  void OnDelayTimer();                       // timer 2
  bool ApplySequenceCount(bool quiet);
  void OnTimeEdited();                       // external mode: the new time at once
  void OnSequencerChanged(int steps);
  // After a live size change or the live frame's end.
  void AfterSizeChange();
  void Reset();

  // The mode's enable states (ApplyTriggerModeToControls and its helpers).
  void ApplyModeToControls();
  void UpdateTriggerControls();
  void UpdateRunButtons();
  void UpdateRecordButton();

 private:
  static constexpr uint64_t kSoftware = 0x80000, kExternal = 0x100000, kSingleFrame = 0x200000;
  bool SoftwareAccepted() const;
  bool HasTriggerFlag() const { return (flags_ & (kSoftware | kExternal)) != 0; }
  bool Idle() const;
  void Finish(RunCaption& caption);
  void SendTrigger(uint16_t n);
  void NextPlanStep();
  void ApplyPlanStep(size_t i);
  // Exposure and gain of step i, inherited from the nearest earlier step when 0.
  static void StepValues(const std::vector<TriggerStep>& steps, size_t i, uint32_t& exposure, uint16_t& gain);
  bool StartRun(uint32_t state, uint32_t& time);
  void ToggleRun(uint32_t state, RunCaption& caption);
  void SendRunExposure(uint32_t time);
  RunCaption SequenceCaption() const;
  bool ReadCount(uint32_t limit, uint32_t& value);

  ITriggerHost& host_;
  std::function<uint32_t()> tick_;
  TriggerShared idle_;
  TriggerShared* shared_ = &idle_;
  ITriggerCamera* cam_ = nullptr;
  uint64_t flags_ = 0;
  uint32_t ioLines_ = 0;
};
