#include "camera/model_support.h"

#include <cmath>
#include <initializer_list>

#include "base/result.h"
#include "pipeline/helper.h"

namespace brivo {

namespace {

// The model record's USB3 bit decides the link (no record: USB2).
bool OnUsb2(const CUsb& dev) { return !dev.IsUsb3Model(); }

// Sensor registers of Jv03 go through FPGA 0x1002 as (register << 8) | data,
// a value's low 8 bits to the first register and bits 8-10 to the second.
HRESULT WriteSpiPair(CUsb& dev, uint8_t reg, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  HRESULT hr = dev.bWriteFPGAV2(0x1002, static_cast<uint16_t>((reg << 8) | (v & 0xFF)));
  if (Failed(hr)) return hr;
  return dev.bWriteFPGAV2(0x1002, static_cast<uint16_t>(((reg + 1) << 8) | ((v >> 8) & 0x07)));
}

struct FpgaWrite {
  uint16_t address;
  uint16_t value;
};

HRESULT WriteFpga(CUsb& dev, std::initializer_list<FpgaWrite> writes) {
  for (const FpgaWrite& w : writes) {
    HRESULT hr = dev.bWriteFPGAV2(w.address, w.value);
    if (Failed(hr)) return hr;
  }
  return S_OK;
}

struct I2CWrite {
  uint16_t reg;
  uint32_t value;
};

// A group of sensor writes that must take effect together, bracketed by the
// sensor's hold register. The hold is released even when a write inside
// failed, so the sensor never stays frozen; the first failure is the answer.
HRESULT WriteHeldGroup(CUsb& dev, uint16_t holdRegister, std::initializer_list<I2CWrite> writes) {
  HRESULT hr = dev.bWriteSonyI2C(holdRegister, 1);
  if (Failed(hr)) return hr;
  for (const I2CWrite& w : writes) {
    hr = dev.bWriteSonyI2C(w.reg, static_cast<uint16_t>(w.value));
    if (Failed(hr)) break;
  }
  const HRESULT release = dev.bWriteSonyI2C(holdRegister, 0);
  return Failed(hr) ? hr : release;
}

// The helper's speed hook at its current speed, forced.
HRESULT ReapplySpeed(PLHlperBase& helper) { return helper.PLHlperSetSpeed(helper.speed, true); }

// Jv05 line lengths per speed 0..4: mode 1, mode 0, mode 0 at high bit depth
// (the last is used on USB3 only).
struct Jv05Line {
  int32_t mode1, mode0, mode0High;
};
constexpr Jv05Line kJv05OldUsb2[5] = {
    {12000, 30000, 30000}, {6000, 15000, 15000}, {3000, 10120, 10120}, {2000, 7700, 7700}, {1760, 6800, 6800}};
constexpr Jv05Line kJv05OldUsb3[5] = {
    {1540, 3000, 6000}, {1012, 1500, 3000}, {770, 1012, 2024}, {616, 770, 1540}, {500, 680, 1384}};
constexpr Jv05Line kJv05NewUsb2[5] = {
    {10608, 26600, 26600}, {5304, 13300, 13300}, {2652, 8900, 8900}, {1720, 6660, 6660}, {1556, 6000, 6000}};
constexpr Jv05Line kJv05NewUsb3[5] = {
    {1328, 2660, 5320}, {884, 1330, 2660}, {664, 890, 1780}, {530, 666, 1332}, {442, 600, 1200}};
constexpr uint16_t kJv05NewFpga = 0x0500;

}  // namespace

SonyWindow WindowFromRoiJv03(const RoiRect& r) {
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return {1920, 1080, 0, 0};
  return {r.right - r.left, r.bottom - r.top, r.left, 1080 - r.bottom};
}

SonyWindow WindowFromRoiJv05(const RoiRect& r, bool fullResolution, int32_t fullWidth, int32_t fullHeight) {
  RoiRect q = r;
  if (q.left == 0 && q.top == 0 && q.right == 0 && q.bottom == 0) q = RoiRect{0, 0, fullWidth, fullHeight};
  const int32_t x = fullResolution ? 3840 - q.right : q.left;
  return {q.right - q.left, q.bottom - q.top, x, q.top};
}

int32_t LineLengthJv03(uint32_t speed, bool highBitDepth, bool usb2) {
  constexpr int32_t kBase[3] = {520, 360, 260};
  int32_t line = 1080;
  if (speed < 3) line = kBase[speed] * (highBitDepth ? 2 : 1);
  return usb2 ? line * 8 : line;
}

int32_t LineLengthJv05(uint32_t speed, uint8_t mode, bool highBitDepth, bool usb2, bool newFpga) {
  int32_t line = 500;
  if (speed < 5) {
    const Jv05Line& e = (newFpga ? (usb2 ? kJv05NewUsb2 : kJv05NewUsb3) : (usb2 ? kJv05OldUsb2 : kJv05OldUsb3))[speed];
    if (mode != 0) {
      line = e.mode1;
    } else {
      line = (!usb2 && highBitDepth) ? e.mode0High : e.mode0;
    }
  }
  return (usb2 && highBitDepth) ? line * 2 : line;
}

HRESULT SetLineLengthJv03(CUsb& dev, const PLHlperBase& helper, SonyLineState& st, uint32_t speed) {
  const int32_t line = LineLengthJv03(speed, helper.IsHighBitDepth(), OnUsb2(dev));
  const HRESULT hr = dev.bWriteFPGAV2(0x8000, static_cast<uint16_t>(line));
  if (Failed(hr)) return hr;
  st.lineLength = line;
  return hr;
}

HRESULT SetWindowJv03(CUsb& dev, PLHlperBase& helper, SonyLineState& st, int32_t w, int32_t h, int32_t x,
                      int32_t yFromBottom) {
  HRESULT hr = S_OK;
  const struct {
    uint8_t reg;
    int32_t value;
  } pairs[] = {{0x38, yFromBottom + 8}, {0x3A, h + 8}, {0x3C, x}, {0x3E, w + 32}};
  for (const auto& p : pairs) {
    hr = WriteSpiPair(dev, p.reg, p.value);
    if (Failed(hr)) return hr;
  }
  hr = WriteFpga(dev, {{0xA200, static_cast<uint16_t>((static_cast<uint32_t>(w) & 0xFFFF) / 8)},
                       {0xA400, static_cast<uint16_t>(h)},
                       {0xA600, 2},
                       {0xA800, 21}});
  if (Failed(hr)) return hr;
  st.frameHeight = h;
  return ReapplySpeed(helper);
}

HRESULT SetLineLengthJv05(CUsb& dev, PLHlperBase& helper, SonyLineState& st, uint32_t speed) {
  uint16_t version = 0;
  if (Failed(dev.GetFpgaVersion(&version))) version = 0;
  const bool newFpga = version >= kJv05NewFpga;
  const int32_t line = LineLengthJv05(speed, st.mode, helper.IsHighBitDepth(), OnUsb2(dev), newFpga);
  const auto v = static_cast<uint32_t>(line);
  const HRESULT hr = WriteHeldGroup(dev, 0x3001, {{0x3028, v & 0xFF}, {0x3029, (v >> 8) & 0xFF}});
  if (Failed(hr)) return hr;
  st.lineLength = line;
  if (newFpga) helper.ReapplyExpoAGain();
  return hr;
}

HRESULT SetWindowJv05(CUsb& dev, PLHlperBase& helper, SonyLineState& st, int32_t w, int32_t h, int32_t x, int32_t y) {
  HRESULT hr = S_OK;
  const auto wq = static_cast<uint16_t>(w / 4);
  if (st.mode == 0) {
    auto low = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFF; };
    auto high = [](int32_t v) { return (static_cast<uint32_t>(v) >> 8) & 0x1F; };
    const I2CWrite regs[] = {{0x303C, low(x)}, {0x303D, high(x)}, {0x303E, low(w + 48)}, {0x303F, high(w + 48)},
                             {0x3044, low(y)}, {0x3045, high(y)}, {0x3046, low(h + 48)}, {0x3047, high(h + 48)}};
    for (const I2CWrite& r : regs) {
      hr = dev.bWriteSonyI2C(r.reg, static_cast<uint16_t>(r.value));
      if (Failed(hr)) return hr;
    }
    const bool early = dev.revision < 2;
    hr = WriteFpga(dev, {{0xA200, wq},
                         {0xA400, static_cast<uint16_t>(h)},
                         {0xA600, static_cast<uint16_t>(early ? 1 : 8)},
                         {0xA800, static_cast<uint16_t>(early ? 12 : 10)}});
  } else {
    hr = WriteFpga(dev, {{0xA200, wq},
                         {0xA400, static_cast<uint16_t>(h)},
                         {0xA600, static_cast<uint16_t>((x + 4) / 4)},
                         {0xA800, static_cast<uint16_t>(y + 4)}});
  }
  if (Failed(hr)) return hr;
  st.frameHeight = h;
  return ReapplySpeed(helper);
}

