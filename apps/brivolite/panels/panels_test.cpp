// The camera column headless: the panel choice for each camera kind and set of supported settings, the
// collapsible panel, the camera list, enumeration, hot-plug and the stored panel states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cstring>

#include "hv_cam_list_panel.h"
#include "hv_camera_panels.h"
#include "hv_exp_time_dialog.h"
#include "hv_ctrl_panel.h"
#include "hv_panel.h"
#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"
#include "panel_choice.h"

namespace {

// The result is a set, so the order and repetition of names in a case carry no meaning.
QSet<QString> keys(std::initializer_list<const char*> names) {
  QSet<QString> out;
  for (const char* n : names) out << n;
  return out;
}

// A family member can be chosen and still be hidden. The mono camera is expected to keep kPanelTWB
// as its white balance choice while that panel is not shown, so choice and visibility are checked
// separately.
TEST(PanelChoice, EachCameraKindGetsItsFamilyMembersAndOnlyTheSettingsItSupports) {
  struct Case {
    const char* what;
    // Kind, supported settings, colour flag and, for the network cameras, a bit mask. Those three
    // cases differ in the mask alone: 0x800 with 0x20 gives region white balance, 0x40 the RGB
    // gains, and 0x20 by itself the automatic panel together with kPanelLLExp.
    CameraTraits camera;
    PanelId capture, exposure, wb, chroma;
    // Neither list is complete: a panel named in neither is not checked for that camera, so a new
    // panel has to be added here to be covered.
    QList<PanelId> shown, hidden;
  } cases[] = {
      {"colour library camera",
       {1, keys({"MonochromeEnable", "BinSkip", "BitDepth", "VFlip", "PowerFrequency", "FrameSpeed"}), true},
       kPanelNCapture,
       kPanelNExp,
       kPanelTWB,
       kPanelChroma0,
       {kPanelNCapture, kPanelNExp, kPanelTWB, kPanelChroma0, kPanelSample, kPanelBitdepth, kPanelFlip, kPanelPower,
        kPanelFrame, kPanelHist, kPanelDfc, kPanelColor},
       {kPanelTrigger, kPanelTec, kPanelGain, kPanelMisc, kPanelAWB}},
      {"mono library camera: no white balance and no colour/grey switch",
       {1, keys({"BitDepth"}), false},
       kPanelNCapture,
       kPanelNExp,
       kPanelTWB,
       kPanelChroma0,
       {kPanelNExp, kPanelBitdepth},
       {kPanelTWB, kPanelChroma0, kPanelChroma1, kPanelFlip}},
      {"cooled library camera",
       {1, keys({"TargetTempture", "FanSpeedValue", "ConversionGain"}), true},
       kPanelNCapture,
       kPanelNExp,
       kPanelTWB,
       kPanelChroma0,
       {kPanelTec, kPanelGain},
       {kPanelTrigger}},
      {"trigger library camera: exposure lives in the trigger panel",
       {1, keys({"TriggerSwitch"}), true},
       kPanelTrigger,
       kPanelNExp,
       kPanelTWB,
       kPanelChroma0,
       {kPanelTrigger},
       {kPanelNCapture, kPanelNExp}},
      {"network camera with region white balance",
       {2, {}, true, 0x800 | 0x20},
       kPanelNCapture,
       kPanelNExp,
       kPanelROIWB,
       kPanelChroma0,
       {kPanelROIWB, kPanelNExp},
       {kPanelHist, kPanelDfc, kPanelTWB}},
      {"network camera with RGB gains",
       {2, {}, true, 0x40},
       kPanelNCapture,
       kPanelNExp,
       kPanelRGBWB0,
       kPanelChroma0,
       {kPanelRGBWB0},
       {kPanelROIWB}},
      {"network camera with automatic white balance only",
       {2, {}, true, 0x20},
       kPanelNCapture,
       kPanelLLExp,
       kPanelAWB,
       kPanelChroma0,
       {kPanelAWB, kPanelLLExp},
       {kPanelNExp}},
      {"UVC family 4",
       {4, keys({"MonochromeEnable"}), true},
       kPanelNCapture,
       kPanelNExp,
       kPanelRGBWB1,
       kPanelChroma1,
       {kPanelRGBWB1, kPanelChroma1},
       {kPanelChroma0, kPanelHist, kPanelDfc}},
      {"UVC family 5 never switches to grey",
       {5, keys({"MonochromeEnable"}), true},
       kPanelNCapture,
       kPanelNExp,
       kPanelRGBWB1,
       kPanelChroma1,
       {kPanelRGBWB1},
       {kPanelChroma1}},
  };
  // Each case starts from the initial choice, so the order of the table does not matter. Carrying
  // a choice over from one camera to the next is tested separately below.
  for (const Case& c : cases) {
    const PanelChoice got = choosePanels(c.camera, PanelChoice::initial());
    EXPECT_EQ(got.capture, c.capture) << c.what;
    EXPECT_EQ(got.exposure, c.exposure) << c.what;
    EXPECT_EQ(got.whiteBalance, c.wb) << c.what;
    EXPECT_EQ(got.chroma, c.chroma) << c.what;
    EXPECT_TRUE(got.shown[kPanelCamList]) << c.what;
    // The panel id goes into the message because one case checks many panels, and EXPECT lets the
    // loop go on to report all mismatches.
    for (PanelId id : c.shown) EXPECT_TRUE(got.shown[id]) << c.what << ": panel " << id;
    for (PanelId id : c.hidden) EXPECT_FALSE(got.shown[id]) << c.what << ": panel " << id;
    // The unit follows the kind alone: kinds 4 and 5 count exposure in milliseconds, while kinds 1
    // and 2 in this table do not.
    EXPECT_EQ(got.msUnit, c.camera.kind == 4 || c.camera.kind == 5) << c.what;
  }
}

// The second argument of choosePanels is the choice in force before, so what an earlier camera
// showed could leak into the next one. The three choices here are chained to catch that.
TEST(PanelChoice, ALibraryCameraAfterAUvcFamilyCameraGetsItsOwnPanelsBack) {
  const PanelChoice uvc = choosePanels({4, keys({"MonochromeEnable"}), true}, PanelChoice::initial());
  const PanelChoice lib = choosePanels({1, keys({"TriggerSwitch"}), true}, uvc);
  EXPECT_FALSE(lib.shown[kPanelRGBWB1]);
  EXPECT_FALSE(lib.shown[kPanelChroma1]);
  EXPECT_TRUE(lib.shown[kPanelTWB]);
  EXPECT_TRUE(lib.shown[kPanelHist]);
  EXPECT_TRUE(lib.triggerCapable);
  // Another kind keeps the families' members and hides the chroma panel.
  const PanelChoice other = choosePanels({9, {}, true}, lib);
  // Kind 9 brings no capture member of its own, so the trigger panel chosen for the library camera
  // before it stays. Starting from another choice would give another answer here.
  EXPECT_EQ(other.capture, kPanelTrigger);
  EXPECT_FALSE(other.shown[other.chroma]);
}

// The arguments are the camera kinds listed before and after an enumeration. A shorter list means
// gone, and so does a lone 0, the placeholder's kind, although {1} and {0} are equally long.
TEST(PanelChoice, TheOpenCameraIsGoneWhenTheListShrinksOrTurnsIntoThePlaceholder) {
  EXPECT_TRUE(cameraGone({1, 1}, {1}));
  EXPECT_TRUE(cameraGone({1}, {0}));
  EXPECT_FALSE(cameraGone({0}, {1}));  // plugging one in
  EXPECT_FALSE(cameraGone({1}, {1}));
  EXPECT_FALSE(cameraGone({1}, {1, 2}));
}

class PanelsTest : public ::testing::Test {
 protected:
  // Panel states are kept in persistent settings, so they are cleared before and after each test.
  // Otherwise a collapse state stored by one test would change the defaults another one expects.
  void SetUp() override { QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear(); }
  void TearDown() override {
    // A test may point g_lib at a loader on its own stack, which is gone once the body returns.
    // The pointer must not survive into the next test.
    g_lib = nullptr;
    QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear();
  }
  // Constructed before SetUp and destroyed after TearDown, so it outlives the widgets that a test
  // body creates.
  MapLoader ml;
};

TEST_F(PanelsTest, AHeaderClickCollapsesOnceAndDockModeKeepsTheBoxOpen) {
  QWidget parent;
  HvTitledPanel panel(":/images/flip.png", "ids_flip", &parent);
  // Counts the signal rather than just reading the end state: two toggles for one click would
  // cancel out and leave the panel open.
  int toggles = 0;
  QObject::connect(panel.navBar(), &HvNavBar::switchHideStatus, [&toggles] { ++toggles; });
  panel.show();
  QCoreApplication::processEvents();
  // A click on the collapse button: the button takes its own release, so the bar does not see it again.
  QPushButton* button = panel.navBar()->collapseButton();
  const QPointF inside(button->width() / 2, button->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The buttons argument is NoButton because it describes the state after the event, when the left
  // button is already up.
  QMouseEvent release(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &press);
  QCoreApplication::sendEvent(button, &release);
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(panel.isCollapse());
  // The parent is never shown, so isVisible() would be false in any case. isHidden() tells whether
  // the box itself was hidden.
  EXPECT_TRUE(panel.groupBox()->isHidden());
  panel.reset(true);  // dock-bar mode: shown, collapse ignored
  EXPECT_FALSE(panel.groupBox()->isHidden());
  panel.changePanelStatus();
  // Still collapsed from the click above: in dock mode changePanelStatus leaves the remembered
  // state alone, and reset(false) below applies it again.
  EXPECT_TRUE(panel.isCollapse());
  EXPECT_TRUE(panel.navBar()->collapseButton()->isHidden());
  panel.reset(false);
  EXPECT_TRUE(panel.groupBox()->isHidden());
  // Disabling reaches the box with the controls but not the header, so a disabled panel can still
  // be collapsed and expanded.
  panel.setEnable(false);
  EXPECT_FALSE(panel.groupBox()->isEnabled());
  EXPECT_TRUE(panel.navBar()->isEnabled());
}

TEST_F(PanelsTest, TheCameraListSkipsDuplicatesAndOnlyRealEntriesClick) {
  QWidget parent;
  HvCamListPanel list(&parent);
  list.addCam("Jv29", 1, 0);
  list.addCam("Jv29", 1, 1);  // same model twice: listed once, as the first
  list.addCam("Jv29", 2, 0);
  list.addCam(tr_key("ids_nodevice"), 0, 0);
  // Name and kind together identify an entry, and the index does not. Four calls leave three
  // entries: kind 1 with index 0, kind 2, and the placeholder.
  ASSERT_EQ(list.getCamList().size(), 3);
  QList<HVCamList> clicked;
  QObject::connect(&list, &HvCamListPanel::camClicked, [&clicked](HVCamList e) { clicked << e; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // A press without a release is enough for a click here. Three labels are pressed but two clicks
  // arrive, since the placeholder of kind 0 stays silent.
  for (HvLabel* label : list.labels()) QCoreApplication::sendEvent(label, &press);
  ASSERT_EQ(clicked.size(), 2);
  EXPECT_EQ(clicked[0], (HVCamList{"Jv29", 1, 0}));
  EXPECT_EQ(clicked[1].kind, 2);
  list.clearCamList();
  EXPECT_TRUE(list.getCamList().isEmpty());
  EXPECT_TRUE(list.labels().isEmpty());
}

// A camera library whose list the test changes.
int g_cameras = 0;
// Stands in for the library's enumeration: fills the caller's array and returns the count.
// g_cameras must not exceed PYLVEX_MAX, the size of that array.
unsigned fakeEnum(PylvexDeviceV2 arr[PYLVEX_MAX]) {
  // The number in the name keeps two cameras of the same kind apart; with equal names the list
  // would drop the second as a duplicate.
  for (int i = 0; i < g_cameras; ++i) std::snprintf(arr[i].displayname, sizeof arr[i].displayname, "Jv29 #%d", i);
  return static_cast<unsigned>(g_cameras);
}

TEST_F(PanelsTest, HotPlugListsNewCamerasAndClosesTheOpenOneWhenItGoes) {
  HVLibLoader lib;
  // Must be set before the panel is built, because the constructor already enumerates: the list is
  // filled right after it, without any event.
  lib.cam.EnumV2 = fakeEnum;
  g_lib = &lib;
  g_cameras = 0;
  HvCtrlPanel panel;
  ASSERT_EQ(panel.camListPanel()->getCamList().size(), 1);
  EXPECT_EQ(panel.camListPanel()->getCamList()[0].kind, 0);
  EXPECT_EQ(panel.camListPanel()->getCamList()[0].name, tr_key("ids_nodevice"));
  EXPECT_EQ(panel.visiblePanels().size(), 16);

  g_cameras = 2;
  // Emitting the signal by hand replaces a real plug event. The list is read again before emit
  // returns, so the checks need no event loop.
  emit panel.eventHotPlug(QString());
  ASSERT_EQ(panel.camListPanel()->getCamList().size(), 2);

  QList<int> errors;
  QObject::connect(&panel, &HvCtrlPanel::errorOccured, [&errors](int e) { errors << e; });
  int opened = 0, closed = 0;
  // Opening is delegated to this hook, which also lays out the panels for the camera it opens. It
  // succeeds for index 1 and fails for index 0, so one hook serves both outcomes below.
  panel.openCamera = [&](const HVCamList& e) {
    ++opened;
    panel.reConfigPanels({1, keys({"TriggerSwitch", "TargetTempture"}), true});
    return e.index == 1;
  };
  panel.closeCamera = [&closed] { ++closed; };
  panel.onCamClicked(panel.camListPanel()->getCamList()[1]);
  EXPECT_TRUE(panel.cameraOpen());
  // The chosen device comes from the enumerated array at the clicked entry's index, here the
  // second one.
  EXPECT_STREQ(panel.chosenDevice().displayname, "Jv29 #1");
  EXPECT_TRUE(panel.panelsEnabled);
  EXPECT_TRUE(panel.visiblePanels().contains(panel.panel(kPanelTrigger)));
  EXPECT_TRUE(panel.visiblePanels().contains(panel.panel(kPanelTec)));
  EXPECT_FALSE(panel.visiblePanels().contains(panel.panel(kPanelNExp)));
  // The click is dropped without calling the hook, which is why the count of opened cameras stays
  // at 1.
  panel.onCamClicked(panel.camListPanel()->getCamList()[0]);  // a second camera waits for the first to close
  EXPECT_EQ(opened, 1);

  g_cameras = 1;  // the other camera unplugged: the open one counts as gone too
  emit panel.eventHotPlug(QString());
  EXPECT_FALSE(panel.cameraOpen());
  EXPECT_EQ(closed, 1);
  // Code 2 reports a camera that went away, and code 0, added at the end, one that could not be
  // opened.
  EXPECT_EQ(errors, QList<int>({2}));
  EXPECT_FALSE(panel.panelsEnabled);

  // With the first camera closed the click reaches the hook again. Its false return must leave the
  // panel without an open camera, even though the hook has already rearranged the panels.
  panel.onCamClicked(panel.camListPanel()->getCamList()[0]);  // index 0 fails to open
  EXPECT_FALSE(panel.cameraOpen());
  EXPECT_EQ(errors, QList<int>({2, 0}));
}

TEST_F(PanelsTest, CollapseStatesSurviveClosingAndReopening) {
  {
    // The block destroys this panel before the next one is built, so the states can travel through
    // the settings alone.
    HvCtrlPanel panel;
    // The defaults differ, flip collapsed and capture open. Toggling both tests a stored 0 and a
    // stored 1, each against the opposite default.
    EXPECT_TRUE(panel.panel(kPanelFlip)->isCollapse());
    EXPECT_FALSE(panel.panel(kPanelNCapture)->isCollapse());
    panel.panel(kPanelFlip)->changePanelStatus();      // expanded by the user
    panel.panel(kPanelNCapture)->changePanelStatus();  // collapsed by the user
    panel.savePanelsStatus();
  }
  QSettings stored(get__APP_ORG_NAME(), get__CFG_NAME());
  EXPECT_EQ(stored.value("PanelStatus/PanelFlip").toInt(), 0);
  EXPECT_EQ(stored.value("PanelStatus/PanelCapture").toInt(), 1);
  HvCtrlPanel next;
  // The stored states have to hold after the panels are rearranged for a camera, not just after
  // construction.
  next.reConfigPanels({1, keys({"VFlip"}), true});
  EXPECT_FALSE(next.panel(kPanelFlip)->isCollapse());
  EXPECT_TRUE(next.panel(kPanelNCapture)->isCollapse());
  EXPECT_TRUE(next.panel(kPanelNExp)->isCollapse());  // default
}

}  // namespace

namespace {

// Times are in microseconds unless the last constructor argument is true. The first three are the
// current value, the minimum and the maximum.
TEST(ExpTimeDialog, RangeTextsPrefillAndOnlyAnInRangeOkAccepts) {
  MapLoader ml;
  ml.insert("ids_exptimeoutofrange", "from %1 to %2", false);
  HvExpTimeEditDialog d(1500250, 100, 3600000000L, false);
  // From the largest part that is not zero, without leading zeros, and without zero parts at the end.
  const std::pair<unsigned, const char*> texts[] = {
      {0, "0ms"},       {100, "0.10ms"},     {240, "0.24ms"},       {2000000, "2s"},
      {1500250, "1s500.25ms"}, {65000000, "1m05s"}, {3600000000u, "1h"}, {3723004000u, "1h02m03s4ms"}};
  // For example 3723004000 is 3600 s + 120 s + 3 s + 4000 microseconds, hence 1h02m03s4ms: parts
  // after the first are padded to two digits, the milliseconds are not.
  for (auto [t, text] : texts) EXPECT_EQ(d.getExactTime(t), text) << t;
  EXPECT_EQ(d.seconds->value(), 1);
  EXPECT_DOUBLE_EQ(d.millis->value(), 500.0);  // whole milliseconds once seconds are set

  QStringList warned;
  // Replaces the message shown to the user, so the test can read the text and is not blocked by a
  // dialog.
  d.warn = [&warned](const QString& text) { warned << text; };
  d.hours->setValue(2);  // beyond the maximum
  d.onAccepted();
  // Rejected is also the result of a dialog nobody has answered, so this shows that a refused OK
  // leaves the dialog undecided.
  EXPECT_EQ(d.result(), QDialog::Rejected);
  ASSERT_EQ(warned.size(), 1);
  EXPECT_EQ(warned[0], "from " + d.minText + " to " + d.maxText);
  d.hours->setValue(0);
  d.seconds->setValue(2);
  d.millis->setValue(3.5);
  d.onAccepted();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // 2 s is 2000000 and 3.5 ms is 3500, together 2003500 microseconds.
  EXPECT_EQ(d.m_expTime, 2003500);
  EXPECT_EQ(warned.size(), 1);

  // Milliseconds cameras: times in and out in milliseconds; a short range shows only the millisecond field.
  HvExpTimeEditDialog ms(20, 1, 500, true);
  EXPECT_EQ(ms.getExactTime(20), "20ms");
  EXPECT_DOUBLE_EQ(ms.millis->value(), 20.0);
  // The maximum of 500 ms never reaches a full second, so the larger fields have nothing to offer.
  EXPECT_TRUE(ms.seconds->isHidden());
  ms.millis->setValue(250);
  ms.onAccepted();
  EXPECT_EQ(ms.result(), QDialog::Accepted);
  EXPECT_EQ(ms.m_expTime, 250);
}

// Under a locale whose decimal separator is a comma the milliseconds take a point or a comma, and show a point
// as the exposure panel does; what the field cannot take (a third decimal, a second separator) is refused as it
// is typed, so the field shows what OK takes.
TEST(ExpTimeDialog, MillisecondsTakeAPointOrACommaAndShowAPointUnderAGermanLocale) {
  MapLoader ml;
  // A default-constructed QLocale holds the current default. That default is process-wide and has
  // to be put back at the end, or later tests would run under the German one.
  const QLocale before;
  // Set before the dialog is built, because widgets take up the default locale when they are
  // created.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  HvExpTimeEditDialog d(18150, 100, 2000000, false);
  EXPECT_EQ(d.millis->text(), "18.15");
  const struct {
    const char* typed;
    // The expected time in microseconds. In the last case the point is taken as the separator,
    // then the 0, the comma and the 5 are refused, which leaves 1.82 ms, or 1820.
    long time;
    const char* shown;
  } cases[] = {{"18.20", 18200, "18.20"}, {"18,20", 18200, "18.20"}, {"1.820,5", 1820, "1.82"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case starts from the same value, fully selected, so the first key replaces the old text
    // instead of adding to it.
    d.millis->setValue(18.15);
    d.millis->selectAll();
    QTest::keyClicks(d.millis, c.typed);
    // Turns the typed text into the field's value, as leaving the field would, before OK reads it.
    d.millis->interpretText();
    d.onAccepted();
    EXPECT_EQ(d.m_expTime, c.time);
    EXPECT_EQ(d.millis->text().toStdString(), c.shown);
  }
  QLocale::setDefault(before);
}

TEST(ExposurePanel, ExposureTextsSplitTheTimeAndAutoExposureLocksTheManualSliders) {
  MapLoader ml;
  QWidget parent;
  HvNExpPanel p(&parent);
  EXPECT_EQ(HvNExpPanel::expTimeText(10000), "10.00ms");
  // Unlike the dialog's texts, the first part is padded too and the milliseconds keep two
  // decimals: 61500000 is 1 min, 1 s and 500 ms.
  EXPECT_EQ(HvNExpPanel::expTimeText(61500000), "01m01s500.00ms");
  EXPECT_EQ(HvNExpPanel::expTimeText(3723004000ULL), "01h02m03s4.00ms");
  // Has to be set before the label: the same 20 now means 20 ms, not 20 microseconds.
  p.m_bMsUnit = true;
  p.setExpTimeLabel(20);
  EXPECT_EQ(p.timeButton->text(), "20.00ms");
  p.setAutoExp(true);
  EXPECT_FALSE(p.timeSlider->isEnabled());
  EXPECT_FALSE(p.gainSlider->isEnabled());
  // The target slider stays usable because automatic exposure works towards it, while time and
  // gain are no longer set by hand.
  EXPECT_TRUE(p.targetSlider->isEnabled());
  p.setGainLabel(150);
  // The gain is given in hundredths, so 150 reads 1.5, without a trailing zero.
  EXPECT_EQ(p.gainValue->text(), "1.5");
}

}  // namespace
