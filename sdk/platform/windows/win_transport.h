// The Windows back end of the USB seam: a camera on WinUSB (id: its device
// interface path without the interface suffix, beginning with a backslash) or
// on the maker's kernel driver (id "%u-%04x": driver index and product id).
// Bulk reads are overlapped; their completions run inside HandleEvents on the
// calling thread, as libusb's do.
#pragma once
#include <cstdint>

#include "platform/windows/win_api.h"
#include "usb/transport.h"

namespace brivo::win {

enum class IdKind { kInvalid, kWinUsb, kDriver };

// WinUSB path: "\\?\usb#vid_%04hx&pid_%04hx" or its upper-case form; true only
// when both numbers are non-zero.
bool ParseVidPid(const char* path, uint16_t* vid, uint16_t* pid);
// The transport an id selects, and the product id (and driver index) in it.
IdKind ParseId(const char* id, uint16_t* pid, unsigned* index);

// The maker's driver control codes.
enum DriverCode : uint32_t {
  kIoctlGetDeviceDescriptor = 0x222004,
  kIoctlResetPort = 0x222031,
  kIoctlResetPipe = 0x222035,
  kIoctlAbortPipe = 0x22203D,
  kIoctlSetInterface = 0x222040,
  kIoctlVendorRequest = 0x222059,
  kIoctlGetConfigState = 0x2220A0,
  kIoctlSetConfigState = 0x2220A4,
  kIoctlIsGone = 0x2220AC,
};

// The driver's vendor-request record (10 bytes, little-endian).
#pragma pack(push, 1)
struct DriverRequest {
  uint8_t direction;  // non-zero: device to host
  uint8_t type;       // 2: vendor
  uint8_t recipient;  // 0: device
  uint8_t reserved;
  uint8_t request;
  uint8_t padding;
  uint16_t value;
  uint16_t index;
};
#pragma pack(pop)
static_assert(sizeof(DriverRequest) == 10);

// The back end; installed with usb::SetBackend by the Windows library.
usb::Backend& WindowsBackend();

}  // namespace brivo::win
