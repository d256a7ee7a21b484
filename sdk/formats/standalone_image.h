// Image functions that work on caller-supplied buffers without a camera: the
// demosaic of raw frames, the focus measure and a one-shot grey-world white
// balance. Images are device-independent bitmaps: colour pixels blue, green,
// red, rows padded to 4 bytes. Raw input rows are packed (width bytes, or
// 2 x width bytes above 8 bits). None of these throws.
#pragma once
#include <cstdint>

#include "brivo/pylvex.h"

namespace brivo {

// Demosaics or expands one frame into a bitmap of outputBits (24, 32, 48 or
// 64) bits a pixel. "YUY2"/"YUYV" go through the 4:2:2 conversion, "YYYY" is
// copied grey top-down, every other FourCC is a Bayer mosaic (unknown codes
// read as "GBRG") written bottom-up. A combination that is not supported, a
// null buffer, or a size below 1 (below 4 for a mosaic) writes nothing. The
// fourth byte or sample of a mosaic pixel keeps what the buffer held.
void DeBayerV2(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output, uint8_t bitDepth,
               uint8_t outputBits);
void DeBayer(uint32_t fourcc, int32_t width, int32_t height, const void* input, void* output, uint8_t bitDepth);

// Variance of the grey levels in the centre fifth of an 8-, 24- or 32-bit
// bitmap; 0 for a null image, a side below 5 or another pixel size.
double CalcClarityFactor(const void* image, int32_t bits, int32_t width, int32_t height);

// Balances a bottom-up 3-sample bitmap (bytes below 9 bits, 16-bit samples
// up to 16 bits) in place from the mean colour of the window (left, top,
// right, bottom counted from the top of the picture). S_OK when the image was
// changed, S_FALSE when the window gave nothing to correct, E_POINTER for a
// null image, E_INVALIDARG for more than 16 bits. Samples above 2^bits - 1
// count as 2^bits - 1.
HRESULT AwbOnceStandalone(void* image, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t bits);

}  // namespace brivo
