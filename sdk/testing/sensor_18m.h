// The 18-megapixel CMOS sensor as the device side sees it (the sensor of
// Jv21 and Jv22): 16-bit register numbers with 16-bit values, chip id 0x0050
// in register 0, a revision word in 0x3064 (bit 13: the line length counts
// double pixel clocks), SMIA-style PLL (0x0300 to 0x030A over a 24 MHz input),
// line and frame length (0x0342 with its alias 0x300C, 0x0340), integration
// lines (0x3012), the window (0x0344 to 0x034A, the output size in 0x034C and
// 0x034E), the read mode (0x3040: odd increments in bits 0-5 and 6-8, bin bit
// 11, horizontal mirror bit 14), the stage gain (0x305E), the temperature
// reading (0x30B2), and the control word 0x301A, whose bit 2 streams until a
// standby (0x0100 bit 0 clear) or a soft reset (0x0103 bit 8).
#pragma once
#include <cstdint>
#include <map>

namespace brivo::testing {

class Sensor18m {
 public:
  static constexpr uint32_t kArrayWidth = 4928, kArrayHeight = 3720;
  static constexpr uint16_t kChipId = 0x0050;

  void Write(uint16_t reg, uint16_t value);
  uint16_t Value(uint16_t reg) const;

  bool Streaming() const { return streaming_; }
  // Array pixels a sample across and down (the odd increments), and whether they are averaged.
  uint32_t StepX() const;
  uint32_t StepY() const;
  bool Binned() const { return (Value(0x3040) & 0x0800) != 0; }
  bool Mirrored() const { return (Value(0x3040) & 0x4000) != 0; }
  uint32_t OutputWidth() const { return Value(0x034C); }
  uint32_t OutputHeight() const { return Value(0x034E); }
  // First array column and row of the output, as the window registers give them.
  uint32_t ColumnStart() const { return Value(0x0344); }
  uint32_t ColumnEnd() const { return Value(0x0348); }
  uint32_t RowStart() const { return Value(0x0346); }
  // Pixel clocks a microsecond: 24 MHz x M / (N x P x S), 4 or 8 clocks a count by the revision.
  double ClocksPerMicro(bool revisionBit) const;
  double LineMicros(bool revisionBit) const;
  uint32_t FrameLines() const { return Value(0x0340); }
  uint32_t IntegrationLines() const { return Value(0x3012); }
  // The stage gain: the fine part (in 64ths) times the stage's multiplier.
  double Gain() const;
  // The reduced read modes (binned or subsampled, an odd increment above 1) read twice the full mode's signal
  // at the same gain code; their hosts halve the code there.
  static double ReadModeResponse(uint32_t stepX, uint32_t stepY) { return stepX > 1 || stepY > 1 ? 2 : 1; }

 private:
  void PowerOn();

  std::map<uint16_t, uint16_t> regs_;
  bool powered_ = false;
  bool streaming_ = false;
};

}  // namespace brivo::testing
