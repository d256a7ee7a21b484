/*
 * Starts, configures and stops a 720 x 540 sensor through FPGA register writes. OpenCamera leads
 * to InitSensor, which loads the clock and setup tables, opens the full window and then starts the
 * stream. Window and bit-depth changes end in a forced SetSpeed, which recomputes lineLength,
 * writes it and has the exposure applied again. SetExpoTime works from lineLength and
 * windowHeight, so both must be up to date before an exposure is planned.
 */
#include "models/sony/jv01.h"

#include <algorithm>

#include "base/clock.h"

namespace brivo {

using namespace jv01;

CJv01::CJv01(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 246;
  BRIVO_DEVICE_CLASS(CJv01);
}

// Sensor register 0x1D is written 1 and then 0 before the two reads. A failure at any step returns
// at once and leaves tenths untouched; a null tenths still runs the whole exchange.
HRESULT CJv01::GetTemperature(int16_t* tenths) {
  HRESULT hr = bWriteFPGAV2(0x1002, 0x1D01);
  if (hr < 0) return hr;
  if ((hr = bWriteFPGAV2(0x1002, 0x1D00)) < 0) return hr;
  int16_t low = 0, high = 0;
  if ((hr = ReadFpgaReg(0x321E, &low)) < 0) return hr;
  if ((hr = ReadFpgaReg(0x321F, &high)) < 0) return hr;
  const int32_t raw = ((high & 0xFF) << 8) | (low & 0xFF);
  // The cast drops the fraction toward zero: raw 700 gives 33.512 degrees and is stored as 335.
  if (tenths) *tenths = static_cast<int16_t>((246.312 - raw * 0.304) * 10);
  return S_OK;
}

// Line length depends on the bit depth as well as the level, so a depth change at the same level
// needs force to get past the early return.
void CJv01::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  lineLength = LineLength(level, IsUsb3Model(), HighBitDepth());
  bWriteFPGAV2(fpga::kLineLength, static_cast<uint16_t>(lineLength));
  ForceExposure();
}

// With line length 246 and height 540, 1000 us comes to 301 lines: shutter 285 in a frame of 586.
// The frame length is written inside the hold as well, so that it changes together with the
// shutter.
HRESULT CJv01::SetExpoTime(uint32_t us) {
  const ShutterPlan p = PlanExposure(us, lineLength, windowHeight);
  bWriteFPGAV2(0x1002, kHoldOn);
  bWriteFPGAV2(0x1002, static_cast<uint16_t>(0x8D00 + (p.shutter & 0xFF)));
  bWriteFPGAV2(0x1002, static_cast<uint16_t>(0x8E00 + ((p.shutter >> 8) & 0xFF)));
  bWriteFPGAV2(0x1002, static_cast<uint16_t>(0x8F00 + ((p.shutter >> 16) & 0x0F)));
  WriteFrameLength(p.frameLength);
  return bWriteFPGAV2(0x1002, kHoldOff);
}

HRESULT CJv01::SetExpoAGain(uint16_t percent) {
  const uint16_t g = GainCode(percent);
  bWriteFPGAV2(0x1002, kHoldOn);
  bWriteFPGAV2(0x1004, static_cast<uint16_t>(0x0400 + (g & 0xFF)));
  bWriteFPGAV2(0x1004, static_cast<uint16_t>(0x0500 + ((g >> 8) & 1)));
  return bWriteFPGAV2(0x1002, kHoldOff);
}

void CJv01::WriteBitDepthRegisters(bool high) {
  const uint16_t d = high ? 0 : 1;
  bWriteFPGAV2(0x1002, static_cast<uint16_t>(0x0C01 + d));
  bWriteFPGAV2(0x1002, static_cast<uint16_t>(0x1601 + d));
}

// The argument is not used: the depth comes from HighBitDepth(), which must already give the new
// value.
void CJv01::SetBitDepth(int) {
  const bool hb = HighBitDepth();
  bSystemInit(0);
  bWriteFPGAV2(0x1002, kHoldOn);
  bWriteFPGAV2(fpga::kBitDepth, hb ? 1 : 0);
  WriteBitDepthRegisters(hb);
  bWriteFPGAV2(0x1003, hb ? 0x8204 : 0x8201);
  WriteBitDepthRegisters(hb);
  bWriteFPGAV2(0x1002, kHoldOff);
  SetSpeed(Speed(), true);
  bDMAClear();
  bSystemInit(3);
}

