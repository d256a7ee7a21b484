/*
 * Drives one network camera through the function table g_lib->net, turning panel slots into
 * numbered parameter writes and library events into frames and panel signals. postEvent queues
 * events to onEventCome, which pulls the image into the shared frame buffer, converts it and hands
 * it to the display, capture and processing services of HvCamera. A non-null handle marks an open
 * camera, and without it nothing is sent. curParam holds the values in use, dftParam those the
 * default buttons return to. The records and the buffer are built before frames flow, and a
 * resolution change goes through a close and a delayed reopen.
 */
#include "hv_ncamera.h"

#include <QTimer>

#include <cstring>

#include "lib_loader.h"
#include "map_loader.h"
#include "utilities.h"

namespace {
// Parameter code -> (entry, event on a camera change); -1 for none.
struct ParaMap {
  int code, index, event;
};
// Codes are the library's parameter numbers and also index device.range; lookups compare the code
// field, so gaps in the numbering are harmless and the row order carries no meaning.
constexpr ParaMap kParas[] = {{1, kExposureTime, evExposureTimeByCamera},
                              {2, kExposureAGain, evGainByCamera},
                              {3, kAutoExposureTarget, evAutoExposureTarget},
                              {4, kWhiteBalanceTemp, evTemperature},
                              {5, kWhiteBalanceTint, evTint},
                              {6, kContrast, evContrast},
                              {7, kHue, evHue},
                              {8, kSaturation, evSaturation},
                              {9, kBrightness, evBrightness},
                              {10, kGamma, evGamma},
                              {11, kAutoExposureEnable, evAutoExposure},
                              {12, kAutoWhiteBalance, evAutoWhiteBalance},
                              {13, kBinSkip, evBinSkip},
                              {14, kPowerFrequency, evLightFrequency},
                              {17, kExposureComp, evLowLightComp},
                              {18, kSharpness, evSharpness},
                              {19, kWhiteBalanceR, evGainR},
                              {20, kWhiteBalanceG, evGainG},
                              {21, kWhiteBalanceB, evGainB},
                              {22, kDenoise, evDenoise}};
// The parameters read back from the camera, in the camera's order.
constexpr int kReadOrder[] = {11, 3, 1, 2, 4, 5, 19, 20, 21, 7, 8, 9, 6, 10, 17, 18, 22, 12, 14};
}  // namespace

HvNCamera::HvNCamera(const StrelnetDevice& dev) : device(dev) {
  // The queued connection to itself moves an event from the thread that called postEvent to the
  // thread this object lives on, where the frame buffer and the records may be touched.
  connect(this, &HvCamera::eventOccurred, this, &HvNCamera::onEventCome, Qt::QueuedConnection);
}

HvNCamera::~HvNCamera() {
  if (handle) closeDevice();
}

QString HvNCamera::displayName() const {
  return tr_key("ids_video") + "[" + QString::fromUtf8(device.displayname) + "]";
}

void HvNCamera::postEvent(uint event, uint value) {
  // exchange sets the flag and returns its old value, so at most one image event waits in the
  // queue however slow the UI is. Other events are all passed on.
  if (event == STRELNET_EVENT_IMAGE && imagePending.exchange(true)) return;  // the UI has one to take already
  emit eventOccurred(event, value);
}

void HvNCamera::put(int code, int value) {
  // The library's result is dropped, so callers record the value they asked for, whether or not
  // the camera took it.
  if (handle && g_lib->net.Strelnet_put_Para) g_lib->net.Strelnet_put_Para(handle, code, value);
}

int HvNCamera::get(int code, int fallback) {
  int v = fallback;
  // The fallback is assigned again on failure because the call may have written to v before it
  // failed.
  if (handle && g_lib->net.Strelnet_get_Para && g_lib->net.Strelnet_get_Para(handle, code, &v) != 0) v = fallback;
  return v;
}

// Sends a value, tells the panels and then records it. A slot that runs directly from the signal
// still sees the old value in curParam.
void HvNCamera::putStore(int code, int index, eEvent ev, int v) {
  if (!handle) return;
  put(code, v);
  emit sendEvent(ev, v);
  curParam[index].value = v;
}

