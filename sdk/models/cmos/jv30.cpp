/*
 * Programs the sensor's window, PLL, exposure and gain through register writes and reads its
 * frames over USB. A window write records the width and blanking of the line, and the exposure is
 * computed from them, so the window has to come first. timingLock_ keeps the two apart when they
 * run on different threads. Speed changes reach the PLL at once, and the helper is then told to
 * redo the exposure. The tables come from variant_, so another model can bring its own.
 */
#include "models/cmos/jv30.h"

#include <algorithm>

#include "base/clock.h"
#include "models/cmos/reg8_map.h"

namespace brivo {

using namespace reg8;

CJv30::CJv30(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv30);
}

CJv30::CJv30(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots, const jv30::Variant& variant)
    : CJv30(resolution, block, bulkEndpoint, record, id, transferSlots) {
  // Only the address is kept, so the variant must outlive the camera.
  variant_ = &variant;
}

// Uses the same limit as PixelClock, so a level above 6 gets both the fallback PLL and its clock
// of 48.
const jv30::Pll& CJv30::PllFor(uint32_t speed) const {
  return speed <= jv30::kMaxSpeed ? variant_->pll[speed] : jv30::kPllOther;
}

uint32_t CJv30::PixelClock(uint32_t resolution, uint32_t speed) const {
  if (speed > jv30::kMaxSpeed) return jv30::kPixelClockOther;
  return variant_->pixelClock[resolution < jv30::kResolutionCount ? resolution : 0][speed];
}

uint8_t CJv30::Resolution() const {
  const uint8_t r = CurrentResolution();
  return r < jv30::kResolutionCount ? r : 0;
}

// Without a helper the sensor is set up for skipping.
bool CJv30::Skip() const { return Helper() ? Helper()->SamplingMode() != 0 : true; }

HRESULT CJv30::OpenCamera(uint8_t index) {
  if (index >= jv30::kResolutionCount) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, jv30::kResolutions[index].width, jv30::kResolutions[index].height);
  HRESULT hr = bWriteSensor(kReset, 1);
  if (hr < 0) return hr;
  SleepMs(30);
  if ((hr = bWriteSensor(kReset, 0)) < 0) return hr;
  SleepMs(30);
  if ((hr = bWriteSensor(kPllControl, jv30::kPllPowerUp)) < 0) return hr;
  // The fallback PLL only brings the sensor up; SetSpeed below replaces it with the setting of the
  // stored level.
  if ((hr = bWriteSensor(kPllConfig1, jv30::kPllOther.config1[0])) < 0) return hr;
  if ((hr = bWriteSensor(kPllConfig2, jv30::kPllOther.config2)) < 0) return hr;
  SleepMs(30);
  if ((hr = bWriteSensor(kPllControl, jv30::kPllUse)) < 0) return hr;
  SleepMs(10);
  hr = bWriteSensor(73, 0);
  if (hr < 0) return hr;
  if ((hr = WriteWindow(index, RoiRect{})) < 0) return hr;
  // Forced, because the stored level equals itself and an unforced call would return without
  // writing.
  SetSpeed(Speed(), true);
  if (productId == jv30::kMatrixProduct && Helper()) {
    Helper()->SetColorMatrix(jv30::kMatrix6510);
    // The matrix is set at every start, the initial gains only once per object, so a restart does
    // not apply them again.
    if (!whiteBalanceApplied_) {
      Helper()->ApplyWhiteBalanceGain();
      whiteBalanceApplied_ = true;
    }
  }
  return S_OK;
}

void CJv30::StopCamera() {
  bWriteSensor(kReset, 1);
  SleepMs(10);
  bWriteSensor(kReset, 0);
}

// The window of a resolution, or of a region of it (the empty rectangle is the
// whole resolution).
HRESULT CJv30::WriteWindow(uint8_t index, const RoiRect& r, bool region) {
  // The index is not checked here: callers pass one already tested or taken from Resolution().
  const jv30::Window& win = variant_->windows[index];
  const auto [left, top, w, h] = WindowOf(r, jv30::kResolutions[index].width, jv30::kResolutions[index].height);
  const uint32_t s = win.scale;
  const bool skip = Skip();
  const uint16_t mode = skip ? win.skipMode : win.binMode;
  // A regionBlank of 0 means that the region uses the blanking of its sampling mode.
  const uint16_t blank = region && win.regionBlank ? win.regionBlank : skip ? win.skipBlank : win.binBlank;
  // Held until the members match the registers, so that an exposure is not computed from half of a
  // change.
  std::lock_guard<std::mutex> lock(timingLock_);
  FirstFailure hr;
  // Every write goes out even after a failure. At resolution 1 a region at left 100, top 50 of 640
  // x 480 gives row 2 x 50 + 66 = 166, column 232, and sizes 959 and 1279.
  hr(bWriteSensor(kRowStart, static_cast<uint16_t>(s * top + win.rowOffset)));
  hr(bWriteSensor(kColumnStart, static_cast<uint16_t>(s * left + win.columnOffset)));
  hr(bWriteSensor(kWindowHeight, static_cast<uint16_t>(s * h - 1)));
  hr(bWriteSensor(kWindowWidth, static_cast<uint16_t>(s * w - 1)));
  hr(bWriteSensor(kRowAddressMode, mode));
  hr(bWriteSensor(kColumnAddressMode, mode));
  hr(bWriteSensor(kHorizontalBlank, blank));
  hblank_ = blank;
  // Counted in output pixels, not in sensor columns.
  width_ = w;
  return hr.Result();
}

