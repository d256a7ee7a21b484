// The device side of Jv22 (0x1142, 0x1143 on a USB2 port): the 18-megapixel
// sensor on requests 12 (read) and 13 (write) behind an FPGA with an ISP. The
// FPGA answers its ready word 0x1820 at register 0xFFFF and its version at
// 0xFEFF, and crops the sensor's output to the image it was given (0xA200 in
// units of 4 columns, 0xA400 rows) from the middle of the sensor's window; 0x0200
// sends two bytes a sample (12 bits). Every frame is the image followed by 52
// bytes of the camera's own: the ISP's sums of red, green and blue (12-bit samples) over its
// exposure window (3 x 64 bits, little-endian) and over its white-balance
// window (the next 3 x 64 bits); windows in FPGA 0x7200/0x3200 and the three
// registers 0x200 apart (left / 4, top, width / 4, height), by FPGA writes or
// request 218. With 0xFC00 = 1 the ISP scales the red, green and blue sites by
// 0xD400, 0xD600 and 0xD800 (256 = 1) before it sends. The FPGA read carries the session key as its
// wValue, so the emulator on the FPGA route of the Sony firmware unmasks the
// writes. The sensor reads its columns mirrored behind mirrored optics: the
// image as sent is upright, its first column the window's last.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "testing/family_device.h"
#include "testing/isp_statistics.h"
#include "testing/sensor_18m.h"

namespace brivo::testing {
namespace {

constexpr uint32_t kExtraBytes = 52;
constexpr uint32_t kMeasureBits = 12;  // the ISP's statistics are sums of 12-bit samples

class CmosIspDevice final : public FamilyDevice {
 public:
  explicit CmosIspDevice(const EmulatedProduct& p) : FamilyDevice(p) {}

  void Attach(CameraEmulator& cam) override {
    UsbIdentity id = cam.Identity();
    id.bulkInEndpoint = 0x81;
    cam.SetIdentity(id);
    maxPacket_ = id.maxPacket;
    cam_ = &cam;
    cam.SetSensorRequests(12, 13);
    cam.Fpga().Set(0xFFFF, 0x1820);
    cam.Fpga().Set(0xFEFF, 0x0105);
    cam.Sensor().SetReadOnly(0x0000, Sensor18m::kChipId);
    cam.Sensor().Set(0x3064, 0x2000);       // the revision with bit 13
    cam.Sensor().SetReadOnly(0x30B2, 362);  // about 24 degrees
    FamilyDevice::Attach(cam);
  }

  void OnSensorWrite(uint16_t reg, uint16_t value) override {
    std::lock_guard<std::mutex> l(lock_);
    sensor_.Write(reg, value);
  }
  void OnFpgaWrite(uint16_t address, uint16_t value) override {
    std::lock_guard<std::mutex> l(lock_);
    fpga_[address] = value;
  }

  FrameGeometry FrameStart(const FrameGeometry&) override {
    std::lock_guard<std::mutex> l(lock_);
    if (!sensor_.Streaming()) return FrameGeometry{0, 0, false};
    const SensorReadout r = ReadoutLocked();
    pairs_ = ReadIspPairs(cam_);
    FrameGeometry g;
    g.frameLength = r.width * r.height * (r.bits > 8 ? 2 : 1) + kExtraBytes;
    g.blockLength = g.frameLength;  // one stream; the host cuts it into its transfers
    g.zeroLengthPacket = g.frameLength % maxPacket_ == 0;
    return g;
  }

  const std::vector<uint8_t>* FrameContent(uint32_t frame) override {
    SensorReadout r;
    IspWindow ae, awb;
    {
      std::lock_guard<std::mutex> l(lock_);
      r = ReadoutLocked();
      auto fpga = [this](uint16_t a) { return Fpga(a); };
      ae = IspWindowAt(pairs_, kIspAeWindow, fpga, r);
      awb = IspWindowAt(pairs_, kIspAwbWindow, fpga, r);
    }
    frameMicros_ = PaceFrame(r.frameMicros);
    if (!SceneFrames()) return nullptr;
    Sensor().Render(frame, r, &content_);
    const size_t pixels = content_.size();
    content_.resize(pixels + kExtraBytes, 0);
    uint8_t* extra = content_.data() + pixels;
    double seen[3], sensed[3];
    FrameMeans(content_, r, ae, seen);
    PutIspSums(seen, r, ae, kMeasureBits, extra);
    // The white-balance statistics see what the sensor read, before the ISP's own processing.
    Sensor().SensorMeans(r, awb.left, awb.top, awb.width, awb.height, sensed);
    PutIspSums(sensed, r, awb, kMeasureBits, extra + 24);
    return &content_;
  }
  double FrameMicros() override { return frameMicros_; }

  SensorReadout Readout() const override {
    std::lock_guard<std::mutex> l(lock_);
    return ReadoutLocked();
  }

 private:
  uint16_t Fpga(uint16_t a) const {
    const auto it = fpga_.find(a);
    return it == fpga_.end() ? 0 : it->second;
  }

  SensorReadout ReadoutLocked() const {
    const Sensor18m& s = sensor_;
    SensorReadout r;
    r.arrayWidth = Sensor18m::kArrayWidth;
    r.arrayHeight = Sensor18m::kArrayHeight;
    r.stepX = std::max(1u, s.StepX());
    r.stepY = std::max(1u, s.StepY());
    r.binX = r.binY = s.Binned();
    r.width = std::min<uint32_t>(Fpga(0xA200) * 4u, s.OutputWidth());
    r.height = std::min<uint32_t>(Fpga(0xA400), s.OutputHeight());
    // The crop takes the middle of the sensor's output.
    const uint32_t cropLeft = (s.OutputWidth() - r.width) / 2, cropTop = (s.OutputHeight() - r.height) / 2;
    const uint32_t lastColumn = s.ColumnStart() + (cropLeft + r.width) * r.stepX;
    r.left = s.Mirrored() ? Sensor18m::kArrayWidth - std::min(lastColumn, Sensor18m::kArrayWidth)
                          : s.ColumnStart() + cropLeft * r.stepX;
    r.top = s.RowStart() + cropTop * r.stepY;
    r.mosaic = Mosaic::kGRBG;
    r.bits = (Fpga(0x0200) & 1) ? 12 : 8;
    for (double& g : r.gain) g = s.Gain() * Sensor18m::ReadModeResponse(r.stepX, r.stepY);
    IspColour([this](uint16_t a) { return Fpga(a); }, &r);
    const bool revision = (revisionWord_ & 0x2000) != 0;
    const double line = s.LineMicros(revision);
    r.exposureMicros = s.IntegrationLines() * line;
    r.frameMicros = std::max(s.FrameLines(), s.IntegrationLines()) * line;
    return r;
  }

  CameraEmulator* cam_ = nullptr;  // the camera it is attached to (its ISP window pairs)
  IspPairs pairs_;                 // as the frame started
  mutable std::mutex lock_;        // guards the registers; writes come from the emulator, queries from tests
  Sensor18m sensor_;
  std::map<uint16_t, uint16_t> fpga_ = {{0xD400, 256}, {0xD600, 256}, {0xD800, 256}};  // unity at power-on
  uint16_t revisionWord_ = 0x2000;
  uint16_t maxPacket_ = 1024;
  std::vector<uint8_t> content_;
  double frameMicros_ = 0;
};

}  // namespace

std::shared_ptr<FamilyDevice> MakeCmosIspDevice(const EmulatedProduct& p) {
  if (p.productId == 0x1142 || p.productId == 0x1143) return std::make_shared<CmosIspDevice>(p);
  return nullptr;
}

}  // namespace brivo::testing
