// Jv20: the USB3 model with 4096 x 3286, 2048 x 1644 and 1024 x 822 (binned
// or skipped), whose speed levels set the line length. Two boards: the variant
// (product ids 0x3B14/0x4B14) has its own clocks and a sensor output 4
// columns wider, which the camera's FPGA cuts back.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/usb3.h"

namespace brivo {

namespace jv20 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{4096, 3286}, {2048, 1644}, {1024, 822}};
inline constexpr uint32_t kMaxFrameRate[3] = {7, 22, 60};  // shared with Jv21
inline constexpr uint16_t kVariantIds[2] = {0x3B14, 0x4B14};
inline constexpr uint8_t kChipIdHigh = 0x2E;

// Registers 0x300, 0x302, 0x308, 0x30A, 0x304, 0x306: variant, standard USB3, standard USB2.
inline constexpr uint16_t kClockTables[3][12] = {
    {0x300, 4, 0x302, 1, 0x308, 12, 0x30A, 1, 0x304, 8, 0x306, 66},
    {0x300, 4, 0x302, 1, 0x308, 8, 0x30A, 1, 0x304, 6, 0x306, 115},
    {0x300, 8, 0x302, 2, 0x308, 8, 0x30A, 4, 0x304, 4, 0x306, 128},
};
inline constexpr uint16_t kStandardPreamble[8] = {0x112, 0x0C0C, 0x301A, 0x0010, 0x3064, 0x0805, 0x31AE, 0x0301};

struct Window {
  uint16_t columnStart[2], columnEnd[2];  // standard, variant (before its widening)
  uint16_t rowStart, rowEnd;
  uint16_t readMode[2];  // bin, skip
  uint16_t frameLength;
};
inline constexpr Window kWindows[3] = {
    {{288, 286}, {4383, 4381}, 32, 3317, {577, 577}, 3432},
    {{288, 286}, {4381, 4379}, 32, 3317, {1731, 707}, 1844},
    {{288, 286}, {4377, 4375}, 32, 3313, {1991, 967}, 1000},
};

// Line length per [link USB3, USB2][level][column]; the columns are index 0,
// index 1, index 2 binned and index 2 skipped, with the variant's own values
// where its board differs ([standard, variant]).
inline constexpr uint32_t kLines[2][4][4][2] = {
    {{{5700, 5700}, {3600, 3600}, {3300, 3300}, {2400, 2400}},
     {{5100, 5100}, {3000, 3000}, {3000, 3000}, {2100, 2100}},
     {{4800, 4800}, {2700, 2700}, {2400, 2700}, {1950, 1800}},
     {{4500, 4500}, {2400, 2400}, {2400, 2400}, {1800, 1500}}},
    {{{15000, 15000}, {8700, 8700}, {8700, 8700}, {7200, 7200}},
     {{13200, 13200}, {7800, 7800}, {7800, 7800}, {6300, 6300}},
     {{12300, 12300}, {6900, 6900}, {6900, 6900}, {5400, 5400}},
     {{11400, 11400}, {6000, 6000}, {6000, 6000}, {4500, 4500}}},
};
inline constexpr uint32_t kOtherLine = 4500;

constexpr uint32_t LineLength(bool usb2, uint16_t level, uint8_t index, bool skip, bool variant) {
  if (level > 3 || index > 2) return kOtherLine;
  const int column = index < 2 ? index : (skip ? 3 : 2);
  return kLines[usb2][level][column][variant];
}

// Lines of t: (clock x t - 1340) / L in extended precision, 0 below the offset.
constexpr uint64_t RawLines(uint64_t microseconds, bool variant, uint32_t line) {
  const long double ticks = static_cast<long double>(variant ? 99.0 : 95.83) * static_cast<long double>(microseconds);
  if (line == 0 || ticks <= 1340) return 0;
  const long double lines = (ticks - 1340) / line;
  return lines >= 1.8e19L ? UINT64_MAX : static_cast<uint64_t>(lines);
}

// Colour-channel gain code: the multiplier in the high nibble.
constexpr uint16_t GainCode(uint32_t percent) {
  const uint32_t c = 105 * percent / 100;
  if (c <= 126) return static_cast<uint16_t>(0x1000 + c);
  if (c <= 253) return static_cast<uint16_t>(0x2000 + c / 2);
  if (c <= 380) return static_cast<uint16_t>(0x3000 + c / 3);
  if (c <= 507) return static_cast<uint16_t>(0x4000 + c / 4);
  return 0x007F;
}

}  // namespace jv20

class CJv20 : public CUsb3Cmos {
 public:
  CJv20(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);

  void OnEvent(uint32_t code) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return jv20::kMaxFrameRate[resolution < 2 ? resolution : 2];
  }
  // The variant board, told by the product id the camera reports.
  bool GetBoardVariant() const;

  HRESULT InitSensor();
  void WriteSensorTiming();
  void ApplySpeed(uint16_t level);
  // Lines of the exposure; writes a changed line length itself.
  uint32_t CalcExpoLines(uint32_t microseconds);

  uint32_t BaseLine() const { return baseLine_; }
  uint32_t CurrentLine() const { return currentLine_; }

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }

  // Set from the setter, fill-buffer and exposure threads.
  std::atomic<uint32_t> baseLine_{4500};
  std::atomic<uint32_t> currentLine_{4500};
};

}  // namespace brivo
