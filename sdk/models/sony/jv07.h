// Jv07: 5440 x 3648 with 2736 x 1824 and 1824 x 1216 at binning 2 and 3, its
// sensor over the FPGA's SPI route, written as FPGA registers.
#pragma once
#include <cstdint>

#include "models/sony/sony_model.h"

namespace brivo {

namespace jv07 {

inline constexpr uint16_t kIdentity = 0x183A;
// 513 is the first FPGA version with the long trailer; at 512 the length is 52 and the switch is
// not written.
inline constexpr TrailerForm kTrailer{513, 4095, false, 60, 52, 85.092};
inline constexpr Size16 kResolutions[3] = {{5440, 3648}, {2736, 1824}, {1824, 1216}};
inline constexpr uint16_t kNewWindow = 516;  // FPGA versions from here on take the other window values

// Line length per speed level and index; index 1 and 2 with their own high-bit-depth values on USB3.
inline constexpr LineChoice kTiming[3][3] = {
    {{14716, 2960, 1480}, {3696, 860, 520}, {1632, 400, 400}},
    {{9934, 2000, 1000}, {2494, 580, 340}, {1100, 300, 300}},
    {{7358, 1700, 850}, {1848, 500, 280}, {816, 260, 210}},
};
inline constexpr uint32_t kOtherSpeedLine = 740;

constexpr uint32_t LineLength(uint16_t speed, uint8_t index, bool usb2, bool high) {
  // Keeps speed and index inside the 3 by 3 table; anything beyond it gets the common length,
  // doubled just for USB2 in high bit depth.
  if (speed > 2 || index > 2) return usb2 && high ? 2 * kOtherSpeedLine : kOtherSpeedLine;
  // Each entry lists USB2, USB3 in high bit depth, then USB3 in low. Level 0 at index 0 gives 2960
  // or 1480 on USB3, and on USB2 14716, doubled to 29432 in high bit depth.
  return kTiming[speed][index].Pick(usb2, high);
}

// The exposure terms per index: offset K, frame F, minimum lines m.
struct ExposureTerms {
  // k is in the same clocks as the exposure, 48 per microsecond, while frame and minimum are in
  // lines.
  uint32_t k, frame, minimum;
};
inline constexpr ExposureTerms kExposure[3] = {{209, 3728, 4}, {157, 3713, 4}, {135, 3744, 8}};

constexpr ShutterPlan PlanExposure(uint32_t us, uint32_t lineLength, uint8_t index) {
  const ExposureTerms& e = kExposure[index < 3 ? index : 0];
  // The division drops the fraction, and a zero line length takes the minimum instead of dividing.
  // For 20000 us at index 0 and line length 1000: (960000 - 209) / 1000 = 959 lines.
  uint32_t n = lineLength ? static_cast<uint32_t>(48u * us - e.k) / lineLength : e.minimum;
  if (n < e.minimum) n = e.minimum;
  // Up to frame - 15 lines the frame length stays and the shutter is frame minus n, so 959 lines
  // give 3728 - 959 = 2769. Beyond that the shutter stays at 15 and the frame grows to n + 15.
  return PlanShutter(n, e.frame, 15, e.frame - 15);
}

// percent must not be 0. From 100 up the result is 0 to 2047 and fits 11 bits; 200 percent gives
// 0.5 * 2048 = 1024.
constexpr uint16_t GainCode(uint32_t percent) { return static_cast<uint16_t>((1.0 - 100.0 / percent) * 2048.0); }

// clang-format off
inline constexpr uint16_t kInitSpi[] = {
    0x0058, 0x37, 0x005A, 0x2B, 0x0312, 0x11, 0x0355, 0x00, 0x0381, 0x00, 0x052E, 0x02, 0x0530, 0x0B, 0x0531, 0x0B,
    0x0532, 0x0B, 0x0533, 0x0B, 0x0534, 0x0B, 0x0535, 0x0B, 0x053F, 0x1D, 0x0541, 0x1D, 0x0545, 0x00, 0x0549, 0x02,
    0x054B, 0x00, 0x0555, 0x02, 0x0563, 0x05, 0x05A4, 0x00, 0x05A5, 0x07, 0x05AA, 0x00, 0x05D1, 0x16, 0x05D2, 0x15,
    0x05D3, 0x14, 0x065C, 0x01, 0x065E, 0x01,
};
// The order matters here: the registers come first, then 0x0000 goes to 2 and to 0 with a pause
// after each, and 0x0001 is last.
inline constexpr uint16_t kStartSpi[] = {
    0x0008, 0x00, 0x000D, 0x00, 0x000E, 0x00, 0x000F, 0x00, 0x0010, 0x00, 0x0011, 0x00, 0x001A, 0x00, 0x0045, 0x01,
    0x006F, 0x00, 0x0070, 0x00, 0x0071, 0x00, 0x0072, 0x00, 0x0000, 0x02, kTablePause, 10, 0x0000, 0x00,
    kTablePause, 30, 0x0001, 0x11,
};
inline constexpr uint16_t kReadoutSpi[3][10] = {
    {0x0003, 0x00, 0x0004, 0x00, 0x0005, 0x03, 0x0006, 0x10, 0x0007, 0x00},
    {0x0003, 0x22, 0x0004, 0x19, 0x0005, 0x11, 0x0006, 0x50, 0x0007, 0x00},
    {0x0003, 0x33, 0x0004, 0x2E, 0x0005, 0x18, 0x0006, 0x10, 0x0007, 0x00},
};
// clang-format on
inline constexpr auto kInit = SpiAsFpga(kInitSpi);
// Converted at compile time, so WriteFpgaTable can send sensor registers with their pauses like
// any FPGA table.
inline constexpr auto kStart = SpiAsFpga(kStartSpi);
inline constexpr std::array<uint16_t, 10> kReadout[3] = {SpiAsFpga(kReadoutSpi[0]), SpiAsFpga(kReadoutSpi[1]),
                                                         SpiAsFpga(kReadoutSpi[2])};

// The output window per index, in FPGA write order, for the new and the old FPGA.
struct WindowWrite {
  uint16_t address, newValue, oldValue;
};
// The order of the addresses differs between the indexes, so the rows hold whole writes rather
// than bare values. At index 0, 0xA200 is 5440 / 4 = 1360 on the new FPGA and 5440 / 10 = 544 on
// the old.
inline constexpr WindowWrite kWindows[3][5] = {
    {{0xA200, 1360, 544}, {0xA600, 37, 15}, {0xA400, 3648, 3648}, {0xA800, 41, 41}, {0x2000, 0, 0}},
    {{0xA200, 684, 456}, {0xA600, 16, 11}, {0xA800, 15, 16}, {0xA400, 1824, 1824}, {0x2000, 1, 1}},
    {{0xA200, 456, 456}, {0xA400, 1216, 1216}, {0xA600, 11, 11}, {0xA800, 15, 15}, {0x2000, 2, 2}},
};

}  // namespace jv07

class CJv07 : public CSonyModel {
 public:
  static constexpr const char* kCode = "Jv07";
  CJv07(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  HRESULT OpenDevice() { return OpenWithReadyCheck(jv07::kIdentity); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetBitDepth(int highBitDepth);
  TrailerForm Trailer() const { return jv07::kTrailer; }
  uint32_t FrameBlock(uint32_t) const { return blockLength; }

  uint32_t GetMaxFrameRate(uint32_t resolution) override { return resolution == 1 ? 50 : resolution == 2 ? 60 : 15; }
  HRESULT GetFpgaVersion(uint16_t* version) override { return StoredFpgaVersion(version); }

  void WriteSensorTiming(uint16_t level);
  void SetupResolution();
  // The base call writes 0, waits 10 ms and then writes the mode, so the stream is also halted
  // briefly before a start.
  HRESULT WriteStreamModeSlow(uint16_t mode) { return WriteStreamMode(mode, 10); }
};

}  // namespace brivo
