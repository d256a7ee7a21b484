/*
 * Collects the processor count and the machine-wide registry switches at start-up and publishes
 * them to the rest of the library. InitDll detects the CPU features first, then ProcessAttach
 * fills a local state and copies it to the global that Startup returns, so readers see defaults
 * until then.
 */
#include "platform/windows/startup.h"

#include "base/log.h"
#include "base/process.h"
#include "camera/library_load.h"
#include "formats/config_store.h"
#include "kernels/cpu.h"
#include "platform/windows/registry_store.h"
#include "platform/windows/win_ops.h"

namespace brivo {
namespace win {
namespace {

StartupState g_state;

// Writes the output only on success, so a missing or mistyped value leaves the caller's content in
// place.
bool ReadSwitch(HKEY key, const char* name, DWORD* value) {
  DWORD type = 0, size = sizeof *value, v = 0;
  if (Ops().RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != 4)
    return false;
  *value = v;
  return true;
}

}  // namespace

void ProcessAttach() {
  StartupState s;
  SYSTEM_INFO si{};
  Ops().GetSystemInfo(&si);
  s.processors = si.dwNumberOfProcessors;
  // One thread per four processors, at most 4: 3 processors give 0, 6 give 1, 32 give 4.
  s.wakeThreads = s.processors / 4 > 4 ? 4 : s.processors / 4;
  HKEY key = nullptr;
  if (Ops().RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD v = 0;
    if (ReadSwitch(key, "NoCpuUsage", &v) && v != 0) s.wakeThreads = 0;
    if (ReadSwitch(key, "LogLut", &v) && v != 0) PrivateFlags.fetch_or(LOG_TABLES);
    // Without this reset, a LogLut value would pass for the level when LogLevel is missing.
    v = 0;
    ReadSwitch(key, "LogLevel", &v);  // missing or of another type: no log
    if (v == 0)
      PrivateFlags.fetch_and(~(LOG_ERROR | LOG_TRACE));
    else if (v == 1)
      PrivateFlags.store((PrivateFlags.load() & ~LOG_TRACE) | LOG_ERROR);
    else
      PrivateFlags.fetch_or(LOG_TRACE);
    if (ReadSwitch(key, "SlowGrab", &v)) s.slowGrabMs = static_cast<int32_t>(v);
    Ops().RegCloseKey(key);
  }
  g_state = s;
  CpuCount = s.processors > 0 ? static_cast<int32_t>(s.processors) : 1;
  SlowGrabMs.store(s.slowGrabMs);
  SetRegistryKeyOpener(&OpenRegistryKey);
}

const StartupState& Startup() { return g_state; }

}  // namespace win

void InitDll() {
  DetectCpuFeatures();
  win::ProcessAttach();
}

}  // namespace brivo
