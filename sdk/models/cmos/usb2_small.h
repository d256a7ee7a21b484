// The small USB2 models of the CMOS family: Jv26 (640 x 480), Jv27
// (1280 x 1024, a paged register map on requests 18/19) and Jv28
// (1600 x 1200 with a cropped-window mode). Each sensor has a clock control,
// a shutter counted in lines (register 9) and four channel gains; their
// numbers are the tables below, their programming the small classes after.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

namespace usb2small {

// Gain code of a percentage: c = k x, then one of up to three ranges of c
// (c + add, halved + add, quartered + add); anything else takes the fallback.
struct GainRange {
  uint32_t low, high;
  uint8_t shift;
  uint16_t add;
};
struct GainRule {
  double k;
  GainRange ranges[3];
  uint16_t fallback;
};

// The channel registers get the code of a multiple of the gain (1 for both greens).
struct ChannelMultiples {
  double green1, blue, red, green2;
};

constexpr uint16_t GainCode(const GainRule& rule, uint32_t percent) {
  const uint32_t c = static_cast<uint32_t>(rule.k * percent);
  for (const GainRange& r : rule.ranges)
    if (r.high != 0 && c >= r.low && c <= r.high) return static_cast<uint16_t>((c >> r.shift) + r.add);
  return rule.fallback;
}

// The multiple of the gain formed without rounding, truncated toward zero.
constexpr uint32_t Multiple(uint32_t percent, double m) {
  return static_cast<uint32_t>(static_cast<long double>(percent) * static_cast<long double>(m));
}

inline constexpr uint16_t kChipId = 0;
inline constexpr uint16_t kReadMode = 32;
inline constexpr uint16_t kPage = 240;  // Jv27's page select

struct Size {
  uint16_t width, height;
};

}  // namespace usb2small

namespace jv26 {
inline constexpr usb2small::Size kResolutions[2] = {{640, 480}, {320, 240}};
inline constexpr uint16_t kChipId = 0x8243;
// clang-format off
inline constexpr uint16_t kStartTable[] = {13, 1, kTablePause, 100, 13, 0, kTablePause, 100, 7, 0x3002};
// clang-format on
inline constexpr uint16_t kReadMode[2] = {0x1000, 0x1018};
inline constexpr uint16_t kClock[3] = {2, 1, 0};  // register 10 per level
// Line length per resolution and level at 24 clocks a microsecond.
inline constexpr uint32_t kLine[2][3] = {{3536, 2652, 1768}, {2256, 1692, 1128}};
inline constexpr usb2small::GainRule kGain = {0.40, {{32, 127, 0, 0}, {128, 255, 1, 128}, {256, 512, 2, 384}}, 40};
inline constexpr usb2small::ChannelMultiples kChannels = {1.0, 1.46, 1.31, 1.0};
inline constexpr uint32_t kMaxFrameRate[2] = {30, 80};
}  // namespace jv26

namespace jv27 {
inline constexpr usb2small::Size kResolutions[3] = {{1280, 1024}, {640, 512}, {320, 256}};
// clang-format off
inline constexpr uint16_t kStartTable[] = {
    240, 0, 13, 0x0009, kTablePause, 50, 13, 0x0029, kTablePause, 50, 13, 0x0008, kTablePause, 100,
    48, 0x0400, 95, 0, 240, 1, 6, 0x0010, 58, 0x0600, 155, 0x1602, 76, 1, 77, 1, 240, 0, 200, 0x9F0B,
};
// Row count, column count, read-out mode and horizontal blanking.
inline constexpr uint16_t kIndexTables[3][8] = {
    {3, 1024, 4, 1280, 32, 0x0000, 5, 388},
    {3, 1024, 4, 1280, 32, 0x000C, 5, 1028},
    {3, 1024, 4, 1280, 32, 0x0030, 5, 1348},
};
// clang-format on
inline constexpr uint8_t kClockRequest = 10;  // wIndex 2 slow, 3 fast
inline constexpr uint32_t kLine[2] = {3352, 1676};
inline constexpr usb2small::GainRule kGain = {0.44, {{1, 127, 0, 0}, {128, 255, 1, 128}, {256, 511, 2, 384}}, 44};
inline constexpr usb2small::ChannelMultiples kChannels = {1.0, 1.41, 1.38, 1.0};
inline constexpr uint32_t kMaxFrameRate[3] = {15, 26, 50};
}  // namespace jv27

