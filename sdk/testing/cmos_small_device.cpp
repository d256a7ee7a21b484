// The device side of the two small CMOS cameras whose sensors have maps of
// their own: the VGA sensor of 0x6035 (chip id 0x8243 in register 0, a fixed
// 640 x 480 array halved by its read mode) and the 1.3-megapixel sensor of
// 0x6130 (requests 18/19, pages selected by register 240, a clock chosen by
// request 10 host-to-device with wIndex 2 slow or 3 fast).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "testing/family_device.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"

namespace brivo::testing {
namespace {

using R = CmosSensorModel;

struct SmallSensor {
  uint16_t productId;
  uint32_t arrayWidth, arrayHeight;
  uint16_t readRequest, writeRequest;
  uint16_t chipId;      // register 0
  double gainUnit;      // gain code of unity in the low 7 bits; bit 7 doubles, bit 8 quadruples
  uint32_t lineClocks;  // clocks of a full-array line at the fastest clock, 24 MHz
  uint32_t reducedLineClocks;
  std::vector<uint16_t> registers;
};

const SmallSensor kSensors[] = {
    {0x6035, 640, 480, 10, 11, 0x8243, 40, 1768, 1128, {0, 7, 9, 10, 13, 32, 43, 44, 45, 46}},
    {0x6130, 1280, 1024, 18, 19, 0x1425, 44, 1676, 1676, {1,  3,  4,  5,  6,  9,  13, 32,  43,  44,
                                                          45, 46, 48, 58, 76, 77, 95, 155, 200, 240}},
};

double GainOf(uint16_t code, double unit) {
  const double f = (code & 0x100) ? 4 : (code & 0x80) ? 2 : 1;
  return (code & 0x7F) * f / unit;
}

class SmallCmosDevice final : public FamilyDevice {
 public:
  SmallCmosDevice(const EmulatedProduct& p, const SmallSensor& s)
      : FamilyDevice(p), s_(s), live_(R::ForProduct(p.productId), IdentityOf(p).maxPacket, s.registers) {}

  void Attach(CameraEmulator& cam) override {
    cam.SetSensorRequests(static_cast<uint8_t>(s_.readRequest), static_cast<uint8_t>(s_.writeRequest));
    cam.Sensor().SetReadOnly(0, s_.chipId);
    if (s_.productId == 0x6130) {
      // The clock select: wIndex 2 halves the pixel clock, 3 runs it full.
      cam.SetExtraRequestHandler(
          [this](uint8_t req, bool in, uint16_t, uint16_t index, uint8_t*, uint16_t length, int* result) {
            if (req != 10 || in || length != 0 || (index != 2 && index != 3)) return false;
            slowClock_ = index == 2;
            *result = 0;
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
    r.stepX = r.width ? s_.arrayWidth / r.width : 1;
    r.stepY = r.height ? s_.arrayHeight / r.height : 1;
    r.mosaic = Mosaic::kGBRG;
    r.bits = 8;
    for (int i = 0; i < 4; ++i)
      r.gain[i] = GainOf(live_.Register(static_cast<uint16_t>(R::kGreen1Gain + i)), s_.gainUnit);
    double line;
    if (s_.productId == 0x6035) {
      // Register 10: 0 full clock, 1 two thirds, 2 half.
      static const double kSlowdown[4] = {1, 1.5, 2, 2};
      line = (r.stepX > 1 ? s_.reducedLineClocks : s_.lineClocks) * kSlowdown[live_.Register(R::kPixelClock) & 3];
    } else {
      line = s_.lineClocks * (slowClock_ ? 2.0 : 1.0);
    }
    const double rowMicros = line / 24.0;
    const double shutter = live_.Register(R::kShutterLower);
    r.exposureMicros = shutter * rowMicros;
    r.frameMicros = std::max<double>(r.height, shutter) * rowMicros;
    return r;
  }

 private:
  const SmallSensor& s_;
  LiveCmosSensor live_;
  std::atomic<bool> slowClock_{false};
};

}  // namespace

std::shared_ptr<FamilyDevice> MakeSmallCmosDevice(const EmulatedProduct& p) {
  for (const SmallSensor& s : kSensors)
    if (s.productId == p.productId) return std::make_shared<SmallCmosDevice>(p, s);
  return nullptr;
}

}  // namespace brivo::testing
