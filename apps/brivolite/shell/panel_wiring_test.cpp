// The main window with the scripted camera library: a list entry opens the camera into a live tab, each
// panel control reaches the camera, and the camera's reports come back into the panels.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "camera_test_support.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_device_panels.h"
#include "hv_hist_panel.h"
#include "hv_picture_panels.h"
#include "hv_trigger_panel.h"
#include "hv_tab_widget.h"
#include "hv_save_panel.h"
#include "hv_set_dlg.h"
#include "hv_ucamera.h"
#include "hv_view.h"
#include "identity.h"
#include "main_window.h"
#include "map_loader.h"
#include "measure_manager.h"
#include "shape_factory.h"

namespace {

// Entry points of the scripted library beside its camera interface. Each pointer stays null until
// the lookup below resolves it, and the tests call them without checking.
struct Scripted {
  // The first argument is a mask of camera features: 0 gives a plain camera, and tests that need
  // more pass their own bits.
  void (*reset)(uint64_t, unsigned, unsigned, unsigned) = nullptr;
  const char* (*log)() = nullptr;
  void (*clearLog)() = nullptr;
  void (*fire)(unsigned, unsigned) = nullptr;
};

// The static local loads the library and resolves its four symbols once, on first use. QLibrary
// leaves a library loaded when its object goes out of scope, so the pointers stay valid after the
// lambda returns.
Scripted& scripted() {
  static Scripted s = [] {
    QLibrary lib(QString(BRIVOLITE_TESTLIBS) + "/scripted/libbrivo.so");
    lib.load();
    Scripted r;
    r.reset = reinterpret_cast<decltype(r.reset)>(lib.resolve("fake_reset"));
    r.log = reinterpret_cast<decltype(r.log)>(lib.resolve("fake_log"));
    r.clearLog = reinterpret_cast<decltype(r.clearLog)>(lib.resolve("fake_clear_log"));
    r.fire = reinterpret_cast<decltype(r.fire)>(lib.resolve("fake_fire"));
    return r;
  }();
  return s;
}

// Each test gets a fresh fixture, but the scripted library and the stored settings outlive it.
// SetUp and TearDown therefore bring both back to a known state, so that one test's camera flags
// or saved choices don't reach the next.
class PanelWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is the one scripted() loads from, so the program and the test's control functions
    // meet in the same library. A fatal failure here keeps the test body from running without a
    // camera library.
    ASSERT_TRUE(loader.initLoader(QString(BRIVOLITE_TESTLIBS) + "/scripted")) << loader.failure().toStdString();
    // Cleared before the test body builds its MainWindow, so the window starts from defaults
    // whatever an earlier run left behind.
    QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear();
    scripted().reset(0, 2, 2, 0);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the global pointer is dropped
    // while the loader still exists.
    g_lib = nullptr;
    QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear();
  }
  // Returns a copy of the text, which a later clearLog or further camera calls don't change.
  QString log() const { return QString::fromUtf8(scripted().log()); }
  HVLibLoader loader;
  MapLoader ml;
};

