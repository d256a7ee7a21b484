// The layout of a packed DIB, defined once for every part of the system: a 40-byte BITMAPINFOHEADER, the
// colour table, and the rows, bottom row first, each padded to whole 32-bit words. Three 16-bit samples a
// pixel (30, 36, 42 or 48 bits) take 48 bits. Header-only, without dependencies, for the libraries and the
// applications alike.
#pragma once

#include <cstdint>

namespace dib_layout {

// The bytes a row of `width` pixels of `bits` takes (0 for no width).
constexpr uint64_t Stride(int64_t width, uint32_t bits) {
  const uint64_t b = (bits == 30 || bits == 36 || bits == 42) ? 48u : bits;
  return width <= 0 ? 0 : (static_cast<uint64_t>(width) * b + 31u) / 32u * 4u;
}

// Header, colour table and rows of `height` rows (the magnitude: a negative height is a top-down one).
constexpr uint64_t ContentSize(int64_t width, int64_t height, uint32_t bits, uint32_t colours) {
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  return 40u + 4ull * colours + Stride(width, bits) * rows;
}

// The colour-table entries: the low 16 bits of the colours-used field, else 2, 16 or 256 for 1, 4 or 8 bits.
constexpr uint32_t Colours(uint32_t bits, uint32_t clrUsed) {
  return clrUsed ? (clrUsed & 0xFFFFu) : bits == 1 ? 2u : bits == 4 ? 16u : bits == 8 ? 256u : 0u;
}

// The content size of the DIB whose 40-byte header is at `at` (little-endian, whatever the machine).
inline uint64_t ContentSizeOf(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  auto u32 = [p](int offset) {
    return uint32_t{p[offset]} | uint32_t{p[offset + 1]} << 8 | uint32_t{p[offset + 2]} << 16 |
           uint32_t{p[offset + 3]} << 24;
  };
  const uint32_t bits = static_cast<uint32_t>(p[14] | p[15] << 8);
  return ContentSize(static_cast<int32_t>(u32(4)), static_cast<int32_t>(u32(8)), bits, Colours(bits, u32(32)));
}

// Writes a 40-byte header at `at`: one plane, the image size of the rows, the colours used (little-endian,
// whatever the machine).
inline void FillHeader(void* at, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                       uint32_t colours = 0, int32_t xPelsPerMeter = 0, int32_t yPelsPerMeter = 0) {
  auto* p = static_cast<uint8_t*>(at);
  auto put = [p](int offset, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const uint64_t image = Stride(width, bits) * static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  put(0, 40, 4);
  put(4, static_cast<uint32_t>(width), 4);
  put(8, static_cast<uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, bits, 2);
  put(16, compression, 4);
  put(20, static_cast<uint32_t>(image), 4);
  put(24, static_cast<uint32_t>(xPelsPerMeter), 4);
  put(28, static_cast<uint32_t>(yPelsPerMeter), 4);
  put(32, colours, 4);
  put(36, 0, 4);
}

}  // namespace dib_layout
