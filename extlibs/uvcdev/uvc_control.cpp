/*
 * Turns named camera controls into requests on a UvcTransport and the answers back into numbers. A
 * set looks up the control's table row and passes through setValue to setData, which lays out the
 * bytes; a get returns through getDataFor and taken, which settles the sign. Exposure is also
 * converted between log2 steps and the value sent. The constructor learns the unit ids that later
 * address the standard requests.
 */
#include "uvc_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Selectors of the camera terminal (CT_) and the processing unit (PU_).
constexpr UvcControlDescriptor kControls[] = {
    {kUvcCameraTerminal, 0x02, 1},  // CT_AE_MODE
    {kUvcCameraTerminal, 0x04, 4},  // CT_EXPOSURE_TIME_ABSOLUTE
    {kUvcProcessingUnit, 0x04, 2},  // PU_GAIN
    {kUvcProcessingUnit, 0x0B, 1},  // PU_WHITE_BALANCE_TEMPERATURE_AUTO
    {kUvcProcessingUnit, 0x0A, 2},  // PU_WHITE_BALANCE_TEMPERATURE
    {kUvcProcessingUnit, 0x06, 2},  // PU_HUE
    {kUvcProcessingUnit, 0x02, 2},  // PU_BRIGHTNESS
    {kUvcProcessingUnit, 0x03, 2},  // PU_CONTRAST
    {kUvcProcessingUnit, 0x09, 2},  // PU_GAMMA
    {kUvcProcessingUnit, 0x07, 2},  // PU_SATURATION
    {kUvcProcessingUnit, 0x08, 2},  // PU_SHARPNESS
    {kUvcProcessingUnit, 0x01, 2},  // PU_BACKLIGHT_COMPENSATION
    {kUvcProcessingUnit, 0x05, 1},  // PU_POWER_LINE_FREQUENCY
    {kUvcProcessingUnit, 0x0E, 2},  // PU_DIGITAL_MULTIPLIER
    {kUvcProcessingUnit, 0x0C, 4},  // PU_WHITE_BALANCE_COMPONENT
    {kUvcCameraTerminal, 0x0F, 2},  // CT_ROLL_ABSOLUTE
    {kUvcCameraTerminal, 0x06, 2},  // CT_FOCUS_ABSOLUTE
    {kUvcCameraTerminal, 0x0B, 2},  // CT_ZOOM_ABSOLUTE
    {kUvcCameraTerminal, 0x03, 1},  // CT_AE_PRIORITY, which the control set calls privacy
};

constexpr uint8_t kAePriorityAuto = 8, kAeManual = 1;
// Bounds the exponent so that the largest value, 2^31, still fits the four unsigned bytes exposure
// is sent in.
constexpr int kStepLimit = 31;

}  // namespace

// The enum value is the row index, so kControls has to keep the order of UvcStd; a new control
// needs its row at the same position.
const UvcControlDescriptor& uvcDescriptorOf(UvcStd control) { return kControls[static_cast<int>(control)]; }

int64_t uvcStepToExposure(int64_t step) {
  // The clamp runs in 64 bits, before the narrowing to int. Step 7 gives 128; a negative step
  // gives a fraction, which the cast cuts to 0.
  return static_cast<int64_t>(std::ldexp(1.0, static_cast<int>(std::clamp<int64_t>(step, -kStepLimit, kStepLimit))));
}

int64_t uvcExposureToStep(int64_t value) {
  // A reading of 0 or below (also a failed request) has no logarithm: it counts as the lowest step.
  if (value <= 0) return -kStepLimit;
  // Rounds down to a whole step: 256 to 511 all read as 8, so reading 300 and setting the step
  // again sends 256.
  return static_cast<int64_t>(std::trunc(std::log2(static_cast<double>(value))));
}

// The transport is borrowed and is asked for its descriptors right here, so it must be fully
// constructed before this object and outlive it.
UVCCameraControl::UVCCameraControl(UvcTransport* transport, uint8_t interface) : link(transport), interfaceNum(interface) {
  enumUnits();
}

void UVCCameraControl::enumUnits() {
  // The walk fills only entries that are still 0, so ids from an earlier walk have to be cleared
  // first.
  std::fill(std::begin(unitMap), std::end(unitMap), 0u);
  if (link) enumUnits(link->controlDescriptors(), unitMap);
}

void UVCCameraControl::enumUnits(const std::vector<uint8_t>& d, uint32_t map[8]) {
  for (size_t at = 0; at + 2 <= d.size();) {
    const size_t length = d[at];
    // A length below 2 could not cover its own header, and 0 would loop forever. A descriptor
    // running past the end also stops the walk; ids found before it are kept.
    if (length < 2 || at + length > d.size()) break;
    // CS_INTERFACE descriptors: the processing unit and the input terminal name their id in byte 3.
    if (d[at + 1] == 0x24 && length >= 4) {
      if (d[at + 2] == 0x05 && map[2] == 0) map[2] = d[at + 3];
      if (d[at + 2] == 0x02 && map[1] == 0) map[1] = d[at + 3];
    }
    at += length;
  }
}

uint32_t UVCCameraControl::unitID(int kind) const {
  if (kind < 0 || kind > 7) return 0;
  return unitMap[kind] ? unitMap[kind] : static_cast<uint32_t>(kind);
}

UvcUnitAddress UVCCameraControl::address(int kind) const {
  return {kind, static_cast<uint8_t>(unitID(kind)), interfaceNum};
}

