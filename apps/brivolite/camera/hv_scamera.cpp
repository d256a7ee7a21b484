#include "hv_scamera.h"

#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <cstring>
#include <tuple>
#include <utility>

#include "identity.h"
#include "map_loader.h"
#include "utilities.h"
#if defined(__linux__)
#include "uvc_factory_linux.h"
#endif

namespace {

constexpr int64_t kUnanswered = INT64_MIN;

std::unique_ptr<HvSCameraF>& factoryHolder() {
  static std::unique_ptr<HvSCameraF> holder;
  return holder;
}
bool g_installed = false;

// The power panel's choices (0 60 Hz, 1 50 Hz, 2 none) and the camera's (0 50 Hz, 1 60 Hz, 2 none).
int panelOfPower(int64_t p) { return p == ePower50Hz ? 1 : p == ePower60Hz ? 0 : 2; }
ePower powerOfPanel(int64_t i) { return i == 0 ? ePower60Hz : i == 1 ? ePower50Hz : ePowerNone; }

}  // namespace

HVSCMOSCAMERA* HvSCameraF::m_pSCam = nullptr;

HvSCameraF::HvSCameraF(std::unique_ptr<HVSCMOSCAMERA> factory) : owned(std::move(factory)) {
  m_pSCam = owned.get();
  if (!m_pSCam) return;
  m_pSCam->scmosHotPlug = [this](const std::string& id) { emit scmosHotPlug(QString::fromStdString(id)); };
  const int fd = m_pSCam->eventDescriptor();
  if (fd >= 0) {
    watch = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(watch, &QSocketNotifier::activated, this, [] {
      if (m_pSCam) m_pSCam->processEvents();
    });
  }
}

HvSCameraF* HvSCameraF::instance() {
  auto& holder = factoryHolder();
  if (!holder && !g_installed) {
    std::unique_ptr<HVSCMOSCAMERA> platform;
#if defined(__linux__)
    platform = std::make_unique<HVSCMOSCAMERALINUX>(UvcBrandNames{get__TARVO2P(), get__FENN2B(), get__FENN2A()});
#endif
    holder.reset(new HvSCameraF(std::move(platform)));
  }
  return holder.get();
}

void HvSCameraF::install(std::unique_ptr<HVSCMOSCAMERA> factory) {
  auto& holder = factoryHolder();
  holder.reset();
  m_pSCam = nullptr;
  g_installed = factory != nullptr;
  if (factory) holder.reset(new HvSCameraF(std::move(factory)));
}

HvSCamera::HvSCamera(const std::string& deviceId, const QString& deviceName)
    : id(deviceId), name(deviceName), group(modelGroup(deviceName.toUtf8(), QString::fromStdString(deviceId))) {
  // A UVC camera has no stills of its own: the snapshot follows the preview resolution.
  stillSeparate = false;
}

HvSCamera::~HvSCamera() { closeDevice(); }

QString HvSCamera::displayName() const { return tr_key("ids_video") + "[" + name + "]"; }

void HvSCamera::expectFrames(int w, int h) {
  expectWidth = w;
  expectHeight = h;
  allocFrame(w, h);
}

void HvSCamera::defaultRects(int w, int h) {
  const QRect r(QPoint(w * 400 / 1000, h * 400 / 1000), QPoint(w * 600 / 1000, h * 600 / 1000));
  expRect = r;
  wbRect = r;
}

int HvSCamera::openDevice() {
  closeDevice();
  if (!HvSCameraF::instance() || !HvSCameraF::m_pSCam) return 1;
  camera = HvSCameraF::m_pSCam->createSCMOSCamera(id);
  if (!camera) return 1;
  if (!camera->startSCMOSCamera()) return 1;
  setParams(loadParamsCfg());
  const UvcSize size = camera->getResolution();
  expectFrames(size.width, size.height);
  exchange.reset();
  camera->setImageSink([this](void* data, int w, int h) { onImageCome(data, w, h); });
  initResList();
  const UvcSize again = camera->getResolution();
  defaultRects(again.width, again.height);
  onAuxRectChanged(wbRect, eAuxRectWB);
  onAuxRectChanged(expRect, eAuxRectExp);
  camera->setROI({double(wbRect.left()), double(wbRect.top()), double(wbRect.right() - wbRect.left() + 1),
                  double(wbRect.bottom() - wbRect.top() + 1)});
  monitor = new QTimer(this);
  monitor->setInterval(500);
  connect(monitor, &QTimer::timeout, this, &HvSCamera::onMonitor);
  monitor->start();
  streamClock.start();
  return 0;
}

