// Jv05: the family's 4K model (3840 x 2160, 1920 x 1080 binned by 2), its
// sensor over the FPGA's I2C route, with a conversion-gain switch, a clock
// that depends on the FPGA version, and time-stamped frames always.
#pragma once
#include <cmath>
#include <cstdint>

#include "models/sony/sony_model.h"

namespace brivo {

namespace jv05 {

inline constexpr uint16_t kIdentity = 0x334B;
inline constexpr TrailerForm kTrailer{1, 0, true, 60, 52, 100.802};
inline constexpr Size16 kResolutions[2] = {{3840, 2160}, {1920, 1080}};
inline constexpr uint16_t kHold = 0x3001;
inline constexpr uint16_t kNewFpga = 1280;  // versions from here on have the new clock

// Line length per speed level for the old and the new FPGA.
inline constexpr SpeedTiming kTimingOld[5] = {
    {{30000, 6000, 3000}, 12000, 1540}, {{15000, 3000, 1500}, 6000, 1012}, {{10120, 2024, 1012}, 3000, 770},
    {{7700, 1540, 770}, 2000, 616},     {{6800, 1384, 680}, 1760, 500},
};
inline constexpr SpeedTiming kTimingNew[5] = {
    {{26600, 5320, 2660}, 10608, 1328}, {{13300, 2660, 1330}, 5304, 884}, {{8900, 1780, 890}, 2652, 664},
    {{6660, 1332, 666}, 1720, 530},     {{6000, 1200, 600}, 1556, 442},
};
inline constexpr uint32_t kOtherSpeedLine = 500;

constexpr uint32_t LineLength(bool newFpga, uint16_t speed, uint8_t index, bool usb2, bool high) {
  if (speed > 4) return usb2 && high ? 2 * kOtherSpeedLine : kOtherSpeedLine;
  return (newFpga ? kTimingNew : kTimingOld)[speed].Pick(index, usb2, high);
}

// Shutter S, frame length V and the line length H written with them.
struct Exposure {
  uint32_t shutter, frameLength, line;
};
inline Exposure PlanExposure(uint32_t us, bool newFpga, uint32_t lineLength, uint8_t index, uint32_t windowHeight) {
  const double c = newFpga ? 60.0 : 69.518;
  uint32_t h = lineLength & 0xFFFF;
  const uint32_t frame = index == 1 ? 2244 : windowHeight + 84;
  const double lines = h ? c * us / h + 0.5 : 1.0;
  uint64_t n = static_cast<uint64_t>(lines);
  if (n > 0xFFFFFFFFull) {
    if (index == 1) return {2249, 2250, h};
    n = 1;
  }
  if (n == 0) n = 1;
  while (n >= 0xFFFF9) {  // the shutter register has 20 bits: a longer line instead
    h *= 2;
    n /= 2;
  }
  if (n < frame) return {static_cast<uint32_t>(frame + 6 - n), frame + 6, h};
  return {6, static_cast<uint32_t>(n + 6), h};
}

// 0.3 dB steps.
inline uint16_t GainCode(uint32_t percent) {
  return static_cast<uint16_t>(static_cast<int32_t>(20.0 * std::log10(percent / 100.0) * 10.0 / 3.0));
}

// clang-format off
inline constexpr uint16_t kModeTable[2][28] = {
    {0x3008, 0x7F, 0x3009, 0x00, 0x300A, 0x5B, 0x300B, 0x50, 0x3114, 0x02, 0x3119, 0x00, 0x311C, 0xC0, 0x311D, 0x00,
     0x3804, 0x02, 0x3807, 0x60, 0x3D04, 0x48, 0x3D05, 0x09, 0x3D0C, 0x01, kTablePause, 10},
    {0x3008, 0x7F, 0x3009, 0x00, 0x300A, 0x5B, 0x300B, 0x50, 0x3114, 0x02, 0x3119, 0x00, 0x311C, 0x9B, 0x311D, 0x00,
     0x3804, 0x02, 0x3807, 0x60, 0x3D04, 0x48, 0x3D05, 0x09, 0x3D0C, 0x01, kTablePause, 10},
};
inline constexpr uint16_t kAnalogTable[] = {
    0x3324, 0x00, 0x3366, 0x19, 0x340C, 0x4D, 0x3416, 0x10, 0x3417, 0x13, 0x3432, 0x93, 0x34CE, 0x1E, 0x34CF, 0x1E,
    0x34DC, 0x80, 0x351C, 0x03, 0x35A2, 0x9C, 0x35AC, 0x08, 0x35C0, 0xFA, 0x35C2, 0x4E, 0x3608, 0x41, 0x360A, 0x47,
    0x361E, 0x4A, 0x3630, 0x43, 0x3632, 0x47, 0x363C, 0x41, 0x363E, 0x4A, 0x3648, 0x41, 0x364A, 0x47, 0x3660, 0x04,
    0x3676, 0x3F, 0x367A, 0x3F, 0x36A4, 0x41,
};
inline constexpr uint16_t kReadoutFull[] = {
    0x3008, 0x7F, 0x3009, 0x00, 0x300A, 0x5B, 0x300B, 0x50, 0x301C, 0x04, 0x3022, 0x00, 0x3030, 0x01, 0x3031, 0x01,
    0x3032, 0x01, 0x3114, 0x02, 0x3119, 0x00, 0x311C, 0xC0, 0x311D, 0x00, 0x3804, 0x02, 0x3807, 0x60, 0x3D01, 0x03,
    0x3D04, 0x48, 0x3D05, 0x09, 0x3D0C, 0x01, 0x3D18, 0xB7, 0x3D19, 0x00, 0x3D1A, 0x67, 0x3D1B, 0x00, 0x3D1C, 0x6F,
    0x3D1D, 0x00, 0x3D1E, 0xDF, 0x3D1F, 0x01, 0x3D20, 0x6F, 0x3D21, 0x00, 0x3D22, 0xCF, 0x3D23, 0x00, 0x3D24, 0x6F,
    0x3D25, 0x00, 0x3D26, 0xB7, 0x3D27, 0x00, 0x3D28, 0x5F, 0x3D29, 0x00,
};
inline constexpr uint16_t kReadoutBinned[] = {
    0x3008, 0x7F, 0x3009, 0x00, 0x300A, 0x5B, 0x300B, 0x50, 0x301C, 0x00, 0x3020, 0x01, 0x3021, 0x01, 0x3022, 0x01,
    0x3030, 0x01, 0x3031, 0x00, 0x3032, 0x01, 0x30D5, 0x02, 0x3114, 0x02, 0x3119, 0x00, 0x311C, 0x9B, 0x311D, 0x00,
    0x3804, 0x02, 0x3807, 0x60, 0x3D01, 0x03, 0x3D04, 0x48, 0x3D05, 0x09, 0x3D0C, 0x01, 0x3D18, 0x9F, 0x3D19, 0x00,
    0x3D1A, 0x57, 0x3D1B, 0x00, 0x3D1C, 0x57, 0x3D1D, 0x00, 0x3D1E, 0x87, 0x3D1F, 0x01, 0x3D20, 0x5F, 0x3D21, 0x00,
    0x3D22, 0xA7, 0x3D23, 0x00, 0x3D24, 0x5F, 0x3D25, 0x00, 0x3D26, 0x97, 0x3D27, 0x00, 0x3D28, 0x4F, 0x3D29, 0x00,
};
// clang-format on
static_assert(std::size(kReadoutFull) == 2 * 37 && std::size(kReadoutBinned) == 2 * 40);

inline constexpr RoiRule kRoiRule{24, 4, 3840, 2160, 312, 372};

}  // namespace jv05

class CJv05 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv05";
  CJv05(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  // Camera operations.
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // Pipeline hooks.
  HRESULT OpenDevice() { return OpenWithReadyCheck(jv05::kIdentity); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  HRESULT SetCG(uint8_t mode);
  TrailerForm Trailer() const { return jv05::kTrailer; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  // Device operations.
  RoiRect AlignRoi(const RoiRect& r) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return resolution == 1 ? 60 : 45; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return StoredFpgaVersion(version); }
  HRESULT GetTemperature(int16_t* tenths) override { return TemperatureTenths(tenths); }

  void WriteSensorTiming(uint16_t level);
  void SetupResolution();
  HRESULT WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y);

  uint32_t windowHeight = 2160;

 private:
  bool NewFpga() const { return fpgaVersion >= jv05::kNewFpga; }
  uint8_t Resolution() const { return CurrentResolution(); }
};

}  // namespace brivo
