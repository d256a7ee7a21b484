/*
 * Carries register writes, device opening, temperature and frame reads over vendor requests and
 * bulk transfers. OpenWithReadyCheck has to come before streaming: it waits for the FPGA's
 * identity and, if asked, stores fpgaVersion. ReadTrailedFrame depends on that version through
 * LongTrailer, since it decides the trailer length, hence the transfer size and whether
 * ParseTrailerStamp runs on the last 12 bytes.
 */
#include "models/sony/sony.h"

#include <cstring>

#include "base/clock.h"
#include "base/log.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

constexpr uint8_t kIn = 1;
constexpr uint32_t kReadyTimeoutMs = 2000;
constexpr uint32_t kReadyPollMs = 100;

}  // namespace

FrameStamp ParseTrailerStamp(const uint8_t* p, double tickMHz) {
  uint64_t ticks = 0;
  uint32_t seq = 0;
  // Both loops run from the highest byte down because the fields are little-endian. Ticks divided
  // by MHz give microseconds: 750 ticks at 75 MHz become 10.
  for (int i = 7; i >= 0; --i) ticks = (ticks << 8) | p[i];
  for (int i = 3; i >= 0; --i) seq = (seq << 8) | p[8 + i];
  FrameStamp s;
  s.flag = 3;
  s.seq = seq;
  // Unsigned all the way: a tick count with the top bit set stays positive.
  s.timestamp = tickMHz > 0 ? static_cast<uint64_t>(static_cast<long double>(ticks) / static_cast<long double>(tickMHz)) : 0;
  return s;
}

double TemperatureOfWord(uint8_t b0, uint8_t b1) {
  int32_t raw = ((b0 << 8) | b1) >> 5;
  // Bit 10 is the sign of the 11-bit value: bytes E7 00 shift down to 1848, become -200 and give
  // -25 degrees.
  if (raw > 1023) raw -= 2048;
  return raw * 0.125;
}