void HvSCamera::closeDevice() {
  if (!camera) return;
  if (recording) stopRec();
  stopProcess();
  saveParamsCfg();
  camera->setImageSink(nullptr);
  camera->stopSCMOSCamera();
  camera.reset();
  releaseFrame();
  expectWidth = 0;
  expectHeight = 0;
  delete monitor;
  monitor = nullptr;
  frameCounter = 0;
  totalFrame = 0;
}

void HvSCamera::initResList() {
  resList.clear();
  if (!camera) return;
  for (const UvcSize& s : camera->getSupportResolution()) resList << QSize(s.width, s.height);
}

pCameraParam HvSCamera::loadParamsCfg() {
  if (!camera) return nullptr;
  CameraParam c;
  const int resolutions = static_cast<int>(camera->getSupportResolution().size());
  c.set(kPreviewResolution, 0, 0, resolutions, true);
  c.set(kSnapResolution, 0, 0, resolutions, false);
  c.set(kAutoExposureEnable, 1, 0, 1, false);
  for (int i : {kAutoExposureTarget, kSaturation, kGamma, kContrast, kHue, kBrightness}) c.set(i, 0, 0, INT_MAX, true);
  for (int i : {kExposureComp, kWhiteBalanceTint, kWhiteBalanceR, kWhiteBalanceG, kWhiteBalanceB, kSharpness, kDenoise,
                kFrameSpeed})
    c.set(i, 0, 0, INT_MAX, false);
  c.set(kExposureTime, 0, 0, 0, true);
  c.set(kExposureSpare, 0, 0, 0, true);
  for (int i : {kExposureAGain, kTargetTemperature, kTriggerSwitch, kConversionGain, kModelFlags}) c.set(i, 0, 0, 0, false);
  c.set(kWhiteBalanceTemp, 0, 0, 100, false);
  for (int i : {kAutoWhiteBalance, kBitDepth, kBinSkip, kTecSwitch, kFanSpeedValue, kTriggerSource}) c.set(i, 0, 0, 1, false);
  c.set(kPowerFrequency, 2, 0, 2, true);
  for (int i : {kHFlip, kVFlip, kMonochromeEnable}) c.set(i, 0, 0, 1, true);
  c.set(kTriggerNumber, 1, 1, 65534, false);

  using Range = void (HvSCMOS::*)(int64_t*, int64_t*, int64_t*);
  // A range the camera answers sets the record's limits and value and marks it supported; a query left
  // unanswered leaves the record unsupported.
  auto fromRange = [&](int i, Range query) {
    int64_t lo = kUnanswered, hi = kUnanswered, def = kUnanswered;
    (camera.get()->*query)(&lo, &hi, &def);
    if (lo == kUnanswered || hi == kUnanswered || def == kUnanswered) {
      c[i].supported = false;
      return;
    }
    c.set(i, def, lo, hi, true);
  };
  const int family = camera->family();
  const bool xu = camera->hasExtensionUnit();
  c[kAutoExposureEnable].supported = camera->isAutoExposureSupport();
  c[kExposureComp].supported = camera->isBacklightCompensationSupport();
  c[kExposureSpare].supported = family != 3 && family != 4 && family != 5;
  fromRange(kExposureTime, &HvSCMOS::getDefaultExposureTime);
  if (camera->isGainSupported()) fromRange(kExposureAGain, &HvSCMOS::getDefaultGain);
  c[kAutoWhiteBalance].supported = camera->isAutoWhiteBalanceSupport();
  if (camera->isTemptureSupported()) fromRange(kWhiteBalanceTemp, &HvSCMOS::getDefaultColorTempture);
  // Kept in the power panel's terms (0 60 Hz, 1 50 Hz, 2 none), the terms the panel and the settings use.
  c[kPowerFrequency].value = panelOfPower(camera->getPowerFrequency());
  c[kHFlip].supported = c[kVFlip].supported = false;
  if (xu) {
    c[kHFlip].supported = c[kVFlip].supported = true;
    c.set(kAutoWhiteBalance, 0, 0, 3, true);
    fromRange(kWhiteBalanceR, &HvSCMOS::getDefaultWBRed);
    fromRange(kWhiteBalanceG, &HvSCMOS::getDefaultWBGreen);
    fromRange(kWhiteBalanceB, &HvSCMOS::getDefaultWBBlue);
    fromRange(kAutoExposureTarget, &HvSCMOS::getDefaultTarget);
    fromRange(kExposureTime, &HvSCMOS::getDefaultExposureTime);
    fromRange(kExposureAGain, &HvSCMOS::getDefaultGain);
  } else if (family >= 4) {
    c[kHFlip].supported = c[kVFlip].supported = true;
    fromRange(kSharpness, &HvSCMOS::getDefaultSharpness);
    fromRange(kDenoise, &HvSCMOS::getDefaultDenoise);
    c.set(kAutoWhiteBalance, 0, 0, 2, true);
    fromRange(kWhiteBalanceR, &HvSCMOS::getDefaultWBRed);
    fromRange(kWhiteBalanceG, &HvSCMOS::getDefaultWBGreen);
    c[kWhiteBalanceG].supported = family == 6 && c[kWhiteBalanceG].supported;
    fromRange(kWhiteBalanceB, &HvSCMOS::getDefaultWBBlue);
    fromRange(kAutoExposureTarget, &HvSCMOS::getDefaultTarget);
    fromRange(kExposureTime, &HvSCMOS::getDefaultExposureTime);
    fromRange(kExposureAGain, &HvSCMOS::getDefaultGain);
    c[kHue].supported = false;
    c[kBrightness].supported = family == 6;
  }
  const std::pair<int, Range> colours[] = {{kHue, &HvSCMOS::getDefaultHue},
                                           {kSaturation, &HvSCMOS::getDefaultSaturation},
                                           {kBrightness, &HvSCMOS::getDefaultBrightness},
                                           {kContrast, &HvSCMOS::getDefaultContrast},
                                           {kGamma, &HvSCMOS::getDefaultGamma}};
  for (const auto& [i, query] : colours)
    if (c[i].supported) fromRange(i, query);

  dftParam = c;
  loadModelParams(name.toUtf8(), group, &c);
  curParam = c;
  curParam[kSnapResolution].value = curParam[kPreviewResolution].value;
  return new CameraParam(curParam);
}

