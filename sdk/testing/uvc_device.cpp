/*
 * Answers UVC class requests and produces video frames for one emulated camera. The constructor
 * looks the id pair up in a table to pick a firmware, then fills a control map that the firmware's
 * case extends or overwrites. Control traffic enters through Request, which routes it to the
 * extension-unit, code-range or standard handler, lets AfterSet carry mailbox values between
 * controls, and logs the outcome. Video enters through Frame, which renders the scene with
 * RenderRgb and packs it as YUYV or JPEG. The private handlers expect the calling public method to
 * hold lock_ already, as the mutex isn't recursive.
 */
#include "testing/uvc_device.h"

#if defined(BRIVO_UVC_TURBOJPEG)
#include <turbojpeg.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brivo::testing {

namespace {

// What the maker's firmware is on each of its ids; every other id of the table is a plain UVC camera.
struct Board {
  // Both ids have to match: 0x0547 is a product in one row and a vendor in others.
  uint16_t vendor, product;
  UvcFirmware firmware;
  // Empty on the mailbox boards; elsewhere it decides the timing block length and whether a line
  // length is preset.
  const char* sensor;
  // More than a label: the constructor tests its "HD Camera KFD" prefix to choose how a code box
  // lays out its gains.
  const char* name;
};
constexpr Board kBoards[] = {
    {0x5001, 0x0547, UvcFirmware::kRegisterBox, "", "USB2.0 Camera KFA"},
    {0x0547, 0xABCD, UvcFirmware::kCodeBox, "", "USB2.0 Camera KFD-A"},
    {0x0547, 0xABCE, UvcFirmware::kCodeBox, "", "USB2.0 Camera KFD-B"},
    {0x0547, 0xAB01, UvcFirmware::kCodeBox, "", "HD Camera KFD 01"},
    {0x0547, 0xAB02, UvcFirmware::kCodeBox, "", "HD Camera KFD 02"},
    {0x0547, 0xAB03, UvcFirmware::kCodeBox, "", "HD Camera KFD 03"},
    {0x0547, 0xAB04, UvcFirmware::kCodeBox, "", "HD Camera KFD 04"},
    {0x0547, 0xAB05, UvcFirmware::kCodeBox, "", "HD Camera KFD 05"},
    {0x0547, 0xAB07, UvcFirmware::kCodeBox, "", "HD Camera KFD 07"},
    {0x0547, 0xAB0C, UvcFirmware::kCodeBox, "", "HD Camera KFD 0C"},
    {0x0A47, 0x510A, UvcFirmware::kExtensionUnits, "Wq05", "Microscope Camera 510A"},
    {0xAA47, 0x510B, UvcFirmware::kExtensionUnits, "Wq06", "Microscope Camera 510B"},
    {0xAA47, 0x510C, UvcFirmware::kExtensionUnits, "Wq06", "Microscope Camera 510C"},
    {0x0A47, 0x310A, UvcFirmware::kExtensionUnits, "Wq04", "Microscope Camera 310A"},
    {0xAA47, 0x310B, UvcFirmware::kExtensionUnits, "Wq04", "Microscope Camera 310B"},
    {0xAA47, 0x210A, UvcFirmware::kExtensionUnits, "Wq02", "Microscope Camera 210A"},
    {0xAA47, 0x210B, UvcFirmware::kExtensionUnits, "Wq02", "Microscope Camera 210B"},
    {0xAA47, 0x210C, UvcFirmware::kExtensionUnits, "Wq03", "Microscope Camera 210C"},
    {0xAA47, 0x830A, UvcFirmware::kExtensionUnits, "Wq07", "Microscope Camera 830A"},
    {0xAA47, 0x830B, UvcFirmware::kExtensionUnits, "Wq07", "Microscope Camera 830B"},
    {0xAA47, 0x921B, UvcFirmware::kExtensionUnits, "Wq01", "Microscope Camera 921B"},
    {0xAA47, 0x12AA, UvcFirmware::kExtensionUnits, "Wq08", "Microscope Camera 12AA"},
    {0xAA47, 0x12AB, UvcFirmware::kExtensionUnits, "Wq08", "Microscope Camera 12AB"},
};

// Length of the exposure timing block (camera unit control 13) on each sensor.
uint8_t TimingBlockLength(const std::string& sensor) {
  if (sensor == "Wq02" || sensor == "Wq06") return 6;
  if (sensor == "Wq07") return 5;
  if (sensor == "Wq03") return 3;
  // Wq01, Wq04, Wq05 and Wq08 end up here.
  return 4;
}

// The control starts at its default; resolution, info and the bitmap flag keep the struct's own
// defaults.
UvcControl Number(uint8_t length, int64_t min, int64_t max, int64_t def, bool isSigned = false) {
  UvcControl c;
  c.length = length;
  c.isSigned = isSigned;
  c.min = min;
  c.max = max;
  c.def = def;
  c.cur = def;
  return c;
}

// No range or default is set, because ExtensionUnit answers nothing but current bytes.
UvcControl Raw(uint8_t length) {
  UvcControl c;
  c.length = length;
  c.raw.assign(length, 0);
  return c;
}

// Writes the low bytes of v, least significant first, as UVC numbers travel: -64 in two bytes
// becomes C0 FF. The length may be 8 at most, since a wider shift is undefined.
void Put(int64_t v, uint8_t* data, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// The reverse of Put. C0 FF gives 0xFFC0; read as signed, its set bit 15 fills the upper 48 bits
// with ones and the result is -64, while unsigned it is 65472.
int64_t Take(const uint8_t* data, uint16_t length, bool isSigned) {
  uint64_t v = 0;
  for (uint16_t i = 0; i < length && i < 8; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
  if (isSigned && length < 8 && (v >> (8 * length - 1)) & 1) v |= ~0ull << (8 * length);
  return static_cast<int64_t>(v);
}

}  // namespace

// Two keys are equal only when all four fields agree, so a cached JPEG can't be served for another
// size or lap position.
bool UvcDevice::CacheKey::operator<(const CacheKey& o) const {
  if (format != o.format) return format < o.format;
  if (w != o.w) return w < o.w;
  if (h != o.h) return h < o.h;
  return frame < o.frame;
}

// The common controls have to be added before the firmware switch: its cases replace some of them,
// and the other order would put the common ranges back.
UvcDevice::UvcDevice(uint16_t vendorId, uint16_t productId)
    : vendor_(vendorId), product_(productId), name_("HD USB Camera") {
  // A pair without a row keeps the standard firmware, the generic name and an empty sensor.
  for (const Board& b : kBoards)
    if (b.vendor == vendorId && b.product == productId) {
      firmware_ = b.firmware;
      sensor_ = b.sensor;
      name_ = b.name;
    }
  // Camera terminal.
  UvcControl ae = Number(1, 0, 0, 8);
  // With this flag Standard checks a set against res instead of min and max: 1 and 8 pass, while
  // 0, 2 and 4 are refused.
  ae.bitmap = true;
  ae.res = 0x09;  // manual and aperture priority
  AddControl(kUvcTerminalId, kCtAeMode, ae);
  AddControl(kUvcTerminalId, kCtAePriority, Number(1, 0, 1, 0));
  // UVC counts this in units of 100 microseconds, so the default 156 is 15.6 ms and the maximum is
  // one second.
  AddControl(kUvcTerminalId, kCtExposureAbsolute, Number(4, 1, 10000, 156));
  AddControl(kUvcTerminalId, kCtFocusAbsolute, Number(2, 0, 0xFFFF, 0x8080));
  AddControl(kUvcTerminalId, kCtZoomAbsolute, Number(2, 0, 0xFFFF, 0));
  AddControl(kUvcTerminalId, kCtRollAbsolute, Number(2, 0, 0xFF, 0));
  // Processing unit.
  AddControl(kUvcProcessingId, kPuBacklight, Number(2, 0, 2, 1));
  // Signed, as hue is below; without the flag Take would read -1 as 65535 and the range check
  // would refuse it.
  AddControl(kUvcProcessingId, kPuBrightness, Number(2, -64, 64, 0, true));
  AddControl(kUvcProcessingId, kPuContrast, Number(2, 0, 95, 32));
  AddControl(kUvcProcessingId, kPuGain, Number(2, 0, 100, 0));
  AddControl(kUvcProcessingId, kPuPowerLine, Number(1, 0, 2, 1));
  AddControl(kUvcProcessingId, kPuHue, Number(2, -2000, 2000, 0, true));
  AddControl(kUvcProcessingId, kPuSaturation, Number(2, 0, 100, 64));
  AddControl(kUvcProcessingId, kPuSharpness, Number(2, 0, 7, 3));
  AddControl(kUvcProcessingId, kPuGamma, Number(2, 100, 300, 100));
  AddControl(kUvcProcessingId, kPuWbTemperature, Number(2, 2800, 6500, 4600));
  AddControl(kUvcProcessingId, kPuWbTemperatureAuto, Number(1, 0, 1, 1));
  // Two 16-bit gains in one number, blue in the low half and red in the high half; the default is
  // 128 for each.
  AddControl(kUvcProcessingId, kPuWbComponent, Number(4, 0, 0x00FF00FF, 0x00800080));
  AddControl(kUvcProcessingId, kPuDigitalMultiplier, Number(2, 1, 100, 1));

  switch (firmware_) {
    case UvcFirmware::kRegisterBox:
      // Gamma carries a register number and hue its value, so both take the whole 16 bits.
      controls_[{kUvcProcessingId, kPuGamma}] = Number(2, 0, 0x7FFF, 0);
      // The signed range covers all 65536 bit patterns, so 0xFFFF travels as -1 and AfterSet's
      // cast turns it back.
      controls_[{kUvcProcessingId, kPuHue}] = Number(2, -0x8000, 0x7FFF, 0, true);
      cameraRegs_.Set(12, 16);
      cameraRegs_.Set(8, 1);
      break;
    case UvcFirmware::kCodeBox:
      // Exposure time travels as brightness (microseconds) and the white-balance gains as focus.
      controls_[{kUvcProcessingId, kPuBrightness}] = Number(2, 1, 30000, 10000, true);
      controls_[{kUvcProcessingId, kPuGain}] = Number(2, 100, 1600, 100);
      // Codes 0 to 39 start at value 0 with the range 0 to 255. This has to come before the three
      // entries below, which it would otherwise reset.
      for (uint16_t code = 0; code < 40; ++code) codes_[code] = Code{};
      // The field order is value, minimum, maximum, default.
      codes_[4] = {128, 16, 240, 128};  // auto-exposure target
      codes_[5] = {3, 0, 7, 3};         // denoise
      codes_[19] = {1, 0, 1, 1};        // auto exposure
      // The HD boards carry the red, green and blue gains on focus, contrast and sharpness, one each; the
      // USB2.0 boards pack red and blue into focus.
      if (name_.rfind("HD Camera KFD", 0) == 0) {
        // The assignments replace the common entries whole, so the default these three controls
        // report becomes 128 as well.
        const UvcControl gain = Number(2, 0, 255, 128);
        controls_[{kUvcTerminalId, kCtFocusAbsolute}] = gain;
        controls_[{kUvcProcessingId, kPuContrast}] = gain;
        controls_[{kUvcProcessingId, kPuSharpness}] = gain;
      }
      break;
    case UvcFirmware::kExtensionUnits: {
      // These lengths are enforced: apart from the one-push form of control 9, ExtensionUnit
      // stalls a transfer of any other size.
      for (uint8_t s : {uint8_t{6}, uint8_t{9}}) AddControl(kUvcCameraUnitId, s, Raw(1));
      AddControl(kUvcCameraUnitId, 7, Raw(2));
      AddControl(kUvcCameraUnitId, 8, Raw(8));
      AddControl(kUvcCameraUnitId, 10, Raw(6));
      AddControl(kUvcCameraUnitId, 13, Raw(TimingBlockLength(sensor_)));
      // Selectors 2 and 4 take a register address, 3 and 5 move the data at it. Selector 3 is one
      // byte wide for the camera registers, 5 is two for the sensor's.
      for (uint8_t s : {uint8_t{2}, uint8_t{4}, uint8_t{5}}) AddControl(kUvcRegisterUnitId, s, Raw(2));
      AddControl(kUvcRegisterUnitId, 3, Raw(1));
      // Starting bytes have to match the control's length, here 1, 2 and 6, because a get copies
      // that many out of raw.
      controls_[{kUvcCameraUnitId, 6}].raw = {1};
      controls_[{kUvcCameraUnitId, 7}].raw = {48, 0};
      // The one-push form of control 9 puts this same block back, so the two copies have to change
      // together.
      controls_[{kUvcCameraUnitId, 10}].raw = {128, 0, 64, 0, 128, 0};
      // The sensors' line length, which the exposure time is counted in.
      if (sensor_ == "Wq04" || sensor_ == "Wq05") sensorRegs_.Set(0x300C, 1650);
      break;
    }
    case UvcFirmware::kStandard:
      break;
  }
  // Both YUYV entries come to the same data rate: 640 x 480 x 2 x 30 and 1280 x 720 x 2 x 10 are
  // each 18,432,000 bytes a second.
  formats_ = {{UvcPixelFormat::kMjpeg, 1920, 1080, 30},
              {UvcPixelFormat::kMjpeg, 1280, 720, 30},
              {UvcPixelFormat::kMjpeg, 640, 480, 30},
              {UvcPixelFormat::kYuyv, 640, 480, 30},
              {UvcPixelFormat::kYuyv, 1280, 720, 10}};
#if defined(BRIVO_UVC_TURBOJPEG)
  // Gives an empty vector when the compressor can't be made or the compression fails. Each call
  // has its own compressor, so nothing carries over between frames.
  jpeg_ = [](const uint8_t* rgb, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out;
    tjhandle tj = tjInitCompress();
    // A null buffer makes tjCompress2 allocate the output itself, which is why it is released with
    // tjFree after the copy into out.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tj && tjCompress2(tj, rgb, static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &jpeg, &size, TJSAMP_422, 85,
                          TJFLAG_FASTDCT) == 0)
      out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    if (tj) tjDestroy(tj);
    return out;
  };
#endif
}

