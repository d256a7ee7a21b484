// Entry point of brivo.dll. The library's own start-up runs from its static
// initialisers; detach only lets the CPU wake threads end by themselves, since
// nothing may wait for a thread under the loader lock.
#include <windows.h>

#include "platform/windows/cpu_wake.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  if (reason == DLL_PROCESS_DETACH) brivo::win::ReleaseWakeThreadsAtDetach();
  return TRUE;
}