bool UVCCameraControl::setData(int64_t value, int length, int selector, int unitKind) {
  // Eight bytes is both the buffer size and the most a 64-bit value can fill without shifting too
  // far.
  if (!link || length <= 0 || length > 8) return false;
  uint8_t data[8] = {};
  // Low byte first; bits above length are dropped. With length 2, -15 goes out as F1 FF.
  for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  return link->controlRequest(kUvcSetCur, address(unitKind), static_cast<uint8_t>(selector), data,
                              static_cast<uint16_t>(length));
}

int64_t UVCCameraControl::getDataFor(uint8_t request, int length, int selector, int unitKind) {
  if (!link || length <= 0 || length > 8) return 0;
  uint8_t data[8] = {};
  if (!link->controlRequest(request, address(unitKind), static_cast<uint8_t>(selector), data,
                            static_cast<uint16_t>(length)))
    return 0;
  uint64_t v = 0;
  // Joining all eight bytes works for shorter controls because the buffer starts zeroed. Nothing
  // is sign-extended here: a two-byte FFF1 arrives as 65521, and taken makes it -15 where that
  // applies.
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
  return static_cast<int64_t>(v);
}

int32_t UVCCameraControl::taken(const UvcControlDescriptor& c, int64_t raw) {
  // The unit kind must be checked too: on the camera terminal the same selectors, 0x06 and 0x02,
  // are focus and the exposure mode, which are unsigned.
  const bool isSigned = c.unitKind == kUvcProcessingUnit && (c.selector == 0x06 || c.selector == 0x02);
  if (isSigned) return static_cast<int16_t>(raw & 0xFFFF);
  return static_cast<int32_t>(static_cast<uint32_t>(raw));
}

bool UVCCameraControl::setValue(int64_t value, const UvcControlDescriptor& c) {
  return setData(value, c.length, c.selector, c.unitKind);
}

int32_t UVCCameraControl::getValueForControl(const UvcControlDescriptor& c) {
  return taken(c, getDataFor(kUvcGetCur, c.length, c.selector, c.unitKind));
}

void UVCCameraControl::getRangeForControl(const UvcControlDescriptor& c, int32_t* min, int32_t* max, int32_t* def) {
  *min = taken(c, getDataFor(kUvcGetMin, c.length, c.selector, c.unitKind));
  *max = taken(c, getDataFor(kUvcGetMax, c.length, c.selector, c.unitKind));
  *def = taken(c, getDataFor(kUvcGetDef, c.length, c.selector, c.unitKind));
}

bool UVCCameraControl::setAutoExposure(bool on) {
  return setValue(on ? kAePriorityAuto : kAeManual, uvcDescriptorOf(UvcStd::kAutoExposure));
}

bool UVCCameraControl::getAutoExposure() {
  // Compares with the exact mode, so other automatic modes, and a failed request read as 0, count
  // as off.
  return getValueForControl(uvcDescriptorOf(UvcStd::kAutoExposure)) == kAePriorityAuto;
}

bool UVCCameraControl::setAutoWhiteBalance(bool on) {
  return setValue(on ? 1 : 0, uvcDescriptorOf(UvcStd::kAutoWhiteBalance));
}

bool UVCCameraControl::getAutoWhiteBalance() {
  return getValueForControl(uvcDescriptorOf(UvcStd::kAutoWhiteBalance)) != 0;
}

bool UVCCameraControl::set(UvcStd control, int64_t value) {
  // Only this path converts steps; setValue called directly with the exposure row sends its number
  // unchanged.
  if (control == UvcStd::kExposure) value = uvcStepToExposure(value);
  return setValue(value, uvcDescriptorOf(control));
}

void UVCCameraControl::get(UvcStd control, int64_t* value) {
  if (!value) return;
  // A failed request gives 0, which for exposure becomes step -31.
  const int32_t v = getValueForControl(uvcDescriptorOf(control));
  *value = control == UvcStd::kExposure ? uvcExposureToStep(v) : v;
}

void UVCCameraControl::range(UvcStd control, int64_t* def, int64_t* min, int64_t* max) {
  int32_t lo = 0, hi = 0, d = 0;
  // Minimum, maximum and default are three separate requests, so one that fails zeroes only its
  // own value. The argument order here differs from this method's own.
  getRangeForControl(uvcDescriptorOf(control), &lo, &hi, &d);
  if (control == UvcStd::kExposure) {
    lo = static_cast<int32_t>(uvcExposureToStep(lo));
    hi = static_cast<int32_t>(uvcExposureToStep(hi));
    d = static_cast<int32_t>(uvcExposureToStep(d));
  }
  if (def) *def = d;
  if (min) *min = lo;
  if (max) *max = hi;
}

bool UVCCameraControl::setXuData(void* data, int length, int selector, int unit) {
  if (!link || !data || length <= 0) return false;
  // The unit is the id itself and does not pass through unitID. The caller's bytes go on as they
  // are, so any byte order inside them is the caller's business.
  return link->extensionRequest(kUvcSetCur, static_cast<uint8_t>(unit), static_cast<uint8_t>(selector),
                                static_cast<uint8_t*>(data), static_cast<uint16_t>(length));
}

bool UVCCameraControl::getXuData(void* data, int length, int selector, int unit) {
  if (!link || !data || length <= 0) return false;
  return link->extensionRequest(kUvcGetCur, static_cast<uint8_t>(unit), static_cast<uint8_t>(selector),
                                static_cast<uint8_t*>(data), static_cast<uint16_t>(length));
}