// Cached frames hold the old encoder's bytes, or nothing if there was none, so they are dropped.
// Frame calls the encoder with lock_ held; it must not call back into this device's locking
// methods.
void UvcDevice::SetJpegEncoder(JpegEncoder encoder) {
  std::lock_guard<std::mutex> l(lock_);
  jpeg_ = std::move(encoder);
  cache_.clear();
}

// Wraps n as Frame does, so frame 70 gives the picture at lap position 6.
std::vector<uint8_t> UvcDevice::Rgb(uint64_t n, uint32_t width, uint32_t height) {
  std::lock_guard<std::mutex> l(lock_);
  return RenderRgb(n % 64, width, height);
}

std::string UvcDevice::IdText() const {
  char id[16];
  std::snprintf(id, sizeof id, "%04x%04x", vendor_, product_);
  return id;
}

// The map is sorted by unit, then selector, so the list comes out ascending; an absent unit gives
// an empty one.
std::vector<uint8_t> UvcDevice::Selectors(uint8_t unit) const {
  std::lock_guard<std::mutex> l(lock_);
  std::vector<uint8_t> out;
  for (const auto& [k, c] : controls_)
    if (k.unit == unit) out.push_back(k.selector);
  return out;
}

// Selectors takes the lock, so this can't be called with it held.
bool UvcDevice::HasUnit(uint8_t unit) const { return !Selectors(unit).empty(); }

