// Listing the attached cameras on Windows: the maker's driver publishes each
// camera as the DOS device "pylvex-%u-%04x", WinUSB cameras are device
// interfaces of the camera interface GUID.
#pragma once
#include <functional>
#include <vector>

#include "brivo/pylvex.h"

namespace brivo::win {

// The Windows form of a device record: wide display name and id.
struct PylvexDeviceV2W {
  char16_t displayname[64];
  char16_t id[64];
  const PylvexModel* model;
};
// 260 bytes on 32-bit Windows; the pointer's alignment makes it 264 on 64-bit.
static_assert(sizeof(PylvexDeviceV2W) == (sizeof(void*) == 8 ? 264 : 260));

inline constexpr unsigned kMaxDriverIndex = 20;  // driver indexes 0..19

// Fills up to 16 records into out (null: count only); returns the count.
unsigned EnumCameras(PylvexDeviceV2W* out, bool withNames);
// Walks the present interfaces of the camera interface GUID in SetupAPI's
// order, with the wide and the narrow form of each ASCII path; fn answers
// false to end the walk.
void ForEachCameraInterface(const std::function<bool(const char16_t* wide, const char* path)>& fn);
// Appends the WinUSB cameras.
void EnumWinUsbDevices(std::vector<PylvexDeviceV2W>& list);

}  // namespace brivo::win
