// Language files are read from the program's folder and may be edited by anyone who translates.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "i18n_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  i18n_internal::Tables t;
  i18n_internal::Parse(std::string_view(reinterpret_cast<const char*>(data), size), t);
  return 0;
}
