// The controller's wiring of the panels of every camera kind: panel signals to the camera's slots by their
// signatures (a camera kind offers the slots it implements), trigger and capture mode, exposure from the
// trigger panel, dark-field capture and the live histogram.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <array>
#include <memory>

#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_device_panels.h"
#include "hv_dfc_panel.h"
#include "hv_exp_time_dialog.h"
#include "hv_hist_panel.h"
#include "hv_picture_panels.h"
#include "hv_trigger_panel.h"
#include "hv_view.h"
#include "hv_wb_panels.h"
#include "map_loader.h"

// Wires the panels chosen for the open camera, so capture, exposure and currentWb must already
// point at the right forms; a later change of choice needs new wiring. The connections carry no
// uniqueness flag: calling this twice without disconnecting in between would run every slot twice
// per signal.
void HvCtrlPanel::connectPanels() {
  HvCamera* cam = camera;
  const auto link = [this, cam](const QObject* from, const char* signal, const char* slot) {
    // The string form of connect looks the slot up at run time and returns a false connection when
    // the camera's class lacks it. The camera kinds differ in their slots, so a miss is only
    // counted and the remaining links are still made.
    if (!connect(from, signal, cam, slot)) ++wiringFailures;
  };
  // Capture panel.
  link(capture->previewBox, SIGNAL(currentIndexChanged(int)), SLOT(onCurPreviewResIndexChanged(int)));
  link(capture->snapBox, SIGNAL(currentIndexChanged(int)), SLOT(onCurSnapResIndexChanged(int)));
  link(capture->snapButton, SIGNAL(clicked(bool)), SLOT(onCaptureImageClicked(bool)));
  link(capture->recordButton, SIGNAL(clicked(bool)), SLOT(onRecordVideoClicked(bool)));
  // A non-zero flag means recording did not start: error 5 goes out and the controls stay as they
  // were. Only a zero flag switches the panel to recording and locks item 3 and the frame-speed
  // panel until the stop arrives.
  connect(cam, &HvCamera::startedRecVideo, this, [this](int flag) {
    if (flag != 0) {
      emit errorOccured(5);
      return;
    }
    capture->setRecordState(true);
    capture->enableUI(3, false);
    frame->setEnable(false);
  });
  // The controls are released before the flag is looked at, so a recording that ended with an
  // error does not leave the frame-speed panel locked. The info text is shown only after a clean
  // stop, and only when there is a host.
  connect(cam, &HvCamera::stopedRecVideo, this, [this](int flag, const QString& info) {
    capture->setRecordState(false);
    capture->enableUI(3, true);
    frame->setEnable(true);
    if (flag != 0)
      emit errorOccured(6);
    else if (host)
      host->showStatus(info);
  });
  // The trigger rows are wired only when the trigger panel serves as the capture panel; with the
  // plain capture panel none of these signals reach the camera. Slots on the same thread run in
  // the order of their connection, so the order of the lines matters wherever one signal has two
  // receivers.
  if (capture == trigger) {
    // The controller hears the mode first: it hides the exposure region before the camera switches.
    connect(trigger, &HvTriggerPanel::captureModeChanged, this, &HvCtrlPanel::onCaptureModeChanged);
    link(trigger, SIGNAL(aexpStateChanged(int)), SLOT(onAutoExpStateChanged(int)));
    link(trigger, SIGNAL(expPanelHideStatusChanged(int)), SLOT(onPanelHideStatusChanged(int)));
    connect(trigger, &HvTriggerPanel::aexpStateChanged, this, &HvCtrlPanel::onAutoExpStateChanged);
    link(trigger, SIGNAL(expTgtValueChanged(int)), SLOT(onExpTgtValueChanged(int)));
    // The time signals go to the controller and not straight to the camera, because a slider
    // position must first be turned into a time and snapped to the flicker step.
    connect(trigger, &HvTriggerPanel::expTimeValueChanged, this, &HvCtrlPanel::onSliderExpTimeChanged);
    connect(trigger, &HvTriggerPanel::expTimeSliderReleased, this, &HvCtrlPanel::onSliderExpTimeReleased);
    link(trigger, SIGNAL(expGainValueChanged(int)), SLOT(onExpGainValueChanged(int)));
    link(trigger, SIGNAL(captureModeChanged(bool)), SLOT(onCaptureModeChanged(bool)));
    link(trigger, SIGNAL(triggerTimeChange(qulonglong)), SLOT(onTriggerTimeChanged(qulonglong)));
    link(trigger, SIGNAL(triggerSourceChange(int)), SLOT(onTriggerSourceChanged(int)));
    link(trigger, SIGNAL(triggerNumberChange(int)), SLOT(onTriggerNumberChanged(int)));
    connect(trigger, &HvTriggerPanel::trigger, this, &HvCtrlPanel::onTrigger);
    connect(trigger, &HvTriggerPanel::btnOptionClicked, this, &HvCtrlPanel::openTriggerOptionDlg);
    connect(trigger, &HvTriggerPanel::valueExpTimeEdit, this, &HvCtrlPanel::onValueExpTimeEdit);
  }
  // Exposure panel.
  link(exposure, SIGNAL(autoExpStateChanged(int)), SLOT(onAutoExpStateChanged(int)));
  connect(exposure, &HvNExpPanel::autoExpStateChanged, this, &HvCtrlPanel::onAutoExpStateChanged);
  link(exposure, SIGNAL(stateLLCChanged(int)), SLOT(onLowLightCompStateChanged(int)));
  link(exposure, SIGNAL(expPanelHideStatusChanged(int)), SLOT(onPanelHideStatusChanged(int)));
  link(exposure, SIGNAL(expDftClicked(bool)), SLOT(onExpDftClicked(bool)));
  connect(exposure, &HvNExpPanel::expDftClicked, this, &HvCtrlPanel::onExpDftClicked);
  link(exposure, SIGNAL(expTgtValueChanged(int)), SLOT(onExpTgtValueChanged(int)));
  link(exposure, SIGNAL(expGainValueChanged(int)), SLOT(onExpGainValueChanged(int)));
  connect(exposure, &HvNExpPanel::expTimeSliderChanged, this, &HvCtrlPanel::onSliderExpTimeChanged);
  connect(exposure, &HvNExpPanel::expTimeEditClicked, this, &HvCtrlPanel::onValueExpTimeEdit);
  // White balance, whichever form is shown.
  link(currentWb, SIGNAL(stateAutoWBChanged(int)), SLOT(onAWBStateChanged(int)));
  link(currentWb, SIGNAL(clickedWB(bool)), SLOT(onWBClicked(bool)));
  link(currentWb, SIGNAL(clickedWBDft(bool)), SLOT(onWBDftClicked(bool)));
  link(currentWb, SIGNAL(valueWBTempChanged(int)), SLOT(onWBTempValueChanged(int)));
  link(currentWb, SIGNAL(valueWBTintChanged(int)), SLOT(onWBTintValueChanged(int)));
  link(currentWb, SIGNAL(valueWBRChanged(int)), SLOT(onWBRValueChanged(int)));
  link(currentWb, SIGNAL(valueWBGChanged(int)), SLOT(onWBGValueChanged(int)));
  link(currentWb, SIGNAL(valueWBBChanged(int)), SLOT(onWBBValueChanged(int)));
  link(currentWb, SIGNAL(wbPanelHideStatusChanged(int)), SLOT(onPanelHideStatusChanged(int)));
  link(currentWb, SIGNAL(wbMode(int)), SLOT(onWBMode(int)));
  // Colour and the device settings.
  link(color, SIGNAL(clickedColorDft(bool)), SLOT(onColorDftClicked(bool)));
  link(color, SIGNAL(valueHueChanged(int)), SLOT(onHueValueChanged(int)));
  link(color, SIGNAL(valueSatChanged(int)), SLOT(onSatValueChanged(int)));
  link(color, SIGNAL(valueBriChanged(int)), SLOT(onBriValueChanged(int)));
  link(color, SIGNAL(valueConChanged(int)), SLOT(onContrastValueChanged(int)));
  link(color, SIGNAL(valueGamChanged(int)), SLOT(onGammaValueChanged(int)));
  link(power, SIGNAL(clickedLightFrequency(int, bool)), SLOT(onLightFrequencyClicked(int, bool)));
  connect(power, &HvPowerPanel::expTimeStepChanged, this, &HvCtrlPanel::onExpTimeStepChanged);
  link(frame, SIGNAL(valueFrameSpeedChanged(int)), SLOT(onFrameSpeedLevelChanged(int)));
  // Both colour-mode panels are wired, whichever of them is on show, unlike white balance, where
  // just the current form is.
  for (HvChromaPanel* c : chroma) link(c, SIGNAL(clickedColorMode(int, bool)), SLOT(onColorModeClicked(int, bool)));
  link(sample, SIGNAL(clickedSubSample(int, bool)), SLOT(onSubsampleClicked(int, bool)));
  link(bitdepth, SIGNAL(clickedBitdepth(int, bool)), SLOT(onBitdepthClicked(int, bool)));
  link(flip, SIGNAL(clickedHFlip(bool)), SLOT(onHFlipClicked(bool)));
  link(flip, SIGNAL(clickedVFlip(bool)), SLOT(onVFlipClicked(bool)));
  link(misc, SIGNAL(valueSharpnessChanged(int)), SLOT(onSharpnessValueChanged(int)));
  link(misc, SIGNAL(valueDenoiseChanged(int)), SLOT(onDenoiseValueChanged(int)));
  link(misc, SIGNAL(clickedMiscDefault()), SLOT(onMiscDftClicked()));
  link(tec, SIGNAL(tecStatusChanged(bool, int)), SLOT(onTecStatusChanged(bool, int)));
  link(tec, SIGNAL(tecTempChanged(int)), SLOT(onTecTempChanged(int)));
  link(tec, SIGNAL(fanSpeedLevelChanged(int)), SLOT(onFanSpeedLevelChanged(int)));
  link(gain, SIGNAL(clickedGain(int, bool)), SLOT(onGainClicked(int, bool)));
  // Histogram and dark field.
  connect(hist, &HvHistPanel::levelChanged, cam, &HvCamera::onLevelChanged);
  connect(hist, &HvHistPanel::currentIndexChanged, cam, &HvCamera::onCurHistChanneltIndexChanged);
  connect(hist, &HvHistPanel::clickedHisDft, cam, &HvCamera::onHistDftClicked);
  connect(hist, &HvHistPanel::clickedHisAuto, cam, &HvCamera::onHistAutoClicked);
  connect(hist, &HvHistPanel::histPanelHideStatusChanged, this, &HvCtrlPanel::onHistPanelHideStatusChanged);
  connect(cam, &HvCamera::histLevelChanged, this, &HvCtrlPanel::onLevelChanged);
  connect(dfc, &HvDfcPanel::clickedDfcCapture, this, &HvCtrlPanel::onDfcCaptureClicked);
  connect(dfc, &HvDfcPanel::dfcStatusChanged, this, &HvCtrlPanel::onDfcEnabled);
  connect(cam, &HvCamera::dfcCaptureCallback, this, &HvCtrlPanel::onDfcCaptureCallback);
  // The sender is the controller itself: onTrigger emits this once the panel is prepared. It is
  // matched by signature like the links above, and a camera without the slot adds to the same
  // failure count.
  if (!connect(this, SIGNAL(eventTrigger(eTriggerType)), cam, SLOT(onEventTrigger(eTriggerType)))) ++wiringFailures;
}

