/*
 * Turns camera operations into control requests, choosing the route from the family the
 * constructor fixed and, where an operation has one, from the extension model, which is tried
 * first. The standard-control helpers and both mailboxes end in the same control object, which
 * talks through the capture. Each route numbers its settings independently: 12 is the exposure
 * time as a register but the bottom edge of the exposure region in the extension model. A range
 * getter with no route for the camera leaves the caller's outputs as they were. stopSCMOSCamera is
 * final, since it releases the objects that the other operations need.
 */
#include "uvc_driver.h"

#include <algorithm>

#include "uvc_exposure.h"
#include "uvc_ids.h"

// Family and switch flags are settled before the null check, so a camera without a capture still
// reports them. With a capture, the order is control first, then the callback and the extension,
// because the extension is handed the control's raw pointer.
HVSCMOSUVC::HVSCMOSUVC(const std::string& id, std::unique_ptr<UvcCapture> cap)
    : capture(std::move(cap)), cameraId(id) {
  const UvcFamilyChoice choice = uvcFamilyOf(id);
  cameraFamily = choice.family;
  aeSupported = choice.autoExposure == UvcFamilyChoice::kYes || choice.startSupported;
  awbSupported = choice.autoWhiteBalance == UvcFamilyChoice::kYes || choice.startSupported;
  if (!capture) return;
  control = std::make_unique<UVCCameraControl>(&capture->cameraControl());
  // Asking switches the camera's automatic mode on, as the question is put by setting it.
  if (cameraFamily == 3 && choice.autoExposure == UvcFamilyChoice::kAsk) {
    control->setAutoExposure(true);
    aeSupported = control->getAutoExposure();
  }
  // For family 3 the answer read back replaces the awbSupported value taken from the id. Unlike
  // exposure, white balance is asked whatever the choice says.
  if (cameraFamily == 3) {
    control->setAutoWhiteBalance(true);
    awbSupported = control->getAutoWhiteBalance();
  }
  // The capture keeps a raw pointer to this object, so the object must stay at its address while
  // frames can arrive.
  capture->installCallBack(&HvSCMOS::eventCallback, this);
  if (const int model = uvcExtensionModelOf(id)) {
    extension = std::make_unique<HVSCMOSXUUVC>(makeWqModel(model), control.get());
    xuPresent = true;
  }
}

// Frames are stopped while the members are still alive. The members then go in reverse order of
// declaration: extension, control, capture, so none outlives what it points to.
HVSCMOSUVC::~HVSCMOSUVC() {
  if (capture) capture->stopCamera();
}

uint64_t HVSCMOSUVC::droppedFrames() const { return capture ? capture->droppedFrames() : 0; }

bool HVSCMOSUVC::stdSet(UvcStd c, int64_t value) { return control && control->set(c, value); }

int64_t HVSCMOSUVC::stdGet(UvcStd c) {
  int64_t v = 0;
  if (control) control->get(c, &v);
  return v;
}

// Without a control the outputs keep the caller's values, instead of becoming 0. The control's
// range call takes the default first, then minimum and maximum, unlike the order used in this
// class.
void HVSCMOSUVC::stdRange(UvcStd c, int64_t* min, int64_t* max, int64_t* def) {
  if (!control) return;
  int64_t lo = 0, hi = 0, d = 0;
  control->range(c, &d, &lo, &hi);
  fixed(min, max, def, lo, hi, d);
}

// Writes a range to the caller; a null pointer means that the caller does not want that part.
// Family 4 passes constants here, since its mailbox can only put and get a value.
void HVSCMOSUVC::fixed(int64_t* min, int64_t* max, int64_t* def, int64_t lo, int64_t hi, int64_t d) {
  if (min) *min = lo;
  if (max) *max = hi;
  if (def) *def = d;
}

// Register mailbox: gamma names the register, hue carries the value.
void HVSCMOSUVC::uvckfa_put(int64_t reg, int64_t value) {
  stdSet(UvcStd::kGamma, reg);
  stdSet(UvcStd::kHue, value);
}

