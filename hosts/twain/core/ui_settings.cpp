/*
 * Stores the dialog's options as DWORDs under one registry key, opening and closing that key
 * within each call, so no handle or cached value outlives a call. Reads fall back to a default
 * when the key or value is missing, while writes create the key when needed. Ranges are enforced
 * on reading alone; the savers at most cut a value to its low bits.
 */
#include "core/ui_settings.h"

#include <algorithm>

#include "core/ds_ops.h"

namespace brivo::twain {

namespace {

// The defaults of the auto-exposure options.
constexpr uint32_t kPolicy = 1, kThreshold = 5, kTimeUs = 350000, kGain = 500;

bool ReadDword(const char* name, uint32_t* value) {
  void* key = Ops().RegOpenRead(UiSettingsKey());
  if (!key) return false;
  const bool ok = Ops().RegGetDword(key, name, value);
  Ops().RegClose(key);
  return ok;
}

// When the key cannot be created the values are dropped, and the callers get no sign of it.
void WriteDwords(std::initializer_list<std::pair<const char*, uint32_t>> values) {
  void* key = Ops().RegCreate(UiSettingsKey());
  if (!key) return;
  for (const auto& [name, value] : values) Ops().RegSetDword(key, name, value);
  Ops().RegClose(key);
}

}  // namespace

const char* UiSettingsKey() { return "Software\\Corvell\\twain"; }

bool RegLoadAeSettings(uint8_t* policy, uint8_t* threshold, uint32_t* timeUs, uint16_t* gain) {
  void* key = Ops().RegOpenRead(UiSettingsKey());
  if (!key) return false;
  // The clamps below work on the full 32 bits before narrowing: a stored gain of 70000 becomes
  // 5000, whereas narrowing first would turn it into 4464.
  auto read = [&](const char* name, uint32_t fallback) {
    uint32_t v = 0;
    return Ops().RegGetDword(key, name, &v) ? v : fallback;
  };
  *policy = static_cast<uint8_t>(std::min<uint32_t>(read("AePolicy", kPolicy), 3));
  *threshold = static_cast<uint8_t>(std::clamp<uint32_t>(read("AeThreshold", kThreshold), 2, 15));
  *timeUs = std::clamp<uint32_t>(read("AeTime", kTimeUs), 10000, 5000000);
  *gain = static_cast<uint16_t>(std::clamp<uint32_t>(read("AeAgain", kGain), 100, 5000));
  Ops().RegClose(key);
  return true;
}

void RegSaveAePolicy(uint32_t policy) { WriteDwords({{"AePolicy", policy & 0xFF}}); }
void RegSaveAeThreshold(uint32_t threshold) { WriteDwords({{"AeThreshold", threshold & 0xFF}}); }
void RegSaveAeTimeGain(uint32_t timeUs, uint32_t gain) { WriteDwords({{"AeTime", timeUs}, {"AeAgain", gain & 0xFFFF}}); }

bool RegGetBool(const char* name, bool fallback) {
  uint32_t v = 0;
  return ReadDword(name, &v) ? v != 0 : fallback;
}

void RegSetBool(const char* name, uint32_t value) { WriteDwords({{name, value & 0xFF}}); }

uint32_t RegGetCount(const char* name) {
  uint32_t v = 0;
  // Only a stored value is clamped, so 0 reads as 1.
  return ReadDword(name, &v) ? std::clamp<uint32_t>(v, 1, 99) : 5;
}

void RegSetDword(const char* name, uint32_t value) { WriteDwords({{name, value}}); }

}  // namespace brivo::twain