uint8_t UvcDevice::ControlLength(uint8_t unit, uint8_t selector) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = controls_.find({unit, selector});
  return it == controls_.end() ? 0 : it->second.length;
}

// An unknown control also reads as 0. Extension-unit requests change raw and not cur, so they
// don't show here.
int64_t UvcDevice::Current(uint8_t unit, uint8_t selector) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = controls_.find({unit, selector});
  return it == controls_.end() ? 0 : it->second.cur;
}

// Skips the range check and AfterSet, so a value put on gamma or roll selects no register or code.
// An unknown control is ignored; indexing the map would create it and Selectors would then list
// it.
void UvcDevice::SetCurrent(uint8_t unit, uint8_t selector, int64_t value) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = controls_.find({unit, selector});
  if (it != controls_.end()) it->second.cur = value;
}

int64_t UvcDevice::CodeValue(uint16_t code) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = codes_.find(code);
  return it == codes_.end() ? 0 : it->second.value;
}

// Returns a copy, so a test can walk it while other threads add requests.
std::vector<UvcRequestLog> UvcDevice::Log() const {
  std::lock_guard<std::mutex> l(lock_);
  return log_;
}

void UvcDevice::ClearLog() {
  std::lock_guard<std::mutex> l(lock_);
  log_.clear();
}

