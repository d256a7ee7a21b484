// The ST4 guide port for guiding programs that do not open the camera: the
// port of the first attached camera whose model has one, else the HID guide
// adapter (USB 0x10C4:0x82CD). One process-wide connection, no lock.
#pragma once
#include <cstdint>

#include "platform/windows/win_api.h"

namespace brivo::win {

// The two entry points of "hid.dll" the adapter needs.
struct HidGuideCalls {
  bool (*setOutputReport)(Handle device, void* report, uint32_t length);
  bool (*getInputReport)(Handle device, void* report, uint32_t length);
};
// Loads "hid.dll" by name and binds the calls; false when it does not load.
using HidBinder = bool (*)(HidGuideCalls* out);
// nullptr restores the system's binder (none outside Windows).
void SetHidBinder(HidBinder binder);

inline constexpr uint64_t kModelFlagSt4 = 0x200;
inline constexpr uint16_t kGuiderVid = 0x10C4, kGuiderPid = 0x82CD;

// 1 when connected (or after a disconnect), 0 when nothing was found.
int St4Connect(int connect);
// One guide pulse (direction 0..3, 4 stops); failures are not reported.
void St4PlusGuide(int direction, unsigned durationMs);
// 1 while a pulse runs.
int St4PlusGuideState();
// Finds and opens the adapter; 1 when one is held.
int OpenHidGuider();

// The adapter's 4-byte guide-pulse report: id 3, direction + 130, duration in
// ms little-endian. Durations beyond 16 bits are sent as 65535, not wrapped.
void MakeGuidePulseReport(int direction, unsigned durationMs, uint8_t report[4]);

}  // namespace brivo::win
