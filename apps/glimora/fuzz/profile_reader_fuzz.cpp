// The profile file lies in the user's folder and may be edited by hand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProfileStore s;
  s.Deserialize(std::string_view(reinterpret_cast<const char*>(data), size));
  // What was read is written and read again the same.
  const std::string text = s.Serialize();
  ProfileStore t;
  t.Deserialize(text);
  if (t.Serialize() != text) __builtin_trap();
  return 0;
}
