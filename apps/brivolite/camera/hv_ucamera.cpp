/*
 * Drives one camera through the Pylvex library and keeps the panel's settings mirrored in
 * curParam. Opening sends the loaded parameters, sizes the buffers for the resolution in force and
 * starts pull mode. From then on a library thread pulls frames into the exchange and passes events
 * on as queued signals, and the UI thread takes them in onEventCome, where handleImage corrects,
 * shows, records and saves each frame and counts triggered ones. Library calls go through CAM,
 * which answers E_NOTIMPL for an absent function. A null handle means closed, and closing saves
 * the settings before it gives the handle up.
 */
#include "hv_ucamera.h"

#include <QTimerEvent>

#include <algorithm>
#include <cstring>

#include "lib_loader.h"
#include "map_loader.h"
#include "utilities.h"

namespace {
constexpr uint64_t kFlagMono = 0x10, kFlagBinSkip = 0x20, kFlagTec = 0x80, kFlagFan = 0x10000, kFlagTecSwitch = 0x20000;
// The first two are neighbouring bits, which loadParamsCfg reads together as a number from 0 to 3.
constexpr uint64_t kFlagTriggerKinds = 0x80000, kFlagExternalTrigger = 0x100000, kFlagSingleTrigger = 0x200000;
// The second constant lies above bit 31, so the flags have to stay 64 bits wide wherever they are
// passed or tested.
constexpr uint64_t kFlagCg2 = 0x4000000, kFlagCg3 = 0x800000000ULL;

// A bound library function, or E_NOTIMPL when the library lacks it.
#define CAM(name, ...) (g_lib && g_lib->cam.name ? g_lib->cam.name(__VA_ARGS__) : E_NOTIMPL)
}  // namespace

namespace {
// "0x6310" of "hv-3-7-1351-25360"; empty for an id of another form.
QString productOf(const char* id) {
  const QStringList f = QString::fromUtf8(id).split('-');
  bool ok = false;
  // The last field is decimal: 25360 gives "6310", with no 0x in front. A field that is no number,
  // a wrong field count and a value above 0xFFFF all end in the empty string, because ok stays
  // false or the range test fails.
  const uint product = f.size() == 5 && f[0] == "hv" ? f[4].toUInt(&ok) : 0;
  return ok && product <= 0xFFFF ? QString::asprintf("%04x", product) : QString();
}
}  // namespace

HvUCamera::HvUCamera(const PylvexDeviceV2& dev)
    : device(dev), group(modelGroup(QByteArray(device.displayname), productOf(device.id))) {
  // Both signals are emitted from library callbacks. The queued connection makes the slots run on
  // this object's thread, so they may touch the frame, the parameters and the panels.
  connect(this, &HvCamera::eventOccurred, this, &HvUCamera::onEventCome, Qt::QueuedConnection);
  connect(this, &HvUCamera::tempTintArrived, this, &HvUCamera::onTempTint, Qt::QueuedConnection);
}

HvUCamera::~HvUCamera() {
  // The panel closes the camera first; this only makes sure no library thread still calls into us.
  if (handle) closeDevice();
}

QString HvUCamera::displayName() const {
  return tr_key("ids_video") + "[" + QString::fromUtf8(device.displayname) + "]";
}

// The cap falls as the pixel count grows: 1920 x 1080 is 2073600 pixels and gets 50, 3072 x 2048
// is 6291456 and gets 35, 4000 x 3000 is 12000000 and gets 25. The 1LL makes the product 64 bits
// wide, so a large size cannot overflow an int.
int HvUCamera::frameRateCap(int w, int h) {
  const long long n = 1LL * w * h;
  if (n > 15199999) return 15;
  if (n > 11999999) return 25;
  if (n >= 4920320) return 35;
  return 50;
}