// Brings the capture panel to its idle state in video mode and fills it from the record. It reads
// the camera for the slider mapping, so a camera must be open. The row numbers can be read from
// the conditions: 6 is the exposure target, 7 the time, 8 the gain and 9 the automatic switch.
void HvCtrlPanel::loadCaptureParams(const CameraParam& p) {
  capture->m_bExpTimeEdit = p[kExposureSpare].supported;
  capture->enableUI(0, true);
  capture->enableUI(1, true);
  capture->setVideoModeOn(true);
  capture->setRecordState(false);
  capture->enableUI(4, true);
  const bool ae = p[kAutoExposureEnable].value != 0;
  // The target row is usable only while automatic exposure is on; in manual mode there is nothing
  // for a target to steer.
  const bool tgt = p[kAutoExposureTarget].supported && ae;
  capture->enableUI(6, tgt);
  capture->enableUI(7, p[kExposureTime].supported);
  capture->enableUI(8, p[kExposureAGain].supported);
  capture->enableUI(9, p[kAutoExposureEnable].supported);
  const stParam& t = p[kExposureTime];
  // With trigger support the slider ends at 5000000 microseconds, which is 5 seconds, whatever
  // maximum the camera reports. onValueExpTimeEdit uses the same limit, and the two must stay
  // equal or the dialog would accept times the slider cannot show.
  const long upper = p[kTriggerSwitch].supported ? 5000000 : long(t.max);
  int low = 0, high = 0;
  camera->getExpSliderRange(long(t.min), upper, &low, &high);
  // The slider works in positions, not microseconds, so it gets the mapped value, while the label
  // below gets the real time.
  const int pos = camera->real2Slider(long(t.value));
  const stParam& target = p[kAutoExposureTarget];
  const stParam& g = p[kExposureAGain];
  capture->setExpTgtValue(int(target.value), int(target.min), int(target.max));
  capture->setExpTimeValue(pos, low, high);
  capture->setExpTimeLabel(unsigned(t.value));
  capture->setExpGainValue(int(g.value), int(g.min), int(g.max));
  capture->setExpGainLabel(int(g.value));
  capture->setAutoExp(ae);
  capture->setTriggerTimeValue(p[kTriggerSwitch].value, long(p[kTriggerSwitch].max));
  capture->setTriggerNumberValue(int(p[kTriggerNumber].value), p[kTriggerNumber].supported);
  capture->initTriggerSource(unsigned(p[kModelFlags].value), p[kModelFlags].supported ? 1u : 0u);
  capture->setTriggerSourceValue(int(p[kTriggerSource].value), p[kTriggerSource].supported);
}

