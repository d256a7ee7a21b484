// Jv02 and Jv04: the 3072 x 2048 Sony sensor (1536 x 1024 binned by 2) over
// the FPGA's I2C route. Jv02 has no ISP and keeps frame length and shutter in
// the sensor; Jv04 has the camera ISP, a hardware window and the frame length
// in the FPGA. Both share the sensor tables, the gain law and the readout-mode
// registers.
#pragma once
#include <cstdint>

#include "models/sony/sony_model.h"

namespace brivo {

namespace sony3k {

// The index also selects rows of jv02::kModeTables and jv04::kReadout, so all three must keep the
// same order and size; the classes turn away an index above 1.
inline constexpr Size16 kResolutions[2] = {{3072, 2048}, {1536, 1024}};
// Written 1 before a group of related registers and 0 after it, so that values split over several
// registers take effect together.
inline constexpr uint16_t kHold = 0x3007;

// clang-format off
inline constexpr uint16_t kTableA[] = {
    0x3009, 0x01, kTablePause, 20,
    0x3011, 0x00, 0x301B, 0x00, 0x3037, 0x08, 0x3038, 0x00, 0x3039, 0x00, 0x30AD, 0x49, 0x30AF, 0x54, 0x30B0, 0x33,
    0x30B3, 0x0A, 0x30C4, 0x30, 0x3103, 0x03, 0x3104, 0x08, 0x3107, 0x10, 0x310F, 0x01, 0x32E5, 0x06, 0x32E6, 0x00,
    0x32E7, 0x1F, 0x32E8, 0x00, 0x32E9, 0x00, 0x32EA, 0x00, 0x32EB, 0x00, 0x32EC, 0x00, 0x32EE, 0x00, 0x32F2, 0x02,
    0x32F4, 0x00, 0x32F5, 0x00, 0x32F6, 0x00, 0x32F7, 0x00, 0x32F8, 0x00, 0x32FC, 0x02, 0x3310, 0x11, 0x3338, 0x81,
    0x333D, 0x00, 0x3362, 0x00, 0x336B, 0x02, 0x336E, 0x11, 0x33B4, 0xFE, 0x33B5, 0x06, 0x33B9, 0x00, kTablePause, 5,
};
// Address and value pairs; kTablePause in the address place makes the next number a pause instead
// of a write.
inline constexpr uint16_t kTableB[] = {
    0x310C, 0x01, 0x33BE, 0x21, 0x33BF, 0x21, 0x33C0, 0x2C, 0x33C1, 0x2C, 0x33C2, 0x21, 0x33C3, 0x2C, 0x33C4, 0x20,
    0x33C5, 0x00, 0x311C, 0x1E, 0x311D, 0x15, 0x311E, 0x72, 0x311F, 0x00, 0x3120, 0x5C, 0x3121, 0x00, 0x3122, 0x72,
    0x3123, 0x00, 0x3124, 0xC7, 0x3125, 0x01, 0x312D, 0x00, 0x312E, 0x01, 0x312F, 0x15, 0x3131, 0x10, 0x3132, 0x00,
    0x3133, 0x72, 0x3134, 0x00, 0x3137, 0x38, 0x3138, 0x00, 0x3139, 0x00, 0x313A, 0x00, 0x313D, 0x00, 0x3140, 0x00,
    0x3220, 0x89, 0x3221, 0x00, 0x3222, 0x54, 0x3223, 0x00, 0x3226, 0x8D, 0x3227, 0x00, 0x32A9, 0x14, 0x32AA, 0x00,
    0x32B3, 0x0A, 0x32B4, 0x00, 0x33D6, 0x10, 0x33D7, 0x0F, 0x33D8, 0x0E, 0x33D9, 0x0C, 0x33DA, 0x06, kTablePause, 5,
};
// clang-format on

// Jv04's initialisation: table A without its first two rows, then table B.
constexpr auto Jv04Init() {
  // A row is two entries, so 4 skips the 0x3009 write and its pause. CJv04 does both itself before
  // it loads these tables.
  constexpr size_t a = std::size(kTableA) - 4, b = std::size(kTableB);
  std::array<uint16_t, a + b> t{};
  for (size_t i = 0; i < a; ++i) t[i] = kTableA[i + 4];
  for (size_t i = 0; i < b; ++i) t[a + i] = kTableB[i];
  return t;
}
inline constexpr auto kJv04Init = Jv04Init();

// Tenths of a decibel to 0x301F (low byte) and 0x3020 (bit 8).
inline uint16_t GainCode(uint32_t percent) { return static_cast<uint16_t>(GainToSonyCode(percent)); }

}  // namespace sony3k

namespace jv02 {

// Line length per speed level.
inline constexpr SpeedTiming kTiming[3] = {
    {{11760, 4200, 3360}, 3360, 1680},
    {{8820, 3360, 2520}, 2520, 1260},
    {{5880, 2520, 1680}, 1680, 840},
};

// Levels above 2 would run past kTiming, so they get fixed lengths: 7500 for USB2 with high bit
// depth, 3750 otherwise.
constexpr uint32_t LineLength(uint16_t speed, uint8_t index, bool usb2, bool high) {
  if (speed > 2) return usb2 && high ? 7500 : 3750;
  return kTiming[speed].Pick(index, usb2, high);
}

// Shutter S and frame length V of an exposure.
inline ShutterPlan PlanExposure(uint32_t us, uint32_t line, uint8_t index) {
  const double r = index;
  const double perLine = line * 8.0 * (r + 1) / 14.0;
  uint64_t n = perLine > 0 ? static_cast<uint64_t>(us * 31.2 / perLine) : 0;
  uint32_t frame = 2145;
  if (index == 1) {
    n *= 2;
    frame = 2520;
  }
  // An exposure too short for one line, or a zero line length, still gets one line.
  if (n == 0) n = 1;
  // The branches meet without a gap: at index 0, n = 2137 gives shutter 8 in frame 2145, and n =
  // 2138 keeps shutter 8 and stretches the frame to 2146.
  if (n < frame - 7) return {static_cast<uint32_t>(frame - n), frame};
  // Keeps n + 8 within the 17 bits that WriteExpoLines can send; longer exposures are capped at
  // that frame length.
  if (n > 0x1FFF6) return {8, 0x1FFFF};
  return {8, static_cast<uint32_t>(n + 8)};
}

// clang-format off
inline constexpr uint16_t kTableC[] = {0x305C, 0x30, 0x305B, 0x30, 0x301B, 0x1E, 0x3015, 0x00, 0x3016, 0x00};
// Table C plus a hold release, for SetResolution, where the hold must be off before the new
// timing. OpenCamera uses the plain table and releases the hold later.
inline constexpr uint16_t kTableCHoldOff[] = {0x305C, 0x30, 0x305B, 0x30, 0x301B, 0x1E, 0x3015, 0x00, 0x3016, 0x00,
                                              0x3007, 0x00};
// Goes last in OpenCamera, after mode, timing and exposure are written: it releases the hold and
// then takes 0x3000 to 6 and back to 0.
inline constexpr uint16_t kTableD[] = {0x3007, 0x00, 0x305E, 0x0A, 0x3000, 0x06, kTablePause, 3, 0x3000, 0x00,
                                       kTablePause, 25, 0x3008, 0x00};
// The frame lengths are 0x0861 = 2145 and 0x09D8 = 2520, the same numbers as in PlanExposure;
// change them together.
inline constexpr uint16_t kModeTables[2][8] = {
    {kTablePause, 10, 0x302C, 0x61, 0x302D, 0x08, 0x302E, 0x00},
    {kTablePause, 10, 0x302C, 0xD8, 0x302D, 0x09, 0x302E, 0x00},
};
// clang-format on

}  // namespace jv02

// Exposure timing rests on the inherited lineLength, which must match the current resolution, link
// and bit depth before WriteExpoLines runs.
class CJv02 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv02";
  CJv02(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // The generic open only: no ready check, no status or version read.
  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  HRESULT SetExpoTime(uint32_t microseconds) { return WriteExpoLines(microseconds); }
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  // The 4-byte trailer is never read.
  TrailerForm Trailer() const { return TrailerForm{1, 0, false, 60, 4, 0}; }
  // Follows the width, unlike the fixed blockLength of CJv04: 3072 gives 196608 and 1536 gives
  // 98304.
  uint32_t FrameBlock(uint32_t width) const { return width * 64; }

  uint32_t GetMaxFrameRate(uint32_t resolution) override { return resolution ? 25 : 15; }
  // Reads FPGA register 0xFEFF on every call.
  HRESULT GetFpgaVersion(uint16_t* version) override { return ReadFpgaVersion(version); }

  void WriteSensorTiming(uint16_t level);
  HRESULT WriteExpoLines(uint32_t microseconds);
  void WriteSonyModeTable();

 private:
  void WriteReadoutMode();
};

// Beyond lineLength, exposure here also depends on the last full-resolution window, so
// WriteSensorWindow has to come before the exposure is planned.
class CJv04 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv04";
  CJv04(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  HRESULT OpenDevice() { return OpenWithReadyCheck(0x230B); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  TrailerForm Trailer() const { return TrailerForm{512, 4095, false, 60, 52, 91.638}; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  RoiRect AlignRoi(const RoiRect& r) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return resolution ? 38 : 30; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return StoredFpgaVersion(version); }

  void WriteSensorTiming(uint16_t level);
  void SetupResolution();
  HRESULT WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y);
  // Hides the base method of the same name, so calls in this class pass the mode alone and get -1
  // as second argument.
  HRESULT WriteStreamMode(uint16_t mode) { return CSonyModel::WriteStreamMode(mode, -1); }

  // Its height sets the frame length at resolution 0, so a smaller window shortens the frame.
  // Binned windows leave it unchanged.
  Size16 fullWindow{3072, 2048};
  Size16 binnedWindow{1536, 1024};

 private:
  void WriteIspReadout();
  HRESULT WriteStartTables();
};

namespace jv04 {

// Line length per speed level.
inline constexpr SpeedTiming kTiming[3] = {
    {{5760, 1200, 960}, 1440, 720},
    {{3880, 900, 720}, 1000, 480},
    {{2880, 600, 480}, 720, 360},
};

// As for Jv02, a level above 2 gets a fixed length instead of reading past the table.
constexpr uint32_t LineLength(uint16_t speed, uint8_t index, bool usb2, bool high) {
  if (speed > 2) return usb2 && high ? 4000 : 2000;
  return kTiming[speed].Pick(index, usb2, high);
}

inline ShutterPlan PlanExposure(uint32_t us, uint32_t line, uint8_t index, uint32_t fullHeight) {
  const double lines = line ? us * 30.857 / line + 0.5 : 0;
  uint64_t n = static_cast<uint64_t>(lines);
  if (n > 0xFFFFFFFFull) n = 0;
  // At index 0 the frame follows the window: 2048 rows give 2128 and 320 rows give 400. The binned
  // frame is fixed at 2200 whatever its window.
  const uint32_t frame = index == 1 ? 2200 : index != 0 ? 2145 : fullHeight + 80;
  // No lines at all becomes the shortest exposure, with the shutter one line before the frame's
  // end.
  if (n == 0) return {frame - 1, frame};
  return PlanShutter(n, frame, 8, frame - 7);
}

// clang-format off
inline constexpr uint16_t kTableE[] = {0x3007, 0x01, 0x3004, 0x01, 0x3059, 0x12, 0x3066, 0x06, 0x301B, 0x1E,
                                       0x3015, 0x00, 0x3016, 0x00};
// One row per resolution index. Jv02's WriteReadoutMode sets the same registers, but with 2 in
// 0x300F and, when binned, 0x31 in 0x3101, so the two are not interchangeable.
inline constexpr uint16_t kReadout[2][12] = {
    {kTablePause, 10, 0x300D, 0x02, 0x300E, 0x00, 0x3010, 0x00, 0x3101, 0x30, 0x300F, 0x01},
    {kTablePause, 10, 0x300D, 0x05, 0x300E, 0x23, 0x3010, 0x01, 0x3101, 0x30, 0x300F, 0x01},
};
// clang-format on

inline constexpr RoiRule kRoiRule{8, 2, 3072, 2048, 360, 320};

}  // namespace jv04

}  // namespace brivo
