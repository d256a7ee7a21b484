// Jv06: 4000 x 3000 and 2048 x 1080 binned by 2, its sensor over the FPGA's
// SPI route with the SPI write.
#pragma once
#include <cstdint>

#include "models/sony/sony_model.h"

namespace brivo {

namespace jv06 {

inline constexpr uint16_t kIdentity = 0x226A;
// 512 and 4095 bound the FPGA versions for which OpenCamera switches the long trailer on.
inline constexpr TrailerForm kTrailer{512, 4095, false, 60, 52, 84.001};
inline constexpr Size16 kResolutions[2] = {{4000, 3000}, {2048, 1080}};

// One row per speed level from 0 to 3; the constructor's initial 530 is the last value of the
// first group at level 3.
inline constexpr SpeedTiming kTiming[4] = {
    {{10800, 2520, 1260}, 2400, 720},
    {{8800, 1720, 860}, 2000, 560},
    {{6600, 1320, 660}, 1600, 460},
    {{5400, 1060, 530}, 1200, 360},
};

constexpr uint32_t LineLength(uint16_t speed, uint8_t index, bool usb2, bool high) {
  // Keeps levels above 3 out of the four-row table. They share one length for both indexes: 880,
  // or 1760 on USB2 in high bit depth.
  if (speed > 3) return usb2 && high ? 1760 : 880;
  return kTiming[speed].Pick(index, usb2, high);
}

constexpr ShutterPlan PlanExposure(uint32_t us, uint32_t line, uint8_t index) {
  const uint32_t frame = index == 1 ? 2275 : 3120;
  // A zero line length must not reach the division. Like a count of 0 or one beyond 32 bits, it
  // falls back to a one-line exposure, at index 0 shutter 3119 in a frame of 3120.
  if (line == 0) return {frame - 1, frame};
  // Counts 42 clocks per microsecond, in 64 bits so that long exposures don't overflow; half a
  // line is added to round to nearest. For 10000 us at line length 530: (420000 + 265) / 530 = 792
  // lines.
  const uint64_t n = (static_cast<uint64_t>(us) * 42 + line / 2) / line;
  if (n == 0 || n > 0xFFFFFFFFull) return {frame - 1, frame};
  return PlanShutter(n, frame, 10, frame - 10);
}

// 2048 - trunc(204800 / g), low byte first.
constexpr uint16_t GainCode(uint32_t percent) {
  // Zero percent counts as 100, which gives code 0. For 300 percent c is -682 and the code 2048 -
  // 682 = 1366, or 0x0556. Adding 2048 leaves the low byte as it is, so the two halves can be
  // taken separately.
  const int32_t c = -204800 / static_cast<int32_t>(percent ? percent : 100);
  return static_cast<uint16_t>((c & 0xFF) | ((((c + 2048) >> 8) & 0xFF) << 8));
}

// clang-format off
inline constexpr uint16_t kWindows[2][10] = {
    {0xA200, 400, 0xA400, 3000, 0xA600, 13, 0xA800, 22, 0x2000, 0},
    {0xA200, 512, 0xA400, 1080, 0xA600, 15, 0xA800, 10, 0x2000, 1},
};
// Register and value pairs in sending order; the closing kTablePause pair is a wait, not a
// register.
inline constexpr uint16_t kInit1[] = {
    0x004D, 0x10, 0x0054, 0x04, 0x0057, 0x24, 0x0210, 0x0A, 0x0211, 0x00, 0x0212, 0x31, 0x0213, 0x01, 0x021C, 0x64,
    0x021D, 0x00, 0x021E, 0xEF, 0x021F, 0x00, 0x0222, 0x30, 0x0223, 0x01, 0x0313, 0x10, 0x0366, 0x01, 0x0371, 0x01,
    0x0528, 0x0F, 0x0529, 0x0F, 0x052C, 0x1F, 0x052D, 0x01, 0x052E, 0x04, 0x0534, 0x10, 0x057A, 0x0B, 0x057B, 0x00,
    0x057D, 0x0A, 0x057E, 0x00, 0x0582, 0x07, 0x0617, 0x10, 0x0650, 0x00, 0x065C, 0x07, 0x0700, 0x19, 0x0701, 0x19,
    kTablePause, 5,
};
// clang-format on
static_assert(std::size(kInit1) == 2 * 33);

// 0x0006, 0x0007, 0x001A, the three 0x74 registers, 0x007E/0x007F, then
// 0x0080..0x0087, 0x0095..0x009C and 0x00B7..0x00CC cleared, 0x00CE.
constexpr std::array<uint16_t, 2 * 48> Init2() {
  // The size must match the number of put calls. One too many fails to compile, as kInit2 is a
  // constant expression, but one too few leaves a trailing pair that reads as register 0x0000 set
  // to 0.
  std::array<uint16_t, 2 * 48> t{};
  size_t i = 0;
  auto put = [&](uint16_t r, uint16_t v) {
    t[i++] = r;
    t[i++] = v;
  };
  put(0x0006, 0), put(0x0007, 0), put(0x001A, 0);
  put(0x0026, 0x74), put(0x0027, 0x74), put(0x0028, 0x74);
  put(0x007E, 0x20), put(0x007F, 0x01);
  for (uint16_t r = 0x0080; r <= 0x0087; ++r) put(r, 0);
  for (uint16_t r = 0x0095; r <= 0x009C; ++r) put(r, 0);
  for (uint16_t r = 0x00B7; r <= 0x00CC; ++r) put(r, 0);
  put(0x00CE, 0x0E);
  put(kTablePause, 5);
  return t;
}
inline constexpr auto kInit2 = Init2();

}  // namespace jv06

class CJv06 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv06";
  CJv06(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  HRESULT OpenDevice() { return OpenWithReadyCheck(jv06::kIdentity); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  TrailerForm Trailer() const { return jv06::kTrailer; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  uint32_t GetMaxFrameRate(uint32_t resolution) override { return resolution == 1 ? 50 : 25; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return StoredFpgaVersion(version); }

  void WriteSensorTiming(uint16_t level);
  void SetupResolution();
  HRESULT WriteStreamModeSlow(uint16_t mode) { return WriteStreamMode(mode, 10); }

 private:
  // The sensor's half of a resolution change; SetupResolution writes the FPGA's half, and both
  // must run for the same stored index.
  void WriteResolutionRegisters();
};

}  // namespace brivo
