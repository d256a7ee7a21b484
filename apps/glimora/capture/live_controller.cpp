/*
 * Runs one live source from opening to closing and connects it with the frame window, the camera
 * pane, the captures and the recordings. Replace stores the next source, Start opens it and reads
 * its sizes, and timers, library events and shown frames then drive the status texts, the timed
 * capture and the trigger handling. The shared state s_ holds the source's geometry, overlays,
 * trigger and progress data, and Live() guards most of the work on it. Closing follows a fixed
 * order: the exposure is stored and the trigger saving disarmed while the source still exists,
 * then the camera pointer is cleared, and only then is the source destroyed.
 */
#include "capture/live_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "brivo/pylvex.hpp"
#include "camera/camera_pane.h"
#include "camera/capdeck_settings.h"
#include "camera/saved_roi.h"
#include "capture/capture_files.h"
#include "capture/capture_ids.h"
#include "capture/capture_module.h"
#include "capture/live_start.h"
#include "capture/live_texts.h"
#include "capture/live_timers.h"
#include "capture/net_still.h"
#include "capture/scale_bar.h"
#include "i18n/i18n.h"
#include "platform/clock.h"
#include "platform/power.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/measure_hook.h"

using namespace capture_ids;

namespace {

constexpr int kNetParaFocusZone = 27;

WString KeyWord(const char* key) { return CaptureKeyText(key); }

// A library camera's exposure lasts from one session to the next: kept per model in "Exposure", as
// "<model> Auto", "<model> Time" (µs) and "<model> Gain".
WString ExposureEntry(const PylvexModel* model, const char16_t* what) { return Utf8ToW(model->name) + u" " + what; }

// The result is in GiB, and mib, when given, gets the same figure in whole MiB: 1610612736 free
// bytes give 1.5 and 1536. An invalid volume counts as having no free space.
double FreeGiB(const QString& folder, int* mib = nullptr) {
  const QStorageInfo info(folder);
  const double bytes = info.isValid() ? static_cast<double>(info.bytesAvailable()) : 0;
  if (mib) *mib = static_cast<int>(bytes / 1048576.0);
  return bytes / 1073741824.0;
}

QString FolderOf(const WString& path) { return QFileInfo(WToQt(path)).absolutePath(); }

// The tick is kept in 32 bits and wraps after about 49.7 days. Unsigned differences stay right
// across the wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
uint32_t Now() { return static_cast<uint32_t>(GetTickCount()); }

}  // namespace

// The timed capture and the batch recording see the controller only through these functions. They
// capture this, so the controller must stay at its address for as long as auto_ and batch_ exist.
// They look at source_ on each call instead of keeping it, because sources come and go while the
// two objects stay.
LiveController::LiveController(CScopeApp& app, ILiveFrame& frame) : app_(app), frame_(frame) {
  AutoCapture::Env env;
  env.canGrab = [this](int format) { return source_ && !s_.gone && source_->CanGrab(format); };
  env.grab = [this](int format, CaptureInfo* info) {
    GrabRequest q;
    q.live = &s_.geometry;
    q.format = format;
    q.crop = info != nullptr;  // a time-lapse frame is always the whole frame: the video's size is fixed
    q.dpi = app_.GetProfileInt(u"Settings", u"CaptureDPI", 0);
    return s_.gone ? PackedDib() : GrabFrameImage(Capture(), q, info);
  };
  env.canQueueMore = [] { return CaptureServicesOf().saves.CanQueueMore(); };
  env.queueSave = [this](PackedDib dib, const CaptureInfo& info, int format, uint32_t number) {
    QueueCaptureSave(app_, std::move(dib), info, format, number);
  };
  env.startTimer = [this](int ms) { frame_.StartTimer(kTimerAuto, static_cast<UINT>(ms)); };
  env.killTimer = [this] { frame_.StopTimer(kTimerAuto); };
  env.lock = [this](bool set) { frame_.Lock(set, lock_bit::kAutoCapture); };
  env.tell = [this](const char* key) { CaptureServicesOf().Tell(app_, key); };
  auto_ = std::make_unique<AutoCapture>(std::move(env), CaptureServicesOf().timeLapse);
  BatchRecord::Env batch;
  batch.recording = [this] { return Recording(); };
  batch.qualifies = [this] { return CanStartRecording() && s_.source.kind == kKindNative; };
  batch.makePath = [this] { return nextRecordTarget(false); };
  // This needs an open source and does not test for one; qualifies does so through
  // CanStartRecording.
  batch.start = [this](const RecordTarget& t) { return source_->StartRecording(t.path, t.timeLimit, t.frameLimit) >= 0; };
  batch.stop = [this] {
    if (source_) source_->StopRecording();
  };
  batch.startTimer = [this](int ms) { frame_.StartTimer(kTimerBatch, static_cast<UINT>(ms)); };
  batch.killTimer = [this] { frame_.StopTimer(kTimerBatch); };
  batch.lock = [this](bool set) { frame_.Lock(set, lock_bit::kRecording); };
  batch.now = [] { return Now(); };
  batch_ = std::make_unique<BatchRecord>(std::move(batch));
}

LiveController::~LiveController() = default;

// ---- sources ----

bool LiveController::Replace(DeviceEntry entry) {
  // The region tools are closed even when the busy test below then refuses the change. The new
  // entry is stored after release(), which clears the old source's data, and it is not opened
  // before Start.
  frame_.CloseRegionTools();
  if (source_) {
    const int state = source_->State();
    if (state != CAPDECK_STATE_NONE && state != CAPDECK_STATE_PREVIEW) return false;  // busy: the source stays
    release();
  }
  s_.source = std::move(entry);
  return true;
}

void LiveController::release() {
  // The exposure is read from the camera and the disarming needs the source's handle, so both must
  // come before source_.reset().
  storeExposure();
  disarmTriggerSaving();
  frame_.StopTimer(kTimerTemperature);
  frame_.StopTimer(kTimerSlider);
  s_.camera = nullptr;
  frame_.CameraClosed();
  // The old source is closed before a new one opens: left open, its threads would run on and a camera it
  // holds could not be opened again.
  source_.reset();
  setActive(false);
}

