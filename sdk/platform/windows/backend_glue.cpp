// The production backend of the Windows build is the WinUSB / maker's-driver
// back end of this folder.
#include "platform/windows/win_transport.h"
#include "usb/transport.h"

namespace brivo::usb {

Backend& WindowsBackend() { return win::WindowsBackend(); }

}  // namespace brivo::usb
