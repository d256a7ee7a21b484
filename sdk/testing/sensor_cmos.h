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

// Gain codes of the sensors: the 8-bit map's steps of 1/8 in the low 6 bits,
// doubled by bit 6; the word map's steps of 1/105 in the low 7 bits, doubled
// by bit 7, quadrupled by bit 8 and doubled again by bit 11.
double CmosStepGain(uint16_t code);
double CmosWordGain(uint16_t code);
// The offset the 16-bit map's sensors add to every sample after the
// analogue gains, their data pedestal 0x301E in 12-bit steps (power-on
// 0xA8), in 8-bit steps.
constexpr uint16_t kPowerOnBlack12 = 0xA8;
inline double Black12To8(uint16_t value) { return (value & 0xFFF) * 255.0 / 4095.0; }
// The 8-bit map's sensors hold their dark level at the black target of
// register 73, in 10-bit steps (power-on 32: 8 in 8-bit steps); the hosts
// program 0.
constexpr uint16_t kPowerOnBlackTarget10 = 32;
inline double BlackTarget10To8(uint16_t value) { return (value & 0x3FF) / 4.0; }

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
  static constexpr uint16_t kBlackTarget = 73;

  using Registers = std::vector<std::pair<uint16_t, uint16_t>>;
  // How the sensor's registers give the output size.
  struct Layout {
    enum Size {
      kWindow,      // registers 3 and 4 hold rows and columns minus 1, over the address modes 34 and 35
      kReadMode,    // a fixed array; read mode 32: bit 3 skips every other column, bit 4 every other row
      kCounts,      // registers 3 and 4 hold rows and columns; read mode 32: bits 2/3 skip 2, bits 4/5 skip 4
      kOutput,      // 16-bit map: output width and height in 0x034C and 0x034E; 0x0103 bit 8 resets,
                    // the control word 0x301A streams while its bit 2 is set
      kByteOutput,  // 16-bit map of bytes: output width in 0x3208/0x3209, height in 0x320A/0x320B (high,
                    // low); 0x0103 bit 0 resets, 0x0100 bit 0 streams
    } size = kWindow;
    uint32_t arrayWidth = 0, arrayHeight = 0;  // of kReadMode
    // Register 240 selects a page; page p's register r is held as p << 8 | r.
    bool paged = false;
    // kOutput: 0x0100 bit 8 is the stream bit of 0x301A (bit 2) under another address.
    bool modeSelect = false;
    // Registers that are one register under two addresses: a write to either sets both.
    std::vector<std::pair<uint16_t, uint16_t>> aliases = {};
  };
  static constexpr uint16_t kReadMode = 32;
  static constexpr uint16_t kPageSelect = 240;
  static constexpr uint16_t kSoftReset16 = 0x0103, kControl16 = 0x301A, kOutputWidth16 = 0x034C,
                            kOutputHeight16 = 0x034E;

  explicit CmosSensorModel(Registers powerOn);
  CmosSensorModel(Registers powerOn, Layout layout);
  // The sensor fitted to the camera of a product id (the 3-megapixel sensor of
  // 0x6310, the 5-megapixel sensor of 0x6510 and 0x6512); a 3-megapixel
  // window for any other id.
  static CmosSensorModel ForProduct(uint16_t productId);

  // One register write as the sensor takes it. Writing 1 to the reset
  // register restores the power-on values and holds the read-out; 0 releases it.
  void Write(uint16_t reg, uint16_t value);
  uint16_t Value(uint16_t reg) const;

  bool InReset() const;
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
  Layout layout_;
  uint16_t page_ = 0;
  std::map<uint16_t, uint16_t> regs_;
  size_t cursor_ = 0;
  bool synced_ = false;
  FrameGeometry last_{};
};

}  // namespace brivo::testing
