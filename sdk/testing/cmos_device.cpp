// The device side of the CMOS family's cameras with the 8-bit register map
// (the 3-megapixel sensor of 0x6310 and 0x1186 and its 2-megapixel sibling of 0x6201,
// the 5-megapixel sensor of 0x6510, 0x6512 and 0x1187): the window, address modes, blanking, shutter, clock and gains
// of the sensor turned into the readout the scene sensor images.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "testing/family_device.h"
#include "testing/sensor_cmos.h"
#include "testing/sensor_cmos_live.h"

namespace brivo::testing {
namespace {

using R = CmosSensorModel;

// The active array and where its first pixel sits in sensor rows and columns.
struct ArrayGeometry {
  uint32_t width, height, firstColumn, firstRow;
};

class CmosFamilyDevice final : public FamilyDevice {
 public:
  explicit CmosFamilyDevice(const EmulatedProduct& p)
      : FamilyDevice(p),
        fiveMegapixel_(p.productId == 0x6510 || p.productId == 0x6512 || p.productId == 0x1187 ||
                       Usb3Sensor(p.productId)),
        usb3_(Usb3Sensor(p.productId)),
        array_(fiveMegapixel_          ? ArrayGeometry{2592, 1944, 16, 54}
               : p.productId == 0x6201 ? ArrayGeometry{1600, 1200, 256, 188}
                                       : ArrayGeometry{2048, 1536, 32, 20}),
        live_(R::ForProduct(p.productId), IdentityOf(p).maxPacket) {}

  // The 5-megapixel sensor behind the USB3 controller of 0x3510/0x3511 (and
  // their USB2 ids): frames on endpoint 1; firmware above revision 2 sends one
  // byte after each frame.
  static bool Usb3Sensor(uint16_t id) { return id == 0x3510 || id == 0x3511 || id == 0x4510 || id == 0x4511; }

  void Attach(CameraEmulator& cam) override {
    if (usb3_) {
      UsbIdentity id = cam.Identity();
      id.bulkInEndpoint = 0x81;
      cam.SetIdentity(id);
      trailer_ = id.bcdDevice > 2;
      maxPacket_ = id.maxPacket;
    }
    FamilyDevice::Attach(cam);
  }

  void OnSensorWrite(uint16_t reg, uint16_t value) override { live_.OnSensorWrite(reg, value); }
  void OnHostSession() override { live_.OnHostSession(); }
  FrameGeometry FrameStart(const FrameGeometry& current) override {
    FrameGeometry g = live_.FrameStart(current);
    if (trailer_ && g.frameLength) {
      g.frameLength += 1;
      g.blockLength = g.frameLength;
      g.zeroLengthPacket = maxPacket_ != 0 && g.frameLength % maxPacket_ == 0;
    }
    return g;
  }

  SensorReadout Readout() const override {
    const ArrayGeometry& a = array_;
    SensorReadout r;
    r.arrayWidth = a.width;
    r.arrayHeight = a.height;
    const uint16_t colMode = live_.Register(R::kColumnAddressMode), rowMode = live_.Register(R::kRowAddressMode);
    r.stepX = (colMode & 7u) + 1;
    r.stepY = (rowMode & 7u) + 1;
    r.binX = (colMode & 0x30) != 0;
    r.binY = (rowMode & 0x30) != 0;
    r.left = static_cast<uint32_t>(std::max(0, live_.Register(R::kColumnStart) - static_cast<int>(a.firstColumn)));
    r.top = static_cast<uint32_t>(std::max(0, live_.Register(R::kRowStart) - static_cast<int>(a.firstRow)));
    r.width = live_.Width();
    r.height = live_.Height();
    r.mosaic = usb3_ ? Mosaic::kRGGB : Mosaic::kGBRG;  // the USB3 camera's sensor starts on a red row
    r.bits = 8;
    // The gain registers belong to the array's GBRG cell (green 1, blue, red,
    // green 2); a read-out that starts on the red row sees the cell's lower
    // row first: red, green 2, then green 1, blue.
    const uint16_t g = R::kGreen1Gain;
    const uint16_t gainReg[4] = {usb3_ ? uint16_t(g + 2) : g, usb3_ ? uint16_t(g + 3) : uint16_t(g + 1),
                                 usb3_ ? g : uint16_t(g + 2), usb3_ ? uint16_t(g + 1) : uint16_t(g + 3)};
    for (int i = 0; i < 4; ++i) r.gain[i] = CmosStepGain(live_.Register(gainReg[i]));
    r.black8 = BlackTarget10To8(live_.Register(R::kBlackTarget));

    const double hblank = live_.Register(R::kHorizontalBlank);
    double rowMicros;
    if (fiveMegapixel_) {
      // 24 MHz input; the PLL when selected: f = 24 x M / N / P.
      double clock = 24;
      if (live_.Register(R::kPllControl) & 2) {
        const uint16_t mn = live_.Register(R::kPllMultiplier);
        const double m = mn >> 8, n = (mn & 0x3F) + 1, p = (live_.Register(R::kPllOutputDivider) & 0x1F) + 1;
        if (m > 0) clock = 24 * m / n / p;
      }
      rowMicros = (r.width + 2 * hblank) / clock;
    } else {
      // 48 MHz divided by 1, 2 or 4; a line has a fixed part per column mode and a minimum.
      static const double kFixed[3][2] = {{369, 647}, {695, 1305}, {1013, 1947}};
      const auto& f = kFixed[std::min<uint32_t>(r.stepX, 3) - 1];
      const double line = std::max(r.width + hblank + f[0], f[1]);
      rowMicros = line * (1u << (live_.Register(R::kPixelClock) & 3)) / 48.0;
    }
    const double shutterRows =
        (static_cast<uint32_t>(live_.Register(R::kShutterUpper)) << 16 | live_.Register(R::kShutterLower));
    r.exposureMicros = shutterRows * rowMicros;
    const double frameRows = r.height + live_.Register(R::kVerticalBlank);
    r.frameMicros = std::max(frameRows, shutterRows) * rowMicros;
    return r;
  }

 private:
  bool fiveMegapixel_;
  bool usb3_;
  bool trailer_ = false;
  uint16_t maxPacket_ = 512;
  ArrayGeometry array_;
  LiveCmosSensor live_;
};

}  // namespace

// The sensors with maps of their own (cmos_small_device.cpp, cmos_16bit_device.cpp).
std::shared_ptr<FamilyDevice> MakeSmallCmosDevice(const EmulatedProduct& p);
std::shared_ptr<FamilyDevice> MakeCmos16Device(const EmulatedProduct& p);
std::shared_ptr<FamilyDevice> MakeCmosUsb3Device(const EmulatedProduct& p);
// The camera with the FPGA and ISP in front of its sensor (cmos_isp_device.cpp).
std::shared_ptr<FamilyDevice> MakeCmosIspDevice(const EmulatedProduct& p);

std::shared_ptr<FamilyDevice> MakeCmosFamilyDevice(const EmulatedProduct& p) {
  if (p.productId == 0x6310 || p.productId == 0x1186 || p.productId == 0x1187 || p.productId == 0x6510 ||
      p.productId == 0x6512 || p.productId == 0x6201 || CmosFamilyDevice::Usb3Sensor(p.productId))
    return std::make_shared<CmosFamilyDevice>(p);
  if (auto d = MakeSmallCmosDevice(p)) return d;
  if (auto d = MakeCmosUsb3Device(p)) return d;
  if (auto d = MakeCmosIspDevice(p)) return d;
  return MakeCmos16Device(p);
}

}  // namespace brivo::testing