TEST_F(PanelWiringTest, PanelChangesReachTheCameraAndItsReportsComeBack) {
  MainWindow w;
  QList<int> errors;
  w.showMessage = [](const QString&) {};
  QObject::connect(w.ctrlPanel, &HvCtrlPanel::errorOccured, [&errors](int e) { errors << e; });
  HvCtrlPanel* panel = w.ctrlPanel;
  const QList<HVCamList> cams = panel->camListPanel()->getCamList();
  ASSERT_FALSE(cams.isEmpty());
  ASSERT_EQ(cams[0].kind, 1);
  panel->onCamClicked(cams[0]);
  ASSERT_NE(panel->camera, nullptr);
  EXPECT_TRUE(errors.isEmpty());
  ASSERT_EQ(w.viewTabs->count(), 1);
  EXPECT_EQ(w.currentView->type(), eViewVideo);
  EXPECT_TRUE(panel->panelsEnabled);
  EXPECT_TRUE(w.timeLapseAction->isEnabled());
  EXPECT_EQ(panel->capturePanel()->previewBox->count(), 2);
  EXPECT_EQ(panel->capturePanel()->previewBox->itemText(0), "64 x 48");

  scripted().clearLog();
  HvNExpPanel* exp = panel->expPanel();
  // A click toggles the box, so it is clicked only when checked; otherwise it would switch
  // automatic exposure on and the slider below would not be setting a manual time.
  if (exp->autoBox->isChecked()) exp->autoBox->click();
  EXPECT_EQ(panel->camera->currentParams()[kAutoExposureEnable].value, 0);
  // The slider has its own scale, which the camera converts to a time. Its top end has to give
  // exactly the camera's maximum, so the expected value needs no allowance for rounding.
  exp->timeSlider->setValue(exp->timeSlider->maximum());
  const auto maxTime = panel->camera->currentParams()[kExposureTime].max;
  EXPECT_EQ(panel->camera->currentParams()[kExposureTime].value, maxTime);
  EXPECT_TRUE(log().contains(QString("put_ExpoTime(%1)").arg(maxTime))) << log().toStdString();
  EXPECT_EQ(exp->timeButton->text(), HvNExpPanel::expTimeText(static_cast<unsigned long long>(maxTime)));

  panel->flipPanel()->vBox->click();
  EXPECT_EQ(panel->camera->currentParams()[kVFlip].value, 1);

  // One push: the camera reports its temperature and tint, and the sliders follow without sending them back.
  scripted().clearLog();
  panel->wbPanel()->onePushButton->click();
  // The answer comes through the event loop, so the test has to spin it; the checks on direct
  // changes elsewhere in this test can read the result at once. 5000 and 900 are the scripted
  // camera's answers.
  ASSERT_TRUE(spinUntil([&] { return panel->wbPanel()->tempSlider->value() == 5000; }));
  EXPECT_EQ(panel->wbPanel()->tintSlider->value(), 900);
  EXPECT_EQ(panel->wbPanel()->tempValue->text(), "5000");
  EXPECT_FALSE(log().contains("put_TempTint")) << log().toStdString();

  // A slider signals only a real change: it stands at 5000 after the one push, so 7000 is sent.
  // The text searched for ends at the comma and leaves the tint open.
  panel->wbPanel()->tempSlider->setValue(7000);
  EXPECT_TRUE(log().contains("put_TempTint(7000,")) << log().toStdString();

  panel->capturePanel()->previewBox->setCurrentIndex(1);
  EXPECT_EQ(panel->camera->currentParams()[kPreviewResolution].value, 1);

  // Closing the live tab closes the camera.
  w.viewTabs->closeWidgetAt(0);
  EXPECT_EQ(panel->camera, nullptr);
  EXPECT_FALSE(panel->panelsEnabled);
  EXPECT_FALSE(w.timeLapseAction->isEnabled());
}

// A quick save tells what it wrote: the status bar names the file; a refused write (a folder of a read-only
// file system, which refuses even the superuser) and measurements that could not be stored with the image
// (too many for a JPEG) also bring a message.
TEST_F(PanelWiringTest, AQuickSaveTellsWhatWasAndWasNotSaved) {
  QTemporaryDir dir;
  MainWindow w;
  QStringList shown;
  w.showMessage = [&shown](const QString& text) { shown << text; };
  w.ctrlPanel->onCamClicked(w.ctrlPanel->camListPanel()->getCamList()[0]);
  HvCamera* cam = w.ctrlPanel->camera;
  ASSERT_NE(cam, nullptr);
  // A copy of the window's save rules. Each quick save below changes only the folder and the type
  // and leaves the other rules as they were.
  SSParam rules = w.settings().saveParams;
  // Runs one whole quick save and returns the path the camera reports: it applies the rules,
  // triggers the action, lets the scripted camera deliver a picture and waits for the signal. Type
  // 1 gives the PNG and type 0 the JPEG.
  const auto quickSave = [&](const QString& folder, int type) {
    rules.imagePath = folder;
    rules.imageType = type;
    w.setDlg->savePanel->setParams(rules);
    // The spy has to listen before the action is triggered, or a prompt signal would be missed.
    // Being local to the call, it counts from zero for each save.
    QSignalSpy saved(cam, &HvCamera::quickSaved);
    w.quickSaveAction->trigger();
    scripted().fire(PYLVEX_EVENT_IMAGE, 1);
    // An ASSERT can't be used in a lambda that returns a value, so a timeout is only recorded
    // here; the empty check on the next line then keeps at(0) from reading an empty list.
    EXPECT_TRUE(spinUntil([&] { return saved.count() == 1; }));
    return saved.isEmpty() ? QString() : saved.at(0).at(0).toString();
  };

  const QString png = quickSave(dir.path(), 1);
  EXPECT_FALSE(QImage(png).isNull());
  EXPECT_EQ(w.statusBar()->currentMessage(), MapLoader::fill(tr_key("ids_quicksaved"), {png}));
  EXPECT_TRUE(shown.isEmpty());

  // The signal also comes for a save that failed, carrying the path that could not be written;
  // without it the wait in quickSave would time out.
  const QString refused = quickSave("/proc", 1);
  EXPECT_FALSE(QFile::exists(refused));
  // Named, with the system's reason after it.
  const QString notSaved = MapLoader::fill(tr_key("ids_savefilefail2"), {refused});
  EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(notSaved + " (")) << w.statusBar()->currentMessage().toStdString();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], w.statusBar()->currentMessage());

  shown.clear();
  QList<QPointF> many;
  // The points run over a grid of 60 by 40 and start again after 2400: i = 125 gives (5, 2) and i
  // = 2400 gives (0, 0) again. Their number is what matters here, while the coordinates stay
  // small.
  for (int i = 0; i < 9000; ++i) many << QPointF(i % 60, i / 60 % 40);
  HvShape* polygon = HvShapeFactory::createShape(ePolygon);
  // Setting the point at index ptCount(), one past the last, appends it, so the polygon grows by
  // one point each time.
  for (const QPointF& p : many) polygon->setPt(polygon->ptCount(), p);
  w.currentView->getMManager()->addExifShapes({polygon});
  ASSERT_TRUE(w.settings().measureWithLayer);
  const QString jpg = quickSave(dir.path(), 0);
  EXPECT_FALSE(QImage(jpg).isNull());  // the image is there, its measurements are not
  ASSERT_EQ(shown.size(), 1);
  // Saving without the measurements still counts as a save, so the usual text comes first and the
  // warning is joined to it in a single message.
  EXPECT_EQ(shown[0], MapLoader::fill(tr_key("ids_quicksaved"), {jpg}) + " " + tr_key("ids_layertoolarge"));
  w.ctrlPanel->closeDevice();
}

