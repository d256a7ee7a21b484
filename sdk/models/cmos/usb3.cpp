/*
 * Opens USB3 cameras, reads their frames and programs the Jv17 sensor through register writes.
 * Opening a resolution resets the sensor, writes the window of the current index and applies the
 * stored speed, after which the helper is told to renew the exposure. Shutter lines depend on row
 * time (resolution, link, sampling mode) and on the clock (speed), so a change to one of these
 * needs a new exposure. The stored index, mode and speed tie the methods together, which mostly
 * read them back instead of taking them as arguments.
 */
#include "models/cmos/usb3.h"

#include <algorithm>

#include "base/clock.h"

namespace brivo {

HRESULT CUsb3Cmos::OpenDevice() {
  // Sampled before the open, which may change hrUsb; if hrUsb held anything else, a successful
  // open returns without the pauses and the system start.
  const bool first = hrUsb == E_UNEXPECTED;
  const HRESULT hr = OpenDeviceOnce(false);
  if (first && hr >= 0) {
    SleepMs(50);
    if (systemInitOnOpen_) {
      bSystemInit(3);
      SleepMs(30);
    }
  }
  return hr;
}

int32_t CUsb3Cmos::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect*,
                             const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry) {
  // Summed in 64 bits so that an oversized frame is rejected below and not truncated: 2560 x 1922
  // plus a trailer byte asks for 4920321 bytes.
  const uint64_t total = static_cast<uint64_t>(width) * height + ExtraFrameBytes(width, height) + (trailer_ ? 1 : 0);
  const uint64_t block =
      fixedBlock_ ? fixedBlock_ : std::min<uint64_t>(static_cast<uint64_t>(width) * blockLines_, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  int32_t r =
      UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
  // The second read fills the same buffer and its result replaces the first, even when it fails.
  if (r > 0 && tries_ > 1 && !singleTry)
    r = UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                     nullptr);
  return r;
}

// ---- Jv17 ---------------------------------------------------------------------

using namespace jv17;

namespace {
constexpr uint16_t kRowSize = 0x03, kColumnSize = 0x04, kHBlank = 0x05, kVBlank = 0x06;
constexpr uint16_t kShutterUpper = 0x08, kShutterLower = 0x09, kReadMode = 0x0A, kRestart = 0x0B, kReset = 0x0D;
constexpr uint16_t kPllControl = 0x10, kPllMultiplier = 0x11, kPllDivider = 0x12;
constexpr uint16_t kReadMode2 = 0x20, kRowSampling = 0x22, kColumnSampling = 0x23, kFixed49 = 0x49;
constexpr uint16_t kGains[4] = {0x2B, 0x2C, 0x2D, 0x2E};
}  // namespace

CJv17::CJv17(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CUsb3Cmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  blockLines_ = 48;
  // With one try, ReadFrame returns the first grab as it is.
  tries_ = 1;
  BRIVO_DEVICE_CLASS(CJv17);
}

uint8_t CJv17::Resolution() const {
  // An index outside the tables falls back to 0, so the row time lookup stays in bounds.
  const uint8_t r = CurrentResolution();
  return r < 3 ? r : 0;
}

HRESULT CJv17::InitSensor() {
  // Only this write stops the start on failure; later results are dropped except the last, which
  // is returned.
  HRESULT hr = bWriteSensor(kReset, 1);
  if (hr < 0) return hr;
  SleepMs(30);
  bWriteSensor(kReset, 0);
  SleepMs(30);
  bWriteSensor(kPllControl, 0x51);
  bWriteSensor(kPllMultiplier, 0x4001);
  bWriteSensor(kPllDivider, 7);
  SleepMs(30);
  bWriteSensor(kPllControl, 0x53);
  SleepMs(10);
  bWriteSensor(kFixed49, 0);
  if (productId != kAlternateIds[0] && productId != kAlternateIds[1]) bWriteSensor(kReadMode, 0x8000);
  return bWriteSensor(kReadMode2, 0x4040);
}

