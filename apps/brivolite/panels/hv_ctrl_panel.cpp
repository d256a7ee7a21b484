/*
 * Owns the column of panels and the one open camera, and carries values between them. Enumeration
 * fills the camera list; a clicked entry is resolved to its device record and opened, then the
 * panels that suit the camera are chosen, connected and loaded with its parameters, in that order.
 * From then on the camera's events come in through handleEvent(), which writes to the panels. The
 * pointers capture, exposure and currentWb name the family members in use and change with each
 * reConfigPanels(). Errors, unplugging and closing the live view all go through closeDevice().
 */
#include "hv_ctrl_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aux_rect_rules.h"
#include "hv_camera_panels.h"
#include "hv_device_panels.h"
#include "hv_dfc_panel.h"
#include "hv_hist_panel.h"
#include "hv_trigger_panel.h"
#include "hv_wb_panels.h"
#include "hv_exp_time_dialog.h"
#include "hv_picture_panels.h"
#include "hv_ncamera.h"
#include "hv_scamera.h"
#include "hv_ucamera.h"
#include "hv_trigger_dialogs.h"
#include "hv_view.h"
#include "image_save.h"
#include "lib_loader.h"
#include "map_loader.h"
#include "utilities.h"

namespace {
// The table below is indexed by PanelId, so its rows must stay in the order of that enum.
// initSubPanels() reads a row when a slot has no panel class of its own.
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
  // Used when no state is stored: 1 is collapsed, 0 is expanded.
  int def;
};
// Members of a family share one key. A user who collapses the plain exposure panel therefore finds
// the low-light one collapsed as well when another camera brings it up.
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

// The trailing parentheses zero the device records. The size 64 is also the limit passed to
// Strelnet_Enum and the bound checked in onCamClicked(), so the three must change together.
HvCtrlPanel::HvCtrlPanel(QWidget* parent) : QWidget(parent), netDevices(new StrelnetDevice[64]()) {
  // The order matters: initPanel() lays out the list that initSubPanels() fills, and
  // enablePanels() and enumCamList() use the panels themselves.
  initSubPanels();
  initPanel();
  enablePanels(false);
  enumCamList(true);
  connect(this, &HvCtrlPanel::eventHotPlug, this, &HvCtrlPanel::onEventHotPlug);
}

HvCtrlPanel::~HvCtrlPanel() {
  // Closing stores the collapse states, so it has to happen while the panels exist. They are child
  // widgets and are deleted only after this body has finished.
  closeDevice();
  delete[] netDevices;
}

