// The live frame's start rules that stand apart from its windows: the flag word and focus-zone grid a Kfb
// camera gives the camera pane, the camera's notifications (posted from the library's thread, handed back
// on the user-interface thread), the focus zone a camera starts with and the name a source is shown by.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "brivo/pylvex.hpp"
#include "capdeck/capdeck.h"
#include "capture/capture_ids.h"
#include "platform/message.h"
#include "platform/win32.h"
#include "platform/wstr.h"

using capture_ids::kMsgCameraNotify;

// What a Kfb camera's sub-model (property 20) gives: the pane's flag word (2 oldest, 6 from 2, 18 at 10,
// 50 from 11, 114 from 40 with a focus-zone grid), the sub-model itself (0 unknown), the grid from the
// largest value of property 35 (columns in its low byte, rows in the next), and the zone it shows now.
struct KfbFamily {
  uint32_t flags = 2;
  uint8_t modelCode = 0;
  int32_t zoneColumns = 0, zoneRows = 0;
  std::optional<int> focusZone;
};
// The Kfb properties as a camera answers them (nullopt: no answer).
struct KfbReads {
  std::function<std::optional<int>(int property)> get;
  std::function<std::optional<int>(int property)> rangeMax;
};
KfbFamily ReadKfbFamily(const KfbReads& reads);
KfbReads CapdeckKfbReads(HCAPDECK h);
// Whether the camera needs property 18 cleared before it is closed (the sub-models 1 to 9).
inline bool KfbClearsOnClose(uint8_t modelCode) { return modelCode >= 1 && modelCode <= 9; }

// The focus zone a native camera starts with: read (option 38) only for a model with a focus motor and
// autofocus; the focus-motor parameters of a model with the motor go to `afParam`.
std::optional<int> NativeFocusStart(IPylvex& camera, uint64_t modelFlags, std::optional<PylvexAfParam>& afParam);

// The camera's notification road: the frame window becomes the context of the camera's callback and the
// device is switched into notification mode (device flag -4). False when the camera has no such companion.
bool InstallCameraNotify(IUnknown* camera, HWND frame);
// The callback itself (any thread): posts 2136 with the value to the frame while the window exists.
void CameraNotifyCallback(void* frameWindow, int32_t value);
// A posted value handed back to the camera (user-interface thread). False without the companion.
bool ForwardCameraNotify(IUnknown* camera, int value);

// The name a source is shown by: a video file by its file name, any other source by its name.
WString LiveDisplayName(int kind, const WString& sourceName);
