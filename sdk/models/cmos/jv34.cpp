#include "models/cmos/jv34.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

using namespace jv34;

CJv34::CJv34(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv34);
}

uint8_t CJv34::Resolution() const {
  const uint8_t r = CurrentResolution();
  return r < 3 ? r : 0;
}

HRESULT CJv34::OpenDevice() {
  const HRESULT hr = OpenDeviceOnce(true);
  if (hr < 0) return hr;
  uint8_t board = 0;
  if (VenReq({1, kBoardVariantRequest, 0, 0}, &board, 1) > 0) variant_ = board != 0;
  return hr;
}

HRESULT CJv34::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  const uint32_t start = MonotonicMs();
  for (;;) {
    uint16_t id = 0;
    if (ReadSensor(kChipId, &id) >= 0 && (id >> 8) == kChipIdHigh) break;
    if (MonotonicMs() - start >= static_cast<uint32_t>(kChipWaitMs)) return E_GEN_FAILURE;
    SleepMs(kChipPollMs);
  }
  const bool v = variant_;
  bWriteSensor(kSoftReset, 0x0100);
  SleepMs(100);
  HRESULT hr = WriteSensorTable(kTableA[v], static_cast<uint32_t>(std::size(kTableA[v])));
  if (hr < 0) return hr;
  bWriteSensor(kStream, 0);
  bWriteSensor(kHold, 0x0100);
  SleepMs(10);
  WriteSensorTable(kTableB[v], static_cast<uint32_t>(std::size(kTableB[v])));
  SleepMs(5);
  bWriteSensor(kHold, 0);
  SleepMs(20);
  const HRESULT window = WriteSensorTiming();
  bWriteSensor(kControl, v ? 0x001E : 0x10DE);
  SleepMs(30);
  SetSpeed(Speed(), true);
  SleepMs(10);
  bWriteSensor(kStream, 0);
  SleepMs(10);
  bWriteSensor(kStream, 0x0100);
  SleepMs(10);
  return window < 0 ? window : S_OK;
}

void CJv34::StopCamera() {
  bWriteSensor(kSoftReset, 0x0100);
  SleepMs(100);
}

HRESULT CJv34::WriteSensorTiming() {
  const uint8_t res = Resolution();
  const bool v = variant_;
  const Window& w = kWindows[res];
  HRESULT result = S_OK;
  if (v) {
    uint8_t status = 0;
    const int32_t r = VenReq({1, kResModeRequest, res, 0}, &status, 1);
    if (r < 0) {
      result = r;
    } else if (r < 1 || status != 8) {
      BRIVO_ERROR("%s: error, 0x%02hhx", "bWriteResMode", status);
      result = E_FAIL;
    }
  }
  const bool skip = Skip();
  uint16_t mode = w.readModeBase;
  if (!skip && res != 0) mode = static_cast<uint16_t>(mode + (v ? 0x400 : 0x800));
  if (v) mode = static_cast<uint16_t>(mode + 0x200);
  const uint16_t widen = v ? kVariantWiden : 0;
  bWriteSensor(kStream, 0);
  bWriteSensor(kHold, 0x0100);
  bWriteSensor(kFirstColumn, w.firstColumn[v]);
  bWriteSensor(kLastColumn, static_cast<uint16_t>(w.lastColumn[v] + widen));
  bWriteSensor(kFirstRow, w.firstRow);
  bWriteSensor(kLastRow, w.lastRow);
  bWriteSensor(kReadMode, mode);
  if (!v) bWriteSensor(kReadTiming, res == 0 || skip ? 0x0111 : 0x0212);
  bWriteSensor(kScalingMode, 0);
  bWriteSensor(kScale, 16);
  bWriteSensor(kOutputWidth, static_cast<uint16_t>(kResolutions[res].width + widen));
  bWriteSensor(kOutputHeight, kResolutions[res].height);
  bWriteSensor(kFrameLength, w.frameLength);
  bWriteSensor(kHold, 0);
  return result;
}

void CJv34::WriteLineLength(uint16_t level) {
  const bool v = variant_;
  const uint32_t line = LineLength(v, level, Resolution(), Skip());
  if (v) {
    bWriteSensor(kLineLength, static_cast<uint16_t>(line));
    SleepMs(20);
  } else {
    bWriteSensor(kStream, 0);
    bWriteSensor(kLineLength, static_cast<uint16_t>(line));
    SleepMs(20);
    bWriteSensor(kStream, 0x0100);
    SleepMs(30);
  }
  line_ = line;
}

void CJv34::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  WriteLineLength(level);
  if (Helper()) Helper()->ForceExpoProcTime();
}

HRESULT CJv34::SetExpoTime(uint32_t microseconds) {
  return bWriteSensor(kExposure, ExposureLines(microseconds, kClock[variant_ ? 1 : 0], line_));
}

HRESULT CJv34::SetExpoAGain(uint16_t percent) {
  const uint16_t c = GainCode(percent);
  const uint16_t pairs[] = {kHold,     0x0100,
                            kGains[0], c,
                            kGains[1], GainCode(static_cast<uint32_t>(percent * 1.515)),
                            kGains[2], GainCode(static_cast<uint32_t>(percent * 1.56)),
                            kGains[3], c,
                            kHold,     0};
  return WriteSensorTable(pairs, static_cast<uint32_t>(std::size(pairs)));
}

void CJv34::SetMode(uint8_t skip) {
  if (!Helper()) return;
  if ((skip != 0) == (Helper()->SamplingMode() != 0)) return;
  Helper()->StoreSamplingMode(skip);
  if (Resolution() == 0 || !IsOpen()) return;
  Helper()->SelectFaultPointsForSize();
  bWriteSensor(kStream, 0);
  SleepMs(10);
  WriteSensorTiming();
  SetSpeed(Speed(), true);
  bWriteSensor(kStream, 0x0100);
  SleepMs(10);
  Helper()->ForceExpoProcTime();
}

void CJv34::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index >= 3) return;
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  if (still) {
    WriteLineLength(0);
    uint32_t t = 0;
    if (Helper() && Helper()->Pipeline8Exposure(&t))
      bWriteSensor(kExposure, ExposureLines(t, kClock[variant_ ? 1 : 0], line_));
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorTiming();
  SleepMs(100);
  bWriteSensor(kControl, variant_ ? 0x001E : 0x10DE);
  SleepMs(100);
}

int32_t CJv34::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect*,
                         const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry) {
  const uint64_t total = static_cast<uint64_t>(width) * height;
  const uint64_t block =
      std::min<uint64_t>(width == kResolutions[0].width ? 0x10000 : static_cast<uint64_t>(width) * 64, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  int32_t r =
      UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
  if (r > 0 && variant_ && !singleTry)
    r = UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                     nullptr);
  return r;
}

}  // namespace brivo
