/*
 * Drives a sensor that sits on two kinds of board, told apart by product id, which differ in
 * start-up writes, clock table, column window and control value. Opening waits for the chip id,
 * loads the clocks and window, then applies the stored speed and restarts the stream. Speed is set
 * through the line length, not a clock multiplier, so ApplySpeed must run before an exposure time
 * is converted. The base and current line lengths carry that result between the setters.
 */
#include "models/cmos/jv20.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"

namespace brivo {

using namespace jv20;

namespace {
constexpr uint16_t kStream = 0x0100, kReset = 0x0103, kHold = 0x0104;
constexpr uint16_t kColumnStart = 0x0344, kRowStart = 0x0346, kColumnEnd = 0x0348, kRowEnd = 0x034A;
constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E, kScalingMode = 0x0400, kScale = 0x0404;
constexpr uint16_t kFrameLength = 0x300A, kLine = 0x300C, kIntegration = 0x3012, kControl = 0x301A;
constexpr uint16_t kReadMode = 0x3040;
constexpr uint16_t kGains[4] = {0x3056, 0x3058, 0x305A, 0x305C};
constexpr uint16_t kFpgaWidth = 0;
constexpr uint32_t kMaxLine = 0xFFFF;
}  // namespace

CJv20::CJv20(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  BRIVO_DEVICE_CLASS(CJv20);
}

// The result also serves as a 0 or 1 index into the column entries of a window.
bool CJv20::GetBoardVariant() const { return productId == kVariantIds[0] || productId == kVariantIds[1]; }

uint8_t CJv20::Resolution() const { return CurrentResolution() < 3 ? CurrentResolution() : 0; }

HRESULT CJv20::InitSensor() {
  // Only the high byte of the id has to match, so the low byte may vary. Nothing is written to the
  // sensor if the wait fails.
  HRESULT hr = WaitForChipId([](uint16_t id) { return (id >> 8) == kChipIdHigh; });
  if (hr < 0) return hr;
  bWriteSensor(kReset, 0x100);
  SleepMs(30);
  const bool variant = GetBoardVariant();
  if (variant) {
    bWriteSensor(kStream, 0);
    bWriteSensor(0x31C6, 0x8006);
    bWriteSensor(0x0112, 0x0C0C);
    bWriteSensor(0x31C0, 0x06DB);
    bWriteSensor(0x3140, 0x2214);
    bWriteSensor(0x304A, 0x0010);
    SleepMs(30);
  } else if ((hr = WriteSensorTable(kStandardPreamble, static_cast<uint32_t>(std::size(kStandardPreamble)))) < 0) {
    return hr;
  }
  if ((hr = bWriteSensor(kStream, 0)) < 0) return hr;
  bWriteSensor(kHold, 0x100);
  // The variant takes table 0 whatever the link; the standard board takes 2 on USB2 and 1
  // otherwise.
  const uint16_t* clocks = kClockTables[variant ? 0 : IsUsb2Link(this) ? 2 : 1];
  // The size of the first table serves for whichever one was chosen, so they must all have the
  // same length.
  if ((hr = WriteSensorTable(clocks, static_cast<uint32_t>(std::size(kClockTables[0])))) < 0) return hr;
  SleepMs(5);
  bWriteSensor(kHold, 0);
  SleepMs(20);
  WriteSensorTiming();
  bWriteSensor(kControl, variant ? 0x001E : 0x10DE);
  SleepMs(30);
  return S_OK;
}

void CJv20::WriteSensorTiming() {
  const uint8_t r = Resolution();
  const Window& w = kWindows[r];
  const bool variant = GetBoardVariant();
  uint16_t width = kResolutions[r].width, columnEnd = w.columnEnd[variant];
  // The variant reads 4 columns more, and the FPGA has to be told the widened line. A table width
  // of 1600, for example, would be output as 1604 and the FPGA would get 1604 / 4 - 3 = 398.
  if (variant) {
    width = static_cast<uint16_t>(width + 4);
    columnEnd = static_cast<uint16_t>(columnEnd + 4);
    bWriteFPGAObscure(kFpgaWidth, static_cast<uint16_t>(width / 4 - 3));
    SleepMs(30);
  }
  // The stream register is left at 0 on return; OpenCamera and SetMode write 0x100 themselves
  // afterwards.
  bWriteSensor(kStream, 0);
  bWriteSensor(kHold, 0x100);
  bWriteSensor(kColumnStart, w.columnStart[variant]);
  bWriteSensor(kColumnEnd, columnEnd);
  bWriteSensor(kRowStart, w.rowStart);
  bWriteSensor(kRowEnd, w.rowEnd);
  bWriteSensor(kScalingMode, 0);
  bWriteSensor(kScale, 16);
  bWriteSensor(kOutputWidth, width);
  bWriteSensor(kOutputHeight, kResolutions[r].height);
  bWriteSensor(kReadMode, w.readMode[Skip()]);
  bWriteSensor(kFrameLength, w.frameLength);
  bWriteSensor(kHold, 0);
}

void CJv20::ApplySpeed(uint16_t level) {
  // The line length depends on link, level, resolution, sampling mode and board, so a change in
  // one of them calls for this method again.
  const uint32_t l = LineLength(IsUsb2Link(this), level, CurrentResolution(), Skip(), GetBoardVariant());
  bWriteSensor(kLine, static_cast<uint16_t>(l));
  SleepMs(20);
  baseLine_ = l;
  // With both values equal, the next exposure that fits without doubling does not write the
  // register again.
  currentLine_ = l;
}

uint32_t CJv20::CalcExpoLines(uint32_t microseconds) {
  const uint32_t base = baseLine_;
  // No speed level is needed: the clock depends on the board alone, and the level is already
  // contained in the base line.
  const FittedLines f = FitLines(RawLines(microseconds, GetBoardVariant(), base), base, kMaxLine);
  if (f.line != currentLine_) {
    bWriteSensor(kLine, static_cast<uint16_t>(f.line));
    // Only the current line follows a doubling. The base stays, so a later short exposure returns
    // to it.
    currentLine_ = f.line;
  }
  return f.lines;
}

void CJv20::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { ApplySpeed(l); });
}