void HvCtrlPanel::initSubPanels() {
  camList = new HvCamListPanel(this);
  panels[kPanelCamList] = camList;
  connect(camList, &HvCamListPanel::camClicked, this, &HvCtrlPanel::onCamClicked);
  // plainCapture and trigger keep naming their own panels, while capture moves between the two;
  // exposure and plainExposure work the same way.
  panels[kPanelNCapture] = capture = plainCapture = new HvNCapturePanel(this);
  panels[kPanelTrigger] = trigger = new HvTriggerPanel(this);
  panels[kPanelNExp] = exposure = plainExposure = new HvNExpPanel(this);
  panels[kPanelLLExp] = llExposure = new HvLLExpPanel(this);
  panels[kPanelTWB] = whiteBalance = new HvTWBPanel(this);
  currentWb = whiteBalance;
  panels[kPanelAWB] = awb = new HvAWBPanel(this);
  panels[kPanelRGBWB0] = rgbWb[0] = new HvRGBWBPanel(this, false);
  panels[kPanelRGBWB1] = rgbWb[1] = new HvRGBWBPanel(this, true);
  panels[kPanelROIWB] = roiWb = new HvROIWBPanel(this);
  panels[kPanelFlip] = flip = new HvFlipPanel(this);
  panels[kPanelTec] = tec = new HvTecPanel(this);
  panels[kPanelGain] = gain = new HvGainPanel(this);
  panels[kPanelFrame] = frame = new HvFramePanel(this);
  panels[kPanelPower] = power = new HvPowerPanel(this);
  panels[kPanelSample] = sample = new HvSamplePanel(this);
  panels[kPanelBitdepth] = bitdepth = new HvBitdepthPanel(this);
  panels[kPanelColor] = color = new HvColorPanel(this);
  panels[kPanelChroma0] = chroma[0] = new HvChromaPanel(this, false);
  panels[kPanelChroma1] = chroma[1] = new HvChromaPanel(this, true);
  panels[kPanelMisc] = misc = new HvMiscPanel(this);
  panels[kPanelHist] = hist = new HvHistPanel(this);
  panels[kPanelDfc] = dfc = new HvDfcPanel(this);
  for (int i = 1; i < kPanelCount; ++i) {
    // A slot that no line above has filled gets a plain titled panel, so later code can index the
    // array without null checks.
    if (!panels[i]) panels[i] = new HvTitledPanel(kPanelSpecs[i].icon, kPanelSpecs[i].title, this);
    panels[i]->setVisible(current.shown[i]);
    panels[i]->setObjectName(QString("panel%1").arg(i));
  }
  // changePanelStatus() flips the state rather than setting it, so an id listed twice would end up
  // expanded again. loadPanelsStatus() later brings the current panels to their stored state.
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
  // Every panel stays in the layout for good, in PanelId order; choosing panels for a camera only
  // changes their visibility.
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

// enumUCamList() empties the list and must come first; the other two only append to it. The
// placeholder is added last, when no kind has produced an entry.
void HvCtrlPanel::enumCamList(bool withoutNetwork) {
  enumUCamList();
  enumSCamList();
  if (!withoutNetwork) enumNCamList();
  if (camList->getCamList().isEmpty()) camList->addCam(tr_key("ids_nodevice"), 0, 0);
}

void HvCtrlPanel::enumUCamList() {
  // Cleared before the library check, so old entries disappear even when the library cannot be
  // used.
  camList->clearCamList();
  if (!g_lib || !g_lib->cam.EnumV2) return;
  std::memset(libDevices, 0, sizeof libDevices);
  const unsigned n = g_lib->cam.EnumV2(libDevices);
  // Bounded by the array as well as by the reported count. The loop index is stored in the entry
  // and later picks the record from libDevices.
  for (unsigned i = 0; i < n && i < PYLVEX_MAX; ++i)
    camList->addCam(QString::fromLatin1(libDevices[i].displayname), 1, static_cast<int>(i));
}

void HvCtrlPanel::enumSCamList() {
  HvSCameraF* factory = HvSCameraF::instance();
  // Emptied before the early return, so a missing factory leaves no devices from the previous run
  // behind.
  uvcDevices.clear();
  if (!factory || !HvSCameraF::m_pSCam) return;
  // This runs at each enumeration. Without UniqueConnection every pass would add a connection, and
  // one hot-plug event would then run the slot several times.
  connect(factory, &HvSCameraF::scmosHotPlug, this, &HvCtrlPanel::onEventHotPlug, Qt::UniqueConnection);
  uvcDevices = HvSCameraF::m_pSCam->enumSCMOSDevice();
  for (size_t i = 0; i < uvcDevices.size(); ++i)
    camList->addCam(QString::fromStdString(uvcDevices[i].name), 3, static_cast<int>(i));
}

void HvCtrlPanel::enumNCamList() {
  if (!g_lib || !g_lib->net.Strelnet_Enum) return;
  const int n = g_lib->net.Strelnet_Enum(netDevices, 64);
  if (n <= 0) return;
  const QList<HVCamList> listed = camList->getCamList();
  // A list holding just the placeholder is emptied first, so that "no device" does not stand next
  // to a real camera.
  if (listed.size() == 1 && listed[0].kind == 0) camList->clearCamList();
  currentNet = netDevices[0];
  // Only the first network camera is listed.
  camList->addCam(QString::fromLatin1(currentNet.displayname), 2, 0);
}

void HvCtrlPanel::onCamClicked(HVCamList entry) {
  if (cameraOpen()) {
    // One camera at a time: its own entry brings its live tab forward, another says what to do.
    if (!host) return;
    if (entry == openEntry)
      host->showLiveTab();
    else
      host->showMessage(MapLoader::fill(tr_key("ids_closecamerafirst"), {openEntry.name, entry.name}));
    return;
  }
  if (entry.kind == 1 && entry.index >= 0 && entry.index < PYLVEX_MAX) {
    // The record is copied because the next enumeration overwrites the tables; an index alone
    // could then mean another device. The placeholder, or an index outside its table, falls
    // through to the return below without touching the open state.
    chosenLib = libDevices[entry.index];
  } else if (entry.kind == 2 && entry.index >= 0 && entry.index < 64) {
    currentNet = netDevices[entry.index];
  } else if (entry.kind == 3 && entry.index >= 0 && entry.index < static_cast<int>(uvcDevices.size())) {
    chosenUvc = uvcDevices[static_cast<size_t>(entry.index)];
  } else {
    return;
  }
  openEntry = entry;
  // When openCamera is set it replaces openDevice() altogether, including the live tab and the
  // status timer that openDevice() creates.
  if (!(openCamera ? openCamera(entry) : openDevice(entry))) {
    // A failed open may already have created the camera object and the timer; closeDevice()
    // releases whatever is there.
    closeDevice();
    emit errorOccured(0);
    return;
  }
  // A test's opener may hand over its own camera object: its panels are chosen and wired as for a real one.
  if (openCamera && camera) configurePanels();
}

void HvCtrlPanel::configurePanels() {
  // The order below is fixed: reConfigPanels() selects the panels and fills the resolution boxes,
  // connectSignals() binds to the selected panels, and reSetParamRange() sets indexes in the boxes
  // just filled.
  CameraTraits traits = traitsOf(*camera);
  // traitsOf() sees only the camera object; the network flags are in the device record and are
  // added here.
  if (traits.kind == 2) traits.networkFlags = currentNet.flag;
  reConfigPanels(traits);
  connectSignals();
  reSetParamRange();
}

CameraTraits HvCtrlPanel::traitsOf(const HvCamera& cam) {
  CameraTraits t;
  t.kind = cam.camType();
  t.wbSupported = cam.isWBSupp();
  // The cast gives null for other camera classes, which leaves extensionUnit at its default.
  if (auto* uvc = qobject_cast<const HvSCamera*>(&cam)) t.extensionUnit = uvc->xuCtrl();
  for (int i = 0; i < kParamCount; ++i)
    if (paramKey(i) && cam.currentParams()[i].supported) t.supported << QString::fromLatin1(paramKey(i));
  return t;
}

bool HvCtrlPanel::openDevice(const HVCamList& entry) {
  if (!host) return false;
  if (entry.kind == 1) {
    camera = new HvUCamera(chosenLib);
  } else if (entry.kind == 2) {
    camera = new HvNCamera(currentNet);
  } else if (entry.kind == 3) {
    camera = new HvSCamera(chosenUvc.id, QString::fromStdString(chosenUvc.name));
  } else {
    return false;
  }
  statusTimer = new QTimer(this);
  statusTimer->setInterval(1000);
  connect(statusTimer, &QTimer::timeout, this, &HvCtrlPanel::onShowVideoInfo);
  // Returning here leaves the camera and the timer in place; the caller's closeDevice() cleans
  // them up.
  if (camera->openDevice() != 0) return false;
  HvVideoView* view = host->openLiveTab(camera->displayName(), camera->frameWidth(), camera->frameHeight());
  host->enableCameraActions(true);
  configurePanels();
  // Needs both the live tab and the chosen panels, so it follows openLiveTab() and
  // configurePanels().
  onAuxRectChanged();
  if (view) connect(view, &HvVideoView::auxRectChanged, camera, &HvCamera::onAuxRectChanged);
  if (!hist->isCollapse()) installHistogram();
  statusTimer->start(1000);
  return true;
}

void HvCtrlPanel::connectSignals() {
  // Removing the old connections first makes a repeated call harmless; otherwise each event would
  // be handled twice.
  disConnectSignals();
  if (!camera) return;
  // Passing this as the context makes the lambda removable by camera->disconnect(this).
  connect(camera, &HvCamera::sendEvent, this, [this](eEvent e, int v) { handleEvent(e, v); });
  connectPanels();
  // A snapshot becomes a new untitled image tab behind the live one.
  connect(camera, &HvCamera::imageCaptured, this, [this](QImage image) {
    if (host && !image.isNull()) host->showSnapshot(image);
  });
  connect(camera, &HvCamera::multiTriggerd, this, [this](QImage image) {
    if (host) host->showTriggered(image);
  });
  if (auto* cam = qobject_cast<HvUCamera*>(camera))
    connect(cam, &HvUCamera::tempTintArrived, whiteBalance, [this](int temperature, int tint) {
      whiteBalance->setTempValue(unsigned(temperature), 0, 0);
      whiteBalance->setTintValue(unsigned(tint), 0, 0);
    });
  connect(camera, &HvCamera::imageAutoCaptured, this, &HvCtrlPanel::onImageAutoCaptured);
  connect(camera, &HvCamera::quickSaved, this, &HvCtrlPanel::onQuickSaved);
  // The region rectangles follow the camera (which reports them again when their panels collapse or expand, connectPanels)
  // and the auto-exposure switch that the exposure region belongs to.
  connect(camera, &HvCamera::auxRectChanged, this, &HvCtrlPanel::onAuxRectChanged);
  connect(exposure, &HvNExpPanel::autoExpStateChanged, this, [this] { onAuxRectChanged(); });
  // The trigger panel has its own auto-exposure switch, which matters only while that panel is the
  // current capture panel.
  if (capture == trigger) connect(trigger, &HvTriggerPanel::aexpStateChanged, this, [this] { onAuxRectChanged(); });
}

void HvCtrlPanel::disConnectSignals() {
  if (!camera) return;
  camera->disconnect(this);
  for (HvPanel* p : all) {
    camera->disconnect(p);
    p->disconnect(camera);
    // The camera list is spared because its click connection is made once, in initSubPanels(), and
    // has to outlive each camera.
    if (p != camList) p->disconnect(this);
  }
  // The boxes and buttons are senders in their own right, so disconnecting the panel does not
  // cover them. Both capture panels are handled, whichever is current.
  for (HvNCapturePanel* cap : {plainCapture, static_cast<HvNCapturePanel*>(trigger)})
    for (QObject* from :
         std::initializer_list<QObject*>{cap->previewBox, cap->snapBox, cap->snapButton, cap->recordButton})
      from->disconnect(camera);
  this->disconnect(camera);
}

void HvCtrlPanel::onAuxRectChanged() {
  if (!camera || !host) return;
  QRect exp, wb;
  camera->getRects(exp, wb);
  HvVideoView* view = host->liveTab();
  if (!view) return;
  // The view gets the geometry even for a rectangle that is hidden further down. Visibility is
  // worked out separately by auxRectsHidden() from the panel states and what the camera supports.
  view->setAuxRect(eAuxRectExp, exp);
  view->setAuxRect(eAuxRectWB, wb);
  AuxRectInputs in;
  in.triggerCapable = current.triggerCapable;
  in.captureCollapsed = panels[current.capture]->isCollapse();
  in.expRoiSupported = camera->isEXPROISupp();
  in.expExpanded = !panels[current.exposure]->isCollapse();
  in.triggerMode = capture->isTriggerMode();
  in.captureAutoExp = capture->isAutoExp();
  in.expAutoExp = exposure->autoBox->isChecked();
  in.wbSupported = camera->isWBSupp();
  in.wbRoiSupported = camera->isWBROISupp();
  in.wbExpanded = !panels[current.whiteBalance]->isCollapse();
  in.wbRoi = currentWb->isROi();
  const AuxRectHidden hidden = auxRectsHidden(in);
  view->hideAuxRect(eAuxRectExp, hidden.exposure);
  view->hideAuxRect(eAuxRectWB, hidden.whiteBalance);
}

// There are three outcomes: the image was not saved, all was saved, or the image was saved and
// problemKey names what was not. Full success shows only in the status line; the other two also
// raise a message.
void HvCtrlPanel::onQuickSaved(const QString& path, bool imageSaved, const QString& problemKey, const QString& why) {
  if (!host) return;
  if (!imageSaved) {
    const QString text = saveFailedText(path, why);
    host->showStatus(text);
    host->showMessage(text);
    return;
  }
  const QString saved = MapLoader::fill(tr_key("ids_quicksaved"), {path});
  if (problemKey.isEmpty()) {
    host->showStatus(saved);
    return;
  }
  // The image is in the file, its measurements are not: say both.
  const QString text = saved + " " + tr_key(problemKey.toLatin1().constData());
  host->showStatus(text);
  host->showMessage(text);
}

void HvCtrlPanel::setIOControlParams(const IOParam& param) {
  if (camera) camera->setIOControl(param);
}

void HvCtrlPanel::resetTriggerCounter() {
  if (camera) camera->resetCounter();
}

void HvCtrlPanel::onImageAutoCaptured(QImage image) {
  // An image that arrives after the time lapse has ended is ignored. A null image during it ends
  // the run.
  if (!camera || !camera->isAutoCapturing()) return;
  if (image.isNull()) {
    emit autoCaptureFinished();
    return;
  }
  const QString name = host ? host->timeLapseFileName() : QString();
  // Also covers a missing host, which yields an empty name; the code below can therefore use host
  // unchecked.
  if (name.isEmpty()) return;
  QString why;
  if (saveImageFile(name, image, camera ? camera->fitsCards() : FitsCards(), &why)) {
    host->showStatus(MapLoader::fill(tr_key("ids_quicksaved"), {name}));
    return;
  }
  // A folder that takes no more files takes no later image either: the capture stops and says why.
  const QString text = saveFailedText(name, why) + " " + tr_key("ids_timelapsestopped");
  host->showStatus(text);
  // Emitted before showMessage(), so the end of the capture does not wait for the message.
  emit autoCaptureFinished();
  host->showMessage(text);
}

void HvCtrlPanel::reSetParamRange() {
  if (!camera) return;
  const CameraParam& p = camera->currentParams();
  // Slider positions are not exposure times: the camera converts both the range and the value,
  // while the label takes the time itself.
  const stParam& t = p[kExposureTime];
  int smin = 0, smax = 0;
  camera->getExpSliderRange(long(t.min), long(t.max), &smin, &smax);
  exposure->setAutoExp(p[kAutoExposureEnable].value != 0);
  exposure->setExpTimeValue(camera->real2Slider(long(t.value)), smin, smax);
  exposure->setExpTimeLabel(unsigned(t.value));
  exposure->setGainValue(int(p[kExposureAGain].value), int(p[kExposureAGain].min), int(p[kExposureAGain].max));
  exposure->setGainLabel(int(p[kExposureAGain].value));
  exposure->setTargetValue(int(p[kAutoExposureTarget].value), int(p[kAutoExposureTarget].min),
                           int(p[kAutoExposureTarget].max));
  // Low-light compensation is offered only while auto exposure is off.
  exposure->enableLLC(p[kExposureComp].supported && p[kAutoExposureEnable].value == 0);
  exposure->setLLC(p[kExposureComp].value != 0);
  loadCaptureParams(p);
  loadWhiteBalanceParams(p);
  hist->setHistMode(int(p[kMonochromeEnable].value));
  flip->setHFlipChecked(p[kHFlip].value != 0);
  flip->setVFlipChecked(p[kVFlip].value != 0);
  color->enableHue(p[kHue].supported);
  color->enableSat(p[kSaturation].supported);
  color->enableBri(p[kBrightness].supported);
  color->enableCont(p[kContrast].supported);
  color->enableGamma(p[kGamma].supported);
  using ColorSetter = void (HvColorPanel::*)(unsigned, unsigned, unsigned);
  // Pairs each parameter with its setter, so one loop can pass value, minimum and maximum for all
  // five.
  const std::pair<int, ColorSetter> colorSetters[] = {{kHue, &HvColorPanel::setHueValue},
                                                      {kSaturation, &HvColorPanel::setSatValue},
                                                      {kBrightness, &HvColorPanel::setBriValue},
                                                      {kContrast, &HvColorPanel::setContValue},
                                                      {kGamma, &HvColorPanel::setGammaValue}};
  for (const auto& [i, set] : colorSetters) (color->*set)(unsigned(p[i].value), unsigned(p[i].min), unsigned(p[i].max));
  for (HvChromaPanel* c : chroma) c->setColorModeChecked(p[kMonochromeEnable].value == 0);
  frame->setFrameSpeedValue(unsigned(p[kFrameSpeed].value), unsigned(p[kFrameSpeed].min), unsigned(p[kFrameSpeed].max));
  sample->setSubSampleMode(int(p[kBinSkip].value), true);
  bitdepth->setBitdepthMode(int(p[kBitDepth].max), int(p[kBitDepth].value), true);
  power->setChecked(int(p[kPowerFrequency].value), true);
  tec->enableTecOn(p[kTecSwitch].supported);
  tec->enableFanSpeedSet(p[kFanSpeedValue].supported);
  tec->setTemp(int(p[kTargetTemperature].value), 0, 0);
  tec->setTecOn(p[kTecSwitch].value != 0);
  tec->setFanSpeedValue(unsigned(p[kFanSpeedValue].value), unsigned(p[kFanSpeedValue].min),
                        unsigned(p[kFanSpeedValue].max));
  misc->setSharpnessValue(int(p[kSharpness].value), int(p[kSharpness].min), int(p[kSharpness].max));
  misc->setDenoiseValue(int(p[kDenoise].value), int(p[kDenoise].min), int(p[kDenoise].max));
  gain->setGainMode(int(p[kConversionGain].max), int(p[kConversionGain].value), true);
  // Showing the camera's resolution must not look like a request to change it. Both blockers last
  // until the function returns.
  const QSignalBlocker quiet(capture->previewBox);
  capture->previewBox->setCurrentIndex(int(p[kPreviewResolution].value));
  const QSignalBlocker quietSnap(capture->snapBox);
  capture->snapBox->setCurrentIndex(int(p[kSnapResolution].value));
  capture->snapBox->setEnabled(camera->separateStill());
  // Correction starts switched off when parameters are loaded, and can be switched on only if the
  // camera already has a finished dark frame.
  dfc->setCheckBoxChecked(false);
  dfc->setCheckBoxEnabled(camera->dfcObject() && camera->dfcObject()->isDfcReady());
}

// Brings a camera event to the panels. Setters called with 0, 0 keep the range loaded by
// reSetParamRange(). The label events change only text, while the ByCamera events also move the
// sliders. Most values go to both exposure and capture, since the trigger panel may be showing
// exposure controls too.
void HvCtrlPanel::handleEvent(int event, int value) {
  switch (event) {
    case evExposureTimeLabel:
      // lastExpTime is shared with the next case, so a time already shown by either event is not
      // shown again.
      if (value == lastExpTime) return;
      lastExpTime = value;
      exposure->setExpTimeLabel(unsigned(value));
      capture->setExpTimeLabel(unsigned(value));
      return;
    case evExposureTimeByCamera: {
      // Compared after snapping to the light source's grid.
      const long t = formatExpTime(value);
      if (t == lastExpTime) return;
      lastExpTime = t;
      if (camera) {
        const int pos = camera->real2Slider(t);
        exposure->setExpTimeValue(pos, 0, 0);
        capture->setExpTimeValue(pos, 0, 0);
      }
      exposure->setExpTimeLabel(unsigned(t));
      capture->setExpTimeLabel(unsigned(t));
      return;
    }
    case evGainLabel:
      exposure->setGainLabel(value);
      capture->setExpGainLabel(value);
      return;
    case evGainByCamera:
      exposure->setGainValue(value, 0, 0);
      exposure->setGainLabel(value);
      capture->setExpGainValue(value, 0, 0);
      capture->setExpGainLabel(value);
      return;
    case evAutoExposure:
      exposure->setAutoExp(value != 0);
      capture->setAutoExp(value != 0);
      return;
    case evAutoExposureTarget:
      exposure->setTargetValue(value, 0, 0);
      capture->setExpTgtValue(value, 0, 0);
      return;
    case evLowLightComp:
      exposure->setLLC(value != 0);
      return;
    case evDarkFrameDiscarded:
      dfc->setCheckBoxChecked(false);
      dfc->setCheckBoxEnabled(false);
      return;
    case evTemperature:
      currentWb->setTempValue(unsigned(value), 0, 0);
      return;
    case evTint:
      currentWb->setTintValue(unsigned(value), 0, 0);
      return;
    case evAutoWhiteBalance:
      currentWb->setAutoWB(value);
      return;
    case evWhiteBalanceMode:
      // In mode 0 red and blue can be adjusted and reset by hand, mode 1 locks them along with the
      // buttons, and mode 2 leaves only the push button usable.
      if (value == 0) {
        currentWb->enableWBB(true);
        currentWb->enableWBR(true);
        currentWb->enableBtnDft(true);
        currentWb->enableBtnPush(false);
      } else if (value == 1) {
        currentWb->enableWBB(false);
        currentWb->enableWBR(false);
        currentWb->enableBtns(false);
      } else if (value == 2) {
        currentWb->enableWBB(false);
        currentWb->enableWBR(false);
        currentWb->enableBtnDft(false);
        currentWb->enableBtnPush(true);
      }
      return;
    case evGainR:
      currentWb->setWBRValue(unsigned(value), 0, 0);
      return;
    case evGainG:
      currentWb->setWBGValue(unsigned(value), 0, 0);
      return;
    case evGainB:
      currentWb->setWBBValue(unsigned(value), 0, 0);
      return;
    case evHistogramMode:
      hist->setHistMode(value);
      return;
    case evHistogramChannel:
      hist->setHistogramChannel(static_cast<unsigned char>(value));
      return;
    case evPreviewResolution:
      if (!camera) return;
      // A still taken at the preview size follows the preview.
      if (!camera->separateStill()) capture->setSnapBoxIndex(int(camera->currentParams()[kPreviewResolution].value));
      // The histogram is installed again for the new preview, but only while its panel is
      // expanded.
      if (!hist->isCollapse()) installHistogram();
      return;
    case evTriggerDone:
      capture->triggerDone();
      return;
    case evWaitDialog: {
      // exec() runs its own event loop, so other events can be delivered before this case returns.
      HvTimerDialog wait(nullptr);
      wait.startTimer(value);
      wait.exec();
      return;
    }
    case evHue:
      color->setHueValue(unsigned(value), 0, 0);
      return;
    case evSaturation:
      color->setSatValue(unsigned(value), 0, 0);
      return;
    case evGamma:
      color->setGammaValue(unsigned(value), 0, 0);
      return;
    case evContrast:
      color->setContValue(unsigned(value), 0, 0);
      return;
    case evBrightness:
      color->setBriValue(unsigned(value), 0, 0);
      return;
    case evSharpness:
      misc->setSharpnessValue(value, 0, 0);
      return;
    case evDenoise:
      misc->setDenoiseValue(value, 0, 0);
      return;
    case evLightFrequency:
      power->setChecked(value, true);
      return;
    case evBinSkip:
      sample->setSubSampleMode(value, true);
      return;
    case evRepaintPanel: {
      if (camera) capture->setRecordState(camera->isRecording());
      // The event value is an index into this array, so its order is part of the event's meaning.
      // Values outside 0..4 repaint nothing.
      HvPanel* const repainted[] = {capture, exposure, currentWb, color, misc};
      if (value >= 0 && value < 5) repainted[value]->repaint();
      return;
    }
    default:
      break;
  }
  // A removed camera also loses its live tab through cameraRemoved(). Other errors close the
  // device, leave the tab alone and pass the code on.
  if (event != evError) return;
  if (value == errRemoved) {
    cameraRemoved();
    return;
  }
  closeDevice();
  emit errorOccured(value);
}

// Rounds a time to the nearest multiple of expStep. With a step of 1000, 12345 becomes 12845 and
// then 12000, while 12600 becomes 13100 and then 13000. With a minimum of 244, 300 first rounds to
// 0 and is then raised one step to 1000. The listed camera kinds, and the case of no camera, get
// the time back unchanged.
long HvCtrlPanel::formatExpTime(const long& t) const {
  if (!camera) return t;
  const int kind = camera->camType();
  if (kind == 6 || kind == 4 || kind == 5 || kind == 3) return t;
  const CameraParam& p = camera->currentParams();
  const double lo = double(p[kExposureTime].min);
  // When the camera supports the trigger switch, this fixed upper limit replaces its own maximum.
  const double hi = p[kTriggerSwitch].supported ? 5000000.0 : double(p[kExposureTime].max);
  const double s = double(expStep);
  double x = std::trunc(double(t) + s * 0.5);
  x -= std::fmod(x, s);
  // One step at most: a range narrower than a step keeps its result outside.
  if (x < lo) x += s;
  if (x > hi) x -= s;
  return long(x);
}

void HvCtrlPanel::onExpTimeStepChanged(float step) {
  if (!camera) return;
  const int kind = camera->camType();
  if (kind == 4 || kind == 5 || kind == 3) return;
  // The step arrives in milliseconds and is kept in whole microseconds: 0.5 becomes 500. The floor
  // of 1 below keeps the divisor in formatExpTime() from being zero.
  expStep = static_cast<long long>(double(step) * 1000.0);
  if (expStep < 1) expStep = 1;
  // The current time is moved onto the new grid at once, and the result goes to the slider and to
  // the camera.
  const long t = formatExpTime(long(camera->currentParams()[kExposureTime].value));
  exposure->setExpTimeValue(camera->real2Slider(t), 0, 0);
  camera->onExpTimeValueChanged(int(t));
}

void HvCtrlPanel::cameraRemoved() {
  closeDevice();
  if (host) host->closeLiveTab();
  emit errorOccured(errRemoved);
}

void HvCtrlPanel::onShowVideoInfo() {
  // The timer ticks every second, but nothing is reported while another tab is in front.
  if (!camera || !host || !host->currentLiveTab()) return;
  emit notifyFpsInfo(camera->fpsInfo());
  emit notifyTempInfo(camera->tempInfo());
  emit notifyRecordInfo(camera->recordInfo());
  emit notifyProfileInfo();
}

void HvCtrlPanel::reConfigPanels(const CameraTraits& traits) {
  // The previous choice is passed in along with the traits. The casts below rely on each id in the
  // result belonging to its own family.
  current = choosePanels(traits, current);
  capture = static_cast<HvNCapturePanel*>(panels[current.capture]);
  exposure = static_cast<HvNExpPanel*>(panels[current.exposure]);
  // Has to be set before reSetParamRange() writes the exposure label, which depends on the unit.
  exposure->m_bMsUnit = current.msUnit;
  currentWb = static_cast<HvWBPanel*>(panels[current.whiteBalance]);
  for (int i = 0; i < kPanelCount; ++i) panels[i]->setVisible(current.shown[i]);
  visible.clear();
  for (PanelId id : current.visible()) visible << panels[id];
  if (host) host->panelsChanged();
  // Both boxes are refilled from the same list in the same order, so an index means the same size
  // in each.
  capture->clearComBox();
  if (camera)
    for (const QSize& s : camera->resolutions()) {
      capture->appendSnapRes(QString("%1 x %2").arg(s.width()).arg(s.height()));
      capture->appendPreviewRes(QString("%1 x %2").arg(s.width()).arg(s.height()));
    }
  // Comes last because the stored states apply to the members just selected. It also enables the
  // panels.
  loadPanelsStatus();
}

void HvCtrlPanel::closeDevice() {
  // Saved first, while current still names the panels used with this camera. The function also
  // runs with no camera open, from the destructor for one, so the steps that need a camera check
  // for it.
  savePanelsStatus();
  capture->triggerDone();
  if (host) host->enableCameraActions(false);
  delete statusTimer;
  statusTimer = nullptr;
  if (cameraOpen()) {
    openEntry = {};
    if (closeCamera) closeCamera();
  }
  if (camera) {
    camera->closeDevice();
    // Must run before the pointer is cleared, since disConnectSignals() does nothing without a
    // camera. Events sent during closeDevice() on the line above still arrive.
    disConnectSignals();
    // Closing can run inside the delivery of the camera's own event.
    camera->deleteLater();
    camera = nullptr;
  }
  // Follows the clearing of camera, so enableUI() for the snapshot box no longer asks it about
  // separate stills.
  enablePanels(false);
}

void HvCtrlPanel::onProcess(int mode) {
  if (camera) camera->doProcess(static_cast<eAdvMode>(mode));
}

void HvCtrlPanel::closeView(int viewType) {
  if (viewType == 0) {
    closeDevice();
    capture->clearComBox();
  } else if (viewType == 2 && host) {
    host->processingClosed(camera != nullptr);
  }
}

void HvCtrlPanel::enablePanels(bool on) {
  panelsEnabled = on;
  // Item 2, the snapshot box, is left out because it also depends on whether the camera takes
  // separate stills. The plain capture panel ignores the numbers above 3.
  for (int item : {0, 1, 3, 4, 9, 6, 7, 8}) capture->enableUI(item, on);
  capture->enableUI(2, on && camera && camera->separateStill());
  // Starts after the camera list, which stays usable so that a camera can be chosen while none is
  // open.
  for (int i = kPanelNCapture; i < kPanelCount; ++i) panels[i]->setEnable(on);
  // Dark frames are taken in video mode only.
  dfc->setEnable(!capture->isTriggerMode());
}

void HvCtrlPanel::reLayoutPanels() {
  // Inserting at the front from last to first restores the order: C, then B, then A gives A, B, C.
  // The stretch stays at the end.
  for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) panelLayout->insertWidget(0, all[i]);
  for (HvPanel* p : visible) p->setVisible(true);
}

