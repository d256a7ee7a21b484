// Jv16: the USB3 model with 2048 x 1534 and 1024 x 770 (every other pixel),
// speed levels 0 to 2 through the PLL multiplier, the line length in register
// 0x300C as half its value, and one analogue gain code.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/usb3.h"

namespace brivo {

namespace jv16 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[2] = {{2048, 1534}, {1024, 770}};
inline constexpr uint32_t kClock[3] = {80, 90, 98};  // MHz per speed level
inline constexpr uint16_t kMultiplier[3] = {120, 135, 147};
inline constexpr uint32_t kMaxFrameRate[2] = {28, 60};

inline constexpr uint16_t kStartTable[] = {0x301A, 0x00D8, kTablePause, 100,    0x3021, 0x0100, kTablePause, 30,
                                           0x301A, 0x10D8, 0x30B0,      0x0000, 0x3064, 0x1902, 0x31AC,      0x0C0C,
                                           0x3082, 0x0009, 0x30BA,      0x06EC, 0x3064, 0x1802, 0x31AE,      0x0301,
                                           0x301A, 0x10D0, kTablePause, 100,    0x301E, 0x0000, 0x302A,      0x0006,
                                           0x302E, 0x000A, 0x3030,      0x0093, 0x302C, 0x0001, kTablePause, 100};

struct Window {
  uint16_t increment;  // column and row increment: 1 every pixel, 3 every other
  uint16_t columnStart, columnEnd, rowStart, rowEnd;
  uint16_t frameLength;
};
inline constexpr Window kWindows[2] = {{1, 134, 2181, 6, 1539, 1560}, {3, 134, 2179, 6, 1543, 800}};

inline constexpr uint32_t kUsb3Line = 2300;
inline constexpr uint32_t kUsb2Line[3] = {6000, 3000, 5000};  // index 0, 1, any other
inline constexpr uint32_t kMaxLine = 2 * 0xFFFF;              // register 0x300C holds half the line

// Analogue gain code: the first bound the gain (percent) does not exceed.
inline constexpr uint16_t kGainBound[17] = {103, 107, 112, 117, 122, 129, 136, 143, 152,
                                            161, 172, 185, 199, 216, 235, 259, 288};
inline constexpr uint16_t kGainCode[18] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 30};

constexpr uint16_t GainCode(uint32_t percent) {
  for (int i = 0; i < 17; ++i)
    if (percent <= kGainBound[i]) return kGainCode[i];
  return kGainCode[17];
}

// Rounded lines of t at clock over a line of L, before the fit to 16 bits;
// beyond 32 bits the count clamps there.
constexpr uint64_t RawLines(uint64_t microseconds, uint32_t clock, uint32_t line) {
  if (line == 0) return 0;
  const uint64_t lines = (microseconds * clock + line / 2) / line;
  return lines > UINT32_MAX ? UINT32_MAX : lines;
}

}  // namespace jv16

class CJv16 : public CUsb3Cmos {
 public:
  CJv16(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);

  void OnEvent(uint32_t code) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return jv16::kMaxFrameRate[resolution < 1 ? 0 : 1]; }

  HRESULT WriteStartTable();
  void WriteSensorTiming();
  void InitLineLength();
  void ApplySpeed(uint16_t level);
  // Lines of the exposure; writes a changed line length itself.
  uint32_t CalcExpoLines(uint32_t microseconds, uint16_t level);

  uint32_t BaseLine() const { return baseLine_; }
  uint32_t CurrentLine() const { return currentLine_; }

 private:
  uint8_t Resolution() const;

  // Set from the setter, fill-buffer and exposure threads.
  std::atomic<uint32_t> baseLine_{jv16::kUsb3Line};
  std::atomic<uint32_t> currentLine_{jv16::kUsb3Line};
};

}  // namespace brivo
