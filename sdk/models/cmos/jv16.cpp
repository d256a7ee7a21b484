/*
 * Drives the Jv16 sensor through register writes: start table, readout window, line length, PLL
 * speed, exposure and gain. Opening and resolution switches both set the base line length before
 * the speed, because exposure is counted in lines fitted from that base. The speed level picks
 * both the PLL multiplier and the clock used for exposure, so the two have to agree.
 */
#include "models/cmos/jv16.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"

namespace brivo {

using namespace jv16;

namespace {
constexpr uint16_t kRowStart = 0x3002, kColumnStart = 0x3004, kRowEnd = 0x3006, kColumnEnd = 0x3008;
constexpr uint16_t kFrameLength = 0x300A, kHalfLine = 0x300C, kIntegration = 0x3012, kControl = 0x301A;
constexpr uint16_t kPllMultiplier = 0x3030, kReadMode = 0x3040, kGain = 0x3060;
constexpr uint16_t kColumnIncrement = 0x30A2, kRowIncrement = 0x30A6;
}  // namespace

CJv16::CJv16(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv16);
}

// An index outside the two windows falls back to window 0, which keeps the table access in
// WriteSensorTiming in range.
uint8_t CJv16::Resolution() const { return CurrentResolution() < 2 ? CurrentResolution() : 0; }

HRESULT CJv16::WriteStartTable() {
  return WriteSensorTable(kStartTable, static_cast<uint32_t>(std::size(kStartTable)));
}

void CJv16::WriteSensorTiming() {
  const Window& w = kWindows[Resolution()];
  bWriteSensor(kColumnIncrement, w.increment);
  bWriteSensor(kRowIncrement, w.increment);
  bWriteSensor(kColumnStart, w.columnStart);
  bWriteSensor(kColumnEnd, w.columnEnd);
  bWriteSensor(kRowStart, w.rowStart);
  bWriteSensor(kRowEnd, w.rowEnd);
  bWriteSensor(kFrameLength, w.frameLength);
  bWriteSensor(kReadMode, 0);
  bWriteSensor(kControl, 0x10DE);
  SleepMs(10);
}

// On a USB2 link the line length depends on the resolution, while USB3 uses one value for all. The
// register takes half the length, so a line of 2000 is written as 1000.
void CJv16::InitLineLength() {
  const uint8_t r = CurrentResolution();
  baseLine_ = IsUsb2Link(this) ? kUsb2Line[std::min<uint8_t>(r, 2)] : kUsb3Line;
  bWriteSensor(kHalfLine, static_cast<uint16_t>(baseLine_ / 2));
}

// The multiplier is changed only between two control writes that differ in bit 2 alone (0x10D8
// clears it, 0x10DC sets it again), with 100 ms before and after the change.
void CJv16::ApplySpeed(uint16_t level) {
  bWriteSensor(kControl, 0x10D8);
  SleepMs(100);
  bWriteSensor(kPllMultiplier, kMultiplier[std::min<uint16_t>(level, 2)]);
  SleepMs(100);
  bWriteSensor(kControl, 0x10DC);
}

uint32_t CJv16::CalcExpoLines(uint32_t microseconds, uint16_t level) {
  const uint32_t base = baseLine_;
  // The level is capped at 2 exactly as in ApplySpeed, so level 5 uses the last clock here and the
  // last multiplier there.
  const uint64_t raw = RawLines(microseconds, kClock[std::min<uint16_t>(level, 2)], base);
  const FittedLines f = FitLines(raw, base, kMaxLine);
  // Fitting may change the line length as well as the line count; the register is rewritten only
  // when the length differs from the last fitted one.
  if (f.line != currentLine_) {
    currentLine_ = f.line;
    bWriteSensor(kHalfLine, static_cast<uint16_t>(f.line / 2));
  }
  return f.lines;
}

void CJv16::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { ApplySpeed(l); });
}

HRESULT CJv16::OpenCamera(uint8_t index) {
  if (index >= 2) return E_INVALIDARG;
  // The later steps read the current resolution index, not this argument, so the helper is told
  // first.
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  const HRESULT hr = WriteStartTable();
  if (hr < 0) return hr;
  WriteSensorTiming();
  InitLineLength();
  SetSpeed(Speed(), true);
  LearnTrailer();
  return S_OK;
}

void CJv16::StopCamera() {
  bSystemInit(0);
  SleepMs(10);
  bWriteSensor(kControl, 0x10C8);
  SleepMs(20);
}

void CJv16::SetResolution(uint8_t index, bool still) {
  if (!EnterResolution(index, 2)) return;
  InitLineLength();
  if (still) {
    // Applies level 0 to the sensor without storing it, so the next switch that is not a still
    // brings back the stored speed. The still's exposure is therefore also computed with level 0.
    ApplySpeed(0);
    SleepMs(5);
    uint32_t t = 0;
    if (StillExposure(&t)) bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(t, 0)));
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorTiming();
  SleepMs(20);
}

// The window and line length written before stay: only the table runs again.
void CJv16::OnEvent(uint32_t code) {
  RestartOnEvent(
      code, false, [this] { return WriteStartTable(); }, [this] { SetSpeed(Speed(), true); });
}

HRESULT CJv16::SetExpoTime(uint32_t microseconds) {
  // The argument is evaluated first, so a changed line length reaches the sensor before the
  // integration lines counted with it.
  return bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(microseconds, Speed())));
}

HRESULT CJv16::SetExpoAGain(uint16_t percent) { return bWriteSensor(kGain, GainCode(percent)); }

}  // namespace brivo
