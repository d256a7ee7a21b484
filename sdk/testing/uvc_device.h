// A USB Video Class camera as its firmware sees the class requests: the camera terminal's and the processing
// unit's controls with their minimum, maximum, resolution, default and current values, the maker's vendor
// protocols carried over them (a register mailbox over gamma and hue, a control-code mailbox over roll and
// zoom), two extension units (a camera unit and a sensor-register bridge) on the models that have them, and
// the frame source: the scene as Motion-JPEG or YUYV in the sizes the camera offers, paced by its frame
// interval. It knows nothing of the application's classes; umockdev_uvc.h puts it behind a /dev/video node.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/scene.h"

namespace brivo::testing {

// Class-specific request codes.
enum UvcRequest : uint8_t {
  kUvcSetCur = 0x01,
  kUvcGetCur = 0x81,
  kUvcGetMin = 0x82,
  kUvcGetMax = 0x83,
  kUvcGetRes = 0x84,
  kUvcGetLen = 0x85,
  kUvcGetInfo = 0x86,
  kUvcGetDef = 0x87,
};

// The unit ids the emulated cameras use: camera terminal, processing unit, the two extension units.
inline constexpr uint8_t kUvcTerminalId = 1;
inline constexpr uint8_t kUvcProcessingId = 2;
inline constexpr uint8_t kUvcCameraUnitId = 3;
inline constexpr uint8_t kUvcRegisterUnitId = 4;

// Camera terminal selectors.
enum UvcTerminalSelector : uint8_t {
  kCtAeMode = 0x02,
  kCtAePriority = 0x03,
  kCtExposureAbsolute = 0x04,
  kCtFocusAbsolute = 0x06,
  kCtZoomAbsolute = 0x0B,
  kCtRollAbsolute = 0x0F,
};
// Processing unit selectors.
enum UvcProcessingSelector : uint8_t {
  kPuBacklight = 0x01,
  kPuBrightness = 0x02,
  kPuContrast = 0x03,
  kPuGain = 0x04,
  kPuPowerLine = 0x05,
  kPuHue = 0x06,
  kPuSaturation = 0x07,
  kPuSharpness = 0x08,
  kPuGamma = 0x09,
  kPuWbTemperature = 0x0A,
  kPuWbTemperatureAuto = 0x0B,
  kPuWbComponent = 0x0C,
  kPuDigitalMultiplier = 0x0E,
};

// Frame formats as the streaming interface describes them.
enum class UvcPixelFormat { kMjpeg, kYuyv };
struct UvcFrameFormat {
  UvcPixelFormat format = UvcPixelFormat::kMjpeg;
  uint32_t width = 0, height = 0;
  uint32_t fps = 30;
};

// One standard or extension-unit control of the firmware.
struct UvcControl {
  uint8_t length = 2;
  bool isSigned = false;
  bool bitmap = false;  // a choice of modes, one bit each; GET_RES gives the modes the camera has
  int64_t min = 0, max = 0, res = 1, def = 0, cur = 0;
  // Extension-unit controls keep raw bytes instead of a number.
  std::vector<uint8_t> raw;
  uint8_t info = 0x03;  // GET_INFO: get and set supported
};

// What the firmware does besides the standard controls.
enum class UvcFirmware {
  kStandard,     // the controls alone
  kRegisterBox,  // gamma selects a register, hue carries its value
  kCodeBox,      // roll selects a control code, zoom carries its value; hue, digital multiplier and white-balance
                 // component read back the code's range
  kExtensionUnits,  // units 3 and 4 beside the standard controls
};

struct UvcRequestLog {
  uint8_t request = 0, unit = 0, selector = 0;
  std::vector<uint8_t> data;  // sent, or answered
  bool stalled = false;
};

class UvcDevice {
 public:
  // A camera of this vendor and product id with the firmware its id stands for (any pair of the application's
  // table; the maker's ids carry their mailbox or extension units).
  UvcDevice(uint16_t vendorId, uint16_t productId);

  uint16_t VendorId() const { return vendor_; }
  uint16_t ProductId() const { return product_; }
  // "vvvvpppp".
  std::string IdText() const;
  const std::string& ProductName() const { return name_; }
  UvcFirmware Firmware() const { return firmware_; }
  // Sensor of an extension-unit camera ("Wq01".."Wq08" as the maker names its boards), empty for others.
  const std::string& SensorModel() const { return sensor_; }

