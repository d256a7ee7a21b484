// The test programs' side of the WinUSB stand-in (WinUsb.dll beside them):
// its StandIn_ controls bound by name, and the operations table whose
// CreateFileW opens WinUSB device paths at the stand-in (Wine has no device
// behind such a path).
#pragma once
#include <windows.h>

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

// The system's table with device paths opened at the stand-in.
inline WinOps WithStandInFiles() {
  WinOps ops = ProductionOps();
  ops.CreateFileW = &StandInCreateFile;
  ops.CloseHandle = &StandInCloseHandle;
  return ops;
}

}  // namespace brivo::win
