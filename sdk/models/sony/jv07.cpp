/*
 * Runs the open, stop and setting changes of CJv07, with the sensor registers sent as FPGA writes.
 * SetupResolution is the part that open and resolution change share: it sends the readout table
 * and the window, then forces SetSpeed to renew lineLength and the exposure. SetExpoTime converts
 * microseconds with the stored lineLength, so the timing has to be written first.
 */
#include "models/sony/jv07.h"

#include "base/clock.h"

namespace brivo {

using namespace jv07;

CJv07::CJv07(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 2320;
  BRIVO_DEVICE_CLASS(CJv07);
}

void CJv07::WriteSensorTiming(uint16_t level) {
  lineLength = LineLength(level, CurrentResolution(), IsUsb2Link(this), HighBitDepth());
  bWriteFPGAV2(fpga::kLineLength, static_cast<uint16_t>(lineLength));
}

void CJv07::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

void CJv07::SetBitDepth(int highBitDepth) {
  bWriteFPGAV2(fpga::kBitDepth, static_cast<uint16_t>(highBitDepth));
  SetSpeed(Speed(), true);
}

HRESULT CJv07::SetExpoTime(uint32_t us) {
  const ShutterPlan p = PlanExposure(us, lineLength, CurrentResolution());
  WriteSpiAsFpga(0x000B, static_cast<uint8_t>(p.shutter));
  WriteSpiAsFpga(0x000C, static_cast<uint8_t>(p.shutter >> 8));
  WriteFrameLength(p.frameLength);
  return S_OK;
}

HRESULT CJv07::SetExpoAGain(uint16_t percent) {
  // GainCode divides by percent, so 0 is replaced by 100, which yields code 0.
  const uint16_t code = GainCode(percent ? percent : 100);
  WriteSpiAsFpga(0x0009, static_cast<uint8_t>(code));
  return WriteSpiAsFpga(0x000A, static_cast<uint8_t>((code >> 8) & 7));
}

void CJv07::SetupResolution() {
  const uint8_t index = CurrentResolution();
  if (index > 2) return;
  WriteFpgaTable(kReadout[index].data(), static_cast<uint32_t>(kReadout[index].size()));
  // Version 0x0210 (528) takes the new column of the window table, 0x0200 (512) the old one.
  const bool fresh = FpgaVersionIn(kNewWindow, 4095);
  for (const WindowWrite& w : kWindows[index]) bWriteFPGAV2(w.address, fresh ? w.newValue : w.oldValue);
  SetSpeed(Speed(), true);
}

HRESULT CJv07::OpenCamera(uint8_t index) {
  if (index > 2) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  SleepMs(30);
  HRESULT hr = WriteFpgaTable(kInit.data(), static_cast<uint32_t>(kInit.size()));
  if (hr < 0) return hr;
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  WriteSpiAsFpga(0x0002, 0x00);
  SetupResolution();
  // This table ends by bringing the sensor's 0x0000 from 2 to 0, so it goes out after the readout,
  // window and timing are set and before the stream starts.
  if ((hr = WriteFpgaTable(kStart.data(), static_cast<uint32_t>(kStart.size()))) < 0) return hr;
  if ((hr = WriteStreamModeSlow(fpga::kStreamRun)) < 0) return hr;
  IspEn();
  IspEnGamma();
  IspSetDebayer(2);
  IspSetBayer(8);
  if (LongTrailer(kTrailer)) bWriteFPGAV2(fpga::kTrailer, 1);
  return S_OK;
}

void CJv07::StopCamera() { WriteStreamModeSlow(0); }

void CJv07::SetResolution(uint8_t index, bool) {
  if (index == CurrentResolution() || index > 2) return;
  // SetupResolution reads the stored index, so storing it later would set up the previous mode
  // again.
  StoreResolution(index);
  WriteStreamModeSlow(0);
  WriteSpiAsFpga(0x0000, 3);
  SetupResolution();
  ReapplyGain();
  // Repeats the order and pauses at the end of kStart: 2, 10 ms, 0, 30 ms, then 0x0001.
  WriteSpiAsFpga(0x0000, 2);
  SleepMs(10);
  WriteSpiAsFpga(0x0000, 0);
  SleepMs(30);
  WriteSpiAsFpga(0x0001, 0x11);
  WriteStreamModeSlow(fpga::kStreamRun);
}

}  // namespace brivo