void HvSCamera::saveParamsCfg() {
  if (camera) saveParams(group.constData());
}

void HvSCamera::setParams(CameraParam* p) {
  std::unique_ptr<CameraParam> own(p);
  if (!p || !camera) return;
  const CameraParam& c = *p;
  auto on = [&](int i) { return c[i].supported; };
  auto v = [&](int i) { return c[i].value; };
  camera->setPreviewResolution(int(v(kPreviewResolution)));
  if (on(kAutoExposureEnable)) camera->setAutoExposure(v(kAutoExposureEnable) != 0);
  if (on(kAutoExposureTarget)) camera->setTarget(v(kAutoExposureTarget));
  if (on(kExposureTime)) camera->setExposureTime(v(kExposureTime));
  if (on(kExposureAGain)) camera->setGain(v(kExposureAGain));
  if (on(kAutoWhiteBalance)) camera->setAutoWhiteBalance(v(kAutoWhiteBalance));
  if (v(kAutoWhiteBalance) == 0) {
    if (on(kWhiteBalanceR)) camera->setWBRed(v(kWhiteBalanceR));
    if (on(kWhiteBalanceG)) camera->setWBGreen(v(kWhiteBalanceG));
    if (on(kWhiteBalanceB)) camera->setWBBlue(v(kWhiteBalanceB));
    if (on(kWhiteBalanceTemp)) camera->setColorTempture(v(kWhiteBalanceTemp));
  }
  if (on(kHue)) camera->setHue(v(kHue));
  if (on(kSaturation)) camera->setSaturation(v(kSaturation));
  if (on(kBrightness)) camera->setBrightness(v(kBrightness));
  if (on(kContrast)) camera->setContrast(v(kContrast));
  if (on(kGamma)) camera->setGamma(v(kGamma));
  if (on(kPowerFrequency)) camera->setPowerFrequency(powerOfPanel(v(kPowerFrequency)));
  if (on(kMonochromeEnable)) camera->setColorMode(static_cast<eColor>(v(kMonochromeEnable)));
  if (on(kHFlip)) camera->setFlipMode(eFlipHorizontal, int(v(kHFlip)));
  if (on(kVFlip)) camera->setFlipMode(eFlipVertical, int(v(kVFlip)));
  if (on(kSharpness)) camera->setSharpness(v(kSharpness));
  if (on(kDenoise)) camera->setDenoise(v(kDenoise));
}

