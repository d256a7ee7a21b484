/*
 * Carries out the open, stop and setting changes of CJv06 as ordered writes to the FPGA and, over
 * its SPI route, to the sensor. Speed level, resolution index, link and bit depth give the line
 * length, and the stored line length in turn converts microseconds into shutter lines. A change of
 * resolution or bit depth therefore passes through a forced SetSpeed, which renews the line length
 * before the exposure. A resolution change stops the stream first and restarts it after the setup.
 */
#include "models/sony/jv06.h"

#include "base/clock.h"

namespace brivo {

using namespace jv06;

CJv06::CJv06(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots)
    : CSonyModel(resolution, block, bulkEndpoint, record, id, transferSlots, 0) {
  lineLength = 530;
  BRIVO_DEVICE_CLASS(CJv06);
}

void CJv06::WriteSensorTiming(uint16_t level) {
  lineLength = LineLength(level, CurrentResolution(), IsUsb2Link(this), HighBitDepth());
  bWriteFPGAV2(fpga::kLineLength, static_cast<uint16_t>(lineLength));
}

void CJv06::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  StoreSpeed(level);
  WriteSensorTiming(level);
  ForceExposure();
}

void CJv06::SetBitDepth(int highBitDepth) {
  bWriteFPGAV2(fpga::kBitDepth, static_cast<uint16_t>(highBitDepth));
  // The level is unchanged, so only force gets past the early return. The line length reads
  // HighBitDepth() and not the argument, so the stored depth must already be the new one.
  SetSpeed(Speed(), true);
}

HRESULT CJv06::SetExpoTime(uint32_t us) {
  const ShutterPlan p = PlanExposure(us, lineLength, CurrentResolution());
  bWriteSonySPI(0x000B, static_cast<uint8_t>(p.shutter));
  bWriteSonySPI(0x000C, static_cast<uint8_t>(p.shutter >> 8));
  WriteFrameLength(p.frameLength);
  return S_OK;
}

HRESULT CJv06::SetExpoAGain(uint16_t percent) {
  const uint16_t code = GainCode(percent);
  bWriteSonySPI(0x0009, static_cast<uint8_t>(code));
  return bWriteSonySPI(0x000A, static_cast<uint8_t>(code >> 8));
}

void CJv06::SetupResolution() {
  const uint8_t index = CurrentResolution() ? 1 : 0;
  WriteFpgaTable(kWindows[index]);
  SleepMs(10);
  SetSpeed(Speed(), true);
}

void CJv06::WriteResolutionRegisters() {
  const bool r = CurrentResolution() != 0;
  bWriteSonySPI(0x0003, r ? 0x33 : 0x00);
  bWriteSonySPI(0x0004, r ? 0x89 : 0x00);
  bWriteSonySPI(0x0005, r ? 0x4D : 0x07);
  bWriteSonySPI(0x00B6, r ? 0x67 : 0x47);
}

HRESULT CJv06::OpenCamera(uint8_t index) {
  if (index > 1) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, kResolutions[index].width, kResolutions[index].height);
  SleepMs(50);
  // The index argument sizes just the pipeline; this step and WriteResolutionRegisters read the
  // stored index.
  SetupResolution();
  SleepMs(10);
  HRESULT hr = bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  // Only this write and the two init tables can end the open early; the results of the other
  // register writes are dropped.
  if (hr < 0) return hr;
  bWriteSonySPI(0x0012, 0);
  WriteResolutionRegisters();
  bWriteSonySPI(0x0045, 0);
  bWriteSonySPI(0x0352, 60);
  bWriteSonySPI(0x0353, 0);
  bWriteSonySPI(0x0356, 59);
  bWriteSonySPI(0x0357, 0);
  if ((hr = WriteSonySPITable(kInit1)) < 0) return hr;
  if ((hr = WriteSonySPITable(kInit2.data(), static_cast<uint32_t>(kInit2.size()))) < 0) return hr;
  bWriteSonySPI(0x001A, 1);
  bWriteSonySPI(0x0000, 6);
  SleepMs(10);
  bWriteSonySPI(0x0000, 4);
  SleepMs(30);
  bWriteSonySPI(0x0001, 0x11);
  WriteStreamModeSlow(fpga::kStreamRun);
  IspEn();
  IspEnGamma();
  IspSetBayer(4);
  IspSetDebayer(4);
  if (LongTrailer(kTrailer)) bWriteFPGAV2(fpga::kTrailer, 1);
  return S_OK;
}

void CJv06::StopCamera() {
  WriteStreamModeSlow(0);
  bWriteSonySPI(0x0000, 3);
}

void CJv06::SetResolution(uint8_t index, bool) {
  if (index == CurrentResolution() || index > 1) return;
  // Stored before the setup steps, which read it back to choose the window, line length and sensor
  // registers.
  StoreResolution(index);
  WriteStreamModeSlow(0);
  SetupResolution();
  SleepMs(10);
  bWriteFPGAV2(fpga::kBitDepth, HighBitDepth() ? 1 : 0);
  WriteResolutionRegisters();
  WriteStreamModeSlow(fpga::kStreamRun);
  SleepMs(100);
}

}  // namespace brivo