// The lock spans the whole exchange, so a mailbox selection and the values it mirrors change as
// one step. An unknown unit or selector keeps the initial stall and is still logged.
int UvcDevice::Request(uint8_t request, uint8_t unit, uint8_t selector, uint8_t* data, uint16_t length) {
  std::lock_guard<std::mutex> l(lock_);
  UvcRequestLog entry{request, unit, selector, {}, false};
  int answer = kEmuStall;
  auto it = controls_.find({unit, selector});
  if (it != controls_.end()) {
    // GET_LEN takes two bytes and GET_INFO one whatever the control's size, so both come before
    // the handlers' length checks. With another length they fall through and stall there.
    if (request == kUvcGetLen && length == 2) {
      Put(it->second.length, data, 2);
      answer = 2;
    } else if (request == kUvcGetInfo && length == 1) {
      data[0] = it->second.info;
      answer = 1;
    } else if (unit == kUvcCameraUnitId || unit == kUvcRegisterUnitId) {
      answer = ExtensionUnit(request, unit, selector, it->second, data, length);
    } else if (!CodeRangeRead(request, unit, selector, data, length, &answer)) {
      answer = Standard(request, it->second, data, length);
      // Only an accepted set gets here, so a refused value moves no mailbox.
      if (answer >= 0 && request == kUvcSetCur) AfterSet(unit, selector, it->second.cur);
    }
  }
  // Copied after the handlers ran, so a get logs its answer; a stalled request is logged without
  // data.
  if (answer >= 0 && data) entry.data.assign(data, data + length);
  entry.stalled = answer < 0;
  log_.push_back(std::move(entry));
  return answer;
}

