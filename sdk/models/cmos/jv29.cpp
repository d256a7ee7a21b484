/*
 * Programs the sensor's window, pixel clock, blanking, shutter and gain, and reads its frames over
 * USB. WriteSensorRoi is the central step: it sets window and clocking together for the current
 * index and speed, and records the blanking and width from which WriteExposure plans. SetSpeed
 * stores a level and leaves the programming to a later region write, while a still resolution
 * change writes its own tables at once. The timing members are shared and guarded by timingLock_.
 */
#include "models/cmos/jv29.h"

#include <algorithm>

#include "base/clock.h"
#include "models/cmos/reg8_map.h"

namespace brivo {

using namespace reg8;

CJv29::CJv29(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv29);
}

// The array reference fixes the table at kMaxSpeed + 1 entries, so another length does not
// compile; WriteSensorRoi clamps its index to match.
CJv29::CJv29(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots, const jv29::Clocking (&clocking)[jv29::kMaxSpeed + 1])
    : CJv29(resolution, block, bulkEndpoint, record, id, transferSlots) {
  clocking_ = clocking;
}

// Falls back to index 0, so the result can index the per-resolution tables without a further
// check.
uint8_t CJv29::Resolution() const {
  const uint8_t r = CurrentResolution();
  return r < jv29::kResolutionCount ? r : 0;
}

HRESULT CJv29::OpenCamera(uint8_t index) {
  if (index >= jv29::kResolutionCount) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, jv29::kResolutions[index].width, jv29::kResolutions[index].height);
  HRESULT hr = WriteSensorTable(jv29::kInitTable, static_cast<uint32_t>(std::size(jv29::kInitTable)));
  if (hr < 0) return hr;
  return ReapplyRoi(this, 0, 0);  // window and clocking through WriteSensorRoi
}

void CJv29::StopCamera() { bWriteSensor(kReset, 1); }

HRESULT CJv29::WriteSensorRoi(const RoiRect& r) {
  const uint8_t res = Resolution();
  const jv29::Window& win = jv29::kWindows[res];
  const auto [left, top, w, h] = WindowOf(r, jv29::kResolutions[res].width, jv29::kResolutions[res].height);
  const uint32_t s = win.scale;
  std::unique_lock<std::mutex> lock(timingLock_);
  // A failed write does not stop the ones after it.
  FirstFailure hr;
  hr(bWriteSensor(kRowStart, static_cast<uint16_t>(s * top + win.rowOffset)));
  hr(bWriteSensor(kColumnStart, static_cast<uint16_t>(s * left + win.columnOffset)));
  // Size registers take the last offset, not the count: at scale 2, a height of 100 image rows is
  // written as 199.
  hr(bWriteSensor(kWindowHeight, static_cast<uint16_t>(s * h - 1)));
  hr(bWriteSensor(kWindowWidth, static_cast<uint16_t>(s * w - 1)));
  hr(bWriteSensor(kRowAddressMode, win.addressMode));
  hr(bWriteSensor(kColumnAddressMode, win.addressMode));
  const jv29::Clocking& c = clocking_[std::min<uint16_t>(Speed(), jv29::kMaxSpeed)];
  const jv29::Blanking& b = res == 0 ? c.full : c.binned;
  hr(bWriteSensor(kPixelClock, c.pixelClock));
  hr(bWriteSensor(kHorizontalBlank, b.horizontal));
  hr(bWriteSensor(kVerticalBlank, b.vertical));
  // Two copies of the blanking: hblank_ is the base for exposure plans, programmedBlank_ the value
  // in the register, which a long exposure may raise.
  hblank_ = b.horizontal;
  width_ = static_cast<uint16_t>(w);
  programmedBlank_ = b.horizontal;
  // Released before the helper is asked for a new exposure, because WriteExposure takes the same
  // mutex, and a std::mutex cannot be locked twice by one thread.
  lock.unlock();
  if (Helper()) Helper()->ForceExpoProcTime();
  return hr.Result();
}

