// The cameras of the Sony sensor family as the device side sees them: an FPGA
// register file with the sensor behind its I2C and SPI routes, the ready
// identity at FPGA register 0xFFFF, the FPGA version at 0xFEFF, the firmware
// revision (request 16) and a temperature word (request 40), the ISP gamma
// (request 217) and window (request 218) sinks of the emulator, and a frame
// source: each frame is the window the FPGA was programmed with, at the
// programmed bit depth, imaged from the scene, followed by the trailer. A
// 60-byte trailer (FPGA register 0xEE00 = 1) ends with a little-endian 64-bit
// tick count at the camera's tick rate and a 32-bit sequence number that runs
// on with every frame sent. Frames take the time their programmed line length
// and frame length give.
//
// The writes arrive masked with the host's session key. The FPGA read carries
// the key itself (the emulator learns it there); a camera without an FPGA
// identity (Jv02) is not read before it is written, so its device recovers
// the key from the sensor writes: 8-bit values at addresses of the sensor's
// register map leave one key after a few writes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "testing/family_device.h"
#include "testing/isp_statistics.h"

namespace brivo::testing {

// How a camera of the family starts and stops its stream.
enum class SonyStreamControl {
  kFpgaSwitch,     // FPGA 0x0A00: 0xFFFF runs, 0 stops
  kStandbyPair,    // sensor 0x3000 and 0x3002: both 0 run
  kStandbyMaster,  // sensor 0x3008 = 0 runs, 0x3009 = 1 stops
};

// Where a camera keeps its line length, frame length and shutter line.
enum class SonyTimingRegisters {
  kFpga,    // line FPGA 0x8000, frame FPGA 0x4000/0x5000
  kSensor,  // line and frame in sensor registers
};

// What one camera's firmware and FPGA answer and how its frames are laid out.
struct SonyProfile {
  const char* code;
  uint16_t identity;  // 0: no FPGA identity (the sensor's ready register instead)
  uint16_t fpgaVersion;
  double tickMHz;
  uint32_t fixedTrailer;  // trailer length of a camera with one form (0: 52, or 60 with 0xEE00 = 1)
  SonyStreamControl stream;
  uint16_t windowUnit;     // output width = FPGA 0xA200 x unit; 0: width from the readout mode
  uint16_t modeWidth[3];   // output width per readout mode (FPGA 0x2000)
  uint16_t modeHeight[3];  // output lines per mode, where the FPGA window has none
  bool fpgaWindow;         // output lines from FPGA 0xA400
  Mosaic mosaic;
  uint32_t highBits;  // sample depth when FPGA 0x0200 = 1
  SonyTimingRegisters timing;
  uint16_t lineRegister, frameRegister;  // sensor registers (low byte first) of line and frame length
  uint16_t shutterRegister;              // sensor register of the shutter line's low byte
  uint8_t shutterBytes;
  double lineClock;  // line-length units per microsecond, in every readout mode
  double lineClockOld;
  uint16_t newClockFrom;  // FPGA versions from here on run at lineClock, below at lineClockOld
  bool isp;               // the camera's ISP: white balance on the sites, statistics in the trailer
  // What a dark site reads, in 8-bit steps. Jv02 has neither an ISP nor a processing step that takes a
  // dark level off, so its sensor clamps black to 0.
  double black8;
};

// The family's cameras by model code; null for another code.
const SonyProfile* FindSonyProfile(const char* modelCode);

class SonyFamilyDevice final : public FamilyDevice {
 public:
  SonyFamilyDevice(const EmulatedProduct& product, const SonyProfile& profile);

  // Identity, version, the sensor's ready register and the frame source.
  void Attach(CameraEmulator& cam) override;

  void OnSensorWrite(uint16_t reg, uint16_t value) override;
  void OnFpgaWrite(uint16_t address, uint16_t value) override;
  void OnHostSession() override;
  FrameGeometry FrameStart(const FrameGeometry& current) override;
  const std::vector<uint8_t>* FrameContent(uint32_t frame) override;
  double FrameMicros() override;
  SensorReadout Readout() const override;

