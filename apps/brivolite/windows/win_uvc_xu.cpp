#include "win_uvc_xu.h"

#include <cstring>

#include "win_uvc_ops.h"
#include "win_vidcap.h"

namespace {

constexpr ULONG kGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
constexpr ULONG kSet = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;
// Unit-1 controls.
constexpr ULONG kAutoExposure = 6, kTarget = 7, kRegion = 8, kAutoWhiteBalance = 9, kGains = 10, kTiming = 13;
// Unit-2 controls.
constexpr ULONG kRegAddress = 2, kRegValue = 3, kSensorAddress = 4, kSensorValue = 5;

void put16(uint8_t* p, int64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

}  // namespace

HVSCMOSXUWIN::HVSCMOSXUWIN(std::unique_ptr<WqModel> m) : model(std::move(m)) {}

HVSCMOSXUWIN::~HVSCMOSXUWIN() {
  if (control) control->Release();
}

void HVSCMOSXUWIN::findNodes(IBaseFilter* device) {
  nodes[0] = nodes[1] = static_cast<DWORD>(-1);
  if (!device) return;
  ComRef<IKsTopologyInfo> topology;
  if (FAILED(device->QueryInterface(kIID_IKsTopologyInfo, topology.putVoid())) || !topology) return;
  DWORD count = 0;
  if (FAILED(topology->get_NumNodes(&count))) return;
  int found = 0;
  for (DWORD n = 0; n < count && found < 2; ++n) {
    GUID type{};
    if (FAILED(topology->get_NodeType(n, &type)) || !IsEqualGUID(type, kNodeTypeDevSpecific)) continue;
    nodes[found++] = n;
    if (found == 1) {
      if (control) control->Release();
      control = nullptr;
      device->QueryInterface(IID_IKsControl, reinterpret_cast<void**>(&control));
    }
  }
}

void HVSCMOSXUWIN::setGeometry(int cw, int ch, int fw, int fh, int16_t left, int16_t top, int16_t right,
                               int16_t bottom) {
  currentWidth = cw;
  currentHeight = ch;
  fullWidth = fw;
  fullHeight = fh;
  region[0] = left;
  region[1] = top;
  region[2] = right;
  region[3] = bottom;
}

HRESULT HVSCMOSXUWIN::request(int unit, ULONG ctrl, ULONG flags, void* data, ULONG length, ULONG* returned) {
  if (!control) return E_POINTER;
  KSP_NODE p{};
  p.Property.Set = unit == 1 ? kXuUnit1 : kXuUnit2;
  p.Property.Id = ctrl;
  p.Property.Flags = flags;
  p.NodeId = unit == 1 ? nodes[0] : nodes[1];
  p.Reserved = 0;
  ULONG got = 0;
  const HRESULT hr =
      control->KsProperty(reinterpret_cast<PKSPROPERTY>(&p), sizeof p, data, length, returned ? returned : &got);
  return hr;
}

HRESULT HVSCMOSXUWIN::set_ctrl(int unit, ULONG ctrl, ULONG length, const void* data) {
  return request(unit, ctrl, kSet, const_cast<void*>(data), length, nullptr);
}

HRESULT HVSCMOSXUWIN::get_ctrl(int unit, ULONG ctrl, ULONG length, void* data, ULONG* returned) {
  return request(unit, ctrl, kGet, data, length, returned);
}

int HVSCMOSXUWIN::readReg(uint32_t reg, uint32_t* value) {
  uint8_t a[2], v = 0;
  put16(a, reg);
  set_ctrl(2, kRegAddress, 2, a);
  ULONG got = 0;
  if (FAILED(get_ctrl(2, kRegValue, 1, &v, &got)) || got != 1) return E_INVALIDARG;
  if (value) *value = v;
  return 0;
}

int HVSCMOSXUWIN::writeReg(uint32_t reg, uint32_t value) {
  uint8_t a[2];
  put16(a, reg);
  const uint8_t v = static_cast<uint8_t>(value);
  set_ctrl(2, kRegAddress, 2, a);
  return set_ctrl(2, kRegValue, 1, &v);
}

int HVSCMOSXUWIN::readSensorReg(uint16_t reg, uint16_t* value) {
  uint8_t a[2], v[2] = {};
  put16(a, reg);
  set_ctrl(2, kSensorAddress, 2, a);
  ULONG got = 0;
  if (FAILED(get_ctrl(2, kSensorValue, 2, v, &got)) || got != 2) return E_INVALIDARG;
  if (value) *value = static_cast<uint16_t>(v[0] | v[1] << 8);
  return 0;
}

int HVSCMOSXUWIN::writeSensorReg(uint16_t reg, uint16_t value) {
  uint8_t a[2], v[2];
  put16(a, reg);
  put16(v, value);
  set_ctrl(2, kSensorAddress, 2, a);
  return set_ctrl(2, kSensorValue, 2, v);
}

int HVSCMOSXUWIN::setTimingBlock(const uint8_t* data, int length) {
  return set_ctrl(1, kTiming, static_cast<ULONG>(length), data);
}

int HVSCMOSXUWIN::getTimingBlock(uint8_t* data, int length) {
  return get_ctrl(1, kTiming, static_cast<ULONG>(length), data, nullptr);
}

void HVSCMOSXUWIN::range(unsigned id, int64_t* min, int64_t* max, int64_t* def) {
  if (model) model->_range(id, min, max, def);
  xuSharedRange(id, min, max, def);
}

void HVSCMOSXUWIN::put(unsigned id, int64_t value) {
  if (model) model->_put(*this, id, value);
  switch (id) {
    case 7: {
      const uint8_t b = value != 0 ? 1 : 0;
      set_ctrl(1, kAutoExposure, 1, &b);
      return;
    }
    case 8: {
      uint8_t b[2];
      put16(b, value);
      set_ctrl(1, kTarget, 2, b);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      const bool x = id == 9 || id == 11;
      if (value < 0 || value > (x ? currentWidth : currentHeight)) return;
      region[id - 9] = static_cast<int16_t>(value);
      if (id != 12) return;
      // Before the first resolution change there is no size to scale by: nothing is sent.
      if (currentWidth <= 0 || currentHeight <= 0) return;
      uint8_t b[8];
      put16(b, int64_t{region[0]} * fullWidth / currentWidth);
      put16(b + 2, int64_t{region[1]} * fullHeight / currentHeight);
      put16(b + 4, int64_t{static_cast<int16_t>(region[2] - region[0])} * fullWidth / currentWidth);
      put16(b + 6, int64_t{static_cast<int16_t>(region[3] - region[1])} * fullHeight / currentHeight);
      set_ctrl(1, kRegion, 8, b);
      return;
    }
    case 13: {
      if (value == 3) {
        uint8_t gains[6];
        put16(gains, 128);
        put16(gains + 2, 64);
        put16(gains + 4, 128);
        set_ctrl(1, kGains, 6, gains);
      } else {
        const uint8_t b = static_cast<uint8_t>(value);
        set_ctrl(1, kAutoWhiteBalance, 1, &b);
      }
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      get_ctrl(1, kGains, 6, b, nullptr);
      put16(b + 2 * (id - 18), value);
      set_ctrl(1, kGains, 6, b);
      return;
    }
    default:
      return;
  }
}

void HVSCMOSXUWIN::get(unsigned id, int64_t* value) {
  if (!value) return;
  if (model) model->_get(*this, id, value);
  switch (id) {
    case 7: {
      uint8_t b = 0;
      *value = 0;
      if (SUCCEEDED(get_ctrl(1, kAutoExposure, 1, &b, nullptr))) *value = b;
      return;
    }
    case 8: {
      uint8_t b[2] = {};
      *value = 0;
      if (SUCCEEDED(get_ctrl(1, kTarget, 2, b, nullptr))) *value = static_cast<uint16_t>(b[0] | b[1] << 8);
      return;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      uint8_t b[8] = {};
      if (FAILED(get_ctrl(1, kRegion, 8, b, nullptr)) || fullWidth <= 0 || fullHeight <= 0) return;
      const int64_t left = int64_t{le16(b)} * currentWidth / fullWidth;
      const int64_t top = int64_t{le16(b + 2)} * currentHeight / fullHeight;
      const int64_t corners[4] = {left, top, left + int64_t{le16(b + 4)} * currentWidth / fullWidth,
                                  top + int64_t{le16(b + 6)} * currentHeight / fullHeight};
      *value = static_cast<int16_t>(corners[id - 9]);
      return;
    }
    case 13: {
      uint8_t b = 0xFF;
      if (SUCCEEDED(get_ctrl(1, kAutoWhiteBalance, 1, &b, nullptr)) && b <= 1) *value = b;
      return;
    }
    case 18:
    case 19:
    case 20: {
      uint8_t b[6] = {};
      if (SUCCEEDED(get_ctrl(1, kGains, 6, b, nullptr))) *value = le16(b + 2 * (id - 18));
      return;
    }
    default:
      return;
  }
}
