// The trigger options and time-lapse dialogs headless: the IO page's fields by line, direction and output
// mode, what OK stores and Cancel keeps, the show mode and the time-lapse choices the camera reads.
#include "hv_trigger_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include "hv_camera.h"
#include "hv_ctrl_panel.h"
#include "hv_save_panel.h"
#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"

namespace {

// The English texts are loaded before the dialog is built (members are made in this order).
struct English {
  explicit English(MapLoader& map) { map.init("en", BRIVOLITE_I18N_SOURCE); }
};

class TriggerOptionDlgTest : public ::testing::Test {
 protected:
  MapLoader ml;
  English en{ml};
  HvTriggerOptionDlg dlg;
};

TEST_F(TriggerOptionDlgTest, TheIoTabGoesOnceAndComesBackAfterTheSequenceTab) {
  ASSERT_EQ(dlg.tabs->count(), 2);
  dlg.setIOSupp(false);
  dlg.setIOSupp(false);
  EXPECT_EQ(dlg.tabs->count(), 1);
  EXPECT_EQ(dlg.tabs->widget(0), dlg.sequencePage);
  dlg.setIOSupp(true);
  ASSERT_EQ(dlg.tabs->count(), 2);
  EXPECT_EQ(dlg.tabs->widget(1), dlg.ioPage);
  EXPECT_EQ(dlg.tabs->tabText(1), tr_key("ids_ioctrl"));
}

TEST_F(TriggerOptionDlgTest, StartsWithTheIsolatedInputAndTheCounterAtOne) {
  EXPECT_FALSE(dlg.gpioModeBox->isEnabled());
  EXPECT_EQ(dlg.formatLabel->text(), tr_key("ids_ioctrloc"));
  EXPECT_EQ(dlg.outputInverterBox->currentIndex(), 1);
  EXPECT_EQ(dlg.counterValueBox->value(), 1);
  // Input fields on, output fields off.
  EXPECT_TRUE(dlg.debouncerBox->isEnabled());
  EXPECT_TRUE(dlg.triggerDelayBox->isEnabled());
  EXPECT_FALSE(dlg.outputModeBox->isEnabled());
  EXPECT_FALSE(dlg.strobeDurationBox->isEnabled());
  EXPECT_FALSE(dlg.userValueBox->isEnabled());
}

TEST_F(TriggerOptionDlgTest, TheDebouncerOfTheGpioLineIsShownAndStoredApart) {
  dlg.lineBox->setCurrentIndex(2);
  EXPECT_TRUE(dlg.gpioModeBox->isEnabled());
  EXPECT_EQ(dlg.formatLabel->text(), "TTL");
  EXPECT_EQ(dlg.outputInverterBox->currentIndex(), 0);
  IOParam p;
  p.debouncerTimeIso = 100;
  p.debouncerTimeG0 = 300;
  dlg.setIOParam(p);
  EXPECT_EQ(dlg.debouncerBox->value(), 300);
  dlg.okButton->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.ioParam().debouncerTimeIso, 100);
  EXPECT_EQ(dlg.ioParam().debouncerTimeG0, 300);
  EXPECT_EQ(dlg.ioParam().lineSelection, 2);

  // The isolated output line shows no debouncer, and OK stores that 0 as the isolated time.
  dlg.lineBox->setCurrentIndex(1);
  EXPECT_EQ(dlg.debouncerBox->value(), 0);
  dlg.okButton->click();
  EXPECT_EQ(dlg.ioParam().debouncerTimeIso, 0);
  EXPECT_EQ(dlg.ioParam().debouncerTimeG0, 300);
}

TEST_F(TriggerOptionDlgTest, TheOutputModeChoosesBetweenStrobeAndUserValue) {
  dlg.lineBox->setCurrentIndex(1);  // isolated output: output fields on
  ASSERT_TRUE(dlg.outputModeBox->isEnabled());
  EXPECT_FALSE(dlg.debouncerBox->isEnabled());
  struct Case {
    int mode;
    bool strobe, user;
  } cases[] = {{2, true, false}, {3, false, true}, {0, false, false}, {1, false, false}, {2, true, false}};
  for (const Case& c : cases) {
    dlg.outputModeBox->setCurrentIndex(c.mode);
    EXPECT_EQ(dlg.strobeDelayModeBox->isEnabled(), c.strobe) << c.mode;
    EXPECT_EQ(dlg.strobeDelayTimeBox->isEnabled(), c.strobe) << c.mode;
    EXPECT_EQ(dlg.strobeDurationBox->isEnabled(), c.strobe) << c.mode;
    EXPECT_EQ(dlg.userValueBox->isEnabled(), c.user) << c.mode;
  }
  // Back to the input line: all four off again, whatever the output mode box shows.
  dlg.lineBox->setCurrentIndex(0);
  for (QWidget* w : {static_cast<QWidget*>(dlg.strobeDelayModeBox), static_cast<QWidget*>(dlg.strobeDelayTimeBox),
                     static_cast<QWidget*>(dlg.strobeDurationBox), static_cast<QWidget*>(dlg.userValueBox)})
    EXPECT_FALSE(w->isEnabled());
  // The GPIO line follows the direction its box shows.
  dlg.gpioModeBox->setCurrentIndex(1);
  dlg.lineBox->setCurrentIndex(2);
  EXPECT_TRUE(dlg.outputModeBox->isEnabled());
  EXPECT_FALSE(dlg.triggerDelayBox->isEnabled());
  EXPECT_TRUE(dlg.strobeDurationBox->isEnabled());
}

