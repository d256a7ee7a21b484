#include "camera/library_load.h"

#if !defined(_WIN32)
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include <mutex>

#include "base/catalogue.h"
#include "base/log.h"
#include "base/process.h"
#include "kernels/cpu.h"
#include "kernels/klog.h"
#include "kernels/tables.h"
#include "usb/enumerate.h"

namespace brivo {

#if !defined(_WIN32)
// The Windows build's start-up (registry switches, processor count) is in
// sdk/platform/windows.
void InitDll() {
  DetectCpuFeatures();
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  CpuCount = n > 0 ? static_cast<int32_t>(n) : 1;
  OpenLogFile();
  utsname u{};
  if (uname(&u) != 0) return;
  UsbZeroCopySupported = KernelReleaseSupportsZeroCopy(u.release);
}
#endif

namespace {
// The kernels write their trace lines through the library's log.
KernelLogSink LibraryLogSink() {
  KernelLogSink sink;
  sink.traceEnabled = [](void*) { return TraceOn(); };
  sink.tableLogEnabled = [](void*) { return (PrivateFlags.load(std::memory_order_relaxed) & LOG_TABLES) != 0; };
  sink.write = [](void*, const char* line) { LogPrint("%s", line); };
  return sink;
}
}  // namespace

void LibraryLoad() {
  // Once per process, whether the shared library's constructor or a test runs it.
  static std::once_flag once;
  std::call_once(once, [] {
    InitLumaTables();
    InitYuvToRgbTables();
    InitDll();
    KernelLogSink sink = LibraryLogSink();
    SetKernelLogSink(&sink);
    RegisterAllModels();
  });
}

void LibraryUnload() { StopHotPlug(); }

}  // namespace brivo
