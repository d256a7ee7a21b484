// Placeholder bodies until the USB device layer lands.
#include "core/usb/enumerate.h"

namespace brivo {

unsigned EnumDevices(PylvexDeviceV2*, bool) { return 0; }
unsigned EnumDevicesV1(PylvexDeviceV1*) { return 0; }
HRESULT GetNameFromDevice(const char*, char*) { return E_NOTIMPL; }
HRESULT PutNameOnDevice(const char*, const char*) { return E_NOTIMPL; }
HRESULT ReplugDevice(const char*) { return E_NOTIMPL; }
void HotPlug(PylvexHotPlugCallback, void*) {}
void StopHotPlug() {}

}  // namespace brivo