// Fills the white-balance form on show. Unsupported controls are disabled but still receive the
// values of their record, so support decides what can be used, not what is set.
void HvCtrlPanel::loadWhiteBalanceParams(const CameraParam& p) {
  currentWb->enableAWB(p[kAutoWhiteBalance].supported);
  currentWb->enableTemp(p[kWhiteBalanceTemp].supported);
  currentWb->enableTint(p[kWhiteBalanceTint].supported);
  currentWb->enableWBR(p[kWhiteBalanceR].supported);
  currentWb->enableWBG(p[kWhiteBalanceG].supported);
  currentWb->enableWBB(p[kWhiteBalanceB].supported);
  using Setter = void (HvWBPanel::*)(unsigned int, unsigned int, unsigned int);
  // Pairs each parameter index with the setter of its slider, so that value, minimum and maximum
  // are passed the same way for all five.
  const std::pair<int, Setter> setters[] = {{kWhiteBalanceTemp, &HvWBPanel::setTempValue},
                                            {kWhiteBalanceTint, &HvWBPanel::setTintValue},
                                            {kWhiteBalanceR, &HvWBPanel::setWBRValue},
                                            {kWhiteBalanceG, &HvWBPanel::setWBGValue},
                                            {kWhiteBalanceB, &HvWBPanel::setWBBValue}};
  for (const auto& [i, set] : setters) (currentWb->*set)(unsigned(p[i].value), unsigned(p[i].min), unsigned(p[i].max));
  currentWb->setAutoWB(int(p[kAutoWhiteBalance].value));
}

