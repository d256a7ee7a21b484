/*
 * Turns resolution, speed, exposure and gain requests into register writes to the Jv21 sensor and
 * the camera's FPGA. InitSensor identifies the sensor, reads which clock it runs on, and writes
 * clocks, start table and window; ApplySpeed then derives the line length from that clock, the
 * link and the resolution. The exposure is counted in lines, so SetExpoTime depends on the base
 * line ApplySpeed stored last. For that reason OpenCamera and SetResolution run InitSensor first,
 * then set the speed. The clock flag and both line lengths are atomics shared between threads.
 */
#include "models/cmos/jv21.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "models/cmos/jv20.h"
#include "models/cmos/sensor18m.h"

namespace brivo {

using namespace jv21;

namespace {
constexpr uint16_t kStream = 0x0100, kReset = 0x0103, kHold = 0x0104;
constexpr uint16_t kFrameLengthLines = 0x0340, kLineLength = 0x0342;
constexpr uint16_t kColumnStart = 0x0344, kRowStart = 0x0346, kColumnEnd = 0x0348, kRowEnd = 0x034A;
constexpr uint16_t kOutputWidth = 0x034C, kOutputHeight = 0x034E, kScalingMode = 0x0400, kScale = 0x0404;
// The line length has two registers here: a speed change writes 0x0342, while an exposure that
// needs another line writes 0x300C.
constexpr uint16_t kLine = 0x300C, kIntegration = 0x3012, kControl = 0x301A, kControl2 = 0x301E;
constexpr uint16_t kReadMode = 0x3040, kClockMode = 0x3064;
constexpr uint16_t kFpgaWidth = 0, kFpgaHeight = 1;
// Upper bound handed to FitLines; it is the largest value a 16-bit register takes.
constexpr uint32_t kMaxLine = 0xFFFF;
}  // namespace

CJv21::CJv21(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  // The block size is set to 131072 whatever block the caller passed on to the base class.
  fixedBlock_ = kBlock;
  systemInitOnOpen_ = true;
  BRIVO_DEVICE_CLASS(CJv21);
}

uint32_t CJv21::GetMaxFrameRate(uint32_t resolution) { return jv20::kMaxFrameRate[resolution < 2 ? resolution : 2]; }

uint8_t CJv21::Resolution() const { return CurrentResolution() < 3 ? CurrentResolution() : 0; }

HRESULT CJv21::InitSensor() {
  // The id has to match in full before anything is written; a failure here leaves the sensor's
  // registers as they were.
  HRESULT hr = WaitForChipId([](uint16_t id) { return id == sensor18m::kChipId; });
  if (hr < 0) return hr;
  uint16_t mode = sensor18m::kChipId;  // a failed read leaves the chip id: bit 13 clear
  ReadSensor(kClockMode, &mode);
  // 0x2805 has bit 13 set and gives 1, 0x0805 gives 0. ApplySpeed and SetExpoTime both use this
  // flag, so it has to be read again after a change of clock.
  halfClock_ = (mode >> 13) & 1;
  // Only a full clock on a USB2 link is divided; a halved clock keeps both dividers at 1 on either
  // link.
  const bool divided = !HalfClock() && IsUsb2Link(this);
  bWriteSensor(kStream, 0);
  bWriteSensor(kHold, 0x100);
  bWriteSensor(0x0304, 8);
  bWriteSensor(0x0306, 70);
  bWriteSensor(0x0302, divided ? 2 : 1);
  bWriteSensor(0x030A, divided ? 2 : 1);
  bWriteSensor(0x0300, 4);
  bWriteSensor(0x0308, 12);
  bWriteSensor(kHold, 0);
  SleepMs(30);
  if ((hr = WriteSensorTable(sensor18m::kStartTable, sensor18m::kStartTableWords)) < 0) return hr;
  WriteSensorTiming();
  bWriteSensor(kControl, 0x0010);
  bWriteSensor(kControl2, 0);
  bWriteSensor(kControl, 0x001E);
  SleepMs(30);
  return S_OK;
}

// The sensor sends 4 columns and 2 rows more than the image, and the FPGA is told the image size.
// At index 1, 2456 x 1842, the output is 2460 x 1844, the FPGA width is 2460 / 4 - 3 = 612 and the
// frame length is 1842 + 500 = 2342.
HRESULT CJv21::WriteSensorTiming() {
  const uint8_t r = Resolution();
  const Window& win = kWindows[r];
  const uint16_t w = kResolutions[r].width, h = kResolutions[r].height;
  bWriteFPGAObscure(kFpgaWidth, static_cast<uint16_t>((w + 4) / 4 - 3));
  bWriteFPGAObscure(kFpgaHeight, h);
  bWriteSensor(kHold, 0x100);
  bWriteSensor(kColumnStart, kWindowStart);
  bWriteSensor(kColumnEnd, win.columnEnd);
  bWriteSensor(kRowStart, kWindowStart);
  bWriteSensor(kRowEnd, win.rowEnd);
  bWriteSensor(kScalingMode, 0);
  bWriteSensor(kScale, 16);
  bWriteSensor(kOutputWidth, static_cast<uint16_t>(w + 4));
  bWriteSensor(kOutputHeight, static_cast<uint16_t>(h + 2));
  // The bool picks the column: 0 for bin, 1 for skip. Without a helper Skip() is true.
  bWriteSensor(kReadMode, win.readMode[Skip()]);
  bWriteSensor(kFrameLengthLines, static_cast<uint16_t>(h + 500));
  return bWriteSensor(kHold, 0);
}

void CJv21::ApplySpeed(uint16_t level) {
  const uint32_t l = LineLength(IsUsb2Link(this), HalfClock(), level, Resolution());
  bWriteSensor(kHold, 0x100);
  bWriteSensor(kLineLength, static_cast<uint16_t>(l));
  bWriteSensor(kHold, 0);
  // Both values are reset together: the sensor now has the plain line, so an exposure that needs a
  // longer one sees a difference and writes it. The largest value, 18000 x 32 / 10 = 57600 on
  // USB2, still fits 16 bits.
  baseLine_ = l;
  currentLine_ = l;
}

void CJv21::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { ApplySpeed(l); });
}