// Reading is not passive: it writes gamma to select the register, even when value is null, and
// leaves that register selected.
void HVSCMOSUVC::uvckfa_get(int64_t reg, int64_t* value) {
  stdSet(UvcStd::kGamma, reg);
  if (value) *value = stdGet(UvcStd::kHue);
}

// Returns true when the code bypasses roll and zoom and uses the standard control put in c. On
// false the callers ignore c, even though code 18 has filled it in.
bool HVSCMOSUVC::ownControl(int64_t code, bool forWrite, UvcStd* c) {
  switch (code) {
    case 14:
    case 28:
      *c = UvcStd::kFocus;
      return true;
    case 17:
      *c = UvcStd::kBrightness;
      return true;
    case 18:
      *c = UvcStd::kPrivacy;
      // Code 18 has a control of its own only for writing; reads and range queries of it go
      // through roll and zoom.
      return forWrite;
    case 29:
      *c = UvcStd::kContrast;
      return true;
    case 30:
      *c = UvcStd::kSharpness;
      return true;
    case 33:
      *c = UvcStd::kBacklightCompensation;
      return true;
    case 36:
      *c = UvcStd::kSaturation;
      return true;
    default:
      return false;
  }
}

// Control-code mailbox: roll names the code, zoom carries the value. A value goes out only after its code was
// selected, so a refused selection (Linux's uvcvideo has no control for roll) never writes another code.
void HVSCMOSUVC::uvckfd_put(int64_t code, int64_t value) {
  UvcStd own{};
  if (ownControl(code, true, &own)) {
    stdSet(own, value);
  } else if (stdSet(UvcStd::kRoll, code)) {
    stdSet(UvcStd::kZoom, value);
  }
  // Writing 2 to code 16 is followed by reading code 10 and writing the same value back, unless it
  // is 0. With 480 held there, zoom is written twice: 2 for code 16, then 480 for code 10. The
  // recursion ends after one level because code 10 does not meet this condition.
  if (code == 16 && value == 2) {
    int64_t again = 0;
    uvckfd_get(10, &again);
    if (again != 0) uvckfd_put(10, again);
  }
}

// A null value returns before roll is written, so no code gets selected. A refused selection
// yields 0, which cannot be told from a stored 0.
void HVSCMOSUVC::uvckfd_get(int64_t code, int64_t* value) {
  if (!value) return;
  UvcStd own{};
  if (ownControl(code, false, &own)) {
    *value = stdGet(own);
  } else {
    *value = stdSet(UvcStd::kRoll, code) ? stdGet(UvcStd::kZoom) : 0;
  }
}

void HVSCMOSUVC::uvckfd_range(int64_t code, int64_t* min, int64_t* max, int64_t* def) {
  UvcStd own{};
  if (ownControl(code, false, &own)) {
    stdRange(own, min, max, def);
    return;
  }
  // Roll must be set before the three range requests, because they describe whichever code is
  // selected. If the selection is refused, the outputs stay untouched rather than receiving
  // another code's range.
  if (!control || !stdSet(UvcStd::kRoll, code)) return;
  // The selected code's range reads back as hue's minimum, the digital multiplier's maximum and the
  // white-balance component's default.
  int32_t lo = 0, hi = 0, d = 0, unused = 0;
  // Each request returns minimum, maximum and default, but only one of the three belongs to the
  // selected code; the other two land in unused.
  control->getRangeForControl(uvcDescriptorOf(UvcStd::kHue), &lo, &unused, &unused);
  control->getRangeForControl(uvcDescriptorOf(UvcStd::kDigitalMultiplier), &unused, &hi, &unused);
  control->getRangeForControl(uvcDescriptorOf(UvcStd::kWBComponent), &unused, &unused, &d);
  fixed(min, max, def, lo, hi, d);
}