// QRect's right and bottom are the last pixel inside, the library's are one past it. At width 1920
// a region from 100 to 299 becomes 100 to 300, and with the horizontal flip 1620 to 1820: the
// edges trade places, so left stays below right.
PylvexRect HvUCamera::toLibRect(const QRect& r, int W, int H, bool hflip, bool vflip) {
  PylvexRect o{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  if (hflip) o = {W - o.right, o.top, W - o.left, o.bottom};
  if (vflip) o = {o.left, H - o.bottom, o.right, H - o.top};
  return o;
}

// The inverse of toLibRect for the same size and flips: 1620 to 1820 at width 1920, flipped,
// becomes 100 to 300, and the QRect ends at 299.
QRect HvUCamera::fromLibRect(const PylvexRect& in, int W, int H, bool hflip, bool vflip) {
  PylvexRect r = in;
  if (hflip) r = {W - r.right, r.top, W - r.left, r.bottom};
  if (vflip) r = {r.left, H - r.bottom, r.right, H - r.top};
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Library thread: pull the image into the exchange, hand the event over queued.
void HvUCamera::pylvexCallback(unsigned event, void* ctx) {
  auto* self = static_cast<HvUCamera*>(ctx);
  if (!self) return;
  if (event != PYLVEX_EVENT_IMAGE) {
    emit self->eventOccurred(event, 0);
    return;
  }
  HPylvex h = self->handle;
  if (!h) return;
  // The size of a frame at the resolution in force, stored before the stream starts. It is both
  // the length of the exchange's buffers and the limit for what may be pulled into them.
  const size_t cap = self->pullBytes.load();
  // A frame larger than the buffers sized at open is pulled aside and dropped.
  PylvexFrameInfoV2 info{};
  // A null buffer asks for the frame's size alone. Where that call is absent or fails, the
  // camera's current size stands in for it.
  size_t need = 0;
  int sw = 0, sh = 0;
  if (CAM(PullImageV2, h, nullptr, 24, &info) == S_OK)
    need = size_t(stride24(int(info.width))) * info.height;
  else if (CAM(get_Size, h, &sw, &sh) == S_OK)
    need = size_t(stride24(sw)) * size_t(sh);
  FrameExchange::Frame& back = self->exchange.back();
  unsigned w = 0, hh = 0;
  if (need > cap) {
    self->discard.resize(need);
    CAM(PullImage, h, self->discard.data(), 24, &w, &hh);
    return;
  }
  // The buffer handed back by the exchange may still have the length of an earlier resolution. It
  // is filled anew only when the length differs, so a steady stream allocates nothing here.
  if (back.data.size() != cap) back.data.assign(cap, 0);
  if (CAM(PullImage, h, back.data.data(), 24, &w, &hh) != S_OK) return;
  if (size_t(stride24(int(w))) * hh > cap) return;  // a size the peek did not announce: not ours to show
  back.width = int(w);
  back.height = int(hh);
  // The UI thread is told only when publish() asks for it. One event can therefore stand for
  // several frames, which the loop in onEventCome works off.
  if (self->exchange.publish()) emit self->eventOccurred(PYLVEX_EVENT_IMAGE, 0);
}

void HvUCamera::whiteBalanceCallback(int temperature, int tint, void* ctx) {
  // The library hands back the pointer given to AwbOnce. The values go on by signal, so that
  // onTempTint stores them on the UI thread.
  if (auto* self = static_cast<HvUCamera*>(ctx)) emit self->tempTintArrived(temperature, tint);
}

void HvUCamera::onTempTint(int temperature, int tint) {
  // Both values are stored before either event goes out, so a receiver that reads the parameters
  // finds a matching pair.
  store(kWhiteBalanceTemp, temperature);
  store(kWhiteBalanceTint, tint);
  emit sendEvent(evTint, tint);
  emit sendEvent(evTemperature, temperature);
}

// Needs allocFrame to have run for the new size, because the capacity is taken from header. The
// exchange is emptied first, so no frame of the previous stream is shown at the new size.
bool HvUCamera::startStream() {
  exchange.reset();
  pullBytes.store(header.biSizeImage);
  return CAM(StartPullModeWithCallback, handle, &HvUCamera::pylvexCallback, this) == S_OK;
}

// Returns 1 when the library or the camera cannot be had, otherwise the result of starting the
// stream, which is 0 on success. A camera that is already open is closed first, with its settings
// saved.
int HvUCamera::openDevice() {
  closeDevice();
  if (!g_lib || !g_lib->cam.Open) return 1;
  handle = g_lib->cam.Open(device.id);
  if (!handle) return 1;
  // One pixel order and orientation for every consumer: RGB, top row first (the library's rows are bottom-up
  // unless the upside-down option is 1).
  CAM(put_Option, handle, PYLVEX_OPTION_BYTEORDER, 0);
  CAM(put_Option, handle, PYLVEX_OPTION_UPSIDE_DOWN, 1);
  // loadParamsCfg allocates the set, and setParams sends it to the camera and deletes it. The size
  // is asked for only afterwards, because the set includes the preview resolution.
  setParams(loadParamsCfg());
  int w = 0, h = 0;
  CAM(get_Size, handle, &w, &h);
  allocFrame(w, h);
  CAM(put_Option, handle, PYLVEX_OPTION_FRAME_RATE_LIMIT, frameRateCap(w, h));
  exchange.reset();
  pullBytes.store(header.biSizeImage);
  const HRESULT rc = CAM(StartPullModeWithCallback, handle, &HvUCamera::pylvexCallback, this);
  initResList();
  // Needs the frame size from allocFrame and the flips from the loaded parameters, so it cannot
  // move further up.
  loadAuxRect();
  streamClock.start();
  return rc;
}

void HvUCamera::closeDevice() {
  if (!handle) return;
  stopTriggerTimer();
  stopRec();
  stopProcess();
  // Saving reads the values back from the camera, so it has to come while the handle is still
  // open.
  saveParamsCfg();
  if (g_lib && g_lib->cam.Close) g_lib->cam.Close(handle);  // returns once the library's threads are done
  // Cleared only after Close has returned, since pylvexCallback reads the handle on the library's
  // thread.
  handle = nullptr;
  releaseFrame();
  totalFrame = 0;
  frameCounter = 0;
  trigMode = 0;
  exchange.keepAll(false);
}

// Builds the set in layers: fixed defaults, then the ranges and values the camera reports, then
// the stored settings. The caller owns the result and passes it to setParams, which deletes it.
// Returns null while no camera is open.
pCameraParam HvUCamera::loadParamsCfg() {
  if (!handle) return nullptr;
  auto* p = new CameraParam;
  const PylvexModel* m = device.model;
  const uint64_t f = flags();
  const int previews = m ? int(m->preview) : 0, stills = m ? int(m->still) : 0;
  const int maxSpeed = m ? int(m->maxspeed) : 0;
  const bool io = hasIO();
  auto& c = *p;
  // Index ranges end at the last resolution, so a stored index past the table is clamped into it.
  c.set(kPreviewResolution, 0, 0, std::max(previews - 1, 0), true);
  c.set(kSnapResolution, 0, 0, std::max(stills - 1, 0), false);
  c.set(kAutoExposureEnable, 1, 0, 1, true);
  c.set(kAutoExposureTarget, 120, 16, 220, true);
  c.set(kExposureComp, 0, 0, 2147483647, false);
  c.set(kExposureTime, 0, 0, 0, true);
  c.set(kExposureSpare, 0, 0, 0, true);
  c.set(kExposureAGain, 0, 0, 0, true);
  c.set(kWhiteBalanceTemp, 6503, 2000, 15000, true);
  c.set(kWhiteBalanceTint, 1000, 200, 2500, true);
  c.set(kAutoWhiteBalance, 0, 0, 1, false);
  for (int i : {kWhiteBalanceR, kWhiteBalanceG, kWhiteBalanceB}) c.set(i, 0, -127, 127, false);
  c.set(kSharpness, 0, 0, 2147483647, false);
  c.set(kDenoise, 0, 0, 2147483647, false);
  c.set(kSaturation, 128, 0, 255, true);
  c.set(kGamma, 100, 20, 180, true);
  c.set(kContrast, 0, -100, 100, true);
  c.set(kHue, 0, -180, 180, true);
  c.set(kBrightness, 0, -64, 64, true);
  c.set(kPowerFrequency, 2, 0, 2, true);
  c.set(kBitDepth, 0, 0, 1, false);
  c.set(kFrameSpeed, maxSpeed, 0, maxSpeed, true);
  for (int i : {kHFlip, kVFlip, kMonochromeEnable}) c.set(i, 0, 0, 1, true);
  c.set(kBinSkip, 0, 0, 1, false);
  c.set(kTecSwitch, 0, 0, 1, false);
  // In tenths: onTecTempChanged stores its value times ten, so -300 to 300 covers -30.0 to 30.0.
  c.set(kTargetTemperature, 0, -300, 300, false);
  c.set(kFanSpeedValue, 0, 0, 1, false);
  c.set(kTriggerSwitch, 0, 0, 0, false);
  c.set(kTriggerSource, 0, 0, 1, false);
  c.set(kTriggerNumber, 1, 1, 65534, false);
  c.set(kModelFlags, 0, 0, 0, io);
  c.set(kConversionGain, 0, 0, 0, false);

  unsigned idx = 0;
  if (CAM(get_eSize, handle, &idx) != E_NOTIMPL) c[kPreviewResolution].value = idx;
  unsigned tmin = 0, tmax = 0, tdef = 0;
  if (CAM(get_ExpTimeRange, handle, &tmin, &tmax, &tdef) != E_NOTIMPL) c.set(kExposureTime, tdef, tmin, tmax, true);
  unsigned short gmin = 0, gmax = 0, gdef = 0;
  if (CAM(get_ExpoAGainRange, handle, &gmin, &gmax, &gdef) != E_NOTIMPL) c.set(kExposureAGain, gdef, gmin, gmax, true);
  int v = 0;
  if (CAM(get_Option, handle, PYLVEX_OPTION_BITDEPTH, &v) != E_NOTIMPL) {
    // The depth comes back as the return code itself, so E_NOTIMPL has to be told apart before the
    // number can serve as the maximum. The fan speed below works the same way.
    const HRESULT maxBits = CAM(get_MaxBitDepth, handle);
    c.set(kBitDepth, v, 0, maxBits == E_NOTIMPL ? 1 : maxBits, true);
  }
  // A monochrome model loses its colour entries. setParams then skips them, and temperature and
  // tint go together because one library call sets both.
  if (f & kFlagMono)
    for (int i : {kMonochromeEnable, kHue, kSaturation, kBrightness, kWhiteBalanceTemp, kWhiteBalanceTint})
      c[i].supported = false;
  if (CAM(get_Chrome, handle, &v) != E_NOTIMPL) c[kMonochromeEnable].value = v;
  if (f & kFlagBinSkip) {
    c[kBinSkip].supported = true;
    if (CAM(get_Mode, handle, &v) != E_NOTIMPL) c[kBinSkip].value = v;
  }
  if (f & kFlagTec) {
    v = 0;
    CAM(get_Option, handle, PYLVEX_OPTION_COOLER_TARGET, &v);
    c[kTargetTemperature].value = v;
    c[kTargetTemperature].supported = true;
    if (f & kFlagTecSwitch) {
      v = 0;
      CAM(get_Option, handle, PYLVEX_OPTION_COOLER, &v);
      c[kTecSwitch].value = v;
      c[kTecSwitch].supported = true;
    }
  }
  if (f & kFlagFan) {
    v = 0;
    CAM(get_Option, handle, PYLVEX_OPTION_FAN_SPEED, &v);
    const HRESULT fanMax = CAM(get_FanMaxSpeed, handle);
    c.set(kFanSpeedValue, v, 0, fanMax == E_NOTIMPL ? 1 : fanMax, true);
  }
  // The software source has a different number on each kind of model, 5 with IO lines and 0
  // without, as isTriggerSoftware() tests it.
  c[kTriggerSource].max = io ? 5 : 1;
  // Shifts the two trigger bits down and cuts off what lies above them: 0x180000 / 0x80000 is 3,
  // and with the single-trigger bit also set 0x380000 / 0x80000 is 7, which modulo 4 is again 3.
  const int kinds = int((f / kFlagTriggerKinds) % 4);
  if (kinds != 0) {
    // Despite its name this entry holds the exposure time used in trigger mode, so it starts from
    // the range and value of the normal exposure time.
    c[kTriggerSwitch] = {c[kExposureTime].value, c[kExposureTime].min, c[kExposureTime].max, true};
    if (kinds == 3) {
      c[kTriggerSource].supported = true;
      int src = 0;
      c[kTriggerSource].value = io && CAM(IoControl, handle, 0, 13, 0, &src) == S_OK ? src : 0;
    } else if (kinds == 2) {
      // One source only, and not the software one: 0 with IO lines or 1 without makes
      // isTriggerSoftware() false. The next branch is the reverse, with 5 or 0.
      c[kTriggerSource].value = io ? 0 : 1;
    } else {
      c[kTriggerSource].value = io ? 5 : 0;
    }
  }
  // A model that takes one trigger at a time has no count to set; onEventTrigger then repeats
  // single triggers with a timer.
  c[kTriggerNumber].supported = !(f & kFlagSingleTrigger);
  if (f & kFlagCg2)
    c.set(kConversionGain, 1, 0, 1, true);
  else if (f & kFlagCg3)
    c.set(kConversionGain, 0, 0, 2, true);

  // Copied before the stored settings are loaded over the set, so the default buttons go back to
  // the camera's defaults and not to the last session's values.
  dftParam = c;
  loadModelParams(device.displayname, group, p);
  curParam = c;
  // Written after the load, so the flags in force are the model's own whatever the settings held.
  curParam[kModelFlags].value = int64_t(f);
  // With equally long lists the still resolution is a choice of its own. Otherwise it follows the
  // preview index, here and at each change of resolution.
  stillSeparate = stills == previews;
  if (!stillSeparate) curParam[kSnapResolution].value = curParam[kPreviewResolution].value;
  return p;
}

// Takes ownership of p and deletes it even when no camera is open. Entries marked unsupported are
// not sent, so the flags set in loadParamsCfg decide which calls the camera gets.
void HvUCamera::setParams(CameraParam* p) {
  if (!p) return;
  if (handle) {
    const CameraParam& c = *p;
    auto on = [&](int i) { return c[i].supported; };
    auto val = [&](int i) { return int(c[i].value); };
    if (on(kPreviewResolution)) CAM(put_eSize, handle, unsigned(val(kPreviewResolution)));
    if (on(kAutoExposureEnable)) CAM(put_AutoExpoEnable, handle, val(kAutoExposureEnable));
    if (on(kAutoExposureTarget)) CAM(put_AutoExpoTarget, handle, (unsigned short)val(kAutoExposureTarget));
    if (on(kExposureTime)) CAM(put_ExpoTime, handle, unsigned(val(kExposureTime)));
    if (on(kExposureAGain)) CAM(put_ExpoAGain, handle, (unsigned short)val(kExposureAGain));
    if (on(kHue)) CAM(put_Hue, handle, val(kHue));
    if (on(kSaturation)) CAM(put_Saturation, handle, val(kSaturation));
    if (on(kBrightness)) CAM(put_Brightness, handle, val(kBrightness));
    if (on(kContrast)) CAM(put_Contrast, handle, val(kContrast));
    if (on(kGamma)) CAM(put_Gamma, handle, val(kGamma));
    if (on(kFrameSpeed)) CAM(put_Speed, handle, (unsigned short)val(kFrameSpeed));
    if (on(kHFlip)) CAM(put_HFlip, handle, val(kHFlip));
    if (on(kVFlip)) CAM(put_VFlip, handle, val(kVFlip));
    if (on(kPowerFrequency)) CAM(put_HZ, handle, val(kPowerFrequency));
    if (on(kBinSkip)) CAM(put_Mode, handle, val(kBinSkip));
    if (on(kMonochromeEnable)) CAM(put_Chrome, handle, val(kMonochromeEnable));
    if (on(kBitDepth)) CAM(put_Option, handle, PYLVEX_OPTION_BITDEPTH, val(kBitDepth));
    if (on(kTecSwitch)) CAM(put_Option, handle, PYLVEX_OPTION_COOLER, val(kTecSwitch));
    if (on(kTargetTemperature)) CAM(put_Option, handle, PYLVEX_OPTION_COOLER_TARGET, val(kTargetTemperature));
    if (on(kFanSpeedValue)) CAM(put_Option, handle, PYLVEX_OPTION_FAN_SPEED, val(kFanSpeedValue));
    if (on(kConversionGain)) CAM(put_Option, handle, PYLVEX_OPTION_CONVERSION_GAIN, val(kConversionGain));
    if (on(kWhiteBalanceTemp) && on(kWhiteBalanceTint))
      CAM(put_TempTint, handle, val(kWhiteBalanceTemp), val(kWhiteBalanceTint));
  }
  delete p;
}

void HvUCamera::initResList() {
  resList.clear();
  if (!device.model) return;
  // At most 16 entries of the table are read, whatever count the model gives.
  for (uint32_t i = 0; i < device.model->preview && i < 16; ++i)
    resList << QSize(int(device.model->res[i].width), int(device.model->res[i].height));
}

void HvUCamera::loadAuxRect() {
  const int W = header.biWidth, H = header.biHeight;
  const bool hf = curParam[kHFlip].value != 0, vf = curParam[kVFlip].value != 0;
  const char* g = device.displayname;
  // The default region is 320 x 240 in the middle: at 1920 x 1080 it starts at 800, 420 and ends
  // at 1120, 660.
  const int l = (W - 320) / 2, t = (H - 240) / 2;
  // The model's own region, else the one stored for its name.
  auto storedEdge = [&](const char* prefix, const char* edge, int fallback, int limit) {
    const QByteArray key = QByteArray(prefix) + edge;
    // The value found under the plain name becomes the fallback of the second read. The group's
    // entry therefore wins, then the name's, then the centred default.
    const long long byName = cfgRead(g, key.constData(), fallback, 0, limit);
    return int(cfgRead(group.constData(), key.constData(), byName, 0, limit));
  };
  auto read = [&](const char* prefix) {
    PylvexRect r;
    r.left = storedEdge(prefix, "LeftP", l, W);
    r.top = storedEdge(prefix, "TopP", t, H);
    r.right = storedEdge(prefix, "RightP", l + 320, W);
    r.bottom = storedEdge(prefix, "BottomP", t + 240, H);
    // Stored unmirrored (as saveParamsCfg writes them): only the default is in the delivered image's form.
    const bool stored = cfgRead(g, (QByteArray(prefix) + "LeftP").constData(), -1, -1, W) >= 0;
    return stored ? fromLibRect(r, W, H, false, false) : fromLibRect(r, W, H, hf, vf);
  };
  wbRect = read("WBRect");
  expRect = read("ExpRect");
  // Sends both regions to the camera as well, converted back with the flips in force.
  onAuxRectChanged(wbRect, eAuxRectWB);
  onAuxRectChanged(expRect, eAuxRectExp);
}

// The region is kept even while no camera is open; only the call to the camera needs the handle.
// Any other type is ignored.
void HvUCamera::onAuxRectChanged(const QRect& rect, eAuxRectType type) {
  if (type == eAuxRectWB)
    wbRect = rect;
  else if (type == eAuxRectExp)
    expRect = rect;
  else
    return;
  if (!handle) return;
  const PylvexRect r =
      toLibRect(rect, header.biWidth, header.biHeight, curParam[kHFlip].value != 0, curParam[kVFlip].value != 0);
  if (type == eAuxRectWB)
    CAM(put_AWBAuxRect, handle, &r);
  else
    CAM(put_AEAuxRect, handle, &r);
}

// Reads the regions back from the camera and maps them with the flips in curParam, so a caller
// that changes a flip has to store it first. A region the camera does not return keeps its old
// rectangle.
void HvUCamera::reCalAuxRect() {
  if (!handle) return;
  const bool hf = curParam[kHFlip].value != 0, vf = curParam[kVFlip].value != 0;
  PylvexRect r{};
  if (CAM(get_AEAuxRect, handle, &r) == S_OK) expRect = fromLibRect(r, header.biWidth, header.biHeight, hf, vf);
  if (CAM(get_AWBAuxRect, handle, &r) == S_OK) wbRect = fromLibRect(r, header.biWidth, header.biHeight, hf, vf);
  emit auxRectChanged();
}

// Asks the camera for its present values first, because automatic control may have changed them. A
// getter that fails leaves the value in curParam, and that one is saved.
void HvUCamera::saveParamsCfg() {
  if (!handle) return;
  int v = 0;
  if (CAM(get_AutoExpoEnable, handle, &v) == S_OK) store(kAutoExposureEnable, v);
  unsigned short us = 0;
  if (CAM(get_AutoExpoTarget, handle, &us) == S_OK) store(kAutoExposureTarget, us);
  if (CAM(get_ExpoAGain, handle, &us) == S_OK) store(kExposureAGain, us);
  int temp = 0, tint = 0;
  if (CAM(get_TempTint, handle, &temp, &tint) == S_OK) {
    store(kWhiteBalanceTemp, temp);
    store(kWhiteBalanceTint, tint);
  }
  if (CAM(get_Hue, handle, &v) == S_OK) store(kHue, v);
  if (CAM(get_Saturation, handle, &v) == S_OK) store(kSaturation, v);
  if (CAM(get_Brightness, handle, &v) == S_OK) store(kBrightness, v);
  if (CAM(get_Contrast, handle, &v) == S_OK) store(kContrast, v);
  if (CAM(get_Gamma, handle, &v) == S_OK) store(kGamma, v);
  if (CAM(get_Speed, handle, &us) == S_OK) store(kFrameSpeed, us);
  if (CAM(get_HZ, handle, &v) == S_OK) store(kPowerFrequency, v);
  if (CAM(get_VFlip, handle, &v) == S_OK) store(kVFlip, v);
  if (CAM(get_HFlip, handle, &v) == S_OK) store(kHFlip, v);
  if (CAM(get_Chrome, handle, &v) == S_OK) store(kMonochromeEnable, v);
  if (CAM(get_Mode, handle, &v) == S_OK) store(kBinSkip, v);
  saveParams(group.constData());
  // Runs after the flips were read back, so the rectangles written below match them.
  reCalAuxRect();
  int W = 0, H = 0;
  if (CAM(get_Size, handle, &W, &H) == S_OK && W > 0 && H > 0) {
    auto write = [&](const char* prefix, const QRect& r) {
      // A null rectangle, with width and height both 0, was never set and must not replace a
      // stored region.
      if (r.isNull()) return;
      const char* g = group.constData();
      cfgWrite(g, (QByteArray(prefix) + "LeftP").constData(), r.left());
      cfgWrite(g, (QByteArray(prefix) + "TopP").constData(), r.top());
      // Stored as one past the last pixel, the form loadAuxRect expects: 299 is written as 300 and
      // fromLibRect takes the one off again.
      cfgWrite(g, (QByteArray(prefix) + "RightP").constData(), r.right() + 1);
      cfgWrite(g, (QByteArray(prefix) + "BottomP").constData(), r.bottom() + 1);
    };
    write("WBRect", wbRect);
    write("ExpRect", expRect);
  }
}

void HvUCamera::onCurPreviewResIndexChanged(int i) {
  if (!handle || i < 0 || i == curParam[kPreviewResolution].value) return;
  store(kPreviewResolution, i);
  if (!stillSeparate) store(kSnapResolution, i);
  // Each step runs only if the one before succeeded. The stream has to stop before the size
  // changes and the buffers are replaced, and starts again only once they fit; any failure ends in
  // the resolution error.
  bool ok = CAM(Stop, handle) == S_OK;
  totalFrame = 0;
  frameCounter = 0;
  ok = ok && CAM(put_eSize, handle, unsigned(i)) == S_OK;
  int w = 0, h = 0;
  ok = ok && CAM(get_Size, handle, &w, &h) == S_OK;
  if (ok) {
    // Trigger mode runs without a limit, so that the cap cannot hold triggered frames back.
    CAM(put_Option, handle, PYLVEX_OPTION_FRAME_RATE_LIMIT, trigMode ? 0 : frameRateCap(w, h));
    // The dark frame was taken for the old frame size and cannot be subtracted from frames of the
    // new one.
    if (dfcPtr) {
      emit sendEvent(evDarkFrameDiscarded, 0);
      dfcPtr.reset();
    }
    allocFrame(w, h);
    ok = startStream();
  }
  if (!ok) {
    emit sendEvent(evError, errResolution);
    return;
  }
  reCalAuxRect();
  emit sendEvent(evPreviewResolution, 0);
  // In trigger mode no frame follows by itself, so the view gets the new buffer at once and fits
  // itself to its size.
  if (trigMode) {
    CameraHost* host = CameraHost::instance();
    if (FrameSink* live = host ? host->liveView() : nullptr) {
      live->showFrame(frame, w, h);
      live->fitFrame();
    }
  }
  streamClock.start();
}

void HvUCamera::onCurSnapResIndexChanged(int i) {
  if (handle && i >= 0 && stillSeparate) store(kSnapResolution, i);
}

void HvUCamera::onRecordVideoClicked(bool) {
  if (!handle) return;
  int w = 0, h = 0;
  CAM(get_Size, handle, &w, &h);
  doRecVideo(w, h);
  emit sendEvent(evRepaintPanel, 0);
}

void HvUCamera::onCaptureImageClicked(bool) {
  if (!handle) return;
  // No stream runs in trigger mode, so the last frame is taken instead of waiting for the next.
  if (trigMode) {
    emit imageCaptured(createImage(frame, header.biWidth, header.biHeight, QImage::Format_RGB888));
    return;
  }
  // With equal resolutions the next frame in handleImage answers the request. Otherwise Snap asks
  // for a still, which handleStill delivers. The request is withdrawn when Snap fails, or it would
  // stay pending and catch a later picture.
  snapRequest = true;
  if (curParam[kSnapResolution].value != curParam[kPreviewResolution].value &&
      CAM(Snap, handle, unsigned(curParam[kSnapResolution].value)) != S_OK) {
    snapRequest = false;
    emit sendEvent(evError, errStill);
  }
}

// The argument has no effect: each call asks for one picture, by the same two routes as
// onCaptureImageClicked.
void HvUCamera::enableQuickSave(bool) {
  if (!handle) return;
  if (trigMode) {
    quickSaveFrame(createImage(frame, header.biWidth, header.biHeight, QImage::Format_RGB888));
    return;
  }
  quickSaveRequest = true;
  if (curParam[kSnapResolution].value != curParam[kPreviewResolution].value &&
      CAM(Snap, handle, unsigned(curParam[kSnapResolution].value)) != S_OK) {
    quickSaveRequest = false;
    emit sendEvent(evError, errStill);
  }
}

void HvUCamera::installHistCb(HistCallback cb, void* ctx) {
  if (!handle) return;
  // The histogram mode follows the callback: null switches it off.
  CAM(put_Option, handle, PYLVEX_OPTION_HISTOGRAM_MODE, cb != nullptr);
  CAM(GetHistogram, handle, reinterpret_cast<PylvexHistogramCallback>(cb), ctx);
}

double HvUCamera::getResolutionRatio(uint index) {
  int n = 0, d = 0;
  // The library's fraction is turned over: 1 / 3 gives 3.0. A closed camera, a failed call or a
  // zero numerator gives 1.0, which also keeps the division defined.
  if (handle && CAM(get_ResolutionRatio, handle, index, &n, &d) == S_OK && n != 0) return double(d) / n;
  return 1.0;
}

void HvUCamera::onLevelChanged(ushort* low, ushort* high) {
  if (handle) CAM(put_LevelRange, handle, low, high);
}

void HvUCamera::onCurHistChanneltIndexChanged(int i) {
  if (!handle || i < 0) return;
  int mono = 0;
  CAM(get_Chrome, handle, &mono);
  // A monochrome picture reports channel 4 whatever entry was picked.
  emit sendEvent(evHistogramChannel, mono ? 4 : i);
}

void HvUCamera::onHistDftClicked(bool) {
  if (!handle) return;
  ushort low[4] = {0, 0, 0, 0}, high[4] = {255, 255, 255, 255};
  emit histLevelChanged(low, high);
  CAM(put_LevelRange, handle, low, high);
}

void HvUCamera::onHistAutoClicked(bool) {
  if (!handle) return;
  ushort low[4] = {}, high[4] = {};
  CAM(LevelRangeAuto, handle);
  CAM(get_LevelRange, handle, low, high);
  emit histLevelChanged(low, high);
}

void HvUCamera::onExpTimeValueChanged(int v) {
  if (!handle) return;
  emit sendEvent(evExposureTimeLabel, v);
  CAM(put_ExpoTime, handle, unsigned(v));
  store(kExposureTime, v);
}

void HvUCamera::onExpTgtValueChanged(int v) {
  if (!handle) return;
  emit sendEvent(evAutoExposureTarget, v);
  CAM(put_AutoExpoTarget, handle, (unsigned short)v);
  store(kAutoExposureTarget, v);
}

void HvUCamera::onExpGainValueChanged(int v) {
  if (!handle) return;
  emit sendEvent(evGainLabel, v);
  CAM(put_ExpoAGain, handle, (unsigned short)v);
  store(kExposureAGain, v);
}

void HvUCamera::onAutoExpStateChanged(int state) {
  if (!handle) return;
  // Only the fully checked state counts as on; a partially checked box switches auto exposure off.
  const bool on = state == Qt::Checked;
  store(kAutoExposureEnable, on);
  CAM(put_AutoExpoEnable, handle, on);
}

void HvUCamera::onPanelHideStatusChanged(int type) {
  if (type == 1 || type == 2) reCalAuxRect();
}

void HvUCamera::onWBClicked(bool) {
  // Only starts the measurement. The result comes through whiteBalanceCallback and is stored in
  // onTempTint.
  if (handle) CAM(AwbOnce, handle, &HvUCamera::whiteBalanceCallback, this);
}

void HvUCamera::onWBDftClicked(bool) {
  if (!handle) return;
  const int temp = int(dftParam[kWhiteBalanceTemp].value), tint = int(dftParam[kWhiteBalanceTint].value);
  CAM(put_TempTint, handle, temp, tint);
  emit sendEvent(evTint, tint);
  emit sendEvent(evTemperature, temp);
  emit sendEvent(evRepaintPanel, 2);
}

void HvUCamera::onWBTempValueChanged(int v) {
  if (!handle) return;
  // The library sets temperature and tint in one call, so the tint is read back first to be sent
  // along unchanged. The stored tint is the starting value in case that read fails.
  int temp = 0, tint = int(curParam[kWhiteBalanceTint].value);
  CAM(get_TempTint, handle, &temp, &tint);
  CAM(put_TempTint, handle, v, tint);
  emit sendEvent(evTemperature, v);
  store(kWhiteBalanceTemp, v);
}

void HvUCamera::onWBTintValueChanged(int v) {
  if (!handle) return;
  int temp = int(curParam[kWhiteBalanceTemp].value), tint = 0;
  CAM(get_TempTint, handle, &temp, &tint);
  CAM(put_TempTint, handle, temp, v);
  emit sendEvent(evTint, v);
  store(kWhiteBalanceTint, v);
}

void HvUCamera::onColorDftClicked(bool) {
  if (!handle) return;
  auto dv = [&](int i) { return int(dftParam[i].value); };
  CAM(put_Hue, handle, dv(kHue));
  emit sendEvent(evHue, dv(kHue));
  CAM(put_Saturation, handle, dv(kSaturation));
  emit sendEvent(evSaturation, dv(kSaturation));
  CAM(put_Brightness, handle, dv(kBrightness));
  emit sendEvent(evBrightness, dv(kBrightness));
  CAM(put_Contrast, handle, dv(kContrast));
  emit sendEvent(evContrast, dv(kContrast));
  CAM(put_Gamma, handle, dv(kGamma));
  emit sendEvent(evGamma, dv(kGamma));
  emit sendEvent(evRepaintPanel, 3);
}

// The colour slots differ only in the library call, the parameter and the event, so one macro
// writes them. As elsewhere, nothing happens while no camera is open.
#define COLOR_SLOT(slot, fn, key, ev) \
  void HvUCamera::slot(int v) {       \
    if (!handle) return;              \
    CAM(fn, handle, v);               \
    emit sendEvent(ev, v);            \
    store(key, v);                    \
  }
COLOR_SLOT(onHueValueChanged, put_Hue, kHue, evHue)
COLOR_SLOT(onSatValueChanged, put_Saturation, kSaturation, evSaturation)
COLOR_SLOT(onBriValueChanged, put_Brightness, kBrightness, evBrightness)
COLOR_SLOT(onContrastValueChanged, put_Contrast, kContrast, evContrast)
COLOR_SLOT(onGammaValueChanged, put_Gamma, kGamma, evGamma)
#undef COLOR_SLOT

void HvUCamera::onLightFrequencyClicked(int i, bool) {
  if (!handle || i == -1) return;
  CAM(put_HZ, handle, i);
  store(kPowerFrequency, i);
}

void HvUCamera::onFrameSpeedLevelChanged(int v) {
  if (!handle) return;
  CAM(put_Speed, handle, (unsigned short)v);
  store(kFrameSpeed, v);
}

void HvUCamera::onColorModeClicked(int, bool checked) {
  if (!handle) return;
  // The button is the reverse of the setting: checked sends 0, unchecked sends 1.
  const int m = !checked;
  CAM(put_Chrome, handle, m);
  emit sendEvent(evHistogramMode, m);
  store(kMonochromeEnable, m);
}

void HvUCamera::onSubsampleClicked(int mode, bool) {
  if (!handle || mode == -1) return;
  CAM(put_Mode, handle, mode);
  store(kBinSkip, mode);
}

void HvUCamera::onBitdepthClicked(int mode, bool) {
  if (!handle || mode == -1) return;
  CAM(put_Option, handle, PYLVEX_OPTION_BITDEPTH, mode);
  store(kBitDepth, mode);
}

void HvUCamera::onGainClicked(int mode, bool) {
  if (!handle || mode == -1) return;
  CAM(put_Option, handle, PYLVEX_OPTION_CONVERSION_GAIN, mode);
  store(kConversionGain, mode);
}

void HvUCamera::onVFlipClicked(bool b) {
  if (!handle) return;
  // The order matters: reCalAuxRect maps with the stored flip and reads the regions from the
  // camera, so both must have the new state before it runs.
  store(kVFlip, b);
  CAM(put_VFlip, handle, b);
  reCalAuxRect();
}

void HvUCamera::onHFlipClicked(bool b) {
  if (!handle) return;
  store(kHFlip, b);
  CAM(put_HFlip, handle, b);
  reCalAuxRect();
}

void HvUCamera::onTecStatusChanged(bool on, int value) {
  // The switch entry is supported only on models with both the cooler and the switch flag, so a
  // cooler without a switch is left alone here.
  if (!handle || !curParam[kTecSwitch].supported) return;
  if (on) {
    CAM(put_Option, handle, PYLVEX_OPTION_COOLER, 1);
    store(kTecSwitch, 1);
    // The camera takes tenths: a panel value of -5 is sent and stored as -50.
    CAM(put_Temperature, handle, short(value * 10));
    store(kTargetTemperature, value * 10);
  } else {
    CAM(put_Option, handle, PYLVEX_OPTION_COOLER, 0);
    store(kTecSwitch, 0);
  }
}

void HvUCamera::onTecTempChanged(int value) {
  if (!handle || !curParam[kTecSwitch].supported) return;
  CAM(put_Temperature, handle, short(value * 10));
  store(kTargetTemperature, value * 10);
}

void HvUCamera::onFanSpeedLevelChanged(int v) {
  if (!handle || !curParam[kFanSpeedValue].supported) return;
  CAM(put_Option, handle, PYLVEX_OPTION_FAN_SPEED, v);
  store(kFanSpeedValue, v);
}

float HvUCamera::getTemp() const {
  // -999 marks that there is no reading; real ones come in tenths, so 253 becomes 25.3.
  if (!handle || !curParam[kTecSwitch].supported) return -999.0f;
  short t = 0;
  CAM(get_Temperature, handle, &t);
  return float(t) / 10.0f;
}

// Events on the UI thread.
void HvUCamera::onEventCome(uint event, uint) {
  if (!handle) return;
  switch (event) {
    case PYLVEX_EVENT_EXPOSURE: {
      // With auto exposure off, or in trigger mode where it is switched off, the values are the
      // user's own and must not be overwritten from the camera.
      if (trigMode || !curParam[kAutoExposureEnable].value) return;
      unsigned short g = 0;
      CAM(get_ExpoAGain, handle, &g);
      emit sendEvent(evGainByCamera, g);
      unsigned t = 0;
      CAM(get_ExpoTime, handle, &t);
      store(kExposureTime, t);
      emit sendEvent(evExposureTimeByCamera, int(t));
      return;
    }
    case PYLVEX_EVENT_TEMPTINT: {
      int temp = 6503, tint = 1000;
      // Both are set again after a failure, since the call may have changed one of them.
      if (CAM(get_TempTint, handle, &temp, &tint) != S_OK) temp = 6503, tint = 1000;
      emit sendEvent(evTint, tint);
      emit sendEvent(evTemperature, temp);
      return;
    }
    case PYLVEX_EVENT_IMAGE: {
      bool more = false;
      // Each pass handles one frame, and more says whether another waits. The work is in the
      // condition, so the body stays empty.
      while (handleImage(more) && more) {
      }
      return;
    }
    case PYLVEX_EVENT_STILLIMAGE:
      handleStill();
      return;
    case PYLVEX_EVENT_ERROR:
      emit sendEvent(evError, errLibrary);
      return;
    default:
      return;
  }
}

bool HvUCamera::handleImage(bool& more) {
  FrameExchange::Frame f;
  // The current buffer is lent to the exchange and swapped back whether or not a frame came. The
  // pointer is then set anew, because the vector may hold another block of memory.
  f.data.swap(frameStore);
  const bool got = exchange.take(f, &more);
  frameStore.swap(f.data);
  frame = frameStore.empty() ? nullptr : frameStore.data();
  if (!got || !frame) return false;
  const int w = f.width, h = f.height;
  unsigned frames = 0, ms = 0, total = 0;
  if (CAM(get_FrameRate, handle, &frames, &ms, &total) == S_OK) {
    // A rate needs two frames: the library counts one frame alone (a single trigger, the first frame of a
    // stream) over the moment since it came, which read at once is a thousand frames a second.
    camFps = frames >= 2 && ms ? float(frames * 1000.0 / ms) : 0.0f;
    totalFrame = total;
  }
  countDeliveredFrame();
  // Corrects the frame in place before anything uses it, so recording, view and snapshots get the
  // same picture.
  if (dfcPtr && dfcPtr->dfcRender(frame)) dfcPtr->dfc(frame);
  if (!isProcessing()) doImageRecord(frame, w, h);
  doImageShow(frame, w, h);
  if (autoCapture && !autoCapTimer) doImageAutoCap();
  // While processing is on, the frame goes to it and the method ends: the raw frame is not
  // recorded, saved or counted towards a burst.
  if (isProcessing()) {
    doImageProcess(frame, w, h, 8);
    return true;
  }
  // With different resolutions the pending requests are left for the still image in handleStill.
  if (curParam[kPreviewResolution].value == curParam[kSnapResolution].value) {
    doQuickSave(frame, w, h);
    doImageSnap(frame, w, h);
  }
  if (!trigMode) return true;
  if (trigType == eTriggerContinuous) return true;
  if (trigType == eTriggerBurst) {
    ++burstCount;
    emit multiTriggerd(createImage(frame, w, h, QImage::Format_RGB888));
    // Only a software burst has an end to report here: with a number of 3 the third frame stops
    // the repeat timer and sends the event. Frames from an external source just go on counting.
    if (burstCount == curParam[kTriggerNumber].value && isTriggerSoftware()) {
      stopTriggerTimer();
      emit sendEvent(evTriggerDone, 0);
    }
    return true;
  }
  emit sendEvent(evTriggerDone, 0);
  return true;
}

void HvUCamera::handleStill() {
  // The first pull passes no buffer and fetches only the size; the second fills a buffer of that
  // size. A still with no width or height is dropped.
  unsigned w = 0, h = 0;
  if (CAM(PullStillImage, handle, nullptr, 24, &w, &h) != S_OK || !w || !h) {
    // The size query may need the info form.
    PylvexFrameInfoV2 info{};
    if (CAM(PullStillImageV2, handle, nullptr, 24, &info) != S_OK) return;
    w = info.width;
    h = info.height;
  }
  if (!w || !h) return;
  std::vector<unsigned char> still(size_t(stride24(int(w))) * h);
  if (CAM(PullStillImage, handle, still.data(), 24, nullptr, nullptr) != S_OK) return;
  // With equal resolutions handleImage serves the requests from the stream, so the still is not
  // used for them.
  if (curParam[kSnapResolution].value != curParam[kPreviewResolution].value) {
    doQuickSave(still.data(), int(w), int(h));
    doImageSnap(still.data(), int(w), int(h));
  }
}

// Trigger mode and IO lines.
bool HvUCamera::isTriggerSoftware() const { return curParam[kTriggerSource].value == (hasIO() ? 5 : 0); }

void HvUCamera::stopTriggerTimer() {
  if (trigTimer) killTimer(trigTimer);
  // Zero stands for no timer, so a second call does nothing.
  trigTimer = 0;
}

void HvUCamera::setIOControl(const IOParam& io) {
  if (!handle || !hasIO()) return;
  // Settings that belong to one line go out with its index, those of the whole camera with index
  // 0.
  const unsigned L = unsigned(io.lineSelection);
  auto ctl = [&](unsigned index, unsigned code, int value) { CAM(IoControl, handle, index, code, value, nullptr); };
  ctl(L, 4, io.gpioMode != 0);
  ctl(L, 8, io.outputInverter);
  ctl(L, 10, io.inputActivation);
  ctl(0, 38, io.strobeDuration);
  ctl(L, 12, L == 2 ? io.debouncerTimeG0 : io.debouncerTimeIso);
  ctl(0, 20, io.counterSource);
  ctl(0, 22, io.counterValue);
  ctl(L, 32, io.outputMode);
  ctl(0, 40, io.userValue);
  ctl(0, 34, io.strobeDelayMode);
  ctl(0, 36, io.strobeDelayTime);
  ctl(0, 16, io.triggerDelay);
  ctl(L, 30, io.pwmSource);
}

void HvUCamera::resetCounter() {
  if (handle) CAM(IoControl, handle, 0, 24, 0, nullptr);
}

void HvUCamera::onCaptureModeChanged(bool videoMode) {
  if (!handle || !curParam[kTriggerSwitch].supported) return;
  if (videoMode) {
    // Going back to video undoes what trigger mode set: frames may be dropped for newer ones
    // again, the rate limit returns, and exposure time and auto exposure are sent from curParam.
    stopTriggerTimer();
    trigMode = 0;
    exchange.keepAll(false);
    CAM(put_Option, handle, PYLVEX_OPTION_FRAME_RATE_LIMIT, frameRateCap(header.biWidth, header.biHeight));
    CAM(put_Option, handle, PYLVEX_OPTION_TRIGGER, 0);
    CAM(put_ExpoTime, handle, unsigned(curParam[kExposureTime].value));
    CAM(put_AutoExpoEnable, handle, int(curParam[kAutoExposureEnable].value));
    return;
  }
  trigMode = 1;
  // Every triggered frame counts towards a sequence: none is dropped for a newer one.
  exchange.keepAll(true);
  CAM(put_Option, handle, PYLVEX_OPTION_FRAME_RATE_LIMIT, 0);
  // Switched off on the camera only. curParam keeps the user's choice for the return to video.
  CAM(put_AutoExpoEnable, handle, 0);
  // 2 is the external trigger and 1 the software one. With IO lines the model's flag decides,
  // without them the chosen source.
  const int m = hasIO() ? ((flags() & kFlagExternalTrigger) ? 2 : 1) : (curParam[kTriggerSource].value ? 2 : 1);
  CAM(put_Option, handle, PYLVEX_OPTION_TRIGGER, m);
  CameraHost* host = CameraHost::instance();
  if (host) setIOControl(host->ioParam());
  // An external signal can come at any moment, so source, count and exposure time have to be set
  // now; the software trigger sends its exposure time with each start.
  if (m == 2 && hasIO()) {
    trigType = eTriggerBurst;
    CAM(IoControl, handle, 0, 14, int(curParam[kTriggerSource].value), nullptr);
    CAM(IoControl, handle, 0, 18, int(curParam[kTriggerNumber].value), nullptr);
    CAM(put_ExpoTime, handle, unsigned(curParam[kTriggerSwitch].value));
  }
}

void HvUCamera::onEventTrigger(eTriggerType type) {
  // A trigger exposure time of 0 blocks triggering, as does video mode.
  if (!handle || !curParam[kTriggerSwitch].supported || !curParam[kTriggerSwitch].value || !trigMode) return;
  trigType = type;
  stopTriggerTimer();
  const unsigned t = unsigned(curParam[kTriggerSwitch].value);
  const bool counted = curParam[kTriggerNumber].supported;
  switch (type) {
    case eTriggerStop:
      CAM(Trigger, handle, 0);
      return;
    case eTriggerOne:
      CAM(put_ExpoTime, handle, t);
      CAM(Trigger, handle, 1);
      return;
    case eTriggerBurst:
      CAM(put_ExpoTime, handle, t);
      burstCount = 0;
      if (counted) CAM(Trigger, handle, (unsigned short)curParam[kTriggerNumber].value);
      break;
    case eTriggerContinuous:
      CAM(put_ExpoTime, handle, t);
      // 65535 lies just above the largest count that can be set, 65534, so it cannot be mistaken
      // for a burst.
      if (counted) CAM(Trigger, handle, 65535);
      break;
  }
  if (!counted) {
    // The interval is the exposure time plus half a second, from microseconds to milliseconds:
    // 200000 gives 700. The first trigger goes out at once, the timer sends the rest.
    trigTimer = startTimer(int(t / 1000 + 500), Qt::CoarseTimer);
    CAM(Trigger, handle, 1);
  }
}

void HvUCamera::timerEvent(QTimerEvent* e) {
  if (e->timerId() != trigTimer) return HvCamera::timerEvent(e);
  if (!handle || (trigType != eTriggerBurst && trigType != eTriggerContinuous)) return;
  // A refused trigger ends the sequence and reports it done, so that nobody waits for frames that
  // will not come.
  if (CAM(Trigger, handle, 1) != S_OK) {
    stopTriggerTimer();
    emit sendEvent(evTriggerDone, 0);
  }
}

void HvUCamera::onTriggerTimeChanged(qulonglong t) {
  if (!handle || !trigMode || !curParam[kTriggerSwitch].supported) return;
  const stParam& e = curParam[kTriggerSwitch];
  bool external = false;
  if (hasIO()) {
    int m = 0;
    external = CAM(get_Option, handle, PYLVEX_OPTION_TRIGGER, &m) == S_OK && m == 2;
  } else {
    external = curParam[kTriggerSource].value != 0;
  }
  // With an external trigger a time outside the range is refused with a warning and the old one
  // stays in force.
  if ((int64_t(t) < e.min || int64_t(t) > e.max) && external) {
    emit sendEvent(evWarning, 0);
    return;
  }
  store(kTriggerSwitch, int64_t(t));
  // A software trigger needs no call here, because onEventTrigger sends the stored time before
  // each start.
  if (!isTriggerSoftware()) CAM(put_ExpoTime, handle, unsigned(t));
}

void HvUCamera::onTriggerSourceChanged(int s) {
  if (!handle || !trigMode || !curParam[kTriggerSource].supported) return;
  stopTriggerTimer();
  store(kTriggerSource, s);
  // Without IO lines the source itself selects the trigger mode. With them the mode stays as it
  // is, and the new source is sent only if that mode is external.
  if (!hasIO()) {
    CAM(put_Option, handle, PYLVEX_OPTION_TRIGGER, s != 0 ? 2 : 1);
    return;
  }
  int m = 0;
  if (CAM(get_Option, handle, PYLVEX_OPTION_TRIGGER, &m) == S_OK && m == 2) {
    trigType = eTriggerBurst;
    CAM(IoControl, handle, 0, 14, s, nullptr);
  }
}

void HvUCamera::onTriggerNumberChanged(int n) {
  if (!handle || !trigMode) return;
  const stParam& e = curParam[kTriggerNumber];
  // The range set in loadParamsCfg starts at 1, so 0 or a negative number becomes 1. A software
  // burst reads the count when it starts; an external one needs it on the camera now.
  const int64_t v = std::clamp<int64_t>(n, e.min, e.max);
  store(kTriggerNumber, v);
  if (!isTriggerSoftware()) CAM(IoControl, handle, 0, 18, int(v), nullptr);
}

QString HvUCamera::fpsInfo() const {
  QString base = HvCamera::fpsInfo();
  if (trigType == eTriggerBurst && isTriggerSoftware() && trigMode) {
    const int colon = base.indexOf(':');
    // Goes in behind the colon and the space after it: with 3 of 10 frames done, "x: 12" becomes
    // "x: 3 / 10, 12". A text without a colon stays as it is.
    if (colon >= 0) base.insert(colon + 2, QString("%1 / %2, ").arg(burstCount).arg(curParam[kTriggerNumber].value));
  }
  return base;
}
