// WinUsb.dll of the Windows tests: WinUSB's entry points answered by the
// camera emulator. Placed beside the test program, it is the WinUsb.dll the
// library loads by name (Wine looks in the program's folder first). The
// StandIn_ exports let the test plug cameras and steer them; everything that
// touches an emulator runs inside this module.
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "testing/family_device.h"
#include "testing/winusb_standin.h"

using brivo::testing::CameraEmulator;
using brivo::testing::StandInOverlapped;
using brivo::testing::WinUsbStandIn;

namespace {

WinUsbStandIn& Core() {
  static WinUsbStandIn core({[]() -> void* { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); },
                             [](void* ev) { ::SetEvent(ev); }, [](void* ev) { ::ResetEvent(ev); },
                             [](uint32_t e) { ::SetLastError(e); }});
  return core;
}

std::mutex g_lock;  // guards g_cameras
std::map<std::u16string, std::shared_ptr<CameraEmulator>> g_cameras;

std::shared_ptr<CameraEmulator> Camera(const wchar_t* path) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_cameras.find(reinterpret_cast<const char16_t*>(path));
  return it == g_cameras.end() ? nullptr : it->second;
}

StandInOverlapped* S(OVERLAPPED* ov) { return reinterpret_cast<StandInOverlapped*>(ov); }

}  // namespace

#define STANDIN_API extern "C" __declspec(dllexport)

STANDIN_API BOOL WINAPI WinUsb_Initialize(HANDLE file, void** iface) { return Core().Initialize(file, iface); }
STANDIN_API BOOL WINAPI WinUsb_Free(void* iface) { return Core().Free(iface); }
STANDIN_API BOOL WINAPI WinUsb_GetOverlappedResult(void* iface, OVERLAPPED* ov, ULONG* n, BOOL wait) {
  uint32_t k = 0;
  const bool ok = Core().GetOverlappedResult(iface, S(ov), &k, wait != FALSE);
  if (n) *n = k;
  return ok;
}
STANDIN_API BOOL WINAPI WinUsb_AbortPipe(void* iface, UCHAR pipe) { return Core().AbortPipe(iface, pipe); }
STANDIN_API BOOL WINAPI WinUsb_ResetPipe(void* iface, UCHAR pipe) { return Core().ResetPipe(iface, pipe); }
struct StandInSetup {
  UCHAR bytes[8];
};
STANDIN_API BOOL WINAPI WinUsb_ControlTransfer(void* iface, StandInSetup setup, UCHAR* buffer, ULONG length, ULONG* n,
                                               OVERLAPPED*) {
  uint32_t k = 0;
  const bool ok = Core().ControlTransfer(iface, setup.bytes, buffer, length, &k);
  if (n) *n = k;
  return ok;
}
STANDIN_API BOOL WINAPI WinUsb_ReadPipe(void* iface, UCHAR pipe, UCHAR* buffer, ULONG length, ULONG*, OVERLAPPED* ov) {
  return Core().ReadPipe(iface, pipe, buffer, length, S(ov));
}
STANDIN_API BOOL WINAPI WinUsb_WritePipe(void*, UCHAR, UCHAR*, ULONG, ULONG*, OVERLAPPED*) {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
STANDIN_API BOOL WINAPI WinUsb_SetPipePolicy(void* iface, UCHAR pipe, ULONG policy, ULONG length, void* value) {
  return Core().SetPipePolicy(iface, pipe, policy, length, value);
}
STANDIN_API BOOL WINAPI WinUsb_GetDescriptor(void* iface, UCHAR type, UCHAR index, USHORT language, UCHAR* buffer,
                                             ULONG length, ULONG* n) {
  uint32_t k = 0;
  const bool ok = Core().GetDescriptor(iface, type, index, language, buffer, length, &k);
  if (n) *n = k;
  return ok;
}

// ---- test controls ---------------------------------------------------------------

// Plugs an emulated camera of the catalogue product at the interface path;
// false for a product the emulator does not know. It streams at the camera's
// own rate: unpaced, a frame costs the emulator next to nothing, and the
// program under test would get frames far faster than any such camera sends
// them.
STANDIN_API BOOL StandIn_Plug(const wchar_t* path, USHORT productId) {
  const auto* p = brivo::testing::FindEmulatedProduct(productId);
  if (!p) return FALSE;
  auto cam = brivo::testing::MakeEmulatedCamera(*p);
  cam->SetPacing(true, brivo::testing::LinkBytesPerSecond(*p));
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_cameras[reinterpret_cast<const char16_t*>(path)] = cam;
  }
  Core().Plug(reinterpret_cast<const char16_t*>(path), cam);
  return TRUE;
}
// Plugs a bare emulator (test-pattern frames, no family device side).
STANDIN_API void StandIn_PlugPlain(const wchar_t* path, USHORT vendorId, USHORT productId) {
  brivo::testing::UsbIdentity id;
  id.vendorId = vendorId;
  id.productId = productId;
  auto cam = std::make_shared<CameraEmulator>(id, brivo::testing::SensorFamily::kSony);
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_cameras[reinterpret_cast<const char16_t*>(path)] = cam;
  }
  Core().Plug(reinterpret_cast<const char16_t*>(path), cam);
}
// The camera's user EEPROM from address 0 (a stored name, for instance).
STANDIN_API void StandIn_SetUserEeprom(const wchar_t* path, const BYTE* data, ULONG length) {
  if (auto cam = Camera(path)) std::memcpy(cam->UserEeprom().data(), data, length);
}
STANDIN_API HANDLE StandIn_CreateFile(const wchar_t* path) {
  void* h = Core().OpenDevice(reinterpret_cast<const char16_t*>(path));
  return h ? h : INVALID_HANDLE_VALUE;
}
STANDIN_API void StandIn_CloseFile(HANDLE h) { Core().CloseDevice(h); }
STANDIN_API void StandIn_FailReads(ULONG count, ULONG error) { Core().FailReads(count, error); }
STANDIN_API ULONG StandIn_PipeResets() { return Core().PipeResets(); }
STANDIN_API ULONG StandIn_PipeAborts() { return Core().PipeAborts(); }
STANDIN_API ULONG StandIn_OpenInterfaces() { return Core().OpenInterfaces(); }
STANDIN_API ULONG StandIn_FrameCounter(const wchar_t* path) {
  auto cam = Camera(path);
  return cam ? cam->FrameCounter() : 0;
}
// kind: 0 wrong length (by delta), 1 stall, 2 silence, 3 disconnect.
STANDIN_API void StandIn_ScheduleFault(const wchar_t* path, ULONG frame, ULONG block, ULONG kind, LONG delta) {
  if (auto cam = Camera(path))
    cam->ScheduleFault({frame, block, static_cast<brivo::testing::BulkFault>(kind), static_cast<int32_t>(delta)});
}
STANDIN_API void StandIn_Resume(const wchar_t* path) {
  if (auto cam = Camera(path)) cam->Resume();
}
STANDIN_API void StandIn_SetMaskKey(const wchar_t* path, USHORT key) {
  if (auto cam = Camera(path)) cam->SetMaskKey(key);
}
STANDIN_API void StandIn_SetFrameGeometry(const wchar_t* path, ULONG total, ULONG block, BOOL zlp) {
  if (auto cam = Camera(path)) cam->SetFrameGeometry({total, block, zlp != FALSE});
}
