// The register map shared by the Jv29 and Jv30 sensors: 8-bit register
// addresses, 16-bit values.
#pragma once
#include <cstdint>

namespace brivo::reg8 {

inline constexpr uint16_t kRowStart = 1;
inline constexpr uint16_t kColumnStart = 2;
inline constexpr uint16_t kWindowHeight = 3;  // rows minus 1
inline constexpr uint16_t kWindowWidth = 4;   // columns minus 1
inline constexpr uint16_t kHorizontalBlank = 5;
inline constexpr uint16_t kVerticalBlank = 6;
inline constexpr uint16_t kShutterUpper = 8;
inline constexpr uint16_t kShutterLower = 9;
inline constexpr uint16_t kPixelClock = 10;
inline constexpr uint16_t kRestart = 11;
inline constexpr uint16_t kReset = 13;
inline constexpr uint16_t kPllControl = 16;
inline constexpr uint16_t kPllConfig1 = 17;
inline constexpr uint16_t kPllConfig2 = 18;
inline constexpr uint16_t kRowAddressMode = 34;
inline constexpr uint16_t kColumnAddressMode = 35;
// The four colour-channel gains.
inline constexpr uint16_t kChannelGain[4] = {43, 44, 45, 46};

}  // namespace brivo::reg8
