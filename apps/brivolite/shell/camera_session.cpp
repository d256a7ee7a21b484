/*
 * Holds at most one camera of its own, from open() to close(), and polls it for the status texts
 * while it is open. open() picks the camera class by the entry's kind, wires its errors to the
 * control panel, adds the live tab and then opens the device. The tool bar's actions and network
 * events go through camera(), so they also reach a camera the panel opened itself.
 */
#include "camera_session.h"

#include <QAction>
#include <QTimer>

#include "hv_ctrl_panel.h"
#include "hv_ncamera.h"
#include "hv_ucamera.h"
#include "hv_view.h"
#include "lib_loader.h"
#include "main_window.h"

CameraSession::CameraSession(MainWindow* w) : window(w), statusTimer(new QTimer(this)) {
  connect(statusTimer, &QTimer::timeout, this, &CameraSession::updateStatus);
  // The control panel opens the camera of a list entry and wires its panels; the session serves the tool
  // bar and the network events of whichever camera is open.
  connect(w, &MainWindow::strelnetEvent, this, &CameraSession::forwardNetEvent);
  if (w->quickSaveAction) connect(w->quickSaveAction, &QAction::triggered, this, &CameraSession::quickSave);
}

CameraSession::~CameraSession() { close(); }

bool CameraSession::open(const HVCamList& entry) {
  // Closing first means a failed open leaves the session without a camera.
  close();
  if (!g_lib) return false;
  if (entry.kind == 1) {
    cam = std::make_unique<HvUCamera>(window->ctrlPanel->chosenDevice());
  } else if (entry.kind == 2 && g_lib->net.Strelnet_Enum) {
    static StrelnetDevice net[64];
    // The devices are listed anew, so the index is checked against the present count: with 3
    // found, only 0 to 2 pass.
    if (entry.index < 0 || entry.index >= g_lib->net.Strelnet_Enum(net, 64)) return false;
    cam = std::make_unique<HvNCamera>(net[entry.index]);
  } else {
    return false;
  }
  HvCtrlPanel* panel = window->ctrlPanel;
  connect(cam.get(), &HvCamera::sendEvent, panel, [panel](eEvent e, int v) {
    if (e == evError) emit panel->errorOccured(v);
    if (e == evWarning) emit panel->warnOccured(v);
  });
  HvVideoView* view = window->createVideoView();
  window->addViewTab(view, cam->displayName(), 0, 0, 0.0, true);
  if (cam->openDevice() != 0) {
    cam.reset();
    return false;
  }
  statusTimer->start(500);
  return true;
}

// Does nothing without a camera, so open() and the destructor may call it at any time.
void CameraSession::close() {
  if (!cam) return;
  statusTimer->stop();
  cam->closeDevice();
  cam.reset();
}

HvCamera* CameraSession::camera() const { return cam ? cam.get() : window->ctrlPanel->camera; }

void CameraSession::quickSave() {
  if (HvCamera* c = camera()) c->enableQuickSave(true);
}

void CameraSession::toggleRecording() {
  // The slot is found by name at run time, so renaming it would break this without a compile
  // error.
  if (HvCamera* c = camera()) QMetaObject::invokeMethod(c, "onRecordVideoClicked", Q_ARG(bool, !c->isRecording()));
}

void CameraSession::forwardNetEvent(uint event, uint value) {
  if (auto* net = dynamic_cast<HvNCamera*>(camera()); net && event != 1) net->postEvent(event, value);
}

void CameraSession::updateStatus() {
  // Tests the session's own camera; the panel's camera gets no status from here.
  if (!cam) return;
  HvCtrlPanel* panel = window->ctrlPanel;
  emit panel->notifyFpsInfo(cam->fpsInfo());
  emit panel->notifyRecordInfo(cam->recordInfo());
  emit panel->notifyTempInfo(cam->tempInfo());
}
