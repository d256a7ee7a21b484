// IO control, the trigger and video mode times, and the device primitives
// (feature queries, the raw vendor request, the device reset).
#include <cstdio>

#include "base/log.h"
#include "base/result.h"
#include "camera/options.h"

namespace brivo {

// ---------------------------------------------------------------------------
// IO control.

HRESULT BaseImpl::IoControl(unsigned index, unsigned nType, int outVal, int* inVal) {
  const uint32_t lines = model ? model->ioctrol : 0;
  // A model without IO lines and a camera without an io object both answer E_NOTIMPL, before the
  // index is looked at.
  if (lines == 0 || !io) return E_NOTIMPL;
  if (index >= lines) return E_INVALIDARG;
  // Odd codes are reads: they need inVal and skip both the range checks and the store. Code 5 goes
  // straight to io, while code 4 goes on to the switch.
  if (nType & 1) {
    if (!inVal) return E_POINTER;
    return io->IoControl(index, nType, outVal, inVal);
  }
  BRIVO_TRACE("%s: index = %u, nType = %u, outVal = %d", "IoControl", index, nType, outVal);
  const auto within = [&](int lo, int hi) { return outVal >= lo && outVal <= hi; };
  bool ok = true;
  switch (nType) {
    case 4:
    case 8:
    case 10:
      ok = within(0, 1);
      break;
    case 6:
      ok = within(0, 5);
      break;
    case 12:
      ok = within(0, 20000);
      break;
    case 14: {
      const uint8_t mode = device ? device->triggerMode : 0;
      // In mode 2 any value passes and in mode 1 only 5; in mode 0, or without a device, none
      // does.
      ok = mode == 2 || (mode == 1 && outVal == 5);
      break;
    }
    case 16:
    case 36:
    case 38: {
      unsigned maximum = 0;
      ok = outVal >= 0;
      // The maximum binds only if the range query succeeds; if it fails, any non-negative value
      // goes on to io.
      if (ok && !Failed(get_ExpTimeRange(nullptr, &maximum, nullptr))) ok = static_cast<unsigned>(outVal) <= maximum;
      break;
    }
    case 18:
    case 22:
      ok = within(1, 1023);
      break;
    case 20:
    case 30:
      ok = within(0, 2);
      break;
    case 32:
      ok = within(0, 3);
      break;
    case 42:
    case 46:
      // The value is checked before the sequencer, so a 2 gives E_INVALIDARG even on a camera
      // without one.
      if (!within(0, 1)) return E_INVALIDARG;
      if (!device || !device->HasSequencer()) return E_NOTIMPL;
      break;
    case 44:
      if (!within(0, 4)) return E_INVALIDARG;
      if (!device || !device->HasSequencer()) return E_NOTIMPL;
      break;
    // Codes without a case go on unchecked and leave the verdict to io.
    default:
      break;
  }
  if (!ok) return E_INVALIDARG;
  const HRESULT hr = io->IoControl(index, nType, outVal, inVal);
  ConfigStore* store = store_.get();
  if (!Failed(hr) && store && store->HasTree()) {
    char key[32];
    std::snprintf(key, sizeof key, "Io%ux%u", index, nType);
    store->PutInt(key, outVal);
  }
  return hr;
}

// ---------------------------------------------------------------------------
// Trigger and video mode times.

HRESULT BaseImpl::put_ModeTime(int bTrigger, unsigned time) {
  if (!(Flags() & kTriggerFlags) || !helper) return E_NOTIMPL;
  PLHlperBase& h = *helper;
  ConfigStore* store = store_.get();
  const bool tree = store && store->HasTree();
  const bool triggerMode = h.PLHlperIsTriggerMode();
  // Each mode's time is always remembered, but it reaches the exposure at once only when that mode
  // is the active one.
  if (bTrigger) {
    h.triggerModeTime = time;
    if (triggerMode) h.SetExpoTime(time);
    if (tree) store->PutInt("TriggerModeTime", static_cast<int32_t>(time));
  } else {
    h.videoModeTime = time;
    if (!triggerMode) h.SetExpoTime(time);
    if (tree) store->PutInt("VideoModeTime", static_cast<int32_t>(time));
  }
  return S_OK;
}

HRESULT BaseImpl::get_ModeTime(int bTrigger, unsigned* pTime) {
  if (!pTime) return E_POINTER;
  if (!(Flags() & kTriggerFlags) || !helper) return E_NOTIMPL;
  *pTime = bTrigger ? helper->triggerModeTime : helper->videoModeTime;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Device primitives.

HRESULT BaseImpl::QueryDeviceFeature1() {
  // An operation still at its default counts as a missing feature, so the answer is S_FALSE and
  // not an error.
  if (!device || device->IsDefault(DeviceOp::k_HasDeviceFeature1)) return S_FALSE;
  return device->HasDeviceFeature1() ? S_OK : S_FALSE;
}

HRESULT BaseImpl::QueryDeviceFeature2() {
  if (!device || device->IsDefault(DeviceOp::k_HasIspSharpen)) return S_FALSE;
  return device->HasIspSharpen() ? S_OK : S_FALSE;
}

HRESULT BaseImpl::VenReq(uint8_t scramble, uint8_t bRequest, uint8_t direction, uint16_t wIndex, uint16_t wValue,
                         void* pData, unsigned nLength, unsigned* pTransferred) {
  if (!device) return E_UNEXPECTED;
  // The record takes wValue before wIndex, the reverse of this method's parameters, so the order
  // here matters.
  const VenReqRecord req{direction, bRequest, wValue, wIndex};
  auto* data = static_cast<uint8_t*>(pData);
  int32_t transferred = 0;
  const int32_t r = scramble ? device->VenReqMasked(req, data, nLength, &transferred)
                             : device->VenReq(req, data, nLength, &transferred);
  // A non-negative result doubles as the count handed to the caller; a failure reports 0 there and
  // its code through the return value.
  if (pTransferred) *pTransferred = r >= 0 ? static_cast<unsigned>(r) : 0;
  return r;
}

HRESULT BaseImpl::DeviceReset() { return device ? device->DeviceReset() : E_UNEXPECTED; }

}  // namespace brivo
