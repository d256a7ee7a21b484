// Operations still to come (streaming, pulls, still capture and trigger): each answers without touching
// the device, E_NOTIMPL or E_UNEXPECTED where it needs a started camera.
// Replace the bodies with the real ones and delete this file when it is empty.
#include "core/base_impl.h"

namespace brivo {

// ---- streaming, pulls, still capture and trigger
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

}  // namespace brivo
