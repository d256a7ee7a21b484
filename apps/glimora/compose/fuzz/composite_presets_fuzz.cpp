// Composite presets as any profile value or ".ccp" file could hold them: never a read past the bytes, never
// more entries than the bytes could hold.
#include <cstddef>
#include <cstdint>

#include "compose/composite_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto presets = compose::ReadCompositePresets(data, size);
  size_t entries = presets.size();
  for (const auto& p : presets) entries += p.channels.size();
  if (entries > size) __builtin_trap();
  return 0;
}
