// PENDING OPERATIONS. Every body in this file stands in for an operation
// that arrives with a later part of the camera object (streaming and pulls,
// still capture and trigger, options and IO control, white and black
// balance, corrections and their files, presets, firmware, FPGA and flash
// primitives). Each answers without touching the device: E_NOTIMPL, or
// E_UNEXPECTED where the operation needs a started camera, which cannot
// exist before streaming does. Replace the bodies here; keep nothing else in
// this file.
#include "core/base_impl.h"

namespace brivo {

// ---- streaming, pulls, still capture, trigger
HRESULT BaseImpl::Start(PylvexDataCallback, PylvexDataCallbackV2, PylvexDataCallbackEx, PylvexBufferCallback, void*,
                        PylvexEventCallback, void*, int) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::start_step(bool, bool) { return E_NOTIMPL; }
HRESULT BaseImpl::SnapN(unsigned, unsigned, unsigned) { return E_UNEXPECTED; }
HRESULT BaseImpl::Trigger(unsigned short) { return E_UNEXPECTED; }
HRESULT BaseImpl::Pause(int) { return E_UNEXPECTED; }
HRESULT BaseImpl::Flush() { return E_UNEXPECTED; }
HRESULT BaseImpl::PullImageWithRowPitchV2(void*, int, int, PylvexFrameInfoV2*) { return E_UNEXPECTED; }
HRESULT BaseImpl::PullStillImageWithRowPitchV2(void*, int, int, PylvexFrameInfoV2*) { return E_UNEXPECTED; }
HRESULT BaseImpl::get_FrameRate(unsigned*, unsigned*, unsigned*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FrameRateV2(unsigned*, unsigned*, unsigned*, unsigned*) { return E_NOTIMPL; }

// ---- white and black balance
HRESULT BaseImpl::AwbInit(PylvexWhiteBalanceCallback, void*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_WhiteBalanceGain(int[3]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_WhiteBalanceGain(int[3]) { return E_NOTIMPL; }
HRESULT BaseImpl::put_TempTint(int, int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_TempTint(int*, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::AwbOnce(PylvexTempTintCallback, void*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_InitWBGain(unsigned short[3]) { return E_NOTIMPL; }
HRESULT BaseImpl::put_BlackBalance(unsigned short[3]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_BlackBalance(unsigned short[3]) { return E_NOTIMPL; }
HRESULT BaseImpl::AbbOnce(PylvexBlackBalanceCallback, void*) { return E_NOTIMPL; }

// ---- options and IO control
HRESULT BaseImpl::put_Option(int32_t, int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Option(int32_t, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::IoControl(unsigned, unsigned, int, int*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_BitDepth(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_BitDepth(int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PixelFormat(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_PixelFormat(int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_AfParam(PylvexAfParam*) { return E_NOTIMPL; }
void BaseImpl::put_RawFrameCallback(PylvexRawFrameCallback, void*) {}
void BaseImpl::put_HistogramCallback(PylvexHistogramCallback2, void*) {}
void BaseImpl::put_Demosaic(PylvexDemosaicCallback, void*) {}
HRESULT BaseImpl::get_FrameCounters(uint32_t*, uint32_t*, uint32_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_HelperParams(int32_t*, int32_t*, int32_t*) { return E_NOTIMPL; }
HRESULT BaseImpl::VenReq(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, void*, unsigned, unsigned*) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::DeviceReset() { return E_NOTIMPL; }
HRESULT BaseImpl::QueryDeviceFeature1() { return E_NOTIMPL; }
HRESULT BaseImpl::QueryDeviceFeature2() { return E_NOTIMPL; }
HRESULT BaseImpl::put_ModeTime(int, unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModeTime(int, unsigned*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_ProcessFlag(uint32_t) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ProcessFlag(uint32_t*) { return E_NOTIMPL; }

// ---- dark-field and flat-field correction and their files
HRESULT BaseImpl::FfcOnce() { return E_UNEXPECTED; }
HRESULT BaseImpl::DfcOnce() { return E_UNEXPECTED; }
HRESULT BaseImpl::get_FfcStatus(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_FfcStatus(int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_DfcStatus(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_DfcStatus(int) { return E_NOTIMPL; }
HRESULT BaseImpl::DfcExport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::DfcImport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcExport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcImport(const char*) { return E_NOTIMPL; }

// ---- presets and the model name
HRESULT BaseImpl::get_ModelName(char[64]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PresetNumber(unsigned*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PresetName(unsigned, char[64]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Preset(unsigned, PresetRecord*) { return E_NOTIMPL; }
HRESULT BaseImpl::AddPreset(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::LoadPreset(int) { return E_NOTIMPL; }
HRESULT BaseImpl::UpdatePreset(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::put_PresetAll(const PresetRecord*, unsigned) { return E_NOTIMPL; }

// ---- firmware, FPGA and flash primitives
HRESULT BaseImpl::FlashWritePage(const uint8_t*, unsigned, unsigned short) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashBusy() { return E_NOTIMPL; }
HRESULT BaseImpl::SelectProgTarget(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashReadPage(uint8_t*, unsigned, unsigned short) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashEraseSector(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::ReloadFpga() { return E_NOTIMPL; }
HRESULT BaseImpl::ProgramFpga(int, const uint8_t*, unsigned, PylvexProgressCallback, void*) { return E_NOTIMPL; }

}  // namespace brivo
