// Jv03: the family's 1920 x 1080 model, its sensor over the FPGA's SPI route
// on chips 2 and 3, always written as FPGA registers; a hardware window, a
// temperature reading and the family's highest frame rate.
#pragma once
#include <cmath>
#include <cstdint>

#include "models/sony/sony_model.h"

namespace brivo {

namespace jv03 {

inline constexpr uint16_t kIdentity = 0x250A;
inline constexpr TrailerForm kTrailer{514, 4095, false, 60, 52, 90.668};
inline constexpr Size16 kSize{1920, 1080};
inline constexpr uint16_t kHold = 0x0201;  // chip 2, address 0x01

constexpr uint32_t LineLength(uint16_t speed, bool usb2, bool high) {
  constexpr uint32_t kLines[3] = {520, 360, 260};
  const uint32_t l = speed <= 2 ? (high ? 2 * kLines[speed] : kLines[speed]) : 1080;
  return usb2 ? 8 * l : l;
}

inline ShutterPlan PlanExposure(uint32_t us, uint32_t line, uint32_t windowHeight) {
  const double lines = line ? us * 37.092 / line + 0.5 : 1;
  uint64_t n = static_cast<uint64_t>(lines);
  if (n > 0xFFFFFFFFull || n == 0) n = 1;
  const uint32_t frame = windowHeight + 40;
  return PlanShutter(n, frame, 8, frame - 7);
}

// 0.1 dB steps with the sensor's fixed 1.15 factor.
inline uint16_t GainCode(uint32_t percent) {
  return static_cast<uint16_t>(static_cast<int32_t>(20.0 * std::log10(percent * 1.15 / 100.0) * 10.0));
}

// clang-format off
inline constexpr uint16_t kTableASpi[] = {
    0x025C, 0x28, 0x025D, 0x00, 0x025E, 0x20, 0x025F, 0x00, kTablePause, 10, 0x0212, 0x2C, 0x0213, 0x01,
    0x030B, 0x07, 0x0310, 0x12, 0x03ED, 0x38, 0x0207, 0x41, 0x0205, 0x00, 0x0244, 0xF0, 0x0209, 0x10,
};
inline constexpr uint16_t kTableBSpi[] = {0x020A, 0x00, 0x020B, 0x00, 0x020E, 0x00, 0x0200, 0x00, kTablePause, 30};
// clang-format on
inline constexpr auto kTableA = SpiAsFpga(kTableASpi);
inline constexpr auto kTableB = SpiAsFpga(kTableBSpi);

inline constexpr RoiRule kRoiRule{8, 2, 1920, 1080, 400, 304};

}  // namespace jv03

class CJv03 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv03";
  CJv03(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t, bool) {}  // one resolution

  HRESULT OpenDevice() { return OpenWithReadyCheck(jv03::kIdentity); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  TrailerForm Trailer() const { return jv03::kTrailer; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  RoiRect AlignRoi(const RoiRect& r) override { return AlignSonyRoi(r, jv03::kRoiRule, true); }
  HRESULT WriteSensorRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t) override { return 125; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return StoredFpgaVersion(version); }
  HRESULT GetTemperature(int16_t* tenths) override { return TemperatureTenths(tenths); }

  void WriteSensorTiming(uint16_t level);
  HRESULT WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y);

  uint16_t windowHeight = 1080;
};

}  // namespace brivo
