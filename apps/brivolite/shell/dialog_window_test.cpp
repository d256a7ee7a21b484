// The main window around the trigger options and time-lapse dialogs: it takes a dialog's values only when
// the dialog is accepted, and hands the IO record and the counter reset to the open camera.
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "hv_camera.h"
#include "hv_ctrl_panel.h"
#include "hv_save_panel.h"
#include "hv_trigger_dialogs.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

class DialogWindowTest : public WindowTest {};

TEST_F(DialogWindowTest, TheTriggerOptionsReachTheWindowOnlyOnOk) {
  MainWindow w;
  int runs = 0;
  bool accept = false;
  w.runDialog = [&](QDialog& d) {
    ++runs;
    auto& dlg = dynamic_cast<HvTriggerOptionDlg&>(d);
    // No camera is open: the IO page does not apply.
    EXPECT_FALSE(dlg.ioShown());
    dlg.setTriggerShowMode(eTriggerShowTab);
    dlg.triggerDelayBox->setValue(900);
    if (!accept) return int(QDialog::Rejected);
    dlg.onAccept();
    return dlg.result();
  };
  emit w.ctrlPanel->openTriggerOptionDlg();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w.settings().triggerShowMode, 0);
  EXPECT_EQ(w.settings().ioParam.triggerDelay, 0);
  // The next opening starts again from the window's values.
  accept = true;
  emit w.ctrlPanel->openTriggerOptionDlg();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w.settings().triggerShowMode, 1);
  EXPECT_EQ(w.settings().ioParam.triggerDelay, 900);
}

// A camera that keeps the IO record it is given and counts counter resets.
class IoCamera : public HvCamera {
 public:
  int camType() const override { return 1; }
  void setIOControl(const IOParam& p) override { records << p; }
  void resetCounter() override { ++resets; }
  QList<IOParam> records;
  int resets = 0;
};

TEST_F(DialogWindowTest, TheAcceptedIoRecordAndTheCounterResetReachTheOpenCamera) {
  MainWindow w;
  IoCamera* cam = nullptr;
  w.ctrlPanel->openCamera = [&](const HVCamList&) {
    cam = new IoCamera;
    w.ctrlPanel->camera = cam;
    return true;
  };
  w.ctrlPanel->onCamClicked({"cam", 1, 0});
  ASSERT_NE(cam, nullptr);
  bool accept = false;
  w.runDialog = [&](QDialog& d) {
    auto& dlg = dynamic_cast<HvTriggerOptionDlg&>(d);
    dlg.counterValueBox->setValue(12);
    dlg.resetButton->click();  // passed on at once, whatever the answer
    if (!accept) return int(QDialog::Rejected);
    dlg.onAccept();
    return dlg.result();
  };
  emit w.ctrlPanel->openTriggerOptionDlg();
  EXPECT_TRUE(cam->records.isEmpty());
  EXPECT_EQ(cam->resets, 1);
  accept = true;
  emit w.ctrlPanel->openTriggerOptionDlg();
  ASSERT_EQ(cam->records.size(), 1);
  EXPECT_EQ(cam->records[0].counterValue, 12);
  EXPECT_EQ(cam->records[0], w.settings().ioParam);
  EXPECT_EQ(cam->resets, 2);
  w.ctrlPanel->closeDevice();
}

TEST_F(DialogWindowTest, TheTimeLapseDialogSwitchesTheButtonOnlyOnOk) {
  MainWindow w;
  SSParam rules = w.settings().timeLapseParams;
  rules.imagePrefix = "lapse";
  bool accept = false;
  w.runDialog = [&](QDialog& d) {
    auto& dlg = dynamic_cast<HvAutoCaptureDlg&>(d);
    dlg.setParams(rules);
    return int(accept ? QDialog::Accepted : QDialog::Rejected);
  };
  w.timeLapseAction->setEnabled(true);
  w.timeLapseAction->trigger();
  EXPECT_EQ(w.timeLapseAction->toolTip(), tr_key("ids_videostarttimelapse"));
  EXPECT_NE(w.settings().timeLapseParams.imagePrefix, "lapse");
  // Accepted without a camera: only the button and the saving values change.
  accept = true;
  w.timeLapseAction->trigger();
  EXPECT_EQ(w.timeLapseAction->toolTip(), tr_key("ids_videostoptimelapse"));
  EXPECT_EQ(w.settings().timeLapseParams.imagePrefix, "lapse");
}

// Each dialog that names files keeps its own folder and prefix: a time-lapse or triggered series into one
// folder leaves the quick save's folder, and the other dialog's, as they were, and each dialog opens again on
// its own.
TEST_F(DialogWindowTest, TimeLapseTriggerAndQuickSaveKeepTheirOwnFolders) {
  MainWindow w;
  const SSParam quick = w.settings().saveParams;
  const auto chosen = [](const char* folder) {
    SSParam p;
    p.imagePath = folder;
    p.imagePrefix = QString(folder).mid(1);
    return p;
  };
  QStringList shownFolders;
  w.runDialog = [&](QDialog& d) {
    if (auto* lapse = dynamic_cast<HvAutoCaptureDlg*>(&d)) {
      shownFolders << lapse->savePanel()->getParams().imagePath;
      lapse->setParams(chosen("/lapse"));
    } else if (auto* trigger = dynamic_cast<HvTriggerOptionDlg*>(&d)) {
      shownFolders << trigger->savePanel()->getParams().imagePath;
      trigger->setParams(chosen("/trigger"));
    }
    return int(QDialog::Accepted);
  };
  w.timeLapseAction->setEnabled(true);
  w.timeLapseAction->trigger();  // without a camera nothing starts: the next click opens the dialog again
  emit w.ctrlPanel->openTriggerOptionDlg();
  EXPECT_EQ(w.settings().saveParams, quick);
  EXPECT_EQ(w.settings().timeLapseParams.imagePath, "/lapse");
  EXPECT_EQ(w.settings().triggerParams.imagePath, "/trigger");
  w.timeLapseAction->trigger();
  emit w.ctrlPanel->openTriggerOptionDlg();
  EXPECT_EQ(shownFolders, QStringList({quick.imagePath, quick.imagePath, "/lapse", "/trigger"}));
}

}  // namespace
