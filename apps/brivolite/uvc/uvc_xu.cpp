#include "uvc_xu.h"

#include <cstring>

#include "uvc_control.h"

namespace {

// Camera-unit controls.
constexpr int kAutoExposure = 6, kTarget = 7, kRegion = 8, kAutoWhiteBalance = 9, kGains = 10, kTiming = 13;
// Register-bridge controls.
constexpr int kRegAddress = 2, kRegValue = 3, kSensorAddress = 4, kSensorValue = 5;

int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void put16(uint8_t* p, int64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

HVSCMOSXUUVC::HVSCMOSXUUVC(std::unique_ptr<WqModel> m, UVCCameraControl* c) : model(std::move(m)), control(c) {}

void HVSCMOSXUUVC::setGeometry(int width, int height, int lw, int lh, int16_t ax1, int16_t ay1, int16_t ax2,
                               int16_t ay2) {
  frameWidth = width;
  frameHeight = height;
  largestWidth = lw;
  largestHeight = lh;
  x1 = ax1;
  y1 = ay1;
  x2 = ax2;
  y2 = ay2;
}

int HVSCMOSXUUVC::set_ctrl(int ctrl, int unit, int length, const void* data) {
  if (!control) return -1;
  return control->setXuData(const_cast<void*>(data), length, ctrl, unit) ? 0 : -1;
}

int HVSCMOSXUUVC::get_ctrl(int ctrl, int unit, int length, void* data) {
  if (!control) return -1;
  return control->getXuData(data, length, ctrl, unit) ? 0 : -1;
}

int HVSCMOSXUUVC::writeSensorReg(uint16_t reg, uint16_t value) {
  uint8_t a[2], v[2];
  put16(a, reg);
  put16(v, value);
  set_ctrl(kSensorAddress, kRegisterUnit, 2, a);
  return set_ctrl(kSensorValue, kRegisterUnit, 2, v);
}

int HVSCMOSXUUVC::readSensorReg(uint16_t reg, uint16_t* value) {
  uint8_t a[2], v[2] = {};
  put16(a, reg);
  set_ctrl(kSensorAddress, kRegisterUnit, 2, a);
  const int r = get_ctrl(kSensorValue, kRegisterUnit, 2, v);
  if (r == 0 && value) *value = static_cast<uint16_t>(v[0] | v[1] << 8);
  return r;
}

int HVSCMOSXUUVC::writeReg(uint32_t reg, uint32_t value) {
  uint8_t a[2];
  put16(a, reg);
  const uint8_t v = static_cast<uint8_t>(value);
  set_ctrl(kRegAddress, kRegisterUnit, 2, a);
  return set_ctrl(kRegValue, kRegisterUnit, 1, &v);
}

int HVSCMOSXUUVC::readReg(uint32_t reg, uint32_t* value) {
  uint8_t a[2], v = 0;
  put16(a, reg);
  set_ctrl(kRegAddress, kRegisterUnit, 2, a);
  const int r = get_ctrl(kRegValue, kRegisterUnit, 1, &v);
  if (r == 0 && value) *value = v;
  return r;
}

int HVSCMOSXUUVC::setTimingBlock(const uint8_t* data, int length) {
  return set_ctrl(kTiming, kCameraUnit, length, data);
}

int HVSCMOSXUUVC::getTimingBlock(uint8_t* data, int length) { return get_ctrl(kTiming, kCameraUnit, length, data); }

void HVSCMOSXUUVC::range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) {
  if (model) model->_range(kind, min, max, def);
  auto answer = [&](int64_t lo, int64_t hi, int64_t d) {
    if (min) *min = lo;
    if (max) *max = hi;
    if (def) *def = d;
  };
  if (kind == 8) answer(16, 208, 48);
  if (kind == 18 || kind == 20) answer(0, 255, 128);
  if (kind == 19) answer(0, 255, 64);
}

void HVSCMOSXUUVC::put(unsigned kind, int64_t value) {
  if (model) model->_put(*this, kind, value);
  switch (kind) {
    case 7: {
      const uint8_t b = static_cast<uint8_t>(value);
      set_ctrl(kAutoExposure, kCameraUnit, 1, &b);
      return;
    }
    case 8: {
      uint8_t b[2];
      put16(b, value);
      set_ctrl(kTarget, kCameraUnit, 2, b);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      const bool isX = kind == 9 || kind == 11;
      if (value < 0 || value > (isX ? frameWidth : frameHeight)) return;
      int16_t* corner[] = {&x1, &y1, &x2, &y2};
      *corner[kind - 9] = static_cast<int16_t>(value);
      if (kind != 12) return;
      // Before the stream has started there is no frame to scale the region from: nothing is sent.
      if (frameWidth <= 0 || frameHeight <= 0) return;
      uint8_t b[8];
      put16(b, int64_t{x1} * largestWidth / frameWidth);
      put16(b + 2, int64_t{y1} * largestHeight / frameHeight);
      put16(b + 4, int64_t{static_cast<int16_t>(x2 - x1)} * largestWidth / frameWidth);
      put16(b + 6, int64_t{static_cast<int16_t>(y2 - y1)} * largestHeight / frameHeight);
      set_ctrl(kRegion, kCameraUnit, 8, b);
      return;
    }
    case 13: {
      if (value == 3) {
        const uint8_t onePush[6] = {0x80, 0x00, 0x40, 0x00, 0x80, 0x00};
        set_ctrl(kAutoWhiteBalance, kCameraUnit, 6, onePush);
      } else {
        const uint8_t b = static_cast<uint8_t>(value);
        set_ctrl(kAutoWhiteBalance, kCameraUnit, 1, &b);
      }
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      get_ctrl(kGains, kCameraUnit, 6, b);
      put16(b + 2 * (kind - 18), value);
      set_ctrl(kGains, kCameraUnit, 6, b);
      return;
    }
    default:
      return;
  }
}

void HVSCMOSXUUVC::get(unsigned kind, int64_t* value) {
  if (!value) return;
  if (model) model->_get(*this, kind, value);
  switch (kind) {
    case 7: {
      uint8_t b = 0;
      *value = 0;
      if (get_ctrl(kAutoExposure, kCameraUnit, 1, &b) == 0) *value = b;
      return;
    }
    case 8: {
      uint8_t b[2] = {};
      *value = 0;
      if (get_ctrl(kTarget, kCameraUnit, 2, b) == 0) *value = static_cast<uint16_t>(b[0] | b[1] << 8);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      uint8_t b[8] = {};
      if (get_ctrl(kRegion, kCameraUnit, 8, b) != 0 || largestWidth <= 0 || largestHeight <= 0) return;
      const int64_t x = le16(b), y = le16(b + 2), w = le16(b + 4), h = le16(b + 6);
      const int64_t left = x * frameWidth / largestWidth, top = y * frameHeight / largestHeight;
      const int64_t corners[] = {left, top, left + w * frameWidth / largestWidth, top + h * frameHeight / largestHeight};
      *value = static_cast<int16_t>(corners[kind - 9]);
      return;
    }
    case 13: {
      uint8_t b = 0xFF;
      if (get_ctrl(kAutoWhiteBalance, kCameraUnit, 1, &b) == 0 && b <= 1) *value = b;
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      if (get_ctrl(kGains, kCameraUnit, 6, b) == 0) *value = le16(b + 2 * (kind - 18));
      return;
    }
    default:
      return;
  }
}
