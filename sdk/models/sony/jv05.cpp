#include "models/sony/jv05.h"

#include "base/clock.h"

namespace brivo {

using namespace jv05;

CJv05::CJv05(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 1000;
  BRIVO_DEVICE_CLASS(CJv05);
}

void CJv05::WriteSensorTiming(uint16_t level) {
  lineLength = LineLength(NewFpga(), level, Resolution(), IsUsb2Link(this), HighBitDepth());
  bWriteSonyI2C(kHold, 1);
  bWriteSonyI2C(0x3028, lineLength & 0xFF);
  bWriteSonyI2C(0x3029, (lineLength >> 8) & 0xFF);
  bWriteSonyI2C(kHold, 0);
  if (NewFpga()) ReapplyGain();
}

void CJv05::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

void CJv05::SetBitDepth(int highBitDepth) {
  bWriteFPGAV2(fpga::kBitDepth, static_cast<uint16_t>(highBitDepth));
  SetSpeed(Speed(), true);
}

HRESULT CJv05::SetCG(uint8_t mode) {
  if (!IsOpen()) return S_FALSE;
  return bWriteSonyI2C(0x3034, mode ? 1 : 0);
}

HRESULT CJv05::SetExpoTime(uint32_t us) {
  const Exposure e = PlanExposure(us, NewFpga(), lineLength, Resolution(), windowHeight);
  bWriteSonyI2C(kHold, 1);
  bWriteSonyI2C(0x3050, e.shutter & 0xFF);
  bWriteSonyI2C(0x3051, (e.shutter >> 8) & 0xFF);
  bWriteSonyI2C(0x3052, (e.shutter >> 16) & 0x0F);
  bWriteSonyI2C(0x3024, e.frameLength & 0xFF);
  bWriteSonyI2C(0x3025, (e.frameLength >> 8) & 0xFF);
  bWriteSonyI2C(0x3026, (e.frameLength >> 16) & 0x0F);
  bWriteSonyI2C(0x3028, e.line & 0xFF);
  bWriteSonyI2C(0x3029, (e.line >> 8) & 0xFF);
  return bWriteSonyI2C(kHold, 0);
}

HRESULT CJv05::SetExpoAGain(uint16_t percent) {
  const uint16_t code = GainCode(percent);
  bWriteSonyI2C(kHold, 1);
  bWriteSonyI2C(0x3084, code & 0xFF);
  bWriteSonyI2C(0x3085, (code >> 8) & 7);
  return bWriteSonyI2C(kHold, 0);
}

HRESULT CJv05::WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  windowHeight = h;
  const uint8_t index = Resolution();
  FirstFailure hr;
  if (index == 0) {
    hr(bWriteSonyI2C(0x303C, x & 0xFF));
    hr(bWriteSonyI2C(0x303D, (x >> 8) & 0x1F));
    hr(bWriteSonyI2C(0x303E, (w + 48) & 0xFF));
    hr(bWriteSonyI2C(0x303F, ((w + 48) >> 8) & 0x1F));
    hr(bWriteSonyI2C(0x3044, y & 0xFF));
    hr(bWriteSonyI2C(0x3045, (y >> 8) & 0x1F));
    hr(bWriteSonyI2C(0x3046, (h + 48) & 0xFF));
    hr(bWriteSonyI2C(0x3047, ((h + 48) >> 8) & 0x1F));
    const bool oldBoard = revision < 2;
    hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>(w / 4)));
    hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
    hr(bWriteFPGAV2(fpga::kWindowX, oldBoard ? 1 : 8));
    hr(bWriteFPGAV2(fpga::kWindowY, oldBoard ? 12 : 10));
  } else if (index == 1) {
    hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>(w / 4)));
    hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
    hr(bWriteFPGAV2(fpga::kWindowX, static_cast<uint16_t>((x + 4) / 4)));
    hr(bWriteFPGAV2(fpga::kWindowY, static_cast<uint16_t>(y + 4)));
  }
  SetSpeed(Speed(), true);
  return hr.Result();
}

HRESULT CJv05::WriteSensorRoi(const RoiRect& r) {
  const uint8_t index = Resolution() < 2 ? Resolution() : 0;
  RoiRect a = r;
  if (a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0)
    a = {0, 0, kResolutions[index].width, kResolutions[index].height};
  const int32_t x = index != 0 ? a.left : 3840 - a.right;  // counted from the right edge at full resolution
  return WriteSensorWindow(static_cast<uint32_t>(a.right - a.left), static_cast<uint32_t>(a.bottom - a.top),
                           static_cast<uint32_t>(x), static_cast<uint32_t>(a.top));
}

RoiRect CJv05::AlignRoi(const RoiRect& r) { return AlignSonyRoi(r, kRoiRule, Resolution() == 0); }

void CJv05::SetupResolution() {
  const uint8_t index = Resolution();
  if (index > 1) return;
  if (NewFpga()) bWriteFPGAV2(fpga::kMode, index);
  if (index == 0) {
    WriteSonyI2CTable(kReadoutFull);
    WriteSensorWindow(3840, 2160, 0, 0);
  } else {
    WriteSonyI2CTable(kReadoutBinned);
    WriteSensorWindow(1920, 1080, 0, 0);
  }
}

HRESULT CJv05::OpenCamera(uint8_t index) {
  if (index > 1) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  SleepMs(100);
  HRESULT hr = bWriteFPGAV2(fpga::kMode, 0);
  if (hr < 0) return hr;
  SleepMs(10);
  if ((hr = WriteSonyI2CTable(kModeTable[index])) < 0) return hr;
  if ((hr = WriteSonyI2CTable(kAnalogTable)) < 0) return hr;
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  bWriteSonyI2C(0x30DC, 0);
  SetupResolution();
  bWriteSonyI2C(0x3000, 0);
  SleepMs(20);
  bWriteSonyI2C(0x3002, 0);
  if ((hr = IspEn()) < 0) return hr;
  if ((hr = IspEnGamma()) < 0) return hr;
  if ((hr = IspSetBayer(2)) < 0) return hr;
  if ((hr = IspSetDebayer(2)) < 0) return hr;
  return bWriteFPGAV2(fpga::kTrailer, 1);
}

void CJv05::StopCamera() {
  bWriteSonyI2C(0x3002, 1);
  bWriteSonyI2C(0x3000, 1);
  SleepMs(20);
}

void CJv05::SetResolution(uint8_t index, bool) {
  if (index == Resolution() || index > 1) return;
  StoreResolution(index);
  bWriteSonyI2C(0x3002, 1);
  bWriteSonyI2C(0x3000, 1);
  SleepMs(20);
  SetupResolution();
  SleepMs(25);
  bWriteSonyI2C(0x3000, 0);
  SleepMs(20);
  bWriteSonyI2C(0x3002, 0);
}

}  // namespace brivo
