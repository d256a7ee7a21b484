#include "models/sony/jv03.h"

#include "base/clock.h"

namespace brivo {

using namespace jv03;

CJv03::CJv03(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 1008;
  BRIVO_DEVICE_CLASS(CJv03);
}

void CJv03::WriteSensorTiming(uint16_t level) {
  lineLength = LineLength(level, IsUsb2Link(this), HighBitDepth());
  bWriteFPGAV2(fpga::kLineLength, static_cast<uint16_t>(lineLength));
}

void CJv03::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

void CJv03::SetBitDepth(int) {
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  SetSpeed(Speed(), true);
}

HRESULT CJv03::SetExpoTime(uint32_t us) {
  const ShutterPlan p = PlanExposure(us, lineLength, windowHeight);
  WriteSpiAsFpga(kHold, 1);
  WriteSpiAsFpga(0x0220, static_cast<uint8_t>(p.shutter));
  WriteSpiAsFpga(0x0221, static_cast<uint8_t>(p.shutter >> 8));
  WriteSpiAsFpga(0x0222, static_cast<uint8_t>((p.shutter >> 16) & 1));
  WriteFrameLength(p.frameLength);
  return WriteSpiAsFpga(kHold, 0);
}

HRESULT CJv03::SetExpoAGain(uint16_t percent) {
  const uint16_t code = GainCode(percent);
  WriteSpiAsFpga(kHold, 1);
  WriteSpiAsFpga(0x0214, static_cast<uint8_t>(code));
  WriteSpiAsFpga(0x0215, static_cast<uint8_t>((code >> 8) & 3));
  return WriteSpiAsFpga(kHold, 0);
}

HRESULT CJv03::WriteSensorWindow(uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
  FirstFailure hr;
  windowHeight = static_cast<uint16_t>(h);
  const uint32_t values[4] = {y + 8, h + 8, x, w + 32};
  for (uint16_t i = 0; i < 4; ++i) {
    hr(WriteSpiAsFpga(static_cast<uint16_t>(0x0238 + 2 * i), static_cast<uint8_t>(values[i])));
    hr(WriteSpiAsFpga(static_cast<uint16_t>(0x0239 + 2 * i), static_cast<uint8_t>((values[i] >> 8) & 7)));
  }
  hr(bWriteFPGAV2(fpga::kWindowWidth, static_cast<uint16_t>(w / 8)));
  hr(bWriteFPGAV2(fpga::kWindowHeight, static_cast<uint16_t>(h)));
  hr(bWriteFPGAV2(fpga::kWindowX, 2));
  hr(bWriteFPGAV2(fpga::kWindowY, 21));
  SetSpeed(Speed(), true);
  return hr.Result();
}

HRESULT CJv03::WriteSensorRoi(const RoiRect& r) {
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return WriteSensorWindow(1920, 1080, 0, 0);
  // The sensor counts rows from its bottom.
  return WriteSensorWindow(static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top),
                           static_cast<uint32_t>(r.left), static_cast<uint32_t>(1080 - r.bottom));
}

HRESULT CJv03::OpenCamera(uint8_t index) {
  if (Helper()) Helper()->InitPipeLineStep1(index, kSize.width, kSize.height);
  SleepMs(100);
  WriteSpiAsFpga(0x0203, 0x01);
  SleepMs(10);
  HRESULT hr = WriteFpgaTable(kTableA.data(), static_cast<uint32_t>(kTableA.size()));
  if (hr < 0) return hr;
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  WriteSensorWindow(1920, 1080, 0, 0);
  if ((hr = WriteFpgaTable(kTableB.data(), static_cast<uint32_t>(kTableB.size()))) < 0) return hr;
  if ((hr = WriteStreamMode(fpga::kStreamRun, -1)) < 0) return hr;
  if ((hr = IspEn()) < 0) return hr;
  if ((hr = IspEnGamma()) < 0) return hr;
  if ((hr = IspSetBayer(8)) < 0) return hr;
  if ((hr = IspSetDebayer(2)) < 0) return hr;
  if (LongTrailer(kTrailer)) bWriteFPGAV2(fpga::kTrailer, 1);
  return S_OK;
}

void CJv03::StopCamera() {
  bWriteFPGAV2(fpga::kStream, 0);
  bWriteFPGAV2(fpga::kStream, 0);
  WriteSpiAsFpga(0x0203, 0x01);
  SleepMs(10);
}

}  // namespace brivo
