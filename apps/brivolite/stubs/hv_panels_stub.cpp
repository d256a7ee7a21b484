#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTimer>

#include "hv_ncamera.h"
#include "hv_panels.h"
#include "hv_ucamera.h"
#include "hv_view.h"
#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"

HvCtrlPanel::HvCtrlPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  cameraList = new QListWidget(this);
  cameraList->setObjectName("cameraList");
  cameraList->setMaximumHeight(120);
  layout->addWidget(new QLabel(tr_key("ids_cameralist"), this));
  layout->addWidget(cameraList);
  layout->addStretch();
  connect(this, &HvCtrlPanel::eventHotPlug, this, &HvCtrlPanel::onEventHotPlug);
  connect(cameraList, &QListWidget::itemActivated, this, [this] { openCamera(cameraList->currentRow()); });
  statusTimer = new QTimer(this);
  connect(statusTimer, &QTimer::timeout, this, &HvCtrlPanel::updateStatus);
  enumerate();
}

HvCtrlPanel::~HvCtrlPanel() { closeCamera(); }

bool HvCtrlPanel::openCamera(int row) {
  closeCamera();
  if (!g_lib || row < 0) return false;
  PylvexDeviceV2 devices[PYLVEX_MAX] = {};
  const int n = g_lib->cam.EnumV2 ? int(g_lib->cam.EnumV2(devices)) : 0;
  if (row < n) {
    cam = std::make_unique<HvUCamera>(devices[row]);
  } else if (g_lib->net.Strelnet_Enum) {
    static StrelnetDevice net[64];
    if (row - n >= g_lib->net.Strelnet_Enum(net, 64)) return false;
    cam = std::make_unique<HvNCamera>(net[row - n]);
  } else {
    return false;
  }
  connect(cam.get(), &HvCamera::sendEvent, this, [this](eEvent e, int v) {
    if (e == evError) emit errorOccured(v);
    if (e == evWarning) emit warnOccured(v);
  });
  connect(cam.get(), &HvCamera::imageAutoCaptured, this, [this](const QImage& img) {
    if (img.isNull()) toggleTimeLapse();
  });
  if (g_mw) {
    HvVideoView* view = g_mw->createVideoView();
    g_mw->addViewTab(view, cam->displayName(), 0, 0, 0.0, true);
  }
  if (cam->openDevice() != 0) {
    cam.reset();
    return false;
  }
  statusTimer->start(500);
  return true;
}

void HvCtrlPanel::closeCamera() {
  if (!cam) return;
  statusTimer->stop();
  cam->closeDevice();
  cam.reset();
  timeLapseOn = false;
}

void HvCtrlPanel::onQuickSaveImage() {
  if (cam) cam->enableQuickSave(true);
}

void HvCtrlPanel::toggleRecording() {
  if (!cam) return;
  QMetaObject::invokeMethod(cam.get(), "onRecordVideoClicked", Q_ARG(bool, !cam->isRecording()));
}

void HvCtrlPanel::toggleTimeLapse() {
  if (!cam) return;
  timeLapseOn = !timeLapseOn;
  cam->enableAutoCapture(timeLapseOn);
  if (!timeLapseOn) emit autoCaptureFinished();
}

void HvCtrlPanel::updateStatus() {
  if (!cam) return;
  emit notifyFpsInfo(cam->fpsInfo());
  emit notifyRecordInfo(cam->recordInfo());
  emit notifyTempInfo(cam->tempInfo());
}

void HvCtrlPanel::enumerate() {
  cameraList->clear();
  if (g_lib && g_lib->cam.EnumV2) {
    PylvexDeviceV2 devices[PYLVEX_MAX] = {};
    const unsigned n = g_lib->cam.EnumV2(devices);
    for (unsigned i = 0; i < n && i < PYLVEX_MAX; ++i) cameraList->addItem(QString::fromUtf8(devices[i].displayname));
  }
  if (g_lib && g_lib->net.Strelnet_Enum) {
    static StrelnetDevice devices[64];
    const int n = g_lib->net.Strelnet_Enum(devices, 64);
    for (int i = 0; i < n && i < 64; ++i) cameraList->addItem(QString::fromUtf8(devices[i].displayname));
  }
  if (cameraList->count() == 0) cameraList->addItem(tr_key("ids_nodevice"));
}

void HvCtrlPanel::notifyEvent(uint event, uint value) {
  netEvents << qMakePair(event, value);
  if (netEvents.size() > 64) netEvents.removeFirst();  // image events never stop
  if (event == 1) enumerate();
  if (auto* net = dynamic_cast<HvNCamera*>(cam.get()); net && event != 1) net->postEvent(event, value);
}

void HvCtrlPanel::onEventHotPlug(const QString&) {
  ++hotPlugCount;
  enumerate();
}

HvDockBar::HvDockBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("dockBar");
  setOrientation(Qt::Vertical);
}

void HvDockBar::addItem(HvPanel* panel) {
  QAction* a = addAction(panel->windowIcon(), panel->windowTitle());
  a->setCheckable(true);
}

HvDockTitle::HvDockTitle(int, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 2, 2, 2);
  row->addWidget(new QLabel(tr_key("ids_camera"), this));
  row->addStretch();
  auto* hide = new QToolButton(this);
  hide->setArrowType(Qt::LeftArrow);
  hide->setAutoRaise(true);
  row->addWidget(hide);
  connect(hide, &QToolButton::clicked, this, &HvDockTitle::hideDock);
}

HvAdvBar::HvAdvBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("advBar");
  setIconSize(QSize(22, 22));
  int mode = 0;  // 0 live stitching, 1 focus stacking
  for (const char* key : {"ids_stitch", "ids_edf"}) {
    QAction* a = addAction(tr_key(key));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, mode] { emit process(mode); });
    ++mode;
  }
}

void HvAdvBar::reset() {
  const QList<QAction*> modes = actions();
  for (int i = 0; i < modes.size(); ++i) {
    if (!modes[i]->isChecked()) continue;
    modes[i]->setChecked(false);
    emit process(i);
  }
}

void HvAdvBar::enableAdv(bool on) {
  for (QAction* a : actions()) a->setEnabled(on);
}
