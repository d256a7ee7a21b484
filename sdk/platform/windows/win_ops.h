// Every Windows call of the Windows back end goes through this table, so that
// the logic above it runs against fakes where Wine has no device behind the
// call (the maker's driver, device nodes, a HID guide adapter). Production
// fills it with the real functions. Functions the system may lack (WinUSB,
// CfgMgr32, HID, User32's PostMessageW) are bound by name through the
// table's LoadLibraryW / GetModuleHandleW / GetProcAddress, so a fake answers
// them by module and name.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: these need its types.
#include <setupapi.h>

namespace brivo::win {

struct WinOps {
  // Files, device I/O and overlapped completion.
  HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* CloseHandle)(HANDLE);
  BOOL(WINAPI* DeviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* GetOverlappedResult)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL);
  BOOL(WINAPI* CancelIo)(HANDLE);
  DWORD(WINAPI* GetLastError)();
  void(WINAPI* SetLastError)(DWORD);

  // Events and waits.
  HANDLE(WINAPI* CreateEventW)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR);
  BOOL(WINAPI* SetEvent)(HANDLE);
  BOOL(WINAPI* ResetEvent)(HANDLE);
  DWORD(WINAPI* WaitForSingleObject)(HANDLE, DWORD);
  DWORD(WINAPI* WaitForMultipleObjects)(DWORD, const HANDLE*, BOOL, DWORD);
  void(WINAPI* Sleep)(DWORD);

  // DOS device names of the maker's driver (Wine's QueryDosDeviceW does not
  // see names made with DefineDosDeviceW, so tests answer here).
  DWORD(WINAPI* QueryDosDeviceW)(LPCWSTR, LPWSTR, DWORD);

  // Binding by name.
  HMODULE(WINAPI* LoadLibraryW)(LPCWSTR);
  HMODULE(WINAPI* GetModuleHandleW)(LPCWSTR);
  FARPROC(WINAPI* GetProcAddress)(HMODULE, LPCSTR);

  // SetupAPI device interfaces.
  HDEVINFO(WINAPI* SetupDiGetClassDevsW)(const GUID*, PCWSTR, HWND, DWORD);
  BOOL(WINAPI* SetupDiEnumDeviceInfo)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
  BOOL(WINAPI* SetupDiEnumDeviceInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA);
  BOOL(WINAPI* SetupDiGetDeviceInterfaceDetailW)
  (HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, PDWORD, PSP_DEVINFO_DATA);
  BOOL(WINAPI* SetupDiDestroyDeviceInfoList)(HDEVINFO);

  // Registry (settings store, machine-wide switches).
  LSTATUS(WINAPI* RegOpenKeyExA)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
  LSTATUS(WINAPI* RegCreateKeyExA)(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY, LPDWORD);
  LSTATUS(WINAPI* RegQueryValueExA)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  LSTATUS(WINAPI* RegSetValueExA)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
  LSTATUS(WINAPI* RegCloseKey)(HKEY);

  // Log sink, system facts, the wake threads' clocks.
  void(WINAPI* OutputDebugStringA)(LPCSTR);
  void(WINAPI* GetSystemInfo)(LPSYSTEM_INFO);
  BOOL(WINAPI* GetSystemTimes)(PFILETIME, PFILETIME, PFILETIME);
  BOOL(WINAPI* QueryPerformanceCounter)(LARGE_INTEGER*);
  BOOL(WINAPI* QueryPerformanceFrequency)(LARGE_INTEGER*);
};

// The functions of the system.
const WinOps& ProductionOps();
// The table in force; tests swap it before the call they fake.
const WinOps& Ops();
// nullptr restores the production table. The table must outlive its use.
void SetOps(const WinOps* ops);

// Binds an entry point found by name (GetProcAddress through the table).
template <typename Fn>
Fn BindProc(HMODULE module, const char* name) {
  FARPROC p = module ? Ops().GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// A Windows error as an HRESULT: 0x80070000 with its low 16 bits (0 stays 0).
constexpr long HresultFromWin32(unsigned long error) {
  return error == 0 ? 0L : static_cast<long>(0x80070000UL | (error & 0xFFFFUL));
}

}  // namespace brivo::win
