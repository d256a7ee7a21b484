// The production backend of the Windows build: the WinUSB / maker's-driver
// back end of this folder (which also tells the open the product id of its
// own id forms).
#include "platform/windows/win_transport.h"
#include "usb/transport.h"

namespace brivo::usb {

Backend& WindowsBackend() { return win::WindowsBackend(); }

}  // namespace brivo::usb