TEST_F(PanelWiringTest, ARemovedCameraClosesItsLiveTabWithTheRemovalMessage) {
  MainWindow w;
  QStringList shown;
  w.showMessage = [&shown](const QString& text) { shown << text; };
  w.ctrlPanel->onCamClicked(w.ctrlPanel->camListPanel()->getCamList()[0]);
  ASSERT_NE(w.ctrlPanel->camera, nullptr);
  // The handler is called directly instead of through a camera event, and the checks follow
  // without spinning the event loop: the camera and its tab have to be gone by the time it
  // returns.
  w.ctrlPanel->camera->onEventCamDisConnected();
  EXPECT_EQ(w.ctrlPanel->camera, nullptr);
  EXPECT_EQ(w.viewTabs->count(), 0);
  // Comparing the whole list also proves that the removal is told once, with no second message
  // from closing the tab.
  EXPECT_EQ(shown, QStringList({tr_key("ids_surpriseremoval")}));
  EXPECT_FALSE(w.ctrlPanel->capturePanel()->snapButton->isEnabled());
  EXPECT_FALSE(w.ctrlPanel->expPanel()->groupBox()->isEnabled());
}

// One camera at a time: a click on another camera while one is live says how to open it and leaves the live one
// as it is; a click on the live camera's own entry brings its tab forward.
TEST_F(PanelWiringTest, ASecondCameraClickedWhileOneIsLiveIsAnswered) {
  MainWindow w;
  QStringList shown;
  w.showMessage = [&shown](const QString& text) { shown << text; };
  const HVCamList live = w.ctrlPanel->camListPanel()->getCamList()[0];
  w.ctrlPanel->onCamClicked(live);
  HvCamera* cam = w.ctrlPanel->camera;
  ASSERT_NE(cam, nullptr);
  w.ctrlPanel->camListPanel()->addCam("Other", 1, 1);
  const HVCamList other = w.ctrlPanel->camListPanel()->getCamList().last();
  ASSERT_EQ(other.name, "Other");
  w.ctrlPanel->onCamClicked(other);
  // The same pointer shows that the live camera was not closed and opened again behind the
  // message.
  EXPECT_EQ(w.ctrlPanel->camera, cam);
  EXPECT_EQ(shown, QStringList{MapLoader::fill(tr_key("ids_closecamerafirst"), {live.name, "Other"})});
  // The expected text above is built with the same fill function, so a placeholder left unfilled
  // would appear on both sides and still compare equal. Looking for a percent sign catches that.
  EXPECT_FALSE(shown.isEmpty() || shown[0].contains("%"));

  QImage picture(8, 8, QImage::Format_RGB888);
  picture.fill(Qt::gray);
  // The snapshot opens a second tab, which gives the test somewhere to go away from the live one
  // at index 0.
  w.ctrlPanel->host->showSnapshot(picture);
  w.viewTabs->setCurrentIndex(1);
  // If the live view were still current, the check after the click would pass without the click
  // having done anything.
  ASSERT_NE(w.currentView->type(), eViewVideo);
  shown.clear();
  w.ctrlPanel->onCamClicked(live);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(w.currentView->type(), eViewVideo);
  EXPECT_EQ(w.ctrlPanel->camera, cam);
  w.ctrlPanel->closeDevice();
}