// Capture thread.
void HvSCamera::onImageCome(void* data, int w, int h) {
  // Frames of another size than the one in force (the first after a resolution change) are dropped.
  if (!data || w != expectWidth.load() || h != expectHeight.load()) return;
  FrameExchange::Frame& back = exchange.back();
  const size_t bytes = size_t(stride24(w)) * size_t(h);
  back.data.resize(bytes);
  std::memcpy(back.data.data(), data, bytes);
  back.width = w;
  back.height = h;
  if (exchange.publish()) QMetaObject::invokeMethod(this, [this] { handleImage(); }, Qt::QueuedConnection);
}

void HvSCamera::handleImage() {
  if (!camera) return;
  FrameExchange::Frame f;
  f.data.swap(frameStore);
  const bool got = exchange.take(f);
  frameStore.swap(f.data);
  frame = frameStore.empty() ? nullptr : frameStore.data();
  const int w = f.width, h = f.height;
  if (!got || !frame || w != header.biWidth || h != header.biHeight ||
      frameStore.size() < size_t(stride24(w)) * size_t(h))
    return;
#ifdef Q_OS_WIN
  vFlipData(frame, w, h);  // the Windows capture delivers its rows bottom-up
#endif
  // Row by row: a padded row's last bytes are no pixel.
  for (int y = 0; y < h; ++y) bgr2rgb(frame + size_t(y) * size_t(stride24(w)), w * 3);
  doImageShow(frame, w, h);
  if (autoCapture && !autoCapTimer) doImageAutoCap();
  if (isProcessing()) {
    doImageProcess(frame, w, h, 8);
  } else {
    doQuickSave(frame, w, h);
    doImageSnap(frame, w, h);
    // The video writer takes RGB rows, so the recording gets the frame as shown.
    if (recording) doImageRecord(frame, w, h);
  }
  ++totalFrame;
  countDeliveredFrame();
  camFps = recvFps;
}

void HvSCamera::onCurPreviewResIndexChanged(int i) {
  if (i < 0 || !camera || i == curParam[kPreviewResolution].value) return;
  store(kPreviewResolution, i);
  store(kSnapResolution, i);
  camera->setPreviewResolution(i);
  const UvcSize s = camera->getResolution();
  expectFrames(s.width, s.height);
  exchange.reset();
  frameCounter = 0;
  defaultRects(s.width, s.height);
  onAuxRectChanged(wbRect, eAuxRectWB);
  onAuxRectChanged(expRect, eAuxRectExp);
  emit sendEvent(evPreviewResolution, 0);
  streamClock.start();
}

void HvSCamera::onRecordVideoClicked(bool) {
  if (!camera) return;
  const UvcSize s = camera->getResolution();
  doRecVideo(s.width, s.height);
  emit sendEvent(evRepaintPanel, 0);
}

void HvSCamera::onAutoExpStateChanged(int state) {
  if (!camera) return;
  camera->setAutoExposure(state != 0);
  // The control panel hides the exposure region of a camera that has one while auto exposure is off.
  store(kAutoExposureEnable, state);
}

void HvSCamera::onExpTgtValueChanged(int v) {
  if (!camera || !has(kAutoExposureTarget)) return;
  store(kAutoExposureTarget, v);
  camera->setTarget(v);
  emit sendEvent(evAutoExposureTarget, v);
}

