/*
 * Answers the camera side by reading the main window through g_mw afresh on each call, so no
 * setting is cached here. Where the window, its view or a dialog is missing, the caller gets a
 * neutral value instead.
 */
#include "app_camera_host.h"

#include "app_processing_host.h"
#include "hv_trigger_dialogs.h"
#include "hv_view.h"
#include "main_window.h"
#include "measure_controller.h"
#include "measure_manager.h"

// Null also when the current tab holds another kind of view, since the cast then fails.
FrameSink* AppCameraHost::liveView() { return g_mw ? qobject_cast<HvVideoView*>(g_mw->currentView) : nullptr; }

QString AppCameraHost::saveFileName(bool video) { return g_mw ? g_mw->getSaveFileName(video) : QString(); }

// -1 means there is no dialog to ask.
int AppCameraHost::autoCaptureInterval() {
  return g_mw && g_mw->autoCaptureDlg ? g_mw->autoCaptureDlg->interval() : -1;
}

int AppCameraHost::autoCaptureCount() { return g_mw && g_mw->autoCaptureDlg ? g_mw->autoCaptureDlg->count() : -1; }

// The calibration in force, as the measurements of the live view use it.
double AppCameraHost::resolution() { return g_mw && g_mw->measureCtl ? g_mw->measureCtl->getResolution() : 0.0; }

bool AppCameraHost::measureWithLayer() { return g_mw && g_mw->settings().measureWithLayer; }

QList<HvShape*> AppCameraHost::currentShapes() {
  HvMeasureManager* m = g_mw && g_mw->currentView ? g_mw->currentView->getMManager() : nullptr;
  return m ? m->getShapeListRef() : QList<HvShape*>();
}

IOParam AppCameraHost::ioParam() { return g_mw ? g_mw->settings().ioParam : IOParam(); }

// The static host is built on the first call and outlives it; callers share it and must not delete
// it.
ProcessingHost* AppCameraHost::processing() {
  static AppProcessingHost host;
  return &host;
}