void LiveController::Stop() {
  frame_.StopTimer(kTimerAwake);
  frame_.StopTimer(kTimerSlider);
  // ES_CONTINUOUS alone withdraws earlier requests to keep the system or the display awake.
  SetThreadExecutionState(ES_CONTINUOUS);
  frame_.ShowVideoToolBar(false);
  if (frame_.FullScreen()) frame_.LeaveFullScreen();
  frame_.StopTimer(kTimerAuto);
  frame_.StopTimer(kTimerStatus);
  frame_.StopTimer(kTimerTemperature);
  frame_.StopTimer(kTimerBatch);
  // Toggle switches off what is running, and the Active() test keeps it from starting something
  // here. Both calls come before the source is destroyed, since the batch stops its recording
  // through source_.
  if (batch_->Active()) batch_->Toggle(0, 0);
  if (auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
  // The older Kfb cameras want property 18 cleared, and a moment for it, before they close.
  if (source_ && !s_.gone && s_.source.kind == kKindCamera && s_.source.family == CAPDECK_FAMILY_KFB &&
      KfbClearsOnClose(s_.kfbModelCode)) {
    source_->PutKfb(18, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  frame_.CloseGreyCalibration();
  storeExposure();
  disarmTriggerSaving();
  s_.camera = nullptr;
  frame_.CameraClosed();
  source_.reset();
  setActive(false);
}

// The source can still exist while it is already marked as gone, so testing source_ alone is not
// enough.
bool LiveController::Live() const { return source_ && !s_.gone; }

void LiveController::OnSourceError(int code) {
  (void)code;
  // A second error for the same source ends here. The gone flag is set before the cleanup, so
  // whatever the cleanup calls already sees a source that is not live, and a grab through the
  // timed capture, for example, comes back empty.
  if (!source_ || s_.gone) return;
  // Whatever ended it (unplugged, a broken stream), the source delivers nothing more: a recording ends, the
  // timed capture stops, the camera leaves the pane, and the user is told.
  s_.gone = true;
  disarmTriggerSaving();
  // The name is copied now because setActive(false) clears the source's data before SourceGone
  // shows it.
  const WString name = s_.displayName;
  if (batch_->Active()) batch_->Toggle(0, 0);
  if (auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
  if (source_->Capturing()) source_->StopRecording();
  EndStill();
  frame_.StopTimer(kTimerTemperature);
  frame_.StopTimer(kTimerSlider);
  frame_.CloseRegionTools();
  frame_.CloseGreyCalibration();
  s_.camera = nullptr;
  frame_.CameraClosed();
  source_.reset();
  setActive(false);
  frame_.Lock(false, lock_bit::kRecording);
  frame_.Lock(false, lock_bit::kLiveFrame);
  frame_.SourceGone(name);
  frame_.SourceChanged();
}

void LiveController::Start() {
  source_ = LiveSource::Open(frame_.FrameWindow(), frame_.ViewWindow(), s_.source);
  if (source_) {
    setActive(true);
    const PylvexModel* model = s_.Model();
    const bool native = s_.source.kind == kKindNative;
    if (native && model && (model->flag & model_flag::kTriggerKinds)) {
      TriggerShared& t = s_.trigger;
      t.state = trigger_state::kIdle;
      // The stored trigger mode is used as LiveStartTriggerMode allows it, and it is put before
      // Start so that the stream begins in that mode. Other sources are set to mode 0.
      t.mode = static_cast<uint8_t>(LiveStartTriggerMode(app_.engineering, app_.GetProfileInt(u"CameraTrigger", u"Trigger", t.mode),
                                                         (model->flag & model_flag::kExternalTrigger) != 0));
      source_->PutTrigger(t.mode, 0);
    } else {
      source_->PutTrigger(0, 0);
    }
    std::vector<CapdeckRect> regions;
    if (native && model) regions = LoadSavedRois(app_, Utf8ToW(model->name));
    const int started = source_->Start(regions);
    if (started < 0) {
      s_.camera = nullptr;
      frame_.CameraClosed();
      source_.reset();
      frame_.StartFailed(s_.displayName, started);
    } else {
      s_.camera = source_->Interface();
      // These values belong to the previous source. They are cleared before startNative,
      // startNetwork and familyFlags, which fill in only what the new camera reports.
      s_.focusZone.reset();
      s_.afParam.reset();
      s_.netStillCapable = false;
      s_.netDevice = {};
      if (native && s_.camera) startNative(model);
      else if (s_.source.kind == kKindNetwork && s_.camera) startNetwork();
      // familyFlags also sets kfbModelCode, which the region rule just below reads, so it has to
      // run first.
      const uint32_t flags = familyFlags();
      if (!(native && s_.camera) && !(s_.source.kind == kKindNetwork && s_.camera))
        s_.geometry.roiSupported =
            (s_.source.kind == kKindCamera && s_.source.family == CAPDECK_FAMILY_KFC) || s_.kfbModelCode != 0;
      frame_.CameraOpened(s_, source_->Handle(), flags);
      // The sizes come first: UpdateLiveResolution gives a resolution of 0 while the capture size
      // or the live size is unknown.
      ReadLiveSizes();
      UpdateLiveResolution();
      frame_.FitMeasurements();
      frame_.ShowVideoToolBar(s_.source.kind == kKindFile);
      if (s_.source.kind == kKindFile) frame_.StartTimer(kTimerSlider, 500);
      frame_.StartTimer(kTimerStatus, 1000);
      frame_.Lock(true, lock_bit::kLiveFrame);
      UpdateTriggerSaving();
    }
  }
  frame_.SourceChanged();
}

void LiveController::restoreExposure(IPylvex* cam, const PylvexModel* model) {
  if (!model) return;
  const int on = app_.GetProfileInt(u"Exposure", ExposureEntry(model, u"Auto"), -1);
  if (on < 0) return;  // nothing stored for the model: the camera's own start values
  // The automatic mode is set first, and the stored time and gain follow only when it is off.
  cam->put_AutoExpoEnable(on ? 1 : 0);
  if (on) return;  // the camera finds its exposure itself
  unsigned lo = 0, hi = 0, def = 0;
  const int time = app_.GetProfileInt(u"Exposure", ExposureEntry(model, u"Time"), 0);
  // The stored time is fitted to the range that the camera reports now: 2000000 with an upper
  // limit of 1000000 becomes 1000000. The max keeps the limits valid for clamp, which needs the
  // lower one not to exceed the upper one. The gain below is treated alike.
  if (time > 0 && cam->get_ExpTimeRange(&lo, &hi, &def) >= 0)
    cam->put_ExpoTime(std::clamp(static_cast<unsigned>(time), lo, std::max(lo, hi)));
  unsigned short glo = 0, ghi = 0, gdef = 0;
  const int gain = app_.GetProfileInt(u"Exposure", ExposureEntry(model, u"Gain"), 0);
  if (gain > 0 && cam->get_ExpoAGainRange(&glo, &ghi, &gdef) >= 0)
    cam->put_ExpoAGain(static_cast<unsigned short>(std::clamp(gain, static_cast<int>(glo), static_cast<int>(std::max(glo, ghi)))));
}

// Called every second by the status timer and again before the source closes. If the automatic
// mode cannot be read, nothing is written, and a time or gain of 0 leaves the stored value alone.
// The time is capped at INT_MAX because profile numbers are signed.
void LiveController::storeExposure() {
  IPylvex* cam = Live() ? NativeCamera() : nullptr;
  const PylvexModel* model = s_.Model();
  // In a trigger mode the camera holds the trigger's exposure, which the trigger panel keeps itself.
  if (!cam || !model || s_.trigger.mode != 0) return;
  int on = 0;
  unsigned time = 0;
  unsigned short gain = 0;
  if (cam->get_AutoExpoEnable(&on) < 0) return;
  app_.WriteProfileInt(u"Exposure", ExposureEntry(model, u"Auto"), on ? 1 : 0);
  if (cam->get_ExpoTime(&time) >= 0 && time > 0)
    app_.WriteProfileInt(u"Exposure", ExposureEntry(model, u"Time"), static_cast<int>(std::min<unsigned>(time, INT_MAX)));
  if (cam->get_ExpoAGain(&gain) >= 0 && gain > 0) app_.WriteProfileInt(u"Exposure", ExposureEntry(model, u"Gain"), gain);
}

void LiveController::startNative(const PylvexModel* model) {
  auto* cam = static_cast<IPylvex*>(s_.camera);
  restoreExposure(cam, model);
  unsigned rx = 0, ry = 0, rw = 0, rh = 0;
  // Only the success of the call matters here: a camera that answers supports a region, and the
  // numbers are dropped. Option 51 below is used in the same way to find out about the sequencer.
  s_.geometry.roiSupported = cam->get_Roi(&rx, &ry, &rw, &rh) >= 0;
  int on = 0;
  s_.sequencerSupported = cam->get_Option(51, &on) >= 0;
  s_.trigger.sequencerSupported = s_.sequencerSupported;
  if (s_.sequencerSupported) {
    s_.uartEnable = app_.GetProfileInt(u"Settings", u"UartEnable", 0) != 0;
    // The limits 0 to 4 match the five baud rates in the IO page's list.
    s_.uartBaudRate = static_cast<uint8_t>(std::clamp(app_.GetProfileInt(u"Settings", u"UartBaudrate", 0), 0, 4));
    s_.uartLineMode = app_.GetProfileInt(u"Settings", u"UartLinemode", 0) != 0;
  }
  // The stored limit is in units a thousand times as large as the camera's: 350 is sent as 350000.
  cam->put_MaxAutoExpoTimeAGain(static_cast<unsigned>(app_.aeMaxExpTime) * 1000, static_cast<unsigned short>(app_.aeMaxGain));
  cam->put_Option(16, app_.autoExpoPolicy);
  cam->put_Option(41, app_.aeThreshold);
  InstallCameraNotify(cam, frame_.FrameWindow());
  short t = 0;
  // The timer runs only for a camera that has answered once.
  if (cam->get_Temperature(&t) >= 0) frame_.StartTimer(kTimerTemperature, 2000);
  if (app_.astronomy) cam->put_HZ(2);
  if (model) s_.focusZone = NativeFocusStart(*cam, model->flag, s_.afParam);
  // The steps in force for a model that triggers.
  s_.sequencer = {};
  if (model && (model->flag & model_flag::kTriggerKinds))
    if (auto stored = app_.GetProfileBinary(u"Sequencer", Utf8ToW(model->name)); stored && stored->size() > 32) {
      // The steps were reset above and stay so unless the stored block is longer than 32 bytes and
      // holds exactly one list; with several lists none is chosen here.
      auto stepsList = ReadSequencerList(stored->data(), stored->size());
      if (stepsList.size() == 1) s_.sequencer = stepsList[0];
    }
}

void LiveController::startNetwork() {
  auto* net = static_cast<HStrelnet>(s_.camera);
  // The network functions are pointers that may be missing, so each is tested before its call. The
  // focus zone is set only when the device has the flag and the read succeeds; otherwise it stays
  // empty, as Start left it.
  if (app_.net.Strelnet_get_Device && app_.net.Strelnet_get_Device(net, &s_.netDevice) >= 0) {
    s_.netStillCapable = (s_.netDevice.flag & STRELNET_FLAG_STILL) != 0;
    int zone = 0;
    if ((s_.netDevice.flag & STRELNET_FLAG_FOCUS_ZONE) && app_.net.Strelnet_get_Para &&
        app_.net.Strelnet_get_Para(net, kNetParaFocusZone, &zone) >= 0)
      s_.focusZone = zone;
  }
}

// The family word of the pane; a Kfb camera's sub-model is read first, as the region rule needs it.
uint32_t LiveController::familyFlags() {
  uint32_t flags = 0;
  // The model code and the zone counts are cleared before the kind is tested, so a source of
  // another kind does not keep those of the last Kfb camera.
  s_.kfbModelCode = 0;
  s_.focusZoneColumns = s_.focusZoneRows = 0;
  if (s_.source.kind != kKindCamera) return 0;
  if (s_.source.family == CAPDECK_FAMILY_KFA) {
    flags = family_flag::kKfa;
  } else if (s_.source.family == CAPDECK_FAMILY_KFC) {
    flags = family_flag::kKfc;
  } else if (s_.source.family == CAPDECK_FAMILY_KFB) {
    const KfbFamily kfb = ReadKfbFamily(CapdeckKfbReads(source_->Handle()));
    flags = kfb.flags;
    s_.kfbModelCode = kfb.modelCode;
    s_.focusZoneColumns = kfb.zoneColumns;
    s_.focusZoneRows = kfb.zoneRows;
    if (kfb.focusZone) s_.focusZone = kfb.focusZone;
  }
  return flags;
}

void LiveController::setActive(bool on) {
  // A fixed word stands in when the language table has no entry, so the title is never blank.
  const WString video = i18n_has("ids_video") ? WString(i18n_string("ids_video")) : WString(u"Video");
  if (on) {
    s_.geometry.zoomNumerator = s_.geometry.zoomDenominator = 1;
    s_.displayName = LiveDisplayName(s_.source.kind, s_.source.name);
    frame_.SetTitle(Format(u"%s [%s]", video, s_.displayName));
    frame_.SetPaneText(ids::kStatusCapture, s_.displayName);
    frame_.StartTimer(kTimerAwake, 10000);
  } else {
    frame_.SetTitle(video);
    // Every way of closing a source ends here, so a timed capture that is still running is stopped
    // in any case.
    if (auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
    // The camera's rectangles are not the next source's.
    s_.ClearSource();
  }
}

// ---- the geometry ----

void LiveController::ReadLiveSizes() {
  LiveVideoState& s = s_.geometry;
  if (!source_ || s_.gone) return;
  IPylvex* cam = s_.Native();
  const PylvexModel* model = s_.Model();
  if (cam && model) {
    // The first resolution of the model serves as the full capture size. The live size is taken by
    // index, and an index beyond the preview list leaves the last size in place.
    s.capWidth = static_cast<int32_t>(model->res[0].width);
    s.capHeight = static_cast<int32_t>(model->res[0].height);
    unsigned index = 0;
    if (cam->get_eSize(&index) >= 0 && index < model->preview) {
      s.width = static_cast<int32_t>(model->res[index].width);
      s.height = static_cast<int32_t>(model->res[index].height);
    }
    s.UpdateRoiFromCamera(s_.source.kind, cam);
    int v = 0;
    if (cam->get_Option(24, &v) >= 0) s.rotation = v;
    // The binning factor is in the low four bits and 0 means none: 0x82 gives 2 and 0x80 gives 1.
    if (cam->get_Option(23, &v) >= 0) s.binning = (v & 0xF) ? (v & 0xF) : 1;
  } else {
    const auto best = source_->BestSize(false);
    if (best) {
      s.capWidth = best->first;
      s.capHeight = best->second;
    }
    // When the source has no best size, the video size serves as the capture size as well.
    if (const auto video = source_->VideoSize()) {
      s.width = video->first;
      s.height = video->second;
      if (!best) {
        s.capWidth = video->first;
        s.capHeight = video->second;
      }
      s.UpdateRoiFromCamera(s_.source.kind, nullptr);
    }
  }
  // Still sizes are replaced only when the source reports them; otherwise the earlier values
  // remain.
  if (const auto still = source_->BestSize(true)) {
    s.stillCapWidth = still->first;
    s.stillCapHeight = still->second;
  }
  if (const auto still = source_->StillSize()) {
    s.stillWidth = still->first;
    s.stillHeight = still->second;
  }
  UpdateLiveScaleBar();
  // This comes after the region and the rotation have been read, since the frame size passed here
  // depends on them.
  source_->PutSize(s.FrameWidth(), s.FrameHeight());
  UpdateStatus();
}

// A size message that repeats the known size returns false without any work. A direct call always
// reads the sizes again, and true tells the caller that they were read.
bool LiveController::OnSizeChanged(bool fromMessage) {
  if (!source_ || s_.gone) return false;
  if (fromMessage)
    if (const auto video = source_->VideoSize(); video && video->first == s_.geometry.width && video->second == s_.geometry.height)
      return false;
  ReadLiveSizes();
  return true;
}

void LiveController::UpdateLiveResolution() {
  // The calibration refers to the full sensor; the bars scale it to what is delivered.
  LiveVideoState& s = s_.geometry;
  const CalibrationEntry* entry = app_.calibration.Current();
  // A resolution of 0 means that lengths cannot be given, either because there is no calibration
  // or because a size is unknown; GridResolution tests for this value.
  s.resolution = entry && s.capWidth > 0 && s.capHeight > 0 && s.width > 0 && s.height > 0 ? entry->value : 0;
  UpdateLiveScaleBar();
}

void LiveController::UpdateLiveScaleBar() {
  if (!source_ || s_.gone) return;
  const LengthUnitInfo u = CurrentLengthUnit();
  const ScaleUnit unit{u.ratio, u.abbreviation};
  const LiveVideoState& s = s_.geometry;
  const LiveScaleBars bars = ComputeLiveScaleBars(s, unit, app_.astronomy, frame_.Dpi());
  source_->SetScale(bars.previewLength, bars.previewLabel, bars.stillLength, bars.stillLabel, app_.calibration.Current());
  source_->SetTick(LiveTickSpacing(s, unit, app_.astronomy, frame_.Dpi()));
}

void LiveController::UpdateStatus() {
  frame_.SetPaneText(ids::kStatusLiveSize,
                     Live() ? Format(u"%u x %u", s_.geometry.FrameWidth(), s_.geometry.FrameHeight()) : WString());
}

double LiveController::PreviewScale() const {
  const ResolutionRatio r = PreviewResolutionRatio(s_.geometry, NativeCamera());
  return app_.GetCalibrationScale(r.numerator, r.denominator);
}

double LiveController::GridResolution(bool still) const {
  const LiveVideoState& s = s_.geometry;
  // The result 0 means that no scale is available. The test is written as !(x > 0) so that a NaN
  // is refused as well.
  if (app_.astronomy || !(s.resolution > 0) || s.capWidth <= 0 || s.capHeight <= 0 || s.width <= 0 || s.height <= 0) return 0;
  if (!still) return PreviewScale();
  const ResolutionRatio r = StillResolutionRatio(s, NativeCamera());
  return app_.GetCalibrationScale(r.numerator, r.denominator);
}

Flips LiveController::cameraFlips() const {
  Flips f;
  if (IPylvex* cam = NativeCamera()) {
    int h = 0, v = 0;
    if (cam->get_HFlip(&h) >= 0) f.horizontal = h != 0;
    if (cam->get_VFlip(&v) >= 0) f.vertical = v != 0;
  } else if (source_ && s_.source.kind == kKindCamera) {
    const int bits = source_->Flip();
    // Bit 1 is horizontal and bit 2 vertical, so 3 means both. The test for a positive value is
    // needed because a negative error code such as -1 has both bits set.
    f.horizontal = bits > 0 && (bits & 1);
    f.vertical = bits > 0 && (bits & 2);
  }
  return f;
}

// The port hides whether the region is handled by a native camera or by the capture library. It
// holds plain pointers to the current camera and source, so it is made anew for each operation and
// must not be kept after the source closes.
LiveGeometryPort LiveController::geometryPort() {
  LiveGeometryPort port;
  IPylvex* cam = NativeCamera();
  LiveSource* src = source_.get();
  port.getRoi = [src, cam]() -> std::optional<IRect> {
    // get_Roi gives the sensor's rows, which are put_Roi's while the rows stay bottom-up: this program never
    // sets the upside-down option.
    if (cam) {
      unsigned x = 0, y = 0, w = 0, h = 0;
      if (cam->get_Roi(&x, &y, &w, &h) < 0) return std::nullopt;
      return IRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
    }
    // Regions are stored with their edges while the sources use a size: 100, 50, 640, 480 becomes
    // left 100, top 50, right 740, bottom 530. putRoi converts back.
    int x = 0, y = 0, w = 0, h = 0;
    if (!src->GetRoi(x, y, w, h)) return std::nullopt;
    return IRect{x, y, x + w, y + h};
  };
  port.putRoi = [src, cam](const IRect& r) {
    if (cam)
      cam->put_Roi(static_cast<unsigned>(r.left), static_cast<unsigned>(r.top), static_cast<unsigned>(r.right - r.left),
                   static_cast<unsigned>(r.bottom - r.top));
    else
      src->PutRoi(r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  port.getOption = [cam](int option) -> std::optional<int> {
    int v = 0;
    if (!cam || cam->get_Option(option, &v) < 0) return std::nullopt;
    return v;
  };
  port.putOption = [cam](int option, int value) {
    if (cam) cam->put_Option(option, value);
  };
  // Only a native camera takes the size first; other sources size their output from the region.
  if (cam) port.putSize = [src](int w, int h) { src->PutSize(w, h); };
  port.closeRegionTools = [this] {
    frame_.CloseGreyCalibration();
    frame_.CloseRegionTools();
    s_.showOverlay[live_overlay::kGrey] = false;
  };
  port.reload = [this] {
    // After a change of region, binning or rotation the old rectangles no longer fit the picture,
    // so they are read again before the view is redrawn.
    LoadCameraAuxRects();
    UpdateLiveScaleBar();
    UpdateStatus();
    frame_.ViewChanged();
  };
  return port;
}

bool LiveController::SetLiveRoi(bool on) {
  const bool native = NativeCamera() != nullptr;
  if (!Live() || (!native && s_.source.kind != kKindCamera)) return false;
  if (!on) return RemoveLiveRoi(s_.geometry, geometryPort());
  // The user draws in the picture as shown, so the selection is turned back into sensor pixels,
  // with the flips undone, before it is applied. When that gives no usable region, the user is
  // told and the camera keeps its present one.
  const auto sensor = RoiSelectionToSensor(s_.overlays[live_overlay::kRegion], s_.geometry, cameraFlips());
  if (!sensor) {
    frame_.Tell("ids_roitosmall", MB_ICONERROR);
    return false;
  }
  return ApplyLiveRoi(s_.geometry, *sensor, geometryPort());
}

bool LiveController::SetLiveBinning(int value, bool force) {
  if (!Live() || !NativeCamera()) return false;
  // The leading :: is needed: inside the class the member of the same name hides the free
  // function.
  return ::SetLiveBinning(s_.geometry, value, force, geometryPort());
}

bool LiveController::SetLiveRotation(int degrees, bool force) {
  if (!Live() || !NativeCamera()) return false;
  return ::SetLiveRotation(s_.geometry, degrees, force, geometryPort());
}

bool LiveController::SetLiveCodec(int codec) {
  if (!Live() || (s_.source.kind != kKindNetwork && s_.source.kind != kKindCamera)) return false;
  if (source_->PutCodec(codec) < 0) return false;
  if (s_.source.kind == kKindNetwork) {
    // The library may hand out a new network handle after a codec change.
    s_.camera = source_->Interface();
    // The capability is cleared first, so a handle that is missing or does not answer ends up
    // without network stills.
    s_.netStillCapable = false;
    if (s_.camera && app_.net.Strelnet_get_Device) {
      StrelnetDevice device{};
      if (app_.net.Strelnet_get_Device(static_cast<HStrelnet>(s_.camera), &device) >= 0)
        s_.netStillCapable = (device.flag & STRELNET_FLAG_STILL) != 0;
    }
    // The camera pane has to be told again because it still works with the handle from before the
    // change.
    frame_.CameraOpened(s_, source_->Handle(), 0);
  }
  return true;
}

// Reads the white balance and exposure rectangles from the camera and converts them to the picture
// as shown: first relative to the region, then through flips and rotation. PutCameraAuxRect goes
// the other way. The region overlay is reset to the whole frame each time, so a selection drawn
// there does not survive a call.
void LiveController::LoadCameraAuxRects() {
  LiveVideoState& s = s_.geometry;
  const int fw = s.roiActive ? s.roiWidth : s.width, fh = s.roiActive ? s.roiHeight : s.height;
  if (IPylvex* cam = NativeCamera()) {
    const Flips flips = cameraFlips();
    int rot = 0;
    if (cam->get_Option(24, &rot) < 0) rot = 0;
    const FRect region = s.roiActive ? FRect{static_cast<double>(s.roiX), static_cast<double>(s.roiY),
                                             static_cast<double>(s.roiX + s.roiWidth), static_cast<double>(s.roiY + s.roiHeight)}
                                     : FRect{0, 0, static_cast<double>(s.width), static_cast<double>(s.height)};
    using Get = HRESULT (IPylvex::*)(PylvexRect*);
    using Put = HRESULT (IPylvex::*)(const PylvexRect*);
    const struct {
      int index;
      Get get;
      Put put;
    } rects[] = {{live_overlay::kWhiteBalance, &IPylvex::get_AWBAuxRect, &IPylvex::put_AWBAuxRect},
                 {live_overlay::kExposure, &IPylvex::get_AEAuxRect, &IPylvex::put_AEAuxRect}};
    for (const auto& r : rects) {
      PylvexRect got{};
      const bool read = (cam->*r.get)(&got) >= 0;
      FRect f{static_cast<double>(got.left), static_cast<double>(got.top), static_cast<double>(got.right),
              static_cast<double>(got.bottom)};
      // A rectangle outside the region is centred in it and given to the camera.
      if (!read || f.left < region.left || f.right > region.right || f.top < region.top || f.bottom > region.bottom) {
        // The camera may change what it is given, so the rectangle is read back after the put; the
        // computed one is used only when that read fails.
        const FRect c = CentredAuxRect(region);
        const PylvexRect put{static_cast<int32_t>(c.left), static_cast<int32_t>(c.top), static_cast<int32_t>(c.right),
                             static_cast<int32_t>(c.bottom)};
        (cam->*r.put)(&put);
        if ((cam->*r.get)(&got) >= 0)
          f = {static_cast<double>(got.left), static_cast<double>(got.top), static_cast<double>(got.right), static_cast<double>(got.bottom)};
        else
          f = c;
      }
      // The camera counts from the sensor's corner and the picture from the region's: with roiX at
      // 200, a left edge of 300 becomes 100.
      if (s.roiActive) f = {f.left - s.roiX, f.top - s.roiY, f.right - s.roiX, f.bottom - s.roiY};
      s_.overlays[r.index] = TransformSensorRect(f, s, flips, rot, false);
    }
    // At 90 and 270 degrees width and height change places: a 1920 by 1080 frame is covered by an
    // overlay of 1080 by 1920.
    const bool turned = s.rotation == 90 || s.rotation == 270;
    s_.overlays[live_overlay::kRegion] = {0, 0, static_cast<double>(turned ? fh : fw), static_cast<double>(turned ? fw : fh)};
  } else {
    s_.overlays[live_overlay::kRegion] = {0, 0, static_cast<double>(fw), static_cast<double>(fh)};
  }
}

void LiveController::ShowOverlay(int index, bool on) {
  // The grey overlay is refused here along with invalid indexes, and only indexes below it go on.
  if (index < 0 || index >= live_overlay::kGrey || !Live()) return;
  const int kind = s_.source.kind, family = s_.source.family;
  bool has = false;
  if (kind == kKindNative) has = true;
  else if (kind == kKindNetwork) has = index == live_overlay::kWhiteBalance && (s_.netDevice.flag & STRELNET_FLAG_WB_ROI);
  else if (kind == kKindCamera && family == CAPDECK_FAMILY_KFA) has = index == live_overlay::kWhiteBalance;
  else if (kind == kKindCamera && family == CAPDECK_FAMILY_KFC) has = index <= live_overlay::kRegion;
  else if (kind == kKindCamera && family == CAPDECK_FAMILY_KFB) has = index == live_overlay::kWhiteBalance || index == live_overlay::kRegion;
  // A source that lacks this rectangle returns without any change, so its flag in showOverlay
  // stays as it was.
  if (!has) return;
  if (on) {
    LoadCameraAuxRects();
    FRect& r = s_.overlays[index];
    // A source without rectangles of its own starts with one in the middle of the frame.
    if (r.right <= r.left || r.bottom <= r.top) {
      const LiveVideoState& g = s_.geometry;
      // The rectangle is laid out in unbinned pixels: a frame 960 wide at binning 2 is treated as
      // 1920 wide.
      const int bin = g.binning > 1 ? g.binning : 1;
      r = CentredAuxRect({0, 0, static_cast<double>(g.FrameWidth() * bin), static_cast<double>(g.FrameHeight() * bin)});
    }
  }
  s_.showOverlay[index] = on;
  frame_.ViewChanged();
}

void LiveController::PutCameraAuxRect(int index) {
  IPylvex* cam = Live() ? NativeCamera() : nullptr;
  if (!cam || (index != live_overlay::kExposure && index != live_overlay::kWhiteBalance)) return;
  // The inverse of LoadCameraAuxRects: display to sensor, then into the region.
  const LiveVideoState& s = s_.geometry;
  int rot = 0;
  if (cam->get_Option(24, &rot) < 0) rot = 0;
  FRect r = TransformSensorRect(s_.overlays[index], s, cameraFlips(), rot, true);
  // The steps run in the opposite order to loading: the rectangle is first turned back to the
  // sensor's orientation, and then the region's origin is added.
  if (s.roiActive) r = {r.left + s.roiX, r.top + s.roiY, r.right + s.roiX, r.bottom + s.roiY};
  const PylvexRect put{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                       static_cast<int32_t>(r.bottom)};
  if (index == live_overlay::kWhiteBalance) cam->put_AWBAuxRect(&put);
  else cam->put_AEAuxRect(&put);
  LoadCameraAuxRects();  // as the camera took it (it may round or keep it inside)
  frame_.ViewChanged();
}

// ---- timers and the library's messages ----

void LiveController::OnTimer(UINT_PTR id) {
  if (id == kTimerAwake)
    KeepAwakeTick(Live() && source_->Running(), app_.GetProfileInt(u"Settings", u"ScreenSaver", 1) != 0);
  else if (id == kTimerSlider) frame_.UpdateVideoSlider();
  else if (id == kTimerAuto) auto_->Tick(s_.snapping);
  else if (id == kTimerStatus) {
    storeExposure();  // written when it changed: a crash keeps the last second's
    UpdateTriggerSaving();
    UpdateStatus();
    UpdateFrameRateText();
    UpdateCaptureStatusText();
  } else if (id == kTimerTemperature) updateTemperature();
  else if (id == kTimerBatch) batch_->OnTimer();
}

void LiveController::OnCameraNotify(int value) {
  if (IPylvex* cam = NativeCamera()) ForwardCameraNotify(cam, value);
}

void LiveController::OnFrameShown() {
  if (s_.progress.state == 1) {
    // A delivered frame begins the next single exposure.
    s_.progress.start = Now();
    UpdateExposureProgress();
  }
  UpdateTriggerSaving();
  // The frame is counted before TriggerResult, which during a sequence refreshes the frame rate
  // text from this counter.
  countTriggerFrame();
  TriggerResult(true);
  if (auto_->EveryFrame()) auto_->Tick(false);
}

void LiveController::countTriggerFrame() {
  if (s_.source.kind != kKindNative) return;
  const TriggerShared& g = s_.trigger;
  // TriggerFrameAction only decides which steps apply, and they are carried out here. The image
  // step asks for a still when the still size differs from the live size, and otherwise keeps the
  // live frame. The rate text comes last so that it includes the drained frames.
  const TriggerFrameStep step = TriggerFrameAction(g.mode, static_cast<int>(g.state), g.mix, app_.seqMode, CaptureFormat());
  if (step.count) ++s_.triggerFrames;
  if (step.image) {
    if (NeedStillCapture()) SnapStillImage(0);
    else frame_.CaptureImage(false);
  }
  if (step.drain) DrainTriggerFrameMessages();
  if (step.rateText) UpdateFrameRateText();
}

// Frame messages still waiting for the view are removed from the queue, and each is counted as a
// delivered frame, so the total stays right although those frames are not shown. Without a view
// window nothing is removed.
size_t LiveController::DrainTriggerFrameMessages() {
  const HWND view = frame_.ViewWindow();
  const size_t n = view ? MessageQueue::Instance().Remove(view, kMsgFrame) : 0;
  s_.triggerFrames += static_cast<uint32_t>(n);
  return n;
}

LRESULT LiveController::OnCaptureEvent(int code, intptr_t value) {
  if (!Live()) return 0;
  const int kind = s_.source.kind;
  if (code == CAPDECK_EVENT_EXPOSURE_DONE && kind == kKindNative) {
    // A duration of 0 is below the display limit, so this call clears the progress pane.
    StartExposureProgress(0, 0);
  } else if (code == CAPDECK_EVENT_TRIGGER_FAILED && kind == kKindNative) {
    TriggerResult(false);
  } else if (code == CAPDECK_EVENT_SIZE) {
    // The size changed: the live sizes are read again.
    ReadLiveSizes();
    frame_.DropMeasurementsForNewSize();
  } else if (code != CAPDECK_EVENT_EXPOSURE_DONE || kind != kKindNative) {
    // A network camera's parameter changed: the camera dialogs show it.
    if (kind == kKindNetwork && code > 0 && code < STRELNET_PARA_COUNT) frame_.NetworkParam(code, static_cast<int>(value));
    return source_->Notify(code, kind, value);
  }
  return 0;
}

void LiveController::OnCaptureState(bool byItself, int failure) {
  OnRecordEnded(byItself);
  if (failure < 0) frame_.Tell(failure == CAPDECK_E_FORMAT ? "ids_recordsizechanged" : "ids_recordwritefail", MB_ICONWARNING);
}

// ---- captures ----

int LiveController::CaptureFormat() const {
  const ICapturePanel* panel = frame_.CapturePanel();
  return panel ? panel->CaptureFormat() : 0;
}

bool LiveController::CanCapture() const {
  if (!Live() || s_.snapping || auto_->Active()) return false;
  return source_->CanGrab(CaptureFormat());
}

PackedDib LiveController::Grab(bool still, CaptureInfo& info, bool crop) {
  if (!Live()) return {};
  GrabRequest q;
  q.live = &s_.geometry;
  q.still = still;
  q.crop = crop;
  q.format = CaptureFormat();
  q.dpi = app_.GetProfileInt(u"Settings", u"CaptureDPI", 0);
  PackedDib dib = GrabFrameImage(source_->Handle(), q, &info);
  // The model name is added only when the grab worked, so a failed grab leaves the caller's field
  // as it was.
  if (dib) info.model = WToUtf8(s_.displayName);
  return dib;
}

bool LiveController::NeedStillCapture() const {
  // The live frame starts its source in video mode (no trigger).
  if (!Live()) return false;
  const LiveVideoState& s = s_.geometry;
  // A separate still is worth asking for only when it differs in size: 3000 by 2000 beside a live
  // frame of 1500 by 1000 does, an equal size does not.
  return s.stillWidth > 0 && s.stillHeight > 0 && (s.stillWidth != s.width || s.stillHeight != s.height);
}

// There are two ways to a still: a network camera delivers it through a callback to the main
// frame, and other sources are asked through RequestStill. True means only that the request was
// accepted; the image comes later, and until then the snapping flag and the lock hold off other
// captures.
bool LiveController::SnapStillImage(int type) {
  if (!Live() || s_.snapping || auto_->Active() || batch_->Active() || frame_.FullScreen()) return false;
  const bool netStill = s_.source.kind == kKindNetwork && s_.netStillCapable && s_.camera && app_.net.Strelnet_Capture;
  if (!netStill && !NeedStillCapture()) return false;
  CMainFrame* main = app_.MainFrame();
  if (netStill && !main) return false;  // the copy of the still goes to the main frame
  frame_.Lock(true, lock_bit::kStill);
  if (netStill) SetNetworkStillTarget(main->m_hWnd);
  // The lock and the flag are set before the request, so an answer that comes while the call is
  // still running finds them in place. A refused request undoes both through EndStill.
  s_.snapping = true;
  const bool asked = netStill ? app_.net.Strelnet_Capture(static_cast<HStrelnet>(s_.camera), 0, NetworkStillCallback,
                                                          NetworkStillContext(type)) >= 0
                              : source_->RequestStill(type);
  if (!asked) {
    EndStill();
    return false;
  }
  return true;
}

void LiveController::EndStill() {
  s_.snapping = false;
  frame_.Lock(false, lock_bit::kStill);
}

void LiveController::OnStillDelivered(int type) {
  // Type 0 goes the way of a normal capture. Types 1 to 3 are grabbed here and handed on with the
  // scale of the still, which can differ from that of the live picture. Any other type only ends
  // the request. EndStill comes last, so no new still can begin while this one is being copied.
  if (type == 0) {
    frame_.CaptureImage(true);
  } else if (type >= 1 && type <= 3) {
    CaptureInfo info;
    const ResolutionRatio ratio = StillResolutionRatio(s_.geometry, NativeCamera());
    if (PackedDib dib = Grab(true, info))
      frame_.DeliverStill(std::move(dib), info, type, app_.GetCalibrationScale(ratio.numerator, ratio.denominator));
  }
  EndStill();
}

// ---- recording ----

bool LiveController::Recording() const { return Live() && source_->Capturing(); }

bool LiveController::CanStartRecording() const {
  return Live() && source_->Previewing() && source_->HasSource() && !s_.snapping && !auto_->Active() &&
         !source_->Broadcasting();
}

// Builds the next file name and the limits from the application's record settings. The batch
// passes false for renameAllowed, and ToggleRecord passes true. An empty result means that there
// is no target, and ToggleRecord then starts nothing.
std::optional<RecordTarget> LiveController::nextRecordTarget(bool renameAllowed) {
  // The record folder with its scheme, made when missing.
  if (app_.recordFolder.empty()) GetProfileSavePath(nullptr, app_.recordFolder, u"Record", true);
  const WString folder = AppendAstroSubfolder(app_.recordFolder, app_.recordSubdir, app_.targetName);
  QDir().mkpath(WToQt(folder));
  RecordNaming n;
  n.prefix = app_.recordPrefix;
  n.nameFormat = app_.recordFormat;
  n.fileType = app_.recordExt;
  n.renameDialog = app_.recordRenameDlg != 0;
  n.timeLimitOn = app_.recordLimitTimeOn != 0;
  n.frameLimitOn = app_.recordLimitFrameOn != 0;
  n.timeLimit = static_cast<uint32_t>(app_.recordLimitTime);
  n.frameLimit = static_cast<uint32_t>(app_.recordLimitFrame);
  RecordNamingEnv env;
  env.exists = [](const WString& p) { return QFileInfo::exists(WToQt(p)); };
  env.rename = [this](const WString& name) { return frame_.RenameRecording(name); };
  static uint32_t counter = 0;  // the process's record numbers: never handed out twice
  return MakeRecordFilePath(n, folder, renameAllowed, counter, env);
}

void LiveController::ToggleRecord() {
  if (!Live()) return;
  if (Recording()) {
    source_->StopRecording();
  } else if (CanStartRecording()) {
    // A value of -1 makes the status text read the free space afresh instead of showing the figure
    // of the last recording.
    s_.freeSpaceMB = -1;
    s_.freeSpaceToggle = 0;
    if (app_.astronomy) {
      if (auto t = nextRecordTarget(true)) source_->StartRecording(t->path, t->timeLimit, t->frameLimit);
    } else {
      int showRename = app_.recordRenameDlg;
      // showRename can come back changed by the call; it is then kept in the application and in
      // the profile.
      if (source_->StartQuickRecording(app_.quickRecord != 0, showRename) >= 0) {
        ReportCaptureSettingsSave();  // the library's record counter and options
        if (showRename != app_.recordRenameDlg) {
          app_.recordRenameDlg = showRename ? 1 : 0;
          app_.WriteProfileInt(u"Record", u"ShowRenameDlg", app_.recordRenameDlg);
        }
      }
    }
  } else {
    return;
  }
  // The lock follows the state that was reached and not the one that was asked for, so a recording
  // that failed to start leaves nothing locked.
  frame_.Lock(Recording(), lock_bit::kRecording);
  batch_->RecordingStopped();
}

void LiveController::ToggleBatchRecord() {
  if (!Live()) return;
  // The free space is reset only when the batch is about to start, not when this call ends it.
  if (!batch_->Active()) {
    s_.freeSpaceMB = -1;
    s_.freeSpaceToggle = 0;
  }
  batch_->Toggle(app_.GetProfileInt(u"BatchRecord", u"Number", 10), app_.GetProfileInt(u"BatchRecord", u"Inteval", 10));
}

void LiveController::OnRecordEnded(bool byItself) {
  frame_.Lock(Recording(), lock_bit::kRecording);
  frame_.Lock(Live() && source_->Broadcasting(), lock_bit::kBroadcast);
  if (byItself) batch_->RecordingStopped();
}

void LiveController::UpdateCaptureStatusText() {
  const KeyText key = KeyWord;
  WString text;
  // The first activity that applies decides the text: the timed capture, then an astronomy batch,
  // then a plain recording, and otherwise the source's name.
  if (auto_->Active()) {
    std::optional<std::pair<double, double>> avi;
    if (autoSettings.avi && CaptureServicesOf().timeLapse.IsOpen()) {
      const QFileInfo file(WToQt(autoSettings.aviPath));
      if (file.exists()) avi = std::pair(static_cast<double>(file.size()) / 1048576.0, FreeGiB(file.absolutePath()));
    }
    // A total of INT_MAX stands for a capture without a limit, so the text is told whether the
    // total means anything.
    text = FormatAutoCaptureStatus(auto_->Remaining(), auto_->Total(), auto_->Total() != INT_MAX, avi, key);
  } else if (app_.astronomy && batch_->Active()) {
    const QString folder = WToQt(AppendAstroSubfolder(app_.recordFolder, app_.recordSubdir, app_.targetName));
    const double freeGiB = FreeGiB(folder, &s_.freeSpaceMB);
    if (Recording()) {
      RecordProgress p;
      p.elapsed = (Now() - source_->RecordStart()) / 1000;
      p.timeLimit = source_->TimeLimit();
      p.frameLimit = source_->FrameLimit();
      p.frames = source_->FrameCount();
      p.fileMiB = source_->FileSizeKiB() / 1024.0;
      p.freeGiB = freeGiB;
      // Done() counts finished recordings, so the running one is the next: with 2 done it is shown
      // as number 3.
      text = FormatRecordProgress(p, key, std::pair(static_cast<uint32_t>(batch_->Done() + 1), static_cast<uint32_t>(batch_->Number())));
    } else {
      const uint32_t waited = (Now() - batch_->StopTick()) / 1000;
      text = FormatBatchWait(batch_->Done(), batch_->Number(), waited, batch_->Interval(), freeGiB, key);
    }
  } else if (Recording()) {
    RecordProgress p;
    p.elapsed = (Now() - source_->RecordStart()) / 1000;
    p.timeLimit = source_->TimeLimit();
    p.frameLimit = source_->FrameLimit();
    p.frames = source_->FrameCount();
    unsigned kib = source_->FileSizeKiB();
    const WString path = source_->RecordPath();
    // While the library reports 0 KiB, the size of the file on disk is used in its place.
    if (!app_.astronomy && kib == 0) kib = static_cast<unsigned>(QFileInfo(WToQt(path)).size() / 1024);
    p.fileMiB = kib / 1024.0;
    // The free space is read at the start, every second update, and while nothing is written yet.
    if (s_.freeSpaceMB < 0 || (s_.freeSpaceToggle++ & 1) == 0 || kib == 0) FreeGiB(FolderOf(path), &s_.freeSpaceMB);
    p.freeGiB = s_.freeSpaceMB / 1024.0;
    text = FormatRecordProgress(p, key);
  } else {
    text = s_.displayName;
  }
  frame_.SetPaneText(ids::kStatusCapture, text);
}

void LiveController::updateTemperature() {
  IPylvex* cam = Live() ? NativeCamera() : nullptr;
  short t = 0;
  // A failed read leaves the last temperature in the pane.
  if (!cam || cam->get_Temperature(&t) < 0) return;
  frame_.SetPaneText(ids::kStatusTemperature, FormatTemperature(t, app_.centigrade != 0, KeyWord));
}

// ---- the timed capture ----

void LiveController::ToggleAutoCapture(bool blocked) {
  auto_->Toggle(autoSettings, CaptureFormat(), s_.geometry.FrameWidth(), s_.geometry.FrameHeight(), blocked || s_.gone);
}

// ---- transport ----

bool LiveController::CanStartPause() const {
  if (!Live()) return false;
  if (app_.astronomy) return source_->Capturing();
  return source_->Running();
}

void LiveController::OnStartPause() {
  if (!Live()) return;
  const auto next = StartPauseTarget(source_->State(), s_.source.kind == kKindFile);
  // No target means that the state stays as it is; the transport controls are refreshed all the
  // same.
  if (next) source_->PutState(*next);
  frame_.TransportChanged();
}

void LiveController::SelectResolution(int index, bool still) {
  // The range test depends on the order of the kind constants: the kinds that allow this choice
  // must lie between kKindNative and kKindCamera.
  if (!Live() || s_.source.kind < kKindNative || s_.source.kind > kKindCamera || index < 0) return;
  if (capdeck_put_esize(source_->Handle(), index, still ? 1 : 0) < 0) return;
  // The new sizes, the scale bar and the library's output size; a live size change also arrives as the
  // library's size message, which drops the measurements drawn on the old size.
  ReadLiveSizes();
  frame_.ViewChanged();
}

// ---- the trigger panel and the exposure progress ----

int LiveController::StartExposureProgress(uint32_t duration, int state) {
  ExposureProgress& p = s_.progress;
  p = {};
  p.state = state;
  if (IPylvex* cam = Live() ? NativeCamera() : nullptr) {
    // Only a single exposure asks the camera how many fields make the image, and an answer that is
    // not positive counts as 1. Two fields of 15 tenths reach the limit of 30 and are shown; one
    // of 29 is not. Without a native camera the duration stays 0 and the pane is cleared.
    const HRESULT field = state == 1 ? cam->get_Field() : 1;
    p.count = field > 0 ? static_cast<int>(field) : 1;
    p.duration = duration;
    p.start = Now();
  }
  if (p.Shown()) UpdateExposureProgress();
  else frame_.SetExposurePane(u"", 0, -1);
  return 0;
}

void LiveController::RestartExposureProgress() {
  // Only a repeated exposure with a known duration starts again. Both values are passed as copies,
  // so they survive the clearing of s_.progress inside the call.
  if (s_.progress.state == 2 && s_.progress.duration) StartExposureProgress(s_.progress.duration, s_.progress.state);
}

void LiveController::UpdateExposureProgress() {
  const auto t = FormatExposureProgress(s_.progress, Now(), KeyWord);
  // When there is nothing to show, the pane is left alone and not cleared.
  if (t) frame_.SetExposurePane(t->text, 100, t->percent);
}

void LiveController::TriggerResult(bool frame) {
  const TriggerShared& g = s_.trigger;
  const bool kfb = s_.source.kind == kKindCamera && s_.source.family == CAPDECK_FAMILY_KFB;
  // A native camera in a trigger mode reports frames and failures alike, while a Kfb camera
  // reports only frames. All other cases are dropped.
  if (!((s_.source.kind == kKindNative && g.mode != 0) || (frame && kfb))) return;
  frame_.TriggerResult(frame);
  if (frame && g.state == trigger_state::kSequence) UpdateFrameRateText();
}

void LiveController::UpdateTriggerSaving() {
  const bool armed = Live() && NativeCamera() && s_.trigger.mode != 0 &&
                     (app_.seqMode == 2 || CaptureFormat() == CAPDECK_FORMAT_RAW) && app_.MainFrame();
  if (!armed) return disarmTriggerSaving();
  // This method runs every second and with every shown frame, so the number is set only on the
  // change from disarmed to armed; otherwise the numbering would keep starting over. A negative
  // start counts as 0.
  if (!savingTriggered_) triggeredNumber_ = static_cast<uint32_t>(std::max(app_.seqStart, 0));
  savingTriggered_ = true;
  // Arm is called again each time, which passes on a capture format or resolution that has changed
  // since.
  CaptureServicesOf().triggerSaver.Arm(source_->Handle(), app_.MainFrame()->m_hWnd, CaptureFormat(),
                                       app_.GetProfileInt(u"Settings", u"CaptureDPI", 0));
}

void LiveController::disarmTriggerSaving() {
  savingTriggered_ = false;
  // The handle is needed here, so every closing path calls this before it destroys the source.
  if (source_) CaptureServicesOf().triggerSaver.Disarm(source_->Handle());
}

void LiveController::OnTriggerSequenceStarted() { triggeredNumber_ = static_cast<uint32_t>(std::max(app_.seqStart, 0)); }

// The number is handed out and then raised: a start of 5 gives 5, 6, 7. With numbering off the
// result is 0 and the counter stays where it is.
uint32_t LiveController::NextTriggeredNumber() { return app_.seqEnable ? triggeredNumber_++ : 0; }

void LiveController::UpdateFrameRateText() {
  if (!Live()) return;
  char16_t frames[32] = {}, rate[32] = {};
  source_->Property(frames, rate);
  FrameRateInput in;
  in.frames = frames;
  in.rate = rate;
  const TriggerShared& g = s_.trigger;
  // The sequence figures are added only while the trigger panel is shown and a sequence runs in
  // software mode or with the mix on; otherwise the text has just the source's own frame count and
  // rate.
  if (frame_.TriggerPanelShown() && g.state == trigger_state::kSequence && (g.mode == 1 || g.mix)) {
    in.sequenceRunning = true;
    in.sequencerMode = s_.sequencerMode;
    in.softwareTrigger = g.mode == 1;
    in.delivered = s_.triggerFrames;
    in.total = s_.triggerTotal;
  }
  frame_.SetPaneText(ids::kStatusFrameRate, FormatFrameRate(in, KeyWord));
}
