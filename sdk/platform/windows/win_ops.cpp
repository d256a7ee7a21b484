/*
 * Keeps one atomic pointer to the table of Windows calls in force and answers with the real
 * functions while it is null. SetOps stores the pointer with release order and Ops loads it with
 * acquire, so a thread that sees a new table also sees the entries written into it before the
 * swap.
 */
#include "platform/windows/win_ops.h"

#include <atomic>

namespace brivo::win {
namespace {
std::atomic<const WinOps*> g_ops{nullptr};
}  // namespace

const WinOps& ProductionOps() {
  // Filled by position: the entries must keep the order of WinOps' members.
  static const WinOps ops{
      ::CreateFileW,
      ::CloseHandle,
      ::DeviceIoControl,
      ::ReadFile,
      ::GetOverlappedResult,
      ::CancelIo,
      ::GetLastError,
      ::SetLastError,
      ::CreateEventW,
      ::SetEvent,
      ::ResetEvent,
      ::WaitForSingleObject,
      ::WaitForMultipleObjects,
      ::Sleep,
      ::QueryDosDeviceW,
      ::LoadLibraryW,
      ::GetModuleHandleW,
      ::GetProcAddress,
      ::SetupDiGetClassDevsW,
      ::SetupDiEnumDeviceInfo,
      ::SetupDiEnumDeviceInterfaces,
      ::SetupDiGetDeviceInterfaceDetailW,
      ::SetupDiDestroyDeviceInfoList,
      ::RegOpenKeyExA,
      ::RegCreateKeyExA,
      ::RegQueryValueExA,
      ::RegSetValueExA,
      ::RegCloseKey,
      ::OutputDebugStringA,
      ::GetSystemInfo,
      ::GetSystemTimes,
      ::QueryPerformanceCounter,
      ::QueryPerformanceFrequency,
  };
  return ops;
}

const WinOps& Ops() {
  const WinOps* o = g_ops.load(std::memory_order_acquire);
  return o ? *o : ProductionOps();
}

void SetOps(const WinOps* ops) { g_ops.store(ops, std::memory_order_release); }

}  // namespace brivo::win
