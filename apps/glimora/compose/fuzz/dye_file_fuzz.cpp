// Dye files of any content through the three readers; what the editor reads is written back and reads the
// same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compose/dyes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  compose::ParseDyeFile(text, compose::DyeReader::kMap);
  compose::ParseDyeFile(text, compose::DyeReader::kSelect);
  const compose::DyeFile file = compose::ParseDyeFile(text, compose::DyeReader::kEditor);
  if (file.dyes.size() > size) __builtin_trap();
  const compose::DyeFile again =
      compose::ParseDyeFile(compose::WriteDyeFile(file.header, file.dyes), compose::DyeReader::kEditor);
  if (again.dyes.size() != file.dyes.size()) __builtin_trap();
  return 0;
}