// Events go to the context Strelnet_Init was given (the main window), which forwards them here.
bool HvNCamera::startDelivery() {
  // A flag left set from an earlier stream would make postEvent drop every image event of the new
  // one, so it is cleared before delivery starts.
  imagePending = false;
  int w = 0, h = 0;
  if (g_lib->net.Strelnet_get_Size) g_lib->net.Strelnet_get_Size(handle, &w, &h);
  allocFrame(w, h);
  return g_lib->net.Strelnet_StartPullModeWithCallback(handle, nullptr) == 0;
}

int HvNCamera::openDevice() {
  closeDevice();
  if (!g_lib || !g_lib->net.Strelnet_Open) return 1;
  handle = g_lib->net.Strelnet_Open(device.id);
  if (!handle) return 1;
  // Called for its side effect of filling dftParam and curParam; the returned copy belongs to the
  // caller and is not needed here. It needs the open handle, without which it returns null.
  delete loadParamsCfg();
  int w = 0, h = 0;
  if (g_lib->net.Strelnet_get_Size) g_lib->net.Strelnet_get_Size(handle, &w, &h);
  allocFrame(w, h);
  imagePending = false;
  const int rc = g_lib->net.Strelnet_StartPullModeWithCallback(handle, nullptr);
  if (rc != 0) {
    emit sendEvent(evError, errOpen);
    return rc;
  }
  initResList();
  // Comes after allocFrame because the default region is centred by the frame size in header.
  loadAuxRect();
  streamClock.start();
  return 0;
}

// The order matters: stopRec needs the live handle to end the file, and the buffer goes only after
// the stream is closed. With handle null, events still queued are ignored by onEventCome.
void HvNCamera::closeDevice() {
  if (!handle) return;
  stopRec();
  g_lib->net.Strelnet_Close(handle);
  handle = nullptr;
  releaseFrame();
  totalFrame = 0;
}

// Returns a new record that the caller must delete, or null when closed. It is built in stages:
// ranges and defaults from the device descriptor, a copy into dftParam, then the camera's live
// values over it for curParam.
pCameraParam HvNCamera::loadParamsCfg() {
  if (!handle) return nullptr;
  auto* p = new CameraParam;
  CameraParam& c = *p;
  auto fromDescriptor = [&](int index, int code) {
    const StrelnetParamRange& r = device.range[code];
    c.set(index, r.def, r.min, r.max, r.disabled == 0);
  };
  for (const ParaMap& m : kParas) fromDescriptor(m.index, m.code);
  // Set before the copy into dftParam, so auto exposure counts as on by default wherever the
  // camera supports it, whatever the descriptor says.
  if (c[kAutoExposureEnable].supported) c[kAutoExposureEnable].value = 1;
  for (int i : {kPreviewResolution, kSnapResolution, kBitDepth, kFrameSpeed, kTargetTemperature, kTriggerSwitch,
                kModelFlags, kConversionGain})
    c.set(i, 0, 0, 0, false);
  c.set(kExposureSpare, 0, 0, 0, true);
  c.set(kHFlip, 0, 0, 1, true);
  c.set(kVFlip, 0, 0, 1, true);
  for (int i : {kTecSwitch, kFanSpeedValue, kTriggerSource}) c.set(i, 0, 0, 1, false);
  c.set(kTriggerNumber, 1, 1, 65534, false);
  // The device flags decide which controls stand for white balance: the three gains with 0x40, the
  // automatic switch with 0x20, otherwise temperature and tint. The monochrome switch is offered
  // only if one of those is supported.
  bool wb = false;
  if (device.flag & 0x40)
    wb = c[kWhiteBalanceR].supported || c[kWhiteBalanceG].supported || c[kWhiteBalanceB].supported;
  else if (device.flag & 0x20)
    wb = c[kAutoWhiteBalance].supported;
  else
    wb = c[kWhiteBalanceTemp].supported || c[kWhiteBalanceTint].supported;
  c.set(kMonochromeEnable, 0, 0, 1, wb);
  // Must precede loadParams, which overwrites the same record through p; later, dftParam would
  // hold the live values and the default buttons would change nothing.
  dftParam = c;
  loadParams(device.displayname, p);
  curParam = c;
  return p;
}

