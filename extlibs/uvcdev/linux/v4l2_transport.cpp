/*
 * Answers UVC control requests through the V4L2 controls uvcvideo offers, so that callers can go
 * on speaking in unit, selector and little-endian bytes. controlRequest looks the pair up in a
 * fixed table, converts the bytes to a control value or back according to the route's form, and
 * uses query, read and write for the ioctls. Extension unit requests have no such mapping and go
 * to the driver as raw bytes.
 */
#include "v4l2_transport.h"

#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace {

// How the bytes relate to the control value: unsigned, sign-extended, an exposure mode bit against
// a menu entry, or two 16-bit halves kept in two controls.
enum class Form { kNumber, kSigned, kAeMode, kSplit };

struct Route {
  int kind;
  uint8_t selector;
  uint32_t id;    // 0: uvcvideo maps no V4L2 control to it
  uint32_t high;  // the upper half of a split control
  Form form;
};

// One row for each unit kind and selector that is known here. A row with id 0 records a control
// without a V4L2 counterpart, and requests to it fail like those to an unlisted one.
constexpr Route kRoutes[] = {
    {kUvcCameraTerminal, 0x02, V4L2_CID_EXPOSURE_AUTO, 0, Form::kAeMode},
    {kUvcCameraTerminal, 0x03, V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0, Form::kNumber},
    {kUvcCameraTerminal, 0x04, V4L2_CID_EXPOSURE_ABSOLUTE, 0, Form::kNumber},
    {kUvcCameraTerminal, 0x06, V4L2_CID_FOCUS_ABSOLUTE, 0, Form::kNumber},
    {kUvcCameraTerminal, 0x0B, V4L2_CID_ZOOM_ABSOLUTE, 0, Form::kNumber},
    {kUvcCameraTerminal, 0x0F, 0, 0, Form::kNumber},  // roll
    {kUvcProcessingUnit, 0x01, V4L2_CID_BACKLIGHT_COMPENSATION, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x02, V4L2_CID_BRIGHTNESS, 0, Form::kSigned},
    {kUvcProcessingUnit, 0x03, V4L2_CID_CONTRAST, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x04, V4L2_CID_GAIN, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x05, V4L2_CID_POWER_LINE_FREQUENCY, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x06, V4L2_CID_HUE, 0, Form::kSigned},
    {kUvcProcessingUnit, 0x07, V4L2_CID_SATURATION, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x08, V4L2_CID_SHARPNESS, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x09, V4L2_CID_GAMMA, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x0A, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x0B, V4L2_CID_AUTO_WHITE_BALANCE, 0, Form::kNumber},
    {kUvcProcessingUnit, 0x0C, V4L2_CID_BLUE_BALANCE, V4L2_CID_RED_BALANCE, Form::kSplit},
    {kUvcProcessingUnit, 0x0E, 0, 0, Form::kNumber},  // digital multiplier
};

const Route* routeOf(int kind, uint8_t selector) {
  for (const Route& r : kRoutes)
    if (r.kind == kind && r.selector == selector) return r.id ? &r : nullptr;
  return nullptr;
}

// The auto-exposure menu entries and the UVC mode bit of each.
constexpr uint8_t kModeOfEntry[4] = {2, 1, 4, 8};

