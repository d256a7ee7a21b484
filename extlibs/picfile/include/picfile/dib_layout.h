// The layout of a packed DIB, defined once for every part of the system: a 40-byte BITMAPINFOHEADER, the
// colour table, and the rows, bottom row first, each padded to whole 32-bit words. Three 16-bit samples a
// pixel (30, 36, 42 or 48 bits) take 48 bits. With the one check of a DIB that comes from outside (IsValid).
// Header-only, without dependencies, for the libraries and the applications alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dib_layout {

// The 40-byte header as it lies in the block (little-endian, as every machine the system runs on).
struct Header {
  uint32_t size;
  int32_t width, height;
  uint16_t planes, bits;
  uint32_t compression, sizeImage;
  int32_t xppm, yppm;
  uint32_t clrUsed, clrImportant;
};
static_assert(sizeof(Header) == 40);

// A copy of the header of the DIB at `at` (which need not be aligned).
inline Header ReadHeader(const void* at) {
  Header h;
  std::memcpy(&h, at, sizeof h);
  return h;
}

// The bit counts a DIB may have: 1, 4, 8 (indexed), 16, 24, 32, and 30, 36, 42, 48 for three 16-bit samples.
constexpr bool KnownBits(uint32_t bits) {
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: case 30: case 36: case 42: case 48: return true;
    default: return false;
  }
}
// Three 16-bit samples a pixel (blue, green, red, each holding bits / 3 significant bits).
constexpr bool DeepBits(uint32_t bits) { return bits == 30 || bits == 36 || bits == 42 || bits == 48; }

// The largest pixel array (stride × height) a DIB may have: its size then fits biSizeImage and every offset
// into it a signed 32-bit integer.
constexpr uint64_t kMaxPixelBytes = 0x7FFFFFFFull - 40 - 1024;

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

// Whether a block of blockSize bytes holds a DIB a program can work on: the 40-byte header, width and height
// above 0 (bottom-up rows), one plane, no compression, a known bit count, a colour count of at most 256
// entries (at most 2, 16 for 1 and 4 bits) with the high half of biClrUsed 0, a row whose stride fits 32 bits,
// a pixel array of at most kMaxPixelBytes, and header + table + rows inside the block, all in 64-bit
// arithmetic. Every DIB that enters from outside (files, the clipboard, drops, stored blobs, a caller of a
// library) passes this once before anything reads it; every operation may then trust its header. Reads only
// the first 40 bytes, and those only when the block holds them.
inline bool IsValid(const void* dib, size_t blockSize) {
  if (!dib || blockSize < sizeof(Header)) return false;
  const Header h = ReadHeader(dib);
  if (h.size != 40 || h.width <= 0 || h.height <= 0 || h.planes != 1 || h.compression != 0 || !KnownBits(h.bits))
    return false;
  // Colour tables: the count is the low half of biClrUsed everywhere, so a high half would make two readers
  // disagree; indexed images have at most as many entries as their pixels can name, others an optional
  // table of at most 256.
  const uint32_t maxColours = h.bits == 1 ? 2u : h.bits == 4 ? 16u : 256u;
  if (h.clrUsed > maxColours) return false;
  // The stride is a 32-bit number: widths whose row would overflow it are refused.
  if (static_cast<uint64_t>(h.width) * 48u + 31u > 0xFFFFFFFFull) return false;
  const uint64_t pixels = Stride(h.width, h.bits) * static_cast<uint64_t>(h.height);
  if (pixels > kMaxPixelBytes) return false;
  return 40ull + 4ull * Colours(h.bits, h.clrUsed) + pixels <= blockSize;
}

// 8 bits with the 256 grey levels 0 to 255 in order, of a DIB that passed IsValid.
inline bool IsGrey8(const void* dib) {
  const Header h = ReadHeader(dib);
  if (h.bits != 8 || Colours(h.bits, h.clrUsed) != 256) return false;
  const auto* c = static_cast<const uint8_t*>(dib) + 40;
  for (int i = 0; i < 256; ++i)
    if (c[4 * i] != i || c[4 * i + 1] != i || c[4 * i + 2] != i) return false;
  return true;
}

}  // namespace dib_layout