TEST_F(TriggerOptionDlgTest, OkTakesEveryFieldCancelKeepsTheRecord) {
  IOParam p;
  p.unused = 7;  // the format: carried unchanged
  p.counterValue = 0;
  dlg.setIOParam(p);
  EXPECT_EQ(dlg.counterValueBox->value(), 1);
  dlg.triggerDelayBox->setValue(1500);
  dlg.strobeDelayTimeBox->setValue(20);
  dlg.strobeDurationBox->setValue(30);
  dlg.userValueBox->setValue(42);
  dlg.inputActivationBox->setCurrentIndex(1);
  dlg.strobeDelayModeBox->setCurrentIndex(1);
  dlg.counterSourceBox->setCurrentIndex(2);
  dlg.pwmSourceBox->setCurrentIndex(1);
  dlg.debouncerBox->setValue(250);

  // Cancel first: nothing is taken, and the boxes keep the user's edits.
  dlg.cancelButton->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.ioParam(), p);
  EXPECT_EQ(dlg.triggerDelayBox->value(), 1500);

  dlg.okButton->click();
  const IOParam& r = dlg.ioParam();
  EXPECT_EQ(r.unused, 7);
  EXPECT_EQ(r.counterValue, 1);
  EXPECT_EQ(r.triggerDelay, 1500);
  EXPECT_EQ(r.strobeDelayTime, 20);
  EXPECT_EQ(r.strobeDuration, 30);
  EXPECT_EQ(r.userValue, 42);
  EXPECT_EQ(r.inputActivation, 1);
  EXPECT_EQ(r.strobeDelayMode, 1);
  EXPECT_EQ(r.counterSource, 2);
  EXPECT_EQ(r.pwmSource, 1);
  EXPECT_EQ(r.debouncerTimeIso, 250);
  EXPECT_EQ(r.outputInverter, 1);
}

TEST_F(TriggerOptionDlgTest, TheResetButtonReportsAtOnceEvenWhenTheDialogIsCancelled) {
  QSignalSpy reset(&dlg, &HvTriggerOptionDlg::counterReset);
  dlg.resetButton->click();
  dlg.cancelButton->click();
  EXPECT_EQ(reset.count(), 1);
}

TEST_F(TriggerOptionDlgTest, TheShowModeChecksItsRadioAndOnlyModeTwoUsesTheSavingPage) {
  const QList<QAbstractButton*> radios = dlg.modeGroup->buttons();
  EXPECT_EQ(dlg.modeGroup->checkedId(), -1);  // none until the window hands a mode in
  struct Case {
    int mode;
    int checked;
    bool saving;
  } cases[] = {{0, 0, false}, {2, 2, true}, {1, 1, false}, {5, -1, false}};
  for (const Case& c : cases) {
    dlg.setTriggerShowMode(static_cast<eTriggerShowMode>(c.mode));
    EXPECT_EQ(dlg.triggerShowMode(), c.mode);
    EXPECT_EQ(dlg.modeGroup->checkedId(), c.checked) << c.mode;
    EXPECT_EQ(dlg.savePanel()->isEnabled(), c.saving) << c.mode;
  }
  // A click stores the mode at once.
  radios[2]->click();
  EXPECT_EQ(dlg.triggerShowMode(), eTriggerShowSave);
  EXPECT_TRUE(dlg.savePanel()->isEnabled());
}

TEST(AutoCaptureDlg, TheCameraCapturesEveryFrameOrWithoutLimitWhenTheBoxesAreOff) {
  MapLoader ml;
  HvAutoCaptureDlg dlg;
  EXPECT_TRUE(dlg.intervalRadio->isChecked());
  EXPECT_EQ(dlg.interval(), 5);
  EXPECT_EQ(dlg.count(), 10);
  dlg.countCheck->click();
  EXPECT_FALSE(dlg.countBox->isEnabled());
  EXPECT_EQ(dlg.count(), -1);
  dlg.everyFrameRadio->click();
  EXPECT_FALSE(dlg.intervalBox->isEnabled());
  EXPECT_EQ(dlg.interval(), -1);
  dlg.intervalRadio->click();
  dlg.intervalBox->setValue(3600);
  EXPECT_EQ(dlg.interval(), 3600);
}

}  // namespace
