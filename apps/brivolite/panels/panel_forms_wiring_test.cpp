// The controller with a camera of each kind that records what reaches it: the white-balance form, exposure
// form and extra panels chosen for the kind, every change of those panels reaching the camera's slot, and
// the camera's reports, dark-field captures, histograms and trigger actions coming back into the panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <atomic>
#include <thread>

#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_dfc_panel.h"
#include "hv_hist_panel.h"
#include "hv_picture_panels.h"
#include "hv_trigger_panel.h"
#include "hv_wb_panels.h"
#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"

namespace {

// Each overridden slot adds one text line to a log that the fixture owns. Tests compare the whole
// log, so a slot called twice, out of order or not at all makes them fail. The slots do not call
// the base class, so a change made in a panel leaves the camera's record as it was.
class RecordingCamera : public HvCamera {
 public:
  RecordingCamera(int cameraKind, QStringList* calls) : kind(cameraKind), log(calls) {
    // Support is switched on before the controller sees the camera, since the choice of panels and
    // the slider ranges come from this record. The values below are starting points that tests
    // check, such as red at 10 within -127 to 127.
    for (int i : {kWhiteBalanceTemp, kWhiteBalanceTint, kAutoWhiteBalance, kWhiteBalanceR, kWhiteBalanceG,
                  kWhiteBalanceB, kSharpness, kDenoise, kExposureComp, kExposureTime, kExposureAGain})
      curParam[i].supported = true;
    curParam.set(kWhiteBalanceR, 10, -127, 127, true);
    curParam.set(kSharpness, 5, 0, 100, true);
    curParam.set(kDenoise, 0, 0, 100, true);
    curParam.set(kExposureTime, 10000, 100, 1000000, true);
    curParam.set(kExposureAGain, 100, 100, 500, true);
  }
  int camType() const override { return kind; }
  bool isWBSupp() const override { return true; }
  // Opens the protected record to the tests, so that a setup function can change it before the
  // controller reads it.
  CameraParam& params() { return curParam; }
  // The defaults are a record apart from the current values; the exposure defaults button takes
  // its target, time and gain from here.
  CameraParam& defaults() { return dftParam; }
  // A frame size, so that a dark-field capture can start.
  void setFrameSize(int w, int h) {
    header.biWidth = w;
    header.biHeight = h;
  }
  // Counts as on when both callback and context are given. The callback is not kept: tests that
  // need histogram data call the panel's static callback themselves.
  void installHistCb(HistCallback cb, void* ctx) override { note(cb && ctx ? "hist on" : "hist off"); }

  void onAWBStateChanged(int v) override { note("awb", v); }
  void onWBClicked(bool) override { note("push"); }
  void onWBDftClicked(bool) override { note("wb defaults"); }
  void onWBTempValueChanged(int v) override { note("temp", v); }
  void onWBRValueChanged(int v) override { note("red", v); }
  void onWBGValueChanged(int v) override { note("green", v); }
  void onWBBValueChanged(int v) override { note("blue", v); }
  void onWBMode(int v) override { note("wb mode", v); }
  void onLowLightCompStateChanged(int v) override { note("llc", v); }
  void onSharpnessValueChanged(int v) override { note("sharpness", v); }
  void onDenoiseValueChanged(int v) override { note("denoise", v); }
  void onMiscDftClicked() override { note("misc defaults"); }
  // Notes the first of the four pairs, so lows of 16 and highs of 235 read "levels 16-235".
  void onLevelChanged(ushort* low, ushort* high) override { note(QString("levels %1-%2").arg(low[0]).arg(high[0])); }
  void onCurHistChanneltIndexChanged(int v) override { note("channel", v); }
  void onHistAutoClicked(bool) override { note("hist auto"); }
  // The flag is written as a number: "video 0" means that trigger mode was chosen.
  void onCaptureModeChanged(bool video) override { note("video", video); }
  // The enum is written as its number: 1 for a single trigger, 3 for the loop, 0 for stop or done.
  void onEventTrigger(eTriggerType t) override { note("trigger", t); }
  // Narrowed to int for the log, which is wide enough for the times used here, such as 30000.
  void onTriggerTimeChanged(qulonglong t) override { note("trigger time", int(t)); }
  void onTriggerSourceChanged(int v) override { note("source", v); }
  void onTriggerNumberChanged(int v) override { note("number", v); }
  void onExpTimeValueChanged(int v) override { note("exposure", v); }
  void onExpTgtValueChanged(int v) override { note("target", v); }
  void onExpGainValueChanged(int v) override { note("gain", v); }
  void onAutoExpStateChanged(int v) override { note("auto", v); }

