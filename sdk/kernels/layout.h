// Buffer layout shared by the kernels.
//
// Raw frames: width x height samples, one per pixel, rows back to back.
// Processed images: n samples per pixel (1, 3 or 4), rows padded to a multiple
// of 4 bytes, bottom-up (raw row y in memory row height-1-y) unless the
// pipeline's upside-down flag is set; R,G,B or B,G,R by the byte order.
// 16-bit samples carry their bit depth right-aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

// Bytes of one padded row of a processed image: width * spp * sampleBytes
// rounded up to a multiple of 4.
constexpr size_t RowPitch(int width, int spp, size_t sampleBytes) {
  return (static_cast<size_t>(width) * static_cast<size_t>(spp) * sampleBytes + 3) & ~static_cast<size_t>(3);
}

template <typename T>
constexpr size_t RowPitchOf(int width, int spp) {
  return RowPitch(width, spp, sizeof(T));
}

// Largest sample value of a bit depth: 255 >> (8 - bits) for bytes,
// 65535 >> (16 - bits) for 16-bit samples.
template <typename T>
constexpr int MaxSampleValue(int bits) {
  if constexpr (sizeof(T) == 1) {
    return bits >= 8 ? 255 : (bits <= 0 ? 0 : 255 >> (8 - bits));
  } else {
    return bits >= 16 ? 65535 : (bits <= 0 ? 0 : 65535 >> (16 - bits));
  }
}

// Row r of a processed image in memory order.
template <typename T>
inline T* ImageRow(T* image, size_t pitch, int r) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(image) + static_cast<size_t>(r) * pitch);
}
template <typename T>
inline const T* ImageRow(const T* image, size_t pitch, int r) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(image) + static_cast<size_t>(r) * pitch);
}

// Memory row of raw row y in an image that a demosaic or mono expansion makes.
constexpr int OutputRowOf(int y, int height, bool upsideDown) { return upsideDown ? y : height - 1 - y; }

}  // namespace brivo