void HvSCamera::onExpTimeValueChanged(int v) {
  if (!camera || !has(kExposureTime)) return;
  store(kExposureTime, v);
  if (curParam[kAutoExposureEnable].value == 0) camera->setExposureTime(v);
  emit sendEvent(evExposureTimeLabel, v);
}

void HvSCamera::onExpGainValueChanged(int v) {
  if (!camera || !has(kExposureAGain)) return;
  store(kExposureAGain, v);
  if (curParam[kAutoExposureEnable].value == 0) camera->setGain(v);
  emit sendEvent(evGainLabel, v);
}

void HvSCamera::onAWBStateChanged(int state) {
  if (!camera) return;
  camera->setAutoWhiteBalance(state);
  store(kAutoWhiteBalance, state);
  emit auxRectChanged();
  emit sendEvent(evAutoWhiteBalance, state);
}

void HvSCamera::onWBClicked(bool) {
  if (!camera) return;
  camera->setAWBOnePush();
  emit sendEvent(evGainR, int(dftParam[kWhiteBalanceR].value));
  emit sendEvent(evGainG, int(dftParam[kWhiteBalanceG].value));
  emit sendEvent(evGainB, int(dftParam[kWhiteBalanceB].value));
  emit sendEvent(evRepaintPanel, 2);
}

void HvSCamera::onWBTempValueChanged(int v) {
  if (!camera || !has(kWhiteBalanceTemp)) return;
  store(kWhiteBalanceTemp, v);
  camera->setColorTempture(v);
  emit sendEvent(evTemperature, v);
}

void HvSCamera::onWBRValueChanged(int v) {
  if (!camera || !has(kWhiteBalanceR)) return;
  store(kWhiteBalanceR, v);
  camera->setWBRed(v);
  emit sendEvent(evGainR, v);
}

void HvSCamera::onWBGValueChanged(int v) {
  if (!camera || !has(kWhiteBalanceG)) return;
  store(kWhiteBalanceG, v);
  camera->setWBGreen(v);
  emit sendEvent(evGainG, v);
}

void HvSCamera::onWBBValueChanged(int v) {
  if (!camera || !has(kWhiteBalanceB)) return;
  store(kWhiteBalanceB, v);
  camera->setWBBlue(v);
  emit sendEvent(evGainB, v);
}

void HvSCamera::onWBMode(int mode) {
  if (!camera) return;
  camera->setWBMode(static_cast<eWBMode>(mode));
  if (mode == 0) {
    camera->setWBBlue(curParam[kWhiteBalanceB].value);
    camera->setWBGreen(curParam[kWhiteBalanceG].value);
    camera->setWBRed(curParam[kWhiteBalanceR].value);
  }
  emit sendEvent(evWhiteBalanceMode, mode);
}

void HvSCamera::apply(int index, Setter set, eEvent event, int v) {
  if (!camera || !has(index)) return;
  store(index, v);
  (camera.get()->*set)(v);
  emit sendEvent(event, v);
}

void HvSCamera::onHueValueChanged(int v) { apply(kHue, &HvSCMOS::setHue, evHue, v); }
void HvSCamera::onSatValueChanged(int v) { apply(kSaturation, &HvSCMOS::setSaturation, evSaturation, v); }
void HvSCamera::onBriValueChanged(int v) { apply(kBrightness, &HvSCMOS::setBrightness, evBrightness, v); }
void HvSCamera::onContrastValueChanged(int v) { apply(kContrast, &HvSCMOS::setContrast, evContrast, v); }
void HvSCamera::onGammaValueChanged(int v) { apply(kGamma, &HvSCMOS::setGamma, evGamma, v); }
void HvSCamera::onSharpnessValueChanged(int v) { apply(kSharpness, &HvSCMOS::setSharpness, evSharpness, v); }
void HvSCamera::onDenoiseValueChanged(int v) { apply(kDenoise, &HvSCMOS::setDenoise, evDenoise, v); }

