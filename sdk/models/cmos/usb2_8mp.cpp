#include "models/cmos/usb2_8mp.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"

namespace brivo {

using namespace mp8;

C8mpSensor::C8mpSensor(const Model& numbers, const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint,
                       const PylvexModel* record, const char* id, uint32_t transferSlots)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0),
      m_(numbers),
      line_(static_cast<uint16_t>(2 * numbers.res[0].width + kLineExtra[0][5])) {}

uint8_t C8mpSensor::Resolution() const {
  const uint8_t r = CurrentResolution();
  return r < 3 ? r : 0;
}

HRESULT C8mpSensor::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, m_.res[index].width, m_.res[index].height);
  // The sensor answers its id once it is up; a read that fails counts as not yet.
  const uint32_t start = MonotonicMs();
  for (;;) {
    uint16_t id = 0;
    if (ReadSensor(kChipId, &id) >= 0 && (id >> 8) == kChipIdHigh) break;
    if (MonotonicMs() - start >= static_cast<uint32_t>(kChipWaitMs)) return E_GEN_FAILURE;
    SleepMs(kChipPollMs);
  }
  bWriteSensor(kSoftReset, 0x0100);
  SleepMs(100);
  HRESULT hr = WriteSensorTable(kClockHead, static_cast<uint32_t>(std::size(kClockHead)));
  if (hr >= 0) hr = bWriteSensor(kPllMultiplier, m_.fastIndex2 && index == 2 ? 40 : 32);
  if (hr >= 0) hr = bWriteSensor(kHold, 0);
  if (hr < 0) return hr;
  SleepMs(20);
  hr = WriteSensorTable(kClockTail, static_cast<uint32_t>(std::size(kClockTail)));
  if (hr < 0) return hr;
  ReapplyRoi(this, 0, 0);
  return S_OK;
}

void C8mpSensor::StopCamera() {
  bWriteSensor(kSoftReset, 0x0100);
  SleepMs(100);
}

HRESULT C8mpSensor::WriteSensorRoi(const RoiRect& r) {
  const uint8_t res = Resolution();
  const auto [left, top, w, h] = WindowOf(r, m_.res[res].width, m_.res[res].height);
  const uint32_t s = kReduction[res];
  const Window& win = m_.window[res];
  const bool skip = Skip();
  const ReadOut ro = ReadOutOf(res, skip);
  const uint16_t line = LineLength(m_, res, Speed(), w, skip);
  const uint16_t pairs[] = {
      kHold,         0x0100,
      kFirstColumn,  static_cast<uint16_t>(s * left + win.firstColumn),
      kLastColumn,   static_cast<uint16_t>(s * (left + w) + win.lastColumn),
      kFirstRow,     static_cast<uint16_t>(s * top + win.firstRow),
      kLastRow,      static_cast<uint16_t>(s * (top + h) + win.lastRow),
      kReadMode,     ro.mode,
      kReadTiming,   ro.timing,
      kScalingMode,  0,
      kScaleFactor,  16,
      kOutputWidth,  static_cast<uint16_t>(w),
      kOutputHeight, static_cast<uint16_t>(h),
      kFrameLength,  static_cast<uint16_t>(h + kFrameExtra[res]),
      kLineLength,   line,
      kHold,         0,
  };
  // Index 0 writes its read-out timing word too; the table is the same shape for every index.
  const HRESULT hr = WriteSensorTable(pairs, static_cast<uint32_t>(std::size(pairs)));
  line_ = line;
  if (Helper()) Helper()->ForceExpoProcTime();
  return hr;
}

HRESULT C8mpSensor::SetExpoTime(uint32_t microseconds) {
  const uint8_t res = Resolution();
  uint32_t line = line_;
  if (res != 0 && !Skip()) line *= 2;
  const uint32_t clock = m_.fastIndex2 && res == 2 ? 60 : 48;
  return bWriteSensor(kExposure, ExposureLines16(microseconds, clock, line));
}

HRESULT C8mpSensor::SetExpoAGain(uint16_t percent) {
  const uint16_t c = GainToGlobalGainCode(percent);
  const uint16_t pairs[] = {kHold,     0x0100,
                            kGains[0], c,
                            kGains[1], GainToGlobalGainCode(percent * 115u / 100u),
                            kGains[2], GainToGlobalGainCode(percent * 158u / 100u),
                            kGains[3], c,
                            kHold,     0};
  return WriteSensorTable(pairs, static_cast<uint32_t>(std::size(pairs)));
}

void C8mpSensor::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  MarkRoiPending();
}

void C8mpSensor::SetMode(uint8_t skip) {
  if (!Helper()) return;
  if ((skip != 0) == (Helper()->SamplingMode() != 0)) return;
  Helper()->StoreSamplingMode(skip);
  if (Resolution() == 0 || !IsOpen()) return;
  Helper()->SelectFaultPointsForSize();
  MarkRoiPending();
}

void C8mpSensor::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index >= 3) return;
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  if (still) {
    // The whole field of the index at the slowest line.
    const Size full = m_.res[index];
    const uint32_t s = kReduction[index];
    const Window& win = m_.window[index];
    const ReadOut ro = ReadOutOf(index, Skip());
    const uint16_t line = LineLength(m_, index, 0, full.width, Skip());
    const uint16_t pairs[] = {
        kHold,         0x0100,
        kFirstColumn,  win.firstColumn,
        kLastColumn,   static_cast<uint16_t>(s * full.width + win.lastColumn),
        kFirstRow,     win.firstRow,
        kLastRow,      static_cast<uint16_t>(s * full.height + win.lastRow),
        kReadMode,     ro.mode,
        kReadTiming,   ro.timing,
        kScalingMode,  0,
        kScaleFactor,  16,
        kOutputWidth,  full.width,
        kOutputHeight, full.height,
        kLineLength,   line,
        kFrameLength,  kStillFrameLength[index],
        kHold,         0,
    };
    WriteSensorTable(pairs, static_cast<uint32_t>(std::size(pairs)));
    line_ = line;
    SleepMs(5);
    if (Helper()) Helper()->ForceExpoProcTime();
  } else {
    SetSpeed(Speed(), true);
  }
  SleepMs(30);
  bWriteSensor(kControl, kStreaming);
}

int32_t C8mpSensor::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                              const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  uint64_t total = static_cast<uint64_t>(width) * height;
  if (region && region->right > region->left && region->bottom > region->top)
    total = static_cast<uint64_t>(region->right - region->left) * static_cast<uint64_t>(region->bottom - region->top);
  const uint64_t lines = width == m_.res[0].width ? 16 : 64;
  const uint64_t block = std::min<uint64_t>(static_cast<uint64_t>(width) * lines, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                      nullptr);
}

}  // namespace brivo