// For an extension camera the model learns the geometry before the preview starts. The result is
// the capture's running state after the start, not just that a start was requested.
bool HVSCMOSUVC::startSCMOSCamera() {
  if (!capture) return false;
  if (xu()) {
    int largestW = 0, largestH = 0;
    // Width and height are maximised separately, so the pair need not be one size from the list.
    // An empty list leaves both at 0.
    for (const UvcSize& s : getSupportResolution()) {
      largestW = std::max(largestW, s.width);
      largestH = std::max(largestH, s.height);
    }
    const UvcSize cur = getResolution();
    const int w = cur.width, h = cur.height;
    // The default exposure region spans 40 % to 60 % of the current size on each axis, given as
    // left, top, right and bottom. At 1920 x 1080 that is 768, 432, 1152, 648. Multiplying before
    // dividing keeps the integer arithmetic from truncating to 0.
    extension->setGeometry(w, h, largestW, largestH, static_cast<int16_t>(w * 400 / 1000),
                           static_cast<int16_t>(h * 400 / 1000), static_cast<int16_t>(w * 600 / 1000),
                           static_cast<int16_t>(h * 600 / 1000));
    // Code 12 is the bottom edge, as in setExpROI, and repeats the value just passed as the last
    // corner: 648 for 1080 rows.
    extension->put(12, h * 600 / 1000);
  }
  capture->startPreview();
  return capture->isCameraRunning();
}

// After this the object cannot be started again, as startSCMOSCamera returns false without a
// capture. A change of size therefore uses the capture's stopPreview instead.
void HVSCMOSUVC::stopSCMOSCamera() {
  if (!capture) return;
  // Streaming ends before anything is released, and the releases run from the dependent object to
  // the one it depends on.
  capture->stopCamera();
  // The control requests and the model go with the capture they travel through.
  extension.reset();
  control.reset();
  capture.reset();
}

std::vector<UvcSize> HVSCMOSUVC::getSupportResolution() { return capture ? capture->getReso() : std::vector<UvcSize>{}; }

UvcSize HVSCMOSUVC::getResolution() { return capture ? capture->getRes() : UvcSize{}; }

void HVSCMOSUVC::setPreviewResolution(int index) {
  if (!capture) return;
  capture->stopPreview();
  capture->setPreviewRes(index);
  // Going through the full start recomputes the extension's geometry and default region for the
  // new size. The preview is running afterwards even if it was not before.
  startSCMOSCamera();
}

void HVSCMOSUVC::setAutoExposure(bool on) {
  if (!aeSupported || !capture) return;
  if (xu())
    extension->put(7, on);
  else if (cameraFamily == 3)
    control->setAutoExposure(on);
  else if (cameraFamily == 4)
    uvckfa_put(7, on);
  else
    uvckfd_put(19, on);
}

// A family 3 camera without an extension model has no exposure target here, so its outputs are not
// written.
void HVSCMOSUVC::getDefaultTarget(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (xu())
    extension->range(8, min, max, def);
  else if (cameraFamily == 4)
    fixed(min, max, def, 0, 19, 9);
  else if (kfd())
    uvckfd_range(4, min, max, def);
}

void HVSCMOSUVC::setTarget(int64_t value) {
  if (!capture) return;
  if (xu())
    extension->put(8, value);
  else if (cameraFamily == 4)
    uvckfa_put(68, value);
  else if (kfd())
    uvckfd_put(4, value);
}

// The unit depends on the route. Family 3 reads a power-of-two step that powExpTime turns into
// microseconds in place, so a step of 2^6 gives 7816. Families 5 and 6 keep the exposure time in
// the standard brightness control.
int64_t HVSCMOSUVC::getExposureTime() {
  if (!capture) return 0;
  int64_t v = 0;
  if (xu()) {
    extension->get(6, &v);
  } else if (cameraFamily == 3) {
    long long t = stdGet(UvcStd::kExposure);
    powExpTime(t);
    v = t;
  } else if (cameraFamily == 4) {
    uvckfa_get(12, &v);
  } else {
    v = stdGet(UvcStd::kBrightness);
  }
  return v;
}

