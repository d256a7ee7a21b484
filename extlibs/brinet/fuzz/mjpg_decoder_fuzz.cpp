// Motion-JPEG samples of any content: the first two bytes pick the decoder's
// frame size, the rest is the sample; the output must stay in its buffer.
// The stream's decoder takes the sample too, measured by what its scan holds.
#include <cstdint>
#include <vector>

#include "brinet/strelnet.h"
#include "frame.h"
#include "jpeg_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int w = 1 + data[0] % 128, h = 1 + data[1] % 128;
  HMJPGDecoder d = MJPGDecoderOpen(w, h);
  if (!d) return 0;
  std::vector<uint8_t> out(brinet::Image24(w, h));
  MJPGDecoderDecode(d, data + 2, static_cast<int>(size - 2), out.data());
  MJPGDecoderClose(d);
  brinet::JpegFrameDecoder stream;
  brinet::Frame f;
  stream.Decode(data + 2, size - 2, 0, 0, &f);
  return 0;
}
