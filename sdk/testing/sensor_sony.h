// The cameras of the Sony sensor family as the device side sees them: an FPGA
// register file with the sensor behind its I2C and SPI routes, the ready
// identity at FPGA register 0xFFFF, the FPGA version at 0xFEFF, the firmware
// revision (request 16) and a temperature word (request 40), the ISP gamma
// and window sinks of the emulator, and a frame source: each frame is the
// window the FPGA was programmed with, at the programmed bit depth, followed
// by the trailer. A 60-byte trailer (FPGA register 0xEE00 = 1) ends with a
// little-endian 64-bit tick count at the camera's tick rate and a 32-bit
// sequence number that runs on with every frame sent.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "testing/camera_emulator.h"

namespace brivo::testing {

// How a camera of the family starts and stops its stream.
enum class SonyStreamControl {
  kFpgaSwitch,     // FPGA 0x0A00: 0xFFFF runs, 0 stops
  kStandbyPair,    // sensor 0x3000 and 0x3002: both 0 run
  kStandbyMaster,  // sensor 0x3008 = 0 runs, 0x3009 = 1 stops
};

// One camera of the family: what its firmware and FPGA answer and how its
// frames are laid out.
struct SonyProduct {
  const char* code;
  uint16_t productIds[2];  // the USB3 id and the USB2 id
  uint16_t identity;       // 0: no FPGA identity (the sensor's ready register instead)
  uint16_t fpgaVersion;
  double tickMHz;
  uint32_t fixedTrailer;  // trailer length when the camera has only one form (0: 52 or 60)
  SonyStreamControl stream;
  uint16_t windowUnit;     // output width = FPGA 0xA200 x unit; 0: width from the readout mode
  uint16_t modeWidth[3];   // output width per readout mode (FPGA 0x2000)
  uint16_t modeHeight[3];  // output lines per mode where the FPGA window has none
  bool fpgaWindow;         // output lines from FPGA 0xA400
};

// The family's cameras; null for other ids.
const SonyProduct* FindSonyProduct(uint16_t productId);

class SonyCameraModel final : public SensorObserver {
 public:
  SonyCameraModel(const SonyProduct& product, uint16_t maxPacket);

  // Puts the model on the camera: identity, version, ready register, frame
  // source and the request handler of the sensor's ready read.
  static std::shared_ptr<SonyCameraModel> Attach(CameraEmulator& cam, uint16_t productId);

  void OnSensorWrite(uint16_t reg, uint16_t value) override;
  void OnFpgaWrite(uint16_t address, uint16_t value) override;
  FrameGeometry FrameStart(const FrameGeometry& current) override;
  void FillFrame(uint32_t frame, uint64_t offset, uint8_t* dst, size_t length) override;

  // Scripted device state.
  void SetTickBase(uint64_t ticks);
  void SetFramePeriodUs(double us);
  // The sequence number jumps by n before the next frame (frames the camera lost).
  void SkipSequence(uint32_t n);
  // The next frames' trailers are this many bytes shorter (a firmware fault).
  void ShortenTrailer(uint32_t bytes);

  // What the stream looks like now.
  bool Streaming() const;
  uint32_t Width() const;
  uint32_t Height() const;
  uint32_t BytesPerSample() const;
  uint32_t TrailerLength() const;
  uint32_t FramesSent() const;
  const SonyProduct& Product() const { return product_; }
  // Sequence number and tick count the trailer of frame n carries.
  uint32_t SequenceOf(uint32_t frame) const;
  uint64_t TicksOf(uint32_t frame) const;

 private:
  uint32_t WidthLocked() const;
  uint32_t HeightLocked() const;
  uint32_t TrailerLocked() const;
  bool StreamingLocked() const;
  uint32_t PixelBytesLocked() const;

  mutable std::mutex lock_;  // guards everything below; writes come from the emulator, queries from tests
  SonyProduct product_;
  uint16_t maxPacket_;
  std::vector<std::pair<uint16_t, uint16_t>> fpga_;  // last value per address, small
  std::vector<std::pair<uint16_t, uint16_t>> sensor_;
  uint64_t tickBase_ = 0;
  double periodUs_ = 1e6 / 15;
  uint32_t sequenceSkip_ = 0;
  uint32_t trailerShort_ = 0;
  uint32_t framesSent_ = 0;
  // The frame in flight: its geometry as announced.
  uint32_t framePixels_ = 0, frameTrailer_ = 0;
  bool frameStamped_ = false;

  uint16_t Get(const std::vector<std::pair<uint16_t, uint16_t>>& file, uint16_t reg, uint16_t fallback) const;
  static void Put(std::vector<std::pair<uint16_t, uint16_t>>& file, uint16_t reg, uint16_t value);
};

}  // namespace brivo::testing
