#include "models/cmos/usb2_small.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "models/cmos/reg8_map.h"

namespace brivo {

using namespace reg8;
using usb2small::GainCode;
using usb2small::Multiple;

namespace {
constexpr uint32_t kClock24 = 24, kClock48 = 48;

template <size_t N>
HRESULT Play(CCmos* dev, const uint16_t (&table)[N]) {
  return dev->WriteSensorTable(table, static_cast<uint32_t>(N));
}
}  // namespace

CSmallUsb2::CSmallUsb2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record,
                       const char* id, uint32_t transferSlots, uint32_t blockLines)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 0), blockLines_(blockLines) {}

int32_t CSmallUsb2::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect*,
                              const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  const uint64_t total = static_cast<uint64_t>(width) * height;
  const uint64_t block = std::min<uint64_t>(static_cast<uint64_t>(width) * blockLines_, blockLength);
  if (block == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                      nullptr);
}

HRESULT CSmallUsb2::WriteGains(const usb2small::GainRule& rule, const usb2small::ChannelMultiples& m,
                               uint16_t percent) {
  const double multiples[4] = {m.green1, m.blue, m.red, m.green2};
  for (int i = 0; i < 4; ++i) {
    const uint32_t g = multiples[i] == 1.0 ? percent : Multiple(percent, multiples[i]);
    HRESULT hr = bWriteSensor(kChannelGain[i], GainCode(rule, g));
    if (hr < 0) return hr;
  }
  return S_OK;
}

// ---- Jv26 ---------------------------------------------------------------------

CJv26::CJv26(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSmallUsb2(resolution, block, bulkEndpoint, record, id, transferSlots, 32) {
  BRIVO_DEVICE_CLASS(CJv26);
}

HRESULT CJv26::OpenCamera(uint8_t index) {
  if (index >= std::size(jv26::kResolutions)) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, jv26::kResolutions[index].width, jv26::kResolutions[index].height);
  uint16_t chip = 0;
  HRESULT hr = ReadSensor(usb2small::kChipId, &chip);
  if (hr < 0) return hr;
  if (chip != jv26::kChipId) return E_GEN_FAILURE;
  hr = Play(this, jv26::kStartTable);
  if (hr < 0) return hr;
  for (int i = 0; i < 2; ++i) bWriteSensor(usb2small::kReadMode, jv26::kReadMode[index]);
  SetSpeed(Speed(), true);
  return bSystemInit(3);
}

void CJv26::StopCamera() { bWriteSensor(kReset, 1); }

void CJv26::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  bWriteSensor(kPixelClock, jv26::kClock[std::min<uint16_t>(level, 2)]);
  if (Helper()) Helper()->ForceExpoProcTime();
}

HRESULT CJv26::SetExpoTime(uint32_t microseconds) {
  const uint32_t* lines = jv26::kLine[CurrentResolution() == 0 ? 0 : 1];
  const uint16_t level = Speed();
  const uint32_t line = lines[level == 1 || level == 2 ? level : 0];
  return bWriteSensor(kShutterLower, ExposureLines16(microseconds, kClock24, line));
}

HRESULT CJv26::SetExpoAGain(uint16_t percent) { return WriteGains(jv26::kGain, jv26::kChannels, percent); }

// ---- Jv27 ---------------------------------------------------------------------

CJv27::CJv27(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSmallUsb2(resolution, block, bulkEndpoint, record, id, transferSlots, 64) {
  BRIVO_DEVICE_CLASS(CJv27);
}

HRESULT CJv27::OpenCamera(uint8_t index) {
  if (index >= std::size(jv27::kResolutions)) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, jv27::kResolutions[index].width, jv27::kResolutions[index].height);
  HRESULT hr = Play(this, jv27::kStartTable);
  if (hr < 0) return hr;
  bWriteSensor(usb2small::kPage, 0);
  bWriteSensor(kRowStart, 8);
  hr = Play(this, jv27::kIndexTables[index]);
  if (hr < 0) return hr;
  SetSpeed(Speed(), true);
  SleepMs(400);
  return bSystemInit(3);
}

void CJv27::StopCamera() {
  bWriteSensor(usb2small::kPage, 0);
  bWriteSensor(kReset, 1);
}

void CJv27::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  VenReq({0, jv27::kClockRequest, 0, static_cast<uint16_t>(level == 0 ? 2 : 3)}, nullptr, 0);
  if (Helper()) Helper()->ForceExpoProcTime();
}

HRESULT CJv27::SetExpoTime(uint32_t microseconds) {
  HRESULT hr = bWriteSensor(usb2small::kPage, 0);
  if (hr < 0) return hr;
  return bWriteSensor(kShutterLower, ExposureLines16(microseconds, kClock24, jv27::kLine[Speed() == 0 ? 0 : 1]));
}

