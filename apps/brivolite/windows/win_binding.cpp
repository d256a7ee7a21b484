/*
 * Binds two libraries through the loader it is given and keeps the addresses in tables. initLoader
 * fills the tables in the order of the two name lists, and WinLibraries::function scans the same
 * lists to find an address again, so an index must mean the same function in a list and in its
 * table.
 */
#include "win_binding.h"

#include "lib_functions.h"

#define BRIVOLITE_SUFFIX_TEXT(suffix) "_" #suffix,
// Each suffix becomes text with a leading underscore, so X(Open) yields "_Open". A list longer
// than the array bound fails to compile, while a shorter one would leave null entries at the end.
const char* const kWinCameraSuffixes[70] = {BRIVOLITE_WIN_CAMERA_SUFFIXES(BRIVOLITE_SUFFIX_TEXT)};
#undef BRIVOLITE_SUFFIX_TEXT

#define BRIVOLITE_NAME_TEXT(name) #name,
const char* const kWinNetworkNames[21] = {BRIVOLITE_NET_FUNCTIONS(BRIVOLITE_NAME_TEXT, BRIVOLITE_NAME_TEXT)};
#undef BRIVOLITE_NAME_TEXT

void* WinLibraries::function(const std::string& name) const {
  // A camera function is found with or without the prefix.
  for (size_t i = 0; i < camera.size(); ++i)
    if (name == kWinCameraSuffixes[i] || name == funPrefix + kWinCameraSuffixes[i]) return camera[i];
  for (size_t i = 0; i < network.size(); ++i)
    if (name == kWinNetworkNames[i]) return network[i];
  return name == "DllputPrivateFlag" ? putPrivateFlag : nullptr;
}

bool initLoader(const std::string& folder, const WinLibraryApi& api, WinLibraries* out) {
  *out = {};
  out->cameraLibrary = api.load(folder + api.fileName("brivo"));
  if (!out->cameraLibrary) return false;
  auto* dllPrefix = reinterpret_cast<const char* (*)()>(api.resolve(out->cameraLibrary, "DllPrefix"));
  if (!dllPrefix) return false;
  const char* prefix = dllPrefix();
  out->funPrefix = prefix ? prefix : "";
  // Each name is the prefix and a suffix, however long the prefix is.
  for (size_t i = 0; i < out->camera.size(); ++i)
    out->camera[i] = api.resolve(out->cameraLibrary, out->funPrefix + kWinCameraSuffixes[i]);
  out->putPrivateFlag = api.resolve(out->cameraLibrary, "DllputPrivateFlag");
  out->networkLibrary = api.load(folder + api.fileName("brinet"));
  if (!out->networkLibrary) return false;
  for (size_t i = 0; i < out->network.size(); ++i) out->network[i] = api.resolve(out->networkLibrary, kWinNetworkNames[i]);
  return true;
}

int startupExitCode(const std::string& folder, const WinLibraryApi& api, WinLibraries* out) {
  return initLoader(folder, api, out) ? 0 : -1;
}
