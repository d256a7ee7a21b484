// The two id forms of cameras on Windows, which the open reads the product id
// from: a WinUSB device path without its interface suffix
// ("\\?\usb#vid_0547&pid_116e#..."), or a driver id "%u-%04x" (driver index
// and product id).
#pragma once
#include <cstdint>

namespace brivo {

// "\\?\usb#vid_%04hx&pid_%04hx" or its upper-case form; true only when both ids are non-zero.
bool ParseWinUsbPath(const char* path, uint16_t* vendor, uint16_t* product);
// "%u-%04hx"; true when both numbers are read.
bool ParseDriverId(const char* id, unsigned* index, uint16_t* product);

}  // namespace brivo