HRESULT CJv27::SetExpoAGain(uint16_t percent) {
  HRESULT hr = bWriteSensor(usb2small::kPage, 0);
  if (hr < 0) return hr;
  return WriteGains(jv27::kGain, jv27::kChannels, percent);
}

// ---- Jv28 ---------------------------------------------------------------------

CJv28::CJv28(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSmallUsb2(resolution, block, bulkEndpoint, record, id, transferSlots, 64) {
  BRIVO_DEVICE_CLASS(CJv28);
}

HRESULT CJv28::OpenCamera(uint8_t index) {
  if (index >= std::size(jv28::kResolutions)) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, jv28::kResolutions[index].width, jv28::kResolutions[index].height);
  HRESULT hr = Play(this, jv28::kStartTable);
  if (hr < 0) return hr;
  WriteSensorWindow();
  SetSpeed(Speed(), true);
  return S_OK;
}

void CJv28::StopCamera() { bWriteSensor(kReset, 1); }

void CJv28::WriteSensorTiming(uint16_t level) {
  if (level >= std::size(jv28::kTiming)) return;
  const jv28::Timing& t = jv28::kTiming[level];
  const uint8_t res = CurrentResolution();
  if (res < 2) {
    bWriteSensor(kHorizontalBlank, t.hblank[res]);
    bWriteSensor(kVerticalBlank, jv28::kVerticalBlank[res]);
  }
  bWriteSensor(kPixelClock, t.clock);
}

uint16_t CJv28::CalcExpoLines(uint32_t microseconds, uint16_t level) const {
  const jv28::Timing& t = jv28::kTiming[std::min<size_t>(level, std::size(jv28::kTiming) - 1)];
  const uint8_t res = CurrentResolution();
  const uint32_t line = res == 0 ? t.line[0] : res == 1 ? t.line[crop_ ? 2 : 1] : jv28::kTiming[5].line[0];
  return ExposureLines16(microseconds, kClock48, line);
}

void CJv28::WriteSensorWindow() {
  Play(this, jv28::kFullField);
  const uint8_t res = CurrentResolution();
  if (res == 0 || (res == 1 && crop_)) {
    bWriteSensor(kRowAddressMode, 0);
    bWriteSensor(kColumnAddressMode, 0);
  } else if (res == 1) {
    bWriteSensor(kRowAddressMode, 0x11);
    bWriteSensor(kColumnAddressMode, 0x11);
  }
  if (res == 1 && crop_) {
    bWriteSensor(kRowStart, static_cast<uint16_t>(cropY_ + jv28::kFirstRow));
    bWriteSensor(kColumnStart, static_cast<uint16_t>(cropX_ + jv28::kFirstColumn));
    bWriteSensor(kWindowHeight, jv28::kResolutions[1].height - 1);
    bWriteSensor(kWindowWidth, jv28::kResolutions[1].width - 1);
  }
}

HRESULT CJv28::SetExpoTime(uint32_t microseconds) {
  return bWriteSensor(kShutterLower, CalcExpoLines(microseconds, Speed()));
}

HRESULT CJv28::SetExpoAGain(uint16_t percent) {
  const uint16_t code = GainCode(jv28::kGain, percent);
  for (uint16_t reg : kChannelGain) {
    HRESULT hr = bWriteSensor(reg, code);
    if (hr < 0) return hr;
  }
  return S_OK;
}

void CJv28::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  WriteSensorTiming(level);
  if (Helper()) Helper()->ForceExpoProcTime();
}

void CJv28::SetResolution(uint8_t index, bool still) {
  if (index == CurrentResolution() || index >= std::size(jv28::kResolutions)) return;
  if (Helper()) Helper()->StoreResolutionIndex(index);
  SleepMs(10);
  if (still) {
    WriteSensorTiming(0);
    SleepMs(5);
    uint32_t t = 0;
    if (Helper() && Helper()->Pipeline8Exposure(&t)) bWriteSensor(kShutterLower, CalcExpoLines(t, 0));
  } else {
    SetSpeed(Speed(), true);
  }
  WriteSensorWindow();
  bWriteSensor(kRestart, 1);
  SleepMs(5);
}

void CJv28::SetCropWindow(bool on, int32_t x, int32_t y) {
  cropX_ = std::clamp<int32_t>(x, 0, jv28::kMaxOffsetX);
  cropY_ = std::clamp<int32_t>(y, 0, jv28::kMaxOffsetY);
  crop_ = on;
}

void CJv28::CropWindow(int32_t* on, int32_t* x, int32_t* y) const {
  if (on) *on = crop_ ? 1 : 0;
  if (x) *x = cropX_;
  if (y) *y = cropY_;
}

}  // namespace brivo