// Only the window follows a mode change; the line length waits for the next speed change.
void CJv21::SetMode(uint8_t skip) {
  ChangeMode(skip, [this] { WriteSensorTiming(); });
}

HRESULT CJv21::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  const HRESULT hr = InitSensor();
  if (hr < 0) return hr;
  SetSpeed(Speed(), true);
  return S_OK;
}

void CJv21::StopCamera() {
  bWriteSensor(kStream, 0);
  SleepMs(20);
  bSystemInit(0);
  SleepMs(10);
}

void CJv21::SetResolution(uint8_t index, bool still) {
  if (!EnterResolution(index, 3)) return;
  bWriteSensor(kReset, 0x100);
  SleepMs(30);
  InitSensor();
  if (still) {
    // A still uses level 0, the longest lines of the table. It goes to ApplySpeed directly, which
    // leaves the stored level alone, so the next preview switch gets the user's level back from
    // Speed().
    ApplySpeed(0);
    if (Helper()) {
      Helper()->ForceExpoProcTime();
      Helper()->ReapplyExpoAGain();
    }
  } else {
    SetSpeed(Speed(), true);
    if (Helper()) Helper()->ReapplyExpo();
  }
  SleepMs(200);
}

void CJv21::OnEvent(uint32_t code) {
  RestartOnEvent(
      code, true, [this] { return InitSensor(); }, [this] { SetSpeed(Speed(), true); });
}

HRESULT CJv21::SetExpoTime(uint32_t microseconds) {
  // The full clock on USB3 is paired with a doubled line, so the line count stays the same: 85000
  // us give 1983 lines both for 210 over 9000 and for 420 over 18000.
  const uint32_t clock = HalfClock() || IsUsb2Link(this) ? 210 : 420;
  // Read once, so that the line count and the fitting use the same base even if another thread
  // changes the speed in between.
  const uint32_t base = baseLine_;
  const FittedLines f = FitLines(RawLines(microseconds, clock, base), base, kMaxLine);
  // Compared with the line last written, not with the base: after a long exposure has lengthened
  // the line, a short one has to write the base back.
  if (f.line != currentLine_) {
    bWriteSensor(kLine, static_cast<uint16_t>(f.line));
    currentLine_ = f.line;
  }
  return bWriteSensor(kIntegration, static_cast<uint16_t>(f.lines));
}

HRESULT CJv21::SetExpoAGain(uint16_t percent) { return sensor18m::WriteGain(this, percent, CurrentResolution() != 0); }

HRESULT CJv21::GetTemperature(int16_t* tenths) { return sensor18m::ReadTemperature(this, tenths); }

}  // namespace brivo
