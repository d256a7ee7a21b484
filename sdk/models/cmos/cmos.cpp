/*
 * Turns register numbers, tables, regions and gain percentages into vendor requests for the
 * sensor, the FPGA and the Sony I2C bus. The table players share one walk and differ only in the
 * write they pass to it. A region change goes through the request pending in CUsb: it is taken
 * over, aligned, stored as the hardware region and then written.
 */
#include "models/cmos/cmos.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

namespace {

constexpr uint8_t kIn = 1;

// The walk shared by the three table players.
template <class Write>
HRESULT WalkTable(const uint16_t* table, uint32_t words, Write write) {
  if (!table) return words ? E_POINTER : S_OK;
  // A word left without a partner at the end is ignored: 5 words give two pairs.
  for (uint32_t i = 0; i + 1 < words; i += 2) {
    const uint16_t reg = table[i], value = table[i + 1];
    if (reg == kTablePause) {
      SleepMs(value);  // 0 yields
      continue;
    }
    HRESULT hr = write(reg, value);
    if (hr < 0) return hr;
  }
  return S_OK;
}

}  // namespace

uint8_t CCmos::GetSensorReadRequest() { return 10; }
uint8_t CCmos::GetSensorWriteRequest() { return 11; }

HRESULT CCmos::bWriteSensor(uint16_t reg, uint16_t value) {
  uint8_t status = 0;
  int32_t r = VenReqMasked({kIn, GetSensorWriteRequest(), value, reg}, &status, 1);
  if (r < 0) return r;
  if (r < 1 || status != 8) {  // no status byte says nothing was written either
    BRIVO_ERROR("%s: error, 0x%02hhx", "bWriteSensor", status);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCmos::ReadSensor(uint16_t reg, uint16_t* value) {
  uint8_t reply[3] = {};
  int32_t r = VenReq({kIn, GetSensorReadRequest(), 0, reg}, reply, 3);
  if (r < 0) return r;
  if (r < 2) return E_FAIL;  // a short answer carries no value
  // With a null output the read still takes place, and the result tells whether the sensor
  // answered.
  if (value) *value = static_cast<uint16_t>((reply[0] << 8) | reply[1]);
  return S_OK;
}

HRESULT CCmos::WriteSensorTable(const uint16_t* table, uint32_t words) {
  return WalkTable(table, words, [this](uint16_t reg, uint16_t value) { return bWriteSensor(reg, value); });
}

HRESULT CCmos::OpenDeviceOnce(bool initPulse) {
  // E_UNEXPECTED marks a device not opened yet; any other result, failure included, is answered
  // again without a new attempt.
  if (hrUsb == E_UNEXPECTED) hrUsb = bOpenDevice(initPulse);
  return hrUsb;
}

int32_t CCmos::ApplyPendingRoi(RoiRect* applied, RoiRect* hardware) {
  RoiRect a{}, h{};
  if (!TakeRoi(&a, &h, false)) {
    if (applied) *applied = a;
    if (hardware) *hardware = h;
    return 0;
  }
  h = AlignRoi(a);
  SetHardwareRoi(h);
  if (applied) *applied = a;
  if (hardware) *hardware = h;
  return bWriteRoi(h);
}

void CCmos::MarkRoiPending() {
  std::lock_guard<std::mutex> l(roiLock);
  roiPending = 1;
}

SensorWindow WindowOf(const RoiRect& r, uint32_t fullWidth, uint32_t fullHeight) {
  if (r.right <= r.left || r.bottom <= r.top) return {0, 0, fullWidth, fullHeight};
  const int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
  // The size counts from the clamped corner: left -10 and right 50 give left 0 and width 50.
  return {static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(std::max(r.right - left, 0)),
          static_cast<uint32_t>(std::max(r.bottom - top, 0))};
}

HRESULT WriteFpgaTable(CUsb* dev, const uint16_t* table, uint32_t words) {
  return WalkTable(table, words, [dev](uint16_t reg, uint16_t value) { return dev->bWriteFPGAV2(reg, value); });
}

HRESULT WriteSonyI2CTable(CUsb* dev, const uint16_t* table, uint32_t words) {
  return WalkTable(table, words, [dev](uint16_t reg, uint16_t value) { return dev->bWriteSonyI2C(reg, value); });
}

int32_t ReapplyRoi(CUsb* dev, uint32_t width, uint32_t height) {
  RoiRect applied{}, hardware{};
  dev->TakeRoi(&applied, &hardware, true);
  const RoiRect aligned = dev->AlignRoi(applied);
  // Stored before the test below, so the hardware region is current even when the write is
  // skipped.
  dev->SetHardwareRoi(aligned);
  if (dev->blockScheme2630 && static_cast<uint32_t>(aligned.right - aligned.left) == width &&
      static_cast<uint32_t>(aligned.bottom - aligned.top) == height)
    return 0;
  return dev->bWriteRoi(aligned);
}

bool IsUsb2Link(const CUsb* dev) { return !dev || !dev->IsUsb3Model(); }

int32_t GainToSonyCode(uint32_t gain) {
  if (gain == 0) gain = 1;  // the logarithm of 0 has no code
  // Gain 100 gives 3.05 - 3.0 = 0.05 dB and code 0; gain 200 gives 6.07 dB and code 60.
  const double db = 20.0 * std::log10(gain * 1.42 / 100.0) - 3.0;
  return static_cast<int32_t>(db * 10.0);  // toward zero
}

uint16_t GainToStageCode(uint32_t gain, bool half) {
  uint32_t b = gain * 11 / 10 + 30;
  if (half) b /= 2;
  uint32_t d = 100, stage = 0x09;
  if (b >= 400) {
    d = 400;
    stage = 0x7A;
  } else if (b >= 300) {
    d = 300;
    stage = 0x0E;
  } else if (b >= 200) {
    d = 200;
    stage = 0x0A;
  }
  // Gain 200 unhalved: b is 250, d is 200, fine is 80, and the word is 80 x 128 + 0x0A = 10250.
  uint32_t fine = b * 64 / d;
  if (fine > 511) fine = 511;  // the fine field has 9 bits above the stage bits
  return static_cast<uint16_t>(fine * 128 + stage);
}

// Gains 100, 200 and 400 scale to 105, 210 and 420, and the divisors 1, 2 and 4 bring each to 105:
// 0x1069, 0x10E9 and 0x11E9.
uint16_t GainToGlobalGainCode(uint32_t gain) {
  uint32_t d = gain * 21 / 20;
  if (d > 507) d = 507;  // the top multiplier range ends there
  if (d <= 126) return static_cast<uint16_t>(0x1000 + d);
  if (d <= 253) return static_cast<uint16_t>(0x1080 + d / 2);
  return static_cast<uint16_t>(0x1180 + d / 4);
}

}  // namespace brivo