TEST_F(PanelWiringTest, MessagesFillNumberedPlaceholdersAndTheAboutBoxNamesTheProgram) {
  MainWindow w;  // loads the language files
  // Inserted after the window has loaded its languages, so that loading can't replace it. The
  // numbers stand in reverse order on purpose: %1 is the minimum and %2 the maximum, so filling
  // them by position instead of by number would swap the two limits.
  ml.insert("ids_exptimeoutofrange", "<b>%2</b> is the most, <b>%1</b> the least", false);
  w.ctrlPanel->onCamClicked(w.ctrlPanel->camListPanel()->getCamList()[0]);
  ASSERT_NE(w.ctrlPanel->camera, nullptr);
  const CameraParam& p = w.ctrlPanel->camera->currentParams();
  const QString us = " " + tr_key("ids_us");
  EXPECT_EQ(w.warningText(0), QString("<b>%1</b> is the most, <b>%2</b> the least")
                                  .arg(QString::number(p[kExposureTime].max) + us)
                                  .arg(QString::number(p[kExposureTime].min) + us));
  EXPECT_EQ(w.warningText(1), tr_key("ids_savepathfail"));
  EXPECT_EQ(w.errorText(2), tr_key("ids_surpriseremoval"));
  EXPECT_TRUE(w.errorText(7).isEmpty());
  const QString about = w.aboutText();
  EXPECT_TRUE(about.startsWith(QString("<b>%1</b><p>").arg(get__APP_NAME()))) << about.toStdString();
  EXPECT_TRUE(about.contains(tr_key("ids_version") + ": Linux " + get__APP_VERSION()));
}

