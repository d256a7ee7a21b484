/*
 * Programs one sensor for two camera models whose differences live in a Model table, indexed by
 * resolution, link and sampling mode. Opening resets the sensor, loads the start table, window and
 * base line length, then applies the stored speed. Exposure times become line counts by dividing
 * by baseLine_, so a base must be loaded before a time is converted. Times too long for 16 bits
 * stretch the line instead, and the line in use is remembered in atomics because several threads
 * set it.
 */
#include "models/cmos/jv18.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"

namespace brivo {

using namespace jv18;

namespace {
constexpr uint16_t kStream = 0x0100, kReset = 0x0103, kHold = 0x0104, kMultiplierReg = 0x0306;
constexpr uint16_t kColumnStart = 0x0344, kRowStart = 0x0346, kColumnEnd = 0x0348, kRowEnd = 0x034A;
constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E, kScalingMode = 0x0400, kScale = 0x0404;
constexpr uint16_t kFrameLength = 0x300A, kLine = 0x300C, kIntegration = 0x3012, kControl = 0x301A;
constexpr uint16_t kReadMode = 0x3040, kFixed3170 = 0x3170;
constexpr uint16_t kGains[4] = {0x3056, 0x3058, 0x305A, 0x305C};
// Register 0x300C takes the whole line length here, so a doubled line may not pass 16 bits.
constexpr uint32_t kMaxLine = 0xFFFF;
}  // namespace

// Only a reference to the model is kept, so it must outlive the device; kJv18 and kJv19 are
// namespace constants and do.
CJv18Family::CJv18Family(const Model& sensor, const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint,
                         const PylvexModel* record, const char* id, uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0), model_(sensor) {}

CJv18::CJv18(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CJv18Family(kJv18, resolution, block, bulkEndpoint, record, id, transferSlots) {
  BRIVO_DEVICE_CLASS(CJv18);
}

// Has to agree with the USB2 windows of kJv18, which output 2550 rows for 2548 and 1276 for 1272.
// Both cases come to 6656 bytes: 3328 x 2 and 1664 x 4.
uint64_t CJv18::ExtraFrameBytes(uint32_t width, uint32_t) const {
  if (!IsUsb2Link(this)) return 0;
  return static_cast<uint64_t>(width) * (width == 1664 ? 4 : 2);
}

CJv19::CJv19(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CJv18Family(kJv19, resolution, block, bulkEndpoint, record, id, transferSlots) {
  BRIVO_DEVICE_CLASS(CJv19);
}

// An index outside the model falls back to 0, which keeps the window and line table lookups in
// range.
uint8_t CJv18Family::Resolution() const {
  const uint8_t r = CurrentResolution();
  return r < model_.resolutions ? r : 0;
}

HRESULT CJv18Family::InitSensor() {
  bWriteSensor(kReset, 0x100);
  SleepMs(30);
  // The count is in 16-bit words, two per register: 50 words make 25 writes.
  const HRESULT hr = WriteSensorTable(kStartTable, static_cast<uint32_t>(std::size(kStartTable)));
  if (hr < 0) return hr;
  WriteSensorTiming();
  InitLineLength();
  return bWriteSensor(kControl, 0x50DC);
}

void CJv18Family::WriteSensorTiming() {
  const Window& w = model_.window[Resolution()][IsUsb2Link(this)];
  bWriteSensor(kHold, 0x100);
  bWriteSensor(kColumnStart, w.columnStart);
  bWriteSensor(kColumnEnd, w.columnEnd);
  bWriteSensor(kRowStart, w.rowStart);
  bWriteSensor(kRowEnd, w.rowEnd);
  bWriteSensor(kScalingMode, 0);
  bWriteSensor(kScale, 16);
  bWriteSensor(kOutputWidth, w.width);
  bWriteSensor(kOutputHeight, w.height);
  // The bool picks the entry: 0 bins, 1 skips. At full resolution both entries are 577, so the
  // mode makes no difference there.
  bWriteSensor(kReadMode, w.readMode[Skip()]);
  bWriteSensor(kFrameLength, w.frameLength);
  bWriteSensor(kFixed3170, 113);
  bWriteSensor(kHold, 0);
}

void CJv18Family::InitLineLength() {
  // Reloading from the table also drops a doubled base that an earlier long exposure left on Jv19.
  baseLine_ = model_.line[Resolution()][IsUsb2Link(this)][Skip()];
  bWriteSensor(kLine, static_cast<uint16_t>(baseLine_));
}

void CJv18Family::ApplySpeed(uint16_t level) {
  bWriteSensor(kStream, 0);
  // A level above 3 keeps the multiplier already in the sensor but still cycles the stream.
  if (level < 4) bWriteSensor(kMultiplierReg, kMultiplier[level]);
  SleepMs(20);
  bWriteSensor(kStream, 0x100);
  SleepMs(30);
}

// Takes the raw count over the base line and, if it exceeds 16 bits, trades lines for a longer
// line. On Jv18 at 3470, 5 s at 80 MHz gives 115273 lines, which becomes 57636 lines of 6940.
uint32_t CJv18Family::CalcExpoLines(uint32_t microseconds, uint16_t level) {
  const uint32_t base = baseLine_;
  const FittedLines f = FitLines(RawLines(microseconds, kClock[std::min<uint16_t>(level, 3)], base), base, kMaxLine);
  // Jv18 divides by an untouched base each time, so a short exposure brings the normal line back.
  // Jv19 overwrites the base itself, so its line stays long until InitLineLength runs.
  std::atomic<uint32_t>& kept = model_.keepDoubledBase ? baseLine_ : currentLine_;
  if (f.line != kept) {
    kept = f.line;
    bWriteSensor(kLine, static_cast<uint16_t>(f.line));
  }
  return f.lines;
}

void CJv18Family::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { ApplySpeed(l); });
}

void CJv18Family::SetMode(uint8_t skip) {
  ChangeMode(skip, [this] {
    bWriteSensor(kStream, 0);
    bWriteSensor(kHold, 0x100);
    WriteSensorTiming();
    InitLineLength();
    bWriteSensor(kHold, 0);
    bWriteSensor(kStream, 0x100);
    // The line count for the same time changes with the base: on Jv19 at index 1 over USB3, 1000
    // us at level 3 is 23 lines binned over 3400 but 38 skipped over 2040.
    Helper()->ForceExpoProcTime();
  });
}

HRESULT CJv18Family::OpenCamera(uint8_t index) {
  if (index >= model_.resolutions) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, model_.width[index], model_.height[index]);
  const HRESULT hr = InitSensor();
  if (hr < 0) return hr;
  // Forced because the start table has just put 64, the level 3 multiplier, in the sensor; at
  // another level the exposure would be computed for the wrong clock.
  SetSpeed(Speed(), true);
  LearnTrailer();
  return S_OK;
}

