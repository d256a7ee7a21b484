// The device side of the USB2 CMOS cameras whose sensor has 16-bit register
// numbers: 0x11FC with byte values (below), and 0x6801/0x7808, 0x6901, 0x6010
// (and its sensor in 0x1188) and 0x6014 with word values: the chip id in register
// 0 (high byte 0x2C, 0x2E on 0x6014), the window in 0x0344 to 0x034A with
// the output size in 0x034C/0x034E, the PLL of 0x0300 to 0x0306 over a 24 MHz
// input (48 MHz on the board variant request 46 reports), line and frame
// length (on the 0x2C sensors rows of 0x3016's low bits times the line), shutter,
// the four gains, and the stream bit of the control word.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "testing/family_device.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"

namespace brivo::testing {
namespace {

using R = CmosSensorModel;

struct Sensor16 {
  uint16_t productId;
  uint32_t arrayWidth, arrayHeight, firstColumn, firstRow;
  uint16_t chipId;
  bool stepGain;  // the gain word's high nibble is the multiplier; else bits 7 and 8 double and quadruple
};

const Sensor16 kSensors[] = {
    {0x6801, 3264, 2448, 232, 158, 0x2C01, false}, {0x7808, 3264, 2448, 232, 158, 0x2C01, false},
    {0x6901, 3488, 2616, 120, 74, 0x2C02, false},  {0x6010, 3584, 2748, 72, 8, 0x2C03, false},
    {0x1188, 3584, 2748, 72, 8, 0x2C03, false},    {0x6014, 4096, 3288, 288, 32, 0x2E01, true},
};

// Every register the hosts of these cameras write.
const std::vector<uint16_t> kMap = {0x0100, 0x0103, 0x0104, 0x0112, 0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A,
                                    0x0344, 0x0346, 0x0348, 0x034A, 0x034C, 0x034E, 0x0400, 0x0404, 0x300A, 0x300C,
                                    0x3012, 0x3016, 0x301A, 0x301E, 0x3040, 0x304A, 0x3056, 0x3058, 0x305A, 0x305C,
                                    0x3064, 0x30E8, 0x3140, 0x3170, 0x3176, 0x31AE, 0x31C0, 0x31C6};

CmosSensorModel PowerOn(const Sensor16& s) {
  return CmosSensorModel({{0x0300, 4},
                          {0x0302, 1},
                          {0x0304, 4},
                          {0x0306, 32},
                          {0x0344, static_cast<uint16_t>(s.firstColumn)},
                          {0x0346, static_cast<uint16_t>(s.firstRow)},
                          {0x0348, static_cast<uint16_t>(s.firstColumn + s.arrayWidth - 1)},
                          {0x034A, static_cast<uint16_t>(s.firstRow + s.arrayHeight - 1)},
                          {R::kOutputWidth16, static_cast<uint16_t>(s.arrayWidth)},
                          {R::kOutputHeight16, static_cast<uint16_t>(s.arrayHeight)},
                          {0x300A, static_cast<uint16_t>(s.arrayHeight + 100)},
                          {0x300C, static_cast<uint16_t>(2 * s.arrayWidth + 440)},
                          {0x3012, 100},
                          {0x3040, 0x0041},
                          {0x301E, kPowerOnBlack12}},
                         R::Layout{R::Layout::kOutput, 0, 0, false});
}

class Cmos16Device final : public FamilyDevice {
 public:
  Cmos16Device(const EmulatedProduct& p, const Sensor16& s)
      : FamilyDevice(p), s_(s), live_(PowerOn(s), IdentityOf(p).maxPacket, kMap) {}

  void Attach(CameraEmulator& cam) override {
    cam.Sensor().SetReadOnly(0, s_.chipId);
    if (s_.stepGain) {
      // The resolution-mode request of the variant board: status 8.
      cam.SetExtraRequestHandler(
          [](uint8_t req, bool in, uint16_t, uint16_t, uint8_t* data, uint16_t length, int* result) {
            if (req != 47 || !in || length < 1) return false;
            data[0] = 8;
            *result = 1;
            return true;
          });
    }
    FamilyDevice::Attach(cam);
  }