// Ignores the group name and reads the values from the camera itself; a value that cannot be read
// keeps what the record had. HvCamera::loadParams is not virtual, so a call through an HvCamera
// pointer does not come here.
void HvNCamera::loadParams(const char*, CameraParam* param) {
  if (!param || !handle) return;
  CameraParam& c = *param;
  const int res = get(39, int(c[kPreviewResolution].value));
  c[kPreviewResolution].value = res;
  c[kSnapResolution].value = res;
  for (int code : kReadOrder)
    for (const ParaMap& m : kParas)
      if (m.code == code) c[m.index].value = get(code, int(c[m.index].value));
  c[kMonochromeEnable].value = get(128, int(c[kMonochromeEnable].value));
  // Code 13 is missing from kReadOrder, so it is read on its own.
  c[kBinSkip].value = get(13, int(c[kBinSkip].value));
  c[kVFlip].value = get(vflipCode(), int(c[kVFlip].value));
  c[kHFlip].value = get(hflipCode(), int(c[kHFlip].value));
}

// Reads everything back before storing, because several slots, such as those for sharpness,
// denoise and the white-balance defaults, change the camera without updating curParam.
void HvNCamera::saveParamsCfg() {
  if (!handle) return;
  for (int code : kReadOrder)
    for (const ParaMap& m : kParas)
      if (m.code == code) curParam[m.index].value = get(code, int(curParam[m.index].value));
  curParam[kVFlip].value = get(vflipCode(), int(curParam[kVFlip].value));
  curParam[kHFlip].value = get(hflipCode(), int(curParam[kHFlip].value));
  curParam[kMonochromeEnable].value = get(128, int(curParam[kMonochromeEnable].value));
  curParam[kBinSkip].value = get(13, int(curParam[kBinSkip].value));
  saveParams(device.displayname);
}

void HvNCamera::initResList() {
  resList.clear();
  if (!g_lib->net.Strelnet_get_Resolution) return;
  StrelnetResolution r{};
  // Asks by device id, not by handle. A position in resList is the index that
  // onCurPreviewResIndexChanged takes; a zero or negative count leaves the list empty.
  const int n = g_lib->net.Strelnet_get_Resolution(device.id, &r);
  for (int i = 0; i < n && i < STRELNET_MAX_RESOLUTION; ++i) resList << QSize(r.width[i], r.height[i]);
}

