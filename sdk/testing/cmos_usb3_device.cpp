// The device side of the USB3 CMOS cameras with 16-bit sensor registers, on
// bulk endpoint 1: 0x3310/0x4310 (a 2048 x 1538 array windowed by 0x3002 to
// 0x3008 with odd increments in 0x30A2/0x30A6, a half line length in 0x300C,
// one gain code in 0x3060), and the SMIA-style sensors of 0x3850/0x4850,
// 0x3010/0x4010, 0x3014/0x4014 (0x3B14/0x4B14 the board with a 48 MHz input)
// and 0x3018/0x4018: the window in 0x0344 to 0x034A, output size in 0x034C/
// 0x034E, mode select 0x0100 beside the stream bit of 0x301A, the PLL of 0x0300
// to 0x0306, colour gains 0x3056 to 0x305C or the global gain 0x305E, chip id
// in register 0 and the temperature in 0x30B2.
//
// The boards of 0x3014/0x4014 and 0x3B14/0x4B14 clock their pixels at a
// fixed 95.83 and 99 MHz; their PLL registers set the output clock.
//
// Firmware facts: cameras above revision 2 of 0x3310/0x3850/0x3010 (and their
// USB2 ids) send one byte after each frame; an FPGA behind the sensor of
// 0x3B14/0x4B14 and 0x3018/0x4018 cuts each row to (register 0 + 3) x 4 - 4
// columns and, once register 1 is set, the frame to that many rows; the one
// of 0x3018/0x4018 adds 4 bytes to every frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "testing/family_device.h"
#include "testing/sensor_18m.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"

namespace brivo::testing {
namespace {

using R = CmosSensorModel;

enum class Window { kIncrement, kSmia };
enum class Gain { kOctaveSixteenths, kGlobal, kStep, kStage };

struct Usb3Sensor {
  uint16_t ids[4];
  Window window;
  uint32_t arrayWidth, arrayHeight, firstColumn, firstRow;
  uint16_t chipId;     // register 0 (0: not read)
  uint16_t clockMode;  // register 0x3064 as the sensor answers it; bit 13 halves the pixel clock
  double inputMHz;     // the PLL's input clock, or the pixel clock itself where the board fixes it
  bool systemDivider;  // 0x0300 divides the PLL output (else only 0x0302)
  bool fixedClock;     // the pixel clock does not follow the PLL registers (they set the output clock)
  bool trailerByRevision;
  bool fpgaCut;
  uint32_t frameExtra;
  Gain gain;
  double variantInputMHz;  // of the second board's ids (0: no second board)
};

constexpr Usb3Sensor kSensors[] = {
    {{0x3310, 0x4310},
     Window::kIncrement,
     2048,
     1538,
     134,
     6,
     0,
     0,
     24,
     true,
     false,
     true,
     false,
     0,
     Gain::kOctaveSixteenths,
     0},
    {{0x3850, 0x4850}, Window::kSmia, 3328, 2550, 72, 8, 0, 0x0805, 20, true, false, true, false, 0, Gain::kGlobal, 0},
    {{0x3010, 0x4010}, Window::kSmia, 3584, 2746, 72, 8, 0, 0x0805, 20, true, false, true, false, 0, Gain::kGlobal, 0},
    {{0x3014, 0x4014, 0x3B14, 0x4B14},
     Window::kSmia,
     4100,
     3286,
     286,
     32,
     0x2E01,
     0x0805,
     95.83,
     true,
     true,
     false,
     true,
     0,
     Gain::kStep,
     99},
    {{0x3018, 0x4018},
     Window::kSmia,
     4916,
     3686,
     8,
     8,
     0x0050,
     0x2805,
     48,
     false,
     false,
     false,
     true,
     4,
     Gain::kStage,
     0},
};

// Every register the hosts of these cameras write.
const std::vector<uint16_t> kIncrementMap = {0x3002, 0x3004, 0x3006, 0x3008, 0x300A, 0x300C, 0x3012, 0x301A,
                                             0x301E, 0x3021, 0x302A, 0x302C, 0x302E, 0x3030, 0x3040, 0x3060,
                                             0x3064, 0x3082, 0x30A2, 0x30A6, 0x30B0, 0x30BA, 0x31AC, 0x31AE};
const std::vector<uint16_t> kSmiaMap = {
    0x0100, 0x0103, 0x0104, 0x0112, 0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A, 0x0340, 0x0342, 0x0344, 0x0346,
    0x0348, 0x034A, 0x034C, 0x034E, 0x0400, 0x0404, 0x300A, 0x300C, 0x3012, 0x301A, 0x301E, 0x3040, 0x304A, 0x3056,
    0x3058, 0x305A, 0x305C, 0x305E, 0x3064, 0x30B4, 0x3140, 0x316C, 0x3170, 0x3174, 0x31AE, 0x31BE, 0x31C0, 0x31C6,
    0x31E0, 0x31E6, 0x3E40, 0x3E42, 0x3E44, 0x3E46, 0x3ED2, 0x3ED4, 0x3ED6, 0x3EDE, 0x3EE0, 0x3EE2, 0x3EEC, 0x3F3C};

CmosSensorModel PowerOn(const Usb3Sensor& s) {
  const auto u = [](uint32_t v) { return static_cast<uint16_t>(v); };
  if (s.window == Window::kIncrement)
    return CmosSensorModel({{0x3002, u(s.firstRow)},
                            {0x3004, u(s.firstColumn)},
                            {0x3006, u(s.firstRow + s.arrayHeight - 1)},
                            {0x3008, u(s.firstColumn + s.arrayWidth - 1)},
                            {0x300A, u(s.arrayHeight + 20)},
                            {0x300C, 1150},
                            {0x3012, 100},
                            {0x3030, 120},
                            {0x3060, 6},
                            {0x30A2, 1},
                            {0x30A6, 1},
                            {0x301E, kPowerOnBlack12}},
                           R::Layout{R::Layout::kOutput, 0, 0, false});
  return CmosSensorModel({{0x0300, 4},
                          {0x0302, 1},
                          {0x0304, 4},
                          {0x0306, 32},
                          {0x0344, u(s.firstColumn)},
                          {0x0346, u(s.firstRow)},
                          {0x0348, u(s.firstColumn + s.arrayWidth - 1)},
                          {0x034A, u(s.firstRow + s.arrayHeight - 1)},
                          {R::kOutputWidth16, u(s.arrayWidth)},
                          {R::kOutputHeight16, u(s.arrayHeight)},
                          {0x300A, u(s.arrayHeight + 100)},
                          {0x300C, u(s.arrayWidth + 400)},
                          {0x3012, 100},
                          {0x3040, 0x0041},
                          {0x301E, kPowerOnBlack12}},
                         R::Layout{R::Layout::kOutput, 0, 0, false, true, {{0x0340, 0x300A}, {0x0342, 0x300C}}});
}

class Usb3Device final : public FamilyDevice {
 public:
  Usb3Device(const EmulatedProduct& p, const Usb3Sensor& s)
      : FamilyDevice(p),
        s_(s),
        variant_(s.variantInputMHz > 0 && (p.productId & 0x0F00) == 0x0B00),
        live_(PowerOn(s), IdentityOf(p).maxPacket, s.window == Window::kIncrement ? kIncrementMap : kSmiaMap) {}

