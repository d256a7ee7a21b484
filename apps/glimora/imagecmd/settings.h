// The image dialogs' settings: REG_DWORD values in subkeys of the application's image-processing key
// (CScopeApp::PropkitSettingsKey). A value counts only as a REG_DWORD of 4 bytes; without the key, reads
// give their defaults and writes are skipped.
#pragma once

#include <cstdint>

#include "platform/profile.h"
#include "platform/wstr.h"

namespace imagecmd {

// The key the settings live under: the application's, or a test's (null: the application's again).
HKEY SettingsKey();
void SetSettingsKey(HKEY key);

// The value, or the fallback when the subkey, the value, its type or its size is not right.
DWORD ReadSetting(WStringView subkey, WStringView name, DWORD fallback);
// The value read as a signed number and kept within minimum..maximum.
int ReadClampedSetting(WStringView subkey, WStringView name, int fallback, int minimum, int maximum);
// Writes the value, making the subkey when it is missing; nothing without the key.
void WriteSetting(WStringView subkey, WStringView name, DWORD value);

}  // namespace imagecmd