int UvcDevice::Standard(uint8_t request, UvcControl& c, uint8_t* data, uint16_t length) {
  if (length != c.length || !data) return kEmuStall;
  switch (request) {
    case kUvcSetCur: {
      const int64_t v = Take(data, length, c.isSigned);
      // An auto-exposure mode the camera lacks, or a value outside the range, is refused.
      if (c.bitmap ? (v & ~c.res) != 0 || v == 0 : (v < c.min || v > c.max))
        return kEmuStall;
      // Stored after the check, so a refused set leaves the old value readable.
      c.cur = v;
      return 0;
    }
    case kUvcGetCur:
    case kUvcGetMin:
    case kUvcGetMax:
    case kUvcGetRes:
    case kUvcGetDef:
      // Put cuts negative values to the control's length: hue's minimum of -2000 goes out as 30
      // F8.
      Put(request == kUvcGetCur   ? c.cur
          : request == kUvcGetMin ? c.min
          : request == kUvcGetMax ? c.max
          : request == kUvcGetRes ? c.res
                                  : c.def,
          data, length);
      return length;
    default:
      return kEmuStall;
  }
}

// Links controls on the two mailbox firmwares and does nothing on the others. It writes cur
// directly because a mirrored value may lie outside the receiving control's range: code 4's
// maximum of 240 lands in the digital multiplier, whose own range ends at 100.
void UvcDevice::AfterSet(uint8_t unit, uint8_t selector, int64_t value) {
  if (firmware_ == UvcFirmware::kRegisterBox && unit == kUvcProcessingId) {
    if (selector == kPuGamma) {
      // The selection lasts until the next gamma set, so repeated hue sets write the same
      // register.
      selectedRegister_ = static_cast<uint16_t>(value);
      // A read of the register that follows answers through hue.
      controls_[{kUvcProcessingId, kPuHue}].cur = static_cast<int16_t>(cameraRegs_.Value(selectedRegister_));
    } else if (selector == kPuHue) {
      cameraRegs_.Write(selectedRegister_, static_cast<uint16_t>(value));
    }
  } else if (firmware_ == UvcFirmware::kCodeBox && unit == kUvcTerminalId) {
    if (selector == kCtRollAbsolute) {
      // Setting roll to 4 makes zoom read 128, hue 16, the digital multiplier 240 and the
      // white-balance component 128.
      selectedCode_ = static_cast<uint16_t>(value);
      // Indexing adds a code that isn't in the table yet, with value 0 and the range 0 to 255.
      const Code& code = codes_[selectedCode_];
      controls_[{kUvcTerminalId, kCtZoomAbsolute}].cur = code.value;
      // The code's range also reads back as the current values of hue, digital multiplier and white-balance
      // component (what a driver's plain get of those controls answers).
      controls_[{kUvcProcessingId, kPuHue}].cur = code.min;
      controls_[{kUvcProcessingId, kPuDigitalMultiplier}].cur = code.max;
      controls_[{kUvcProcessingId, kPuWbComponent}].cur = code.def;
    } else if (selector == kCtZoomAbsolute) {
      // Goes to the code of the last roll set, or code 0 before any, so roll has to be sent first.
      codes_[selectedCode_].value = value;
    }
  }
}