  void Attach(CameraEmulator& cam) override {
    UsbIdentity id = cam.Identity();
    id.bulkInEndpoint = 0x81;
    cam.SetIdentity(id);
    trailer_ = s_.trailerByRevision && id.bcdDevice > 2;
    maxPacket_ = id.maxPacket;
    if (s_.chipId) cam.Sensor().SetReadOnly(0, s_.chipId);
    cam.Sensor().Set(0x3064, s_.clockMode);
    cam.Sensor().SetReadOnly(0x30B2, 363);  // 25 degrees: 331.92 + 1.2261 per degree
    FamilyDevice::Attach(cam);
  }

  void OnSensorWrite(uint16_t reg, uint16_t value) override { live_.OnSensorWrite(reg, value); }
  void OnHostSession() override { live_.OnHostSession(); }

  // Masked as the sensor writes are: kept until the sensor's key is known.
  void OnFpgaWrite(uint16_t address, uint16_t value) override {
    std::lock_guard<std::mutex> l(lock_);
    fpgaWaiting_.emplace_back(address, value);
  }

  FrameGeometry FrameStart(const FrameGeometry&) override {
    FrameGeometry g{};
    if (!live_.Key() || (live_.Register(R::kControl16) & 4) == 0) return g;  // held: nothing streams
    const Size o = Output();
    g.frameLength = o.width * o.height + s_.frameExtra + (trailer_ ? 1 : 0);
    g.blockLength = g.frameLength;
    g.zeroLengthPacket = maxPacket_ != 0 && g.frameLength % maxPacket_ == 0;
    return g;
  }