// Prepares the capture panel for a trigger action and then passes the action on to the camera.
// Nothing happens unless the camera supports triggering and its trigger switch is non-zero.
void HvCtrlPanel::onTrigger(eTriggerType type) {
  if (!camera || !trigger) return;
  const CameraParam p = camera->currentParams();
  const stParam& t = p[kTriggerSwitch];
  if (!t.supported || t.value == 0) return;
  // Stop skips the range check, so a running action can be ended even if the value has left the
  // range since. With a range of 1 to 100 and a value of 200, a start gives warning 0 and resets
  // the panel through triggerDone, while a stop goes through.
  if (type != eTriggerStop && (t.value < t.min || t.value > t.max)) {
    emit warnOccured(0);
    capture->triggerDone();
    return;
  }
  // Stop undoes what a start locks; the gain row comes back only if the camera has that gain.
  if (type == eTriggerStop) {
    capture->enableUI(1, true);
    capture->enableUI(3, true);
    capture->enableUI(8, p[kExposureAGain].supported);
    capture->enableTriggerPanel(true, p);
  } else if (type == eTriggerOne || type == eTriggerBurst || type == eTriggerContinuous) {
    // Items 1, 3 and 8 and the trigger controls are locked while an action runs. The single button
    // is enabled after enableTriggerPanel, since that call covers the whole trigger group and
    // would override it if it came last.
    capture->enableUI(1, false);
    capture->enableUI(3, false);
    capture->enableUI(8, false);
    capture->enableTriggerPanel(false, p);
    // The button of the running action stays usable to stop it.
    capture->enableUI(type == eTriggerOne ? 11 : type == eTriggerBurst ? 13 : 12, true);
  }
  // Emitted last, so the panel already shows the new state when the camera acts, even if the
  // camera answers at once.
  emit eventTrigger(type);
}

