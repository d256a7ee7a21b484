// Jv31, Jv32 and Jv33: the USB2 models of the 8 to 10 megapixel sensor
// (16-bit register numbers, a programmable window, 2x and 4x bin or skip
// read-out, a programmable line length). One algorithm; each model is its
// number set below. Speed and mode changes wait for the grabber's next
// region step, which rewrites window and timing.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

namespace mp8 {

// Registers of the sensor map.
inline constexpr uint16_t kChipId = 0x0000;
inline constexpr uint16_t kMode = 0x0100;
inline constexpr uint16_t kSoftReset = 0x0103;
inline constexpr uint16_t kHold = 0x0104;  // 0x0100 holds the grouped writes, 0 releases them
inline constexpr uint16_t kPllMultiplier = 0x0306;
inline constexpr uint16_t kFirstColumn = 0x0344, kFirstRow = 0x0346, kLastColumn = 0x0348, kLastRow = 0x034A;
inline constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E;
inline constexpr uint16_t kScalingMode = 0x0400, kScaleFactor = 0x0404;
inline constexpr uint16_t kFrameLength = 0x300A, kLineLength = 0x300C, kExposure = 0x3012;
inline constexpr uint16_t kReadTiming = 0x3016, kControl = 0x301A, kReadMode = 0x3040;
inline constexpr uint16_t kGains[4] = {0x3056, 0x3058, 0x305A, 0x305C};

inline constexpr uint8_t kChipIdHigh = 0x2C;
inline constexpr int32_t kChipPollMs = 30;
inline constexpr int32_t kChipWaitMs = 2000;
inline constexpr uint16_t kStreaming = 0x10DE;

// Clock set-up: the PLL multiplier goes between the two halves.
// clang-format off
inline constexpr uint16_t kClockHead[] = {0x0100, 0, 0x0104, 0x0100, 0x0300, 4, 0x0302, 1, 0x0308, 8, 0x030A, 1, 0x0304, 4};
inline constexpr uint16_t kClockTail[] = {0x31AE, 0x0301, 0x3064, 0x0805, 0x3170, 0x0071, 0x301A, 0x10DE};
// clang-format on

struct Size {
  uint16_t width, height;
};
// Sensor column and row of an output edge: scale x edge + offset.
struct Window {
  uint16_t firstColumn, lastColumn, firstRow, lastRow;
};
struct Model {
  Size res[3];
  Window window[3];
  uint16_t index2Line[6];  // added to 2W at index 2, per speed level
  bool fastIndex2;         // PLL multiplier 40 and the 60 MHz clock at index 2
};

inline constexpr uint16_t kReduction[3] = {1, 2, 4};
inline constexpr uint16_t kFrameExtra[3] = {143, 226, 216};
inline constexpr uint16_t kLineExtra[2][6] = {{3000, 2500, 2000, 1500, 1000, 440}, {2000, 1800, 1500, 1200, 800, 416}};
inline constexpr uint16_t kStillFrameLength[3] = {2891, 1600, 900};
inline constexpr uint32_t kMaxFrameRate[3] = {2, 8, 27};

inline constexpr Model kJv31 = {{{3264, 2448}, {1600, 1200}, {800, 600}},
                                {{232, 231, 158, 157}, {156, 153, 104, 101}, {96, 89, 54, 47}},
                                {1200, 1000, 800, 700, 600, 450},
                                true};
inline constexpr Model kJv32 = {{{3488, 2616}, {1744, 1308}, {872, 654}},
                                {{120, 119, 74, 73}, {84, 81, 48, 45}, {60, 53, 28, 21}},
                                {1200, 1000, 800, 600, 500, 400},
                                false};
inline constexpr Model kJv33 = {{{3584, 2748}, {1792, 1374}, {896, 684}},
                                {{72, 71, 8, 7}, {80, 77, 16, 13}, {80, 73, 12, 5}},
                                {1200, 1000, 800, 600, 400, 208},
                                false};

// Read-out mode words (0x3040, 0x3016) of an index and sampling mode.
struct ReadOut {
  uint16_t mode, timing;
};
constexpr ReadOut ReadOutOf(uint8_t index, bool skip) {
  if (index == 0) return {0x0041, 0x0121};
  const uint16_t mode = index == 1 ? (skip ? 0x00C3 : 0x04C3) : (skip ? 0x01C7 : 0x05C7);
  return {mode, static_cast<uint16_t>(skip ? 0x0121 : 0x0222)};
}

// The line length of an output width at a speed level (16-bit arithmetic).
constexpr uint16_t LineLength(const Model& m, uint8_t index, uint16_t level, uint32_t width, bool skip) {
  const uint16_t s = level > 5 ? 5 : level;
  const uint32_t extra = index == 0 ? kLineExtra[0][s] : index == 1 ? kLineExtra[1][s] : m.index2Line[s];
  uint32_t line = 2 * width + extra;
  if (index == 0) {
    line = std::max<uint32_t>({line, 1648, width / 2 + 1134});
  } else {
    line = std::max<uint32_t>({line, skip ? 1134u : 1132u, width / 2 + (skip ? 1648u : 1632u)});
  }
  return static_cast<uint16_t>(line);
}

}  // namespace mp8

class C8mpSensor : public CCmos {
 public:
  C8mpSensor(const mp8::Model& numbers, const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint,
             const PylvexModel* record, const char* id, uint32_t transferSlots);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  // Stores the level and leaves window and timing to the next region step.
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

  uint32_t GetMaxFrameRate(uint32_t resolution) override { return mp8::kMaxFrameRate[resolution < 2 ? resolution : 2]; }
  HRESULT WriteSensorRoi(const RoiRect& r) override;

  uint16_t LineLengthMember() const { return line_; }

 protected:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }

  const mp8::Model& m_;
  std::atomic<uint16_t> line_;  // the value last written to the line-length register
};

class CJv31 : public C8mpSensor {
 public:
  CJv31(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : C8mpSensor(mp8::kJv31, resolution, block, bulkEndpoint, record, id, transferSlots) {
    BRIVO_DEVICE_CLASS(CJv31);
  }
};
class CJv32 : public C8mpSensor {
 public:
  CJv32(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : C8mpSensor(mp8::kJv32, resolution, block, bulkEndpoint, record, id, transferSlots) {
    BRIVO_DEVICE_CLASS(CJv32);
  }
};
class CJv33 : public C8mpSensor {
 public:
  CJv33(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : C8mpSensor(mp8::kJv33, resolution, block, bulkEndpoint, record, id, transferSlots) {
    BRIVO_DEVICE_CLASS(CJv33);
  }
};

}  // namespace brivo