  SensorReadout Readout() const override {
    SensorReadout r;
    r.arrayWidth = s_.arrayWidth;
    r.arrayHeight = s_.arrayHeight;
    const Size o = Output();
    r.width = o.width;
    r.height = o.height;
    const bool inc = s_.window == Window::kIncrement;
    const uint16_t c0 = live_.Register(inc ? 0x3004 : 0x0344), c1 = live_.Register(inc ? 0x3008 : 0x0348);
    const uint16_t r0 = live_.Register(inc ? 0x3002 : 0x0346), r1 = live_.Register(inc ? 0x3006 : 0x034A);
    const Size sent = SensorOutput();
    const uint32_t spanX = c1 >= c0 ? c1 - c0 + 1u : 1u, spanY = r1 >= r0 ? r1 - r0 + 1u : 1u;
    r.stepX = sent.width ? std::max(1u, (spanX + sent.width / 2) / sent.width) : 1;
    r.stepY = sent.height ? std::max(1u, (spanY + sent.height / 2) / sent.height) : 1;
    r.left = static_cast<uint32_t>(std::max(0, c0 - static_cast<int>(s_.firstColumn)));
    r.top = static_cast<uint32_t>(std::max(0, r0 - static_cast<int>(s_.firstRow)));
    if (!inc) {
      const uint16_t mode = live_.Register(0x3040);
      r.binX = r.binY = (mode & 0x0C00) != 0;
    }
    r.mosaic = Mosaic::kGBRG;
    r.bits = 8;
    // Sites of the GBRG cell row by row: green 1, blue, red, green 2.
    for (int i = 0; i < 4; ++i) r.gain[i] = GainOf(static_cast<uint16_t>(0x3056 + 2 * i));
    if (s_.gain == Gain::kStage)
      for (double& g : r.gain) g *= Sensor18m::ReadModeResponse(r.stepX, r.stepY);
    r.black8 = Black12To8(live_.Register(0x301E));
    const double clock = ClockMHz();
    const double line = inc ? 2.0 * live_.Register(0x300C) : live_.Register(0x300C);
    const double rowMicros = clock > 0 ? line / clock : 0;
    const double shutter = live_.Register(0x3012);
    r.exposureMicros = shutter * rowMicros;
    r.frameMicros = std::max<double>(live_.Register(0x300A), shutter) * rowMicros;
    return r;
  }

 private:
  struct Size {
    uint32_t width, height;
  };

  // What the sensor sends before the FPGA.
  Size SensorOutput() const {
    if (s_.window == Window::kSmia) return {live_.Width(), live_.Height()};
    const auto axis = [&](uint16_t start, uint16_t end, uint16_t increment) -> uint32_t {
      const int a = live_.Register(start), b = live_.Register(end), i = live_.Register(increment) | 1;
      const int step = (i + 1) / 2;
      return b >= a ? static_cast<uint32_t>((b - a + i) / step) : 0u;
    };
    return {axis(0x3004, 0x3008, 0x30A2), axis(0x3002, 0x3006, 0x30A6)};
  }

  // What reaches the bus.
  Size Output() const {
    Size o = SensorOutput();
    if (!s_.fpgaCut) return o;
    std::lock_guard<std::mutex> l(lock_);
    if (const auto key = live_.Key()) {
      for (auto [a, v] : fpgaWaiting_) fpga_[static_cast<uint16_t>(a ^ *key)] = static_cast<uint16_t>(v ^ *key);
      fpgaWaiting_.clear();
    }
    if (auto it = fpga_.find(0); it != fpga_.end()) o.width = std::min<uint32_t>(o.width, (it->second + 3u) * 4 - 4);
    if (auto it = fpga_.find(1); it != fpga_.end()) o.height = std::min<uint32_t>(o.height, it->second);
    return o;
  }

  double ClockMHz() const {
    if (s_.window == Window::kIncrement) return s_.inputMHz * live_.Register(0x3030) / 36.0;
    const double input = variant_ ? s_.variantInputMHz : s_.inputMHz;
    if (s_.fixedClock) return input;
    const double n = std::max<uint16_t>(1, live_.Register(0x0304));
    double div = std::max<uint16_t>(1, live_.Register(0x0302));
    if (s_.systemDivider) div *= std::max<uint16_t>(1, live_.Register(0x0300));
    const double halved = (s_.clockMode & 0x2000) ? 2 : 1;
    return input * live_.Register(0x0306) / n / div / halved;
  }

  double GainOf(uint16_t reg) const {
    switch (s_.gain) {
      case Gain::kOctaveSixteenths:
        return std::exp2((static_cast<int>(live_.Register(0x3060)) - 6) / 16.0);
      case Gain::kStage: {
        const uint16_t code = live_.Register(0x305E);
        const uint16_t stage = code & 0x7F;
        const double factor = stage == 0x7A ? 4 : stage == 0x0E ? 3 : stage == 0x0A ? 2 : 1;
        return (code >> 7) / 64.0 * factor / 1.4;
      }
      case Gain::kStep: {
        const uint16_t code = live_.Register(reg);
        return (code & 0x0FFF) * (code >> 12) / 105.0;
      }
      case Gain::kGlobal:
      default: {
        const uint16_t code = live_.Register(reg);
        const double f = (code & 0x100) ? 4 : (code & 0x80) ? 2 : 1;
        return (code & 0x7F) * f / 105.0;
      }
    }
  }

  const Usb3Sensor& s_;
  bool variant_;
  bool trailer_ = false;
  uint16_t maxPacket_ = 1024;
  LiveCmosSensor live_;
  mutable std::mutex lock_;  // guards the FPGA registers; writes come from the emulator, frames from its stream
  mutable std::vector<std::pair<uint16_t, uint16_t>> fpgaWaiting_;
  mutable std::map<uint16_t, uint16_t> fpga_;
};

}  // namespace

std::shared_ptr<FamilyDevice> MakeCmosUsb3Device(const EmulatedProduct& p) {
  for (const Usb3Sensor& s : kSensors)
    for (uint16_t id : s.ids)
      if (id != 0 && id == p.productId) return std::make_shared<Usb3Device>(p, s);
  return nullptr;
}

}  // namespace brivo::testing
