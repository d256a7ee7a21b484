/*
 * Each read or write opens one subkey under a common root, moves a single DWORD and closes the
 * subkey before returning. SettingsKey picks that root afresh on each call, so a key set through
 * SetSettingsKey takes effect at once and must stay open while it is set.
 */
#include "imagecmd/settings.h"

#include <algorithm>

#include "shell/app.h"

namespace imagecmd {

namespace {

HKEY g_testKey = nullptr;

}  // namespace

HKEY SettingsKey() {
  if (g_testKey) return g_testKey;
  CScopeApp* app = theApp();
  return app ? app->PropkitSettingsKey : nullptr;
}

void SetSettingsKey(HKEY key) { g_testKey = key; }

DWORD ReadSetting(WStringView subkey, WStringView name, DWORD fallback) {
  HKEY root = SettingsKey();
  if (!root) return fallback;
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subkey, &key) != static_cast<LONG>(ERROR_SUCCESS)) return fallback;
  const DWORD v = RegReadDword(key, name, fallback);
  RegCloseKey(key);
  return v;
}

int ReadClampedSetting(WStringView subkey, WStringView name, int fallback, int minimum, int maximum) {
  // A negative fallback survives the trip through DWORD: -1 goes in as 0xFFFFFFFF and comes back
  // as -1. The clamp then bounds the fallback as well as a stored value.
  const int v = static_cast<int>(ReadSetting(subkey, name, static_cast<DWORD>(fallback)));
  return std::clamp(v, minimum, maximum);
}

void WriteSetting(WStringView subkey, WStringView name, DWORD value) {
  HKEY root = SettingsKey();
  if (!root) return;
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey, &key) != static_cast<LONG>(ERROR_SUCCESS)) return;
  RegWriteDword(key, name, value);
  RegCloseKey(key);
}

}  // namespace imagecmd
