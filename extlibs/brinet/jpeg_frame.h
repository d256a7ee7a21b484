// JPEG samples of a stream to frames over libjpeg-turbo. A sample the
// decoder flags as damaged (cut short, altered, a bad marker) gives no frame:
// a network camera never shows a picture half new and half old.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame.h"

struct SwsContext;

namespace brinet {

class JpegFrameDecoder {
 public:
  JpegFrameDecoder();
  ~JpegFrameDecoder();
  JpegFrameDecoder(const JpegFrameDecoder&) = delete;
  JpegFrameDecoder& operator=(const JpegFrameDecoder&) = delete;

  // The size a sample's header declares; false when it has no readable header.
  bool Size(const uint8_t* data, size_t size, int* width, int* height);
  // Decodes into out at outW x outH (0: the sample's own size), top-down BGR;
  // false for a damaged sample (out is then unspecified).
  bool Decode(const uint8_t* data, size_t size, int outW, int outH, Frame* out);

 private:
  void* tj_ = nullptr;
  SwsContext* sws_ = nullptr;
  Frame native_;  // a sample of another size, before scaling
};

}  // namespace brinet
