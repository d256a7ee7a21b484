// The cameras whose sensor is read out through the 2630 chip, as the device
// side sees them. The chip answers its own requests, none masked:
//   1   system mode (wValue): 2 set-up, 3 stream, 4 stop streaming
//   17  frame format: wValue width, wIndex height (bytes of one pixel each)
//   23  finish: the stream stops
//   55  in, one byte: 1 once the bulk stream has stopped
//   81  chip register write: wIndex register, wValue value
// The sensor behind it answers its identity register on the CMOS read and
// takes the family's masked register writes: its shutter, clock and gains
// make the exposure (the chip holds the line length of the 8-bit sensors). While
// streaming, each frame of width x height bytes leaves the bulk endpoint in
// the chip's blocks: full blocks of the chip's block length, then the rest;
// the chip's FIFO moves 16 KiB pages, so a rest that does not end on a page
// (and an empty rest) is followed by a zero-length transfer.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "testing/family_device.h"
#include "testing/sensor_cmos_live.h"

namespace brivo::testing {

struct Chip2630Profile {
  // The sensor behind the chip: 16-bit register numbers, or the 8-bit map of
  // the 3- or 5-megapixel sensor.
  enum Sensor { kWords, kThreeMegapixel, kFiveMegapixel };
  const char* code;
  Sensor sensor;
  uint16_t identityRegister;
  uint16_t identityValue;
  uint32_t blockLength;
  Mosaic mosaic;
  uint32_t arrayWidth, arrayHeight;
};

// The family's cameras by model code; null for another code.
const Chip2630Profile* FindChip2630Profile(const char* modelCode);

// The transfers of one frame of total bytes as the chip sends them.
std::vector<uint32_t> Chip2630Blocks(uint32_t total, uint32_t blockLength);

class Chip2630Device final : public FamilyDevice {
 public:
  Chip2630Device(const EmulatedProduct& product, const Chip2630Profile& profile);

  void Attach(CameraEmulator& cam) override;
  void OnSensorWrite(uint16_t reg, uint16_t value) override { live_.OnSensorWrite(reg, value); }
  void OnHostSession() override { live_.OnHostSession(); }
  FrameGeometry FrameStart(const FrameGeometry& current) override;
  std::vector<uint32_t> BlockPlan() override;
  SensorReadout Readout() const override;

  // Scripted device state.
  // bcdDevice 0 or 1 is the early chip revision, 2 and above the late one.
  static void SetRevision(CameraEmulator& cam, uint16_t bcdDevice);
  // The sensor does not answer its identity (a chip that never comes up).
  void SetSensorSilent(bool silent);
  // The bulk-stop query never answers 1.
  void SetStopNeverReported(bool never);
  // The next frames' last data block comes short by bytes, the missing bytes
  // following as a block of their own.
  void ShortenLastBlock(uint32_t bytes, uint32_t frames);

  // What the device holds now.
  bool Streaming() const;
  uint16_t Width() const;
  uint16_t Height() const;
  uint16_t ChipRegister(uint16_t reg) const;
  std::vector<uint16_t> Modes() const;
  const Chip2630Profile& Profile() const { return profile_; }

 private:
  bool Handle(uint8_t req, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length, int* result);
  // Exposure and per-site gains as the sensor's registers program them; lock_ held.
  void Response(SensorReadout* r) const;

  mutable std::mutex lock_;  // guards everything below; requests come from the emulator, queries from tests
  Chip2630Profile profile_;
  uint16_t width_ = 0, height_ = 0;
  bool streaming_ = false;
  bool silent_ = false, neverStopped_ = false;
  uint32_t shortBy_ = 0, shortFrames_ = 0;
  std::map<uint16_t, uint16_t> chip_;
  std::vector<uint16_t> modes_;
  std::vector<uint32_t> plan_;  // the frame being sent
  LiveCmosSensor live_;         // the sensor's registers, decoded from the masked writes
};

std::shared_ptr<FamilyDevice> MakeChip2630FamilyDevice(const EmulatedProduct& p);

}  // namespace brivo::testing
