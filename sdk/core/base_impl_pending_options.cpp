// Operations still to come (white and black balance, options and IO control): each answers without touching
// the device, E_NOTIMPL or E_UNEXPECTED where it needs a started camera.
// Replace the bodies with the real ones and delete this file when it is empty.
#include "core/base_impl.h"

namespace brivo {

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

}  // namespace brivo