void CJv20::SetMode(uint8_t skip) {
  ChangeMode(skip, [this] {
    bWriteSensor(kStream, 0);
    WriteSensorTiming();
    // Forced although the level is unchanged, because the new sampling mode may need another line
    // length and the window writes do not set it.
    SetSpeed(Speed(), true);
    bWriteSensor(kStream, 0x100);
    Helper()->ForceExpoProcTime();
  });
}

HRESULT CJv20::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  if (GetBoardVariant()) {
    bSystemInit(3);
    SleepMs(30);
  }
  const HRESULT hr = InitSensor();
  if (hr < 0) return hr;
  // InitSensor's timing step sets no line length, so this call gives the exposure its first real
  // base.
  SetSpeed(Speed(), true);
  bWriteSensor(kStream, 0);
  SleepMs(10);
  bWriteSensor(kStream, 0x100);
  SleepMs(10);
  return S_OK;
}

void CJv20::StopCamera() {
  bSystemInit(0);
  SleepMs(10);
  bWriteSensor(kStream, 0);
  SleepMs(20);
}

void CJv20::SetResolution(uint8_t index, bool still) {
  if (!EnterResolution(index, 3)) return;
  if (still) {
    // Bypasses SetSpeed to leave the stored level alone. It comes before the conversion, which
    // divides by the base set here.
    ApplySpeed(0);
    uint32_t t = 0;
    if (StillExposure(&t)) bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(t)));
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorTiming();
  SleepMs(100);
  bWriteSensor(kControl, GetBoardVariant() ? 0x001E : 0x10DE);
  SleepMs(100);
}

void CJv20::OnEvent(uint32_t code) {
  RestartOnEvent(
      code, true, [this] { return InitSensor(); }, [this] { SetSpeed(Speed(), true); });
}

HRESULT CJv20::SetExpoTime(uint32_t microseconds) {
  return bWriteSensor(kIntegration, static_cast<uint16_t>(CalcExpoLines(microseconds)));
}

HRESULT CJv20::SetExpoAGain(uint16_t percent) {
  const uint16_t g1 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.15));
  const uint16_t g2 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.58));
  // The first and last registers share the plain gain; the two between them get the gain scaled by
  // 1.15 and 1.58, cut to whole percent.
  const uint16_t codes[4] = {GainCode(percent), GainCode(g1), GainCode(g2), GainCode(percent)};
  bWriteSensor(kHold, 0x100);
  HRESULT result = S_OK;
  for (int i = 0; i < 4 && result >= 0; ++i) result = bWriteSensor(kGains[i], codes[i]);
  // Runs after a failed gain write too, so the sensor is not left with the hold set.
  bWriteSensor(kHold, 0);
  return result;
}

}  // namespace brivo