HRESULT CSony::bWriteSonyMode(uint16_t mode) {
  uint8_t st = 0;
  const int32_t r = VenReqMasked({kIn, 11, mode, fpga::kMode}, &st, 1);
  if (r < 0) return r;
  // An empty reply counts as a failure just like a status other than 8; a negative transfer result
  // has already gone back unchanged.
  if (r < 1 || st != 8) {
    BRIVO_ERROR("%s: error, 0x%02hhx", "bWriteSonyMode", st);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CSony::bWriteSonyBitdepth(uint16_t depth) {
  uint8_t st = 0;
  const int32_t r = VenReqMasked({kIn, 11, depth, fpga::kBitDepth}, &st, 1);
  if (r < 0) return r;
  if (r < 1 || st != 8) {
    BRIVO_ERROR("%s: error, 0x%02hhx", "bWriteSonyBitdepth", st);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CSony::bReadSonyI2C(uint16_t reg, uint8_t* value) {
  uint8_t reply[2] = {};
  const int32_t r = VenReq({kIn, 39, 0, reg}, reply, 2);
  if (r < 0) return r;
  if (r < 2) return E_FAIL;  // no value came back
  if (reply[1] != 8) BRIVO_ERROR("%s: error, 0x%02hhx", "bReadSonyI2C", reply[1]);
  if (value) *value = reply[0];
  return S_OK;
}

HRESULT CSony::WriteSonySPITable(const uint16_t* table, uint32_t words) {
  if (!table) return words ? E_POINTER : S_OK;
  // Words go in pairs, so an odd last word is ignored. The first failing write ends the table, and
  // the registers written before it keep their new values.
  for (uint32_t i = 0; i + 1 < words; i += 2) {
    if (table[i] == kTablePause) {
      SleepMs(table[i + 1]);
      continue;
    }
    const HRESULT hr = bWriteSonySPI(table[i], static_cast<uint8_t>(table[i + 1]));
    if (hr < 0) return hr;
  }
  return S_OK;
}

HRESULT CSony::WriteFpgaTable(const uint16_t* table, uint32_t words) {
  return ::brivo::WriteFpgaTable(this, table, words);
}
HRESULT CSony::WriteSonyI2CTable(const uint16_t* table, uint32_t words) {
  return ::brivo::WriteSonyI2CTable(this, table, words);
}

double CSony::ReadTemperature() {
  uint8_t b[2] = {};
  const int32_t r = VenReq({kIn, 40, 0, 0}, b, 2);
  if (r < 2) return -2732;
  return TemperatureOfWord(b[0], b[1]);
}

HRESULT CSony::TemperatureTenths(int16_t* tenths) {
  const double t = ReadTemperature();
  // A decoded word lies between -128 and 127.875, so this catches just the failure value, and ten
  // times a real reading fits int16_t.
  if (t <= -2730) return E_FAIL;
  if (tenths) *tenths = static_cast<int16_t>(t * 10);  // towards zero
  return S_OK;
}

HRESULT CSony::OpenWithReadyCheck(uint16_t identity, bool readVersion) {
  // The open runs only while hrUsb is E_UNEXPECTED; any other value is handed back without
  // touching the device.
  if (hrUsb != E_UNEXPECTED) return hrUsb;
  HRESULT hr = bOpenDevice(true);
  if (hr < 0) {
    hrUsb = hr;
    return hr;
  }
  const uint32_t start = MonotonicMs();
  for (;;) {
    SleepMs(kReadyPollMs);
    int16_t id = 0;
    // A failed read counts as a mismatch.
    if (ReadFpgaReg(fpga::kIdentity, &id) == S_OK && static_cast<uint16_t>(id) == identity) break;
    // Checked after the read, so the identity is tried at least once; the unsigned difference
    // stays right when the millisecond counter wraps.
    if (MonotonicMs() - start >= kReadyTimeoutMs) {
      BRIVO_ERROR("%s: fpga not ready", "PLHlperOpenDevice");
      hrUsb = kSensorNotReady;
      return hrUsb;
    }
  }
  if (!readVersion) return hrUsb = S_OK;
  featureLevel = ReadDeviceStatus();
  int16_t version = 0;
  hr = ReadFpgaReg(fpga::kVersion, &version);
  // If the read fails, fpgaVersion keeps its earlier value and the error becomes the open result.
  if (hr == S_OK) fpgaVersion = static_cast<uint16_t>(version);
  hrUsb = hr;
  return hr;
}

int32_t CSony::ReadTrailedFrame(uint8_t* buffer, uint32_t capacity, uint32_t pixelBytes, uint32_t block,
                                const TrailerForm& form, const std::atomic<uint8_t>* running, uint32_t timeoutMs,
                                FrameStamp* stamp, uint32_t* trailerLength) {
  const bool stamps = LongTrailer(form);
  const uint32_t trailer = stamps ? form.longLength : form.shortLength;
  if (trailerLength) *trailerLength = trailer;
  // The 64-bit sum cannot wrap, so an oversized frame can't slip under capacity.
  const uint64_t total = static_cast<uint64_t>(pixelBytes) + trailer;
  if (!buffer || total > capacity || pixelBytes == 0) {
    BRIVO_ERROR("%s: frame of %llu bytes, buffer %u", "PLHlperReadFrame", static_cast<unsigned long long>(total),
                capacity);
    badFrames_.fetch_add(1);
    return 0;
  }
  const int32_t r = UsbGrabFrame(buffer, running, block, static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
  if (r == 1 && stamps && form.tickMHz > 0 && trailer >= 12) {
    // With 2073600 pixel bytes and a 60-byte trailer the stamp starts at offset 2073648. Without a
    // stamp the caller's record stays untouched, so its flag remains 0.
    const FrameStamp s = ParseTrailerStamp(buffer + total - 12, form.tickMHz);
    BRIVO_TRACE("seq = %u, ts = %llu", s.seq, static_cast<unsigned long long>(s.timestamp));
    if (stamp) *stamp = s;
  }
  return r;
}

int CSonyCmos::GetOpt32() {
  if (!registerResetSkip) {
    if (bWriteFPGAV2(fpga::kTecValue, 0) < 0) return -1;
    SleepMs(1);
    if (bWriteFPGAV2(fpga::kTecValue, 0) < 0) return -1;
    SleepMs(1);
  }
  int16_t v = 0;
  if (ReadFpgaReg(fpga::kTecValue, &v) != S_OK) return -1;
  // Going through uint16_t keeps a register value of 0xFFFF at 65535, distinct from the -1 of a
  // failure.
  return static_cast<uint16_t>(v);
}

}  // namespace brivo
