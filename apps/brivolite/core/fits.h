// FITS primary images through cfitsio: interleaved pixels <-> one plane per channel.
#pragma once

class CFits {
 public:
  static CFits& io();

  // Writes a new file (UTF-8 path); an existing file is never replaced. Channels 1, 3 or 4 (2 and more than
  // 4 are refused). BITPIX 8, 16 (16-bit words stored unscaled, so every bit pattern round-trips), 32, 64,
  // -32, -64; any other value is written as 8.
  bool write(const char* path, int width, int height, const void* data, int channels, int bitpix);
  // Reads the primary image into a malloc'ed interleaved buffer the caller frees, or null. channels is 0 for
  // a two-axis image.
  unsigned char* read(const char* path, int* width, int* height, int* channels, int* bitpix);

  static int bitpix2type(int bitpix);
  static int type2bitpix(int type);
};