HRESULT CJv29::WriteExposure(uint32_t microseconds, uint32_t level) {
  std::lock_guard<std::mutex> lock(timingLock_);
  const jv29::ExposurePlan p = jv29::PlanExposure(microseconds, Resolution(), level, hblank_, width_);
  if (p.horizontalBlank != programmedBlank_) {
    HRESULT hr = bWriteSensor(kHorizontalBlank, static_cast<uint16_t>(p.horizontalBlank));
    if (hr < 0) return hr;
    // Reached only after a successful write, so a failed blanking change is attempted again next
    // time.
    programmedBlank_ = p.horizontalBlank;
  }
  return bWriteSensor(kShutterLower, p.rows);
}

HRESULT CJv29::SetExpoTime(uint32_t microseconds) { return WriteExposure(microseconds, Speed()); }

HRESULT CJv29::SetExpoAGain(uint16_t percent) {
  const uint16_t code = jv29::GainCode(percent);
  for (uint16_t reg : kChannelGain) {
    HRESULT hr = bWriteSensor(reg, code);
    if (hr < 0) return hr;
  }
  return S_OK;
}

void CJv29::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  // No sensor write happens here; WriteSensorRoi picks the clock and blanking of the stored level
  // when it runs.
  MarkRoiPending();
}

void CJv29::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index >= jv29::kResolutionCount) return;
  // Stored before any exposure is written, since WriteExposure plans with the current index.
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  if (still) {
    {
      // This scope ends before WriteExposure below, which locks the same mutex and would otherwise
      // deadlock.
      std::lock_guard<std::mutex> lock(timingLock_);
      WriteSensorTable(jv29::kStillTables[index], static_cast<uint32_t>(std::size(jv29::kStillTables[index])));
      const jv29::Blanking& b = jv29::kStillBlanking[index];
      bWriteSensor(kHorizontalBlank, b.horizontal);
      bWriteSensor(kVerticalBlank, b.vertical);
      hblank_ = b.horizontal;
      width_ = jv29::kResolutions[index].width;
      programmedBlank_ = b.horizontal;
    }
    SleepMs(5);
    uint32_t t = 0;
    // The still is planned at level 0 whatever the current speed, and its exposure is in place
    // before the restart.
    if (Helper() && Helper()->Pipeline8Exposure(&t)) WriteExposure(t, 0);
    bWriteSensor(kRestart, 1);
  } else {
    // Forced, because the level itself has not changed and the call would otherwise do nothing.
    SetSpeed(Speed(), true);
  }
  SleepMs(20);
}

int32_t CJv29::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                         const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  uint64_t total = static_cast<uint64_t>(width) * height;
  // A region counts only if both its sides are positive; otherwise the full width and height set
  // the frame's byte count.
  if (region && (region->right > region->left) && (region->bottom > region->top))
    total = static_cast<uint64_t>(region->right - region->left) * static_cast<uint64_t>(region->bottom - region->top);
  // Blocks never exceed the transfer buffers.
  const uint64_t block = std::min<uint64_t>(static_cast<uint64_t>(width) * 64, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                      nullptr);
}

RoiRect CJv29::AlignRoi(const RoiRect& r) {
  const uint8_t res = Resolution();
  const int32_t m = jv29::kWindows[res].align;
  const int32_t width = jv29::kResolutions[res].width;
  RoiRect a = r;
  // Left rounds down and right rounds up, so the aligned region still covers the requested
  // columns: with a step of 16, 35 to 100 becomes 32 to 112. Rows pass through unchanged.
  a.left = std::max(r.left, 0) / m * m;
  a.right = (std::max(r.right, 0) + m - 1) / m * m;
  if (a.right > width) a.right = width;  // rounding up must not leave the sensor
  return a;
}

uint32_t CJv29::GetMaxFrameRate(uint32_t resolution) {
  return resolution < jv29::kResolutionCount ? jv29::kWindows[resolution].maxFrameRate : 1;
}

}  // namespace brivo
