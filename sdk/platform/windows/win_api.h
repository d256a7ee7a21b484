// The Windows calls of the device side of the platform layer, as one table of
// function pointers in portable types. Production fills it with the system's
// functions (win_api_win32.cpp); tests install fakes where Wine has no device
// behind a call (the maker's driver, CfgMgr32, QueryDosDevice) or run the
// logic natively against a fake kernel.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brivo::win {

using Handle = void*;
inline Handle InvalidHandle() { return reinterpret_cast<Handle>(static_cast<intptr_t>(-1)); }

// Windows error codes the layer tells apart.
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorGenFailure = 31,
  kErrorSemTimeout = 121,
  kErrorInsufficientBuffer = 122,
  kErrorNoMoreItems = 259,
  kErrorOperationAborted = 995,
  kErrorIoIncomplete = 996,
  kErrorIoPending = 997,
  kErrorNoAccess = 998,
  kErrorDeviceNotConnected = 1167,
};

// WaitForMultipleObjects answers.
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxWaitObjects = 64;

// Same layout as the system's OVERLAPPED (checked where the table is filled).
struct Overlapped {
  uintptr_t internal = 0;
  uintptr_t internalHigh = 0;
  uint32_t offset = 0;
  uint32_t offsetHigh = 0;
  Handle event = nullptr;
};

// WinUSB's setup packet, same layout as WINUSB_SETUP_PACKET.
#pragma pack(push, 1)
struct SetupPacket {
  uint8_t requestType;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;
};
#pragma pack(pop)
static_assert(sizeof(SetupPacket) == 8);

