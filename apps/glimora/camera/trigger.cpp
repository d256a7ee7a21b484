/*
 * Switches a camera between video and trigger mode and runs single shots, loops, sequences and
 * trigger recordings. The panel's handlers check the typed fields, change the state behind
 * Shared(), send it through ITriggerCamera and tell the host what to display. Each frame or failed
 * trigger comes back to OnTriggerResult, which ends the run or sends the next trigger, and
 * OnWatchdog repeats a trigger that stays unanswered. SetCamera comes first, since most handlers
 * return at once without a camera. Mode and state have to be set before ApplyToCamera and the
 * control updates, which read them. Times are in microseconds, ticks in milliseconds.
 */
#include "camera/trigger.h"

#include <algorithm>
#include <cmath>

#include "brivo/pylvex.hpp"
#include "camera/exposure.h"
#include "i18n/i18n.h"

// ---- the camera library's camera ----

PylvexTriggerCamera::PylvexTriggerCamera(IPylvex* camera, uint64_t modelFlags) : cam_(camera), flags_(modelFlags) {
  void* p = nullptr;
  // The internal interface is optional. Its reference is released in the destructor, while the
  // camera itself is not released here.
  if (cam_ && cam_->QueryInterface(IID_IPylvexInternal, &p) >= 0) internal_ = static_cast<IPylvexInternal*>(p);
}
PylvexTriggerCamera::~PylvexTriggerCamera() {
  if (internal_) internal_->Release();
}
int PylvexTriggerCamera::PutOption(int option, int value) { return cam_->put_Option(option, value); }
int PylvexTriggerCamera::Trigger(uint16_t count) { return cam_->Trigger(count); }
int PylvexTriggerCamera::PutGain(uint16_t gain) { return cam_->put_ExpoAGain(gain); }
int PylvexTriggerCamera::IoControl(unsigned line, unsigned code, int value) {
  int in = 0;
  return cam_->IoControl(line, code, value, &in);
}
// A percentage of the exposure, then two allowances in milliseconds; OnWatchdog combines them into
// its limit.
void PylvexTriggerCamera::TriggerTimeout(int& percentage, int& base, int& margin) {
  percentage = 102;
  base = 4000;
  margin = 8000;
}
int PylvexTriggerCamera::OneShot() { return (flags_ & PYLVEX_FLAG_TRIGGER_SINGLE) ? 1 : 0; }
// The internal interface keeps a time per mode. Without it both modes share the one exposure time,
// and the trigger argument has no effect.
int PylvexTriggerCamera::PutModeTime(int trigger, uint32_t time) {
  return internal_ ? internal_->put_ModeTime(trigger, time) : cam_->put_ExpoTime(time);
}
int PylvexTriggerCamera::GetModeTime(int trigger, uint32_t& time) {
  unsigned t = 0;
  const int r = internal_ ? internal_->get_ModeTime(trigger, &t) : cam_->get_ExpoTime(&t);
  // On failure the caller's time stays as it was.
  if (r >= 0) time = t;
  return r;
}

// ---- the logic ----