// The code mailbox answers a range read of hue (minimum), digital multiplier (maximum) and white-balance
// component (default) with the selected code's range.
bool UvcDevice::CodeRangeRead(uint8_t request, uint8_t unit, uint8_t selector, uint8_t* data, uint16_t length,
                              int* answer) {
  // False hands the request on to Standard; true means it is settled here, with the byte count or
  // a stall in answer. With code 4 selected, hue's minimum is 16 instead of the control's own
  // -2000.
  if (firmware_ != UvcFirmware::kCodeBox || unit != kUvcProcessingId || !data) return false;
  const Code& code = codes_[selectedCode_];
  int64_t v = 0;
  if (request == kUvcGetMin && selector == kPuHue)
    v = code.min;
  else if (request == kUvcGetMax && selector == kPuDigitalMultiplier)
    v = code.max;
  else if (request == kUvcGetDef && selector == kPuWbComponent)
    v = code.def;
  else
    return false;
  // Hue and digital multiplier need two bytes here, the white-balance component four.
  if (length != controls_[{unit, selector}].length) {
    *answer = kEmuStall;
    return true;
  }
  Put(v, data, length);
  *answer = length;
  return true;
}

// Serves GET_CUR and SET_CUR only; range requests stall.
int UvcDevice::ExtensionUnit(uint8_t request, uint8_t unit, uint8_t selector, UvcControl& c, uint8_t* data,
                             uint16_t length) {
  if (!data) return kEmuStall;
  // Camera unit control 9 also takes the six-byte one-push form.
  const bool onePush = unit == kUvcCameraUnitId && selector == 9 && length == 6 && request == kUvcSetCur;
  // One-push sends six bytes to a control one byte long, so without the exception it would stall.
  if (length != c.length && !onePush) return kEmuStall;
  if (request == kUvcGetCur) {
    if (unit == kUvcRegisterUnitId && selector == 3) {
      // Read from the register file and not from raw, which holds the last byte written, perhaps
      // to another address.
      data[0] = static_cast<uint8_t>(cameraRegs_.Read(cameraRegAddress_));
    } else if (unit == kUvcRegisterUnitId && selector == 5) {
      Put(sensorRegs_.Read(sensorRegAddress_), data, 2);
    } else {
      std::memcpy(data, c.raw.data(), length);
    }
    return length;
  }
  if (request != kUvcSetCur) return kEmuStall;
  if (onePush) {
    // The sent bytes aren't kept and control 9 stays as it was; only control 10 changes.
    controls_[{kUvcCameraUnitId, 10}].raw = {128, 0, 64, 0, 128, 0};
    return length;
  }
  c.raw.assign(data, data + length);
  if (unit == kUvcRegisterUnitId) {
    // An address stays put after a data transfer, so further reads and writes reach the same
    // register until a new address is sent.
    const uint16_t v = static_cast<uint16_t>(Take(data, length, false));
    if (selector == 2) cameraRegAddress_ = v;
    if (selector == 3) cameraRegs_.Write(cameraRegAddress_, v);
    if (selector == 4) sensorRegAddress_ = v;
    if (selector == 5) sensorRegs_.Write(sensorRegAddress_, v);
  }
  return length;
}

// Cached frames can stay, being keyed by their own format and size.
void UvcDevice::SetFormats(std::vector<UvcFrameFormat> formats) {
  std::lock_guard<std::mutex> l(lock_);
  formats_ = std::move(formats);
}

// Both caches hold the old scene's pixels; clearing only the JPEG frames would rebuild them from
// the old samples.
void UvcDevice::SetScene(Scene scene) {
  std::lock_guard<std::mutex> l(lock_);
  scene_ = std::move(scene);
  cache_.clear();
  base_.clear();
}