HRESULT SetShutterJv02(CUsb& dev, const SonyLineState& st, uint32_t exposureUs) {
  const bool mode1 = st.mode != 0;
  const int64_t frame = mode1 ? 2520 : 2145;
  const double lineTime = static_cast<double>(st.lineLength) * 8.0 * (mode1 ? 2.0 : 1.0) / 14.0;
  // Anything beyond the 17-bit frame length saturates the same way, so the
  // count is capped before it leaves floating point (no line length gives an
  // infinite count).
  constexpr double kCap = 1e12;
  const double x = lineTime > 0.0 ? static_cast<double>(exposureUs) * 31.2 / lineTime : kCap;
  int64_t lines = static_cast<int64_t>(std::min(x, kCap));
  if (mode1) lines *= 2;
  if (lines == 0) lines = 1;
  int64_t vmax = 0, shs = 0;
  if (lines < frame - 7) {
    vmax = frame;
    shs = frame - lines;
  } else if (lines > 0x1FFF6) {
    vmax = 0x1FFFF;
    shs = 8;
  } else {
    vmax = lines + 8;
    shs = 8;
  }
  const auto v = static_cast<uint32_t>(vmax);
  const auto s = static_cast<uint32_t>(shs);
  return WriteHeldGroup(dev, 0x3007,
                        {{0x302C, v & 0xFF},
                         {0x302D, (v >> 8) & 0xFF},
                         {0x302E, (v >> 16) & 1},
                         {0x3034, s & 0xFF},
                         {0x3035, (s >> 8) & 0xFF},
                         {0x3036, (s >> 16) & 1}});
}

}  // namespace brivo
