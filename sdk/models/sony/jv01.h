// Jv01: a monochrome 720 x 540 Sony-family camera that only the Windows
// catalogue carries (tests register it themselves). Sensor registers go
// through FPGA registers 0x1002 to 0x1005: the value's high byte is the
// register of the group, the low byte the data.
#pragma once
#include <cmath>
#include <cstdint>

#include "models/cmos/model_defaults.h"
#include "models/sony/sony_model.h"

namespace brivo {

namespace jv01 {

inline constexpr uint16_t kIdentity = 0x287A;
inline constexpr Size16 kSize{720, 540};
inline constexpr uint16_t kHoldOn = 0x0801, kHoldOff = 0x0800;  // on FPGA 0x1002

// The model's row: it is not in the CMOS model table.
inline constexpr CmosModelDefaults kRow{"Jv01",
                                        "ImplJv01",
                                        CmosFamily::kSonyCmos,
                                        0,
                                        2,
                                        4,
                                        {30, 15000000, 1000},
                                        {100, 5000, 100},
                                        5000000,
                                        {350000, 500},
                                        {256, 256, 256},
                                        {0, 0, 0},
                                        'A',
                                        0x80000,
                                        1,
                                        4,
                                        false,
                                        1,
                                        780064,
                                        false};

// Line length per speed: USB3 8-bit, USB3 high bit depth, USB2 8-bit, USB2 high bit depth.
inline constexpr uint16_t kLines[3][4] = {{984, 1584, 3144, 6288}, {492, 792, 2100, 4200}, {246, 396, 1572, 3144}};
constexpr uint16_t LineLength(uint16_t speed, bool usb3, bool high) {
  if (speed > 2) return 246;
  return kLines[speed][(usb3 ? 0 : 2) + (high ? 1 : 0)];
}

constexpr ShutterPlan PlanExposure(uint32_t us, uint32_t line, uint32_t windowHeight) {
  uint64_t n = line ? (static_cast<uint64_t>(us) * 74 + line / 2) / line : 0;
  if (n > 0xFFFFFFFFull) n = 0;
  if (n == 0) n = 1;
  if (n < windowHeight + 31) return {static_cast<uint32_t>(windowHeight + 46 - n), windowHeight + 46};
  if (n >= 0xFFFFFFF0ull) return {15, 0xFFFFFFFFu};
  return {15, static_cast<uint32_t>(n + 15)};
}

// 0.1 dB steps.
inline uint16_t GainCode(uint32_t percent) {
  return static_cast<uint16_t>(static_cast<int32_t>(std::log10(percent / 100.0) * 20.0 * 10.0));
}

// clang-format off
inline constexpr uint16_t kClockTable[] = {0x1002, 0x8980, 0x1002, 0x8A0F, 0x1002, 0x8B80, 0x1002, 0x8C0C};
inline constexpr uint16_t kSetupTable[] = {0x1002, 0x1B00, 0x1002, 0x1C30, 0x1004, 0x5400, 0x1004, 0x5500,
                                           0x1004, 0x1209, 0x1002, 0x36F0, 0x1005, 0x0003};
// clang-format on

}  // namespace jv01

class CJv01 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv01";
  static const CmosModelDefaults& Row() { return jv01::kRow; }
  CJv01(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t, bool) {}  // one resolution

  // The chip check: identity only, no revision or version read.
  HRESULT OpenDevice() { return OpenWithReadyCheck(jv01::kIdentity, false); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  TrailerForm Trailer() const { return TrailerForm{1, 0, false, 60, 4, 0}; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  RoiRect AlignRoi(const RoiRect& r) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t) override { return 300; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return ReadFpgaVersion(version); }
  HRESULT GetTemperature(int16_t* tenths) override;

  HRESULT InitSensor();
  HRESULT SetSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y);

  uint16_t windowHeight = 540;

 private:
  void WriteBitDepthRegisters(bool high);
};

}  // namespace brivo