  void OnSensorWrite(uint16_t reg, uint16_t value) override { live_.OnSensorWrite(reg, value); }
  void OnHostSession() override { live_.OnHostSession(); }
  FrameGeometry FrameStart(const FrameGeometry& current) override { return live_.FrameStart(current); }

  SensorReadout Readout() const override {
    SensorReadout r;
    r.arrayWidth = s_.arrayWidth;
    r.arrayHeight = s_.arrayHeight;
    r.width = live_.Width();
    r.height = live_.Height();
    const uint32_t spanX = live_.Register(0x0348) - live_.Register(0x0344) + 1u;
    const uint32_t spanY = live_.Register(0x034A) - live_.Register(0x0346) + 1u;
    r.stepX = r.width ? std::max(1u, (spanX + r.width / 2) / r.width) : 1;
    r.stepY = r.height ? std::max(1u, (spanY + r.height / 2) / r.height) : 1;
    r.left = static_cast<uint32_t>(std::max(0, live_.Register(0x0344) - static_cast<int>(s_.firstColumn)));
    r.top = static_cast<uint32_t>(std::max(0, live_.Register(0x0346) - static_cast<int>(s_.firstRow)));
    const uint16_t mode = live_.Register(0x3040);
    r.binX = r.binY = (mode & 0x0C00) != 0;
    r.mosaic = Mosaic::kGBRG;
    r.bits = 8;
    for (int i = 0; i < 4; ++i) r.gain[i] = GainOf(live_.Register(static_cast<uint16_t>(0x3056 + 2 * i)));
    r.black8 = Black12To8(live_.Register(0x301E));
    // vt clock = input x M / N / (system divider x pixel divider)
    const double input = 24;
    const double n = std::max<uint16_t>(1, live_.Register(0x0304));
    const double div = std::max(1, live_.Register(0x0300) * live_.Register(0x0302));
    const double clock = input * live_.Register(0x0306) / n / div;
    // The 8-megapixel sensors (not 0x6014's) divide the row clock by 0x3016's low bits: 2 in their bin modes.
    const double rowDivider = s_.stepGain ? 1 : std::max(1, live_.Register(0x3016) & 7);
    const double rowMicros = clock > 0 ? live_.Register(0x300C) * rowDivider / clock : 0;
    const double shutter = live_.Register(0x3012);
    r.exposureMicros = shutter * rowMicros;
    r.frameMicros = std::max<double>(live_.Register(0x300A), shutter) * rowMicros;
    return r;
  }

 private:
  double GainOf(uint16_t code) const {
    if (s_.stepGain) return (code & 0x0FFF) * (code >> 12) / 105.0;
    return CmosWordGain(code);
  }

