// The window-message mode: every camera event posted to a window.
#pragma once
#include <cstdint>

#include "platform/windows/win_ops.h"

namespace brivo::win {

// Where one camera's events go.
struct WindowTarget {
  HWND window = nullptr;
  UINT message = 0;
};

// Binds PostMessageW once per process from User32.dll as already loaded in the
// process (no loading); false while it is not bound.
bool BindPostMessage();
// The event callback of the mode (context: a WindowTarget). Events are
// dropped while PostMessageW is not bound.
void HwndCallback(uint32_t event, void* target);
// Tests: forget the binding.
void ResetPostMessageBinding();

}  // namespace brivo::win
