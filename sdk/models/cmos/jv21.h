// Jv21: the USB3 model with 4912 x 3684, 2456 x 1842 and 1228 x 922 (binned
// or skipped) and a temperature sensor, on the 18-megapixel sensor it shares
// with Jv22 (start table, temperature, gain: sensor18m.h). Speed levels set the line length; the
// sensor sends 4 columns and 2 rows more than the image, which the camera's
// FPGA cuts to the size in its registers 0 and 1, adding 4 bytes per frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/sensor18m.h"
#include "models/cmos/usb3.h"

namespace brivo {

namespace jv21 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{4912, 3684}, {2456, 1842}, {1228, 922}};
inline constexpr uint32_t kBlock = 131072;
inline constexpr uint32_t kFrameExtra = 4;

// Column end, row end and read mode [bin, skip] per index; the window starts at column and row 8.
struct Window {
  uint16_t columnEnd, rowEnd;
  uint16_t readMode[2];
};
inline constexpr Window kWindows[3] = {
    {4923, 3693, {65, 65}}, {4921, 3691, {10435, 8387}}, {4917, 3691, {10695, 8647}}};
inline constexpr uint16_t kWindowStart = 8;

// Base line length per [level][index] before the link rule.
inline constexpr uint32_t kLines[4][3] = {
    {18000, 9500, 7600}, {15000, 8000, 6600}, {12000, 6500, 5600}, {9000, 5000, 4600}};
// USB2: tenths of the table value per index.
inline constexpr uint32_t kUsb2Tenths[3] = {32, 26, 14};

constexpr uint32_t LineLength(bool usb2, bool halfClock, uint16_t level, uint8_t index) {
  const uint32_t b = kLines[level < 4 ? level : 3][index < 3 ? index : 0];
  if (usb2) return b * kUsb2Tenths[index < 3 ? index : 0] / 10;
  return halfClock ? b : 2 * b;
}

// Rounded lines of t at clock over a line of L, in extended precision; beyond
// 32 bits the count clamps there.
constexpr uint64_t RawLines(uint64_t microseconds, uint32_t clock, uint32_t line) {
  if (line == 0) return 0;
  const long double v = static_cast<long double>(clock) * static_cast<long double>(microseconds) / line + 0.5L;
  return v >= 4294967295.0L ? UINT32_MAX : static_cast<uint64_t>(v);
}

}  // namespace jv21

class CJv21 : public CUsb3Cmos {
 public:
  CJv21(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);

  void OnEvent(uint32_t code) override;
  HRESULT GetTemperature(int16_t* tenths) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override;

  HRESULT InitSensor();
  HRESULT WriteSensorTiming();
  void ApplySpeed(uint16_t level);

  bool HalfClock() const { return halfClock_ != 0; }
  uint32_t BaseLine() const { return baseLine_; }
  uint32_t CurrentLine() const { return currentLine_; }

 protected:
  uint64_t ExtraFrameBytes(uint32_t, uint32_t) const override { return jv21::kFrameExtra; }

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }

  // Set from the setter, fill-buffer and exposure threads.
  std::atomic<uint32_t> baseLine_{9000};
  std::atomic<uint32_t> currentLine_{9000};
  std::atomic<uint32_t> halfClock_{1};
};

}  // namespace brivo
