// The 18-megapixel sensor of Jv21 and Jv22 (4912 x 3684, 16-bit register
// numbers with SMIA-style clock, window and hold registers): what both models
// write to it in the same way, its chip id, its revision bit and its
// temperature reading.
#pragma once
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo::sensor18m {

inline constexpr uint16_t kChipIdRegister = 0x0000, kChipId = 0x0050;
// Bit 13 of this register: the sensor counts its line length in half clocks.
inline constexpr uint16_t kRevisionRegister = 0x3064, kRevisionBit = 1u << 13;
inline constexpr uint16_t kStream = 0x0100, kSoftReset = 0x0103, kHold = 0x0104;
inline constexpr uint16_t kFrameLength = 0x0340, kLineLength = 0x0342;
inline constexpr uint16_t kColumnStart = 0x0344, kRowStart = 0x0346, kColumnEnd = 0x0348, kRowEnd = 0x034A;
inline constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E;
inline constexpr uint16_t kReadMode = 0x3040, kLineLengthAlt = 0x300C, kIntegration = 0x3012;
inline constexpr uint16_t kControl = 0x301A, kDataPedestal = 0x301E, kGlobalGain = 0x305E;
inline constexpr uint16_t kTemperatureReading = 0x30B2, kTemperatureControl = 0x30B4;

// After the clocks, before the window.
// clang-format off
inline constexpr uint16_t kStartTable[] = {
    0x0100, 0x0000, 0x31BE, 0x000B, 0x31AE, 0x0304, 0x31C6, 0x8002, 0x31C0, 0x06DB, 0x0112, 0x0C0C, 0x3F3C, 0x0001,
    0x3ED2, 0x449D, 0x31E0, 0x0741, 0x31E6, 0x1000, 0x3EDE, 0x40E0, 0x30B4, 0x0001, 0x30B4, 0x0011,
};
// clang-format on
inline constexpr uint32_t kStartTableWords = sizeof(kStartTable) / sizeof(kStartTable[0]);

// Tenths of a degree of a raw reading of 0x30B2, truncated toward zero;
// false for a reading outside what the camera reports (-150.0 to 150.0
// degrees, the range of its temperature query), which would otherwise also
// wrap in 16 bits (0xFFFF would be 5317.9 degrees).
constexpr bool TemperatureTenths(uint16_t raw, int16_t* tenths) {
  const long double t = (static_cast<long double>(raw) - 331.92L) / 1.2261L * 10;
  if (t < -1500 || t > 1500) return false;
  *tenths = static_cast<int16_t>(t);
  return true;
}

// Starts a reading, reads it and converts it: the failing request's error,
// E_FAIL for a reading out of range; the output is left alone on failure.
HRESULT ReadTemperature(CCmos* dev, int16_t* tenths);

// The gain word at index 0 (the full sensor) or, halved, at the other indexes,
// inside the grouped-parameter hold.
HRESULT WriteGain(CCmos* dev, uint16_t percent, bool half);

}  // namespace brivo::sensor18m