 private:
  void note(const QString& what) { *log << what; }
  // Joins name and value with one blank, as in "blue -40"; the expected lists rely on exactly this
  // form.
  void note(const QString& what, int v) { *log << QString("%1 %2").arg(what).arg(v); }
  int kind;
  QStringList* log;
};

// A network-camera library that lists one camera with the capability flags the test sets.
unsigned g_netFlags = 0;
// Has the shape of the library's enumeration call: it fills the caller's array and returns the
// count. With no room it writes nothing and returns 0. The flags are read at call time, so a
// changed g_netFlags takes effect at the next enumeration.
int oneNetworkCamera(StrelnetDevice* list, int capacity) {
  if (capacity < 1) return 0;
  list[0] = StrelnetDevice{};
  std::strcpy(list[0].id, "net-1");
  std::strcpy(list[0].displayname, "Net camera");
  list[0].flag = g_netFlags;
  return 1;
}

// Holds one controller and the log its cameras write to. A test opens a camera with open(), works
// the panels or feeds events through handleEvent, and compares the log. The members are built
// before SetUp runs, so it is the clearing in TearDown that lets the next test's panel start from
// empty settings.
class PanelFormsWiring : public ::testing::Test {
 protected:
  void SetUp() override { QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear(); }
  void TearDown() override {
    // A closed camera is deleted later: let that happen before the test ends.
    panel.closeDevice();
    // No event loop runs here, and deferred deletes are not handled by an ordinary processEvents
    // call, so they are sent by name. The log still exists at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear();
  }

  // Opens a recording camera of `kind` from a list entry; `setup` adjusts its record first.
  RecordingCamera* open(int kind, const std::function<void(CameraParam&)>& setup = {}) {
    // The hook below captures this call's locals by reference, so it may run only inside the
    // onCamClicked call that follows. Each open() installs a new hook. If the controller did not
    // call it, the returned pointer would stay null.
    RecordingCamera* cam = nullptr;
    panel.openCamera = [&](const HVCamList&) {
      cam = new RecordingCamera(kind, &log);
      // Runs before the camera is handed to the controller, so the panels are chosen and filled
      // from the adjusted record.
      if (setup) setup(cam->params());
      panel.camera = cam;
      return true;
    };
    // The list entry has kind 1 or 2, while the panels follow camType(): open(6) clicks an entry
    // of kind 2 and still gets the forms of kind 6.
    panel.onCamClicked({"cam", kind == 1 ? 1 : 2, 0});
    // Checked for every camera opened in this way, so a signal that fails to connect shows up even
    // in a test about something else.
    EXPECT_EQ(panel.wiringFailures, 0);
    // Opening may itself move sliders and reach the camera; the tests are to see what happens
    // after it.
    log.clear();
    return cam;
  }
  // Asks the controller's own list rather than the widget, so the answer does not depend on a
  // window being on screen.
  bool shown(HvPanel* p) const { return panel.visiblePanels().contains(p); }