HRESULT CJv01::SetSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  FirstFailure hr;
  // Set first, because the SetSpeed call at the end plans the exposure from this height.
  windowHeight = static_cast<uint16_t>(h);
  const uint16_t values[8] = {
      static_cast<uint16_t>(0x1000 + (x & 0xFF)),        static_cast<uint16_t>(0x1100 + ((x >> 8) & 0x1F)),
      static_cast<uint16_t>(0x1200 + (y & 0xFF)),        static_cast<uint16_t>(0x1300 + ((y >> 8) & 0x0F)),
      static_cast<uint16_t>(0x1400 + ((w + 16) & 0xFF)), static_cast<uint16_t>(0x1500 + (((w + 16) >> 8) & 0x1F)),
      static_cast<uint16_t>(0x1600 + ((h + 8) & 0xFF)),  static_cast<uint16_t>(0x1700 + (((h + 8) >> 8) & 0x0F)),
  };
  // A failed write does not stop the sequence; the remaining registers are still written and the
  // result is returned at the end.
  for (uint16_t v : values) hr(bWriteFPGAV2(0x1005, v));
  hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>((w & 0xFFFF) / 4)));
  hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
  hr(bWriteFPGAV2(fpga::kWindowX, 2));
  hr(bWriteFPGAV2(fpga::kWindowY, 12));
  SetSpeed(Speed(), true);
  return hr.Result();
}

HRESULT CJv01::WriteSensorRoi(const RoiRect& r) {
  RoiRect a = r;
  if (a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0) a = {0, 0, kSize.width, kSize.height};
  return SetSensorWindow(static_cast<uint32_t>(a.right - a.left), static_cast<uint32_t>(a.bottom - a.top),
                         static_cast<uint32_t>(a.left), static_cast<uint32_t>(a.top));
}

// Edges round outward to multiples of 4, then a side under 260 or 32 grows toward the edge with
// more room. {600, 100, 700, 200} is 100 wide with 20 free on the right and 600 on the left, so it
// becomes {440, 100, 700, 200}.
RoiRect CJv01::AlignRoi(const RoiRect& r) {
  RoiRect a = r;
  a.left -= a.left % 4;
  a.top -= a.top % 4;
  if (a.right % 4) a.right = a.right / 4 * 4 + 4;
  if (a.bottom % 4) a.bottom = a.bottom / 4 * 4 + 4;
  // Tested before the minimum size is applied, otherwise an all-zero rectangle would become 260 x
  // 32 instead of the full frame.
  if (a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0) return {0, 0, kSize.width, kSize.height};
  if (a.right - a.left < 260) {
    if (kSize.width - a.right > a.left)
      a.right = a.left + 260;
    else
      a.left = a.right - 260;
  }
  if (a.bottom - a.top < 32) {
    if (kSize.height - a.bottom > a.top)
      a.bottom = a.top + 32;
    else
      a.top = a.bottom - 32;
  }
  return a;
}

HRESULT CJv01::InitSensor() {
  SleepMs(100);
  const bool hb = HighBitDepth();
  const uint16_t d = hb ? 0 : 1;
  HRESULT hr = bWriteFPGAV2(fpga::kBitDepth, hb ? 1 : 0);
  if (hr < 0) return hr;
  if ((hr = WriteFpgaTable(kClockTable)) < 0) return hr;
  const uint16_t depth[] = {0x1002, static_cast<uint16_t>(0x0C01 + d),
                            0x1002, 0x0D28,
                            0x1002, 0x104A,
                            0x1002, 0x1102,
                            0x1002, static_cast<uint16_t>(0x1601 + d),
                            0x1002, 0xAF0D,
                            0x1003, static_cast<uint16_t>(hb ? 0x8204 : 0x8201),
                            0x1004, 0x1A00};
  for (size_t i = 0; i < std::size(depth); i += 2) bWriteFPGAV2(depth[i], depth[i + 1]);
  bWriteFPGAV2(0x1002, 0x0521);
  WriteBitDepthRegisters(hb);
  if ((hr = WriteFpgaTable(kSetupTable)) < 0) return hr;
  // Also writes line length and exposure through its forced SetSpeed, so the timing is in place
  // before the stream starts below.
  SetSensorWindow(kSize.width, kSize.height, 0, 0);
  bWriteFPGAV2(0x1002, 0x0000);
  SleepMs(25);
  bWriteFPGAV2(fpga::kStream, 0);
  return bWriteFPGAV2(fpga::kStream, fpga::kStreamRun);
}

HRESULT CJv01::OpenCamera(uint8_t index) {
  if (Helper()) Helper()->InitPipeLineStep1(index, kSize.width, kSize.height);
  return InitSensor();
}

void CJv01::StopCamera() {
  bWriteFPGAV2(fpga::kStream, 0);
  bWriteFPGAV2(fpga::kStream, 0);
  bWriteFPGAV2(0x1002, 0x0001);
}

}  // namespace brivo
