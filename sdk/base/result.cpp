#include "base/result.h"

namespace brivo {

HRESULT UsbErrorToResult(int libusbError) {
  switch (libusbError) {
    case -2:
      return E_INVALIDARG;  // LIBUSB_ERROR_INVALID_PARAM
    case -3:
      return E_ACCESSDENIED;  // LIBUSB_ERROR_ACCESS
    case -4:                  // NO_DEVICE
    case -5:                  // NOT_FOUND
    case -6:                  // BUSY
    case -7:
      return E_GEN_FAILURE;  // TIMEOUT
    case -8:                 // OVERFLOW
    case -9:                 // PIPE
    case -10:
      return E_FAIL;  // INTERRUPTED
    case -11:
      return E_OUTOFMEMORY;  // NO_MEM
    case -12:
      return E_NOTIMPL;  // NOT_SUPPORTED
    default:
      return E_FAIL;
  }
}

}  // namespace brivo
