// Software binning of raw frames in place: factor f in both directions, sums
// (add, limited to 2^bd - 1) or means of f x f same-colour samples. The result
// is (width / f) x (height / f) samples, each made even by dropping one,
// packed at the start of the buffer; a colour frame stays a Bayer mosaic of
// the same pattern.
#pragma once

#include <cstdint>

namespace brivo {

// Output size for a factor.
int BinnedSize(int size, int factor);

// buffer: bytes for bd <= 8, 16-bit samples above. Factors outside 2..8 leave
// the frame alone.
void BinRaw(void* buffer, int width, int height, int factor, bool average, int bd, bool colour);

void BinRawAdd6x6Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAdd6x6Ushort(uint16_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg6x6Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg6x6Ushort(uint16_t* buf, int width, int height, int bd, bool colour);
void BinRawAdd7x7Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAdd7x7Ushort(uint16_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg7x7Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg7x7Ushort(uint16_t* buf, int width, int height, int bd, bool colour);
void BinRawAdd8x8Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAdd8x8Ushort(uint16_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg8x8Byte(uint8_t* buf, int width, int height, int bd, bool colour);
void BinRawAvg8x8Ushort(uint16_t* buf, int width, int height, int bd, bool colour);

}  // namespace brivo
