/*
 * Turns numbered controls into transfers to a camera's two extension units, the camera unit and
 * the register bridge. range, put and get offer a kind to the sensor model first and then handle
 * the shared kinds themselves. The model calls back into the register and timing-block methods
 * here, and everything ends in xuWrite or xuRead, which HVSCMOSXUUVC carries over a
 * UVCCameraControl. The region kinds depend on the sizes from setGeometry and on the corners
 * stored by earlier put calls.
 */
#include "uvc_xu.h"

#include <cstring>

#include "uvc_control.h"

namespace {

// Camera-unit controls.
constexpr int kAutoExposure = 6, kTarget = 7, kRegion = 8, kAutoWhiteBalance = 9, kGains = 10, kTiming = 13;
// Register-bridge controls.
constexpr int kRegAddress = 2, kRegValue = 3, kSensorAddress = 4, kSensorValue = 5;

// The two bytes are read as a signed value, so FF FF is -1.
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, int64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

XuCommon::XuCommon(std::unique_ptr<WqModel> m) : model(std::move(m)) {}

// Gives the size of the running frame and the largest size, between which the region is scaled.
// The stored corners are replaced too.
void XuCommon::setGeometry(int width, int height, int lw, int lh, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  frameWidth = width;
  frameHeight = height;
  largestWidth = lw;
  largestHeight = lh;
  corners[0] = x1;
  corners[1] = y1;
  corners[2] = x2;
  corners[3] = y2;
}

// The address write's result is not looked at: the answer is the value's.
int XuCommon::writeSensorReg(uint16_t reg, uint16_t value) {
  uint8_t a[2], v[2];
  put16(a, reg);
  put16(v, value);
  // The address goes first, as the value transfer does not name a register. Another sensor access
  // between the two would redirect the value.
  xuWrite(kRegisterUnit, kSensorAddress, 2, a);
  return xuWrite(kRegisterUnit, kSensorValue, 2, v);
}

int XuCommon::readSensorReg(uint16_t reg, uint16_t* value) {
  uint8_t a[2], v[2] = {};
  put16(a, reg);
  xuWrite(kRegisterUnit, kSensorAddress, 2, a);
  int got = 0;
  // An answer of the wrong length counts as a failure, and *value is then not touched.
  if (xuRead(kRegisterUnit, kSensorValue, 2, v, &got) != 0 || got != 2) return shortRead();
  if (value) *value = static_cast<uint16_t>(v[0] | v[1] << 8);
  return 0;
}

int XuCommon::writeReg(uint32_t reg, uint32_t value) {
  uint8_t a[2];
  put16(a, reg);
  // Registers on this path are one byte wide, so higher bits of the value are dropped.
  const uint8_t v = static_cast<uint8_t>(value);
  xuWrite(kRegisterUnit, kRegAddress, 2, a);
  return xuWrite(kRegisterUnit, kRegValue, 1, &v);
}

int XuCommon::readReg(uint32_t reg, uint32_t* value) {
  uint8_t a[2], v = 0;
  put16(a, reg);
  xuWrite(kRegisterUnit, kRegAddress, 2, a);
  int got = 0;
  if (xuRead(kRegisterUnit, kRegValue, 1, &v, &got) != 0 || got != 1) return shortRead();
  if (value) *value = v;
  return 0;
}

int XuCommon::setTimingBlock(const uint8_t* data, int length) { return xuWrite(kCameraUnit, kTiming, length, data); }

int XuCommon::getTimingBlock(uint8_t* data, int length) {
  int got = 0;
  return xuRead(kCameraUnit, kTiming, length, data, &got);
}

void xuSharedRange(unsigned kind, int64_t* min, int64_t* max, int64_t* def) {
  auto answer = [&](int64_t lo, int64_t hi, int64_t d) {
    if (min) *min = lo;
    if (max) *max = hi;
    if (def) *def = d;
  };
  if (kind == 8) answer(16, 208, 48);
  if (kind == 18 || kind == 20) answer(0, 255, 128);
  if (kind == 19) answer(0, 255, 64);
}

// The model and the shared table answer different kinds, so neither overwrites the other's limits.
void XuCommon::range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) {
  if (model) model->_range(kind, min, max, def);
  xuSharedRange(kind, min, max, def);
}

void XuCommon::sendGains(const uint8_t gains[6]) { xuWrite(kCameraUnit, kGains, 6, gains); }

