/*
 * Opens the sensor and turns exposure times into line counts. OpenCamera polls for the identity
 * before it writes anything, then loads both tables and reapplies the window. The window write
 * sets line_, the length SetExpoTime divides by and may double, so an exposure set while line_ is
 * 0 writes a count of 0.
 */
#include "models/c2630/jv23.h"

#include <iterator>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

using namespace m2630;

HRESULT CJv23::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, m_.res[index].width, m_.res[index].height);
  // A failed read counts as a miss, as does any id but the sensor's.
  const uint32_t start = MonotonicMs();
  for (;;) {
    uint16_t id = 0;
    if (ReadSensor(mp8::kChipId, &id) >= 0 && (id >> 8) == kJv23ChipIdHigh) break;
    SleepMs(kJv23IdPauseMs);
    if (MonotonicMs() - start > kChipPollMs) {
      BRIVO_ERROR("%s: no sensor identity", "OpenCamera");
      return kChipTimeout;
    }
  }
  HRESULT hr = WriteSensorTable(kJv23TableA, static_cast<uint32_t>(std::size(kJv23TableA)));
  if (hr < 0) return hr;
  hr = WriteSensorTable(kJv23TableB, static_cast<uint32_t>(std::size(kJv23TableB)));
  if (hr < 0) return hr;
  ReapplyRoi(this, 0, 0);
  return S_OK;
}

HRESULT CJv23::SetExpoTime(uint32_t microseconds) {
  std::lock_guard<std::mutex> l(expoLock_);
  const uint32_t lineFactor = Resolution() != 0 && !Skip() ? 2 : 1;  // a binned line takes two
  const uint64_t product = static_cast<uint64_t>(microseconds) * kJv23ClockMHz;
  uint32_t line = line_;
  if (line == 0) return bWriteSensor(mp8::kExposure, 0);
  // Adding half the divisor rounds to nearest.
  auto count = [&](uint32_t len) { return (product + len * lineFactor / 2) / (len * lineFactor); };
  uint64_t n = count(line);
  // Stopping above 0x7FFF keeps the doubled length within 16 bits. Example: 2 s over 1648 is 87379
  // lines, over 3296 it is 43689.
  while (n > 0xFFFF && line <= 0x7FFF) {
    line *= 2;
    n = count(line);
  }
  if (line != line_) {
    line_ = static_cast<uint16_t>(line);
    bWriteSensor(mp8::kLineLength, static_cast<uint16_t>(line));
  }
  return bWriteSensor(mp8::kExposure, static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n));
}

HRESULT CJv23::SetExpoAGain(uint16_t g) { return WriteJv23Gains(*this, g); }

}  // namespace brivo
