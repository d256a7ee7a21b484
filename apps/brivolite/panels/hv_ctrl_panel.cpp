#include "hv_ctrl_panel.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstring>

#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"
#include "utilities.h"

namespace {
struct PanelSpec {
  const char* icon;
  const char* title;
};
// Header of each panel, in layout order.
constexpr PanelSpec kPanelSpecs[kPanelCount] = {
    {":/images/camera.png", "ids_cameralist"},   {":/images/res.png", "ids_capres"},
    {":/images/res.png", "ids_capres"},          {":/images/exposure.png", "ids_expandgain"},
    {":/images/exposure.png", "ids_expandgain"}, {":/images/wb.png", "ids_whitebalance"},
    {":/images/wb.png", "ids_whitebalance"},     {":/images/wb.png", "ids_whitebalance"},
    {":/images/wb.png", "ids_whitebalance"},     {":/images/wb.png", "ids_whitebalance"},
    {":/images/color.png", "ids_coloradjust"},   {":/images/light.png", "ids_power"},
    {":/images/speed.png", "ids_framerate"},     {":/images/mode.png", "ids_colorgray"},
    {":/images/mode.png", "ids_colorgray"},      {":/images/flip.png", "ids_flip"},
    {":/images/sample.png", "ids_sampling"},     {":/images/bitdepth.png", "ids_bitdepth"},
    {":/images/histogram.png", "ids_histogram"}, {":/images/dfc.png", "ids_dfc"},
    {":/images/cg.png", "ids_cvtgain"},          {":/images/cooling.png", "ids_cool"},
    {":/images/misc.png", "ids_misc"},
};

// Settings key of each stored panel state, its panel (a family's current member) and its default.
struct StateKey {
  const char* key;
  int family;  // a PanelId, or -1..-4 for the current capture, exposure, white-balance and chroma panel
  int def;
};
constexpr StateKey kStateKeys[] = {
    {"PanelCamList", kPanelCamList, 0},
    {"PanelCapture", -1, 0},
    {"PanelExposure", -2, 1},
    {"PanelWb", -3, 1},
    {"PanelColor", kPanelColor, 1},
    {"PanelChroma", -4, 1},
    {"PanelFrameSpeed", kPanelFrame, 1},
    {"PanelFlip", kPanelFlip, 1},
    {"PanelPower", kPanelPower, 1},
    {"PanelSample", kPanelSample, 1},
    {"PanelBitdepth", kPanelBitdepth, 1},
    {"PanelHist", kPanelHist, 1},
    {"PanelDfc", kPanelDfc, 1},
    {"PanelMisc", kPanelMisc, 1},
    {"PanelTec", kPanelTec, 1},
    {"PanelGain", kPanelGain, 1},
};
}  // namespace

HvTitledPanel::HvTitledPanel(const char* iconPath, const char* key, QWidget* parent)
    : HvPanel(nullptr), icon(iconPath), titleKey(key), m_pParent(parent) {
  initPanel();
}

void HvTitledPanel::initGroupBox() {
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(new QVBoxLayout);
}

HvCtrlPanel::HvCtrlPanel(QWidget* parent) : QWidget(parent), netDevices(new StrelnetDevice[64]()) {
  initSubPanels();
  initPanel();
  enablePanels(false);
  enumCamList(true);
  connect(this, &HvCtrlPanel::eventHotPlug, this, &HvCtrlPanel::onEventHotPlug);
}

HvCtrlPanel::~HvCtrlPanel() {
  closeDevice();
  delete[] netDevices;
}

void HvCtrlPanel::initSubPanels() {
  camList = new HvCamListPanel(this);
  panels[kPanelCamList] = camList;
  connect(camList, &HvCamListPanel::camClicked, this, &HvCtrlPanel::onCamClicked);
  for (int i = 1; i < kPanelCount; ++i) {
    panels[i] = new HvTitledPanel(kPanelSpecs[i].icon, kPanelSpecs[i].title, this);
    panels[i]->setVisible(current.shown[i]);
    panels[i]->setObjectName(QString("panel%1").arg(i));
  }
  for (PanelId collapsed : {kPanelNExp, kPanelTWB, kPanelColor, kPanelPower, kPanelFrame, kPanelChroma0, kPanelFlip,
                            kPanelSample, kPanelBitdepth, kPanelHist, kPanelDfc, kPanelTec, kPanelMisc, kPanelGain})
    panels[collapsed]->changePanelStatus();
  all.clear();
  for (HvPanel* p : panels) all << p;
  visible.clear();
  for (PanelId id : current.visible()) visible << panels[id];
}

void HvCtrlPanel::initPanel() {
  scroll = new QScrollArea(this);
  auto* content = new QWidget;
  content->setContentsMargins(0, 0, 0, 0);
  panelLayout = new QVBoxLayout(content);
  for (HvPanel* p : all) panelLayout->addWidget(p);
  panelLayout->addStretch(1);
  panelLayout->setSizeConstraint(QLayout::SetMinimumSize);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(1);
  scroll->setWidget(content);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setMinimumWidth(360);
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, content, qOverload<>(&QWidget::repaint));
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(1, 1, 1, 1);
  own->addWidget(scroll);
}