void HVSCMOSUVC::getDefaultExposureTime(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  // The raw range is read once and kept for the object's life. One part still at -1 is enough to
  // read all three again.
  if (expMin == -1 || expMax == -1 || expDef == -1) {
    // Starting from -1 means that a route which writes nothing leaves the range marked as unread,
    // so the next call asks again.
    int64_t lo = -1, hi = -1, d = -1;
    if (xu())
      extension->range(6, &lo, &hi, &d);
    else if (cameraFamily == 3)
      stdRange(UvcStd::kExposure, &lo, &hi, &d);
    else if (cameraFamily == 4)
      fixed(&lo, &hi, &d, 1, 999, 16);
    else
      stdRange(UvcStd::kBrightness, &lo, &hi, &d);
    expMin = lo;
    expMax = hi;
    expDef = d;
  }
  // Conversion works on copies. The cached fields stay raw, otherwise a second call would convert
  // values that were already microseconds.
  long long lo = expMin, hi = expMax, d = expDef;
  if (!xu() && cameraFamily == 3) {
    powExpTime(lo);
    powExpTime(hi);
    powExpTime(d);
  }
  fixed(min, max, def, lo, hi, d);
}

void HVSCMOSUVC::setExposureTime(int64_t micros) {
  if (!capture) return;
  if (xu()) {
    extension->put(6, micros);
  } else if (cameraFamily == 3) {
    // logExpTime rewrites step in place and rounds down to a power of two: 10000 gives 81.88
    // units, whose log2 is cut to 6, so the camera ends up at 64 and reads back as 7816.
    long long step = micros;
    logExpTime(step);
    stdSet(UvcStd::kExposure, step);
  } else if (cameraFamily == 4) {
    uvckfa_put(12, micros);
  } else {
    stdSet(UvcStd::kBrightness, micros);
  }
}

// Sends two corners, not a corner and a size. Cameras without an extension model ignore the call.
void HVSCMOSUVC::setExpROI(const UvcRect& r) {
  if (!capture || !xu()) return;
  extension->put(9, r.x1);
  extension->put(10, r.y1);
  extension->put(11, r.x2);
  extension->put(12, r.y2);
}

UvcRect HVSCMOSUVC::getExpROI() {
  UvcRect r;
  if (!capture || !xu()) return r;
  // Seeded from the default rectangle, so a code that writes nothing keeps its default corner. The
  // loop reads codes 9 to 12 in the order setExpROI writes them.
  int64_t c[4] = {r.x1, r.y1, r.x2, r.y2};
  for (unsigned k = 0; k < 4; ++k) extension->get(9 + k, &c[k]);
  return {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3])};
}

int64_t HVSCMOSUVC::getGain() {
  if (!capture) return 0;
  int64_t v = 0;
  if (xu())
    extension->get(5, &v);
  else if (cameraFamily == 4)
    uvckfa_get(14, &v);
  else
    v = stdGet(UvcStd::kGain);
  return v;
}

void HVSCMOSUVC::getDefaultGain(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (xu())
    extension->range(5, min, max, def);
  else if (cameraFamily == 4)
    fixed(min, max, def, 0, 63, 0);
  else
    stdRange(UvcStd::kGain, min, max, def);
}

void HVSCMOSUVC::setGain(int64_t value) {
  if (!capture) return;
  if (xu())
    extension->put(5, value);
  else if (cameraFamily == 4)
    uvckfa_put(14, value);
  else
    stdSet(UvcStd::kGain, value);
}

// Writes the same register 8 or code 16 as setAutoWhiteBalance, so the later call of the two wins.
// Extension cameras are left out; their one-push goes through setAWBOnePush.
void HVSCMOSUVC::setWBMode(eWBMode mode) {
  if (!capture || xu()) return;
  if (cameraFamily == 4)
    uvckfa_put(8, mode);
  else if (kfd())
    uvckfd_put(16, mode);
}