// White-balance region: the camera's is (left, top, width, height) in the delivered (mirrored) image.
void HvNCamera::loadAuxRect() {
  const int W = header.biWidth, H = header.biHeight;
  const char* g = device.displayname;
  // The default is a centred 320 by 240 region: a 1920 by 1080 frame gives left 800, top 420,
  // right 1120, bottom 660. The stored right and bottom lie one past the last pixel, while QRect's
  // corner is inclusive, hence the - 1 below.
  const int l = (W - 320) / 2, t = (H - 240) / 2;
  const int left = int(cfgRead(g, "WBRectLeftP", l, 0, W)), top = int(cfgRead(g, "WBRectTopP", t, 0, H));
  const int right = int(cfgRead(g, "WBRectRightP", l + 320, 0, W));
  const int bottom = int(cfgRead(g, "WBRectBottomP", t + 240, 0, H));
  wbRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void HvNCamera::onAuxRectChanged(const QRect& rect, eAuxRectType type) {
  if (type != eAuxRectWB) return;
  wbRect = rect;
  if (!handle) return;
  const int W = header.biWidth, H = header.biHeight;
  int left = rect.left(), top = rect.top(), right = rect.right() + 1, bottom = rect.bottom() + 1;
  // Mirrors the edges and swaps them so that left stays below right: at W = 1920, 100 to 300
  // becomes 1620 to 1820, still 200 wide. std::pair takes both values before either variable is
  // assigned.
  if (curParam[kHFlip].value) std::tie(left, right) = std::pair(W - right, W - left);
  if (curParam[kVFlip].value) std::tie(top, bottom) = std::pair(H - bottom, H - top);
  put(32, left);
  put(33, top);
  put(34, right - left);
  put(35, bottom - top);
}

// The way back from onAuxRectChanged: mirroring twice restores the position, so the same formulas
// serve. It only reads the camera, then has the views redraw the region.
void HvNCamera::reCalAuxRect() {
  if (!handle) return;
  const int W = header.biWidth, H = header.biHeight;
  int left = get(32), top = get(33), right = left + get(34), bottom = top + get(35);
  if (curParam[kHFlip].value) std::tie(left, right) = std::pair(W - right, W - left);
  if (curParam[kVFlip].value) std::tie(top, bottom) = std::pair(H - bottom, H - top);
  wbRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  emit auxRectChanged();
}

void HvNCamera::onExpTimeValueChanged(int v) {
  if (!handle) return;
  put(1, v);
  emit sendEvent(evExposureTimeLabel, v);
  curParam[kExposureTime].value = v;
}
void HvNCamera::onExpGainValueChanged(int v) {
  if (!handle) return;
  put(2, v);
  emit sendEvent(evGainLabel, v);
  curParam[kExposureAGain].value = v;
}
void HvNCamera::onExpTgtValueChanged(int v) { putStore(3, kAutoExposureTarget, evAutoExposureTarget, v); }

void HvNCamera::onAutoExpStateChanged(int state) {
  if (!handle) return;
  // The comparison sends 0 or 1 rather than the Qt state, so a partially checked box counts as
  // off.
  put(11, state == Qt::Checked);
  curParam[kAutoExposureEnable].value = state == Qt::Checked;
}

void HvNCamera::onLowLightCompStateChanged(int state) {
  if (!handle) return;
  put(17, state == Qt::Checked);
  curParam[kExposureComp].value = state == Qt::Checked;
}

void HvNCamera::onExpDftClicked(bool) {
  if (!handle) return;
  // Under auto exposure only the target is reset; time and gain are reset only in manual mode.
  if (curParam[kAutoExposureEnable].value) {
    put(3, int(dftParam[kAutoExposureTarget].value));
    emit sendEvent(evAutoExposureTarget, int(dftParam[kAutoExposureTarget].value));
  } else {
    put(1, int(dftParam[kExposureTime].value));
    emit sendEvent(evExposureTimeByCamera, int(dftParam[kExposureTime].value));
    put(2, int(dftParam[kExposureAGain].value));
    emit sendEvent(evGainByCamera, int(dftParam[kExposureAGain].value));
    curParam[kExposureTime].value = dftParam[kExposureTime].value;
  }
  emit sendEvent(evRepaintPanel, 1);
}

void HvNCamera::onAWBStateChanged(int state) {
  // An unchanged state is ignored, so a panel that merely repeats the current setting causes no
  // write.
  if (!handle || state == curParam[kAutoWhiteBalance].value) return;
  putStore(12, kAutoWhiteBalance, evAutoWhiteBalance, state);
  emit auxRectChanged();
}

void HvNCamera::onWBClicked(bool) { put(12, 1); }

void HvNCamera::onWBDftClicked(bool) {
  if (!handle) return;
  const std::pair<int, eEvent> wb[] = {{4, evTemperature}, {5, evTint}, {19, evGainR}, {20, evGainG}, {21, evGainB}};
  for (const auto& [code, ev] : wb)
    for (const ParaMap& m : kParas)
      if (m.code == code && dftParam[m.index].supported) {
        put(code, int(dftParam[m.index].value));
        emit sendEvent(ev, int(dftParam[m.index].value));
      }
  emit sendEvent(evRepaintPanel, 2);
}

void HvNCamera::onWBTempValueChanged(int v) {
  if (!handle) return;
  // While automatic white balance is on, the value is shown and recorded but not sent, so it does
  // not interfere with the camera's own control.
  if (curParam[kAutoWhiteBalance].value == 0) put(4, v);
  emit sendEvent(evTemperature, v);
  curParam[kWhiteBalanceTemp].value = v;
}
void HvNCamera::onWBTintValueChanged(int v) { putStore(5, kWhiteBalanceTint, evTint, v); }
void HvNCamera::onWBRValueChanged(int v) { putStore(19, kWhiteBalanceR, evGainR, v); }
void HvNCamera::onWBGValueChanged(int v) { putStore(20, kWhiteBalanceG, evGainG, v); }
void HvNCamera::onWBBValueChanged(int v) { putStore(21, kWhiteBalanceB, evGainB, v); }

void HvNCamera::onColorDftClicked(bool) {
  if (!handle) return;
  const std::pair<int, int> colour[] = {{7, kHue}, {8, kSaturation}, {9, kBrightness}, {6, kContrast}, {10, kGamma}};
  // Runs parallel to colour: entry i of both must describe the same parameter.
  const eEvent events[] = {evHue, evSaturation, evBrightness, evContrast, evGamma};
  for (int i = 0; i < 5; ++i) {
    put(colour[i].first, int(dftParam[colour[i].second].value));
    emit sendEvent(events[i], int(dftParam[colour[i].second].value));
  }
  emit sendEvent(evRepaintPanel, 3);
}
void HvNCamera::onHueValueChanged(int v) { putStore(7, kHue, evHue, v); }
void HvNCamera::onSatValueChanged(int v) { putStore(8, kSaturation, evSaturation, v); }
void HvNCamera::onBriValueChanged(int v) { putStore(9, kBrightness, evBrightness, v); }
void HvNCamera::onContrastValueChanged(int v) { putStore(6, kContrast, evContrast, v); }
void HvNCamera::onGammaValueChanged(int v) { putStore(10, kGamma, evGamma, v); }

void HvNCamera::onLightFrequencyClicked(int i, bool) {
  if (!handle || i == -1) return;
  put(14, i);
  // Choices other than 2 also switch auto exposure on in the camera.
  if (i != 2) put(11, 1);
  curParam[kPowerFrequency].value = i;
}

void HvNCamera::onColorModeClicked(int, bool checked) {
  if (!handle) return;
  // The button's checked state means colour, while code 128 and kMonochromeEnable mean monochrome,
  // so the value is inverted.
  put(128, !checked);
  curParam[kMonochromeEnable].value = !checked;
}

void HvNCamera::onVFlipClicked(bool b) {
  if (!handle) return;
  // Recorded before reCalAuxRect, which mirrors the region by the flags in curParam; the camera
  // must have the new flip by then too.
  curParam[kVFlip].value = b;
  put(vflipCode(), b);
  reCalAuxRect();
}

void HvNCamera::onHFlipClicked(bool b) {
  if (!handle) return;
  curParam[kHFlip].value = b;
  put(hflipCode(), b);
  reCalAuxRect();
}

void HvNCamera::onSharpnessValueChanged(int v) {
  // The value is not recorded here; saveParamsCfg fetches it from the camera.
  if (!handle || !curParam[kSharpness].supported) return;
  put(18, v);
  emit sendEvent(evSharpness, v);
}

void HvNCamera::onDenoiseValueChanged(int v) {
  if (!handle || !curParam[kDenoise].supported) return;
  put(22, v);
  emit sendEvent(evDenoise, v);
}

void HvNCamera::onMiscDftClicked() {
  if (!handle) return;
  if (curParam[kDenoise].supported) {
    put(22, int(dftParam[kDenoise].value));
    emit sendEvent(evDenoise, int(dftParam[kDenoise].value));
  }
  if (curParam[kSharpness].supported) {
    put(18, int(dftParam[kSharpness].value));
    emit sendEvent(evSharpness, int(dftParam[kSharpness].value));
  }
  emit sendEvent(evRepaintPanel, 4);
}

void HvNCamera::onPanelHideStatusChanged(int type) {
  if (type == 2) reCalAuxRect();
}

// A resolution change closes the camera and reopens it once it had time to restart, from a timer so that
// the UI keeps running meanwhile.
void HvNCamera::onCurPreviewResIndexChanged(int i) {
  if (!handle || reopening || i < 0 || i == curParam[kPreviewResolution].value) return;
  curParam[kPreviewResolution].value = i;
  curParam[kSnapResolution].value = i;
  // Has to be sent while the handle is still open; the camera then starts with the new size at the
  // reopen.
  put(39, i);
  // The copy restores the record after the close, whatever a slot connected to stopRec's signal
  // does to it.
  const CameraParam keep = curParam;
  closeDevice();
  curParam = keep;
  reopening = true;
  // With this object as context, Qt drops the call if the camera is destroyed before the delay is
  // over.
  QTimer::singleShot(reopenDelay, this, &HvNCamera::reopenAfterResize);
}

void HvNCamera::reopenAfterResize() {
  reopening = false;
  // Opens the camera directly, because openDevice would rebuild both parameter records and
  // curParam is to survive the resize.
  handle = g_lib && g_lib->net.Strelnet_Open ? g_lib->net.Strelnet_Open(device.id) : nullptr;
  if (!handle) {
    emit reopened(false);
    return;
  }
  if (!startDelivery()) {
    emit sendEvent(evError, errResolution);
    emit reopened(false);
    return;
  }
  totalFrame = 0;
  // The frame has another size now, so the region is fetched again; startDelivery has already set
  // up the new frame size that the mirroring uses.
  reCalAuxRect();
  emit sendEvent(evPreviewResolution, 0);
  streamClock.start();
  emit reopened(true);
}

void HvNCamera::onRecordVideoClicked(bool) {
  if (!handle) return;
  int w = 0, h = 0;
  if (g_lib->net.Strelnet_get_Size) g_lib->net.Strelnet_get_Size(handle, &w, &h);
  doRecVideo(w, h);
  emit sendEvent(evRepaintPanel, 0);
}

// Works as a toggle and ignores the size, since the library writes the stream to the file itself.
// An empty name ends it without a signal; a refused start is reported with 1, a successful one
// with 0.
void HvNCamera::doRecVideo(int, int) {
  if (recording) {
    stopRec();
    return;
  }
  const QString name = videoName();
  if (name.isEmpty() || !handle) return;
  if (!g_lib->net.Strelnet_Record || g_lib->net.Strelnet_Record(handle, name.toUtf8().constData()) != STRELNET_OK) {
    removeIfEmpty(name);
    emit startedRecVideo(1);
    return;
  }
  recStart.start();
  recording = true;
  recFile = name;
  emit startedRecVideo(0);
}

void HvNCamera::stopRec() {
  if (!recording) return;
  // Cleared before the signal below, so a slot that calls stopRec again returns at once.
  recording = false;
  // The library closes the file here: a stream whose end did not reach it is a failed recording.
  const bool closed = handle && g_lib->net.Strelnet_Record && g_lib->net.Strelnet_Record(handle, nullptr) == STRELNET_OK;
  if (!closed) removeIfEmpty(recFile);
  emit stopedRecVideo(closed ? 0 : 1, recFile);
}

// Row by row: swapping over the whole buffer would take row padding for pixel bytes.
void HvNCamera::bgrRowsToRgb(unsigned char* data, int w, int h) {
  for (int y = 0; y < h; ++y) bgr2rgb(data + size_t(y) * size_t(stride24(w)), w * 3);
}

void HvNCamera::onEventCome(uint event, uint param) {
  // Cleared before the closed check and before the pull: a frame that arrives during the pull can
  // then queue a new event, and an early return cannot block later ones.
  if (event == STRELNET_EVENT_IMAGE) imagePending = false;
  if (!handle) return;
  // This is an event number, unrelated to parameter code 128 used for monochrome.
  if (event == 128) {
    emit sendEvent(evError, errLibrary);
    return;
  }
  if (event == STRELNET_EVENT_PARA) {
    // Camera-side changes are dropped while the user holds a slider, so they do not pull it away
    // from the hand.
    if (sliderHeld) return;
    for (const ParaMap& m : kParas)
      if (m.code == int(param) && m.code != 15 && m.code != 16) {
        const int v = get(m.code);
        // Of the values the camera changes, only the exposure time is recorded at once; the others
        // go to the panels alone.
        if (m.code == 1) curParam[kExposureTime].value = v;
        emit sendEvent(eEvent(m.event), v);
      }
    return;
  }
  if (event != STRELNET_EVENT_IMAGE || !frame) return;
  // Pull only a frame that fits the buffer sized at open.
  int w = 0, h = 0;
  if (g_lib->net.Strelnet_get_Size) g_lib->net.Strelnet_get_Size(handle, &w, &h);
  if (w <= 0 || h <= 0 || size_t(stride24(w)) * size_t(h) > frameStore.size()) return;
  if (g_lib->net.Strelnet_PullImage(handle, frame, 24, &w, &h) != 0) return;
  ++totalFrame;
  const qint64 ms = streamClock.isValid() ? streamClock.elapsed() : 0;
  // This is the average since the stream started, not a momentary rate: 300 frames in 12000 ms
  // give 25. It relies on totalFrame and streamClock being reset together.
  if (ms > 0) camFps = recvFps = float(double(totalFrame) * 1000.0 / double(ms));
  // Converted before any consumer sees it, as display, snapshot and processing share this one
  // buffer.
  bgrRowsToRgb(frame, w, h);
  doImageShow(frame, w, h);
  if (autoCapture && !autoCapTimer) doImageAutoCap();
  if (isProcessing()) {
    doImageProcess(frame, w, h, 8);
    // During live processing the plain snapshot and quick save of this frame are skipped.
    return;
  }
  doImageSnap(frame, w, h);
  doQuickSave(frame, w, h);
}
