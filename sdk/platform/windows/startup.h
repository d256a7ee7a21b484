// Start-up of the Windows library: processor facts and the machine-wide
// switches under HKEY_LOCAL_MACHINE\SYSTEM, read once at load.
#pragma once
#include <cstdint>

namespace brivo::win {

struct StartupState {
  uint32_t processors = 0;
  uint32_t wakeThreads = 0;  // processors / 4, at most 4; 0 with "NoCpuUsage"
  int32_t slowGrabMs = -1;   // "SlowGrab": pause before each bulk read; -1 none
};

// Reads the processor count and the switches ("NoCpuUsage", "LogLut",
// "LogLevel", "SlowGrab", of type REG_DWORD and 4 bytes; others are ignored)
// through the operations table, sets the log bits of the private flag word and
// installs the registry store. Tests run it again after changing the table.
void ProcessAttach();
const StartupState& Startup();

}  // namespace brivo::win