HRESULT CJv30::WriteSensorRoi(const RoiRect& r) {
  const HRESULT hr = WriteWindow(Resolution(), r, true);
  // The region's width changes the line time, so the old row count no longer gives the same
  // exposure.
  if (Helper()) Helper()->ForceExpoProcTime();
  return hr;
}

// The index is a parameter and the level is not stored, which lets a still run at level 0 while
// the preview's level is kept.
void CJv30::WritePll(uint16_t level, uint8_t index) {
  const jv30::Pll& p = PllFor(level);
  bWriteSensor(kPllControl, jv30::kPllPowerUp);
  bWriteSensor(kPllConfig1, p.config1[index < jv30::kResolutionCount ? index : 0]);
  bWriteSensor(kPllConfig2, p.config2);
  SleepMs(30);
  bWriteSensor(kPllControl, jv30::kPllUse);
}

void CJv30::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  WritePll(level, Resolution());
  if (Helper()) Helper()->ForceExpoProcTime();
}

HRESULT CJv30::WriteExposure(uint32_t microseconds, uint32_t level) {
  std::lock_guard<std::mutex> lock(timingLock_);
  // At resolution 0, speed 0, 94000 microseconds x 12 clocks over a line of 2592 + 2 x 468 = 3528
  // gives 320 rows.
  const uint32_t rows = jv30::ExposureRows(microseconds, PixelClock(Resolution(), level), width_, hblank_);
  // 70000 rows split into 1 in the upper word and 4464 in the lower.
  HRESULT hr = bWriteSensor(kShutterUpper, static_cast<uint16_t>(rows >> 16));
  if (hr < 0) return hr;
  return bWriteSensor(kShutterLower, static_cast<uint16_t>(rows));
}

HRESULT CJv30::SetExpoTime(uint32_t microseconds) { return WriteExposure(microseconds, Speed()); }

HRESULT CJv30::SetExpoAGain(uint16_t percent) {
  // The integer parts of g x 1.41 and g x 1.42, exactly.
  const uint16_t codes[4] = {jv30::GainCode(percent), jv30::GainCode(percent * 141u / 100),
                             jv30::GainCode(percent * 142u / 100), jv30::GainCode(percent)};
  for (int i = 0; i < 4; ++i) {
    HRESULT hr = bWriteSensor(kChannelGain[i], codes[i]);
    if (hr < 0) return hr;
  }
  return S_OK;
}

void CJv30::SetMode(uint8_t skip) {
  if (!Helper()) return;
  // Compared as flags, so 1 and 2 count as the same mode.
  if ((skip != 0) == (Helper()->SamplingMode() != 0)) return;
  Helper()->StoreSamplingMode(skip);
  const uint8_t res = Resolution();
  // The mode is already stored, so a closed camera picks it up at its next window write.
  if (res == 0 || !IsOpen()) return;
  Helper()->SelectFaultPointsForSize();
  const jv30::Window& win = variant_->windows[res];
  const uint16_t mode = skip ? win.skipMode : win.binMode;
  {
    std::lock_guard<std::mutex> lock(timingLock_);
    // At resolution 1 binning raises the blanking from 640 to 1860 and the line from 2560 to 5000
    // clocks, hence the new exposure below.
    hblank_ = skip ? win.skipBlank : win.binBlank;
    bWriteSensor(kRowAddressMode, mode);
    bWriteSensor(kColumnAddressMode, mode);
    bWriteSensor(kHorizontalBlank, static_cast<uint16_t>(hblank_));
  }
  Helper()->ForceExpoProcTime();
}

void CJv30::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index >= jv30::kResolutionCount) return;
  // Stored first, because SetSpeed and WriteExposure look the resolution up again.
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  WriteWindow(index, RoiRect{});
  if (still) {
    WritePll(0, index);  // the stored level stays
    uint32_t t = 0;
    // Level 0 here must match the PLL just written, or the rows would be counted with the wrong
    // clock.
    if (Helper() && Helper()->Pipeline8Exposure(&t)) WriteExposure(t, 0);
  } else {
    SetSpeed(Speed(), true);
  }
  bWriteSensor(kRestart, 1);
}

int32_t CJv30::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                         const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  uint64_t total = static_cast<uint64_t>(width) * height;
  if (region && (region->right > region->left) && (region->bottom > region->top))
    total = static_cast<uint64_t>(region->right - region->left) * static_cast<uint64_t>(region->bottom - region->top);
  // 82944 is 32 rows of 2592; a width of 1280 gives 81920.
  uint64_t block = width == 2592 ? 82944 : static_cast<uint64_t>(width) * 64;
  block = std::min<uint64_t>(block, blockLength);  // blocks never exceed the transfer buffers
  // A zero width or a total beyond 32 bits reads nothing.
  if (block == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                      nullptr);
}

RoiRect CJv30::AlignRoi(const RoiRect& r) {
  const uint8_t res = Resolution();
  const int32_t m = variant_->windows[res].align;
  const int32_t width = jv30::kResolutions[res].width;
  RoiRect a = r;
  // With alignment 8, left 13 becomes 8 and right 101 becomes 104; negative edges become 0 first.
  a.left = std::max(r.left, 0) / m * m;
  a.right = (std::max(r.right, 0) + m - 1) / m * m;
  if (a.right > width) a.right = width;
  return a;
}

uint32_t CJv30::GetMaxFrameRate(uint32_t resolution) {
  return resolution < jv30::kResolutionCount ? variant_->windows[resolution].maxFrameRate : 1;
}

}  // namespace brivo