// Turns a family code from kStateKeys into the panel now in use. Codes from 0 up are plain PanelId
// values and index the array directly.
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
    // The call flips the state, so it is made only when the stored state differs from the present
    // one.
    if (collapsed != p->isCollapse()) p->changePanelStatus();
  }
  enablePanels(true);
}

void HvCtrlPanel::onEventHotPlug(const QString&) {
  ++hotPlugCount;
  // UVC cameras are told apart by their ids; the others by how the list of their kinds changed.
  QList<int> before, after;
  // Must be collected before enumCamList(), which rebuilds the list. Unplugging a sole library
  // camera, with no other found, turns [1] into [0], the placeholder's kind.
  for (const HVCamList& e : camList->getCamList())
    if (e.kind != 3) before << e.kind;
  enumCamList(false);
  for (const HVCamList& e : camList->getCamList())
    if (e.kind != 3) after << e.kind;
  bool gone = false;
  if (openEntry.kind == 3) {
    // uvcDevices has just been refreshed, while chosenUvc still holds the record copied when the
    // camera was opened.
    gone = std::none_of(uvcDevices.begin(), uvcDevices.end(),
                        [this](const tagHVSCMOSDev& d) { return d.id == chosenUvc.id; });
  } else {
    gone = cameraGone(before, after);
  }
  // The change in the list matters only while a camera is open; otherwise the refreshed list is
  // all that is needed.
  if (gone && cameraOpen()) cameraRemoved();
}

void HvCtrlPanel::notifyEvent(uint event, uint value) {
  netEvents << qMakePair(event, value);
  // All events are recorded, but only event 1 starts a new network enumeration.
  if (event == 1) onEventEnum();
}

void HvCtrlPanel::onEventEnum() {
  int n = 0;
  if (g_lib && g_lib->net.Strelnet_Enum) n = g_lib->net.Strelnet_Enum(netDevices, 64);
  // This check must precede enumCamList(), where enumNCamList() overwrites currentNet with the
  // first device found; the search would then compare that device with itself. If the library is
  // missing, n stays 0 and an open network camera counts as removed.
  if (openEntry.kind == 2) {
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
      found = std::strncmp(netDevices[i].id, currentNet.id, sizeof currentNet.id) == 0;
    if (!found) cameraRemoved();
  }
  enumCamList(false);
}
