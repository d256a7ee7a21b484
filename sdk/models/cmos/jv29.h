// Jv29: the 3-megapixel sensor of the CMOS family (2048 x 1536, 1024 x 768
// binned 2, 680 x 510 binned 3). The pixel clock is a divider per speed level;
// a speed change is deferred to the grabber's next region step.
#pragma once
#include <cstdint>
#include <mutex>

#include "models/cmos/cmos.h"

namespace brivo {

namespace jv29 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{2048, 1536}, {1024, 768}, {680, 510}};
inline constexpr uint32_t kResolutionCount = 3;
inline constexpr uint16_t kMaxSpeed = 5;

// The sensor's reset pulse and fixed settings.
// clang-format off
inline constexpr uint16_t kInitTable[] = {
    0x000A, 0x8000,
    0x000D, 0x0001, kTablePause, 10,
    0x000D, 0x0000, kTablePause, 10,
    0x0001, 0x0015,
    0x0002, 0x0021,
    0x0020, 0x0000,
    0x001E, 0x8040,
    0x004E, 0x0030,
    0x0049, 0x0000,
};
// clang-format on

// Still capture: the full sensor window with the resolution's binning, the slowest clock.
inline constexpr uint16_t kStillTables[3][14] = {
    {0x0001, 0x0014, 0x0002, 0x0020, 0x0003, 0x05FF, 0x0004, 0x07FF, 0x0022, 0x0000, 0x0023, 0x0000, 0x000A, 0x8002},
    {0x0001, 0x0014, 0x0002, 0x0020, 0x0003, 0x05FF, 0x0004, 0x07FF, 0x0022, 0x0011, 0x0023, 0x0011, 0x000A, 0x8002},
    {0x0001, 0x0016, 0x0002, 0x0024, 0x0003, 0x05F9, 0x0004, 0x07F7, 0x0022, 0x0022, 0x0023, 0x0022, 0x000A, 0x8002},
};

struct Blanking {
  uint16_t horizontal, vertical;
};
// Clocking per speed level: the pixel-clock register and the blanking for
// resolution 0 and for the binned resolutions.
struct Clocking {
  uint16_t pixelClock;
  Blanking full, binned;
  uint16_t divider;  // master clocks per pixel clock
};
inline constexpr Clocking kClocking[6] = {
    {0x8002, {899, 100}, {349, 150}, 4},  {0x8001, {1299, 150}, {449, 200}, 2}, {0x8001, {899, 100}, {349, 150}, 2},
    {0x8000, {1299, 200}, {549, 250}, 1}, {0x8000, {1099, 150}, {449, 200}, 1}, {0x8000, {899, 100}, {349, 150}, 1},
};
inline constexpr Blanking kStillBlanking[3] = {{899, 100}, {349, 150}, {349, 150}};

// Window geometry per resolution: sensor rows and columns per output pixel,
// the window origin, the address mode, the region alignment and the
// exposure line terms.
struct Window {
  uint16_t scale;
  uint16_t rowOffset, columnOffset;
  uint16_t addressMode;
  uint16_t align;
  uint16_t lineBase, minLine;
  uint32_t maxFrameRate;
};
inline constexpr Window kWindows[3] = {
    {1, 20, 32, 0x00, 1, 369, 647, 11},
    {2, 20, 32, 0x11, 2, 695, 1305, 30},
    {3, 22, 36, 0x22, 6, 1013, 1947, 43},
};

inline constexpr uint32_t kMasterClockMHz = 48;

// Rows of integration and the horizontal blanking that the line needs. The
// integration register has 16 bits: when the count does not fit, the line is
// doubled (through the blanking) and the count halved until it fits.
struct ExposurePlan {
  uint16_t rows;
  uint32_t horizontalBlank;
};
constexpr ExposurePlan PlanExposure(uint64_t microseconds, uint32_t resolution, uint32_t speed, uint32_t hblank,
                                    uint32_t width) {
  const Window& w = kWindows[resolution < kResolutionCount ? resolution : 0];
  const uint64_t divider = kClocking[speed <= kMaxSpeed ? speed : kMaxSpeed].divider;
  uint64_t line = hblank + width + w.lineBase;
  if (line < w.minLine) line = w.minLine;
  uint64_t blank = hblank;
  for (;;) {
    const uint64_t l = line * divider;
    const uint64_t rows = (microseconds * kMasterClockMHz + l / 2) / l;
    if (rows <= 0xFFFF) return {static_cast<uint16_t>(rows), static_cast<uint32_t>(blank)};
    const uint64_t longer = 2 * line - width - w.lineBase;
    if (longer > 0xFFFF) return {0xFFFF, static_cast<uint32_t>(blank)};  // beyond the blanking register
    line *= 2;
    blank = longer;
  }
}

constexpr uint16_t GainCode(uint32_t percent) {
  const uint32_t c = percent * 15 / 100;
  return static_cast<uint16_t>(percent <= 426 ? 256 + c : c / 2 + 320);
}

}  // namespace jv29

class CJv29 : public CCmos {
 public:
  CJv29(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
  // A model on the same sensor with blanking of its own per speed level.
  CJv29(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots, const jv29::Clocking (&clocking)[jv29::kMaxSpeed + 1]);

  // Camera operations.
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // Pipeline hooks.
  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  // Rows for the time at the helper's speed to register 9.
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  // Stores the level and leaves the clocking to the next region step.
  void SetSpeed(uint16_t level, bool force);
  // Blocks of 64 rows of the frame width; the region's area, else width x height.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

  // Device operations.
  RoiRect AlignRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;

  uint16_t HorizontalBlank() const { return hblank_; }
  uint16_t WindowWidth() const { return width_; }

 private:
  uint8_t Resolution() const;
  const jv29::Clocking* clocking_ = jv29::kClocking;
  HRESULT WriteExposure(uint32_t microseconds, uint32_t speed);

  // Guards the line members and the blanking they describe: the grabber
  // rewrites the window while auto exposure writes the integration time.
  std::mutex timingLock_;
  uint16_t hblank_ = 0;
  uint16_t width_ = 0;
  uint32_t programmedBlank_ = 0;  // what register 5 holds: the table's blanking, or a longer line's
};

}  // namespace brivo