// Dark-field capture follows the mode even with no camera or live tab; the rest needs both. The
// exposure region stays visible only in video mode with automatic exposure: video with manual
// exposure hides it, and so does trigger mode in either case. The light-frequency panel is
// likewise limited to video mode.
void HvCtrlPanel::onCaptureModeChanged(bool bVideoMode) {
  dfc->setEnable(bVideoMode);
  HvVideoView* view = host ? host->currentLiveTab() : nullptr;
  if (!view || !camera) return;
  const bool powerSupported = camera->currentParams()[kPowerFrequency].supported;
  view->hideAuxRect(eAuxRectExp, !bVideoMode || !capture->isAutoExp());
  power->setEnable(bVideoMode && powerSupported);
}

// Serves the exposure panel and the trigger panel alike. State 0 is manual: time, gain and
// low-light compensation become usable and the target is locked. Any other state does the reverse.
// The mode is taken from the argument, and the record is asked only what the camera supports.
void HvCtrlPanel::onAutoExpStateChanged(int state) {
  if (!camera) return;
  const CameraParam& p = camera->currentParams();
  exposure->enableLLC(p[kExposureComp].supported && state == 0);
  capture->enableUI(6, p[kAutoExposureTarget].supported && state != 0);
  capture->enableUI(7, p[kExposureTime].supported && state == 0);
  capture->enableUI(8, p[kExposureAGain].supported && state == 0);
  power->setEnable(p[kPowerFrequency].supported);
}

// Position to time, time to flicker step, then to the camera. The handle is not moved here, so it
// does not jump under the user's hand during a drag; onSliderExpTimeReleased aligns it afterwards.
void HvCtrlPanel::onSliderExpTimeChanged(int sliderValue) {
  if (camera) camera->onExpTimeValueChanged(int(formatExpTime(camera->slider2Real(sliderValue))));
}

// Starts from the time the camera now holds, snaps it, and moves both panels' sliders to the
// matching position, so that they agree with each other and with what the camera is given.
void HvCtrlPanel::onSliderExpTimeReleased() {
  if (!camera) return;
  const long t = formatExpTime(long(camera->currentParams()[kExposureTime].value));
  const int pos = camera->real2Slider(t);
  exposure->setExpTimeValue(pos, 0, 0);
  capture->setExpTimeValue(pos, 0, 0);
  camera->onExpTimeValueChanged(int(t));
}

void HvCtrlPanel::onValueExpTimeEdit() {
  if (!camera) return;
  HvCamera* cam = camera;
  const CameraParam& p = cam->currentParams();
  const stParam& t = p[kExposureTime];
  const long upper = p[kTriggerSwitch].supported ? 5000000 : long(t.max);
  const int kind = cam->camType();
  // The numbers are copied into the dialog before it runs. exec spins its own event loop, in which
  // the camera can be closed, so p and t must not be used after it.
  HvExpTimeEditDialog dialog(long(t.value), long(t.min), upper, kind == 4 || kind == 5 || kind == 6, this);
  // The camera may close while the dialog is open.
  if (dialog.exec() != QDialog::Accepted || camera != cam) return;
  // A typed time is snapped like a dragged one, so the sliders and the camera may end up with a
  // slightly different time than was entered.
  const long v = formatExpTime(dialog.m_expTime);
  const int pos = cam->real2Slider(v);
  exposure->setExpTimeValue(pos, 0, 0);
  capture->setExpTimeValue(pos, 0, 0);
  cam->onExpTimeValueChanged(int(v));
}

void HvCtrlPanel::onExpDftClicked(bool) {
  if (!camera) return;
  const CameraParam& d = camera->defaultParams();
  // The panel's setters move their sliders quietly: the camera is given each default here.
  const int target = int(d[kAutoExposureTarget].value);
  exposure->setTargetValue(target, 0, 0);
  // Called by name because the base pointer does not tell whether this camera kind has the slot;
  // where it is missing, Qt logs a warning and the call does nothing.
  QMetaObject::invokeMethod(camera, "onExpTgtValueChanged", Q_ARG(int, target));
  // Under automatic exposure the camera finds time and gain itself, so only the target is reset;
  // the other two defaults apply in manual mode.
  if (!exposure->autoBox->isChecked()) {
    const long t = formatExpTime(long(d[kExposureTime].value));
    exposure->setExpTimeValue(camera->real2Slider(t), 0, 0);
    exposure->setExpTimeLabel(unsigned(t));
    camera->onExpTimeValueChanged(int(t));
    const int defaultGain = int(d[kExposureAGain].value);
    exposure->setGainValue(defaultGain, 0, 0);
    exposure->setGainLabel(defaultGain);
    QMetaObject::invokeMethod(camera, "onExpGainValueChanged", Q_ARG(int, defaultGain));
  }
  exposure->repaint();
}

