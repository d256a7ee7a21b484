// Sample conversion, crop and output fitting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

// 16-bit samples of bit depth bd to bytes (v >> (bd - 8), low 8 bits kept),
// row by row with the padded strides of each sample size; row order kept.
// src and dst may be the same buffer.
void ConvertUshortToByte(const uint16_t* src, uint8_t* dst, int width, int height, int spp, int bd);

// Moves the cropWidth x cropHeight rectangle at (left, top) of a packed
// fullWidth x fullHeight image to the start of the buffer as packed rows,
// then the trailerLength bytes that followed the full image to just behind
// it. A rectangle that does not lie inside the image changes nothing.
void CropImageInPlace(uint8_t* buf, int fullWidth, int fullHeight, int cropWidth, int cropHeight, int left, int top,
                      int bytesPerPixel, size_t trailerLength);

// Output fitting on padded 8-bit rows. StretchImageHeight: k = dstRows /
// srcRows; row i is source row i / k when i % k == 0, else the mean of that
// row and the next (first three samples; every sample of 1-byte pixels).
// Rows past the source (the last k - 1 and any beyond srcRows * k) use the
// last source row in place of the missing one.
void StretchImageHeight(int srcRows, int dstRows, int width, uint8_t* dst, const uint8_t* src, int bytesPerPixel);
// 3-byte pixels: each output pixel is the mean of k = srcWidth / dstWidth
// source pixels, starting (srcWidth - k * dstWidth) / 2 pixels in.
void ShrinkImageWidth(int srcWidth, int dstWidth, int height, uint8_t* dst, const uint8_t* src);

// Packed 4:2:2 to RGB24 (no row padding on either side). Each 4-byte group
// b0 b1 b2 b3 gives two pixels with luma Y(b1) and Y(b3), red chroma b0 and
// blue chroma b2: R = Y + 1.596 V, G = Y - 0.813 V - 0.391 U, B = Y + 2.018 U
// (table values of tables.h), each clamped to 0..255.
void ConvertYuv422ToRgb24(const uint8_t* src, uint8_t* dst, int width, int height);

}  // namespace brivo
