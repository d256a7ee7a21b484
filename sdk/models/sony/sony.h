// The Sony sensor family: a Sony image sensor behind the camera's FPGA. The
// library reaches FPGA registers with requests 11 (write) and 10 (read), the
// sensor over the FPGA's I2C route (requests 38 and 39) or its SPI route (FPGA
// register 0x1000 + chip). CSony adds the family's writes, the ready check,
// the temperature read and the frame read with its trailer; CSonyCmos is the
// base of every model device class of the family.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

inline constexpr HRESULT kSensorNotReady = static_cast<HRESULT>(0x8007001F);

// What a Sony model asks of the camera's pipeline helper beyond the CMOS port.
class SonyPort {
 public:
  virtual ~SonyPort() = default;
  virtual bool IsHighBitDepth() = 0;
  virtual void ReapplyExpoAGain() = 0;
  virtual uint32_t ExposureTime() = 0;
};

// FPGA register map of the family.
namespace fpga {
inline constexpr uint16_t kBitDepth = 0x0200;
inline constexpr uint16_t kStream = 0x0A00;
inline constexpr uint16_t kSpi = 0x1000;  // + chip
inline constexpr uint16_t kMode = 0x2000;
inline constexpr uint16_t kFrameLengthHigh = 0x4000;
inline constexpr uint16_t kFrameLengthLow = 0x5000;
inline constexpr uint16_t kLineLength = 0x8000;
inline constexpr uint16_t kWindowWidth = 0xA200;
inline constexpr uint16_t kWindowHeight = 0xA400;
inline constexpr uint16_t kWindowX = 0xA600;
inline constexpr uint16_t kWindowY = 0xA800;
inline constexpr uint16_t kTrailer = 0xEE00;
inline constexpr uint16_t kTecValue = 0x7200;
inline constexpr uint16_t kVersion = 0xFEFF;
inline constexpr uint16_t kIdentity = 0xFFFF;
inline constexpr uint16_t kStreamRun = 0xFFFF;
}  // namespace fpga

// How a model's frames end: the trailer after the pixels, and whether its last
// 12 bytes carry the tick count and sequence number.
struct TrailerForm {
  uint16_t versionMin = 1, versionMax = 0;  // FPGA versions with the long trailer (none when min > max)
  bool always = false;                      // the long trailer whatever the version
  uint32_t longLength = 60;
  uint32_t shortLength = 52;
  double tickMHz = 0;
};

// Sequence number and time stamp of a frame; flag 3 when both are present.
struct FrameStamp {
  uint32_t flag = 0;
  uint32_t seq = 0;
  uint64_t timestamp = 0;
};

// The last 12 bytes of a trailer, little-endian: 64-bit tick count, 32-bit sequence number.
FrameStamp ParseTrailerStamp(const uint8_t* last12, double tickMHz);

// Temperature word of request 40 in degrees: the top 11 bits, two's complement, in 1/8 degree.
double TemperatureOfWord(uint8_t b0, uint8_t b1);

class CSony : public CCmos {
 public:
  using CCmos::CCmos;

  // FPGA writes to the mode and bit-depth registers that fail on a bad status.
  HRESULT bWriteSonyMode(uint16_t mode);
  HRESULT bWriteSonyBitdepth(uint16_t depth);
  // Request 39: reply byte 0 the value, byte 1 the status (only logged).
  HRESULT bReadSonyI2C(uint16_t reg, uint8_t* value);
  HRESULT WriteSonySPITable(const uint16_t* table, uint32_t words);
  HRESULT WriteFpgaTable(const uint16_t* table, uint32_t words);
  HRESULT WriteSonyI2CTable(const uint16_t* table, uint32_t words);
  template <size_t N>
  HRESULT WriteFpgaTable(const uint16_t (&t)[N]) {
    return WriteFpgaTable(t, N);
  }
  template <size_t N>
  HRESULT WriteSonyI2CTable(const uint16_t (&t)[N]) {
    return WriteSonyI2CTable(t, N);
  }
  template <size_t N>
  HRESULT WriteSonySPITable(const uint16_t (&t)[N]) {
    return WriteSonySPITable(t, N);
  }

  // Degrees Celsius, or -2732 when the request fails.
  double ReadTemperature();
  // ReadTemperature in 0.1 degree units; E_FAIL at or below -2730.
  HRESULT TemperatureTenths(int16_t* tenths);

  // The open of every model with an FPGA identity: the generic open once, then
  // the identity poll (bounded), the firmware revision and the FPGA version.
  // The result stays the device's open result; a failed open is retried by
  // the next call.
  HRESULT OpenWithReadyCheck(uint16_t identity, bool readVersion = true);

  // One frame of pixelBytes followed by the model's trailer into buffer. A
  // frame that would not fit the buffer is a bad frame, never read.
  int32_t ReadTrailedFrame(uint8_t* buffer, uint32_t capacity, uint32_t pixelBytes, uint32_t blockLength,
                           const TrailerForm& form, const std::atomic<uint8_t>* running, uint32_t timeoutMs,
                           FrameStamp* stamp, uint32_t* trailerLength);

  bool LongTrailer(const TrailerForm& form) const {
    return form.always || (fpgaVersion >= form.versionMin && fpgaVersion <= form.versionMax);
  }
  bool FpgaVersionIn(uint16_t lo, uint16_t hi) const { return fpgaVersion >= lo && fpgaVersion <= hi; }

  void AttachSonyPort(SonyPort* port) { sonyPort_ = port; }
  SonyPort* Port() const { return sonyPort_; }
  bool HighBitDepth() const { return sonyPort_ && sonyPort_->IsHighBitDepth(); }

  // Frames not read because image and trailer would not fit the frame buffer
  // (frames that come back short are dropped by the transfer itself).
  uint32_t BadFrames() const { return badFrames_.load(); }

  uint16_t fpgaVersion = 0xFFFF;  // 0xFFFF until the ready check reads it

 private:
  SonyPort* sonyPort_ = nullptr;
  std::atomic<uint32_t> badFrames_{0};
};

class CSonyCmos : public CSony {
 public:
  using CSony::CSony;
  // The TEC value register: reset twice (unless skipped), then read; -1 on failure.
  int GetOpt32() override;

  uint8_t registerResetSkip = 0;
};

}  // namespace brivo
