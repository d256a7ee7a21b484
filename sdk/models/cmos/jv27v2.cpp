/*
 * Drives a sensor with byte-wide registers, where a 16-bit value goes out as two writes, high byte
 * first. OpenCamera resets the sensor, loads its tables and window and then forces SetSpeed, which
 * sets the base line length. SetExpoTime plans from that base and may write a longer line, so the
 * two line members must be kept apart: line_ is the base, writtenLine_ what the register was last
 * given.
 */
#include "models/cmos/jv27v2.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"

namespace brivo {

using namespace jv27v2;

CJv27V2::CJv27V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record,
                 const char* id, uint32_t transferSlots)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv27V2);
}

HRESULT CJv27V2::WriteWord(uint16_t highRegister, uint32_t value) {
  HRESULT hr = bWriteSensor(highRegister, static_cast<uint16_t>((value >> 8) & 0xFF));
  if (hr < 0) return hr;
  return bWriteSensor(static_cast<uint16_t>(highRegister + 1), static_cast<uint16_t>(value & 0xFF));
}

HRESULT CJv27V2::OpenCamera(uint8_t index) {
  if (index >= std::size(kResolutions)) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  bWriteSensor(kSoftReset, 1);
  SleepMs(10);
  HRESULT hr = WriteSensorTable(kInitTable, static_cast<uint32_t>(std::size(kInitTable)));
  if (hr < 0) return hr;
  hr = WriteSensorTable(kSecondTable, static_cast<uint32_t>(std::size(kSecondTable)));
  if (hr < 0) return hr;
  WriteWord(kWidthHigh, kResolutions[index].width);
  WriteWord(kHeightHigh, kResolutions[index].height);
  WriteWord(kOffsetHigh, 3);
  WriteWord(kOffsetHigh + 2, 3);
  // Forced, because the level equals the stored one and SetSpeed would otherwise return without
  // writing the line.
  SetSpeed(Speed(), true);
  return bWriteSensor(kEnd, 0);
}

void CJv27V2::StopCamera() {
  bWriteSensor(kSoftReset, 1);
  SleepMs(10);
}

void CJv27V2::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  const uint32_t line = LineOf(level);
  line_ = line;
  writtenLine_ = line;
  WriteWord(kLineHigh, line);
  if (Helper()) Helper()->ForceExpoProcTime();
}

HRESULT CJv27V2::SetExpoTime(uint32_t microseconds) {
  // Planning from line_ keeps lengthening from adding up: after 2000000 us has raised 3000 to
  // 24000, an exposure of 10000 us goes back to 3000.
  const Exposure e = PlanExposure(microseconds, line_);
  if (e.line != writtenLine_) {
    HRESULT hr = WriteWord(kLineHigh, e.line);
    if (hr < 0) return hr;
    // Set after the write succeeds, so a failed one is tried again at the next exposure.
    writtenLine_ = e.line;
  }
  HRESULT hr = bWriteSensor(kExposureHigh, e.high);
  if (hr >= 0) hr = bWriteSensor(kExposureLow, e.low);
  if (hr >= 0) hr = WriteWord(kFrameHigh, e.frame);
  return hr;
}

// Gain is in sixteenths, rounded down: 100 percent gives 16 and 500 gives 80.
HRESULT CJv27V2::SetExpoAGain(uint16_t percent) { return WriteWord(kGainHigh, percent * 16u / 100u); }

int32_t CJv27V2::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect*,
                           const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  const uint64_t total = static_cast<uint64_t>(width) * height;
  const uint64_t block = std::min<uint64_t>(0x10000, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                      nullptr);
}

}  // namespace brivo
