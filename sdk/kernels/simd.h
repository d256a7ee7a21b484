// Kernels with SIMD bodies: dark-frame and black-level subtraction (raw
// frames) and the negative (processed images). Each splits a run into a
// scalar head up to the first block-aligned address, whole blocks (32 bytes
// on the AVX2 path, 16 bytes otherwise) and a scalar tail; every sample is
// handled once and every path gives the scalar body's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

// raw = raw - dark, saturating at 0. The Simd forms report false, changing
// nothing, when the two buffers are not equally placed relative to the block
// size (or on a processor without SIMD bodies); the plain forms then do the
// work in scalar code.
bool SubtractDarkFrameSimdByte(int width, int height, uint8_t* raw, const uint8_t* dark);
bool SubtractDarkFrameSimdUshort(int width, int height, uint16_t* raw, const uint16_t* dark);
void SubtractDarkFrameByte(int width, int height, uint8_t* raw, const uint8_t* dark);
void SubtractDarkFrameUshort(int width, int height, uint16_t* raw, const uint16_t* dark);

// v = v - level, saturating at 0.
void SubtractBlackLevelByte(int width, int height, uint8_t* raw, uint8_t level);
void SubtractBlackLevelUshort(int width, int height, uint16_t* raw, uint16_t level);

// Negative of a processed image (padded rows, spp samples per pixel, padding
// untouched): 8-bit 255 - v; 16-bit (2^bd - 1) - v, modulo 2^16.
void InvertByte(uint8_t* image, int width, int height, int spp);
void InvertUshort(uint16_t* image, int width, int height, int spp, int bd);

namespace simd {
// Block bodies: n counts whole blocks of the body's width; pointers are
// aligned to it (a: the written buffer).
void SubSatU8Sse2(uint8_t* a, const uint8_t* b, size_t n);
void SubSatU16Sse2(uint16_t* a, const uint16_t* b, size_t n);
void SubSatU16Sse41(uint16_t* a, const uint16_t* b, size_t n);
void SubSatU8Avx2(uint8_t* a, const uint8_t* b, size_t n);
void SubSatU16Avx2(uint16_t* a, const uint16_t* b, size_t n);
void SubConstU8Sse2(uint8_t* a, uint8_t c, size_t n);
void SubConstU16Sse2(uint16_t* a, uint16_t c, size_t n);
void SubConstU16Sse41(uint16_t* a, uint16_t c, size_t n);
void SubConstU8Avx2(uint8_t* a, uint8_t c, size_t n);
void SubConstU16Avx2(uint16_t* a, uint16_t c, size_t n);
void InvertU8Sse2(uint8_t* a, size_t n);
void InvertU16Sse2(uint16_t* a, uint16_t max, size_t n);
void InvertU8Avx2(uint8_t* a, size_t n);
void InvertU16Avx2(uint16_t* a, uint16_t max, size_t n);
}  // namespace simd

}  // namespace brivo