  // One class request to a unit of the video-control interface: the bytes answered (a get) or taken (a set),
  // or kEmuStall as the camera stalls an unknown unit, selector or length.
  int Request(uint8_t request, uint8_t unit, uint8_t selector, uint8_t* data, uint16_t length);
  // The controls a unit has (ids as above), for the driver side that maps them.
  std::vector<uint8_t> Selectors(uint8_t unit) const;
  bool HasUnit(uint8_t unit) const;
  // The length the control reports through GET_LEN, 0 when there is no such control.
  uint8_t ControlLength(uint8_t unit, uint8_t selector) const;

  // The current value of a standard control as a number (for tests), and a backdoor that puts a value the
  // camera reports even outside its own range.
  int64_t Current(uint8_t unit, uint8_t selector) const;
  void SetCurrent(uint8_t unit, uint8_t selector, int64_t value);
  // Registers behind the mailboxes and the extension units: camera registers (8 bits), sensor registers (16).
  RegisterFile& CameraRegisters() { return cameraRegs_; }
  RegisterFile& SensorRegisters() { return sensorRegs_; }
  // The code mailbox's values and ranges (code -> value).
  int64_t CodeValue(uint16_t code) const;
  std::vector<UvcRequestLog> Log() const;
  void ClearLog();

  // The streaming interface's frame descriptors, in descriptor order (formats, then frames).
  const std::vector<UvcFrameFormat>& Formats() const { return formats_; }
  void SetFormats(std::vector<UvcFrameFormat> formats);
  void SetScene(Scene scene);
  // Frame n of a format: JPEG bytes or packed YUYV (Y0 U Y1 V).
  std::shared_ptr<const std::vector<uint8_t>> Frame(uint64_t n, const UvcFrameFormat& f);
  // Frame n as 8-bit sRGB, rows top to bottom, RGB interleaved (what the JPEG and YUYV frames are made from).
  std::vector<uint8_t> Rgb(uint64_t n, uint32_t width, uint32_t height);
  // The JPEG encoder of the Motion-JPEG frames (rgb as Rgb gives it). libjpeg-turbo's where the build has it;
  // elsewhere (the Windows build) the program gives one, and without it Motion-JPEG frames are empty.
  using JpegEncoder = std::function<std::vector<uint8_t>(const uint8_t* rgb, uint32_t width, uint32_t height)>;
  void SetJpegEncoder(JpegEncoder encoder);

 private:
  struct Key {
    uint8_t unit, selector;
    bool operator<(const Key& o) const { return unit != o.unit ? unit < o.unit : selector < o.selector; }
  };
  void AddControl(uint8_t unit, uint8_t selector, UvcControl c) { controls_[{unit, selector}] = std::move(c); }
  int Standard(uint8_t request, UvcControl& c, uint8_t* data, uint16_t length);
  int ExtensionUnit(uint8_t request, uint8_t unit, uint8_t selector, UvcControl& c, uint8_t* data, uint16_t length);
  // The firmware's reaction to a set of a standard control.
  void AfterSet(uint8_t unit, uint8_t selector, int64_t value);
  bool CodeRangeRead(uint8_t request, uint8_t unit, uint8_t selector, uint8_t* data, uint16_t length, int* answer);
  std::vector<uint8_t> RenderRgb(uint64_t n, uint32_t w, uint32_t h);

  uint16_t vendor_, product_;
  std::string name_, sensor_;
  UvcFirmware firmware_ = UvcFirmware::kStandard;
  mutable std::mutex lock_;  // guards the controls, registers, log and frame cache; requests and frames come from
                             // the node's worker and the pacing thread
  std::map<Key, UvcControl> controls_;
  RegisterFile cameraRegs_, sensorRegs_;
  uint16_t selectedRegister_ = 0, selectedCode_ = 0;
  struct Code {
    int64_t value = 0, min = 0, max = 255, def = 0;
  };
  std::map<uint16_t, Code> codes_;
  uint16_t cameraRegAddress_ = 0, sensorRegAddress_ = 0;
  std::vector<UvcRequestLog> log_;
  std::vector<UvcFrameFormat> formats_;
  std::optional<Scene> scene_;  // the chart, made with the first frame
  struct CacheKey {
    UvcPixelFormat format;
    uint32_t w, h, frame;
    bool operator<(const CacheKey& o) const;
  };
  std::map<CacheKey, std::shared_ptr<const std::vector<uint8_t>>> cache_;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> base_;  // the scene sampled at each size, sRGB
  JpegEncoder jpeg_;
};

}  // namespace brivo::testing
