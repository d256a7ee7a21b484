// The HTTP Motion-JPEG response parser on any bytes, fed in pieces whose
// size the first byte picks (so that every state is met at a piece's end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "http_mjpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = static_cast<size_t>(data[0] % 64) + 1;
  brinet::MjpegResponseParser parser(1 << 20);
  std::vector<uint8_t> part;
  for (size_t i = 1; i < size; i += step) {
    parser.Feed(data + i, std::min(step, size - i));
    while (parser.NextPart(&part)) {
    }
  }
  parser.Header("location");
  return 0;
}
