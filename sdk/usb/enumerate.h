// Enumeration, device names, re-plugging and hot-plug: the no-handle USB exports.
#pragma once
#include <cstdint>
#include <memory>

#include "brivo/pylvex.h"
#include "usb/transport.h"

namespace brivo {

// Fills up to 16 records of attached catalogue cameras; returns the count.
#if !defined(_WIN32)
unsigned EnumDevices(PylvexDeviceV2* arr, bool withNames);
unsigned EnumDevicesV1(PylvexDeviceV1* arr);
#endif
HRESULT GetNameFromDevice(const char* id, char name[64]);
HRESULT PutNameOnDevice(const char* id, const char* name);
HRESULT ReplugDevice(const char* id);
void HotPlug(PylvexHotPlugCallback callback, void* ctx);
void StopHotPlug();

// Opens the device of an id "hv-bus-address-vendor-product". On success the
// caller owns the context and the open handle; productId, bcdUsb and
// bcdDevice (each may be null) come from the device descriptor.
HRESULT usb_open(const char* id, std::unique_ptr<usb::Context>* context, std::unique_ptr<usb::DeviceHandle>* handle,
                 uint16_t* productId, uint16_t* bcdUsb, uint16_t* bcdDevice = nullptr);

// The length-prefixed data block at factory address 0 (buffer of 0x20000
// bytes): its length, or 0 when absent or malformed.
class CUsb;
uint32_t ReadEepromBlock(CUsb* dev, uint8_t* buffer);

}  // namespace brivo
