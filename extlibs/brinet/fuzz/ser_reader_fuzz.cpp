// SER files of any content, read from memory: header, frames and trailer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ser_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brinet::SerReader r;
  auto read = [data, size](uint64_t off, void* dst, size_t n) -> size_t {
    if (off >= size) return 0;
    const size_t k = std::min<size_t>(n, size - off);
    std::memcpy(dst, data + off, k);
    return k;
  };
  if (!r.Open(read, size)) return 0;
  brinet::Frame f;
  for (int i = 0; i < r.frames() && i < 8; ++i) r.ReadFrame(i, &f);
  (void)r.DurationMs();
  return 0;
}