// Bytes beyond the eighth are ignored.
int64_t takeLe(const uint8_t* data, uint16_t length, bool isSigned) {
  uint64_t v = 0;
  for (uint16_t i = 0; i < length && i < 8; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
  // Copies the sign bit upwards: F6 FF is 0xFFF6 as a 16-bit value, and becomes -10. A full eight
  // bytes are left out because they need no extension and a shift by 64 is undefined.
  if (isSigned && length < 8 && length > 0 && (v >> (8 * length - 1)) & 1) v |= ~0ull << (8 * length);
  return static_cast<int64_t>(v);
}

// Writes the low bytes only, so -10 in two bytes is F6 FF again. The length must not exceed 8,
// which controlRequest checks, or the shift would be too wide.
void putLe(int64_t v, uint8_t* data, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

}  // namespace

UvcV4l2Transport::UvcV4l2Transport(std::unique_ptr<V4l2Device> n, std::vector<uint8_t> d)
    : node(std::move(n)), descriptors(std::move(d)) {}

uint32_t UvcV4l2Transport::v4l2ControlOf(int unitKind, uint8_t selector) {
  const Route* r = routeOf(unitKind, selector);
  return r ? r->id : 0;
}

// A control the driver marks as disabled counts as absent. The range is written only on success.
bool UvcV4l2Transport::query(uint32_t id, Range* r) {
  v4l2_queryctrl q{};
  q.id = id;
  if (!node || node->ioctl(VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return false;
  *r = {q.minimum, q.maximum, q.step, q.default_value};
  return true;
}

// Clamping is optional because the exposure mode is a menu entry, which its caller checks itself.
// If the range cannot be had or is inverted, the value is passed on as read.
bool UvcV4l2Transport::read(uint32_t id, int32_t* value, bool clamp) {
  v4l2_ext_control c{};
  c.id = id;
  v4l2_ext_controls all{};
  all.which = V4L2_CTRL_WHICH_CUR_VAL;
  all.count = 1;
  all.controls = &c;
  if (!node || node->ioctl(VIDIOC_G_EXT_CTRLS, &all) < 0) return false;
  int32_t v = c.value;
  Range r;
  // A value the camera reports outside its own range is held to it, not passed on.
  if (clamp && query(id, &r) && r.min <= r.max) v = std::clamp(v, r.min, r.max);
  *value = v;
  return true;
}

// Takes at most two controls, the size of the local array. Both halves of a split control travel
// in one call rather than as two separate changes.
bool UvcV4l2Transport::write(const uint32_t* ids, const int32_t* values, int count) {
  v4l2_ext_control c[2]{};
  for (int i = 0; i < count; ++i) {
    c[i].id = ids[i];
    c[i].value = values[i];
  }
  v4l2_ext_controls all{};
  all.which = V4L2_CTRL_WHICH_CUR_VAL;
  all.count = static_cast<uint32_t>(count);
  all.controls = c;
  return node && node->ioctl(VIDIOC_S_EXT_CTRLS, &all) >= 0;
}

bool UvcV4l2Transport::controlRequest(uint8_t request, const UvcUnitAddress& unit, uint8_t selector, uint8_t* data,
                                      uint16_t length) {
  const Route* route = routeOf(unit.kind, selector);
  // Eight bytes are what the 64-bit value used for the conversion can hold.
  if (!route || !data || length == 0 || length > 8) return false;
  if (request == kUvcSetCur) {
    const int64_t v = takeLe(data, length, route->form == Form::kSigned);
    if (route->form == Form::kAeMode) {
      for (int entry = 0; entry < 4; ++entry)
        if (v == kModeOfEntry[entry]) {
          const int32_t e = entry;
          return write(&route->id, &e, 1);
        }
      return false;
    }
    if (route->form == Form::kSplit) {
      const uint32_t ids[2] = {route->id, route->high};
      // The low half comes first on the wire: 58 02 F4 01 reads as 0x01F40258, which sets blue to
      // 600 and red to 500.
      const int32_t values[2] = {static_cast<int32_t>(v & 0xFFFF), static_cast<int32_t>((v >> 16) & 0xFFFF)};
      return write(ids, values, 2);
    }
    const auto value = static_cast<int32_t>(v);
    return write(&route->id, &value, 1);
  }

  int64_t answer = 0;
  if (route->form == Form::kAeMode) {
    if (request == kUvcGetCur || request == kUvcGetDef) {
      int32_t entry = 0;
      Range r;
      if (request == kUvcGetCur ? !read(route->id, &entry, false) : !query(route->id, &r)) return false;
      if (request == kUvcGetDef) entry = r.def;
      // Guards the table lookup below against an entry it has no mode for.
      if (entry < 0 || entry > 3) return false;
      answer = kModeOfEntry[entry];
    } else if (request == kUvcGetRes) {
      // The modes the camera has are the menu entries uvcvideo offers.
      for (uint32_t entry = 0; entry < 4; ++entry) {
        v4l2_querymenu m{};
        m.id = route->id;
        m.index = entry;
        // A refused entry is simply a mode the camera lacks. With entries 1 and 3 offered the
        // answer is 1 | 8 = 9.
        if (node->ioctl(VIDIOC_QUERYMENU, &m) >= 0) answer |= kModeOfEntry[entry];
      }
    } else {
      // A set of mode bits has no minimum or maximum to report.
      return false;
    }
    putLe(answer, data, length);
    return true;
  }

  // Fetches the requested property of one control, so that a split control can ask for each half
  // in the same way. Only the current value is clamped to the range.
  auto one = [&](uint32_t id, int32_t* v) {
    Range r;
    switch (request) {
      case kUvcGetCur:
        return read(id, v, true);
      case kUvcGetMin:
      case kUvcGetMax:
      case kUvcGetRes:
      case kUvcGetDef:
        if (!query(id, &r)) return false;
        *v = request == kUvcGetMin ? r.min : request == kUvcGetMax ? r.max : request == kUvcGetRes ? r.step : r.def;
        return true;
      default:
        return false;
    }
  };
  int32_t low = 0, high = 0;
  if (!one(route->id, &low)) return false;
  answer = low;
  if (route->form == Form::kSplit) {
    if (!one(route->high, &high)) return false;
    // Each half is cut to 16 bits, otherwise a negative low value would spill its sign bits over
    // the high one.
    answer = (static_cast<int64_t>(low) & 0xFFFF) | (static_cast<int64_t>(high) & 0xFFFF) << 16;
  }
  // Reached only when every part was read, so a failed request leaves the caller's bytes as they
  // were.
  putLe(answer, data, length);
  return true;
}

// The caller's buffer is handed over directly and must hold length bytes: the driver reads from it
// for a set and writes into it for a get. The length has to match what the unit's control expects,
// or the driver refuses the query.
bool UvcV4l2Transport::extensionRequest(uint8_t request, uint8_t unitId, uint8_t selector, uint8_t* data,
                                        uint16_t length) {
  if (!node || !data) return false;
  uvc_xu_control_query q{};
  q.unit = unitId;
  q.selector = selector;
  q.query = request;
  q.size = length;
  q.data = data;
  return node->ioctl(UVCIOC_CTRL_QUERY, &q) >= 0;
}
