// A Motion-JPEG frame as a camera sends it: decoding into the frame of the stream's size never writes past
// it, whatever the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "v4l2_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MjpegDecoder decoder;
  const int w = 64, h = 48;
  std::vector<uint8_t> out(size_t(w) * h * 4);
  decoder.decode(data, size, w, h, out.data());
  return 0;
}
