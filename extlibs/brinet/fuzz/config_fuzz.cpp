// Camera configuration files of any content, and stream URLs named by a
// camera server: parsed, identified and checked without faults.
#include <cstdint>
#include <string>

#include "config.h"
#include "network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const auto& c : brinet::ParseConfig(text)) {
    (void)c.Identity();
    (void)brinet::StreamOnServerHost(c.url, c.control.empty() ? "127.0.0.1:1" : c.control);
  }
  const auto nl = text.find('\n');
  (void)brinet::StreamOnServerHost(text.substr(0, nl), nl == std::string::npos ? "" : text.substr(nl + 1));
  return 0;
}
