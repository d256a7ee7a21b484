// Result codes inside the library and the one libusb-to-result mapping.
#pragma once
#include "brivo/pylvex.h"

namespace brivo {

// libusb error code -> result code (used by opening, re-plugging, vendor requests, pipes).
HRESULT UsbErrorToResult(int libusbError);

inline bool Failed(HRESULT hr) { return hr < 0; }

}  // namespace brivo
