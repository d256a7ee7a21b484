// The sensor of a CMOS-family camera as the device side sees it: 8-bit
// register addresses with 16-bit values, a read-out window, row and column
// address modes (skip or bin factor) and a reset register that restores the
// power-on values. From the programmed registers it derives the frame the
// camera sends: width x height 8-bit samples, one bulk stream per frame ended
// by a short or zero-length packet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "testing/camera_emulator.h"

namespace brivo::testing {

class CmosSensorModel {
 public:
  // Register numbers of the sensor map.
  static constexpr uint16_t kRowStart = 1;
  static constexpr uint16_t kColumnStart = 2;
  static constexpr uint16_t kWindowHeight = 3;  // sensor rows minus 1
  static constexpr uint16_t kWindowWidth = 4;   // sensor columns minus 1
  static constexpr uint16_t kReset = 13;
  static constexpr uint16_t kRowAddressMode = 34;
  static constexpr uint16_t kColumnAddressMode = 35;
  // Timing and response.
  static constexpr uint16_t kHorizontalBlank = 5;
  static constexpr uint16_t kVerticalBlank = 6;
  static constexpr uint16_t kShutterUpper = 8;
  static constexpr uint16_t kShutterLower = 9;
  static constexpr uint16_t kPixelClock = 10;
  static constexpr uint16_t kPllControl = 16;
  static constexpr uint16_t kPllMultiplier = 17;     // multiplier in the high byte, divider - 1 in the low
  static constexpr uint16_t kPllOutputDivider = 18;  // divider - 1
  static constexpr uint16_t kGreen1Gain = 43;        // then blue, red, green 2

  using Registers = std::vector<std::pair<uint16_t, uint16_t>>;
  explicit CmosSensorModel(Registers powerOn);
  // The sensor fitted to the camera of a product id (the 3-megapixel sensor of
  // 0x6310, the 5-megapixel sensor of 0x6510 and 0x6512); a 3-megapixel
  // window for any other id.
  static CmosSensorModel ForProduct(uint16_t productId);

  // One register write as the sensor takes it. Writing 1 to the reset
  // register restores the power-on values and holds the read-out; 0 releases it.
  void Write(uint16_t reg, uint16_t value);
  uint16_t Value(uint16_t reg) const;

  bool InReset() const { return Value(kReset) & 1; }
  // Output size: the window divided by the address-mode factor (low 3 bits + 1).
  uint32_t Width() const;
  uint32_t Height() const;
  uint32_t FrameBytes() const { return InReset() ? 0 : Width() * Height(); }
  // The bulk stream of one frame; nothing while in reset.
  FrameGeometry Geometry(uint16_t maxPacket = 512) const;

  // Replays the sensor writes the emulator recorded since the last call and,
  // when the frame changed, hands the new geometry to its frame stream. Call
  // between frames. True when the geometry changed.
  bool Sync(CameraEmulator& cam);

 private:
  Registers powerOn_;
  std::map<uint16_t, uint16_t> regs_;
  size_t cursor_ = 0;
  bool synced_ = false;
  FrameGeometry last_{};
};

}  // namespace brivo::testing
