#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "hv_panels.h"
#include "lib_loader.h"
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
  enumerate();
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
  if (event == 1) enumerate();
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
