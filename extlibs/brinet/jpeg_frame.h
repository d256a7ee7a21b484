// JPEG samples of a stream to frames over libjpeg-turbo. A sample the
// decoder flags as damaged (cut short, altered, a bad marker) gives no frame:
// a network camera never shows a picture half new and half old. A sample is
// measured before anything is made for it: once the camera's frame size is
// known, by that size (with room for a larger resolution chosen later);
// before, by what its compressed bytes can hold.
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

  // The camera's frame size, by which later samples are bounded (0: none yet).
  void SetFrameSize(int width, int height);
  // The most pixels a sample of that many bytes may declare.
  uint64_t PictureBound(size_t bytes) const;
  // The size a sample's header declares; false when it has no readable header.
  bool Size(const uint8_t* data, size_t size, int* width, int* height);
  // Decodes into out at outW x outH (0: the sample's own size), top-down BGR;
  // false for a damaged sample (out is then unspecified).
  bool Decode(const uint8_t* data, size_t size, int outW, int outH, Frame* out);

 private:
  void* tj_ = nullptr;
  SwsContext* sws_ = nullptr;
  Frame native_;  // a sample of another size, before scaling
  uint64_t frameBound_ = 0;
};

// Pixels a sample may declare for each of its bytes before the frame size is
// known: more than any Huffman-coded JPEG reaches, even of a flat picture.
constexpr uint64_t kJpegPixelsPerByte = 1024;
// Pixels any sample may declare before the frame size is known.
constexpr uint64_t kJpegFreePixels = 1u << 20;
// A later sample may have this many times the frame's pixels (a resolution
// of four times the width and height chosen after the open).
constexpr uint64_t kJpegFrameGrowth = 16;

}  // namespace brinet