TEST_F(PanelWiringTest, DeviceSettingPanelsReachTheCameraAndExposureFollowsTheLightSource) {
  // Bin/skip, cooler with its switch, fan, three conversion gains.
  scripted().reset(0x20 | 0x80 | 0x20000 | 0x10000 | 0x800000000ULL, 2, 2, 0);
  MainWindow w;
  w.showMessage = [](const QString&) {};
  HvCtrlPanel* panel = w.ctrlPanel;
  panel->onCamClicked(panel->camListPanel()->getCamList()[0]);
  ASSERT_NE(panel->camera, nullptr);
  // The list's type is spelled out because the panels are of different classes, from which the
  // compiler can't deduce a common pointer type.
  for (HvPanel* shown : std::initializer_list<HvPanel*>{panel->tecPanel(), panel->gainPanel(), panel->samplePanel(),
                                                        panel->powerPanel(), panel->framePanel()})
    EXPECT_TRUE(panel->visiblePanels().contains(shown)) << shown->m_title.toStdString();
  // The camera's values and limits.
  EXPECT_EQ(panel->tecPanel()->fanSlider->maximum(), 3);
  EXPECT_TRUE(panel->gainPanel()->hdrRadio->isEnabled());
  EXPECT_EQ(panel->gainPanel()->GetGainMode(), 0);
  // The selection starts at 2, so the later click on the 50 Hz button, index 1, is a real change.
  EXPECT_EQ(panel->powerPanel()->GetCheckedIndex(), 2);
  EXPECT_EQ(panel->samplePanel()->GetSubSampleMode(), 0);
  EXPECT_EQ(panel->framePanel()->speedSlider->maximum(), 2);

  // A reference to the camera's own values, not a snapshot: the checks below read it again after
  // each click and expect the new value.
  const CameraParam& p = panel->camera->currentParams();
  scripted().clearLog();
  panel->samplePanel()->skipRadio->click();
  EXPECT_EQ(p[kBinSkip].value, 1);
  EXPECT_TRUE(log().contains("put_Mode(1)")) << log().toStdString();
  panel->gainPanel()->hdrRadio->click();
  EXPECT_EQ(p[kConversionGain].value, 2);
  EXPECT_TRUE(log().contains(QString("put_Option(%1,2)").arg(PYLVEX_OPTION_CONVERSION_GAIN)));
  panel->framePanel()->speedSlider->setValue(1);
  EXPECT_EQ(p[kFrameSpeed].value, 1);
  EXPECT_TRUE(log().contains("put_Speed(1)"));
  // Switched off first because clicking a radio button that is already checked changes nothing;
  // only then does the click on the other one have something to do.
  panel->tecPanel()->offRadio->click();  // the camera starts with its cooler on
  EXPECT_EQ(p[kTecSwitch].value, 0);
  panel->tecPanel()->onRadio->click();
  EXPECT_EQ(p[kTecSwitch].value, 1);
  EXPECT_EQ(p[kFanSpeedValue].value, 3);
  // The box is in whole degrees and the camera in tenths, so -12 becomes -120. The value is sent
  // when the apply button is clicked.
  panel->tecPanel()->tempBox->setValue(-12);
  panel->tecPanel()->applyButton->click();
  EXPECT_EQ(p[kTargetTemperature].value, -120);
  EXPECT_TRUE(log().contains("put_Temperature(-120)")) << log().toStdString();

  // 50 Hz puts the exposure time on a 10 ms grid; the slider snaps to the grid from then on.
  panel->expPanel()->setAutoExp(false);
  // One microsecond below the middle between two grid steps: 14999 / 10000 rounds to 1, so
  // choosing 50 Hz has to bring the time down to 10000. At 15000, checked below, it rounds up to
  // 20000.
  panel->camera->onExpTimeValueChanged(14999);
  panel->powerPanel()->ac50Radio->click();
  EXPECT_EQ(p[kPowerFrequency].value, 1);
  EXPECT_TRUE(log().contains("put_HZ(1)"));
  // Lamps on 50 Hz mains flicker 100 times a second, hence a step of 10000 microseconds. At 60 Hz
  // it is 1/120 of a second, 8333.3, cut to 8333.
  EXPECT_EQ(panel->expTimeStep(), 10000);
  EXPECT_EQ(p[kExposureTime].value, 10000);
  EXPECT_EQ(panel->formatExpTime(15000), 20000);
  EXPECT_EQ(panel->formatExpTime(3000), 10000);  // below the grid's first step: one step up
  // The trip through the slider's scale may shift the time a little, so only its place on the grid
  // is checked, not an exact value.
  panel->expPanel()->timeSlider->setValue(panel->camera->real2Slider(123456));
  EXPECT_EQ(long(p[kExposureTime].value) % 10000, 0);
  panel->powerPanel()->ac60Radio->click();
  EXPECT_EQ(panel->expTimeStep(), 8333);
  panel->powerPanel()->dcRadio->click();
  // A step of 1 means no grid, so times pass through unchanged.
  EXPECT_EQ(panel->expTimeStep(), 1);
  EXPECT_EQ(panel->formatExpTime(14999), 14999);

  // The camera's reports come back into the panels.
  panel->handleEvent(evBinSkip, 0);
  // The panel stood on skip since the click above, so reading 0 shows that it followed the report.
  // The light source likewise goes from the DC button to index 1.
  EXPECT_EQ(panel->samplePanel()->GetSubSampleMode(), 0);
  panel->handleEvent(evLightFrequency, 1);
  EXPECT_EQ(panel->powerPanel()->GetCheckedIndex(), 1);
}

TEST_F(PanelWiringTest, PictureAdjustmentsReachTheCameraAndItsDefaultsComeBack) {
  MainWindow w;
  w.showMessage = [](const QString&) {};
  HvCtrlPanel* panel = w.ctrlPanel;
  panel->onCamClicked(panel->camListPanel()->getCamList()[0]);
  ASSERT_NE(panel->camera, nullptr);
  const CameraParam& p = panel->camera->currentParams();
  HvColorPanel* color = panel->colorPanel();
  EXPECT_TRUE(panel->visiblePanels().contains(color));
  EXPECT_EQ(color->hueSlider->minimum(), int(p[kHue].min));
  EXPECT_EQ(color->getGammaSliderPos(), int(p[kGamma].value));
  scripted().clearLog();
  color->hueSlider->setValue(-30);
  color->gamSlider->setValue(150);
  EXPECT_EQ(p[kHue].value, -30);
  EXPECT_EQ(p[kGamma].value, 150);
  EXPECT_TRUE(log().contains("put_Hue(-30)")) << log().toStdString();
  // Defaults: the camera puts its defaults and reports them, and the sliders follow.
  color->defaultsButton->click();
  // The hue was moved to -30 above, so the slider can match the default only if the reported value
  // came back to it.
  EXPECT_EQ(color->getHueSliderPos(), int(panel->camera->defaultParams()[kHue].value));
  EXPECT_EQ(color->gamValue->text(), QString::number(panel->camera->defaultParams()[kGamma].value));

  HvChromaPanel* chroma = panel->chromaPanel(0);
  EXPECT_TRUE(panel->visiblePanels().contains(chroma));
  chroma->grayRadio->click();
  EXPECT_EQ(p[kMonochromeEnable].value, 1);
  EXPECT_TRUE(log().contains("put_Chrome(1)")) << log().toStdString();
  chroma->colorRadio->click();
  EXPECT_EQ(p[kMonochromeEnable].value, 0);

  panel->handleEvent(evSaturation, 40);
  EXPECT_EQ(color->getSatSliderPos(), 40);
  panel->handleEvent(evSharpness, 7);
  EXPECT_EQ(panel->miscPanel()->getSharpnessSliderPos(), 7);
}

