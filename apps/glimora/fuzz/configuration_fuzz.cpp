// The configuration file beside the program.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