// The scene at w x h, sRGB, with the chart's moving disc at frame n.
std::vector<uint8_t> UvcDevice::RenderRgb(uint64_t n, uint32_t w, uint32_t h) {
  if (!scene_) scene_ = Scene::TestChart();
  const Scene& scene = *scene_;
  // The resampled scene without the disc is kept per size, so later frames need only a copy and
  // the disc.
  std::vector<uint8_t>& base = base_[{w, h}];
  if (base.empty()) {
    base.resize(static_cast<size_t>(w) * h * 3);
    // The table converts linear light to sRGB in 1024 steps, instead of once for each of the 6.2
    // million samples of a 1920 x 1080 frame.
    uint8_t lut[1024];
    for (int i = 0; i < 1024; ++i)
      lut[i] = static_cast<uint8_t>(std::lround(Scene::LinearToSrgb(static_cast<float>(i) / 1023.0f) * 255.0f));
    const double sx = static_cast<double>(scene.Width()) / w, sy = static_cast<double>(scene.Height()) / h;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Takes the nearest source pixel at the output pixel's centre: at a scale of 2, output
        // column 3 reads source column 7.
        const float* p = scene.At(static_cast<int64_t>((x + 0.5) * sx), static_cast<int64_t>((y + 0.5) * sy));
        for (int k = 0; k < 3; ++k)
          base[(static_cast<size_t>(y) * w + x) * 3 + k] = lut[std::clamp(static_cast<int>(p[k] * 1023.0f), 0, 1023)];
      }
  }
  // The disc is drawn into a copy; in base it would leave a trail from frame to frame.
  std::vector<uint8_t> rgb = base;
  if (scene.IsChart()) {
    float cx = 0, cy = 0, r = 0;
    Scene::MovingDisc(static_cast<uint32_t>(n), &cx, &cy, &r);
    // The radius scales with the height on both axes, so the disc stays round at any aspect ratio.
    const double dx = static_cast<double>(cx) * w, dy = static_cast<double>(cy) * h, dr = static_cast<double>(r) * h;
    // Visits only the disc's bounding box. Signed coordinates let a disc that crosses the top or
    // left edge go negative until it is clipped to 0.
    for (int64_t y = std::max<int64_t>(0, static_cast<int64_t>(dy - dr));
         y <= std::min<int64_t>(h - 1, static_cast<int64_t>(dy + dr)); ++y)
      for (int64_t x = std::max<int64_t>(0, static_cast<int64_t>(dx - dr));
           x <= std::min<int64_t>(w - 1, static_cast<int64_t>(dx + dr)); ++x)
        if (std::hypot(static_cast<double>(x) + 0.5 - dx, static_cast<double>(y) + 0.5 - dy) <= dr)
          std::memset(&rgb[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3], 255, 3);
  }
  return rgb;
}

// The result shares ownership, so a frame in use outlives a clearing of the cache.
std::shared_ptr<const std::vector<uint8_t>> UvcDevice::Frame(uint64_t n, const UvcFrameFormat& f) {
  std::lock_guard<std::mutex> l(lock_);
  // The chart's disc laps in 64 frames: a lap's frames are made once and sent again.
  const uint32_t lap = static_cast<uint32_t>(n % 64);
  const CacheKey key{f.format, f.width, f.height, lap};
  // YUYV is converted anew on each call; a cached lap at 1280 x 720 would hold about 118 MB.
  if (f.format == UvcPixelFormat::kMjpeg) {
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  const std::vector<uint8_t> rgb = RenderRgb(lap, f.width, f.height);
  auto out = std::make_shared<std::vector<uint8_t>>();
  if (f.format == UvcPixelFormat::kYuyv) {
    out->resize(static_cast<size_t>(f.width) * f.height * 2);
    // Two pixels share one U and one V. With an odd pixel count the last has no partner and its
    // two bytes stay 0.
    for (size_t i = 0; i + 1 < static_cast<size_t>(f.width) * f.height; i += 2) {
      const uint8_t* a = &rgb[i * 3];
      const uint8_t* b = a + 3;
      // BT.601 weights scaled by 256, in limited range: white gives 56228 >> 8 = 219, plus 16 is
      // 235, and black gives 16.
      auto luma = [](const uint8_t* p) { return static_cast<uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16); };
      const int r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
      uint8_t* o = &(*out)[i * 2];
      o[0] = luma(a);
      // Adding 128 centres the signed chroma: pure blue gives 28688 >> 8 = 112, so U is 240, and
      // grey gives 128.
      o[1] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
      o[2] = luma(b);
      o[3] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
    }
    return out;
  }
  // Without an encoder the frame stays empty, and is cached that way until SetJpegEncoder clears
  // it.
  if (jpeg_) *out = jpeg_(rgb.data(), f.width, f.height);
  cache_[key] = out;
  return out;
}

}  // namespace brivo::testing
