// How BrivoLite's Windows build binds its two libraries from its own folder: the camera library ("brivo") by
// the prefix its DllPrefix returns followed by each of 70 suffixes, then DllputPrivateFlag, and the
// network-camera library ("brinet") by its fixed names, the Motion-JPEG decoder among them. A missing
// function leaves its member null; a camera library that cannot be loaded or has no DllPrefix, or a
// network-camera library that cannot be loaded, ends start-up with -1. Also the one device-change message
// that makes the camera list enumerate again. Without Qt and without Windows calls (the platform's loader is
// given), so the same code runs natively and under Wine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "win_camera_suffixes.h"

// The platform's library loader: a handle for a path ("" when it cannot be loaded, null), a function by name.
struct WinLibraryApi {
  std::function<void*(const std::string& path)> load;
  std::function<void*(void* library, const std::string& name)> resolve;
  // The file name of a base name, as the platform's loader forms it.
  std::function<std::string(const std::string& base)> fileName = [](const std::string& base) { return base + ".dll"; };
};

extern const char* const kWinCameraSuffixes[70];  // "_Open", ...
extern const char* const kWinNetworkNames[21];    // the network-camera library's names (lib_functions.h)

struct WinLibraries {
  void* cameraLibrary = nullptr;
  void* networkLibrary = nullptr;
  std::string funPrefix;                  // what DllPrefix returned
  std::array<void*, 70> camera{};         // in the order of kWinCameraSuffixes
  void* putPrivateFlag = nullptr;         // DllputPrivateFlag
  std::array<void*, 21> network{};        // in the order of kWinNetworkNames
  void* function(const std::string& suffixOrName) const;
};

// Binds both libraries from folder (the program's own, followed by "/"); false when start-up cannot go on.
bool initLoader(const std::string& folder, const WinLibraryApi& api, WinLibraries* out);
// The start-up's answer: 0 when both libraries are bound, -1 when start-up ends.
int startupExitCode(const std::string& folder, const WinLibraryApi& api, WinLibraries* out);

// WM_DEVICECHANGE (0x219) with DBT_DEVNODES_CHANGED (7): some device node changed, the camera list is
// enumerated again. The hook never consumes the message.
constexpr unsigned kWmDeviceChange = 0x219;
constexpr uintptr_t kDbtDevNodesChanged = 7;
inline bool devicesChanged(unsigned message, uintptr_t wParam) {
  return message == kWmDeviceChange && wParam == kDbtDevNodesChanged;
}