TEST_F(PanelWiringTest, ALibraryTriggerCameraIsDrivenFromTheTriggerPanel) {
  // Replaces the plain camera from SetUp, and has to come before the camera is opened, because its
  // features decide which panels are shown.
  scripted().reset(0x80000, 2, 2, 0);  // software trigger
  MainWindow w;
  w.showMessage = [](const QString&) {};
  HvCtrlPanel* panel = w.ctrlPanel;
  panel->onCamClicked(panel->camListPanel()->getCamList()[0]);
  ASSERT_NE(panel->camera, nullptr);
  EXPECT_EQ(panel->wiringFailures, 0);
  HvTriggerPanel* trig = panel->triggerPanel();
  // For such a camera the trigger panel takes the capture panel's place and is the same object.
  // Both pointers are cast to the shared base so that they can be compared.
  ASSERT_EQ(static_cast<HvPanel*>(panel->capturePanel()), static_cast<HvPanel*>(trig));
  EXPECT_FALSE(panel->visiblePanels().contains(panel->expPanel()));
  EXPECT_EQ(trig->previewBox->count(), 2);
  EXPECT_TRUE(trig->snapButton->isEnabled());
  const CameraParam& p = panel->camera->currentParams();
  // Despite its name, this parameter holds the trigger panel's exposure time, not an on/off state.
  EXPECT_EQ(trig->getTriggerTimeValue(), static_cast<unsigned long long>(p[kTriggerSwitch].value));

  scripted().clearLog();
  trig->triggerRadio->click();
  EXPECT_TRUE(log().contains(QString("put_Option(%1,1)").arg(PYLVEX_OPTION_TRIGGER))) << log().toStdString();
  // Picks 7, or 8 if the field already shows 7, so that the value really changes and is sent on.
  trig->timeField[4]->setValue(trig->timeField[4]->value() == 7 ? 8 : 7);
  EXPECT_EQ(p[kTriggerSwitch].value, static_cast<int64_t>(trig->getTriggerTimeValue()));
  scripted().clearLog();
  // Only the press is simulated, with no release: the trigger has to fire as the button goes down.
  QTest::mousePress(trig->singleButton, Qt::LeftButton);
  EXPECT_TRUE(log().contains("Trigger(1)")) << log().toStdString();
  // The camera's report that the shot is done makes the panel send Trigger(0) and leave its
  // running state.
  panel->handleEvent(evTriggerDone, 0);
  EXPECT_TRUE(log().contains("Trigger(0)")) << log().toStdString();
  EXPECT_FALSE(trig->running());
  scripted().clearLog();
  trig->videoRadio->click();
  EXPECT_TRUE(log().contains(QString("put_Option(%1,0)").arg(PYLVEX_OPTION_TRIGGER))) << log().toStdString();

  // The histogram panel switches the camera's histograms on while it is open.
  scripted().clearLog();
  panel->histPanel()->changePanelStatus();
  EXPECT_TRUE(log().contains(QString("put_Option(%1,1)").arg(PYLVEX_OPTION_HISTOGRAM_MODE))) << log().toStdString();
  // The same call toggles the panel, so the second one closes it. The log still holds the first
  // command, and the last argument tells the two apart.
  panel->histPanel()->changePanelStatus();
  EXPECT_TRUE(log().contains(QString("put_Option(%1,0)").arg(PYLVEX_OPTION_HISTOGRAM_MODE))) << log().toStdString();
}

}  // namespace