  // Order matters: members are destroyed in reverse, so the panel goes first, while the log and
  // the loader still exist.
  MapLoader ml;
  QStringList log;
  HvCtrlPanel panel;
};

TEST_F(PanelFormsWiring, EachKindGetsItsWhiteBalanceFormAndItsChangesReachTheCamera) {
  // UVC family 6: three gains under three modes.
  open(6);
  HvROIWBPanel* roi = panel.roiWbPanel();
  EXPECT_EQ(panel.currentWbPanel(), roi);
  EXPECT_TRUE(shown(roi));
  EXPECT_FALSE(shown(panel.wbPanel()));
  // The position comes from the red value 10 in the camera's record.
  EXPECT_EQ(roi->getWBRSliderPos(), 10);
  roi->manualRadio->click();
  // Slider 2 is blue; 0 is red and 1 is green.
  roi->gainSlider[2]->setValue(-40);
  roi->defaultsButton->click();
  EXPECT_EQ(log, QStringList({"awb 0", "blue -40", "wb defaults"}));
  // Mode 2 is the region mode, in which the three gains are locked. A report from the camera can
  // still move a locked slider, as the green value 77 shows next.
  panel.handleEvent(evAutoWhiteBalance, 2);
  EXPECT_TRUE(roi->isROi());
  EXPECT_FALSE(roi->gainSlider[0]->isEnabled());
  panel.handleEvent(evGainG, 77);
  EXPECT_EQ(roi->getWBGSliderPos(), 77);
  panel.closeDevice();

  // UVC families 4 and 5: red and blue under an automatic/manual choice.
  log.clear();
  open(4);
  HvRGBWBPanel* rgb = panel.rgbWbPanel(1);
  EXPECT_EQ(panel.currentWbPanel(), rgb);
  EXPECT_FALSE(shown(roi));
  rgb->manualRadio->click();
  // click() does nothing on a disabled button, so the button is enabled by hand to test its wiring
  // alone.
  rgb->onePushButton->setEnabled(true);
  rgb->onePushButton->click();
  EXPECT_EQ(log, QStringList({"wb mode 0", "push"}));
  // Mode 1 is automatic and locks the gains together with the defaults button; mode 0 gives both
  // back.
  panel.handleEvent(evWhiteBalanceMode, 1);
  EXPECT_FALSE(rgb->gainSlider[0]->isEnabled());
  EXPECT_FALSE(rgb->defaultsButton->isEnabled());
  panel.handleEvent(evWhiteBalanceMode, 0);
  EXPECT_TRUE(rgb->gainSlider[2]->isEnabled());
  EXPECT_TRUE(rgb->defaultsButton->isEnabled());
  panel.handleEvent(evGainR, -3);
  EXPECT_EQ(rgb->gainValue[0]->text(), "-3");
  panel.closeDevice();

  // A plain UVC camera: the automatic switch with temperature, and exposure with low-light compensation.
  log.clear();
  // Without extension-unit controls, kind 3 gets the low-light exposure form and the automatic
  // white-balance form.
  open(3);
  HvAWBPanel* awb = panel.awbPanel();
  EXPECT_EQ(panel.currentWbPanel(), awb);
  EXPECT_EQ(panel.expPanel(), panel.llExpPanel());
  EXPECT_TRUE(shown(panel.llExpPanel()));
  EXPECT_FALSE(shown(panel.panel(kPanelNExp)));
  awb->autoBox->click();
  // The low-light box passes on its Qt check state, 2 for checked, while the white-balance box
  // reports 1. That is why the log reads "awb 1" and "llc 2".
  panel.llExpPanel()->llcBox->click();
  EXPECT_EQ(log, QStringList({"awb 1", "llc 2"}));
  panel.handleEvent(evLowLightComp, 0);
  EXPECT_FALSE(panel.llExpPanel()->llcBox->isChecked());
  // Leaving automatic mode frees the temperature slider, which the report of 4200 then moves.
  panel.handleEvent(evAutoWhiteBalance, 0);
  EXPECT_FALSE(awb->isAutoWB());
  EXPECT_TRUE(awb->tempSlider->isEnabled());
  panel.handleEvent(evTemperature, 4200);
  EXPECT_EQ(awb->getTempSliderPos(), 4200);
}

// The exposure panel's defaults button puts the camera's default target back, and in manual exposure its
// default time and gain, on the panel and in the camera.
TEST_F(PanelFormsWiring, TheExposureDefaultsButtonPutsTheCamerasDefaultsBack) {
  // Automatic exposure is off, so that the button also restores time and gain. The three current
  // values differ from the defaults set below (150 and 120, 200000 and 10000, 300 and 100), so
  // each slider has to move and report.
  RecordingCamera* cam = open(1, [](CameraParam& p) {
    p.set(kAutoExposureEnable, 0, 0, 1, true);
    p.set(kAutoExposureTarget, 150, 16, 220, true);
    p.set(kExposureTime, 200000, 100, 1000000, true);
    p.set(kExposureAGain, 300, 100, 500, true);
  });
  // Set after opening, which works because the button looks the defaults up when it is clicked.
  CameraParam& d = cam->defaults();
  d.set(kAutoExposureTarget, 120, 16, 220, true);
  d.set(kExposureTime, 10000, 100, 1000000, true);
  d.set(kExposureAGain, 100, 100, 500, true);
  HvNExpPanel* exp = panel.expPanel();
  // Both preconditions stop the test if they fail: in automatic mode, or with the gain already at
  // 100, the log below could not be reached.
  ASSERT_FALSE(exp->autoBox->isChecked());
  ASSERT_NE(exp->gainSlider->value(), 100);
  exp->defaultsButton->click();
  EXPECT_EQ(exp->targetSlider->value(), 120);
  // The time on the light source's grid.
  const long t = panel.formatExpTime(10000);
  // The slider has its own scale, so the time is converted to a position before comparing, while
  // the log holds the time itself.
  EXPECT_EQ(exp->timeSlider->value(), cam->real2Slider(t));
  EXPECT_EQ(exp->gainSlider->value(), 100);
  EXPECT_EQ(log, QStringList({"target 120", QString("exposure %1").arg(t), "gain 100"}));
}

TEST_F(PanelFormsWiring, SharpnessAndDenoiseReachTheCameraAndItsReportsMoveThem) {
  open(6);
  HvMiscPanel* misc = panel.miscPanel();
  EXPECT_TRUE(shown(misc));
  EXPECT_EQ(misc->getSharpnessSliderPos(), 5);
  EXPECT_EQ(misc->srpSlider->maximum(), 100);
  // Start values are 5 and 0, so both moves are real changes; setting a slider to the value it
  // already has emits nothing.
  misc->srpSlider->setValue(30);
  misc->denSlider->setValue(12);
  misc->defaultsButton->click();
  EXPECT_EQ(log, QStringList({"sharpness 30", "denoise 12", "misc defaults"}));
  // The camera's reports move the same sliders that the user drags.
  panel.handleEvent(evSharpness, 8);
  panel.handleEvent(evDenoise, 2);
  EXPECT_EQ(misc->getSharpnessSliderPos(), 8);
  EXPECT_EQ(misc->getDenoiseSliderPos(), 2);
  // Without either setting the panel is not shown.
  panel.closeDevice();
  // Either setting alone would keep the panel, so both are switched off.
  open(6, [](CameraParam& p) { p[kSharpness].supported = p[kDenoise].supported = false; });
  EXPECT_FALSE(shown(misc));
}

TEST_F(PanelFormsWiring, TheHistogramRunsWhileItsPanelIsOpenAndItsHandlesSetTheCameraLevels) {
  panel.show();
  RecordingCamera* cam = open(1);
  HvHistPanel* hist = panel.histPanel();
  EXPECT_TRUE(shown(hist));
  EXPECT_TRUE(shown(panel.dfcPanel()));
  // The toggles below only make sense from a collapsed start: the first opens the panel and
  // installs the callback, the second removes it, and the third leaves the panel open for the data
  // that follows.
  ASSERT_TRUE(hist->isCollapse());
  hist->changePanelStatus();
  hist->changePanelStatus();
  EXPECT_EQ(log, QStringList({"hist on", "hist off"}));
  hist->changePanelStatus();

  // The library's four arrays (grey, then blue, green, red) arrive as red, green, blue, grey.
  float grey[256] = {}, blue[256] = {}, green[256] = {}, red[256] = {};
  // Each channel peaks in a bin of its own, so a swapped array would show. The colours share the
  // largest value, 4, as their scale: red 4/4 = 1, green 2/4 = 0.5, blue 1/4 = 0.25. Grey is
  // scaled by its own 9 and gives 1.
  red[1] = 4;
  green[2] = 2;
  blue[3] = 1;
  grey[4] = 9;
  // Called as the library would call it, with the controller as context.
  HvCtrlPanel::histogramCallback(grey, blue, green, red, &panel);
  EXPECT_EQ(hist->widget->bin(0, 1), 0.0f);  // handed over, not painted from the library's thread
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(hist->widget->bin(0, 1), 1.0f);
  EXPECT_FLOAT_EQ(hist->widget->bin(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(hist->widget->bin(2, 3), 0.25f);
  EXPECT_FLOAT_EQ(hist->widget->bin(3, 4), 1.0f);

  log.clear();
  hist->channelBox->setCurrentIndex(0);
  hist->autoButton->click();
  ushort lo[4] = {16, 16, 16, 0}, hi[4] = {235, 235, 235, 255};
  // Showing the camera's levels does not send them back: setting levels on the widget emits
  // nothing.
  emit cam->histLevelChanged(lo, hi);  // the camera's automatic levels come back
  EXPECT_EQ(hist->widget->low(0), 16);
  // Going to view 3 merges the colour levels, lowest low 16 and highest high 235, and emits them
  // once. This is the source of "levels 16-235"; the channel report itself is not echoed as
  // "channel 3".
  panel.handleEvent(evHistogramChannel, 3);
  EXPECT_EQ(hist->widget->channel(), 3);
  EXPECT_EQ(log, QStringList({"channel 0", "hist auto", "levels 16-235"}));
  // Mode 1 is the grey mode, which the widget shows as channel 4.
  panel.handleEvent(evHistogramMode, 1);
  EXPECT_EQ(hist->widget->channel(), 4);
}

TEST_F(PanelFormsWiring, ADarkFieldCaptureCountsItsFramesAndItsSwitchAppliesTheDarkFrame) {
  RecordingCamera* cam = open(1);
  HvDfcPanel* dfc = panel.dfcPanel();
  // No frame yet: nothing starts.
  dfc->captureButton->click();
  EXPECT_EQ(dfc->captureButton->text(), tr_key("ids_capture"));

  cam->setFrameSize(4, 2);
  // dfcRender gets a bare pointer without a length, so the buffer must cover two rows of the
  // stride for the width 4 set above.
  const std::vector<unsigned char> frame(HvCamera::stride24(4) * 2, 20);
  // With three frames asked for, the first shows "1 / 3", and the third ends the capture, clears
  // the progress text and unlocks the switch.
  dfc->countBox->setValue(3);
  dfc->captureButton->click();
  EXPECT_EQ(dfc->captureButton->text(), tr_key("ids_stop"));
  cam->dfcObject()->dfcRender(frame.data());
  EXPECT_EQ(dfc->progress->text(), "1 / 3");
  cam->dfcObject()->dfcRender(frame.data());
  cam->dfcObject()->dfcRender(frame.data());
  EXPECT_EQ(dfc->progress->text(), " ");
  EXPECT_EQ(dfc->captureButton->text(), tr_key("ids_capture"));
  ASSERT_TRUE(dfc->enableBox->isEnabled());
  dfc->enableBox->click();
  EXPECT_TRUE(cam->dfcObject()->isEnabled());

  // A second capture stopped after one frame keeps that frame; a discarded dark frame turns correction off.
  dfc->countBox->setValue(10);
  dfc->captureButton->click();
  cam->dfcObject()->dfcRender(frame.data());
  // While a capture runs, the same button stops it.
  dfc->captureButton->click();
  EXPECT_EQ(dfc->captureButton->text(), tr_key("ids_capture"));
  EXPECT_TRUE(dfc->enableBox->isEnabled());
  panel.handleEvent(evDarkFrameDiscarded, 0);
  EXPECT_FALSE(dfc->enableBox->isChecked());
  EXPECT_FALSE(dfc->enableBox->isEnabled());
  // The discard locked the box, so it is unlocked by hand. The first click checks it, the second
  // unchecks it, and the camera must end with correction off.
  dfc->setCheckBoxEnabled(true);
  dfc->enableBox->click();
  dfc->enableBox->click();
  EXPECT_FALSE(cam->dfcObject()->isEnabled());
}

TEST_F(PanelFormsWiring, TriggerModeAndSoftwareTriggersReachTheCameraWithinTheTriggerTimeRange) {
  const auto triggerCamera = [](CameraParam& p) {
    // Supporting this entry is what makes the camera a trigger camera; its value, 20000, is the
    // starting trigger time in microseconds.
    p.set(kTriggerSwitch, 20000, 100, 1000000, true);
    p.set(kTriggerSource, 0, 0, 1, true);
    p.set(kTriggerNumber, 3, 1, 65534, true);
    // Two source bits are set, so the source box gets two entries and a choice is possible.
    p.set(kModelFlags, 0x80000 | 0x100000, 0, 0, false);
  };
  open(1, triggerCamera);
  HvTriggerPanel* trig = panel.triggerPanel();
  EXPECT_EQ(static_cast<HvPanel*>(panel.capturePanel()), static_cast<HvPanel*>(trig));
  EXPECT_TRUE(shown(trig));
  EXPECT_FALSE(shown(panel.panel(kPanelNExp)));
  EXPECT_EQ(trig->sourceBox->count(), 2);
  EXPECT_EQ(trig->getTriggerTimeValue(), 20000u);
  QList<int> warnings;
  QObject::connect(&panel, &HvCtrlPanel::warnOccured, [&warnings](int w) { warnings << w; });
  int optionDialogs = 0;
  QObject::connect(&panel, &HvCtrlPanel::openTriggerOptionDlg, [&optionDialogs] { ++optionDialogs; });

  trig->triggerRadio->click();
  EXPECT_FALSE(panel.dfcPanel()->groupBox()->isEnabled());  // dark frames only in video mode
  // The trigger buttons act on the press, so a press without a release is enough. During the
  // single shot its own button stays usable, while recording and the loop are locked.
  QTest::mousePress(trig->singleButton, Qt::LeftButton);
  EXPECT_FALSE(trig->recordButton->isEnabled());
  EXPECT_TRUE(trig->singleButton->isEnabled());
  EXPECT_FALSE(trig->loopButton->isEnabled());
  // The camera's done report returns the panel to idle and logs "trigger 0" after the "trigger 1"
  // of the press.
  panel.handleEvent(evTriggerDone, 0);
  EXPECT_FALSE(trig->running());
  EXPECT_TRUE(trig->recordButton->isEnabled());
  EXPECT_TRUE(trig->loopButton->isEnabled());
  // Field 3 counts milliseconds: the time goes from 20 ms to 30 ms and reaches the camera as 30000
  // microseconds.
  trig->timeField[3]->setValue(30);
  trig->sourceBox->setCurrentIndex(1);
  trig->seqCount->setValue(5);
  trig->optionButton->click();
  EXPECT_EQ(log, QStringList({"video 0", "trigger 1", "trigger 0", "trigger time 30000", "source 1", "number 5"}));
  EXPECT_EQ(optionDialogs, 1);

  // The camera's exposure reports reach the trigger panel, which holds this camera's exposure controls.
  trig->videoRadio->click();
  panel.handleEvent(evAutoExposure, 1);
  EXPECT_TRUE(trig->isAutoExp());
  EXPECT_FALSE(trig->timeSlider->isEnabled());
  panel.handleEvent(evAutoExposureTarget, 150);
  EXPECT_EQ(trig->targetSlider->value(), 150);
  // Gain is reported in hundredths, so 250 reads as "2.5".
  panel.handleEvent(evGainByCamera, 250);
  EXPECT_EQ(trig->getExpGainSliderPos(), 250);
  EXPECT_EQ(trig->gainValue->text(), "2.5");
  panel.handleEvent(evExposureTimeLabel, 40000);
  EXPECT_EQ(trig->timeButton->text(), "40.00ms");
  // A marker text: it would be overwritten if the repeated report were written to the button
  // again.
  trig->timeButton->setText("shown once");
  panel.handleEvent(evExposureTimeLabel, 40000);  // the same time again changes nothing
  EXPECT_EQ(trig->timeButton->text(), "shown once");

  // In video mode the trigger panel's exposure controls reach the camera: a dragged time slider as a time.
  log.clear();
  // Automatic exposure was switched on by the report above, so this click turns it off and unlocks
  // the time slider.
  trig->autoBox->click();
  EXPECT_TRUE(trig->timeSlider->isEnabled());
  trig->gainSlider->setValue(300);
  // Holding the slider down around the change makes it a drag, and letting go emits the release
  // signal. Two exposure entries are therefore expected, one for the moved position and one for
  // the release.
  trig->timeSlider->setSliderDown(true);
  trig->timeSlider->setValue(trig->timeSlider->value() + 10);
  // Read before the release, since that may move the slider again.
  const int dragged = trig->timeSlider->value();
  trig->timeSlider->setSliderDown(false);
  // Switches automatic exposure back on; the box logs its check state, so on is "auto 2" and off
  // is "auto 0".
  trig->autoBox->click();
  trig->targetSlider->setValue(100);
  // The release puts the camera's time back on the grid.
  const QString snapped =
      QString("exposure %1").arg(panel.formatExpTime(long(panel.camera->currentParams()[kExposureTime].value)));
  // slider2Real turns the dragged position into a time, and formatExpTime then puts it on the
  // grid, the same path the panel's value takes to the camera.
  EXPECT_EQ(log, QStringList({"auto 0", "gain 300",
                              QString("exposure %1").arg(panel.formatExpTime(panel.camera->slider2Real(dragged))),
                              snapped, "auto 2", "target 100"}));

  // A trigger time above the camera's longest exposure: the warning, and the panel stays idle.
  panel.closeDevice();
  // Starts from the common trigger record and overrides just the time: 5000000 against an exposure
  // range that ends at 1000000.
  open(1, [&](CameraParam& p) {
    triggerCamera(p);
    p[kTriggerSwitch].value = 5000000;
  });
  trig->triggerRadio->click();
  log.clear();
  QTest::mousePress(trig->loopButton, Qt::LeftButton);
  // The list has collected warnings since the start of the test, so a single entry also shows that
  // the earlier, valid triggers raised none.
  EXPECT_EQ(warnings, QList<int>({0}));
  EXPECT_FALSE(trig->running());
  EXPECT_EQ(trig->loopButton->text(), tr_key("IDD_CAMERATRIGGER.lp"));
  // The loop's start would be logged as "trigger 3"; its absence shows that the camera was never
  // asked.
  EXPECT_FALSE(log.contains("trigger 3"));
}

TEST_F(PanelFormsWiring, TheCamerasWaitRunsModallyAndClosingItEndsTheWait) {
  open(6);
  bool shownModal = false;
  // Armed before the event is sent, because handleEvent does not return while the dialog is open;
  // the timer fires inside the dialog's own event loop. If no such dialog is active, the flag
  // stays false.
  QTimer::singleShot(50, [&shownModal] {
    if (auto* wait = qobject_cast<HvTimerDialog*>(QApplication::activeModalWidget())) {
      shownModal = wait->remaining() == 60;
      wait->reject();  // as Escape does
    }
  });
  QElapsedTimer clock;
  clock.start();
  panel.handleEvent(evWaitDialog, 60);
  EXPECT_TRUE(shownModal);
  // The bound lies well below the wait of 60, so passing it shows that closing the dialog ended
  // the wait early.
  EXPECT_LT(clock.elapsed(), 30000);
}

TEST_F(PanelFormsWiring, ANetworkCameraGetsTheFormsItsCapabilityFlagsName) {
  HVLibLoader lib;
  lib.net.Strelnet_Enum = oneNetworkCamera;
  // The global points to a local object, so the last line sets it back to null before the object
  // is destroyed.
  g_lib = &lib;
  struct Case {
    unsigned flags;
    PanelId exposure, whiteBalance;
  };
  // The middle two cases pair a flag with a lower-ranking one, 0x60 and 0x840, to show which of
  // them wins.
  for (const Case& c : {Case{0x20, kPanelLLExp, kPanelAWB}, Case{0x40 | 0x20, kPanelNExp, kPanelRGBWB0},
                        Case{0x800 | 0x40, kPanelNExp, kPanelROIWB}, Case{0, kPanelNExp, kPanelTWB}}) {
    g_netFlags = c.flags;
    // The flags reach the controller through the enumerated list entry, so the list is read again
    // for each case before the camera is opened.
    panel.enumCamList(false);
    ASSERT_EQ(panel.camListPanel()->getCamList().last().kind, 2);
    open(2);
    EXPECT_EQ(static_cast<HvPanel*>(panel.expPanel()), panel.panel(c.exposure)) << c.flags;
    EXPECT_EQ(static_cast<HvPanel*>(panel.currentWbPanel()), panel.panel(c.whiteBalance)) << c.flags;
    EXPECT_TRUE(shown(panel.panel(c.whiteBalance)));
    EXPECT_FALSE(shown(panel.histPanel()));
    panel.closeDevice();
  }
  g_lib = nullptr;
}

// The library computes histograms on its own thread; only copies reach the panel, on the UI thread.
class HistHandover : public PanelFormsWiring {};

TEST_F(HistHandover, HistogramsFromAnotherThreadArriveOnTheUiThread) {
  panel.show();
  open(1);
  HvHistPanel* hist = panel.histPanel();
  // Histograms run while their panel is open, so a collapsed one is opened first.
  if (hist->isCollapse()) hist->changePanelStatus();
  std::atomic<bool> done{false};
  // The arrays belong to the thread and are rewritten after each call, so the callback has to copy
  // them before it returns.
  std::thread library([this, &done] {
    float grey[256] = {}, blue[256] = {}, green[256] = {}, red[256] = {};
    for (int n = 1; n <= 200; ++n) {
      // n stops at 200, so the index never wraps: bin n holds n, up to bin 200 with 200.
      red[n % 256] = float(n);
      grey[0] = float(n);
      HvCtrlPanel::histogramCallback(grey, blue, green, red, &panel);
    }
    // Tells the loop below to stop handling events; the flag is atomic because two threads use it.
    done = true;
  });
  while (!done) QCoreApplication::processEvents();
  // The thread is joined first, so that the final processEvents also delivers a set that was still
  // queued when the loop ended.
  library.join();
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(hist->widget->bin(0, 200), 1.0f);  // the last set, on its own scale
  // Bin 100 holds 100 on a scale of 200, which gives 0.5; grey has its own scale, where 200/200
  // gives 1.
  EXPECT_FLOAT_EQ(hist->widget->bin(0, 100), 0.5f);
  EXPECT_FLOAT_EQ(hist->widget->bin(3, 0), 1.0f);
}

}  // namespace