void HVSCMOSUVC::setAWBOnePush() {
  if (!capture || !xu()) return;
  // Code 13 also holds the automatic switch, written as 0 or 1 by setAutoWhiteBalance. Writing 0
  // first means that 3 follows a cleared mode here, even if automatic mode was on.
  extension->put(13, 0);
  extension->put(13, 3);
}

// The value is reduced to on or off except in the last branch, where it reaches code 16 unchanged;
// a 2 there also triggers the rewrite of code 10 in uvckfd_put.
void HVSCMOSUVC::setAutoWhiteBalance(int64_t value) {
  if (!awbSupported || !capture) return;
  if (xu())
    extension->put(13, value != 0);
  else if (cameraFamily == 3)
    control->setAutoWhiteBalance(value != 0);
  else if (cameraFamily == 4)
    uvckfa_put(8, value != 0);
  else
    uvckfd_put(16, value);
}

// Family 5 carries red in the low byte of focus and blue in its high byte.
namespace {
// For 0x1234 the low byte is 0x34 and the high byte 0x12.
int64_t byteOf(int64_t v, bool high) { return high ? (v >> 8) & 0xFF : v & 0xFF; }
}  // namespace

void HVSCMOSUVC::getDefaultWBRed(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (xu()) {
    extension->range(18, min, max, def);
  } else if (cameraFamily == 4) {
    fixed(min, max, def, 0, 63, 18);
  } else if (cameraFamily == 6) {
    stdRange(UvcStd::kFocus, min, max, def);
  } else if (cameraFamily == 5) {
    int64_t lo = 0, hi = 0, d = 0;
    stdRange(UvcStd::kFocus, &lo, &hi, &d);
    // Each packed limit is split by itself: a focus maximum of 0x3F20 would give red 0x20 and blue
    // 0x3F.
    fixed(min, max, def, byteOf(lo, false), byteOf(hi, false), byteOf(d, false));
  }
}

void HVSCMOSUVC::setWBRed(int64_t value) {
  if (!capture) return;
  if (xu())
    extension->put(18, value);
  else if (cameraFamily == 4)
    uvckfa_put(69, value);
  else if (cameraFamily == 6)
    stdSet(UvcStd::kFocus, value);
  else if (cameraFamily == 5)
    stdSet(UvcStd::kFocus, (stdGet(UvcStd::kFocus) & 0xFF00) | (value & 0xFF));
}

int64_t HVSCMOSUVC::getWBRed() {
  if (!capture) return 0;
  int64_t v = 0;
  if (xu())
    extension->get(18, &v);
  else if (cameraFamily == 4)
    uvckfa_get(69, &v);
  else if (cameraFamily == 6)
    v = stdGet(UvcStd::kFocus);
  else if (cameraFamily == 5)
    v = byteOf(stdGet(UvcStd::kFocus), false);
  return v;
}

// Green exists only for extension cameras and family 6; elsewhere the range stays unwritten, the
// setter does nothing and the getter returns 0.
void HVSCMOSUVC::getDefaultWBGreen(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (xu())
    extension->range(19, min, max, def);
  else if (cameraFamily == 6)
    stdRange(UvcStd::kContrast, min, max, def);
}

void HVSCMOSUVC::setWBGreen(int64_t value) {
  if (!capture) return;
  if (xu())
    extension->put(19, value);
  else if (cameraFamily == 6)
    stdSet(UvcStd::kContrast, value);
}

int64_t HVSCMOSUVC::getWBGreen() {
  if (!capture) return 0;
  int64_t v = 0;
  if (xu())
    extension->get(19, &v);
  else if (cameraFamily == 6)
    v = stdGet(UvcStd::kContrast);
  return v;
}

