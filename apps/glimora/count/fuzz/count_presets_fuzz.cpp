// The stored manual-count presets as any profile could hand them back: never a read past the bytes, never
// more entries than the bytes could hold.
#include <cstddef>
#include <cstdint>

#include "count/manual_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  count::PresetRead how;
  const auto presets = count::ParseCountManualPresets(data, size, &how);
  size_t entries = presets.size();
  for (const auto& p : presets) entries += p.classes.size();
  if (entries > size) __builtin_trap();
  return 0;
}