namespace jv28 {
inline constexpr usb2small::Size kResolutions[2] = {{1600, 1200}, {800, 600}};
// clang-format off
inline constexpr uint16_t kStartTable[] = {
    10, 0x8000, 13, 1, kTablePause, 30, 13, 0, kTablePause, 30, 1, 21, 2, 33, 32, 0, 30, 0x8040, 78, 0x0030, 73, 0,
};
inline constexpr uint16_t kFullField[] = {1, 188, 2, 256, 3, 1199, 4, 1599};
// clang-format on
inline constexpr uint16_t kFirstRow = 188, kFirstColumn = 256;
inline constexpr int32_t kMaxOffsetX = 800, kMaxOffsetY = 600;
struct Timing {
  uint16_t hblank[2];  // register 5 at index 0 and 1
  uint16_t clock;      // register 10
  uint32_t line[3];    // index 0, index 1 whole field, index 1 cropped; 48 clocks a microsecond
};
inline constexpr Timing kTiming[6] = {
    {{899, 349}, 0x8002, {11472, 7376, 6072}}, {{1199, 699}, 0x8001, {6336, 4388, 3736}},
    {{899, 349}, 0x8001, {5736, 3688, 3036}},  {{1499, 999}, 0x8000, {3468, 2494, 2168}},
    {{1199, 699}, 0x8000, {3168, 2194, 1868}}, {{899, 349}, 0x8000, {2868, 1844, 1518}},
};
inline constexpr uint16_t kVerticalBlank[2] = {100, 150};
inline constexpr usb2small::GainRule kGain = {0.15, {{1, 63, 0, 256}, {64, 127, 1, 320}, {0, 0, 0, 0}}, 271};
inline constexpr uint32_t kMaxFrameRate[2] = {12, 30};
}  // namespace jv28

// What the three share: the frame read in blocks of whole lines, the clamped
// table lookups and the four-channel gain write.
class CSmallUsb2 : public CCmos {
 public:
  CSmallUsb2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots, uint32_t blockLines);

  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  // width x height bytes in blocks of the model's line count.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

 protected:
  HRESULT WriteGains(const usb2small::GainRule& rule, const usb2small::ChannelMultiples& m, uint16_t percent);
  static uint32_t Pick(const uint32_t* values, uint32_t count, uint32_t index) {
    return values[index < count ? index : count - 1];
  }

 private:
  uint32_t blockLines_;
};

class CJv26 : public CSmallUsb2 {
 public:
  CJv26(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t, bool) {}
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return Pick(jv26::kMaxFrameRate, 2, resolution); }
};

class CJv27 : public CSmallUsb2 {
 public:
  CJv27(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
  uint8_t GetSensorReadRequest() override { return 18; }
  uint8_t GetSensorWriteRequest() override { return 19; }
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t, bool) {}
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return Pick(jv27::kMaxFrameRate, 3, resolution); }
};

class CJv28 : public CSmallUsb2 {
 public:
  CJv28(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  uint32_t GetMaxFrameRate(uint32_t resolution) override { return Pick(jv28::kMaxFrameRate, 2, resolution); }

  void WriteSensorTiming(uint16_t level);
  uint16_t CalcExpoLines(uint32_t microseconds, uint16_t level) const;
  void WriteSensorWindow();

  // The cropped-window mode of index 1: an 800 x 600 window at the offset.
  void SetCropWindow(bool on, int32_t x, int32_t y);
  void CropWindow(int32_t* on, int32_t* x, int32_t* y) const;

 private:
  std::atomic<bool> crop_{false};
  std::atomic<int32_t> cropX_{0}, cropY_{0};
};

}  // namespace brivo