  // Scripted device state.
  void SetFpgaVersion(CameraEmulator& cam, uint16_t version);
  // With SetFreeRunning (FamilyDevice) the sensor reads out on its own clock into the FPGA's one-frame
  // buffer; the frames it loses show as gaps in the trailer's sequence numbers.
  // Test-pattern frames made once per geometry (only the trailer changes):
  // a device whose own cost stays out of a benchmark.
  void SetStaticPattern(bool on);
  void SetTickBase(uint64_t ticks);
  // The sequence number jumps by n from the next frame on (frames the camera lost).
  void SkipSequence(uint32_t n);
  // The next frames' trailers are this many bytes shorter (a firmware fault).
  void ShortenTrailer(uint32_t bytes);
  // Sequence numbers of the frames sent with a shortened trailer.
  std::vector<uint32_t> ShortSequences() const;

  // What the stream looks like now.
  bool Streaming() const;
  uint32_t Width() const;
  uint32_t Height() const;
  uint32_t BytesPerSample() const;
  uint32_t TrailerLength() const;
  double LineMicros() const;
  uint32_t FrameLines() const;
  const SonyProfile& Profile() const { return profile_; }
  // Sequence number and tick count the trailer of frame n carries.
  uint32_t SequenceOf(uint32_t frame) const;
  uint64_t TicksOf(uint32_t frame) const;
  // Registers as the device decoded them.
  uint16_t FpgaRegister(uint16_t address) const;
  uint16_t SensorRegister(uint16_t reg) const;

 private:
  SensorReadout ReadoutLocked() const;
  uint32_t WidthLocked() const;
  uint32_t HeightLocked() const;
  uint32_t TrailerLocked() const;
  bool StreamingLocked() const;
  double LineMicrosLocked() const;
  uint32_t FrameLinesLocked() const;
  double FramePeriodLocked() const;
  uint64_t TicksLocked(uint32_t frame) const;
  // The tick clock runs on through a change of timing or a new stream: it is rebased at frame n.
  void FollowTimingLocked(uint32_t frame);
  uint32_t SensorValue(uint16_t low, uint8_t bytes) const;
  uint16_t Fpga(uint16_t a, uint16_t fallback = 0) const;
  uint16_t Sensor(uint16_t r, uint16_t fallback = 0) const;
  void Take(bool fpga, uint16_t reg, uint16_t value);
  void Learn();

  CameraEmulator* cam_ = nullptr;  // the camera it is attached to (its ISP window pairs)
  mutable std::mutex lock_;        // guards everything below; writes come from the emulator, queries from tests
  SonyProfile profile_;
  IspPairs pairs_;  // the ISP's window pairs as the frame started
  uint16_t maxPacket_ = 512;
  std::map<uint16_t, uint16_t> fpga_, sensor_;
  uint64_t tickBase_ = 0;
  // Where the current timing took over: the sensor frame and the ticks then, and its frame period.
  double clockFrame_ = 0, clockPeriod_ = 0;
  uint32_t sequenceSkip_ = 0;
  uint32_t trailerShort_ = 0;
  bool frameShort_ = false;
  std::vector<uint32_t> shortSequences_;
  // The frame in flight, as announced.
  uint32_t framePixels_ = 0, frameTrailer_ = 0;
  bool frameStamped_ = false;
  std::vector<uint8_t> content_;
  double frameMicros_ = 0;
  bool staticPattern_ = false;
  size_t patternBytes_ = 0;  // pixels of content_ that hold the static pattern
  // Key recovery of the cameras without an FPGA read.
  bool learnKey_ = false;
  std::optional<uint16_t> key_;
  struct Raw {
    bool fpga;
    uint16_t reg, value;
  };
  std::vector<Raw> waiting_;
};

}  // namespace brivo::testing