  const Sensor16& s_;
  LiveCmosSensor live_;
};

// The sensor of 0x11FC: 16-bit register numbers with byte values, 16-bit
// quantities as high and low byte; a 1280 x 960 RGGB array clocked at 48 MHz,
// the exposure in sixteenths of a line, the gain in sixteenths.
const std::vector<uint16_t> kByteMap = {
    0x0100, 0x0103, 0x3000, 0x3001, 0x3018, 0x301C, 0x301F, 0x3030, 0x3031, 0x3034, 0x3035, 0x3037, 0x3039,
    0x303A, 0x3200, 0x3201, 0x3202, 0x3203, 0x3204, 0x3205, 0x3206, 0x3207, 0x3208, 0x3209, 0x320A, 0x320B,
    0x320C, 0x320D, 0x320E, 0x320F, 0x3210, 0x3211, 0x3212, 0x3213, 0x3221, 0x3228, 0x3301, 0x3304, 0x3306,
    0x3308, 0x3309, 0x330B, 0x330E, 0x3314, 0x331E, 0x331F, 0x3320, 0x3333, 0x3364, 0x3390, 0x3391, 0x3392,
    0x3393, 0x3394, 0x3395, 0x3396, 0x3397, 0x3398, 0x3399, 0x339A, 0x339B, 0x339C, 0x3620, 0x3622, 0x3630,
    0x3631, 0x3633, 0x3635, 0x3636, 0x3637, 0x3638, 0x3639, 0x363A, 0x363B, 0x363C, 0x3640, 0x3641, 0x3650,
    0x3660, 0x3661, 0x3670, 0x3671, 0x3672, 0x3673, 0x3674, 0x3675, 0x3676, 0x3802, 0x3900, 0x3901, 0x3902,
    0x3903, 0x3905, 0x3907, 0x3908, 0x391D, 0x391E, 0x3D01, 0x3D08, 0x3E00, 0x3E01, 0x3E02, 0x3E03, 0x3E06,
    0x3E07, 0x3E08, 0x3E09, 0x4418, 0x4419, 0x4500, 0x4501, 0x4509, 0x4800, 0x4802, 0x4837, 0x5784, 0x5785,
    0x5787, 0x5788, 0x5789, 0x578A, 0x578B, 0x578C, 0x5790, 0x5791, 0x5792, 0x5793, 0x5794, 0x5795};

class ByteRegisterDevice final : public FamilyDevice {
 public:
  explicit ByteRegisterDevice(const EmulatedProduct& p)
      : FamilyDevice(p),
        live_(CmosSensorModel({{0x3208, 5},
                               {0x3209, 0},
                               {0x320A, 3},
                               {0x320B, 0xC0},
                               {0x320C, 7},
                               {0x320D, 8},
                               {0x320E, 3},
                               {0x320F, 0xE8},
                               {0x3908, 0x40}},
                              R::Layout{R::Layout::kByteOutput, 0, 0, false}),
              IdentityOf(p).maxPacket, kByteMap) {}

  void OnSensorWrite(uint16_t reg, uint16_t value) override { live_.OnSensorWrite(reg, value); }
  void OnHostSession() override { live_.OnHostSession(); }
  FrameGeometry FrameStart(const FrameGeometry& current) override { return live_.FrameStart(current); }

  SensorReadout Readout() const override {
    SensorReadout r;
    // The 1280 x 720 mode reads the middle rows of the array.
    r.arrayWidth = 1280;
    r.arrayHeight = 960;
    r.width = live_.Width();
    r.height = live_.Height();
    r.top = r.height < r.arrayHeight ? (r.arrayHeight - r.height) / 2 : 0;
    r.mosaic = Mosaic::kRGGB;
    r.bits = 8;
    const double gain = Word(0x3E08) / 16.0;
    for (double& g : r.gain) g = gain;
    // The black-level target the sensor's calibration holds its dark rows
    // at: 0x3907 (low 5 bits) and 0x3908, in 10-bit steps.
    r.black8 = (Word(0x3907) & 0x1FFF) * 255.0 / 1023;
    const double rowMicros = Word(0x320C) / 48.0;
    const double shutter = Word(0x3E01) / 16.0;
    r.exposureMicros = shutter * rowMicros;
    r.frameMicros = std::max<double>(Word(0x320E), shutter) * rowMicros;
    return r;
  }

 private:
  uint32_t Word(uint16_t high) const {
    return static_cast<uint32_t>(live_.Register(high) & 0xFF) << 8 |
           (live_.Register(static_cast<uint16_t>(high + 1)) & 0xFF);
  }
  LiveCmosSensor live_;
};

}  // namespace

std::shared_ptr<FamilyDevice> MakeCmos16Device(const EmulatedProduct& p) {
  if (p.productId == 0x11FC) return std::make_shared<ByteRegisterDevice>(p);
  for (const Sensor16& s : kSensors)
    if (s.productId == p.productId) return std::make_shared<Cmos16Device>(p, s);
  return nullptr;
}

}  // namespace brivo::testing