void HvSCamera::onLightFrequencyClicked(int kind, bool) {
  if (!camera || !has(kPowerFrequency) || kind < 0 || kind > 2) return;
  camera->setPowerFrequency(powerOfPanel(kind));
  store(kPowerFrequency, kind);
  if (has(kExposureTime)) {
    const int64_t t = camera->getExposureTime();
    store(kExposureTime, t);
    emit sendEvent(evExposureTimeLabel, int(t));
  }
}

void HvSCamera::onColorModeClicked(int, bool checked) {
  if (!camera || !has(kMonochromeEnable)) return;
  const int mono = !checked;
  store(kMonochromeEnable, mono);
  camera->setColorMode(static_cast<eColor>(mono));
}

void HvSCamera::onHFlipClicked(bool on) {
  if (!camera || !has(kHFlip)) return;
  store(kHFlip, on);
  camera->setFlipMode(eFlipHorizontal, on);
  reCalAuxRect();
}

void HvSCamera::onVFlipClicked(bool on) {
  if (!camera || !has(kVFlip)) return;
  store(kVFlip, on);
  camera->setFlipMode(eFlipVertical, on);
  reCalAuxRect();
}

void HvSCamera::onPanelHideStatusChanged(int type) {
  if (type == 1 || type == 2) reCalAuxRect();
}

// Defaults: reported to the panels; the camera is set only where said.
void HvSCamera::onExpDftClicked(bool) {
  if (!camera) return;
  const CameraParam& d = dftParam;
  if (has(kAutoExposureEnable)) {
    emit sendEvent(evAutoExposure, int(d[kAutoExposureEnable].value));
    if (d[kAutoExposureEnable].value == 0) {
      if (has(kExposureTime)) emit sendEvent(evExposureTimeByCamera, int(d[kExposureTime].value));
      if (has(kExposureAGain)) emit sendEvent(evGainByCamera, int(d[kExposureAGain].value));
    } else if (has(kAutoExposureTarget)) {
      emit sendEvent(evAutoExposureTarget, int(d[kAutoExposureTarget].value));
    }
  }
  emit sendEvent(evRepaintPanel, 1);
}

void HvSCamera::onWBDftClicked(bool) {
  if (!camera) return;
  const CameraParam& d = dftParam;
  if (has(kWhiteBalanceB)) {
    camera->setWBBlue(d[kWhiteBalanceB].value);
    emit sendEvent(evGainB, int(d[kWhiteBalanceB].value));
  }
  if (has(kWhiteBalanceG)) {
    camera->setWBGreen(d[kWhiteBalanceG].value);
    emit sendEvent(evGainG, int(d[kWhiteBalanceG].value));
  }
  if (has(kWhiteBalanceR)) {
    camera->setWBRed(d[kWhiteBalanceR].value);
    emit sendEvent(evGainR, int(d[kWhiteBalanceR].value));
  }
  if (has(kWhiteBalanceTemp)) {
    emit sendEvent(evTemperature, int(d[kWhiteBalanceTemp].value));
    emit sendEvent(evAutoWhiteBalance, camera->isAutoWhiteBalanceSupport() ? 1 : 0);
  }
  emit sendEvent(evRepaintPanel, 2);
}

void HvSCamera::onColorDftClicked(bool) {
  if (!camera) return;
  const CameraParam& d = dftParam;
  const struct {
    int index;
    Setter set;
    eEvent event;
  } colours[] = {{kHue, &HvSCMOS::setHue, evHue},
                 {kBrightness, &HvSCMOS::setBrightness, evBrightness},
                 {kSaturation, &HvSCMOS::setSaturation, evSaturation},
                 {kContrast, &HvSCMOS::setContrast, evContrast},
                 {kGamma, &HvSCMOS::setGamma, evGamma}};
  for (const auto& c : colours) {
    if (!has(c.index)) continue;
    (camera.get()->*c.set)(d[c.index].value);
    emit sendEvent(c.event, int(d[c.index].value));
  }
  emit sendEvent(evRepaintPanel, 3);
}

void HvSCamera::onMiscDftClicked() {
  if (!camera) return;
  if (has(kDenoise)) emit sendEvent(evDenoise, int(dftParam[kDenoise].value));
  if (has(kSharpness)) emit sendEvent(evSharpness, int(dftParam[kSharpness].value));
  emit sendEvent(evRepaintPanel, 4);
}

