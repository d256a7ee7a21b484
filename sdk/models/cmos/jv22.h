// Jv22: the 18-megapixel USB3 camera with an FPGA and an ISP (4912 x 3684,
// 2456 x 1842 and 1228 x 922 binned or skipped, speed levels 0 to 3). Its
// sensor answers requests 12 and 13; the sensor reads a window 4 columns and
// 8 rows larger than the image, which the FPGA crops; the line length depends
// on link, bit depth and the sensor's revision bit, and long exposures
// lengthen the line.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "models/cmos/usb3.h"

namespace brivo {

namespace jv22 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{4912, 3684}, {2456, 1842}, {1228, 922}};
inline constexpr uint32_t kMaxFrameRate[3] = {10, 22, 60};

// FPGA registers.
inline constexpr uint16_t kFpgaBitDepth = 0x0200, kFpgaResolution = 0x2000, kFpgaWidth = 0xA200, kFpgaHeight = 0xA400,
                          kFpgaWindowA = 0xA600, kFpgaWindowB = 0xA800, kFpgaVersion = 0xFEFF, kFpgaReady = 0xFFFF;
inline constexpr uint16_t kReadyWord = 0x1820;
inline constexpr int32_t kReadyPollMs = 100, kReadyWaitMs = 2000;
inline constexpr int32_t kChipPollMs = 100, kChipWaitMs = 1000;
inline constexpr uint32_t kExtraBytes = 52;  // after the image of every frame
inline constexpr uint32_t kBlock = 262144;

// The sensor window around an image at an index: array pixels per image
// pixel, and the extra columns and rows past the image's far edge.
struct WindowScale {
  uint32_t factor, extraColumns, extraRows;
};
inline constexpr WindowScale kWindowScale[3] = {{1, 3, 7}, {2, 5, 13}, {4, 9, 25}};
// Read mode per index: [bin, skip].
inline constexpr uint16_t kReadMode[3][2] = {{0x4041, 0x4041}, {0x68C3, 0x60C3}, {0x69C7, 0x61C7}};
inline constexpr uint16_t kReadModeOther = 0x4041;

// Line length on a USB2 link: [level][index][high bit depth, 8-bit].
inline constexpr uint32_t kUsb2Line[4][3][2] = {
    {{65000, 40000}, {40000, 20000}, {20000, 10000}},
    {{60000, 30000}, {36000, 18000}, {18000, 9000}},
    {{50000, 25000}, {28000, 14000}, {14000, 7000}},
    {{40000, 20000}, {20000, 10000}, {10000, 5000}},
};
// Base line length on USB3 (doubled unless the revision bit is set): [level][index].
inline constexpr uint32_t kUsb3Line[4][3] = {
    {19200, 16000, 12800}, {10800, 8000, 8400}, {7200, 5200, 6000}, {5400, 4000, 4800}};
inline constexpr uint32_t kUsb3LineHighFull = 7000;  // level 3, index 0, high bit depth
inline constexpr uint32_t kOtherLine = 9000;         // another index, or a level above 3

constexpr uint32_t LineLength(bool usb2, bool revision, bool high, uint16_t level, uint8_t index) {
  if (usb2) return level <= 3 && index < 3 ? kUsb2Line[level][index][high ? 0 : 1] : kOtherLine;
  uint32_t e = kOtherLine;
  if (level <= 3 && index < 3) e = level == 3 && index == 0 && high ? kUsb3LineHighFull : kUsb3Line[level][index];
  return revision ? e : 2 * e;
}

// Pixel clocks a microsecond, as the exposure counts them.
constexpr long double LineClock(bool usb2, bool revision) {
  const long double k = revision ? 267 : 534;
  return usb2 ? k / 4 : k;
}

struct ExposureLines {
  uint32_t lines, line;
};
// Lines of an exposure at a line length, rounded; counts beyond the 16-bit
// register halve while the line doubles, as long as the line fits its own
// 16 bits; what still does not fit clamps (so does a count beyond 32 bits).
constexpr ExposureLines Exposure(uint64_t microseconds, long double clock, uint32_t line) {
  if (line == 0) return {0, line};
  const long double v = clock * static_cast<long double>(microseconds) / line + 0.5L;
  uint64_t lines = v >= 4294967295.0L ? 0xFFFFFFFFull : static_cast<uint64_t>(v);
  while (lines > 0xFFFF && line * 2 <= 0xFFFF) {
    lines /= 2;
    line *= 2;
  }
  return {static_cast<uint32_t>(lines > 0xFFFF ? 0xFFFF : lines), line};
}

}  // namespace jv22

class CJv22 : public CUsb3Cmos {
 public:
  CJv22(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  // Camera operations.
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // Pipeline hooks.
  // Opens once, settles, runs the system init and waits for the FPGA.
  HRESULT OpenDevice();
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry, bool wide);
  HRESULT SetExpoTime(uint32_t microseconds) { return WriteExpoLines(microseconds); }
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);
  void SetBitDepth(bool high);

  // Device operations.
  uint8_t GetSensorReadRequest() override { return 12; }
  uint8_t GetSensorWriteRequest() override { return 13; }
  void OnEvent(uint32_t code) override;
  HRESULT GetTemperature(int16_t* tenths) override;
  RoiRect AlignRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return jv22::kMaxFrameRate[resolution < 2 ? resolution : 2];
  }
  HRESULT GetFpgaVersion(uint16_t* version) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;

  // Model routines.
  HRESULT StartSensor();
  HRESULT InitSensor();
  HRESULT SetupResolution();
  HRESULT WriteSensorWindow(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
  HRESULT WriteSensorTiming(uint16_t level);
  HRESULT WriteExpoLines(uint32_t microseconds);

  bool RevisionBit() const { return revision_.load(); }
  uint32_t TimingLine() const;
  uint32_t WrittenLine() const;
  uint16_t ImageHeight() const;

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }
  bool High() const { return Helper() && Helper()->IsHighBitDepth(); }
  HRESULT WriteReadMode(uint8_t index);
  // What start and resolution change share: clocks, bit depth, table,
  // window, stream; the first failure (the start stops there).
  HRESULT ProgramSensor(bool stopOnError);

  std::atomic<bool> revision_{true};
  // Guards the line members and the image height: speed, region and
  // exposure changes come from different threads.
  mutable std::mutex timingLock_;
  uint32_t timingLine_ = 9000;   // what register 0x0342 holds
  uint32_t writtenLine_ = 9000;  // what register 0x300C holds
  uint16_t imageHeight_ = 3684;
};

}  // namespace brivo