void CJv18Family::StopCamera() {
  bSystemInit(0);
  SleepMs(10);
  bWriteSensor(kReset, 0x100);
  SleepMs(30);
  SleepMs(20);
}

void CJv18Family::SetResolution(uint8_t index, bool still) {
  if (!EnterResolution(index, model_.resolutions)) return;
  InitLineLength();
  if (still) {
    // Calls ApplySpeed directly so that the still's level 0 does not replace the stored speed,
    // which the live branch restores.
    ApplySpeed(0);
    uint32_t t = 0;
    if (StillExposure(&t)) bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(t, 0)));
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorTiming();
  SleepMs(30);
  bWriteSensor(kControl, 0x10DE);
}

void CJv18Family::OnEvent(uint32_t code) {
  RestartOnEvent(
      code, false, [this] { return InitSensor(); }, [this] { SetSpeed(Speed(), true); });
}

HRESULT CJv18Family::SetExpoTime(uint32_t microseconds) {
  // The conversion is evaluated before the write, so a changed line length reaches the sensor
  // ahead of the line count that relies on it.
  return bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(microseconds, Speed())));
}

HRESULT CJv18Family::SetExpoAGain(uint16_t percent) {
  // The product is truncated, and the double 1.15 lies just under its decimal value, so 100
  // percent gives 114, not 115; the 1.58 factor gives 158.
  const uint16_t g1 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.15));
  const uint16_t g2 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.58));
  const uint16_t green = GainToGlobalGainCode(percent);
  const uint16_t codes[4] = {green, GainToGlobalGainCode(g1), GainToGlobalGainCode(g2), green};
  bWriteSensor(kHold, 0x100);
  HRESULT result = S_OK;
  // Stops at the first failed write, yet the hold below is released in either case and the failure
  // is what the caller gets.
  for (int i = 0; i < 4 && result >= 0; ++i) result = bWriteSensor(kGains[i], codes[i]);
  bWriteSensor(kHold, 0);
  return result;
}

}  // namespace brivo