void HVSCMOSUVC::getDefaultWBBlue(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (xu()) {
    extension->range(20, min, max, def);
  } else if (cameraFamily == 4) {
    fixed(min, max, def, 0, 63, 20);
  } else if (cameraFamily == 6) {
    stdRange(UvcStd::kSharpness, min, max, def);
  } else if (cameraFamily == 5) {
    int64_t lo = 0, hi = 0, d = 0;
    stdRange(UvcStd::kFocus, &lo, &hi, &d);
    fixed(min, max, def, byteOf(lo, true), byteOf(hi, true), byteOf(d, true));
  }
}

void HVSCMOSUVC::setWBBlue(int64_t value) {
  if (!capture) return;
  if (xu())
    extension->put(20, value);
  else if (cameraFamily == 4)
    uvckfa_put(71, value);
  else if (cameraFamily == 6)
    stdSet(UvcStd::kSharpness, value);
  else if (cameraFamily == 5)
    stdSet(UvcStd::kFocus, (stdGet(UvcStd::kFocus) & 0x00FF) | (value & 0xFF) << 8);
}

int64_t HVSCMOSUVC::getWBBlue() {
  if (!capture) return 0;
  int64_t v = 0;
  if (xu())
    extension->get(20, &v);
  else if (cameraFamily == 4)
    uvckfa_get(71, &v);
  else if (cameraFamily == 6)
    v = stdGet(UvcStd::kSharpness);
  else if (cameraFamily == 5)
    v = byteOf(stdGet(UvcStd::kFocus), true);
  return v;
}

// The colour temperature methods check neither family nor capture; the standard helpers cover a
// missing control by writing nothing or returning 0.
void HVSCMOSUVC::getDefaultColorTempture(int64_t* min, int64_t* max, int64_t* def) {
  stdRange(UvcStd::kWhiteBalance, min, max, def);
}

void HVSCMOSUVC::setColorTempture(int64_t value) { stdSet(UvcStd::kWhiteBalance, value); }

int64_t HVSCMOSUVC::getColorTempture() { return stdGet(UvcStd::kWhiteBalance); }

// The helper splits the region and calls back once per setting. With true, family 4 receives
// edges: x 10 and width 100 arrive as 10 and 110. With false, code 10 receives the height itself.
void HVSCMOSUVC::setROI(const UvcRectF& r) {
  if (!capture || xu()) return;
  if (cameraFamily == 4)
    uvcTunnelRegion(r, [this](int reg, int64_t v) { uvckfa_put(reg, v); }, true);
  else if (kfd())
    uvcTunnelRegion(r, [this](int code, int64_t v) { uvckfd_put(code, v); }, false);
}

void HVSCMOSUVC::getDefaultHue(int64_t* min, int64_t* max, int64_t* def) {
  if (cameraFamily == 3) stdRange(UvcStd::kHue, min, max, def);
}

// Limited to family 3 because hue is not a plain colour control elsewhere: on family 4 a write
// would change whichever register gamma last selected.
void HVSCMOSUVC::setHue(int64_t value) {
  if (cameraFamily == 3) stdSet(UvcStd::kHue, value);
}

void HVSCMOSUVC::getDefaultSaturation(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 15, 8);
  else if (cameraFamily == 6)
    uvckfd_range(23, min, max, def);
  else
    stdRange(UvcStd::kSaturation, min, max, def);
}

void HVSCMOSUVC::setSaturation(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(66, value);
  else if (cameraFamily == 6)
    uvckfd_put(23, value);
  else
    stdSet(UvcStd::kSaturation, value);
}

void HVSCMOSUVC::getDefaultBrightness(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 3)
    stdRange(UvcStd::kBrightness, min, max, def);
  else if (cameraFamily == 6)
    uvckfd_range(26, min, max, def);
}

// Families 5 and 6 use the standard brightness control for exposure time, so family 6 takes
// picture brightness through code 26 and family 5 has none here.
void HVSCMOSUVC::setBrightness(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 3)
    stdSet(UvcStd::kBrightness, value);
  else if (cameraFamily == 6)
    uvckfd_put(26, value);
}

void HVSCMOSUVC::getDefaultContrast(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 15, 8);
  else if (cameraFamily == 6)
    uvckfd_range(25, min, max, def);
  else
    stdRange(UvcStd::kContrast, min, max, def);
}