void HvCtrlPanel::onDfcCaptureClicked() {
  if (!camera) return;
  // initDfc returns 0 when the capture has started; only then does the button turn into a stop
  // button.
  if (!camera->initDfc(dfc->getCurrentNums())) dfc->setBtnText(tr_key("ids_stop"));
}

void HvCtrlPanel::onDfcCaptureCallback(int step, int total) {
  if (!camera) return;
  // A non-zero total is a progress report, such as "3 / 10" for step 3 of 10. A total of 0 marks
  // the end: the button returns to capture, and the correction can be ticked only if the camera
  // has a dark field ready.
  if (total != 0) {
    dfc->setProgressInfo(QString::asprintf("%u / %u", unsigned(step), unsigned(total)));
    return;
  }
  dfc->setProgressInfo(" ");
  dfc->setBtnText(tr_key("ids_capture"));
  dfc->setCheckBoxEnabled(camera->dfcObject() && camera->dfcObject()->isDfcReady());
}

void HvCtrlPanel::onDfcEnabled(bool status) {
  if (camera && camera->dfcObject()) camera->dfcObject()->enableDfc(status);
}

// An expanded panel needs data, and so does a docked one that is not hidden, even when its entry
// in the column is collapsed.
bool HvCtrlPanel::histogramNeeded() const { return !hist->isCollapse() || (hist->dockMode() && !hist->isHidden()); }

// Passes this object as the callback's context, so the callback must be removed before the
// controller is destroyed. The camera must be open; the caller here checks that.
void HvCtrlPanel::installHistogram() { camera->installHistCb(&HvCtrlPanel::histogramCallback, this); }

void HvCtrlPanel::onHistPanelHideStatusChanged(int type) {
  // Only the notice with type 9 is acted on; others leave the callback as it is.
  if (type != 9 || !camera) return;
  if (histogramNeeded())
    installHistogram();
  else
    camera->installHistCb(nullptr, nullptr);
}

void HvCtrlPanel::histogramCallback(const float* a1, const float* a2, const float* a3, const float* a4, void* ctx) {
  auto* self = static_cast<HvCtrlPanel*>(ctx);
  if (!self || !a1 || !a2 || !a3 || !a4) return;
  // The arrays live only during this call on the library's thread: copied as red, green, blue, grey into the
  // one pending slot. A UI that falls behind gets the latest set once instead of a queue of old ones.
  const float* rows[4] = {a4, a3, a2, a1};
  bool post = false;
  {
    const std::lock_guard<std::mutex> hold(self->histLock);
    // Each array must hold 256 floats. Row r starts at r * 256, so a4 fills 0 to 255, a3 256 to
    // 511, a2 512 to 767 and a1 768 to 1023.
    for (int r = 0; r < 4; ++r) std::copy(rows[r], rows[r] + 256, self->histLatest.begin() + r * 256);
    // Only the call that finds the slot empty posts an event. If three histograms arrive before
    // the UI runs, the first posts, the other two overwrite the data, and the UI draws the third
    // once.
    post = !self->histPending;
    self->histPending = true;
  }
  // By name, so that nothing made on this thread but the event itself crosses to the UI: the histogram goes
  // through histLock. (A functor's captures would be written here and read there with only Qt's own event
  // queue between, which ThreadSanitizer cannot see.)
  if (post) QMetaObject::invokeMethod(self, "deliverHistogram", Qt::QueuedConnection);
}

// Takes the newest histogram out of the slot and draws it after releasing the lock, so the
// library's thread never waits for drawing. The flat 1024 floats are handed over as four rows of
// 256.
void HvCtrlPanel::deliverHistogram() {
  std::array<float, 4 * 256> table;
  {
    const std::lock_guard<std::mutex> hold(histLock);
    table = histLatest;
    // Cleared under the same lock as the copy. Cleared later, a histogram arriving in between
    // would see the flag still set, post nothing, and stay unseen until the next one.
    histPending = false;
  }
  // Whether the panel shows is a widget's state, read here on the UI thread.
  if (hist->isVisible()) hist->setHistogram(reinterpret_cast<const float(*)[256]>(table.data()));
}

// The way back from the camera: levels it reports are shown on the panel, while levels set on the
// panel go to the camera directly.
void HvCtrlPanel::onLevelChanged(ushort* low, ushort* high) { hist->setLevel(low, high); }