void XuCommon::put(unsigned kind, int64_t value) {
  if (model) model->_put(*this, kind, value);
  switch (kind) {
    case 7: {
      const uint8_t b = autoExposureByte(value);
      xuWrite(kCameraUnit, kAutoExposure, 1, &b);
      return;
    }
    case 8: {
      uint8_t b[2];
      put16(b, value);
      xuWrite(kCameraUnit, kTarget, 2, b);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      const bool isX = kind == 9 || kind == 11;
      // A corner outside the frame is dropped and the earlier one stays. For kind 12 this also
      // means that no region is sent.
      if (value < 0 || value > (isX ? frameWidth : frameHeight)) return;
      corners[kind - 9] = static_cast<int16_t>(value);
      // Kinds 9 to 11 only store x1, y1 and x2. Kind 12, y2, sends the region, so it must be set
      // last.
      if (kind != 12) return;
      // Before the stream has started there is no frame to scale the region from: nothing is sent.
      if (frameWidth <= 0 || frameHeight <= 0) return;
      const int16_t x1 = corners[0], y1 = corners[1], x2 = corners[2], y2 = corners[3];
      uint8_t b[8];
      // The camera wants left, top, width and height at its largest size. With a 960x540 frame and
      // a largest size of 1920x1080, corners (240, 135) and (720, 405) become 480, 270, 960, 540.
      put16(b, int64_t{x1} * largestWidth / frameWidth);
      put16(b + 2, int64_t{y1} * largestHeight / frameHeight);
      put16(b + 4, int64_t{static_cast<int16_t>(x2 - x1)} * largestWidth / frameWidth);
      put16(b + 6, int64_t{static_cast<int16_t>(y2 - y1)} * largestHeight / frameHeight);
      xuWrite(kCameraUnit, kRegion, 8, b);
      return;
    }
    case 13: {
      // 3 asks for a single white balance run; other values are sent as the switch's byte.
      if (value == 3) {
        onePushWhiteBalance();
      } else {
        const uint8_t b = static_cast<uint8_t>(value);
        xuWrite(kCameraUnit, kAutoWhiteBalance, 1, &b);
      }
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      int got = 0;
      // The three gains travel in one block, so it is read first and one 16-bit entry replaced.
      // Kind 19 changes bytes 2 and 3.
      xuRead(kCameraUnit, kGains, 6, b, &got);
      put16(b + 2 * (kind - 18), value);
      sendGains(b);
      return;
    }
    default:
      return;
  }
}

void XuCommon::get(unsigned kind, int64_t* value) {
  if (!value) return;
  if (model) model->_get(*this, kind, value);
  int got = 0;
  switch (kind) {
    case 7: {
      uint8_t b = 0;
      *value = 0;
      // Kinds 7 and 8 report 0 when the read fails; the later cases leave the caller's value
      // unchanged.
      if (xuRead(kCameraUnit, kAutoExposure, 1, &b, &got) == 0) *value = b;
      return;
    }
    case 8: {
      uint8_t b[2] = {};
      *value = 0;
      if (xuRead(kCameraUnit, kTarget, 2, b, &got) == 0) *value = static_cast<uint16_t>(b[0] | b[1] << 8);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      uint8_t b[8] = {};
      // The largest sizes are divisors below, so they must be set before a region can be read.
      if (xuRead(kCameraUnit, kRegion, 8, b, &got) != 0 || largestWidth <= 0 || largestHeight <= 0) return;
      const int64_t x = le16(b), y = le16(b + 2), w = le16(b + 4), h = le16(b + 6);
      const int64_t left = x * frameWidth / largestWidth, top = y * frameHeight / largestHeight;
      // Undoes the scaling of put and turns width and height back into the far corner, in the
      // order of kinds 9 to 12: 480, 270, 960, 540 give 240, 135, 720, 405.
      const int64_t box[] = {left, top, left + w * frameWidth / largestWidth, top + h * frameHeight / largestHeight};
      *value = static_cast<int16_t>(box[kind - 9]);
      return;
    }
    case 13: {
      uint8_t b = 0xFF;
      // Only 0 and 1 are reported as a switch state; another byte leaves *value alone.
      if (xuRead(kCameraUnit, kAutoWhiteBalance, 1, &b, &got) == 0 && b <= 1) *value = b;
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      if (xuRead(kCameraUnit, kGains, 6, b, &got) == 0) *value = le16(b + 2 * (kind - 18));
      return;
    }
    default:
      return;
  }
}

// The control may be null: transfers then return -1.
HVSCMOSXUUVC::HVSCMOSXUUVC(std::unique_ptr<WqModel> m, UVCCameraControl* c) : XuCommon(std::move(m)), control(c) {}

int HVSCMOSXUUVC::set_ctrl(int ctrl, int unit, int length, const void* data) {
  if (!control) return -1;
  return control->setXuData(const_cast<void*>(data), length, ctrl, unit) ? 0 : -1;
}

int HVSCMOSXUUVC::get_ctrl(int ctrl, int unit, int length, void* data) {
  if (!control) return -1;
  return control->getXuData(data, length, ctrl, unit) ? 0 : -1;
}

// The unit comes first here and the control first in set_ctrl; both are int, so the compiler would
// not notice a swap.
int HVSCMOSXUUVC::xuWrite(int unit, int ctrl, int length, const void* data) {
  return set_ctrl(ctrl, unit, length, data);
}

// The driver answers a control's whole length or fails.
int HVSCMOSXUUVC::xuRead(int unit, int ctrl, int length, void* data, int* got) {
  const int r = get_ctrl(ctrl, unit, length, data);
  *got = r == 0 ? length : 0;
  return r;
}

void HVSCMOSXUUVC::onePushWhiteBalance() {
  // One push uses the same control as the switch, but with six bytes instead of one.
  const uint8_t onePush[6] = {0x80, 0x00, 0x40, 0x00, 0x80, 0x00};
  xuWrite(kCameraUnit, kAutoWhiteBalance, 6, onePush);
}
