// H.264 codec data and access units of any content: the first byte splits
// the rest into codec data and units, which are followed in turn.
#include <cstddef>
#include <cstdint>

#include "h264_order.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t codec = static_cast<size_t>(data[0]) % size;
  brinet::H264Order order;
  order.SetCodecData(data + 1, codec > 0 ? codec - 1 : 0);
  for (size_t at = codec + 1; at < size; at += 97) order.Follows(data + at, size - at < 97 ? size - at : 97);
  order.Restart();
  order.Follows(data, size);
  return 0;
}