namespace {

// The sequencer's time and gain options carry the step number in their low bits: 0x1000000 | 2
// addresses the time of step 2.
constexpr int kOptionTrigger = 11, kSequencerOnOff = 51, kSequencerNumber = 52, kSequencerTime = 0x1000000,
              kSequencerGain = 0x2000000;
constexpr unsigned kIoTriggerSource = 14, kIoBurstCount = 18;
constexpr uint32_t kMinute = 60000000;

// A field as a number: digits only when whole, else digits with one optional decimal point; empty is 0.
bool ParseField(const WString& text, bool whole, double& value) {
  const WString t = Trim(text);
  value = 0;
  if (t.empty()) return true;
  bool dot = false, digit = false;
  double v = 0, scale = 1;
  for (char16_t c : t) {
    if (c >= u'0' && c <= u'9') {
      digit = true;
      if (dot) {
        // Each decimal digit weighs a tenth of the one before: "1.25" adds 2 * 0.1 and 5 * 0.01 to
        // 1.
        scale /= 10;
        v += (c - u'0') * scale;
      } else {
        v = v * 10 + (c - u'0');
      }
    } else if (c == u'.' && !whole && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  value = v;
  // A lone point has no digit and is refused, while "5." and ".5" pass.
  return digit;
}

WString Number(uint32_t v) { return Utf8ToW(std::to_string(v)); }

// The count field: digits only (at most nine), not empty.
bool WholeNumber(const WString& text, uint32_t& value) {
  const WString t = Trim(text);
  // Nine digits give at most 999999999, which fits 32 bits, so the sum below cannot overflow.
  if (t.empty() || t.size() > 9) return false;
  value = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  return true;
}

}  // namespace

TriggerLogic::TriggerLogic(ITriggerHost& host, std::function<uint32_t()> tick) : host_(host), tick_(std::move(tick)) {}

// Takes over a camera, or lets go of the current one when null. The flags and lines are set before
// SourceEntries is asked, because the length of the list depends on them.
void TriggerLogic::SetCamera(ITriggerCamera* camera, uint64_t modelFlags, uint32_t ioLines, int storedSource) {
  cam_ = camera;
  flags_ = camera ? modelFlags : 0;
  ioLines_ = camera ? ioLines : 0;
  const int entries = static_cast<int>(SourceEntries().size());
  // The stored index may come from a camera with another list: 5 is valid among six entries but
  // becomes 1 when there are two.
  sourceIndex = std::clamp(storedSource, 0, entries - 1);
  if (!camera) {
    timeMin = timeMax = triggerTime = videoTime = 0;
    Reset();
  }
}

std::vector<const char*> TriggerLogic::SourceEntries() const {
  if (ioLines_) return {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1", "ids_ioctrlco", "ids_ioctrlpw", "ids_sw"};
  return {"ids_sw", "ids_extrigger"};
}

// Software triggers count in mode 1, and in mode 2 when the mix option is on.
bool TriggerLogic::SoftwareAccepted() const { return Shared().mode == 1 || Shared().mix; }
bool TriggerLogic::Idle() const { return Shared().state == trigger_state::kIdle; }

// Adds up the four fields and returns 0 for anything unusable. Quiet suppresses both the messages
// and the correction of the fields.
uint32_t TriggerLogic::ReadTriggerTime(bool quiet) {
  const struct {
    const WString& text;
    int field;
    bool whole;
    double unit;
  } fields[] = {{minutes, kFieldMinutes, false, 60e6}, {seconds, kFieldSeconds, false, 1e6},
                {millis, kFieldMillis, false, 1e3}, {micros, kFieldMicros, true, 1}};
  double total = 0;
  for (const auto& f : fields) {
    double v = 0;
    if (!ParseField(f.text, f.whole, v)) {
      if (!quiet) host_.Inform(f.field, i18n_string("ids_exptimeinvalid"));
      return 0;
    }
    total += v * f.unit;
  }
  // Rounds to whole microseconds and caps at the 32-bit maximum, since converting a larger double
  // would be undefined. Seconds "1.5" with millis "0.5" gives 1500500.
  const double rounded = std::floor(total + 0.5);
  const uint32_t t = rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
  // A timeMax of 0 means no range is known and skips this test. Callers compare with timeMax
  // again, so no time is sent then.
  if (timeMax > 0 && t != 0 && (t < timeMin || t > timeMax)) {
    // An empty field among these three suggests typing in progress, so the message and the rewrite
    // wait until all are filled.
    if (!quiet && !Trim(micros).empty() && !Trim(millis).empty() && !Trim(seconds).empty()) {
      const WString text = i18n_format(i18n_string("ids_exptimeoutofrange"),
                                       {FormatExposureTime(timeMin), FormatExposureTime(timeMax)});
      // It asks nothing: the fields then show the nearer limit.
      host_.Inform(kFieldMillis, text);
      ShowTriggerTime(t < timeMin ? timeMin : timeMax);
    }
    return 0;
  }
  return t;
}

// Splits a time over the fields: 90500250 becomes 1, 30, 500 and 250. The minutes stay blank when
// timeMax is under a minute, where a time within range has none.
void TriggerLogic::ShowTriggerTime(uint32_t t) {
  minutes = timeMax < kMinute ? WString() : Number(t / kMinute);
  seconds = Number(t % kMinute / 1000000);
  millis = Number(t % 1000000 / 1000);
  micros = Number(t % 1000);
}

// Saves both modes' exposure times in the camera. An unusable trigger time is passed over quietly
// and the earlier one stays.
void TriggerLogic::StoreModeTimes() {
  if (!cam_) return;
  cam_->PutModeTime(0, videoTime);
  const uint32_t t = ReadTriggerTime(true);
  if (t && t >= timeMin && t <= timeMax) {
    cam_->PutModeTime(1, t);
    triggerTime = t;
  }
}

// A zero in a step means "as before", so this walks back from step i to the nearest nonzero value,
// separately for exposure and gain. With exposures 1000, 0, 0, step 2 yields 1000. If no earlier
// step has a value, the result stays 0.
void TriggerLogic::StepValues(const std::vector<TriggerStep>& steps, size_t i, uint32_t& exposure, uint16_t& gain) {
  exposure = 0;
  gain = 0;
  for (size_t k = i + 1; k-- > 0 && (!exposure || !gain);) {
    if (!exposure) exposure = steps[k].exposure;
    if (!gain) gain = steps[k].gain;
  }
}

void TriggerLogic::ApplyToCamera() {
  if (!cam_) return;
  TriggerShared& g = Shared();
  // Option 3 is mode 2 with software triggers mixed in, and needs sequencer support; otherwise the
  // option equals the mode.
  const int option = g.mode == 2 ? (g.sequencerSupported && g.mix ? 3 : 2) : g.mode;
  cam_->PutOption(kOptionTrigger, option);
  if (!g.sequencerSupported || g.mode == 0) return;
  const int sm = host_.SequencerMode();
  cam_->PutOption(kSequencerOnOff, sm == 2 ? 1 : 0);
  if (sm != 2) return;
  const std::vector<TriggerStep> steps = host_.SequencerSteps();
  if (!steps.empty()) {
    // Step 0 goes through the ordinary exposure and gain calls, so the loop over the sequencer
    // options starts at 1.
    if (steps[0].exposure) cam_->PutModeTime(1, steps[0].exposure);
    if (steps[0].gain) cam_->PutGain(steps[0].gain);
  }
  cam_->PutOption(kSequencerNumber, static_cast<int>(steps.size()));
  for (size_t i = 1; i < steps.size(); ++i) {
    uint32_t e = 0;
    uint16_t gn = 0;
    // Inherited values are filled in here, so a step left blank reaches the camera with those of
    // an earlier step.
    StepValues(steps, i, e, gn);
    cam_->PutOption(kSequencerTime | static_cast<int>(i), static_cast<int>(e));
    cam_->PutOption(kSequencerGain | static_cast<int>(i), gn);
  }
}

// Returns to video. The shared mode is cleared first because ApplyToCamera and the controls work
// from it, and the camera gets its video exposure back.
void TriggerLogic::OnVideoMode() {
  TriggerShared& g = Shared();
  if (!cam_ || g.mode == 0) return;
  g.mode = 0;
  g.state = trigger_state::kIdle;
  g.mix = false;
  host_.ClearTriggerLock();
  host_.PostAutoExposureState();
  host_.PutTrigger(0, 0);
  cam_->PutModeTime(0, videoTime);
  ApplyToCamera();
  ApplyModeToControls();
  host_.FrameRateText();
  host_.StartProgress(videoTime / 100000, 1);
  host_.PostPreciseFrameRate();
}

void TriggerLogic::OnTriggerMode() {
  TriggerShared& g = Shared();
  if (!cam_ || g.mode != 0 || !HasTriggerFlag()) return;
  g.state = trigger_state::kIdle;
  cam_->PutModeTime(0, videoTime);
  // With I/O lines, entry 5 is the software source and takes the branch below; other sources are
  // handled by OnSourceChange.
  if (ExternalCapable() && !(ioLines_ && sourceIndex == 5)) {
    OnSourceChange(sourceIndex);  // sets the mode from the list
  } else {
    g.mode = 1;
    g.mix = false;
    const uint32_t t = ReadTriggerTime(false);
    if (t && t >= timeMin && t <= timeMax) {
      cam_->PutModeTime(1, t);
      triggerTime = t;
    }
  }
  host_.PostAutoExposureState();
  host_.ClearTriggerLock();
  host_.PutTrigger(g.mode, static_cast<int>(g.state));
  ApplyToCamera();
  ApplyModeToControls();
  host_.FrameRateText();
  host_.StartProgress(0, 0);
  host_.PostPreciseFrameRate();
}

// Stores the choice and derives the mode: with I/O lines entry 5 is software, without them entry 0
// is. A camera with neither lines nor external triggering is left unchanged.
void TriggerLogic::OnSourceChange(int index) {
  TriggerShared& g = Shared();
  if (!cam_) return;
  int mode = 0;
  sourceIndex = index;
  if (ioLines_) {
    host_.StoreInt(u"CameraTrigger", u"IoSource", index);
    mode = index == 5 ? 1 : 2;
  } else if (ExternalCapable()) {
    host_.StoreInt(u"CameraTrigger", u"Source", index);
    mode = index == 0 ? 1 : 2;
  } else {
    return;
  }
  g.mode = static_cast<uint8_t>(mode);
  g.state = trigger_state::kIdle;
  if (mode == 2) {
    g.mix = g.sequencerSupported && triggerMixSetting;
    controls.loopCaption = controls.singleCaption = RunCaption::kTemplate;
    if (OneFramePerTrigger()) count = u"1";
  } else {
    g.mix = false;
  }
  controls.sequenceCaption = SequenceCaption();
  host_.PutTrigger(mode, 0);
  ApplyToCamera();
  if (ioLines_) cam_->IoControl(0, kIoTriggerSource, index);
  if (mode == 2) {
    // Passes count, time and gain to the camera without a software trigger. The state was set to
    // idle above, so this isn't taken for a request to stop.
    StartSequence(false);
  } else {
    UpdateTriggerControls();
    host_.FrameRateText();
  }
  host_.ControlsChanged();
}

RunCaption TriggerLogic::SequenceCaption() const {
  return Shared().mode == 1 && host_.SequencerMode() == 1 ? RunCaption::kPlan : RunCaption::kTemplate;
}

void TriggerLogic::ApplyModeToControls() {
  TriggerShared& g = Shared();
  if (engineering) host_.StoreInt(u"CameraTrigger", u"Trigger", g.mode);
  if (g.state != trigger_state::kSequence) controls.sequenceCaption = SequenceCaption();
  if (g.mode != 0) {
    controls.exposureControls = false;
    // Cleared before UpdateTriggerControls, which works out the record button again from mode,
    // state and locks.
    controls.record = false;
    UpdateTriggerControls();
  } else {
    controls.exposureControls = true;
    controls.minutes = controls.times = controls.count = controls.options = controls.source = false;
    controls.gain = true;
    UpdateRunButtons();
    controls.record = true;
    host_.PostAutoExposureState();
    controls.loopCaption = controls.singleCaption = RunCaption::kTemplate;
    controls.liveList = hasLiveEntries;
  }
  host_.ControlsChanged();
}

// Enables the fields for the current source and state. Software runs lock the inputs until idle,
// whereas mode 2 keeps them usable because OnTimeEdited applies a new time at once.
void TriggerLogic::UpdateTriggerControls() {
  const TriggerShared& g = Shared();
  const bool idle = Idle();
  const bool longTimes = timeMax >= kMinute;
  controls.minutes = longTimes && idle;
  if (!longTimes) minutes.clear();
  auto softwareSide = [&] {
    controls.times = controls.count = controls.options = controls.gain = idle;
    controls.liveList = hasLiveEntries && idle;
  };
  if (ExternalCapable()) {
    controls.source = true;
    if (g.mode == 2) {
      controls.times = controls.count = controls.options = controls.gain = true;
      if (OneFramePerTrigger()) {
        controls.count = false;
        count = u"1";
      }
      controls.liveList = hasLiveEntries;
    } else {
      softwareSide();
    }
  } else if (SoftwareCapable()) {
    softwareSide();
    sourceIndex = 0;
    controls.source = false;
  }
  UpdateRunButtons();
  host_.ClearTriggerLock();
}

// In software mode a run leaves just its own button enabled, so that the button can stop it. In
// mode 2, Single and Loop need the mix option.
void TriggerLogic::UpdateRunButtons() {
  UpdateRecordButton();
  const TriggerShared& g = Shared();
  if (g.mode == 0) {
    controls.single = controls.loop = controls.sequence = false;
  } else if (g.mode == 2 && ExternalCapable()) {
    controls.single = controls.loop = g.mix;
    controls.sequence = !(OneFramePerTrigger() && !g.mix);
  } else {
    controls.single = g.state == trigger_state::kIdle || g.state == trigger_state::kSingle;
    controls.loop = g.state == trigger_state::kIdle || g.state == trigger_state::kLoop;
    controls.sequence = g.state == trigger_state::kIdle || g.state == trigger_state::kSequence;
  }
}

// The first matching rule wins. A running recording comes before lockBusy, as its button must
// remain usable to stop it.
void TriggerLogic::UpdateRecordButton() {
  const TriggerShared& g = Shared();
  if (lockRecording)
    controls.record = true;
  else if (lockBusy)
    controls.record = false;
  else if (g.mode == 0)
    controls.record = true;
  else if (g.mode == 2 && !g.mix)
    controls.record = false;
  else if (HasTriggerFlag())
    controls.record = g.state == trigger_state::kIdle || g.state == trigger_state::kRecord;
}

void TriggerLogic::SendTrigger(uint16_t n) {
  // Stamps the send time that OnWatchdog measures from; a continuous request or a stop is not
  // stamped.
  if (n == 1) Shared().lastTick = tick_();
  cam_->Trigger(n);
}

// Ends a run: Trigger(0) stops the camera, and the state goes idle before the controls are
// updated, because they unlock on it. The caller passes the caption of the button that started the
// run.
void TriggerLogic::Finish(RunCaption& caption) {
  TriggerShared& g = Shared();
  cam_->Trigger(0);
  caption = RunCaption::kTemplate;
  g.state = trigger_state::kIdle;
  UpdateTriggerControls();
  host_.FrameRateText();
  host_.StartProgress(0, 0);
}

// The checks and the common start of Single, Loop and trigger recording; the time in `time` (0 with the
// camera sequencer, whose steps carry the times).
bool TriggerLogic::StartRun(uint32_t state, uint32_t& time) {
  TriggerShared& g = Shared();
  time = 0;
  // The time is checked before the state changes, so a refused field leaves the panel idle.
  if (host_.SequencerMode() != 2) {
    time = ReadTriggerTime(false);
    if (!time || time < timeMin || time > timeMax) return false;
  }
  g.state = state;
  return true;
}

void TriggerLogic::SendRunExposure(uint32_t time) {
  if (host_.SequencerMode() == 2) {
    host_.StartProgress(0, 0);
    return;
  }
  cam_->PutGain(gainPosition);
  cam_->PutModeTime(1, time);
  triggerTime = time;
  // Dividing by 100000 gives tenths of a second: 2500000 becomes 25.
  host_.StartProgress(time / 100000, 2);
}

// A running Single, Loop or recording is stopped by its own button before anything is read from the fields,
// so a field edited meanwhile cannot keep it running.
void TriggerLogic::ToggleRun(uint32_t state, RunCaption& caption) {
  TriggerShared& g = Shared();
  if (!cam_ || !SoftwareAccepted()) return;
  if (g.state == state) {
    Finish(caption);
    host_.ControlsChanged();
    return;
  }
  uint32_t t = 0;
  // StartRun sets the new state when it succeeds, so nothing that reads the state may come before
  // it.
  if (g.state != trigger_state::kIdle || !StartRun(state, t)) return;
  caption = RunCaption::kStop;
  UpdateTriggerControls();
  host_.FrameRateText();
  host_.PutTrigger(g.mode, static_cast<int>(g.state));
  SendRunExposure(t);
  const int sm = host_.SequencerMode();
  // Loop asks for continuous frames unless each frame needs its own trigger.
  const bool one = state == trigger_state::kSingle || sm == 2 || sm == 1 || cam_->OneShot();
  SendTrigger(one ? 1 : 0xFFFF);
  host_.ControlsChanged();
}

void TriggerLogic::OnSingle() { ToggleRun(trigger_state::kSingle, controls.singleCaption); }
void TriggerLogic::OnLoop() { ToggleRun(trigger_state::kLoop, controls.loopCaption); }

// Starts or stops a trigger recording. The time is checked before the recording starts, so an
// invalid field doesn't leave an empty recording behind.
void TriggerLogic::OnRecord() {
  TriggerShared& g = Shared();
  if (!cam_ || !SoftwareAccepted()) return;
  if (g.state == trigger_state::kRecord) {
    cam_->Trigger(0);
    host_.StopRecording();
    g.state = trigger_state::kIdle;
    UpdateTriggerControls();
    host_.FrameRateText();
    host_.StartProgress(0, 0);
    // Asks the host instead of assuming success, so the lock follows what the recorder really
    // does.
    lockRecording = host_.Recording();
    host_.SetRecordingLock(lockRecording);
    host_.ControlsChanged();
    return;
  }
  uint32_t t = 0;
  if (g.state != trigger_state::kIdle) return;
  if (host_.SequencerMode() != 2) {
    t = ReadTriggerTime(false);
    if (!t || t < timeMin || t > timeMax) return;
  }
  // A recording the capture library does not start leaves the state as it was.
  if (!host_.StartRecording() || !host_.Recording()) return;
  g.state = trigger_state::kRecord;
  UpdateTriggerControls();
  host_.FrameRateText();
  host_.PutTrigger(g.mode, static_cast<int>(g.state));
  SendRunExposure(t);
  SendTrigger(host_.SequencerMode() == 2 || cam_->OneShot() ? 1 : 0xFFFF);
  lockRecording = host_.Recording();
  host_.SetRecordingLock(lockRecording);
  host_.ControlsChanged();
}

// Informs the user and leaves value untouched on failure. With limit 1023, "0" and "1024" get the
// range message and "12a" the integer one.
bool TriggerLogic::ReadCount(uint32_t limit, uint32_t& value) {
  uint32_t v = 0;
  if (!WholeNumber(count, v)) {
    host_.Inform(kFieldCount, i18n_string("ids_integerinvalid"));
    return false;
  }
  if (v < 1 || v > limit) {
    host_.Inform(kFieldCount, i18n_format(i18n_string("ids_intminmax"), {u"1", Number(limit)}));
    return false;
  }
  value = v;
  return true;
}

// Starts a sequence, or stops the one running. With start false it just prepares: count, time and
// gain are sent without a trigger.
void TriggerLogic::StartSequence(bool start) {
  TriggerShared& g = Shared();
  if (!cam_ || g.mode == 0) return;
  if (g.state == trigger_state::kSequence && SoftwareAccepted()) {
    host_.SetDelayTimer(0);
    cam_->Trigger(0);
    controls.sequenceCaption = SequenceCaption();
    g.state = trigger_state::kIdle;
    UpdateTriggerControls();
    host_.FrameRateText();
    host_.StartProgress(0, 0);
    host_.ControlsChanged();
    return;
  }
  if (!((g.mode == 1 && Idle()) || g.mode == 2)) return;
  // With I/O lines the count is also sent as a burst count and held to 1023. Either limit fits the
  // 16-bit sequenceTotal.
  const uint32_t limit = g.mode == 2 && ioLines_ ? 1023 : 65534;
  uint32_t n = 0;
  if (!ReadCount(limit, n)) return;
  if (n > 1 && g.mode == 2 && OneFramePerTrigger()) return;
  if (g.mode == 2 && ioLines_) cam_->IoControl(0, kIoBurstCount, static_cast<int>(n));
  host_.StoreInt(u"CameraTrigger", u"SeqNum", static_cast<int>(n));
  sequenceTotal = static_cast<uint16_t>(n);
  host_.SequenceStarted();
  const bool run = start && SoftwareAccepted();
  if (run) {
    g.state = trigger_state::kSequence;
    controls.sequenceCaption = RunCaption::kStop;
  }
  UpdateTriggerControls();
  host_.LiveCounters(n, 0);
  host_.PutTrigger(g.mode, static_cast<int>(g.state));
  // Reset before NextPlanStep, which picks the step from it.
  sequenceDone = 0;
  const int sm = host_.SequencerMode();
  if (g.mode == 1 && sm == 1) {
    if (start) NextPlanStep();
  } else {
    if (sm == 2) {
      host_.StartProgress(0, 0);
    } else {
      const uint32_t t = ReadTriggerTime(false);
      if (t && t >= timeMin && t <= timeMax) {
        if (g.mode == 1)
          host_.StartProgress(t / 100000, 2);
        else
          host_.StartProgress(0, 0);
        cam_->PutModeTime(1, t);
        triggerTime = t;
        cam_->PutGain(gainPosition);
      }
    }
    if (run) SendTrigger(1);
  }
  host_.ControlsChanged();
}

// Sends the next trigger of a sequence. The plan repeats when the count exceeds its steps: with
// three steps, frame index 4 uses step 1. A step with a delay waits for OnDelayTimer.
void TriggerLogic::NextPlanStep() {
  const std::vector<TriggerStep> steps = host_.SequencerSteps();
  if (host_.SequencerMode() == 1 && !steps.empty()) {
    const size_t i = sequenceDone % steps.size();
    if (steps[i].delay) {
      host_.SetDelayTimer(steps[i].delay);
      host_.StartProgress(steps[i].delay / 100, 3);
    } else {
      ApplyPlanStep(i);
    }
    return;
  }
  host_.RepeatProgress();
  SendTrigger(1);
}

// Progress uses the inherited exposure, but the camera is sent only what the step itself sets.
// With exposures 2000000 and 0, step 1 shows progress 20 and sends no time.
void TriggerLogic::ApplyPlanStep(size_t i) {
  const std::vector<TriggerStep> steps = host_.SequencerSteps();
  if (i >= steps.size()) return;
  uint32_t e = 0;
  uint16_t gn = 0;
  StepValues(steps, i, e, gn);
  host_.StartProgress(e / 100000, 2);
  if (steps[i].exposure) {
    cam_->PutModeTime(1, steps[i].exposure);
    triggerTime = steps[i].exposure;
  }
  if (steps[i].gain) cam_->PutGain(steps[i].gain);
  SendTrigger(1);
}

void TriggerLogic::OnDelayTimer() {
  host_.StartProgress(0, 0);
  // Cancels the timer so that one delay leads to one trigger.
  host_.SetDelayTimer(0);
  const TriggerShared& g = Shared();
  const std::vector<TriggerStep> steps = host_.SequencerSteps();
  // The sequence may have been stopped or the plan changed during the delay, so everything is
  // checked again and the step is chosen anew.
  if (cam_ && g.state == trigger_state::kSequence && g.mode == 1 && sequenceDone < sequenceTotal &&
      host_.SequencerMode() == 1 && !steps.empty())
    ApplyPlanStep(sequenceDone % steps.size());
}

// Moves a run on after each trigger, where frame is false if no picture came. Failures are retried
// without counting, so a sequence still delivers its full number of frames.
void TriggerLogic::OnTriggerResult(bool frame) {
  TriggerShared& g = Shared();
  if (!cam_) return;
  const int sm = host_.SequencerMode();
  if (!frame) {
    if (!SoftwareAccepted() || !HasTriggerFlag()) return;
    // When the camera runs continuously, a loop or recording needs no new trigger after a failure.
    const bool repeats = sm != 0 || cam_->OneShot() != 0;
    const bool again = g.state == trigger_state::kSingle ||
                       ((g.state == trigger_state::kLoop || g.state == trigger_state::kRecord) && repeats) ||
                       (g.state == trigger_state::kSequence && sequenceDone < sequenceTotal);
    if (!again) return;
    host_.RepeatProgress();
    SendTrigger(1);
    return;
  }
  // Frames from an external source are merely counted here; no software trigger follows them.
  if (g.mode == 2 && Idle() && sequenceTotal) {
    ++sequenceDone;
    if (sequenceDone == sequenceTotal) host_.FrameRateText();
    return;
  }
  switch (g.state) {
    case trigger_state::kSingle:
      g.state = trigger_state::kIdle;
      controls.singleCaption = RunCaption::kTemplate;
      UpdateTriggerControls();
      host_.StartProgress(0, 0);
      host_.FrameRateText();
      break;
    case trigger_state::kLoop:
    case trigger_state::kRecord:
      host_.RepeatProgress();
      // The continuous request from the start still runs, so another trigger would be superfluous.
      if (sm == 0 && cam_->OneShot() == 0) return;
      SendTrigger(1);
      return;
    case trigger_state::kSequence:
      ++sequenceDone;
      host_.LiveCounters(sequenceTotal, sequenceDone);
      if (sequenceDone < sequenceTotal) {
        NextPlanStep();
        return;
      }
      g.state = trigger_state::kIdle;
      UpdateTriggerControls();
      host_.StartProgress(0, 0);
      controls.sequenceCaption = SequenceCaption();
      host_.FrameRateText();
      // Loads the burst count again after a mixed run; in mode 1 the call returns without doing
      // anything.
      if (ExternalCapable()) ApplySequenceCount(true);
      break;
    default:
      return;
  }
  host_.ControlsChanged();
}

// Sends a trigger again when its answer is overdue. Continuous runs are left out, since their
// start isn't stamped with a tick.
void TriggerLogic::OnWatchdog(bool paneShowsThisPanel) {
  const TriggerShared& g = Shared();
  if (!cam_ || !HasTriggerFlag() || !paneShowsThisPanel || !SoftwareAccepted()) return;
  const int sm = host_.SequencerMode();
  // The range test relies on the numeric order of the trigger_state values.
  const bool running = g.state >= trigger_state::kSingle && g.state <= trigger_state::kRecord;
  const bool watched = (running && (sm != 0 || cam_->OneShot() != 0)) ||
                       (g.state == trigger_state::kSequence && sequenceDone < sequenceTotal && sm == 0);
  if (!watched) return;
  int percentage = 102, base = 4000, margin = 8000;
  cam_->TriggerTimeout(percentage, base, margin);
  const uint64_t t = triggerTime;
  // The larger of two limits in milliseconds. One second gives max(5020, 9000) = 9000, and 600
  // seconds give max(616000, 608000) = 616000; above 200 seconds the percentage decides.
  const uint64_t limit = std::max((t * static_cast<uint64_t>(percentage) / 100 + static_cast<uint64_t>(base) * 1000) / 1000,
                                  t / 1000 + static_cast<uint64_t>(margin));
  // Subtracting as unsigned 32-bit keeps the elapsed time right when the tick counter wraps past
  // zero.
  if (static_cast<uint32_t>(tick_() - g.lastTick) > limit) {
    host_.RepeatProgress();
    SendTrigger(1);
  }
}

// Stores and sends an edited count in mode 2. An invalid one changes nothing, and quiet merely
// drops the message.
bool TriggerLogic::ApplySequenceCount(bool quiet) {
  if (!cam_ || Shared().mode != 2) return false;
  uint32_t v = 0;
  const bool digits = WholeNumber(count, v);
  if (digits && v >= 1 && v <= 1023) {
    sequenceTotal = static_cast<uint16_t>(v);
    host_.StoreInt(u"CameraTrigger", u"SeqNum", static_cast<int>(v));
    cam_->IoControl(0, kIoBurstCount, static_cast<int>(v));
    return true;
  }
  if (!quiet)
    host_.Inform(kFieldCount, digits ? WString(i18n_format(i18n_string("ids_intminmax"), {u"1", u"1023"}))
                                     : WString(i18n_string("ids_integerinvalid")));
  return false;
}

// In mode 2 no start button reads the time, so an edit is sent at once. The camera sequencer is
// left out because its steps carry their own times.
void TriggerLogic::OnTimeEdited() {
  if (!cam_ || Shared().mode != 2 || host_.SequencerMode() == 2) return;
  const uint32_t t = ReadTriggerTime(false);
  if (t && t >= timeMin && t <= timeMax) {
    cam_->PutModeTime(1, t);
    triggerTime = t;
  }
}

void TriggerLogic::OnSequencerChanged(int steps) {
  // The count follows the number of steps, so one sequence runs the list once; a negative number
  // is shown as 0.
  if (host_.SequencerMode() != 0) count = Number(static_cast<uint32_t>(std::max(steps, 0)));
  // During a sequence the caption reads Stop and must stay so.
  if (Shared().state != trigger_state::kSequence) controls.sequenceCaption = SequenceCaption();
  host_.ControlsChanged();
}

// Restores trigger mode after a size change by sending the mode, sequencer steps and burst count
// again. In video mode nothing is done.
void TriggerLogic::AfterSizeChange() {
  TriggerShared& g = Shared();
  if (!cam_ || g.mode == 0) return;
  g.state = g.mode == 1 || g.mix ? trigger_state::kIdle : trigger_state::kSingle;
  host_.PutTrigger(g.mode, static_cast<int>(g.state));
  ApplyToCamera();
  ApplyModeToControls();
  host_.FrameRateText();
  if (ExternalCapable()) ApplySequenceCount(true);
}

// Clears just the shared state and the captions, without calling the camera, so SetCamera can use
// it after the camera is gone.
void TriggerLogic::Reset() {
  TriggerShared& g = Shared();
  g.mode = 0;
  g.state = trigger_state::kIdle;
  g.mix = false;
  controls.singleCaption = controls.loopCaption = controls.sequenceCaption = RunCaption::kTemplate;
}