void HvCtrlPanel::enumCamList(bool withoutNetwork) {
  enumUCamList();
  // UVC cameras are listed once their camera kind is built.
  if (!withoutNetwork) enumNCamList();
  if (camList->getCamList().isEmpty()) camList->addCam(tr_key("ids_nodevice"), 0, 0);
}

void HvCtrlPanel::enumUCamList() {
  camList->clearCamList();
  if (!g_lib || !g_lib->cam.EnumV2) return;
  std::memset(libDevices, 0, sizeof libDevices);
  const unsigned n = g_lib->cam.EnumV2(libDevices);
  for (unsigned i = 0; i < n && i < PYLVEX_MAX; ++i)
    camList->addCam(QString::fromLatin1(libDevices[i].displayname), 1, static_cast<int>(i));
}

void HvCtrlPanel::enumNCamList() {
  if (!g_lib || !g_lib->net.Strelnet_Enum) return;
  const int n = g_lib->net.Strelnet_Enum(netDevices, 64);
  if (n <= 0) return;
  const QList<HVCamList> listed = camList->getCamList();
  if (listed.size() == 1 && listed[0].kind == 0) camList->clearCamList();
  currentNet = netDevices[0];
  // Only the first network camera is listed.
  camList->addCam(QString::fromLatin1(currentNet.displayname), 2, 0);
}

void HvCtrlPanel::onCamClicked(HVCamList entry) {
  if (cameraOpen()) return;
  if (entry.kind == 1 && entry.index >= 0 && entry.index < PYLVEX_MAX) {
    chosenLib = libDevices[entry.index];
  } else if (entry.kind == 2 && entry.index >= 0 && entry.index < 64) {
    currentNet = netDevices[entry.index];
  } else {
    return;
  }
  if (!openCamera || !openCamera(entry)) {
    closeDevice();
    emit errorOccured(0);
    return;
  }
  openEntry = entry;
}

void HvCtrlPanel::reConfigPanels(const CameraTraits& camera) {
  current = choosePanels(camera, current);
  for (int i = 0; i < kPanelCount; ++i) panels[i]->setVisible(current.shown[i]);
  visible.clear();
  for (PanelId id : current.visible()) visible << panels[id];
  if (g_mw) g_mw->reLayoutActions();
  loadPanelsStatus();
}

void HvCtrlPanel::closeDevice() {
  savePanelsStatus();
  if (cameraOpen()) {
    openEntry = {};
    if (closeCamera) closeCamera();
  }
  enablePanels(false);
}

void HvCtrlPanel::closeView(int viewType) {
  if (viewType == 0) closeDevice();
}

void HvCtrlPanel::enablePanels(bool on) {
  panelsEnabled = on;
  for (int i = kPanelNCapture; i < kPanelCount; ++i) panels[i]->setEnable(on);
}

void HvCtrlPanel::reLayoutPanels() {
  for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) panelLayout->insertWidget(0, all[i]);
  for (HvPanel* p : visible) p->setVisible(true);
}

static HvPanel* stateOwner(const std::array<HvPanel*, kPanelCount>& panels, const PanelChoice& c, int family) {
  switch (family) {
    case -1:
      return panels[c.capture];
    case -2:
      return panels[c.exposure];
    case -3:
      return panels[c.whiteBalance];
    case -4:
      return panels[c.chroma];
    default:
      return panels[family];
  }
}

void HvCtrlPanel::savePanelsStatus() {
  for (const StateKey& k : kStateKeys)
    cfgWrite("PanelStatus", k.key, stateOwner(panels, current, k.family)->isCollapse() ? 1 : 0);
}

void HvCtrlPanel::loadPanelsStatus() {
  for (const StateKey& k : kStateKeys) {
    HvPanel* p = stateOwner(panels, current, k.family);
    const bool collapsed = cfgRead("PanelStatus", k.key, k.def, 0, 1) != 0;
    if (collapsed != p->isCollapse()) p->changePanelStatus();
  }
  enablePanels(true);
}

void HvCtrlPanel::onEventHotPlug(const QString&) {
  ++hotPlugCount;
  QList<int> before, after;
  for (const HVCamList& e : camList->getCamList()) before << e.kind;
  enumCamList(false);
  for (const HVCamList& e : camList->getCamList()) after << e.kind;
  if (cameraGone(before, after) && cameraOpen()) {
    closeDevice();
    emit errorOccured(2);
  }
}

void HvCtrlPanel::notifyEvent(uint event, uint value) {
  netEvents << qMakePair(event, value);
  if (event == 1) onEventEnum();
}

void HvCtrlPanel::onEventEnum() {
  int n = 0;
  if (g_lib && g_lib->net.Strelnet_Enum) n = g_lib->net.Strelnet_Enum(netDevices, 64);
  if (openEntry.kind == 2) {
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
      found = std::strncmp(netDevices[i].id, currentNet.id, sizeof currentNet.id) == 0;
    if (!found) {
      closeDevice();
      emit errorOccured(2);
    }
  }
  enumCamList(false);
}