// The poll: what the camera changed by itself while its automatic modes run.
void HvSCamera::onMonitor() {
  if (!camera) return;
  auto follow = [this](int index, int64_t now, eEvent event) {
    if (now == curParam[index].value) return;
    store(index, now);
    emit sendEvent(event, int(now));
  };
  if (curParam[kAutoExposureEnable].value) {
    if (has(kExposureTime)) follow(kExposureTime, camera->getExposureTime(), evExposureTimeByCamera);
    if (has(kExposureAGain)) follow(kExposureAGain, camera->getGain(), evGainByCamera);
  }
  if (curParam[kAutoWhiteBalance].value) {
    if (has(kWhiteBalanceTemp)) follow(kWhiteBalanceTemp, camera->getColorTempture(), evTemperature);
    if (has(kWhiteBalanceR)) follow(kWhiteBalanceR, camera->getWBRed(), evGainR);
    if (has(kWhiteBalanceG)) follow(kWhiteBalanceG, camera->getWBGreen(), evGainG);
    if (has(kWhiteBalanceB)) follow(kWhiteBalanceB, camera->getWBBlue(), evGainB);
  }
}

// Rectangles: the panels' rectangles are unmirrored; the camera gets them mirrored by the flips.
void HvSCamera::onAuxRectChanged(const QRect& r, eAuxRectType type) {
  if (!camera || (type != eAuxRectWB && type != eAuxRectExp)) return;
  const UvcSize s = camera->getResolution();
  int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
  if (curParam[kHFlip].value) std::tie(x1, x2) = std::pair(s.width - x2, s.width - x1);
  if (curParam[kVFlip].value) std::tie(y1, y2) = std::pair(s.height - y2, s.height - y1);
  if (type == eAuxRectExp) {
    expRect = r;
    camera->setExpROI({x1, y1, x2, y2});
  } else {
    wbRect = r;
    camera->setROI({double(x1), double(y1), double(x2 - x1 + 1), double(y2 - y1 + 1)});
  }
}

void HvSCamera::reCalAuxRect() {
  if (!camera) return;
  const UvcRect e = camera->getExpROI();
  expRect = QRect(QPoint(e.x1, e.y1), QPoint(e.x2, e.y2));
  const UvcSize s = camera->getResolution();
  for (QRect* r : {&expRect, &wbRect}) {
    int x1 = r->left(), y1 = r->top(), x2 = r->right(), y2 = r->bottom();
    if (curParam[kHFlip].value) std::tie(x1, x2) = std::pair(s.width - x2, s.width - x1);
    if (curParam[kVFlip].value) std::tie(y1, y2) = std::pair(s.height - y2, s.height - y1);
    *r = QRect(QPoint(x1, y1), QPoint(x2, y2));
  }
  emit auxRectChanged();
}

// The exposure slider: log2 steps of the standard exposure control, microseconds otherwise.
void HvSCamera::_expSliderRange(long min, long max, int* sMin, int* sMax) {
  if (xuCtrl()) return HvCamera::_expSliderRange(min, max, sMin, sMax);
  expMin = min;
  expMax = max;
  long long lo = min, hi = max;
  if (logSlider()) {
    logExpTime(lo);
    logExpTime(hi);
  }
  sliderMin = 1;
  sliderMax = int(hi - lo + 1);
  if (sMin) *sMin = sliderMin;
  if (sMax) *sMax = sliderMax;
}

int HvSCamera::_real2ExpSlider(long t) {
  if (xuCtrl()) return HvCamera::_real2ExpSlider(t);
  long long lt = t, lo = expMin;
  if (logSlider()) {
    logExpTime(lt);
    logExpTime(lo);
  }
  return int(lt - lo + sliderMin);
}

long HvSCamera::_expSlider2Real(int p) {
  if (xuCtrl()) return HvCamera::_expSlider2Real(p);
  long long lo = expMin;
  if (logSlider()) logExpTime(lo);
  long long t = p - sliderMin + lo;
  if (logSlider()) powExpTime(t);
  return long(t);
}
