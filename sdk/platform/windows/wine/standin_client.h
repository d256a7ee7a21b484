// The test programs' side of the WinUSB stand-in (WinUsb.dll beside them):
// its StandIn_ controls bound by name, and the operations table whose
// CreateFileW opens WinUSB device paths at the stand-in (Wine has no device
// behind such a path).
#pragma once
#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <type_traits>

#include "platform/windows/win_ops.h"

namespace brivo::win {

struct StandIn {
  HMODULE module = nullptr;
  BOOL (*plug)(const wchar_t*, USHORT) = nullptr;
  void (*plugPlain)(const wchar_t*, USHORT, USHORT) = nullptr;
  HANDLE (*createFile)(const wchar_t*) = nullptr;
  void (*closeFile)(HANDLE) = nullptr;
  void (*failReads)(ULONG, ULONG) = nullptr;
  ULONG (*pipeResets)() = nullptr;
  ULONG (*pipeAborts)() = nullptr;
  ULONG (*openInterfaces)() = nullptr;
  ULONG (*frameCounter)(const wchar_t*) = nullptr;
  void (*scheduleFault)(const wchar_t*, ULONG, ULONG, ULONG, LONG) = nullptr;
  void (*resume)(const wchar_t*) = nullptr;
  void (*setMaskKey)(const wchar_t*, USHORT) = nullptr;
  void (*setFrameGeometry)(const wchar_t*, ULONG, ULONG, BOOL) = nullptr;
  void (*setUserEeprom)(const wchar_t*, const BYTE*, ULONG) = nullptr;
};

inline StandIn& Stand() {
  static StandIn s = [] {
    StandIn x;
    x.module = ::LoadLibraryW(L"WinUsb.dll");
    auto bind = [&](const char* name, auto* fn) {
      *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(
          reinterpret_cast<void*>(::GetProcAddress(x.module, name)));
    };
    bind("StandIn_Plug", &x.plug);
    bind("StandIn_PlugPlain", &x.plugPlain);
    bind("StandIn_CreateFile", &x.createFile);
    bind("StandIn_CloseFile", &x.closeFile);
    bind("StandIn_FailReads", &x.failReads);
    bind("StandIn_PipeResets", &x.pipeResets);
    bind("StandIn_PipeAborts", &x.pipeAborts);
    bind("StandIn_OpenInterfaces", &x.openInterfaces);
    bind("StandIn_FrameCounter", &x.frameCounter);
    bind("StandIn_ScheduleFault", &x.scheduleFault);
    bind("StandIn_Resume", &x.resume);
    bind("StandIn_SetMaskKey", &x.setMaskKey);
    bind("StandIn_SetFrameGeometry", &x.setFrameGeometry);
    bind("StandIn_SetUserEeprom", &x.setUserEeprom);
    return x;
  }();
  return s;
}

inline HANDLE WINAPI StandInCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                       DWORD disposition, DWORD flags, HANDLE templ) {
  std::wstring p = path ? path : L"";
  for (wchar_t& c : p) c = static_cast<wchar_t>(std::towlower(c));
  if (p.rfind(L"\\\\?\\usb#", 0) == 0) return Stand().createFile(path);
  return ProductionOps().CreateFileW(path, access, share, sa, disposition, flags, templ);
}

inline BOOL WINAPI StandInCloseHandle(HANDLE h) {
  Stand().closeFile(h);
  return ProductionOps().CloseHandle(h);
}

// Registers a device (instance id, USB class) with one interface of the given
// class in SetupAPI, enabled as its driver would leave it (the "Linked" value
// of the interface's control key); the interface's path in *path, its data in *interfaceData.
inline bool RegisterDeviceInterface(HDEVINFO set, const wchar_t* instance, const GUID& iface, SP_DEVINFO_DATA* device,
                                    std::wstring* path, SP_DEVICE_INTERFACE_DATA* interfaceData) {
  static const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  device->cbSize = sizeof *device;
  if (!::SetupDiCreateDeviceInfoW(set, instance, &kUsbClass, nullptr, nullptr, 0, device)) return false;
  if (!::SetupDiRegisterDeviceInfo(set, device, 0, nullptr, nullptr, nullptr)) return false;
  SP_DEVICE_INTERFACE_DATA i{};
  i.cbSize = sizeof i;
  if (!::SetupDiCreateDeviceInterfaceW(set, device, &iface, nullptr, 0, &i)) return false;
  *interfaceData = i;
  alignas(8) unsigned char buffer[1028] = {};
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
  detail->cbSize = sizeof *detail;
  if (!::SetupDiGetDeviceInterfaceDetailW(set, &i, detail, sizeof buffer, nullptr, nullptr)) return false;
  *path = detail->DevicePath;
  std::wstring name = detail->DevicePath;
  name.replace(0, 4, L"##?#");
  wchar_t guid[40];
  std::swprintf(guid, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", iface.Data1, iface.Data2, iface.Data3,
                iface.Data4[0], iface.Data4[1], iface.Data4[2], iface.Data4[3], iface.Data4[4], iface.Data4[5],
                iface.Data4[6], iface.Data4[7]);
  const std::wstring key =
      std::wstring(L"System\\CurrentControlSet\\Control\\DeviceClasses\\") + guid + L"\\" + name + L"\\#\\Control";
  HKEY h = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const DWORD one = 1;
  ::RegSetValueExW(h, L"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  ::RegCloseKey(h);
  return true;
}

// The system's table with device paths opened at the stand-in.
inline WinOps WithStandInFiles() {
  WinOps ops = ProductionOps();
  ops.CreateFileW = &StandInCreateFile;
  ops.CloseHandle = &StandInCloseHandle;
  return ops;
}

}  // namespace brivo::win
