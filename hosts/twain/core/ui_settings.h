// The data source's user-interface settings per Windows user, under
// HKEY_CURRENT_USER\Software\Corvell\twain: every value a REG_DWORD,
// clamped when read (never rewritten), written as the callers give them.
#pragma once
#include <cstdint>

namespace brivo::twain {

// The key's path ("Software\Corvell\twain").
const char* UiSettingsKey();

// Auto-exposure options: false (outputs untouched) when the key cannot be
// opened; otherwise each output is the clamped value or its default.
bool RegLoadAeSettings(uint8_t* policy, uint8_t* threshold, uint32_t* timeUs, uint16_t* gain);
void RegSaveAePolicy(uint32_t policy);
void RegSaveAeThreshold(uint32_t threshold);
void RegSaveAeTimeGain(uint32_t timeUs, uint32_t gain);

// 0 for 0 and 1 for anything else; the default when the key or value is missing.
bool RegGetBool(const char* name, bool fallback);
void RegSetBool(const char* name, uint32_t value);
// A frame count 1..99; 5 when missing.
uint32_t RegGetCount(const char* name);
void RegSetDword(const char* name, uint32_t value);

}  // namespace brivo::twain
