// Jv18 (3328 x 2548, 1664 x 1272) and Jv19 (3584 x 2746, 1792 x 1372,
// 896 x 680): one USB3 sensor with the same start table, PLL steps and gains,
// binned or skipped below full resolution. The models are their windows and
// line lengths; Jv19 keeps a doubled line length as its base.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/usb3.h"

namespace brivo {

namespace jv18 {

inline constexpr uint32_t kClock[4] = {50, 60, 70, 80};  // MHz per speed level
inline constexpr uint16_t kMultiplier[4] = {40, 48, 56, 64};

inline constexpr uint16_t kStartTable[] = {
    0x0100, 0x0000, 0x0104, 0x0100, 0x0300, 0x0004, 0x0302, 0x0001, 0x0308, 0x0008, 0x030A, 0x0001, 0x0304,
    0x0004, 0x0306, 0x0040, 0x0104, 0x0000, 0x316C, 0x0429, 0x3174, 0x8000, 0x3E40, 0xDC05, 0x3E42, 0x6E22,
    0x3E44, 0xDC22, 0x3E46, 0xFF00, 0x3ED4, 0xF998, 0x3ED6, 0x9789, 0x3EDE, 0xE424, 0x3EE0, 0xA43F, 0x3EE2,
    0xA4B7, 0x3EEC, 0x1C21, 0x31AE, 0x0301, 0x301A, 0x0010, 0x3064, 0x0805, 0x301E, 0x00A8};

struct Window {
  uint16_t columnStart, columnEnd, rowStart, rowEnd;
  uint16_t width, height;  // the sensor's output
  uint16_t readMode[2];    // bin, skip
  uint16_t frameLength;
};

// A model: its image sizes and, per index, the window and base line length
// of each link ([USB3, USB2]); lines are [bin, skip].
struct Model {
  uint8_t resolutions;
  uint16_t width[3], height[3];
  Window window[3][2];
  uint32_t line[3][2][2];
  uint32_t maxFrameRate[3];
  bool keepDoubledBase;  // the exposure's doubled line length becomes the base
};

inline constexpr Model kJv18 = {
    2,
    {3328, 1664},
    {2548, 1272},
    {{{72, 3399, 8, 2555, 3328, 2548, {577, 577}, 2800}, {72, 3399, 8, 2557, 3328, 2550, {577, 577}, 2800}},
     {{72, 3397, 8, 2549, 1664, 1272, {1731, 707}, 1500}, {72, 3397, 8, 2557, 1664, 1276, {1731, 707}, 1500}}},
    {{{3470, 3470}, {7800, 7800}}, {{3400, 2040}, {4000, 4000}}},
    {9, 26, 26},
    false};

inline constexpr Window kJv19Windows[3] = {{72, 3655, 8, 2753, 3584, 2746, {577, 577}, 3000},
                                           {72, 3653, 8, 2749, 1792, 1372, {1731, 707}, 1600},
                                           {72, 3649, 8, 2721, 896, 680, {1991, 967}, 1000}};
inline constexpr Model kJv19 = {
    3,
    {3584, 1792, 896},
    {2746, 1372, 680},
    {{kJv19Windows[0], kJv19Windows[0]}, {kJv19Windows[1], kJv19Windows[1]}, {kJv19Windows[2], kJv19Windows[2]}},
    {{{3720, 3720}, {8000, 8000}}, {{3400, 2040}, {4200, 4200}}, {{1700, 1200}, {2100, 2100}}},
    {8, 26, 70},
    true};

// Lines of t at clock over a line of L: (t x clock - 1010) / L, 0 below the offset.
constexpr uint64_t RawLines(uint64_t microseconds, uint32_t clock, uint32_t line) {
  const uint64_t ticks = microseconds * clock;
  if (line == 0 || ticks < 1010) return 0;
  return (ticks - 1010) / line;
}

}  // namespace jv18

class CJv18Family : public CUsb3Cmos {
 public:
  CJv18Family(const jv18::Model& sensor, const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint,
              const PylvexModel* record, const char* id, uint32_t transferSlots);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);

  void OnEvent(uint32_t code) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return model_.maxFrameRate[resolution < 2 ? resolution : 2];
  }

  HRESULT InitSensor();
  void WriteSensorTiming();
  void InitLineLength();
  void ApplySpeed(uint16_t level);
  // Lines of the exposure; writes a changed line length itself.
  uint32_t CalcExpoLines(uint32_t microseconds, uint16_t level);

  uint32_t BaseLine() const { return baseLine_; }
  uint32_t CurrentLine() const { return currentLine_; }

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }

  const jv18::Model& model_;
  // Set from the setter, fill-buffer and exposure threads.
  std::atomic<uint32_t> baseLine_{14880};
  std::atomic<uint32_t> currentLine_{14880};
};

class CJv18 : public CJv18Family {
 public:
  CJv18(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

 protected:
  // On a USB2 link the sensor sends 2 rows more at full size, 4 at 1664 wide.
  uint64_t ExtraFrameBytes(uint32_t width, uint32_t height) const override;
};

class CJv19 : public CJv18Family {
 public:
  CJv19(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
};

}  // namespace brivo
