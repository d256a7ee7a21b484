// Jv34: the 13-megapixel USB2 model (4096 x 3288, 2048 x 1644 and 1024 x 822
// binned or skipped), with 16-bit sensor registers. Its two board variants,
// told apart by request 46 at open, differ in clock (36 instead of 48 pixel
// clocks a microsecond), start tables, line lengths and mode bits.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

namespace jv34 {

inline constexpr uint16_t kChipId = 0x0000, kStream = 0x0100, kSoftReset = 0x0103, kHold = 0x0104;
inline constexpr uint16_t kFirstColumn = 0x0344, kFirstRow = 0x0346, kLastColumn = 0x0348, kLastRow = 0x034A;
inline constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E, kScalingMode = 0x0400, kScale = 0x0404;
inline constexpr uint16_t kFrameLength = 0x300A, kLineLength = 0x300C, kExposure = 0x3012, kReadTiming = 0x3016;
inline constexpr uint16_t kControl = 0x301A, kReadMode = 0x3040;
inline constexpr uint16_t kGains[4] = {0x3056, 0x3058, 0x305A, 0x305C};
inline constexpr uint8_t kBoardVariantRequest = 46, kResModeRequest = 47;
inline constexpr uint8_t kChipIdHigh = 0x2E;
inline constexpr int32_t kChipPollMs = 50, kChipWaitMs = 3000;

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{4096, 3288}, {2048, 1644}, {1024, 822}};

// Per board: [0] the plain board, [1] the variant.
// clang-format off
inline constexpr uint16_t kTableA[2][14] = {
    {0x30E8, 0x8000, 0x0112, 0x0C0C, 0x301A, 0x0010, 0x3064, 0x0805, 0x301E, 0x00A8, 0x31AE, 0x0301, 0x3176, 0x4000},
    {0x0100, 0x0000, 0x31C6, 0x8006, 0x0112, 0x0C0C, 0x31C0, 0x0000, 0x3140, 0x2214, 0x304A, 0x0010, kTablePause, 30},
};
inline constexpr uint16_t kTableB[2][12] = {
    {0x0300, 0x0008, 0x0302, 0x0002, 0x0308, 0x0008, 0x030A, 0x0004, 0x0304, 0x0004, 0x0306, 0x0080},
    {0x0300, 0x0004, 0x0302, 0x0002, 0x0308, 0x000C, 0x030A, 0x0002, 0x0304, 0x0008, 0x0306, 0x0030},
};
// clang-format on

struct Window {
  uint16_t firstColumn[2], lastColumn[2];  // plain, variant (the variant's last column widens by 4 more)
  uint16_t firstRow, lastRow;
  uint16_t frameLength;
  uint16_t readModeBase;
};
inline constexpr Window kWindows[3] = {
    {{288, 286}, {4383, 4381}, 32, 3319, 3434, 65},
    {{288, 286}, {4381, 4379}, 32, 3317, 1800, 195},
    {{288, 286}, {4377, 4375}, 32, 3313, 980, 455},
};
inline constexpr uint16_t kVariantWiden = 4;

// Line length by speed level and index, per board.
inline constexpr uint16_t kLine[2][6][3] = {
    {{9300, 5200, 3200},
     {9100, 5000, 3000},
     {8900, 4800, 2800},
     {8700, 4600, 2600},
     {8500, 4400, 2400},
     {8300, 4200, 2200}},
    {{6000, 4200, 3000},
     {5700, 3600, 2700},
     {5400, 3300, 2400},
     {5100, 3000, 2100},
     {4800, 2700, 1800},
     {4500, 2400, 1500}},
};
inline constexpr uint32_t kClock[2] = {48, 36};
inline constexpr uint32_t kMaxFrameRate[3] = {3, 11, 32};

constexpr uint32_t LineLength(bool variant, uint16_t level, uint8_t index, bool skip) {
  const bool binned = variant && !skip && index != 0;
  if (level > 5) return binned ? 9000 : 4500;
  return kLine[variant][level][index] * (binned ? 2u : 1u);
}

// Integer part of t x clock / line, clamped to the 16-bit register.
constexpr uint16_t ExposureLines(uint64_t microseconds, uint32_t clock, uint32_t line) {
  if (line == 0) return 0;
  const uint64_t n = microseconds * clock / line;
  return static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n);
}

constexpr uint16_t GainCode(uint32_t x) {
  const uint32_t m = x * 105 / 100;
  if (m <= 126) return static_cast<uint16_t>(0x1000 + m);
  if (m <= 253) return static_cast<uint16_t>(0x2000 + m / 2);
  if (m <= 380) return static_cast<uint16_t>(0x3000 + m / 3);
  return static_cast<uint16_t>(0x4000 + m / 4);
}

}  // namespace jv34

class CJv34 : public CCmos {
 public:
  CJv34(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // Opens with the init pulse, then asks the board variant.
  HRESULT OpenDevice();
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);
  // On the variant board a read is followed by a second one unless the caller asks for one try.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry);

  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return jv34::kMaxFrameRate[resolution < 2 ? resolution : 2];
  }

  bool VariantBoard() const { return variant_; }
  uint32_t LineLengthMember() const { return line_; }
  // The window of the current index; a failed resolution-mode request of the
  // variant board is its answer, after the window is written anyway.
  HRESULT WriteSensorTiming();

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }
  void WriteLineLength(uint16_t level);

  std::atomic<bool> variant_{false};
  std::atomic<uint32_t> line_{4500};
};

}  // namespace brivo