void CJv17::WriteSensorTiming() {
  const uint8_t res = CurrentResolution();
  if (res >= 3) return;
  const Window& w = kWindows[res];
  const bool skip = Skip();
  bWriteSensor(kColumnSize, w.columns);
  bWriteSensor(kRowSize, w.rows);
  bWriteSensor(kRowSampling, w.sampling[skip]);
  bWriteSensor(kColumnSampling, w.sampling[skip]);
  bWriteSensor(kHBlank, w.hblank[IsUsb2Link(this)][skip]);
  bWriteSensor(kVBlank, kVerticalBlank);
}

void CJv17::ApplySpeed(uint16_t level) {
  bWriteSensor(kPllControl, 0x51);
  // Levels above 6 use the last entry; level 0 gives 54 x 256 + 1 = 0x3601.
  bWriteSensor(kPllMultiplier, static_cast<uint16_t>(kMultiplier[std::min<uint16_t>(level, 6)] * 256 + 1));
  bWriteSensor(kPllDivider, 7);
  SleepMs(30);
  bWriteSensor(kPllControl, 0x53);
}

HRESULT CJv17::CalcExpoLines(uint32_t microseconds, uint16_t level) {
  const uint32_t rowTime = kRowTime[Resolution()][IsUsb2Link(this)][Skip()];
  const uint32_t lines = ShutterLines(microseconds, kClock[std::min<uint16_t>(level, 6)], rowTime);
  // The upper register takes bits 16 to 19; the clamped maximum 0xFFFFF splits into 0xF and
  // 0xFFFF.
  HRESULT hr = bWriteSensor(kShutterUpper, static_cast<uint16_t>((lines >> 16) & 0xF));
  if (hr < 0) return hr;
  return bWriteSensor(kShutterLower, static_cast<uint16_t>(lines & 0xFFFF));
}

HRESULT CJv17::OpenCamera(uint8_t index) {
  if (index >= 3) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  HRESULT hr = InitSensor();
  if (hr < 0) return hr;
  WriteSensorTiming();
  // Forced because the level equals the stored one and would otherwise be skipped, leaving the PLL
  // as InitSensor set it and the exposure unwritten.
  SetSpeed(Speed(), true);
  LearnTrailer();
  return S_OK;
}

void CJv17::StopCamera() {
  bSystemInit(0);
  SleepMs(10);
  bWriteSensor(kReset, 1);
  SleepMs(30);
  bWriteSensor(kReset, 0);
}

void CJv17::OnEvent(uint32_t code) {
  // InitSensor puts the multiplier back to 0x4001, so the stored speed has to be applied again.
  RestartOnEvent(
      code, false, [this] { return InitSensor(); }, [this] { SetSpeed(Speed(), true); });
}

void CJv17::SetSpeed(uint16_t level, bool force) {
  StoreAndApplySpeed(level, force, [this](uint16_t l) { ApplySpeed(l); });
}

void CJv17::SetMode(uint8_t skip) {
  ChangeMode(skip, [this] {
    WriteSensorTiming();
    // Bin and skip can differ in row time (3200 against 2520 at index 1 on USB3), so the old line
    // count would give another exposure. ChangeMode has already ruled out a null helper.
    Helper()->ForceExpoProcTime();
  });
}

void CJv17::SetResolution(uint8_t index, bool still) {
  if (!EnterResolution(index, 3)) return;
  if (still) {
    // Bypasses SetSpeed so the stored level survives the still; the next switch with still false
    // restores it.
    ApplySpeed(0);
    uint32_t t = 0;
    if (StillExposure(&t)) CalcExpoLines(t, 0);
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorTiming();
  bWriteSensor(kRestart, 1);
}

HRESULT CJv17::SetExpoTime(uint32_t microseconds) { return CalcExpoLines(microseconds, Speed()); }

HRESULT CJv17::SetExpoAGain(uint16_t percent) {
  const uint16_t g1 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.41));
  const uint16_t g2 = static_cast<uint16_t>(static_cast<long double>(percent) * static_cast<long double>(1.42));
  // At 300 % the codes are 0x124, 0x132, 0x133 and 0x124. A failed write ends the loop with the
  // remaining registers unchanged.
  const uint16_t codes[4] = {GainCode(percent), GainCode(g1), GainCode(g2), GainCode(percent)};
  for (int i = 0; i < 4; ++i) {
    HRESULT hr = bWriteSensor(kGains[i], codes[i]);
    if (hr < 0) return hr;
  }
  return S_OK;
}

}  // namespace brivo