// Family 6 must not use the standard contrast control, which holds its green gain; code 25 carries
// contrast instead.
void HVSCMOSUVC::setContrast(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(67, value);
  else if (cameraFamily == 6)
    uvckfd_put(25, value);
  else
    stdSet(UvcStd::kContrast, value);
}

void HVSCMOSUVC::getDefaultGamma(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 63, 32);
  else if (cameraFamily == 6)
    uvckfd_range(24, min, max, def);
  else
    stdRange(UvcStd::kGamma, min, max, def);
}

// On family 4 the standard gamma control selects registers, so writing it directly would change
// the selection and not the picture. Gamma itself is register 72.
void HVSCMOSUVC::setGamma(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(72, value);
  else if (cameraFamily == 6)
    uvckfd_put(24, value);
  else
    stdSet(UvcStd::kGamma, value);
}

int64_t HVSCMOSUVC::getPowerFrequency() {
  int64_t v = 0;
  if (cameraFamily == 3) {
    // Turns the standard's 1 for 50 Hz and 2 for 60 Hz into this API's 0 and 1. Everything else
    // becomes 2, including the 0 that stdGet returns without a control.
    const int64_t hz = stdGet(UvcStd::kHz);
    return hz == 1 ? 0 : hz == 2 ? 1 : 2;
  }
  if (cameraFamily == 6)
    uvckfd_get(27, &v);
  else
    uvckfa_get(6, &v);
  return v;
}

// Family 3 sends 1 for 50 Hz, 2 for 60 Hz and 0 otherwise. Family 6 sends 1 for 50 Hz and 0 for 60
// Hz, passing other values on unchanged.
void HVSCMOSUVC::setPowerFrequency(ePower p) {
  if (!capture) return;
  if (cameraFamily == 3)
    stdSet(UvcStd::kHz, p == ePower50Hz ? 1 : p == ePower60Hz ? 2 : 0);
  else if (cameraFamily == 6)
    uvckfd_put(27, p == ePower50Hz ? 1 : p == ePower60Hz ? 0 : p);
  else
    uvckfa_put(6, p);
}

void HVSCMOSUVC::setColorMode(eColor c) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(1, c);
  else if (cameraFamily == 6)
    uvckfd_put(32, c);
}

// The axis numbers differ by route and overlap: 3 is horizontal as a register but vertical as a
// mailbox code. Only the code mailbox reduces on to 0 or 1.
void HVSCMOSUVC::setFlipMode(eFlip f, int on) {
  if (!capture) return;
  if (xu())
    extension->put(f == eFlipHorizontal ? 22 : 21, on);
  else if (cameraFamily == 4)
    uvckfa_put(f == eFlipHorizontal ? 3 : 4, on);
  else if (kfd())
    uvckfd_put(f == eFlipHorizontal ? 2 : 3, on != 0);
}

void HVSCMOSUVC::getDefaultSharpness(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 7, 3);
  else if (cameraFamily == 6)
    uvckfd_range(22, min, max, def);
}

// Family 6 uses code 22 because its standard sharpness control holds the blue gain.
void HVSCMOSUVC::setSharpness(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(65, value);
  else if (cameraFamily == 6)
    uvckfd_put(22, value);
}

void HVSCMOSUVC::getDefaultDenoise(int64_t* min, int64_t* max, int64_t* def) {
  if (!capture) return;
  if (cameraFamily == 4)
    fixed(min, max, def, 0, 7, 5);
  else if (cameraFamily == 5)
    uvckfd_range(5, min, max, def);
}

// Mailbox code 5 is noise reduction, whereas code 5 of the extension model is gain, so the numbers
// cannot be shared between routes.
void HVSCMOSUVC::setDenoise(int64_t value) {
  if (!capture) return;
  if (cameraFamily == 4)
    uvckfa_put(73, value);
  else if (kfd())
    uvckfd_put(5, value);
}
