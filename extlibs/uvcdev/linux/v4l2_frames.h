// The pixels of one V4L2 frame as the capture hands them on: 32 bits a pixel in blue, green, red, alpha
// order, rows of 4 x width bytes. Motion-JPEG is decoded with libjpeg-turbo; YUYV (BT.601, studio range) is
// converted here.
#pragma once

#include <cstddef>
#include <cstdint>

class MjpegDecoder {
 public:
  MjpegDecoder();
  ~MjpegDecoder();
  MjpegDecoder(const MjpegDecoder&) = delete;
  MjpegDecoder& operator=(const MjpegDecoder&) = delete;
  // Decodes a whole JPEG of exactly width x height into bgra (4 x width x height bytes). False, and the
  // output is not to be shown, when the data is not such a JPEG or ends early (a warning counts as failure).
  bool decode(const uint8_t* jpeg, size_t size, int width, int height, uint8_t* bgra);

 private:
  void* handle;  // tjhandle
};

// Converts a packed YUYV frame (Y0 U Y1 V; rows of `stride` bytes) to blue, green, red, alpha.
void yuyvToBgra(const uint8_t* yuyv, int width, int height, size_t stride, uint8_t* bgra);
