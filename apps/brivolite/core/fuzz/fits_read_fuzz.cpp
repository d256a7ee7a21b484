// A FITS file as a user hands it to the program: any bytes. The reader takes them from a file, so each input
// is written to one first; a header's claimed size must never turn into an allocation past the reader's bound
// (the run's -malloc_limit_mb catches one).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fits_read_fuzz." + std::to_string(getpid()) + ".fits";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;
  int w = 0, h = 0, channels = 0, bitpix = 0;
  FitsCards cards;
  unsigned char* pixels = CFits::io().read(path.c_str(), &w, &h, &channels, &bitpix, &cards);
  if (pixels && (w <= 0 || h <= 0 || w > CFits::kMaxSide || h > CFits::kMaxSide)) std::abort();
  std::free(pixels);
  return 0;
}
