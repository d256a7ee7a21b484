// Jv30: the 5-megapixel sensor of the CMOS family (2592 x 1944, 1280 x 960
// and 640 x 480 by skipping or binning). The pixel clock is a PLL setting per
// speed level and resolution, written at once.
#pragma once
#include <cstdint>
#include <mutex>

#include "models/cmos/cmos.h"

namespace brivo {

namespace jv30 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{2592, 1944}, {1280, 960}, {640, 480}};
inline constexpr uint32_t kResolutionCount = 3;
inline constexpr uint16_t kMaxSpeed = 6;

// Window geometry per resolution: origin, sensor rows and columns per output
// pixel, the address mode and horizontal blanking of each sampling mode, the
// region alignment.
struct Window {
  uint16_t rowOffset, columnOffset;
  uint16_t scale;
  uint16_t skipMode, binMode;
  uint16_t skipBlank, binBlank;
  uint16_t align;
  uint32_t maxFrameRate;
  uint16_t regionBlank = 0;  // blanking of a region write where it differs from the resolution's
};
inline constexpr Window kWindows[3] = {
    {54, 16, 1, 0, 0, 468, 468, 2, 5},
    {66, 32, 2, 1, 17, 640, 1860, 4, 18},
    {66, 32, 4, 3, 51, 500, 1680, 8, 60},
};

// PLL per speed level: configuration 1 by resolution, configuration 2.
struct Pll {
  uint16_t config1[3];
  uint16_t config2;
};
inline constexpr Pll kPll[7] = {
    {{0x1801, 0x1C01, 0x1C01}, 23}, {{0x1C01, 0x1E01, 0x1E01}, 23}, {{0x1001, 0x1401, 0x1601}, 11},
    {{0x1201, 0x1601, 0x1801}, 11}, {{0x1501, 0x1801, 0x1A01}, 11}, {{0x1801, 0x1C01, 0x1E01}, 11},
    {{0x1401, 0x1C01, 0x1E01}, 7},
};
inline constexpr Pll kPllOther = {{0x1001, 0x1001, 0x1001}, 3};
inline constexpr uint16_t kPllPowerUp = 0x51;
inline constexpr uint16_t kPllUse = 0x53;

// Pixel clocks per microsecond that those PLL settings give, by resolution and speed.
inline constexpr uint16_t kPixelClock[3][7] = {
    {12, 14, 16, 18, 21, 24, 30},
    {14, 15, 20, 22, 24, 28, 42},
    {14, 15, 22, 24, 26, 30, 45},
};
inline constexpr uint16_t kPixelClockOther = 48;  // the fallback PLL: 24 MHz x 16 / (2 x 4)

constexpr const Pll& PllFor(uint32_t speed) { return speed <= kMaxSpeed ? kPll[speed] : kPllOther; }
constexpr uint32_t PixelClock(uint32_t resolution, uint32_t speed) {
  return speed <= kMaxSpeed ? kPixelClock[resolution < kResolutionCount ? resolution : 0][speed] : kPixelClockOther;
}

// Rows of integration; the count spans the upper and the lower shutter word.
constexpr uint32_t ExposureRows(uint64_t microseconds, uint32_t clock, uint32_t width, uint32_t hblank) {
  const uint64_t d = width + 2ull * hblank;
  if (d == 0) return 0;
  const uint64_t rows = (microseconds * clock + d / 2) / d;
  return rows > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(rows);
}

constexpr uint16_t GainCode(uint32_t x) { return static_cast<uint16_t>(256 + x * 12 / 100); }

// What a model on this sensor brings of its own: window grid, PLL and clock tables.
struct Variant {
  const Window* windows;  // kResolutionCount entries
  const Pll* pll;         // kMaxSpeed + 1 entries
  const uint16_t (*pixelClock)[kMaxSpeed + 1];
};
inline constexpr Variant kJv30 = {kWindows, kPll, kPixelClock};

// The colour matrix of the first product id's optics.
inline constexpr uint16_t kMatrixProduct = 0x6510;
inline constexpr double kMatrix6510[9] = {2.05365,  -1.15287,  0.099221, -0.420908, 1.83723,
                                          -0.41632, -0.180996, -1.2638,  2.4448};

}  // namespace jv30

class CJv30 : public CCmos {
 public:
  CJv30(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);
  // A model on the same sensor with tables of its own.
  CJv30(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots, const jv30::Variant& variant);

  // Camera operations.
  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);

  // Pipeline hooks.
  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  // Sampling mode: 1 skip, 0 bin.
  void SetMode(uint8_t skip);
  // Blocks of 82944 bytes for the full width, else 64 rows; the region's
  // area, else width x height.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

  // Device operations.
  RoiRect AlignRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override;
  HRESULT WriteSensorRoi(const RoiRect& r) override;

  uint32_t HorizontalBlank() const { return hblank_; }
  uint32_t WindowWidth() const { return width_; }

 private:
  uint8_t Resolution() const;
  bool Skip() const;
  const jv30::Pll& PllFor(uint32_t speed) const;
  uint32_t PixelClock(uint32_t resolution, uint32_t speed) const;
  HRESULT WriteWindow(uint8_t index, const RoiRect& r, bool region = false);
  void WritePll(uint16_t level, uint8_t index);
  HRESULT WriteExposure(uint32_t microseconds, uint32_t level);

  // Guards the line members and the window and blanking they describe: the
  // grabber rewrites the window while auto exposure writes the integration time.
  std::mutex timingLock_;
  uint32_t hblank_ = 0;
  uint32_t width_ = 0;
  bool whiteBalanceApplied_ = false;
  const jv30::Variant* variant_ = &jv30::kJv30;  // the first open hands the initial gains to the pipeline
};

}  // namespace brivo
