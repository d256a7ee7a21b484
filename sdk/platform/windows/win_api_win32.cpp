// The system's table in portable types, over the Windows operations table
// (win_ops.h), so that the fakes installed there reach this layer too.
// WinUsb.dll and CfgMgr32.dll are loaded by name (once) and never freed.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/windows/win_api.h"
#include "platform/windows/win_ops.h"

namespace brivo::win {

static_assert(sizeof(Overlapped) == sizeof(OVERLAPPED));
static_assert(offsetof(Overlapped, event) == offsetof(OVERLAPPED, hEvent));
static_assert(sizeof(DevInfoData) == sizeof(SP_DEVINFO_DATA));
static_assert(sizeof(DeviceInterfaceData) == sizeof(SP_DEVICE_INTERFACE_DATA));
static_assert(sizeof(Guid) == sizeof(GUID));
static_assert(sizeof(wchar_t) == sizeof(char16_t));

namespace {

const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
wchar_t* W(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
OVERLAPPED* O(Overlapped* o) { return reinterpret_cast<OVERLAPPED*>(o); }

// WinUSB's entry points, bound by name.
struct WinUsbEntries {
  BOOL(WINAPI* Initialize)(HANDLE, void**);
  BOOL(WINAPI* Free)(void*);
  BOOL(WINAPI* GetOverlappedResult)(void*, OVERLAPPED*, ULONG*, BOOL);
  BOOL(WINAPI* AbortPipe)(void*, UCHAR);
  BOOL(WINAPI* ResetPipe)(void*, UCHAR);
  BOOL(WINAPI* ControlTransfer)(void*, SetupPacket, UCHAR*, ULONG, ULONG*, OVERLAPPED*);
  BOOL(WINAPI* ReadPipe)(void*, UCHAR, UCHAR*, ULONG, ULONG*, OVERLAPPED*);
  BOOL(WINAPI* WritePipe)(void*, UCHAR, UCHAR*, ULONG, ULONG*, OVERLAPPED*);
  BOOL(WINAPI* SetPipePolicy)(void*, UCHAR, ULONG, ULONG, void*);
  BOOL(WINAPI* GetDescriptor)(void*, UCHAR, UCHAR, USHORT, UCHAR*, ULONG, ULONG*);
};
WinUsbEntries g_winusb{};

// A WinUsb.dll that opens device files itself: the tests' stand-in, found
// the same way by a module loaded into the program (the system's WinUsb.dll
// has no such entries, so nothing changes on a real machine).
struct StandInFiles {
  HANDLE (*open)(const wchar_t*);
  void (*close)(HANDLE);
};
StandInFiles g_standIn{};

bool IsWinUsbDevicePath(const char16_t* path) {
  const char16_t prefix[] = u"\\\\?\\usb#";
  for (size_t i = 0; prefix[i]; ++i) {
    char16_t c = path ? path[i] : 0;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

struct CfgMgrEntries {
  DWORD(WINAPI* ListSize)(ULONG*, const wchar_t*, ULONG);
  DWORD(WINAPI* List)(const wchar_t*, wchar_t*, ULONG, ULONG);
  DWORD(WINAPI* Locate)(DWORD*, const wchar_t*, ULONG);
  DWORD(WINAPI* Property)(DWORD, const void*, ULONG*, BYTE*, ULONG*, ULONG);
  DWORD(WINAPI* Disable)(DWORD, ULONG);
  DWORD(WINAPI* Enable)(DWORD, ULONG);
  DWORD(WINAPI* Parent)(DWORD*, DWORD, ULONG);
};
CfgMgrEntries g_cfg{};

template <class F>
void Bind(HMODULE m, const char* name, F* out) {
  *out = BindProc<F>(m, name);
}

Api MakeSystemApi() {
  Api a{};
  a.CreateFileW = [](const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                     uint32_t flags) -> Handle {
    if (IsWinUsbDevicePath(path) && BindSystemWinUsb() && g_standIn.open) {
      HANDLE h = g_standIn.open(W(path));
      return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
    return Ops().CreateFileW(W(path), access, share, nullptr, disposition, flags, nullptr);
  };
  a.CloseHandle = [](Handle h) {
    if (g_standIn.close) g_standIn.close(h);
    return Ops().CloseHandle(h) != FALSE;
  };
  a.DeviceIoControl = [](Handle h, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                         uint32_t* returned, Overlapped* ov) {
    DWORD n = 0;
    const BOOL ok = Ops().DeviceIoControl(h, code, const_cast<void*>(in), inLength, out, outLength, &n, O(ov));
    if (returned) *returned = n;
    return ok != FALSE;
  };
  a.ReadFile = [](Handle h, void* buffer, uint32_t length, uint32_t* read, Overlapped* ov) {
    DWORD n = 0;
    const BOOL ok = Ops().ReadFile(h, buffer, length, ov ? nullptr : &n, O(ov));
    if (read) *read = n;
    return ok != FALSE;
  };
  a.GetOverlappedResult = [](Handle h, Overlapped* ov, uint32_t* transferred, bool wait) {
    DWORD n = 0;
    const BOOL ok = Ops().GetOverlappedResult(h, O(ov), &n, wait ? TRUE : FALSE);
    if (transferred) *transferred = n;
    return ok != FALSE;
  };
  a.CancelIo = [](Handle h) { return Ops().CancelIo(h) != FALSE; };
  a.CreateEventW = [](bool manual, bool initial) -> Handle {
    return Ops().CreateEventW(nullptr, manual ? TRUE : FALSE, initial ? TRUE : FALSE, nullptr);
  };
  a.SetEvent = [](Handle h) { return Ops().SetEvent(h) != FALSE; };
  a.ResetEvent = [](Handle h) { return Ops().ResetEvent(h) != FALSE; };
  a.WaitForMultipleObjects = [](uint32_t count, const Handle* handles, bool all, uint32_t ms) -> uint32_t {
    return Ops().WaitForMultipleObjects(count, handles, all ? TRUE : FALSE, ms);
  };
  a.GetLastError = []() -> uint32_t { return Ops().GetLastError(); };
  a.SetLastError = [](uint32_t e) { Ops().SetLastError(e); };
  a.QueryDosDeviceW = [](const char16_t* name, char16_t* target, uint32_t max) -> uint32_t {
    return Ops().QueryDosDeviceW(W(name), W(target), max);
  };
  a.GetVersion = [](uint32_t* major, uint32_t* minor) {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!::GetVersionExW(&v)) v = {};
    *major = v.dwMajorVersion;
    *minor = v.dwMinorVersion;
  };
  a.AnsiToWide = [](const char* text, char16_t* out, uint32_t capacity) -> uint32_t {
    const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, W(out), static_cast<int>(capacity));
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  };

  a.SetupDiGetClassDevsW = [](const Guid* guid, uint32_t flags) -> Handle {
    return Ops().SetupDiGetClassDevsW(reinterpret_cast<const GUID*>(guid), nullptr, nullptr, flags);
  };
  a.SetupDiEnumDeviceInfo = [](Handle set, uint32_t index, DevInfoData* data) {
    return Ops().SetupDiEnumDeviceInfo(set, index, reinterpret_cast<SP_DEVINFO_DATA*>(data)) != FALSE;
  };
  a.SetupDiEnumDeviceInterfaces = [](Handle set, DevInfoData* info, const Guid* guid, uint32_t index,
                                     DeviceInterfaceData* data) {
    return Ops().SetupDiEnumDeviceInterfaces(set, reinterpret_cast<SP_DEVINFO_DATA*>(info),
                                             reinterpret_cast<const GUID*>(guid), index,
                                             reinterpret_cast<SP_DEVICE_INTERFACE_DATA*>(data)) != FALSE;
  };
  a.SetupDiGetDeviceInterfacePathW = [](Handle set, DeviceInterfaceData* data, char16_t* path, uint32_t capacity) {
    // The detail record in a buffer of 1028 bytes, its path part cleared first.
    alignas(8) unsigned char buffer[1028] = {};
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!Ops().SetupDiGetDeviceInterfaceDetailW(set, reinterpret_cast<SP_DEVICE_INTERFACE_DATA*>(data), detail,
                                                sizeof buffer, nullptr, nullptr))
      return false;
    buffer[sizeof buffer - 1] = buffer[sizeof buffer - 2] = 0;
    return Copy16(path, capacity, reinterpret_cast<const char16_t*>(detail->DevicePath));
  };
  a.SetupDiDestroyDeviceInfoList = [](Handle set) { return Ops().SetupDiDestroyDeviceInfoList(set) != FALSE; };
  a.FileTimeToDate = [](uint64_t t, uint16_t* year, uint16_t* month, uint16_t* day) {
    FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    SYSTEMTIME st{};
    if (!::FileTimeToSystemTime(&ft, &st)) return false;
    *year = st.wYear;
    *month = st.wMonth;
    *day = st.wDay;
    return true;
  };
  return a;
}

Api g_system = MakeSystemApi();

void FillWinUsb() {
  // By name from the program's folder first: the tests put a stand-in there.
  HMODULE m = Ops().LoadLibraryW(L"WinUsb.dll");
  if (!m) return;
  Bind(m, "WinUsb_Initialize", &g_winusb.Initialize);
  Bind(m, "WinUsb_Free", &g_winusb.Free);
  Bind(m, "WinUsb_GetOverlappedResult", &g_winusb.GetOverlappedResult);
  Bind(m, "WinUsb_AbortPipe", &g_winusb.AbortPipe);
  Bind(m, "WinUsb_ResetPipe", &g_winusb.ResetPipe);
  Bind(m, "WinUsb_ControlTransfer", &g_winusb.ControlTransfer);
  Bind(m, "WinUsb_ReadPipe", &g_winusb.ReadPipe);
  Bind(m, "WinUsb_WritePipe", &g_winusb.WritePipe);
  Bind(m, "WinUsb_SetPipePolicy", &g_winusb.SetPipePolicy);
  Bind(m, "WinUsb_GetDescriptor", &g_winusb.GetDescriptor);
  Bind(m, "StandIn_CreateFile", &g_standIn.open);
  Bind(m, "StandIn_CloseFile", &g_standIn.close);
  if (!g_standIn.open || !g_standIn.close) g_standIn = {};
  const WinUsbEntries& e = g_winusb;
  if (!e.Initialize || !e.Free || !e.GetOverlappedResult || !e.AbortPipe || !e.ResetPipe || !e.ControlTransfer ||
      !e.ReadPipe || !e.WritePipe || !e.SetPipePolicy || !e.GetDescriptor)
    return;
  Api& a = g_system;
  a.WinUsb_Initialize = [](Handle h, void** iface) { return g_winusb.Initialize(h, iface) != FALSE; };
  a.WinUsb_Free = [](void* iface) { return g_winusb.Free(iface) != FALSE; };
  a.WinUsb_GetOverlappedResult = [](void* iface, Overlapped* ov, uint32_t* n, bool wait) {
    ULONG k = 0;
    const BOOL ok = g_winusb.GetOverlappedResult(iface, O(ov), &k, wait ? TRUE : FALSE);
    if (n) *n = k;
    return ok != FALSE;
  };
  a.WinUsb_AbortPipe = [](void* iface, uint8_t pipe) { return g_winusb.AbortPipe(iface, pipe) != FALSE; };
  a.WinUsb_ResetPipe = [](void* iface, uint8_t pipe) { return g_winusb.ResetPipe(iface, pipe) != FALSE; };
  a.WinUsb_ControlTransfer = [](void* iface, SetupPacket setup, uint8_t* buffer, uint32_t length, uint32_t* n,
                                Overlapped* ov) {
    ULONG k = 0;
    const BOOL ok = g_winusb.ControlTransfer(iface, setup, buffer, length, &k, O(ov));
    if (n) *n = k;
    return ok != FALSE;
  };
  a.WinUsb_ReadPipe = [](void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, uint32_t* n, Overlapped* ov) {
    ULONG k = 0;
    const BOOL ok = g_winusb.ReadPipe(iface, pipe, buffer, length, ov ? nullptr : &k, O(ov));
    if (n) *n = k;
    return ok != FALSE;
  };
  a.WinUsb_WritePipe = [](void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, uint32_t* n, Overlapped* ov) {
    ULONG k = 0;
    const BOOL ok = g_winusb.WritePipe(iface, pipe, buffer, length, ov ? nullptr : &k, O(ov));
    if (n) *n = k;
    return ok != FALSE;
  };
  a.WinUsb_SetPipePolicy = [](void* iface, uint8_t pipe, uint32_t policy, uint32_t length, void* value) {
    return g_winusb.SetPipePolicy(iface, pipe, policy, length, value) != FALSE;
  };
  a.WinUsb_GetDescriptor = [](void* iface, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer,
                              uint32_t length, uint32_t* n) {
    ULONG k = 0;
    const BOOL ok = g_winusb.GetDescriptor(iface, type, index, language, buffer, length, &k);
    if (n) *n = k;
    return ok != FALSE;
  };
}

std::mutex g_cfgLock;  // guards the CfgMgr32 binding
bool g_cfgTried = false;

}  // namespace

const Api& SystemApi() { return g_system; }

bool BindSystemWinUsb() {
  static std::once_flag once;
  std::call_once(once, FillWinUsb);
  return g_system.WinUsb_Initialize != nullptr;
}

bool BindSystemCfgMgr() {
  std::lock_guard<std::mutex> l(g_cfgLock);
  if (g_cfgTried) return g_system.CM_Get_DevNode_PropertyW != nullptr;
  HMODULE m = Ops().LoadLibraryW(L"CfgMgr32.dll");
  if (!m) return false;  // tried again on the next call
  g_cfgTried = true;
  Bind(m, "CM_Get_Device_ID_List_SizeW", &g_cfg.ListSize);
  Bind(m, "CM_Get_Device_ID_ListW", &g_cfg.List);
  Bind(m, "CM_Locate_DevNodeW", &g_cfg.Locate);
  Bind(m, "CM_Get_DevNode_PropertyW", &g_cfg.Property);
  Bind(m, "CM_Disable_DevNode", &g_cfg.Disable);
  Bind(m, "CM_Enable_DevNode", &g_cfg.Enable);
  Bind(m, "CM_Get_Parent", &g_cfg.Parent);
  if (!g_cfg.Property || !g_cfg.ListSize || !g_cfg.List || !g_cfg.Locate || !g_cfg.Parent) return false;
  Api& a = g_system;
  a.CM_Get_Device_ID_List_SizeW = [](uint32_t* n, const char16_t* filter, uint32_t flags) -> uint32_t {
    ULONG k = 0;
    const DWORD r = g_cfg.ListSize(&k, W(filter), flags);
    *n = k;
    return r;
  };
  a.CM_Get_Device_ID_ListW = [](const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t flags) -> uint32_t {
    return g_cfg.List(W(filter), W(buffer), length, flags);
  };
  a.CM_Locate_DevNodeW = [](uint32_t* node, const char16_t* id, uint32_t flags) -> uint32_t {
    DWORD d = 0;
    const DWORD r = g_cfg.Locate(&d, W(id), flags);
    *node = d;
    return r;
  };
  a.CM_Get_DevNode_PropertyW = [](uint32_t node, const PropertyKey* key, uint32_t* type, uint8_t* buffer,
                                  uint32_t* size, uint32_t flags) -> uint32_t {
    ULONG t = 0, s = *size;
    const DWORD r = g_cfg.Property(node, key, &t, buffer, &s, flags);
    *type = t;
    *size = s;
    return r;
  };
  if (g_cfg.Disable)
    a.CM_Disable_DevNode = [](uint32_t node, uint32_t flags) -> uint32_t { return g_cfg.Disable(node, flags); };
  if (g_cfg.Enable)
    a.CM_Enable_DevNode = [](uint32_t node, uint32_t flags) -> uint32_t { return g_cfg.Enable(node, flags); };
  a.CM_Get_Parent = [](uint32_t* parent, uint32_t node, uint32_t flags) -> uint32_t {
    DWORD d = 0;
    const DWORD r = g_cfg.Parent(&d, node, flags);
    *parent = d;
    return r;
  };
  return true;
}

}  // namespace brivo::win
