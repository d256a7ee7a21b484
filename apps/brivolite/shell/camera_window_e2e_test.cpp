// The whole window with the library camera against the real camera library and the emulated camera (the
// suite runs under brivo-emucam and xvfb-run; elsewhere it skips).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "camera_session.h"
#include "camera_test_support.h"
#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_trigger_dialogs.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

// The whole window on a real X server (the suite runs under xvfb-run): the emulated camera streams into a
// live tab, records, quick-saves and runs a time-lapse; the picture stays in the build folder.
TEST(CameraE2EWindow, StreamsRecordsQuickSavesAndRunsATimeLapse) {
  realLoader();
  PylvexDeviceV2 d[PYLVEX_MAX] = {};
  if (g_lib->cam.EnumV2(d) == 0) GTEST_FAIL() << "no camera attached (run under brivo-emucam)";
  if (QGuiApplication::platformName() != "xcb") GTEST_FAIL() << "needs an X server";
  MapLoader texts;  // the window loads its language into it, as the program does
  MainWindow w;
  w.resize(1280, 860);
  w.show();
  // A click on the camera list's first entry opens it, as a person would.
  const QList<HVCamList> entries = w.ctrlPanel->camListPanel()->getCamList();
  ASSERT_FALSE(entries.isEmpty());
  w.ctrlPanel->onCamClicked(entries.first());
  ASSERT_TRUE(w.ctrlPanel->cameraOpen());
  HvCamera* cam = w.cameraSession->camera();
  ASSERT_NE(cam, nullptr);
  QSignalSpy shown(cam, &HvCamera::frameDelivered);
  ASSERT_TRUE(spinUntil([&] { return shown.count() >= 10; }, kEventWait));
  QSignalSpy stopped(cam, &HvCamera::stopedRecVideo);
  w.cameraSession->toggleRecording();
  ASSERT_TRUE(cam->isRecording());
  spinUntil([] { return false; }, 1500);
  w.cameraSession->toggleRecording();
  ASSERT_EQ(stopped.count(), 1);
  const QString video = stopped.at(0).at(1).toString();
  EXPECT_GT(QFile(video).size(), 0) << qPrintable(video);
  QSignalSpy saved(cam, &HvCamera::quickSaved);
  w.quickSaveAction->trigger();
  ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; }, kEventWait));
  EXPECT_TRUE(saved.at(0).at(1).toBool());
  EXPECT_FALSE(QImage(saved.at(0).at(0).toString()).isNull()) << qPrintable(saved.at(0).at(0).toString());
  // Every frame, three images, saved by the dialog's rules into a folder of the test's own.
  QTemporaryDir lapseDir;
  SSParam rules = w.settings().saveParams;
  rules.imagePath = lapseDir.path();
  w.autoCaptureDlg->everyFrameRadio->setChecked(true);
  w.autoCaptureDlg->countBox->setValue(3);
  w.runDialog = [&rules](QDialog& dialog) {
    if (auto* lapse = qobject_cast<HvAutoCaptureDlg*>(&dialog)) lapse->setParams(rules);
    return int(QDialog::Accepted);
  };
  QSignalSpy lapse(cam, &HvCamera::imageAutoCaptured);
  w.timeLapseAction->trigger();
  ASSERT_TRUE(spinUntil([&] { return lapse.count() >= 4; }, kEventWait));
  EXPECT_TRUE(lapse.at(3).at(0).value<QImage>().isNull());
  EXPECT_EQ(QDir(lapseDir.path()).entryList(QDir::Files).size(), 3);
  // The end of the series put the start icon back: the next click starts a new one.
  EXPECT_EQ(w.timeLapseAction->toolTip(), tr_key("ids_videostarttimelapse"));
  EXPECT_FALSE(cam->isAutoCapturing());
  spinUntil([] { return false; }, 700);  // the status bar's next update
  EXPECT_FALSE(w.ctrlPanel->capturePanel()->snapButton->text().isEmpty()) << "the picture would show no texts";
  const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-live-camera.png";
  ASSERT_TRUE(w.grab().save(shot));
  w.ctrlPanel->closeDevice();
}

}  // namespace
