// JPEG samples of a stream to frames over libjpeg-turbo. A sample the
// decoder flags as damaged (cut short, altered, a bad marker) gives no frame:
// a network camera never shows a picture half new and half old. A sample is
// measured before anything is made for it: by what its entropy-coded data
// can hold (padding in comments or other segments counts for nothing), and
// once the camera's frame size is known by that size too (with room for a
// larger resolution chosen later).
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
  // The size a sample's header declares; false when it has no readable header.
  bool Size(const uint8_t* data, size_t size, int* width, int* height);
  // Decodes into out at outW x outH (0: the sample's own size), top-down BGR;
  // false for a damaged or refused sample (out then holds no pixels).
  bool Decode(const uint8_t* data, size_t size, int outW, int outH, Frame* out);

 private:
  void* tj_ = nullptr;
  SwsContext* sws_ = nullptr;
  Frame native_;  // a sample of another size, before scaling
  uint64_t frameBound_ = 0;
};

// Whether the entropy-coded data of a sample is enough for the picture its
// frame header claims. Huffman coding spends a bit at least on every 8 x 8
// block of every component (a progressive picture's first DC scan), two on
// a sequential one (its DC difference and the end of its AC coefficients),
// a bit on every sample of a lossless one. Arithmetic coding can spend
// less: such a picture may claim kJpegArithmeticPixelsPerByte pixels for
// each byte of its scans.
bool JpegScanHolds(const uint8_t* data, size_t size);
constexpr uint64_t kJpegArithmeticPixelsPerByte = 1024;
// A later sample may have this many times the frame's pixels (a resolution
// of four times the width and height chosen after the open).
constexpr uint64_t kJpegFrameGrowth = 16;

}  // namespace brinet