struct Guid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
inline bool operator==(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

// The camera interface of WinUSB devices.
inline constexpr Guid kCameraInterface = {0x05476310, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr char16_t kCameraInterfaceText[] = u"{05476310-0000-0000-0000-000000000000}";

// SetupAPI's records, same layouts as SP_DEVINFO_DATA and SP_DEVICE_INTERFACE_DATA.
struct DevInfoData {
  uint32_t cbSize;
  Guid classGuid;
  uint32_t devInst;
  uintptr_t reserved;
};
struct DeviceInterfaceData {
  uint32_t cbSize;
  Guid interfaceClassGuid;
  uint32_t flags;
  uintptr_t reserved;
};

// A device property key (DEVPROPKEY).
struct PropertyKey {
  Guid fmtid;
  uint32_t pid;
};

inline constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kFileFlagOverlapped = 0x40000000u;
inline constexpr uint32_t kDigcfPresent = 0x2, kDigcfDeviceInterface = 0x10;
inline constexpr uint32_t kPipePolicyRawIo = 7;

struct Api {
  // ---- kernel32 ---------------------------------------------------------------
  Handle (*CreateFileW)(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);
  bool (*CloseHandle)(Handle h);
  bool (*DeviceIoControl)(Handle h, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                          uint32_t* returned, Overlapped* overlapped);
  bool (*ReadFile)(Handle h, void* buffer, uint32_t length, uint32_t* read, Overlapped* overlapped);
  bool (*GetOverlappedResult)(Handle h, Overlapped* overlapped, uint32_t* transferred, bool wait);
  bool (*CancelIo)(Handle h);
  Handle (*CreateEventW)(bool manualReset, bool initialState);
  bool (*SetEvent)(Handle h);
  bool (*ResetEvent)(Handle h);
  uint32_t (*WaitForMultipleObjects)(uint32_t count, const Handle* handles, bool all, uint32_t ms);
  uint32_t (*GetLastError)();
  void (*SetLastError)(uint32_t error);
  // Characters stored (with the terminators), 0 on failure.
  uint32_t (*QueryDosDeviceW)(const char16_t* name, char16_t* target, uint32_t max);
  // Windows version: major, minor.
  void (*GetVersion)(uint32_t* major, uint32_t* minor);
  // MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS): characters written with
  // the terminator, 0 when the text does not convert or fit.
  uint32_t (*AnsiToWide)(const char* text, char16_t* out, uint32_t capacity);

  // ---- WinUSB, bound by name once (null entries: not available) -------------------
  bool (*WinUsb_Initialize)(Handle device, void** iface);
  bool (*WinUsb_Free)(void* iface);
  bool (*WinUsb_GetOverlappedResult)(void* iface, Overlapped* overlapped, uint32_t* transferred, bool wait);
  bool (*WinUsb_AbortPipe)(void* iface, uint8_t pipe);
  bool (*WinUsb_ResetPipe)(void* iface, uint8_t pipe);
  bool (*WinUsb_ControlTransfer)(void* iface, SetupPacket setup, uint8_t* buffer, uint32_t length,
                                 uint32_t* transferred, Overlapped* overlapped);
  bool (*WinUsb_ReadPipe)(void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, uint32_t* read,
                          Overlapped* overlapped);
  bool (*WinUsb_WritePipe)(void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, uint32_t* written,
                           Overlapped* overlapped);
  bool (*WinUsb_SetPipePolicy)(void* iface, uint8_t pipe, uint32_t policy, uint32_t length, void* value);
  bool (*WinUsb_GetDescriptor)(void* iface, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                               uint32_t length, uint32_t* transferred);

  // ---- SetupAPI ---------------------------------------------------------------------
  Handle (*SetupDiGetClassDevsW)(const Guid* guid, uint32_t flags);
  bool (*SetupDiEnumDeviceInfo)(Handle set, uint32_t index, DevInfoData* data);
  bool (*SetupDiEnumDeviceInterfaces)(Handle set, DevInfoData* info, const Guid* guid, uint32_t index,
                                      DeviceInterfaceData* data);
  // The interface's path into path (capacity in characters).
  bool (*SetupDiGetDeviceInterfacePathW)(Handle set, DeviceInterfaceData* data, char16_t* path, uint32_t capacity);
  bool (*SetupDiDestroyDeviceInfoList)(Handle set);

  // ---- CfgMgr32, bound by name on first use (null entries: not available) -------------------
  uint32_t (*CM_Get_Device_ID_List_SizeW)(uint32_t* length, const char16_t* filter, uint32_t flags);
  uint32_t (*CM_Get_Device_ID_ListW)(const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags);
  uint32_t (*CM_Locate_DevNodeW)(uint32_t* node, const char16_t* id, uint32_t flags);
  uint32_t (*CM_Get_DevNode_PropertyW)(uint32_t node, const PropertyKey* key, uint32_t* type, uint8_t* buffer,
                                       uint32_t* size, uint32_t flags);
  uint32_t (*CM_Disable_DevNode)(uint32_t node, uint32_t flags);
  uint32_t (*CM_Enable_DevNode)(uint32_t node, uint32_t flags);
  uint32_t (*CM_Get_Parent)(uint32_t* parent, uint32_t node, uint32_t flags);
  // FileTimeToSystemTime: year, month, day; false when the time does not convert.
  bool (*FileTimeToDate)(uint64_t fileTime, uint16_t* year, uint16_t* month, uint16_t* day);
};

// The table in force: the system's (on Windows) unless a test installed another.
const Api& CurrentApi();
// nullptr restores the system's table.
void SetApi(const Api* api);

// The system's table; on other systems every entry is null. Binds WinUSB
// (once, under std::call_once) and CfgMgr32 on the calls below.
const Api& SystemApi();
// Binds the WinUSB entry points of the table in force; false when WinUsb.dll
// or one of its entry points is missing.
bool BindWinUsb();
// Binds CfgMgr32: false (and E_NOTIMPL for its callers) without CM_Get_DevNode_PropertyW.
bool BindCfgMgr();
// The same for the system's table (win_api_win32.cpp; false elsewhere).
bool BindSystemWinUsb();
bool BindSystemCfgMgr();

// Windows error -> HRESULT: 0x80070000 with the low 16 bits of a positive error.
inline int32_t HresultFromWin32(uint32_t error) {
  return error == 0 ? 0 : static_cast<int32_t>(0x80070000u | (error & 0xFFFFu));
}

// UTF-16 helpers of the layer (ids and names are ASCII or UTF-8 inside).
size_t Length16(const char16_t* s);
// Copies at most capacity - 1 characters and a terminator; false when s did not fit.
bool Copy16(char16_t* dst, size_t capacity, const char16_t* s);
// ASCII/UTF-8 bytes to UTF-16 (bytes above 0x7F are taken as Latin-1 code units).
void Widen(const char* s, char16_t* dst, size_t capacity);
// UTF-16 to narrow; false when a character is not ASCII or it does not fit.
bool NarrowAscii(const char16_t* s, char* dst, size_t capacity);

}  // namespace brivo::win
