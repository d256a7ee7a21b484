// Watermark bitmaps are files of the user's choosing: the reader is driven with any bytes and must keep
// within them; an image it accepts has exactly the size its header announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/watermark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);  // exactly the bytes: reads beyond them are caught
  std::vector<uint8_t> image;
  if (ReadWatermarkBitmap(copy.data(), copy.size(), image) == WatermarkRead::kOk) {
    int32_t w = 0, h = 0;
    std::memcpy(&w, image.data() + 4, 4);
    std::memcpy(&h, image.data() + 8, 4);
    if (image.size() != 40 + static_cast<size_t>(w) * static_cast<size_t>(h) * 4) std::abort();
  }
  return 0;
}
