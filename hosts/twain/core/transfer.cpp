/*
 * Builds the bitmap headers byte by byte and copies frame rows into either pixel layout, with both
 * sides using the same padded stride.
 */
#include "core/transfer.h"

#include <algorithm>
#include <cstring>

namespace brivo::twain {

namespace {
// memcpy allows unaligned targets such as offset 2 of the file header; the bytes keep the
// machine's order, which has to be little-endian for a bitmap.
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

void WriteDibHeader(uint8_t out[kDibHeaderSize], int32_t w, int32_t h) {
  std::memset(out, 0, kDibHeaderSize);
  Put32(out, kDibHeaderSize);
  Put32(out + 4, static_cast<uint32_t>(w));
  Put32(out + 8, static_cast<uint32_t>(h));
  Put16(out + 12, 1);   // planes
  Put16(out + 14, 24);  // bits per pixel
  Put32(out + 16, 0);   // BI_RGB
  Put32(out + 20, Stride24(static_cast<uint32_t>(w)) * static_cast<uint32_t>(h));
}

void WriteBmpFileHeader(uint8_t out[kBmpFileHeaderSize], int32_t w, int32_t h) {
  const uint32_t offset = kBmpFileHeaderSize + kDibHeaderSize;
  out[0] = 'B';
  out[1] = 'M';
  // The same row size as Stride24: width 1001 gives 24055 / 32 = 751, times 4 = 3004.
  Put32(out + 2, ((24 * static_cast<uint32_t>(w) + 31) / 32) * 4 * static_cast<uint32_t>(h) + offset);
  Put32(out + 6, 0);
  Put32(out + 10, offset);
}

void CopyFrameRows(const uint8_t* src, uint32_t w, uint32_t h, const ImageDest& dest, bool flipRows,
                   bool swapRedBlue) {
  const uint32_t stride = Stride24(w);
  // Source rows are a bitmap's; memory rows go top-down.
  bool reverse = dest.layout == PixelLayout::kTopDownRgb;
  // Two reversals cancel, so a flipped top-down copy reads the source rows in order.
  if (flipRows) reverse = !reverse;
  // Memory rows are red first; the red/blue switch exchanges once more.
  const bool swap = (dest.layout == PixelLayout::kTopDownRgb) != swapRedBlue;
  for (uint32_t y = 0; y < h; ++y) {
    // Widening to size_t first keeps the row offset from overflowing 32 bits.
    const uint8_t* s = src + size_t{reverse ? h - 1 - y : y} * stride;
    uint8_t* d = dest.pixels + size_t{y} * stride;
    if (!swap) {
      std::memcpy(d, s, stride);
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
    // Clears the padding the pixel loop leaves untouched, one byte per row at width 5.
    std::memset(d + 3 * w, 0, stride - 3 * w);
  }
}

}  // namespace brivo::twain
