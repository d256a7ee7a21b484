// Enumeration, device names, re-plugging and hot-plug: the no-handle USB exports.
#pragma once
#include "brivo/pylvex.h"

namespace brivo {

// Fills up to 16 records of attached catalogue cameras; returns the count.
unsigned EnumDevices(PylvexDeviceV2* arr, bool withNames);
unsigned EnumDevicesV1(PylvexDeviceV1* arr);
HRESULT GetNameFromDevice(const char* id, char name[64]);
HRESULT PutNameOnDevice(const char* id, const char* name);
HRESULT ReplugDevice(const char* id);
void HotPlug(PylvexHotPlugCallback callback, void* ctx);
void StopHotPlug();

}  // namespace brivo
