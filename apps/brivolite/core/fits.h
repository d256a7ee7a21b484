// FITS primary images through cfitsio: interleaved pixels <-> one plane per channel.
#pragma once

#include <cstdint>
#include <string>

// Header cards beside the pixels: the exposure in seconds and the analogue gain of the camera that took the
// image (negative: unknown, not written), and the row order. The program's buffers are top-down: it writes
// "ROWORDER" = 'TOP-DOWN' and reads 'BOTTOM-UP' (the FITS convention) as rows to turn over.
struct FitsCards {
  double exposureSeconds = -1;
  double gain = -1;
  bool bottomUp = false;
};

// Why a read failed: the reason in English, and for an image the memory budget refused, its size and what
// opening it would take.
struct FitsReadFailure {
  std::string reason;
  uint64_t width = 0, height = 0, bytes = 0;
};

class CFits {
 public:
  static CFits& io();

  // Writes a new file (UTF-8 path); an existing file is never replaced. Channels 1, 3 or 4 (2 and more than
  // 4 are refused). BITPIX 8, 16 (16-bit words stored unscaled, so every bit pattern round-trips), 32, 64,
  // -32, -64; any other value is written as 8.
  bool write(const char* path, int width, int height, const void* data, int channels, int bitpix,
             const FitsCards& cards = {});
  // Reads the first image into a malloc'ed interleaved buffer the caller frees, or null with the reason in
  // English (also for an image larger than kMaxSide on a side or kMaxBytes in all). channels is 0 for a
  // two-axis image. cards, when given, receives the cards above that the file has. Every header on the way is
  // checked before cfitsio reads it (inputguard/fits.h); the buffer and shownBytesPerPixel more for each pixel
  // (what the caller makes of the image) must fit the memory budget.
  unsigned char* read(const char* path, int* width, int* height, int* channels, int* bitpix,
                      FitsCards* cards = nullptr, uint64_t shownBytesPerPixel = 0, FitsReadFailure* why = nullptr);

  static constexpr long kMaxSide = 65536;
  static constexpr long long kMaxBytes = 1LL << 31;

  static int bitpix2type(int bitpix);
  static int type2bitpix(int type);
};
